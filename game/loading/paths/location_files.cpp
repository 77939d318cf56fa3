// Entering a location: the CD music stopped, the right disc asked for, and
// the install folder's cache refreshed when its stamp names another group.
#include <string>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/loading/paths/paths.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/particles/particles.h"

namespace {
inline constexpr uint8_t REQUEST_CD_STOP = 0x1F, REQUEST_DOOR_OPEN = 0x22, REQUEST_DOOR_CLOSE = 0x23;
inline constexpr int32_t SMALL_SCREEN_HEIGHT = 400;  // below it, font 1
inline constexpr uint32_t PROMPT_MESSAGE_SIZE = 80;
// A wait that no disc change can end (one disc, a folder disc without the
// other marker) ends the game instead of hanging with the window dead; the
// file layer changes discs at the second attempt.
inline constexpr uint32_t PROMPT_ATTEMPTS = 1000;

// prepare_location_files.
inline constexpr uint32_t PREPARE_LOCALS = 0x118;
inline constexpr uint32_t LOCAL_LIST_NAME = 0x118;  // 260 bytes
inline constexpr uint32_t LOCAL_CACHE_ID = 0x14, LOCAL_STAMP = 0x10, LOCAL_CURRENT = 0x0C, LOCAL_WANTED = 0x08;
// current_disc_number.
inline constexpr uint32_t DISC_LOCALS = 0x10C, LOCAL_DISC_NAME = 0x10C, LOCAL_DISC_RESULT = 8,
                          LOCAL_DISC_STREAM = 4;
// prompt_for_disc.
inline constexpr uint32_t PROMPT_LOCALS = 0x164;
inline constexpr uint32_t LOCAL_MARKER_PATH = 0x164;  // 260 bytes
inline constexpr uint32_t LOCAL_MESSAGE = 0x60;       // 80 bytes
inline constexpr uint32_t LOCAL_PROMPT_WANTED = 0x10, LOCAL_PROMPT_STREAM = 0x0C, LOCAL_MARKER_NAME = 0x08;
inline constexpr uint32_t LOCAL_ATTEMPTS = 0x04;

// system_request(selector, 0, 0). True when unwound.
[[nodiscard]] bool request(LiftedFrame& f, ReturnVa site, uint8_t selector) {
    GuestContext& g = guest();
    g.eax = selector;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, site, system_request);
}

// The signed division by 2^n as the compiler makes it: sar 31, shl n, sbb,
// sar n; the shift's last bit out is the subtract's borrow.
uint32_t divide_by_power_of_two(uint32_t value, uint32_t n) {
    uint32_t sign = static_cast<uint32_t>(static_cast<int32_t>(value) >> 31);
    const uint32_t carry = (sign >> (32 - n)) & 1u;
    sign <<= n;
    return static_cast<uint32_t>(static_cast<int32_t>(value - sign - carry) >> n);
}

// print_text_centred(x, y, font, text) with the font by the screen height:
// font 0 returns to site_0, font 1 to site_1. True when unwound.
[[nodiscard]] bool print_centred(LiftedFrame& f, ReturnVa site_0, ReturnVa site_1, uint32_t x, uint32_t y,
                                 uint32_t text) {
    GuestContext& g = guest();
    const bool small = static_cast<int32_t>(screen_height.get()) < SMALL_SCREEN_HEIGHT;
    guest_push32(text);
    guest_push32(small ? 1 : 0);
    guest_push32(y);
    guest_push32(x);
    if (call_direct(f, small ? site_1 : site_0, print_text_centred)) return true;
    g.esp += 16;
    return false;
}

// disc path + marker name in the 260 bytes at path, through strcpy and
// strcat; false, with an empty path and nothing called, when they would
// not fit.
bool join_marker_path(LiftedFrame& f, ReturnVa copy_site, ReturnVa append_site, uint32_t path, uint32_t disc,
                      uint32_t name) {
    if (uint64_t{crt_host_strlen(disc)} + crt_host_strlen(name) >= GAME_PATH_SIZE) {
        write_u8(path, 0);
        return false;
    }
    crt_call(f, copy_site, crt_strcpy, path, disc);
    crt_call(f, append_site, crt_strcat, path, name);
    return true;
}

