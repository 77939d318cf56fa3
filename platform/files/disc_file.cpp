// Open files inside a disc: reads bounded by the file's size, copied out of
// the image's mapping of its data track where there is one, else positional
// reads with a read-ahead for short reads; and digests.
#include "platform/files/disc_image_internal.h"

#include "platform/files/host_files.h"
#include "platform/files/sha256.h"

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DISC_SANITIZED 1
#elif defined(__has_feature)
#define DISC_SANITIZED (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
#define DISC_SANITIZED 0
#endif

namespace {

constexpr size_t SHA_READ_BYTES = 256 * 1024;

std::atomic_ref<int32_t> state_of(int32_t& state)
{
    return std::atomic_ref<int32_t>(state);
}

// The image's map_state, its mapping of the data track made first (through
// `fd`, a descriptor of the data file) when it was not tried. Any number of
// threads may ask at once: one maps, the others wait for it.
int32_t image_mapping(const DiscImage* image, int fd)
{
    int32_t state = state_of(image->map_state).load(std::memory_order_acquire);
    while (state == DISC_MAP_UNTRIED) {
        if (state_of(image->map_state).compare_exchange_strong(state, DISC_MAP_MAKING, std::memory_order_acq_rel)) {
            const bool fits = image->data_sectors <= (UINT64_MAX - image->data_offset) / image->sector_size;
            const int slot = fits ? disc_map_open(fd, image->data_offset, image->data_sectors * image->sector_size,
                                        &image->map)
                                  : -1;
            image->map_slot = slot;
            state = slot >= 0 ? DISC_MAP_MAPPED : DISC_MAP_NONE;
            state_of(image->map_state).store(state, std::memory_order_release);
        }
    }
    while (state == DISC_MAP_MAKING) {
        sched_yield();
        state = state_of(image->map_state).load(std::memory_order_acquire);
    }
    return state;
}

// Copies out of the mapping with the processor's string move. For copies of
// a sector's size the library's memcpy takes a vector loop, which from pages
// not in the processor's caches ran at two thirds of the string move's speed
// here, slower than reading the image file. The sanitizers keep memcpy,
// which they check.
void copy_bytes(uint8_t* to, const uint8_t* from, uint64_t n)
{
#if defined(__x86_64__) && !DISC_SANITIZED
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
#else
    memcpy(to, from, n);
#endif
}

// Copies from the mapping; true when every byte copied is the file's (no
// page of the mapping had to be mended, before or during the copy).
bool copy_mapped(const DiscFile* file, uint64_t position, uint8_t* out, uint64_t length)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const uint8_t* end = nullptr;
    if (file->sector_size == DISC_USER_SECTOR) {
        copy_bytes(out, file->map + position, length);
        end = file->map + position + length;
    } else {
        // Each sector's user data sits behind its 12-byte sync and 4-byte header.
        const uint64_t first = file->start / DISC_USER_SECTOR;
        uint64_t at = file->start + position;
        while (length > 0) {
            const uint64_t within = at % DISC_USER_SECTOR;
            const uint64_t take = length < DISC_USER_SECTOR - within ? length : DISC_USER_SECTOR - within;
            const uint8_t* from = file->map + (at / DISC_USER_SECTOR - first) * DISC_RAW_SECTOR + 16 + within;
            copy_bytes(out, from, take);
            end = from + take;
            out += take;
            at += take;
            length -= take;
        }
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A file cut inside the copy's last page gave zeros there without a fault.
    const bool held = disc_map_holds(file->map_slot, end);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_acquire);
    return held && disc_map_damage(file->map_slot) == 0;
}

int read_at(const DiscFile* file, uint64_t position, void* destination, uint64_t length)
{
    return read_user_data(file->fd, file->data_offset, file->sector_size, file->start + position, destination, length);
}

// Reads up to `length` bytes at byte `offset` of the data file into the
// read-ahead; fewer only where the host file ends (an image cut short while
// open), so that the bytes before that still read. The bytes read, or -1.
int64_t fill_ahead(DiscFile* file, uint64_t offset, uint64_t length)
{
    uint64_t have = 0;
    while (have < length) {
        const HostReadSpan span{file->ahead + have, static_cast<size_t>(length - have)};
        const int64_t got = read_file_at(file->fd, offset + have, &span, 1);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<uint64_t>(got);
    }
    return static_cast<int64_t>(have);
}

// Raw images: every read is served from whole raw sectors read in runs of
// DISC_RAW_AHEAD_SECTORS into the read-ahead, so that short calls cost what
// long ones do. 0 or -1.
int read_raw(DiscFile* file, uint64_t position, uint8_t* out, uint64_t length)
{
    uint64_t at = file->start + position;
    const uint64_t last_sector = (file->start + file->size - 1) / DISC_USER_SECTOR;
    if (file->ahead == nullptr) {
        file->ahead = static_cast<uint8_t*>(malloc(DISC_RAW_AHEAD_SECTORS * DISC_RAW_SECTOR));
        if (file->ahead == nullptr) {
            return -1;
        }
    }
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
            const int64_t have = fill_ahead(file, file->data_offset + sector * DISC_RAW_SECTOR, count * DISC_RAW_SECTOR);
            if (have < static_cast<int64_t>(DISC_RAW_SECTOR)) {
                return -1;
            }
            file->ahead_position = sector;
            file->ahead_length = static_cast<uint64_t>(have) / DISC_RAW_SECTOR;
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
    file->map_state = DISC_MAP_NONE;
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
        if (file->fd >= 0 && image_mapping(image, file->fd) == DISC_MAP_MAPPED) {
            disc_map_retain(image->map_slot);
            file->map_slot = image->map_slot;
            file->map = image->map + entry.first_sector * image->sector_size;
            file->map_state = DISC_MAP_MAPPED;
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
    if (state_of(file->map_state).load(std::memory_order_acquire) == DISC_MAP_MAPPED) {
        if (copy_mapped(file, position, out, length)) {
            return total;
        }
        // A page could not be read: this read and all later ones go to the
        // file itself, which gives its bytes or an error.
        state_of(file->map_state).store(DISC_MAP_NONE, std::memory_order_release);
    }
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
    if (file->start + position > UINT64_MAX - file->data_offset) {
        return -1;
    }
    const int64_t have = fill_ahead(file, file->data_offset + file->start + position, fill);
    if (have < static_cast<int64_t>(length)) {
        return -1;
    }
    file->ahead_position = position;
    file->ahead_length = static_cast<uint64_t>(have);
    memcpy(out, file->ahead, length);
    return total;
}

void disc_file_close(DiscFile* file)
{
    if (file == nullptr) {
        return;
    }
    if (file->map != nullptr) {
        disc_map_release(file->map_slot);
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
