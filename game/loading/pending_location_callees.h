// What the location entry calls of groups that are not built yet: object
// creation and the level actors, the accessories and the per-object data
// area, the location cache. Their placeholders are in the pending_*.cpp
// files beside this header; each declaration moves to its own group's
// header when that group is built.
#pragma once

#include "game/loading/pending_objects.h"
#include "runtime/lifted.h"
#include "runtime/replacements.h"

// Object creation and the level actors (reset_object: pending_objects.h).
GUEST_FUNCTION(sub_0041CA7D, clear_all_objects);
GUEST_FUNCTION(sub_0041D624, create_object);            // eax name, edx flag word -> eax object or 0
GUEST_FUNCTION(sub_0041DEB8, load_level_actors);        // eax actor entry -> eax object or 0
void sub_0041D2CF_body();  // tag_special_nodes: eax object
inline constexpr LiftedFn tag_special_nodes = &replaceable_wrapper<0x41D2CF, sub_0041D2CF_body>;
inline constexpr GuestGlobal<uint32_t> special_node{0x5E5458};         // NodeHandle
inline constexpr GuestGlobal<uint32_t> special_node_second{0x5E5454};  // NodeHandle

// The accessories and the per-object data area.
GUEST_FUNCTION(sub_0043EFA6, reset_object_data_area);
GUEST_FUNCTION(sub_00440F15, load_accessory_a);  // eax player
GUEST_FUNCTION(sub_00441506, load_accessory_b);  // eax player
GUEST_FUNCTION(sub_00441A96, load_accessory_c);  // eax player

// The location cache.
GUEST_FUNCTION(sub_00427D64, prepare_location_files);
