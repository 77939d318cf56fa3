// The 3D library: the records, globals and routines that its units share.
//
// Everything here runs on the game's thread: the maths scratch
// (`quat_products`) and the tables are shared without a lock.
#pragma once

#include <cstdint>

#include "game/crt/crt.h"
#include "runtime/lifted.h"

// ============================================================================
// Fixed-point maths: Q15 vectors, 3x3 matrices, trig tables, quaternions
// ============================================================================
//
// Vec3: three i32 at +0, +4, +8. Mat3: nine i32, Q15 (0x8000 = 1.0), row by
// row, element [r][c] at 12r + 4c; matrices act on column vectors. Quat: four
// i32 Q15, x, y, z, w. Angle: 4096ths of a turn. Integer work wraps in 32 bits.

inline constexpr uint32_t VEC3_SIZE = 12;
inline constexpr uint32_t MAT3_SIZE = 36;
inline constexpr uint32_t MAT3_ROW = 12;
inline constexpr uint32_t QUAT_SIZE = 16;
inline constexpr uint32_t QUAT_W = 12;
inline constexpr int32_t Q15_ONE = 0x8000;

// --- trig tables: 4096 i32 each, back to back -------------------------------
inline constexpr uint32_t TRIG_ENTRIES = 4096;
inline constexpr uint32_t ANGLE_MASK = 0xFFF;
inline constexpr uint32_t ACOS_TABLE = 0x661FF0;  // Angle of the cosine (i - 2048) x acos_step
inline constexpr uint32_t COS_TABLE = 0x665FF0;   // Q15 by Angle
inline constexpr uint32_t SIN_TABLE = 0x669FF0;   // Q15 by Angle
// The nine raw products of the last quaternion_to_matrix, behind sin_table.
inline constexpr uint32_t QUAT_PRODUCTS = 0x66DFF0;
inline constexpr uint32_t QP_XX = 0x00, QP_YY = 0x04, QP_ZZ = 0x08, QP_XY = 0x0C, QP_XZ = 0x10;
inline constexpr uint32_t QP_WX = 0x14, QP_YZ = 0x18, QP_WY = 0x1C, QP_WZ = 0x20;

// --- the view, written by the view set-up ------------------------------------
inline constexpr GuestGlobal<float> view_focal_y{0x661E90};
inline constexpr GuestGlobal<float> view_focal_x{0x661E94};
inline constexpr GuestGlobal<int32_t> view_centre_y{0x661E98};
inline constexpr GuestGlobal<int32_t> view_centre_x{0x661E9C};

// --- constants of the image, read where they are used ------------------------
inline constexpr GuestGlobal<double> trig_scale{0x4C6074};
inline constexpr GuestGlobal<float> acos_step{0x4C607C};
inline constexpr GuestGlobal<double> acos_scale_a{0x4C6084};
inline constexpr GuestGlobal<double> acos_scale_b{0x4C608C};
inline constexpr GuestGlobal<double> trig_step{0x4C6094};
inline constexpr GuestGlobal<float> direction_in_scale{0x4C609C};
inline constexpr GuestGlobal<float> direction_out_scale{0x4C60A0};
inline constexpr GuestGlobal<float> direction_b_in_scale{0x4C60A4};
inline constexpr GuestGlobal<float> direction_b_out_scale{0x4C60A8};
inline constexpr GuestGlobal<float> guarded_in_scale{0x4C60AC};
inline constexpr GuestGlobal<double> guarded_y_limit{0x4C60B4};
inline constexpr GuestGlobal<float> guarded_out_scale{0x4C60BC};
inline constexpr GuestGlobal<double> normalize_exponent{0x4C60C4};
inline constexpr uint32_t MATRIX_ROW_FORMAT = 0x4C60CC;   // printf, three i32
inline constexpr uint32_t VECTOR_ELEMENT_FORMAT = 0x4C60DC;  // printf, one i32
inline constexpr GuestGlobal<double> quat_radicand_scale{0x4C60E4};  // K1
inline constexpr GuestGlobal<double> quat_root_scale{0x4C60EC};      // K2
inline constexpr GuestGlobal<double> quat_main_scale{0x4C60F4};      // K3
inline constexpr GuestGlobal<float> slerp_dot_scale{0x4C60FC};
inline constexpr GuestGlobal<float> slerp_index_scale{0x4C6100};
// The next axis of x, y, z: three i32.
inline constexpr uint32_t QUAT_NEXT_AXIS = 0x4AA750;

