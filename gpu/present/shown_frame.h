// What the window shows, read back from the X server: the snapshots of
// TS_SNAP_SHOWN are of the shown frame, not only of the drawn one.
// Thread-safety: main thread only.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

// TS_SNAP_SHOWN is set and the window is a shown X11 window.
bool shown_frames_readable(SDL_Window* window);
// The window's top-left width x height pixels as BGRA rows (alpha 255);
// false when the X server does not give them.
bool read_window_pixels(SDL_Window* window, int32_t width, int32_t height, std::vector<uint8_t>& bgra);

// The reads a wait for the shown frame makes, a pause before each but the
// first: 10 s and more, for a presenting driver that hands the frame to the
// X server on its own time.
inline constexpr uint32_t SHOWN_FRAME_READS = 1000;
inline constexpr uint32_t SHOWN_FRAME_PAUSE_MS = 10;

struct ShownFrameWait {
    bool read = false;  // the last read gave pixels
    bool same = false;  // and they are the drawn frame's colours
    uint32_t reads = 0;
};
// Reads the window until it shows `drawn` (BGRA rows, alpha not compared),
// a read fails, or SHOWN_FRAME_READS reads have been made; `shown` holds the
// last pixels read.
ShownFrameWait wait_for_shown_frame(SDL_Window* window, int32_t width, int32_t height,
                                    const std::vector<uint8_t>& drawn, std::vector<uint8_t>& shown);

// Tests: the wait's read and its pause (a test's window shows what the test
// says, at once); null members put the X server's read and the delay back.
struct ShownFrameReader {
    bool (*read)(SDL_Window* window, int32_t width, int32_t height, std::vector<uint8_t>& bgra) = nullptr;
    void (*pause)() = nullptr;
};
void set_shown_frame_reader_for_tests(ShownFrameReader reader);
