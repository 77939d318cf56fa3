#include "launcher/window.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string_view>

#include "launcher/imgui_glue.h"
#include "launcher/panel.h"
#include "launcher/settings_file.h"

namespace launcher {

namespace {

constexpr int WINDOW_WIDTH = 760, WINDOW_HEIGHT = 620;
// Frames drawn after an event: Dear ImGui lays a frame out from the sizes of
// the one before, so a change needs a frame more to settle (counted from the
// last frame that took queued input); one more is kept for panel states the
// window tests do not reach.
constexpr int SETTLE_FRAMES = 2;
// The shortest frame while drawing goes on (vsync is not always honoured).
constexpr uint64_t FRAME_BUDGET_MS = 16;
// A dialog's answer arrives on another thread and wakes no event wait.
constexpr int32_t DIALOG_POLL_MS = 100;

LauncherFrameHook& frame_hook() {
    static LauncherFrameHook hook;
    return hook;
}

LauncherRestHook& rest_hook() {
    static LauncherRestHook hook;
    return hook;
}

const SDL_DialogFileFilter IMAGE_FILTERS[] = {
    {"Disc images (*.cue, *.iso)", "cue;iso"},
    {"All files", "*"},
};

void set_up_imgui(SDL_Window* window, SDL_Renderer* renderer, float s) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.ScaleAllSizes(s);
    // The default font baked once at 15 points times the display scale.
    ImFontConfig font{};
    font.SizePixels = 15.0f * s;
    io.Fonts->AddFontDefault(&font);
    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);
}

// A held key or button repeats and drags by the clock, not by events.
bool input_held() {
    const ImGuiIO& io = ImGui::GetIO();
    for (const bool down : io.MouseDown)
        if (down) return true;
    for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key)
        if (ImGui::IsKeyDown(static_cast<ImGuiKey>(key))) return true;
    return false;
}

// Dear ImGui takes a burst of input a kind per frame (the move, then the
// press, then the release): until its queue is empty there is more to draw.
bool input_queued() { return GImGui->InputEventsQueue.Size > 0; }

bool is_mouse_event(uint32_t type) {
    return type == SDL_EVENT_MOUSE_MOTION || type == SDL_EVENT_MOUSE_BUTTON_DOWN || type == SDL_EVENT_MOUSE_BUTTON_UP ||
           type == SDL_EVENT_MOUSE_WHEEL;
}

// Where Dear ImGui will have the mouse once it has taken its queue.
ImVec2 latest_mouse_pos() {
    const ImVector<ImGuiInputEvent>& queue = GImGui->InputEventsQueue;
    for (int i = queue.Size - 1; i >= 0; --i)
        if (queue[i].Type == ImGuiInputEventType_MousePos) return ImVec2(queue[i].MousePos.PosX, queue[i].MousePos.PosY);
    return ImGui::GetIO().MousePos;
}

// Dear ImGui lets a tab take a press only where the mouse was the frame
// before, and takes a move and a press in one frame: a press that comes
// with a move (a fast click, a touchpad tap) waits a frame, with the mouse
// events after it. `moved`: the mouse has moved in this frame's input;
// `held`: the event waited a frame already, so its move has been taken.
void take_event(LauncherUi& ui, const SDL_Event& event, bool& moved, bool held) {
    if (is_mouse_event(event.type)) {
        if (!ui.held_input.empty()) {
            ui.held_input.push_back(event);
            return;
        }
        if (event.type == SDL_EVENT_MOUSE_BUTTON_DOWN || event.type == SDL_EVENT_MOUSE_BUTTON_UP) {
            // Dear ImGui keeps the mouse on whole pixels.
            const ImVec2 at = latest_mouse_pos();
            const bool elsewhere =
                std::floor(at.x) != std::floor(event.button.x) || std::floor(at.y) != std::floor(event.button.y);
            if (!held && !moved && elsewhere) {
                SDL_Event move{};
                move.type = SDL_EVENT_MOUSE_MOTION;
                move.motion.windowID = event.button.windowID;
                move.motion.x = event.button.x;
                move.motion.y = event.button.y;
                launcher_handle_event(ui, move);
                moved = true;
            }
            if (moved) {
                ui.held_input.push_back(event);
                return;
            }
        }
        if (event.type == SDL_EVENT_MOUSE_MOTION) moved = true;
    }
    launcher_handle_event(ui, event);
}

// Hands the input held from the last frame to the window, then waits for
// the next event (at most timeout_ms; -1 without end) and hands it and
// every other pending one over. True when there was one.
bool take_events(LauncherUi& ui, int32_t timeout_ms) {
    bool moved = false;
    std::vector<SDL_Event> held;
    held.swap(ui.held_input);
    for (const SDL_Event& e : held) take_event(ui, e, moved, true);
    SDL_Event event;
    bool any = !held.empty();
    if (timeout_ms != 0 && SDL_WaitEventTimeout(&event, timeout_ms)) {
        take_event(ui, event, moved, false);
        any = true;
    }
    while (SDL_PollEvent(&event)) {
        take_event(ui, event, moved, false);
        any = true;
    }
    return any;
}

}  // namespace

