// The MVX5 front end: frames and pair table from the application pool, the
// 'PL' palette runs and the frame swap.
#include "game/movie/frontends/frontends.h"

#include "game/movie/player/payload.h"
#include "game/system/system_globals.h"
#include "runtime/cpu/dispatch.h"

// 0x426449 mvx5_decoder_init: frames first, then the table; on a missing
// table the frames go back at once (the pool is LIFO).
void sub_00426449() {
    LiftedFrame f = lifted_enter(0x426449);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = application_pool.get();
    g.edx = MVX5_FRAMES_SIZE;
    if (call_direct(f, 0x42645F, pool_alloc)) return;
    mvx5_pool_block.set(g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    movie_frame_current.set(g.eax);
    movie_frame_previous.set(g.eax + MVX5_FRAME_SIZE);
    g.eax = application_pool.get();
    g.edx = MVX5_TABLE_SIZE;
    if (call_direct(f, 0x426494, pool_alloc)) return;
    mvx5_colour_table.set(g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = application_pool.get();
        g.edx = mvx5_pool_block.get();
        if (call_direct(f, 0x4264B1, pool_release)) return;
        g.eax = 0;
        goto done;
    }
    g.eax = 1;
done:
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426449, sub_00426449);

// 0x4264E9 mvx5_decoder_close: the table first, then the frames.
void sub_004264E9() {
    LiftedFrame f = lifted_enter(0x4264E9);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = application_pool.get();
    g.edx = mvx5_colour_table.get();
    if (call_direct(f, 0x426506, pool_release)) return;
    g.eax = application_pool.get();
    g.edx = mvx5_pool_block.get();
    if (call_direct(f, 0x42651A, pool_release)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4264E9, sub_004264E9);

namespace {

uint32_t rgb565(uint32_t r, uint32_t gr, uint32_t b) {
    return ((r & 63) >> 1) << 11 | (gr & 63) << 5 | (b & 63) >> 1;
}

}  // namespace

// 0x42652A mvx5_palette_chunk: eax = body (first, count, count x RGB levels).
// Stores the run, then rebuilds all 65,536 pairs from the low halves. The
// guest reads 2 + 3n bytes whatever the body holds: here a colour whose
// bytes pass the body's end is not stored.
void sub_0042652A() {
    LiftedFrame f = lifted_enter(0x42652A);
    GuestContext& g = guest();
    if (stack_check(f, 0x48)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t table = mvx5_colour_table.get();
    uint32_t d = payload_u8(g.eax);
    uint8_t count = payload_u8(g.eax + 1);
    uint32_t src = g.eax + 2;
    do {
        if (payload_holds(src, 3))
            write_u32(table + 4 * d, rgb565(read_u8(src), read_u8(src + 1), read_u8(src + 2)));
        d += 1;
        src += 3;
        count = static_cast<uint8_t>(count - 1);
    } while (count != 0);
    for (uint32_t second = 0; second < 256; ++second) {
        const uint32_t high = (read_u32(table + 4 * second) & 0xFFFF) << 16;
        for (uint32_t first = 0; first < 256; ++first)
            write_u32(table + 4 * (second * 256 + first), (read_u32(table + 4 * first) & 0xFFFF) | high);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42652A, sub_0042652A);

// 0x426751 mvx5_swap_frames: the decode wrote into previous, so the newest
// frame becomes current.
void sub_00426751() {
    LiftedFrame f = lifted_enter(0x426751);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = movie_frame_current.get();
    movie_frame_current.set(movie_frame_previous.get());
    movie_frame_previous.set(g.eax);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426751, sub_00426751);
