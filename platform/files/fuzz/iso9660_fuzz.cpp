// The input is a mode byte and then the disc's sectors from sector 16 on
// (the 16 sectors of the system area are zeros put in front).
//   mode & 1: the sectors are wrapped as raw 2352-byte sectors behind a cue
//             sheet, which reads through the raw-sector path.
//   mode & 2: a fixed primary descriptor (root directory at sector 18, of
//             1 to 4 sectors from mode bits 2-3) and a terminator come first,
//             so that the input lands straight in directory records.
// An image that opens is walked: every lookup, child listing and file read
// must stay inside the image and agree with the file table.
#include "platform/files/disc_image.h"
#include "platform/files/disc_image_internal.h"
#include "platform/files/disc_text.h"
#include "platform/files/fuzz/fuzz_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t SECTOR = 2048;

void put_u32_both(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = p[7 - i] = uint8_t(value >> (8 * i));
    }
}

std::vector<uint8_t> make_image(uint8_t mode, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(16 * SECTOR, 0);
    if (mode & 2) {
        uint32_t root_sectors = 1 + ((mode >> 2) & 3);
        std::vector<uint8_t> descriptors(2 * SECTOR, 0);
        uint8_t* pvd = descriptors.data();
        pvd[0] = 1;
        memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        pvd[128] = 0x00;
        pvd[129] = 0x08;
        pvd[130] = 0x08;
        pvd[131] = 0x00;
        uint8_t* root = pvd + 156;
        root[0] = 34;
        put_u32_both(root + 2, 18);
        put_u32_both(root + 10, root_sectors * SECTOR);
        root[25] = 2;
        root[32] = 1;
        uint8_t* terminator = pvd + SECTOR;
        terminator[0] = 255;
        memcpy(terminator + 1, "CD001", 5);
        terminator[6] = 1;
        image.insert(image.end(), descriptors.begin(), descriptors.end());
        image.insert(image.end(), data, data + size);
        image.resize(std::max(image.size(), (18 + root_sectors) * SECTOR), 0);
        put_u32_both(image.data() + 16 * SECTOR + 80, static_cast<uint32_t>(image.size() / SECTOR));
    } else {
        image.insert(image.end(), data, data + size);
    }
    return image;
}

std::vector<uint8_t> raw_sectors(const std::vector<uint8_t>& image)
{
    size_t count = image.size() / SECTOR;
    std::vector<uint8_t> raw(count * 2352, 0xEE);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* s = raw.data() + i * 2352;
        memset(s, 0xFF, 12);
        s[0] = s[11] = 0;
        s[15] = 1;
        memcpy(s + 16, image.data() + i * SECTOR, SECTOR);
    }
    return raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    uint8_t mode = data[0];
    std::vector<uint8_t> image = make_image(mode, data + 1, size - 1);
    const std::string& folder = fuzz_folder();
    std::string path;
    if (mode & 1) {
        std::vector<uint8_t> raw = raw_sectors(image);
        fuzz_write_file(folder + "/disc.bin", raw.data(), raw.size());
        static const char sheet[] = "FILE disc.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";
        path = folder + "/disc.cue";
        fuzz_write_file(path, sheet, sizeof sheet - 1);
    } else {
        path = folder + "/disc.iso";
        fuzz_write_file(path, image.data(), image.size());
    }
    char error[DISC_ERROR_SIZE];
    memset(error, 0x55, sizeof error);
    DiscImage* opened = disc_image_open(path.c_str(), error, sizeof error);
    if (opened == nullptr) {
        fuzz_check(memchr(error, 0, sizeof error) != nullptr && error[0] != '\0');
        return 0;
    }
    fuzz_walk_disc(opened);
    disc_image_close(opened);
    return 0;
}
