// scaled_frame_blit: the default span routine. Every patched operand is read
// from its site each time its instruction runs; the six entries each run the
// code from their own address on and leave by a fragment jump for a label
// below it.
#include "game/draw2d/spans/span_support.h"

namespace {
enum Label : uint32_t {
    FRAME_START = 0x4029AF,
    BACK_STEP = 0x4029D6,
    SKIP_STEP = 0x4029E4,
    STAGE_1 = 0x4029FC,
    STAGE_2 = 0x402A37,
    STAGE_3 = 0x402A5E,
    ROW_END_TEST = 0x402A85,
    NEXT_ROW = 0x402A9F,
    ROW_START = 0x402AEA,
    TABLE_START = 0x402B21,
    TABLE_ROW = 0x402B2D,
    EXIT = 0xFFFFFFFF,
};

struct Stage {
    uint32_t fraction, integer, direction, end;
    bool edge;
    Label next, transparent;
};
constexpr Stage STAGES[3] = {
    {BLIT_EDGE_FRACTION, BLIT_EDGE_INTEGER, BLIT_EDGE_DIRECTION, BLIT_EDGE_END, true, STAGE_2, SKIP_STEP},
    {BLIT_SECOND_FRACTION, BLIT_SECOND_INTEGER, BLIT_SECOND_DIRECTION, BLIT_SECOND_END, false, STAGE_3, SKIP_STEP},
    {BLIT_THIRD_FRACTION, BLIT_THIRD_INTEGER, BLIT_THIRD_DIRECTION, BLIT_THIRD_END, false, STAGE_3, BACK_STEP},
};
constexpr uint32_t M = 0xF7DF;

// The target rows the clip allows. A fractional step writes one column past
// the last visible one and rows past the last visible row, and every edge
// pixel reads its neighbour 2 bytes on: writes outside these rows are
// dropped, and a neighbour outside them reads as the pixel itself.
struct TargetRows {
    int64_t begin, end;
    bool holds(uint32_t va) const { return int64_t{va} >= begin && int64_t{va} + 2 <= end; }
};
TargetRows target_rows() {
    const int64_t base = span_target_base.get();
    return {base + int64_t{static_cast<int32_t>(span_clip_top.get())} * SPAN_ROW_BYTES,
            base + int64_t{static_cast<int32_t>(span_clip_bottom.get())} * SPAN_ROW_BYTES};
}

uint32_t low8(uint32_t r) { return r & 0xFFu; }
void load_texel(GuestContext& g) { set_low_byte(g.eax, read_u8(g.esi + g.ebx)); }

// dl += F: the carry for the column's integer step.
uint32_t column_step(GuestContext& g, uint32_t fraction_site) {
    const uint32_t dl = low8(g.edx) + read_u8(fraction_site);
    set_low_byte(g.edx, dl);
    return dl >> 8;
}
// bl += I + carry. False when bl carries out: the column position has
// wrapped, and the row ends there.
bool column_advance(GuestContext& g, uint32_t integer_site, uint32_t carry) {
    const uint32_t bl = low8(g.ebx) + read_u8(integer_site) + carry;
    set_low_byte(g.ebx, bl);
    return (bl >> 8) == 0;
}

// Runs the blitter from `label` on; a label below the running entry leaves
// by a fragment jump to the entry there.
void run(LiftedFrame& f, GuestContext& g, Label label) {
    const TargetRows rows = target_rows();
    uint32_t last_end = 0;
    for (;;) {
        if (label < f.entry_va) {
            jump_fragment(f, label);
            return;
        }
        switch (label) {
        case FRAME_START:
            span_row_fraction.set(0);
            set_low_byte(g.eax, span_source_first_row.get());
            span_source_row.set(static_cast<uint8_t>(g.eax));
            f.cmp(span_frame_format.get(), 1);
            if (f.cond(COND_E)) {
                label = TABLE_START;
                break;
            }
            load_texel(g);
            label = low8(g.eax) == 0 ? SKIP_STEP : STAGE_1;
            break;
        case BACK_STEP: {
            const uint32_t f_byte = read_u8(BLIT_BACK_FRACTION);
            const uint32_t borrow = low8(g.edx) < f_byte;
            set_low_byte(g.edx, low8(g.edx) - f_byte);
            set_low_byte(g.ebx, low8(g.ebx) - read_u8(BLIT_BACK_INTEGER) - borrow);
            g.ebp -= sign_extend8(read_u8(BLIT_BACK_DIRECTION));
            load_texel(g);
            label = STAGE_1;
            break;
        }
        case SKIP_STEP: {
            const uint32_t c = column_step(g, BLIT_SKIP_FRACTION);
            if (!column_advance(g, BLIT_SKIP_INTEGER, c)) {
                label = NEXT_ROW;
                break;
            }
            g.ebp += sign_extend8(read_u8(BLIT_SKIP_DIRECTION));
            last_end = read_u32(BLIT_SKIP_END);
            f.cmp(g.ebx, last_end);
            load_texel(g);
            label = f.cond(COND_AE) ? ROW_END_TEST : STAGE_1;
            break;
        }
        case STAGE_1:
        case STAGE_2:
        case STAGE_3: {
            const Stage& s = STAGES[label == STAGE_1 ? 0 : label == STAGE_2 ? 1 : 2];
            g.eax &= 0xFFu;
            if (g.eax == 0) {
                label = s.transparent;
                break;
            }
            g.eax = read_u32(SPAN_COLOUR_TABLE + 4 * g.eax);
            if (s.edge) {
                const uint32_t neighbour = rows.holds(g.ebp + 2) ? g.ebp + 2 : g.ebp;
                g.edi = (g.edi & 0xFFFF0000u) | (rows.holds(neighbour) ? read_u16(neighbour) : g.eax & 0xFFFFu);
                g.edi &= M;
                g.eax = ((g.eax & M) + g.edi) >> 1;
            }
            const uint32_t c = column_step(g, s.fraction);
            if (rows.holds(g.ebp)) write_u16(g.ebp, static_cast<uint16_t>(g.eax));
            if (!column_advance(g, s.integer, c)) {
                label = NEXT_ROW;
                break;
            }
            g.ebp += sign_extend8(read_u8(s.direction));
            last_end = read_u32(s.end);
            f.cmp(g.ebx, last_end);
            load_texel(g);
            label = f.cond(COND_B) ? s.next : ROW_END_TEST;
            break;
        }
        case ROW_END_TEST:
            if (g.ebx > last_end) {
                label = NEXT_ROW;
                break;
            }
            f.test8(span_step.get(), 0xFFu);
            if (f.cond(COND_E)) {
                label = NEXT_ROW;
                break;
            }
            load_texel(g);
            f.test8(g.eax, 0xFFu);
            label = f.cond(COND_E) ? NEXT_ROW : STAGE_1;
            break;
        case NEXT_ROW: {
            const SpanNextRow next = span_next_row(f, g, BLIT_ROW_FRACTION, BLIT_ROW_INTEGER);
            label = next == SpanNextRow::plain ? ROW_START : next == SpanNextRow::table_row ? TABLE_ROW : EXIT;
            break;
        }
        case ROW_START: {
            f.cmp8(g.eax, span_source_end_row.get());
            if (f.cond(COND_A) || (f.cond(COND_E) && (span_step.get() & 0xFFu) == 0)) {
                label = EXIT;
                break;
            }
            load_texel(g);
            label = low8(g.eax) == 0 ? SKIP_STEP : STAGE_1;
            break;
        }
        case TABLE_START:
            span_target_row.set(span_target_row.get() - SPAN_ROW_BYTES);
            label = TABLE_ROW;
            break;
        case TABLE_ROW: {
            const SpanTableRow row = span_table_row(f, g, {BLIT_SKIP_END, BLIT_EDGE_END, BLIT_SECOND_END, BLIT_THIRD_END});
            label = row == SpanTableRow::ready ? ROW_START : row == SpanTableRow::next_row ? NEXT_ROW : EXIT;
            break;
        }
        case EXIT:
            span_exit_sequence(f, g);
            return;
        }
    }
}
}  // namespace

