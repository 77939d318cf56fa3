// The location: the stream archive, the path group, path points and path
// models, the inventory, the location rules, the path-model code's fatal
// error and the fire priming.
#pragma once

#include "runtime/cpu/lifted.h"

// --- stream archives ------------------------------------------------------------------
// The one StreamArchive block, 0x5DF490..0x5DFB8B (clear_animation_player
// clears it at start-up and stores the application stream in its first word).
inline constexpr GuestGlobal<uint32_t> stream_archive_stream{0x5DF490};        // the MovieStream read through
inline constexpr GuestGlobal<uint32_t> stream_archive_header_value{0x5DF494};  // the header's u32 at 5
inline constexpr GuestGlobal<uint32_t> stream_archive_entry_count{0x5DF498};
inline constexpr GuestGlobal<uint32_t> stream_archive_open_flag{0x5DF49C};  // 1 while an archive is open
inline constexpr GuestGlobal<uint32_t> stream_archive_frame_counter{0x5DFB88};  // frames streamed, 0..32
inline constexpr uint32_t STREAM_ENTRY_RECORDS = 0x5DF4A0;      // 32 x 20-byte LoadedFile headers
inline constexpr uint32_t STREAM_ENTRY_NAMES = 0x5DF720;        // 32 x char[11]
inline constexpr uint32_t STREAM_PICTURE_BUFFERS = 0x5DF880;    // 32 x u32, 0 = entry not loaded
inline constexpr uint32_t STREAM_FRAME_SHEETS = 0x5DF900;       // 32 x u32
inline constexpr uint32_t STREAM_MAIN_BLOCK_NAME = 0x5DF980;    // char[260]
inline constexpr uint32_t STREAM_PACKED_BLOCK_NAME = 0x5DFA84;  // char[260]
inline constexpr uint32_t STREAM_ARCHIVE_BLOCK_SIZE = 0x6FC;
inline constexpr uint32_t STREAM_ARCHIVE_CAPACITY = 32;  // entries
inline constexpr uint32_t STREAM_NAME_SIZE = 11;
inline constexpr uint32_t STREAM_ENTRY_RECORD_SIZE = 20;
inline constexpr uint32_t STREAM_PATH_SIZE = 260;
inline constexpr uint32_t STREAM_FRAMES = 32;
// An entry's image: its record, a 32 KB picture buffer, a 64 KB frame sheet.
inline constexpr uint32_t STREAM_PICTURE_SIZE = 0x8000;
inline constexpr uint32_t STREAM_SHEET_SIZE = 0x10000;
inline constexpr uint32_t STREAM_ENTRY_IMAGE_SIZE = 0x18014;
inline constexpr uint32_t STREAM_SLICE_SIZE = 1024;
inline constexpr uint32_t STREAM_PICTURE_SLICE_OFFSET = 0x3C00;  // where frame 0's slice goes
// Guest data: the two block-name suffixes, the magic, the message for an
// unloaded entry, and the sub-frame tables (64 x {u32 row, u32 column},
// 64 x u32 width value, 64 x u32 height value).
inline constexpr uint32_t STREAM_MAIN_SUFFIX = 0x4C4214;
inline constexpr uint32_t STREAM_PACKED_SUFFIX = 0x4C4219;
inline constexpr uint32_t STREAM_MAGIC = 0x4C421E;
inline constexpr uint32_t STREAM_NOT_LOADED_FORMAT = 0x4C4223;
inline constexpr uint32_t SUB_FRAME_OFFSETS = 0x49D5F0;
inline constexpr uint32_t SUB_FRAME_WIDTHS = 0x49D7F0;
inline constexpr uint32_t SUB_FRAME_HEIGHTS = 0x49D8F0;
// Block types.
inline constexpr uint8_t STREAM_BLOCK_DIRECTORY = 0, STREAM_BLOCK_MAIN = 1, STREAM_BLOCK_PACKED = 2,
                         STREAM_BLOCK_PICTURES = 3, STREAM_BLOCK_SUB_FRAME = 4;

// Register calls; every register but eax kept unless noted.
GUEST_FUNCTION(sub_0041754E, stream_archive_reset);  // -> eax the kept stream
GUEST_FUNCTION(sub_00417590, stream_archive_is_open);  // -> eax the open flag
GUEST_FUNCTION(sub_004175BC, stream_archive_open);   // eax path -> eax 1 or 0
// eax base name (upper-cased in place), edx destination, ebx the room there
// -> eax bytes or 0; edx not kept.
GUEST_FUNCTION(sub_004177F5, stream_archive_read_main);
GUEST_FUNCTION(sub_004178FE, stream_archive_read_packed);
GUEST_FUNCTION(sub_00417A07, stream_archive_read_entry);
GUEST_FUNCTION(sub_00417AFD, stream_archive_frame);  // -> eax 1 when a frame was taken
GUEST_FUNCTION(sub_00417D78, stream_draw_frame);     // eax slice, edx entry, ebx sub-frame; eax, ebx not kept

