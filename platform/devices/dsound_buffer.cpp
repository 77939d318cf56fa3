// The IDirectSoundBuffer methods from slot 3 on. Each finds its slot under
// the mixer lock; the sample memory itself is a view the game writes
// straight into (Lock copies nothing).
#include <cstring>

#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"

namespace {

// DSBCAPS
constexpr uint32_t DSBC_FLAGS = 4;
constexpr uint32_t DSBC_BUFFER_BYTES = 8;
constexpr uint32_t DSBC_UNLOCK_TRANSFER_RATE = 12;
constexpr uint32_t DSBC_PLAY_CPU_OVERHEAD = 16;
// WAVEFORMATEX
constexpr uint32_t WFX_FORMAT_TAG = 0;
// The offsets follow the packed structure: the PCM fields fill 16 bytes and the extra-size word
// makes 18, the two sizes dsb_get_format tests for.
constexpr uint32_t WFX_CHANNELS = 2;
constexpr uint32_t WFX_SAMPLES_PER_SEC = 4;
constexpr uint32_t WFX_AVG_BYTES_PER_SEC = 8;
constexpr uint32_t WFX_BLOCK_ALIGN = 12;
constexpr uint32_t WFX_BITS_PER_SAMPLE = 14;
constexpr uint32_t WFX_CB_SIZE = 16;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Looks `this` up under the mixer lock; on success the lock stays held and
// the slot is answered, else the lock is released and -1 answered.
int32_t lock_buffer(uint32_t object) {
    // A caller must unlock once after a slot of 0 or more and not at all after -1, where the lock
    // is already released.
    mixer_lock();
    const int32_t slot = sound_buffer_from_guest(object);
    if (slot < 0) mixer_unlock();
    return slot;
}

// Whole frames of the position in bytes, as u32.
uint32_t buffer_bytes_total(const MixerBuffer& b) {
    // The position counts frames, so frame 1000 with 4-byte blocks is byte 4000.
    return static_cast<uint32_t>(static_cast<uint64_t>(b.position) * b.block_align);
}

// The remainder keeps the cursor inside the buffer; an empty buffer answers 0 instead of dividing
// by zero.
uint32_t play_cursor(const MixerBuffer& b) { return b.size ? buffer_bytes_total(b) % b.size : 0; }

// The slot or DSERR_INVALIDCALL for the methods that only store an atomic.
int32_t find_buffer(uint32_t object) {
    // The lock covers only the lookup. Callers may then touch just the slot's atomic fields;
    // anything else needs lock_buffer.
    const int32_t slot = lock_buffer(object);
    if (slot >= 0) mixer_unlock();
    return slot;
}

// Sets bytes [from, to) of the region at `region` to silence, but never
// outside the buffer's sample memory, whatever lengths the guest hands back.
void silence_region(uint32_t region, uint32_t from, uint32_t to, uint32_t samples, uint32_t size) {
    // The sums are 64-bit because a guest address plus a guest length can pass 32 bits and would
    // wrap to a low address. For samples 0x1000 and size 0x100, a region at 0x10C0 with bytes 0x20
    // to 0x80 is clipped to 0x10E0 up to 0x1100.
    uint64_t start = uint64_t{region} + from, end = uint64_t{region} + to;
    const uint64_t lo = samples, hi = uint64_t{samples} + size;
    if (start < lo) start = lo;
    if (end > hi) end = hi;
    // 128 is the midpoint of unsigned 8-bit samples, so silence. A region wholly outside the
    // buffer leaves start at or past end and writes nothing.
    if (start < end) std::memset(guest_ptr(static_cast<uint32_t>(start)), 128, static_cast<size_t>(end - start));
}

}  // namespace

void dsb_get_caps() {
    const uint32_t caps = bridge_arg(1);
    const int32_t slot = lock_buffer(bridge_arg(0));
    // The second argument of bridge_return is the number of stack arguments, `this` included. It
    // must match the method on every path, since the callee removes the frame.
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    const MixerBuffer& b = mixer.slots[slot];
    // Copied under the lock so that both values belong together; guest memory is written after the
    // unlock.
    const uint32_t flags = b.flags, size = b.size;
    mixer_unlock();
    write_u32(caps + DSBC_FLAGS, flags);
    write_u32(caps + DSBC_BUFFER_BYTES, size);
    write_u32(caps + DSBC_UNLOCK_TRANSFER_RATE, 0);
    write_u32(caps + DSBC_PLAY_CPU_OVERHEAD, 0);
    bridge_return(DS_OK, 2);
}

