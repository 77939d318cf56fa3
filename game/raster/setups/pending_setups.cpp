// The first list's polygon set-ups not built yet.
#include "game/raster/setups/pending_setups.h"

// Each: eax = a first-list block, edx = its node. PLACEHOLDER: sets up no
// face, so every edge keeps link code 0 and nothing is filed; ebx, ecx,
// esi, edi, ebp, esp and the x87 stack as at entry.
void sub_00468CE8() {
    LiftedFrame f = lifted_enter(0x468CE8);
    lifted_return(f);
}
LIFTED_FUNCTION(0x468CE8, sub_00468CE8);

void sub_0046AAFC() {
    LiftedFrame f = lifted_enter(0x46AAFC);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46AAFC, sub_0046AAFC);

