// The movie player and the sub-file layer (register calls).
#pragma once

#include "runtime/cpu/lifted.h"
#include "game/movie/player/player.h"

GUEST_FUNCTION(sub_004085DC, movie_open);  // eax name -> eax 0, 1 or 2
GUEST_FUNCTION(sub_00408816, movie_step);
GUEST_FUNCTION(sub_0040887B, movie_close);
GUEST_FUNCTION(sub_0040910A, movie_frame_due);  // -> al
GUEST_FUNCTION(sub_00409184, movie_pump_stream);

// --- sub-file handles: >= 0 a runtime handle, -(i + 1) catalogue record i ---
GUEST_FUNCTION(sub_004092AE, file_exists);  // eax name -> eax 1 or 0
GUEST_FUNCTION(sub_00409304, vfile_open);   // eax name, edx mode -> eax handle
GUEST_FUNCTION(sub_004093F0, vfile_read);   // eax handle, edx buffer, ebx count -> eax
GUEST_FUNCTION(sub_004095A9, vfile_write);  // eax handle, edx data, ebx count -> eax
GUEST_FUNCTION(sub_00409634, vfile_seek);   // eax handle, edx offset, ebx origin -> eax
GUEST_FUNCTION(sub_0040985E, vfile_close);  // eax handle -> eax 0

// SubFileRecord: one entry of the file catalogue, 284 bytes.
inline constexpr uint32_t SUBFILE_NAME = 0;  // char[260]
inline constexpr uint32_t SUBFILE_NAME_SIZE = 260;
inline constexpr uint32_t SUBFILE_BASE = 260;
inline constexpr uint32_t SUBFILE_LENGTH = 264;
inline constexpr uint32_t SUBFILE_OPEN = 268;
inline constexpr uint32_t SUBFILE_POSITION = 272;
inline constexpr uint32_t SUBFILE_VIA_PREFIX = 276;
inline constexpr uint32_t SUBFILE_PARENT = 280;
inline constexpr uint32_t SUBFILE_RECORD_SIZE = 284;

inline constexpr GuestGlobal<uint32_t> file_catalog{0x4A2F94};
inline constexpr GuestGlobal<uint32_t> file_catalog_count{0x4A2F98};  // s32
inline constexpr GuestGlobal<uint32_t> positioned_subfile{0x49D1C8};  // s32