// 0x4029AF scaled_frame_blit: the hand-over of dispatch_span_blitter (ebp
// first target pixel, esi first source row, ebx first column, dl 0).
void sub_004029AF() {
    LiftedFrame f = lifted_enter(0x4029AF);
    run(f, guest(), FRAME_START);
}
LIFTED_FUNCTION(0x4029AF, sub_004029AF);

void sub_004029D6() {
    LiftedFrame f = lifted_enter_fragment(0x4029D6);
    run(f, guest(), BACK_STEP);
}
LIFTED_FUNCTION(0x4029D6, sub_004029D6);

void sub_004029E4() {
    LiftedFrame f = lifted_enter_fragment(0x4029E4);
    run(f, guest(), SKIP_STEP);
}
LIFTED_FUNCTION(0x4029E4, sub_004029E4);

void sub_004029FC() {
    LiftedFrame f = lifted_enter_fragment(0x4029FC);
    run(f, guest(), STAGE_1);
}
LIFTED_FUNCTION(0x4029FC, sub_004029FC);

void sub_00402A9F() {
    LiftedFrame f = lifted_enter_fragment(0x402A9F);
    run(f, guest(), NEXT_ROW);
}
LIFTED_FUNCTION(0x402A9F, sub_00402A9F);

void sub_00402AEA() {
    LiftedFrame f = lifted_enter_fragment(0x402AEA);
    run(f, guest(), ROW_START);
}
LIFTED_FUNCTION(0x402AEA, sub_00402AEA);
