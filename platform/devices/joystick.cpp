// PLACEHOLDER: gamepads are built separately; until then there are none.
#include "platform/devices/joystick.h"

void joystick_init() {}
void handle_gamepad_event(const SDL_Event&) {}
bool pad_key_down(uint8_t) { return false; }
