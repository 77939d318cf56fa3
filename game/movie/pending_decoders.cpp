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

// PLACEHOLDER: nothing; the destination frame keeps its pixels.
MOVIE_PENDING(0x4813D4, sub_004813D4);  // mvx6_decode_intra_frame
