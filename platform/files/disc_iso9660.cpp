// Cue and ISO discs: the data track's user data and its ISO 9660 tree.
#include "platform/files/disc_image_internal.h"

#include "platform/files/disc_text.h"
#include "platform/files/host_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// ISO 9660 leaves sectors 0 to 15 to the system, so the volume descriptors start at 16. With 32
// steps the scan ends at sector 47 at the latest, which bounds the search in an image that has no
// terminator.
constexpr int VOLUME_DESCRIPTOR_FIRST = 16;
constexpr int VOLUME_DESCRIPTOR_SCAN = 32;
constexpr size_t ROOT_RECORD_OFFSET = 156;
constexpr uint8_t FLAG_DIRECTORY = 0x02;
// Marks a file whose data goes on in a further directory record. A row holds one start sector and
// one size, so such a file cannot be described and is refused.
constexpr uint8_t FLAG_MULTI_EXTENT = 0x80;

// What one pass over the tree shares. iso9660_read_tree opens and closes fd around the walk, and
// the sector budget runs down across all directories, not per directory.
struct IsoReadContext {
    DiscImage* image;
    int fd;
    // Directory sectors that may still be read. A well-formed tree reads each
    // directory extent once, so it never reads more than the track holds;
    // records that point many times at one large directory would otherwise
    // make the open read the same extent over and over.
    uint64_t directory_sectors_left;
};

uint64_t sectors_for(uint64_t bytes)
{
    // Rounds up to whole sectors: 2048 bytes give 1, 2049 give 2, and 0 gives 0.
    return (bytes + DISC_USER_SECTOR - 1) / DISC_USER_SECTOR;
}

int report_truncated_image(const DiscImage* image, const char* what, char* error)
{
    return set_error_text(error, "image is truncated: %s lies beyond the end of the data track (%llu sectors) in %s",
        what, static_cast<unsigned long long>(image->data_sectors), image->data_file);
}

// Turns a sector number into a byte position in the user data. It does not compare the range with
// data_sectors, so callers do that first.
int read_sectors(IsoReadContext* context, uint64_t first_sector, void* destination, uint64_t bytes)
{
    const DiscImage* image = context->image;
    return read_user_data(
        context->fd, image->data_offset, image->sector_size, first_sector * DISC_USER_SECTOR, destination, bytes);
}

