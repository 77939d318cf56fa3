// The collectable particle field: the 48-byte records, the pool with its
// stack of free records and the live list, the parameter block, and the
// field's routines (register calls).
#pragma once

#include "runtime/cpu/lifted.h"

// Particle record; the attraction points, the forces, the template and the
// two bound records share the layout.
inline constexpr uint32_t PARTICLE_SIZE = 48;
inline constexpr uint32_t PARTICLE_X = 0x00, PARTICLE_Y = 0x04, PARTICLE_Z = 0x08;     // 24.8
inline constexpr uint32_t PARTICLE_VX = 0x0C, PARTICLE_VY = 0x10, PARTICLE_VZ = 0x14;  // 24.8 per step
inline constexpr uint32_t PARTICLE_INDEX = 0x18;     // fixed record number; node particle_model + 1 + index
inline constexpr uint32_t PARTICLE_HIDDEN = 0x1C;    // 1 while the field has hidden the node
inline constexpr uint32_t PARTICLE_STRENGTH = 0x20;  // life; the pull limit of an attraction point
inline constexpr uint32_t PARTICLE_PREV = 0x28, PARTICLE_NEXT = 0x2C;
inline constexpr uint32_t PARTICLE_SPARE_RECORDS = 20;  // behind the managed records, never used
inline constexpr uint32_t PARTICLE_NODES = 127;         // nodes 1..127 of the particle model

// Pool, slot stack and list.
inline constexpr GuestGlobal<uint32_t> particle_capacity{0x626F88};
inline constexpr GuestGlobal<uint32_t> particle_pool{0x626F90};
inline constexpr GuestGlobal<uint32_t> particle_slots{0x626F94};
inline constexpr GuestGlobal<uint32_t> particle_used{0x626F98};
inline constexpr GuestGlobal<uint32_t> particle_head{0x626F9C};
inline constexpr GuestGlobal<uint32_t> particle_pool_base{0x626FA0};
inline constexpr GuestGlobal<uint32_t> particle_anchor{0x626FA4};
inline constexpr GuestGlobal<uint32_t> particles_enabled{0x626FA8};
inline constexpr uint32_t PARTICLE_ORIENTATION = 0x626FAC;  // Mat3, the camera's
inline constexpr GuestGlobal<uint32_t> particle_model{0x626FD0};
inline constexpr GuestGlobal<uint32_t> particle_emit_shift{0x626FD4};

// Parameter block.
inline constexpr GuestGlobal<uint32_t> particle_marker_pass{0x4A2F9C};
inline constexpr GuestGlobal<uint32_t> particle_motion_mode{0x4A2FA4};
inline constexpr GuestGlobal<uint32_t> particle_spread_shift{0x4A2FA8};
inline constexpr GuestGlobal<uint32_t> particle_field_ready{0x4A2FAC};
inline constexpr GuestGlobal<uint32_t> particle_pin_head{0x4A2FB0};
inline constexpr GuestGlobal<uint32_t> particle_decay{0x4A2FB4};
inline constexpr GuestGlobal<uint32_t> particle_child_decay_shift{0x4A2FB8};
inline constexpr GuestGlobal<float> particle_gain{0x4A2FBC};
inline constexpr GuestGlobal<uint32_t> particle_show_count{0x4A2FC0};
inline constexpr uint32_t PARTICLE_ATTRACTORS = 0x4A2FC4;  // four records
inline constexpr uint32_t PARTICLE_ATTRACTOR_COUNT = 4;
inline constexpr uint32_t PARTICLE_FORCES = 0x4A3084;
inline constexpr GuestGlobal<uint32_t> particle_floor_y{0x4A3088};  // PARTICLE_FORCES y
inline constexpr uint32_t PARTICLE_ACCELERATION = 0x4A3090;        // PARTICLE_FORCES velocity
inline constexpr uint32_t PARTICLE_TEMPLATE = 0x4A30B4;
inline constexpr uint32_t PARTICLE_MIN = 0x4A30E4;
inline constexpr uint32_t PARTICLE_MAX = 0x4A3114;
inline constexpr GuestGlobal<uint32_t> particle_spawn_count{0x4A3144};

