// Control recording: each play frame's control words and player state go
// into the next ControlFrame, equal frames folded into a repeat count; a
// full buffer is written to the recording file and play returns to the
// title. The file (an i32 count and the records as the buffer holds them)
// is read back to start a playback.
#include <algorithm>

#include "game/crt/crt.h"
#include "game/loading/loading.h"
#include "game/world/world.h"

namespace {
// The player words a record copies, in the record's order from CONTROL_FRAME_YAW on.
constexpr uint32_t ORIENTATION[] = {OBJECT_YAW, OBJ_YAW_RATE, OBJ_ROLL, OBJ_ROLL_RATE, OBJ_PITCH, OBJ_PITCH_RATE};
constexpr uint32_t POSITION[] = {OBJ_POSITION_X, OBJ_POSITION_Y, OBJ_POSITION_Z};

inline constexpr uint32_t PATH_SIZE = 260;
inline constexpr uint32_t LOCAL_PATH = 260;        // below ebp
inline constexpr uint32_t LOCAL_COUNT = 264;       // the loader's count as read
inline constexpr uint32_t SAVE_MODE = 0x262;       // read-write, create, truncate, binary
inline constexpr uint32_t SAVE_PERMISSION = 0x1F8;
inline constexpr uint32_t LOAD_MODE = 0x200;       // binary, read only
inline constexpr uint32_t NO_HANDLE = 0xFFFFFFFFu;

void copy_position_to_record(uint32_t record) {
    for (uint32_t i = 0; i < 3; ++i) write_f64(record + CONTROL_FRAME_POSITION + 8 * i, read_f64(PLAYER_OBJECT + POSITION[i]));
}

// The fade into the current location that both starts begin with.
void fade_into_current_location() {
    fade_level.set(RECORDING_FADE);
    next_project.set(current_project.get());
    movie_wait_deferred.set(0);
}

// The recording file's name at ebp - LOCAL_PATH: the install path, then the
// image's literal. False, with nothing copied, when the two do not fit the
// buffer with their zero (the open then counts as failed). True when
// unwound.
bool file_name(LiftedFrame& f, GuestContext& g, ReturnVa install, ReturnVa copy, ReturnVa append, bool* fits) {
    if (call_direct(f, install, get_install_path)) return true;
    *fits = crt_host_strlen(g.eax) + crt_host_strlen(CONTROL_RECORDING_FILE_NAME) < PATH_SIZE;
    if (!*fits) return false;
    g.edx = g.eax;
    g.eax = g.ebp - LOCAL_PATH;
    if (call_direct(f, copy, crt_strcpy)) return true;
    g.eax = g.ebp - LOCAL_PATH;
    g.edx = CONTROL_RECORDING_FILE_NAME;
    return call_direct(f, append, crt_strcat);
}

void leave_frame(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x40D833 record_control_frame: while recording, this frame's words and
// player state into record recording_frame_index, folded into the previous
// record when all 108 compared bytes match; at 6144 the file is saved
// instead and recording_indicator flips. Preserves ebx, ecx, edx, esi, edi,
// ebp.
void sub_0040D833() {
    LiftedFrame f = lifted_enter(0x40D833);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (control_recording_mode.get() == RECORDING_MODE_RECORDING) {
        if (static_cast<int32_t>(recording_frame_index.get()) >= static_cast<int32_t>(CONTROL_RECORDING_RECORDS)) {
            if (call_direct(f, 0x40D862, save_control_recording)) return;
            write_u8(recording_indicator.va, read_u8(recording_indicator.va) ^ 1);
        } else {
            const uint32_t record = control_frame(recording_frame_index.get());
            for (uint32_t k = 0; k < CONTROL_WORD_COUNT; ++k)
                write_u32(record + CONTROL_FRAME_WORDS + 4 * k, read_u32(CONTROL_UP + 4 * k));
            write_u32(record + CONTROL_FRAME_MOTION_MODE, read_u32(PLAYER_OBJECT + OBJ_MOTION_MODE));
            write_u32(record + CONTROL_FRAME_ACTION, read_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION));
            for (uint32_t k = 0; k < 6; ++k) write_u32(record + CONTROL_FRAME_YAW + 4 * k, read_u32(PLAYER_OBJECT + ORIENTATION[k]));
            if (recording_frame_index.get() == 0) {
                copy_position_to_record(record);
                recording_frame_index.set(1);
            } else {
                g.eax = control_frame(recording_frame_index.get() - 1);
                g.edx = control_frame(recording_frame_index.get());
                g.ebx = CONTROL_FRAME_COMPARED;
                if (call_direct(f, 0x40D9C9, crt_memcmp)) return;
                if (g.eax != 0) {
                    const uint32_t i = recording_frame_index.get();
                    write_u32(control_frame(i - 1) + CONTROL_FRAME_REPEAT, recording_repeat_count.get());
                    copy_position_to_record(control_frame(i));
                    recording_repeat_count.set(0);
                    recording_frame_index.set(i + 1);
                } else {
                    recording_repeat_count.set(recording_repeat_count.get() + 1);
                }
            }
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40D833, sub_0040D833);

// 0x40DB80 start_control_recording: recording from index 0 through a fade
// into the current location; the buffer, the mode and the player stay.
void sub_0040DB80() {
    LiftedFrame f = lifted_enter(0x40DB80);
    if (stack_check(f, 4)) return;
    recording_frame_index.set(0);
    playback_applied_index.set(0xFFFFFFFFu);
    control_recording_mode.set(RECORDING_MODE_RECORDING);
    recording_repeat_count.set(0);
    control_display_on.set(1);
    fade_into_current_location();
    lifted_return(f);
}
LIFTED_FUNCTION(0x40DB80, sub_0040DB80);

// 0x40DAC2 start_control_playback: the records in the buffer play from
// record 0 (its position and repeat count) in control mode 4, the mode
// before saved. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040DAC2() {
    LiftedFrame f = lifted_enter(0x40DAC2);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x40DAD1, save_control_mode)) return;
    recording_frame_index.set(0);
    playback_applied_index.set(0xFFFFFFFFu);
    g.eax = CONTROL_MODE_PLAYBACK;
    if (call_direct(f, 0x40DAEF, set_control_mode)) return;
    control_recording_mode.set(RECORDING_MODE_PLAYING);
    control_display_on.set(1);
    recording_repeat_count.set(read_u32(control_frame(0) + CONTROL_FRAME_REPEAT));
    for (uint32_t i = 0; i < 3; ++i)
        write_f64(PLAYER_OBJECT + POSITION[i], read_f64(control_frame(0) + CONTROL_FRAME_POSITION + 8 * i));
    fade_into_current_location();
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40DAC2, sub_0040DAC2);

