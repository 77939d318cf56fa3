// The stream archive's open flag.
#include "game/world/world.h"

// 0x417590 stream_archive_is_open: returns eax = the archive's open flag;
// every other register kept.
void sub_00417590() {
    LiftedFrame f = lifted_enter(0x417590);
    if (stack_check(f, 0x20)) return;
    guest().eax = stream_archive_open_flag.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x417590, sub_00417590);
