// The game's joystick records over winmm, in two variants: the first also
// reads the point-of-view hat, the second gives an offset of exactly -1 as
// 0. Both polls read the first variant's table, and both set-up passes
// store the device ids there.
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t JOYSTICK_RECORDS = 0x630848;    // two records
inline constexpr uint32_t JOYSTICK_RECORDS_2 = 0x630890;  // two records

// JoystickRecord, 36 bytes.
inline constexpr uint32_t JOY_DEVICE_ID = 0;
inline constexpr uint32_t JOY_X_OFFSET = 4;
inline constexpr uint32_t JOY_Y_OFFSET = 8;
inline constexpr uint32_t JOY_POV = 12;
inline constexpr uint32_t JOY_BUTTONS = 16;
inline constexpr uint32_t JOY_CENTRE_X = 20;
inline constexpr uint32_t JOY_CENTRE_Y = 24;
inline constexpr uint32_t JOY_BUTTON_COUNT = 28;
inline constexpr uint32_t JOY_HAS_POV = 32;  // byte
inline constexpr uint32_t JOY_RECORD_SIZE = 36;

// JOYINFOEX (52 bytes) and the two fields of JOYCAPSA (404 bytes) read here.
inline constexpr uint32_t JOYINFOEX_BYTES = 52;
inline constexpr uint32_t INFO_SIZE = 0;
inline constexpr uint32_t INFO_FLAGS = 4;
inline constexpr uint32_t INFO_XPOS = 8;
inline constexpr uint32_t INFO_YPOS = 12;
inline constexpr uint32_t INFO_BUTTONS = 32;
inline constexpr uint32_t INFO_POV = 40;
inline constexpr uint32_t JOYCAPS_BYTES = 404;
inline constexpr uint32_t CAPS_NUM_BUTTONS = 60;
inline constexpr uint32_t CAPS_CAPS = 96;
inline constexpr uint32_t JOYCAPS_HASPOV = 0x10;
inline constexpr uint32_t JOY_RETURN_XY_BUTTONS_CENTERED = 0x483;
inline constexpr uint32_t JOY_RETURNPOV = 0x40;
inline constexpr uint32_t JOYERR_UNPLUGGED = 167;
inline constexpr uint32_t JOYERR_NOERROR = 0;

// The set-up pass's frame, below ebp.
inline constexpr uint32_t OPEN_INFO = 52;
inline constexpr uint32_t OPEN_CAPS = 456;
inline constexpr uint32_t OPEN_DEVICES = 460;  // joyGetNumDevs
inline constexpr uint32_t OPEN_PRESENT_0 = 464;
inline constexpr uint32_t OPEN_PRESENT_1 = 468;
inline constexpr uint32_t OPEN_INDEX = 472;
inline constexpr uint32_t OPEN_DEVICE = 476;
inline constexpr uint32_t OPEN_LOCALS = 476;
// The polls' frame: the JOYINFOEX and the output addresses.
inline constexpr uint32_t POLL_INFO = 52;
inline constexpr uint32_t POLL_X_OUT = 56;
inline constexpr uint32_t POLL_Y_OUT = 60;
inline constexpr uint32_t POLL_POV_OUT = 64;  // the second variant's buttons
inline constexpr uint32_t POLL_INDEX = 68;
inline constexpr uint32_t POLL_LOCALS = 68;
inline constexpr uint32_t POLL_1_BUTTONS_ARG = 16;  // above three saves and the return address

struct Variant {
    uint32_t entry;
    uint32_t table;
    GuestGlobal<uint32_t> count;
    bool reads_pov;
};
constexpr Variant FIRST{0x44091D, JOYSTICK_RECORDS, joystick_count, true};
constexpr Variant SECOND{0x440BC2, JOYSTICK_RECORDS_2, joystick_count_2, false};

// joyGetPosEx(device, the frame's JOYINFOEX); eax = its result.
[[nodiscard]] bool get_position(LiftedFrame& f, ReturnVa return_va, uint32_t device, uint32_t info) {
    guest_push32(info);
    guest_push32(device);
    return call_indirect(f, return_va, read_u32(SLOT_joyGetPosEx));
}

