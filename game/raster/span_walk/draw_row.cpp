// The row walk: every non-empty span of a row's list handed to the routine
// its kind selects, from the node appended last down to the terminator,
// whose routine unwinds the walk; beside it the blend-mask and depth-image
// set-ups.
#include "game/raster/span_walk/span_walk.h"

namespace {

// The walk's frame below its entry esp E: six saved registers, then the
// next-node slot and the return address while a span routine runs.
constexpr uint32_t NEXT_NODE_SLOT = 28;
constexpr uint32_t NODE_END = 0, NODE_START = 4, NODE_KIND = 8, NODE_SURFACE = 12, NODE_BYTES = 16;
constexpr uint32_t TERMINATOR_KIND = 0xFFFFFFFFu;

// The walk's x87 stack back to its depth, with the bias in ST0, after a
// routine that left values on it or took some off.
void restore_bias(GuestContext& g, int32_t depth) {
    while (g.fpu_depth > depth) fpu_pop(g.fpu_stack, &g.fpu_depth);
    while (g.fpu_depth < depth) fpu_push(g.fpu_stack, &g.fpu_depth, 0.0);
    g.fpu_stack[0] = static_cast<double>(raster_x87_constant.get());
}

// raster_draw_row_exit's steps after it drops the return address and the
// next-node slot: the bias and the six saved registers off, then ret.
void finish_walk(LiftedFrame& f, GuestContext& g) {
    fpu_pop(g.fpu_stack, &g.fpu_depth);
    g.ebp = guest_pop32(&g.esp);
    g.ebx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    lifted_return(f);
}

}  // namespace

// 0x4869C0 raster_draw_row. The walk ends only when the terminator's routine
// unwinds it (esp above ours after the call). Mended: a span routine that
// comes back unbalanced (an unresolved jump left it unfinished) has esp and
// the x87 stack put back before the next node, and a terminator whose
// routine came back (or did not resolve) finishes the walk here as the exit
// routine would, instead of walking on below the span buffer.
void sub_004869C0() {
    LiftedFrame f = lifted_enter(0x4869C0);
    GuestContext& g = guest();
    guest_push32(g.edi);
    guest_push32(g.esi);
    g.edi = read_u32(g.esp + 12);
    g.esi = read_u32(g.esp + 16);
    guest_push32(g.edx);
    guest_push32(g.ecx);
    guest_push32(g.ebx);
    guest_push32(g.ebp);
    fpu_push(g.fpu_stack, &g.fpu_depth, static_cast<double>(raster_x87_constant.get()));
    raster_row_base.set(g.edi);
    // The guard's own bookkeeping, not a guest value: the depth the walk
    // holds with its bias on top.
    const int32_t walk_depth = g.fpu_depth;
    for (;;) {
        g.ecx = read_u32(g.esi + NODE_END);
        g.eax = read_u32(g.esi + NODE_KIND);
        g.ebx = read_u32(g.esi + NODE_START);
        g.ebp = read_u32(g.esi + NODE_SURFACE);
        g.eax = read_u32(RASTER_SPAN_TABLE + 4 * g.eax);
        g.edi = raster_row_base.get();
        g.esi -= NODE_BYTES;
        g.ecx = f.sub(g.ecx, g.ebx);
        g.edi += 2 * g.ebx;
        if (f.cond(COND_LE)) continue;
        guest_push32(g.esi);
        if (call_indirect(f, RASTER_SPAN_RETURN, g.eax)) return;
        g.esp = f.entry_esp - NEXT_NODE_SLOT;
        restore_bias(g, walk_depth);
        g.esi = guest_pop32(&g.esp);
        if (read_u32(g.esi + NODE_BYTES + NODE_KIND) == TERMINATOR_KIND) {
            finish_walk(f, g);
            return;
        }
    }
}
LIFTED_FUNCTION(0x4869C0, sub_004869C0);

// 0x486A09 raster_draw_row_exit: the span routine of kind -1. Drops its
// return address and the next-node slot, the bias and the walk's saved
// registers, and returns to the walk's caller (esp = E + 4), which the
// lifted walk sees as its frame gone.
void sub_00486A09() {
    LiftedFrame f = lifted_enter(0x486A09);
    GuestContext& g = guest();
    g.esp += 8;
    finish_walk(f, g);
}
LIFTED_FUNCTION(0x486A09, sub_00486A09);

// 0x486630 raster_select_blend_mask: eax = bits per pixel; 15 takes the
// 5-5-5 mask, anything else the 5-6-5 one.
void sub_00486630() {
    LiftedFrame f = lifted_enter(0x486630);
    GuestContext& g = guest();
    f.cmp(g.eax, 15);
    raster_blend_mask.set(f.cond(COND_E) ? 0x3DEF : 0x7BEF);
    lifted_return(f);
}
LIFTED_FUNCTION(0x486630, sub_00486630);

// 0x48664C set_current_depth_image: eax = the DepthImage record.
void sub_0048664C() {
    LiftedFrame f = lifted_enter(0x48664C);
    current_depth_image.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48664C, sub_0048664C);