// Constants of the image.
inline constexpr uint32_t PARTICLE_FILL_DIVISOR = 0x4C5580;          // f64
inline constexpr uint32_t PARTICLE_RESPAWN_LIVE_DIVISOR = 0x4C5588;  // f64
inline constexpr uint32_t PARTICLE_RESPAWN_DIVISOR = 0x4C5590;       // f64
inline constexpr uint32_t PARTICLE_GAIN_UNIT = 0x4C5548;             // f64
inline constexpr uint32_t PARTICLE_MODEL_NAME = 0x4C5550;            // text
inline constexpr uint32_t PARTICLE_SCALE_UNIT = 0x4C5568;            // f64
inline constexpr uint32_t PARTICLE_SECOND_GAUGE_FACTOR = 0x4C5570;   // f32
inline constexpr uint32_t PARTICLE_ENERGY_SOUND_LIMIT = 0x4C5578;    // f64
inline constexpr uint32_t PARTICLE_STEP_ROUNDING = 0x4C5598;         // f64, added before the step count's chop

// The location's particle settings in its Project record (i32 each).
inline constexpr uint32_t PROJECT_PARTICLE_BOX_MIN = 0x148, PROJECT_PARTICLE_BOX_MAX = 0x154;
inline constexpr uint32_t PROJECT_PARTICLE_VELOCITY_MIN = 0x160, PROJECT_PARTICLE_VELOCITY_MAX = 0x16C;
inline constexpr uint32_t PROJECT_PARTICLE_EMIT_SHIFT = 0x178, PROJECT_PARTICLE_SPREAD_SHIFT = 0x17C;
inline constexpr uint32_t PROJECT_PARTICLE_STRENGTH_MIN = 0x180, PROJECT_PARTICLE_STRENGTH_MAX = 0x184;
inline constexpr uint32_t PROJECT_PARTICLE_DECAY = 0x188, PROJECT_PARTICLE_CHILD_DECAY_SHIFT = 0x18C;
inline constexpr uint32_t PROJECT_PARTICLE_MOTION_MODE = 0x190, PROJECT_PARTICLE_ACCELERATION = 0x194;
inline constexpr uint32_t PROJECT_PARTICLE_ATTRACTOR_1 = 0x1A0, PROJECT_PARTICLE_ATTRACTOR_2 = 0x1B0;
inline constexpr uint32_t PROJECT_PARTICLE_SPAWN_COUNT = 0x1D0, PROJECT_PARTICLE_GAIN = 0x1D4;
inline constexpr uint32_t PROJECT_HAS_PARTICLES = 0x1E0;

// GameObject gauges.
inline constexpr uint32_t OBJ_ENERGY = 0x3C;        // f32
inline constexpr uint32_t OBJ_SECOND_GAUGE = 0x40;  // f32

GUEST_FUNCTION(sub_0043BC2B, init_particles);  // eax count, edx, ebx parameters -> eax 1 or 0
GUEST_FUNCTION(sub_0043BD03, reset_particle_slots);
GUEST_FUNCTION(sub_0043C1B0, init_particle_head);
GUEST_FUNCTION(sub_0043BD7D, fill_particle_field);
GUEST_FUNCTION(sub_0043C3B9, insert_particle_after);   // eax record -> eax 1 or 0
GUEST_FUNCTION(sub_0043C2B6, release_particle);        // eax record, edx index -> eax 1 or 0
GUEST_FUNCTION(sub_0043B398, setup_particle_field);    // -> eax 1
GUEST_FUNCTION(sub_0043B6FF, prepare_particle_model);
GUEST_FUNCTION(sub_0043B69F, hide_particle_objects);
GUEST_FUNCTION(sub_0043B8AA, set_particle_anchor);     // eax object or 0
GUEST_FUNCTION(sub_0043B64E, random_pair_64);          // eax two i32
GUEST_FUNCTION(sub_0043BA3A, show_and_absorb_particle);  // eax record, edx node number -> eax 1
GUEST_FUNCTION(sub_0043C746, respawn_particle);        // eax record
GUEST_FUNCTION(sub_0043BFA6, respawn_live_particles);
GUEST_FUNCTION(sub_0043C605, particle_spawn_child);    // eax parent
GUEST_FUNCTION(sub_0043C476, particle_add_acceleration);  // eax record
GUEST_FUNCTION(sub_0043C4BE, particle_pull_to_attractors);  // eax record
GUEST_FUNCTION(sub_0043C5C1, particle_bounce_floor);   // eax record
GUEST_FUNCTION(sub_0043B8D6, centre_particle_box);     // eax three f64
GUEST_FUNCTION(sub_0043B9AE, set_particle_attractor);  // eax three f64, edx number, ebx pull limit
GUEST_FUNCTION(sub_0043C240, reset_particle_attractors);

