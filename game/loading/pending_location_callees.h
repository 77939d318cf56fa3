// What the location entry calls of groups that are not built yet: object
// creation and the level actors, the items and special objects, the
// accessories and the per-object data area, the location cache. Their
// placeholders are in the pending_*.cpp files beside this header; each
// declaration moves to its own group's header when that group is built.
#pragma once

#include "runtime/lifted.h"
#include "runtime/replacements.h"

// Object creation and the level actors.
GUEST_FUNCTION(sub_0041CB77, reset_object);             // eax object
GUEST_FUNCTION(sub_0041CA7D, clear_all_objects);
GUEST_FUNCTION(sub_0041D624, create_object);            // eax name, edx flag word -> eax object or 0
GUEST_FUNCTION(sub_0041DEB8, load_level_actors);        // eax actor entry -> eax object or 0
void sub_0041D2CF_body();  // tag_special_nodes: eax object
inline constexpr LiftedFn tag_special_nodes = &replaceable_wrapper<0x41D2CF, sub_0041D2CF_body>;
inline constexpr GuestGlobal<uint32_t> special_node{0x5E5458};         // NodeHandle
inline constexpr GuestGlobal<uint32_t> special_node_second{0x5E5454};  // NodeHandle

// Items, the special object and the prefixed object.
GUEST_FUNCTION(sub_0042C414, load_item_models);
GUEST_FUNCTION(sub_0042C936, create_special_object);  // eax source object
GUEST_FUNCTION(sub_0042CD33, find_prefixed_object);
inline constexpr GuestGlobal<float> prefixed_object_meter{0x6159B4};
inline constexpr GuestGlobal<uint32_t> prefixed_object{0x6159B8};  // GameObject, 0 = none

// The accessories and the per-object data area.
GUEST_FUNCTION(sub_0043EFA6, reset_object_data_area);
GUEST_FUNCTION(sub_00440F15, load_accessory_a);  // eax player
GUEST_FUNCTION(sub_00441506, load_accessory_b);  // eax player
GUEST_FUNCTION(sub_00441A96, load_accessory_c);  // eax player

// The location cache.
GUEST_FUNCTION(sub_00427D64, prepare_location_files);
