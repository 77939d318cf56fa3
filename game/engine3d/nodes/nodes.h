// The 3D library, view set-up and the scene node API.
// Thread-safety: the game's guest thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"
#include "game/engine3d/scene_arena/scene_arena.h"

// --- the CameraBlock: 76 bytes that the GPU path and the scene capture copy
// whole, comparing the surface size with their targets ---------------------
inline constexpr uint32_t CAMERA_BLOCK = 0x661E90;
inline constexpr uint32_t CAMERA_BLOCK_SIZE = 76;
inline constexpr GuestGlobal<float> view_aspect{0x661EA0};
inline constexpr GuestGlobal<int32_t> view_bytes_per_pixel_copy{0x661EA4};
inline constexpr GuestGlobal<int32_t> view_origin_y{0x661EA8};
inline constexpr GuestGlobal<int32_t> view_origin_x{0x661EAC};
inline constexpr GuestGlobal<int32_t> view_far{0x661EB0};
inline constexpr GuestGlobal<int32_t> view_last_column{0x661EB4};
inline constexpr GuestGlobal<int32_t> view_last_row{0x661EB8};
inline constexpr GuestGlobal<int32_t> view_height{0x661EC0};
inline constexpr GuestGlobal<int32_t> view_bytes_per_pixel{0x661EC4};
inline constexpr GuestGlobal<int32_t> view_origin_y_copy{0x661ED0};
inline constexpr GuestGlobal<int32_t> view_origin_x_copy{0x661ED4};
inline constexpr GuestGlobal<int32_t> view_width{0x661ED8};
static_assert(0x661ED8 + 4 == CAMERA_BLOCK + CAMERA_BLOCK_SIZE);

// --- the frustum block: four Q15 side normals and two extent factors ---------
inline constexpr uint32_t FRUSTUM_PLANES = 0x661E54;  // 60 bytes
inline constexpr uint32_t FRUSTUM_PLANE_POS_X = 0x661E54;
inline constexpr GuestGlobal<int32_t> frustum_slope_y{0x661E60};
inline constexpr GuestGlobal<int32_t> frustum_slope_x{0x661E64};
inline constexpr uint32_t FRUSTUM_PLANE_NEG_X = 0x661E68;
inline constexpr uint32_t FRUSTUM_PLANE_POS_Y = 0x661E74;
inline constexpr GuestGlobal<int32_t> view_row_bytes{0x661E80};
inline constexpr uint32_t FRUSTUM_PLANE_NEG_Y = 0x661E84;

// --- whether the surface's rows are stored bottom-up (the row renderers'
// start and step, view_top_row_offset and view_row_pitch, are below) --------
inline constexpr GuestGlobal<int32_t> render_flip_rows{0x4AC748};

// --- constants of the image --------------------------------------------------
inline constexpr GuestGlobal<double> viewport_height_factor{0x4C5FE0};
inline constexpr GuestGlobal<double> viewport_width_factor{0x4C5FE8};
inline constexpr GuestGlobal<float> frustum_focal_factor{0x4C5FF0};
inline constexpr GuestGlobal<double> window_height_factor{0x4C5FF8};
inline constexpr GuestGlobal<double> window_width_factor{0x4C6000};
inline constexpr GuestGlobal<double> fov_angle_factor_a{0x4C6008};
inline constexpr GuestGlobal<double> fov_angle_factor_b{0x4C6010};
inline constexpr GuestGlobal<double> fov_focal_factor{0x4C6018};
inline constexpr GuestGlobal<double> mirror_point_scale{0x4C6020};
inline constexpr GuestGlobal<double> mirror_orientation_scale{0x4C6028};
inline constexpr uint32_t LOADED_FILE_FORMAT = 0x4C6030;  // printf, five u32
inline constexpr uint32_t UNLOAD_TYPE_TABLE = 0x456F50;   // six code addresses, types 1..6
inline constexpr uint32_t SCALE_TYPE_TABLE = 0x457068;    // six code addresses, types 1..6
inline constexpr GuestGlobal<uint32_t> default_node{0x4AA5F0};

