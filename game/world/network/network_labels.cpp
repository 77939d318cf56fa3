// The network's texts: the current node's link labels and the panel of four
// numbers.
#include "game/crt/crt.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t PRINT_UNUSED = 0x100;  // ecx of every print
inline constexpr uint32_t FONT_HIGHLIGHT = 0, FONT_PLAIN = 1;

// draw_link_labels' frame, from ebp: the node, the slot, x, the first row, the
// row step.
inline constexpr uint32_t LABEL_NODE = 0x18, LABEL_SLOT = 0x10, LABEL_X = 0xC, LABEL_TOP = 8, LABEL_STEP = 4;

// draw_value_panel's frame: the value's integer, the digits, the record, x,
// the first row, the column offset, the row step.
inline constexpr uint32_t PANEL_VALUE = 0x2C, PANEL_TEXT = 0x28, PANEL_RECORD = 0x14, PANEL_X = 0x10, PANEL_TOP = 0xC,
                          PANEL_COLUMN = 8, PANEL_STEP = 4;
inline constexpr uint32_t PANEL_FIELDS[4] = {0x38, 0x3C, 0x4C, 0x54};                  // f32 each
inline constexpr uint32_t PANEL_LABELS[4] = {0x4C4F10, 0x4C4F15, 0x4C4F1A, 0x4C4F25};  // texts

[[nodiscard]] bool print(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t text, uint32_t x, uint32_t y,
                         uint32_t font) {
    g.eax = text;
    g.edx = x;
    g.ebx = y;
    g.ecx = PRINT_UNUSED;
    guest_push32(font);
    return call_direct(f, site, print_plain_text);
}

}  // namespace

// 0x42B3E0 draw_link_labels: eax = the current node. Once per frame (while
// labels_drawn is not 1, which it then becomes) prints the label of each
// linked node at x 40 on row 280 + 15 x slot, the selected slot in font 0 and
// the rest in font 1. Keeps every register but eax.
void sub_0042B3E0() {
    LiftedFrame f = lifted_enter(0x42B3E0);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    network_enter_frame(g, 0x18);
    write_u32(g.ebp - LABEL_NODE, g.eax);
    write_u32(g.ebp - LABEL_X, 40);
    write_u32(g.ebp - LABEL_TOP, 280);
    write_u32(g.ebp - LABEL_STEP, 15);
    if (labels_drawn.get() != 1) {
        labels_drawn.set(1);
        for (write_u32(g.ebp - LABEL_SLOT, 0); read_i32(g.ebp - LABEL_SLOT) < 6;
             write_u32(g.ebp - LABEL_SLOT, read_u32(g.ebp - LABEL_SLOT) + 1)) {
            const uint32_t node = read_u32(g.ebp - LABEL_NODE), slot = read_u32(g.ebp - LABEL_SLOT);
            const uint32_t link = network_link(node, slot);
            if (link == 0) continue;
            const uint32_t font = read_u32(node + NET_SELECTED) == slot ? FONT_HIGHLIGHT : FONT_PLAIN;
            const uint32_t y = slot * read_u32(g.ebp - LABEL_STEP) + read_u32(g.ebp - LABEL_TOP);
            if (print(f, g, 0x42B46C, link + NET_LABEL, read_u32(g.ebp - LABEL_X), y, font)) return;
        }
    }
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B3E0, sub_0042B3E0);

// 0x42B79B draw_value_panel: eax = a record. Prints four labels at x 40 on
// rows 20, 32, 44, 56 and beside each, at x 190, the f32 at +0x38, +0x3C,
// +0x4C, +0x54 truncated to a decimal integer, all in font 1. Keeps every
// register but eax.
void sub_0042B79B() {
    LiftedFrame f = lifted_enter(0x42B79B);
    GuestContext& g = guest();
    if (stack_check(f, 0x4C)) return;
    network_enter_frame(g, 0x2C);
    write_u32(g.ebp - PANEL_RECORD, g.eax);
    write_u32(g.ebp - PANEL_X, 40);
    write_u32(g.ebp - PANEL_TOP, 20);
    write_u32(g.ebp - PANEL_COLUMN, 150);
    write_u32(g.ebp - PANEL_STEP, 12);
    for (uint32_t row = 0; row < 4; ++row) {
        const uint32_t site = 0x42B7E0 + 0x40 * row;
        const uint32_t y = read_u32(g.ebp - PANEL_TOP) + read_u32(g.ebp - PANEL_STEP) * row;
        if (print(f, g, ReturnVa::at(site), PANEL_LABELS[row], read_u32(g.ebp - PANEL_X), y, FONT_PLAIN)) return;
        fpu_load(static_cast<double>(read_f32(read_u32(g.ebp - PANEL_RECORD) + PANEL_FIELDS[row])));
        if (call_direct(f, ReturnVa::at(site + 0x0B), float_to_int_chop)) return;
        write_i32(g.ebp - PANEL_VALUE, fistp32(unit, site + 0x0B));
        g.eax = read_u32(g.ebp - PANEL_VALUE);
        g.edx = g.ebp - PANEL_TEXT;
        g.ebx = 10;
        if (call_direct(f, ReturnVa::at(site + 0x1E), crt_itoa)) return;
        const uint32_t y2 = read_u32(g.ebp - PANEL_TOP) + read_u32(g.ebp - PANEL_STEP) * row;
        const uint32_t x2 = read_u32(g.ebp - PANEL_X) + read_u32(g.ebp - PANEL_COLUMN);
        if (print(f, g, ReturnVa::at(site + 0x3A), g.ebp - PANEL_TEXT, x2, y2, FONT_PLAIN)) return;
    }
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B79B, sub_0042B79B);
