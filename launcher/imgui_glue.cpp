/*
 * Passes window, mouse, keyboard, text and gamepad input to Dear ImGui and draws its finished
 * frames with an SDL renderer. Two file-level objects hold the state: one for the window, clock
 * and gamepad, the other for the renderer, font texture and vertex buffers. Events go in as they
 * arrive; both NewFrame calls belong before ImGui::NewFrame, which needs the display size, time
 * step and font they provide. After ImGui::Render the draw data is converted and drawn. The init
 * and shutdown calls write to ImGuiIO, so they need a live ImGui context, and the renderer must
 * outlive its shutdown call.
 */
#include "launcher/imgui_glue.h"

#include <imgui.h>

#include <cfloat>
#include <vector>

namespace {

struct Platform {
    SDL_Window* window = nullptr;
    // SDL_GetTicksNS at the previous frame; 0 until the first one.
    uint64_t last_ticks = 0;
    // Owned here: update_gamepad opens it and closes it once disconnected, and shutdown closes
    // what is left. The window above is only borrowed.
    SDL_Gamepad* gamepad = nullptr;
};

struct Renderer {
    SDL_Renderer* renderer = nullptr;
    // Owned here, and null until a NewFrame call has created it.
    SDL_Texture* font = nullptr;
    std::vector<float> positions;  // per draw list, in pixels
    std::vector<SDL_FColor> colours;
};

Platform platform;
Renderer renderer_state;

struct KeyRow {
    SDL_Keycode key;
    ImGuiKey imgui;
};

// Keys outside the consecutive runs that imgui_key works out by arithmetic.
constexpr KeyRow KEYS[] = {
    {SDLK_TAB, ImGuiKey_Tab},
    {SDLK_LEFT, ImGuiKey_LeftArrow},
    {SDLK_RIGHT, ImGuiKey_RightArrow},
    {SDLK_UP, ImGuiKey_UpArrow},
    {SDLK_DOWN, ImGuiKey_DownArrow},
    {SDLK_PAGEUP, ImGuiKey_PageUp},
    {SDLK_PAGEDOWN, ImGuiKey_PageDown},
    {SDLK_HOME, ImGuiKey_Home},
    {SDLK_END, ImGuiKey_End},
    {SDLK_INSERT, ImGuiKey_Insert},
    {SDLK_DELETE, ImGuiKey_Delete},
    {SDLK_BACKSPACE, ImGuiKey_Backspace},
    {SDLK_SPACE, ImGuiKey_Space},
    {SDLK_RETURN, ImGuiKey_Enter},
    {SDLK_ESCAPE, ImGuiKey_Escape},
    {SDLK_APOSTROPHE, ImGuiKey_Apostrophe},
    {SDLK_COMMA, ImGuiKey_Comma},
    {SDLK_MINUS, ImGuiKey_Minus},
    {SDLK_PERIOD, ImGuiKey_Period},
    {SDLK_SLASH, ImGuiKey_Slash},
    {SDLK_SEMICOLON, ImGuiKey_Semicolon},
    {SDLK_EQUALS, ImGuiKey_Equal},
    {SDLK_LEFTBRACKET, ImGuiKey_LeftBracket},
    {SDLK_BACKSLASH, ImGuiKey_Backslash},
    {SDLK_RIGHTBRACKET, ImGuiKey_RightBracket},
    {SDLK_GRAVE, ImGuiKey_GraveAccent},
    {SDLK_CAPSLOCK, ImGuiKey_CapsLock},
    {SDLK_SCROLLLOCK, ImGuiKey_ScrollLock},
    {SDLK_NUMLOCKCLEAR, ImGuiKey_NumLock},
    {SDLK_PRINTSCREEN, ImGuiKey_PrintScreen},
    {SDLK_PAUSE, ImGuiKey_Pause},
    {SDLK_KP_PERIOD, ImGuiKey_KeypadDecimal},
    {SDLK_KP_DIVIDE, ImGuiKey_KeypadDivide},
    {SDLK_KP_MULTIPLY, ImGuiKey_KeypadMultiply},
    {SDLK_KP_MINUS, ImGuiKey_KeypadSubtract},
    {SDLK_KP_PLUS, ImGuiKey_KeypadAdd},
    {SDLK_KP_ENTER, ImGuiKey_KeypadEnter},
    {SDLK_KP_EQUALS, ImGuiKey_KeypadEqual},
    {SDLK_LCTRL, ImGuiKey_LeftCtrl},
    {SDLK_LSHIFT, ImGuiKey_LeftShift},
    {SDLK_LALT, ImGuiKey_LeftAlt},
    {SDLK_LGUI, ImGuiKey_LeftSuper},
    {SDLK_RCTRL, ImGuiKey_RightCtrl},
    {SDLK_RSHIFT, ImGuiKey_RightShift},
    {SDLK_RALT, ImGuiKey_RightAlt},
    {SDLK_RGUI, ImGuiKey_RightSuper},
    {SDLK_APPLICATION, ImGuiKey_Menu},
};

// The runs rely on both enums listing these keys in the same order: SDLK_D is SDLK_A + 3, which
// gives ImGuiKey_A + 3, ImGuiKey_D.
ImGuiKey imgui_key(SDL_Keycode key) {
    if (key >= SDLK_A && key <= SDLK_Z) return static_cast<ImGuiKey>(ImGuiKey_A + (key - SDLK_A));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<ImGuiKey>(ImGuiKey_0 + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<ImGuiKey>(ImGuiKey_F1 + (key - SDLK_F1));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<ImGuiKey>(ImGuiKey_Keypad1 + (key - SDLK_KP_1));
    // SDL puts keypad 0 after 9 while Dear ImGui puts it before 1, so it cannot join the run
    // above.
    if (key == SDLK_KP_0) return ImGuiKey_Keypad0;
    for (const KeyRow& row : KEYS)
        if (row.key == key) return row.imgui;
    return ImGuiKey_None;
}

// Each SDL mask covers the left and right key together, so a modifier stays down while either one
// is held.
void update_modifiers(ImGuiIO& io, SDL_Keymod mod) {
    io.AddKeyEvent(ImGuiMod_Ctrl, (mod & SDL_KMOD_CTRL) != 0);
    io.AddKeyEvent(ImGuiMod_Shift, (mod & SDL_KMOD_SHIFT) != 0);
    io.AddKeyEvent(ImGuiMod_Alt, (mod & SDL_KMOD_ALT) != 0);
    io.AddKeyEvent(ImGuiMod_Super, (mod & SDL_KMOD_GUI) != 0);
}

// The numbering differs: SDL counts middle before right, Dear ImGui right before middle. -1 makes
// the caller report the event as not taken.
int imgui_mouse_button(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Polls the pad's state once a frame instead of following its events, using the first pad SDL
// lists when none is open.
void update_gamepad(ImGuiIO& io) {
    if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad)) return;
    // Closed before the search below, so another connected pad can take over in the same frame.
    if (platform.gamepad && !SDL_GamepadConnected(platform.gamepad)) {
        SDL_CloseGamepad(platform.gamepad);
        platform.gamepad = nullptr;
    }
    // The launcher can run with video alone when the gamepad subsystem does not start; then no pad
    // is looked for.
    if (!platform.gamepad && SDL_WasInit(SDL_INIT_GAMEPAD)) {
        int count = 0;
        if (SDL_JoystickID* ids = SDL_GetGamepads(&count)) {
            if (count > 0) platform.gamepad = SDL_OpenGamepad(ids[0]);
            // The list is the caller's to free, even when it holds no pads.
            SDL_free(ids);
        }
    }
    // Worked out anew at each poll, so the flag drops when the pad is gone.
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
    SDL_Gamepad* pad = platform.gamepad;
    if (!pad) return;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    const struct {
        ImGuiKey key;
        SDL_GamepadButton button;
    } buttons[] = {
        {ImGuiKey_GamepadStart, SDL_GAMEPAD_BUTTON_START},
        {ImGuiKey_GamepadBack, SDL_GAMEPAD_BUTTON_BACK},
        {ImGuiKey_GamepadFaceLeft, SDL_GAMEPAD_BUTTON_WEST},
        {ImGuiKey_GamepadFaceRight, SDL_GAMEPAD_BUTTON_EAST},
        {ImGuiKey_GamepadFaceUp, SDL_GAMEPAD_BUTTON_NORTH},
        {ImGuiKey_GamepadFaceDown, SDL_GAMEPAD_BUTTON_SOUTH},
        {ImGuiKey_GamepadDpadLeft, SDL_GAMEPAD_BUTTON_DPAD_LEFT},
        {ImGuiKey_GamepadDpadRight, SDL_GAMEPAD_BUTTON_DPAD_RIGHT},
        {ImGuiKey_GamepadDpadUp, SDL_GAMEPAD_BUTTON_DPAD_UP},
        {ImGuiKey_GamepadDpadDown, SDL_GAMEPAD_BUTTON_DPAD_DOWN},
        {ImGuiKey_GamepadL1, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER},
        {ImGuiKey_GamepadR1, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER},
        {ImGuiKey_GamepadL3, SDL_GAMEPAD_BUTTON_LEFT_STICK},
        {ImGuiKey_GamepadR3, SDL_GAMEPAD_BUTTON_RIGHT_STICK},
    };
    for (const auto& b : buttons) io.AddKeyEvent(b.key, SDL_GetGamepadButton(pad, b.button));
    // Axes from a small dead zone to full deflection, as 0..1.
    const auto axis = [&](ImGuiKey key, SDL_GamepadAxis a, float from, float to) {
        // Dividing by the signed span lets one formula serve both directions. For stick left,
        // -20384 gives (-20384 + 8000) / (-32768 + 8000) = 0.5; a push to the right comes out
        // negative and is clamped to 0.
        const float v = (static_cast<float>(SDL_GetGamepadAxis(pad, a)) - from) / (to - from);
        io.AddKeyAnalogEvent(key, v > 0.1f, v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v);
    };
    axis(ImGuiKey_GamepadL2, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.0f, 32767.0f);
    axis(ImGuiKey_GamepadR2, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.0f, 32767.0f);
    axis(ImGuiKey_GamepadLStickLeft, SDL_GAMEPAD_AXIS_LEFTX, -8000.0f, -32768.0f);
    axis(ImGuiKey_GamepadLStickRight, SDL_GAMEPAD_AXIS_LEFTX, 8000.0f, 32767.0f);
    // SDL's vertical axis is negative upwards, so up takes the negative half.
    axis(ImGuiKey_GamepadLStickUp, SDL_GAMEPAD_AXIS_LEFTY, -8000.0f, -32768.0f);
    axis(ImGuiKey_GamepadLStickDown, SDL_GAMEPAD_AXIS_LEFTY, 8000.0f, 32767.0f);
}

}  // namespace

