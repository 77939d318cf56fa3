// Effect slots: the sixteen GameObject records that carry attack effects,
// their types, energy costs, launch and update; and the four effect lights.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// The table ends where effect_model_handle begins; the GPU path counts a
// light as an effect slot's when its owner lies inside it.
inline constexpr uint32_t EFFECT_SLOT_COUNT = 16;
inline constexpr uint32_t EFFECT_SLOTS_END = 0x633AB8;
inline constexpr GuestGlobal<uint32_t> effect_model_handle{0x633AB8};
inline constexpr GuestGlobal<int32_t> node_list_a_level{0x633AD0};
inline constexpr GuestGlobal<int32_t> node_list_b_level{0x633ACC};
inline constexpr GuestGlobal<uint32_t> escape_control_word{0x49D312};
inline constexpr GuestGlobal<uint32_t> special_object{0x6159BC};  // GameObject address, 0 = none

// GameObject fields as the effect code uses them (the slot's view and the
// owner's).
inline constexpr uint32_t OBJ_VELOCITY_X = 0x18;  // f32; y at OBJ_VELOCITY_Y
inline constexpr uint32_t OBJ_VELOCITY_Z = 0x20;
inline constexpr uint32_t EFFECT_TYPE = 0x34;       // i32 EffectType
inline constexpr uint32_t EFFECT_LIFE = 0x38;       // f32
inline constexpr uint32_t EFFECT_PARAMETER = 0x54;  // f32
inline constexpr uint32_t OBJ_NEIGHBOUR_DISTANCE = 0xC0;  // f32
inline constexpr uint32_t EFFECT_ANCHOR = 0xD0;
inline constexpr uint32_t OBJ_ATTACK_2_PARAMETER = 0xD8, OBJ_ATTACK_2_TYPE = 0xDC;
inline constexpr uint32_t OBJ_ATTACK_1_PARAMETER = 0xE0, OBJ_ATTACK_1_TYPE = 0xE4;
inline constexpr uint32_t OBJ_ATTACK_3_PARAMETER = 0xE8, OBJ_ATTACK_3_TYPE = 0xEC;
inline constexpr uint32_t EFFECT_OWNER = 0x1CC;  // also the object a gathering leaves out
inline constexpr uint32_t OBJ_OTHER_SIDE_LIST = 0x1DC;  // 5 x u32
inline constexpr uint32_t OBJ_SAME_SIDE_LIST = 0x1F0;   // 5 x u32
inline constexpr uint32_t OBJ_OTHER_SIDE_COUNT = 0x204;
inline constexpr uint32_t OBJ_SAME_SIDE_COUNT = 0x208;
inline constexpr uint32_t NEIGHBOUR_LIST_LENGTH = 5;

// Flag word +0xA8.
inline constexpr uint32_t EFFECT_IN_USE = 0x1;
inline constexpr uint32_t EFFECT_MOTION_KIND = 0x800;
inline constexpr uint32_t OBJ_SIDE = 0x2000;
inline constexpr uint32_t EFFECT_UPDATE_KIND = 0x10000;
inline constexpr uint32_t OBJ_MOVES_BY_MODE = 0x200;
inline constexpr uint32_t OBJ_SKIPPED = 0x4000000;
// Second flag word +0xAC.
inline constexpr uint32_t EFFECT_NODE_HIDDEN = 0x80;
inline constexpr uint32_t OBJ_UNLISTED = 0x200;
inline constexpr uint32_t OBJ_LAUNCHES_PROJECTILE = 0x2000;
// +0xB0.
inline constexpr uint32_t OBJ_CONCEALED = 0x100;

