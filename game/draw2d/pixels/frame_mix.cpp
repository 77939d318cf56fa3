// Whole-frame half-and-half mixes: the last finished frame into the one
// being drawn, and a running smear along the draw target.
#include "game/draw2d/pixels/pixel_support.h"

// 0x4016E3 mix_last_frame: each pixel pair of the draw target becomes the
// 50% mix of itself and the same pair of the last finished frame. An odd
// last pixel stays; a frame without a pair is left alone.
void sub_004016E3() {
    LiftedFrame f = lifted_enter(0x4016E3);
    GuestContext& g = guest();
    draw2d_enter_frame();
    g.ecx = (screen_width.get() * screen_height.get()) >> 1;
    g.esi = last_finished_target.get();
    g.edi = current_draw_target.get();
    f.test(g.ecx, g.ecx);
    if (g.ecx != 0) {
        do {
            g.eax = read_u32(g.esi) & 0xF7DEF7DFu;
            g.ebx = read_u32(g.edi) & 0xF7DEF7DFu;
            // The carry of this very addition becomes the top bit.
            g.eax = static_cast<uint32_t>((uint64_t{g.eax} + g.ebx) >> 1);
            g.esi += 4;
            write_u32(g.edi, g.eax);
            g.edi += 4;
            g.ecx = f.dec(g.ecx);
        } while (g.ecx != 0);
    }
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4016E3, sub_004016E3);

// 0x401723 smear_draw_target: each pixel, in address order, becomes the 50%
// mix of itself and the value just written before it. An empty frame is
// left alone.
void sub_00401723() {
    LiftedFrame f = lifted_enter(0x401723);
    GuestContext& g = guest();
    draw2d_enter_frame();
    g.ecx = screen_width.get() * screen_height.get();
    g.edi = current_draw_target.get();
    f.test(g.ecx, g.ecx);
    if (g.ecx != 0) {
        uint32_t running = read_u16(g.edi);
        do {
            const uint32_t pixel = read_u16(g.edi) & 0xF7DFu;
            running = ((running & 0xF7DFu) + pixel) >> 1;  // the 17-bit sum's carry becomes bit 15
            write_u16(g.edi, static_cast<uint16_t>(running));
            g.edi += 2;
            g.ecx = f.dec(g.ecx);
        } while (g.ecx != 0);
        g.eax = (g.eax & 0xFFFF0000u) | running;
    }
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x401723, sub_00401723);