bool ImGui_ImplSDL3_InitForSDLRenderer(SDL_Window* window, SDL_Renderer*) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "morvane_sdl3";
    // Clears the clock too, so the first frame gets the default time step.
    platform = Platform{};
    platform.window = window;
    return true;
}

bool ImGui_ImplSDL3_ProcessEvent(const SDL_Event* event) {
    ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
        case SDL_EVENT_MOUSE_MOTION:
            io.AddMousePosEvent(event->motion.x, event->motion.y);
            return true;
        case SDL_EVENT_MOUSE_WHEEL:
            // SDL counts a scroll to the right as positive, Dear ImGui one to the left, hence the
            // sign change.
            io.AddMouseWheelEvent(-event->wheel.x, event->wheel.y);
            return true;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP: {
            const int button = imgui_mouse_button(event->button.button);
            if (button < 0) return false;
            // The position goes first so that the click lands where it happened, even without a
            // motion event before it.
            io.AddMousePosEvent(event->button.x, event->button.y);
            io.AddMouseButtonEvent(button, event->type == SDL_EVENT_MOUSE_BUTTON_DOWN);
            return true;
        }
        case SDL_EVENT_TEXT_INPUT:
            io.AddInputCharactersUTF8(event->text.text);
            return true;
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP: {
            // Sent before the key itself, so a shortcut such as Ctrl+A finds Ctrl already down.
            update_modifiers(io, event->key.mod);
            const ImGuiKey key = imgui_key(event->key.key);
            // A key without a counterpart arrives as ImGuiKey_None, which Dear ImGui ignores; the
            // event still counts as taken.
            io.AddKeyEvent(key, event->type == SDL_EVENT_KEY_DOWN);
            io.SetKeyEventNativeData(key, static_cast<int>(event->key.key), static_cast<int>(event->key.scancode));
            return true;
        }
        case SDL_EVENT_WINDOW_MOUSE_LEAVE:
            // Dear ImGui's value for no mouse position, which ends hovering once the pointer has
            // left.
            io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
            return true;
        case SDL_EVENT_WINDOW_FOCUS_GAINED:
            io.AddFocusEvent(true);
            return true;
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            io.AddFocusEvent(false);
            return true;
        default:
            return false;
    }
}

