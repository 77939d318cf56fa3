// Control playback: each play frame takes the current record's control
// words, applies its player state once, and advances by as many recorded
// frames as frame_delta covers, OR-ing in the words of every record it
// enters. It ends at the last record, on a negative repeat count or while
// Space is held.
#include "game/crt/crt.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {
UnitState unit;

constexpr uint32_t ORIENTATION[] = {OBJECT_YAW, OBJ_YAW_RATE, OBJ_ROLL, OBJ_ROLL_RATE, OBJ_PITCH, OBJ_PITCH_RATE};
constexpr uint32_t POSITION[] = {OBJ_POSITION_X, OBJ_POSITION_Y, OBJ_POSITION_Z};
inline constexpr uint32_t KEY_SPACE = 0x20;
inline constexpr uint32_t LOCAL_N = 4;  // below ebp: the frames still to advance
inline constexpr uint32_t STEP_FRAME = 32;  // six saves and two local words
inline constexpr uint32_t LOCAL_FLOOR = 8, LOCAL_FRACTION = 16;  // round_half_up's f64 slots
}  // namespace

// 0x40E4ED update_control_playback: one playback step (see the unit's
// head). A negative index only counts up, in every mode. Preserves ebx,
// ecx, edx, esi, edi, ebp.
void sub_0040E4ED() {
    LiftedFrame f = lifted_enter(0x40E4ED);
    GuestContext& g = guest();
    if (stack_check(f, STEP_FRAME)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= STEP_FRAME - 24;
    const int32_t index = static_cast<int32_t>(recording_frame_index.get());
    if (index < 0) {
        recording_frame_index.set(static_cast<uint32_t>(index) + 1);
        recording_repeat_count.set(0);
    } else if (control_recording_mode.get() == RECORDING_MODE_PLAYING) {
        if (index >= static_cast<int32_t>(playback_record_count.get()) ||
            static_cast<int32_t>(recording_repeat_count.get()) < 0 || (read_u8(KEY_STATES + KEY_SPACE) & KEY_DOWN)) {
            if (call_direct(f, 0x40E545, stop_control_playback)) return;
        } else {
            const uint32_t record = control_frame(recording_frame_index.get());
            for (uint32_t k = 0; k < CONTROL_WORD_COUNT; ++k)
                write_u32(CONTROL_UP + 4 * k, read_u32(record + CONTROL_FRAME_WORDS + 4 * k));
            if (static_cast<int32_t>(playback_applied_index.get()) < static_cast<int32_t>(recording_frame_index.get())) {
                for (uint32_t k = 0; k < 6; ++k)
                    write_u32(PLAYER_OBJECT + ORIENTATION[k], read_u32(record + CONTROL_FRAME_YAW + 4 * k));
                for (uint32_t i = 0; i < 3; ++i) {
                    const bool mode1 = read_u32(PLAYER_OBJECT + OBJ_MOTION_MODE) == 1;
                    if (mode1 && i == 1) continue;
                    const double factor = mode1 ? playback_blend_mode1.get() : playback_blend.get();
                    const double sum = read_f64(PLAYER_OBJECT + POSITION[i]) + read_f64(record + CONTROL_FRAME_POSITION + 8 * i);
                    write_f64(PLAYER_OBJECT + POSITION[i], sum * factor);
                }
                playback_applied_index.set(recording_frame_index.get());
            }
            guest_push32(read_u32(frame_delta.va + 4));
            guest_push32(read_u32(frame_delta.va));
            if (call_direct(f, 0x40E6F0, round_half_up)) return;
            if (call_direct(f, 0x40E6F9, play_control_frame)) return;
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40E4ED, sub_0040E4ED);

// 0x40E363 play_control_frame: eax = n recorded frames to advance. The
// current record covers them while its repeat count lasts; otherwise the
// next record is entered (its count loaded, its words OR-ed in when the
// player's motion mode and action match it) and the rest goes on from
// there. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040E363() {
    LiftedFrame f = lifted_enter(0x40E363);
    GuestContext& g = guest();
    if (stack_check(f, STEP_FRAME)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= STEP_FRAME - 24;
    write_u32(g.ebp - LOCAL_N, g.eax);
    const uint32_t repeat = recording_repeat_count.get();
    if (static_cast<int32_t>(read_u32(g.ebp - LOCAL_N)) <= static_cast<int32_t>(repeat)) {
        recording_repeat_count.set(repeat - read_u32(g.ebp - LOCAL_N));
    } else {
        write_u32(g.ebp - LOCAL_N, read_u32(g.ebp - LOCAL_N) - (repeat + 1));
        recording_frame_index.set(recording_frame_index.get() + 1);
        if (static_cast<int32_t>(recording_frame_index.get()) < static_cast<int32_t>(CONTROL_RECORDING_RECORDS) &&
            static_cast<int32_t>(read_u32(g.ebp - LOCAL_N)) >= 0) {
            const uint32_t record = control_frame(recording_frame_index.get());
            recording_repeat_count.set(read_u32(record + CONTROL_FRAME_REPEAT));
            if (read_u32(PLAYER_OBJECT + OBJ_MOTION_MODE) == read_u32(record + CONTROL_FRAME_MOTION_MODE) &&
                read_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION) == read_u32(record + CONTROL_FRAME_ACTION)) {
                for (uint32_t k = 0; k < CONTROL_WORD_COUNT; ++k)
                    write_u32(CONTROL_UP + 4 * k, read_u32(CONTROL_UP + 4 * k) | read_u32(record + CONTROL_FRAME_WORDS + 4 * k));
                g.eax = read_u32(g.ebp - LOCAL_N);
                if (call_direct(f, 0x40E4D6, play_control_frame)) return;
            }
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40E363, sub_0040E363);

// 0x40E2EC round_half_up: the f64 at [esp+4] to the nearest integer,
// halves up (2.5 -> 3, -2.5 -> -2), as eax; removes its argument. A NaN
// gives the integer indefinite. Preserves every register but eax.
void sub_0040E2EC() {
    LiftedFrame f = lifted_enter(0x40E2EC);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push32(g.ebp);
    g.ebp = g.esp;
    g.esp -= 16;
    const uint32_t x = g.ebp + 8;
    g.esp -= 8;
    write_f64(g.esp, read_f64(x));
    if (call_direct(f, 0x40E30A, crt_floor)) return;
    write_f64(g.ebp - LOCAL_FLOOR, fpu_unload());
    write_f64(g.ebp - LOCAL_FRACTION, read_f64(x) - read_f64(g.ebp - LOCAL_FLOOR));
    g.esp -= 8;
    write_f64(g.esp, read_f64(x));
    if (call_direct(f, 0x40E32B, crt_ceil)) return;
    // ceil stays in ST0; c - x against d, unordered counting as below.
    const double up = fpu_st(0) - read_f64(x);
    if (up > read_f64(g.ebp - LOCAL_FRACTION)) {
        fpu_unload();
        fpu_load(read_f64(g.ebp - LOCAL_FLOOR));
    }
    if (call_direct(f, 0x40E35A, float_to_int_chop)) return;
    g.eax = static_cast<uint32_t>(fistp32(unit, 0x40E35A));
    g.esp = g.ebp;
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x40E2EC, sub_0040E2EC);
