// What the location entry calls of the location cache, which is not built
// yet. Its placeholder is in pending_location_cache.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00427D64, prepare_location_files);
