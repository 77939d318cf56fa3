// The scanline renderer's two draw lists, reached through the draw pointers.
#include "game/raster/raster.h"

// 0x473014 draw_list_a: eax = node; queues its first list's faces for the
// rows. PLACEHOLDER: draws nothing; ebx, ecx, edx kept.
void sub_00473014() {
    LiftedFrame f = lifted_enter(0x473014);
    lifted_return(f);
}
LIFTED_FUNCTION(0x473014, sub_00473014);

// 0x4731B8 draw_list_b: eax = node; its second list's edges. PLACEHOLDER:
// draws nothing; ecx, edx kept.
void sub_004731B8() {
    LiftedFrame f = lifted_enter(0x4731B8);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4731B8, sub_004731B8);
