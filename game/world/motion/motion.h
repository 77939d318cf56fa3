// Object motion: the obstacle force records, the motion step and its modes,
// the attached zones riding on their carrier, and the camera's collision.
#pragma once

#include <cstdint>

#include "game/loading/entry/entry.h"
#include "runtime/cpu/lifted.h"

// --- GameObject fields of the motion code --------------------------------------------
inline constexpr uint32_t OBJ_POSITION = 0x00;          // 3 x f64
inline constexpr uint32_t OBJ_VELOCITY = 0x18;          // 3 x f32, a step's displacement
inline constexpr uint32_t OBJ_COLLIDER = 0x78;          // collider record address
inline constexpr uint32_t OBJ_GROUND_TRIANGLE = 0x7C;
inline constexpr uint32_t OBJ_NAMED_PART = 0x84;        // NodeHandle
inline constexpr uint32_t OBJ_GROUND_HEIGHT = 0x88;     // i32
inline constexpr uint8_t NO_MOTION_STEP = 0x04;         // flag word 0x04000000
inline constexpr uint8_t MOVED_BY_FORCES = 0x08;        // byte +0xA9: flag word 0x800
inline constexpr uint8_t ZONE_CARRIER = 0x08;           // byte +0xAD: second flag word 0x800
inline constexpr uint32_t OBJ_MOTION_POSITION = 0x220;  // 3 x f64
inline constexpr uint32_t OBJ_MOTION_VELOCITY = 0x238;  // 3 x f64
inline constexpr uint32_t OBJ_MASS = 0x250;             // f64
inline constexpr uint32_t OBJ_FIELD_FACTOR = 0x258;     // f64
inline constexpr uint32_t OBJ_OWN_FORCE = 0x260;        // 3 x f64
inline constexpr uint32_t OBJ_FRICTION = 0x27C;         // f32
inline constexpr uint32_t OBJ_RAMP_TIMER = 0x280;       // f32
inline constexpr uint32_t OBJ_RAMP_START = 0x284;       // f32
inline constexpr uint32_t OBJ_COLLISION_RADIUS = 0x290;
inline constexpr uint32_t OBJ_GROUND_SLOPE = 0x298;
inline constexpr uint32_t OBJ_WHOLE_STEP = 0x2A0;       // 3 x i32
inline constexpr uint32_t OBJ_WHOLE_POSITION = 0x2AC;   // 3 x i32
inline constexpr uint32_t OBJ_STEP_LENGTH = 0x2B8;      // f64
inline constexpr uint32_t OBJ_GROUND_RECORD = 0x2C4;
inline constexpr uint32_t OBJ_ZONE_INDEX = 0x2C8;
// Motion flags (u16 at +0x278).
inline constexpr uint16_t MOTION_OFF_GROUND = 0x0001;
inline constexpr uint16_t MOTION_MODE3_REQUEST = 0x0004;
inline constexpr uint16_t MOTION_MODE2_REQUEST = 0x0008;
inline constexpr uint16_t MOTION_IN_ZONE = 0x0040;
inline constexpr uint16_t MOTION_ACTION_LATCH = 0x0080;
inline constexpr uint16_t MOTION_ACTION_START = 0x0100;
inline constexpr uint16_t MOTION_REACH = 0x0200;
inline constexpr uint16_t MOTION_OFF_GROUND_COPY = 0x0400;


// --- the obstacle table ------------------------------------------------------------------
inline constexpr uint32_t OBSTACLE_TABLE = 0x626FDC;  // 128 x 96 bytes
inline constexpr uint32_t OBSTACLE_CAPACITY = 128;
inline constexpr uint32_t OBSTACLE_SIZE = 96;
inline constexpr uint32_t OBSTACLE_KIND = 0x00;  // 0 uniform, 1 box, 2 point, 3 drift
inline constexpr uint32_t OBSTACLE_VECTOR = 0x08;
inline constexpr uint32_t OBSTACLE_BOX_MIN = 0x20;
inline constexpr uint32_t OBSTACLE_BOX_MAX = 0x38;
inline constexpr uint32_t OBSTACLE_STRENGTH = 0x50;
inline constexpr uint32_t OBSTACLE_IN_USE = 0x58;
inline constexpr GuestGlobal<uint32_t> obstacle_count{0x629FDC};
inline constexpr uint32_t OBSTACLE_FORCE_SUM = 0x629FE0;  // 3 x f64
inline constexpr uint32_t DRIFT_FORCE_SUM = 0x629FF8;     // 3 x f64
inline constexpr uint32_t obstacle_record(uint32_t i) { return OBSTACLE_TABLE + OBSTACLE_SIZE * i; }

