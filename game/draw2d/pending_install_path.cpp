// The install path that the drive search fills.
#include "game/draw2d/pending_palette_neighbours.h"

// 0x4285BE get_install_path: returns eax = the install path text at 0x4A0030.
// PLACEHOLDER: answers the buffer, as the real routine does; nothing else.
void sub_004285BE() {
    LiftedFrame f = lifted_enter(0x4285BE);
    guest().eax = 0x4A0030;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4285BE, sub_004285BE);
