// The sound mixer: 32 DirectSound buffer slots and the two CD-audio streams
// (the current track and the previous one fading out), mixed into one
// 44,100 Hz 16-bit stereo output.
//
// The output goes to SDL's audio stream, or, under TS_MUTE / TS_HEADLESS or
// without a device, to a silent "mixer" thread that mixes and drops 1024
// frames every 23,219,954 ns, so that positions, one-shot ends and CD tracks
// advance as with sound.
//
// One SDL mutex, the mixer lock, guards the slots and the CdStream records.
// Volume, pan, frequency override and reference count are atomics written
// without it; the mixer takes what it finds at its next pass. Guest sample
// memory is allocated and released outside the lock; a slot only points at
// it while the memory is live, and the mixer reads it only under the lock.
//
// CD tracks are never read on the mixer thread: a reader thread ("cdread")
// fills one single-producer, single-consumer ring of PCM frames per track
// (cd_stream.cpp), and the mixer only takes frames out of the ring.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdint>

inline constexpr uint32_t MIXER_SLOTS = 32;
inline constexpr uint32_t MIXER_RATE = 44100;
inline constexpr uint32_t MIXER_BLOCK_FRAMES = 1024;
inline constexpr int32_t CD_FADE_FRAMES = 441;
inline constexpr uint64_t SILENT_MIXER_PERIOD_NS = 23219954;

struct MixerBuffer {
    uint32_t in_use;
    uint32_t primary;
    std::atomic<int32_t> refcount;
    uint32_t guest_object;
    uint32_t samples;
    uint32_t size;
    uint32_t flags;
    uint32_t frequency;
    uint32_t channels;
    uint32_t bits;
    uint32_t block_align;
    uint32_t playing;
    uint32_t looping;
    double position;  // frames, with a fraction
    std::atomic<int32_t> volume;
    std::atomic<int32_t> pan;
    std::atomic<uint32_t> frequency_override;
};

// One CD track as the mixer sees it. `channel` names the read-ahead ring of
// the open track file (cd_stream.cpp), -1 when there is none; it is written
// under the mixer lock and may be read without it.
struct CdStream {
    std::atomic<int32_t> channel{-1};
    int32_t level = 0;  // 0..441, the fade level
};

struct MixerState {
    std::atomic<SDL_Mutex*> lock;
    SDL_InitState start_state;
    MixerBuffer slots[MIXER_SLOTS];
    CdStream cd_current;
    CdStream cd_previous;
    std::atomic<uint32_t> cd_paused;
    int16_t callback_output[MIXER_BLOCK_FRAMES * 2];
    int16_t silent_output[MIXER_BLOCK_FRAMES * 2];
};
extern MixerState mixer;

// Starts the mixer once; later calls return at once. Any thread.
void mixer_start();
// True once mixer_start has finished on some thread. Any thread.
bool mixer_started();

// The mixer lock. Any thread, after mixer_start; never held while another
// lock is taken.
void mixer_lock();
void mixer_unlock();

// Mixes n frames (at most 1024) of every playing slot and both CD streams
// into `out` (n stereo frames). `from_mixer_thread` marks the audio callback
// and the silent thread, which tests can hold. Takes the mixer lock for the
// pass; any thread, after mixer_start.
void mix_frames(int16_t* out, uint32_t n, bool from_mixer_thread);

// Gain of an attenuation in hundredths of a decibel: 0 below -9999, else
// 10^(value / 2000). Pure.
double db_to_gain(int32_t value);

// Sets the CD pause flag (starting the mixer first). Any thread.
void cd_set_paused(uint32_t paused);
// 1 while the current CD stream has an open track. Any thread, no lock.
uint32_t cd_stream_active();

// The empty hook that receives every finished output block.
void mix_noop(const int16_t* out, uint32_t frames, uint32_t rate);

// Tests: while held, the audio callback and the silent thread mix nothing
// (they put out silence), so a test can drive mix_frames itself.
void mixer_hold_background_for_tests(bool held);
// Tests: every slot free and both CD streams closed, under the lock. The
// guest memory is not released (the arena is reset under it).
void mixer_reset_for_tests();
