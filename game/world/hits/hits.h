// Damage and effect hits: the hit resolution of effect slots, each hit's
// consequence, the damage routines, time-scale modifiers on other objects,
// pushes and the line of sight between two objects.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// Guest globals.
inline constexpr GuestGlobal<uint32_t> game_event_queue{0x626F2C};
inline constexpr GuestGlobal<uint32_t> next_project{0x5E547C};
inline constexpr uint8_t GAME_EVENT_PLAYER_HIT = 0x45;

// Data of the guest image.
inline constexpr uint32_t DEATH_SOUND_NAME_PREFIX = 0x4C58D0;  // first 3 characters
inline constexpr uint32_t MOVIE_PATH_PREFIX = 0x440EF5;        // 32 bytes
inline constexpr uint32_t MOVIE_PATH_SIZE = 32;
inline constexpr uint32_t MOVIE_NAME_SIZE = 16;
inline constexpr uint32_t TRAVEL_PROJECT_NAME = 0x4C59A0;

// GameObject fields of the hit code (others in animation.h, effects.h,
// groups.h and app_globals.h).
inline constexpr uint32_t OBJ_PUSH_X = 0x24, OBJ_PUSH_Y = 0x28, OBJ_PUSH_Z = 0x2C;  // f32
inline constexpr uint32_t OBJ_STRENGTH = 0x48;     // f32, the attack power
inline constexpr uint32_t OBJ_NAME = 0x8C;         // char[]
inline constexpr uint32_t OBJ_HELD_OBJECT = 0xD0;  // the object this one possesses
inline constexpr uint32_t OBJ_HOLD_TIME = 0xD4;    // i32
// Flag word +0xA8.
inline constexpr uint32_t OBJ_PLAYER = 0x4;
inline constexpr uint32_t OBJ_ANIM_RESTART = 0x40;
inline constexpr uint32_t OBJ_ANIM_HOLD = 0x20000;
inline constexpr uint32_t OBJ_MODE3_ABILITY = 0x2000000;
// Second flag word +0xAC.
inline constexpr uint32_t OBJ_REFLECTS = 0x2;
inline constexpr uint32_t OBJ_FORGIVES_ALLIES = 0x40000;
inline constexpr uint32_t OBJ_PINNED = 0x20000000;
// Byte +0xB1: set while the object is being pushed hard.
inline constexpr uint8_t OBJ_PUSHED = 0x04;

// Action codes.
inline constexpr uint32_t DAMAGE_ACTION_HIT = 0x28;
inline constexpr uint32_t DAMAGE_ACTION_GUARDED = 0x2B;  // damage is reduced
inline constexpr uint32_t DAMAGE_ACTION_DEATH = 0x32;
inline constexpr uint32_t DAMAGE_ACTION_DEATH_MODE2 = 0x33;

// Sounds of the damage routines.
inline constexpr uint32_t SOUND_HIT = 8, SOUND_DEATH = 7, SOUND_DEATH_NAMED = 0x13, SOUND_TRAVEL = 13;

// EffectType codes besides those of effects.h.
inline constexpr uint32_t EFFECT_DATA_STRIKE = 0x1;
inline constexpr uint32_t EFFECT_FREEZE = 0x2;
inline constexpr uint32_t EFFECT_ENERGY_FOE = 0x4;
inline constexpr uint32_t EFFECT_CONVERT = 0x5;
inline constexpr uint32_t EFFECT_REVIVE = 0x7;
inline constexpr uint32_t EFFECT_HEAL_ALLY = 0x10001;
inline constexpr uint32_t EFFECT_ENERGY_ALLY = 0x10003;
inline constexpr uint32_t EFFECT_REVIVE_ALLY = 0x10004;
inline constexpr uint32_t EFFECT_MODE3_GRANT = 0x1000001;
inline constexpr uint32_t EFFECT_HEAL_SELF = 0x1000002;
inline constexpr uint32_t EFFECT_SLOW_OTHERS = 0x1000004;
inline constexpr uint32_t EFFECT_FREEZE_OTHERS = 0x1000005;
inline constexpr uint32_t EFFECT_SACRIFICE = 0x1000008;
inline constexpr uint32_t EFFECT_TRAVEL = 0x1000009;
inline constexpr uint32_t EFFECT_HASTE = 0x1000010;

// A saved ready count or level can be anything: the extra passes of one hit
// stop here.
inline constexpr int32_t EXTRA_PASS_LIMIT = 1000;

GUEST_FUNCTION(sub_00443619, damage_object_by_attacker);   // eax target, edx attacker, ebx amount (i32)
GUEST_FUNCTION(sub_00443853, damage_object);               // eax object, [esp+4] f32 amount; ret 4
GUEST_FUNCTION(sub_00443948, damage_object_b);             // eax object, [esp+4] f32 amount; ret 4
GUEST_FUNCTION(sub_00443A01, set_modifier_on_other_objects);    // eax left out, [esp+4] time, [esp+8] factor; ret 8
GUEST_FUNCTION(sub_00443A77, clear_modifier_on_other_objects);  // the same; ret 8
GUEST_FUNCTION(sub_00443AE2, push_and_turn_hit_object);    // eax slot, edx object hit
GUEST_FUNCTION(sub_00443E17, push_hit_object);             // eax slot, edx object hit
GUEST_FUNCTION(sub_00443F55, object_apply_push);           // eax object
GUEST_FUNCTION(sub_004440AA, apply_effect_hit);            // eax slot, edx object hit
GUEST_FUNCTION(sub_00444B04, object_has_line_of_sight);    // eax, edx objects -> eax 1 clear, 0
// The nearest-object lists and the hits of an effect slot.
GUEST_FUNCTION(sub_00443279, compare_neighbour_distance);  // eax, edx elements -> eax i32
GUEST_FUNCTION(sub_004432BF, gather_nearest_other_side);   // eax subject -> eax count
GUEST_FUNCTION(sub_0044346C, gather_nearest_same_side);    // eax subject -> eax count
GUEST_FUNCTION(sub_00444B8F, resolve_effect_hits);         // eax slot
