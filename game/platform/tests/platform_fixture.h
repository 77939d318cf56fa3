// The fixture of the platform layer's tests: the system layer's (the image
// pages, the heap, a recording MessageBoxA) with the window, GDI, MCI and
// joystick imports replaced by one recording fake each. Every fake logs its
// name and arguments in call order and answers a queued result, else its
// default; a few also write what their Windows function writes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/platform/platform.h"
#include "game/system/tests/system_fixture.h"

struct WinCall {
    std::string name;
    std::vector<uint32_t> args;
};

struct WinFakes {
    std::vector<WinCall> calls;
    std::map<std::string, std::deque<uint32_t>> answers;  // taken first
    std::map<std::string, uint32_t> defaults;
    // Answers worked out from the arguments (a device model); over both.
    std::map<std::string, std::function<uint32_t(const std::vector<uint32_t>&)>> respond;
    // Run after the answer is chosen, with the arguments and the answer.
    std::map<std::string, std::function<void(const std::vector<uint32_t>&, uint32_t)>> effects;
    uint32_t next_bits = 0x00710000;  // pixels CreateDIBSection hands out (in the scratch area)
    int32_t client_w = 640, client_h = 480;
};
extern WinFakes win;

inline constexpr uint32_t FAKE_DIB = 0x7E200000;
inline constexpr uint32_t FAKE_MEMORY_DC = 0x7E100000;
inline constexpr uint32_t FAKE_WINDOW_DC = 0x7E800000;
inline constexpr uint32_t FAKE_FIRST_OBJECT = 0x7E3FFFFF;

class PlatformTest : public SystemTest {
  protected:
    void SetUp() override;
    // The calls of one import, in order; and the names of all calls.
    static std::vector<WinCall> calls_of(const std::string& name);
    static std::vector<std::string> call_names();
    static void answer(const std::string& name, std::initializer_list<uint32_t> results);
};
