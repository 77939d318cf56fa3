// The meter bars of an object's gauges: a two-row bar at column 20 in which
// every pixel becomes the 50% mix of itself and the bar's colour.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
struct MeterBar {
    uint32_t colour_pair;
    uint32_t row, row_200, row_300;
};
constexpr MeterBar BAR_A{0xF000F000u, 370, 185, 277};
constexpr MeterBar BAR_B{0x07DE07DFu, 374, 187, 280};
constexpr MeterBar BAR_C{0xF7DEF7DFu, 380, 190, 285};

// ((pair & 0xF7DEF7DF) + colour) >> 1, the carry of the addition becoming
// bit 31 (rcr through the carry of that very addition).
uint32_t mix_pair(LiftedFrame& f, uint32_t pair, uint32_t colour) {
    const uint32_t a = pair & 0xF7DEF7DFu;
    const uint64_t sum = uint64_t{a} + colour;
    const uint32_t out = static_cast<uint32_t>(sum) & 1u;
    f.word(flags_with_carry(FLAGS_ADD, a, colour, out, f.direction), out);
    return static_cast<uint32_t>(sum >> 1);
}

// Both rows, two pixels per access. A length without a pair draws nothing,
// and no pair is written past the target's end; a bar longer than the row
// still runs on into the rows below inside the frame.
void draw_meter_bar(LiftedFrame& f, const MeterBar& bar) {
    GuestContext& g = guest();
    draw2d_enter_frame();
    g.ecx = read_u32(g.ebp + 8);
    uint32_t row = bar.row;
    const uint32_t height = screen_height.get();
    f.cmp(height, 200);
    if (height == 200) {
        row = bar.row_200;
        g.ecx = (g.ecx >> 1) + 1 + (g.ecx & 1u);
    }
    f.cmp(height, 300);
    if (height == 300) row = bar.row_300;
    const uint32_t width = screen_width.get();
    g.esi = current_draw_target.get() + 2 * (row * width + 20);  // upper row
    g.edi = g.esi + 2 * width;                                  // lower row
    g.ecx >>= 1;
    f.test(g.ecx, g.ecx);
    const uint64_t end = draw_target_end();
    const uint64_t room = end > g.esi ? (end - g.esi) / 4 : 0;
    if (g.esi < current_draw_target.get() || room == 0) g.ecx = 0;
    uint32_t pairs = g.ecx < room ? g.ecx : static_cast<uint32_t>(room);
    while (pairs != 0) {
        if (uint64_t{g.edi} + 4 <= end) write_u32(g.edi, mix_pair(f, read_u32(g.edi), bar.colour_pair));
        write_u32(g.esi, mix_pair(f, read_u32(g.esi), bar.colour_pair));
        g.edi += 4;
        g.esi += 4;
        pairs = f.dec(pairs);
    }
    draw2d_leave_frame();
}
}  // namespace

// 0x40175E draw_meter_bar_a: [esp+4] = length; the red bar (row 370).
void sub_0040175E() {
    LiftedFrame f = lifted_enter(0x40175E);
    draw_meter_bar(f, BAR_A);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40175E, sub_0040175E);

// 0x4017E0 draw_meter_bar_b: the cyan bar (row 374).
void sub_004017E0() {
    LiftedFrame f = lifted_enter(0x4017E0);
    draw_meter_bar(f, BAR_B);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4017E0, sub_004017E0);

// 0x401862 draw_meter_bar_c: the near-white bar (row 380).
void sub_00401862() {
    LiftedFrame f = lifted_enter(0x401862);
    draw_meter_bar(f, BAR_C);
    lifted_return(f);
}
LIFTED_FUNCTION(0x401862, sub_00401862);
