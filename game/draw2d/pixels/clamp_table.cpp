// The span rasterizer's clamp table: channel c plus twice the signed offset
// d, saturated to 0..255, at index (d << 8) | c.
#include "game/draw2d/pixels/pixel_support.h"

// 0x4021E1 build_clamp_table: rewrites all 65,536 entries; every register is
// kept.
void sub_004021E1() {
    LiftedFrame f = lifted_enter(0x4021E1);
    GuestContext& g = guest();
    draw2d_push_all();
    g.eax = 0;
    do {
        g.ebx = g.eax & 0xFFu;
        g.edx = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g.eax >> 8)));
        g.edx *= 2;
        g.ebx += g.edx;
        if (static_cast<int32_t>(g.ebx) < 0) g.ebx = 0;
        if (static_cast<int32_t>(g.ebx) > 255) g.ebx = 255;
        write_u8(CLAMP_TABLE + g.eax, static_cast<uint8_t>(g.ebx));
        g.eax += 1;
        f.test(g.eax, 0x10000);
    } while ((g.eax & 0x10000u) == 0);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4021E1, sub_004021E1);
