// The model file header test: the signature word "F3DC" and version 450.
#include "game/engine3d/engine3d.h"

// 0x456E0C check_model_signature: eax = signature word, edx = version word.
// eax = 0 when both match, with the flags of a zero logic result; else -1
// with the flags of the compare that failed. Reached only through a code
// pointer of the image.
void sub_00456E0C() {
    LiftedFrame f = lifted_enter(0x456E0C);
    GuestContext& g = guest();
    f.cmp(g.eax, MODEL_SIGNATURE);
    if (f.cond(COND_NE)) goto refused;
    f.cmp(g.edx, MODEL_VERSION);
    if (f.cond(COND_NE)) goto refused;
    g.eax = f.logic(0);
    return lifted_return(f);
refused:
    g.eax = FAILED;
    lifted_return(f);
}
LIFTED_FUNCTION(0x456E0C, sub_00456E0C);
