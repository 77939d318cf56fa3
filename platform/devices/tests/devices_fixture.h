// A fixture for the window, input and GDI modules: a fresh arena (from the
// guest fixture), SDL's offscreen video driver (or the X server when the
// Xvfb run asks for it), the software path, quiet message boxes, a scratch
// folder as the current directory, and a test window procedure in the
// lifted table.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/cpu/dispatch.h"
#include "tests/guest_fixture.h"

// Guest memory the tests write their records into: the shared scratch area.
inline constexpr uint32_t TEST_DATA = TEST_SCRATCH;
inline constexpr uint32_t TEST_WNDPROC = 0xE0000100;

struct SeenMessage {
    uint32_t hwnd, msg, wParam, lParam;
};

// What the test window procedure saw, and what it answers to WM_CREATE.
struct TestWindowProc {
    std::vector<SeenMessage> seen;
    uint32_t create_result = 0;
    uint32_t quit_code = 7;
};
TestWindowProc& test_wnd_proc();

class DevicesTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a bridge with its stdcall arguments and answers eax; checks that
    // it removed exactly its frame.
    uint32_t call_bridge(LiftedFn bridge, std::initializer_list<uint32_t> args);
    // RegisterClassA with the test procedure, then CreateWindowExA.
    uint32_t open_window(int32_t width = 641, int32_t height = 481, uint32_t style = 0);
    // All files in the scratch folder whose names start with prefix, sorted.
    std::vector<std::string> files_starting(const std::string& prefix);

    std::filesystem::path dir;
    std::filesystem::path previous_dir;
};

// Every module of the folder back to its start.
void reset_devices();
