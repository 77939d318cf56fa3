// The game's file loader: a named file read to a guest address, routed by
// its extension to the stream archives, the resource archive or the discs.
#include "game/draw2d/draw2d.h"

// 0x41C666 load_resource_data: eax = name, edx = destination, ebx = byte
// limit; returns eax = -1 (cannot be opened), 0 (nothing read) or the bytes
// to advance by. PLACEHOLDER: answers -1, "cannot be opened", and keeps
// every register but eax.
void sub_0041C666() {
    LiftedFrame f = lifted_enter(0x41C666);
    guest().eax = 0xFFFFFFFFu;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C666, sub_0041C666);
