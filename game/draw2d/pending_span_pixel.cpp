// The span rasterizer's white pixel, as the object marker reaches it.
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "runtime/guest_memory.h"

// 0x404091 plot_white_pixel: [esp+4] x, [esp+8] y, [esp+12] unused,
// [esp+16] target (the caller removes them); 0xFFFF at 2 (640 y + x) when
// x <= 639 and y <= 399 unsigned. Keeps every general register.
// PLACEHOLDER: the pixel as described, until the span rasterizer is lifted.
void sub_00404091() {
    LiftedFrame f = lifted_enter(0x404091);
    GuestContext& g = guest();
    const uint32_t x = read_u32(g.esp + 4), y = read_u32(g.esp + 8), target = read_u32(g.esp + 16);
    if (x <= 639 && y <= 399) write_u16(target + 2 * (y * 640 + x), 0xFFFF);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404091, sub_00404091);
