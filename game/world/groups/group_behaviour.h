// Group behaviour: the state-transition tables, the group states and member
// orders, route regions, goals and the neighbour lists. The four routines
// the update lists call are declared in groups.h.
#pragma once

#include "runtime/cpu/lifted.h"

// The location's state-transition tables: an array of table addresses; a
// table is an i32 row count followed by rows {from, mask, to}.
inline constexpr uint32_t STATE_TRANSITION_TABLES = 0x49D5A0;
inline constexpr uint32_t PROJECT_STATE_TABLE_INDEX = 0xD0;
inline constexpr uint32_t TRANSITION_ROWS = 4, TRANSITION_ROW_SIZE = 12;
inline constexpr uint32_t ROW_FROM = 0, ROW_MASK = 4, ROW_TO = 8;
inline constexpr uint32_t STATE_ANY = 0x50;

// Group states of a first-level group.
inline constexpr uint32_t GROUP_WINGS = 0x01, GROUP_FILE = 0x02, GROUP_STAGGER = 0x08,
                          GROUP_ASSIGN_TARGETS = 0x10, GROUP_CHASE = 0x20, GROUP_MEMBER_CHOICE = 0x40;

// A route region's box (offsets from the origin object, i32); its points,
// last point index, in-use word and type are in draw2d.h.
inline constexpr uint32_t REGION_BOX_MIN_X = 0x0C, REGION_BOX_MIN_Z = 0x14, REGION_BOX_MAX_X = 0x18,
                          REGION_BOX_MAX_Z = 0x20;
inline constexpr uint32_t REGION_COUNT = 12;
inline constexpr uint32_t ROUTE_POINT_SIZE = 12;
inline constexpr int32_t ROUTE_LAST_SLOT = 15;  // 16 point slots

// GameObject fields of the group routines.
inline constexpr uint32_t OBJ_HIT_DAMAGE = 0x48;     // f32
inline constexpr uint32_t OBJ_ENGAGE_FACTOR = 0x188;  // i32
inline constexpr uint32_t OBJ_WANDER_TIMER = 0x18C;   // f32
// +0xac bits.
inline constexpr uint32_t ALL_AROUND_VIEW = 0x4;
inline constexpr uint32_t SIGHT_RESTORES_STEERING_RANGE = 0x8;
// +0xad and +0xae bits.
inline constexpr uint8_t PLAYER_POINT = 0x10;
inline constexpr uint8_t ROUTE_HOLD = 0x80;
inline constexpr uint8_t WANDERING = 0x01;

inline constexpr uint32_t STEERING_RANGE_RESET = 50000;
inline constexpr uint32_t TARGET_WORK_SLOTS = 33, ALLY_WORK_SLOTS = 32;
inline constexpr uint32_t CANDIDATE_SLOTS = 15;
inline constexpr int32_t ASSIGN_NEAR_LIMIT = 1500;

GUEST_FUNCTION(sub_004121AA, leader_update_goal);          // eax member -> eax 1 goal from player or route, 0
GUEST_FUNCTION(sub_004126EB, nearest_route_point);         // eax member -> eax point index
GUEST_FUNCTION(sub_00412812, follow_route_behind);         // eax follower, edx member before -> eax 1 or 0
GUEST_FUNCTION(sub_0041299C, object_set_goal_to_object);   // eax object, edx other
GUEST_FUNCTION(sub_00412A0F, object_set_goal_wing_a);      // eax member, edx reference
GUEST_FUNCTION(sub_00412AD5, object_set_goal_wing_b);      // eax member, edx reference
GUEST_FUNCTION(sub_00412B9B, object_set_goal_near_object); // eax object, edx other
GUEST_FUNCTION(sub_00412C9B, route_point_distance_sq);     // eax object -> eax i32
GUEST_FUNCTION(sub_00412D6C, object_track_along_route);    // eax object -> eax 1
GUEST_FUNCTION(sub_0041304C, find_object_region);          // eax object -> eax region entry or 0
GUEST_FUNCTION(sub_0041315E, compare_group_neighbour_distance);  // eax, edx slots -> eax i32
GUEST_FUNCTION(sub_00413684, assign_group_targets);        // eax first-level group
GUEST_FUNCTION(sub_004138F9, choose_member_actions);       // eax first-level group
