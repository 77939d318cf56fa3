// User32 over one SDL window: the window, its message queue and the input
// side of start-up.
// Thread-safety: main thread only.
#pragma once

// The input side of start-up: application metadata, headless, quiet and
// focus flags, mouse script, key map and scripted keys.
void user_init();
