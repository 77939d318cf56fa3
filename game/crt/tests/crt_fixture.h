// Tests of the guest runtime: the guest fixture plus the runtime's guest
// data (stream table, digit table) and fake bridges in the import slots:
// guest virtual memory over the arena, a small in-memory file system with
// captured standard output, and the few kernel32 calls the runtime makes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/crt/crt.h"
#include "tests/guest_fixture.h"

struct FakeWorld {
    // Guest virtual memory.
    uint32_t vm_next = 0x1000000;
    uint32_t vm_rows = 0;
    uint32_t vm_row_limit = 4096;
    uint32_t vm_end = 0x19000000;
    uint32_t vm_commit_calls = 0, vm_decommit_calls = 0, vm_release_calls = 0;
    std::vector<std::pair<uint32_t, uint32_t>> regions;  // base, size
    // Files.
    std::map<std::string, std::vector<uint8_t>> files;
    struct Open {
        std::string name;
        uint32_t pos = 0;
        bool in_use = false;
    };
    Open open[16];
    uint32_t create_calls = 0, close_calls = 0, read_calls = 0;
    std::string out, err;    // standard output and error
    std::string console_in;  // keys for ReadConsoleInputA
    // Directory search: names with attributes.
    std::vector<std::pair<std::string, uint32_t>> dir;
    uint32_t find_pos = 0, find_closes = 0;
    // Kernel32.
    int exit_code = -1;
    uint32_t exit_calls = 0;
    std::string current_dir;
    uint32_t slept = 0;
};
extern FakeWorld fake;

inline constexpr uint32_t FAKE_FILE_BASE = 0x5000;
inline constexpr uint32_t FAKE_STDIN = 0x7000, FAKE_STDOUT = 0x7001, FAKE_STDERR = 0x7002;
inline constexpr uint32_t FAKE_FIND = 0x6000;

class CrtTest : public GuestTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A register call that checks every register it must keep: all but eax
    // and the ones in `changed` (CHANGES_EDX, ...).
    GuestCall call_keeping(uint32_t va, GuestCall c, uint32_t changed);
    // A cdecl call with stack words; esp must come back where it was.
    uint32_t call_cdecl(uint32_t va, std::vector<uint32_t> words);
};
