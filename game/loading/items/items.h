// Items, the special object and the prefixed object: the timed item models
// shown at objects, the hidden second figure of the player that an effect
// brings out, and the location's object that the player can take over.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"

// --- item records --------------------------------------------------------------------
// ItemRecord: 48 bytes. A free record always has its node hidden.
inline constexpr uint32_t ITEM_SIZE = 48;
inline constexpr uint32_t ITEM_NODE = 0x00;      // NodeHandle of the record's clone, -1 failed
inline constexpr uint32_t ITEM_X = 0x04;         // f32 place; y at +0x08, z at +0x0C
inline constexpr uint32_t ITEM_LIFETIME = 0x1C;  // f32, in units of frame_delta
inline constexpr uint32_t ITEM_SCALE = 0x20;     // f32, written 1.0 and never read
inline constexpr uint32_t ITEM_ANGLE = 0x24;     // i32 spin, 0..4095
inline constexpr uint32_t ITEM_OBJECT = 0x28;    // the GameObject it follows (kept when freed)
inline constexpr uint32_t ITEM_FLAGS = 0x2C;
inline constexpr uint32_t ITEM_IN_USE = 0x01, ITEM_TAKEN = 0x02, ITEM_NODE_HIDDEN = 0x10;
// 16 hidden clones of the first model, prepared and never taken; then the
// two records that are taken, moved and shown. The effect lights end right
// before the reserve, and the GPU path reads them there: the records keep
// their addresses.
inline constexpr uint32_t ITEM_RESERVE = 0x615654;
inline constexpr uint32_t ITEM_RESERVE_COUNT = 16;
inline constexpr uint32_t ITEM_TABLE = 0x615954;
inline constexpr uint32_t ITEM_TABLE_COUNT = 2;
inline constexpr uint32_t item_record(uint32_t i) { return ITEM_TABLE + ITEM_SIZE * i; }
inline constexpr GuestGlobal<uint32_t> item_model_a{0x6159C0};  // base NodeHandle
inline constexpr GuestGlobal<uint32_t> item_model_b{0x6159C8};

// --- the prefixed object (the special object's pointer is special_object,
// game/world/effects/effects.h) ------------------------------------------------------
inline constexpr GuestGlobal<float> prefixed_object_jitter{0x6159B4};
inline constexpr GuestGlobal<uint32_t> prefixed_object{0x6159B8};  // GameObject, 0 = none

// GameObject fields of these routines beside the other groups'.
inline constexpr uint32_t OBJ_TAKEOVER_METER = 0x50;  // f32, of the player
inline constexpr uint32_t OBJ_SECOND_OBJECT = 0x1D8;  // written by the spawn hook, never read
inline constexpr uint8_t NEVER_A_NEIGHBOUR = 0x02;    // byte +0xAD
inline constexpr uint8_t ALTERNATIVE_ACTIONS = 0x01;  // byte +0xAC
inline constexpr uint32_t SECOND_POSING = 0x08000000;  // word +0xAC

// Data of the image.
inline constexpr uint32_t ITEM_MODEL_A_NAME = 0x4C4F8C;
inline constexpr uint32_t ITEM_MODEL_MISSING = 0x4C4F9E;  // the message for either model
inline constexpr uint32_t ITEM_MODEL_B_NAME = 0x4C4FB2;
inline constexpr uint32_t ITEM_SPIN_RATE = 0x4C4FCC;  // f64, 4096ths per unit of frame_delta
inline constexpr uint32_t SPECIAL_OBJECT_NAME = 0x4C4FD4;
inline constexpr uint32_t SPECIAL_SPAWN_OFFSET = 0x4C4FDC;  // f64, added to x and z
inline constexpr uint32_t PREFIXED_NAME_PREFIX = 0x4C4FE4;  // its first 3 characters
inline constexpr uint32_t JITTER_SMOOTHING = 0x4C4FEC;      // f64
inline constexpr uint32_t METER_REST_LIMIT = 0x4C4FF4;      // f64
inline constexpr uint32_t METER_INCREMENT_A = 0x4C4FFC;     // f32, actions 0x10..0x17
inline constexpr uint32_t METER_INCREMENT_B = 0x4C5000;     // f32, actions 0x1C..0x21
inline constexpr uint32_t METER_UPPER_DEAD_BAND = 0x4C5004;  // f64 factors and rates from here
inline constexpr uint32_t METER_DOWN_RATE = 0x4C500C;
inline constexpr uint32_t METER_LOWER_DEAD_BAND = 0x4C5014;
inline constexpr uint32_t METER_UP_RATE = 0x4C501C;
inline constexpr uint32_t METER_TRIGGER = 0x4C5024;
inline constexpr uint32_t METER_RELEASE = 0x4C502C;
inline constexpr uint32_t METER_UPPER_TAKEOVER = 0x4C5034;
inline constexpr uint32_t PITCH_JITTER_FACTOR = 0x4C503C;
inline constexpr uint32_t METER_COUNTDOWN_RATE = 0x4C5044;

// Values of the routines' own code.
inline constexpr uint32_t ITEM_SCALE_FACTOR = 0x41000000;  // f32 8.0
inline constexpr uint8_t ITEM_EVENT = 0x45;                 // game event of an expired item
inline constexpr uint32_t SPECIAL_TIME_FACTOR = 0x3FB33333;  // f32 1.4
inline constexpr int32_t SPECIAL_OWN_RATE = 80;
inline constexpr uint32_t SPECIAL_FIRST_RECORD = 3;
inline constexpr uint32_t TAKEOVER_COUNTDOWN = 2000000;
inline constexpr int32_t TAKEOVER_TINT[3] = {0, 48, 64};
inline constexpr int32_t TAKEOVER_ITEM_LIFETIME = 30;

// Register calls; results in eax.
GUEST_FUNCTION(sub_0042C05F, items_after_load);      // empty
GUEST_FUNCTION(sub_0042C162, items_spare_a);         // eax ignored; empty, no caller
GUEST_FUNCTION(sub_0042C264, items_before_update);   // empty
GUEST_FUNCTION(sub_0042C3F3, items_spare_b);         // empty, no caller
GUEST_FUNCTION(sub_0042C414, load_item_models);      // every register but eax kept
GUEST_FUNCTION(sub_0042C7AA, update_items);          // every register but eax kept
// eax flags (bit 1 drops), edx first object, ebx second or 0, ecx lifetime;
// keeps esi, edi, ebp only.
GUEST_FUNCTION(sub_0042C583, drop_item_at_object);
GUEST_FUNCTION(sub_0042C936, create_special_object);     // eax template; every register but eax kept
GUEST_FUNCTION(sub_0042CB78, special_object_on_spawn);   // eax owner, edx second -> eax special object
GUEST_FUNCTION(sub_0042CC6D, special_object_is_active);  // -> eax special object while shown, else 0
GUEST_FUNCTION(sub_0042CCB0, special_object_flag_2);     // -> eax special object
GUEST_FUNCTION(sub_0042CCDD, special_object_on_hit);
GUEST_FUNCTION(sub_0042CD33, find_prefixed_object);      // every register but eax kept
GUEST_FUNCTION(sub_0042CE4A, update_prefixed_object);    // every register but eax kept
GUEST_FUNCTION(sub_0042D0AE, enter_prefixed_object);
GUEST_FUNCTION(sub_0042D239, leave_prefixed_object);
