// The GPU path's hooks into start-up: the scene-capture observer (software
// path), the replacements of the GPU path, and its shutdown.
// Thread-safety: main thread only.
#pragma once

void install_capture_observer();
void install_replacements();
void shutdown_direct_renderer();
