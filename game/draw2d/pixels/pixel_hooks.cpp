// The empty entry hooks in front of disabled draw routines, the uncalled
// pixel routines behind them, and the span clip window set-up.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
constexpr uint32_t DOT_ROW_BYTES = 0x500;  // plot_dot_2x2's rows: 640 pixels
constexpr uint32_t SEG_DS = 0, SEG_FS = 2;

// Pixel (x, y) of a target of screen_width pixels a row at `offset`.
uint32_t pixel_address(LiftedFrame& f, uint32_t offset, uint32_t x, uint32_t y) {
    return f.add(2 * (y * screen_width.get() + x), offset);
}
}  // namespace

// 0x4020A8 empty_draw_hook_a: a lone return; eax and every other register
// come back as they were.
void sub_004020A8() {
    LiftedFrame f = lifted_enter(0x4020A8);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4020A8, sub_004020A8);

// 0x4020A9 read_pixel_pair: [esp+4] = selector, offset, x, y -> eax = the two
// pixels at (x, y), read through the FS override.
void sub_004020A9() {
    LiftedFrame f = lifted_enter(0x4020A9);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.edi);
    guest_push32(g.segments[SEG_FS]);
    g.eax = read_u32(g.ebp + 8);  // mov fs, ax: no address changes
    g.edi = pixel_address(f, read_u32(g.ebp + 12), read_u32(g.ebp + 16), read_u32(g.ebp + 20));
    g.eax = read_u32(g.fs_base + g.edi);
    g.segments[SEG_FS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    g.edi = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4020A9, sub_004020A9);

// 0x4020CE empty_draw_hook_b: a lone return.
void sub_004020CE() {
    LiftedFrame f = lifted_enter(0x4020CE);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4020CE, sub_004020CE);

// 0x4020CF plot_white_pixel_pair: [esp+4] = selector, offset, x, y; eax = x.
// Inside the screen, (x, y) becomes 0xFFFF and the pixel after it 0 through
// the FS override; the screen's very last pixel gets its 16 bits alone.
void sub_004020CF() {
    LiftedFrame f = lifted_enter(0x4020CF);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.edi);
    guest_push32(g.segments[SEG_FS]);
    g.eax = read_u32(g.ebp + 8);  // mov fs, ax: no address changes
    g.eax = read_u32(g.ebp + 16);
    f.cmp(g.eax, screen_width.get());
    if (g.eax < screen_width.get()) {
        g.edi = read_u32(g.ebp + 20);
        f.cmp(g.edi, screen_height.get());
        if (g.edi < screen_height.get()) {
            const bool last = g.eax + 1 == screen_width.get() && g.edi + 1 == screen_height.get();
            g.edi = pixel_address(f, read_u32(g.ebp + 12), g.eax, g.edi);
            if (last)
                write_u16(g.fs_base + g.edi, 0xFFFF);
            else
                write_u32(g.fs_base + g.edi, 0x0000FFFFu);
        }
    }
    g.segments[SEG_FS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    g.edi = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4020CF, sub_004020CF);

// 0x40210A plot_dot_2x2: [esp+4] = x, y, third, fourth, c, selector, base. A
// 2 x 2 dot of RGB555 red from c's bits 3..7 with full blue, rows 640
// pixels apart; every register is kept, DS pushed and popped.
void sub_0040210A() {
    LiftedFrame f = lifted_enter(0x40210A);
    GuestContext& g = guest();
    draw2d_enter_frame();
    guest_push32(g.segments[SEG_DS]);
    g.edi = read_u32(g.ebp + 12) * 640 + read_u32(g.ebp + 8);
    g.edi = f.add(2 * g.edi, read_u32(g.ebp + 32));
    g.edx = read_u32(g.ebp + 28);  // mov ds, dx: no address changes
    g.ecx = read_u32(g.ebp + 16);
    const uint32_t p = f.logic(((read_u32(g.ebp + 24) << 7) & 0x7C00u) | 0x001Fu);
    g.eax = p | p << 16;
    write_u32(g.edi, g.eax);
    write_u32(g.edi + DOT_ROW_BYTES, g.eax);
    g.segments[SEG_DS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x40210A, sub_0040210A);

// 0x40214C plot_dot_sized_tail: code behind plot_dot_2x2's return that no
// path enters. It runs the shared tail of plot_dot_2x2's frame: esp back to
// the frame's saves below ebp, pop DS, pop all, pop ebp, return.
void sub_0040214C() {
    LiftedFrame f = lifted_enter(0x40214C);
    GuestContext& g = guest();
    g.esp = g.ebp - 36;
    g.segments[SEG_DS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x40214C, sub_0040214C);

// 0x402215 set_span_clip_window: [esp+4] = left, top, right, bottom,
// selector, base, stored into the span rasterizer's window and target.
void sub_00402215() {
    LiftedFrame f = lifted_enter(0x402215);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.eax);
    g.eax = read_u32(g.ebp + 8);
    span_clip_left.set(g.eax);
    g.eax = read_u32(g.ebp + 12);
    span_clip_top.set(g.eax);
    g.eax = read_u32(g.ebp + 16);
    span_clip_right.set(g.eax);
    g.eax = read_u32(g.ebp + 20);
    span_clip_bottom.set(g.eax);
    g.eax = read_u32(g.ebp + 24);
    span_target_selector.set(static_cast<uint16_t>(g.eax));
    g.eax = read_u32(g.ebp + 28);
    span_target_base.set(g.eax);
    g.eax = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x402215, sub_00402215);

// 0x40224D empty_trigger_hook: a lone return in front of the span sprite blit.
void sub_0040224D() {
    LiftedFrame f = lifted_enter(0x40224D);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40224D, sub_0040224D);
