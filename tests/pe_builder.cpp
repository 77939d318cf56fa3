/*
 * build_pe lays out an in-memory PE32 file: headers, a section table, then each section's raw
 * bytes, filling in a limited set of header fields and leaving the rest zero. game_like_image
 * supplies a ready description to pass to it, and write_temp_file puts the resulting bytes on disc
 * under the test run's temporary root.
 */
#include "tests/pe_builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "tests/test_temp.h"

namespace {

// Copies in the host's byte order, which must be little-endian to match PE. The caller keeps at +
// 2 within the buffer, as nothing here grows it.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

std::vector<uint8_t> build_pe(const PeImage& image) {
    const uint32_t optional_size = 0xE0;
    const uint32_t table = PE_HEADER_OFFSET + 24 + optional_size;
    const uint32_t header_end = table + 40 * static_cast<uint32_t>(image.sections.size());
    // Raw data starts after both the real table and the declared header size, rounded up to 512
    // bytes. Two sections give table = 0x138 and header_end = 0x188, so the default header_size of
    // 0x200 wins and raw is 0x200.
    uint32_t raw = (header_end > image.header_size ? header_end : image.header_size);
    raw = (raw + 0x1FF) & ~0x1FFu;
    std::vector<uint8_t> b(raw, 0);
    b[0] = 'M', b[1] = 'Z';
    put32(b, 0x3C, PE_HEADER_OFFSET);
    std::memcpy(&b[PE_HEADER_OFFSET], "PE\0\0", 4);
    put16(b, PE_HEADER_OFFSET + 4, 0x14C);
    put16(b, PE_HEADER_OFFSET + 6, static_cast<uint16_t>(image.sections.size()));
    put16(b, PE_HEADER_OFFSET + 0x14, optional_size);
    put16(b, PE_HEADER_OFFSET + 0x18, 0x10B);
    put32(b, PE_HEADER_OFFSET + 0x28, image.entry_rva);
    put32(b, PE_HEADER_OFFSET + 0x34, 0x400000);
    put32(b, PE_HEADER_OFFSET + 0x54, image.header_size);
    uint32_t next = raw;
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const PeSection& s = image.sections[i];
        const uint32_t at = table + 40 * static_cast<uint32_t>(i);
        // The remainder keeps the name to four characters, so it fits the eight-byte field with
        // its terminator; sections 0 and 100 share a name.
        std::snprintf(reinterpret_cast<char*>(&b[at]), 8, ".s%u", static_cast<unsigned>(i % 100));
        put32(b, at + 8, s.virtual_size);
        put32(b, at + 12, s.virtual_address);
        put32(b, at + 16, static_cast<uint32_t>(s.data.size()));
        // A section without data gets pointer 0 and adds nothing to the file, whatever its
        // raw_pointer. An explicit pointer is used as given, without alignment.
        const uint32_t pointer = s.data.empty() ? 0 : (s.raw_pointer ? s.raw_pointer : next);
        put32(b, at + 20, pointer);
        if (!s.data.empty()) {
            if (b.size() < pointer + s.data.size()) b.resize(pointer + s.data.size(), 0);
            std::memcpy(&b[pointer], s.data.data(), s.data.size());
            // Follows the furthest end so far, so a section explicitly placed early does not pull
            // later ones back over existing data.
            if (pointer + s.data.size() > next) next = static_cast<uint32_t>(pointer + s.data.size());
        }
    }
    return b;
}

std::string write_temp_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    namespace fs = std::filesystem;
    const fs::path dir = test_temp_root() / "images";
    fs::create_directories(dir);
    const fs::path p = dir / name;
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return p.string();
}

PeImage game_like_image(uint32_t entry_va) {
    PeImage image;
    // The base subtracted here must equal the image base build_pe writes: entry_va 0x401000
    // becomes RVA 0x1000, the start of text.
    image.entry_rva = entry_va - 0x400000;
    PeSection text;
    text.virtual_address = 0x1000;
    text.virtual_size = 0x200;
    text.data.assign(0x200, 0xCC);
    PeSection data;  // reaches past the import slots
    data.virtual_address = 0x9B000;
    data.virtual_size = 0x2000;
    image.sections = {text, data};
    return image;
}
