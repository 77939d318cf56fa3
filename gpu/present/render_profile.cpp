/*
 * Collects frame, GPU and per-region CPU times while TS_RENDER_PROFILE is 1, and prints their
 * percentiles as JSON to stderr. The single RenderProfile keeps each measure in a ring of recent
 * samples. Regions are timed between begin_profile_region and end_profile_region, usually through
 * a ProfileScope; GPU time comes from the fences handed to profile_frame_fence. profile_frame_tick
 * closes each frame, polls those fences and prints a report every 250 frames, and
 * shutdown_render_profile prints the last one.
 */
#include "gpu/present/render_profile.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/kernel/kernel_exit.h"

namespace {

// Indexed by region kind, so the order must follow the kind numbers: output is 4, as in
// PROFILE_OUTPUT.
constexpr const char* KIND_NAMES[PROFILE_KINDS] = {"scene", "upload", "copy", "ui", "output", "prepare"};

double milliseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) / 1000000.0;
}

// Finished fences are stored and released, and the others move forward in place, keeping their
// order. The time runs to the poll that finds the fence signalled, so with one poll a frame it can
// be up to about a frame too long.
void poll_fences(RenderProfile& p, std::chrono::steady_clock::time_point now) {
    if (!p.device) return;
    auto keep = p.fences.begin();
    for (auto it = p.fences.begin(); it != p.fences.end(); ++it) {
        if (SDL_QueryGPUFence(p.device, it->fence)) {
            profile_window_store(p.gpu_frame_window, milliseconds(it->submitted, now));
            SDL_ReleaseGPUFence(p.device, it->fence);
        } else {
            *keep++ = *it;
        }
    }
    p.fences.erase(keep, p.fences.end());
}

}  // namespace

RenderProfile& render_profile() {
    static RenderProfile profile;
    return profile;
}

// Once the ring is full the oldest sample is overwritten. count stops at the capacity, while total
// goes on counting.
void profile_window_store(ProfileWindow& w, double ms) {
    w.values[w.next] = ms;
    w.next = (w.next + 1) % PROFILE_WINDOW;
    w.count = std::min<uint64_t>(w.count + 1, PROFILE_WINDOW);
    w.total += 1;
}

// An empty window gives three zeros. The samples are sorted in a copy, so the ring keeps its
// order.
void profile_window_percentiles(const ProfileWindow& w, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (w.count == 0) return;
    std::vector<double> sorted(w.values, w.values + w.count);
    std::sort(sorted.begin(), sorted.end());
    const uint64_t ranks[3] = {50, 95, 99};
    // Nearest rank, rounded up: with 10 samples p50 is (500 + 99) / 100 = 5, index 4, and p95 and
    // p99 both give 10, index 9. A single sample gives index 0 for all three.
    for (int i = 0; i < 3; ++i) out[i] = sorted[(ranks[i] * w.count + 99) / 100 - 1];
}

namespace {

// The game ends through ExitProcess, which skips the renderer's shutdown.
// The state belongs to the main thread: another thread's exit prints nothing.
// After a shutdown the profile is off and this does nothing.
void shutdown_at_exit() {
    if (SDL_IsMainThread()) shutdown_render_profile();
}

}  // namespace

// A profile that is already running is reported and reset first. Any value other than exactly 1
// leaves profiling off.
void init_render_profile(SDL_GPUDevice* device) {
    shutdown_render_profile();
    const char* value = SDL_getenv("TS_RENDER_PROFILE");
    if (!value || std::strcmp(value, "1") != 0) return;
    RenderProfile& p = render_profile();
    p.enabled = true;
    p.device = device;
    add_exit_note(shutdown_at_exit);
}

bool render_profile_enabled() { return render_profile().enabled; }

// Must run while the device still exists, because the fences left over are released on it. An open
// region is closed first so that its time is in the report, and the final reset makes a second
// call do nothing.
void shutdown_render_profile() {
    RenderProfile& p = render_profile();
    if (!p.enabled) return;
    if (p.current_handle) end_profile_region(p.current_handle);
    poll_fences(p, std::chrono::steady_clock::now());
    report_render_profile("shutdown");
    if (p.device)
        for (PendingFence& f : p.fences) SDL_ReleaseGPUFence(p.device, f.fence);
    p = RenderProfile{};
}

// Only one region is open at a time. One begun inside another gets handle 0, counts as skipped
// under its own kind, and its time stays in the outer region. Real handles start from a counter
// raised before use, so they are not 0.
uint64_t begin_profile_region(int32_t kind) {
    RenderProfile& p = render_profile();
    if (!p.enabled || kind < 0 || kind >= PROFILE_KINDS) return 0;
    if (p.current_handle) {
        p.regions[kind].skipped += 1;
        return 0;
    }
    p.current_handle = ++p.handle_counter;
    p.current_kind = kind;
    p.region_start = std::chrono::steady_clock::now();
    return p.current_handle;
}

