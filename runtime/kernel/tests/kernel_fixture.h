// Tests of the kernel bridges drive them as the guest does: arguments pushed
// on the guest stack, then a call through the import slot from a lifted
// caller. The fixture starts each test with empty kernel tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/guest_fixture.h"

// The lifted function that makes every call_import; ExitProcess names it.
inline constexpr uint32_t TEST_CALLER_VA = 0xE0000100;
// The kernel tests' own scratch area, below the shared one: their expected
// memory layouts and logs name it.
inline constexpr uint32_t SCRATCH = 0x600000;
inline constexpr uint32_t SCRATCH_SIZE = 0x10000;

struct ImportResult {
    uint32_t eax;
    uint32_t last_error;
    bool frame_removed;  // esp back where it was before the arguments
};

// Pushes the arguments (last first), calls through the slot of imp_<name>
// from a lifted caller and answers eax, the last error and whether the
// bridge removed exactly its frame. Runs on the calling host thread.
ImportResult call_import(const char* name, std::initializer_list<uint32_t> args);

class KernelTest : public GuestTest {
  protected:
    void SetUp() override;
};

// The file tests' names for put_guest_string and guest_string.
inline void write_guest_bytes(uint32_t va, const std::string& bytes) { put_guest_string(va, bytes); }
inline std::string read_guest_text(uint32_t va) { return guest_string(va); }
