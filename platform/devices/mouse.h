// Mouse input for the game's event queue: window coordinates to guest
// screen coordinates, motion and buttons accumulated between message-loop
// passes and delivered into the current event queue through the game's own
// post_event; and the hook that runs the developer overlay each in-game
// frame while its flag is set.
// Thread-safety: main thread only; debug builds check it.
#pragma once

#include <cstdint>

struct SDL_MouseMotionEvent;
struct SDL_MouseButtonEvent;
union SDL_Event;

// The guest addresses this module reads and calls.
inline constexpr uint32_t CURRENT_EVENT_QUEUE_VA = 0x626F70;
inline constexpr uint32_t CURRENT_STATE_HANDLER_VA = 0x626F74;
inline constexpr uint32_t SCREEN_WIDTH_VA = 0x49D9FC;
inline constexpr uint32_t SCREEN_HEIGHT_VA = 0x49DA00;
inline constexpr uint32_t EDITOR_ACTIVE_VA = 0x4A477C;
inline constexpr uint32_t PLAY_STATE_HANDLER_VA = 0x416D45;
inline constexpr uint32_t PLAY_INPUT_HANDLER_VA = 0x40E75C;
inline constexpr uint32_t POST_EVENT_VA = 0x43B31A;      // eax queue, dl code, ebx a, ecx b
inline constexpr uint32_t EDITOR_OVERLAY_VA = 0x44D46D;  // eax, edx, ebx, ecx as the play handler has them

// Event codes posted into the game's queue.
inline constexpr uint8_t MOUSE_EVENT_POSITION = 52;
inline constexpr uint8_t MOUSE_EVENT_LEFT_DOWN = 53;
inline constexpr uint8_t MOUSE_EVENT_LEFT_UP = 54;
inline constexpr uint8_t MOUSE_EVENT_RIGHT_DOWN = 55;
inline constexpr uint8_t MOUSE_EVENT_RIGHT_UP = 56;
inline constexpr int MOUSE_CODE_CAPACITY = 16;

struct MouseState {
    int32_t last_x, last_y;  // guest logical coordinates, clamped to the guest screen
    int32_t sum_dx, sum_dy;  // relative motion since the last delivery
    int32_t motion_pending;
    uint8_t button_codes[MOUSE_CODE_CAPACITY];  // oldest first
    int32_t button_code_count;
};

const MouseState& mouse_state();

// Converts a motion or button event's coordinates in place to render (guest)
// coordinates and takes the clamped position.
void mouse_event_to_guest(SDL_Event* event);
void mouse_motion_event(SDL_MouseMotionEvent* event);
void queue_mouse_button(SDL_MouseButtonEvent* event);
// Called by PeekMessageA right after the event pump; empties the state
// whether or not the game is in a state that takes mouse input.
void deliver_mouse_to_guest();
// The last position in guest logical coordinates.
int32_t mouse_last_x();
int32_t mouse_last_y();

// Called by the lifted play state handler on the current guest registers:
// runs the developer overlay while editor_active is set. The interrupted
// code finds its registers, lazy flags, x87 stack and current_va as it left
// them.
void in_game_menu_hook();

// Tests: the state zeroed.
void mouse_reset_for_tests();
