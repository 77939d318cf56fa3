// How the mixer starts: SDL's audio stream (the dummy driver under ctest) or
// the silent "mixer" thread. The mixer starts once per process, so each
// test needs a process of its own (as ctest runs them) and skips otherwise.
#include <SDL3/SDL.h>

#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "platform/devices/tests/sound_fixture.h"

namespace {

class ThreadedMixerStart : public SoundTest {
  protected:
    void SetUp() override {
        if (mixer_started()) GTEST_SKIP() << "the mixer already started in this process";
        SoundTest::SetUp();
    }
    void TearDown() override {
        for (const char* v : {"TS_MUTE", "TS_HEADLESS"}) SDL_unsetenv_unsafe(v);
        SoundTest::TearDown();
    }
    // Starts the mixer through DirectSoundCreate, answering its log.
    std::string start(uint32_t* ds) {
        capture_stderr_begin();
        *ds = create_direct_sound();
        return capture_stderr_end();
    }
    // A one-shot buffer of 2048 frames ends by the mixer thread alone.
    void expect_one_shot_ends(uint32_t ds) {
        mixer_hold_background_for_tests(false);
        const BufferFormat fmt{2, 44100, 16};
        const uint32_t b = create_buffer(ds, 2048 * 4, &fmt);
        ASSERT_EQ(call_method(b, PLAY, {0, 0, 0}).eax, DS_OK);
        const uint64_t deadline = SDL_GetTicks() + 5000;
        while (status(b) != 0 && SDL_GetTicks() < deadline) SDL_Delay(5);
        EXPECT_EQ(status(b), 0u);
        mixer_hold_background_for_tests(true);
    }
};

TEST_F(ThreadedMixerStart, OpensTheDefaultDeviceAsAStream) {
    const char* driver = SDL_getenv("SDL_AUDIO_DRIVER");
    if (!driver || SDL_strcmp(driver, "dummy") != 0) GTEST_SKIP() << "needs SDL_AUDIO_DRIVER=dummy";
    uint32_t ds = 0;
    const std::string log = start(&ds);
    EXPECT_EQ(log.find("[dsound] mixer: SDL audio (dummy) 44100 Hz stereo\n"), 0u) << log;
    expect_one_shot_ends(ds);
}

// Any non-empty value, even "0", makes the mixer silent.
TEST_F(ThreadedMixerStart, MuteMixesSilentlyOnATimer) {
    SDL_setenv_unsafe("TS_MUTE", "0", 1);
    uint32_t ds = 0;
    const std::string log = start(&ds);
    EXPECT_EQ(log.find("[dsound] TS_MUTE: mixing silently on a timer (no audio device)\n"), 0u) << log;
    expect_one_shot_ends(ds);
}

TEST_F(ThreadedMixerStart, HeadlessMixesSilentlyToo) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    uint32_t ds = 0;
    const std::string log = start(&ds);
    EXPECT_EQ(log.find("[dsound] TS_MUTE: mixing silently on a timer (no audio device)\n"), 0u) << log;
    expect_one_shot_ends(ds);
}

TEST_F(ThreadedMixerStart, WithoutADeviceTheTimerMixes) {
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "no-such-driver", 1);
    uint32_t ds = 0;
    const std::string log = start(&ds);
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
    EXPECT_EQ(log.find("[dsound] no audio device ("), 0u) << log;
    EXPECT_NE(log.find("): mixing silently on a timer\n"), std::string::npos) << log;
    expect_one_shot_ends(ds);
}

}  // namespace
