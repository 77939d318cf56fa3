// What the level loader uses of the object data files, which are not built
// yet. The placeholder is in pending_object_data.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0043F005, load_object_data_file);  // eax object, edx file name
