// The object table and its records, object creation, the level's actors,
// their placement, region activation, mount and special nodes and the
// built-in part values (register calls; each keeps every register but eax
// unless said otherwise).
#pragma once

#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"

// The 720-byte object record (the table itself is GAME_OBJECTS, draw2d.h).
inline constexpr uint32_t OB_X = 0x00, OB_Y = 0x08, OB_Z = 0x10, OB_MOTION_MODE = 0x34, OB_HEALTH = 0x38,
                          OB_ENERGY = 0x3C, OB_AIR = 0x40, OB_MOVE_SCALE = 0x44, OB_ATTACK_STRENGTH = 0x48,
                          OB_ATTACK_FRAME = 0x58, OB_HEADING = 0x5C, OB_MODEL = 0x74, OB_COLLISION_MESH = 0x80,
                          OB_NAME = 0x8C, OB_FLAGS = 0xA8, OB_FLAGS2 = 0xAC, OB_FLAGS3 = 0xB0,
                          OB_REGION_ENTRY = 0xB4, OB_REGION_POINT = 0xB8, OB_ACTOR_ENTRY = 0xC8,
                          OB_SLOT1_PARAMETER = 0xD8, OB_SLOT2_TYPE = 0xE4, OB_SLOT3_TYPE = 0xEC,
                          OB_RING_INDEX = 0xFC, OB_MOVE_SPEED = 0x104, OB_ACTION_RATE = 0x108, OB_SIZE = 0x10C,
                          OB_GROUND_OFFSET = 0x110, OB_NOTICE_DISTANCE = 0x114, OB_NEIGHBOUR_RANGE = 0x118,
                          OB_CLIP = 0x134, OB_NEXT_CLIP = 0x138, OB_MOUNT_A = 0x144, OB_MOUNT_A_TURN = 0x148,
                          OB_MOUNT_B = 0x150, OB_MOUNT_B_TURN = 0x154, OB_ACTION = 0x15C,
                          OB_REQUESTED_ACTION = 0x160, OB_FRAME_COUNT = 0x168, OB_NEXT_FRAME_COUNT = 0x16C,
                          OB_FRAME = 0x170, OB_NEXT_FRAME = 0x174, OB_FRAME_RATE = 0x178, OB_MOVE_FACTOR = 0x180,
                          OB_ENTRY_VALUE = 0x188, OB_ACTION_CHANCE = 0x190, OB_ATTACK_CHANCE = 0x194,
                          OB_FIRST_REGION = 0x198, OB_THREAT = 0x1D4, OB_PREVIOUS_X = 0x220,
                          OB_WEIGHT = 0x250, OB_MOTION_FLAGS = 0x278;
inline constexpr uint32_t OB_RECORD_SIZE = 0x2D0;
inline constexpr uint32_t OB_NAME_CHARS = 11;  // and the terminator
// Flag bits of the whole flag words.
inline constexpr uint32_t OB_IN_USE = 0x1, OB_NO_MODEL = 0x2, OB_AT_START = 0x4, OB_POSE_PENDING = 0x10,
                          OB_CLIP_ENDED = 0x40, OB_ANIMATED = 0x200, OB_SIDE = 0x2000,
                          OB_ANIMATION_LOCKED = 0x20000, OB_MOVE_SPEED_SET = 0x80000, OB_ACTION_RATE_SET = 0x200000,
                          OB_ENTRY_BIT_AB01 = 0x1000000, OB_MODE3 = 0x2000000, OB_HIDDEN = 0x4000000,
                          OB_FLICKER = 0x8000000;
inline constexpr uint32_t OB2_MODE4 = 0x1, OB2_ENTRY_BIT_AC02 = 0x2, OB2_REACTS = 0x8, OB2_ENTRY_BIT_AC10 = 0x10,
                          OB2_REGION_POINTS = 0x100, OB2_NO_CLONE_SOURCE = 0x800, OB2_ENTRY_BIT_AD10 = 0x1000,
                          OB2_WIDE = 0x2000, OB2_ENTRY_BIT_AE02 = 0x20000, OB2_ENTRY_BIT_AE04 = 0x40000,
                          OB2_ANCHORED = 0x20000000;
inline constexpr uint16_t OB_START_FALL = 0x4;  // motion_flags

