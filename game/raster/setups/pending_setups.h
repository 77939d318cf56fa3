// The first list's polygon set-ups not built yet, which draw_list_a calls by
// block kind.
#pragma once

#include "runtime/lifted.h"

// eax first-list block, edx node; keep ebx, ecx, esi, edi, ebp; eax, edx free.
GUEST_FUNCTION(sub_00468CE8, polygon_setup_a2);
GUEST_FUNCTION(sub_0046AAFC, polygon_setup_a3);
