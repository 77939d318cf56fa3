// translucent_frame_blit and opaque_frame_blit: one pixel step and one
// transparent step, with the step, target step and column limit read from
// their own patched operands each time.
#include "game/draw2d/spans/span_support.h"

namespace {
enum Label { FRAME_START, PIXEL, TRANSPARENT, ROW_END, ROW_TEST, TABLE_ROW, EXIT };
constexpr uint32_t M = 0xF7DF;

uint32_t low8(uint32_t r) { return r & 0xFFu; }

void run(LiftedFrame& f, GuestContext& g, const SpanSites& s, bool translucent) {
    Label label = FRAME_START;
    // dl += F; bl += I + carry; false when bl carries out (the column
    // position wrapped: the row ends).
    auto column_step = [&]() {
        const uint32_t dl = low8(g.edx) + read_u8(s.pixel_fraction);
        set_low_byte(g.edx, dl);
        return dl >> 8;
    };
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
        case PIXEL: {
            g.eax &= 0xFFu;
            if (g.eax == 0) {
                label = TRANSPARENT;
                break;
            }
            g.eax = read_u32(SPAN_COLOUR_TABLE + 4 * g.eax);
            if (translucent) {
                g.edi = ((g.edi & 0xFFFF0000u) | read_u16(g.ebp)) & M;
                g.eax = (((g.eax & M) + g.edi) >> 1) & M;
            }
            const uint32_t c = column_step();
            write_u16(g.ebp, static_cast<uint16_t>(g.eax));
            const uint32_t bl = low8(g.ebx) + read_u8(s.pixel_integer) + c;
            set_low_byte(g.ebx, bl);
            if (bl >> 8) {
                label = ROW_END;
                break;
            }
            g.ebp += sign_extend8(read_u8(s.pixel_direction));
            f.cmp(g.ebx, read_u32(s.pixel_end));
            if (!f.cond(COND_B)) {
                label = ROW_END;
                break;
            }
            set_low_byte(g.eax, read_u8(g.esi + g.ebx));
            break;
        }
        case TRANSPARENT: {
            const uint32_t dl = low8(g.edx) + read_u8(s.skip_fraction);
            set_low_byte(g.edx, dl);
            const uint32_t bl = low8(g.ebx) + read_u8(s.skip_integer) + (dl >> 8);
            set_low_byte(g.ebx, bl);
            f.cmp(g.ebx, read_u32(s.skip_end));
            if ((bl >> 8) || f.cond(COND_AE)) {
                label = ROW_END;
                break;
            }
            g.ebp += sign_extend8(read_u8(s.skip_direction));
            set_low_byte(g.eax, read_u8(g.esi + g.ebx));
            label = PIXEL;
            break;
        }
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
    run(f, guest(), TRANSLUCENT_SITES, true);
}
LIFTED_FUNCTION(0x402C26, sub_00402C26);

// 0x402DE3 opaque_frame_blit: each opaque texel's colour as it is.
void sub_00402DE3() {
    LiftedFrame f = lifted_enter_fragment(0x402DE3);
    run(f, guest(), OPAQUE_SITES, false);
}
LIFTED_FUNCTION(0x402DE3, sub_00402DE3);