// sprintf(list name, format, values...) and copy_listed_files(list name,
// install path); a name that would not fit its 260 bytes is a list that does
// not open. The values are pushed by the caller. True when unwound.
[[nodiscard]] bool copy_list(LiftedFrame& f, GuestContext& g, ReturnVa format_site, ReturnVa copy_site,
                             uint32_t format, uint32_t values) {
    guest_push32(format);
    guest_push32(g.ebp - LOCAL_LIST_NAME);
    const bool fits = paths_format_fits(format, g.esp + 8, GAME_PATH_SIZE);
    if (fits && call_direct(f, format_site, crt_sprintf)) return true;
    g.esp += 8 + 4 * values;
    if (!fits) return false;
    g.eax = g.ebp - LOCAL_LIST_NAME;
    g.edx = GAME_INSTALL_PATH;
    return call_direct(f, copy_site, copy_listed_files);
}
}  // namespace

// 0x427D64 prepare_location_files: for a location with a cache id, the CD
// music stopped and disc (id + 1) >> 1 asked for; when installed and the
// stamp names another group, the cache emptied and refilled behind a line of
// loading text, the stamp written last.
void sub_00427D64() {
    LiftedFrame f = lifted_enter(0x427D64);
    GuestContext& g = guest();
    if (stack_check(f, 0x144)) return;
    paths_open_frame(PREPARE_LOCALS);
    if (call_direct(f, 0x427D81, get_project_field_1fc)) return;
    write_u32(g.ebp - LOCAL_CACHE_ID, g.eax);
    f.cmp(read_u32(g.ebp - LOCAL_CACHE_ID), 0);
    if (f.cond(COND_E)) goto done;
    if (request(f, 0x427D9D, REQUEST_CD_STOP)) return;
    if (call_direct(f, 0x427DA2, current_disc_number)) return;
    write_u32(g.ebp - LOCAL_CURRENT, g.eax);
    write_u32(g.ebp - LOCAL_WANTED, (read_u32(g.ebp - LOCAL_CACHE_ID) + 1) >> 1);
    f.cmp(read_u32(g.ebp - LOCAL_WANTED), read_u32(g.ebp - LOCAL_CURRENT));
    if (f.cond(COND_NE)) {
        g.eax = read_u32(g.ebp - LOCAL_WANTED);
        if (call_direct(f, 0x427DBE, prompt_for_disc)) return;
    }
    f.cmp(install_marker_flag.get(), 0);
    if (f.cond(COND_E)) goto done;
    if (call_direct(f, 0x427DD1, read_cache_stamp)) return;
    write_u32(g.ebp - LOCAL_STAMP, g.eax);
    f.cmp(read_u32(g.ebp - LOCAL_STAMP), read_u32(g.ebp - LOCAL_CACHE_ID));
    if (f.cond(COND_E)) goto done;
    if (call_direct(f, 0x427DE6, delete_cache_file)) return;
    if (call_direct(f, 0x427DEB, delete_cached_files)) return;
    {
        const uint32_t h = screen_height.get();
        const uint32_t y = divide_by_power_of_two(3 * h, 2) + divide_by_power_of_two(h, 3);
        const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(screen_width.get()) / 2);
        if (print_centred(f, 0x427E48, 0x427E9E, x, y, LOCATION_LOADING_TEXT)) return;
    }
    if (call_direct(f, 0x427EA6, flip_page)) return;
    guest_push32(read_u32(g.ebp - LOCAL_CACHE_ID));
    guest_push32(GAME_DISC_PATH);
    if (copy_list(f, g, 0x427EC2, 0x427ED5, GROUP_LIST_FORMAT, 2)) return;
    guest_push32(GAME_DISC_PATH);
    if (copy_list(f, g, 0x427EED, 0x427F00, COMMON_LIST_FORMAT, 1)) return;
    g.eax = read_u32(g.ebp - LOCAL_CACHE_ID);
    if (call_direct(f, 0x427F08, write_cache_stamp)) return;
done:
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x427D64, sub_00427D64);

