/*
 * Swaps the Windows imports named in a table for fakes that log the call, choose an answer and
 * return it to the lifted caller. One template instance per table row gives each import its own
 * plain function, and all of them share the global win. SetUp clears win before it installs them,
 * so a test must queue answers or replace effects after that. The remaining methods queue answers
 * and read the log back.
 */
#include "game/platform/tests/platform_fixture.h"

#include <cstring>

#include "runtime/cpu/bridges.h"

WinFakes win;

namespace {

struct Faked {
    const char* name;
    // Words read from the guest's arguments for the log, and the same count given to
    // bridge_return.
    uint32_t args;
    uint32_t result;  // the default answer
};
constexpr Faked FAKED[] = {
    {"LoadIconA", 2, 0x7D000200},
    {"LoadCursorA", 2, 0x7D000300},
    {"GetStockObject", 1, 0x7E400004},
    {"RegisterClassA", 1, 0xC001},
    {"AdjustWindowRectEx", 4, 1},
    {"CreateWindowExA", 12, MAIN_WINDOW},
    {"GetSystemMetrics", 1, 0},
    {"ShowWindow", 2, 0},
    {"UpdateWindow", 1, 1},
    {"ShowCursor", 1, 0xFFFFFFFF},
    {"DefWindowProcA", 4, 0},
    {"PostQuitMessage", 1, 0},
    {"CreateFileMappingA", 6, 0x1234},
    {"CreateCompatibleDC", 1, FAKE_MEMORY_DC},
    {"CreateDIBSection", 6, FAKE_DIB},
    {"DeleteObject", 1, 1},
    {"DeleteDC", 1, 1},
    {"SelectObject", 2, FAKE_FIRST_OBJECT},
    {"SetBkMode", 2, 2},
    {"StretchBlt", 11, 1},
    {"GetClientRect", 2, 1},
    {"GetDC", 1, FAKE_WINDOW_DC},
    {"ReleaseDC", 2, 1},
    {"MessageBeep", 1, 1},
    {"mciSendCommandA", 4, 0},
    {"mciGetErrorStringA", 3, 0},
    {"joyGetNumDevs", 0, 16},
    {"joyGetDevCapsA", 3, 165},
    {"joyGetPosEx", 2, 167},
    {"DirectDrawCreate", 3, 0x80004005},
};
constexpr uint32_t FAKED_COUNT = sizeof FAKED / sizeof FAKED[0];

// The sources rank respond, then queued answers, then win.defaults, then the table. With {0}
// queued for CreateDIBSection, the first call gets 0 and the second FAKE_DIB.
template <uint32_t I>
void recording_fake() {
    const Faked& d = FAKED[I];
    WinCall call{d.name, {}};
    for (uint32_t i = 0; i < d.args; ++i) call.args.push_back(bridge_arg(i));
    uint32_t result = win.defaults.count(d.name) ? win.defaults[d.name] : d.result;
    auto& queued = win.answers[d.name];
    if (!queued.empty()) {
        result = queued.front();
        queued.pop_front();
    }
    // A queued answer has already been taken by now, even when respond overrides it.
    if (auto it = win.respond.find(d.name); it != win.respond.end()) result = it->second(call.args);
    win.calls.push_back(call);
    if (auto it = win.effects.find(d.name); it != win.effects.end()) it->second(call.args, result);
    bridge_return(result, d.args);
}

template <uint32_t... I>
void install(std::integer_sequence<uint32_t, I...>) {
    (fake_import(FAKED[I].name, &recording_fake<I>), ...);
}

}  // namespace

void PlatformTest::SetUp() {
    SystemTest::SetUp();
    // Effects set by an earlier test may hold references to its dead locals, so they must go.
    win = WinFakes{};
    install(std::make_integer_sequence<uint32_t, FAKED_COUNT>{});
    // What the Windows functions write.
    win.effects["CreateDIBSection"] = [](const std::vector<uint32_t>& a, uint32_t result) {
        // A refused section writes a null pixel pointer.
        if (a[3]) write_u32(a[3], result ? win.next_bits : 0);
    };
    win.effects["GetClientRect"] = [](const std::vector<uint32_t>& a, uint32_t result) {
        if (!result) return;
        write_u32(a[1] + 0, 0);
        write_u32(a[1] + 4, 0);
        write_u32(a[1] + 8, static_cast<uint32_t>(win.client_w));
        write_u32(a[1] + 12, static_cast<uint32_t>(win.client_h));
    };
    win.effects["mciGetErrorStringA"] = [](const std::vector<uint32_t>& a, uint32_t result) {
        if (result) put_guest_string(a[1], "MCI error " + std::to_string(a[0]));
    };
}

std::vector<WinCall> PlatformTest::calls_of(const std::string& name) {
    std::vector<WinCall> out;
    for (const WinCall& c : win.calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::vector<std::string> PlatformTest::call_names() {
    std::vector<std::string> out;
    for (const WinCall& c : win.calls) out.push_back(c.name);
    return out;
}

// Appends to the queue; each call of the import takes one.
void PlatformTest::answer(const std::string& name, std::initializer_list<uint32_t> results) {
    for (uint32_t r : results) win.answers[name].push_back(r);
}