void dsb_get_current_position() {
    const uint32_t p_play = bridge_arg(1), p_write = bridge_arg(2);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 3);
    const MixerBuffer& b = mixer.slots[slot];
    const uint32_t play = play_cursor(b);
    uint32_t write = play;
    // While playing, the write cursor runs a fiftieth of a second ahead. At 22050 Hz with 2-byte
    // blocks that is 441 frames or 882 bytes, so play 3500 in a 4000-byte buffer gives write 382.
    // When stopped, both cursors are equal.
    if (b.playing && b.size)
        write = static_cast<uint32_t>((uint64_t{play} + uint64_t{b.frequency / 50} * b.block_align) % b.size);
    mixer_unlock();
    if (p_play) write_u32(p_play, play);
    if (p_write) write_u32(p_write, write);
    bridge_return(DS_OK, 3);
}

void dsb_get_format() {
    const uint32_t wfx = bridge_arg(1), allocated = bridge_arg(2), p_written = bridge_arg(3);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 4);
    const MixerBuffer& b = mixer.slots[slot];
    const uint32_t channels = b.channels, frequency = b.frequency, block_align = b.block_align, bits = b.bits;
    mixer_unlock();
    // With room for fewer than 16 bytes no field is written, and the closing size word needs 18.
    if (wfx && allocated >= 16) {
        write_u16(wfx + WFX_FORMAT_TAG, WAVE_FORMAT_PCM);
        write_u16(wfx + WFX_CHANNELS, static_cast<uint16_t>(channels));
        write_u32(wfx + WFX_SAMPLES_PER_SEC, frequency);
        write_u32(wfx + WFX_AVG_BYTES_PER_SEC, frequency * block_align);
        write_u16(wfx + WFX_BLOCK_ALIGN, static_cast<uint16_t>(block_align));
        write_u16(wfx + WFX_BITS_PER_SAMPLE, static_cast<uint16_t>(bits));
        if (allocated >= 18) write_u16(wfx + WFX_CB_SIZE, 0);
    }
    // The full size is reported whatever was written, so a caller may pass a null structure first
    // to learn how much to allocate.
    if (p_written) write_u32(p_written, 18);
    bridge_return(DS_OK, 4);
}

void dsb_get_volume() {
    const int32_t slot = find_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    // Relaxed order is enough, as the value stands alone and announces no other data.
    write_i32(bridge_arg(1), mixer.slots[slot].volume.load(std::memory_order_relaxed));
    bridge_return(DS_OK, 2);
}

void dsb_get_pan() {
    const int32_t slot = find_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    write_i32(bridge_arg(1), mixer.slots[slot].pan.load(std::memory_order_relaxed));
    bridge_return(DS_OK, 2);
}

void dsb_get_frequency() {
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    const MixerBuffer& b = mixer.slots[slot];
    const uint32_t override_rate = b.frequency_override.load(std::memory_order_relaxed);
    // An override of 0 means none is set, and the format's own rate applies.
    const uint32_t rate = override_rate ? override_rate : b.frequency;
    mixer_unlock();
    write_u32(bridge_arg(1), rate);
    bridge_return(DS_OK, 2);
}

void dsb_get_status() {
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    const MixerBuffer& b = mixer.slots[slot];
    // Looping is reported only together with playing: a looping buffer answers 5, and 0 once
    // stopped, though its loop flag remains set.
    const uint32_t status = b.playing ? DSBSTATUS_PLAYING | (b.looping ? DSBSTATUS_LOOPING : 0) : 0;
    mixer_unlock();
    write_u32(bridge_arg(1), status);
    bridge_return(DS_OK, 2);
}

// Refused without looking at the object, but the three arguments must still be removed.
void dsb_initialize() { bridge_return(DSERR_ALREADYINITIALIZED, 3); }

void dsb_lock() {
    uint32_t offset = bridge_arg(1), bytes = bridge_arg(2);
    const uint32_t pp1 = bridge_arg(3), pb1 = bridge_arg(4), pp2 = bridge_arg(5), pb2 = bridge_arg(6);
    const uint32_t flags = bridge_arg(7);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 8);
    const MixerBuffer& b = mixer.slots[slot];
    const uint32_t size = b.size, samples = b.samples;
    // The play cursor, as the game's streaming expects, not the write cursor.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = play_cursor(b);
    // The mixer lock is released here, not held until dsb_unlock; the game fills the region
    // without it.
    mixer_unlock();
    // Must come before the remainder below, which would divide by zero.
    if (size == 0) return bridge_return(DSERR_INVALIDCALL, 8);
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    // At most one whole buffer is locked, so the wrapped second part can never run into the first.
    if (bytes > size) bytes = size;
    offset %= size;
    // The first part ends at the buffer's end and the rest wraps to its start. With size 1000,
    // offset 900 and 300 bytes, the parts are 100 bytes at 900 and 200 bytes at 0. Without a wrap
    // the second part is address 0 and length 0.
    const uint32_t first = bytes < size - offset ? bytes : size - offset;
    write_u32(pp1, samples + offset);
    write_u32(pb1, first);
    if (pp2) write_u32(pp2, bytes == first ? 0 : samples);
    if (pb2) write_u32(pb2, bytes - first);
    bridge_return(DS_OK, 8);
}