inline constexpr int32_t DEFAULT_NEAR = 128;
inline constexpr int32_t DEFAULT_FAR = 65000;
inline constexpr uint32_t MODEL_SIGNATURE = 0x43443346;  // "F3DC"
inline constexpr uint32_t MODEL_VERSION = 450;

// --- more of SceneNode ----------------------------------------------------------
inline constexpr uint32_t NODE_NAME_SIZE = 12;
inline constexpr uint32_t NODE_BOUND_RADIUS = 0xB0;
inline constexpr uint32_t NODE_BOUND_CENTRE = 0xB4;
inline constexpr uint32_t NODE_LIGHT_COUNT = 0xC4;
inline constexpr uint32_t NODE_LIGHTS = 0xC8;  // eight light indices
inline constexpr uint32_t NODE_LIGHT_LEVELS = 0xD0;
inline constexpr uint32_t LIGHT_LEVELS_MASK = 0x1F1F;  // two 5-bit levels
inline constexpr uint32_t VERTEX_POSITION = 4;  // three i32 in a 40-byte vertex
// The flag bits, as the node calls test them: a byte of the word each.
inline constexpr uint32_t NODE_FLAGS_LOW = NODE_FLAGS;       // bits 0..7
inline constexpr uint32_t NODE_FLAGS_HIGH = NODE_FLAGS + 1;  // bits 8..15
inline constexpr uint8_t FLAG_HIDDEN = 0x01;
inline constexpr uint8_t FLAG_NOT_DRAWN = 0x04;
inline constexpr uint8_t FLAG_NO_FAR_CLIP = 0x80;
inline constexpr uint8_t HIGH_FLAG_CAMERA = 0x04;
inline constexpr uint8_t HIGH_FLAG_ENVIRONMENT_MAPPED = 0x08;
inline constexpr uint8_t HIGH_FLAG_FACE_BLOCKS_A_NOT_DRAWN = 0x10;
// Animation tracks: position keys of 16 or 48 bytes.
inline constexpr uint32_t KEY_X = 4, KEY_Y = 8, KEY_Z = 12;