void ImGui_ImplSDL3_NewFrame() {
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(platform.window, &w, &h);
    SDL_GetWindowSizeInPixels(platform.window, &pw, &ph);
    // A zero size makes RenderDrawData return early, and the check below then avoids dividing by
    // zero.
    if (SDL_GetWindowFlags(platform.window) & SDL_WINDOW_MINIMIZED) w = h = 0;
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    // Pixels per window unit: a window 800 wide backed by 1600 pixels gives 2.0.
    if (w > 0 && h > 0)
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(pw) / w, static_cast<float>(ph) / h);
    const uint64_t now = SDL_GetTicksNS();
    // Dear ImGui needs a positive step, so the first frame, or a clock that has not advanced,
    // counts as 1/60 second. Otherwise 16,000,000 ns becomes 0.016.
    io.DeltaTime = platform.last_ticks > 0 && now > platform.last_ticks
                       ? static_cast<float>(static_cast<double>(now - platform.last_ticks) / 1e9)
                       : 1.0f / 60.0f;
    platform.last_ticks = now;
    update_gamepad(io);
}

void ImGui_ImplSDL3_Shutdown() {
    if (platform.gamepad) SDL_CloseGamepad(platform.gamepad);
    platform = Platform{};
    ImGui::GetIO().BackendPlatformName = nullptr;
}

