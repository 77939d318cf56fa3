// What the effect slots use of groups that are not built yet.
// Their placeholders are in pending_effects.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00449BF9, select_project_by_name); // eax name -> eax Project or 0
