// Block routines the inter walk continues in, before their own issue builds
// them.
#include "game/movie/mvx6/mvx6_data.h"
#include "game/movie/player/payload.h"
#include "runtime/lifted.h"

namespace {
// PLACEHOLDER: the count step of the bit that chose the routine (ebx - 1,
// the next word of stream 1 at 0), then the return to the walk: the block
// keeps its pixels and the next block reads on.
void finish_pending_bit(uint32_t va) {
    LiftedFrame f = lifted_enter_fragment(va);
    GuestContext& g = guest();
    g.ebx = f.dec(g.ebx);
    if (g.ebx == 0) {
        g.ecx = mvx6_bit_stream.get();
        g.ebx = 32;
        g.ebp = payload_u32(g.ecx);
        g.ecx += 4;
        mvx6_bit_stream.set(g.ecx);
    }
    lifted_return(f);
}
}  // namespace

// 0x4805D4 mvx6_decode_inter_halves. PLACEHOLDER (above).
void sub_004805D4() { finish_pending_bit(0x4805D4); }
LIFTED_FUNCTION(0x4805D4, sub_004805D4);

// 0x480520 mvx6_decode_displaced_block8. PLACEHOLDER (above).
void sub_00480520() { finish_pending_bit(0x480520); }
LIFTED_FUNCTION(0x480520, sub_00480520);