bool ImGui_ImplSDLRenderer3_Init(SDL_Renderer* renderer) {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "morvane_sdlrenderer3";
    // Lets Dear ImGui pass 65,536 vertices in one list with 16-bit indices, by giving commands a
    // vertex offset. RenderDrawData must keep applying VtxOffset while this is set.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    renderer_state = Renderer{};
    renderer_state.renderer = renderer;
    return true;
}

void ImGui_ImplSDLRenderer3_NewFrame() {
    // The atlas is uploaded once; fonts added afterwards would not reach this texture.
    if (renderer_state.font) return;
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_state.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
    // The font stays null, so the next frame tries again.
    if (!texture) return;
    // The last argument is the row length in bytes, four per pixel: 512 pixels make 2048.
    SDL_UpdateTexture(texture, nullptr, pixels, 4 * width);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    renderer_state.font = texture;
    io.Fonts->SetTexID(static_cast<ImTextureID>(texture));
}

void ImGui_ImplSDLRenderer3_RenderDrawData(ImDrawData* draw_data) {
    SDL_Renderer* renderer = renderer_state.renderer;
    const ImVec2 scale = draw_data->FramebufferScale;
    const float width = draw_data->DisplaySize.x * scale.x, height = draw_data->DisplaySize.y * scale.y;
    if (width <= 0 || height <= 0) return;
    const ImVec2 origin = draw_data->DisplayPos;
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList* list = draw_data->CmdLists[n];
        // Positions in pixels and colours as floats, as SDL takes them.
        const int count = list->VtxBuffer.Size;
        renderer_state.positions.resize(static_cast<size_t>(count) * 2);
        renderer_state.colours.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            // With origin 10 and scale 2, x = 110 becomes (110 - 10) * 2 = 200.
            renderer_state.positions[2 * i] = (v.pos.x - origin.x) * scale.x;
            renderer_state.positions[2 * i + 1] = (v.pos.y - origin.y) * scale.y;
            const ImU32 c = v.col;
            renderer_state.colours[i] = {static_cast<float>((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f,
                                         static_cast<float>((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f,
                                         static_cast<float>((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f,
                                         static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f};
        }
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list->CmdBuffer[c];
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value, not a real function, so it
                // must not be called.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            // ClipRect holds two corners, not a corner and a size, and needs the same shift and
            // scale as the vertices.
            const float x0 = (cmd.ClipRect.x - origin.x) * scale.x, y0 = (cmd.ClipRect.y - origin.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - origin.x) * scale.x, y1 = (cmd.ClipRect.w - origin.y) * scale.y;
            const float cx0 = x0 < 0 ? 0 : x0, cy0 = y0 < 0 ? 0 : y0;
            const float cx1 = x1 > width ? width : x1, cy1 = y1 > height ? height : y1;
            // Skips commands wholly outside the target, so the width and height below are positive
            // before they are cut to whole pixels.
            if (cx1 <= cx0 || cy1 <= cy0) continue;
            const SDL_Rect clip{static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1 - cx0),
                                static_cast<int>(cy1 - cy0)};
            SDL_SetRenderClipRect(renderer, &clip);
            const size_t first = cmd.VtxOffset;
            // Indices count from the command's VtxOffset, so positions, colours and texture
            // coordinates all start at `first`, and the vertex count shrinks by as much. The
            // coordinates are read in place, stepping over whole ImDrawVert records.
            SDL_RenderGeometryRaw(renderer, static_cast<SDL_Texture*>(cmd.GetTexID()),
                                  renderer_state.positions.data() + 2 * first, 2 * sizeof(float),
                                  renderer_state.colours.data() + first, sizeof(SDL_FColor),
                                  &list->VtxBuffer.Data[first].uv.x, sizeof(ImDrawVert),
                                  count - static_cast<int>(first), list->IdxBuffer.Data + cmd.IdxOffset,
                                  static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    // Null turns clipping off, so the last command's rectangle does not cut later drawing.
    SDL_SetRenderClipRect(renderer, nullptr);
}

void ImGui_ImplSDLRenderer3_Shutdown() {
    if (renderer_state.font) SDL_DestroyTexture(renderer_state.font);
    renderer_state = Renderer{};
    ImGuiIO& io = ImGui::GetIO();
    // The atlas would otherwise keep the id of the texture just destroyed.
    io.Fonts->SetTexID(nullptr);
    io.BackendRendererName = nullptr;
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
}