// 0x4287FA current_disc_number: eax = 1 when the first disc's marker opens
// under the disc path (closed again), else 2. A path that would not fit is
// a marker that does not open.
void sub_004287FA() {
    LiftedFrame f = lifted_enter(0x4287FA);
    GuestContext& g = guest();
    if (stack_check(f, 0x128)) return;
    paths_open_frame(DISC_LOCALS);
    const uint32_t name = g.ebp - LOCAL_DISC_NAME;
    if (call_direct(f, 0x428817, get_disc_path)) return;
    write_u32(g.ebp - LOCAL_DISC_STREAM, 0);
    if (join_marker_path(f, 0x428826, 0x428836, name, g.eax, DISC_1_MARKER_NAME))
        write_u32(g.ebp - LOCAL_DISC_STREAM, crt_call(f, 0x428846, crt_fopen, name, PATHS_READ_MODE));
    f.cmp(read_u32(g.ebp - LOCAL_DISC_STREAM), 0);
    if (f.cond(COND_E)) {
        write_u32(g.ebp - LOCAL_DISC_RESULT, 2);
    } else {
        crt_call(f, 0x428857, crt_fclose, read_u32(g.ebp - LOCAL_DISC_STREAM));
        write_u32(g.ebp - LOCAL_DISC_RESULT, 1);
    }
    g.eax = read_u32(g.ebp - LOCAL_DISC_RESULT);
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4287FA, sub_004287FA);

// 0x428626 prompt_for_disc: eax = the wanted disc. Draws the message
// centred, flips, opens the door, retries the marker's open (disc 1's
// for 1, else disc 2's) until it opens, closes it and the door. The message
// is cut to 79 characters; a marker path that would not fit never opens;
// after 1000 failed attempts the message ends the game (exit code 999).
void sub_00428626() {
    LiftedFrame f = lifted_enter(0x428626);
    GuestContext& g = guest();
    if (stack_check(f, 0x190)) return;
    paths_open_frame(PROMPT_LOCALS);
    write_u32(g.ebp - LOCAL_PROMPT_WANTED, g.eax);
    const uint32_t message = g.ebp - LOCAL_MESSAGE, path = g.ebp - LOCAL_MARKER_PATH;
    guest_push32(read_u32(g.ebp - LOCAL_PROMPT_WANTED));
    guest_push32(DISC_PROMPT_FORMAT);
    guest_push32(message);
    std::string text;
    if (paths_format_fits(DISC_PROMPT_FORMAT, g.esp + 8, PROMPT_MESSAGE_SIZE, &text)) {
        if (call_direct(f, 0x428654, crt_sprintf)) return;
    } else {
        for (uint32_t i = 0; i < PROMPT_MESSAGE_SIZE - 1; ++i) write_u8(message + i, static_cast<uint8_t>(text[i]));
        write_u8(message + PROMPT_MESSAGE_SIZE - 1, 0);
    }
    g.esp += 12;
    if (call_direct(f, 0x42865C, get_disc_path)) return;
    const uint32_t disc = g.eax;
    f.cmp(read_u32(g.ebp - LOCAL_PROMPT_WANTED), 1);
    write_u32(g.ebp - LOCAL_MARKER_NAME, f.cond(COND_E) ? DISC_1_MARKER_NAME : DISC_2_MARKER_NAME);
    const bool fits = join_marker_path(f, 0x428669, 0x42868D, path, disc, read_u32(g.ebp - LOCAL_MARKER_NAME));
    {
        const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(screen_width.get()) / 2);
        const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(screen_height.get()) / 2);
        if (print_centred(f, 0x4286CA, 0x428700, x, y, message)) return;
    }
    if (call_direct(f, 0x428708, flip_page)) return;
    if (request(f, 0x428716, REQUEST_DOOR_OPEN)) return;
    write_u32(g.ebp - LOCAL_ATTEMPTS, 0);
    for (;;) {
        write_u32(g.ebp - LOCAL_PROMPT_STREAM, fits ? crt_call(f, 0x428726, crt_fopen, path, PATHS_READ_MODE) : 0);
        if (read_u32(g.ebp - LOCAL_PROMPT_STREAM) != 0) break;
        write_u32(g.ebp - LOCAL_ATTEMPTS, read_u32(g.ebp - LOCAL_ATTEMPTS) + 1);
        if (read_u32(g.ebp - LOCAL_ATTEMPTS) < PROMPT_ATTEMPTS) continue;
        guest_push32(1);
        guest_push32(FATAL_EXIT_CODE);
        guest_push32(message);
        if (call_direct(f, 0x428730, fatal_error_box)) return;
        paths_close_frame();
        lifted_return(f);
        return;
    }
    crt_call(f, 0x42873B, crt_fclose, read_u32(g.ebp - LOCAL_PROMPT_STREAM));
    if (request(f, 0x428749, REQUEST_DOOR_CLOSE)) return;
    paths_close_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x428626, sub_00428626);
