// The eight 2x4 oriented copies: 2 pixels wide, 4 rows.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
// For the 2-pixel-wide block the column is 0 throughout. Column 1 appears just in the sources of
// the turning variants, which are 4 pixels wide.
constexpr auto S = mvx6_word, D = mvx6_word;

constexpr Mvx6PlainCopy COPY = mvx6_plain_copy(2, 4, Mvx6Variant::plain);
// The mirror and the half turn read all four rows before they store; the
// flip reads three.
constexpr Mvx6MoveCopy MIRROR = {
    {2, 4}, true, 8,
    {mvx6_load(MVX6_EAX, S(0, 0)), mvx6_load(MVX6_EBX, S(0, 1)), mvx6_load(MVX6_ECX, S(0, 2)),
     mvx6_load(MVX6_EDX, S(0, 3)), mvx6_store(MVX6_EAX, D(0, 0)), mvx6_store(MVX6_EBX, D(0, 1)),
     mvx6_store(MVX6_ECX, D(0, 2)), mvx6_store(MVX6_EDX, D(0, 3))}};
// Whole words change rows, so the swap flag is false. Source row 3 is loaded after destination row
// 3 is stored, so if the two blocks overlapped in place, that row would be lost before it was
// read; the mirror and half turn do not have this order.
constexpr Mvx6MoveCopy FLIP = {
    {2, 4}, false, 8,
    {mvx6_load(MVX6_EAX, S(0, 0)), mvx6_load(MVX6_EBX, S(0, 1)), mvx6_load(MVX6_ECX, S(0, 2)),
     mvx6_store(MVX6_EAX, D(0, 3)), mvx6_load(MVX6_EDX, S(0, 3)), mvx6_store(MVX6_EBX, D(0, 2)),
     mvx6_store(MVX6_ECX, D(0, 1)), mvx6_store(MVX6_EDX, D(0, 0))}};
// Rows are reversed by the stores and pixels by the flag: destination (0, 0) gets source (1, 3).
constexpr Mvx6MoveCopy ROTATE_180 = {
    {2, 4}, true, 8,
    {mvx6_load(MVX6_EAX, S(0, 0)), mvx6_load(MVX6_EBX, S(0, 1)), mvx6_load(MVX6_ECX, S(0, 2)),
     mvx6_load(MVX6_EDX, S(0, 3)), mvx6_store(MVX6_EAX, D(0, 3)), mvx6_store(MVX6_EBX, D(0, 2)),
     mvx6_store(MVX6_ECX, D(0, 1)), mvx6_store(MVX6_EDX, D(0, 0))}};
// Takes the default store order, unlike the 2x2 antitranspose, which asks for edx first.
constexpr Mvx6PairCopy ANTI_TRANSPOSE = mvx6_pair_copy(2, 4, Mvx6Variant::antitranspose);
constexpr Mvx6PairCopy ROTATE_CW = mvx6_pair_copy(2, 4, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy ROTATE_CCW = mvx6_pair_copy(2, 4, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(2, 4, Mvx6Variant::transpose);

// These lists are written by hand, so each is proved against its variant's mapping when the file
// compiles.
static_assert(mvx6_moves_map(MIRROR, 2, 4, Mvx6Variant::mirror));
static_assert(mvx6_moves_map(FLIP, 2, 4, Mvx6Variant::flip));
static_assert(mvx6_moves_map(ROTATE_180, 2, 4, Mvx6Variant::half_turn));
// The step tables, group by group; positions 4 to 7 read a 4 x 2 source.
constexpr Mvx6PlainGroup COPY_STEPS[] = {{S(0, 0), S(0, 1), D(0, 0), D(0, 1)}, {S(0, 2), S(0, 3), D(0, 2), D(0, 3)}};
// Each group turns one 2 x 2 half of the source into two destination rows. The left half fills
// rows 3 and 2, the right half rows 1 and 0: destination (0, 0) comes from source (3, 1), the
// right pixel of S(1, 1).
constexpr Mvx6PairGroup ANTI_TRANSPOSE_STEPS[] = {{S(0, 1), S(0, 0), D(0, 3), D(0, 2)},
                                                  {S(1, 1), S(1, 0), D(0, 1), D(0, 0)}};
// Source columns 0 to 3, each read from the bottom up, become destination rows 0 to 3.
constexpr Mvx6PairGroup ROTATE_CW_STEPS[] = {{S(0, 1), S(0, 0), D(0, 0), D(0, 1)}, {S(1, 1), S(1, 0), D(0, 2), D(0, 3)}};
// Columns are read from the top down and fill the rows from the last to the first, so column 0
// ends in row 3.
constexpr Mvx6PairGroup ROTATE_CCW_STEPS[] = {{S(0, 0), S(0, 1), D(0, 3), D(0, 2)}, {S(1, 0), S(1, 1), D(0, 1), D(0, 0)}};
// Column n, read downwards, becomes row n, with no reversal either way.
constexpr Mvx6PairGroup TRANSPOSE_STEPS[] = {{S(0, 0), S(0, 1), D(0, 0), D(0, 1)}, {S(1, 0), S(1, 1), D(0, 2), D(0, 3)}};
static_assert(mvx6_groups_are(COPY, COPY_STEPS) && COPY.area.width == 2 && COPY.area.rows == 4);
// The area of a pair copy is that of its source: width 4 here, and 2 rows for the clockwise turn
// below, although the destination is 2 wide and 4 rows high. The plain copy above has the same
// area on both sides.
static_assert(mvx6_groups_are(ANTI_TRANSPOSE, ANTI_TRANSPOSE_STEPS) && ANTI_TRANSPOSE.area.width == 4);
static_assert(mvx6_groups_are(ROTATE_CW, ROTATE_CW_STEPS) && ROTATE_CW.area.rows == 2);
static_assert(mvx6_groups_are(ROTATE_CCW, ROTATE_CCW_STEPS));
static_assert(mvx6_groups_are(TRANSPOSE, TRANSPOSE_STEPS));
}  // namespace

// The number passed to the runner matches the one registered below and the one in the function
// name; a change to one needs all three.
void sub_00484D03() { mvx6_run_plain_copy(0x484D03, COPY); }
LIFTED_FUNCTION(0x484D03, sub_00484D03);

void sub_00484D2C() { mvx6_run_move_copy(0x484D2C, MIRROR); }
LIFTED_FUNCTION(0x484D2C, sub_00484D2C);

void sub_00484D61() { mvx6_run_move_copy(0x484D61, FLIP); }
LIFTED_FUNCTION(0x484D61, sub_00484D61);

void sub_00484D8A() { mvx6_run_move_copy(0x484D8A, ROTATE_180); }
LIFTED_FUNCTION(0x484D8A, sub_00484D8A);

// This and the three turns after it run two pair groups each, one for each half of the 4 x 2
// source.
void sub_00484DBF() { mvx6_run_pair_copy(0x484DBF, ANTI_TRANSPOSE); }
LIFTED_FUNCTION(0x484DBF, sub_00484DBF);

void sub_00484E17() { mvx6_run_pair_copy(0x484E17, ROTATE_CW); }
LIFTED_FUNCTION(0x484E17, sub_00484E17);

void sub_00484E6F() { mvx6_run_pair_copy(0x484E6F, ROTATE_CCW); }
LIFTED_FUNCTION(0x484E6F, sub_00484E6F);

void sub_00484EC7() { mvx6_run_pair_copy(0x484EC7, TRANSPOSE); }
LIFTED_FUNCTION(0x484EC7, sub_00484EC7);
