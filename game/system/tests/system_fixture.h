// The fixture of the system layer's tests: the guest image's data pages and
// the Windows imports faked through their slots, those of the pump and the
// input poll and those under the guest C runtime (its heap's regions, the
// standard output, one file), so that the frame driver runs against the real
// runtime. The heap is observed through the runtime's own heap walk.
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
    // Under the runtime.
    bool refuse_regions = false;         // VirtualAlloc reserves no new region
    std::string out;                     // standard output
    std::vector<uint8_t> file;           // the contents of FILE_NAME
    uint32_t file_pos = 0;
    bool file_open = false;
    bool read_fails = false, seek_fails = false;
};
extern FakeHost fake;

inline constexpr uint32_t MAIN_WINDOW = 0x7D000100;
inline constexpr const char* FILE_NAME = "SCENE.DAT";  // the one file there is
inline constexpr uint32_t TEST_QUEUES = 0x780000;  // hand-built queues
inline constexpr uint32_t WM_CLOSE = 0x10;

class SystemTest : public GuestTest {
  protected:
    void SetUp() override;
    // The runtime's heap: malloc and free, the blocks in use (their
    // addresses, in address order), and whether any segment holds pages.
    uint32_t guest_malloc(uint32_t n);
    void guest_free(uint32_t block);
    std::vector<uint32_t> held();
    bool heap_has_pages();
    // Refuses new heap regions and takes every byte the heap has left.
    void exhaust_heap();
    // As exhaust_heap, but one block for n bytes stays free; answers it.
    uint32_t leave_room_for(uint32_t n);
    // An empty queue of n entries at va, entries right after the header.
    static uint32_t make_queue(uint32_t va, uint32_t capacity);
    // The entries a queue holds, oldest first, as (code, a, b).
    struct Entry {
        uint32_t code, a, b;
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> entries(uint32_t queue);
    // The game's request table at 0x43A26A, in the order of its bodies.
    static void write_request_table();
    // The routing the play set-up leaves: both system queues, a current queue.
    void install_play_routing();
};

