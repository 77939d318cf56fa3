// The eight 4x4 oriented copies: the quarters of a block.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
constexpr auto S = mvx6_word, D = mvx6_word;

constexpr Mvx6PlainCopy COPY = mvx6_plain_copy(4, 4, Mvx6Variant::plain);
constexpr Mvx6SwapCopy MIRROR = mvx6_swap_copy(4, 4, Mvx6Variant::mirror);
constexpr Mvx6PlainCopy FLIP = mvx6_plain_copy(4, 4, Mvx6Variant::flip);
constexpr Mvx6SwapCopy ROTATE_180 = mvx6_swap_copy(4, 4, Mvx6Variant::half_turn);
// The source is 4x4 as well: two row pairs by two word columns make four groups.
constexpr Mvx6PairCopy ANTI_TRANSPOSE = mvx6_pair_copy(4, 4, Mvx6Variant::antitranspose);
constexpr Mvx6PairCopy ROTATE_CW = mvx6_pair_copy(4, 4, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy ROTATE_CCW = mvx6_pair_copy(4, 4, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(4, 4, Mvx6Variant::transpose);

// The step tables, group by group.
constexpr Mvx6PlainGroup COPY_STEPS[] = {
    {S(0, 0), S(1, 0), D(0, 0), D(1, 0)}, {S(0, 1), S(1, 1), D(0, 1), D(1, 1)},
    {S(0, 2), S(1, 2), D(0, 2), D(1, 2)}, {S(0, 3), S(1, 3), D(0, 3), D(1, 3)}};
// Rows are read downwards and written upwards, which shows when source and destination coincide:
// rows 0 and 1 overwrite rows 3 and 2 before those are read, and the block ends as source rows 0,
// 1, 1, 0.
constexpr Mvx6PlainGroup FLIP_STEPS[] = {
    {S(0, 0), S(1, 0), D(0, 3), D(1, 3)}, {S(0, 1), S(1, 1), D(0, 2), D(1, 2)},
    {S(0, 2), S(1, 2), D(0, 1), D(1, 1)}, {S(0, 3), S(1, 3), D(0, 0), D(1, 0)}};
// Source rows 3 and 2 come first and fill destination columns 0 and 1 from the bottom; rows 1 and
// 0 then fill columns 2 and 3.
constexpr Mvx6PairGroup ANTI_TRANSPOSE_STEPS[] = {
    {S(0, 3), S(0, 2), D(0, 3), D(0, 2)}, {S(1, 3), S(1, 2), D(0, 1), D(0, 0)},
    {S(0, 1), S(0, 0), D(1, 3), D(1, 2)}, {S(1, 1), S(1, 0), D(1, 1), D(1, 0)}};
// The loads match those of the antitranspose, but the stores run down the destination: source
// pixel (0, 3) lands at (0, 0), pixel (1, 3) at (0, 1).
constexpr Mvx6PairGroup ROTATE_CW_STEPS[] = {
    {S(0, 3), S(0, 2), D(0, 0), D(0, 1)}, {S(1, 3), S(1, 2), D(0, 2), D(0, 3)},
    {S(0, 1), S(0, 0), D(1, 0), D(1, 1)}, {S(1, 1), S(1, 0), D(1, 2), D(1, 3)}};
constexpr Mvx6PairGroup ROTATE_CCW_STEPS[] = {
    {S(0, 0), S(0, 1), D(0, 3), D(0, 2)}, {S(1, 0), S(1, 1), D(0, 1), D(0, 0)},
    {S(0, 2), S(0, 3), D(1, 3), D(1, 2)}, {S(1, 2), S(1, 3), D(1, 1), D(1, 0)}};
constexpr Mvx6PairGroup TRANSPOSE_STEPS[] = {
    {S(0, 0), S(0, 1), D(0, 0), D(0, 1)}, {S(1, 0), S(1, 1), D(0, 2), D(0, 3)},
    {S(0, 2), S(0, 3), D(1, 0), D(1, 1)}, {S(1, 2), S(1, 3), D(1, 2), D(1, 3)}};
static_assert(mvx6_groups_are(COPY, COPY_STEPS));
static_assert(mvx6_groups_are(FLIP, FLIP_STEPS));
// The group comparison does not cover the store order, so the flag is checked apart: eax is stored
// before edx, which matters when the blocks overlap.
static_assert(mvx6_groups_are(ANTI_TRANSPOSE, ANTI_TRANSPOSE_STEPS) && !ANTI_TRANSPOSE.edx_first);
static_assert(mvx6_groups_are(ROTATE_CW, ROTATE_CW_STEPS));
static_assert(mvx6_groups_are(ROTATE_CCW, ROTATE_CCW_STEPS));
static_assert(mvx6_groups_are(TRANSPOSE, TRANSPOSE_STEPS));
// Two units of a row pair each: the mirror stores D(0,0), D(1,0), D(0,1),
// D(1,1) of each pair, the half turn the mirrored rows from the bottom.
static_assert(MIRROR.count == 2 && !MIRROR.first_ecx_first);
// Each row's two words change places, and the rotation by 16 swaps the pixels inside each. Source
// pixels 0 to 3 of a row thus end as 3, 2, 1, 0.
static_assert(MIRROR.unit[0] == Mvx6SwapUnit{{S(0, 0), S(1, 0), S(0, 1), S(1, 1)}, {D(1, 0), D(0, 0), D(1, 1), D(0, 1)}});
static_assert(MIRROR.unit[1] == Mvx6SwapUnit{{S(0, 2), S(1, 2), S(0, 3), S(1, 3)}, {D(1, 2), D(0, 2), D(1, 3), D(0, 3)}});
// With this flag clear, the second unit's eax is loaded after the first unit's edx is stored and
// before its ecx is stored. Another order could change the pixels of an overlapping copy.
static_assert(ROTATE_180.count == 2 && !ROTATE_180.first_ecx_first);
static_assert(ROTATE_180.unit[0] == Mvx6SwapUnit{{S(0, 0), S(1, 0), S(0, 1), S(1, 1)}, {D(1, 3), D(0, 3), D(1, 2), D(0, 2)}});
static_assert(ROTATE_180.unit[1] == Mvx6SwapUnit{{S(0, 2), S(1, 2), S(0, 3), S(1, 3)}, {D(1, 1), D(0, 1), D(1, 0), D(0, 0)}});
}  // namespace

void sub_004848AB() { mvx6_run_plain_copy(0x4848AB, COPY); }
LIFTED_FUNCTION(0x4848AB, sub_004848AB);

void sub_004848FE() { mvx6_run_swap_copy(0x4848FE, MIRROR); }
LIFTED_FUNCTION(0x4848FE, sub_004848FE);

void sub_00484969() { mvx6_run_plain_copy(0x484969, FLIP); }
LIFTED_FUNCTION(0x484969, sub_00484969);

void sub_004849BC() { mvx6_run_swap_copy(0x4849BC, ROTATE_180); }
LIFTED_FUNCTION(0x4849BC, sub_004849BC);

void sub_00484A27() { mvx6_run_pair_copy(0x484A27, ANTI_TRANSPOSE); }
LIFTED_FUNCTION(0x484A27, sub_00484A27);

void sub_00484ADE() { mvx6_run_pair_copy(0x484ADE, ROTATE_CW); }
LIFTED_FUNCTION(0x484ADE, sub_00484ADE);

void sub_00484B95() { mvx6_run_pair_copy(0x484B95, ROTATE_CCW); }
LIFTED_FUNCTION(0x484B95, sub_00484B95);

// The flags handed back describe the last edx, made of source pixels (3, 2) in the low half and
// (3, 3) in the high half.
void sub_00484C4C() { mvx6_run_pair_copy(0x484C4C, TRANSPOSE); }
LIFTED_FUNCTION(0x484C4C, sub_00484C4C);
