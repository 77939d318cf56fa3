/*
 * Finds out whether an X server or a Wayland compositor answers, by connecting and closing again
 * at once, and turns the outcome into decisions and help texts. driver_tried first limits the
 * question to the drivers SDL would try. A probe that could not be carried out answers unknown,
 * which counts neither as a display at hand in box_display_at_hand nor as a dead one in
 * video_cannot_start. video_start_help picks the cause to report, and video_start_remedy joins it
 * with its remedy. Probe results are not kept, so each call connects anew.
 */
#include "runtime/startup/display_probe.h"

#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// A variable set to an empty text counts as unset.
const char* nonempty_env(const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v ? v : nullptr;
}

using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);

// Loaded once and kept, as SDL's X11 driver keeps it.
struct X11Library {
    // Either pointer is null when the library or the symbol is missing, so both have to be checked
    // before a connection is opened.
    OpenDisplayFn open = nullptr;
    CloseDisplayFn close = nullptr;
};

const X11Library& x11_library() {
    // A failed load is kept too and not tried again. The handle is not closed, as the two pointers
    // are valid only while the library stays loaded.
    static const X11Library library = [] {
        X11Library l;
        if (void* handle = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL)) {
            l.open = reinterpret_cast<OpenDisplayFn>(dlsym(handle, "XOpenDisplay"));
            l.close = reinterpret_cast<CloseDisplayFn>(dlsym(handle, "XCloseDisplay"));
        }
        return l;
    }();
    return library;
}

// The video drivers SDL tries, in its own order when none is chosen.
bool driver_tried(const char* name) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEO_DRIVER);
    if (!hint || !*hint) return std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0;
    const size_t n = std::strlen(name);
    // Walks the comma-separated hint: for "wayland,x11" the first entry has length 7 and the
    // second starts after the comma. Comparing lengths first keeps "x1" from matching "x11"; case
    // does not matter.
    for (const char* p = hint; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (length == n && SDL_strncasecmp(p, name, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

}  // namespace

DisplayAnswer x11_display_answer() {
    const char* display = nonempty_env("DISPLAY");
    if (!display) return DisplayAnswer::dead;
    const X11Library& x = x11_library();
    // Without the library nobody could ask the server, which says nothing about the display.
    if (!x.open || !x.close) return DisplayAnswer::unknown;
    void* connection = x.open(display);
    if (!connection) return DisplayAnswer::dead;
    x.close(connection);
    return DisplayAnswer::answers;
}

DisplayAnswer wayland_display_answer() {
    const char* name = nonempty_env("WAYLAND_DISPLAY");
    if (!name) return DisplayAnswer::dead;
    std::string path = name;
    // An absolute name is the socket's path itself; otherwise "wayland-0" under /run/user/1000
    // becomes /run/user/1000/wayland-0.
    if (name[0] != '/') {
        const char* runtime = nonempty_env("XDG_RUNTIME_DIR");
        if (!runtime) return DisplayAnswer::dead;  // libwayland finds no socket either
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero has to fit as well, so a path exactly as long as sun_path is already
    // too long.
    if (path.size() >= sizeof address.sun_path) return DisplayAnswer::dead;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // No socket could be made in this process, so the compositor was not asked.
    if (fd < 0) return DisplayAnswer::unknown;
    // An accepted connection is proof enough; nothing is sent over it.
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected ? DisplayAnswer::answers : DisplayAnswer::dead;
}

bool box_display_at_hand() {
    return (driver_tried("wayland") && wayland_display_answer() == DisplayAnswer::answers) ||
           (driver_tried("x11") && x11_display_answer() == DisplayAnswer::answers);
}

// A SDL_VIDEO_DRIVER that names no driver of this build leaves none tried.
bool video_cannot_start() {
    // One tried driver other than these two is enough to answer false, before any display is
    // probed: "x11,dummy" does so where dummy is built in.
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (std::strcmp(name, "x11") != 0 && std::strcmp(name, "wayland") != 0 && driver_tried(name)) return false;
    }
    // Compared with dead, not with answers, so that an unknown display leaves video a chance.
    return !(driver_tried("wayland") && wayland_display_answer() != DisplayAnswer::dead) &&
           !(driver_tried("x11") && x11_display_answer() != DisplayAnswer::dead);
}

std::string dead_display_causes(std::string* remedy) {
    std::string causes, names;
    const auto add = [&](const std::string& cause) { causes += (causes.empty() ? "" : "; ") + cause; };
    // Reads the variable without a null check, so it may be called only for one known to be set.
    const auto dead = [&](const char* variable, const char* what) {
        add(std::string(variable) + "=" + SDL_getenv(variable) + " names no " + what + " that answers");
        names += (names.empty() ? "" : " or ") + std::string(variable);
    };
    // The probe also answers dead for an unset variable, which is no cause to report; hence the
    // check that it has a value.
    if (driver_tried("x11") && nonempty_env("DISPLAY") && x11_display_answer() == DisplayAnswer::dead)
        dead("DISPLAY", "X server");
    // A socket name is looked for in XDG_RUNTIME_DIR: without it the name
    // is not at fault.
    bool no_runtime_folder = false;
    if (driver_tried("wayland") && nonempty_env("WAYLAND_DISPLAY") && wayland_display_answer() == DisplayAnswer::dead) {
        const char* name = SDL_getenv("WAYLAND_DISPLAY");
        // The same condition under which the probe gave up before trying a socket.
        no_runtime_folder = name[0] != '/' && !nonempty_env("XDG_RUNTIME_DIR");
        if (no_runtime_folder)
            add(std::string("WAYLAND_DISPLAY=") + name + " is looked for in XDG_RUNTIME_DIR, which is not set");
        else
            dead("WAYLAND_DISPLAY", "Wayland compositor");
    }
    if (remedy) {
        *remedy = names.empty() ? "" : "set " + names + " to one";
        // Joined to the remedy for a dead display, as in "set DISPLAY to one, or set
        // XDG_RUNTIME_DIR to ...".
        if (no_runtime_folder)
            *remedy += (remedy->empty() ? "" : ", or ") +
                       std::string("set XDG_RUNTIME_DIR to the session's runtime folder (/run/user/") +
                       std::to_string(getuid()) + ")";
    }
    return causes;
}

// One known entry in the hint is enough for an empty answer; otherwise the whole hint is returned,
// not a single entry.
std::string unknown_video_driver() {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEO_DRIVER);
    if (!hint || !*hint) return "";
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        if (driver_tried(SDL_GetVideoDriver(i))) return "";
    return hint;
}

std::string video_driver_names() {
    std::string names;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) names += (i ? ", " : "") + std::string(SDL_GetVideoDriver(i));
    return names;
}

VideoStartHelp video_start_help() {
    // Comes first, because with no driver to try the state of the displays does not matter.
    if (const std::string driver = unknown_video_driver(); !driver.empty())
        return {"SDL_VIDEO_DRIVER=" + driver + " names no video driver of this build, which has " +
                    video_driver_names(),
                "unset it (\"unset SDL_VIDEO_DRIVER\" in the terminal) and start again"};
    std::string remedy;
    const std::string causes = dead_display_causes(&remedy);
    if (!causes.empty()) return {causes, "start from a desktop session, or " + remedy};
    // An empty cause tells callers that no reason was found, and video_start_remedy then gives the
    // remedy alone.
    return {"", "start the program from a terminal inside the desktop session"};
}

std::string video_start_remedy() {
    const VideoStartHelp help = video_start_help();
    return help.cause.empty() ? help.remedy : help.cause + ": " + help.remedy;
}
