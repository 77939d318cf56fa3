// The archives, the saves and the LZ unpacker (register calls unless said
// otherwise); the disc and install paths are in paths/paths.h.
#pragma once

#include "game/loading/entry/entry.h"
#include "game/loading/paths/paths.h"
#include "runtime/cpu/lifted.h"

// The LZ unpacker: destination pushed first, then source; the caller
// removes both. -> eax bytes written, also stored in lz_unpacked_size.
GUEST_FUNCTION(sub_0049AFD1, lz_decompress);
inline constexpr GuestGlobal<uint32_t> lz_unpacked_size{0x4F7720};
// Host bounds for the next lz_decompress on this thread: it answers 0
// rather than read at or past source_end or write at or past
// destination_end (address plus size, in 64 bits so that no end wraps).
// The next call consumes them; unset, nothing is bounded.
void lz_bound_next_call(uint64_t source_end, uint64_t destination_end);

// The resource archive (register calls; each keeps every register but the
// ones named).
GUEST_FUNCTION(sub_0040FF55, archive_init);      // -> eax 1
GUEST_FUNCTION(sub_0040FF91, archive_shutdown);
GUEST_FUNCTION(sub_0040FFB2, archive_close);
GUEST_FUNCTION(sub_0040FFF7, archive_open);      // eax path -> eax 1 or 0
GUEST_FUNCTION(sub_004103FB, archive_close_if_no_entries);
GUEST_FUNCTION(sub_00410518, archive_release);
GUEST_FUNCTION(sub_004106FE, archive_is_open);      // -> eax flag
GUEST_FUNCTION(sub_0041069D, archive_entry_count);  // -> eax count
GUEST_FUNCTION(sub_004106C9, archive_entry_name);   // eax index -> eax name field
// Its blocks: eax name, edx destination, ebx the destination's room (kept)
// -> eax bytes unpacked or 0; the loaders -> eax 1 or 0.
GUEST_FUNCTION(sub_0041020F, archive_read_main_block);
GUEST_FUNCTION(sub_00410318, archive_load_packed_blocks);
GUEST_FUNCTION(sub_00410435, archive_load_named_blocks);
GUEST_FUNCTION(sub_0041053E, archive_unpack_packed_block);
GUEST_FUNCTION(sub_004105EB, archive_unpack_entry);

// The one open archive's record (0x6CC bytes, cleared whole by a close).
inline constexpr uint32_t ARCHIVE_STATE = 0x5DACD4;
inline constexpr uint32_t ARCHIVE_STATE_SIZE = 0x6CC;
inline constexpr GuestGlobal<uint32_t> archive_file_handle{0x5DACD4};
inline constexpr GuestGlobal<uint32_t> archive_header_value{0x5DACD8};
inline constexpr GuestGlobal<uint32_t> archive_packed_count{0x5DACDC};
inline constexpr GuestGlobal<uint32_t> archive_entries{0x5DACE0};  // entry_count
inline constexpr uint32_t ARCHIVE_MAIN_NAME = 0x5DACE4;             // char[260]
inline constexpr uint32_t ARCHIVE_PACKED_NAMES = 0x5DADE8;          // char[6][11]
inline constexpr uint32_t ARCHIVE_PACKED_DATA = 0x5DAE2C;           // u32[6]
inline constexpr uint32_t ARCHIVE_PACKED_SIZE = 0x5DAE44;           // u32[6]
inline constexpr uint32_t ARCHIVE_ENTRY_NAMES = 0x5DAE5C;           // char[64][13]
inline constexpr uint32_t ARCHIVE_ENTRY_DATA = 0x5DB19C;            // u32[64]
inline constexpr uint32_t ARCHIVE_ENTRY_SIZE = 0x5DB29C;            // u32[64]
inline constexpr GuestGlobal<uint8_t> archive_open_flag{0x5DB39C};  // is_open
inline constexpr GuestGlobal<uint32_t> archive_work_buffer{0x5DB3A0};
inline constexpr uint32_t ARCHIVE_PACKED_NAME_SIZE = 11, ARCHIVE_PACKED_MAX = 6;
inline constexpr uint32_t ARCHIVE_ENTRY_NAME_SIZE = 13, ARCHIVE_ENTRY_MAX = 64;
inline constexpr uint32_t ARCHIVE_WORK_SIZE = 0x96000;
inline constexpr uint32_t ARCHIVE_BLOCK_HEADER = 5;  // type byte, u32 length
// Guest texts of the archive.
inline constexpr uint32_t ARCHIVE_MAIN_EXTENSION = 0x4C39EC;  // four characters
inline constexpr uint32_t ARCHIVE_MAGIC = 0x4C39F1;           // four characters and a zero
inline constexpr uint32_t ARCHIVE_NO_BUFFER_TEXT = 0x4C39F6;
inline constexpr uint32_t ARCHIVE_BLOCK_TOO_LARGE_TEXT = 0x4C3A1F;