// --- the path group --------------------------------------------------------------------
// Region and path entries: 12 of 256 bytes at project + 0x1200 (the offsets
// shared with other groups are in game/draw2d/draw2d.h and
// game/world/groups/group_behaviour.h).
inline constexpr uint32_t REGION_BOX_MIN_Y = 0x10, REGION_BOX_MAX_Y = 0x1C, REGION_PARAM = 0xF4;
inline constexpr uint32_t REGION_POINT_SIZE = 12;  // i32 x, y, z
inline constexpr uint32_t REGION_MAX_POINTS = 16;
inline constexpr int32_t REGION_KIND_PATH_MODELS = 2, REGION_KIND_PATH_GROUP = 3, REGION_KIND_PATH_POINTS = 6;

// PathGroupMember: 16 records of 68 bytes.
inline constexpr uint32_t PATH_GROUP_MEMBERS = 0x5E12DC;
inline constexpr uint32_t PATH_MEMBER_SIZE = 68, PATH_MEMBER_COUNT = 16;
inline constexpr uint32_t MEMBER_NODE = 0x00, MEMBER_TARGET = 0x04, MEMBER_POSITION = 0x10, MEMBER_VELOCITY = 0x1C,
                          MEMBER_SPEED = 0x28, MEMBER_LEADER = 0x2C, MEMBER_RESERVED_A = 0x30,
                          MEMBER_RESERVED_B = 0x34, MEMBER_HEADING = 0x38, MEMBER_PITCH = 0x3C,
                          MEMBER_FLAGS = 0x40;  // f32 x, y, z at the target, position and velocity
inline constexpr uint8_t MEMBER_IN_USE = 0x01, MEMBER_NEAR_PLAYER = 0x02;
inline constexpr GuestGlobal<uint32_t> path_group_file{0x5E23AC};   // the group model's handle, -1 failed
inline constexpr GuestGlobal<uint32_t> path_group_entry{0x5E23B8};  // its ProjectEntry256
// Guest data: the two model names (the failure message is
// MODEL_MISSING_MESSAGE, game/world/particles/particles.h), the members'
// height factor (f64) and the offset of a follower's draw (f32).
inline constexpr uint32_t PATH_GROUP_MODEL_A = 0x4C4238, PATH_GROUP_MODEL_B = 0x4C4277,
                          PATH_GROUP_HEIGHT_FACTOR = 0x4C428C,
                          PATH_LEADER_OFFSET = 0x4C4234;

GUEST_FUNCTION(sub_00418735, spawn_path_group);
GUEST_FUNCTION(sub_00418513, pick_path_group_target);  // eax member (kept)
GUEST_FUNCTION(sub_0041860F, pick_leader_target);      // eax member (kept)
GUEST_FUNCTION(sub_004186E7, link_path_group_leader);  // eax index 1..15
GUEST_FUNCTION(sub_004189C7, update_path_group);         // eax member
GUEST_FUNCTION(sub_00418F17, update_path_group_random);  // eax member, edx player position (3 x f64)
GUEST_FUNCTION(sub_00419141, step_path_group);           // eax player position
// Guest data of the steering (f64 unless noted): the arrival radius, the
// near-player time factor, the turn thresholds and rates (rates f32), the
// yaw offset and the two angle factors of the direction, the velocity blend.
inline constexpr uint32_t PATH_ARRIVAL_RADIUS = 0x4C4294, PATH_NEAR_DELTA_FACTOR = 0x4C429C,
                          PATH_TURN_UP_ABOVE = 0x4C42A4, PATH_TURN_UP_RATE = 0x4C42AC,
                          PATH_TURN_DOWN_BELOW = 0x4C42B4, PATH_TURN_DOWN_RATE = 0x4C42BC,
                          PATH_PITCH_UP_ABOVE = 0x4C42C4, PATH_PITCH_UP_RATE = 0x4C42CC,
                          PATH_PITCH_DOWN_BELOW = 0x4C42D4, PATH_PITCH_DOWN_RATE = 0x4C42DC,
                          PATH_YAW_OFFSET = 0x4C42E4, PATH_ANGLE_FACTOR_1 = 0x4C42EC,
                          PATH_ANGLE_FACTOR_2 = 0x4C42F4, PATH_VELOCITY_BLEND = 0x4C42FC;
