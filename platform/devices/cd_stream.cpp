// Read-ahead rings of CD tracks and the reader thread that keeps them full.
#include "platform/devices/cd_stream.h"

#include <cstdio>

#include "platform/devices/sound_mixer.h"
#include "runtime/kernel/sync.h"

// Constant-initialised, so that no code writes its pages before a track plays.
constinit CdChannel cd_channels[CD_CHANNELS]{};

namespace {

constexpr uint32_t RING_MASK = CD_RING_FRAMES - 1;
// The mixer wakes the reader once a quarter of a ring is free: the three
// quarters left (about 0.56 s) cover the read.
constexpr uint32_t REFILL_SPACE = CD_RING_FRAMES / 4;
constexpr Sint32 OPEN_WAIT_MS = 2000;

SDL_InitState reader_state;
// Posted for every change the reader acts on (a channel active, retired or
// short of frames). A semaphore, because it is posted under the mixer lock
// and a post takes no lock.
SDL_Semaphore* reader_wake;
// Retired channels coming free: the reader frees them under `freed_lock`
// and broadcasts `freed`, so an opener waiting for one cannot miss it.
SDL_Mutex* freed_lock;
SDL_Condition* freed;

// Reads whole frames from the file into the free part of the ring. Producer
// side: the opening thread before ACTIVE, the reader after.
void fill_channel(CdChannel& c) {
    if (c.ended.load(std::memory_order_relaxed)) return;
    const uint32_t w = c.write_pos.load(std::memory_order_relaxed);
    const uint32_t r = c.read_pos.load(std::memory_order_acquire);
    uint32_t space = CD_RING_FRAMES - (w - r);
    uint32_t written = 0;
    bool short_read = false;
    while (space > 0 && !short_read) {
        const uint32_t at = (w + written) & RING_MASK;
        uint32_t frames = CD_RING_FRAMES - at;
        if (frames > space) frames = space;
        uint64_t want = uint64_t{frames} * 4;
        if (want > c.bytes_left) want = c.bytes_left;
        if (want == 0) break;
        const size_t got = c.io ? SDL_ReadIO(c.io, &c.ring[at * 2], static_cast<size_t>(want)) : 0;
        const uint32_t whole = static_cast<uint32_t>(got / 4);
        if (c.bytes_left != CD_BYTES_TO_END) c.bytes_left -= uint64_t{whole} * 4;
        written += whole;
        space -= whole;
        short_read = got < want;
    }
    c.write_pos.store(w + written, std::memory_order_release);
    // Fewer bytes than asked (end of file, read error) or no whole frame
    // left in the track's range: nothing more will come.
    if (short_read || c.bytes_left < 4) c.ended.store(1, std::memory_order_release);
}

int reader_thread(void*) {
    for (;;) {
        SDL_WaitSemaphore(reader_wake);
        for (CdChannel& c : cd_channels) {
            const uint32_t state = c.state.load(std::memory_order_acquire);
            if (state == CD_CHANNEL_RETIRED) {
                if (c.io) SDL_CloseIO(c.io);
                c.io = nullptr;
                SDL_LockMutex(freed_lock);
                c.state.store(CD_CHANNEL_FREE, std::memory_order_release);
                SDL_BroadcastCondition(freed);
                SDL_UnlockMutex(freed_lock);
            } else if (state == CD_CHANNEL_ACTIVE) {
                fill_channel(c);
            }
        }
    }
    return 0;
}

void start_reader() {
    if (!SDL_ShouldInit(&reader_state)) {
        sync_acquired(&reader_state);
        return;
    }
    reader_wake = SDL_CreateSemaphore(0);
    freed_lock = SDL_CreateMutex();
    freed = SDL_CreateCondition();
    SDL_Thread* thread = SDL_CreateThread(reader_thread, "cdread", nullptr);
    if (thread) SDL_DetachThread(thread);
    else std::fprintf(stderr, "[cd] no reader thread (%s): tracks play their first ring only\n", SDL_GetError());
    sync_releasing(&reader_state);
    SDL_SetInitialized(&reader_state, true);
}

void wake_reader() {
    if (reader_wake) SDL_SignalSemaphore(reader_wake);
}

// Takes a free channel for the opening thread, or -1.
int32_t claim_channel() {
    for (uint32_t i = 0; i < CD_CHANNELS; ++i) {
        uint32_t expected = CD_CHANNEL_FREE;
        if (cd_channels[i].state.compare_exchange_strong(expected, CD_CHANNEL_OPENING, std::memory_order_acquire))
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t cd_channel_open(SDL_IOStream* io, uint64_t bytes_left) {
    start_reader();
    // A retired channel comes free at the reader's next pass; wait for one
    // rather than close a file the reader may be reading.
    int32_t i = claim_channel();
    if (i < 0 && freed_lock) {
        const uint64_t deadline = SDL_GetTicks() + OPEN_WAIT_MS;
        SDL_LockMutex(freed_lock);
        for (;;) {
            i = claim_channel();
            const uint64_t now = SDL_GetTicks();
            if (i >= 0 || now >= deadline) break;
            wake_reader();
            SDL_WaitConditionTimeout(freed, freed_lock, static_cast<Sint32>(deadline - now));
        }
        SDL_UnlockMutex(freed_lock);
    }
    if (i < 0) {
        SDL_CloseIO(io);
        return -1;
    }
    CdChannel& c = cd_channels[i];
    c.io = io;
    c.bytes_left = bytes_left;
    c.write_pos.store(0, std::memory_order_relaxed);
    c.read_pos.store(0, std::memory_order_relaxed);
    c.ended.store(bytes_left < 4 ? 1 : 0, std::memory_order_relaxed);
    fill_channel(c);
    c.state.store(CD_CHANNEL_ACTIVE, std::memory_order_release);
    wake_reader();
    return i;
}

uint32_t cd_channel_ready(int32_t channel, bool* ended) {
    CdChannel& c = cd_channels[channel];
    // `ended` first: once it is set, write_pos is final.
    *ended = c.ended.load(std::memory_order_acquire) != 0;
    return c.write_pos.load(std::memory_order_acquire) - c.read_pos.load(std::memory_order_relaxed);
}

const int16_t* cd_channel_frame(int32_t channel, uint32_t index) {
    CdChannel& c = cd_channels[channel];
    const uint32_t at = (c.read_pos.load(std::memory_order_relaxed) + index) & RING_MASK;
    return &c.ring[at * 2];
}

void cd_channel_consume(int32_t channel, uint32_t frames) {
    CdChannel& c = cd_channels[channel];
    const uint32_t r = c.read_pos.load(std::memory_order_relaxed) + frames;
    c.read_pos.store(r, std::memory_order_release);
    // Every pass while a quarter is free, not only the one that crosses the
    // mark: a fill running now makes the space seen here larger than the
    // true one, never smaller, so no wake the reader needs is lost.
    if (c.ended.load(std::memory_order_acquire)) return;
    if (CD_RING_FRAMES - (c.write_pos.load(std::memory_order_acquire) - r) >= REFILL_SPACE) wake_reader();
}

void cd_channel_retire(int32_t channel) {
    cd_channels[channel].state.store(CD_CHANNEL_RETIRED, std::memory_order_release);
    wake_reader();
}

uint32_t cd_current_buffered_frames() {
    mixer_lock();
    const int32_t ch = mixer.cd_current.channel.load(std::memory_order_relaxed);
    bool ended = false;
    const uint32_t n = ch >= 0 ? cd_channel_ready(ch, &ended) : 0;
    mixer_unlock();
    return n;
}
