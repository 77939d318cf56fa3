// The movie decoder front ends: per-family frame buffers, colour tables and
// presentation (compiled routines: stack check, six saves).
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_004263D9, mvx4_decoder_init);  // eax MovieHeader
GUEST_FUNCTION(sub_00426423, mvx4_decoder_close);