// --- routines ----------------------------------------------------------------
// Register call: eax, edx, ebx, ecx; plain ret; no stack check.
GUEST_FUNCTION(sub_0045B040, build_trig_tables);      // -> eax last acos entry
GUEST_FUNCTION(sub_0045B0FC, table_sin);              // eax angle -> eax
GUEST_FUNCTION(sub_0045B124, table_cos);              // eax angle -> eax
GUEST_FUNCTION(sub_0045B14C, table_acos);             // eax index -> eax
GUEST_FUNCTION(sub_0045B154, matrix_identity);        // eax Mat3
GUEST_FUNCTION(sub_0045B194, euler_to_matrix);        // eax a, edx b, ebx c, ecx out
GUEST_FUNCTION(sub_0045B2D0, matrix_from_direction);  // eax dir, edx roll, ebx out
GUEST_FUNCTION(sub_0045B3EC, matrix_from_direction_b);
GUEST_FUNCTION(sub_0045B508, matrix_from_direction_guarded);
GUEST_FUNCTION(sub_0045B6C8, matrix_from_axis_angle);  // eax axis, edx angle, ebx out
GUEST_FUNCTION(sub_0045B86C, matrix_product);          // eax A, edx B, ebx out = A x B
GUEST_FUNCTION(sub_0045B8E0, matrix_transpose);        // eax source, edx destination
GUEST_FUNCTION(sub_0045B928, matrix_transform_vector);  // eax M, edx V, ebx out = M x V
GUEST_FUNCTION(sub_0045B968, vector_add);              // eax a, edx b, ebx out
GUEST_FUNCTION(sub_0045B98C, vector_sub);              // eax a, edx b, ebx out
GUEST_FUNCTION(sub_0045B9B0, vector_negate);           // eax a, edx out
GUEST_FUNCTION(sub_0045B9CC, vector_cross);            // eax a, edx b, ebx out
GUEST_FUNCTION(sub_0045BA10, vector_dot);              // eax a, edx b -> eax
GUEST_FUNCTION(sub_0045BA38, vector_length);           // eax v -> eax
GUEST_FUNCTION(sub_0045BA70, vector_normalize);        // eax v, edx out
GUEST_FUNCTION(sub_0045BAF8, vector_lerp);             // eax out, edx a, ebx b, ecx t
GUEST_FUNCTION(sub_0045BB48, project_point);           // eax Vec3, edx &x, ebx &y
GUEST_FUNCTION(sub_0045BB84, vector_copy);             // eax destination, edx source
GUEST_FUNCTION(sub_0045BB98, matrix_copy);             // eax destination, edx source
GUEST_FUNCTION(sub_0045BBB8, quat_copy);               // eax destination, edx source
GUEST_FUNCTION(sub_0045BBD4, print_matrix);            // eax Mat3
GUEST_FUNCTION(sub_0045BC04, print_vector);            // eax Vec3
GUEST_FUNCTION(sub_0045BC28, quaternion_to_matrix);    // eax Quat, edx out
GUEST_FUNCTION(sub_0045BD30, quaternion_from_matrix);  // eax Mat3, edx out
GUEST_FUNCTION(sub_0045BF68, quaternion_slerp);        // eax A, edx B, ebx t, ecx out
GUEST_FUNCTION(sub_0045C150, unproject_point);         // eax dx, edx dy, ebx y, ecx out

// ============================================================================
// Model animation: vertex poses, keyframe tracks, the two pose drivers
// ============================================================================
//
// A model (a loaded node tree) is posed from an animation file: one NodeTrack
// per node, in node order, each with rotation keys and position keys that
// ascend in time. A FrameHandle is slot << 16 | time, split by a signed
// division by 0x10000. The pose flags' bit 0 leaves orientations alone, bit 1
// positions. Weights are 256ths. All of it runs on the game's thread only:
// quaternion_to_matrix's `quat_products` scratch is shared.

