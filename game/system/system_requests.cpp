// The system requests: the one entry of the game's system layer. A selector
// byte picks a body through the request table in the guest image; the body
// works through the clock, input, sound, movie and CD routines, and the
// request's result is left in request_result and eax.
#include "game/banks/sound_bank.h"
#include "game/models/model_misc.h"
#include "game/movie/movie.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"

namespace {
// Indexes 0 to 38 stand for selectors 4 to 42. The last entry is at 0x43A26A + 4 * 38 = 0x43A302,
// so the table ends exactly where system_request begins, at 0x43A306.
inline constexpr uint32_t REQUEST_TABLE = 0x43A26A;  // u32[39], indexed by selector - 4
inline constexpr uint32_t REQUEST_LAST_INDEX = 38;
inline constexpr uint32_t SOUND_BANK_NAME = 0x4C5464;
inline constexpr uint32_t BAD_REQUEST_TEXT = 0x4C5477;

// The frame: selector byte, a and b.
inline constexpr uint32_t LOCAL_SELECTOR = 0;
inline constexpr uint32_t LOCAL_A = 4;
inline constexpr uint32_t LOCAL_B = 8;
inline constexpr uint32_t REQUEST_LOCALS = 12;

// The labels of system_request that the table can name.
enum RequestLabel : uint32_t {
    // These values are guest code addresses, matched against what the table holds, so they cannot
    // be renumbered. Which selector reaches which label is decided by the table alone.
    KEYS_ON = 0x43A34F,
    KEYS_OFF = 0x43A364,
    JOYSTICK1_BUTTONS = 0x43A370,
    JOYSTICK1_ON = 0x43A381,
    JOYSTICK1_OFF = 0x43A39B,
    JOYSTICK2_BUTTONS = 0x43A3AC,
    JOYSTICK2_ON = 0x43A3BD,
    JOYSTICK2_OFF = 0x43A3D7,
    TIMER_START = 0x43A3E8,
    TIMER_STOP = 0x43A3F8,
    TICKS_ON = 0x43A402,
    TICKS_OFF = 0x43A417,
    COUNTDOWN = 0x43A423,
    READ_CLOCK = 0x43A437,
    SOUND_START = 0x43A44B,
    SOUND_STOP = 0x43A47C,
    TIME_ON = 0x43A494,
    TIME_OFF = 0x43A4A0,
    VIDEO_MODE = 0x43A4AC,
    MOVIE_OPEN = 0x43A4C1,
    MOVIE_START = 0x43A4E4,
    MOVIE_STOP = 0x43A517,
    CD_OPEN = 0x43A528,
    CD_CLOSE = 0x43A547,
    CD_DOOR_OPEN = 0x43A561,
    CD_DOOR_CLOSE = 0x43A574,
    CD_PAUSE = 0x43A587,
    CD_RESUME = 0x43A59A,
    MUSIC_PLAY = 0x43A5AD,
    MUSIC_STOP = 0x43A5C1,
    NOOP_WITH_ARGUMENT = 0x43A5CF,
    CONSTANT = 0x43A5D9,
    RESET_AND_INSTALL = 0x43A5E5,
    INSTALL = 0x43A5EA,
    GET_QUEUE = 0x43A5FC,
    GET_HANDLER = 0x43A608,
    GET_ENABLE = 0x43A614,
    BAD_REQUEST = 0x43A620,
    REQUEST_EXIT = 0x43A63A,
};
}  // namespace

