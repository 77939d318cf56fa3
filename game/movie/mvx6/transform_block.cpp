// A transform-coded block end to end: its coefficients, three inverse
// transforms and the colour conversion into the frame.
#include "game/movie/mvx6/mvx6.h"

namespace {
struct DriverSites {
    ReturnVa coefficients, y, u, v, colour;
    LiftedFn convert;
};

// eax = the destination block. The callers keep their bit reader in ebp
// and ebx across the call, so six registers come back.
void transform_block(LiftedFrame& f, const DriverSites& at) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_push32(g.eax);
    if (call_direct(f, at.coefficients, mvx6_decode_coefficients)) return;
    const ReturnVa transforms[3] = {at.y, at.u, at.v};
    for (uint32_t b = 0; b < 3; ++b) {
        g.esi = MVX6_COEF_BLOCKS + 256 * b;
        g.eax = read_u32(MVX6_COEF_MASKS + 4 * b);
        if (call_direct(f, transforms[b], mvx6_inverse_transform)) return;
    }
    g.edi = guest_pop32(&g.esp);
    if (call_direct(f, at.colour, at.convert)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x47FA94 mvx6_decode_transform_block: rows 1280 bytes apart, and the
// extra frame's copy.
void sub_0047FA94() {
    LiftedFrame f = lifted_enter(0x47FA94);
    static constexpr DriverSites sites{0x47FAA0, 0x47FAAF, 0x47FABE, 0x47FACD, 0x47FAD3, mvx6_colour_convert_block};
    transform_block(f, sites);
}
LIFTED_FUNCTION(0x47FA94, sub_0047FA94);

// 0x47FADA mvx6_decode_transform_block_wide: rows 4096 bytes apart; reached
// only through its row.
void sub_0047FADA() {
    LiftedFrame f = lifted_enter(0x47FADA);
    static constexpr DriverSites sites{0x47FAE6, 0x47FAF5, 0x47FB04,
                                       0x47FB13, 0x47FB19, mvx6_colour_convert_block_wide};
    transform_block(f, sites);
}
LIFTED_FUNCTION(0x47FADA, sub_0047FADA);
