// The oriented copies of a 4x8 half and of a 4x4 sub-block coded 0 1: three
// orientation bits and a stream-2 code whose bit 15 picks the frame: the
// reference frame (row bias 64) or the frame being decoded (bias 4, the
// intra routine's tail of the same size, performed here).
#include "game/movie/mvx6_blocks/parts_core.h"

using namespace mvx6_blocks;

namespace {
constexpr LeafKind LEAF_4X8{{MVX6_ORIENTED_COPY_TABLE_4X8, MVX6_SUBBLOCK_OFFSETS_4X8}, 0x480C75, 0x4816AE};
constexpr LeafKind LEAF_4X4{{MVX6_ORIENTED_COPY_TABLE_4X4, MVX6_SUBBLOCK_OFFSETS_4X4}, 0x480EE1, 0x481751};

void run(uint32_t va, const LeafKind& k, Mvx6LeafStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    oriented_copy_leaf(f, guest(), k, from);
}
}  // namespace

void mvx6_oriented_copy_leaf_4x4_from(LiftedFrame& f, GuestContext& g, Mvx6LeafStep step) {
    oriented_copy_leaf(f, g, LEAF_4X4, step);
}

void sub_00480BE0() { run(0x480BE0, LEAF_4X8, Mvx6LeafStep::count_selecting_bit); }
void sub_00480BE7() { run(0x480BE7, LEAF_4X8, Mvx6LeafStep::b1); }
void sub_00480BFA() { run(0x480BFA, LEAF_4X8, Mvx6LeafStep::b2); }
void sub_00480C0B() { run(0x480C0B, LEAF_4X8, Mvx6LeafStep::b3); }
void sub_00480C16() { run(0x480C16, LEAF_4X8, Mvx6LeafStep::code); }
LIFTED_FUNCTION(0x480BE0, sub_00480BE0);
LIFTED_FUNCTION(0x480BE7, sub_00480BE7);
LIFTED_FUNCTION(0x480BFA, sub_00480BFA);
LIFTED_FUNCTION(0x480C0B, sub_00480C0B);
LIFTED_FUNCTION(0x480C16, sub_00480C16);

void sub_00480E4C() { run(0x480E4C, LEAF_4X4, Mvx6LeafStep::count_selecting_bit); }
void sub_00480E53() { run(0x480E53, LEAF_4X4, Mvx6LeafStep::b1); }
void sub_00480E66() { run(0x480E66, LEAF_4X4, Mvx6LeafStep::b2); }
void sub_00480E77() { run(0x480E77, LEAF_4X4, Mvx6LeafStep::b3); }
LIFTED_FUNCTION(0x480E4C, sub_00480E4C);
LIFTED_FUNCTION(0x480E53, sub_00480E53);
LIFTED_FUNCTION(0x480E66, sub_00480E66);
LIFTED_FUNCTION(0x480E77, sub_00480E77);
