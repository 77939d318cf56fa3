// The location: the stream archive's flag, the inventory, the path-model
// code's fatal error, and the placeholders of the later groups that the
// world's units call.
#pragma once

#include "runtime/lifted.h"

// --- stream archives ------------------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> stream_archive_open_flag{0x5DF49C};  // 1 while an archive is open
GUEST_FUNCTION(sub_00417590, stream_archive_is_open);  // -> eax the open flag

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

#include "game/world/location/pending_effects.h"
#include "game/world/location/pending_think.h"
