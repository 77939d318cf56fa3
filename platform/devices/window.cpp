#include "platform/devices/window.h"

// PLACEHOLDER: the window side arrives with the user32 bridges.
void user_init() {}
