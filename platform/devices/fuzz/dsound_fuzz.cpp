// DirectSound buffers of any format driven by a script of method calls, with
// the mixer run between them. The input: channels (2 bytes), rate (4),
// bits (2), flags (4), buffer bytes (4), then steps of an opcode byte and a
// 4-byte argument. The mixer never reads outside a buffer's memory, a
// created buffer plays or is refused, and positions stay inside the buffer.
#include <SDL3/SDL.h>

#include <cstring>
#include <vector>

#include "platform/devices/dsound.h"
#include "platform/devices/sound_mixer.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {

// Indexes into the guest method tables, which must match the order of the arrays in
// dsound_objects.cpp. CREATE_SOUND_BUFFER belongs to the DirectSound object; on a buffer, index 3
// is GetCaps.
enum Method : uint32_t { RELEASE = 2, CREATE_SOUND_BUFFER = 3, GET_CURRENT_POSITION = 4, GET_STATUS = 9, LOCK = 11,
                         PLAY = 12, SET_CURRENT_POSITION = 13, SET_FORMAT = 14, SET_VOLUME = 15, SET_PAN = 16,
                         SET_FREQUENCY = 17, STOP = 18, UNLOCK = 19 };

constexpr uint32_t OUT = FUZZ_SCRATCH;
constexpr uint32_t OUT2 = FUZZ_SCRATCH + 0x10;
constexpr uint32_t OUT3 = FUZZ_SCRATCH + 0x20;
constexpr uint32_t OUT4 = FUZZ_SCRATCH + 0x30;
constexpr uint32_t DESC = FUZZ_SCRATCH + 0x100;
constexpr uint32_t WFX = FUZZ_SCRATCH + 0x140;
constexpr uint32_t MAX_BYTES = 1u << 20;
constexpr size_t MAX_STEPS = 64;

// Reads up to n bytes, lowest first; bytes missing at the end of the input count as zero. The
// bytes 22 56 (hex) give 0x5622, which is 22050, even when n is 4.
uint32_t take(const uint8_t*& p, const uint8_t* end, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n && p < end; ++i) v |= uint32_t{*p++} << (8 * i);
    return v;
}

// Fills the fields that set_buffer_format reads, plus the format tag 1 for PCM; the others stay
// zero.
void put_format(uint32_t channels, uint32_t rate, uint32_t bits) {
    std::memset(guest_ptr(WFX), 0, 18);
    write_u16(WFX, 1);
    write_u16(WFX + 2, static_cast<uint16_t>(channels));
    write_u32(WFX + 4, rate);
    write_u16(WFX + 14, static_cast<uint16_t>(bits));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Set before any input runs, so the first DirectSoundCreate, which starts the mixer, already
    // finds these settings.
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
    SDL_setenv_unsafe("TS_MUTE", "1", 1);
    mixer_hold_background_for_tests(true);
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // The mixer is reset before the guest memory, because its slots hold addresses in that memory.
    // On the first input it may not have started yet.
    if (mixer_started()) mixer_reset_for_tests();
    fuzz_guest_reset();
    dsound_reset_for_tests();
    if (fuzz_call_import("DirectSoundCreate", {0, OUT, 0}) != DS_OK) return 0;
    const uint32_t ds = read_u32(OUT);

    const uint32_t channels = take(p, end, 2), rate = take(p, end, 4), bits = take(p, end, 2);
    // The primary flag is masked out because a primary buffer has no memory to lock or play.
    const uint32_t flags = take(p, end, 4) & ~DSBCAPS_PRIMARYBUFFER;
    const uint32_t bytes = take(p, end, 4) % MAX_BYTES;
    put_format(channels, rate, bits);
    std::memset(guest_ptr(DESC), 0, 20);
    write_u32(DESC, 20);
    write_u32(DESC + 4, flags);
    write_u32(DESC + 8, bytes);
    write_u32(DESC + 16, WFX);
    // A refused format is a valid outcome and ends the run here.
    if (fuzz_call_method(ds, CREATE_SOUND_BUFFER, {DESC, OUT, 0}) != DS_OK) return 0;
    const uint32_t buffer = read_u32(OUT);

    // Room for 1024 stereo frames, the largest count passed to mix_frames below.
    std::vector<int16_t> mixed(2 * 1024);
    for (size_t step = 0; step < MAX_STEPS && p < end; ++step) {
        const uint8_t op = *p++;
        const uint32_t arg = take(p, end, 4);
        switch (op % 12) {
            case 0: fuzz_call_method(buffer, PLAY, {0, 0, arg & DSBPLAY_LOOPING}); break;
            case 1: fuzz_call_method(buffer, STOP, {}); break;
            case 2: fuzz_call_method(buffer, SET_FREQUENCY, {arg}); break;
            case 3: fuzz_call_method(buffer, SET_VOLUME, {arg}); break;
            case 4: fuzz_call_method(buffer, SET_PAN, {arg}); break;
            // Reaches up to 7 bytes past the end, to try positions outside the buffer; the + 8
            // also avoids a division by zero for an empty one.
            case 5: fuzz_call_method(buffer, SET_CURRENT_POSITION, {arg % (bytes + 8)}); break;
            case 6:
                // The middle 16 bits decide whether the rate is zero, but the rate itself also
                // takes in the top byte. An arg of 0x00001002 gives 2 channels, a rate of 16 * 7 =
                // 112 and 0 bits.
                put_format(arg & 0xFF, arg >> 8 & 0xFFFF ? (arg >> 8) * 7 : 0, arg >> 24);
                fuzz_call_method(buffer, SET_FORMAT, {WFX});
                break;
            case 7: {
                // Offset and length may each equal the buffer size, so together they can run past
                // the end and ask for a wrapped lock.
                const uint32_t offset = arg % (bytes + 1), length = (arg >> 12) % (bytes + 1);
                const uint32_t lock_flags = arg >> 31 ? DSBLOCK_ENTIREBUFFER : 0;
                if (fuzz_call_method(buffer, LOCK, {offset, length, OUT, OUT2, OUT3, OUT4, lock_flags}) == DS_OK) {
                    const uint32_t a = read_u32(OUT), na = read_u32(OUT2), b = read_u32(OUT3), nb = read_u32(OUT4);
                    // Writes every byte that Lock handed out, so a region larger than the real
                    // memory would show up here.
                    if (a && na) std::memset(guest_ptr(a), static_cast<int>(arg), na);
                    if (b && nb) std::memset(guest_ptr(b), static_cast<int>(arg >> 8), nb);
                    fuzz_call_method(buffer, UNLOCK, {a, na, b, nb});
                }
                break;
            }
            case 8:
                // The limit includes the size itself, since an empty buffer can only report 0.
                if (fuzz_call_method(buffer, GET_CURRENT_POSITION, {OUT, OUT2}) == DS_OK)
                    fuzz_require(read_u32(OUT) <= bytes && read_u32(OUT2) <= bytes, "cursors inside the buffer");
                break;
            case 9: fuzz_call_method(buffer, GET_STATUS, {OUT}); break;
            // Steps 10 and 11 both mix, between 1 and 1024 frames.
            default: mix_frames(mixed.data(), 1 + arg % 1024, false); break;
        }
    }
    // Mixes once more before the release, so the state left by the last step is played too.
    mix_frames(mixed.data(), 1024, false);
    fuzz_call_method(buffer, RELEASE, {});
    return 0;
}
