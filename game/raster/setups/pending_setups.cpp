// The first list's polygon set-ups not built yet.
#include "game/raster/setups/pending_setups.h"

// Each: eax = a first-list block, edx = its node. PLACEHOLDER: sets up no
// face, so every edge keeps link code 0 and nothing is filed; ebx, ecx,
// esi, edi, ebp, esp and the x87 stack as at entry.
void sub_0046C8EC() {
    LiftedFrame f = lifted_enter(0x46C8EC);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46C8EC, sub_0046C8EC);

void sub_0046E334() {
    LiftedFrame f = lifted_enter(0x46E334);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46E334, sub_0046E334);

void sub_0046FE20() {
    LiftedFrame f = lifted_enter(0x46FE20);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46FE20, sub_0046FE20);

