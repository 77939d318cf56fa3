// The scene capture observer of the software path: in place of the game's
// render-one-frame routine it writes one scene capture file of the first
// frame whose 3D surface is at least 320 x 240, and always runs the game's
// own routine. install_capture_observer is declared in gpu/gpu_path.h.
// Thread-safety: the game's main thread.
#pragma once

// The replacement of guest 0x459320.
void capture_observer();

// Tests: forget the installation and the captured flag.
void capture_observer_reset_for_tests();
