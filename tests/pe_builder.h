// Builds small synthetic PE images for the loader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
    uint32_t virtual_address = 0;
    uint32_t virtual_size = 0;
    std::vector<uint8_t> data;     // raw data in the file (SizeOfRawData)
    uint32_t raw_pointer = 0;      // 0: placed after the previous section
};

struct PeImage {
    uint32_t entry_rva = 0;
    uint32_t header_size = 0x200;  // SizeOfHeaders
    std::vector<PeSection> sections;
};

// File offsets the builder uses.
inline constexpr uint32_t PE_HEADER_OFFSET = 0x40;  // e_lfanew

std::vector<uint8_t> build_pe(const PeImage& image);
// Writes bytes to a new file in the test's temporary folder; answers its path.
std::string write_temp_file(const std::string& name, const std::vector<uint8_t>& bytes);
// An image whose bss reaches the import slots, so the loader writes them,
// with its entry point at entry_va.
PeImage game_like_image(uint32_t entry_va);