// The frame step.
inline constexpr GuestGlobal<uint32_t> block_record_table_b_1{0x62BDB0};  // entry 1 of block_record_table_b
inline constexpr uint32_t BLOCK_RECORD_DATA = 0x2C;
GUEST_FUNCTION(sub_0043C92B, move_particle);           // eax record
GUEST_FUNCTION(sub_0043CA25, show_particle_emitters);
GUEST_FUNCTION(sub_0043CA8E, plot_particle_on_map);    // eax record -> eax 1, or 0 off the grid
GUEST_FUNCTION(sub_0043CC32, step_particles);          // -> eax 1, or 0 when off or reset

// --- model particles -------------------------------------------------------------------
// ModelParticle: 36 bytes (node; f32 x, y, z, vx, vy, vz, life; u32 flags),
// in two rings: list A (64) and list B (16, the hit effects).
inline constexpr uint32_t MODEL_PARTICLE_SIZE = 36;
inline constexpr uint32_t MP_NODE = 0x00, MP_POSITION = 0x04, MP_VELOCITY = 0x10, MP_LIFE = 0x1C,
                          MP_FLAGS = 0x20;
inline constexpr uint8_t MP_HIDDEN = 0x01, MP_CONSTANT_VELOCITY = 0x04;
inline constexpr uint32_t PARTICLE_LIST_A = 0x5E1A9C, PARTICLE_LIST_A_COUNT = 64;
inline constexpr GuestGlobal<uint32_t> particle_list_a_file{0x5E239C};
inline constexpr GuestGlobal<uint32_t> particle_list_a_head{0x5E23BC};
inline constexpr GuestGlobal<uint32_t> particle_list_a_tail{0x5E23C8};
inline constexpr uint32_t PARTICLE_LIST_B = 0x5E171C, PARTICLE_LIST_B_COUNT = 16;
inline constexpr GuestGlobal<uint32_t> particle_list_b_file{0x5E23A8};
inline constexpr GuestGlobal<uint32_t> particle_list_b_head{0x5E23A0};
inline constexpr GuestGlobal<uint32_t> particle_list_b_tail{0x5E23CC};
// Guest data: the three model names (a surface level; the player's flag
// 0x20 at +0xAD; neither), the load failure's message, the size factors
// (f64, flag set / clear) and the ring's bound, radius, speed and step (f64).
inline constexpr uint32_t PARTICLE_MODEL_SURFACE = 0x4C436A, PARTICLE_MODEL_FLAGGED = 0x4C437C,
                          PARTICLE_MODEL_PLAIN = 0x4C438E;
// The message of the path, particle and hit-effect loaders when a model is missing.
inline constexpr uint32_t MODEL_MISSING_MESSAGE = 0x4C424C;
inline constexpr uint32_t PARTICLE_SIZE_FLAGGED = 0x4C43A4, PARTICLE_SIZE_PLAIN = 0x4C43AC;
inline constexpr uint32_t RING_ANGLE_LIMIT = 0x4C43B4, RING_RADIUS = 0x4C43BC, RING_SPEED = 0x4C43C4,
                          RING_ANGLE_STEP = 0x4C43CC;
inline constexpr uint32_t PROJECT_SURFACE_LEVEL = 0xD4;  // i32, 0 = none
inline constexpr uint32_t PLAYER_FLAGS_AD = 0x4FBB25;    // PlayerObject +0xAD
inline constexpr uint8_t PLAYER_PARTICLE_VARIANT = 0x20;

