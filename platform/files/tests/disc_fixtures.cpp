/*
 * Builds the inputs for the disc tests and wraps the reader's calls for them. A tree made with
 * iso_dir and iso_file goes through build_iso, which lays it out as 2048-byte sectors in memory
 * and notes where each record and extent landed, so a test can patch bytes before saving them. The
 * result is written as it is with write_file, or as raw sectors with a cue sheet by write_raw_cue.
 * Failed file writes throw, while read_disc_file reports failures as marker strings that a
 * comparison will show.
 */
#include "platform/files/tests/disc_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace disc_test {

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the root.
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/disc-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    // The error_code overload reports failures without throwing, as an exception leaving a
    // destructor would end the program. remove_all deletes symbolic links themselves and does not
    // follow them, so a link loop in the tree does no harm.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since writing to a stream in a failed state leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

void make_sparse_file(const std::string& path, uint64_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate sets the length without writing data, and the gap reads back as zeros.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        throw std::runtime_error("cannot make " + path);
    }
    close(fd);
}

void make_dirs(const std::string& path)
{
    // Creates missing parents as well, accepts folders that already exist and throws on failure.
    std::filesystem::create_directories(path);
}

// The same seed gives the same bytes, and a shorter result is a prefix of a longer one.
std::string pattern_bytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte because the low bits of this kind of generator repeat quickly: the
        // lowest byte has a period of 256, which would make all 2048-byte sectors equal.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

IsoNode iso_file(const std::string& name, const std::string& data)
{
    IsoNode node;
    node.name = name;
    node.data = data;
    return node;
}

IsoNode iso_dir(const std::string& name, std::vector<IsoNode> children)
{
    IsoNode node;
    node.name = name;
    node.is_dir = true;
    node.children = std::move(children);
    return node;
}

// Fills 8 bytes, mirrored around the middle: 0x01020304 becomes 04 03 02 01 01 02 03 04.
void IsoImage::put_u32_both(size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = uint8_t(value >> (8 * i));
        bytes[offset + 7 - i] = uint8_t(value >> (8 * i));
    }
}

// The 4-byte form: 2048 (0x0800) becomes 00 08 08 00.
void IsoImage::put_u16_both(size_t offset, uint16_t value)
{
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
    bytes[offset + 2] = uint8_t(value >> 8);
    bytes[offset + 3] = uint8_t(value);
}

uint32_t IsoImage::append_sectors(uint32_t count)
{
    // Read before the resize, so it is the number of the first new sector. The count in the
    // primary descriptor stays unchanged until set_volume_sectors is called.
    uint32_t first = sector_count();
    bytes.resize(bytes.size() + size_t(count) * 2048, 0);
    return first;
}

void IsoImage::set_volume_sectors(uint32_t count)
{
    // Needs primary_offset, which build_iso sets before it calls this.
    put_u32_both(primary_offset + 80, count);
}

namespace {

constexpr size_t SECTOR = 2048;

// 33 fixed bytes plus the name, padded to an even length: a 1-byte name gives 34, a 10-byte name
// 44.
size_t record_length(size_t name_length)
{
    return 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
}

// One directory during layout. node points into the caller's tree, and parent is an index into the
// list, not a pointer, because the list grows while it is filled; -1 marks the root.
struct Layout {
    const IsoNode* node;
    std::string key;
    uint32_t extent = 0;
    uint32_t size = 0;
    int parent = -1;
};

// Bytes a directory needs: "." and ".." and one record a child, never
// crossing a sector.
uint32_t directory_bytes(const IsoNode& dir)
{
    size_t sectors = 1;
    size_t used = 0;
    // Has to break sectors exactly as place in build_iso does, or the records would not fit the
    // space reserved here.
    auto place = [&](size_t length) {
        if (used + length > SECTOR) {
            ++sectors;
            used = 0;
        }
        used += length;
    };
    place(34);
    place(34);
    for (const IsoNode& child : dir.children) {
        place(record_length(child.name.size()));
    }
    return static_cast<uint32_t>(sectors * SECTOR);
}

void write_record(std::vector<uint8_t>& bytes, size_t at, uint32_t extent, uint32_t size, bool is_dir,
    const std::string& name)
{
    size_t length = record_length(name.size());
    uint8_t* r = bytes.data() + at;
    memset(r, 0, length);
    // The length is a single byte, so names can have at most 221 characters.
    r[0] = uint8_t(length);
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored little-endian and then big-endian, as in put_u32_both.
        r[2 + i] = r[9 - i] = uint8_t(extent >> (8 * i));
        r[10 + i] = r[17 - i] = uint8_t(size >> (8 * i));
    }
    r[18] = 99;  // 1999-01-01
    r[19] = 1;
    r[20] = 1;
    r[25] = is_dir ? 0x02 : 0x00;
    // Bytes 28 to 31 are a 16-bit 1 in both byte orders: 01 00 00 01.
    r[28] = 1;
    r[31] = 1;
    r[32] = uint8_t(name.size());
    memcpy(r + 33, name.data(), name.size());
}

