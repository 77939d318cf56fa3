// The 2D drawing group's background buffer, object lists, place snapshots,
// debug drawing, surround tint and file loader.
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"

// Register calls: arguments eax, edx, ebx, ecx; result eax.
GUEST_FUNCTION(sub_0041C666, load_resource_data);  // eax name, edx destination, ebx limit -> eax
// The bytes the last load_resource_data placed at its destination: its
// result on the archive routes, 8 fewer (the dropped header) or what the
// read gave on the whole-file route. Host bookkeeping for the 3D loader's
// link trial, which must not take the 8 bytes behind a whole file as the
// file's; a stand-in loader that notes nothing leaves RESOURCE_PLACED_UNKNOWN.
inline constexpr uint32_t RESOURCE_PLACED_UNKNOWN = 0xFFFFFFFF;
extern uint32_t resource_bytes_placed;
// The span rasterizer's white pixel (lifted with the small spans).
GUEST_FUNCTION(sub_00404091, plot_white_pixel);  // [esp+4] x, y, -, target (caller removes)
GUEST_FUNCTION(sub_0041AD8C, collect_live_objects);
GUEST_FUNCTION(sub_0041AE72, clear_place_snapshots);
GUEST_FUNCTION(sub_0041AEC0, save_place_snapshot);
GUEST_FUNCTION(sub_0041B159, has_place_snapshot);  // eax name -> eax 1 or 0
GUEST_FUNCTION(sub_0041B208, restore_place_snapshot);
GUEST_FUNCTION(sub_0041B620, restore_place_snapshot_b);
GUEST_FUNCTION(sub_0041B987, draw_object_marker);
GUEST_FUNCTION(sub_0041B9D5, draw_locked_line);  // eax x0, edx y0, ebx x1, ecx y1, [esp+4] colour; ret 4
GUEST_FUNCTION(sub_0041BA2A, project_point_640x400);  // eax T, edx M, ebx P, ecx &x, [esp+4] &y; ret 4 -> eax 1/0
GUEST_FUNCTION(sub_0041BACB, draw_box_outline);    // eax min, edx max
GUEST_FUNCTION(sub_0041BE45, camera_point_ahead);  // -> eax z
GUEST_FUNCTION(sub_0041BED6, draw_box_outline_b);  // eax points, edx last index
GUEST_FUNCTION(sub_0041C039, rgb565_to_rgb888);    // eax &colour -> eax
GUEST_FUNCTION(sub_0041C0A6, sample_surround_tint);  // eax object

// The eight background-buffer routines are replaceable: the GPU path takes
// over the dimming and the release, and reads the buffer pointers.
void sub_00417E18_body();  // alloc_background_buffer -> eax 1 or 0
void sub_00417E7E_body();  // free_background_buffer
void sub_00417EB9_body();  // redirect_to_background
void sub_00417EEE_body();  // restore_draw_target
void sub_00417F19_body();  // save_last_frame_to_background
void sub_00417F80_body();  // save_target_to_background
void sub_00417FE7_body();  // restore_background
void sub_00418060_body();  // dim_background_buffer: eax level
inline constexpr LiftedFn alloc_background_buffer = &replaceable_wrapper<0x417E18, sub_00417E18_body>;
inline constexpr LiftedFn free_background_buffer = &replaceable_wrapper<0x417E7E, sub_00417E7E_body>;
inline constexpr LiftedFn redirect_to_background = &replaceable_wrapper<0x417EB9, sub_00417EB9_body>;
inline constexpr LiftedFn restore_draw_target = &replaceable_wrapper<0x417EEE, sub_00417EEE_body>;
inline constexpr LiftedFn save_last_frame_to_background = &replaceable_wrapper<0x417F19, sub_00417F19_body>;
inline constexpr LiftedFn save_target_to_background = &replaceable_wrapper<0x417F80, sub_00417F80_body>;
inline constexpr LiftedFn restore_background = &replaceable_wrapper<0x417FE7, sub_00417FE7_body>;
inline constexpr LiftedFn dim_background_buffer = &replaceable_wrapper<0x418060, sub_00418060_body>;

// The background buffer's four pointers (host code of the GPU path reads
// background_buffer and background_allocation).
inline constexpr GuestGlobal<uint32_t> saved_draw_target{0x5E108C};
inline constexpr GuestGlobal<uint32_t> background_buffer{0x5E1090};
inline constexpr GuestGlobal<uint32_t> background_allocation{0x5E1094};
inline constexpr GuestGlobal<uint32_t> background_cursor{0x5E1098};
// The menu layout (odd addresses), read by the level-3 dim.
inline constexpr GuestGlobal<uint32_t> layout_width{0x4A2F11};
inline constexpr GuestGlobal<uint32_t> layout_height{0x4A2F15};
inline constexpr GuestGlobal<uint32_t> ui_scale_x{0x4A2F19};
inline constexpr GuestGlobal<uint32_t> ui_scale_y{0x4A2F1D};