// Appends the rows of one directory record walk; 0 or -1 with the message.
int read_records(IsoReadContext* context, int d, const uint8_t* data, uint64_t size, char* error)
{
    DiscImage* image = context->image;
    // The name is a heap string of its own, so this pointer does not depend on where the files
    // array lies while rows are appended.
    const char* dir_name = image->files[d].name;
    int child_depth = image->files[d].depth + 1;
    uint64_t position = 0;
    while (position < size) {
        const uint8_t* record = data + position;
        uint32_t length = record[0];
        if (length == 0) {
            // Records never cross a sector; the rest of this one is padding.
            position = (position / DISC_USER_SECTOR + 1) * DISC_USER_SECTOR;
            continue;
        }
        // 34 is the 33 fixed bytes plus at least one name byte. The fixed offsets below are read
        // without further checks, so this test must come before them; it also keeps a record
        // inside both the directory and its sector.
        if (length < 34 || position + length > size || position % DISC_USER_SECTOR + length > DISC_USER_SECTOR) {
            return set_error_text(error, "bad directory record in \"%s\"", dir_name);
        }
        uint32_t name_length = record[32];
        // The name length is a field of its own and could claim more than the record holds. A
        // 40-byte record has room for 7 name bytes at most.
        if (length < 33 + name_length) {
            return set_error_text(error, "bad name length in a record of \"%s\"", dir_name);
        }
        position += length;
        const char* name = reinterpret_cast<const char*>(record + 33);
        // A one-byte name of 0 or 1 stands for the directory itself or its parent. As rows these
        // would send the walk round in circles. The position has already moved on, so continue
        // goes to the next record.
        if (name_length == 1 && (name[0] == 0 || name[0] == 1)) {
            continue;
        }
        uint8_t flags = record[25];
        if (flags & FLAG_MULTI_EXTENT) {
            return set_error_text(error, "multi-extent files are not supported (in \"%s\")", dir_name);
        }
        // A nonzero unit size or gap means the data is spread out with holes between, while
        // readers of a row take its extent as one unbroken run.
        if (record[26] != 0 || record[27] != 0) {
            return set_error_text(error, "interleaved files are not supported (in \"%s\")", dir_name);
        }
        size_t cut = iso_name_length(name, name_length);
        // What is left of the name must be 1 to 255 bytes long.
        if (cut == 0 || cut >= 256) {
            return set_error_text(error, "bad file name in \"%s\"", dir_name);
        }
        for (size_t i = 0; i < cut; ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            // A separator inside a name would make one entry look like a longer path. Refusing
            // bytes below 32 also rules out a zero byte, so the stored string is exactly cut bytes
            // long.
            if (c < 32 || c == '/' || c == '\\') {
                return set_error_text(error, "bad character in a file name in \"%s\"", dir_name);
            }
        }
        DiscFileEntry row{};
        row.is_dir = (flags & FLAG_DIRECTORY) ? 1 : 0;
        row.size = read_u32_le(record + 10);
        // The extended attribute sectors come before the file's data and are skipped: an extent at
        // 100 with 2 of them has its data at 102. The sum is 64-bit, so a start near the 32-bit
        // limit does not wrap.
        row.first_sector = uint64_t(read_u32_le(record + 2)) + record[1];
        row.parent = d;
        row.depth = child_depth;
        // Empty files pass with whatever start sector they carry, as nothing is read for them.
        // Directories are checked in iso9660_read_directory when their turn comes.
        if (!row.is_dir && row.size != 0 && row.first_sector + sectors_for(row.size) > image->data_sectors) {
            return report_truncated_image(image, "a file", error);
        }
        row.name = static_cast<char*>(malloc(cut + 1));
        if (row.name == nullptr) {
            return set_error_text(error, "out of memory");
        }
        memcpy(row.name, name, cut);
        row.name[cut] = '\0';
        // Once the row is added, its name belongs to the image. Only when adding fails is it still
        // ours to free.
        if (disc_image_add_entry(image, &row, error) < 0) {
            free(row.name);
            return -1;
        }
    }
    return 0;
}

// Reads the directory in row d and appends its children as one contiguous run of rows.
// Subdirectories are not entered here; iso9660_read_tree reaches their rows later. On failure,
// rows already appended stay in the image, and the openers drop them by closing it.
int iso9660_read_directory(IsoReadContext* context, int d, char* error)
{
    DiscImage* image = context->image;
    // A copy, so that its fields stay usable if appending rows moves the files array.
    const DiscFileEntry dir = image->files[d];
    if (dir.depth >= DISC_MAX_DEPTH) {
        return set_error_text(error, "directories nested deeper than %d levels", DISC_MAX_DEPTH);
    }
    if (dir.size == 0 || dir.size > DISC_MAX_DIRECTORY_BYTES) {
        return set_error_text(error, "bad size of directory \"%s\" (%llu bytes)", dir.name,
            static_cast<unsigned long long>(dir.size));
    }
    uint64_t sectors = sectors_for(dir.size);
    if (dir.first_sector + sectors > image->data_sectors) {
        return report_truncated_image(image, "a directory", error);
    }
    // Climbs to the root, whose parent is -1. A directory that starts where one of its ancestors
    // does would repeat below itself without end.
    for (int p = dir.parent; p >= 0; p = image->files[p].parent) {
        if (image->files[p].first_sector == dir.first_sector) {
            return set_error_text(error, "directory \"%s\" contains itself", dir.name);
        }
    }
    // The ancestor test misses two unrelated records that share an extent; the budget catches
    // those once they add up. As an empty directory is refused above, each one read costs at least
    // one sector, so the walk must end.
    if (sectors > context->directory_sectors_left) {
        return set_error_text(error, "directories overlap in %s (more directory data than the data track holds)",
            image->data_file);
    }
    context->directory_sectors_left -= sectors;
    uint8_t* data = static_cast<uint8_t*>(malloc(sectors * DISC_USER_SECTOR));
    if (data == nullptr) {
        return set_error_text(error, "out of memory");
    }
    // Whole sectors are read, but read_records gets dir.size and so never parses the bytes after
    // the directory's end.
    if (read_sectors(context, dir.first_sector, data, sectors * DISC_USER_SECTOR) != 0) {
        free(data);
        return set_error_text(error, "cannot read directory \"%s\" from %s", dir.name, image->data_file);
    }
    int first = image->file_count;
    int result = read_records(context, d, data, dir.size, error);
    free(data);
    if (result != 0) {
        return -1;
    }
    // Set through the index again rather than through dir, which is only a copy.
    image->files[d].first_child = first;
    image->files[d].child_count = image->file_count - first;
    // Sorting is possible only now, before the walk reaches these rows: later rows store their
    // parent's index, and moving a row after that would leave them pointing at the wrong one.
    disc_image_sort_rows(image, first, image->file_count - first);
    return 0;
}