// --- the scene arena's names that the animation reads ---------------------------
// (the arena's unit declares the same names; these follow it exactly)
inline constexpr GuestGlobal<uint32_t> scene_arena_base{0x661EE0};     // the file-slot table
inline constexpr GuestGlobal<uint32_t> file_slot_capacity{0x4AA5F4};  // i32
inline constexpr uint32_t SLOT_FREE = 0xFFFFFFFF;
inline constexpr uint32_t FILE_BODY = 0x14;   // a model's node count, a table's count
inline constexpr uint32_t FILE_TABLE = 0x18;  // node, record or track pointers
inline constexpr uint32_t NODE_POSITION = 0x1C;
inline constexpr uint32_t NODE_ORIENTATION = 0x28;  // Q15 3 x 3
inline constexpr uint32_t NODE_VERTEX_COUNT = 0x7C;
inline constexpr uint32_t NODE_VERTICES = 0x80;
inline constexpr uint32_t VERTEX_SIZE = 40;
inline constexpr uint32_t TRACK_ROTATION_KEYS = 0x0C;
inline constexpr uint32_t TRACK_POSITION_KEYS = 0x10;
GUEST_FUNCTION(sub_00455358, node_from_handle);  // eax handle -> eax node or 0
GUEST_FUNCTION(sub_004553C8, node_at_handle);    // eax handle -> eax node
GUEST_FUNCTION(sub_004553F8, node_at_handle_b);  // eax handle -> eax node

// --- NodeTrack and its keys -------------------------------------------------------
inline constexpr uint32_t TRACK_ROTATION_COUNT = 0x04;  // i32
inline constexpr uint32_t TRACK_POSITION_COUNT = 0x08;  // i32
inline constexpr uint32_t KEY_TIME = 0x00;              // i32, every key
inline constexpr uint32_t KEY_VALUE = 0x04;             // Quat or Vec3, every key
// The compact keys of animate_model_a's files.
inline constexpr uint32_t COMPACT_ROTATION_KEY_SIZE = 20;
inline constexpr uint32_t COMPACT_POSITION_KEY_SIZE = 16;
// RotationKey, 60 bytes.
inline constexpr uint32_t ROTATION_KEY_SIZE = 60;
inline constexpr uint32_t RKEY_EASE_TO_NEXT = 0x14;    // f32, read of the lower key
inline constexpr uint32_t RKEY_EASE_FROM_PREV = 0x18;  // f32, read of the upper key
inline constexpr uint32_t RKEY_OUT_CONTROL = 0x1C;     // Quat, lower key
inline constexpr uint32_t RKEY_IN_CONTROL = 0x2C;      // Quat, upper key
// PositionKey, 48 bytes.
inline constexpr uint32_t POSITION_KEY_SIZE = 48;
inline constexpr uint32_t PKEY_EASE_TO_NEXT = 0x10;
inline constexpr uint32_t PKEY_EASE_FROM_PREV = 0x14;
inline constexpr uint32_t PKEY_IN_TANGENT = 0x18;   // Vec3, upper key
inline constexpr uint32_t PKEY_OUT_TANGENT = 0x24;  // Vec3, lower key

inline constexpr uint8_t POSE_KEEP_ORIENTATION = 0x01;
inline constexpr uint8_t POSE_KEEP_POSITION = 0x02;
inline constexpr uint8_t POSE_LINEAR = 0x40;   // animate_model_b, with 0x80 clear
inline constexpr uint8_t POSE_STEPPED = 0x80;  // with 0x40

// --- constants of the image ---------------------------------------------------------
inline constexpr GuestGlobal<float> key_fraction_scale{0x4C6054};  // 256ths of a key interval
inline constexpr GuestGlobal<float> frame_blend_scale{0x4C6058};   // animate_model_a's blended time
inline constexpr GuestGlobal<double> ease_share_total{0x4C605C};   // ease_fraction's K
inline constexpr GuestGlobal<float> ease_middle_scale{0x4C6064};   // ease_fraction's C
inline constexpr GuestGlobal<float> spline_weight_scale{0x4C6068};
inline constexpr GuestGlobal<float> linear_weight_scale{0x4C606C};
inline constexpr GuestGlobal<float> frame_time_scale{0x4C6070};  // animate_model_b's blended time
inline constexpr uint32_t CURVE_BASIS = 0x4AA710;  // 4 x 4 f32, row-major

