// The render profile (TS_RENDER_PROFILE=1): CPU time of six kinds of
// renderer work and frame times, the last 1024 of each, reported as one JSON
// line every 250 frames and at shutdown. Frame GPU time is bounded from
// above by fences polled at each frame tick.
// Thread-safety: main thread only.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <chrono>
#include <cstdint>
#include <vector>

constexpr int PROFILE_KINDS = 6;  // scene, upload, copy, ui, output, prepare
constexpr size_t PROFILE_WINDOW = 1024;
constexpr size_t PROFILE_FENCES = 64;

struct ProfileWindow {
    double values[PROFILE_WINDOW] = {};
    uint64_t next = 0;
    uint64_t count = 0;
    uint64_t total = 0;
};
void profile_window_store(ProfileWindow& window, double ms);
// p50, p95 and p99 by nearest rank.
void profile_window_percentiles(const ProfileWindow& window, double out[3]);

struct ProfileRegionStats {
    ProfileWindow cpu;
    uint64_t skipped = 0;
};

struct PendingFence {
    SDL_GPUFence* fence;
    std::chrono::steady_clock::time_point submitted;
};

struct RenderProfile {
    bool enabled = false;
    ProfileRegionStats regions[PROFILE_KINDS];
    uint64_t current_handle = 0;
    uint64_t handle_counter = 0;
    int32_t current_kind = 0;
    std::chrono::steady_clock::time_point region_start;
    uint64_t frames = 0;
    std::chrono::steady_clock::time_point last_frame;
    ProfileWindow frame_window;
    ProfileWindow gpu_frame_window;
    // Draw calls and command-buffer submissions of each presented frame.
    ProfileWindow draws_window;
    ProfileWindow submits_window;
    uint64_t last_draws = 0;
    uint64_t last_submits = 0;
    std::vector<PendingFence> fences;
    uint64_t fences_skipped = 0;
    uint64_t invalid_ends = 0;
    SDL_GPUDevice* device = nullptr;
};
// The process's one profile (tests plant states in it).
RenderProfile& render_profile();

void init_render_profile(SDL_GPUDevice* device);
void shutdown_render_profile();
bool render_profile_enabled();
uint64_t begin_profile_region(int32_t kind);
void end_profile_region(uint64_t handle);
// The fence of a presented frame's submission; the profile releases it.
void profile_frame_fence(SDL_GPUFence* fence);
void profile_frame_tick();
// The GPU layer's running totals of draws and submits, read at each present;
// the profile keeps what each frame added.
void profile_frame_work(uint64_t draws, uint64_t submits);
void report_render_profile(const char* reason);

struct ProfileScope {
    uint64_t handle = 0;
    explicit ProfileScope(int32_t kind);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    void end();
};
void profile_scope_begin(ProfileScope* scope, int32_t kind);
void profile_scope_end(ProfileScope* scope);
void profile_scope_dtor(ProfileScope* scope);