// EffectType codes the effect routines treat apart.
inline constexpr uint32_t EFFECT_CLOSE_RANGE = 0x10;
inline constexpr uint32_t EFFECT_STANDING = 0x11;
inline constexpr uint32_t EFFECT_NODE_LIST_A = 0x12;
inline constexpr uint32_t EFFECT_NODE_LIST_B = 0x13;
inline constexpr uint32_t EFFECT_PROJECTILE = 0x14;
inline constexpr uint32_t EFFECT_DEFAULT = 0x100;
inline constexpr uint32_t EFFECT_SAME_SIDE_FIRST = 0x10000;
inline constexpr uint32_t EFFECT_ANCHORED_1 = 0x100001;
inline constexpr uint32_t EFFECT_ANCHORED_2 = 0x100002;
inline constexpr uint32_t EFFECT_CONCEALMENT = 0x100003;
inline constexpr uint32_t EFFECT_ON_OWNER = 0x1000000;
inline constexpr uint32_t EFFECT_INERT = 0x10000000;

// EffectEnergyCosts: 21 rows; a type without a row costs nothing.
struct EffectEnergyCost {
    uint32_t type;
    int32_t cost;
};
inline constexpr EffectEnergyCost EFFECT_ENERGY_COSTS[] = {
    {0x1, 20},       {0x2, 20},       {0x4, 10},       {0x5, 40},        {0x7, 60},        {0x10, 0},
    {0x11, 20},      {0x12, 1},       {0x14, 2},       {0x100, 1},       {0x10001, 10},    {0x10003, 10},
    {0x10004, 60},   {0x100001, 50},  {0x100002, 40},  {0x100003, 30},   {0x1000002, 50},  {0x1000004, 30},
    {0x1000005, 50}, {0x1000009, 15}, {0x1000010, 50},
};
inline const EffectEnergyCost* effect_energy_cost(uint32_t type) {
    for (const EffectEnergyCost& row : EFFECT_ENERGY_COSTS)
        if (row.type == type) return &row;
    return nullptr;
}

GUEST_FUNCTION(sub_00441E7D, init_effect_slots);
GUEST_FUNCTION(sub_00441F31, spawn_motion_effect);  // eax source object
GUEST_FUNCTION(sub_00442028, effect_motion);        // eax slot
GUEST_FUNCTION(sub_004420A3, effect_fade);          // eax slot
GUEST_FUNCTION(sub_00442111, charge_owner_energy);  // eax slot, edx cost -> eax 1 or 0
GUEST_FUNCTION(sub_00442178, charge_effect_energy); // eax slot -> eax 1 or 0
GUEST_FUNCTION(sub_00442431, energy_after_attack);  // eax object -> eax energy left (i32), or 1
GUEST_FUNCTION(sub_00442786, set_launch_direction); // eax source, edx target record
GUEST_FUNCTION(sub_00442944, spawn_effect);         // eax owner
GUEST_FUNCTION(sub_00442E0D, update_effect);        // eax slot

// --- the effect lights -------------------------------------------------------------------
// The GPU path reads these four records where they are.
inline constexpr uint32_t EFFECT_LIGHTS = 0x6155F4;  // 4 x 24 bytes
inline constexpr uint32_t EFFECT_LIGHT_COUNT = 4;
inline constexpr uint32_t EFFECT_LIGHT_SIZE = 24;
inline constexpr uint32_t EL_LIGHT_INDEX = 0x00, EL_FLAGS = 0x04, EL_FLICKER_POSITION = 0x08, EL_OWNER = 0x14;
inline constexpr uint32_t EL_ACTIVE = 0x1;
inline constexpr uint32_t LIGHT_LIST_SIZE = 100;
inline constexpr GuestGlobal<uint32_t> effect_lights_active{0x4A0F64};
inline constexpr uint32_t effect_light(uint32_t i) { return EFFECT_LIGHTS + EFFECT_LIGHT_SIZE * i; }
GUEST_FUNCTION(sub_0042BA9F, unbind_light_from_objects);   // eax light
GUEST_FUNCTION(sub_0042BB85, bind_light_to_objects);       // eax light
GUEST_FUNCTION(sub_0042BC6B, clear_effect_lights);
GUEST_FUNCTION(sub_0042BCB9, attach_effect_light);     // eax owner, edx kind, ebx value
GUEST_FUNCTION(sub_0042BDA3, flicker_effect_lights);   // eax owner
GUEST_FUNCTION(sub_0042BF20, move_effect_lights);      // eax owner
GUEST_FUNCTION(sub_0042BFA9, release_effect_lights);   // eax owner
