// What the effect slots use of groups that are not built yet: the node-list
// accessories.
// Their placeholders are in pending_effects.cpp.
#pragma once

#include "runtime/lifted.h"

GUEST_FUNCTION(sub_00441726, accessory_b_is_active);  // eax object or 0 -> eax 1 or 0
GUEST_FUNCTION(sub_004411BE, activate_accessory_a);   // eax owner
GUEST_FUNCTION(sub_00441784, activate_accessory_b);   // eax owner
GUEST_FUNCTION(sub_00441160, accessory_a_is_active);  // eax object or 0 -> eax 1 or 0
GUEST_FUNCTION(sub_00441BF0, show_accessory_c_part);  // eax object
GUEST_FUNCTION(sub_00441C51, hide_accessory_c_part);  // eax object
GUEST_FUNCTION(sub_00449BF9, select_project_by_name); // eax name -> eax Project or 0
GUEST_FUNCTION(sub_00441CB2, accessory_c_is_active);  // eax object or 0 -> eax 1 or 0
GUEST_FUNCTION(sub_00441310, update_accessory_a);     // eax player
GUEST_FUNCTION(sub_004418D6, update_accessory_b);     // eax player
GUEST_FUNCTION(sub_00441D9E, update_accessory_c);     // eax player
