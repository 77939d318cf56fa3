// The scaled draw's entry, its mirror set-up, the two clip stages and the
// exit: a chain of routines joined by jumps that hand over esi sprite, edi
// frame and ebp frame set.
#include "game/draw2d/spans/span_support.h"

namespace {
// imul by the inverse step, shrd 24: the length in target pixels.
uint32_t scale(uint32_t v) {
    const int64_t p = int64_t{static_cast<int32_t>(v)} * static_cast<int32_t>(span_inverse_step.get());
    return static_cast<uint32_t>(static_cast<uint64_t>(p) >> 24);
}
}  // namespace

// 0x402406 empty_background_hook: returns at once.
void sub_00402406() {
    LiftedFrame f = lifted_enter(0x402406);
    lifted_return(f);
}
LIFTED_FUNCTION(0x402406, sub_00402406);

// 0x402407 draw_frame_scaled: ten stack arguments (the caller removes them);
// every register and fs come back unchanged.
void sub_00402407() {
    LiftedFrame f = lifted_enter(0x402407);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    guest_push32(g.eax);
    span_sprite.set(read_u32(g.ebp + 8));
    span_frame_set.set(read_u32(g.ebp + 12));
    span_step.set(read_u32(g.ebp + 16));
    span_clip_left.set(read_u32(g.ebp + 20));
    span_clip_top.set(read_u32(g.ebp + 24));
    span_clip_right.set(read_u32(g.ebp + 28));
    span_clip_bottom.set(read_u32(g.ebp + 32));
    span_frame_format.set(read_u32(g.ebp + 36));
    span_target_selector.set(static_cast<uint16_t>(read_u32(g.ebp + 40)));
    span_target_base.set(read_u32(g.ebp + 44));
    g.eax = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    draw2d_push_all();
    guest_push32(g.segments[SEG_FS]);
    g.esi = span_sprite.get();
    g.edi = span_frame_set.get();
    g.ebp = g.edi;
    g.edx = sign_extend16(read_u16(g.esi + RS_FRAME));
    if (call_direct(f, 0x402478, set_mirror_direction)) return;
    g.edx = (g.edx & 0xFFFFu) >> 8;
    g.edi = g.edi + FS_FRAMES + read_u32(g.edi + FS_FRAME_OFFSETS + 4 * g.edx);
    g.ecx = span_step.get();
    f.cmp(g.ecx, 127);
    // The step bytes carry only 16 bits of the step: larger steps draw
    // nothing, like the small ones.
    if (f.cond(COND_LE) || g.ecx >= 0x10000u) {
        jump_fragment(f, 0x402B1D);
        return;
    }
    const Division d = divide_u64_by_u32(1, 0, g.ecx);
    g.eax = d.quotient;
    g.edx = d.remainder;
    span_inverse_step.set(g.eax);
    tail_jump(f, 0x402644);
}
LIFTED_FUNCTION(0x402407, sub_00402407);

// 0x4024B3 vertical_clip_jump.
void sub_004024B3() {
    LiftedFrame f = lifted_enter(0x4024B3);
    tail_jump(f, 0x40273F);
}
LIFTED_FUNCTION(0x4024B3, sub_004024B3);

