/*
 * Reads a window's pixels through Xlib and repeats the read until their colours match a drawn
 * frame. The wait calls through the replaceable reader, which by default holds read_window_pixels
 * and a short SDL delay. That read takes its Xlib functions from a table filled once, and its
 * display and window from SDL's properties. The X error handler and the flag it sets are shared by
 * the whole process, so the handler is installed for one read and then put back.
 */
#include "gpu/present/shown_frame.h"

#include <X11/Xlib.h>

#include <cstring>

namespace {

// libX11 is SDL's own, already loaded; the program links no X library.
struct Xlib {
    bool loaded = false;
    decltype(&XGetImage) get_image = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
};

const Xlib& xlib() {
    static Xlib x;
    if (x.loaded) return x;
    // Set before the load, so a failed load is not tried again; the pointers then stay null and
    // read_window_pixels returns false.
    x.loaded = true;
    if (SDL_SharedObject* so = SDL_LoadObject("libX11.so.6")) {
        x.get_image = reinterpret_cast<decltype(&XGetImage)>(SDL_LoadFunction(so, "XGetImage"));
        x.sync = reinterpret_cast<decltype(&XSync)>(SDL_LoadFunction(so, "XSync"));
        x.set_error_handler = reinterpret_cast<decltype(&XSetErrorHandler)>(SDL_LoadFunction(so, "XSetErrorHandler"));
    }
    return x;
}

// A refused read (the window not viewable, or partly off the screen) is an
// answer, not the end of the program.
bool x_error = false;
int note_x_error(Display*, XErrorEvent*) {
    x_error = true;
    return 0;
}

void pause_between_reads() { SDL_Delay(SHOWN_FRAME_PAUSE_MS); }

ShownFrameReader reader{read_window_pixels, pause_between_reads};

bool same_colours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) return false;
    return true;
}

// The position of the lowest set bit: 0xFF0000 gives 16. A zero mask gives 0, since the loop would
// otherwise never end.
int mask_shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

}  // namespace

bool shown_frames_readable(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* shown = SDL_getenv("TS_SNAP_SHOWN");
    return shown && *shown && window && driver && std::strcmp(driver, "x11") == 0 &&
           !(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
}

bool read_window_pixels(SDL_Window* window, int32_t width, int32_t height, std::vector<uint8_t>& bgra) {
    const Xlib& x = xlib();
    const SDL_PropertiesID props = SDL_GetWindowProperties(window);
    auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
    const auto drawable = static_cast<Window>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
    if (!x.get_image || !x.sync || !x.set_error_handler || !display || !drawable || width <= 0 || height <= 0)
        return false;
    // Errors of earlier requests are delivered here, to the handler that was there before, so they
    // do not count against this read.
    x.sync(display, False);
    x_error = false;
    const auto previous = x.set_error_handler(note_x_error);
    XImage* image = x.get_image(display, drawable, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    // Errors still on their way must arrive while note_x_error is installed.
    x.sync(display, False);
    x.set_error_handler(previous);
    if (!image) return false;
    const bool usable = !x_error && image->width == width && image->height == height && image->red_mask &&
                        image->green_mask && image->blue_mask;
    if (usable) {
        const int rs = mask_shift(image->red_mask), gs = mask_shift(image->green_mask), bs = mask_shift(image->blue_mask);
        bgra.resize(size_t(width) * size_t(height) * 4);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t px = 0; px < width; ++px) {
                const unsigned long v = image->f.get_pixel(image, px, y);
                uint8_t* out = &bgra[(size_t(y) * size_t(width) + size_t(px)) * 4];
                // With masks 0xFF0000, 0xFF00 and 0xFF, the pixel 0x112233 is stored as 33, 22, 11
                // (hex) and then alpha.
                out[0] = uint8_t((v & image->blue_mask) >> bs);
                out[1] = uint8_t((v & image->green_mask) >> gs);
                out[2] = uint8_t((v & image->red_mask) >> rs);
                out[3] = 255;
            }
    }
    // An image that came back is freed even when unusable; in that case bgra has not been touched.
    image->f.destroy_image(image);
    return usable;
}

ShownFrameWait wait_for_shown_frame(SDL_Window* window, int32_t width, int32_t height,
                                    const std::vector<uint8_t>& drawn, std::vector<uint8_t>& shown) {
    ShownFrameWait wait;
    while (wait.reads < SHOWN_FRAME_READS) {
        if (wait.reads != 0) reader.pause();
        ++wait.reads;
        wait.read = reader.read(window, width, height, shown);
        // After a failed read `same` is still false, because a match would have ended the loop
        // earlier.
        if (!wait.read) break;
        wait.same = same_colours(drawn, shown);
        if (wait.same) break;
    }
    return wait;
}

void set_shown_frame_reader_for_tests(ShownFrameReader r) {
    reader.read = r.read ? r.read : read_window_pixels;
    reader.pause = r.pause ? r.pause : pause_between_reads;
}
