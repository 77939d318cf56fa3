// Mouse input for the game's event queue: window coordinates to guest
// screen coordinates, motion and buttons accumulated between message-loop
// passes and delivered into the current event queue.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

struct SDL_MouseMotionEvent;
struct SDL_MouseButtonEvent;

// The event's coordinates are converted in place.
void mouse_motion_event(SDL_MouseMotionEvent* event);
void queue_mouse_button(SDL_MouseButtonEvent* event);
// Called by PeekMessageA right after the event pump.
void deliver_mouse_to_guest();
// The last position in guest logical coordinates.
int32_t mouse_last_x();
int32_t mouse_last_y();
