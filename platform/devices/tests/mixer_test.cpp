// The mixer's output for generated PCM buffers, sample by sample.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstring>

#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "platform/devices/tests/sound_fixture.h"
#include "runtime/memory/guest_memory.h"

namespace {

class ThreadedMixer : public SoundTest {
  protected:
    uint32_t ds = 0;
    void SetUp() override {
        SoundTest::SetUp();
        ds = create_direct_sound();
    }
    // A buffer holding the given 16-bit samples.
    uint32_t buffer16(const BufferFormat& fmt, const std::vector<int16_t>& samples) {
        const uint32_t b = create_buffer(ds, static_cast<uint32_t>(samples.size() * 2), &fmt);
        fill16(b, samples);
        return b;
    }
    void play(uint32_t buffer, uint32_t flags = 0) { ASSERT_EQ(call_method(buffer, PLAY, {0, 0, flags}).eax, DS_OK); }
};

std::vector<int16_t> ramp(uint32_t n, int16_t scale) {
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>((i + 1) * scale);
    return v;
}

TEST_F(ThreadedMixer, OneShotAtHalfRatePlaysEachFrameTwiceThenStopsAndRewinds) {
    const uint32_t b = buffer16({1, 22050, 16}, ramp(4410, 7));
    play(b);
    const std::vector<int16_t> out = mix(8820 + 100);
    for (uint32_t j = 0; j < 8820; ++j) {
        ASSERT_EQ(out[2 * j], (j / 2 + 1) * 7) << j;
        ASSERT_EQ(out[2 * j + 1], out[2 * j]) << j;  // mono: right = left
    }
    for (uint32_t j = 8820; j < 8920; ++j) ASSERT_EQ(out[2 * j], 0) << j;
    EXPECT_EQ(status(b), 0u);
    EXPECT_EQ(play_cursor(b), 0u);
}

TEST_F(ThreadedMixer, LoopsWrapAndKeepTheFractionOfThePosition) {
    const uint32_t at_rate = buffer16({1, 44100, 16}, ramp(1000, 3));
    play(at_rate, DSBPLAY_LOOPING);
    EXPECT_EQ(status(at_rate), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    std::vector<int16_t> out = mix(2500, 333);
    for (uint32_t j = 0; j < 2500; ++j) ASSERT_EQ(out[2 * j], (j % 1000 + 1) * 3) << j;
    ASSERT_EQ(call_method(at_rate, STOP, {}).eax, DS_OK);

    // At 48 kHz each output frame steps 48000/44100 frames; after a wrap the
    // fraction carries on, so the frames read are those of one long run.
    const uint32_t faster = buffer16({1, 48000, 16}, ramp(1000, 3));
    play(faster, DSBPLAY_LOOPING);
    out = mix(3000, 1024);
    const double step = 48000 / 44100.0;
    double position = 0;
    for (uint32_t j = 0; j < 3000; ++j) {
        if (position >= 1000) position -= 1000;
        ASSERT_EQ(out[2 * j], (static_cast<uint32_t>(position) + 1) * 3) << j;
        position += step;
    }
}

TEST_F(ThreadedMixer, VolumeAndPanScaleEachChannel) {
    const int16_t level = 20000;
    struct Case {
        int32_t volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1, 1},
        {-10000, 0, 0, 0},
        {-9999, 0, std::pow(10.0, -4.9995), std::pow(10.0, -4.9995)},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {0, 2000, 0.1, 1},
        {0, -2000, 1, 0.1},
        {-2000, 2000, 0.01, 0.1},
    };
    const uint32_t b = buffer16({2, 44100, 16}, std::vector<int16_t>(200, level));
    for (const Case& c : cases) {
        ASSERT_EQ(call_method(b, SET_VOLUME, {static_cast<uint32_t>(c.volume)}).eax, DS_OK);
        ASSERT_EQ(call_method(b, SET_PAN, {static_cast<uint32_t>(c.pan)}).eax, DS_OK);
        ASSERT_EQ(call_method(b, SET_CURRENT_POSITION, {0}).eax, DS_OK);
        play(b);
        const std::vector<int16_t> out = mix(10);
        EXPECT_EQ(out[0], static_cast<int32_t>(c.left * level)) << c.volume << " " << c.pan;
        EXPECT_EQ(out[1], static_cast<int32_t>(c.right * level)) << c.volume << " " << c.pan;
        ASSERT_EQ(call_method(b, STOP, {}).eax, DS_OK);
    }
}

TEST_F(ThreadedMixer, SumsClampInsteadOfWrapping) {
    std::vector<int16_t> loud(200);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 ? -30000 : 30000;
    const uint32_t a = buffer16({2, 44100, 16}, loud);
    const uint32_t b = buffer16({2, 44100, 16}, loud);
    play(a);
    play(b);
    const std::vector<int16_t> out = mix(50);
    for (uint32_t j = 0; j < 50; ++j) {
        ASSERT_EQ(out[2 * j], 32767);
        ASSERT_EQ(out[2 * j + 1], -32768);
    }
}

TEST_F(ThreadedMixer, EightBitSamplesAreUnsignedAndStereoUsesTwoChannels) {
    const BufferFormat fmt{2, 44100, 8};
    const uint32_t b = create_buffer(ds, 6, &fmt);
    const uint8_t bytes[6] = {0x80, 0xFF, 0x00, 0x81, 0x7F, 0x80};
    std::memcpy(guest_ptr(samples_of(b)), bytes, 6);
    play(b);
    const std::vector<int16_t> out = mix(4);
    const int16_t expected[8] = {0, 127 * 256, -32768, 256, -256, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;

    // A fresh 8-bit buffer plays silence.
    const uint32_t fresh = create_buffer(ds, 100, &fmt);
    play(fresh);
    for (int16_t v : mix(50)) ASSERT_EQ(v, 0);
}

TEST_F(ThreadedMixer, StopKeepsThePositionAndPlayGoesOn) {
    const uint32_t b = buffer16({1, 44100, 16}, ramp(3000, 1));
    play(b);
    mix(1000);
    ASSERT_EQ(call_method(b, STOP, {}).eax, DS_OK);
    EXPECT_EQ(play_cursor(b), 2000u);
    for (int16_t v : mix(100)) ASSERT_EQ(v, 0);
    play(b);
    EXPECT_EQ(mix(1)[0], 1001);
    // While playing, the write cursor runs frequency / 50 frames ahead.
    ASSERT_EQ(call_method(b, GET_CURRENT_POSITION, {OUT_PTR, OUT_PTR2}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR), 2002u);
    EXPECT_EQ(read_u32(OUT_PTR2), (2002u + 882 * 2) % 6000);
}

// A play cursor within one lead of the buffer's end: the write cursor wraps
// to its start. At 11025 Hz the lead is 220 whole frames (220.5 cut), 440
// bytes: from byte 5800 of 6000 it is 240.
TEST_F(ThreadedMixer, TheWriteCursorWrapsPastTheEnd) {
    const uint32_t b = buffer16({1, 11025, 16}, ramp(3000, 1));
    ASSERT_EQ(call_method(b, SET_CURRENT_POSITION, {5800}).eax, DS_OK);
    ASSERT_EQ(call_method(b, GET_CURRENT_POSITION, {OUT_PTR, OUT_PTR2}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR2), 5800u);  // stopped: the write cursor is the play cursor
    play(b);
    ASSERT_EQ(call_method(b, GET_CURRENT_POSITION, {OUT_PTR, OUT_PTR2}).eax, DS_OK);
    EXPECT_EQ(read_u32(OUT_PTR), 5800u);
    EXPECT_EQ(read_u32(OUT_PTR2), 240u);
}

TEST_F(ThreadedMixer, FormatsWhoseFrameIsShorterThanOneReadAreNotMixed) {
    // 12-bit mono would give a block of one byte, too short for a 16-bit
    // read: such a format is refused before the mixer sees it.
    const BufferFormat fmt{1, 44100, 12};
    uint32_t result = 0;
    EXPECT_EQ(create_buffer(ds, 4096, &fmt, 0, &result), 0u);
    EXPECT_EQ(result, DSERR_INVALIDPARAM);

    // Two bytes hold no whole 16-bit stereo frame: a loop plays nothing, a
    // one-shot ends at once.
    const BufferFormat stereo{2, 44100, 16};
    const uint32_t tiny = create_buffer(ds, 2, &stereo);
    const uint32_t memory = samples_of(tiny);
    std::memset(guest_ptr(memory), 0x55, 8);
    play(tiny, DSBPLAY_LOOPING);
    for (int16_t v : mix(100)) ASSERT_EQ(v, 0);
    EXPECT_EQ(status(tiny), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    play(tiny);
    mix(1);
    EXPECT_EQ(status(tiny), 0u);
}

// Buffers made, played and released while the mixer thread runs: the memory
// of a released buffer is never read again.
TEST_F(ThreadedMixer, BuffersComeAndGoWhileTheMixerRuns) {
    mixer_hold_background_for_tests(false);
    const BufferFormat fmt{2, 44100, 16};
    for (int round = 0; round < 200; ++round) {
        const uint32_t b = create_buffer(ds, 8192, &fmt);
        ASSERT_NE(b, 0u);
        fill16(b, std::vector<int16_t>(4096, static_cast<int16_t>(round)));
        play(b, DSBPLAY_LOOPING);
        ASSERT_EQ(call_method(b, SET_VOLUME, {static_cast<uint32_t>(-round)}).eax, DS_OK);
        ASSERT_EQ(call_method(b, SET_FREQUENCY, {22050u + round}).eax, DS_OK);
        if (round % 16 == 0) SDL_Delay(2);
        status(b);
        EXPECT_EQ(call_method(b, RELEASE, {}).eax, 0u);
    }
    mixer_hold_background_for_tests(true);
}

}  // namespace
