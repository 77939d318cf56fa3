// The launcher's own thin Dear ImGui back ends over SDL3: SDL events into
// ImGuiIO, and the draw data through SDL_RenderGeometryRaw. (The library's
// SDL3 back ends of 1.90.1 predate SDL 3.2's API.)
// Thread-safety: main thread only; one window at a time.
#pragma once

#include <SDL3/SDL.h>

struct ImDrawData;

bool ImGui_ImplSDL3_InitForSDLRenderer(SDL_Window* window, SDL_Renderer* renderer);
// True when Dear ImGui took the event.
bool ImGui_ImplSDL3_ProcessEvent(const SDL_Event* event);
void ImGui_ImplSDL3_NewFrame();
void ImGui_ImplSDL3_Shutdown();

bool ImGui_ImplSDLRenderer3_Init(SDL_Renderer* renderer);
void ImGui_ImplSDLRenderer3_NewFrame();
void ImGui_ImplSDLRenderer3_RenderDrawData(ImDrawData* draw_data);
void ImGui_ImplSDLRenderer3_Shutdown();
