// Stand-ins for the render driver's two 2D plotting routines until their
// own unit lands.
#include "game/collision/collision.h"

// 0x465EA4 put_pixel: eax = surface, edx = x, ebx = y, cx = colour; the
// pixel when 0 <= x < width and 0 <= y < height (signed). Keeps eax, ecx,
// esi, edi, ebp.
// PLACEHOLDER: the render driver builds it; this one plots the same pixel.
void sub_00465EA4() {
    LiftedFrame f = lifted_enter(0x465EA4);
    GuestContext& g = guest();
    const int32_t x = static_cast<int32_t>(g.edx), y = static_cast<int32_t>(g.ebx);
    const int32_t width = static_cast<int32_t>(view_surface_width.get());
    if (x >= 0 && x < width && y >= 0 && y < static_cast<int32_t>(view_surface_height.get()))
        write_u16(g.eax + 2 * (g.ebx * static_cast<uint32_t>(width) + g.edx), static_cast<uint16_t>(g.ecx));
    lifted_return(f);
}
LIFTED_FUNCTION(0x465EA4, sub_00465EA4);

// 0x465C80 draw_line: eax = surface, edx = x0, ebx = y0, ecx = x1, [esp+4]
// = y1, [esp+8] = colour; ret 8. Replaceable: the GPU renderer draws it.
// PLACEHOLDER: the render driver builds the clipped line; this one draws
// nothing and removes its two arguments.
void sub_00465C80_body() {
    LiftedFrame f = lifted_enter(DRAW_LINE);
    lifted_return(f, 8);
}
LIFTED_REPLACEABLE(DRAW_LINE, sub_00465C80_body);
