// Read-ahead channels for CD tracks: the track file is read on the thread
// that starts it (the first ring's worth) and then on the reader thread
// "cdread", never on the mixer thread.
//
// Each channel is a single-producer, single-consumer ring of 16-bit stereo
// frames. A channel moves FREE -> OPENING (the starting thread owns it) ->
// ACTIVE (the reader owns the file, the mixer consumes) -> RETIRED (nobody
// consumes; the reader closes the file) -> FREE. The state's release and
// acquire hand the file and the ring from one owner to the next. The
// reader sleeps until woken: by an opened or retired channel, or by the
// mixer once a quarter of a ring is free.
// Thread-safety: cd_channel_open on any thread; cd_channel_* consumer calls
// on the mixer side under the mixer lock; the reader thread is internal.
#pragma once

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdint>

inline constexpr uint32_t CD_CHANNELS = 4;
inline constexpr uint32_t CD_RING_FRAMES = 32768;  // a power of two; about 0.74 s
inline constexpr uint64_t CD_BYTES_TO_END = ~uint64_t{0};

enum CdChannelState : uint32_t { CD_CHANNEL_FREE, CD_CHANNEL_OPENING, CD_CHANNEL_ACTIVE, CD_CHANNEL_RETIRED };

struct CdChannel {
    std::atomic<uint32_t> state;
    SDL_IOStream* io;                 // the producer's
    uint64_t bytes_left;              // the producer's; CD_BYTES_TO_END reads to the end of the file
    std::atomic<uint32_t> write_pos;  // frames written, wrapping
    std::atomic<uint32_t> read_pos;   // frames consumed, wrapping
    std::atomic<uint32_t> ended;      // 1 once the producer has read its last frame
    int16_t ring[CD_RING_FRAMES * 2];
};
extern CdChannel cd_channels[CD_CHANNELS];

// Takes a free channel for an open track file (ownership of `io` passes to
// the channel), fills its ring from the file and hands it to the reader.
// -1 when no channel came free within two seconds (the file is closed).
int32_t cd_channel_open(SDL_IOStream* io, uint64_t bytes_left);

// Consumer side. Frames ready to mix; `ended` says whether more will come.
// The frame pointer stays valid until cd_channel_consume passes it.
uint32_t cd_channel_ready(int32_t channel, bool* ended);
const int16_t* cd_channel_frame(int32_t channel, uint32_t index);  // index 0 = the next frame
void cd_channel_consume(int32_t channel, uint32_t frames);
// Gives the channel back: the reader closes its file and frees it.
void cd_channel_retire(int32_t channel);

// Tests: frames ready in the current CD stream (0 when none).
uint32_t cd_current_buffered_frames();
