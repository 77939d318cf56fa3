// Speech: the one track file of spoken lines, its current entry, playback
// and caption timing, and the modal caption presentation over a darkened
// band. All of its state lives in guest globals at fixed addresses.
#pragma once

#include "runtime/cpu/lifted.h"
#include "runtime/cpu/x86_routines.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/replacements.h"

// cdq; idiv: a signed 32-bit division toward zero (0 for a divisor of 0,
// where the guest would fault).
inline int32_t idiv32(int32_t a, int32_t b) {
    const uint32_t ua = static_cast<uint32_t>(a);
    return static_cast<int32_t>(divide_i64_by_i32(a < 0 ? 0xFFFFFFFFu : 0, ua, static_cast<uint32_t>(b)).quotient);
}

// --- the track file -------------------------------------------------------------------
// SpeechTrackHeader: 16 bytes; then a type-0 block of N entry offsets.
inline constexpr uint32_t TRACK_HEADER_SIZE = 16;
inline constexpr uint32_t TRACK_ENTRY_COUNT = 8, TRACK_BUFFER_SIZE = 12;
// SpeechBlockHeader: u8 type, u32 length counting these 5 bytes.
inline constexpr uint32_t BLOCK_HEADER_SIZE = 5, BLOCK_LENGTH = 1;
inline constexpr uint8_t BLOCK_OFFSETS = 0, BLOCK_ENTRY = 1, BLOCK_SOUND = 2, BLOCK_CAPTIONS = 3, BLOCK_EXTRA = 4;
// SpeechEntryHeader: u8 type 1, u32 length counting these 9 bytes, u32 caption count.
inline constexpr uint32_t ENTRY_HEADER_SIZE = 9, ENTRY_LENGTH = 1, ENTRY_CAPTIONS = 5;
// The WAVE image's fields the duration reads.
inline constexpr uint32_t WAVE_BYTES_PER_SECOND = 28, WAVE_BLOCK_ALIGN = 32, WAVE_DATA_BYTES = 40;
inline constexpr uint32_t SPEECH_PATH_SIZE = 260;
inline constexpr uint32_t SPEECH_CAPTION_ROWS = 64;

// Guest data of the image.
inline constexpr uint32_t SPEECH_TRACK_NAME = 0x4C3DC1;         // speech_track_name
inline constexpr uint32_t SPEECH_TRACK_NAME_FORMAT = 0x4C3A40;  // install path, then name
inline constexpr uint32_t SPEECH_TRACK_OPEN_MODE = 0x4C3A45;
inline constexpr uint32_t SPEECH_TRACK_MAGIC = 0x4C3A48;        // four characters
inline constexpr GuestGlobal<float> speech_duration_scale{0x4C3A50};

inline constexpr GuestGlobal<uint32_t> speech_file{0x49D350};
inline constexpr GuestGlobal<uint32_t> speech_loaded_index{0x5DB3A4};  // -1 none
inline constexpr GuestGlobal<uint32_t> speech_sound_image{0x5DB3A8};
inline constexpr GuestGlobal<uint32_t> speech_extra_block{0x5DB3AC};
inline constexpr GuestGlobal<uint32_t> speech_extra_size{0x5DB3B0};
inline constexpr GuestGlobal<uint32_t> speech_entry_duration{0x5DB3B4};
inline constexpr GuestGlobal<uint32_t> speech_caption_total{0x5DB3B8};
// SpeechCaption rows: u32 text, u32 start time.
inline constexpr uint32_t SPEECH_CAPTION_TABLE = 0x5DB3BC;
inline constexpr uint32_t CAPTION_TEXT = 0, CAPTION_START = 4, SPEECH_CAPTION_SIZE = 8;
inline constexpr GuestGlobal<uint32_t> speech_entry_buffer{0x5DB5BC};
inline constexpr GuestGlobal<uint32_t> speech_offset_table{0x5DB5C0};
inline constexpr GuestGlobal<uint32_t> speech_entry_total{0x5DB5C4};
inline constexpr GuestGlobal<uint32_t> speech_start_time{0x5DB5C8};

// --- the caption presentation ---------------------------------------------------------
// CaptionRow, 24 bytes: f32 x, f32 y, i32 shade, reserved, i32 end step, u32 text.
inline constexpr uint32_t CAPTION_ROWS = 0x626810;
inline constexpr uint32_t ROW_X = 0x00, ROW_Y = 0x04, ROW_SHADE = 0x08, ROW_RESERVED = 0x0C, ROW_END_STEP = 0x10,
                          ROW_TEXT = 0x14, CAPTION_ROW_SIZE = 24, CAPTION_ROW_COUNT = 64;
inline constexpr uint32_t caption_row(uint32_t i) { return CAPTION_ROWS + CAPTION_ROW_SIZE * i; }
inline constexpr int32_t SHADE_HIDDEN = 20, SHADE_FULL = 1;
inline constexpr GuestGlobal<uint32_t> caption_loop_done{0x4A2F0D};       // not aligned
inline constexpr GuestGlobal<uint32_t> front_end_tick_clock{0x4A2EFD};  // not aligned
inline constexpr uint32_t CAPTION_LABEL = 0x4A1584;        // caption_label, 21 bytes
inline constexpr uint32_t CAPTION_TEXT_FORMAT = 0x4C5368;  // caption_text_format
inline constexpr uint32_t CAPTION_PROMPT_SPRITE = 0x626E60;  // caption_prompt_sprite: bank, then sprite
inline constexpr uint8_t CAPTION_CONTROL_MODE = 5;

// The band's channel masks.
inline constexpr uint16_t RGB565_HALF_MASK = 0x7BEF, RGB555_HALF_MASK = 0x3DEF;

GUEST_FUNCTION(sub_0041072C, open_speech_track);  // eax name -> eax 1 or 0
GUEST_FUNCTION(sub_004108C7, close_speech_track);
GUEST_FUNCTION(sub_004108FC, speech_entry_count);  // -> eax N
GUEST_FUNCTION(sub_00410928, load_speech_entry);   // eax index -> eax 1 or 0
GUEST_FUNCTION(sub_00410CD6, select_speech_entry);  // eax index -> eax 1 or 0
GUEST_FUNCTION(sub_00410D19, start_speech);
GUEST_FUNCTION(sub_00410D57, stop_speech);
GUEST_FUNCTION(sub_00410B60, speech_sound_data);  // -> eax image
GUEST_FUNCTION(sub_00410B8C, speech_extra_data);  // eax &block, edx &size -> eax = edx in, edx size
GUEST_FUNCTION(sub_00410BC7, caption_count);      // -> eax
GUEST_FUNCTION(sub_00410C6A, caption_time);       // eax index -> eax
GUEST_FUNCTION(sub_00410CA0, caption_text);       // eax index -> eax
GUEST_FUNCTION(sub_00410BF3, caption_duration);   // eax index -> eax
GUEST_FUNCTION(sub_00410E31, speech_duration);    // -> eax
GUEST_FUNCTION(sub_00410D7D, current_caption_index);  // -> eax index or -1
// Both are replaceable: callers enter through the table row's wrapper.
void sub_00436AB6_body();
void sub_004368A1_body();
inline constexpr LiftedFn draw_caption = &replaceable_wrapper<0x436AB6, sub_00436AB6_body>;
inline constexpr LiftedFn darken_caption_band = &replaceable_wrapper<0x4368A1, sub_004368A1_body>;
