// The routines of the model code that the reserved system requests reach.
#pragma once

#include "runtime/cpu/lifted.h"


GUEST_FUNCTION(sub_004047FE, noop_with_argument);  // eax any value
GUEST_FUNCTION(sub_00404822, return_100);  // -> eax 100