// Handle 0 is ignored, so a skipped region can be ended like any other. A handle that is not the
// open one is counted and leaves the open region running.
void end_profile_region(uint64_t handle) {
    RenderProfile& p = render_profile();
    if (!p.enabled || handle == 0) return;
    if (handle != p.current_handle) {
        p.invalid_ends += 1;
        return;
    }
    profile_window_store(p.regions[p.current_kind].cpu, milliseconds(p.region_start, std::chrono::steady_clock::now()));
    p.current_handle = 0;
}

// Takes over the fence. When PROFILE_FENCES are already waiting, the new one is released at once
// and counted as skipped, so a slow GPU cannot make the list grow.
void profile_frame_fence(SDL_GPUFence* fence) {
    RenderProfile& p = render_profile();
    if (!fence) return;
    if (!p.enabled || !p.device || p.fences.size() >= PROFILE_FENCES) {
        if (p.enabled) p.fences_skipped += 1;
        if (p.device) SDL_ReleaseGPUFence(p.device, fence);
        return;
    }
    p.fences.push_back({fence, std::chrono::steady_clock::now()});
}

// The arguments are running totals and the difference is the sample: draws of 1200 and then 1250
// store 50. The totals must not fall while profiling, as the unsigned subtraction would wrap.
void profile_frame_work(uint64_t draws, uint64_t submits) {
    RenderProfile& p = render_profile();
    if (!p.enabled) return;
    profile_window_store(p.draws_window, double(draws - p.last_draws));
    profile_window_store(p.submits_window, double(submits - p.last_submits));
    p.last_draws = draws;
    p.last_submits = submits;
}

void profile_frame_tick() {
    RenderProfile& p = render_profile();
    if (!p.enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first tick has no earlier frame to measure from, so 250 frames give 249 samples.
    if (p.frames > 0) profile_window_store(p.frame_window, milliseconds(p.last_frame, now));
    p.last_frame = now;
    p.frames += 1;
    poll_fences(p, now);
    if (p.frames % 250 == 0) report_render_profile("periodic");
}

// The samples fields print the totals since the start, while the percentiles cover only what the
// rings still hold. The reason goes into the JSON unescaped and must be plain text.
void report_render_profile(const char* reason) {
    const RenderProfile& p = render_profile();
    double frame[3], gpu[3], draws[3], submits[3];
    profile_window_percentiles(p.frame_window, frame);
    profile_window_percentiles(p.gpu_frame_window, gpu);
    profile_window_percentiles(p.draws_window, draws);
    profile_window_percentiles(p.submits_window, submits);
    std::fprintf(stderr,
                 "[render-profile] {\"reason\":\"%s\",\"frames\":%llu,\"window_capacity\":%zu,\"fence_capacity\":%zu,"
                 "\"invalid_ends\":%llu,\"frame_ms\":{\"samples\":%llu,\"p50\":%.6f,\"p95\":%.6f,\"p99\":%.6f},"
                 "\"gpu_frame_ms\":{\"samples\":%llu,\"pending\":%zu,\"skipped\":%llu,\"p50\":%.6f,\"p95\":%.6f,"
                 "\"p99\":%.6f},\"draws_per_frame\":{\"p50\":%.0f,\"p95\":%.0f,\"p99\":%.0f},"
                 "\"submits_per_frame\":{\"p50\":%.0f,\"p95\":%.0f,\"p99\":%.0f},\"regions\":{",
                 reason, (unsigned long long)p.frames, PROFILE_WINDOW, PROFILE_FENCES,
                 (unsigned long long)p.invalid_ends, (unsigned long long)p.frame_window.total, frame[0], frame[1],
                 frame[2], (unsigned long long)p.gpu_frame_window.total, p.fences.size(),
                 (unsigned long long)p.fences_skipped, gpu[0], gpu[1], gpu[2], draws[0], draws[1], draws[2],
                 submits[0], submits[1], submits[2]);
    for (int k = 0; k < PROFILE_KINDS; ++k) {
        double cpu[3];
        profile_window_percentiles(p.regions[k].cpu, cpu);
        std::fprintf(stderr,
                     "%s\"%s\":{\"cpu_samples\":%llu,\"cpu_ms\":{\"p50\":%.6f,\"p95\":%.6f,\"p99\":%.6f},"
                     "\"skipped\":%llu}",
                     k == 0 ? "" : ",", KIND_NAMES[k], (unsigned long long)p.regions[k].cpu.total, cpu[0], cpu[1],
                     cpu[2], (unsigned long long)p.regions[k].skipped);
    }
    std::fprintf(stderr, "}}\n");
}

ProfileScope::ProfileScope(int32_t kind) { handle = begin_profile_region(kind); }
ProfileScope::~ProfileScope() { end(); }
void ProfileScope::end() {
    end_profile_region(handle);
    // With the handle cleared, the destructor after an explicit end does nothing; otherwise it
    // would count as an invalid end.
    handle = 0;
}
// The scope must not hold an open region: begin_profile_region would return 0, and the handle
// needed to close that region would be lost.
void profile_scope_begin(ProfileScope* scope, int32_t kind) { scope->handle = begin_profile_region(kind); }
void profile_scope_end(ProfileScope* scope) { scope->end(); }
void profile_scope_dtor(ProfileScope* scope) { scope->end(); }
