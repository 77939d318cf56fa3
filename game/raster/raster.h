// The rasterizers: the scanline renderer's two draw lists, reached through
// the draw pointers, and the span library's row entry.
#pragma once

#include "game/raster/setups/setups.h"
#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00473014, draw_list_a);  // eax node
GUEST_FUNCTION(sub_004731B8, draw_list_b);  // eax node
// [esp+4] row, [esp+8] last record; the caller removes both.
GUEST_FUNCTION(sub_004869C0, raster_draw_row);