GUEST_FUNCTION(sub_0041971A, load_particle_models);
GUEST_FUNCTION(sub_00419907, spawn_particle_ring);  // eax centre (3 x f64)

// List A's spawners and motion, list B (the hit effects).
inline constexpr uint8_t MOTION_VARIANT = PLAYER_PARTICLE_VARIANT;  // any GameObject's +0xAD bit
inline constexpr uint32_t MODEL_PARTICLE_LIST_A_MASK = PARTICLE_LIST_A_COUNT - 1;
inline constexpr uint32_t MODEL_PARTICLE_LIST_B_MASK = PARTICLE_LIST_B_COUNT - 1;
inline constexpr uint32_t PROJECT_CACHE_ID = 0x1FC;  // u32, 0 = no cached files
// Guest data of the image (f64 unless marked).
inline constexpr uint32_t LAUNCH_RANDOM_NUMERATOR = 0x4C43D4, LAUNCH_JITTER_OFFSET = 0x4C43DC,
                          LAUNCH_JITTER_SCALE_XZ = 0x4C43E4, LAUNCH_JITTER_SCALE_Y = 0x4C43EC,
                          LAUNCH_SPEED_FACTOR = 0x4C43F4;
inline constexpr uint32_t TRAIL_JITTER_OFFSET = 0x4C43FC, TRAIL_JITTER_SCALE = 0x4C4404, TRAIL_LAG_FACTOR = 0x4C440C,
                          TRAIL_SPEED_FACTOR = 0x4C4414;
inline constexpr uint32_t BURST_THRESHOLD_1 = 0x4C441C, BURST_THRESHOLD_2 = 0x4C4424, BURST_THRESHOLD_3 = 0x4C442C;
inline constexpr uint32_t SURFACE_SPAWN_HEIGHT = 0x4C4434, SURFACE_SPAWN_FACTOR_XZ = 0x4C443C,
                          SURFACE_SPAWN_FACTOR_Y = 0x4C4444, PAIR_FACTOR_FIRST = 0x4C444C,
                          PAIR_FACTOR_SECOND = 0x4C4454;
inline constexpr uint32_t SURFACE_RATE_X = 0x4C445C, SURFACE_FACTOR_XZ = 0x4C4464, SURFACE_RATE_Y = 0x4C446C,
                          SURFACE_FACTOR_Y = 0x4C4474, OPEN_FACTOR_XZ = 0x4C447C, OPEN_RATE_Y = 0x4C4484;
inline constexpr uint32_t HIT_EFFECT_MODEL_NAME = 0x4C448C;       // text
inline constexpr uint32_t HIT_EFFECT_SCALE_STEP = 0x4C44A4;
inline constexpr uint32_t HIT_EFFECT_SPREAD_DIVISOR = 0x4C44AC;   // f32
inline constexpr uint32_t HIT_EFFECT_SPEED_DIVISOR = 0x4C44B0;    // f32
inline constexpr uint32_t HIT_EFFECT_ACCELERATION = 0x4C44B4;     // y, per unit of frame_delta

GUEST_FUNCTION(sub_00419A3E, spawn_particles_a);         // eax object
GUEST_FUNCTION(sub_00419C1D, spawn_trail_particle);      // eax object
GUEST_FUNCTION(sub_00419DC0, spawn_particle_burst);      // eax object
GUEST_FUNCTION(sub_00419F02, spawn_splash_particles);    // eax object
GUEST_FUNCTION(sub_0041A48D, retire_oldest_particle_a);  // eax record
GUEST_FUNCTION(sub_0041A4D8, update_particles_a);
GUEST_FUNCTION(sub_0041AD5A, get_project_field_1fc);     // -> eax cache id; keeps every other register
GUEST_FUNCTION(sub_0041A6C3, load_hit_effect_model);
GUEST_FUNCTION(sub_0041A7E0, spawn_hit_effect);          // eax object
GUEST_FUNCTION(sub_0041A95B, retire_expired_particle_b); // eax record -> eax 1 retired, 0 alive
GUEST_FUNCTION(sub_0041A9C6, hide_particle_b);           // eax record -> eax 1
GUEST_FUNCTION(sub_0041AA18, update_particles_b);