// The current location record (Project) and its entries.
inline constexpr uint32_t PJ_OBJECT_BITS = 0x16, PJ_MOTION_MODE = 0x9C, PJ_MOVE_SPEED = 0xA0,
                          PJ_ACTION_RATE = 0xA4, PJ_SIZE = 0xA8, PJ_NEIGHBOUR_RANGE = 0xB0, PJ_START_X = 0xB4,
                          PJ_START_Y = 0xB8, PJ_START_Z = 0xBC, PJ_FLICKER = 0xC8, PJ_FAR_DISTANCE = 0xCC,
                          PJ_START_HEADING = 0x10C, PJ_MOVE_SCALE = 0x140, PJ_MOVE_FACTOR = 0x1DC,
                          PJ_SPIN_RATE = 0x1E4, PJ_ACTORS = 0x600, PJ_REGIONS = 0x1200;
inline constexpr uint32_t PJ_ACTOR_SIZE = 0xC0, PJ_ACTOR_COUNT = 16, PJ_REGION_SIZE = 0x100, PJ_REGION_COUNT = 12;
// An actor entry (ProjectEntry192).
inline constexpr uint32_t AE_MODEL_NAME = 0x0C, AE_DATA_FILE = 0x1C, AE_HEALTH = 0x2C, AE_ENERGY = 0x30,
                          AE_FLAGS = 0x34, AE_MOVE_SCALE = 0x38, AE_ATTACK_STRENGTH = 0x3C, AE_X = 0x40,
                          AE_Y = 0x44, AE_Z = 0x48, AE_HEADING = 0x5C, AE_MOTION_MODE = 0x64,
                          AE_MOVE_SPEED = 0x68, AE_ACTION_RATE = 0x6C, AE_SIZE = 0x70,
                          AE_NOTICE_DISTANCE = 0x74, AE_NEIGHBOUR_RANGE = 0x78, AE_WEIGHT = 0x7C,
                          AE_VALUE = 0x80, AE_ACTION_CHANCE = 0x84, AE_ATTACK_CHANCE = 0x88,
                          AE_FIRST_REGION = 0x8C, AE_MOVE_FACTOR = 0x90, AE_ATTACK_FRAME = 0x94, AE_SCALE = 0x98;
inline constexpr uint32_t AE_IN_USE = 0x1, AE_ANIMATED = 0x2, AE_PARTICLES = 0x4000;
// A region entry (ProjectEntry256).
inline constexpr uint32_t RG_POINTS = 0x24, RG_POINT_COUNT = 0xE4, RG_IN_USE = 0xEC, RG_TYPE = 0xF0;
inline constexpr uint32_t RG_POINT_SIZE = 12, RG_MAX_POINTS = 16;
inline constexpr int32_t RG_RANDOM_PLACEMENT = 4, RG_POOL_POINTS = 7;
inline constexpr int32_t RG_POINT_OFF = 0x7FFFFF;
inline constexpr int32_t ACTION_DEAD = 50;

// The developer editor's capture of the player against object 2.
inline constexpr GuestGlobal<int32_t> captured_offset_x{0x661D04};
inline constexpr GuestGlobal<int32_t> captured_offset_y{0x661D08};
inline constexpr GuestGlobal<int32_t> captured_offset_z{0x661D0C};
inline constexpr GuestGlobal<uint32_t> captured_heading{0x661D10};
// Region activation's two box half-sizes, rewritten at every call.
inline constexpr GuestGlobal<int32_t> activation_outer_radius{0x5E5450};
inline constexpr GuestGlobal<int32_t> activation_inner_radius{0x5E544C};
// The location's special node and its turn angle (4096ths).
inline constexpr GuestGlobal<uint32_t> special_node{0x5E5458};
inline constexpr GuestGlobal<float> special_node_angle{0x5E5454};

// Texts, templates and constants of the image.
inline constexpr uint32_t CREATE_PATH_TEMPLATE = 0x41ABDA;     // 32 bytes
inline constexpr uint32_t CREATE_FAILURE_TEMPLATE = 0x41ABFA;  // 128 bytes
inline constexpr uint32_t ACTOR_FAILURE_TEMPLATE = 0x41AC7A;   // 128 bytes
inline constexpr uint32_t ACTOR_PATH_TEMPLATE = 0x41ACFA;      // 32 bytes
inline constexpr uint32_t OBJECT_PATH_SIZE = 32, OBJECT_MESSAGE_SIZE = 128, OBJECT_LONG_PATH_SIZE = 260;
inline constexpr uint32_t OBJECT_PREFIX_CHARS = 9;  // dropped from the archive names
inline constexpr uint32_t ARCHIVE_PATH_FORMAT = 0x4C4664;  // two strings
inline constexpr uint32_t ARCHIVE_OPEN_FAILED_TEXT = 0x4C4672;
inline constexpr uint32_t STREAM_OPEN_FAILED_TEXT = 0x4C46B4;
inline constexpr uint32_t MESH_MISSING_TEXT = 0x4C46E0;
inline constexpr uint32_t LOCATION_MOVE_SCALE = 0x4C46A4, LOCATION_MOVE_FACTOR = 0x4C46AC;  // f64
inline constexpr uint32_t ACTOR_ATTACK_FRAME_SCALE = 0x4C46F4, ACTOR_MODEL_SCALE = 0x4C46FC,
                          ACTOR_MOVE_FACTOR_SCALE = 0x4C4704, ACTOR_MOVE_SCALE = 0x4C470C,
                          ACTOR_VALUE_SCALE = 0x4C4714, ACTOR_STRENGTH_SCALE = 0x4C471C;  // f32 at 0x..FC, 0x..1C