// --- the routines ---------------------------------------------------------------------
GUEST_FUNCTION(sub_00459460, node_blend_poses);       // eax node, edx pose A, ebx pose B, ecx t, [4] flags
GUEST_FUNCTION(sub_00459670, node_blend_toward);      // eax node, edx pose, ebx t, ecx flags
GUEST_FUNCTION(sub_00459800, anim_first_value);       // eax handle -> eax
GUEST_FUNCTION(sub_00459808, sample_node_track);      // eax node, edx track, [4] f32 time, [8] flags
GUEST_FUNCTION(sub_004599EC, sample_two_node_tracks);  // eax node, edx A, ebx B, ecx frame A, [4] [8] [12]
GUEST_FUNCTION(sub_00459D60, animate_model_a);        // eax model, edx frame A, ebx frame B, ecx t, [4] flags
GUEST_FUNCTION(sub_00459EC0, ease_fraction);          // [4] u, [8] end share, [12] start share -> ST0
GUEST_FUNCTION(sub_00459FBC, vector4f_dot);           // eax a, edx b -> ST0
GUEST_FUNCTION(sub_00459FDC, matrix4f_transform_vector);  // eax M, edx v, ebx out
GUEST_FUNCTION(sub_0045A03C, pose_node_spline);       // eax node, edx track, [4] f32 time, [8] flags
GUEST_FUNCTION(sub_0045A36C, pose_node_linear);       // the same
GUEST_FUNCTION(sub_0045A570, pose_node_two_files_b);  // the same as pose_node_two_files
GUEST_FUNCTION(sub_0045A928, pose_node_stepped);      // eax node, edx track, [4] f32 time, [8] flags
GUEST_FUNCTION(sub_0045AA00, pose_node_two_files);    // eax node, edx A, ebx B, ecx time A, [4] [8] [12]
GUEST_FUNCTION(sub_0045ADB8, animate_model_b);        // eax model, edx handle A, ebx handle B, ecx t, [4] flags
GUEST_FUNCTION(sub_0045AFA0, track_transform_keys);   // eax track handle, edx Mat3

// The key search of every sampler: lo = 0, hi = count - 1; while lo + 1 <
// hi, mid = (lo + hi) / 2 moves hi down when key[mid]'s time is at or
// after the time. Answers hi. The f32 form compares the i32 key time with
// the time on the x87 (fild, fcomp, fnstsw ax, sahf: an unordered compare
// moves lo); the i32 form compares signed.
uint32_t search_keys_f32(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, float time);
uint32_t search_keys_i32(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, uint32_t time);
// fild key time; fcomp time; fnstsw ax; sahf: ja is taken when the key lies
// after the time and both are ordered.
bool key_after_f32(LiftedFrame& f, uint32_t key, float time);
// An x87 compare's outcome for fnstsw_ax: -1 below, 0 equal, 1 above, 2 unordered.
inline int32_t x87_compare(double st0, double operand) {
    if (st0 != st0 || operand != operand) return 2;
    return st0 < operand ? -1 : st0 == operand ? 0 : 1;
}

// A channel runs when its pose flag is clear and its key count, read only
// then, is above 1 (signed).
inline bool channel_runs(LiftedFrame& f, uint8_t flags, uint8_t keep_bit, uint32_t count_va) {
    if (flags & keep_bit) return false;
    f.cmp(read_u32(count_va), 1);
    return f.cond(COND_G);
}

// The file-slot table's entry of a slot that holds a file, or 0 for a slot
// outside the table or a free one.
uint32_t loaded_file_of_slot(uint32_t slot);
// The slot of a handle: the handle / 0x10000 toward zero, done as sar, shl,
// sbb, sar.
inline uint32_t handle_slot(uint32_t h) {
    const uint32_t biased = static_cast<int32_t>(h) < 0 ? h + 0xFFFFu : h;
    return static_cast<uint32_t>(static_cast<int32_t>(biased) >> 16);
}
// (a * (256 - t) + b * t) >> 8 with 32-bit products and sum.
inline uint32_t blend256(uint32_t a, uint32_t b, uint32_t t) {
    return static_cast<uint32_t>(static_cast<int32_t>(a * (256u - t) + b * t) >> 8);
}
