// Block parts of later issues.
#include "game/movie/mvx6_blocks/pending_parts.h"

#include "game/movie/mvx6_blocks/blocks_core.h"

// 0x480D70 mvx6_decode_inter_subblock4. PLACEHOLDER: returns at once, reading
// no bit; the sub-block keeps its pixels.
void sub_00480D70() {
    LiftedFrame f = lifted_enter(0x480D70);
    lifted_return(f);
}
LIFTED_FUNCTION(0x480D70, sub_00480D70);

namespace {
// Counts the pending mode bit (refilling at 0) and returns to the half's
// caller; the half keeps its pixels.
void count_and_return(uint32_t va) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_blocks::count_bit(f, guest());
    lifted_return(f);
}
}  // namespace

// PLACEHOLDER: the pending count and the return, nothing copied.
void sub_00480BE0() { count_and_return(0x480BE0); }  // mvx6_oriented_copy_leaf_4x8
void sub_00480C9C() { count_and_return(0x480C9C); }  // mvx6_keep_inter_half4x8
LIFTED_FUNCTION(0x480BE0, sub_00480BE0);
LIFTED_FUNCTION(0x480C9C, sub_00480C9C);