// 0x40DBF1 stop_control_playback: the saved mode back, playback off, the
// eleven words 0 (the button words stay), back to the title. Preserves
// ebx, ecx, edx, esi, edi, ebp.
void sub_0040DBF1() {
    LiftedFrame f = lifted_enter(0x40DBF1);
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x40DC00, restore_control_mode)) return;
    recording_frame_index.set(0);
    playback_applied_index.set(0xFFFFFFFFu);
    control_recording_mode.set(RECORDING_MODE_OFF);
    control_display_on.set(0);
    recording_repeat_count.set(0);
    leave_play_request.set(1);
    back_to_title.set(1);
    for (uint32_t word : {CONTROL_CTRL, CONTROL_ALT, CONTROL_KEY3, CONTROL_KEY2, CONTROL_KEY1, CONTROL_SPACE,
                          CONTROL_ESCAPE, CONTROL_RIGHT, CONTROL_LEFT, CONTROL_DOWN, CONTROL_UP})
        write_u32(word, 0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40DBF1, sub_0040DBF1);

// 0x40EDAF save_control_recording: the count and the records into the
// recording file, then recording off and back to the title. A name that
// does not fit, a failed open or a short write changes no state, so the
// next frame tries again. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040EDAF() {
    LiftedFrame f = lifted_enter(0x40EDAF);
    GuestContext& g = guest();
    if (stack_check(f, PATH_SIZE + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PATH_SIZE;
    bool fits = false;
    if (file_name(f, g, 0x40EDC3, 0x40EDD6, 0x40EDE4, &fits)) return;
    if (!fits) return leave_frame(f, g);
    guest_push32(SAVE_PERMISSION);
    guest_push32(SAVE_MODE);
    guest_push32(g.ebp - LOCAL_PATH);
    if (call_direct(f, 0x40EDFA, crt_open)) return;
    g.esp += 12;
    if (g.eax == NO_HANDLE) return leave_frame(f, g);
    g.esi = g.eax;
    g.edx = recording_frame_index.va;
    g.ebx = 4;
    if (call_direct(f, 0x40EE17, crt_write)) return;
    bool complete = g.eax == 4;
    g.eax = g.esi;
    g.edx = CONTROL_RECORDING;
    g.ebx = recording_frame_index.get() * CONTROL_FRAME_SIZE;
    if (complete) {
        if (call_direct(f, 0x40EE2E, crt_write)) return;
        complete = g.eax == g.ebx;
    }
    g.eax = g.esi;
    if (call_direct(f, 0x40EE37, crt_close)) return;
    if (complete) {
        control_recording_mode.set(RECORDING_MODE_OFF);
        control_display_on.set(0);
        recording_frame_index.set(0);
        leave_play_request.set(1);
        back_to_title.set(1);
    }
    leave_frame(f, g);
}
LIFTED_FUNCTION(0x40EDAF, sub_0040EDAF);

// 0x40EE88 load_control_recording: the recording file into the buffer,
// then a playback. Without the file nothing happens. A count below 0 or a
// file under 4 bytes starts no playback; at most 6144 records are read and
// playback_record_count is the whole records read. Preserves ebx, ecx,
// edx, esi, edi, ebp.
void sub_0040EE88() {
    LiftedFrame f = lifted_enter(0x40EE88);
    GuestContext& g = guest();
    if (stack_check(f, LOCAL_COUNT + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCAL_COUNT;
    bool fits = false;
    if (file_name(f, g, 0x40EE9C, 0x40EEAF, 0x40EEBD, &fits)) return;
    if (!fits) return leave_frame(f, g);
    guest_push32(LOAD_MODE);
    guest_push32(g.ebp - LOCAL_PATH);
    if (call_direct(f, 0x40EECE, crt_open)) return;
    g.esp += 8;
    if (g.eax == NO_HANDLE) return leave_frame(f, g);
    g.esi = g.eax;
    g.edx = g.ebp - LOCAL_COUNT;
    g.ebx = 4;
    if (call_direct(f, 0x40EEE8, crt_read)) return;
    const int32_t count = static_cast<int32_t>(read_u32(g.ebp - LOCAL_COUNT));
    const bool usable = g.eax == 4 && count >= 0;
    if (usable) {
        g.eax = g.esi;
        g.edx = CONTROL_RECORDING;
        g.ebx = std::min<uint32_t>(static_cast<uint32_t>(count), CONTROL_RECORDING_RECORDS) * CONTROL_FRAME_SIZE;
        if (call_direct(f, 0x40EF00, crt_read)) return;
        playback_record_count.set(static_cast<int32_t>(g.eax) > 0 ? g.eax / CONTROL_FRAME_SIZE : 0);
    }
    g.eax = g.esi;
    if (call_direct(f, 0x40EF09, crt_close)) return;
    if (usable && call_direct(f, 0x40EF0E, start_control_playback)) return;
    leave_frame(f, g);
}
LIFTED_FUNCTION(0x40EE88, sub_0040EE88);
