// The MVX6 oriented block copies of the seven block shapes, reached only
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

// 4x4
GUEST_FUNCTION(sub_004848AB, mvx6_copy_4x4_copy);
GUEST_FUNCTION(sub_004848FE, mvx6_copy_4x4_mirror);
GUEST_FUNCTION(sub_00484969, mvx6_copy_4x4_flip);
GUEST_FUNCTION(sub_004849BC, mvx6_copy_4x4_rotate_180);
GUEST_FUNCTION(sub_00484A27, mvx6_copy_4x4_anti_transpose);
GUEST_FUNCTION(sub_00484ADE, mvx6_copy_4x4_rotate_cw);
GUEST_FUNCTION(sub_00484B95, mvx6_copy_4x4_rotate_ccw);
GUEST_FUNCTION(sub_00484C4C, mvx6_copy_4x4_transpose);

// 2x4 (2 pixels wide, 4 rows)
GUEST_FUNCTION(sub_00484D03, mvx6_copy_2x4_copy);
GUEST_FUNCTION(sub_00484D2C, mvx6_copy_2x4_mirror);
GUEST_FUNCTION(sub_00484D61, mvx6_copy_2x4_flip);
GUEST_FUNCTION(sub_00484D8A, mvx6_copy_2x4_rotate_180);
GUEST_FUNCTION(sub_00484DBF, mvx6_copy_2x4_anti_transpose);
GUEST_FUNCTION(sub_00484E17, mvx6_copy_2x4_rotate_cw);
GUEST_FUNCTION(sub_00484E6F, mvx6_copy_2x4_rotate_ccw);
GUEST_FUNCTION(sub_00484EC7, mvx6_copy_2x4_transpose);

// 4x2 (4 pixels wide, 2 rows)
GUEST_FUNCTION(sub_00484F1F, mvx6_copy_4x2_copy);
GUEST_FUNCTION(sub_00484F42, mvx6_copy_4x2_mirror);
GUEST_FUNCTION(sub_00484F71, mvx6_copy_4x2_flip);
GUEST_FUNCTION(sub_00484F94, mvx6_copy_4x2_rotate_180);
GUEST_FUNCTION(sub_00484FC3, mvx6_copy_4x2_anti_transpose);
GUEST_FUNCTION(sub_0048501B, mvx6_copy_4x2_rotate_cw);
GUEST_FUNCTION(sub_00485073, mvx6_copy_4x2_rotate_ccw);
GUEST_FUNCTION(sub_004850CB, mvx6_copy_4x2_transpose);

// 2x2
GUEST_FUNCTION(sub_00485123, mvx6_copy_2x2_copy);
GUEST_FUNCTION(sub_00485134, mvx6_copy_2x2_mirror);
GUEST_FUNCTION(sub_0048514B, mvx6_copy_2x2_flip);
GUEST_FUNCTION(sub_0048515C, mvx6_copy_2x2_rotate_180);
GUEST_FUNCTION(sub_00485173, mvx6_copy_2x2_anti_transpose);
GUEST_FUNCTION(sub_0048519D, mvx6_copy_2x2_rotate_cw);
GUEST_FUNCTION(sub_004851C7, mvx6_copy_2x2_rotate_ccw);
GUEST_FUNCTION(sub_004851F1, mvx6_copy_2x2_transpose);