// --- the attached zones ------------------------------------------------------------------
inline constexpr uint32_t ATTACHED_ZONES = 0x62A010;  // 64 x 84 bytes
inline constexpr uint32_t ZONE_CAPACITY = 64;
inline constexpr uint32_t ZONE_SIZE = 84;
inline constexpr uint32_t ZONE_NODE = 0x00, ZONE_INNER_NODE = 0x04, ZONE_POSITION = 0x08,
                          ZONE_MOVEMENT = 0x14, ZONE_CENTRE = 0x20, ZONE_CARRY_HEIGHT = 0x24,
                          ZONE_HALF_SIZE = 0x2C, ZONE_BOX_X = 0x38, ZONE_BOX_Y = 0x40, ZONE_BOX_Z = 0x48,
                          ZONE_REACH = 0x50;
inline constexpr GuestGlobal<uint32_t> zone_carrier_node{0x62B510};
inline constexpr GuestGlobal<uint32_t> attached_zone_count{0x62B514};
inline constexpr GuestGlobal<uint32_t> zone_carrier_object{0x62B518};
inline constexpr GuestGlobal<uint32_t> attached_zones_enabled{0x4A316C};
inline constexpr uint32_t ZONE_CARRIER_ORIENTATION = 0x4A3170;  // Q15 3x3
inline constexpr uint32_t attached_zone(uint32_t i) { return ATTACHED_ZONES + ZONE_SIZE * i; }

// Register calls; stack doubles are removed by the callee.
GUEST_FUNCTION(sub_0043CDE6, reset_obstacle_table);
GUEST_FUNCTION(sub_0043CE0C, clear_obstacles);
GUEST_FUNCTION(sub_0043CE37, add_obstacle);     // eax record -> eax index or -1
GUEST_FUNCTION(sub_0043CEAA, enable_obstacle);  // eax index
GUEST_FUNCTION(sub_0043CEE4, remove_obstacle);  // eax index
GUEST_FUNCTION(sub_0043CF13, sum_obstacle_forces);  // eax position, [4] mass, [12] field factor; ret 16
GUEST_FUNCTION(sub_0043D017, sum_drift_forces);     // as sum_obstacle_forces
GUEST_FUNCTION(sub_0043D0CA, accumulate_uniform_force);  // eax index, edx sum, [4] scale; ret 8
GUEST_FUNCTION(sub_0043D131, accumulate_box_force);      // eax index, edx sum, ebx position, [4] scale; ret 8
GUEST_FUNCTION(sub_0043D223, accumulate_drift_force);    // as accumulate_box_force
GUEST_FUNCTION(sub_0043D28D, accumulate_point_force);    // as accumulate_box_force
GUEST_FUNCTION(sub_0043D360, object_collide_obstacles);  // eax object
GUEST_FUNCTION(sub_0043D62C, init_object_motion);        // eax object
GUEST_FUNCTION(sub_0043D83E, object_motion_step);        // eax object
GUEST_FUNCTION(sub_0043DC4F, object_mode3_velocity_ramp);  // eax object
GUEST_FUNCTION(sub_0043DD3A, object_mode2_velocity_ramp);  // eax object
GUEST_FUNCTION(sub_0043DE25, object_restore_previous_position);  // eax object
GUEST_FUNCTION(sub_0043DE75, object_save_previous_position);     // eax object
GUEST_FUNCTION(sub_0043DEC5, clear_attached_zones);
GUEST_FUNCTION(sub_0043DF1F, load_attached_zones);         // eax carrier
GUEST_FUNCTION(sub_0043E115, update_attached_zones);
GUEST_FUNCTION(sub_0043E293, attached_zone_carrier);       // -> eax object or 0
GUEST_FUNCTION(sub_0043E2BF, attached_zone_movement);      // eax zone, edx Vec3 out
GUEST_FUNCTION(sub_0043E2FA, attached_zone_carry_height);  // eax zone -> eax
GUEST_FUNCTION(sub_0043E32E, object_test_attached_zones);  // eax object, edx Vec3 out -> eax 0, 1, 2

// The camera's collision with the world.
GUEST_FUNCTION(sub_0040D5E4, resolve_camera_collision);   // eax Vec3 -> eax 1 corrected, 0 not

// The ground records (attach_ground_record, update_ground_record) are the
// location entry's: game/loading/entry/entry.h.

// --- colliders and object collisions -------------------------------------------------------
// GameObject fields of the collision code beyond the motion code's.
inline constexpr uint32_t OBJ_COLLISION_MESH = 0x80;     // NodeHandle of an actor's mesh
inline constexpr uint32_t OBJ_SIZE = 0x10C;              // collider radius and longest step
inline constexpr uint32_t OBJ_HEIGHT_OFFSET = 0x110;     // i32, when there is no named part
inline constexpr uint32_t OBJ_HIT_LEVEL = 0x294;         // i32 0..127, given by another object
inline constexpr uint32_t OBJ_HIT_BY = 0x29C;            // the object that gave it
inline constexpr uint32_t OBJ_COLLIDER_SWEPT = 0x2C0;    // 1 once swept in this step
inline constexpr uint8_t OBJECT_HIDDEN = 0x04;           // byte +0xAB, set with node_hide
inline constexpr uint8_t SIZED_COLLIDER = 0x02;          // byte +0xA9
inline constexpr uint8_t PLAIN_COLLIDER = 0x08;          // byte +0xA9
inline constexpr uint8_t NO_GROUND_CONTACT = 0x20;       // byte +0xAF
// Contact bits, byte +0x278.
inline constexpr uint8_t CONTACT_UNSUPPORTED = 0x01;
inline constexpr uint8_t CONTACT_SCENE = 0x02;
inline constexpr uint8_t CONTACT_OBJECT = 0x10;
inline constexpr uint8_t CONTACT_NO_TRIANGLE = 0x20;
inline constexpr uint8_t CONTACT_IN_ZONE = 0x40;
inline constexpr uint8_t CONTACT_NO_CORRECTION = 0x80;

