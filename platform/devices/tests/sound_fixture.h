// Sound tests drive the DirectSound objects as the game's sound driver does:
// arguments pushed on the guest stack, the object pushed last, then a call
// through the object's method table. The mixer thread is held, so each test
// mixes by calling mix_frames itself and sees every sample.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/kernel/tests/kernel_fixture.h"
#include "runtime/cpu/lifted.h"

// IDirectSound and IDirectSoundBuffer method slots used by the tests.
enum DsMethod : uint32_t { QUERY_INTERFACE = 0, ADD_REF = 1, RELEASE = 2, CREATE_SOUND_BUFFER = 3, DS_GET_CAPS = 4,
                           DUPLICATE = 5, SET_COOPERATIVE_LEVEL = 6, GET_SPEAKER_CONFIG = 8, DS_INITIALIZE = 10 };
enum DsbMethod : uint32_t { GET_CAPS = 3, GET_CURRENT_POSITION = 4, GET_FORMAT = 5, GET_VOLUME = 6, GET_PAN = 7,
                            GET_FREQUENCY = 8, GET_STATUS = 9, INITIALIZE = 10, LOCK = 11, PLAY = 12,
                            SET_CURRENT_POSITION = 13, SET_FORMAT = 14, SET_VOLUME = 15, SET_PAN = 16,
                            SET_FREQUENCY = 17, STOP = 18, UNLOCK = 19, RESTORE = 20 };

// Guest scratch layout inside TEST_SCRATCH.
inline constexpr uint32_t OUT_PTR = TEST_SCRATCH;           // method out-parameters
inline constexpr uint32_t OUT_PTR2 = TEST_SCRATCH + 0x10;
inline constexpr uint32_t OUT_PTR3 = TEST_SCRATCH + 0x20;
inline constexpr uint32_t OUT_PTR4 = TEST_SCRATCH + 0x30;
inline constexpr uint32_t DESC = TEST_SCRATCH + 0x100;      // DSBUFFERDESC
inline constexpr uint32_t WFX = TEST_SCRATCH + 0x140;       // WAVEFORMATEX
inline constexpr uint32_t RECORD = TEST_SCRATCH + 0x200;    // a record the methods fill

struct BufferFormat {
    uint32_t channels = 2;
    uint32_t rate = 44100;
    uint32_t bits = 16;
};

class SoundTest : public KernelTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Calls method `index` of `object` with the arguments after `this`.
    ImportResult call_method(uint32_t object, uint32_t index, std::initializer_list<uint32_t> args,
                             ReturnVa return_va = 0xE0000180);
    // DirectSoundCreate; the new IDirectSound object.
    uint32_t create_direct_sound();
    // CreateSoundBuffer with a format (or none); the buffer object, 0 on failure.
    uint32_t create_buffer(uint32_t ds, uint32_t bytes, const BufferFormat* format, uint32_t flags = 0,
                           uint32_t* result = nullptr);
    // The guest address of a buffer's sample memory (Lock of the whole buffer).
    uint32_t samples_of(uint32_t buffer);
    void fill16(uint32_t buffer, const std::vector<int16_t>& samples);
    uint32_t status(uint32_t buffer);
    uint32_t play_cursor(uint32_t buffer);
    // n stereo frames of mixer output, in blocks of at most 1024.
    std::vector<int16_t> mix(uint32_t frames, uint32_t block = 1024);
};

// Raw CD-audio bytes: each frame's left and right sample from the functions.
std::string pcm_frames(uint32_t frames, int16_t (*left)(uint32_t), int16_t (*right)(uint32_t));
std::string constant_pcm(uint32_t frames, int16_t left, int16_t right);
