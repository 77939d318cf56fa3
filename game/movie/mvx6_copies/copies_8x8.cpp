// The eight 8x8 oriented copies: whole blocks of inter and intra frames.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
constexpr Mvx6PlainCopy STRAIGHT = mvx6_plain_copy(8, 8, Mvx6Variant::plain);
constexpr Mvx6SwapCopy MIRROR = mvx6_swap_copy(8, 8, Mvx6Variant::mirror);
constexpr Mvx6PlainCopy FLIP = mvx6_plain_copy(8, 8, Mvx6Variant::flip);
// The order argument makes unit 0 read source row 7 and write destination row 0. The default order
// would map the pixels alike but read row 0 first, giving other results where the blocks overlap.
constexpr Mvx6SwapCopy MIRROR_FLIP = mvx6_swap_copy(8, 8, Mvx6Variant::half_turn, Mvx6SwapOrder::destination_rows);
constexpr Mvx6PairCopy ANTI_TRANSPOSE = mvx6_pair_copy(8, 8, Mvx6Variant::antitranspose);
constexpr Mvx6PairCopy ROTATE_CW = mvx6_pair_copy(8, 8, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy TURN_CCW = mvx6_pair_copy(8, 8, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(8, 8, Mvx6Variant::transpose);
// The 64 pixels make 32 words: 16 groups of two stores, or 8 swap units of four.
static_assert(mvx6_copy_complete(STRAIGHT, 32));
static_assert(mvx6_copy_complete(MIRROR, 32));
static_assert(mvx6_copy_complete(FLIP, 32));
static_assert(mvx6_copy_complete(MIRROR_FLIP, 32));
static_assert(mvx6_copy_complete(ANTI_TRANSPOSE, 32));
static_assert(mvx6_copy_complete(ROTATE_CW, 32));
static_assert(mvx6_copy_complete(TURN_CCW, 32));
static_assert(mvx6_copy_complete(TRANSPOSE, 32));
// Spot checks against the step tables.
static_assert(FLIP.group[0] == Mvx6PlainGroup{0, 4, 0x2300, 0x2304});
static_assert(MIRROR.unit[0] == Mvx6SwapUnit{{0, 4, 8, 0xC}, {0xC, 8, 4, 0}});
static_assert(MIRROR_FLIP.unit[0] == Mvx6SwapUnit{{0x2300, 0x2304, 0x2308, 0x230C}, {0xC, 8, 4, 0}});
// The last unit reads source row 0; its rightmost word, in edx, ends at the start of destination
// row 7.
static_assert(MIRROR_FLIP.unit[7].store[3] == 0x2300);
// Groups 0 to 3 walk along rows 7 and 6, so group 3 reads the bottom right corner. Pixel (7, 7)
// lands at (0, 0), hence the edx store at offset 0.
static_assert(ANTI_TRANSPOSE.group[3] == Mvx6PairGroup{0x230C, 0x1E0C, 0x500, 0});
// Four groups per row pair put group 12 at the start of the last pair, rows 1 and 0. Pixel (0, 1)
// lands at (6, 0), offset 0xC, and pixel (1, 1) one row below.
static_assert(ROTATE_CW.group[12] == Mvx6PairGroup{0x500, 0, 0xC, 0x50C});
static_assert(TURN_CCW.group[15] == Mvx6PairGroup{0x1E0C, 0x230C, 0x50C, 0xC});
static_assert(TRANSPOSE.group[1] == Mvx6PairGroup{4, 0x504, 0xA00, 0xF00});
}  // namespace

void sub_004824A3() { mvx6_run_plain_copy(0x4824A3, STRAIGHT); }
LIFTED_FUNCTION(0x4824A3, sub_004824A3);

void sub_0048260A() { mvx6_run_swap_copy(0x48260A, MIRROR); }
LIFTED_FUNCTION(0x48260A, sub_0048260A);

void sub_004827D1() { mvx6_run_plain_copy(0x4827D1, FLIP); }
LIFTED_FUNCTION(0x4827D1, sub_004827D1);

void sub_00482938() { mvx6_run_swap_copy(0x482938, MIRROR_FLIP); }
LIFTED_FUNCTION(0x482938, sub_00482938);

void sub_00482AFF() { mvx6_run_pair_copy(0x482AFF, ANTI_TRANSPOSE); }
LIFTED_FUNCTION(0x482AFF, sub_00482AFF);

void sub_00482DF6() { mvx6_run_pair_copy(0x482DF6, ROTATE_CW); }
LIFTED_FUNCTION(0x482DF6, sub_00482DF6);

void sub_004830ED() { mvx6_run_pair_copy(0x4830ED, TURN_CCW); }
LIFTED_FUNCTION(0x4830ED, sub_004830ED);

void sub_004833E4() { mvx6_run_pair_copy(0x4833E4, TRANSPOSE); }
LIFTED_FUNCTION(0x4833E4, sub_004833E4);