// Around the player: per axis x, y, z an f32 added to the draw, then the
// f64 added to the player's coordinate for an offset above zero and the one
// for zero or less.
inline constexpr uint32_t PATH_PLAYER_DRAW_OFFSET[3] = {0x4C4304, 0x4C431C, 0x4C4334};
inline constexpr uint32_t PATH_PLAYER_ABOVE[3] = {0x4C430C, 0x4C4324, 0x4C433C};
inline constexpr uint32_t PATH_PLAYER_NOT_ABOVE[3] = {0x4C4314, 0x4C432C, 0x4C4344};

// --- path points and path models -----------------------------------------------------
// PathPoint: 16 records of 20 bytes (f32 x, y, z, value; u32 flags).
inline constexpr uint32_t PATH_POINTS = 0x5E195C, PATH_POINT_SIZE = 20, PATH_POINT_COUNT = 16;
inline constexpr uint32_t POINT_VALUE = 0x0C, POINT_FLAGS = 0x10;
// PathModel: 16 records of 36 bytes (node; f32 x, y, z; three words unused;
// f32 value; u32 flags).
inline constexpr uint32_t PATH_MODELS = 0x5E109C, PATH_MODEL_SIZE = 36, PATH_MODEL_COUNT = 16;
inline constexpr uint32_t MODEL_NODE = 0x00, MODEL_POSITION = 0x04, MODEL_VALUE = 0x1C, MODEL_FLAGS = 0x20;
inline constexpr uint8_t PATH_PLACED = 0x01, PATH_COLLECTED = 0x02;
inline constexpr GuestGlobal<uint32_t> path_model_file{0x5E23B4};  // -1 when loading failed
// Guest data: the path model's file name; the box's scale S and offsets A
// and B (f32) from a point to the emitter units.
inline constexpr uint32_t PATH_MODEL_NAME = 0x4C4358;
inline constexpr uint32_t PATH_BOX_SCALE = 0x4C434C, PATH_BOX_OFFSET_A = 0x4C4350, PATH_BOX_OFFSET_B = 0x4C4354;
inline constexpr int32_t REACH_SQUARED = 0x471C4000;  // 40000.0f: within 200 units

GUEST_FUNCTION(sub_004191AA, collect_path_points);
GUEST_FUNCTION(sub_004192C4, pick_random_path_point);        // eax object
GUEST_FUNCTION(sub_0041947D, load_path_models);
GUEST_FUNCTION(sub_00419623, update_path_model_visibility);  // eax object

// --- inventory ----------------------------------------------------------------------
// InventoryBlock, 952 bytes; save files carry it whole, so the layout is fixed.
inline constexpr uint32_t INVENTORY_BLOCKS = 0x61520C;  // inventory_blocks: one block
inline constexpr uint32_t INVENTORY_BLOCK_COUNT = 1;
inline constexpr uint32_t INV_SIZE = 0x3B8;
inline constexpr uint32_t INV_OWNER = 0x000;        // u32 object whose attack slots carry the equipment
inline constexpr uint32_t INV_ENTRIES = 0x004;      // 32 x 16 bytes: char[12] name, u32 unused
inline constexpr uint32_t INV_ENTRY_SIZE = 16, INV_ENTRY_COUNT = 32, INV_NAME_MAX = 11;
inline constexpr uint32_t INV_CURRENT = 0x204;      // i32 entry of the current item, -1 none
inline constexpr uint32_t INV_EQUIPPED = 0x208;     // i32[3] entries, -1 empty
inline constexpr uint32_t INV_EQUIPPED_COUNT = 3;
inline constexpr uint32_t INV_VALUES = 0x214;       // f32[32], 50.0 when cleared
inline constexpr uint32_t INV_READY = 0x294;        // i32[32] ready counts
inline constexpr uint32_t INV_COUNTS = 0x314;       // i32[32]
inline constexpr uint32_t INV_BLOCK_FLAGS = 0x394;  // u8[32]: no ready count while set
inline constexpr uint32_t INV_FLAGS = 0x3B4;        // u32, bit 0 in use
inline constexpr uint32_t INV_IN_USE = 1;
inline constexpr uint32_t ITEM_KIND_TABLE = 0x49DFDA;  // item_kind_table: u8 per UI sprite name; 1 equipment, 2 usable
GUEST_FUNCTION(sub_0042A06F, inventory_init);         // eax object
GUEST_FUNCTION(sub_0042A182, inventory_add_item);     // eax owner, edx name -> eax 1 or 0
GUEST_FUNCTION(sub_0042A317, inventory_remove_item);  // eax object, edx name -> eax 1 or 0
GUEST_FUNCTION(sub_0042A3A3, inventory_has_item);     // eax object, edx name -> eax 1 or 0
GUEST_FUNCTION(sub_0042A448, inventory_reset);
// --- end inventory ------------------------------------------------------------------

