// The first list's polygon set-ups not built yet, which draw_list_a calls by
// block kind.
#pragma once

#include "runtime/lifted.h"

// eax first-list block, edx node; keep ebx, ecx, esi, edi, ebp; eax, edx free.
GUEST_FUNCTION(sub_0046C8EC, polygon_setup_a4);
GUEST_FUNCTION(sub_0046E334, polygon_setup_a5);
GUEST_FUNCTION(sub_0046FE20, polygon_setup_a6);
