// Test fixtures for the disc reader: temporary folders, files, a small
// ISO 9660 writer and raw 2352-byte MODE1 sectors.
#pragma once

#include "platform/files/disc_image.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace disc_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// A file of `size` bytes that takes no disk space.
void make_sparse_file(const std::string& path, uint64_t size);
void make_dirs(const std::string& path);
// Deterministic bytes that differ from sector to sector.
std::string pattern_bytes(size_t size, uint32_t seed);

struct IsoNode {
    std::string name;  // identifier as recorded ("FILE.TXT;1"); "" for the root
    bool is_dir = false;
    std::string data;
    std::vector<IsoNode> children;
};

IsoNode iso_file(const std::string& name, const std::string& data);
IsoNode iso_dir(const std::string& name, std::vector<IsoNode> children);

struct IsoOptions {
    bool supplementary_first = false;  // a type 2 descriptor before the primary one
};

struct IsoImage {
    std::vector<uint8_t> bytes;               // 2048-byte sectors
    std::map<std::string, size_t> records;    // "DIR/FILE.TXT;1" -> byte offset of its directory record
    std::map<std::string, uint32_t> extents;  // same keys; "" is the root
    size_t primary_offset = 0;                // byte offset of the primary volume descriptor

    void put_u32_both(size_t offset, uint32_t value);  // little-endian, then big-endian
    void put_u16_both(size_t offset, uint16_t value);
    uint32_t sector_count() const { return static_cast<uint32_t>(bytes.size() / 2048); }
    // Appends zero sectors and returns the first one's number.
    uint32_t append_sectors(uint32_t count);
    void set_volume_sectors(uint32_t count);
};

IsoImage build_iso(const IsoNode& root, const IsoOptions& options = {});

// Each 2048-byte sector wrapped as a MODE1 raw sector: sync, header, user
// data, then 288 filler bytes of 0xEE (so a reader that leaks them shows).
std::vector<uint8_t> raw_sectors(const std::vector<uint8_t>& iso);

struct ImageCloser {
    void operator()(DiscImage* image) const { disc_image_close(image); }
};
using ImagePtr = std::unique_ptr<DiscImage, ImageCloser>;

// Opens `path`; on failure the image is null and `error` holds the message.
ImagePtr open_image(const std::string& path, std::string* error = nullptr);
// The message of a failing open ("" when the open succeeds).
std::string open_error(const std::string& path);
// The whole content of a disc file through disc_file_read; "<missing>" when
// the lookup or the open fails, "<read error>" when a read fails.
std::string read_disc_file(const DiscImage* image, const std::string& path);
// Writes the ISO's sectors raw into `bin` and a one-track MODE1/2352 sheet
// naming it into `cue`.
void write_raw_cue(const std::vector<uint8_t>& iso, const std::string& cue, const std::string& bin);

}  // namespace disc_test
