// The launcher panel, drawn once per frame: the disc rows, the port
// settings in three tabs, the data folder and Play and Quit.
// Thread-safety: main thread only, inside a Dear ImGui frame.
#pragma once

#include <string>

namespace launcher {

struct LauncherUi;
struct LauncherState;

void launcher_draw_panel(LauncherUi& ui);
void draw_disc_row(LauncherUi& ui, int row);
void draw_display_tab(LauncherUi& ui);
void draw_keyboard_tab(LauncherUi& ui);
void draw_gamepad_tab(LauncherUi& ui);
// The text, or its start and end around "..." when it is wider than
// max_width (Dear ImGui units); never splits a UTF-8 sequence.
std::string fit_text(const std::string& text, float max_width);
bool combo_row(const char* id, int* current, const char* const* labels, int count);
void label_row(const char* label, float x);
size_t utf8_char_start(const std::string& text, size_t index);
// The panel's line on where settings and data are when that is not the
// program's folder; "" when it is.
std::string settings_place_text(const LauncherState& state);

}  // namespace launcher
