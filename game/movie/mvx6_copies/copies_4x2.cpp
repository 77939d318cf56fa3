// The eight 4x2 oriented copies: 4 pixels wide, 2 rows.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
// Both names call the same function; S marks an offset from the source's top-left pixel, D one
// from the destination's. The arguments are word column, then row, so S(1, 0) is pixel (2, 0), 4
// bytes in.
constexpr auto S = mvx6_word, D = mvx6_word;

constexpr Mvx6PlainCopy COPY = mvx6_plain_copy(4, 2, Mvx6Variant::plain);
constexpr Mvx6SwapCopy MIRROR = mvx6_swap_copy(4, 2, Mvx6Variant::mirror);
constexpr Mvx6PlainCopy FLIP = mvx6_plain_copy(4, 2, Mvx6Variant::flip);
constexpr Mvx6SwapCopy ROTATE_180 = mvx6_swap_copy(4, 2, Mvx6Variant::half_turn);
// The size given is the destination's. With the axes swapped the source is 2 pixels wide and 4
// rows high, so there are two row pairs of one word column each: two groups.
constexpr Mvx6PairCopy ANTI_TRANSPOSE = mvx6_pair_copy(4, 2, Mvx6Variant::antitranspose);
constexpr Mvx6PairCopy ROTATE_CW = mvx6_pair_copy(4, 2, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy ROTATE_CCW = mvx6_pair_copy(4, 2, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(4, 2, Mvx6Variant::transpose);

// The step tables, group by group; positions 4 to 7 read a 2 x 4 source.
constexpr Mvx6PlainGroup COPY_STEPS[] = {{S(0, 0), S(1, 0), D(0, 0), D(1, 0)}, {S(0, 1), S(1, 1), D(0, 1), D(1, 1)}};
constexpr Mvx6PlainGroup FLIP_STEPS[] = {{S(0, 0), S(1, 0), D(0, 1), D(1, 1)}, {S(0, 1), S(1, 1), D(0, 0), D(1, 0)}};
// Here a is source row 3 and b row 2. Source pixel (0, 3) lands at destination (0, 1) and its
// right neighbour (1, 3) at (0, 0), so eax goes to row 1 and edx to row 0.
constexpr Mvx6PairGroup ANTI_TRANSPOSE_STEPS[] = {{S(0, 3), S(0, 2), D(0, 1), D(0, 0)},
                                                  {S(0, 1), S(0, 0), D(1, 1), D(1, 0)}};
constexpr Mvx6PairGroup ROTATE_CW_STEPS[] = {{S(0, 3), S(0, 2), D(0, 0), D(0, 1)}, {S(0, 1), S(0, 0), D(1, 0), D(1, 1)}};
constexpr Mvx6PairGroup ROTATE_CCW_STEPS[] = {{S(0, 0), S(0, 1), D(0, 1), D(0, 0)}, {S(0, 2), S(0, 3), D(1, 1), D(1, 0)}};
constexpr Mvx6PairGroup TRANSPOSE_STEPS[] = {{S(0, 0), S(0, 1), D(0, 0), D(0, 1)}, {S(0, 2), S(0, 3), D(1, 0), D(1, 1)}};
static_assert(mvx6_groups_are(COPY, COPY_STEPS));
static_assert(mvx6_groups_are(FLIP, FLIP_STEPS));
// Comparing the groups does not look at the area, so the source height, by which mvx6_copy_source
// confines the read, is checked beside it.
static_assert(mvx6_groups_are(ANTI_TRANSPOSE, ANTI_TRANSPOSE_STEPS) && ANTI_TRANSPOSE.area.rows == 4);
static_assert(mvx6_groups_are(ROTATE_CW, ROTATE_CW_STEPS) && ROTATE_CW.area.width == 2);
static_assert(mvx6_groups_are(ROTATE_CCW, ROTATE_CCW_STEPS));
static_assert(mvx6_groups_are(TRANSPOSE, TRANSPOSE_STEPS));
// One unit each: all four words are read before the first store, the
// mirror storing D(0,0), D(1,0), D(0,1), D(1,1), the half turn D(0,1),
// D(1,1), D(0,0), D(1,0).
static_assert(MIRROR.count == 1 &&
              MIRROR.unit[0] == Mvx6SwapUnit{{S(0, 0), S(1, 0), S(0, 1), S(1, 1)}, {D(1, 0), D(0, 0), D(1, 1), D(0, 1)}});
static_assert(ROTATE_180.count == 1 &&
              ROTATE_180.unit[0] == Mvx6SwapUnit{{S(0, 0), S(1, 0), S(0, 1), S(1, 1)}, {D(1, 1), D(0, 1), D(1, 0), D(0, 0)}});
}  // namespace

// Row 0 is stored before row 1 is loaded, so a destination lying one row below the source gets
// source row 0 in both of its rows.
void sub_00484F1F() { mvx6_run_plain_copy(0x484F1F, COPY); }
LIFTED_FUNCTION(0x484F1F, sub_00484F1F);

// The last rotation is that of edx, so the carry handed back is bit 0 of source pixel (3, 1).
void sub_00484F42() { mvx6_run_swap_copy(0x484F42, MIRROR); }
LIFTED_FUNCTION(0x484F42, sub_00484F42);

void sub_00484F71() { mvx6_run_plain_copy(0x484F71, FLIP); }
LIFTED_FUNCTION(0x484F71, sub_00484F71);

void sub_00484F94() { mvx6_run_swap_copy(0x484F94, ROTATE_180); }
LIFTED_FUNCTION(0x484F94, sub_00484F94);

void sub_00484FC3() { mvx6_run_pair_copy(0x484FC3, ANTI_TRANSPOSE); }
LIFTED_FUNCTION(0x484FC3, sub_00484FC3);

void sub_0048501B() { mvx6_run_pair_copy(0x48501B, ROTATE_CW); }
LIFTED_FUNCTION(0x48501B, sub_0048501B);

void sub_00485073() { mvx6_run_pair_copy(0x485073, ROTATE_CCW); }
LIFTED_FUNCTION(0x485073, sub_00485073);

void sub_004850CB() { mvx6_run_pair_copy(0x4850CB, TRANSPOSE); }
LIFTED_FUNCTION(0x4850CB, sub_004850CB);
