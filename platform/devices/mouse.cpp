/*
 * Accumulates SDL mouse events in one shared MouseState and posts them to the guest as a batch.
 * Each motion or button event first has its coordinates converted and stored as the clamped last
 * position, then adds its deltas or appends an event code. deliver_mouse_to_guest copies that
 * state, clears the pending parts and posts the copy through guest calls. Those calls and the
 * overlay hook's disturb guest state, so both are bracketed by save_interrupted and
 * restore_interrupted.
 */
#include "platform/devices/mouse.h"

#include <SDL3/SDL.h>

#include <cstring>

#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "platform/devices/device_state.h"
#include "platform/devices/main_thread.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

namespace {

MouseState mouse;

constexpr int32_t DEFAULT_SCREEN_WIDTH = 640;
constexpr int32_t DEFAULT_SCREEN_HEIGHT = 480;

// What call_guest_registers leaves changed that the interrupted code still
// needs: a bridge hands back lazy flags, x87 stack and current_va untouched,
// and lifted code that called the hook may reload its flags or keep values
// on the x87 stack across it.
struct InterruptedState {
    uint32_t flags_kind, flags_a, flags_b, flags_carry;
    FpuStack fpu_stack;
    int32_t fpu_depth;
    uint16_t fpu_control;
    uint32_t current_va, in_trampoline, pending_tail_va;
};

// The braces fill InterruptedState by position, so this order must follow the declaration; two
// swapped uint32_t members would still compile.
InterruptedState save_interrupted(const GuestContext& g) {
    return {g.flags_kind, g.flags_a,     g.flags_b,    g.flags_carry,   g.fpu_stack,
            g.fpu_depth,  g.fpu_control, g.current_va, g.in_trampoline, g.pending_tail_va};
}

void restore_interrupted(GuestContext& g, const InterruptedState& s) {
    g.flags_kind = s.flags_kind, g.flags_a = s.flags_a, g.flags_b = s.flags_b, g.flags_carry = s.flags_carry;
    g.fpu_stack = s.fpu_stack;
    g.fpu_depth = s.fpu_depth;
    g.fpu_control = s.fpu_control;
    g.current_va = s.current_va, g.in_trampoline = s.in_trampoline, g.pending_tail_va = s.pending_tail_va;
}

// Truncation toward zero that stays defined for any float SDL hands over.
int32_t truncate_to_i32(float v) {
    if (!(v == v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    // 2^31 is exact as a float while INT32_MAX is not, so comparing against it leaves only values
    // the cast can represent.
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// With limit 640, 639.5 gives 639, 12.9 gives 12 and -3 gives 0. The limit must be at least 1, or
// the result could be -1.
int32_t clamp_to(float v, int32_t limit) {
    if (!(v >= 0)) return 0;  // a NaN too
    if (v > static_cast<float>(limit - 1)) return limit - 1;
    return static_cast<int32_t>(v);
}

// Relative motion wraps instead of overflowing; only 16 bits reach the game.
int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool takes_mouse_input(uint32_t handler) {
    return handler == PLAY_STATE_HANDLER_VA || handler == PLAY_INPUT_HANDLER_VA;
}

}  // namespace

const MouseState& mouse_state() { return mouse; }
int32_t mouse_last_x() { return mouse.last_x; }
int32_t mouse_last_y() { return mouse.last_y; }

void mouse_event_to_guest(SDL_Event* e) {
    // With no renderer and mode 0 the coordinates stay as they came and only the clamp below
    // applies.
    if (SDL_Renderer* renderer = sdl_renderer())
        SDL_ConvertEventToRenderCoordinates(renderer, e);  // the logical presentation maps it onto the DIB
    else if (renderer_mode() != 0)
        map_mouse_event(e);
    // Motion and button events keep x and y in different union members; anything that is not
    // motion is read as a button event.
    const bool motion = e->type == SDL_EVENT_MOUSE_MOTION;
    const float x = motion ? e->motion.x : e->button.x;
    const float y = motion ? e->motion.y : e->button.y;
    int32_t width = read_i32(SCREEN_WIDTH_VA), height = read_i32(SCREEN_HEIGHT_VA);
    // Both sizes are replaced together, which also keeps the limits given to clamp_to at 1 or
    // more.
    if (width < 1 || height < 1) width = DEFAULT_SCREEN_WIDTH, height = DEFAULT_SCREEN_HEIGHT;
    mouse.last_x = clamp_to(x, width);
    mouse.last_y = clamp_to(y, height);
}

void mouse_motion_event(SDL_MouseMotionEvent* event) {
    require_main_thread("mouse_motion_event");
    SDL_Event e{};
    e.motion = *event;
    mouse_event_to_guest(&e);
    *event = e.motion;
    mouse.sum_dx = wrapping_add(mouse.sum_dx, truncate_to_i32(event->xrel));
    mouse.sum_dy = wrapping_add(mouse.sum_dy, truncate_to_i32(event->yrel));
    mouse.motion_pending = 1;
}

void queue_mouse_button(SDL_MouseButtonEvent* event) {
    require_main_thread("queue_mouse_button");
    SDL_Event e{};
    e.button = *event;
    mouse_event_to_guest(&e);
    *event = e.button;
    // A press without movement still needs its position posted, so it counts as motion.
    mouse.motion_pending = 1;
    uint8_t code = 0;
    if (event->button == SDL_BUTTON_LEFT) code = event->down ? MOUSE_EVENT_LEFT_DOWN : MOUSE_EVENT_LEFT_UP;
    if (event->button == SDL_BUTTON_RIGHT) code = event->down ? MOUSE_EVENT_RIGHT_DOWN : MOUSE_EVENT_RIGHT_UP;
    // Other buttons leave code at 0 and queue nothing; once 16 codes wait, newer ones are dropped.
    if (code && mouse.button_code_count < MOUSE_CODE_CAPACITY) mouse.button_codes[mouse.button_code_count++] = code;
}

void deliver_mouse_to_guest() {
    require_main_thread("deliver_mouse_to_guest");
    const uint32_t handler = read_u32(CURRENT_STATE_HANDLER_VA);
    const uint32_t queue = read_u32(CURRENT_EVENT_QUEUE_VA);
    // Emptied before the guest runs: whatever the calls do, this batch goes
    // out once.
    const MouseState batch = mouse;
    // last_x and last_y are kept: they are a position, not a sum.
    mouse.motion_pending = 0;
    mouse.sum_dx = mouse.sum_dy = 0;
    mouse.button_code_count = 0;
    if (!queue || !takes_mouse_input(handler) || (!batch.motion_pending && batch.button_code_count == 0)) return;

    GuestContext& g = guest();
    const InterruptedState saved = save_interrupted(g);
    const uint32_t a = (static_cast<uint32_t>(batch.last_x) << 16) | (static_cast<uint32_t>(batch.last_y) & 0xFFFF);
    // The masks keep a negative dy from spilling into the dx half: dx -3 and dy 5 pack as
    // 0xFFFD0005.
    const uint32_t b = ((static_cast<uint32_t>(batch.sum_dx) & 0xFFFF) << 16) | (static_cast<uint32_t>(batch.sum_dy) & 0xFFFF);
    // One position, the latest, goes ahead of all button codes, which carry no coordinates
    // themselves.
    call_guest_registers(POST_EVENT_VA, queue, MOUSE_EVENT_POSITION, a, b);
    for (int32_t i = 0; i < batch.button_code_count; ++i)
        call_guest_registers(POST_EVENT_VA, queue, batch.button_codes[i], 0, 0);
    restore_interrupted(g, saved);
}

void in_game_menu_hook() {
    // With the overlay off this is one guest read.
    if (read_u32(EDITOR_ACTIVE_VA) == 0) return;
    require_main_thread("in_game_menu_hook");
    GuestContext& g = guest();
    const InterruptedState saved = save_interrupted(g);
    call_guest_registers(EDITOR_OVERLAY_VA, g.eax, g.edx, g.ebx, g.ecx);
    restore_interrupted(g, saved);
}

void mouse_reset_for_tests() { mouse = {}; }
