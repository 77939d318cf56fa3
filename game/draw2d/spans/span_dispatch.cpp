// The last set-up stage of the scaled draw: the step and end-column patches,
// the source window and the first target row, then the jump to the span
// routine the sprite's flags select.
#include "game/draw2d/spans/span_support.h"

namespace {
// The lists are split by routine and by kind of byte so that one value can be stored over a whole
// list. Their order matters: the store helpers leave the last site in ebx.
constexpr uint32_t TRANSLUCENT_FRACTIONS[] = {TRANSLUCENT_SITES.skip_fraction, TRANSLUCENT_SITES.pixel_fraction,
                                              TRANSLUCENT_SITES.row_fraction};
constexpr uint32_t TRANSLUCENT_INTEGERS[] = {TRANSLUCENT_SITES.skip_integer, TRANSLUCENT_SITES.pixel_integer,
                                             TRANSLUCENT_SITES.row_integer};
constexpr uint32_t OPAQUE_FRACTIONS[] = {OPAQUE_SITES.skip_fraction, OPAQUE_SITES.pixel_fraction,
                                         OPAQUE_SITES.row_fraction};
constexpr uint32_t OPAQUE_INTEGERS[] = {OPAQUE_SITES.skip_integer, OPAQUE_SITES.pixel_integer,
                                        OPAQUE_SITES.row_integer};
constexpr uint32_t SCALED_FRACTIONS[] = {BLIT_BACK_FRACTION,   BLIT_SKIP_FRACTION,  BLIT_EDGE_FRACTION,
                                         BLIT_SECOND_FRACTION, BLIT_THIRD_FRACTION, BLIT_ROW_FRACTION};
constexpr uint32_t SCALED_INTEGERS[] = {BLIT_BACK_INTEGER,   BLIT_SKIP_INTEGER,  BLIT_EDGE_INTEGER,
                                        BLIT_SECOND_INTEGER, BLIT_THIRD_INTEGER, BLIT_ROW_INTEGER};
// The row sites have no counterpart here, because column stepping is bounded by these compares
// while rows are checked against span_source_end_row.
constexpr uint32_t TRANSLUCENT_ENDS[] = {TRANSLUCENT_SITES.skip_end, TRANSLUCENT_SITES.pixel_end};
constexpr uint32_t OPAQUE_ENDS[] = {OPAQUE_SITES.skip_end, OPAQUE_SITES.pixel_end};
constexpr uint32_t SCALED_ENDS[] = {BLIT_SKIP_END, BLIT_EDGE_END, BLIT_SECOND_END, BLIT_THIRD_END};

// Each store loads the site into ebx and writes through it.
template <size_t N>
void store_bytes(GuestContext& g, const uint32_t (&sites)[N], uint32_t value) {
    for (uint32_t site : sites) {
        g.ebx = site;
        write_u8(g.ebx, static_cast<uint8_t>(value));
    }
}
template <size_t N>
void store_dwords(GuestContext& g, const uint32_t (&sites)[N], uint32_t value) {
    for (uint32_t site : sites) {
        g.ebx = site;
        write_u32(g.ebx, value);
    }
}
}  // namespace