// 0x40254D set_mirror_direction: esi sprite, edi frame set, edx the frame
// word; writes the target step (+2 or -2) into the selected span routine.
// eax ends at the last byte written; edx is negated when mirrored.
void sub_0040254D() {
    LiftedFrame f = lifted_enter(0x40254D);
    GuestContext& g = guest();
    static constexpr uint32_t translucent[] = {TRANSLUCENT_SITES.skip_direction, TRANSLUCENT_SITES.pixel_direction};
    static constexpr uint32_t opaque[] = {OPAQUE_SITES.skip_direction, OPAQUE_SITES.pixel_direction};
    static constexpr uint32_t scaled[] = {BLIT_BACK_DIRECTION, BLIT_SKIP_DIRECTION, BLIT_EDGE_DIRECTION,
                                          BLIT_SECOND_DIRECTION, BLIT_THIRD_DIRECTION};
    f.test(g.edx, 0x8000);
    bool mirrored = !f.cond(COND_E);
    if (mirrored) {
        f.cmp(read_u32(g.edi + FS_MIRROR_FLAG), 0);
        mirrored = !f.cond(COND_E);
    }
    uint8_t step = 0x02;
    span_mirrored.set(mirrored ? 1 : 0);
    if (mirrored) {
        g.edx = 0u - g.edx;
        step = 0xFE;
    }
    const uint32_t flags = read_u32(g.esi + RS_FLAGS);
    auto write_all = [&](const uint32_t* sites, int n) {
        for (int i = 0; i < n; ++i) {
            g.eax = sites[i];
            write_u8(g.eax, step);
        }
    };
    f.test(flags, RS_TRANSLUCENT);
    if (!f.cond(COND_E)) {
        write_all(translucent, 2);
    } else {
        f.test(flags, RS_OPAQUE);
        if (!f.cond(COND_E))
            write_all(opaque, 2);
        else
            write_all(scaled, 5);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x40254D, sub_0040254D);

// 0x402644 horizontal_clip: places the frame's columns and cuts them to the
// clip columns; nothing visible ends the draw.
void sub_00402644() {
    LiftedFrame f = lifted_enter(0x402644);
    GuestContext& g = guest();
    const uint32_t left = span_clip_left.get(), right = span_clip_right.get();
    const uint32_t x = sign_extend16(read_u16(g.esi + RS_X));
    f.cmp(span_mirrored.get(), 1);
    if (!f.cond(COND_E)) {
        g.eax = scale(read_u32(g.edi + IF_ORIGIN_X));
        g.ebx = x - g.eax;
        f.cmp(g.ebx, right);
        if (f.cond(COND_GE)) return jump_fragment(f, 0x402B1D);
        g.ecx = 0;
        f.cmp(g.ebx, left);
        if (f.cond(COND_L)) g.ecx = left - g.ebx;
        span_left.set(g.ebx);
        span_skipped_columns.set(g.ecx);
        g.eax = scale(read_u32(g.edi + IF_WIDTH));
        g.ebx += g.eax;
        f.cmp(g.ebx, left);
        if (f.cond(COND_LE)) return jump_fragment(f, 0x402B1D);
        g.eax -= g.ecx;
        f.cmp(g.ebx, right);
        if (f.cond(COND_G)) {
            g.ecx = g.ebx - right;
            g.eax -= g.ecx;
        }
    } else {
        // A mirrored row starts at span_left and runs leftwards, so the frame
        // covers span_left - width + 1 .. span_left: clipped on those columns
        // it never writes the column at span_clip_right.
        const uint32_t last = right - 1, before_first = left - 1;
        g.eax = scale(read_u32(g.edi + IF_ORIGIN_X));
        g.ebx = x + g.eax;
        f.cmp(g.ebx, left);
        if (f.cond(COND_L)) return jump_fragment(f, 0x402B1D);
        g.ecx = 0;
        f.cmp(g.ebx, last);
        if (f.cond(COND_G)) g.ecx = g.ebx - last;
        span_left.set(g.ebx);
        span_skipped_columns.set(g.ecx);
        g.eax = scale(read_u32(g.edi + IF_WIDTH));
        g.ebx -= g.eax;  // the column just left of the frame
        f.cmp(g.ebx, last);
        if (f.cond(COND_GE)) return jump_fragment(f, 0x402B1D);
        g.eax -= g.ecx;
        f.cmp(g.ebx, before_first);
        if (f.cond(COND_L)) {
            g.ecx = before_first - g.ebx;
            g.eax -= g.ecx;
        }
    }
    span_visible_columns.set(g.eax);
    tail_jump(f, 0x4024B3);
}
LIFTED_FUNCTION(0x402644, sub_00402644);

// 0x40273F vertical_clip: the same for the rows; nothing visible ends the
// draw with its own copy of the exit.
void sub_0040273F() {
    LiftedFrame f = lifted_enter(0x40273F);
    GuestContext& g = guest();
    const uint32_t top = span_clip_top.get(), bottom = span_clip_bottom.get();
    g.eax = scale(read_u32(g.edi + IF_ORIGIN_Y));
    g.ebx = sign_extend16(read_u16(g.esi + RS_Y)) - g.eax;
    f.cmp(g.ebx, bottom);
    if (f.cond(COND_GE)) return span_exit_sequence(f, g);
    g.eax = scale(read_u32(g.edi + IF_HEIGHT));
    g.ecx = 0;
    f.cmp(g.ebx, top);
    if (f.cond(COND_L)) g.ecx = top - g.ebx;
    span_top.set(g.ebx);
    span_skipped_rows.set(g.ecx);
    g.ebx += g.eax;
    f.cmp(g.ebx, top);
    if (f.cond(COND_LE)) return span_exit_sequence(f, g);
    g.eax -= g.ecx;
    f.cmp(g.ebx, bottom);
    if (f.cond(COND_G)) {
        g.ecx = g.ebx - bottom;
        g.eax -= g.ecx;
    }
    span_visible_rows.set(g.eax);
    tail_jump(f, 0x4024B8);
}
LIFTED_FUNCTION(0x40273F, sub_0040273F);

// 0x402B1D span_exit: pop fs; popad; ret.
void sub_00402B1D() {
    LiftedFrame f = lifted_enter_fragment(0x402B1D);
    span_exit_sequence(f, guest());
}
LIFTED_FUNCTION(0x402B1D, sub_00402B1D);
