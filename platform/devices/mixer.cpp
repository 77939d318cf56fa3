// The mixing pass: every playing buffer slot and both CD streams into one
// block of 16-bit stereo at 44,100 Hz.
#include <cmath>
#include <cstring>

#include "platform/devices/cd_stream.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/memory/guest_memory.h"

MixerState mixer;

namespace {

std::atomic<bool> background_held{false};

const uint8_t* dsound_guest_ptr(uint32_t va) { return guest_ptr(va); }

int16_t read_le16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Bytes one frame read takes from the sample memory: 8-bit samples are one
// byte each, every other depth is read as 16-bit; two channels at most.
uint32_t frame_read_bytes(const MixerBuffer& b) {
    const uint32_t used_channels = b.channels >= 2 ? 2 : 1;
    return used_channels * (b.bits == 8 ? 1 : 2);
}

void mix_buffer(MixerBuffer& b, int32_t* acc, uint32_t n) {
    // A format whose frame is shorter than what one read takes would read
    // past the end of the sample memory at the last frame: not mixed.
    if (b.block_align < frame_read_bytes(b)) return;
    const uint64_t total = b.size / b.block_align;
    // Less than one whole frame: a looping buffer would read frame 0 past
    // the end of its memory, so it plays nothing; a one-shot ends at once.
    if (total == 0) {
        if (!b.looping) b.playing = 0, b.position = 0;
        return;
    }
    const uint32_t override_rate = b.frequency_override.load(std::memory_order_relaxed);
    const uint32_t rate = override_rate ? override_rate : b.frequency;
    const double step = rate / 44100.0;
    const double gain = db_to_gain(b.volume.load(std::memory_order_relaxed));
    const int32_t pan = b.pan.load(std::memory_order_relaxed);
    const double left = gain * (pan > 0 ? db_to_gain(-pan) : 1.0);
    const double right = gain * (pan < 0 ? db_to_gain(pan) : 1.0);
    const uint8_t* base = dsound_guest_ptr(b.samples);
    const bool eight_bit = b.bits == 8;
    const bool mono = b.channels < 2;
    for (uint32_t j = 0; j < n; ++j) {
        uint64_t t = static_cast<uint64_t>(b.position);
        if (t >= total) {
            if (!b.looping) {
                b.playing = 0;
                b.position = 0;
                return;
            }
            b.position -= static_cast<double>(total);
            t = static_cast<uint64_t>(b.position);
            if (t >= total) {
                b.position = 0;
                t = 0;
            }
        }
        const uint8_t* frame = base + t * b.block_align;
        int32_t l, r;
        if (eight_bit) {
            l = (frame[0] - 128) * 256;
            r = mono ? l : (frame[1] - 128) * 256;
        } else {
            l = read_le16(frame);
            r = mono ? l : read_le16(frame + 2);
        }
        acc[2 * j] += static_cast<int32_t>(left * l);
        acc[2 * j + 1] += static_cast<int32_t>(right * r);
        b.position += step;
    }
}

void mix_cd_stream(CdStream& s, int32_t* acc, uint32_t n, int32_t target) {
    const int32_t ch = s.channel.load(std::memory_order_relaxed);
    if (ch < 0) return;
    if (target == 0 && s.level == 0) return;  // a paused track keeps its place
    uint32_t want = n;
    if (target == 0 && static_cast<uint32_t>(s.level) < want) want = static_cast<uint32_t>(s.level);
    bool ended = false;
    uint32_t ready = cd_channel_ready(ch, &ended);
    const uint32_t take = ready < want ? ready : want;
    for (uint32_t j = 0; j < take; ++j) {
        if (s.level < target) ++s.level;
        else if (s.level > target) --s.level;
        const int16_t* f = cd_channel_frame(ch, j);
        acc[2 * j] += f[0] * s.level / CD_FADE_FRAMES;
        acc[2 * j + 1] += f[1] * s.level / CD_FADE_FRAMES;
    }
    cd_channel_consume(ch, take);
    // Short of frames with more to come is a late reader: the track goes on.
    if (take < want && ended) {
        cd_channel_retire(ch);
        s.channel.store(-1, std::memory_order_relaxed);
    }
}

}  // namespace

void mixer_lock() { SDL_LockMutex(mixer.lock.load(std::memory_order_acquire)); }
void mixer_unlock() { SDL_UnlockMutex(mixer.lock.load(std::memory_order_acquire)); }

double db_to_gain(int32_t value) {
    if (value < -9999) return 0.0;
    return std::pow(10.0, value / 2000.0);
}

void mix_noop(const int16_t*, uint32_t, uint32_t) {}

void mix_frames(int16_t* out, uint32_t n, bool from_mixer_thread) {
    if (n > MIXER_BLOCK_FRAMES) n = MIXER_BLOCK_FRAMES;
    // On the caller's stack, so tests and the benchmark may mix beside the
    // mixer thread.
    int32_t acc[MIXER_BLOCK_FRAMES * 2];
    std::memset(acc, 0, sizeof(int32_t) * 2 * n);
    mixer_lock();
    if (from_mixer_thread && background_held.load(std::memory_order_relaxed)) {
        mixer_unlock();
        std::memset(out, 0, sizeof(int16_t) * 2 * n);
        return;
    }
    for (MixerBuffer& b : mixer.slots) {
        if (!b.in_use || b.primary || !b.playing || b.size == 0 || b.block_align == 0) continue;
        mix_buffer(b, acc, n);
    }
    const int32_t target = mixer.cd_paused.load(std::memory_order_relaxed) ? 0 : CD_FADE_FRAMES;
    mix_cd_stream(mixer.cd_current, acc, n, target);
    mix_cd_stream(mixer.cd_previous, acc, n, 0);
    const int32_t previous = mixer.cd_previous.channel.load(std::memory_order_relaxed);
    if (previous >= 0 && mixer.cd_previous.level == 0) {
        cd_channel_retire(previous);
        mixer.cd_previous.channel.store(-1, std::memory_order_relaxed);
    }
    mixer_unlock();
    for (uint32_t i = 0; i < 2 * n; ++i) {
        const int32_t v = acc[i];
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    mix_noop(out, n, MIXER_RATE);
}

void cd_set_paused(uint32_t paused) {
    mixer_start();
    mixer.cd_paused.store(paused, std::memory_order_relaxed);
}

uint32_t cd_stream_active() { return mixer.cd_current.channel.load(std::memory_order_relaxed) >= 0 ? 1 : 0; }

void mixer_hold_background_for_tests(bool held) { background_held.store(held); }

void mixer_reset_for_tests() {
    mixer_start();
    mixer_lock();
    for (MixerBuffer& b : mixer.slots) {
        b.in_use = 0;
        b.playing = 0;
        b.size = 0;
        b.samples = 0;
        b.guest_object = 0;
    }
    for (CdStream* s : {&mixer.cd_current, &mixer.cd_previous}) {
        const int32_t ch = s->channel.load(std::memory_order_relaxed);
        if (ch >= 0) cd_channel_retire(ch);
        s->channel.store(-1, std::memory_order_relaxed);
        s->level = 0;
    }
    mixer.cd_paused.store(0);
    mixer_unlock();
}
