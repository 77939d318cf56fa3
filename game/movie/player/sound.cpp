// Movie sound: DPCM-coded stereo chunks become 5,880-byte blocks of the
// movie audio ring; the first frame's 15th chunk starts the ring playing.
#include "game/crt/crt.h"
#include "game/movie/player/player.h"
#include "game/sound/sound.h"

namespace {
inline constexpr uint32_t DPCM_DELTA_TABLE = 0x5011AC;  // 256 x i16
inline constexpr uint32_t MOVIE_SOUND_BUFFER = 0x5013AC;  // 2940 x i16
inline constexpr uint32_t TABLE_BYTES = 512;
inline constexpr uint32_t CODES = 2940, BLOCK_BYTES = 5880;
inline constexpr uint32_t SLOTS = 30, PLAY_SLOT = 15;
}  // namespace

// 0x40901A movie_sound_chunk: eax = body. The movie's first sound chunk
// carries the delta table; chunks of the first frame are counted and the
// 15th starts play. Preserves all but eax.
void sub_0040901A() {
    LiftedFrame f = lifted_enter(0x40901A);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;  // P
    const bool first_frame = movie_frames_left.get() == movie_frame_count.get();
    if (first_frame && movie_sound_slot.get() == 0) {
        g.eax = DPCM_DELTA_TABLE;
        g.edx = g.esi;
        g.ebx = TABLE_BYTES;
        if (call_direct(f, 0x409044, crt_memcpy)) return;
        g.esi += TABLE_BYTES;
        dpcm_sums.set(0);
        if (call_direct(f, 0x409058, movie_audio_start)) return;
    }
    g.eax = dpcm_sums.va;
    g.edx = DPCM_DELTA_TABLE;
    g.edi = MOVIE_SOUND_BUFFER;
    g.ecx = CODES;
    if (call_direct(f, 0x409076, decode_dpcm_stereo)) return;
    g.eax = MOVIE_SOUND_BUFFER;
    g.ebx = BLOCK_BYTES;
    if (call_direct(f, 0x409085, movie_audio_queue)) return;
    if (movie_frames_left.get() == movie_frame_count.get()) {
        uint32_t slot = movie_sound_slot.get() + 1;
        if (slot >= SLOTS) slot = 0;
        movie_sound_slot.set(slot);
        if (slot == PLAY_SLOT) {
            if (call_direct(f, 0x4090B0, movie_audio_play)) return;
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40901A, sub_0040901A);

// 0x40103A decode_dpcm_stereo: eax = sums (left low, right high), edx =
// i16 delta table, esi = codes, edi = samples, ecx = codes of both channels.
// Each pair's first code drives the left sum; no clamping. Returns eax =
// the packed sums, ecx = the sums' address; esi and edi past the pairs.
// Fewer than two codes change nothing (a lone code would loop for good).
void sub_0040103A() {
    LiftedFrame f = lifted_enter(0x40103A);
    GuestContext& g = guest();
    const uint32_t pairs = g.ecx >> 1;
    if (pairs == 0) {
        lifted_return(f);
        return;
    }
    const uint32_t sums_va = g.eax;
    const uint32_t sums = read_u32(sums_va);
    uint16_t left = static_cast<uint16_t>(sums), right = static_cast<uint16_t>(sums >> 16);
    for (uint32_t i = 0; i < pairs; ++i) {
        left = static_cast<uint16_t>(left + read_u16(g.edx + 2u * read_u8(g.esi)));
        right = static_cast<uint16_t>(right + read_u16(g.edx + 2u * read_u8(g.esi + 1)));
        write_u16(g.edi, left);
        write_u16(g.edi + 2, right);
        g.esi += 2;
        g.edi += 4;
    }
    g.eax = static_cast<uint32_t>(left) | static_cast<uint32_t>(right) << 16;
    write_u32(sums_va, g.eax);
    g.ecx = sums_va;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40103A, sub_0040103A);

// 0x401010 decode_dpcm_mono: eax = 16-bit sum, edx = table, esi = codes,
// edi = samples, ecx = codes. Returns eax = the sum, ecx = 0.
void sub_00401010() {
    LiftedFrame f = lifted_enter(0x401010);
    GuestContext& g = guest();
    if (g.ecx == 0) {
        lifted_return(f);
        return;
    }
    uint16_t sum = read_u16(g.eax);
    for (; g.ecx != 0; --g.ecx) {
        sum = static_cast<uint16_t>(sum + read_u16(g.edx + 2u * read_u8(g.esi)));
        write_u16(g.edi, sum);
        g.esi += 1;
        g.edi += 2;
    }
    write_u16(g.eax, sum);
    g.eax = sum;
    lifted_return(f);
}
LIFTED_FUNCTION(0x401010, sub_00401010);
