// Play set-up and teardown, once per run: the play queue and handler, key
// events, sound with 8 channels, CD audio, the 200-tick clock, the player's
// starting gauges and the location's movie; at the end the queue and the
// system services go again.
#include "game/app/app_globals.h"

namespace {
inline constexpr uint32_t MOVIE_PREFIX = 0x41564F;  // 32 bytes, the start of the movie's file name
inline constexpr uint32_t NAME_BUFFER_SIZE = 32;
inline constexpr uint32_t SYSTEM_START_FAILED_TEXT = 0x4C3E83;
inline constexpr uint32_t SOUND_REQUEST_TEXT = 0x4C3EAC;  // passed in ebx, not used
inline constexpr uint32_t SOUND_STARTED_TEXT = 0x4C3EB7;
inline constexpr uint32_t CD_OPENED_TEXT = 0x4C3EC5;
inline constexpr uint32_t PLAY_QUEUE_ENTRIES = 50;
inline constexpr uint32_t SOUND_CHANNELS = 8;
inline constexpr uint32_t CLOCK_TICKS = 200, TIMER_EVENTS = 15;
inline constexpr float START_ENERGY = 20.0f, START_HEALTH = 100.0f;

inline constexpr uint8_t REQUEST_KEYS_ON = 0x04, REQUEST_TIMER_START = 0x0C, REQUEST_SOUND = 0x12,
                         REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18, REQUEST_CD_OPEN = 0x1C,
                         REQUEST_INSTALL = 0x26;

inline constexpr uint32_t SETUP_LOCALS = 0x128;
inline constexpr uint32_t LOCAL_NAME = 0x128;  // below ebp: the 32-byte movie name

bool request(LiftedFrame& f, ReturnVa return_va, uint8_t selector, uint32_t a, uint32_t b) {
    GuestContext& g = guest();
    g.eax = selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, return_va, system_request);
}

// The fatal box with exit code 999: push 1, 999, text; the caller removes
// the 12 bytes (only reached when the box comes back, as in tests).
bool fatal(LiftedFrame& f, ReturnVa return_va, uint32_t text) {
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(text);
    if (call_direct(f, return_va, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

bool print_line(LiftedFrame& f, ReturnVa return_va, uint32_t text) {
    GuestContext& g = guest();
    guest_push32(text);
    guest_push32(CRT_STDOUT);
    if (call_direct(f, return_va, crt_fprintf)) return true;
    g.esp += 8;
    return false;
}
}  // namespace

// 0x415F00 play_setup. A play queue or system services that cannot be made
// end the game through the fatal box; a movie name too long for its buffer
// starts no movie. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00415F00() {
    LiftedFrame f = lifted_enter(0x415F00);
    GuestContext& g = guest();
    if (stack_check(f, 0x150)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= SETUP_LOCALS;
    const uint32_t name = g.ebp - LOCAL_NAME;

    g.esi = MOVIE_PREFIX;
    g.edi = name;
    g.ecx = NAME_BUFFER_SIZE / 4;
    f.direction = +1;
    rep_movs(f, 0x415F25, 4);

    g.eax = PLAY_QUEUE_ENTRIES;
    if (call_direct(f, 0x415F2C, create_event_queue)) return;
    play_event_queue.set(g.eax);
    if (g.eax == 0) {
        if (fatal(f, 0x415F3C, SYSTEM_START_FAILED_TEXT)) return;
        goto done;
    }

    g.eax = PLAY_QUEUE_ENTRIES;
    g.edx = PLAY_QUEUE_ENTRIES;
    if (call_direct(f, 0x415F46, system_start)) return;
    f.test8(g.eax, g.eax);
    if (f.cond(COND_E)) {
        if (fatal(f, 0x415F5A, SYSTEM_START_FAILED_TEXT)) return;
        goto done;
    }

    if (request(f, 0x415F6C, REQUEST_INSTALL, play_event_queue.get(), PLAY_STATE_HANDLER)) return;
    if (request(f, 0x415F7A, REQUEST_KEYS_ON, 0, 0)) return;
    if (request(f, 0x415F8B, REQUEST_SOUND, SOUND_CHANNELS, SOUND_REQUEST_TEXT)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E) && print_line(f, 0x415F9C, SOUND_STARTED_TEXT)) return;
    if (request(f, 0x415FAD, REQUEST_CD_OPEN, 0, 0)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E) && print_line(f, 0x415FBE, CD_OPENED_TEXT)) return;
    if (request(f, 0x415FCF, REQUEST_TIMER_START, CLOCK_TICKS, TIMER_EVENTS)) return;

    write_f32(PLAYER_OBJECT + OBJECT_ENERGY, START_ENERGY);
    write_f32(PLAYER_OBJECT + OBJECT_HEALTH, START_HEALTH);
    write_u32(PLAYER_OBJECT + OBJECT_INVENTORY, 0);

    g.esi = current_project.get() + PROJECT_MOVIE_NAME;
    if (read_u8(g.esi) == 0) goto done;
    // The prefix, the name and the zero must fit the 32 bytes.
    if (crt_host_strlen(name) + crt_host_strlen(g.esi) >= NAME_BUFFER_SIZE) goto done;
    g.eax = name;
    g.edx = g.esi;
    if (call_direct(f, 0x416014, crt_strcat)) return;
    if (request(f, 0x416025, REQUEST_MOVIE_OPEN, name, 5)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    if (request(f, 0x416036, REQUEST_MOVIE_START, 0, 0)) return;
    movie_wait_deferred.set(0);
    movie_wait.set(1);
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x415F00, sub_00415F00);

// 0x416066 play_teardown: frees the play queue and stops the system
// services. Key events and the tick timer stay on. Preserves ebx, ecx, edx,
// esi, edi, ebp.
void sub_00416066() {
    LiftedFrame f = lifted_enter(0x416066);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    g.eax = play_event_queue.get();
    if (call_direct(f, 0x41607F, destroy_event_queue)) return;
    if (call_direct(f, 0x416084, system_stop)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x416066, sub_00416066);
