// Decoder routines the movie player calls before their own issues build them.
#include "game/movie/pending_decoders.h"

#include "runtime/replacements.h"

namespace {
// Each placeholder only returns: the effects its callers rely on are none.
#define MOVIE_PENDING(va, fn)            \
    void fn() {                          \
        LiftedFrame f = lifted_enter(va); \
        lifted_return(f);                \
    }                                    \
    LIFTED_FUNCTION(va, fn)
}  // namespace

// 0x42678C mvx6_decoder_init. PLACEHOLDER: eax = 0, a pool without room.
void sub_0042678C() {
    LiftedFrame f = lifted_enter(0x42678C);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42678C, sub_0042678C);

// PLACEHOLDER: each does nothing.
MOVIE_PENDING(0x42687B, sub_0042687B);  // mvx6_decoder_close
MOVIE_PENDING(0x426C0B, sub_00426C0B);  // mvx6_swap_frames

// PLACEHOLDER: an empty body, replaceable so that the GPU path finds one.
void sub_004268AC_body() {
    LiftedFrame f = lifted_enter(0x4268AC);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x4268AC, sub_004268AC_body);
