// The CD audio device: open, prepare (stopped, TMSF time format, track
// count read), close, the track count, and the box every CD routine shows
// for a failing MCI command. cd_close leaves cd_device_id as it was; the
// system layer's open bit is what marks the device open.
#include "game/sound/cd_mci.h"

namespace {
inline constexpr uint32_t CD_BOX_CAPTION = 0x4C32B0;
inline constexpr uint32_t CD_BOX_UNKNOWN_TEXT = 0x4C32BA;
inline constexpr uint32_t CD_DEVICE_TYPE = 0x4C32C8;  // "cdaudio" in the image
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t ERROR_TEXT_BYTES = 256;
inline constexpr uint32_t PREPARED = 4;
inline constexpr uint32_t NOT_PREPARED = 1;

// Frames, below ebp.
inline constexpr uint32_t BOX_CODE = 4;
inline constexpr uint32_t BOX_TEXT = 260;
inline constexpr uint32_t BOX_LOCALS = 260;
inline constexpr uint32_t OPEN_PARMS = 20;
inline constexpr uint32_t SET_PARMS = 12;
inline constexpr uint32_t GENERIC_PARMS = 4;
inline constexpr uint32_t STATUS_PARMS = 16;
}  // namespace

// 0x404278 cd_error_box: eax = MCI error; a beep, then the MCI text (or the
// image's own text for a code MCI does not know) in a box without owner.
// eax = the box's answer. Preserves all but eax.
void sub_00404278() {
    LiftedFrame f = lifted_enter(0x404278);
    GuestContext& g = guest();
    if (stack_check(f, 284)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= BOX_LOCALS;
    write_u32(g.ebp - BOX_CODE, g.eax);
    guest_push32(MB_ICONEXCLAMATION);
    if (call_indirect(f, 0x40429A, read_u32(SLOT_MessageBeep))) return;
    guest_push32(ERROR_TEXT_BYTES);
    guest_push32(g.ebp - BOX_TEXT);
    guest_push32(read_u32(g.ebp - BOX_CODE));
    if (call_indirect(f, 0x4042B2, read_u32(SLOT_mciGetErrorStringA))) return;
    const uint32_t text = g.eax != 0 ? g.ebp - BOX_TEXT : CD_BOX_UNKNOWN_TEXT;
    guest_push32(MB_ICONEXCLAMATION);
    guest_push32(CD_BOX_CAPTION);
    guest_push32(text);
    guest_push32(0);
    if (call_indirect(f, 0x4042E5, read_u32(SLOT_MessageBoxA))) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404278, sub_00404278);

// 0x4042F1 cd_open: eax = 1 when MCI opened "cdaudio" (then prepared,
// whatever that answers), 0 after the error box. A second call opens again.
// Preserves all but eax.
void sub_004042F1() {
    LiftedFrame f = lifted_enter(0x4042F1);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= OPEN_PARMS;
    const uint32_t parms = g.ebp - OPEN_PARMS;
    write_u32(parms + OPEN_DEVICE_TYPE, CD_DEVICE_TYPE);
    write_u32(parms + OPEN_DEVICE_ID, 0);
    if (mci_send(f, 0x404320, 0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, parms)) return;
    if (g.eax != 0) {
        if (call_direct(f, 0x40432B, cd_error_box)) return;
        g.eax = 0;
    } else {
        cd_device_id.set(read_u32(parms + OPEN_DEVICE_ID));
        if (call_direct(f, 0x404343, cd_prepare)) return;
        g.eax = 1;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4042F1, sub_004042F1);

// 0x404472 cd_prepare: playback stopped, time format TMSF, the track count
// read again. eax = 4, or 1 with nothing sent (no device) or after a failed
// time format (the count then stays). Preserves all but eax.
void sub_00404472() {
    LiftedFrame f = lifted_enter(0x404472);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= SET_PARMS;
    const uint32_t parms = g.ebp - SET_PARMS;
    g.eax = NOT_PREPARED;
    if (cd_device_id.get() == 0) goto done;
    if (call_direct(f, 0x404494, cd_stop)) return;
    write_u32(parms + SET_TIME_FORMAT, MCI_FORMAT_TMSF);
    if (mci_send(f, 0x4044B5, cd_device_id.get(), MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, parms)) return;
    if (g.eax != 0) {
        if (call_direct(f, 0x4044C0, cd_error_box)) return;
        g.eax = NOT_PREPARED;
        goto done;
    }
    if (call_direct(f, 0x4044CC, cd_get_track_count)) return;
    cd_track_count.set(g.eax);
    g.eax = PREPARED;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404472, sub_00404472);

// 0x404368 cd_close: prepares once more (so the count is read again), then
// closes. cd_device_id keeps its value. Preserves all but eax.
void sub_00404368() {
    LiftedFrame f = lifted_enter(0x404368);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= GENERIC_PARMS;
    if (cd_device_id.get() != 0) {
        if (call_direct(f, 0x404387, cd_prepare)) return;
        if (mci_send(f, 0x4043A0, cd_device_id.get(), MCI_CLOSE, MCI_WAIT, g.ebp - GENERIC_PARMS)) return;
        if (g.eax != 0) {
            if (call_direct(f, 0x4043AB, cd_error_box)) return;
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404368, sub_00404368);

// 0x404786 cd_get_track_count: eax = the disc's track count, 0 with no
// device or after the error box. Preserves all but eax.
void sub_00404786() {
    LiftedFrame f = lifted_enter(0x404786);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= STATUS_PARMS;
    const uint32_t parms = g.ebp - STATUS_PARMS;
    g.eax = 0;
    if (cd_device_id.get() != 0) {
        write_u32(parms + STATUS_ITEM, MCI_STATUS_NUMBER_OF_TRACKS);
        if (mci_send(f, 0x4047C2, cd_device_id.get(), MCI_STATUS, MCI_STATUS_ITEM, parms)) return;
        if (g.eax != 0) {
            if (call_direct(f, 0x4047CD, cd_error_box)) return;
            g.eax = 0;
        } else {
            g.eax = read_u32(parms + STATUS_RETURN);
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404786, sub_00404786);