// The save slots (register calls; each keeps every register but eax).
GUEST_FUNCTION(sub_0040EF1F, sort_save_slots);
GUEST_FUNCTION(sub_0040F202, write_save_index);  // -> eax 0, -1 or -2 (short write)
GUEST_FUNCTION(sub_0040F3AA, read_save_index);   // -> eax 0 or -1
// Four parallel tables of ten slots, stored whole as the 340-byte index
// file in this order: names, keep flags, sequence numbers, file numbers.
inline constexpr uint32_t SAVE_SLOT_COUNT = 10;
inline constexpr uint32_t SAVE_SLOT_NAME_SIZE = 22;
inline constexpr uint32_t SAVE_SLOT_NAMES = 0x5DABF8;          // save_slot_names, char[10][22]
inline constexpr uint32_t SAVE_SLOT_KEEP = 0x5DAB98;           // save_slot_keep, u32[10]
inline constexpr uint32_t SAVE_SLOT_SEQUENCE = 0x5DABC0;       // save_slot_sequence, i32[10]
inline constexpr uint32_t SAVE_SLOT_FILE_NUMBER = 0x52EB70;    // save_slot_file_number, i32[10]
inline constexpr int32_t SAVE_SEQUENCE_BOUND = 0xFFFF;         // occupied: 0 < sequence < 65535
inline constexpr uint32_t SAVE_INDEX_FILE_NAME = 0x4C39AD;
inline constexpr uint32_t EMPTY_TEXT = 0x4C39AC;
inline constexpr uint32_t SAVE_PATH_SIZE = 260;
inline constexpr uint32_t SAVE_FILE_WRITE_MODE = 0x262, SAVE_FILE_PERMISSION = 0x1F8, SAVE_FILE_READ_MODE = 0x200;

// Shared by the save-file routines (host helpers of lifted code).
// The install path followed by the name in the 260-byte buffer at `path`;
// false, with nothing copied, when the two would not fit.
bool build_save_path(LiftedFrame& f, ReturnVa site, uint32_t path, uint32_t name);
// strcpy held to size - 1 characters and the terminator: a text without a
// terminator within `size` bytes (damaged stored data) is cut there.
void copy_text_within(LiftedFrame& f, ReturnVa site, uint32_t to, uint32_t from, uint32_t size);
// The slot bearing the name, or -1. Readers (newest false) take the slot
// whose own name field `name` is, else the first match; writers take the
// match with the highest sequence number, so that a repeated name writes
// the slot just taken.
int32_t find_save_slot(LiftedFrame& f, ReturnVa site, uint32_t name, bool newest);

// Save files (register calls: eax slot name -> eax 0, -1, or -2 for a
// short write; every other register kept).
GUEST_FUNCTION(sub_0040F542, save_game);
GUEST_FUNCTION(sub_0040F94A, load_game);
inline constexpr uint32_t SAVE_NAME_FORMAT = 0x4C39C0;  // save_name_format, one integer
inline constexpr uint32_t SAVE_FILE_NAME_SIZE = 64;
inline constexpr uint32_t SAVE_FILE_SIZE = 11388;
inline constexpr uint32_t SAVE_PROJECT_NAME_SIZE = 32;
// The saved location's Project record, made current by load_game.
inline constexpr uint32_t LOADED_PROJECT_BUFFER = 0x52C970;  // loaded_project_buffer
inline constexpr uint32_t PROJECT_RECORD_SIZE = 0x2200;

// Slot thumbnails (register calls: eax slot name -> eax 0 or -1; every
// other register kept): 64 x 64 pixels of 16 bits, rows from the top.
GUEST_FUNCTION(sub_0040FD54, save_slot_thumbnail);
GUEST_FUNCTION(sub_0040FC1F, load_slot_thumbnail);
inline constexpr uint32_t THUMBNAIL_RENDER_BUFFER = 0x5D6B98;  // thumbnail_render_buffer
inline constexpr uint32_t SHOWN_THUMBNAIL_BUFFER = 0x5D8B98;   // shown_thumbnail_buffer
inline constexpr uint32_t THUMBNAIL_SIZE = 64, THUMBNAIL_BYTES = 8192;
inline constexpr uint32_t THUMBNAIL_NAME_FORMAT = 0x4C39D5;  // thumbnail_name_format, one integer
// render_frame's return address in save_slot_thumbnail: with the target and
// the 64 x 64 view it tells the thumbnail render to a replacement.
inline constexpr uint32_t THUMBNAIL_RENDER_RETURN = 0x40FE13;

// The automatic save at a location's start (register calls keeping every
// register; eax is what the last call left).
GUEST_FUNCTION(sub_00439341, autosave_location);  // eax location name (the Project record)
GUEST_FUNCTION(sub_004392CD, remove_location_items);
GUEST_FUNCTION(sub_00439574, scale_ui_marks);  // [esp+4] f32 length; ret 4. No caller.
inline constexpr uint32_t LOCATION_TITLE_NAMES = 0x4A1599;  // location_title_names, char[150][21]
inline constexpr uint32_t LOCATION_TITLES = 0x4A21E7;       // location_titles, char[150][21]
inline constexpr uint32_t LOCATION_TITLE_COUNT = 150, LOCATION_TITLE_SIZE = 21;
inline constexpr uint8_t ITEM_KIND_EQUIPMENT = 1;
inline constexpr uint32_t INVENTORY_EMPTY_TEXT = 0x4C5211;
inline constexpr uint32_t UI_MARKS_DIVISOR = 0x4C5400, UI_MARKS_FACTOR = 0x4C5408;  // f64 K1, K2
