// The modal screens' state handler: it takes every event of its own queue
// (keys, pointer, devices, ticks, movie steps and ends) into guest state,
// reads the controls and keeps the frame clock, slow_tick and frame_delta.
// Its start, queue test, event step and finish are rows of their own,
// chained through the fragment trampoline; enter and leave install and
// remove it around a screen.
#include "game/crt/crt.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {
// The handler's frame, below ebp (48 bytes).
inline constexpr uint32_t LOCAL_TICKS = 4;
inline constexpr uint32_t LOCAL_RESULT = 8;
inline constexpr uint32_t LOCAL_INDEX = 12;  // byte: code - 0x33
inline constexpr uint32_t LOCAL_ENTRY = 16;
inline constexpr uint32_t LOCAL_NAME = 48;  // 32 bytes
inline constexpr uint32_t HANDLER_LOCALS = 48;
inline constexpr uint32_t LAST_EVENT_INDEX = 12;

inline constexpr uint8_t REQUEST_TICKS_ON = 0x0E, REQUEST_TICKS_OFF = 0x0F, REQUEST_READ_CLOCK = 0x11,
                         REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18, REQUEST_SET_ROUTING = 0x27,
                         REQUEST_EVENT_QUEUE = 0x28, REQUEST_STATE_HANDLER = 0x29, REQUEST_EVENT_ENABLE = 0x2A;
inline constexpr uint32_t MOVIE_SOUND_FLAGS = 5;

// The bodies the dispatch table names.
enum EventBody : uint32_t {
    ON_KEY = 0x40E7F9,
    ON_RIGHT_DOWN = 0x40E80B,
    ON_RIGHT_UP = 0x40E821,
    ON_LEFT_DOWN = 0x40E837,
    ON_LEFT_UP = 0x40E84D,
    ON_MOTION = 0x40E863,
    ON_DEVICE_A = 0x40E8CC,
    ON_DEVICE_B = 0x40E940,
    ON_MOVIE_STEP = 0x40E9B2,
    ON_MOVIE_END = 0x40E9D6,
    ON_TICK = 0x40EA2A,
    ON_BAD_EVENT = 0x40EA36,
    REMOVE_ENTRY = 0x40EA50,
};

bool request(LiftedFrame& f, GuestContext& g, ReturnVa return_va, uint8_t selector, uint32_t a, uint32_t b) {
    g.eax = (g.eax & 0xFFFFFF00u) | selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, return_va, system_request);
}

uint32_t sign_extend16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// The handler's frame off, then its return (eax = the result).
void handler_return(LiftedFrame& f, GuestContext& g) {
    g.eax = read_u32(g.ebp - LOCAL_RESULT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// The movie end: the movie the image names, started when it opens.
bool movie_ended(LiftedFrame& f, GuestContext& g) {
    g.eax = g.ebp - LOCAL_NAME;
    g.edx = FRONT_END_MOVIE_NAME;
    if (call_direct(f, 0x40E9E3, crt_strcpy)) return true;
    g.eax = g.ebp - LOCAL_NAME;
    g.edx = FRONT_END_MOVIE_SUFFIX;
    if (call_direct(f, 0x40E9F0, crt_strcat)) return true;
    if (request(f, g, 0x40EA01, REQUEST_MOVIE_OPEN, g.ebp - LOCAL_NAME, MOVIE_SOUND_FLAGS)) return true;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) return false;
    if (request(f, g, 0x40EA14, REQUEST_MOVIE_START, 0, 0)) return true;
    movie_wait_deferred.set(0);
    movie_wait.set(1);
    return false;
}
}  // namespace

