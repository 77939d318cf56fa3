// The drive search at start-up, the path accessors, the install marker and
// the install drive made current again at shutdown.
#include "game/crt/crt.h"
#include "game/crt/format.h"
#include "game/loading/paths/paths.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint8_t LETTER_A = 'A', LETTER_B = 'B', LETTER_C = 'C', LETTER_Z = 'Z';
inline constexpr uint32_t DRIVE_NUMBER_BIAS = 0x40;  // 'A' - 1: drive 1 is A

// locate_game_paths and restore_install_drive: 8 bytes, the upper word takes
// the drive count.
inline constexpr uint32_t DRIVE_LOCALS = 8, LOCAL_DRIVE_COUNT = 4;
// find_disc_drive.
inline constexpr uint32_t SEARCH_LOCALS = 0x2C;
inline constexpr uint32_t LOCAL_DISC_NAME_1 = 0x2C, LOCAL_DISC_NAME_2 = 0x1D;  // 15 bytes each
inline constexpr uint32_t LOCAL_LETTER = 0x0C, LOCAL_STREAM = 0x08;
// find_install_drive.
inline constexpr uint32_t LOCAL_INSTALL_NAME = 0x2C;  // 26 bytes
inline constexpr uint32_t LOCAL_INSTALL_LETTER = 0x10, LOCAL_STREAM_1 = 0x0C, LOCAL_STREAM_2 = 0x08;
inline constexpr uint32_t INSTALL_PROBE_MOVS = 0x427FEC;
// The accessors' one local.
inline constexpr uint32_t ACCESSOR_LOCALS = 4, LOCAL_RESULT = 4;
// check_install_marker: the name at the bottom, the stream in the top word.
inline constexpr uint32_t MARKER_LOCALS = 0x10C, LOCAL_MARKER_NAME = 0x10C, LOCAL_MARKER_STREAM = 4;
inline constexpr uint32_t MARKER_NAME_ROOM = 264;

// fatal_error_box(text, 999, 1). True when unwound.
[[nodiscard]] bool fatal(LiftedFrame& f, ReturnVa site, uint32_t text) {
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(text);
    if (call_direct(f, site, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

uint32_t drive_number(uint32_t path) { return uint32_t{read_u8(path)} - DRIVE_NUMBER_BIAS; }

// The accessors' epilogue: the answer through the local.
void answer(LiftedFrame& f, uint32_t value) {
    GuestContext& g = guest();
    write_u32(g.ebp - LOCAL_RESULT, value);
    g.eax = read_u32(g.ebp - LOCAL_RESULT);
    paths_close_frame();
    lifted_return(f);
}
}  // namespace

bool paths_format_fits(uint32_t format, uint32_t args, uint32_t size, std::string* text) {
    std::string s = crt_format(format, args);
    const bool fits = s.size() < size;
    if (text) *text = std::move(s);
    return fits;
}

// 0x427D0E locate_game_paths: the disc drive, the install drive, the
// install marker; the install path, then the disc path made the current
// folder, and the disc drive the current drive. A search that finds nothing
// ends the game.
void sub_00427D0E() {
    LiftedFrame f = lifted_enter(0x427D0E);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x24)) return;
    paths_open_frame(DRIVE_LOCALS);
    if (call_direct(f, 0x427D2B, find_disc_drive)) return;
    if (call_direct(f, 0x427D30, find_install_drive)) return;
    if (call_direct(f, 0x427D35, check_install_marker)) return;
    crt_call(f, 0x427D3F, crt_chdir, GAME_INSTALL_PATH);
    crt_call(f, 0x427D49, crt_chdir, GAME_DISC_PATH);
    crt_call(f, 0x427D5B, crt_dos_setdrive, drive_number(GAME_DISC_PATH), g.ebp - LOCAL_DRIVE_COUNT);
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x427D0E, sub_00427D0E);

