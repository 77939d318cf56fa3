// The launcher at rest: the program, copied into a temporary folder, shows
// its window on a private Xvfb server and then, with nothing happening,
// uses next to no processor time. Measured as the child's own CPU time (not
// wall time), so a busy machine only makes the figure smaller.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/tests/launcher_fixture.h"

extern char** environ;

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace launcher_test;

// Waits for a state, not for a time: the limits only end a test that would
// otherwise hang.
constexpr auto STATE_LIMIT = std::chrono::seconds(120);
// The span over which the resting launcher is measured, and the share of one
// core it may use in it (it uses well under 2 %; it used 40 to 110 % while
// it drew every frame).
constexpr auto SPAN = std::chrono::seconds(10);
constexpr double MAX_SHARE = 0.10;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& folder,
            const std::string& err, int keep_fd = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Only calls that are safe between fork and exec.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // The test's own fresh folder (or /dev/null); never through a link.
    const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (log >= 0) dup2(log, 2);
    if (keep_fd >= 0) dup2(keep_fd, 3);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

bool exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A private X server on a display it picks; -1 when none can be started.
struct Xvfb {
    pid_t pid = -1;
    int display = -1;
    ~Xvfb() { stop(pid); }
};

void start_xvfb(Xvfb& x, const std::string& folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    x.pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, env, folder,
                  "/dev/null", fds[1]);
    close(fds[1]);
    std::string text;
    const auto limit = std::chrono::steady_clock::now() + STATE_LIMIT;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < limit) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the server ended without a display
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (text.find('\n') != std::string::npos) x.display = std::atoi(text.c_str());
}

// The X library, loaded as SDL loads it; only what finding a mapped window
// by its title takes. XWindowAttributes up to map_state, as Xlib lays it out.
struct WindowAttributes {
    int x, y, width, height, border_width, depth;
    void* visual;
    unsigned long root;
    int c_class, bit_gravity, win_gravity, backing_store;
    unsigned long backing_planes, backing_pixel;
    int save_under;
    unsigned long colormap;
    int map_installed, map_state;
    long rest[8];
};
constexpr int IS_VIEWABLE = 2;

struct XLib {
    void* handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F get(const char* name) {
        return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
    }
    void* (*open_display)(const char*) = get<void* (*)(const char*)>("XOpenDisplay");
    int (*close_display)(void*) = get<int (*)(void*)>("XCloseDisplay");
    unsigned long (*root)(void*) = get<unsigned long (*)(void*)>("XDefaultRootWindow");
    int (*query_tree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) =
        get<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)>("XQueryTree");
    int (*fetch_name)(void*, unsigned long, char**) = get<int (*)(void*, unsigned long, char**)>("XFetchName");
    int (*attributes)(void*, unsigned long, WindowAttributes*) =
        get<int (*)(void*, unsigned long, WindowAttributes*)>("XGetWindowAttributes");
    int (*free)(void*) = get<int (*)(void*)>("XFree");
    using ErrorHandler = int (*)(void*, void*);
    ErrorHandler (*set_error_handler)(ErrorHandler) = get<ErrorHandler (*)(ErrorHandler)>("XSetErrorHandler");
    ~XLib() {
        if (handle) dlclose(handle);
    }
    bool usable() const {
        return open_display && close_display && root && query_tree && fetch_name && attributes && free &&
               set_error_handler;
    }
    // A window that goes away while the tree is read is no reason to end
    // the test program (Xlib's own handler exits).
    void ignore_errors() {
        set_error_handler([](void*, void*) { return 0; });
    }

    bool viewable_window(void* display, unsigned long window, const char* title) {
        char* name = nullptr;
        bool found = false;
        if (fetch_name(display, window, &name) && name) {
            WindowAttributes a{};
            found = std::strcmp(name, title) == 0 && attributes(display, window, &a) && a.map_state == IS_VIEWABLE;
            free(name);
        }
        unsigned long root_window = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!found && query_tree(display, window, &root_window, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) found = viewable_window(display, children[i], title);
            if (children) free(children);
        }
        return found;
    }
};