// 0x40E75C front_end_input_handler: one pass of a modal screen; eax = 1.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040E75C() {
    LiftedFrame f = lifted_enter(0x40E75C);
    GuestContext& g = guest();
    if (stack_check(f, HANDLER_LOCALS + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= HANDLER_LOCALS;
    write_u32(g.ebp - LOCAL_RESULT, 1);
    front_end_tick.set(0);
    last_key_code.set(0);
    jump_fragment(f, 0x40E787);
}
LIFTED_FUNCTION(0x40E75C, sub_0040E75C);

// 0x40E787 front_end_queue_test: the oldest event next, or the finish when
// the queue is empty. A queue that enter could not make (0) is empty.
void sub_0040E787() {
    LiftedFrame f = lifted_enter_fragment(0x40E787);
    GuestContext& g = guest();
    g.eax = front_end_input_queue.get();
    if (g.eax != 0 && read_u32(g.eax + QUEUE_COUNT) != 0) {
        jump_fragment(f, 0x40E7CC);
        return;
    }
    jump_fragment(f, 0x40EA84);
}
LIFTED_FUNCTION(0x40E787, sub_0040E787);

// 0x40E7CC handle_front_end_event: the entry at the read position through
// the table at 0x40E798 by its code; a code outside 0x33..0x3F is fatal.
// Then the entry is consumed and the queue test runs again.
void sub_0040E7CC() {
    LiftedFrame f = lifted_enter_fragment(0x40E7CC);
    GuestContext& g = guest();
    write_u32(g.ebp - LOCAL_ENTRY, read_u32(front_end_input_queue.get() + QUEUE_READ));
    write_u8(g.ebp - LOCAL_INDEX, static_cast<uint8_t>(read_u8(read_u32(g.ebp - LOCAL_ENTRY) + ENTRY_CODE) - 0x33));
    f.cmp(read_u8(g.ebp - LOCAL_INDEX), LAST_EVENT_INDEX);
    const uint32_t jump_target =
        f.cond(COND_A) ? ON_BAD_EVENT : read_u32(FRONT_END_EVENT_TABLE + 4 * read_u8(g.ebp - LOCAL_INDEX));
    const uint32_t entry = read_u32(g.ebp - LOCAL_ENTRY);
    const uint32_t a = read_u32(entry + ENTRY_A), b = read_u32(entry + ENTRY_B);
    switch (jump_target) {
    case ON_KEY:
        last_key_code.set(static_cast<uint16_t>(a));
        break;
    case ON_RIGHT_DOWN:
        mouse_buttons.set(mouse_buttons.get() | 0x02);
        mouse_right_held.set(1);
        break;
    case ON_RIGHT_UP:
        mouse_buttons.set(mouse_buttons.get() & 0xFD);
        mouse_right_held.set(0);
        break;
    case ON_LEFT_DOWN:
        mouse_buttons.set(mouse_buttons.get() | 0x01);
        mouse_left_held.set(1);
        break;
    case ON_LEFT_UP:
        mouse_buttons.set(mouse_buttons.get() & 0xFE);
        mouse_left_held.set(0);
        break;
    case ON_MOTION:
        mouse_x.set(a >> 16);
        mouse_y.set(a & 0xFFFF);
        mouse_dx.set(b >> 16);
        mouse_dy.set(b & 0xFFFF);
        if (static_cast<int32_t>(mouse_dx.get()) > 0x7FFF) mouse_dx.set(mouse_dx.get() | 0xFFFF0000u);
        if (static_cast<int32_t>(mouse_dy.get()) > 0x7FFF) mouse_dy.set(mouse_dy.get() | 0xFFFF0000u);
        break;
    case ON_DEVICE_A:
        mouse_dx.set(a >> 16);
        mouse_dy.set(a & 0xFFFF);
        mouse_left_held.set(b & 1);
        mouse_right_held.set((b >> 1) & 1);
        button_3.set((b >> 2) & 1);
        button_4.set((b >> 3) & 1);
        button_5.set((b >> 4) & 1);
        break;
    case ON_DEVICE_B:
        mouse_dx.set(sign_extend16(a >> 16));
        mouse_dy.set(sign_extend16(a));
        mouse_right_held.set(b & 1);
        mouse_left_held.set((b >> 1) & 1);
        button_3.set((b >> 2) & 1);
        button_4.set((b >> 3) & 1);
        button_5.set((b >> 4) & 1);
        break;
    case ON_MOVIE_STEP:
        movie_step_due.set(movie_wait_deferred.get() == 1 ? 0 : 1);
        break;
    case ON_MOVIE_END:
        if (movie_ended(f, g)) return;
        break;
    case ON_TICK:
        front_end_tick.set(1);
        break;
    case ON_BAD_EVENT:
        guest_push32(1);
        guest_push32(FATAL_EXIT_CODE);
        guest_push32(FRONT_END_BAD_EVENT_TEXT);
        if (call_direct(f, 0x40EA47, fatal_error_box)) return;
        g.esp += 12;
        break;
    case REMOVE_ENTRY:
        break;
    default:
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        tail_jump(f, jump_target);
        return;
    }
    queue_take_entry(front_end_input_queue.get());
    jump_fragment(f, 0x40E787);
}
LIFTED_FUNCTION(0x40E7CC, sub_0040E7CC);

// 0x40EA84 front_end_finish: the controls, then the clock: slow_tick after
// more than 40 ticks, frame_delta = K2 / max(K1 / ticks, 1.0) (1.0 while
// recording); the handler's return.
void sub_0040EA84() {
    LiftedFrame f = lifted_enter_fragment(0x40EA84);
    GuestContext& g = guest();
    if (call_direct(f, 0x40EA89, read_controls)) return;
    const uint32_t previous = last_frame_clock.get();
    write_u32(g.ebp - LOCAL_TICKS, previous);
    if (request(f, g, 0x40EAA2, REQUEST_READ_CLOCK, 0, 0)) return;
    last_frame_clock.set(g.eax);
    write_u32(g.ebp - LOCAL_TICKS, last_frame_clock.get() - read_u32(g.ebp - LOCAL_TICKS));
    slow_tick.set(0);
    if (static_cast<int32_t>(last_frame_clock.get() - last_slow_tick_clock.get()) > 40) {
        last_slow_tick_clock.set(last_frame_clock.get());
        slow_tick.set(1);
    }
    frame_delta.set(front_end_rate_numerator.get() /
                    static_cast<double>(static_cast<int32_t>(read_u32(g.ebp - LOCAL_TICKS))));
    if (1.0 > frame_delta.get()) frame_delta.set(1.0);
    frame_delta.set(front_end_delta_numerator.get() / frame_delta.get());
    if (control_recording_mode.get() == RECORDING_MODE_RECORDING) {
        write_u32(frame_delta.va, 0);
        write_u32(frame_delta.va + 4, 0x3FF00000);
    }
    handler_return(f, g);
}
LIFTED_FUNCTION(0x40EA84, sub_0040EA84);

// 0x40EB4F enter_front_end_input: a queue of 50 and the handler become the
// current pair, the old pair is saved, tick events go on when they were
// off. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040EB4F() {
    LiftedFrame f = lifted_enter(0x40EB4F);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = FRONT_END_QUEUE_CAPACITY;
    if (call_direct(f, 0x40EB66, create_event_queue)) return;
    front_end_input_queue.set(g.eax);
    if (request(f, g, 0x40EB76, REQUEST_EVENT_QUEUE, 0, 0)) return;
    saved_event_queue.set(g.eax);
    if (request(f, g, 0x40EB86, REQUEST_STATE_HANDLER, 0, 0)) return;
    saved_state_handler.set(g.eax);
    if (request(f, g, 0x40EB9D, REQUEST_SET_ROUTING, front_end_input_queue.get(), FRONT_END_INPUT_HANDLER)) return;
    if (request(f, g, 0x40EBA8, REQUEST_EVENT_ENABLE, 0, 0)) return;
    saved_event_enable.set(g.eax);
    if (!(saved_event_enable.get() & EVENTS_TICK))
        if (request(f, g, 0x40EBC1, REQUEST_TICKS_ON, 0, 0)) return;
    front_end_tick.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40EB4F, sub_0040EB4F);

// 0x40EBEE leave_front_end_input: the queue is destroyed (one that enter
// could not make is not), the saved pair comes back, and tick events go off
// when enter switched them on. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040EBEE() {
    LiftedFrame f = lifted_enter(0x40EBEE);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = front_end_input_queue.get();
    if (g.eax != 0 && call_direct(f, 0x40EC01, destroy_event_queue)) return;
    if (request(f, g, 0x40EC14, REQUEST_SET_ROUTING, saved_event_queue.get(), saved_state_handler.get())) return;
    if (!(saved_event_enable.get() & EVENTS_TICK))
        if (request(f, g, 0x40EC2A, REQUEST_TICKS_OFF, 0, 0)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40EBEE, sub_0040EBEE);