// 0x427F11 find_disc_drive: Z down to C, the first probe name and then the
// second on each; the first letter on which one opens becomes the disc
// path's first byte. None: the no-disc box, exit code 999.
void sub_00427F11() {
    LiftedFrame f = lifted_enter(0x427F11);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x54)) return;
    paths_open_frame(SEARCH_LOCALS);
    const uint32_t name_1 = g.ebp - LOCAL_DISC_NAME_1, name_2 = g.ebp - LOCAL_DISC_NAME_2;
    for (uint32_t i = 0; i < DISC_PROBE_SIZE; ++i) write_u8(name_1 + i, read_u8(DISC_PROBE_1 + i));
    for (uint32_t i = 0; i < DISC_PROBE_SIZE; ++i) write_u8(name_2 + i, read_u8(DISC_PROBE_2 + i));
    write_u8(g.ebp - LOCAL_LETTER, LETTER_Z);
    for (;;) {
        f.cmp8(read_u8(g.ebp - LOCAL_LETTER), LETTER_C);
        if (f.cond(COND_B)) {
            if (fatal(f, 0x427FBB, NO_DISC_TEXT)) return;
            break;
        }
        write_u8(name_1, read_u8(g.ebp - LOCAL_LETTER));
        write_u32(g.ebp - LOCAL_STREAM, crt_call(f, 0x427F62, crt_fopen, name_1, PATHS_READ_MODE));
        if (read_u32(g.ebp - LOCAL_STREAM) == 0) {
            write_u8(name_2, read_u8(g.ebp - LOCAL_LETTER));
            write_u32(g.ebp - LOCAL_STREAM, crt_call(f, 0x427F7E, crt_fopen, name_2, PATHS_READ_MODE));
        }
        if (read_u32(g.ebp - LOCAL_STREAM) != 0) {
            crt_call(f, 0x427F91, crt_fclose, read_u32(g.ebp - LOCAL_STREAM));
            write_u8(GAME_DISC_PATH, read_u8(g.ebp - LOCAL_LETTER));
            break;
        }
        write_u8(g.ebp - LOCAL_LETTER, static_cast<uint8_t>(read_u8(g.ebp - LOCAL_LETTER) - 1));
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x427F11, sub_00427F11);

// 0x427FC7 find_install_drive: C up to Z, then A and B, with the install
// probe name; the first letter on which it opens becomes the install path's
// first byte. None: the no-install box, exit code 999.
void sub_00427FC7() {
    LiftedFrame f = lifted_enter(0x427FC7);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x54)) return;
    paths_open_frame(SEARCH_LOCALS);
    const uint32_t name = g.ebp - LOCAL_INSTALL_NAME;
    g.ecx = 6;
    g.edi = name;
    g.esi = INSTALL_PROBE;
    rep_movs(f, INSTALL_PROBE_MOVS, 4);
    write_u16(g.edi, read_u16(g.esi));
    bool found = false;
    write_u8(g.ebp - LOCAL_INSTALL_LETTER, LETTER_C);
    for (;;) {
        f.cmp8(read_u8(g.ebp - LOCAL_INSTALL_LETTER), LETTER_Z);
        if (f.cond(COND_A)) break;
        write_u8(name, read_u8(g.ebp - LOCAL_INSTALL_LETTER));
        write_u32(g.ebp - LOCAL_STREAM_1, crt_call(f, 0x42800D, crt_fopen, name, PATHS_READ_MODE));
        if (read_u32(g.ebp - LOCAL_STREAM_1) != 0) {
            crt_call(f, 0x428020, crt_fclose, read_u32(g.ebp - LOCAL_STREAM_1));
            write_u8(GAME_INSTALL_PATH, read_u8(g.ebp - LOCAL_INSTALL_LETTER));
            found = true;
            break;
        }
        write_u8(g.ebp - LOCAL_INSTALL_LETTER, static_cast<uint8_t>(read_u8(g.ebp - LOCAL_INSTALL_LETTER) + 1));
    }
    if (!found) write_u8(g.ebp - LOCAL_INSTALL_LETTER, LETTER_A);
    while (!found) {
        f.cmp8(read_u8(g.ebp - LOCAL_INSTALL_LETTER), LETTER_B);
        if (f.cond(COND_A)) {
            if (fatal(f, 0x42808B, NO_INSTALL_TEXT)) return;
            break;
        }
        write_u8(name, read_u8(g.ebp - LOCAL_INSTALL_LETTER));
        write_u32(g.ebp - LOCAL_STREAM_2, crt_call(f, 0x42804F, crt_fopen, name, PATHS_READ_MODE));
        if (read_u32(g.ebp - LOCAL_STREAM_2) != 0) {
            crt_call(f, 0x428062, crt_fclose, read_u32(g.ebp - LOCAL_STREAM_2));
            write_u8(GAME_INSTALL_PATH, read_u8(g.ebp - LOCAL_INSTALL_LETTER));
            break;
        }
        write_u8(g.ebp - LOCAL_INSTALL_LETTER, static_cast<uint8_t>(read_u8(g.ebp - LOCAL_INSTALL_LETTER) + 1));
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x427FC7, sub_00427FC7);

