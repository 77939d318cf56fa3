// The game's paths: the disc and install drive search, the path accessors,
// the disc check and prompt, the install folder's cache of a location
// group's files, TGA screenshots and the project table's text exports
// (register calls; each keeps every register but eax unless said).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/cpu/lifted.h"

// Start-up and shutdown.
GUEST_FUNCTION(sub_00427D0E, locate_game_paths);
GUEST_FUNCTION(sub_00427F11, find_disc_drive);
GUEST_FUNCTION(sub_00427FC7, find_install_drive);
GUEST_FUNCTION(sub_00428752, check_install_marker);
GUEST_FUNCTION(sub_00428873, restore_install_drive);
// The accessors.
GUEST_FUNCTION(sub_00428593, get_disc_path);     // -> eax 0x49FF2C
GUEST_FUNCTION(sub_004285BE, get_install_path);  // -> eax 0x4A0030
GUEST_FUNCTION(sub_004285E9, get_data_path);     // -> eax install path when installed, else disc path
GUEST_FUNCTION(sub_004287CE, install_marker_present);  // -> eax the flag; no caller

// Entering a location: the disc check and the cache refresh.
GUEST_FUNCTION(sub_00427D64, prepare_location_files);
GUEST_FUNCTION(sub_004287FA, current_disc_number);  // -> eax 1 or 2
GUEST_FUNCTION(sub_00428626, prompt_for_disc);      // eax the wanted disc
GUEST_FUNCTION(sub_00428097, read_cache_stamp);     // -> eax the stamp, 0 for none
GUEST_FUNCTION(sub_0042811B, write_cache_stamp);    // eax the cache id
GUEST_FUNCTION(sub_00428192, delete_cache_file);
GUEST_FUNCTION(sub_004281D9, delete_cached_files);
// eax the list's name, edx the destination folder -> eax 1 or 0; edx not kept.
GUEST_FUNCTION(sub_00428356, copy_listed_files);
// eax the file's name, edx the destination folder -> eax 1 or 0; edx not kept.
GUEST_FUNCTION(sub_00428404, copy_file);

// The developer tools.
GUEST_FUNCTION(sub_004479C7, write_screenshot_tga);
GUEST_FUNCTION(sub_00447B72, export_project_table_a);  // no caller
GUEST_FUNCTION(sub_00447E7C, export_project_table_b);  // no caller
GUEST_FUNCTION(sub_0044869C, uncalled_noop_routine);   // keeps every register; no caller

// The three path globals: each buffer's first byte is its drive letter.
inline constexpr uint32_t GAME_DISC_PATH = 0x49FF2C;     // disc_path, char[260]
inline constexpr uint32_t GAME_INSTALL_PATH = 0x4A0030;  // install_path, char[260]
inline constexpr uint32_t GAME_PATH_SIZE = 260;
inline constexpr GuestGlobal<uint32_t> install_marker_flag{0x4A0134};

