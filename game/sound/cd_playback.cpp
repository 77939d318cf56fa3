// CD audio playback and the door: one MCI command each, sent only to an
// open device, a failure shown in cd_error_box. cd_status folds the MCI
// mode into the game's code through the image's own jump table; the music
// driver acts on 4, a stopped drive.
#include "game/sound/cd_mci.h"

namespace {
inline constexpr uint32_t CD_MODE_TABLE = 0x404710;  // 7 code addresses, for modes 524..530
inline constexpr uint32_t MCI_MODE_FIRST = 524;
inline constexpr uint32_t MCI_MODE_LAST_INDEX = 6;
inline constexpr uint32_t CD_STATUS_NO_DEVICE = 1;
inline constexpr uint32_t CD_STATUS_FAILED = 0;

// The routines' frames, below ebp: the track (cd_play), the parameter
// block, and cd_status's result, which its continuation sets.
inline constexpr uint32_t PLAY_TRACK = 4;
inline constexpr uint32_t PLAY_PARMS = 16;
inline constexpr uint32_t PLAY_LOCALS = 16;
inline constexpr uint32_t COMMAND_PARMS = 12;  // MCI_GENERIC_PARMS, MCI_PLAY_PARMS or MCI_SET_PARMS
inline constexpr uint32_t COMMAND_LOCALS = 12;
inline constexpr uint32_t STATUS_PARMS = 16;
inline constexpr uint32_t STATUS_RESULT = 20;
inline constexpr uint32_t STATUS_LOCALS = 20;

// The case bodies of cd_status's mode switch and their join.
enum ModeLabel : uint32_t {
    MODE_GIVES_1 = 0x404749,
    MODE_GIVES_3 = 0x404752,
    MODE_GIVES_2 = 0x40475B,
    MODE_GIVES_4 = 0x404764,
    MODE_OTHER = 0x40476D,
};

// The body of the wrappers that send one command without fields: nothing
// without a device, the box for a failure. Preserves all but eax.
void cd_command(uint32_t va, uint32_t frame, uint32_t command, uint32_t flags, ReturnVa send_return, ReturnVa box_return) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= COMMAND_LOCALS;
    if (cd_device_id.get() != 0) {
        if (mci_send(f, send_return, cd_device_id.get(), command, flags, g.ebp - COMMAND_PARMS)) return;
        if (g.eax != 0) {
            if (call_direct(f, box_return, cd_error_box)) return;
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x4044FA cd_play: eax = track. Tracks 1..cd_track_count play from their
// start to the next track's (the last one to the end of the disc); the
// track reaches MCI as its low byte, the next one counted in 8 bits. Any
// other number sends nothing. Preserves all but eax.
void sub_004044FA() {
    LiftedFrame f = lifted_enter(0x4044FA);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PLAY_LOCALS;
    write_u32(g.ebp - PLAY_TRACK, g.eax);
    const uint32_t parms = g.ebp - PLAY_PARMS;
    const uint32_t track = read_u32(g.ebp - PLAY_TRACK);
    if (cd_device_id.get() == 0) goto done;
    f.cmp(track, cd_track_count.get());
    if (f.cond(COND_A) || track == 0) goto done;
    write_u32(parms + PLAY_FROM, track & 0xFF);
    write_u32(parms + PLAY_TO, (track + 1) & 0xFF);
    f.cmp(read_u32(g.ebp - PLAY_TRACK), cd_track_count.get());
    if (mci_send(f, 0x40457B, cd_device_id.get(), MCI_PLAY, f.cond(COND_B) ? MCI_FROM | MCI_TO : MCI_FROM, parms))
        return;
    if (g.eax != 0) {
        if (call_direct(f, 0x404586, cd_error_box)) return;
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4044FA, sub_004044FA);

// 0x4045A5 cd_stop, 0x4045FA cd_pause, 0x40464F cd_resume (MCI_PLAY
// without a position: the current track again), 0x4043C2 cd_door_open and
// 0x40441A cd_door_close (the only two that wait).
void sub_004045A5() { cd_command(0x4045A5, LIFTED_FRAME(36), MCI_STOP, 0, 0x4045D5, 0x4045E0); }
LIFTED_FUNCTION(0x4045A5, sub_004045A5);
void sub_004045FA() { cd_command(0x4045FA, LIFTED_FRAME(36), MCI_PAUSE, 0, 0x40462A, 0x404635); }
LIFTED_FUNCTION(0x4045FA, sub_004045FA);
void sub_0040464F() { cd_command(0x40464F, LIFTED_FRAME(36), MCI_PLAY, 0, 0x40467F, 0x40468A); }
LIFTED_FUNCTION(0x40464F, sub_0040464F);
void sub_004043C2() { cd_command(0x4043C2, LIFTED_FRAME(36), MCI_SET, MCI_SET_DOOR_OPEN | MCI_WAIT, 0x4043F5, 0x404400); }
LIFTED_FUNCTION(0x4043C2, sub_004043C2);
void sub_0040441A() { cd_command(0x40441A, LIFTED_FRAME(36), MCI_SET, MCI_SET_DOOR_CLOSED | MCI_WAIT, 0x40444D, 0x404458); }
LIFTED_FUNCTION(0x40441A, sub_0040441A);

// 0x4046A4 cd_status: eax = 1 without a device, 0 after a failed query
// (and its box); otherwise the continuation folds the mode. Preserves all
// but eax.
void sub_004046A4() {
    LiftedFrame f = lifted_enter(0x4046A4);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= STATUS_LOCALS;
    const uint32_t parms = g.ebp - STATUS_PARMS;
    if (cd_device_id.get() == 0) {
        g.eax = CD_STATUS_NO_DEVICE;
    } else {
        write_u32(parms + STATUS_ITEM, MCI_STATUS_MODE);
        if (mci_send(f, 0x4046E6, cd_device_id.get(), MCI_STATUS, MCI_STATUS_ITEM, parms)) return;
        if (g.eax == 0) {
            jump_fragment(f, 0x40472C);
            return;
        }
        if (call_direct(f, 0x4046F5, cd_error_box)) return;
        g.eax = CD_STATUS_FAILED;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4046A4, sub_004046A4);

// 0x40472C cd_status_mode: the rest of cd_status on its frame. Modes 524..530
// go through the jump table at 0x404710; any other mode gives 1.
void sub_0040472C() {
    LiftedFrame f = lifted_enter_fragment(0x40472C);
    GuestContext& g = guest();
    g.eax = read_u32(g.ebp - STATUS_PARMS + STATUS_RETURN) - MCI_MODE_FIRST;
    f.cmp(g.eax, MCI_MODE_LAST_INDEX);
    uint32_t jump_target = MODE_OTHER;
    if (!f.cond(COND_A)) {
        g.eax <<= 2;  // 0x404740
        jump_target = read_u32(CD_MODE_TABLE + g.eax);  // 0x404743
    }
    switch (jump_target) {
    case MODE_GIVES_1: write_u32(g.ebp - STATUS_RESULT, 1); break;
    case MODE_GIVES_3: write_u32(g.ebp - STATUS_RESULT, 3); break;
    case MODE_GIVES_2: write_u32(g.ebp - STATUS_RESULT, 2); break;
    case MODE_GIVES_4: write_u32(g.ebp - STATUS_RESULT, 4); break;
    case MODE_OTHER: write_u32(g.ebp - STATUS_RESULT, 1); break;
    default: tail_jump(f, jump_target); return;
    }
    g.eax = read_u32(g.ebp - STATUS_RESULT);  // 0x404774
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40472C, sub_0040472C);
