// The play handler's event step: one entry of the play queue, dispatched
// through the guest's table by its code, then consumed; it runs in the
// handler's frame and goes back to the drain test.
#include <string>

#include "game/app/app_globals.h"
#include "game/crt/format.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/loading.h"
#include "game/movie/movie.h"

namespace {
inline constexpr uint32_t PLAY_EVENT_TABLE = 0x416D77;  // u32[13], code 0x33 + i
inline constexpr uint32_t LAST_TABLE_INDEX = 0x0C;
inline constexpr uint32_t FOLLOW_UP_FORMAT = 0x4C41AB;  // install path, then the location's text
inline constexpr uint8_t REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18;

// The handler's frame, below ebp.
inline constexpr uint32_t LOCAL_ENTRY = 0x11C;
inline constexpr uint32_t LOCAL_INDEX = 0x120;  // byte
inline constexpr uint32_t LOCAL_PATH = 0x118;   // 260 bytes
inline constexpr uint32_t PATH_SIZE = 0x104;

// The blocks the table can name.
enum EventLabel : uint32_t {
    ON_KEY_PRESSED = 0x416DE7,
    ON_MOUSE_MOVED = 0x416DFC,
    ON_LEFT_DOWN = 0x416E71,
    ON_RIGHT_DOWN = 0x416E87,
    ON_LEFT_UP = 0x416E93,
    ON_RIGHT_UP = 0x416EA4,
    ON_MOVIE_STEP = 0x416EB0,
    ON_MOVIE_ENDED = 0x416ED1,
    ON_JOYSTICK_UNSIGNED = 0x416F47,
    ON_JOYSTICK_SIGNED = 0x416F91,
    ON_COMMON_TAIL = 0x416FD7,
};

uint32_t sign_extend16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

bool request(LiftedFrame& f, ReturnVa return_va, uint8_t selector, uint32_t a, uint32_t b) {
    GuestContext& g = guest();
    g.eax = (g.eax & 0xFFFFFF00u) | selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, return_va, system_request);
}

// The movie end: the follow-up movie, when a palette actor is active, and
// back to the title when that is asked for. A path that does not fit the
// 260-byte buffer starts no movie. True when unwound.
bool movie_ended(LiftedFrame& f) {
    GuestContext& g = guest();
    movie_wait.set(0);
    if (call_direct(f, 0x416EE0, any_palette_actor_active)) return true;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        guest_push32(current_project.get() + PROJECT_FOLLOW_UP_MOVIE);
        if (call_direct(f, 0x416EF2, get_install_path)) return true;
        guest_push32(g.eax);
        guest_push32(FOLLOW_UP_FORMAT);
        guest_push32(g.ebp - LOCAL_PATH);
        const bool fits = crt_format(FOLLOW_UP_FORMAT, g.esp + 8).size() < PATH_SIZE;
        if (fits && call_direct(f, 0x416F07, crt_sprintf)) return true;
        g.esp += 16;
        if (fits) {
            if (request(f, 0x416F1E, REQUEST_MOVIE_OPEN, g.ebp - LOCAL_PATH, 4)) return true;
            f.test(g.eax, g.eax);
            if (!f.cond(COND_E) && request(f, 0x416F35, REQUEST_MOVIE_START, 0, 0)) return true;
        }
    }
    if (back_to_title.get() != 0) leave_play_request.set(1);
    return false;
}
}  // namespace

// 0x416DAB play_event_step: the entry at the play queue's read position.
// Codes 0x33..0x3F go through the table at 0x416D77; others, and codes
// without a block, are consumed without effect.
void sub_00416DAB() {
    LiftedFrame f = lifted_enter_fragment(0x416DAB);
    GuestContext& g = guest();
    write_u32(g.ebp - LOCAL_ENTRY, read_u32(play_event_queue.get() + QUEUE_READ));
    write_u8(g.ebp - LOCAL_INDEX, static_cast<uint8_t>(read_u8(read_u32(g.ebp - LOCAL_ENTRY) + ENTRY_CODE) - 0x33));
    f.cmp8(read_u8(g.ebp - LOCAL_INDEX), LAST_TABLE_INDEX);
    if (!f.cond(COND_A)) {
        const uint32_t entry = read_u32(g.ebp - LOCAL_ENTRY);
        const uint32_t a = read_u32(entry + ENTRY_A), b = read_u32(entry + ENTRY_B);
        const uint32_t jump_target = read_u32(PLAY_EVENT_TABLE + 4 * read_u8(g.ebp - LOCAL_INDEX));
        switch (jump_target) {
        case ON_KEY_PRESSED:
            last_key_code.set(static_cast<uint16_t>(a));
            break;
        case ON_MOUSE_MOVED:
            mouse_x.set(a >> 16);
            mouse_y.set(a & 0xFFFF);
            mouse_dx.set(b >> 16);
            mouse_dy.set(b & 0xFFFF);
            if (static_cast<int32_t>(mouse_dx.get()) > 0x7FFF) mouse_dx.set(mouse_dx.get() | 0xFFFF0000u);
            if (static_cast<int32_t>(mouse_dy.get()) > 0x7FFF) mouse_dy.set(mouse_dy.get() | 0xFFFF0000u);
            break;
        case ON_LEFT_DOWN:
            mouse_buttons.set(mouse_buttons.get() | 0x01);
            mouse_left_held.set(1);
            break;
        case ON_RIGHT_DOWN:
            mouse_buttons.set(mouse_buttons.get() | 0x02);
            break;
        case ON_LEFT_UP:
            // The left button's release clears both button bits.
            mouse_buttons.set(mouse_buttons.get() & 0xFE);
            mouse_left_held.set(0);
            mouse_buttons.set(mouse_buttons.get() & 0xFD);
            break;
        case ON_RIGHT_UP:
            mouse_buttons.set(mouse_buttons.get() & 0xFD);
            break;
        case ON_MOVIE_STEP:
            if (movie_wait_deferred.get() != 1) {
                if (call_direct(f, 0x416EC5, movie_step)) return;
                if (movie_wait.get() == 1 && call_direct(f, 0x416ECF, flip_page)) return;
            }
            break;
        case ON_MOVIE_ENDED:
            if (movie_ended(f)) return;
            break;
        case ON_JOYSTICK_UNSIGNED:
            mouse_dx.set(a >> 16);
            mouse_dy.set(a & 0xFFFF);
            mouse_left_held.set(b & 1);
            mouse_right_held.set((b & 2) >> 1);
            break;
        case ON_JOYSTICK_SIGNED:
            mouse_dx.set(sign_extend16(a >> 16));
            mouse_dy.set(sign_extend16(a));
            mouse_right_held.set(b & 1);
            mouse_left_held.set((b & 2) >> 1);
            break;
        case ON_COMMON_TAIL:
            break;
        default:
            tail_jump(f, jump_target);
            return;
        }
    }
    queue_take_entry(play_event_queue.get());
    jump_fragment(f, 0x416D66);
}
LIFTED_FUNCTION(0x416DAB, sub_00416DAB);
