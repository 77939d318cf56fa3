// The resume entries of mvx6_decode_inter_block: code 0 1 goes on to the
// displaced block, code 0 0 is a motion copy of the whole block.
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
// From the motion index on: the 8x8 block from the reference frame, moved by
// the index's displacement and confined to the frame, then the block's
// return.
void motion_copy_block(LiftedFrame& f, GuestContext& g) {
    take_motion_index(f, g);
    displacement_bytes(f, g);
    g.esi = f.add(mvx6_ref_block_ptr.get(), g.ecx);
    g.edi = mvx6_destination_block.get();
    confine_motion_source(g, 8, 16);
    copy_rows(g, 8, 2);
    lifted_return(f);
}
}  // namespace

// 0x48034B: the second mode bit, where the first count's refill goes on.
void sub_0048034B() {
    LiftedFrame f = lifted_enter_fragment(0x48034B);
    GuestContext& g = guest();
    if (read_bit(f, g)) {
        jump_fragment(f, 0x480520);  // mvx6_decode_displaced_block8, count pending
        return;
    }
    count_bit(f, g);
    motion_copy_block(f, g);
}
LIFTED_FUNCTION(0x48034B, sub_0048034B);

// 0x48035A: the motion copy, where the second count's refill goes on.
void sub_0048035A() {
    LiftedFrame f = lifted_enter_fragment(0x48035A);
    motion_copy_block(f, guest());
}
LIFTED_FUNCTION(0x48035A, sub_0048035A);