// Type 1 is the primary descriptor, 2 a supplementary one and 255 ends the set. Other bytes are
// left as they are, zero in a new image.
void write_descriptor(std::vector<uint8_t>& bytes, size_t at, uint8_t type)
{
    bytes[at] = type;
    memcpy(bytes.data() + at + 1, "CD001", 5);
    bytes[at + 6] = 1;
}

}  // namespace

// Works in passes: list the directories, give them sectors, give the files sectors, then write.
// Records hold the extents of their children, so the places must be known before any record is
// written.
IsoImage build_iso(const IsoNode& root, const IsoOptions& options)
{
    // Directories first, breadth first, then the files' data.
    std::vector<Layout> dirs;
    dirs.push_back(Layout{&root, "", 0, 0, -1});
    // Goes by index because push_back may move the elements. The inner loop is unaffected, as the
    // children belong to the caller's tree.
    for (size_t i = 0; i < dirs.size(); ++i) {
        for (const IsoNode& child : dirs[i].node->children) {
            if (child.is_dir) {
                std::string key = dirs[i].key.empty() ? child.name : dirs[i].key + "/" + child.name;
                dirs.push_back(Layout{&child, key, 0, 0, static_cast<int>(i)});
            }
        }
    }
    uint32_t descriptors = options.supplementary_first ? 3 : 2;
    // The descriptors start at sector 16, so the first directory lands at 18, or at 19 with a
    // supplementary descriptor.
    uint32_t next = 16 + descriptors;
    for (Layout& dir : dirs) {
        dir.size = directory_bytes(*dir.node);
        dir.extent = next;
        next += dir.size / SECTOR;
    }
    // Keyed by node address, since the same name may occur in several directories.
    std::map<const IsoNode*, uint32_t> file_extents;
    for (const Layout& dir : dirs) {
        for (const IsoNode& child : dir.node->children) {
            if (!child.is_dir) {
                file_extents[&child] = next;
                // Rounds up: 2048 bytes take 1 sector and 2049 take 2. An empty file takes none
                // and shares its extent number with whatever follows.
                next += static_cast<uint32_t>((child.data.size() + SECTOR - 1) / SECTOR);
            }
        }
    }
    IsoImage image;
    image.bytes.assign(size_t(next) * SECTOR, 0);
    std::map<const IsoNode*, size_t> dir_index;
    for (size_t i = 0; i < dirs.size(); ++i) {
        dir_index[dirs[i].node] = i;
    }
    for (const Layout& dir : dirs) {
        image.extents[dir.key] = dir.extent;
        size_t base = size_t(dir.extent) * SECTOR;
        size_t used = 0;
        auto place = [&](size_t length) {
            // A record that would cross a sector end moves to the next sector: at used 2030 a
            // 44-byte record goes to 2048. The gap stays zero, and a zero length byte marks the
            // end of a sector's records.
            if (used + length > SECTOR * ((used / SECTOR) + 1)) {
                used = (used / SECTOR + 1) * SECTOR;
            }
            size_t at = base + used;
            used += length;
            return at;
        };
        // The root is its own parent, so its ".." record points back to itself.
        const Layout& parent = dir.parent >= 0 ? dirs[size_t(dir.parent)] : dir;
        // "." and ".." are recorded as the single bytes 0 and 1; the count constructor is needed
        // because a "\0" literal would give an empty string.
        write_record(image.bytes, place(34), dir.extent, dir.size, true, std::string(1, '\0'));
        write_record(image.bytes, place(34), parent.extent, parent.size, true, std::string(1, '\1'));
        for (const IsoNode& child : dir.node->children) {
            size_t at = place(record_length(child.name.size()));
            std::string key = dir.key.empty() ? child.name : dir.key + "/" + child.name;
            image.records[key] = at;
            if (child.is_dir) {
                const Layout& sub = dirs[dir_index[&child]];
                write_record(image.bytes, at, sub.extent, sub.size, true, child.name);
            } else {
                uint32_t extent = file_extents[&child];
                image.extents[key] = extent;
                write_record(image.bytes, at, extent, static_cast<uint32_t>(child.data.size()), false, child.name);
                memcpy(image.bytes.data() + size_t(extent) * SECTOR, child.data.data(), child.data.size());
            }
        }
    }
    size_t at = 16 * SECTOR;
    if (options.supplementary_first) {
        write_descriptor(image.bytes, at, 2);
        at += SECTOR;
    }
    image.primary_offset = at;
    write_descriptor(image.bytes, at, 1);
    memcpy(image.bytes.data() + at + 40, "TESTDISC", 8);
    image.set_volume_sectors(next);
    image.put_u16_both(at + 120, 1);
    image.put_u16_both(at + 124, 1);
    image.put_u16_both(at + 128, 2048);
    // The descriptor carries its own copy of the root's record, from which a reader enters the
    // tree.
    write_record(image.bytes, at + 156, dirs[0].extent, dirs[0].size, true, std::string(1, '\0'));
    image.bytes[at + 881] = 1;
    write_descriptor(image.bytes, at + SECTOR, 255);
    return image;
}

