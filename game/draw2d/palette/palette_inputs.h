// The game-object and Project-record fields and the world-frame global that
// the palette actors read; the loading, world and effect units that touch
// the same fields include this header too.
#pragma once

#include <cstdint>

#include "game/app/app_globals.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/loading/loading.h"
#include "game/world/world.h"
#include "runtime/cpu/lifted.h"

// --- game objects ------------------------------------------------------------------
inline constexpr uint32_t PREFIX_OBJECT_RECORD = 0x4FBD48;  // object 2
inline constexpr uint32_t OBJECT_Y = 0x08;                  // f64
inline constexpr uint32_t OBJECT_NAME = 0x8C;               // char[12]
inline constexpr uint32_t OBJECT_TINT_RED = 0x98;           // i32
inline constexpr uint32_t OBJECT_TINT_GREEN = 0x9C;
inline constexpr uint32_t OBJECT_TINT_BLUE = 0xA0;
inline constexpr uint32_t OBJECT_TINT_SAMPLE = 0xA4;  // 0x00RRGGBB
inline constexpr uint32_t OBJECT_FLAGS = 0xA8;
inline constexpr uint32_t OBJECT_TINT_FOLLOWS_SAMPLE = 0x200;
inline constexpr uint32_t OBJECT_CARRIES_LIGHT = 0x08000000;

// --- the current location's Project record (current_project) --------------------------
inline constexpr uint32_t PROJECT_PALETTE_MOVIE_MATERIAL = 0x4C;  // char[16]
inline constexpr uint32_t PROJECT_PALETTE_MOVIE_FILE = 0x5C;      // char[16]
inline constexpr uint32_t PROJECT_SCROLLED_MATERIAL = 0x6C;       // char[16]
inline constexpr uint32_t PROJECT_BLENDED_MATERIAL = 0x7C;        // char[16]
inline constexpr uint32_t PROJECT_NAME_FIELD_SIZE = 16;
inline constexpr uint32_t PROJECT_PLAYER_LIGHT_VALUE = 0xCC;
inline constexpr uint32_t PROJECT_CD_TRACK = 0x11C;
inline constexpr uint32_t PROJECT_TINT_MODE = 0x138;
inline constexpr uint32_t PROJECT_PALETTE_CONTRAST = 0x1E8;
inline constexpr uint32_t PROJECT_CONTRAST_BY_PREFIX = 0x1EC;
inline constexpr uint32_t PROJECT_LOCATION_KIND = 0x1F8;

// --- the world frame ---------------------------------------------------
inline constexpr GuestGlobal<uint32_t> player_submerged{0x626310};
