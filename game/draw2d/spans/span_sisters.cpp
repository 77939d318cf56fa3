// translucent_frame_blit and opaque_frame_blit: one pixel step and one
// transparent step, with the step, target step and column limit read from
// their own patched operands each time.
#include "game/draw2d/spans/span_support.h"

namespace {
enum Label { FRAME_START, PIXEL, ROW_END, ROW_TEST, TABLE_ROW, EXIT };
constexpr uint32_t M = 0xF7DF;

uint32_t low8(uint32_t r) { return r & 0xFFu; }

// The pixel and transparent steps from a texel in al until the row ends.
// A loop without calls: it runs on host copies of the registers and of the
// frame's flags (any guest store may alias the context or the caller's
// frame, as far as the compiler knows) and writes them back when the row
// ends. Only dl and bl move, so the upper bytes of edx and ebx are held
// apart; eax is the texel between steps, and the colour (or 0 after a
// transparent step) when the row ends. The patched operands are still read
// at each step, as the code reads them: a target pixel may lie over them.
template <const SpanSites& s, bool translucent>
void row_steps(LiftedFrame& f, GuestContext& g) {
    const uint32_t edx_high = g.edx & 0xFFFFFF00u, ebx_high = g.ebx & 0xFFFFFF00u;
    uint32_t dl = low8(g.edx), bl = low8(g.ebx);
    uint32_t eax = low8(g.eax), edi = g.edi, ebp = g.ebp;
    const uint32_t row = g.esi + ebx_high;  // esi + ebx is row + bl
    LiftedFrame lf = f;
    for (;;) {
        if (eax != 0) {  // a pixel step
            eax = read_u32(SPAN_COLOUR_TABLE + 4 * eax);
            if (translucent) {
                edi = ((edi & 0xFFFF0000u) | read_u16(ebp)) & M;
                eax = (((eax & M) + edi) >> 1) & M;
            }
            const uint32_t d = dl + read_u8(s.pixel_fraction);
            dl = low8(d);
            write_u16(ebp, static_cast<uint16_t>(eax));
            const uint32_t b = bl + read_u8(s.pixel_integer) + (d >> 8);
            bl = low8(b);
            if (b >> 8) break;
            ebp += sign_extend8(read_u8(s.pixel_direction));
            lf.cmp(ebx_high | bl, read_u32(s.pixel_end));
            if (!lf.cond(COND_B)) break;
        } else {  // a transparent step
            const uint32_t d = dl + read_u8(s.skip_fraction);
            dl = low8(d);
            const uint32_t b = bl + read_u8(s.skip_integer) + (d >> 8);
            bl = low8(b);
            lf.cmp(ebx_high | bl, read_u32(s.skip_end));
            if ((b >> 8) || lf.cond(COND_AE)) break;
            ebp += sign_extend8(read_u8(s.skip_direction));
        }
        eax = read_u8(row + bl);  // into al; the next step keeps al alone
    }
    f = lf;
    g.eax = eax, g.ebx = ebx_high | bl, g.edx = edx_high | dl, g.edi = edi, g.ebp = ebp;
}

// One body per routine, so that its sites are constants.
template <const SpanSites& s, bool translucent>
void run(LiftedFrame& f, GuestContext& g) {
    Label label = FRAME_START;
    for (;;) {
        switch (label) {
        case FRAME_START:
            span_row_fraction.set(0);
            set_low_byte(g.eax, span_source_first_row.get());
            span_source_row.set(static_cast<uint8_t>(g.eax));
            f.cmp(span_frame_format.get(), 1);
            if (f.cond(COND_E)) {
                span_target_row.set(span_target_row.get() - SPAN_ROW_BYTES);
                label = TABLE_ROW;
                break;
            }
            set_low_byte(g.eax, read_u8(g.esi + g.ebx));
            label = PIXEL;
            break;
        case PIXEL:
            row_steps<s, translucent>(f, g);
            label = ROW_END;
            break;
        case ROW_END: {
            const SpanNextRow next = span_next_row(f, g, s.row_fraction, s.row_integer);
            label = next == SpanNextRow::plain ? ROW_TEST : next == SpanNextRow::table_row ? TABLE_ROW : EXIT;
            break;
        }
        case ROW_TEST:
            f.cmp8(g.eax, span_source_end_row.get());
            if (!f.cond(COND_B)) {
                label = EXIT;
                break;
            }
            set_low_byte(g.eax, read_u8(g.esi + g.ebx));
            label = PIXEL;
            break;
        case TABLE_ROW: {
            const SpanTableRow row = span_table_row(f, g, {s.skip_end, s.pixel_end});
            label = row == SpanTableRow::ready ? ROW_TEST : row == SpanTableRow::next_row ? ROW_END : EXIT;
            break;
        }
        case EXIT:
            span_exit_sequence(f, g);
            return;
        }
    }
}
}  // namespace

// 0x402C26 translucent_frame_blit: each opaque texel averaged with the
// target pixel under it.
void sub_00402C26() {
    LiftedFrame f = lifted_enter_fragment(0x402C26);
    run<TRANSLUCENT_SITES, true>(f, guest());
}
LIFTED_FUNCTION(0x402C26, sub_00402C26);

// 0x402DE3 opaque_frame_blit: each opaque texel's colour as it is.
void sub_00402DE3() {
    LiftedFrame f = lifted_enter_fragment(0x402DE3);
    run<OPAQUE_SITES, false>(f, guest());
}
LIFTED_FUNCTION(0x402DE3, sub_00402DE3);