// 0x428593 get_disc_path: eax = 0x49FF2C.
void sub_00428593() {
    LiftedFrame f = lifted_enter(0x428593);
    if (stack_check_wide(f, 0x20)) return;
    paths_open_frame(ACCESSOR_LOCALS);
    answer(f, GAME_DISC_PATH);
}
LIFTED_FUNCTION(0x428593, sub_00428593);

// 0x4285BE get_install_path: eax = 0x4A0030.
void sub_004285BE() {
    LiftedFrame f = lifted_enter(0x4285BE);
    if (stack_check_wide(f, 0x20)) return;
    paths_open_frame(ACCESSOR_LOCALS);
    answer(f, GAME_INSTALL_PATH);
}
LIFTED_FUNCTION(0x4285BE, sub_004285BE);

// 0x4285E9 get_data_path: the install path while the install marker flag is
// not 0, else the disc path; the flag read at every call.
void sub_004285E9() {
    LiftedFrame f = lifted_enter(0x4285E9);
    if (stack_check_wide(f, 0x20)) return;
    paths_open_frame(ACCESSOR_LOCALS);
    f.cmp(install_marker_flag.get(), 0);
    answer(f, f.cond(COND_NE) ? GAME_INSTALL_PATH : GAME_DISC_PATH);
}
LIFTED_FUNCTION(0x4285E9, sub_004285E9);

// 0x4287CE install_marker_present: eax = the flag's word as stored.
void sub_004287CE() {
    LiftedFrame f = lifted_enter(0x4287CE);
    if (stack_check_wide(f, 0x20)) return;
    paths_open_frame(ACCESSOR_LOCALS);
    answer(f, install_marker_flag.get());
}
LIFTED_FUNCTION(0x4287CE, sub_004287CE);

// 0x428752 check_install_marker: the flag = 1 when the install path with the
// marker name opens (closed again), else 0. A joined name that would not fit
// its 264 bytes counts as a marker that does not open.
void sub_00428752() {
    LiftedFrame f = lifted_enter(0x428752);
    GuestContext& g = guest();
    if (stack_check(f, 0x128)) return;
    paths_open_frame(MARKER_LOCALS);
    const uint32_t name = g.ebp - LOCAL_MARKER_NAME;
    if (call_direct(f, 0x42876F, get_install_path)) return;
    const uint32_t install = g.eax;
    write_u32(g.ebp - LOCAL_MARKER_STREAM, 0);
    if (uint64_t{crt_host_strlen(install)} + crt_host_strlen(INSTALL_MARKER_NAME) < MARKER_NAME_ROOM) {
        crt_call(f, 0x42877E, crt_strcpy, name, install);
        crt_call(f, 0x42878E, crt_strcat, name, INSTALL_MARKER_NAME);
        write_u32(g.ebp - LOCAL_MARKER_STREAM, crt_call(f, 0x42879E, crt_fopen, name, PATHS_READ_MODE));
    }
    f.cmp(read_u32(g.ebp - LOCAL_MARKER_STREAM), 0);
    if (f.cond(COND_NE)) {
        install_marker_flag.set(1);
        crt_call(f, 0x4287B9, crt_fclose, read_u32(g.ebp - LOCAL_MARKER_STREAM));
    } else {
        install_marker_flag.set(0);
    }
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428752, sub_00428752);

// 0x428873 restore_install_drive: the install path's drive made current.
void sub_00428873() {
    LiftedFrame f = lifted_enter(0x428873);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x24)) return;
    paths_open_frame(DRIVE_LOCALS);
    crt_call(f, 0x42889D, crt_dos_setdrive, drive_number(GAME_INSTALL_PATH), g.ebp - LOCAL_DRIVE_COUNT);
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428873, sub_00428873);