void set_launcher_frame_hook(LauncherFrameHook hook) { frame_hook() = std::move(hook); }
void set_launcher_rest_hook(LauncherRestHook hook) { rest_hook() = std::move(hook); }

SDL_Renderer* create_launcher_renderer(SDL_Window* window) {
    if (SDL_Renderer* r = SDL_CreateRenderer(window, nullptr)) return r;
    return SDL_CreateRenderer(window, "software");
}

bool launcher_window_run(LauncherState& state, std::string& error) {
    SDL_Window* window =
        SDL_CreateWindow("Morvane", WINDOW_WIDTH, WINDOW_HEIGHT, SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!window) {
        error = std::string("cannot open the launcher window: ") + SDL_GetError();
        return false;
    }
    SDL_Renderer* renderer = create_launcher_renderer(window);
    if (!renderer) {
        error = std::string("cannot create the launcher renderer: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return false;
    }
    float s = SDL_GetWindowDisplayScale(window);
    if (!(s > 0.0f)) s = 1.0f;
    SDL_SetWindowSize(window, static_cast<int>(WINDOW_WIDTH * s), static_cast<int>(WINDOW_HEIGHT * s));
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_SetRenderVSync(renderer, 1);
    SDL_ShowWindow(window);
    set_up_imgui(window, renderer, s);

    {
        LauncherUi ui;
        ui.state = &state;
        ui.window = window;
        ui.display_scale = s;
        // Rows exchanged at loading are said where the player looks.
        if (!state.rows_note.empty()) ui.status_message = status_sentence(state.rows_note);
        // At rest (nothing settling, waiting or held down) the loop sleeps in the
        // event wait; an event or a pick sets off a few frames, counted
        // from the last frame that takes queued input.
        int settle = SETTLE_FRAMES;
        uint64_t last_frame = 0;
        for (int frame = 0; !ui.play && !ui.quit;) {
            const bool drawing = settle > 0 || !ui.held_input.empty() || input_held() || frame_hook();
            if (!drawing && rest_hook()) rest_hook()(ui, renderer);
            int32_t wait_ms = ui.dialog_open ? DIALOG_POLL_MS : -1;
            if (drawing) {
                const uint64_t since = SDL_GetTicks() - last_frame;
                wait_ms = since < FRAME_BUDGET_MS ? static_cast<int32_t>(FRAME_BUDGET_MS - since) : 0;
            }
            bool changed = take_events(ui, wait_ms);
            changed = apply_pending_picks(ui) || changed;
            if (changed) settle = SETTLE_FRAMES;
            if (!drawing && !changed) continue;
            last_frame = SDL_GetTicks();
            const bool takes_input = input_queued();
            ImGui_ImplSDLRenderer3_NewFrame();
            ImGui_ImplSDL3_NewFrame();
            ImGui::NewFrame();
            launcher_draw_panel(ui);
            ui.first_frame = false;
            ImGui::Render();
            SDL_SetRenderDrawColor(renderer, 20, 20, 24, 255);
            SDL_RenderClear(renderer);
            ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData());
            if (frame_hook()) frame_hook()(ui, renderer, frame);
            SDL_RenderPresent(renderer);
            ++frame;
            if (takes_input)
                settle = SETTLE_FRAMES;
            else if (settle > 0)
                --settle;
        }
        ImGui_ImplSDLRenderer3_Shutdown();
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return ui.play;
    }
}

void launcher_handle_event(LauncherUi& ui, const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_QUIT:
        case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
            ui.quit = true;
            return;
        case SDL_EVENT_DROP_FILE: {
            if (!event.drop.data) return;
            const int row = event.drop.y >= ui.row_top[1] && ui.row_top[1] > ui.row_top[0] ? 1 : 0;
            apply_disc_pick(ui, row, event.drop.data);
            return;
        }
        case SDL_EVENT_KEY_DOWN:
            if (ui.capture >= 0 && !event.key.repeat) {
                if (event.key.scancode == SDL_SCANCODE_ESCAPE) {
                    ui.capture = -1;
                    return;
                }
                const std::string name = scancode_key_name(event.key.scancode);
                if (name.empty()) return;
                key_map_set(ui.state->port_settings, game_key_list()[static_cast<size_t>(ui.capture)].key, name);
                ui.capture = -1;
                return;
            }
            break;
        default:
            break;
    }
    SDL_Event copy = event;
    if ((copy.type == SDL_EVENT_KEY_DOWN || copy.type == SDL_EVENT_KEY_UP) && copy.key.key == SDLK_LEFT_TAB)
        copy.key.key = SDLK_TAB;  // so that Shift+Tab moves the focus back
    ImGui_ImplSDL3_ProcessEvent(&copy);
}

