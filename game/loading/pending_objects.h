// What the items and special object use of the object group that is not
// built yet. Its placeholder is in pending_objects.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0041CB77, reset_object);  // eax object -> eax object; every register kept
