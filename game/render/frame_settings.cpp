// The frame settings that the row renderers and the frame driver read: the
// fill colour, the backdrop picture, the post-scene hook, and the release of
// the row renderers' span buffers.
#include "game/render/render.h"

// 0x4583C0 set_fill_colour: ax = colour; both halves of fill_colour_pair get
// it, so the fill spans' 32-bit stores of two pixels and their 16-bit stores
// of one agree. eax = the pair; every other register kept.
void sub_004583C0() {
    LiftedFrame f = lifted_enter(0x4583C0);
    GuestContext& g = guest();
    const uint32_t c = g.eax & 0xFFFFu;
    g.eax = f.logic(c | (c << 16));
    fill_colour_pair.set(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4583C0, sub_004583C0);

// 0x4583D4 set_backdrop_picture: eax = the picture the copy spans read.
void sub_004583D4() {
    LiftedFrame f = lifted_enter(0x4583D4);
    backdrop_picture.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4583D4, sub_004583D4);

// 0x4583DC reset_shade_buffers: frees the work table, then the span pool,
// each only when set, and clears both pointers. eax changed.
void sub_004583DC() {
    LiftedFrame f = lifted_enter(0x4583DC);
    GuestContext& g = guest();
    g.eax = row_pixel_buffer.get();
    f.test(g.eax, g.eax);
    if (f.cond(COND_NE)) {
        if (call_direct(f, 0x4583EA, crt_free)) return;
        row_pixel_buffer.set(0);
    }
    g.eax = span_buffer.get();
    f.test(g.eax, g.eax);
    if (f.cond(COND_NE)) {
        if (call_direct(f, 0x458402, crt_free)) return;
        span_buffer.set(0);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x4583DC, sub_004583DC);

// 0x45842C set_post_scene_hook: eax = the routine render_frame runs between
// the scene pass and the overlay pass, or 0.
void sub_0045842C() {
    LiftedFrame f = lifted_enter(0x45842C);
    post_scene_hook.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45842C, sub_0045842C);
