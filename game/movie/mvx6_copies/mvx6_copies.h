// The MVX6 oriented block copies of the 8x8, 4x8 and 8x4 shapes, reached only
// through the routine tables of the image (one of eight per shape): esi =
// the source's top-left pixel, edi = the destination's; esi, edi and ebp are
// kept, eax..edx and the flags are the routine's own.
#pragma once

#include "game/movie/mvx6_copies/oriented_copy.h"

// 8x8
GUEST_FUNCTION(sub_004824A3, mvx6_copy8_straight);
GUEST_FUNCTION(sub_0048260A, mvx6_copy8_mirror);
GUEST_FUNCTION(sub_004827D1, mvx6_copy8_flip);
GUEST_FUNCTION(sub_00482938, mvx6_copy8_mirror_flip);
GUEST_FUNCTION(sub_00482AFF, mvx6_copy8_anti_transpose);
GUEST_FUNCTION(sub_00482DF6, mvx6_copy8_rotate_cw);
GUEST_FUNCTION(sub_004830ED, mvx6_copy_8x8_turn_ccw);
GUEST_FUNCTION(sub_004833E4, mvx6_copy_8x8_transpose);

// 4x8 (4 pixels wide, 8 rows)
GUEST_FUNCTION(sub_004836DB, mvx6_copy_4x8_plain);
GUEST_FUNCTION(sub_0048378E, mvx6_copy_4x8_mirror);
GUEST_FUNCTION(sub_00483871, mvx6_copy_4x8_flip);
GUEST_FUNCTION(sub_00483924, mvx6_copy_4x8_half_turn);
GUEST_FUNCTION(sub_00483A07, mvx6_copy_4x8_antitranspose);
GUEST_FUNCTION(sub_00483B7C, mvx6_copy_4x8_turn_cw);
GUEST_FUNCTION(sub_00483CF1, mvx6_copy_4x8_turn_ccw);
GUEST_FUNCTION(sub_00483E66, mvx6_copy_4x8_transpose);

// 8x4 (8 pixels wide, 4 rows)
GUEST_FUNCTION(sub_00483FDB, mvx6_copy_8x4_plain);
GUEST_FUNCTION(sub_00484082, mvx6_copy_8x4_mirror);
GUEST_FUNCTION(sub_00484159, mvx6_copy_8x4_flip);
GUEST_FUNCTION(sub_00484200, mvx6_copy_8x4_half_turn);
GUEST_FUNCTION(sub_004842D7, mvx6_copy_8x4_antitranspose);
GUEST_FUNCTION(sub_0048444C, mvx6_copy_8x4_turn_cw);
GUEST_FUNCTION(sub_004845C1, mvx6_copy_8x4_turn_ccw);
GUEST_FUNCTION(sub_00484736, mvx6_copy_8x4_transpose);
