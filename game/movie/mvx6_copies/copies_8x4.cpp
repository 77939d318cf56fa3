// The eight 8x4 oriented copies: the top and bottom halves of a block.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
constexpr Mvx6PlainCopy PLAIN = mvx6_plain_copy(8, 4, Mvx6Variant::plain);
// Four words fill an 8-wide row, so each unit is one row and there are four units.
constexpr Mvx6SwapCopy MIRROR = mvx6_swap_copy(8, 4, Mvx6Variant::mirror);
constexpr Mvx6PlainCopy FLIP = mvx6_plain_copy(8, 4, Mvx6Variant::flip);
constexpr Mvx6SwapCopy HALF_TURN = mvx6_swap_copy(8, 4, Mvx6Variant::half_turn);
constexpr Mvx6PairCopy ANTITRANSPOSE = mvx6_pair_copy(8, 4, Mvx6Variant::antitranspose);
constexpr Mvx6PairCopy TURN_CW = mvx6_pair_copy(8, 4, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy TURN_CCW = mvx6_pair_copy(8, 4, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(8, 4, Mvx6Variant::transpose);
static_assert(mvx6_copy_complete(PLAIN, 16));
static_assert(mvx6_copy_complete(MIRROR, 16));
static_assert(mvx6_copy_complete(FLIP, 16));
static_assert(mvx6_copy_complete(HALF_TURN, 16));
static_assert(mvx6_copy_complete(ANTITRANSPOSE, 16));
static_assert(mvx6_copy_complete(TURN_CW, 16));
static_assert(mvx6_copy_complete(TURN_CCW, 16));
static_assert(mvx6_copy_complete(TRANSPOSE, 16));
// Spot checks against the step tables.
static_assert(PLAIN.group[1] == Mvx6PlainGroup{8, 0xC, 8, 0xC});
// An 8-wide copy stores the first unit's ecx before its edx, with the next unit's eax loaded
// between them; later units store edx first. The flag keeps that difference for overlapping
// blocks.
static_assert(MIRROR.unit[0] == Mvx6SwapUnit{{0, 4, 8, 0xC}, {0xC, 8, 4, 0}} && MIRROR.first_ecx_first);
// Unit 3 reads the bottom row, since this half turn runs down the source; its leftmost word ends
// at the top right, offset 0xC.
static_assert(HALF_TURN.unit[3].store[0] == 0xC);
// The source is 4 wide and 8 high, so two groups cover a row pair and group 1 is the right word
// column of rows 7 and 6. Pixel (2, 7) lands at (0, 1), pixel (3, 7) at (0, 0).
static_assert(ANTITRANSPOSE.group[1] == Mvx6PairGroup{0x2304, 0x1E04, 0x500, 0});
static_assert(TURN_CW.group[7] == Mvx6PairGroup{0x504, 0x4, 0xA0C, 0xF0C});
// Group 4 opens the third row pair, rows 4 and 5. Pixel (0, 4) lands at (4, 3), which is 0xF00 +
// 8, and pixel (1, 4) one row above it.
static_assert(TURN_CCW.group[4] == Mvx6PairGroup{0x1400, 0x1900, 0xF08, 0xA08});
static_assert(TRANSPOSE.group[3] == Mvx6PairGroup{0xA04, 0xF04, 0xA04, 0xF04});
}  // namespace

void sub_00483FDB() { mvx6_run_plain_copy(0x483FDB, PLAIN); }
LIFTED_FUNCTION(0x483FDB, sub_00483FDB);

void sub_00484082() { mvx6_run_swap_copy(0x484082, MIRROR); }
LIFTED_FUNCTION(0x484082, sub_00484082);

void sub_00484159() { mvx6_run_plain_copy(0x484159, FLIP); }
LIFTED_FUNCTION(0x484159, sub_00484159);

void sub_00484200() { mvx6_run_swap_copy(0x484200, HALF_TURN); }
LIFTED_FUNCTION(0x484200, sub_00484200);

void sub_004842D7() { mvx6_run_pair_copy(0x4842D7, ANTITRANSPOSE); }
LIFTED_FUNCTION(0x4842D7, sub_004842D7);

void sub_0048444C() { mvx6_run_pair_copy(0x48444C, TURN_CW); }
LIFTED_FUNCTION(0x48444C, sub_0048444C);

void sub_004845C1() { mvx6_run_pair_copy(0x4845C1, TURN_CCW); }
LIFTED_FUNCTION(0x4845C1, sub_004845C1);

void sub_00484736() { mvx6_run_pair_copy(0x484736, TRANSPOSE); }
LIFTED_FUNCTION(0x484736, sub_00484736);
