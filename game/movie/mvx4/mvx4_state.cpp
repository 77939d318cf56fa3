// The MVX4 decoder's set-up, close and buffer roles.
#include "game/movie/mvx4/mvx4.h"

#include "game/draw2d/pixels/pixel_support.h"
#include "runtime/cpu/dispatch.h"

// 0x44D8E8 mvx4_setup: records the buffers, the header's size and its dword
// at +28, and restarts the frame count. All registers kept (pushad/popad).
void sub_0044D8E8() {
    LiftedFrame f = lifted_enter(0x44D8E8);
    GuestContext& g = guest();
    draw2d_push_all();
    mvx4_buffer_a.set(g.eax);
    mvx4_buffer_b.set(g.ebx);
    mvx4_width.set(read_u16(g.edi + MOVIE_HEADER_WIDTH));
    mvx4_height.set(read_u16(g.edi + MOVIE_HEADER_HEIGHT));
    const uint32_t param = read_u32(g.edi + MOVIE_HEADER_PARAM);
    mvx4_param.set(param);
    mvx4_param_copy.set(param);
    mvx4_frame_counter.set(0);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D8E8, sub_0044D8E8);

// 0x44D920 mvx4_teardown: nothing to release.
void sub_0044D920() {
    LiftedFrame f = lifted_enter(0x44D920);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D920, sub_0044D920);

// 0x44D944 mvx4_select_buffers: bit 0 of the count picks the roles, so no
// pointers move after a frame. EDI = decode target; EAX = the last copy.
void sub_0044D944() {
    LiftedFrame f = lifted_enter(0x44D944);
    GuestContext& g = guest();
    g.edi = mvx4_buffer_b.get();
    f.test8(mvx4_frame_counter.as<uint8_t>().get(), 1);
    if (f.cond(COND_E)) {
        g.eax = mvx4_frame_ptr_a.get();
        mvx4_previous_frame.set(g.eax);
        g.eax = mvx4_frame_ptr_b.get();
        mvx4_current_frame.set(g.eax);
        lifted_return(f);
        return;
    }
    g.edi = mvx4_buffer_a.get();
    g.eax = mvx4_frame_ptr_b.get();
    mvx4_previous_frame.set(g.eax);
    g.eax = mvx4_frame_ptr_a.get();
    mvx4_current_frame.set(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D944, sub_0044D944);