// Finds the primary volume descriptor and makes the root row from it.
int read_volume(IsoReadContext* context, char* error)
{
    DiscImage* image = context->image;
    uint8_t descriptor[DISC_USER_SECTOR];
    bool primary = false;
    // The loop stops as soon as the primary descriptor is found, so the buffer still holds it when
    // the fields below are read.
    for (int i = 0; i < VOLUME_DESCRIPTOR_SCAN && !primary; ++i) {
        uint64_t sector = VOLUME_DESCRIPTOR_FIRST + i;
        if (sector >= image->data_sectors) {
            return set_error_text(error, "not an ISO 9660 image: no volume descriptor in %s (is the file too short?)",
                image->data_file);
        }
        if (read_sectors(context, sector, descriptor, sizeof descriptor) != 0) {
            return set_error_text(error, "cannot read volume descriptor from %s", image->data_file);
        }
        if (memcmp(descriptor + 1, "CD001", 5) != 0 || descriptor[6] != 1) {
            return set_error_text(error, "not an ISO 9660 image: no CD001 volume descriptor at sector %u of %s",
                static_cast<unsigned>(sector), image->data_file);
        }
        // Type 255 ends the descriptor list. Leaving here keeps primary false, which is reported
        // below.
        if (descriptor[0] == 255) {
            break;
        }
        // Type 1 is the primary descriptor; other types, such as boot records or supplementary
        // volumes, are passed over.
        primary = descriptor[0] == 1;
    }
    if (!primary) {
        return set_error_text(error, "not an ISO 9660 image: no primary volume descriptor in %s", image->data_file);
    }
    // ISO 9660 stores this number in both byte orders, and the little-endian half comes first:
    // bytes 0x00 0x08 give 2048.
    uint32_t block_size = uint32_t(descriptor[128]) | (uint32_t(descriptor[129]) << 8);
    if (block_size != DISC_USER_SECTOR) {
        return set_error_text(error, "unsupported ISO 9660 block size in %s (only 2048)", image->data_file);
    }
    uint32_t volume_sectors = read_u32_le(descriptor + 80);
    if (volume_sectors > image->data_sectors) {
        return set_error_text(error, "image is truncated: the volume has %u sectors, the data track only %llu (%s)",
            volume_sectors, static_cast<unsigned long long>(image->data_sectors), image->data_file);
    }
    const uint8_t* root = descriptor + ROOT_RECORD_OFFSET;
    if (root[0] < 34 || !(root[25] & FLAG_DIRECTORY)) {
        return set_error_text(error, "bad root directory record in %s", image->data_file);
    }
    DiscFileEntry row{};
    row.name = string_duplicate("");
    if (row.name == nullptr) {
        return set_error_text(error, "out of memory");
    }
    row.size = read_u32_le(root + 10);
    row.first_sector = read_u32_le(root + 2);
    // A parent of -1 ends the ancestor climb, and the zeroed depth makes the root level 0. As the
    // first row added, it is where the walk starts.
    row.parent = -1;
    row.is_dir = 1;
    if (disc_image_add_entry(image, &row, error) < 0) {
        free(row.name);
        return -1;
    }
    return 0;
}

}  // namespace

