// The launcher window: one SDL window with an SDL renderer on which Dear
// ImGui draws the launcher panel, until Play, Quit or close. Between events
// the window rests: it waits for the next one and draws nothing.
// Disc images arrive dropped on a row or from the open-file dialog, whose
// answers come back to the main thread through a PickQueue.
// Thread-safety: main thread only, except on_image_dialog_result (any
// thread), which only appends to the queue under its mutex.
#pragma once

#include <SDL3/SDL.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace launcher {

struct LauncherState;

struct Pick {
    int32_t row;        // 0 or 1
    std::string path;   // empty when the dialog was cancelled or failed
    std::string error;  // SDL's reason when the dialog failed
};

struct PickQueue {
    std::mutex mutex;
    std::vector<Pick> picks;  // guarded by mutex
};

// What one open dialog carries to its callback; freed by the callback.
struct PickRequest {
    std::shared_ptr<PickQueue> queue;
    int32_t row;
};

struct LauncherUi {
    LauncherState* state = nullptr;
    SDL_Window* window = nullptr;
    float display_scale = 1.0f;
    std::shared_ptr<PickQueue> queue = std::make_shared<PickQueue>();
    bool dialog_open = false;  // both "Browse..." buttons are disabled while set
    int32_t capture = -1;      // game key whose physical key is being captured
    bool keyboard_tab_shown = false;
    std::string status_message;
    std::string save_error;
    std::string dialog_error[2];  // why a row's file dialog could not open
    std::string folder_error;     // why "Open folder" could not open the folder
    float row_top[2] = {0.0f, 0.0f};  // window y of each disc row's top, last frame
    std::vector<SDL_Event> held_input;  // mouse events waiting for the next frame
    bool first_frame = true;
    bool play = false;
    bool quit = false;
};

// True when Play was pressed; false on Quit or close, and false with the
// error text when the window or its renderer cannot be created.
bool launcher_window_run(LauncherState& state, std::string& error);
SDL_Renderer* create_launcher_renderer(SDL_Window* window);
void launcher_handle_event(LauncherUi& ui, const SDL_Event& event);
// True when a pick was taken from the queue.
bool apply_pending_picks(LauncherUi& ui);
void apply_disc_pick(LauncherUi& ui, int row, const std::string& path);
void set_status_and_save(LauncherUi& ui, const std::string& text);
void browse_for_image(LauncherUi& ui, int row);
void SDLCALL on_image_dialog_result(void* request, const char* const* files, int filter);
std::string file_url_for_path(const std::string& path);
// "Open folder": makes the folder and opens it in the file manager; a
// failure is kept in folder_error with the folder's path.
void open_data_folder(LauncherUi& ui, const std::string& folder);
// A failed dialog's reason as the player reads it: SDL's text, save that
// "no file dialog helper (zenity or a desktop portal) is installed" stands
// for SDL's missing-driver text when no driver was chosen, or, when zenity
// is on PATH but fails, that it failed and how it ended.
std::string dialog_reason(const std::string& sdl_error);
// A terminal note ("the rows were exchanged") as a status-line sentence.
std::string status_sentence(const std::string& note);

// Tests: called once per frame after the panel is drawn and before the
// present (frame counts from 0), with the frame's renderer. While a hook is
// set the window draws every frame instead of resting between events.
using LauncherFrameHook = std::function<void(LauncherUi& ui, SDL_Renderer* renderer, int frame)>;
void set_launcher_frame_hook(LauncherFrameHook hook);
// Tests: called each time the loop goes to rest (its last frame presented,
// about to wait for events), with the window's renderer; it does not keep
// the loop drawing.
using LauncherRestHook = std::function<void(LauncherUi& ui, SDL_Renderer* renderer)>;
void set_launcher_rest_hook(LauncherRestHook hook);

}  // namespace launcher
