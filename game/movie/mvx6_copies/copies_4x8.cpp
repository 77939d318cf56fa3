// The eight 4x8 oriented copies: the left and right halves of a block.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
constexpr Mvx6PlainCopy PLAIN = mvx6_plain_copy(4, 8, Mvx6Variant::plain);
// A 4-wide row has just two words, so a unit takes two rows and the 8 rows make four units.
constexpr Mvx6SwapCopy MIRROR = mvx6_swap_copy(4, 8, Mvx6Variant::mirror);
constexpr Mvx6PlainCopy FLIP = mvx6_plain_copy(4, 8, Mvx6Variant::flip);
constexpr Mvx6SwapCopy HALF_TURN = mvx6_swap_copy(4, 8, Mvx6Variant::half_turn);
constexpr Mvx6PairCopy ANTITRANSPOSE = mvx6_pair_copy(4, 8, Mvx6Variant::antitranspose);
constexpr Mvx6PairCopy TURN_CW = mvx6_pair_copy(4, 8, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy TURN_CCW = mvx6_pair_copy(4, 8, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(4, 8, Mvx6Variant::transpose);
// The 4 x 8 pixels make 16 words of two pixels. A landing offset of -1 is not counted, so a record
// with one falls short of 16 and the build stops.
static_assert(mvx6_copy_complete(PLAIN, 16));
static_assert(mvx6_copy_complete(MIRROR, 16));
static_assert(mvx6_copy_complete(FLIP, 16));
static_assert(mvx6_copy_complete(HALF_TURN, 16));
static_assert(mvx6_copy_complete(ANTITRANSPOSE, 16));
static_assert(mvx6_copy_complete(TURN_CW, 16));
static_assert(mvx6_copy_complete(TURN_CCW, 16));
static_assert(mvx6_copy_complete(TRANSPOSE, 16));
// Spot checks against the step tables.
static_assert(FLIP.group[0] == Mvx6PlainGroup{0, 4, 0x2300, 0x2304});
static_assert(MIRROR.unit[1] == Mvx6SwapUnit{{0xA00, 0xA04, 0xF00, 0xF04}, {0xA04, 0xA00, 0xF04, 0xF00}});
// A row is 0x500 bytes, so 0x2300 is the start of row 7: ebx, the right word of source row 0, ends
// at the bottom left.
static_assert(HALF_TURN.unit[0].store[1] == 0x2300 && !HALF_TURN.first_ecx_first);
// The source is 8 wide and 4 high, so four groups cover rows 3 and 2 and group 4 starts on rows 1
// and 0. Source pixel (0, 1) lands at (2, 7), which is 0x2300 + 4.
static_assert(ANTITRANSPOSE.group[4] == Mvx6PairGroup{0x500, 0, 0x2304, 0x1E04});
static_assert(TURN_CW.group[3] == Mvx6PairGroup{0xF0C, 0xA0C, 0x1E00, 0x2300});
// The last group reads pixels 6 and 7 of rows 2 and 3. Pixel (6, 2) lands at (2, 1), offset 0x504,
// and pixel (7, 2) one row higher, at 4.
static_assert(TURN_CCW.group[7] == Mvx6PairGroup{0xA0C, 0xF0C, 0x504, 0x4});
// This 2x2 tile lies on the diagonal, so its load and store offsets agree.
static_assert(TRANSPOSE.group[5] == Mvx6PairGroup{0xA04, 0xF04, 0xA04, 0xF04});
}  // namespace

void sub_004836DB() { mvx6_run_plain_copy(0x4836DB, PLAIN); }
LIFTED_FUNCTION(0x4836DB, sub_004836DB);

void sub_0048378E() { mvx6_run_swap_copy(0x48378E, MIRROR); }
LIFTED_FUNCTION(0x48378E, sub_0048378E);

void sub_00483871() { mvx6_run_plain_copy(0x483871, FLIP); }
LIFTED_FUNCTION(0x483871, sub_00483871);

void sub_00483924() { mvx6_run_swap_copy(0x483924, HALF_TURN); }
LIFTED_FUNCTION(0x483924, sub_00483924);

void sub_00483A07() { mvx6_run_pair_copy(0x483A07, ANTITRANSPOSE); }
LIFTED_FUNCTION(0x483A07, sub_00483A07);

void sub_00483B7C() { mvx6_run_pair_copy(0x483B7C, TURN_CW); }
LIFTED_FUNCTION(0x483B7C, sub_00483B7C);

void sub_00483CF1() { mvx6_run_pair_copy(0x483CF1, TURN_CCW); }
LIFTED_FUNCTION(0x483CF1, sub_00483CF1);

void sub_00483E66() { mvx6_run_pair_copy(0x483E66, TRANSPOSE); }
LIFTED_FUNCTION(0x483E66, sub_00483E66);
