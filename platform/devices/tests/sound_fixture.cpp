/*
 * Sets up and clears the mixer, CD and DirectSound state around each sound test, and gives the
 * tests calls that reach sound objects through guest memory. Object calls go through call_method,
 * which builds a guest stack frame and jumps through the object's method table. The buffer helpers
 * share the OUT_PTR words, so a result must be read before the next helper overwrites it. Mixed
 * output is pulled with mix, while the two free functions build raw stereo bytes without touching
 * the guest.
 */
#include "platform/devices/tests/sound_fixture.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "platform/devices/cd_audio.h"
#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

namespace {
constexpr uint32_t OUTER_RETURN_VA = 0xE00001F0;
constexpr uint32_t METHOD_CALLER_VA = 0xE0000200;
}  // namespace

void SoundTest::SetUp() {
    // ctest sets the dummy driver; a test program run by hand asks for it too.
    if (!SDL_getenv("SDL_AUDIO_DRIVER")) SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
    // Held before the steps below, so no background mixing can take frames that a test means to
    // pull itself.
    mixer_hold_background_for_tests(true);
    // The slots must forget their guest memory before the arena is reset.
    if (mixer_started()) mixer_reset_for_tests();
    KernelTest::SetUp();
    scratch();
    dsound_reset_for_tests();
    cd_reset_for_tests();
}

void SoundTest::TearDown() {
    // The mixer is reset while the guest memory its slots refer to is still in place, so before
    // the base teardown.
    if (mixer_started()) mixer_reset_for_tests();
    cd_reset_for_tests();
    KernelTest::TearDown();
}

ImportResult SoundTest::call_method(uint32_t object, uint32_t index, std::initializer_list<uint32_t> args,
                                    ReturnVa return_va) {
    GuestContext& g = guest();
    // Plays the return address of the calling frame; the + 4 at the end of this function takes it
    // off again.
    guest_push32(OUTER_RETURN_VA);
    LiftedFrame f = lifted_enter(METHOD_CALLER_VA);
    const uint32_t esp_before = g.esp;
    const std::vector<uint32_t> list(args);
    // Pushed last to first, so the first argument ends up just above the object: {DESC, OUT_PTR,
    // 0} goes on as 0, OUT_PTR, DESC.
    for (size_t i = list.size(); i > 0; --i) guest_push32(list[i - 1]);
    guest_push32(object);
    // The object's first word is the address of its method table, with four bytes a slot:
    // CREATE_SOUND_BUFFER (3) is read at table + 12.
    const uint32_t method = read_u32(read_u32(object) + 4 * index);
    const bool unwound = call_indirect(f, return_va, method);
    // The method must drop its own arguments and the object: after three arguments, 16 bytes. Any
    // other stack level leaves frame_removed false.
    ImportResult r{g.eax, g.last_error, !unwound && g.esp == esp_before};
    // Set outright, so a method that left the stack uneven cannot shift the calls after it.
    g.esp = esp_before + 4;
    return r;
}

uint32_t SoundTest::create_direct_sound() {
    // A call that leaves the pointer unwritten then shows as 0xFFFFFFFF, not as an older object.
    write_u32(OUT_PTR, 0xFFFFFFFF);
    const ImportResult r = call_import("DirectSoundCreate", {0, OUT_PTR, 0});
    EXPECT_EQ(r.eax, DS_OK);
    return read_u32(OUT_PTR);
}

uint32_t SoundTest::create_buffer(uint32_t ds, uint32_t bytes, const BufferFormat* format, uint32_t flags,
                                  uint32_t* result) {
    // 0x80 bytes from DESC reach past WFX at DESC + 0x40, so both records start from zero and a
    // missing format leaves a null pointer at DESC + 16.
    std::memset(guest_ptr(DESC), 0, 0x80);
    write_u32(DESC, 20);
    write_u32(DESC + 4, flags);
    write_u32(DESC + 8, bytes);
    if (format) {
        write_u16(WFX, 1);
        // 1 is the PCM format tag.
        write_u16(WFX + 2, static_cast<uint16_t>(format->channels));
        write_u32(WFX + 4, format->rate);
        write_u16(WFX + 14, static_cast<uint16_t>(format->bits));
        write_u32(DESC + 16, WFX);
    }
    write_u32(OUT_PTR, 0);
    const ImportResult r = call_method(ds, CREATE_SOUND_BUFFER, {DESC, OUT_PTR, 0});
    EXPECT_TRUE(r.frame_removed);
    if (result) *result = r.eax;
    return r.eax == DS_OK ? read_u32(OUT_PTR) : 0;
}

uint32_t SoundTest::samples_of(uint32_t buffer) {
    const ImportResult r = call_method(buffer, LOCK, {0, 0, OUT_PTR, OUT_PTR2, OUT_PTR3, OUT_PTR4, DSBLOCK_ENTIREBUFFER});
    EXPECT_EQ(r.eax, DS_OK);
    return read_u32(OUT_PTR);
}

void SoundTest::fill16(uint32_t buffer, const std::vector<int16_t>& samples) {
    // The samples must fit in the buffer; the copy does not check its size.
    std::memcpy(guest_ptr(samples_of(buffer)), samples.data(), samples.size() * 2);
}

uint32_t SoundTest::status(uint32_t buffer) {
    EXPECT_EQ(call_method(buffer, GET_STATUS, {OUT_PTR}).eax, DS_OK);
    return read_u32(OUT_PTR);
}

uint32_t SoundTest::play_cursor(uint32_t buffer) {
    EXPECT_EQ(call_method(buffer, GET_CURRENT_POSITION, {OUT_PTR, OUT_PTR2}).eax, DS_OK);
    return read_u32(OUT_PTR);
}

std::vector<int16_t> SoundTest::mix(uint32_t frames, uint32_t block) {
    std::vector<int16_t> out(size_t{frames} * 2);
    for (uint32_t done = 0; done < frames;) {
        // The last block takes what is left: 2500 frames come as 1024, 1024 and 452. block must
        // not be 0, or the loop would not end.
        const uint32_t n = frames - done < block ? frames - done : block;
        mix_frames(&out[size_t{done} * 2], n, false);
        done += n;
    }
    return out;
}

std::string pcm_frames(uint32_t frames, int16_t (*left)(uint32_t), int16_t (*right)(uint32_t)) {
    // Four bytes a frame: frame 3 has its left sample at byte 12 and its right at 14.
    std::string bytes(size_t{frames} * 4, '\0');
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t l = left(i), r = right(i);
        std::memcpy(&bytes[size_t{i} * 4], &l, 2);
        std::memcpy(&bytes[size_t{i} * 4 + 2], &r, 2);
    }
    return bytes;
}

std::string constant_pcm(uint32_t frames, int16_t left, int16_t right) {
    std::string bytes(size_t{frames} * 4, '\0');
    for (uint32_t i = 0; i < frames; ++i) {
        std::memcpy(&bytes[size_t{i} * 4], &left, 2);
        std::memcpy(&bytes[size_t{i} * 4 + 2], &right, 2);
    }
    return bytes;
}
