// The fire effect: a 64 x 84 byte grid seeded at the bottom and averaged
// upwards, whose rows become the weights of two gauge overlays.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
constexpr uint32_t FIRE_SEED_ROW = 0x14C0;  // row 83, column 0
constexpr uint32_t FIRE_FIRST_CELL = 0x1481;  // row 82, column 1
constexpr uint32_t FIRE_ROW = 64, FIRE_AVERAGED_ROWS = 82, FIRE_AVERAGED_COLUMNS = 62;

// imul ax, constant: the low 16 bits of the product, the high half kept.
uint32_t multiply_low_half(uint32_t a, uint32_t k) { return (a & 0xFFFF0000u) | (((a & 0xFFFFu) * k) & 0xFFFFu); }
}  // namespace

// 0x403B60 step_fire_effect: esi = grid, eax = the generator's accumulator.
// Reseeds row 83, then averages rows 82..1 in place from the bottom up.
// Every register is kept.
void sub_00403B60() {
    LiftedFrame f = lifted_enter(0x403B60);
    GuestContext& g = guest();
    draw2d_push_all();
    g.edi = g.esi + FIRE_SEED_ROW;
    g.ecx = 16;
    do {
        g.eax -= fire_random_state.get();
        g.eax = multiply_low_half(g.eax, 0x4D17);
        fire_random_state.set(fire_random_state.get() ^ g.eax);
        g.eax &= 0xAFAFAFAFu;
        write_u32(g.edi, g.eax);
        g.eax = multiply_low_half(g.eax, 0x611F);
        fire_random_state.set(fire_random_state.get() - g.eax);
        g.edi += 4;
        g.ecx = f.dec(g.ecx);
    } while (g.ecx != 0);

    g.edi = g.esi + FIRE_FIRST_CELL;
    g.edx = FIRE_AVERAGED_ROWS;
    do {
        g.ecx = FIRE_AVERAGED_COLUMNS;
        do {
            g.eax = read_u8(g.edi) + read_u8(g.edi + 1) + read_u8(g.edi + FIRE_ROW - 1) + read_u8(g.edi + FIRE_ROW);
            write_u8(g.edi, static_cast<uint8_t>(g.eax >> 2));
            g.edi += 1;
            g.ecx = f.dec(g.ecx);
        } while (g.ecx != 0);
        g.edi -= FIRE_ROW + FIRE_AVERAGED_COLUMNS;  // column 1 of the row above
        g.edx = f.dec(g.edx);
    } while (g.edx != 0);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x403B60, sub_00403B60);
