// The choice ring's entries that the list-C steps use.
#pragma once

#include "runtime/lifted.h"

inline constexpr uint32_t CHOICE_RING = 0x62C1EC;

GUEST_FUNCTION(sub_0043F0A4, object_in_ring);       // eax object -> eax 1 when +0xfc is not -1
GUEST_FUNCTION(sub_0043F0E7, object_ring_enabled);  // eax object -> eax 1 when +0xa9 bit 0x10
GUEST_FUNCTION(sub_0043F158, open_ring);            // eax first, edx second party -> eax 1 or 0
GUEST_FUNCTION(sub_0043F254, close_ring);           // eax object in a ring