void dsb_play() {
    const uint32_t flags = bridge_arg(3);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 4);
    // The position is left alone, so playing resumes where the buffer stopped. Playing it again
    // while it runs only renews the loop flag.
    mixer.slots[slot].playing = 1;
    mixer.slots[slot].looping = flags & DSBPLAY_LOOPING;
    mixer_unlock();
    bridge_return(DS_OK, 4);
}

void dsb_set_current_position() {
    const uint32_t position = bridge_arg(1);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    MixerBuffer& b = mixer.slots[slot];
    // Rounds down to a whole frame: byte 10 with 4-byte blocks becomes frame 2, which is byte 8. A
    // block size of 0 leaves the position unchanged.
    if (b.block_align) b.position = position / b.block_align;
    mixer_unlock();
    bridge_return(DS_OK, 2);
}

void dsb_set_format() {
    const uint32_t format = bridge_arg(1);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    // set_buffer_format requires the lock, so this method holds it across the call instead of
    // using find_buffer.
    const bool ok = set_buffer_format(static_cast<uint32_t>(slot), format);
    mixer_unlock();
    bridge_return(ok ? DS_OK : DSERR_INVALIDPARAM, 2);
}

void dsb_set_volume() {
    const int32_t volume = static_cast<int32_t>(bridge_arg(1));
    const int32_t slot = find_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    // DirectSound counts in hundredths of a decibel, from 0 for full volume down to -10000. A
    // value outside the range is refused and the old one stays.
    if (volume < -10000 || volume > 0) return bridge_return(E_INVALIDARG, 2);
    mixer.slots[slot].volume.store(volume, std::memory_order_relaxed);
    bridge_return(DS_OK, 2);
}

void dsb_set_pan() {
    const int32_t pan = static_cast<int32_t>(bridge_arg(1));
    const int32_t slot = find_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    // Negative values favour the left side and positive ones the right, with 0 in the centre.
    if (pan < -10000 || pan > 10000) return bridge_return(E_INVALIDARG, 2);
    mixer.slots[slot].pan.store(pan, std::memory_order_relaxed);
    bridge_return(DS_OK, 2);
}

void dsb_set_frequency() {
    const uint32_t frequency = bridge_arg(1);
    const int32_t slot = find_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 2);
    // 0 is let through below the minimum because storing it removes the override and returns the
    // buffer to its format's rate.
    if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return bridge_return(E_INVALIDARG, 2);
    mixer.slots[slot].frequency_override.store(frequency, std::memory_order_relaxed);
    bridge_return(DS_OK, 2);
}

void dsb_stop() {
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot < 0) return bridge_return(DSERR_INVALIDCALL, 1);
    // Only the flag changes; the position stays for the next dsb_play.
    mixer.slots[slot].playing = 0;
    mixer_unlock();
    bridge_return(DS_OK, 1);
}

void dsb_unlock() {
    const GuestContext& g = guest();
    const uint32_t p1 = bridge_arg(1), len1 = bridge_arg(2), p2 = bridge_arg(3), len2 = bridge_arg(4);
    // The guest's return address lies on top of its stack until bridge_return removes the frame,
    // so it is read first.
    const uint32_t return_va = read_u32(g.esp);
    const int32_t slot = lock_buffer(bridge_arg(0));
    if (slot >= 0) {
        const MixerBuffer& b = mixer.slots[slot];
        const bool eight_bit = b.bits == 8;
        const uint32_t samples = b.samples, size = b.size;
        mixer_unlock();
        // The game's streaming leaves the unfilled tail of an 8-bit region
        // as it was; silence it so that stale sound does not replay.
        if (eight_bit && return_va == STREAM_FILL_UNLOCK_RETURN) {
            // This local lies in the caller's stack frame, so the read has meaning only after the
            // return address has identified the streaming routine.
            const uint32_t filled = read_u32(g.ebp - STREAM_FILL_FILLED_LOCAL);
            if (filled < len1) silence_region(p1, filled, len1, samples, size);
            // The filled length runs across both parts. With parts of 100 and 200 bytes and 150
            // filled, the first is left alone and the second is silenced from 50 to 200. With 30
            // filled, the first is silenced from 30 and the second completely.
            const uint32_t rest = filled > len1 ? filled - len1 : 0;
            if (p2 != 0 && rest < len2) silence_region(p2, rest, len2, samples, size);
        }
    }
    // Answered even when the object names no live slot, unlike in the methods above.
    bridge_return(DS_OK, 5);
}

// Answers success for any object, without a lookup or a change.
void dsb_restore() { bridge_return(DS_OK, 1); }
