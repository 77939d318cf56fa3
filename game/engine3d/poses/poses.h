// The 3D library, model animation: vertex poses, keyframe tracks, the two pose drivers.
// Thread-safety: the game's guest thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"
#include "game/engine3d/nodes/nodes.h"

// A model (a loaded node tree) is posed from an animation file: one NodeTrack
// per node, in node order, each with rotation keys and position keys that
// ascend in time. A FrameHandle is slot << 16 | time, split by a signed
// division by 0x10000. The pose flags' bit 0 leaves orientations alone, bit 1
// positions. Weights are 256ths. All of it runs on the game's thread only:
// quaternion_to_matrix's `quat_products` scratch is shared.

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
// (a * (256 - t) + b * t) >> 8 with 32-bit products and sum.
inline uint32_t blend256(uint32_t a, uint32_t b, uint32_t t) {
    return static_cast<uint32_t>(static_cast<int32_t>(a * (256u - t) + b * t) >> 8);
}
