// Model sets, object actions and clip animation: the model-set table, the
// GameObject fields and flag bits of the animation code, and its routines.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// ModelSetTable: 16 sets of 64 entries of 16 bytes.
inline constexpr uint32_t MODEL_SET_TABLE = 0x4F7728;
inline constexpr uint32_t MODEL_SET_COUNT = 16;
inline constexpr uint32_t MODEL_SET_ACTIONS = 64;
inline constexpr uint32_t MODEL_SET_SIZE = 0x400;
inline constexpr uint32_t MODEL_ENTRY_SIZE = 0x10;
inline constexpr uint32_t ENTRY_CLIP = 0x0;   // u32 clip handle, -1 none
inline constexpr uint32_t ENTRY_FLAGS = 0xC;  // action_flags byte; three zero bytes after it
inline constexpr uint32_t NO_CLIP = 0xFFFFFFFF;
inline constexpr uint32_t model_entry(uint32_t set, uint32_t action) {
    return MODEL_SET_TABLE + set * MODEL_SET_SIZE + action * MODEL_ENTRY_SIZE;
}
// action_flags bits.
inline constexpr uint8_t SET_IN_USE = 0x01;  // entry 0 of a set only
inline constexpr uint8_t ADVANCE_WHILE_REQUESTED = 0x02;
inline constexpr uint8_t UNINTERRUPTIBLE = 0x04;
inline constexpr uint8_t HOLD_LAST_FRAME = 0x08;
inline constexpr uint8_t LEAVE_AT_ONCE = 0x20;

// GameObject fields of the animation code.
inline constexpr uint32_t OBJ_VELOCITY_Y = 0x1C;  // f32
inline constexpr uint32_t OBJ_MOTION_MODE = 0x34;
inline constexpr uint32_t OBJ_YAW_RATE = 0x60;
inline constexpr uint32_t OBJ_ROLL = 0x64;
inline constexpr uint32_t OBJ_ROLL_RATE = 0x68;
inline constexpr uint32_t OBJ_PITCH = 0x6C;
inline constexpr uint32_t OBJ_PITCH_RATE = 0x70;
inline constexpr uint32_t OBJ_MODEL_NODE = 0x74;
inline constexpr uint32_t OBJ_CLIP_EVENTS_ARMED = 0xCC;
inline constexpr uint32_t OBJ_MODIFIER_TIME = 0xF0;    // f32
inline constexpr uint32_t OBJ_MODIFIER_FACTOR = 0xF4;  // f32
inline constexpr uint32_t OBJ_STEERING_STEP = 0x108;
inline constexpr uint32_t OBJ_POSE_OFFSET = 0x11C;  // 3 x i32
inline constexpr uint32_t OBJ_CURRENT_CLIP = 0x134;
inline constexpr uint32_t OBJ_NEXT_CLIP = 0x138;
inline constexpr uint32_t OBJ_MODEL_SET = 0x158;
inline constexpr uint32_t OBJ_CURRENT_ACTION = 0x15C;
inline constexpr uint32_t OBJ_REQUESTED_ACTION = 0x160;
inline constexpr uint32_t OBJ_BLEND_WEIGHT = 0x164;
inline constexpr uint32_t OBJ_CURRENT_FRAME_COUNT = 0x168;
inline constexpr uint32_t OBJ_NEXT_FRAME_COUNT = 0x16C;
inline constexpr uint32_t OBJ_FRAME_POSITION = 0x170;     // f32
inline constexpr uint32_t OBJ_NEXT_START_POSITION = 0x174;  // f32
inline constexpr uint32_t OBJ_FRAME_RATE = 0x178;         // f32
inline constexpr uint32_t OBJ_MOTION_SPEED = 0x240;       // f64
// Flag bytes and their bits.
inline constexpr uint32_t OBJ_FLAGS_A8 = 0xA8;
inline constexpr uint8_t MODIFIER_EXEMPT = 0x04;
inline constexpr uint8_t CLIP_RESTART = 0x10;
inline constexpr uint8_t CLIP_ENDED = 0x40;
inline constexpr uint8_t CLIP_SWITCH_PENDING = 0x80;
inline constexpr uint32_t OBJ_FLAGS_A9 = 0xA9;
inline constexpr uint8_t ANIMATION_PAUSED = 0x01;
inline constexpr uint8_t DYNAMIC_ACTOR = 0x02;
inline constexpr uint8_t HAS_MODEL_SET = 0x04;
inline constexpr uint32_t OBJ_FLAGS_AA = 0xAA;
inline constexpr uint8_t ANIMATION_LOCKED = 0x02;
inline constexpr uint8_t OWN_STEERING_STEP = 0x20;
inline constexpr uint8_t PAIR_SWITCH = 0x40;
inline constexpr uint32_t OBJ_FLAGS_AC = 0xAC;
inline constexpr uint8_t FULL_STEERING_STEP = 0x20;
inline constexpr uint32_t OBJ_FLAGS_AD = 0xAD;
inline constexpr uint8_t BANKS_WHEN_TURNING = 0x20;
inline constexpr uint32_t OBJ_FLAGS_AF = 0xAF;
inline constexpr uint8_t SPLINE_ANIMATION = 0x08;
inline constexpr uint32_t OBJ_FLAGS_B0 = 0xB0;
inline constexpr uint8_t TURN_CLIP_ANY_MODE = 0x10;
inline constexpr uint8_t COMMIT_AT_ONCE = 0x80;
inline constexpr uint32_t OBJ_FLAGS_B1 = 0xB1;
inline constexpr uint8_t STEERING_DISABLED = 0x04;
inline constexpr uint32_t OBJ_FLAGS_278 = 0x278;
inline constexpr uint8_t VERTICAL_HOLD = 0x01;

inline constexpr uint32_t NO_ACTION = 0xFFFFFFFF;
inline constexpr uint32_t F32_ONE = 0x3F800000;

GUEST_FUNCTION(sub_0040484D, init_model_set_table);
GUEST_FUNCTION(sub_00404D98, load_model_set);    // eax object, edx base name -> eax 1 or 0
GUEST_FUNCTION(sub_004050AE, share_model_set);   // eax object, edx source -> eax 1 or 0
GUEST_FUNCTION(sub_00405118, object_apply_action);  // eax object, edx action code
GUEST_FUNCTION(sub_004058D5, object_update_animation);  // eax object -> eax 1, or 0 when locked
GUEST_FUNCTION(sub_00405DB4, object_commit_animation);  // eax object
GUEST_FUNCTION(sub_00405E22, object_check_animation_end);  // eax object
GUEST_FUNCTION(sub_004067A2, object_pose_frame);  // eax object