// The registry: 30 entries {collider, object} in registration order.
inline constexpr uint32_t COLLIDER_REGISTRY = 0x52C880;
inline constexpr uint32_t REGISTRY_CAPACITY = 30;
inline constexpr uint32_t REGISTRY_ENTRY_SIZE = 8;
inline constexpr uint32_t ENTRY_COLLIDER = 0, ENTRY_OBJECT = 4;
inline constexpr uint32_t registry_entry(uint32_t i) { return COLLIDER_REGISTRY + REGISTRY_ENTRY_SIZE * i; }
inline constexpr GuestGlobal<uint32_t> collider_registry_count{0x49D2EC};
inline constexpr GuestGlobal<uint32_t> extra_collision_mesh{0x49D2F0};
inline constexpr GuestGlobal<int32_t> step_height_limit{0x49D2E0};
inline constexpr GuestGlobal<uint32_t> camera_collider_radius{0x49D2DC};  // comes with the image
inline constexpr GuestGlobal<float> camera_collision_limit{0x49D2E4};     // comes with the image
// Texts and constants of the image.
inline constexpr uint32_t REGISTRY_FULL_TEXT = 0x4C385C;
inline constexpr uint32_t COLLIDER_REFUSED_TEXT = 0x4C3885;
inline constexpr uint32_t FIRST_PART_NAME = 0x4C38BB;
inline constexpr uint32_t SECOND_PART_NAME = 0x4C38C1;
inline constexpr GuestGlobal<double> settle_distance{0x4C38CC};     // the motion-mode-1 rule
inline constexpr GuestGlobal<double> sized_impact_scale{0x4C38D4};
inline constexpr GuestGlobal<double> contact_damping{0x4C38DC};
inline constexpr GuestGlobal<double> bounce_impact_scale{0x4C38E4};
inline constexpr GuestGlobal<double> heading_to_radians{0x4C38EC};
inline constexpr GuestGlobal<double> slope_direction_scale{0x4C38F4};
inline constexpr GuestGlobal<double> slope_direction_offset{0x4C38FC};
inline constexpr GuestGlobal<double> impact_a_divisor{0x4C3904};
inline constexpr GuestGlobal<double> impact_a_factor{0x4C390C};
inline constexpr GuestGlobal<double> impact_b_divisor{0x4C3914};
inline constexpr GuestGlobal<double> impact_b_factor{0x4C391C};
inline constexpr uint32_t FLOOR_CONTACT_TABLE = 0x40CD1B;  // 5 code addresses, by query result + 2
inline constexpr uint32_t WIREFRAME_MESH = 0x4FBDC8;       // +0x80 of GameObjects record 2

GUEST_FUNCTION(sub_0040BD2B, register_collider);             // eax collider, edx object
GUEST_FUNCTION(sub_0040BD9D, release_colliders);
GUEST_FUNCTION(sub_0040BE1A, set_extra_collision_mesh);      // eax file handle
GUEST_FUNCTION(sub_0040BE46, create_object_collider);        // eax object -> eax 0
GUEST_FUNCTION(sub_0040BEDB, create_object_collider_sized);  // eax object -> eax node count
GUEST_FUNCTION(sub_0040BFF8, resolve_object_collisions);
GUEST_FUNCTION(sub_0040C42C, resolve_sized_object_collision);     // eax object
GUEST_FUNCTION(sub_0040C70C, resolve_bouncing_object_collision);  // eax object
GUEST_FUNCTION(sub_0040C8C8, accumulate_contact_push);  // eax point, edx centre, ebx offset, ecx push; ret 20
GUEST_FUNCTION(sub_0040CA00, move_collider_in_steps);   // eax object, edx Vec3, ebx normal, ecx push -> al
GUEST_FUNCTION(sub_0040CB1D, move_collider_next_step);     // fragments of move_collider_in_steps
GUEST_FUNCTION(sub_0040CCFF, move_collider_next_contact);
GUEST_FUNCTION(sub_0040CD2F, resolve_floor_contact);
GUEST_FUNCTION(sub_0040CE6B, move_collider_end_step);
GUEST_FUNCTION(sub_0040CFC5, object_ground_contact);    // eax object, edx P, ebx W -> al
GUEST_FUNCTION(sub_0040D2DC, push_objects_apart);       // eax A, edx PA, ebx B, ecx PB