// 0x43A306 system_request: al = selector, edx = a, ebx = b; returns eax =
// request_result. Saves ecx, esi, edi, ebp; ebx and edx come back as the
// bodies leave them.
void sub_0043A306() {
    LiftedFrame f = lifted_enter(0x43A306);
    GuestContext& g = guest();
    // A true result here or from any call below leaves at once, with the guest stack and saved
    // registers not unwound.
    if (stack_check(f, 56)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= REQUEST_LOCALS;
    const uint32_t frame = g.esp;
    write_u8(frame + LOCAL_SELECTOR, static_cast<uint8_t>(g.eax));
    write_u32(frame + LOCAL_A, g.edx);
    write_u32(frame + LOCAL_B, g.ebx);
    // Cleared before the dispatch, so a request that produces no value, or skips its work, returns
    // 0 and not the previous request's result.
    request_result.set(0);
    const uint32_t a = read_u32(frame + LOCAL_A);
    const uint32_t b = read_u32(frame + LOCAL_B);

    // Selectors 0..3 wrap to 252..255 and take the default.
    g.eax = static_cast<uint8_t>(read_u8(frame + LOCAL_SELECTOR) - 4);
    f.cmp(g.eax, REQUEST_LAST_INDEX);
    // Selector 42 gives index 38 and reads the last entry; selector 43 gives 39, which is above
    // the limit, and goes to BAD_REQUEST without touching the table.
    uint32_t jump_target = f.cond(COND_A) ? uint32_t{BAD_REQUEST} : read_u32(REQUEST_TABLE + 4 * g.eax);

    switch (jump_target) {
    case KEYS_ON:
        // With no queue installed the request is silently ignored, so the queue has to be
        // installed before keys are switched on.
        if (current_event_queue.get() != 0)
            event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() | EVENTS_KEY);
        break;
    case KEYS_OFF:
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & ~EVENTS_KEY);
        break;
    case JOYSTICK1_BUTTONS:
        g.eax = 0;
        // joystick_info gets the address of request_result as its output, so the answer lands
        // there directly; the eax it returns is overwritten at the common exit.
        g.edx = request_result.va;
        if (call_direct(f, 0x43A37C, joystick_info)) return;
        break;
    case JOYSTICK1_ON:
        if (current_event_queue.get() == 0) break;
        if (call_direct(f, 0x43A38F, enable_joystick1_events)) return;
        device_bits.set(device_bits.get() | DEVICE_JOYSTICK_1);
        break;
    case JOYSTICK1_OFF:
        // Once the bit is clear, the pump still takes joystick entries left in the input ring but
        // no longer forwards them.
        device_bits.set(device_bits.get() & ~DEVICE_JOYSTICK_1);
        if (call_direct(f, 0x43A3A7, disable_joystick1_events)) return;
        break;
    case JOYSTICK2_BUTTONS:
        g.eax = 0;
        g.edx = request_result.va;
        if (call_direct(f, 0x43A3B8, joystick_info_2)) return;
        break;
    case JOYSTICK2_ON:
        if (current_event_queue.get() == 0) break;
        if (call_direct(f, 0x43A3CB, enable_joystick2_events)) return;
        device_bits.set(device_bits.get() | DEVICE_JOYSTICK_2);
        break;
    case JOYSTICK2_OFF:
        device_bits.set(device_bits.get() & ~DEVICE_JOYSTICK_2);
        if (call_direct(f, 0x43A3E3, disable_joystick2_events)) return;
        break;
    case TIMER_START:
        g.eax = a;
        g.edx = b;
        if (call_direct(f, 0x43A3F3, start_tick_timer)) return;
        break;
    case TIMER_STOP:
        if (call_direct(f, 0x43A3FD, stop_tick_timer)) return;
        break;
    case TICKS_ON:
        if (current_event_queue.get() != 0)
            event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() | EVENTS_TICK);
        break;
    case TICKS_OFF:
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & ~EVENTS_TICK);
        break;
    case COUNTDOWN:
        // The pump takes one off per EVENT_TICK while this bit is set. With a = 3 the count goes
        // 2, 1, 0, and the third tick posts EVENT_COUNTDOWN_DONE and clears the bit. A count of 0
        // wraps to 0xFFFFFFFF on the first tick instead of finishing.
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() | EVENTS_COUNTDOWN);
        countdown_ticks.set(a);
        break;
    case READ_CLOCK:
        // The clock is brought up to date first, so the result does not depend on when the pump
        // last ran.
        if (call_direct(f, 0x43A43C, update_clock)) return;
        request_result.set(game_clock.get());
        break;
    case SOUND_START:
        g.eax = a;
        if (call_direct(f, 0x43A453, sound_init)) return;
        // Only al carries the outcome of sound_init, so the upper bits are dropped before the
        // value is stored and tested. On 0 the bank is not loaded and DEVICE_SOUND is not set.
        g.eax &= 0xFF;
        request_result.set(g.eax);
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) break;
        g.eax = SOUND_BANK_NAME;
        if (call_direct(f, 0x43A46F, load_sound_bank)) return;
        device_bits.set(device_bits.get() | DEVICE_SOUND);
        break;
    case SOUND_STOP:
        // The bit stays set: both routines are harmless a second time.
        f.test(device_bits.get(), DEVICE_SOUND);
        if (f.cond(COND_E)) break;
        if (call_direct(f, 0x43A48A, free_sound_bank)) return;
        if (call_direct(f, 0x43A48F, sound_shutdown)) return;
        break;
    case TIME_ON:
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() | EVENTS_TIME);
        break;
    case TIME_OFF:
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & ~EVENTS_TIME);
        break;
    case VIDEO_MODE:
        g.eax = a;
        g.edx = b;
        if (call_direct(f, 0x43A4B7, video_mode_request)) return;
        request_result.set(g.eax);
        break;
    case MOVIE_OPEN:
        g.eax = a;
        if (call_direct(f, 0x43A4C9, movie_open)) return;
        movie_handle.set(g.eax);
        // 0x9F clears both EVENTS_MOVIE bits and keeps the rest, for example 0x65 becomes 0x05. An
        // opened movie therefore gets no steps until MOVIE_START.
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & 0x9F);
        request_result.set(movie_handle.get());
        break;
    case MOVIE_START:
        // The value from movie_open selects the pacing: 1 steps the movie on every tick entry, 2
        // steps it when movie_frame_due says so. Any other value enables neither.
        if (movie_handle.get() == 1)
            event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() | EVENTS_MOVIE_TICKS);
        else if (movie_handle.get() == 2)
            event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() | EVENTS_MOVIE_FRAMES);
        break;
    case MOVIE_STOP:
        if (call_direct(f, 0x43A51C, movie_close)) return;
        event_enable.as<uint8_t>().set(event_enable.as<uint8_t>().get() & 0x9F);
        break;
    case CD_OPEN:
        if (call_direct(f, 0x43A52D, cd_open)) return;
        request_result.set(g.eax);
        f.test(g.eax, g.eax);
        // The bit is set only for a non-zero result; the door, pause and resume requests, CD_CLOSE
        // and system_stop all depend on it.
        if (!f.cond(COND_E)) device_bits.set(device_bits.get() | DEVICE_CD_OPEN);
        break;
    case CD_CLOSE:
        f.test(device_bits.get(), DEVICE_CD_OPEN);
        if (f.cond(COND_E)) break;
        if (call_direct(f, 0x43A555, cd_close)) return;
        // Clearing the bit makes a second CD_CLOSE do nothing and keeps system_stop from closing
        // the device again.
        device_bits.set(device_bits.get() & ~DEVICE_CD_OPEN);
        break;
    case CD_DOOR_OPEN:
        if ((device_bits.get() & DEVICE_CD_OPEN) != 0)
            if (call_direct(f, 0x43A56F, cd_door_open)) return;
        break;
    case CD_DOOR_CLOSE:
        if ((device_bits.get() & DEVICE_CD_OPEN) != 0)
            if (call_direct(f, 0x43A582, cd_door_close)) return;
        break;
    case CD_PAUSE:
        if ((device_bits.get() & DEVICE_CD_OPEN) != 0)
            if (call_direct(f, 0x43A595, cd_pause)) return;
        break;
    case CD_RESUME:
        if ((device_bits.get() & DEVICE_CD_OPEN) != 0)
            if (call_direct(f, 0x43A5A8, cd_resume)) return;
        break;
    case MUSIC_PLAY:
        // No test of the device bit: the loop only plays on an open drive.
        g.eax = a;
        if (call_direct(f, 0x43A5B5, cd_music_play)) return;
        // From here on each pump pass that reaches the music step calls cd_music_loop, until
        // MUSIC_STOP or a routing reset clears the bit.
        device_bits.set(device_bits.get() | DEVICE_CD_MUSIC);
        break;
    case MUSIC_STOP:
        if (call_direct(f, 0x43A5C6, cd_music_stop)) return;
        device_bits.set(device_bits.get() & ~DEVICE_CD_MUSIC);
        break;
    case NOOP_WITH_ARGUMENT:
        g.eax = a;
        if (call_direct(f, 0x43A5D4, noop_with_argument)) return;
        break;
    case CONSTANT:
        if (call_direct(f, 0x43A5DE, return_100)) return;
        request_result.set(g.eax);
        break;
    case RESET_AND_INSTALL:
        // This writes through both system queue pointers, so system_start must have succeeded
        // before. It zeroes the whole of event_enable, device bits included: events have to be
        // enabled again afterwards, and SOUND_STOP and CD_CLOSE do nothing until their bits are
        // set anew.
        if (call_direct(f, 0x43A5EA, clear_event_routing)) return;
        [[fallthrough]];
    case INSTALL:
        // The enable bits and the queues' contents stay as they are.
        current_event_queue.set(a);
        // A handler of 0 is allowed: the pump then skips the call and returns pump_running.
        // Otherwise the handler's al decides whether the game goes on.
        current_state_handler.set(b);
        break;
    case GET_QUEUE:
        request_result.set(current_event_queue.get());
        break;
    case GET_HANDLER:
        request_result.set(current_state_handler.get());
        break;
    case GET_ENABLE:
        // All four bytes are returned, so the device bits appear in byte 1: keys, ticks and sound
        // enabled read as 0x0105.
        request_result.set(event_enable.get());
        break;
    case BAD_REQUEST:
        // Arguments go on last first, leaving the text on top. The 12 bytes are taken off again
        // for the case where the box comes back, as it does under the tests' fake exit.
        guest_push32(1);
        guest_push32(FATAL_EXIT_CODE);
        guest_push32(BAD_REQUEST_TEXT);
        if (call_direct(f, 0x43A632, fatal_error_box)) return;
        g.esp += 12;
        break;
    // A table entry naming the common exit makes its selector a request that does nothing and
    // returns 0.
    case REQUEST_EXIT:
        break;
    default:
        // A table entry outside this routine leaves it like any indirect jump.
        tail_jump(f, jump_target);
        return;
    }

    // Whatever a body left in eax is replaced here, so a value reaches the caller only through
    // request_result.
    g.eax = request_result.get();
    g.esp += REQUEST_LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43A306, sub_0043A306);
