// Open files inside a disc: reads bounded by the file's size, and digests.
#include "platform/files/disc_image_internal.h"

#include "platform/files/host_files.h"
#include "platform/files/sha256.h"

#include <cstdlib>

namespace {

constexpr size_t SHA_READ_BYTES = 65536;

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
    file->size = entry.size;
    if (image->kind == DISC_KIND_DIRECTORY) {
        char* host_path = disc_entry_host_path(image, info->index);
        file->stream = open_file_utf8(host_path);
        free(host_path);
        file->sector_size = DISC_USER_SECTOR;
    } else {
        file->stream = open_file_utf8(image->data_file);
        file->data_offset = image->data_offset;
        file->start = entry.first_sector * DISC_USER_SECTOR;
        file->sector_size = image->sector_size;
        if (file->sector_size == DISC_RAW_SECTOR) {
            file->raw_buffer = static_cast<uint8_t*>(malloc(DISC_RAW_BUFFER));
            if (file->raw_buffer == nullptr) {
                disc_file_close(file);
                return nullptr;
            }
        }
    }
    if (file->stream == nullptr) {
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
    if (read_user_data(file->stream, file->data_offset, file->sector_size, file->start + position, destination,
            length, file->raw_buffer) != 0) {
        return -1;
    }
    return static_cast<int64_t>(length);
}

void disc_file_close(DiscFile* file)
{
    if (file == nullptr) {
        return;
    }
    if (file->stream != nullptr) {
        fclose(file->stream);
    }
    free(file->raw_buffer);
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
