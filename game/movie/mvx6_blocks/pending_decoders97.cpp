// Block rows of later issues that the routines here reach.
#include "game/movie/mvx6_blocks/blocks_core.h"

namespace {
// Counts the pending bit (refilling at 0) and returns to the part's caller;
// the part keeps its pixels.
void count_and_return(uint32_t va) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_blocks::count_bit(f, guest());
    lifted_return(f);
}
}  // namespace

// PLACEHOLDER: the pending count and the return, nothing copied.
void sub_00480FAC() { count_and_return(0x480FAC); }  // mvx6_decode_inter_subblock4: four 2x2 parts
void sub_00481070() { count_and_return(0x481070); }  // mvx6_decode_inter_subblock4x2: after bit A = 1
void sub_004811DC() { count_and_return(0x4811DC); }  // mvx6_decode_inter_subblock2x4: after bit A = 1
void sub_004813A4() { count_and_return(0x4813A4); }  // mvx6_decode_inter_subblock2: after bit B = 1
void sub_0048148C() { count_and_return(0x48148C); }  // mvx6_decode_intra_block: the second part
void sub_00481790() { count_and_return(0x481790); }  // mvx6_decode_intra_quarter: four 2x2 parts
LIFTED_FUNCTION(0x480FAC, sub_00480FAC);
LIFTED_FUNCTION(0x481070, sub_00481070);
LIFTED_FUNCTION(0x4811DC, sub_004811DC);
LIFTED_FUNCTION(0x4813A4, sub_004813A4);
LIFTED_FUNCTION(0x48148C, sub_0048148C);
LIFTED_FUNCTION(0x481790, sub_00481790);

// 0x481978 mvx6_copy_oriented_block_b. PLACEHOLDER: returns at once, reading
// no bit; the part keeps its pixels.
void sub_00481978() {
    LiftedFrame f = lifted_enter(0x481978);
    lifted_return(f);
}
LIFTED_FUNCTION(0x481978, sub_00481978);