// utime + stime of a child, in clock ticks.
long long cpu_ticks(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < stat.size()) {
        const size_t end = stat.find(' ', at);
        fields.push_back(stat.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (fields.size() < 13) return -1;
    return std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
}

TEST(LauncherIdle, TheWindowRestsWhenNothingHappens) {
    const std::string f = fresh_folder("idle");
    XLib x11;
    if (!x11.usable()) GTEST_SKIP() << "no X library to see the window with";
    x11.ignore_errors();
    Xvfb server;
    start_xvfb(server, f);
    if (server.display < 0) GTEST_SKIP() << "no X server could be started (Xvfb)";
    const std::string display = ":" + std::to_string(server.display);

    const std::string exe = copy_program(f);
    // A settings file that cannot be used: its line says what the window
    // makes of it (a save moves it aside), not what --play does.
    write_text(f + "morvane.ini", "\x01 not text");
    // No driver named and no XDG_RUNTIME_DIR, as under xvfb-run: the window
    // still comes up on the X server, and nothing untagged is printed.
    // The X11 GL driver keeps allocations past exit: in a sanitizer build
    // memory errors are still checked, leaks are not.
    std::vector<std::string> env = {"DISPLAY=" + display, "SDL_AUDIO_DRIVER=dummy", "TS_HEADLESS=1"};
    std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; ++e) {
        const std::string pair = *e;
        const std::string name = pair.substr(0, pair.find('='));
        if (name == "ASAN_OPTIONS") {
            sanitizer = pair + ":detect_leaks=0";
            continue;
        }
        if (name.rfind("TS_", 0) == 0 || name.rfind("SDL_", 0) == 0 || name == "DISPLAY" ||
            name == "WAYLAND_DISPLAY" || name == "XDG_RUNTIME_DIR")
            continue;
        env.push_back(pair);
    }
    env.push_back(sanitizer);
    const std::string err = f + "stderr.txt";
    pid_t child = spawn({exe}, env, f, err);
    ASSERT_GT(child, 0);

    void* connection = nullptr;
    bool up = false;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + STATE_LIMIT;
    while (!up && std::chrono::steady_clock::now() < limit) {
        if (exited(child, &status)) {
            child = -1;
            break;
        }
        if (!connection) connection = x11.open_display(display.c_str());
        up = connection && x11.viewable_window(connection, x11.root(connection), "Morvane");
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (connection) x11.close_display(connection);
    if (!up) stop(child);
    ASSERT_TRUE(up) << "the launcher window did not come up:\n" << read_text(err);

    const long long t0 = cpu_ticks(child);
    std::this_thread::sleep_for(SPAN);
    const long long t1 = cpu_ticks(child);
    ASSERT_GE(t0, 0);
    ASSERT_GE(t1, t0);
    const double seconds = static_cast<double>(t1 - t0) / static_cast<double>(sysconf(_SC_CLK_TCK));
    const double span = std::chrono::duration<double>(SPAN).count();
    EXPECT_LT(seconds, MAX_SHARE * span) << "CPU seconds in " << span << " s at rest";

    // At rest it still hears: a quit request ends it at once and cleanly.
    kill(child, SIGTERM);
    bool ended = false;
    const auto quit_limit = std::chrono::steady_clock::now() + STATE_LIMIT;
    while (!(ended = exited(child, &status)) && std::chrono::steady_clock::now() < quit_limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!ended) stop(child);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string said = read_text(err);
    EXPECT_EQ(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
    EXPECT_NE(said.find("[settings] " + f + "morvane.ini: not text; the defaults are used and the file is kept until "
                        "the first save (a disc chosen, or Play) moves it aside"),
              std::string::npos)
        << said;
    EXPECT_EQ(read_text(f + "morvane.ini"), "\x01 not text");
}

}  // namespace
}  // namespace launcher
