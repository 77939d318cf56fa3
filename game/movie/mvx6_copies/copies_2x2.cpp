// The eight 2x2 oriented copies. Each reads its two words before it stores.
#include "game/movie/mvx6_copies/mvx6_copies.h"

namespace {
// Both names are the same function and just tell source from destination. The arguments are the
// column, counted in words of two pixels, and the row, so a 2x2 block has the words (0, 0) and (0,
// 1).
constexpr auto S = mvx6_word, D = mvx6_word;

constexpr Mvx6PlainCopy COPY = mvx6_plain_copy(2, 2, Mvx6Variant::plain);
// The moves send each row to itself, as a plain copy would. The mirroring comes from the true
// flag, which stands for swapping the two pixels within each word.
constexpr Mvx6MoveCopy MIRROR = {{2, 2},
                                 true,
                                 4,
                                 {mvx6_load(MVX6_EAX, S(0, 0)), mvx6_load(MVX6_ECX, S(0, 1)),
                                  mvx6_store(MVX6_EAX, D(0, 0)), mvx6_store(MVX6_ECX, D(0, 1))}};
// A flip reorders rows but leaves each word intact, so the plain copier can do it without a pixel
// swap.
constexpr Mvx6PlainCopy FLIP = mvx6_plain_copy(2, 2, Mvx6Variant::flip);
// The stores cross the rows and the flag swaps the pixels, so destination (0, 0) gets source (1,
// 1).
constexpr Mvx6MoveCopy ROTATE_180 = {{2, 2},
                                     true,
                                     4,
                                     {mvx6_load(MVX6_EAX, S(0, 0)), mvx6_load(MVX6_ECX, S(0, 1)),
                                      mvx6_store(MVX6_EAX, D(0, 1)), mvx6_store(MVX6_ECX, D(0, 0))}};
constexpr Mvx6PairCopy ANTI_TRANSPOSE = mvx6_pair_copy(2, 2, Mvx6Variant::antitranspose, Mvx6PairStores::edx_first);
constexpr Mvx6PairCopy ROTATE_CW = mvx6_pair_copy(2, 2, Mvx6Variant::turn_cw);
constexpr Mvx6PairCopy ROTATE_CCW = mvx6_pair_copy(2, 2, Mvx6Variant::turn_ccw);
constexpr Mvx6PairCopy TRANSPOSE = mvx6_pair_copy(2, 2, Mvx6Variant::transpose);

// Hand-written move lists are checked against the variant's mapping at compile time; a wrong row
// stops the build.
static_assert(mvx6_moves_map(MIRROR, 2, 2, Mvx6Variant::mirror));
static_assert(mvx6_moves_map(ROTATE_180, 2, 2, Mvx6Variant::half_turn));
// The step tables; the antitranspose stores D(0,0) (edx) before D(0,1).
constexpr Mvx6PlainGroup COPY_STEPS[] = {{S(0, 0), S(0, 1), D(0, 0), D(0, 1)}};
constexpr Mvx6PlainGroup FLIP_STEPS[] = {{S(0, 0), S(0, 1), D(0, 1), D(0, 0)}};
// A pair group names two source words, then the destination of their left pixels, then that of
// their right pixels. Here the left pixels of rows 1 and 0 form destination row 1, and the right
// pixels form row 0, which matches dest(x, y) = src(1 - y, 1 - x).
constexpr Mvx6PairGroup ANTI_TRANSPOSE_STEPS[] = {{S(0, 1), S(0, 0), D(0, 1), D(0, 0)}};
constexpr Mvx6PairGroup ROTATE_CW_STEPS[] = {{S(0, 1), S(0, 0), D(0, 0), D(0, 1)}};
// The left column, read downwards, becomes the bottom row and the right column the top row.
constexpr Mvx6PairGroup ROTATE_CCW_STEPS[] = {{S(0, 0), S(0, 1), D(0, 1), D(0, 0)}};
constexpr Mvx6PairGroup TRANSPOSE_STEPS[] = {{S(0, 0), S(0, 1), D(0, 0), D(0, 1)}};
static_assert(mvx6_groups_are(COPY, COPY_STEPS));
static_assert(mvx6_groups_are(FLIP, FLIP_STEPS));
// The table lists the left-pixel destination first whichever store runs first, so the store order
// is asserted separately through edx_first.
static_assert(mvx6_groups_are(ANTI_TRANSPOSE, ANTI_TRANSPOSE_STEPS) && ANTI_TRANSPOSE.edx_first);
static_assert(mvx6_groups_are(ROTATE_CW, ROTATE_CW_STEPS) && !ROTATE_CW.edx_first);
static_assert(mvx6_groups_are(ROTATE_CCW, ROTATE_CCW_STEPS));
static_assert(mvx6_groups_are(TRANSPOSE, TRANSPOSE_STEPS));
}  // namespace

// The address appears in the function name, in the run call and in the registration below; the
// three have to stay in step.
void sub_00485123() { mvx6_run_plain_copy(0x485123, COPY); }
LIFTED_FUNCTION(0x485123, sub_00485123);

void sub_00485134() { mvx6_run_move_copy(0x485134, MIRROR); }
LIFTED_FUNCTION(0x485134, sub_00485134);

void sub_0048514B() { mvx6_run_plain_copy(0x48514B, FLIP); }
LIFTED_FUNCTION(0x48514B, sub_0048514B);

void sub_0048515C() { mvx6_run_move_copy(0x48515C, ROTATE_180); }
LIFTED_FUNCTION(0x48515C, sub_0048515C);

// The turning variants go through the pair copier, since each destination word takes one pixel
// from each of two source rows.
void sub_00485173() { mvx6_run_pair_copy(0x485173, ANTI_TRANSPOSE); }
LIFTED_FUNCTION(0x485173, sub_00485173);

void sub_0048519D() { mvx6_run_pair_copy(0x48519D, ROTATE_CW); }
LIFTED_FUNCTION(0x48519D, sub_0048519D);

void sub_004851C7() { mvx6_run_pair_copy(0x4851C7, ROTATE_CCW); }
LIFTED_FUNCTION(0x4851C7, sub_004851C7);

void sub_004851F1() { mvx6_run_pair_copy(0x4851F1, TRANSPOSE); }
LIFTED_FUNCTION(0x4851F1, sub_004851F1);
