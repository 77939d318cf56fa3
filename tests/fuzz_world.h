// The world of a fuzz target over the lifted game's file readers: the game
// image's pages committed, the runtime's stream table, files under a
// private read root and sandbox (through the real file bridges), the
// process exit and message box recorded instead of taken. A watch compares
// guest memory outside a reader's own areas byte for byte.
// No test framework: a failed check aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz_guest.h"

// The image, its data and bss, as the loader leaves them (zero here).
inline constexpr uint32_t FW_IMAGE = 0x400000, FW_IMAGE_END = 0x680000;
// A guest area of the targets' own (above the VirtualAlloc window).
inline constexpr uint32_t FW_HEAP = 0x1A000000, FW_HEAP_SIZE = 0x100000;

// Once per process: fuzz_guest_init, the folders and the file roots.
void fuzz_world_init();
// Before each input: fuzz_guest_reset, the pages, the imports, no files.
void fuzz_world_reset();
// A file of the read root (relative guest path, '\\' or '/' separated).
void fuzz_world_file(const std::string& guest_path, const uint8_t* bytes, size_t n);
inline void fuzz_world_file(const std::string& guest_path, const std::vector<uint8_t>& bytes) {
    fuzz_world_file(guest_path, bytes.data(), bytes.size());
}
// ExitProcess calls and message boxes since the reset.
uint32_t fuzz_world_exits();
uint32_t fuzz_world_boxes();
// Writes s with its terminator.
void fuzz_put_string(uint32_t va, const std::string& s);
// Calls a register-convention lifted function; false unless it came back
// with esp balanced (pop_bytes stack bytes removed) and the registers in
// `kept` (SAVE_* bits) unchanged.
bool fuzz_call(void (*fn)(), uint32_t kept, uint32_t pop_bytes = 0);

// Guest memory that must not change but in the spans a reader owns.
class FuzzWatch {
  public:
    FuzzWatch() = default;
    FuzzWatch(const FuzzWatch&) = delete;
    FuzzWatch& operator=(const FuzzWatch&) = delete;
    ~FuzzWatch();
    void area(uint32_t va, uint32_t n);      // compared
    void owned(uint32_t begin, uint32_t end);  // may change
    void snapshot();
    // Aborts with the first changed address outside the owned spans.
    void check(const char* what) const;

  private:
    struct Area {
        uint32_t va, n;
        std::vector<uint8_t> bytes;
    };
    std::vector<Area> areas_;
    std::vector<std::pair<uint32_t, uint32_t>> owned_;
};