// 0x4024B8 dispatch_span_blitter: esi sprite, edi frame, ebp frame set.
void sub_004024B8() {
    LiftedFrame f = lifted_enter(0x4024B8);
    GuestContext& g = guest();
    // The order of the three calls is fixed. The step patch needs the sprite in esi, which the
    // second call moves to ebx before reusing esi, and the third needs both that ebx and the end
    // column the second has stored.
    if (call_direct(f, 0x4024BD, patch_step_bytes)) return;
    if (call_direct(f, 0x4024C2, setup_span_start)) return;
    if (call_direct(f, 0x4024C7, patch_end_column)) return;
    // setup_span_start left the end row equal to the first source row, so adding the visible rows'
    // share gives an exclusive end: the frame routines go on only while the row byte is below it.
    span_source_end_row.set(span_source_end_row.get() + span_mulstep(span_visible_rows.get()));
    span_source_pitch.set(read_u32(g.ecx + IF_WIDTH));
    // The shade division: only its remainder reaches a register. A divisor
    // of 0, or one whose quotient would not fit, does not trap.
    g.edx = 0;
    // ebx is the sprite again because patch_end_column restored it. With edx zeroed, a negative
    // input is not a negative dividend: 0xFFFF extends to 0xFFFFFFFF and is divided as 4294967295.
    g.eax = sign_extend16(read_u16(g.ebx + RS_SHADE_INPUT));
    g.ecx = span_shade_divisor.get();
    const Division d = divide_i64_by_i32(g.edx, g.eax, g.ecx);
    g.eax = d.quotient;
    g.edx = d.remainder;
    g.eax = f.add(g.eax, span_shade_bias.get());
    g.eax = 0;
    g.ecx &= 0xFFFF0000u;
    span_row_fraction.set(0);
    span_source_row.set(static_cast<uint8_t>(span_source_first_row.get()));
    // The flags must be in eax before ebx may be turned from the sprite into the first source
    // column just below.
    g.eax = read_u32(g.ebx + RS_FLAGS);
    f.cmp(span_frame_format.get(), 1);
    if (!f.cond(COND_E)) {
        // dl is the column fraction and ebx the source column in the frame routines, so a plain
        // frame starts exactly on its first column. Format 1 skips this and enters through the
        // table-row step instead.
        g.edx &= 0xFFFFFF00u;
        g.ebx = span_source_first_column.get();
    }
    // After the swap ebp holds the first target pixel, through which the frame routines write, and
    // edi holds the frame set.
    std::swap(g.edi, g.ebp);
    // Translucent wins when both flags are set. set_mirror_direction, patch_step_bytes and
    // patch_end_column test in the same order; a change in just one would patch a routine other
    // than the one that runs.
    f.test(g.eax, RS_TRANSLUCENT);
    if (!f.cond(COND_E)) return jump_fragment(f, 0x402C26);
    f.test(g.eax, RS_OPAQUE);
    if (!f.cond(COND_E)) return jump_fragment(f, 0x402DE3);
    tail_jump(f, 0x4029AF);
}
LIFTED_FUNCTION(0x4024B8, sub_004024B8);

