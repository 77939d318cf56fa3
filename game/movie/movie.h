// The movie player (register calls).
#pragma once

#include "runtime/lifted.h"


GUEST_FUNCTION(sub_004085DC, movie_open);  // eax name -> eax 0, 1 or 2
GUEST_FUNCTION(sub_0040887B, movie_close);
GUEST_FUNCTION(sub_0040910A, movie_frame_due);  // -> al
GUEST_FUNCTION(sub_00409184, movie_pump_stream);