// --- location rules -----------------------------------------------------------------
// LocationRule, 56 bytes: the working copy of a ProjectEntry64 rule entry.
inline constexpr uint32_t RULE_TABLE = 0x614E8C, RULE_SIZE = 56, RULE_COUNT = 16;  // rule_table
inline constexpr uint32_t RULE_ACTOR_A = 0x00, RULE_REGION_A = 0x04, RULE_ACTOR_B = 0x08, RULE_REGION_B = 0x0C;
inline constexpr uint32_t RULE_EVENT = 0x10;       // 1-based game event number, 0 none
inline constexpr uint32_t RULE_CONDITIONS = 0x14, RULE_ACTIONS = 0x18;
inline constexpr uint32_t RULE_FLAGS = 0x1C;       // bit 0 armed
inline constexpr uint32_t RULE_MOVIE = 0x20;       // char[16]
inline constexpr uint32_t RULE_SECONDS = 0x30;     // f32
inline constexpr uint32_t RULE_TIMER = 0x34;       // f32, frame_delta units
inline constexpr uint32_t RULE_ARMED = 1;
inline constexpr uint32_t RULE_MOVIE_SIZE = 16;
// ProjectEntry64 at Project +0x1E00.
inline constexpr uint32_t PROJECT_RULES = 0x1E00, PROJECT_RULE_SIZE = 64;
inline constexpr uint32_t PRULE_ACTOR_A = 0x0C, PRULE_REGION_A = 0x10, PRULE_ACTOR_B = 0x14, PRULE_REGION_B = 0x18,
                          PRULE_EVENT = 0x1C, PRULE_CONDITIONS = 0x20, PRULE_ACTIONS = 0x24, PRULE_FLAGS = 0x28,
                          PRULE_MOVIE = 0x2C, PRULE_SECONDS = 0x3C;
inline constexpr GuestGlobal<uint32_t> rule_state{0x6155E4};  // 1 once a rule with action bit 14 fired
GUEST_FUNCTION(sub_004288C6, build_rule_table);
GUEST_FUNCTION(sub_00428A24, get_rule_state);             // -> eax rule_state
GUEST_FUNCTION(sub_00428A50, apply_actor_entries);        // eax object
GUEST_FUNCTION(sub_00428B34, region_unclaimed_by_rules);  // eax region entry -> eax 1 build now, 0 a rule adds it
GUEST_FUNCTION(sub_00428BCA, find_object_by_entry);       // eax actor entry -> eax listed object or 0
GUEST_FUNCTION(sub_00428C3E, objects_within_400);         // eax A, edx B -> eax 1 / 0
GUEST_FUNCTION(sub_00428CD5, objects_within_400_or_550);  // eax A, edx B -> eax 1 / 0
GUEST_FUNCTION(sub_00428DA1, no_live_opponents);          // eax subject -> eax 1 when none stands
GUEST_FUNCTION(sub_00428E57, at_most_two_hidden);         // -> eax 1 / 0
GUEST_FUNCTION(sub_00428EDA, at_most_one_hidden);         // -> eax 1 / 0
GUEST_FUNCTION(sub_00428F5D, restore_hidden_objects);
GUEST_FUNCTION(sub_00428FD7, move_object_to_object);      // eax moved, edx reference; edx not kept
GUEST_FUNCTION(sub_00429061, run_location_rules);        // eax object of the frame
GUEST_FUNCTION(sub_0042A037, run_location_rules_entry);  // eax object; runs the rules while no fade runs
GUEST_FUNCTION(sub_0042A57C, attach_shared_model);       // eax node -> eax node_attach's 0 / -1, +0x50 the copy
// --- end location rules -------------------------------------------------------------

GUEST_FUNCTION(sub_0041C62A, fatal_error_999);    // eax message; does not return
GUEST_FUNCTION(sub_004184D3, prime_fire_effect);  // eight fire steps; every register kept

#include "game/loading/objects/objects.h"
#include "game/world/location/surface_level.h"
