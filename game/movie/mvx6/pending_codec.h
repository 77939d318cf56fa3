// Codec routines the inter block routines reach before the codec's own
// issue builds them.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_0047FA94, mvx6_decode_transform_block);  // eax = destination block
GUEST_FUNCTION(sub_0048033C, mvx6_decode_inter_block);      // called counted, once per block