inline constexpr uint32_t SPENT_FRAME_FACTOR = 0x4C4724;  // f64
inline constexpr uint32_t PLACED_VALUE_SCALE = 0x4C472C;  // f64
inline constexpr uint32_t MOUNT_A_PREFIX = 0x4C44D9, MOUNT_B_PREFIX = 0x4C44DE, SPECIAL_NODE_NAME = 0x4C4648;
inline constexpr uint32_t SPIN_RATE_SCALE = 0x4C4654;                      // f64
inline constexpr uint32_t SPIN_WRAP_HIGH = 0x4C465C, SPIN_WRAP_LOW = 0x4C4660;  // f32
inline constexpr uint32_t FILE_PROBE_MODE = 0x200;

// The object table.
GUEST_FUNCTION(sub_0041C9B9, empty_object_hook);      // eax not used
GUEST_FUNCTION(sub_0041C9DD, capture_player_offset);
GUEST_FUNCTION(sub_0041CA7D, clear_all_objects);
GUEST_FUNCTION(sub_0041CB0C, unload_all_objects);
GUEST_FUNCTION(sub_0041CB77, reset_object);           // eax record -> eax record
GUEST_FUNCTION(sub_0041D624, create_object);          // eax model name, edx flags -> eax record or 0
// The level's actors.
GUEST_FUNCTION(sub_0041DEB8, load_level_actors);      // eax actor entry -> eax object or 0
GUEST_FUNCTION(sub_0041DD8B, clone_actor);            // eax entry, edx object, ebx source
GUEST_FUNCTION(sub_0041DA7D, load_actor);             // eax entry, edx object, ebx name buffer, ecx index
// Placement.
GUEST_FUNCTION(sub_0041D581, place_object_at_start);  // eax object
GUEST_FUNCTION(sub_0041EC38, place_object_from_entry);  // eax object
GUEST_FUNCTION(sub_0041E4E3, place_object_on_random_path_point);  // eax object
GUEST_FUNCTION(sub_0041E484, object_start_clip);      // eax clip, edx object. No caller.
GUEST_FUNCTION(sub_0041E5AF, update_region_activation);  // eax reference object
// Mount and special nodes.
GUEST_FUNCTION(sub_0041CCB9, find_object_mount_nodes);   // eax object
void sub_0041D2CF_body();                                // tag_special_nodes: eax object
inline constexpr LiftedFn tag_special_nodes = &replaceable_wrapper<0x41D2CF, sub_0041D2CF_body>;
GUEST_FUNCTION(sub_0041D47F, spin_special_nodes);
// The built-in part values: face-block types of named parts.
GUEST_FUNCTION(sub_0041CE67, apply_part_value_table);  // eax object; plain ret
GUEST_FUNCTION(sub_0041CDB8, set_object_part_value);   // eax object, edx part name, ebx value
GUEST_FUNCTION(sub_0041CE34, set_object_model_value);  // eax object, edx value
inline constexpr int32_t PART_TRANSLUCENT = -7, PART_OPAQUE = 9;

// Host helpers shared by the creation routines.
// Ends the game through fatal_error_999 with the 128-byte template at
// `message_template` followed by `name`, cut to fit, in a buffer taken on the
// guest stack below esp. True: unwound (or the stop returned, in tests).
[[nodiscard]] bool fatal_object_message(LiftedFrame& f, ReturnVa site, uint32_t message_template, uint32_t name);
// Copies the name at `from` into the object name at `to`: the characters
// before the first '.', at most OB_NAME_CHARS, and a terminator.
void copy_object_name(uint32_t to, uint32_t from);
// Index of the first '.' in the text at va, or -1 within `limit` bytes.
int32_t find_dot(uint32_t va, uint32_t limit);