// A device answers the probe with anything but "unplugged": a present one
// takes the zero dwSize as a bad parameter.
void open_pass(const Variant& v, uint32_t frame, uint32_t base) {
    LiftedFrame f = lifted_enter(v.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= OPEN_LOCALS;
    const uint32_t info = g.ebp - OPEN_INFO;
    const uint32_t caps = g.ebp - OPEN_CAPS;
    if (call_indirect(f, ReturnVa::at(base + 0x1A), read_u32(SLOT_joyGetNumDevs))) return;
    write_u32(g.ebp - OPEN_DEVICES, g.eax);
    if (read_u32(g.ebp - OPEN_DEVICES) == 0) {
        g.eax = 0;
        goto done;
    }
    g.eax = info;
    g.edx = 0;
    g.ebx = JOYINFOEX_BYTES;
    if (call_direct(f, ReturnVa::at(base + 0x36), crt_memset)) return;
    if (get_position(f, ReturnVa::at(base + 0x43), 0, info)) return;
    write_u32(g.ebp - OPEN_PRESENT_0, g.eax != JOYERR_UNPLUGGED ? 1 : 0);
    write_u32(g.ebp - OPEN_PRESENT_1, 0);
    f.cmp(read_u32(g.ebp - OPEN_DEVICES), 1);
    if (f.cond(COND_A)) {
        if (get_position(f, ReturnVa::at(base + 0x6B), 1, info)) return;
        write_u32(g.ebp - OPEN_PRESENT_1, g.eax != JOYERR_UNPLUGGED ? 1 : 0);
    }
    if (read_u32(g.ebp - OPEN_PRESENT_0)) write_u32(JOYSTICK_RECORDS + JOY_DEVICE_ID, 0);
    if (read_u32(g.ebp - OPEN_PRESENT_1)) write_u32(JOYSTICK_RECORDS + JOY_RECORD_SIZE + JOY_DEVICE_ID, 1);
    v.count.set(read_u32(g.ebp - OPEN_PRESENT_0) + read_u32(g.ebp - OPEN_PRESENT_1));

    // The first records of the table, whichever devices were there.
    for (write_u32(g.ebp - OPEN_INDEX, 0); read_u32(g.ebp - OPEN_INDEX) < v.count.get();
         write_u32(g.ebp - OPEN_INDEX, read_u32(g.ebp - OPEN_INDEX) + 1)) {
        auto record_at = [&] { return v.table + JOY_RECORD_SIZE * read_u32(g.ebp - OPEN_INDEX); };
        uint32_t record = record_at();
        write_u32(g.ebp - OPEN_DEVICE, read_u32(record + JOY_DEVICE_ID));
        g.eax = record;
        g.edx = 0;
        g.ebx = JOY_RECORD_SIZE;
        if (call_direct(f, ReturnVa::at(base + 0xD1), crt_memset)) return;
        record = record_at();
        write_u32(record + JOY_DEVICE_ID, read_u32(g.ebp - OPEN_DEVICE));
        guest_push32(JOYCAPS_BYTES);
        guest_push32(caps);
        guest_push32(read_u32(g.ebp - OPEN_DEVICE));
        if (call_indirect(f, ReturnVa::at(base + 0xF5), read_u32(SLOT_joyGetDevCapsA))) return;
        record = record_at();
        if (g.eax == JOYERR_NOERROR) {
            write_u32(record + JOY_BUTTON_COUNT, read_u32(caps + CAPS_NUM_BUTTONS));
            if (v.reads_pov) write_u8(record + JOY_HAS_POV, (read_u32(caps + CAPS_CAPS) & JOYCAPS_HASPOV) ? 1 : 0);
        }
        write_u32(info + INFO_SIZE, JOYINFOEX_BYTES);
        uint32_t flags = JOY_RETURN_XY_BUTTONS_CENTERED;
        if (v.reads_pov && read_u8(record + JOY_HAS_POV) != 0) flags |= JOY_RETURNPOV;
        write_u32(info + INFO_FLAGS, flags);
        if (get_position(f, ReturnVa::at(base + 0x15B), read_u32(g.ebp - OPEN_DEVICE), info)) return;
        record = record_at();
        if (g.eax != JOYERR_UNPLUGGED) {
            write_u32(record + JOY_CENTRE_X, read_u32(info + INFO_XPOS));
            write_u32(record + JOY_CENTRE_Y, read_u32(info + INFO_YPOS));
        }
    }
    g.eax = v.count.get();
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// The second variant hides an offset of exactly -1.
uint32_t minus_one_as_zero(uint32_t offset) { return offset == 0xFFFFFFFF ? 0 : offset; }

// Both polls: eax = index, the output addresses already in the frame; the
// record is read (and updated when the device answers), then the outputs
// are written from it. eax = 1, or 0 for an index other than 0 and 1.
[[nodiscard]] bool poll(LiftedFrame& f, bool first, ReturnVa read_return) {
    GuestContext& g = guest();
    g.ebp = g.esp;
    g.esp -= POLL_LOCALS;
    write_u32(g.ebp - POLL_INDEX, g.eax);
    write_u32(g.ebp - POLL_X_OUT, g.edx);
    write_u32(g.ebp - POLL_Y_OUT, g.ebx);
    write_u32(g.ebp - POLL_POV_OUT, g.ecx);
    f.cmp(read_u32(g.ebp - POLL_INDEX), 1);
    if (f.cond(COND_A)) {
        g.eax = 0;
        return false;
    }
    const uint32_t info = g.ebp - POLL_INFO;
    uint32_t record = JOYSTICK_RECORDS + JOY_RECORD_SIZE * read_u32(g.ebp - POLL_INDEX);
    write_u32(info + INFO_SIZE, JOYINFOEX_BYTES);
    uint32_t flags = JOY_RETURN_XY_BUTTONS_CENTERED;
    if (first && read_u8(record + JOY_HAS_POV) != 0) flags |= JOY_RETURNPOV;
    write_u32(info + INFO_FLAGS, flags);
    if (get_position(f, read_return, read_u32(record + JOY_DEVICE_ID), info)) return true;
    record = JOYSTICK_RECORDS + JOY_RECORD_SIZE * read_u32(g.ebp - POLL_INDEX);
    if (g.eax != JOYERR_UNPLUGGED) {
        write_u32(record + JOY_X_OFFSET, read_u32(info + INFO_XPOS) - read_u32(record + JOY_CENTRE_X));
        write_u32(record + JOY_Y_OFFSET, read_u32(info + INFO_YPOS) - read_u32(record + JOY_CENTRE_Y));
        // Without the hat asked for, dwPOV was never written: the last one stays.
        if (read_u32(info + INFO_FLAGS) & JOY_RETURNPOV) write_u32(record + JOY_POV, read_u32(info + INFO_POV));
        write_u32(record + JOY_BUTTONS, read_u32(info + INFO_BUTTONS));
    }
    if (first) {
        write_u32(read_u32(g.ebp - POLL_X_OUT), read_u32(record + JOY_X_OFFSET));
        write_u32(read_u32(g.ebp - POLL_Y_OUT), read_u32(record + JOY_Y_OFFSET));
        write_u32(read_u32(g.ebp - POLL_POV_OUT), read_u32(record + JOY_POV));
        write_u16(read_u32(g.ebp + POLL_1_BUTTONS_ARG), static_cast<uint16_t>(read_u32(record + JOY_BUTTONS)));
    } else {
        write_u32(read_u32(g.ebp - POLL_X_OUT), minus_one_as_zero(read_u32(record + JOY_X_OFFSET)));
        write_u32(read_u32(g.ebp - POLL_Y_OUT), minus_one_as_zero(read_u32(record + JOY_Y_OFFSET)));
        write_u16(read_u32(g.ebp - POLL_POV_OUT), static_cast<uint16_t>(read_u32(record + JOY_BUTTONS)));
    }
    g.eax = 1;
    return false;
}

// Both information queries: eax = index, edx = where the count goes.
void button_count(uint32_t va, uint32_t frame) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    f.cmp(g.eax, 1);
    if (f.cond(COND_A)) {
        write_u32(g.edx, 0);
        g.eax = 0;
    } else {
        write_u32(g.edx, read_u32(JOYSTICK_RECORDS + JOY_RECORD_SIZE * g.eax + JOY_BUTTON_COUNT));
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
}  // namespace

// 0x44091D joystick_open and 0x440BC2 joystick_open_2: the set-up passes
// over devices 0 and 1; eax = the number present. Preserve all but eax.
void sub_0044091D() { open_pass(FIRST, LIFTED_FRAME(500), 0x44091D); }
LIFTED_FUNCTION(0x44091D, sub_0044091D);
void sub_00440BC2() { open_pass(SECOND, LIFTED_FRAME(500), 0x440BC2); }
LIFTED_FUNCTION(0x440BC2, sub_00440BC2);

// 0x440AD3 joystick_poll_1: eax = index, edx/ebx/ecx = X, Y and POV
// (u32s), [esp+4] = buttons (u16), removed here. eax = 1, or 0 with
// nothing read or written. ebx, ecx, edx come back changed.
void sub_00440AD3() {
    LiftedFrame f = lifted_enter(0x440AD3);
    if (stack_check(f, 92)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    if (poll(f, true, 0x440B49)) return;
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x440AD3, sub_00440AD3);

// 0x440D3D joystick_poll_2: eax = index, edx/ebx = X, Y (u32s), ecx =
// buttons (u16); no hat. Results and registers as joystick_poll_1.
void sub_00440D3D() {
    LiftedFrame f = lifted_enter(0x440D3D);
    if (stack_check(f, 92)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    if (poll(f, false, 0x440DA9)) return;
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440D3D, sub_00440D3D);

// 0x440E39 joystick_info and 0x440E97 joystick_info_2: the button count of
// record 0 or 1 of the first table; eax = 1, or 0 with 0 stored.
void sub_00440E39() { button_count(0x440E39, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x440E39, sub_00440E39);
void sub_00440E97() { button_count(0x440E97, LIFTED_FRAME(24)); }
LIFTED_FUNCTION(0x440E97, sub_00440E97);
