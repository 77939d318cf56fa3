// The small user32 bridges: window updates, icons and cursors, the cursor
// counter, upper-casing, beeps and message boxes.
#include <SDL3/SDL.h>

#include <cstdio>

#include "platform/devices/main_thread.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

// These icon values are compared with bits 4 to 7 of the message box type.
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t ID_CANCEL = 2;
constexpr uint32_t ID_NO = 7;
// Also the index of the Yes/No entry in BUTTON_SETS, which is how message_box uses it.
constexpr uint32_t MB_YESNO = 4;

// The id is the answer the guest gets when this button is chosen, in the Win32 numbering.
struct MessageBoxButton {
    const char* label;
    int id;
};

// Only the first count buttons are filled; the rest have a null label and must not be shown.
struct ButtonSet {
    int count;
    MessageBoxButton buttons[3];
};

// MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE, MB_YESNOCANCEL, MB_YESNO,
// MB_RETRYCANCEL.
constexpr ButtonSet BUTTON_SETS[6] = {
    {1, {{"OK", 1}}},
    {2, {{"OK", 1}, {"Cancel", 2}}},
    {3, {{"Abort", 3}, {"Retry", 4}, {"Ignore", 5}}},
    {3, {{"Yes", 6}, {"No", 7}, {"Cancel", 2}}},
    {2, {{"Yes", 6}, {"No", 7}}},
    {2, {{"Retry", 4}, {"Cancel", 2}}},
};

// The question (0x20) and information (0x40) icons both end as SDL's information box, since SDL
// has no question icon.
SDL_MessageBoxFlags icon_flags(uint32_t icon) {
    if (icon == 0) return 0;
    if (icon == MB_ICONHAND) return SDL_MESSAGEBOX_ERROR;
    if (icon == MB_ICONEXCLAMATION) return SDL_MESSAGEBOX_WARNING;
    return SDL_MESSAGEBOX_INFORMATION;
}

// Picks the buttons and the default from type, logs the text, then either answers at once or asks
// through SDL. The default button's id is the answer unless the player picks another.
uint32_t message_box(uint32_t text_va, uint32_t caption_va, uint32_t type) {
    char text[512], caption[128];
    text[0] = caption[0] = 0;
    // A null address leaves the string empty.
    if (text_va) read_guest_string(text_va, text, sizeof text);
    if (caption_va) read_guest_string(caption_va, caption, sizeof caption);
    // The low four bits name the button set; values from 6 up fall back to OK alone.
    uint32_t set_index = type & 0xF;
    if (set_index > 5) set_index = 0;
    const ButtonSet& set = BUTTON_SETS[set_index];
    // Bits 8 to 11 hold the default as an index from 0: type 0x124 gives 1. An index past the
    // set's last button falls back to the first.
    uint32_t default_button = (type >> 8) & 0xF;
    if (default_button >= static_cast<uint32_t>(set.count)) default_button = 0;
    std::fprintf(stderr, "[user] MessageBox \"%s\": %s\n", caption, text);
    uint32_t answer = static_cast<uint32_t>(set.buttons[default_button].id);
    // The log line comes before this return, so a quiet run still tells what was asked.
    if (user_state().quiet) return answer;

    // Three times the sizes of the 1252 strings, because one byte such as the euro sign can take
    // three in UTF-8.
    char title_utf8[384], text_utf8[1536];
    cp1252_to_utf8(caption, title_utf8, sizeof title_utf8);
    cp1252_to_utf8(text, text_utf8, sizeof text_utf8);
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < set.count; ++i) {
        const int id = set.buttons[i].id;
        buttons[i].buttonID = id;
        buttons[i].text = set.buttons[i].label;
        if (static_cast<uint32_t>(i) == default_button) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape means Cancel where there is one, and No in the Yes/No set. The other sets get no
        // Escape button.
        if (id == static_cast<int>(ID_CANCEL) || (set_index == MB_YESNO && id == static_cast<int>(ID_NO)))
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData data{};
    // Left to right keeps the order of BUTTON_SETS on platforms that would turn it round.
    data.flags = icon_flags(type & 0xF0) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = sdl_window();
    data.title = title_utf8;
    data.message = text_utf8;
    data.numbuttons = set.count;
    data.buttons = buttons;
    int chosen = -1;
    // If the box cannot be shown, or is closed without a button (chosen stays -1), the default
    // answer stands.
    if (SDL_ShowMessageBox(&data, &chosen) && chosen >= 0) answer = static_cast<uint32_t>(chosen);
    return answer;
}

}  // namespace

void imp_UpdateWindow() {
    require_main_thread("UpdateWindow");
    // The last value given to bridge_return is the number of arguments of the call, here one.
    bridge_return(bridge_arg(0) == GAME_HWND ? 1 : 0, 1);
}

void imp_AdjustWindowRectEx() {
    require_main_thread("AdjustWindowRectEx");
    bridge_return(1, 4);  // the client rectangle is the window
}

void imp_ShowCursor() {
    require_main_thread("ShowCursor");
    UserState& s = user_state();
    // The count moves even before video has started. As in Win32, the cursor shows from 0 up, so
    // two hides need two shows.
    s.cursor_count += bridge_arg(0) ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (s.cursor_count < 0)
            SDL_HideCursor();
        else
            SDL_ShowCursor();
    }
    bridge_return(static_cast<uint32_t>(s.cursor_count), 1);
}

void imp_LoadIconA() {
    require_main_thread("LoadIconA");
    // The requested icon is not looked at: one fixed handle serves for all.
    bridge_return(GAME_ICON, 2);
}

void imp_LoadCursorA() {
    require_main_thread("LoadCursorA");
    bridge_return(GAME_CURSOR, 2);
}

void imp_MessageBeep() {
    require_main_thread("MessageBeep");
    bridge_return(1, 1);
}

void imp_CharUpperBuffA() {
    require_main_thread("CharUpperBuffA");
    const uint32_t text = bridge_arg(0), length = bridge_arg(1);
    // Works in place on exactly length bytes; a zero byte does not end it, and a length of 0
    // touches nothing.
    for (uint32_t i = 0; i < length; ++i) write_u8(text + i, char_upper_1252(read_u8(text + i)));
    bridge_return(length, 2);
}

void imp_MessageBoxA() {
    require_main_thread("MessageBoxA");
    // Argument 0, the owner window, is not used; the box belongs to the game's SDL window if there
    // is one.
    bridge_return(message_box(bridge_arg(1), bridge_arg(2), bridge_arg(3)), 4);
}
