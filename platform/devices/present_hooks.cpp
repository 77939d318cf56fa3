// Around every present: frame pacing (TS_FPS), snapshots (TS_SNAP frame
// numbers, TS_SNAP_MS interval) and the chosen-frame crash (TS_CRASH_AT).
#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "runtime/crash/crash_report.h"
#include "gpu/gpu_path.h"
#include "gpu/renderer_mode.h"
#include "platform/devices/gdi.h"
#include "platform/devices/window.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/setting_notes.h"
#include "runtime/writes/surface_files.h"

namespace {

constexpr int SNAP_CAPACITY = 16;
constexpr uint32_t DEFAULT_FPS = 25;
constexpr uint64_t NS_PER_SECOND = 1000000000;
// A page the arena never commits: the crash reporter sees a guest write fault.

struct PresentHooks {
    bool settings_read;
    uint32_t snap_frames[SNAP_CAPACITY];
    int32_t snap_count;
    uint32_t snap_interval_ms;
    // The time, on the ticks_since_start clock, from which the next interval snapshot is due.
    uint32_t next_snap_ms;
    // 0 turns pacing off.
    uint32_t fps;
    uint64_t last_paced_ns;
    uint32_t present_count;
    uint32_t crash_at;
};
// Static storage starts zeroed, so settings_read is false and the first present reads the
// environment.
PresentHooks hooks;

uint32_t env_decimal(const char* name, uint32_t fallback) {
    const char* v = getenv_nonempty(name);
    if (v && !is_plain_u32(v)) {
        note_unreadable_setting(name, v, "a whole number");
        return fallback;
    }
    return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

void read_settings() {
    hooks.settings_read = true;
    if (const char* text = getenv_nonempty("TS_SNAP")) {
        // Stops at the first number not followed by ','.
        const char* p = text;
        // Becomes true only when a number ends exactly at the end of the text. "10,x" and "10,"
        // both take frame 10 and are still reported, as is a list with a seventeenth number, where
        // the loop stops at capacity.
        bool whole = false;
        while (hooks.snap_count < SNAP_CAPACITY && std::isdigit(static_cast<unsigned char>(*p))) {
            char* end;
            hooks.snap_frames[hooks.snap_count++] = static_cast<uint32_t>(std::strtoul(p, &end, 10));
            if (*end != ',') {
                whole = *end == 0;
                break;
            }
            p = end + 1;
        }
        if (!whole)
            note_unreadable_setting("TS_SNAP", text, "up to 16 frame numbers separated by ','",
                                    hooks.snap_count ? "only the frames before the fault are taken" : "no snapshots");
    }
    hooks.snap_interval_ms = env_decimal("TS_SNAP_MS", 0);
    // The first interval snapshot is due one interval after the start of the clock, not at the
    // first present.
    hooks.next_snap_ms = hooks.snap_interval_ms;
    hooks.fps = env_decimal("TS_FPS", DEFAULT_FPS);
    hooks.crash_at = env_decimal("TS_CRASH_AT", 0);
}

// Needs a nonzero fps, which present_hooks checks before the call. At 25 the interval is
// 40,000,000 ns, or 40 ms.
void pace() {
    const uint64_t interval = NS_PER_SECOND / hooks.fps;
    const uint64_t elapsed = SDL_GetTicksNS() - hooks.last_paced_ns;
    if (elapsed < interval) SDL_DelayPrecise(interval - elapsed);
    // Read again after the wait, so each interval runs from the actual release of the last frame.
    // At 25 fps a frame that comes after 55 ms passes at once, and the lost 15 ms are not made up
    // by shorter waits later.
    hooks.last_paced_ns = SDL_GetTicksNS();
}

// A guest write to a page the arena never commits: the crash reporter
// reports it and writes its dump, as for any fault.
[[noreturn]] void crash_at_this_frame() {
    std::fflush(stderr);
    crash_fault_on_purpose();
}

void write_software_snapshot(const DibSlot& dib, const char* name) {
    // The view borrows the guest's pixels without copying them. The conversion makes a separate
    // surface, so the flip below turns the copy and leaves the game's picture alone.
    SDL_Surface* view = SDL_CreateSurfaceFrom(dib.width, static_cast<int>(dib.height),
                                              static_cast<SDL_PixelFormat>(dib.format), guest_ptr(dib.bits),
                                              static_cast<int>(dib.pitch));
    SDL_Surface* rgb = view ? SDL_ConvertSurface(view, SDL_PIXELFORMAT_BGR24) : nullptr;
    bool ok = rgb != nullptr;
    if (ok && !dib.top_down) ok = SDL_FlipSurface(rgb, SDL_FLIP_VERTICAL);  // upright, like the window
    if (ok) ok = save_surface_file(rgb, name, PictureKind::bmp);
    if (ok)
        std::fprintf(stderr, "[gdi] wrote %s\n", name);
    else
        std::fprintf(stderr, "[gdi] snapshot %s: %s\n", name, SDL_GetError());
    // Either surface may be null after a failure, which SDL_DestroySurface accepts.
    SDL_DestroySurface(rgb);
    SDL_DestroySurface(view);
}

}  // namespace

void write_snapshot(const DibSlot& dib) {
    const bool gpu = renderer_mode() != 0;
    char name[64];
    // Present 120 at 4800 ms becomes snap_00120_004800ms, with the extension of the path that
    // writes it.
    std::snprintf(name, sizeof name, gpu ? "snap_%05u_%06ums.png" : "snap_%05u_%06ums.bmp", hooks.present_count,
                  ticks_since_start());
    if (gpu)
        capture_output(name);
    else
        write_software_snapshot(dib, name);
}

void present_hooks(const DibSlot& dib) {
    if (!hooks.settings_read) read_settings();
    if (hooks.fps != 0) pace();
    // Counted before the comparisons below, so the first present is frame 1.
    ++hooks.present_count;
    if (hooks.present_count == 1) std::fprintf(stderr, "[gdi] first present at %u ms\n", ticks_since_start());
    // The whole list is scanned, so its numbers may come in any order.
    for (int32_t i = 0; i < hooks.snap_count; ++i)
        if (hooks.snap_frames[i] == hooks.present_count) write_snapshot(dib);
    if (hooks.snap_interval_ms != 0) {
        const uint32_t now = ticks_since_start();
        if (now >= hooks.next_snap_ms) {
            write_snapshot(dib);
            // Counted from now rather than from the missed due time, so a stall yields one
            // snapshot, not a burst: with 1000 ms, one taken at 1030 makes the next due at 2030.
            hooks.next_snap_ms = now + hooks.snap_interval_ms;
        }
    }
    // Comes last, so a software snapshot asked for on the same frame is written before the fault.
    if (hooks.crash_at != 0 && hooks.crash_at == hooks.present_count) crash_at_this_frame();
}

uint32_t present_count() { return hooks.present_count; }

// Clears settings_read too, so the next present reads the environment afresh.
void present_hooks_reset_for_tests() { hooks = {}; }