// Copies user data at a position counted as if the sectors held nothing else. It returns 0 only
// when every requested byte has arrived; after -1 the destination may be partly filled.
int read_user_data(
    int fd, uint64_t data_offset, uint32_t sector_size, uint64_t position, void* destination, uint64_t length)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (length == 0) {
        return 0;
    }
    if (fd < 0 || out == nullptr) {
        return -1;
    }
    if (sector_size == DISC_USER_SECTOR) {
        // Keeps the sum of track offset and position from wrapping round to an early place in the
        // file.
        if (position > UINT64_MAX - data_offset) {
            return -1;
        }
        while (length > 0) {
            const HostReadSpan span{out, static_cast<size_t>(length < DISC_MAX_READ ? length : DISC_MAX_READ)};
            const int64_t got = read_file_at(fd, data_offset + position, &span, 1);
            // A short read is continued from where it stopped, but a read of 0 bytes means the
            // file ended before the request was met, so it fails like an error.
            if (got <= 0) {
                return -1;
            }
            out += got;
            position += static_cast<uint64_t>(got);
            length -= static_cast<uint64_t>(got);
        }
        return 0;
    }
    if (sector_size != DISC_RAW_SECTOR) {
        return -1;
    }
    // One scattered read for a run of sectors: the user data of each goes
    // straight to the destination, the sync, header and error-correction
    // bytes around it into `skipped`.
    uint8_t skipped[DISC_RAW_SECTOR];
    HostReadSpan spans[DISC_RAW_SPANS];
    while (length > 0) {
        const uint64_t sector = position / DISC_USER_SECTOR;
        if (sector > (UINT64_MAX - data_offset) / DISC_RAW_SECTOR) {
            return -1;
        }
        uint64_t within = position % DISC_USER_SECTOR;
        // The first gap covers the 16 bytes of sync and header plus the user data before the
        // position. For position 5000 the sector is 2, within is 904, the gap 920, and 1144 bytes
        // are left to take in that sector.
        uint64_t gap = 16 + within;
        uint64_t left = length;
        uint8_t* at = out;
        int n = 0;
        // Each sector needs two spans, one to skip and one to keep, so a new one starts only if
        // both fit. What does not fit waits for the next round of the outer loop.
        while (left > 0 && n + 2 <= DISC_RAW_SPANS) {
            const uint64_t take = left < DISC_USER_SECTOR - within ? left : DISC_USER_SECTOR - within;
            // All gaps share one buffer, since their bytes are thrown away.
            spans[n++] = HostReadSpan{skipped, static_cast<size_t>(gap)};
            spans[n++] = HostReadSpan{at, static_cast<size_t>(take)};
            at += take;
            left -= take;
            within = 0;
            gap = DISC_RAW_SECTOR - DISC_USER_SECTOR;  // the error-correction bytes, then the next header
        }
        const int64_t got = read_file_at(fd, data_offset + sector * DISC_RAW_SECTOR, spans, n);
        if (got <= 0) {
            return -1;
        }
        // A short read ends somewhere in a sector: the user data up to there.
        const uint64_t reached = sector * DISC_RAW_SECTOR + static_cast<uint64_t>(got);
        const uint64_t into = reached % DISC_RAW_SECTOR;
        // Converts the raw end of the read back to a user data position. With 2352-byte raw
        // sectors, a read of 1000 bytes from sector 2 stops 1000 bytes into it, so end is 2 * 2048
        // + 984 = 5080: 80 new bytes for a request at 5000.
        uint64_t end = reached / DISC_RAW_SECTOR * DISC_USER_SECTOR +
                       (into <= 16 ? 0 : into - 16 < DISC_USER_SECTOR ? into - 16 : DISC_USER_SECTOR);
        // The read stopped before the first wanted byte. Trying again from the same position could
        // repeat forever, so this counts as a failure.
        if (end <= position) {
            return -1;
        }
        // Length is unsigned, so it must not be reduced by more than is left.
        if (end > position + length) {
            end = position + length;
        }
        out += end - position;
        length -= end - position;
        position = end;
    }
    return 0;
}

