/*
 * Connects SDL's events to the guest's message loop. Each peek first pumps SDL, which updates key,
 * mouse and gamepad state and may post a close message, then delivers mouse input and searches the
 * posted queue. A dispatched message goes to the guest window procedure; the default handling of
 * WM_CLOSE sends it WM_DESTROY, and a quit request is handed out by a later peek. Queue, quit flag
 * and window flags live in the shared UserState.
 */
#include "platform/devices/message_queue.h"

#include <SDL3/SDL.h>

#include "platform/devices/device_state.h"
#include "platform/devices/joystick.h"
#include "platform/devices/key_script.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/main_thread.h"
#include "platform/devices/mouse.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

namespace {

void handle_key_down(const SDL_KeyboardEvent& e) {
    if (debug_key_toggle(e)) return;
    // F11 toggles fullscreen and still reaches the game.
    if (e.scancode == SDL_SCANCODE_F11 && !e.repeat && sdl_window()) toggle_fullscreen();
    translate_key_event(e);
}

void dispatch_event(SDL_Event& e) {
    switch (e.type) {
        case SDL_EVENT_QUIT:
        case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
            // Closing is only requested here; the window goes away once the guest passes WM_CLOSE
            // to DefWindowProcA.
            if (window_alive()) post_message(GAME_HWND, WM_CLOSE, 0, 0);
            break;
        case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
        case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
            if (sdl_window()) log_display_state("event");
            break;
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            // Key-ups that happen while another window has the focus may not arrive here, so held
            // keys would otherwise stay down.
            clear_input_state();
            break;
        case SDL_EVENT_KEY_DOWN:
            handle_key_down(e.key);
            break;
        case SDL_EVENT_KEY_UP:
            // The up of a debug key is swallowed like its down, so neither half reaches the key
            // state.
            if (!debug_key_toggle(e.key)) translate_key_event(e.key);
            break;
        case SDL_EVENT_MOUSE_MOTION:
            mouse_motion_event(&e.motion);
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            // A button feeds both the polled key state and the mouse queue, since the two are read
            // separately.
            mouse_button_event(e.button);
            queue_mouse_button(&e.button);
            break;
        default:
            handle_gamepad_event(e);
            break;
    }
}

// A zero window matches all windows, and a range of 0 to 0 matches all messages. With min and max
// both 0x10, WM_CLOSE passes and WM_DESTROY (0x02) does not.
bool passes(const PostedMessage& m, uint32_t hwnd, uint32_t min, uint32_t max) {
    if (hwnd != 0 && hwnd != m.hwnd) return false;
    return (min == 0 && max == 0) || (min <= m.msg && m.msg <= max);
}

}  // namespace

void pump_events() {
    require_main_thread("pump_events");
    // Without SDL's event subsystem there is nothing to poll, and last_pump_tick keeps its old
    // value.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    run_window_scripts();
    SDL_Event e;
    while (SDL_PollEvent(&e)) dispatch_event(e);
    user_state().last_pump_tick = SDL_GetTicks();
}

// Appends at the end, so messages are read in posting order. For a duplicate the earlier entry
// stays with its own wParam and lParam; the new values are lost.
void post_message(uint32_t hwnd, uint32_t msg, uint32_t wParam, uint32_t lParam) {
    UserState& s = user_state();
    // A duplicate (same window, same message) and an overflow are dropped.
    for (int32_t i = 0; i < s.posted_count; ++i)
        if (s.posted[i].hwnd == hwnd && s.posted[i].msg == msg) return;
    if (s.posted_count >= POSTED_CAPACITY) return;
    s.posted[s.posted_count++] = {hwnd, msg, wParam, lParam};
}

void write_guest_msg(uint32_t va, const PostedMessage& m) {
    write_u32(va + 0, m.hwnd);
    write_u32(va + 4, m.msg);
    write_u32(va + 8, m.wParam);
    write_u32(va + 12, m.lParam);
    // The time is that of the read, not of the post, since PostedMessage stores none. The cursor
    // position that follows is written as zero.
    write_u32(va + 16, ticks_since_start());
    write_u32(va + 20, 0);
    write_u32(va + 24, 0);
}

uint32_t call_wnd_proc(uint32_t msg, uint32_t wParam, uint32_t lParam) {
    const uint32_t proc = user_state().window_proc;
    if (!proc) return 0;
    const uint32_t args[4] = {GAME_HWND, msg, wParam, lParam};
    return call_guest_stdcall(proc, 4, args);
}

void imp_PeekMessageA() {
    require_main_thread("PeekMessageA");
    const uint32_t msg_va = bridge_arg(0), hwnd = bridge_arg(1), min = bridge_arg(2), max = bridge_arg(3);
    const bool remove = (bridge_arg(4) & PM_REMOVE) != 0;
    pump_events();
    // Mouse input reaches the game's queue before any window message is read.
    deliver_mouse_to_guest();
    UserState& s = user_state();
    for (int32_t i = 0; i < s.posted_count; ++i) {
        if (!passes(s.posted[i], hwnd, min, max)) continue;
        write_guest_msg(msg_va, s.posted[i]);
        if (remove) {
            // Closes the gap by moving later entries down one, which keeps their order. Without
            // PM_REMOVE the same message is found again by the next peek.
            for (int32_t j = i + 1; j < s.posted_count; ++j) s.posted[j - 1] = s.posted[j];
            --s.posted_count;
        }
        bridge_return(1, 5);
        return;
    }
    // The quit request ignores the filters, and comes only once nothing
    // queued passes them.
    if (s.quit_posted) {
        // The quit code travels in wParam, and the zero window keeps DispatchMessageA from passing
        // WM_QUIT to the window procedure.
        write_guest_msg(msg_va, {0, WM_QUIT, s.quit_code, 0});
        if (remove) s.quit_posted = false;
        bridge_return(1, 5);
        return;
    }
    bridge_return(0, 5);
}

void imp_TranslateMessage() {
    require_main_thread("TranslateMessage");
    bridge_return(0, 1);  // no character messages are ever generated
}

void imp_DispatchMessageA() {
    require_main_thread("DispatchMessageA");
    const uint32_t msg_va = bridge_arg(0);
    uint32_t result = 0;
    // Messages for another window, or arriving after destruction, are dropped with a result of 0.
    if (read_u32(msg_va) == GAME_HWND && !user_state().window_destroyed)
        result = call_wnd_proc(read_u32(msg_va + 4), read_u32(msg_va + 8), read_u32(msg_va + 12));
    bridge_return(result, 1);
}

void imp_DefWindowProcA() {
    require_main_thread("DefWindowProcA");
    UserState& s = user_state();
    if (bridge_arg(0) == GAME_HWND && bridge_arg(1) == WM_CLOSE && !s.window_destroyed) {
        // The SDL window itself stays until the process ends.
        call_wnd_proc(WM_DESTROY, 0, 0);
        s.window_destroyed = true;
        if (s.window) SDL_HideWindow(s.window);
    }
    bridge_return(0, 4);
}

void imp_PostQuitMessage() {
    require_main_thread("PostQuitMessage");
    UserState& s = user_state();
    // A flag instead of a queue entry, so a full queue can't lose the request; a second call just
    // replaces the code.
    s.quit_posted = true;
    s.quit_code = bridge_arg(0);
    bridge_pop(1);
}
