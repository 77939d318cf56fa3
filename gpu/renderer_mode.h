// Which graphics path draws the game, and the one way the GPU path fails.
// Thread-safety: renderer_mode on the main thread; fatal from any thread
// that runs guest code (it takes no lock).
#pragma once

#include <cstdint>
#include <string>

// 0 software, 1 direct (GPU: "gpu" or "direct"). Reads TS_RENDERER once.
int32_t renderer_mode();

using FatalCallback = void (*)(const char* text);
void set_fatal_callbacks(FatalCallback first, FatalCallback second);

[[noreturn]] void fatal(const char* text);
[[noreturn]] void fatal_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_with_string(const std::string& text);
void renderer_require(bool ok, const char* text);
void renderer_require_string(bool ok, const std::string& text);

// The callbacks stored before main runs.
void fatal_dump_state(const char* text);
void fatal_message_box(const char* text);
// The text fatal_message_box shows for a fatal text.
std::string fatal_message_box_text(const char* text);
// That text as the box is given it: in lines that fit the screen.
std::string fatal_message_box_lines(const char* text);

// Tests: forget the cached mode.
void renderer_mode_reset_for_tests();
