// Open files inside a disc: positional reads bounded by the file's size, a
// read-ahead for short reads, and digests.
#include "platform/files/disc_image_internal.h"

#include "platform/files/host_files.h"
#include "platform/files/sha256.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t SHA_READ_BYTES = 256 * 1024;

int read_at(const DiscFile* file, uint64_t position, void* destination, uint64_t length)
{
    return read_user_data(file->fd, file->data_offset, file->sector_size, file->start + position, destination, length);
}

// Raw images: every read is served from whole raw sectors read in runs of
// DISC_RAW_AHEAD_SECTORS into the read-ahead, so that short calls cost what
// long ones do. 0 or -1.
int read_raw(DiscFile* file, uint64_t position, uint8_t* out, uint64_t length)
{
    uint64_t at = file->start + position;
    const uint64_t last_sector = (file->start + file->size - 1) / DISC_USER_SECTOR;
    while (length > 0) {
        const uint64_t sector = at / DISC_USER_SECTOR;
        const uint64_t within = at % DISC_USER_SECTOR;
        if (sector < file->ahead_position || sector - file->ahead_position >= file->ahead_length) {
            const uint64_t count =
                last_sector - sector + 1 < DISC_RAW_AHEAD_SECTORS ? last_sector - sector + 1 : DISC_RAW_AHEAD_SECTORS;
            file->ahead_length = 0;
            if (sector > (UINT64_MAX - file->data_offset) / DISC_RAW_SECTOR - DISC_RAW_AHEAD_SECTORS) {
                return -1;
            }
            uint64_t have = 0;
            while (have < count * DISC_RAW_SECTOR) {
                const HostReadSpan span{file->ahead + have, static_cast<size_t>(count * DISC_RAW_SECTOR - have)};
                const int64_t got = read_file_at(file->fd, file->data_offset + sector * DISC_RAW_SECTOR + have, &span, 1);
                if (got <= 0) {
                    return -1;
                }
                have += static_cast<uint64_t>(got);
            }
            file->ahead_position = sector;
            file->ahead_length = count;
        }
        // User data sits behind the 12-byte sync and the 4-byte header.
        const uint64_t take = length < DISC_USER_SECTOR - within ? length : DISC_USER_SECTOR - within;
        memcpy(out, file->ahead + (sector - file->ahead_position) * DISC_RAW_SECTOR + 16 + within, take);
        out += take;
        at += take;
        length -= take;
    }
    return 0;
}

}  // namespace

DiscFile* disc_file_open(const DiscImage* image, const DiscEntryInfo* info)
{
    if (!disc_entry_info_valid(image, info)) {
        return nullptr;
    }
    const DiscFileEntry& entry = image->files[info->index];
    if (entry.is_dir) {
        return nullptr;
    }
    DiscFile* file = static_cast<DiscFile*>(calloc(1, sizeof(DiscFile)));
    if (file == nullptr) {
        return nullptr;
    }
    file->fd = -1;
    file->size = entry.size;
    if (image->kind == DISC_KIND_DIRECTORY) {
        char* host_path = disc_entry_host_path(image, info->index);
        file->fd = open_file_fd_utf8(host_path);
        free(host_path);
        file->sector_size = DISC_USER_SECTOR;
    } else {
        file->fd = open_file_fd_utf8(image->data_file);
        file->data_offset = image->data_offset;
        file->start = entry.first_sector * DISC_USER_SECTOR;
        file->sector_size = image->sector_size;
        if (file->sector_size == DISC_RAW_SECTOR) {
            file->ahead = static_cast<uint8_t*>(malloc(DISC_RAW_AHEAD_SECTORS * DISC_RAW_SECTOR));
            if (file->ahead == nullptr) {
                disc_file_close(file);
                return nullptr;
            }
        }
    }
    if (file->fd < 0) {
        disc_file_close(file);
        return nullptr;
    }
    return file;
}

int64_t disc_file_read(DiscFile* file, uint64_t position, void* destination, uint64_t length)
{
    if (file == nullptr || (destination == nullptr && length != 0)) {
        return -1;
    }
    if (position >= file->size) {
        return 0;
    }
    if (length > file->size - position) {
        length = file->size - position;
    }
    if (length == 0) {
        return 0;
    }
    const int64_t total = static_cast<int64_t>(length);
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (file->sector_size == DISC_RAW_SECTOR) {
        return read_raw(file, position, out, length) == 0 ? total : -1;
    }
    if (position >= file->ahead_position && position - file->ahead_position < file->ahead_length) {
        const uint64_t offset = position - file->ahead_position;
        const uint64_t take = length < file->ahead_length - offset ? length : file->ahead_length - offset;
        memcpy(out, file->ahead + offset, take);
        out += take;
        position += take;
        length -= take;
        if (length == 0) {
            return total;
        }
    }
    if (length < DISC_DIRECT_READ && file->ahead == nullptr) {
        file->ahead = static_cast<uint8_t*>(malloc(DISC_READ_AHEAD));
    }
    if (length >= DISC_DIRECT_READ || file->ahead == nullptr) {
        return read_at(file, position, out, length) == 0 ? total : -1;
    }
    // Short reads come from the read-ahead, refilled from here on.
    const uint64_t fill = file->size - position < DISC_READ_AHEAD ? file->size - position : DISC_READ_AHEAD;
    file->ahead_length = 0;
    if (read_at(file, position, file->ahead, fill) != 0) {
        return -1;
    }
    file->ahead_position = position;
    file->ahead_length = fill;
    memcpy(out, file->ahead, length);
    return total;
}

void disc_file_close(DiscFile* file)
{
    if (file == nullptr) {
        return;
    }
    close_file_fd(file->fd);
    free(file->ahead);
    free(file);
}

int disc_file_sha256(const DiscImage* image, const DiscEntryInfo* info, char hex[65])
{
    DiscFile* file = disc_file_open(image, info);
    uint8_t* buffer = static_cast<uint8_t*>(malloc(SHA_READ_BYTES));
    int result = -1;
    if (file != nullptr && buffer != nullptr) {
        Sha256Context context;
        sha256_init(&context);
        uint64_t position = 0;
        result = 0;
        while (position < file->size) {
            int64_t got = disc_file_read(file, position, buffer, SHA_READ_BYTES);
            if (got <= 0) {
                result = -1;
                break;
            }
            sha256_update(&context, buffer, static_cast<size_t>(got));
            position += static_cast<uint64_t>(got);
        }
        if (result == 0) {
            uint8_t digest[32];
            sha256_final(&context, digest);
            sha256_hex(digest, hex);
        }
    }
    free(buffer);
    disc_file_close(file);
    return result;
}
