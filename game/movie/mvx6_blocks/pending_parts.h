// Block parts the inter block routines reach before their own issue builds
// them.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00480D70, mvx6_decode_inter_subblock4);  // edx = sub-block 0..3, called counted
GUEST_FUNCTION(sub_00480BE0, mvx6_oriented_copy_leaf_4x8);   // edx = half, count pending
GUEST_FUNCTION(sub_00480C9C, mvx6_keep_inter_half4x8);       // edx = half, count pending