// Builds the rows breadth first, so a parent's index is always lower than its children's. Needs
// data_file, data_offset, sector_size and data_sectors to be set. On failure the rows made so far
// are left for the caller to release with the image.
int iso9660_read_tree(DiscImage* image, char* error)
{
    errno = 0;
    IsoReadContext context{image, open_file_fd_utf8(image->data_file), image->data_sectors};
    if (context.fd < 0) {
        // The open itself worked when errno is still 0: the type test refused it.
        return set_error_text(error, "cannot open %s: %s", image->data_file,
                              errno != 0 ? strerror(errno) : "not a regular file");
    }
    int result = read_volume(&context, error);
    // Rows appended while walking are read in turn, so the walk covers the tree.
    for (int d = 0; result == 0 && d < image->file_count; ++d) {
        if (image->files[d].is_dir) {
            result = iso9660_read_directory(&context, d, error);
        }
    }
    close_file_fd(context.fd);
    return result;
}

// Treats the whole file as a single data track of plain 2048-byte sectors. Returns an image to be
// released with disc_image_close, or null with the message in error.
DiscImage* disc_image_open_iso(const char* path, uint64_t file_size, char* error)
{
    DiscImage* image = static_cast<DiscImage*>(calloc(1, sizeof(DiscImage)));
    if (image == nullptr) {
        set_error_text(error, "out of memory");
        return nullptr;
    }
    image->kind = DISC_KIND_ISO;
    image->sector_size = DISC_USER_SECTOR;
    image->data_offset = 0;
    // A partial sector at the end is not counted: 5000 bytes give 2 sectors.
    image->data_sectors = file_size / DISC_USER_SECTOR;
    image->data_file = string_duplicate(path);
    image->tracks = static_cast<CueTrack*>(calloc(1, sizeof(CueTrack)));
    char* track_file = string_duplicate(path);
    if (image->data_file == nullptr || image->tracks == nullptr || track_file == nullptr) {
        // This string is not yet part of the image, so closing the image would not free it.
        free(track_file);
        set_error_text(error, "out of memory");
        disc_image_close(image);
        return nullptr;
    }
    image->tracks[0] = CueTrack{1, 0, track_file, 0, file_size, static_cast<uint32_t>(DISC_USER_SECTOR)};
    image->track_count = 1;
    if (iso9660_read_tree(image, error) != 0) {
        disc_image_close(image);
        return nullptr;
    }
    return image;
}

// Takes the file system from the first track that is not audio, while the image keeps the full
// track list. Results and errors are returned as in disc_image_open_iso.
DiscImage* disc_image_open_cue(const char* path, char* error)
{
    DiscImage* image = static_cast<DiscImage*>(calloc(1, sizeof(DiscImage)));
    if (image == nullptr) {
        set_error_text(error, "out of memory");
        return nullptr;
    }
    image->kind = DISC_KIND_CUE;
    CueTrackList list{};
    if (cue_sheet_parse(path, &list, error) != 0) {
        disc_image_close(image);
        return nullptr;
    }
    // The image takes over the track array at once, so each later failure only has to close the
    // image. The data pointer below points into this array.
    image->tracks = list.tracks;
    image->track_count = list.count;
    const CueTrack* data = nullptr;
    for (int i = 0; i < image->track_count && data == nullptr; ++i) {
        if (!image->tracks[i].is_audio) {
            data = &image->tracks[i];
        }
    }
    if (data == nullptr) {
        set_error_text(error, "the cue sheet has no data track: %s", path);
        disc_image_close(image);
        return nullptr;
    }
    image->data_file = string_duplicate(data->file);
    if (image->data_file == nullptr) {
        set_error_text(error, "out of memory");
        disc_image_close(image);
        return nullptr;
    }
    image->data_offset = data->byte_offset;
    image->sector_size = data->sector_size;
    // Counted in the track's own sector size, which may include the bytes around the user data; an
    // incomplete last sector is left out.
    image->data_sectors = data->byte_length / data->sector_size;
    if (iso9660_read_tree(image, error) != 0) {
        disc_image_close(image);
        return nullptr;
    }
    return image;
}
