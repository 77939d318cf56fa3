// The fixture of the system layer's tests: the guest image's data pages, the
// Windows imports the pump and the input poll reach faked through their
// slots, and stand-ins for the guest C runtime while its unit is not in
// this build. A stand-in is registered only at an address the lifted table
// has no row for, so it never collides with the runtime's own functions.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/system/system_globals.h"
#include "tests/guest_fixture.h"

struct FakeMessageBox {
    uint32_t hwnd;
    std::string text, caption;
    uint32_t type;
};

struct HeapWalkEntry {
    uint32_t size;
    uint32_t free_flag;
};

// What the fakes answer and what they saw.
struct FakeHost {
    std::deque<uint32_t> messages;       // message numbers PeekMessageA hands out
    std::vector<uint32_t> dispatched;    // messages given to DispatchMessageA
    uint32_t translated = 0;
    uint32_t focus = 0;
    uint32_t keys[256] = {};             // GetAsyncKeyState results
    uint32_t key_queries = 0;
    uint64_t counter = 0;                // QueryPerformanceCounter
    uint32_t now_ms = 0;                 // timeGetTime
    std::vector<FakeMessageBox> boxes;
    std::vector<uint32_t> exits;         // ExitProcess statuses
    // Runtime stand-ins.
    uint32_t heap_next = 0;
    int malloc_fail_at = -1;             // index of the malloc call that answers 0
    int malloc_calls = 0;
    std::vector<uint32_t> freed;
    std::vector<uint32_t> printed;       // format addresses
    uint32_t heapmin_calls = 0;
    std::vector<HeapWalkEntry> heap;
    uint32_t file_result = 0;            // open, read, lseek and close answer this
};
extern FakeHost fake;

inline constexpr uint32_t MAIN_WINDOW = 0x7D000100;
inline constexpr uint32_t TEST_HEAP = 0x700000;
inline constexpr uint32_t TEST_QUEUES = 0x780000;  // hand-built queues
inline constexpr uint32_t WM_CLOSE = 0x10;

class SystemTest : public GuestTest {
  protected:
    void SetUp() override;
    // True while the runtime routines here are this fixture's stand-ins
    // (before the runtime's unit is merged). Tests that need a stand-in's
    // control (a failing malloc, an exit that comes back) skip otherwise.
    static bool runtime_stand_ins();
    // An empty queue of n entries at va, entries right after the header.
    static uint32_t make_queue(uint32_t va, uint32_t capacity);
    // The entries a queue holds, oldest first, as (code, a, b).
    struct Entry {
        uint32_t code, a, b;
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> entries(uint32_t queue);
    static void write_text(uint32_t va, const char* text);
    // The game's request table at 0x43A26A, in the order of its bodies.
    static void write_request_table();
    // The routing the play set-up leaves: both system queues, a current queue.
    void install_play_routing();
};

#define NEEDS_RUNTIME_STAND_INS() \
    if (!runtime_stand_ins()) GTEST_SKIP() << "runs against this fixture's runtime stand-ins"
