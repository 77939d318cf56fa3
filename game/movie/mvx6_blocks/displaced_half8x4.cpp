// mvx6_decode_displaced_half8x4, an 8x4 half coded 0 1 (EDX = h): three
// orientation bits and a stream-2 code, the area the code places (measured
// from the block's top-left pixel) copied into the half by the 8x4 copy
// routine of that orientation. The source is passed as computed: the copy
// routine alone knows the area's shape.
#include "game/movie/mvx6_blocks/parts_core.h"

using namespace mvx6_blocks;

namespace {
// A code with bit 15 set takes the intra 8x4 half's tail and its return.
constexpr LeafKind LEAF_8X4{{MVX6_ORIENTED_COPY_TABLE_8X4, MVX6_SUBBLOCK_OFFSETS_8X4}, 0x4809B5, 0x481606};

void run(uint32_t va, Mvx6LeafStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    oriented_copy_leaf(f, guest(), LEAF_8X4, from);
}
}  // namespace

void sub_00480920() { run(0x480920, Mvx6LeafStep::count_selecting_bit); }
void sub_00480927() { run(0x480927, Mvx6LeafStep::b1); }
void sub_0048093A() { run(0x48093A, Mvx6LeafStep::b2); }
void sub_0048094B() { run(0x48094B, Mvx6LeafStep::b3); }
void sub_00480956() { run(0x480956, Mvx6LeafStep::code); }
LIFTED_FUNCTION(0x480920, sub_00480920);
LIFTED_FUNCTION(0x480927, sub_00480927);
LIFTED_FUNCTION(0x48093A, sub_0048093A);
LIFTED_FUNCTION(0x48094B, sub_0048094B);
LIFTED_FUNCTION(0x480956, sub_00480956);
