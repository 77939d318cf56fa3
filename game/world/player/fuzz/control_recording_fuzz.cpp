// A fuzzed control recording: a byte of frame delta (in sixteenths of a
// frame), a byte of play steps, then the recording file. load_control_recording
// reads it and starts the playback; update_control_playback then runs the
// steps. Every call comes back balanced, and nothing changes outside the
// recording's buffer and globals, the control words, the player object and
// the mode and fade words the playback sets.
#include "game/app/app_globals.h"
#include "game/world/hits/hits.h"
#include "game/world/world.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t KEPT = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0xC0010) return 0;
    fuzz_world_reset();
    fuzz_put_string(0x4A0030, "C:\\GAME\\");
    fuzz_put_string(CONTROL_RECORDING_FILE_NAME, "CONTROL.REC");
    fuzz_world_file("GAME/CONTROL.REC", data + 2, size - 2);
    control_recording_mode.set(RECORDING_MODE_OFF);
    frame_delta.set(data[0] / 16.0);
    playback_blend.set(0.5);
    playback_blend_mode1.set(0.25);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.owned(CONTROL_RECORDING, CONTROL_RECORDING + CONTROL_FRAME_SIZE * CONTROL_RECORDING_RECORDS);
    watch.owned(playback_applied_index.va, control_recording_mode.va + 4);
    watch.owned(PLAYER_OBJECT, PLAYER_OBJECT + 0x400);
    watch.owned(control_mode.va, saved_control_mode.va + 1);
    watch.owned(control_display_on.va, control_display_on.va + 4);
    watch.owned(recording_indicator.va, recording_indicator.va + 4);
    watch.owned(leave_play_request.va, leave_play_request.va + 4);
    watch.owned(back_to_title.va, back_to_title.va + 4);
    watch.owned(fade_level.va, fade_level.va + 4);
    watch.owned(next_project.va, next_project.va + 4);
    watch.owned(movie_wait_deferred.va, movie_wait_deferred.va + 4);
    for (uint32_t word : {CONTROL_CTRL, CONTROL_ALT, CONTROL_KEY3, CONTROL_KEY2, CONTROL_KEY1, CONTROL_SPACE,
                          CONTROL_ESCAPE, CONTROL_RIGHT, CONTROL_LEFT, CONTROL_DOWN, CONTROL_UP})
        watch.owned(word, word + 4);
    watch.snapshot();
    fuzz_require(fuzz_call(sub_0040EE88, KEPT), "load_control_recording comes back balanced");
    for (uint32_t step = 0; step < data[1]; ++step)
        fuzz_require(fuzz_call(sub_0040E4ED, KEPT), "update_control_playback comes back balanced");
    watch.check("nothing outside the playback's areas changes");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    return 0;
}
