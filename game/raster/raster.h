// The rasterizers: the scanline renderer's draw lists, edge set-ups and row
// drawing, the first list's polygon set-ups, and the span library's row entry.
#pragma once

#include "game/raster/lists/lists.h"
#include "game/raster/rows/rows.h"
#include "game/raster/setups/pending_setups.h"
#include "game/raster/setups/setups.h"
#include "runtime/lifted.h"

// [esp+4] row, [esp+8] last record; the caller removes both.
GUEST_FUNCTION(sub_004869C0, raster_draw_row);

// The span library's current DepthBuffer, which its set-up stores.
inline constexpr GuestGlobal<uint32_t> depth_buffer{0x6808F4};
