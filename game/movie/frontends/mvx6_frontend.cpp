// The MVX6 front end: colour tables kept in step with the display's pixel
// layout, the two 16-bit frames from the application pool, and the swap.
#include "game/movie/frontends/frontends.h"

#include "game/movie/player/player.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "runtime/cpu/dispatch.h"

namespace {
// The tables' depth after each builder.
constexpr uint32_t DEPTH_RGB555 = 15, DEPTH_RGB565 = 16;
}  // namespace

// 0x42678C mvx6_decoder_init: rebuilds the codec's colour tables when the
// depth they were last built for disagrees with palette_format_flag (read
// at each test), then takes the frame block. eax = 1, or 0 with the frame
// pointers as they were when the pool has no room.
void sub_0042678C() {
    LiftedFrame f = lifted_enter(0x42678C);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 12;
    write_u32(g.ebp - 4, mvx6_table_depth.get());
    const uint32_t depth = read_u32(g.ebp - 4);
    const bool rebuild = depth == 0 || (depth == DEPTH_RGB555 && palette_format_flag.get() == 0) ||
                         (depth == DEPTH_RGB565 && palette_format_flag.get() == 1);
    if (rebuild) {
        if (palette_format_flag.get() != 0) {
            if (call_direct(f, 0x4267E4, mvx6_init_rgb555)) return;
            mvx6_table_depth.set(DEPTH_RGB555);
        } else {
            if (call_direct(f, 0x4267F5, mvx6_init_rgb565)) return;
            mvx6_table_depth.set(DEPTH_RGB565);
        }
    }
    g.eax = application_pool.get();
    g.edx = MVX6_FRAMES_SIZE;
    if (call_direct(f, 0x42680B, pool_alloc)) return;
    mvx6_pool_block.set(g.eax);
    if (g.eax != 0) {
        movie_frame_current.set(g.eax);
        movie_frame_previous.set(g.eax + MVX6_FRAMES_SIZE / 2);
        g.eax = 1;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42678C, sub_0042678C);

// 0x42687B mvx6_decoder_close: gives the frame block back; eax = the
// release's answer. The pointers keep their now released addresses.
void sub_0042687B() {
    LiftedFrame f = lifted_enter(0x42687B);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    g.eax = application_pool.get();
    g.edx = mvx6_pool_block.get();
    if (call_direct(f, 0x426898, pool_release)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42687B, sub_0042687B);

// 0x426C0B mvx6_swap_frames: the frame just shown becomes the reference;
// eax = the new previous frame.
void sub_00426C0B() {
    LiftedFrame f = lifted_enter(0x426C0B);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    g.eax = movie_frame_current.get();
    movie_frame_current.set(movie_frame_previous.get());
    movie_frame_previous.set(g.eax);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426C0B, sub_00426C0B);
