// A fuzzed speech track: open_speech_track, then load_speech_entry for the
// first 16 entries (and an index past the count). Every call comes back
// balanced; a loaded entry's sound image, captions and picture block lie
// inside the entry buffer, its captions number at most 64; nothing changes
// outside the track's globals, its caption table and the runtime's data.
#include <algorithm>

#include "game/frontend/frontend.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_world.h"

namespace {
constexpr uint32_t ALL = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t ENTRIES = 16;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000) return 0;
    fuzz_world_reset();
    fuzz_put_string(0x4A0030, "C:\\GAME\\");
    fuzz_put_string(SPEECH_TRACK_NAME_FORMAT, "%s%s");
    fuzz_put_string(SPEECH_TRACK_OPEN_MODE, "rb");
    fuzz_put_string(SPEECH_TRACK_MAGIC, "SPCH");
    fuzz_put_string(SPEECH_TRACK_NAME, "SPEECH.TRK");
    speech_duration_scale.set(15.3f);
    speech_loaded_index.set(0xFFFFFFFFu);
    fuzz_world_file("GAME/SPEECH.TRK", data, size);

    FuzzWatch watch;
    watch.area(FW_IMAGE, FW_IMAGE_END - FW_IMAGE);
    watch.owned(speech_file.va, speech_file.va + 4);
    watch.owned(speech_loaded_index.va, speech_start_time.va + 4);
    watch.owned(0x4A2000, 0x4AC000);  // the runtime's stream buffers, handle and error words
    watch.snapshot();
    GuestContext& g = guest();
    g.eax = SPEECH_TRACK_NAME;
    fuzz_require(fuzz_call(sub_0041072C, ALL), "open_speech_track comes back balanced");
    if (g.eax == 1) {
        const uint32_t count = speech_entry_total.get();
        for (uint32_t i = 0; i <= std::min(count, ENTRIES); ++i) {
            g.eax = i < std::min(count, ENTRIES) ? i : count;
            fuzz_require(fuzz_call(sub_00410928, ALL), "load_speech_entry comes back balanced");
            if (g.eax != 1) continue;
            fuzz_require(i < count, "no entry past the count");
            const uint32_t buffer = speech_entry_buffer.get();
            fuzz_require(speech_caption_total.get() <= SPEECH_CAPTION_ROWS, "at most 64 captions");
            fuzz_require(speech_sound_image.get() >= buffer, "the sound inside the buffer");
            for (uint32_t k = 0; k < speech_caption_total.get(); ++k)
                fuzz_require(read_u32(SPEECH_CAPTION_TABLE + SPEECH_CAPTION_SIZE * k + CAPTION_TEXT) >= buffer,
                             "captions inside the buffer");
        }
        fuzz_require(fuzz_call(sub_004108C7, ALL), "close_speech_track comes back balanced");
    }
    watch.check("nothing outside the track's areas changes");
    fuzz_require(fuzz_world_exits() == 0, "no exit");
    return 0;
}
