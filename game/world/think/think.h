// Object think and steering: the per-frame object pass, one object's think,
// the ground pitch, the mount-node steering and the three animated moves.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// GameObject fields beside animation.h's (yaw and health are app_globals.h's).
inline constexpr uint32_t OBJ_TIME_SCALE = 0x44;       // f32
inline constexpr uint32_t OBJ_ATTACK_FRACTION = 0x58;  // f32
inline constexpr uint32_t OBJ_ACTOR_ENTRY = 0xC8;
inline constexpr uint32_t OBJ_INERTIA = 0x104;           // f32
inline constexpr uint32_t OBJ_PREV_POSE_OFFSET = 0x128;  // 3 x i32
inline constexpr uint32_t OBJ_STEER_SCRATCH = 0x13C;     // f32, only ever 0
inline constexpr uint32_t OBJ_STEER_TARGET = 0x140;
inline constexpr uint32_t OBJ_MOUNT_NODE_A = 0x144;
inline constexpr uint32_t OBJ_MOUNT_A_YAW = 0x148;
inline constexpr uint32_t OBJ_MOUNT_A_PITCH = 0x14C;
inline constexpr uint32_t OBJ_MOUNT_NODE_B = 0x150;  // its yaw is OBJ_MOUNT_YAW
inline constexpr uint32_t OBJ_MOTION_SCALE = 0x180;  // f32
// Flag bits beside animation.h's.
inline constexpr uint8_t EFFECT_FADING = 0x08;     // +0xa9
inline constexpr uint8_t EFFECT_ACTIVE = 0x01;     // +0xaa
inline constexpr uint8_t DOUBLE_MOTION = 0x04;     // +0xaa
inline constexpr uint8_t BLEND_VELOCITY = 0x08;    // +0xaa
inline constexpr uint8_t TARGET_SWITCHED = 0x80;   // +0xaa
inline constexpr uint8_t NO_THINK = 0x08;          // +0xad
inline constexpr uint8_t SCALE_MOTION = 0x02;      // +0xaf
inline constexpr uint8_t SCALE_MOTION_SPLIT = 0x04;
inline constexpr uint8_t HOLD_HORIZONTAL = 0x40;
inline constexpr uint8_t SCALE_HORIZONTAL = 0x80;

inline constexpr uint32_t THINK_OBJECT_COUNT = 32;

GUEST_FUNCTION(sub_00407089, update_all_objects);            // -> eax 1
GUEST_FUNCTION(sub_00407B51, object_think);                  // eax object -> eax 1, 0 without a model set
GUEST_FUNCTION(sub_004079F3, object_align_pitch_to_ground);  // eax object
GUEST_FUNCTION(sub_004071BB, object_steer);                  // eax object
GUEST_FUNCTION(sub_00405F1F, object_animated_move_a);        // eax object
GUEST_FUNCTION(sub_004062AD, object_animated_move_b);        // eax object
GUEST_FUNCTION(sub_004068BE, object_animated_move_c);        // eax object

#include "game/loading/objects/objects.h"
#include "game/world/location/surface_level.h"