// --- the routines ----------------------------------------------------------------
// View set-up: eax, edx, ebx, ecx, then stack; no stack check.
GUEST_FUNCTION(sub_004569CC, set_viewport_size);    // eax width, edx height -> eax 0
GUEST_FUNCTION(sub_00456A48, set_view_aspect);      // [esp+4] f32; ret 4
GUEST_FUNCTION(sub_00456A58, set_view_window);      // eax w, edx h, ebx x0, ecx y0, [esp+4] focal; ret 4
GUEST_FUNCTION(sub_00456B94, set_field_of_view);    // eax w, edx h, ebx x0, ecx y0, [esp+4] f32 angle; ret 4
GUEST_FUNCTION(sub_00456CC4, set_near_distance);    // eax -> eax view_height << 15
GUEST_FUNCTION(sub_00456CCC, set_far_distance);     // eax -> eax view_height << 15
GUEST_FUNCTION(sub_00456CD4, recompute_frustum);    // -> eax view_height << 15
GUEST_FUNCTION(sub_00456E0C, check_model_signature);  // eax signature, edx version -> eax 0 / -1
// Node calls: eax = NodeHandle; -1 for a handle that names no node.
GUEST_FUNCTION(sub_00456E88, clone_model);          // -> eax new base handle / -1
GUEST_FUNCTION(sub_00456F68, unload_model);         // -> eax 0 / -1
GUEST_FUNCTION(sub_00457080, scale_model);          // [esp+4..] sx, sy, sz f32; ret 12
GUEST_FUNCTION(sub_00457328, node_attach);          // eax child, edx parent -> edx child node
GUEST_FUNCTION(sub_00457358, node_detach);
GUEST_FUNCTION(sub_004573D4, file_set_light_levels);  // edx levels
GUEST_FUNCTION(sub_0045741C, node_hide);
GUEST_FUNCTION(sub_00457434, node_show);
GUEST_FUNCTION(sub_0045744C, node_disable_draw);
GUEST_FUNCTION(sub_00457468, node_enable_draw);
GUEST_FUNCTION(sub_00457484, node_disable_far_clip);
GUEST_FUNCTION(sub_0045749C, node_enable_far_clip);
GUEST_FUNCTION(sub_004574A5, handle_fail);          // tail-jump target: eax = -1, ret
GUEST_FUNCTION(sub_004574B4, node_set_environment_mapped);       // edx on
GUEST_FUNCTION(sub_004574D0, node_set_face_blocks_a_not_drawn);  // edx on
GUEST_FUNCTION(sub_004574EC, tree_rename_material);      // edx old name, ebx new name
GUEST_FUNCTION(sub_004575D4, tree_replace_block_value);  // edx old kind, ebx new kind
GUEST_FUNCTION(sub_00457688, tree_set_block_value);      // edx kind
GUEST_FUNCTION(sub_0045774C, file_rename_material);      // edx old name, ebx new name
GUEST_FUNCTION(sub_004577CC, file_replace_block_value);  // edx old kind, ebx new kind
GUEST_FUNCTION(sub_00457844, node_or_default);      // -> eax node or default_node
GUEST_FUNCTION(sub_00457854, file_node_count);      // -> eax count / -1
GUEST_FUNCTION(sub_00457884, file_base_handle);     // -> eax slot << 16
GUEST_FUNCTION(sub_00457898, node_parent_handle);   // -> eax handle / -1
GUEST_FUNCTION(sub_00457900, node_first_child_handle);
GUEST_FUNCTION(sub_00457968, node_next_sibling_handle);
GUEST_FUNCTION(sub_004579D0, node_get_orientation);  // edx Mat3
GUEST_FUNCTION(sub_00457A04, node_get_position);     // edx Vec3
GUEST_FUNCTION(sub_00457A38, node_set_orientation);  // edx Mat3
GUEST_FUNCTION(sub_00457AA0, node_set_position);     // edx Vec3
GUEST_FUNCTION(sub_00457AFC, node_get_world_orientation);  // edx Mat3
GUEST_FUNCTION(sub_00457B20, node_get_world_position);     // edx Vec3
GUEST_FUNCTION(sub_00457B44, node_set_world_orientation);  // edx Mat3, camera frame
GUEST_FUNCTION(sub_00457B94, node_set_world_position);     // edx Vec3, camera frame
GUEST_FUNCTION(sub_00457BF8, node_orientation_via_root);   // edx Mat3 out
GUEST_FUNCTION(sub_00457C3C, node_position_via_root);      // edx Vec3 out
GUEST_FUNCTION(sub_00457C90, node_orientation_via);  // eax reference, edx node, ebx Mat3 out
GUEST_FUNCTION(sub_00457CD0, node_position_via);     // eax reference, edx node, ebx Vec3 out
GUEST_FUNCTION(sub_00457D24, node_mirror_point);        // edx Vec3, ebx Vec3 out
GUEST_FUNCTION(sub_00457E10, node_mirror_orientation);  // edx Mat3, ebx Mat3 out
GUEST_FUNCTION(sub_004580D8, node_set_vertex);     // edx index, ebx Vec3
GUEST_FUNCTION(sub_00458110, node_get_vertex);     // edx index, ebx Vec3 out
GUEST_FUNCTION(sub_00458148, node_vertex_count);   // -> eax count / -1
GUEST_FUNCTION(sub_0045815C, node_set_vertices);   // edx Vec3 array
GUEST_FUNCTION(sub_004581AC, node_get_vertices);   // edx Vec3 array out
GUEST_FUNCTION(sub_004581FC, node_get_bounds);     // edx Vec3 out, ebx i32 out
GUEST_FUNCTION(sub_00458230, node_copy_from);      // eax destination, edx source, ebx flags
GUEST_FUNCTION(sub_00458384, print_loaded_files);
