// The rasterizers: the scanline renderer's draw lists, edge set-ups and row
// drawing, the first list's polygon set-ups, and the span library's row
// walk, spans and support routines (timing, profiles, blend tables, depth
// images).
#pragma once

#include "game/raster/lists/lists.h"
#include "game/raster/rows/rows.h"
#include "game/raster/setups/setups.h"
#include "game/raster/spans_blended/spans_blended.h"
#include "game/raster/span_support/span_support.h"
#include "game/raster/span_walk/span_walk.h"
#include "game/raster/spans_alpha/spans_alpha.h"
#include "game/raster/spans_perspective/spans_perspective.h"
#include "game/raster/spans_mixed/spans_mixed.h"
#include "game/raster/spans_texture_set/spans_texture_set.h"
#include "game/raster/spans_translucent/spans_translucent.h"
#include "runtime/cpu/lifted.h"
