// PLACEHOLDER: mouse input for the game's event queue is built separately;
// until then positions stay at the origin and nothing is delivered.
#include "platform/devices/mouse.h"

void mouse_motion_event(SDL_MouseMotionEvent*) {}
void queue_mouse_button(SDL_MouseButtonEvent*) {}
void deliver_mouse_to_guest() {}
int32_t mouse_last_x() { return 0; }
int32_t mouse_last_y() { return 0; }
