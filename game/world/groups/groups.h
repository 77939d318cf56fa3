// Object groups: the three update lists, the GroupNodes, the group part of
// the object record, the list-C behaviours and the bearing and pitch routines.
#pragma once

#include "runtime/cpu/lifted.h"

// --- the update lists --------------------------------------------------------------------
inline constexpr uint32_t LIST_B = 0x5DF3AC;  // 16 first-level group records
inline constexpr uint32_t LIST_A = 0x5DF3EC;  // 16 top group records
inline constexpr uint32_t LIST_C = 0x5DF42C;  // 16 member objects
inline constexpr GuestGlobal<uint32_t> list_c_count{0x5DF46C};
inline constexpr GuestGlobal<uint32_t> list_b_count{0x5DF470};
inline constexpr GuestGlobal<uint32_t> list_a_count{0x5DF474};
inline constexpr uint32_t LIST_CAPACITY = 16;
inline constexpr uint32_t GROUP_CAPACITY = 3;

// 22 records of the object layout that stand for groups.
inline constexpr uint32_t GROUP_NODES = 0x5DB5CC;
inline constexpr uint32_t GROUP_NODE_COUNT = 22;
inline constexpr uint32_t group_node(uint32_t i) { return GROUP_NODES + 0x2D0 * i; }
// Where each grouping takes its records from.
inline constexpr uint32_t SIDE1_FIRST_LEVEL = 0, SIDE0_TOP = 7, SIDE1_TOP = 12, SIDE0_FIRST_LEVEL = 16;
inline constexpr uint32_t SIDE1_REMAINDER = 6, SIDE1_LEADERS_TOP = 10, SIDE0_REMAINDER = 11, SIDE0_LEADERS_TOP = 15;

// The object that the player object has taken over (its +0xd0), 0 for none.
inline constexpr GuestGlobal<uint32_t> player_taken_over{0x4FBB48};

// --- the group part of the object record ------------------------------------------------
inline constexpr uint32_t OBJ_ACTION_CHANCE = 0x190;  // 128ths
inline constexpr uint32_t OBJ_ATTACK_CHANCE = 0x194;  // 128ths
inline constexpr uint32_t OBJ_FIRST_REGION = 0x198;
inline constexpr uint32_t OBJ_MEMBER_COUNT = 0x19C;
inline constexpr uint32_t OBJ_MEMBERS = 0x1A0;  // 3 x record
inline constexpr uint32_t OBJ_PARENT_GROUP = 0x1AC;
inline constexpr uint32_t OBJ_CONDITION_BITS = 0x1B0;
inline constexpr uint32_t OBJ_GROUP_STATE = 0x1B4;
inline constexpr uint32_t OBJ_STATE_SPARE = 0x1B8;
inline constexpr uint32_t OBJ_PREVIOUS_STATE = 0x1BC;
inline constexpr uint32_t OBJ_GOAL_X = 0x1C0, OBJ_GOAL_Y = 0x1C4, OBJ_GOAL_Z = 0x1C8;  // f32
inline constexpr uint32_t OBJ_OWNER_OBJECT = 0x1CC;
inline constexpr uint32_t OBJ_GROUP_TARGET = 0x1D0;
inline constexpr uint32_t OBJ_PROVOKER = 0x1D4;
inline constexpr uint32_t OBJ_NEAR_FOES = 0x1DC;    // 5 x record
inline constexpr uint32_t OBJ_NEAR_ALLIES = 0x1F0;  // 5 x record
inline constexpr uint32_t OBJ_NEAR_FOE_COUNT = 0x204;
inline constexpr uint32_t OBJ_NEAR_ALLY_COUNT = 0x208;
inline constexpr uint32_t OBJ_PATH_ENTRY = 0x20C;
inline constexpr uint32_t OBJ_PATH_POINT = 0x210;
inline constexpr uint32_t OBJ_PATH_STEP = 0x214;
inline constexpr uint32_t OBJ_GOAL_RADIUS = 0x218;

// State bits of a list-C object (low byte of group_state).
inline constexpr uint8_t STATE_GO_AND_STOP = 0x02;
inline constexpr uint8_t STATE_ATTACK = 0x04;
inline constexpr uint8_t STATE_GO_AND_OPEN_RING = 0x10;
// Condition bits.
inline constexpr uint32_t COND_ARRIVED = 0x01, COND_NEW_TARGET = 0x02, COND_HAS_FOE = 0x04, COND_HAS_ALLY = 0x08,
                          COND_MORE_FOES = 0x10, COND_MORE_ALLIES = 0x20, COND_RING_CLOSED = 0x40,
                          COND_TARGET_DOWN = 0x400, COND_RING_PARTNER = 0x800;

