// What the world frame uses of the location entry, the actors and the items
// that are not built yet. Their placeholders are in
// pending_world_frame_callees.cpp.
#pragma once

#include "runtime/lifted.h"
#include "runtime/replacements.h"

#include "game/loading/items/items.h"

// enter_location and fog_update_hook are replaceable: callers enter through
// the table row's wrapper.
void sub_0041F9DB_body();
void sub_0041F9BA_body();
inline constexpr LiftedFn enter_location = &replaceable_wrapper<0x41F9DB, sub_0041F9DB_body>;
inline constexpr LiftedFn fog_update_hook = &replaceable_wrapper<0x41F9BA, sub_0041F9BA_body>;

GUEST_FUNCTION(sub_0041D47F, spin_special_nodes);
GUEST_FUNCTION(sub_0041E5AF, update_region_activation);  // eax object
