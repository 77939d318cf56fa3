/*
 * Draws the launcher's whole window anew in each frame from the launcher's state, and writes what
 * the player changes straight back into it. launcher_draw_panel lays out the parts from top to
 * bottom and calls the disc rows and the selected tab. The tabs edit the port settings in place,
 * while Play and Quit only raise flags in LauncherUi. Reasons that keep the game from starting
 * come from play_blockers, which also disables the Play button. Heights of the texts under the
 * tabs are measured before the tabs are drawn, so the same strings must be used for both.
 */
#include "launcher/panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "launcher/launcher.h"
#include "launcher/settings_file.h"
#include "launcher/window.h"

namespace launcher {

namespace {

const ImVec4 WARNING(0.95f, 0.80f, 0.30f, 1.0f);
const ImVec4 ERROR_COLOUR(1.00f, 0.45f, 0.40f, 1.0f);
const ImVec4 HINT(0.60f, 0.60f, 0.60f, 1.0f);
const ImVec4 GOOD(0.45f, 0.85f, 0.45f, 1.0f);
constexpr ImU32 CONFLICT_ROW = IM_COL32(120, 30, 30, 170);
// ImGuiTableFlags_ScrollY puts the rows in a scrolling area of their own. Such a table needs a
// height, which is why both tables pass the remaining content region as their size.
constexpr ImGuiTableFlags TABLE_FLAGS =
    ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;

// Columns and button widths are given as multiples of the font size, so the layout grows with the
// font.
float font_unit() { return ImGui::GetFontSize(); }

void coloured(const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
}

// The text goes through "%s" because TextWrapped takes a format: a percent sign in a path or
// message would otherwise be read as a conversion.
void coloured_wrapped(const ImVec4& colour, const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// Wrapped to the window's width (within a word when it must be, as a path
// has no spaces), so that the whole text shows: a tooltip is placed inside
// the window and would be cut at its edge.
void tooltip_when_hovered(const std::string& text) {
    // This asks about the item drawn last, so the function has to be called directly after the
    // text it explains, before any other widget.
    if (!ImGui::IsItemHovered()) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // What a tooltip cannot use is taken off on both sides: the safe area, the padding and the
    // border.
    const float room = ImGui::GetMainViewport()->Size.x -
                       2 * (style.DisplaySafeAreaPadding.x + style.WindowPadding.x + style.PopupBorderSize);
    if (!ImGui::BeginTooltip()) return;
    // The wrap position counts from the window's left edge, not from the cursor, so the cursor's
    // place is added. One font unit is the least width, for a viewport narrower than its margins.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(room, font_unit()));
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Any code other than the three named counts as an error, so a new disc status shows red until it
// gets a case here.
const ImVec4& status_colour(int32_t code) {
    switch (code) {
        case DISC_ROW_FOUND: return GOOD;
        case DISC_ROW_FOUND_NO_MUSIC: return WARNING;
        case DISC_ROW_NOT_SET: return HINT;
        default: return ERROR_COLOUR;
    }
}

}  // namespace

// The current folder is tested first, so its text wins when both flags are set.
std::string settings_place_text(const LauncherState& state) {
    // The settings file's path and the data folder show in full beside it.
    if (state.in_current_folder)
        return "Neither the program's folder nor a per-user folder can be used: settings and data are in the "
               "current folder.";
    if (state.per_user) return "The program's folder is not writable: settings and data are in the per-user folder.";
    return "";
}

// Bytes of the form 10xxxxxx continue a UTF-8 character. From such a byte the index moves forward
// to the next character, or to text.size() at the end: in the two bytes C3 A9, index 1 becomes 2.
// An index on a first byte stays.
size_t utf8_char_start(const std::string& text, size_t index) {
    while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) ++index;
    return index;
}

// Cuts from the middle, since both the start and the file name at the end of a path tell
// something. n is the number of bytes to keep, half from each end. With 100 bytes, n = 94 keeps
// bytes 0 to 46 and 53 to 99, when no character is split there.
std::string fit_text(const std::string& text, float max_width) {
    if (ImGui::CalcTextSize(text.c_str()).x <= max_width) return text;
    const size_t length = text.size();
    size_t n = length;
    while (n > 4) {
        const size_t head = utf8_char_start(text, n / 2);
        const size_t tail = utf8_char_start(text, length - (n - n / 2));
        const std::string candidate = text.substr(0, head) + "..." + text.substr(tail);
        if (ImGui::CalcTextSize(candidate.c_str()).x <= max_width) return candidate;
        // Shrinking by a sixteenth keeps the number of measurements small for long texts; below 32
        // bytes it goes one byte at a time.
        n -= std::max<size_t>(1, n / 16);
    }
    // Given even when the dots themselves are wider than max_width, so a tiny or negative width
    // still yields a text.
    return "...";
}

// Leaves the cursor on the same line at x, so the widget drawn next stands beside the label.
void label_row(const char* label, float x) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(x);
}

// Returns true when an entry is clicked, also the one already selected. An index out of range
// becomes 0 without a true result, so callers that store only on true show the first label and
// leave their setting alone. count must be at least 1, as labels[0] is then read.
bool combo_row(const char* id, int* current, const char* const* labels, int count) {
    if (*current < 0 || *current >= count) *current = 0;
    bool changed = false;
    if (ImGui::BeginCombo(id, labels[*current])) {
        for (int i = 0; i < count; ++i) {
            const bool selected = i == *current;
            if (ImGui::Selectable(labels[i], selected)) {
                *current = i;
                changed = true;
            }
            // Opens the list with the keyboard focus on the current entry, scrolled into view.
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// row is 0 or 1 and indexes the path, the status, the dialog error and row_top alike.
void draw_disc_row(LauncherUi& ui, int row) {
    const float f = font_unit();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Kept relative to the main viewport's top, as screen positions may count from the desktop's
    // corner.
    ui.row_top[row] = ImGui::GetCursorScreenPos().y - ImGui::GetMainViewport()->Pos.y;
    // Both rows have a button labelled "Browse..."; the row's number keeps their ids apart.
    ImGui::PushID(row);
    ImGui::AlignTextToFramePadding();
    ImGui::Text("Disc %d", row + 1);
    ImGui::SameLine(4.5f * f);
    // The button's width is worked out before it is drawn, so that the path can be cut to the room
    // left of it.
    const float browse = ImGui::CalcTextSize("Browse...").x + 2 * style.FramePadding.x;
    const float path_width = ImGui::GetContentRegionAvail().x - browse - style.ItemSpacing.x;
    const std::string& path = ui.state->disc_rows.path[row];
    if (path.empty()) {
        coloured(HINT, "(drop an image here or use Browse)");
    } else {
        ImGui::TextUnformatted(fit_text(path, path_width).c_str());
        tooltip_when_hovered(path);
    }
    // The position comes from path_width, not from the text's real width, so the button does not
    // move when the path changes.
    ImGui::SameLine(4.5f * f + path_width + style.ItemSpacing.x);
    // One flag serves both rows: while a dialog is open, neither button can ask for another.
    ImGui::BeginDisabled(ui.dialog_open);
    if (ImGui::Button("Browse...")) browse_for_image(ui, row);
    ImGui::EndDisabled();
    const DiscRowStatus& status = ui.state->disc_rows.status[row];
    ImGui::SetCursorPosX(4.5f * f);
    coloured_wrapped(status_colour(status.code), status.message);
    if (!ui.dialog_error[row].empty()) {
        ImGui::SetCursorPosX(4.5f * f);
        coloured_wrapped(ERROR_COLOUR, ui.dialog_error[row]);
    }
    ImGui::PopID();
}

void draw_display_tab(LauncherUi& ui) {
    PortSettings& s = ui.state->port_settings;
    const float f = font_unit(), x = 11 * f, w = 18 * f;
    static const char* const RENDERERS[] = {"Original (software)", "New (GPU)"};
    int renderer = s.gpu ? 1 : 0;
    label_row("Renderer", x);
    ImGui::SetNextItemWidth(w);
    if (combo_row("##renderer", &renderer, RENDERERS, 2)) s.gpu = renderer == 1;

    label_row("Fullscreen window", x);
    ImGui::Checkbox("##fullscreen", &s.fullscreen);

    label_row("Window scale", x);
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("##scale", &s.scale, 1, 6, "%dx of 640x480", ImGuiSliderFlags_AlwaysClamp);

    static const char* const FILTER_LABELS[] = {"Pixel art (sharp, even pixels)", "Nearest", "Linear"};
    static const char* const FILTER_VALUES[] = {"pixelart", "nearest", "linear"};
    // The setting is kept as a word and the combo needs an index: "linear" gives 2. An unknown
    // word shows as the first entry and is replaced only when the player picks one.
    int filter = 0;
    for (int i = 0; i < 3; ++i)
        if (s.filter == FILTER_VALUES[i]) filter = i;
    label_row("Scaling filter", x);
    ImGui::SetNextItemWidth(w);
    // The GPU renderer scales by its own means.
    ImGui::BeginDisabled(s.gpu);
    if (combo_row("##filter", &filter, FILTER_LABELS, 3)) s.filter = FILTER_VALUES[filter];
    ImGui::EndDisabled();
    if (s.gpu) {
        ImGui::SameLine();
        coloured(HINT, "software renderer only");
    }

    label_row("Frame cap", x);
    ImGui::SetNextItemWidth(w);
    // At 0 the format has no number in it, so the slider shows "uncapped". The clamp flag also
    // holds typed values to 0 to 60.
    ImGui::SliderInt("##fps", &s.fps, 0, 60, s.fps == 0 ? "uncapped" : "%d frames per second",
                     ImGuiSliderFlags_AlwaysClamp);
    if (s.fps > 30) {
        ImGui::SameLine();
        coloured(WARNING, "above 30 the original physics breaks");
    }

    label_row("Output mute", x);
    ImGui::Checkbox("##mute", &s.mute);
}

// ui.capture is the index of the row waiting for a key, or -1 for none. Setting keyboard_tab_shown
// tells launcher_draw_panel to let that wait go on.
void draw_keyboard_tab(LauncherUi& ui) {
    PortSettings& s = ui.state->port_settings;
    const float f = font_unit();
    ui.keyboard_tab_shown = true;
    ImGui::TextWrapped(
        "Key to key: choose which physical key stands for each key the game reads. The game itself still reads the "
        "keys on the left.");
    if (ImGui::Button("WASD preset")) apply_wasd_preset(s);
    ImGui::SameLine();
    if (ImGui::Button("Reset to defaults")) {
        s.key_map.clear();
        ui.capture = -1;
    }
    // Conflicts and rows are worked out after the two buttons, so a preset or a reset shows in the
    // same frame.
    const std::string conflicts = key_map_conflicts(s);
    if (!conflicts.empty()) {
        ImGui::SameLine();
        coloured(ERROR_COLOUR, conflicts);
    }
    const std::vector<ResolvedKey> rows = resolve_key_map(s);
    const std::vector<GameKey>& keys = game_key_list();
    // A false result means that nothing was begun, so EndTable must not be called.
    if (!ImGui::BeginTable("keys", 4, TABLE_FLAGS, ImGui::GetContentRegionAvail())) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Game key", ImGuiTableColumnFlags_WidthFixed, 6 * f);
    ImGui::TableSetupColumn("Retail meaning", ImGuiTableColumnFlags_WidthFixed, 12 * f);
    ImGui::TableSetupColumn("Physical key", ImGuiTableColumnFlags_WidthFixed, 8 * f);
    ImGui::TableSetupColumn("##actions", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    for (size_t i = 0; i < keys.size(); ++i) {
        // The two lists run in parallel: resolve_key_map has to give a row for each game key, in
        // the order of game_key_list.
        const ResolvedKey& row = rows[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        // Replaces the alternating background that ImGuiTableFlags_RowBg gives the row.
        if (row.conflict) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, CONFLICT_ROW);
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(keys[i].key.c_str());
        ImGui::TableNextColumn();
        coloured(HINT, keys[i].meaning);
        ImGui::TableNextColumn();
        if (row.remapped)
            coloured(row.conflict ? ERROR_COLOUR : GOOD, row.physical);
        else
            coloured(row.conflict ? ERROR_COLOUR : HINT, row.physical + " (default)");
        ImGui::TableNextColumn();
        // The button is a toggle: on the waiting row a click cancels, on another row it moves the
        // wait there. With capture at 3, a click on row 5 sets 5, and row 3 goes back to its usual
        // label.
        const bool capturing = ui.capture == static_cast<int32_t>(i);
        // One id whatever the label, so the focus stays on the button.
        if (ImGui::Button(capturing ? "Press a key (Esc cancels)###capture" : "Press a key...###capture"))
            ui.capture = capturing ? -1 : static_cast<int32_t>(i);
        if (row.remapped) {
            ImGui::SameLine();
            // The rows are a copy resolved earlier in the frame, so changing the map inside the
            // loop is harmless to them; the change shows in the next frame.
            if (ImGui::Button("Reset")) key_map_set(s, keys[i].key, "");
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void draw_gamepad_tab(LauncherUi& ui) {
    PortSettings& s = ui.state->port_settings;
    const float f = font_unit(), x = 11 * f, w = 18 * f;
    static const char* const MODES[] = {"Game joystick", "Keys", "Off"};
    static const char* const MODE_HINTS[] = {"The pad is the joystick the game reads (press J in game).",
                                             "The pad presses keys.", "Gamepads are ignored."};
    int mode = s.pad_mode;
    label_row("Mode", x);
    ImGui::SetNextItemWidth(w);
    if (combo_row("##mode", &mode, MODES, 3)) s.pad_mode = mode;
    // Read again from the settings so that the rest of the tab follows a choice made in this
    // frame, and clamped because it indexes MODE_HINTS.
    mode = std::clamp<int>(s.pad_mode, 0, 2);
    coloured(HINT, MODE_HINTS[mode]);
    if (mode == PAD_MODE_OFF) return;

    static const char* const DIRECTIONS[] = {"Left stick", "D-pad", "Both"};
    // Shows the direction in force even when the player chose none. direction_set is raised only
    // by a pick, so merely opening the tab does not turn that value into a choice.
    int direction = effective_pad_direction(s);
    label_row("Direction", x);
    ImGui::SetNextItemWidth(w);
    if (combo_row("##dir", &direction, DIRECTIONS, 3)) {
        s.direction = direction;
        s.direction_set = true;
    }
    label_row("Deadzone inner", x);
    ImGui::SetNextItemWidth(w);
    // Each slider is bounded by the other's value, which keeps inner below outer: with 20 and 90,
    // inner can go from 0 to 89 and outer from 21 to 100.
    ImGui::SliderInt("##dzin", &s.deadzone_inner, 0, s.deadzone_outer - 1, "%d%%", ImGuiSliderFlags_AlwaysClamp);
    label_row("Deadzone outer", x);
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("##dzout", &s.deadzone_outer, s.deadzone_inner + 1, 100, "%d%%", ImGuiSliderFlags_AlwaysClamp);

    ImGui::Spacing();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(mode == PAD_MODE_KEYS ? "Pad button = key it presses"
                                                 : "Pad button = joystick button the game sees");
    ImGui::SameLine();
    if (ImGui::Button("Reset buttons")) reset_pad_buttons(s);

    if (!ImGui::BeginTable("pad", 2, TABLE_FLAGS, ImGui::GetContentRegionAvail())) return;
    ImGui::TableSetupColumn("##b", ImGuiTableColumnFlags_WidthFixed, 11 * f);
    ImGui::TableSetupColumn("##t", ImGuiTableColumnFlags_WidthStretch);
    // As a joystick only the first 10 entries of PAD_BUTTONS are offered; with keys all of them
    // are. The index is shared with pad_key and pad_joystick_button.
    const int buttons = mode == PAD_MODE_KEYS ? PAD_BUTTON_COUNT : 10;
    for (int i = 0; i < buttons; ++i) {
        ImGui::PushID(i);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(PAD_BUTTONS[i].label);
        ImGui::TableNextColumn();
        ImGui::SetNextItemWidth(12 * f);
        if (mode == PAD_MODE_KEYS) {
            std::string& key = s.pad_key[i];
            if (ImGui::BeginCombo("##t", key.empty() ? "(none)" : key.c_str())) {
                // "(none)" can be picked only for a button that has no key by default.
                if (default_pad_key_name(i)[0] == '\0') {
                    const bool selected = key.empty();
                    if (ImGui::Selectable("(none)", selected)) key.clear();
                    if (selected) ImGui::SetItemDefaultFocus();
                }
                for (const std::string& name : key_choice_list()) {
                    const bool selected = name == key;
                    if (ImGui::Selectable(name.c_str(), selected)) key = name;
                    if (selected) ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
        } else {
            int32_t& button = s.pad_joystick_button[i];
            const std::string preview = "button" + std::to_string(button);
            if (ImGui::BeginCombo("##t", preview.c_str())) {
                // Joystick buttons count from 1, and the stored number is the one shown, with no
                // offset.
                for (int32_t b = 1; b <= 32; ++b) {
                    const std::string name = "button" + std::to_string(b);
                    const bool selected = b == button;
                    if (ImGui::Selectable(name.c_str(), selected)) button = b;
                    if (selected) ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Has to call Begin and End in pairs on every path, which is why the early returns are in the tab
// functions, before their tables begin.
void launcher_draw_panel(LauncherUi& ui) {
    LauncherState& state = *ui.state;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Position and size are set in every frame, so the panel keeps filling the window when it is
    // resized.
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##launcher", nullptr, flags);
    // Cleared before the tabs and set again only by draw_keyboard_tab; the check after the tab bar
    // relies on this order.
    ui.keyboard_tab_shown = false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float f = font_unit();

    ImGui::SeparatorText("Discs");
    draw_disc_row(ui, 0);
    draw_disc_row(ui, 1);
    if (!ui.status_message.empty()) coloured_wrapped(WARNING, ui.status_message);
    if (!ui.save_error.empty()) coloured_wrapped(ERROR_COLOUR, "Could not save settings: " + ui.save_error);

    ImGui::SeparatorText("Port settings");
    coloured_wrapped(HINT, "The game's own options (shadows, fight mode, volume, cinemascope) are in its in-game menu.");
    // Below the tabs every text is shown whole, wrapped: the tabs give up
    // the height the wrapped lines take.
    const float full_width = ImGui::GetContentRegionAvail().x;
    // Measures the text as it will wrap. The false argument makes "##" count as ordinary text, as
    // it is when drawn.
    const auto wrapped_height = [](const std::string& text, float width) {
        return ImGui::CalcTextSize(text.c_str(), nullptr, false, width).y;
    };
    // Room for the four lines that are always below the tabs: the heading, the data folder, the
    // settings path and the buttons.
    float kept = ImGui::GetFrameHeightWithSpacing() * 4.0f + 3 * style.ItemSpacing.y + style.WindowPadding.y;
    const std::string folder_text = settings_place_text(state);
    // These are the optional texts drawn under the tabs. One added there has to be added here too,
    // or the buttons are pushed past the bottom of a window that has no scrollbar.
    for (const std::string& text : {folder_text, ui.folder_error, state.settings_note})
        if (!text.empty()) kept += wrapped_height(text, full_width) + style.ItemSpacing.y;
    // Beside Play and Quit the reason wraps in the width they leave; lines
    // past the buttons' height are kept too.
    const std::string blockers = play_blockers(state);
    // Two buttons of 7 font units and the gap after each. Only height beyond a button's is added
    // next: with padding 3, lines of 13 and a button of 19, one line adds nothing (16 - 19) and
    // two add 10 (29 - 19).
    const float beside_buttons = 2 * 7 * f + 2 * style.ItemSpacing.x;
    if (!blockers.empty())
        kept += std::max(0.0f, style.FramePadding.y + wrapped_height(blockers, full_width - beside_buttons) -
                                   ImGui::GetFrameHeight());
    if (ImGui::BeginTabBar("##tabs")) {
        const struct {
            const char* label;
            void (*draw)(LauncherUi&);
        } tabs[] = {{"Display and sound", draw_display_tab}, {"Keyboard", draw_keyboard_tab},
                    {"Gamepad", draw_gamepad_tab}};
        for (const auto& tab : tabs) {
            // True only for the selected tab, so at most one tab is drawn in a frame, and
            // EndTabItem belongs to that case alone.
            if (!ImGui::BeginTabItem(tab.label)) continue;
            // Keyboard navigation passes between the tab and the panel.
            ImGui::BeginChild("##tab", ImVec2(0, ImGui::GetContentRegionAvail().y - kept), false,
                              ImGuiWindowFlags_NavFlattened);
            tab.draw(ui);
            // Called whatever BeginChild returned, as Dear ImGui requires.
            ImGui::EndChild();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // Leaving the keyboard tab ends the wait for a key; otherwise the next key press would still
    // count for a row out of sight.
    if (!ui.keyboard_tab_shown) ui.capture = -1;

    ImGui::SeparatorText("Data");
    const std::string folder = data_folder(state);
    const float open_width = ImGui::CalcTextSize("Open folder").x + 2 * style.FramePadding.x;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(
        fit_text(folder, ImGui::GetContentRegionAvail().x - open_width - 2 * style.ItemSpacing.x).c_str());
    tooltip_when_hovered(folder);
    // Puts the button's right edge at the content's right edge, whatever the length of the
    // folder's text.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - open_width);
    if (ImGui::Button("Open folder")) open_data_folder(ui, folder);
    if (!ui.folder_error.empty()) coloured_wrapped(ERROR_COLOUR, ui.folder_error);
    const std::string settings = settings_file_path(state);
    // fit_text sees only the path, so the width of the words before it is taken off first.
    const float settings_width = ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("Settings: ").x;
    coloured(HINT, "Settings: " + fit_text(settings, settings_width));
    if (!state.settings_note.empty()) coloured_wrapped(WARNING, state.settings_note);
    if (!folder_text.empty()) coloured_wrapped(WARNING, folder_text);

    // An empty text means that Play is possible. A disabled button never reports a click, so
    // ui.play cannot be raised while a reason stands.
    ImGui::BeginDisabled(!blockers.empty());
    if (ImGui::Button("Play", ImVec2(7 * f, 0))) ui.play = true;
    // Only in the first frame, so that Return starts the game at once without the focus being
    // pulled back to Play later.
    if (ui.first_frame && blockers.empty()) {
        ImGui::SetItemDefaultFocus();
        // Dear ImGui 1.90 acts on Return only where its keyboard cursor
        // shows, and shows it only after a navigation key.
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Quit", ImVec2(7 * f, 0))) ui.quit = true;
    if (!blockers.empty()) {
        ImGui::SameLine();
        // Wraps at the window's edge, in the width beside the buttons for which the height was
        // kept above.
        coloured_wrapped(ERROR_COLOUR, blockers);
    }
    ImGui::End();
}

}  // namespace launcher