// --- other object fields these routines read ---------------------------------------------
inline constexpr uint32_t OBJ_MOUNT_YAW = 0x154;
inline constexpr uint32_t OBJ_ATTACK_SLOT_TYPE = 0xE4;
inline constexpr uint32_t OBJ_RING_INDEX = 0xFC;  // -1: in no ring
inline constexpr uint32_t OBJ_STEERING_RANGE = 0x114;
inline constexpr uint32_t OBJ_RANGE = 0x118;
inline constexpr uint32_t OBJ_IMPACT = 0x288;
inline constexpr uint32_t OBJ_FLAGS_AB = 0xAB;
inline constexpr uint8_t MAY_RUN = 0x01;          // travel action 4
inline constexpr uint8_t MAY_FLY = 0x02;          // motion mode 3
inline constexpr uint8_t OUT_OF_PLAY = 0x04;
inline constexpr uint32_t OBJ_FLAGS_AE = 0xAE;
inline constexpr uint8_t DISTANCE_ATTACKER = 0x02;
inline constexpr uint8_t NEVER_HOLDS_BACK = 0x04;
// +0xa9 bits beside animation.h's.
inline constexpr uint8_t RING_ENABLED = 0x10;
inline constexpr uint8_t SIDE_ONE = 0x20;
inline constexpr uint8_t NO_GROUP = 0x40;
inline constexpr uint8_t RING_PARTNER = 0x80;
// +0x278 bits beside animation.h's.
inline constexpr uint8_t LIFT_OFF = 0x04;

// --- routines ------------------------------------------------------------------------------
GUEST_FUNCTION(sub_00410E5D, object_clear_group);      // eax record
GUEST_FUNCTION(sub_00410F03, group_add_member);        // eax group, edx member
GUEST_FUNCTION(sub_00410F55, build_update_lists);
GUEST_FUNCTION(sub_00411565, append_to_list_c);        // eax object
GUEST_FUNCTION(sub_004115A1, rebuild_update_lists);
GUEST_FUNCTION(sub_004119B0, remove_object_from_group);         // eax record -> eax 1
GUEST_FUNCTION(sub_00411A6F, remove_object_from_update_lists);  // eax record -> eax 1
GUEST_FUNCTION(sub_00411C5F, bearing_self_test);
// eax object; [esp+4] f64 x, [esp+0xc] f64 z (y), [esp+0x14] f64 out; ret 20.
GUEST_FUNCTION(sub_00411DA4, object_bearing_to_point);
GUEST_FUNCTION(sub_00411EF2, object_pitch_to_point);
GUEST_FUNCTION(sub_0041406F, approach_goal_point);        // eax object, edx margin -> eax 0 arrived, 1
GUEST_FUNCTION(sub_0041447D, go_to_point_and_stop);       // eax object -> eax 1
GUEST_FUNCTION(sub_004144C8, go_to_point_and_open_ring);  // eax object -> eax 1
GUEST_FUNCTION(sub_004145C3, line_of_sight_clear);        // eax, edx objects -> eax 1 clear, 0
GUEST_FUNCTION(sub_00414646, go_to_point_and_attack);     // eax object, edx target -> eax 1
GUEST_FUNCTION(sub_00414B24, run_state_behaviours);       // eax object
GUEST_FUNCTION(sub_00414B8D, object_faces_object);        // eax object, edx other -> eax 1 or 0
GUEST_FUNCTION(sub_00414C06, object_pair_stub_a);         // -> eax 0
GUEST_FUNCTION(sub_00414C35, object_pair_stub_b);         // -> eax 0
GUEST_FUNCTION(sub_00414C64, object_near_goal_point);     // eax object -> eax 1 or 0
GUEST_FUNCTION(sub_00414D61, update_object_conditions);   // eax object
GUEST_FUNCTION(sub_00414F6D, update_group_conditions);    // eax first-level group
GUEST_FUNCTION(sub_00415109, step_update_lists);

// Group behaviour: formations and targeting.
GUEST_FUNCTION(sub_0041208F, advance_group_states);       // eax top group
GUEST_FUNCTION(sub_004131A4, gather_object_neighbours);   // eax object
GUEST_FUNCTION(sub_00413602, object_distance);            // eax, edx objects -> eax i32
GUEST_FUNCTION(sub_00413B3B, step_group);                 // eax first-level group
