// What the world frame uses of the location entry and the items that is not
// built yet. Their placeholders are in
// pending_world_frame_callees.cpp.
#pragma once

#include "runtime/lifted.h"
#include "runtime/replacements.h"

#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"

// enter_location and fog_update_hook are replaceable: callers enter through
// the table row's wrapper.
void sub_0041F9DB_body();
void sub_0041F9BA_body();
inline constexpr LiftedFn enter_location = &replaceable_wrapper<0x41F9DB, sub_0041F9DB_body>;
inline constexpr LiftedFn fog_update_hook = &replaceable_wrapper<0x41F9BA, sub_0041F9BA_body>;
