// Location entry and the scene set-up, the obstacle records of the region
// entries and rules, object copies, path tracking, and the ground records
// with their ground view (register calls unless said otherwise).
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"

// --- location entry ----------------------------------------------------------------------
// Both replaceable: the GPU path resets its per-scene state, then runs the
// body; the fog hook's body is empty.
inline constexpr uint32_t ENTER_LOCATION_VA = 0x41F9DB;
inline constexpr uint32_t FOG_UPDATE_HOOK_VA = 0x41F9BA;
void sub_0041F9DB_body();  // enter_location: every register but eax kept
void sub_0041F9BA_body();  // fog_update_hook: every register kept
inline constexpr LiftedFn enter_location = &replaceable_wrapper<ENTER_LOCATION_VA, sub_0041F9DB_body>;
inline constexpr LiftedFn fog_update_hook = &replaceable_wrapper<FOG_UPDATE_HOOK_VA, sub_0041F9BA_body>;
GUEST_FUNCTION(sub_0041F42E, setup_scene);  // every register but eax kept

inline constexpr GuestGlobal<uint32_t> actor_loading_enabled{0x49D9F0};            // comes with the image
// Copies of the view that nothing reads by address.
inline constexpr GuestGlobal<uint32_t> scene_view_width{0x5E545C};
inline constexpr GuestGlobal<uint32_t> scene_view_height{0x5E5464};
inline constexpr GuestGlobal<float> scene_view_scale{0x5E5460};
inline constexpr GuestGlobal<uint32_t> scene_player_object{0x5DF478};
// The fixed objects' names in the image.
inline constexpr uint32_t OBJECT0_NAME = 0x4C4754;
inline constexpr uint32_t ALTERNATE_PLAYER_NAME = 0x4C4755;
inline constexpr uint32_t PLAYER_NAME = 0x4C475D;
inline constexpr uint32_t LOCATION_OBJECT_VA = 0x4FBD48;  // object 2, the path points' origin

// --- region and rule obstacles -----------------------------------------------------------
GUEST_FUNCTION(sub_0041EE09, build_region_obstacles);
GUEST_FUNCTION(sub_0041F226, add_rule_obstacle);  // eax region entry
// The boxes' margins (f64s of the image), lower then upper.
inline constexpr uint32_t REGION_MARGIN_LOWER = 0x4C4734, REGION_MARGIN_UPPER = 0x4C473C;
inline constexpr uint32_t RULE_MARGIN_LOWER = 0x4C4744, RULE_MARGIN_UPPER = 0x4C474C;
inline constexpr uint32_t REGION_OBSTACLE_INDEX = 0xF8;  // i32: the entry's last record, -1 refused
inline constexpr uint32_t REGION_CURRENT_POINT = 0xE8;   // i32 of a followed path

// --- object copies and path tracking -----------------------------------------------------
GUEST_FUNCTION(sub_0041F7EC, spawn_object_copy);        // eax source -> eax copy or 0
GUEST_FUNCTION(sub_0041FEC4, clamp_symmetric);          // [4] f64 value, [12] f64 limit -> ST0; ret 16
GUEST_FUNCTION(sub_0041FF24, track_target_along_path);  // eax path entry, edx mover, ebx target
inline constexpr uint32_t COPY_OFFSET = 0x4C476C;       // f64 added to x and z

// --- ground records ----------------------------------------------------------------------
GUEST_FUNCTION(sub_0043E55C, setup_ground_records);
GUEST_FUNCTION(sub_0043E78A, ground_record_noop);
GUEST_FUNCTION(sub_0043E7AB, reset_ground_records);
GUEST_FUNCTION(sub_0043E895, attach_ground_record);   // eax object, dl kind
GUEST_FUNCTION(sub_0043E923, release_ground_record);  // eax object
GUEST_FUNCTION(sub_0043E9AA, update_ground_record);   // eax object
GUEST_FUNCTION(sub_0043EB14, visit_ground_items);     // eax object, edx record; edx not kept
GUEST_FUNCTION(sub_0043EB67, render_ground_view);     // eax object, edx record; edx not kept
GUEST_FUNCTION(sub_0043ECFD, store_ground_item);      // eax item (through node_for_each_item)
GUEST_FUNCTION(sub_0043ED74, ground_item_noop);       // eax item (through node_for_each_item)
GUEST_FUNCTION(sub_0043ED98, find_free_ground_record);  // -> eax 0..15, 16 none

// GroundRecord: 16 of 72 bytes.
inline constexpr uint32_t GROUND_RECORDS = 0x62B51C;
inline constexpr uint32_t GROUND_RECORD_COUNT = 16, GROUND_RECORD_SIZE = 72;
inline constexpr uint32_t GROUND_KIND = 0, GROUND_NODE_A = 4, GROUND_NODE_B = 8, GROUND_OBJECT_NODE = 12,
                          GROUND_ITEMS = 16;  // 6 x {i32, i32}
inline constexpr uint32_t GROUND_ITEM_SLOTS = 6;
inline constexpr uint32_t NO_GROUND_RECORD = 16;
inline constexpr uint32_t ground_record(uint32_t i) { return GROUND_RECORDS + GROUND_RECORD_SIZE * i; }
inline constexpr GuestGlobal<uint32_t> ground_record_count{0x62B99C};  // also the item pass's record
inline constexpr GuestGlobal<uint32_t> ground_material_a{0x62B9A0};
inline constexpr GuestGlobal<uint32_t> ground_view_camera{0x62B9A4};  // NodeHandle
inline constexpr GuestGlobal<uint32_t> ground_view_target{0x62B9A8};  // 128 x 256 x 16 bits
inline constexpr GuestGlobal<int32_t> ground_item_slot{0x4A3194};     // comes with the image
// Texts of the image.
inline constexpr uint32_t GROUND_FAILED_TEXT = 0x4C5644;
inline constexpr uint32_t GROUND_MODEL_A_NAME = 0x4C5674, GROUND_MODEL_B_NAME = 0x4C5687;
inline constexpr uint32_t GROUND_MATERIAL_A_NAME = 0x4C569B, GROUND_VIEW_MATERIAL_NAME = 0x4C56A1;
// The ground view: 128 x 256, focal length 800; the screen view after it 407.
inline constexpr uint32_t GROUND_VIEW_WIDTH = 128, GROUND_VIEW_HEIGHT = 256;
inline constexpr uint32_t GROUND_VIEW_FOCAL = 800, SCREEN_VIEW_FOCAL = 407;