// The probe templates in front of locate_game_paths, and the guest texts.
inline constexpr uint32_t DISC_PROBE_1 = 0x427CD6, DISC_PROBE_2 = 0x427CE5;  // 15 bytes each
inline constexpr uint32_t DISC_PROBE_SIZE = 15;
inline constexpr uint32_t INSTALL_PROBE = 0x427CF4, INSTALL_PROBE_SIZE = 26;
inline constexpr uint32_t PATHS_READ_MODE = 0x4C4C55;   // every probe, the marker and the sources
inline constexpr uint32_t PATHS_WRITE_MODE = 0x4C4CDA;  // the stamp and the copies
inline constexpr uint32_t NO_DISC_TEXT = 0x4C4C58, NO_INSTALL_TEXT = 0x4C4C8E;
inline constexpr uint32_t INSTALL_MARKER_NAME = 0x4C4DE7;
inline constexpr uint32_t DISC_1_MARKER_NAME = 0x4C4DCF, DISC_2_MARKER_NAME = 0x4C4DDB;
inline constexpr uint32_t DISC_PROMPT_FORMAT = 0x4C4DB5;  // one integer, the disc
inline constexpr uint32_t LOCATION_LOADING_TEXT = 0x4C4C1C;
inline constexpr uint32_t GROUP_LIST_FORMAT = 0x4C4C3A;   // disc path, cache id
inline constexpr uint32_t COMMON_LIST_FORMAT = 0x4C4C48;  // disc path
inline constexpr uint32_t STAMP_NAME_FORMAT = 0x4C4CC9;   // install path
inline constexpr uint32_t CACHED_PATTERN_1 = 0x4C4CDD, CACHED_PATTERN_2 = 0x4C4CFE, CACHED_PATTERN_3 = 0x4C4D10;
inline constexpr uint32_t CACHED_NAME_FORMAT_12 = 0x4C4CEF, CACHED_NAME_FORMAT_3 = 0x4C4D23;  // install path, name
inline constexpr uint32_t PATHS_LIST_MODE = 0x4C4D33;
inline constexpr uint32_t LIST_ITEM_FORMAT = 0x4C4D36;  // one item into the name buffer
inline constexpr uint32_t COPY_FAILED_TEXT = 0x4C4D39;
inline constexpr uint32_t COPY_PATH_FORMAT = 0x4C4DAF;  // folder, name

// The block buffer of copy_file, right below the next global.
inline constexpr uint32_t FILE_COPY_BUFFER = 0x60CE8C;  // file_copy_buffer, 32768 bytes
inline constexpr uint32_t FILE_COPY_BLOCK = 0x8000;

// The screenshot writer.
inline constexpr GuestGlobal<uint32_t> screenshot_counter{0x4A4754};
inline constexpr uint32_t TGA_SCREENSHOT_HEADER = 0x661E0C;  // 18 bytes
inline constexpr uint32_t TGA_HEADER_SIZE = 18;
inline constexpr uint32_t SCREENSHOT_NAME_FORMAT = 0x4C5AC0;  // prefix, number
inline constexpr uint32_t SCREENSHOT_MODE = 0x4C5AD5;

// The record fields of the project table (project_table_base, in the
// editor's block) that the exports read (in a namespace: other groups name
// some of them too).
inline constexpr uint32_t EXPORT_RECORD_COUNT = 150;
inline constexpr uint32_t CACHE_ID_COUNT = 5;  // the exports' streams, cache ids 0..4
namespace project_field {
inline constexpr uint32_t RECORD_SIZE = 0x2200;
inline constexpr uint32_t IN_USE = 0x14;         // bit 0
inline constexpr uint32_t MOVIE = 0x3C;          // char[], "" for none
inline constexpr uint32_t INSTALL_MOVIE = 0x5C;  // char[], "" for none
inline constexpr uint32_t MAIN_MODEL = 0x8C;     // char[], "" for none
inline constexpr uint32_t CACHE_ID = 0x1FC;
inline constexpr uint32_t ACTORS = 0x600, ACTOR_SIZE = 0xC0, ACTOR_COUNT = 16;  // ProjectEntry192
inline constexpr uint32_t ACTOR_MODEL_NAME = 0x0C, ACTOR_IN_USE = 0x34;
inline constexpr uint32_t RULES = 0x1E00, RULE_SIZE = 0x40, RULE_COUNT = 16;  // ProjectEntry64
inline constexpr uint32_t RULE_IN_USE = 0x28, RULE_NAME = 0x2C;
}  // namespace project_field

// Host helpers of the units here.
// The six saves of the subsystem's prologue, ebp = esp, then the locals.
inline void paths_open_frame(uint32_t locals) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= locals;
}
inline void paths_close_frame() {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
}
// What a guest sprintf would write with the format and the arguments at
// args (on the guest stack); fits when it and its zero take at most size.
bool paths_format_fits(uint32_t format, uint32_t args, uint32_t size, std::string* text = nullptr);
