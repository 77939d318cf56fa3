// What the disc paths use of the model particles that is not built yet.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0041AD5A, get_project_field_1fc);  // -> eax the cache id of current_project