// 0x4027B8 patch_step_bytes: esi sprite; the step's fraction and integer
// bytes into the selected routine, then the colour table. ecx = the step,
// ebx = the last site written.
void sub_004027B8() {
    LiftedFrame f = lifted_enter(0x4027B8);
    GuestContext& g = guest();
    g.ecx = span_step.get();
    // The step is 8.8 fixed point: 0x0180 gives fraction 0x80 and integer 1, or 1.5 texels per
    // target pixel. The entry has already turned away steps of 0x10000 and above, so no higher
    // bits are lost here.
    const uint32_t fraction = g.ecx & 0xFFu, integer = (g.ecx >> 8) & 0xFFu;
    const uint32_t flags = read_u32(g.esi + RS_FLAGS);
    f.test(flags, RS_TRANSLUCENT);
    if (!f.cond(COND_E)) {
        store_bytes(g, TRANSLUCENT_FRACTIONS, fraction);
        store_bytes(g, TRANSLUCENT_INTEGERS, integer);
        // The table builder keeps the registers, so ecx and ebx still hold the step and the last
        // site on return.
        if (call_direct(f, 0x4027FC, build_span_colour_table)) return;
        return lifted_return(f);
    }
    f.test(flags, RS_OPAQUE);
    if (!f.cond(COND_E)) {
        store_bytes(g, OPAQUE_FRACTIONS, fraction);
        store_bytes(g, OPAQUE_INTEGERS, integer);
        if (call_direct(f, 0x40283F, build_span_colour_table)) return;
        return lifted_return(f);
    }
    store_bytes(g, SCALED_FRACTIONS, fraction);
    store_bytes(g, SCALED_INTEGERS, integer);
    if (call_direct(f, 0x4028A6, build_span_colour_table)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4027B8, sub_004027B8);

// 0x4028A7 setup_span_start: esi sprite, edi frame; the first target pixel
// and the source window. ebx = sprite, ecx = frame, edi = first pixel,
// esi = first source row, edx:eax = visible columns x step (eax >> 8).
void sub_004028A7() {
    LiftedFrame f = lifted_enter(0x4028A7);
    GuestContext& g = guest();
    g.ebx = g.esi;
    g.ecx = g.edi;
    // A frame starting above the clip has a negative top that the skipped rows cancel: top -5 with
    // clip top 0 skips 5 and lands on row 0.
    g.edi = (span_top.get() + span_skipped_rows.get()) * SPAN_ROW_BYTES;
    // A mirrored row runs leftwards, so its skipped columns come off the right side. With left 645
    // and clip right 640, 6 columns are skipped and drawing starts at 639.
    g.eax = span_mirrored.get() != 0 ? span_left.get() - span_skipped_columns.get()
                                     : span_left.get() + span_skipped_columns.get();
    g.edi = g.edi + 2 * g.eax + span_target_base.get();
    g.eax = (g.eax & 0xFFFF0000u) | span_target_selector.get();
    g.segments[SEG_FS] = static_cast<uint16_t>(g.eax);
    span_target_row.set(g.edi);
    g.esi = g.ecx + IF_PIXELS;
    span_source_pixels.set(g.esi);
    g.eax = span_mulstep(span_skipped_rows.get());
    span_source_first_row.set(g.eax);
    // This is a starting value; the dispatcher adds the visible rows' share after this routine
    // returns.
    span_source_end_row.set(g.eax);
    g.edx = read_u32(g.ecx + IF_WIDTH);
    // esi stops at the start of the source row; the column is left out because the span loops add
    // it through ebx.
    g.esi += g.eax * g.edx;
    g.eax = span_mulstep(span_skipped_columns.get());
    span_source_first_column.set(g.eax);
    span_source_end_column.set(g.eax);
    // The product is taken in 64 bits so that eax receives bits 8 to 39 without losing the top: 20
    // columns at step 0x180 make 7680, which is 30 source columns.
    const int64_t p = int64_t{static_cast<int32_t>(span_visible_columns.get())} *
                      static_cast<int32_t>(span_step.get());
    g.eax = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 8);
    g.edx = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
    span_source_end_column.set(span_source_end_column.get() + g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4028A7, sub_004028A7);

// 0x40294D patch_end_column: ebx sprite; the end column into the selected
// routine's compares. eax = the end column; ebx is kept on the stack.
void sub_0040294D() {
    LiftedFrame f = lifted_enter(0x40294D);
    GuestContext& g = guest();
    g.eax = span_source_end_column.get();
    const uint32_t flags = read_u32(g.ebx + RS_FLAGS);
    // store_dwords uses ebx as its address register, and the dispatcher still reads the shade
    // input and the flags through the sprite pointer afterwards.
    guest_push32(g.ebx);
    f.test(flags, RS_TRANSLUCENT);
    if (!f.cond(COND_E)) {
        store_dwords(g, TRANSLUCENT_ENDS, g.eax);
    } else {
        f.test(flags, RS_OPAQUE);
        if (!f.cond(COND_E))
            store_dwords(g, OPAQUE_ENDS, g.eax);
        else
            store_dwords(g, SCALED_ENDS, g.eax);
    }
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40294D, sub_0040294D);

// 0x402F83 build_span_colour_table: the sprite's palette as 5-6-5 colours;
// default sprites are tinted toward the screen under them. Keeps every
// register.
void sub_00402F83() {
    LiftedFrame f = lifted_enter(0x402F83);
    GuestContext& g = guest();
    draw2d_push_all();
    g.esi = span_sprite.get();
    g.edi = span_frame_set.get();
    const uint32_t flags = read_u32(g.esi + RS_FLAGS);
    f.test(flags, RS_TRANSLUCENT | RS_OPAQUE);
    if (f.cond(COND_E)) {
        const uint32_t y = sign_extend16(read_u16(g.esi + RS_Y));
        const uint32_t x = sign_extend16(read_u16(g.esi + RS_X));
        // The bounds leave room for samples 8 pixels right and 8 rows down in a 640x480 frame.
        // Negative coordinates wrap to huge unsigned values, so the same test catches them and the
        // tint becomes zero.
        if (y >= 472 || x >= 632) {
            tint_offset_red.set(0);
            tint_offset_green.set(0);
            tint_offset_blue.set(0);
        } else {
            // The mask clears bits 5 and 11, the lowest green and red bits, leaving a gap for the
            // carry from the field below. Masking again after each shift reopens the gap for the
            // next sum.
            constexpr uint32_t M = 0xF7DF;
            const uint32_t a = frame_640x480.get() + (y * 640 + x) * 2;
            const uint32_t p0 = read_u32(a) & M, p1 = read_u32(a + 16) & M, p2 = read_u32(a + 0x2800) & M;
            uint32_t mix = ((p0 + p1) >> 1) & M;
            // The third sample weighs one half and the first two a quarter each.
            mix = ((mix + p2) >> 1) & M;
            auto offset = [](uint32_t channel, uint32_t reference) {
                // Three quarters of the signed difference, rounded down: 200 against 120 gives 60,
                // and 120 against 130 gives -8. The limit of 127 either way keeps the result
                // within a signed byte.
                const int32_t o = static_cast<int32_t>(3u * (channel - reference)) >> 2;
                return static_cast<uint16_t>(o > 127 ? 127 : o < -127 ? -127 : o);
            };
            tint_offset_blue.set(offset((mix << 3) & 0xF8u, tint_reference_blue.get()));
            tint_offset_green.set(offset((mix >> 2) & 0xF8u, tint_reference_green.get()));
            tint_offset_red.set(offset((mix >> 7) & 0xF8u, tint_reference_red.get()));
        }
        // The offset's low byte picks a 256-byte row of the clamp table and the colour byte picks
        // the column, so -8 selects the row at 0xF800.
        const uint32_t blue_row = (tint_offset_blue.get() & 0xFFu) << 8;
        const uint32_t green_row = (tint_offset_green.get() & 0xFFu) << 8;
        const uint32_t red_row = (tint_offset_red.get() & 0xFFu) << 8;
        colour_table_counter.set(256);
        uint32_t i = 0;
        do {
            const uint32_t entry = g.edi + 4 * i;
            const uint32_t b = read_u8(CLAMP_TABLE + (blue_row | read_u8(entry)));
            const uint32_t gr = read_u8(CLAMP_TABLE + (green_row | read_u8(entry + 1)));
            const uint32_t r = read_u8(CLAMP_TABLE + (red_row | read_u8(entry + 2)));
            write_u32(SPAN_COLOUR_TABLE + 4 * i, (b >> 3) | ((gr >> 2) << 5) | ((r >> 3) << 11));
            ++i;
            // The countdown lives in guest memory and is tested after each entry, so it must be
            // set to 256 before the loop.
            colour_table_counter.set(f.dec(colour_table_counter.get()));
        } while (colour_table_counter.get() != 0);
    } else {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t d = read_u32(g.edi + 4 * i);
            // Each mask keeps one field and drops its neighbours and the top byte: 0x00FF8008
            // becomes 0xF800 | 0x400 | 1 = 0xFC01. Entries are dwords because the span loops index
            // the table by four times the texel.
            write_u32(SPAN_COLOUR_TABLE + 4 * i, ((d >> 3) & 0x1Fu) | ((d >> 5) & 0x7E0u) | ((d >> 8) & 0xF800u));
        }
    }
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x402F83, sub_00402F83);