// The game objects, the effect slots and the two lists of those in use.
inline constexpr uint32_t GAME_OBJECTS = 0x4FB7A8;  // 32 x 720 bytes
inline constexpr uint32_t EFFECT_SLOTS = 0x630DB8;  // 16 x 720 bytes
inline constexpr uint32_t GAME_OBJECT_SIZE = 0x2D0;
inline constexpr uint32_t ACTIVE_OBJECT_LIST = 0x4FB728;  // 32 pointers
inline constexpr uint32_t LIVE_OBJECT_LIST = 0x5E2A48;    // 48 pointers
inline constexpr GuestGlobal<uint32_t> active_object_count{0x5011A8};
inline constexpr GuestGlobal<uint32_t> live_object_count{0x5E5484};
inline constexpr uint32_t GO_X = 0x00, GO_Y = 0x08, GO_Z = 0x10, GO_NODE = 0x74,
                          GO_FLAGS = 0xA8, GO_TINT_RED = 0x98, GO_TINT_GREEN = 0x9C,
                          GO_TINT_BLUE = 0xA0, GO_SURROUND = 0xA4, GO_SIZE = 0x10C;
inline constexpr uint32_t GO_IN_USE = 0x1, GO_NODE_HIDDEN = 0x4000000;
inline constexpr uint32_t REFERENCE_OBJECT = GAME_OBJECTS + 2 * GAME_OBJECT_SIZE;  // the editor's origin

// The place snapshot ring: eight records, each 32 entries and a name; its
// memory image opens every save file, padding and all.
inline constexpr uint32_t PLACE_SNAPSHOTS = 0x5E2B08;
inline constexpr uint32_t SNAPSHOT_SIZE = 0x510, SNAPSHOT_NAME = 0x500, SNAPSHOT_NAME_SIZE = 16;
inline constexpr uint32_t SNAPSHOT_ENTRY_SIZE = 40;
inline constexpr uint32_t ENTRY_X = 0x00, ENTRY_Y = 0x08, ENTRY_Z = 0x10, ENTRY_HEALTH = 0x18,
                          ENTRY_ENERGY = 0x1C, ENTRY_YAW = 0x20;
inline constexpr GuestGlobal<uint32_t> place_snapshot_index{0x49DA84};
inline constexpr GuestGlobal<uint32_t> skip_next_place_snapshot{0x49DA88};
inline constexpr GuestGlobal<uint32_t> previous_project_selected{0x4A4804};
// Project fields the ring uses.
inline constexpr uint32_t PROJECT_START_X = 0xB4, PROJECT_START_YAW = 0x10C, PROJECT_SWITCH_KIND = 0x1F8,
                          PROJECT_ACTORS = 0x600, PROJECT_ACTOR_SIZE = 0xC0, ACTOR_HEALTH = 0x2C,
                          ACTOR_ENERGY = 0x30, PROJECT_REGIONS = 0x1200, PROJECT_REGION_SIZE = 0x100,
                          REGION_POINTS = 0x24, REGION_LAST_POINT = 0xE4, REGION_IN_USE = 0xEC,
                          REGION_TYPE = 0xF0;
inline constexpr uint32_t PROJECT_TINT_SWITCH_A = 0xC8, PROJECT_TINT_SWITCH_B = 0x1E8;

// The developer overlay's marker and the surround tint's inputs.
inline constexpr GuestGlobal<uint32_t> marker_colour{0x661E28};
inline constexpr GuestGlobal<uint32_t> marker_y{0x661E34};
inline constexpr GuestGlobal<uint32_t> marker_x{0x661E38};
inline constexpr GuestGlobal<uint32_t> draw_target_selector{0x5E54A8};
inline constexpr GuestGlobal<uint32_t> colour_offset_red{0x62630C};
inline constexpr GuestGlobal<uint32_t> colour_offset_green{0x626308};
inline constexpr GuestGlobal<uint32_t> colour_offset_blue{0x626304};

// The loader's inputs.
inline constexpr GuestGlobal<uint32_t> stream_loading_enabled{0x49DA5C};
inline constexpr GuestGlobal<uint32_t> collision_mesh_loaded{0x49D2E8};
inline constexpr uint32_t EXT_MAIN = 0x4C44BC, EXT_PACKED = 0x4C44C1, EXT_ENTRY = 0x4C44C6,
                          EXT_NAMED = 0x4C44CB, DATA_PATH_SUFFIX = 0x4C44D0, DATA_PATH_FORMAT = 0x4C44D4;