bool apply_pending_picks(LauncherUi& ui) {
    std::vector<Pick> picks;
    {
        std::lock_guard<std::mutex> lock(ui.queue->mutex);
        picks.swap(ui.queue->picks);
    }
    for (const Pick& pick : picks) {
        ui.dialog_open = false;
        if (!pick.error.empty())
            ui.dialog_error[pick.row] = "cannot open a file dialog here: " + dialog_reason(pick.error) +
                                        "; drop an image on the row or give --disc" + std::to_string(pick.row + 1);
        else
            ui.dialog_error[pick.row].clear();
        if (!pick.path.empty()) apply_disc_pick(ui, pick.row, pick.path);
    }
    return !picks.empty();
}

void apply_disc_pick(LauncherUi& ui, int row, const std::string& path) {
    std::string note;
    assign_disc_image(ui.state->disc_rows, row, path, &note);
    // The image came another way: the dialog's advice is taken.
    ui.dialog_error[0].clear();
    ui.dialog_error[1].clear();
    set_status_and_save(ui, note);
}

void set_status_and_save(LauncherUi& ui, const std::string& text) {
    ui.status_message = text;
    std::string error;
    if (save_settings(*ui.state, &error))
        ui.save_error.clear();
    else
        ui.save_error = error;
}

void browse_for_image(LauncherUi& ui, int row) {
    const DiscRows& rows = ui.state->disc_rows;
    const std::string& base = !rows.path[row].empty() ? rows.path[row] : rows.path[1 - row];
    const size_t separator = base.find_last_of("/\\");
    const std::string location = separator == std::string::npos ? "" : base.substr(0, separator + 1);
    ui.dialog_open = true;
    auto* request = new PickRequest{ui.queue, row};
    SDL_ShowOpenFileDialog(on_image_dialog_result, request, ui.window, IMAGE_FILTERS, 2,
                           location.empty() ? nullptr : location.c_str(), false);
}

void SDLCALL on_image_dialog_result(void* data, const char* const* files, int) {
    std::unique_ptr<PickRequest> request(static_cast<PickRequest*>(data));
    // No list at all is SDL's error, told on this thread.
    std::string error;
    if (!files) {
        const char* reason = SDL_GetError();
        error = reason && *reason ? reason : "SDL gave no reason";
    }
    std::lock_guard<std::mutex> lock(request->queue->mutex);
    request->queue->picks.push_back({request->row, files && files[0] ? files[0] : "", error});
}

std::string file_url_for_path(const std::string& path) {
    std::string forward = path;
    for (char& c : forward)
        if (c == '\\') c = '/';
    std::string url = "file://";
    if (forward.empty() || forward[0] != '/') url += '/';
    for (const char c : forward) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            std::string_view("/:-_.~").find(c) != std::string_view::npos) {
            url += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            url += hex;
        }
    }
    return url;
}

// SDL opens a folder through xdg-open.
bool xdg_open_on_path() {
    const char* path = SDL_getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty() && access((folder + "/xdg-open").c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

// SDL takes zenity only when "zenity --version" succeeds; how it ended
// otherwise ("exit status 3"), asked as SDL asks, or "" when it succeeds or
// is not there to start.
std::string zenity_version_failure() {
    const char* args[] = {"zenity", "--version", nullptr};
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, args);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_Process* process = SDL_CreateProcessWithProperties(props);
    SDL_DestroyProperties(props);
    if (!process) return "";
    int status = 0;
    SDL_WaitProcess(process, true, &status);
    SDL_DestroyProcess(process);
    if (status == 0) return "";
    return status > 0 ? "exit status " + std::to_string(status) : "signal " + std::to_string(-status);
}

void open_data_folder(LauncherUi& ui, const std::string& folder) {
    const bool made = SDL_CreateDirectory(folder.c_str());
    if (made && SDL_OpenURL(file_url_for_path(folder).c_str())) {
        ui.folder_error.clear();
        return;
    }
    const char* reason = SDL_GetError();
    // SDL's own reason for a missing xdg-open is only a spawn status.
    const std::string why = made && !xdg_open_on_path()
                                ? "no program to open folders with is installed (xdg-open, package xdg-utils)"
                                : reason && *reason ? reason : "SDL gave no reason";
    ui.folder_error = "cannot open the folder " + folder + ": " + why;
}

std::string dialog_reason(const std::string& sdl_error) {
    // SDL names its hint there, which says nothing to a player who set none.
    const char* driver = SDL_getenv("SDL_FILE_DIALOG_DRIVER");
    if (sdl_error.rfind("File dialog driver unsupported", 0) == 0 && !(driver && *driver)) {
        // Installed, but it failed SDL's check.
        if (const std::string how = zenity_version_failure(); !how.empty())
            return "the file dialog helper zenity is installed but failed (\"zenity --version\" ended with " + how +
                   ")";
        return "no file dialog helper (zenity or a desktop portal) is installed";
    }
    return sdl_error;
}

std::string status_sentence(const std::string& note) {
    if (note.empty()) return note;
    std::string text = note;
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

}  // namespace launcher
