// The fixture of the top level's tests: the game image's pages, every import
// on its real bridge except the message box, the process exit and the
// standard output (recorded), the guest tables that the top level reads
// (system requests, play events, display modes) planted as the image holds
// them, and a read root of files a test writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "tests/guest_fixture.h"

struct AppFake {
    std::vector<std::string> boxes;  // MessageBoxA texts
    std::vector<uint32_t> exits;     // ExitProcess statuses
    std::string out;                 // standard output
    bool refuse_regions = false;     // VirtualAlloc reserves no new region
};
extern AppFake app_fake;

// Test data lives in the scratch megabyte.
inline constexpr uint32_t TEXTS = TEST_SCRATCH;             // planted texts
inline constexpr uint32_t NAMES = TEST_SCRATCH + 0x10000;   // guest names a test passes
inline constexpr uint32_t BUFFER = TEST_SCRATCH + 0x20000;  // read buffers
inline constexpr uint32_t QUEUE = TEST_SCRATCH + 0x80000;   // a hand-built play queue

class AppTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A file in the read root (made on first use); its guest-visible name is
    // the name itself.
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
    void use_read_root();
    // The play queue: an empty EventQueue of 50 entries at QUEUE, installed
    // as play_event_queue; post adds one entry as post_event does.
    void make_play_queue();
    void post(uint8_t code, uint32_t a = 0, uint32_t b = 0);
    uint32_t queued() const { return read_u32(QUEUE + QUEUE_COUNT); }
    // The heap cannot grow any more and has nothing left.
    void exhaust_heap();
    uint32_t guest_malloc(uint32_t n) { return call_lifted(CRT_MALLOC_VA, {.eax = n}).eax; }

    static constexpr uint32_t CRT_MALLOC_VA = 0x4602D5;
    std::filesystem::path root;
};

// The game's request table at 0x43A26A and play event table at 0x416D77,
// in the order of their bodies; the display modes of a test.
void plant_request_table();
void plant_play_event_table();
void plant_display_modes(const std::vector<std::pair<uint32_t, uint32_t>>& modes);