// Wraps whole sectors only; a partial one at the end of the input is dropped.
std::vector<uint8_t> raw_sectors(const std::vector<uint8_t>& iso)
{
    size_t count = iso.size() / SECTOR;
    std::vector<uint8_t> raw(count * 2352, 0xEE);
    auto bcd = [](unsigned v) { return uint8_t(((v / 10) << 4) | (v % 10)); };
    for (size_t i = 0; i < count; ++i) {
        uint8_t* s = raw.data() + i * 2352;
        s[0] = 0;
        memset(s + 1, 0xFF, 10);
        s[11] = 0;
        // Header addresses run 150 frames ahead of the sector number, at 75 frames a second, so
        // sector 0 is stamped 00:02:00 in BCD.
        unsigned lba = static_cast<unsigned>(i) + 150;
        s[12] = bcd(lba / 4500);
        s[13] = bcd((lba / 75) % 60);
        s[14] = bcd(lba % 75);
        s[15] = 1;
        memcpy(s + 16, iso.data() + i * SECTOR, SECTOR);
    }
    return raw;
}

ImagePtr open_image(const std::string& path, std::string* error)
{
    char message[512] = {};
    ImagePtr image(disc_image_open(path.c_str(), message, sizeof message));
    if (error != nullptr) {
        *error = message;
    }
    return image;
}

std::string open_error(const std::string& path)
{
    std::string error;
    ImagePtr image = open_image(path, &error);
    // A successfully opened image is closed again on return.
    return image ? std::string() : error;
}

std::string read_disc_file(const DiscImage* image, const std::string& path)
{
    DiscEntryInfo info{};
    if (!disc_image_lookup(image, path.c_str(), &info)) {
        return "<missing>";
    }
    DiscFile* file = disc_file_open(image, &info);
    if (file == nullptr) {
        return "<missing>";
    }
    std::string content(info.size, '\0');
    // An empty file skips the read and counts as 0 bytes read, which matches its size.
    int64_t got = content.empty() ? 0 : disc_file_read(file, 0, content.data(), content.size());
    // Closed before the check so that both return paths release the file. A short read counts as
    // an error too.
    disc_file_close(file);
    if (got != static_cast<int64_t>(content.size())) {
        return "<read error>";
    }
    return content;
}

void write_raw_cue(const std::vector<uint8_t>& iso, const std::string& cue, const std::string& bin)
{
    write_file(bin, raw_sectors(iso));
    // The sheet names the file without its folder. With no slash in the path, npos + 1 wraps to 0
    // and the whole string is kept.
    std::string name = bin.substr(bin.find_last_of('/') + 1);
    write_file(cue, "FILE \"" + name + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
}

}  // namespace disc_test
