// The rasterizers: the scanline renderer's draw lists and edge set-ups, the
// first list's polygon set-ups, and the span library's row entry.
#pragma once

#include "game/raster/lists/lists.h"
#include "game/raster/setups/pending_setups.h"
#include "game/raster/setups/setups.h"
#include "game/raster/spans_blended/spans_blended.h"
#include "game/raster/spans_perspective/spans_perspective.h"
#include "runtime/lifted.h"

// [esp+4] row, [esp+8] last record; the caller removes both.
GUEST_FUNCTION(sub_004869C0, raster_draw_row);
