// Disc images: one game disc opened from a cue sheet with its raw track
// files, an ISO image, or a folder holding the disc's files.
//
// disc_image_open reads the whole directory tree into a sorted file table
// once; after that, lookups, child listings and track queries touch no host
// file. Paths inside a disc use '\' or '/', ignore ASCII case, and find a name
// with or without its version suffix (";1") and trailing dots. A DiscFile
// reads the bytes of one file and never past its end. Failures of the open
// come back as one message (see disc_text.h); lookups and reads give 0, -1 or
// null without text.
// Thread-safety: an image is immutable once opened (but for its mapping of
// the data track, made once by whichever file opens first), so any number of
// threads may look up, list, query tracks and open files on it at once. One
// DiscFile must not be used by two threads at the same time. A DiscFile may
// stay open after its image closes.
#pragma once

#include "platform/files/cue_sheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr int32_t DISC_KIND_CUE = 1;
inline constexpr int32_t DISC_KIND_ISO = 2;
inline constexpr int32_t DISC_KIND_DIRECTORY = 3;

struct DiscFileEntry {
    char* name;             // as the disc shows it, without ";1" and trailing dots; "" for the root
    char* host_name;        // folder discs: the host's name when it differs from `name`, else null
    uint64_t size;          // bytes; an ISO directory's data length
    uint64_t first_sector;  // ISO: first sector of the data within the data track
    int32_t parent;         // -1 for the root
    int32_t first_child;    // directories: first of the consecutive child rows
    int32_t child_count;
    int32_t depth;          // 0 for the root
    uint32_t is_dir;
};

struct DiscImage {
    int32_t kind;            // DISC_KIND_*
    char* directory;         // folder discs: the folder as opened
    char* data_file;         // cue and ISO discs: the file holding the data track
    uint64_t data_offset;    // byte offset of the data track's first sector in data_file
    uint32_t sector_size;    // 2048 or 2352
    uint64_t data_sectors;   // whole sectors in the data track
    DiscFileEntry* files;    // row 0 is the root
    int32_t file_count;
    int32_t file_capacity;
    CueTrack* tracks;        // ascending number
    int32_t track_count;
    // Cue and ISO discs: the data track mapped from data_file when the first
    // file opens (see DiscFile), by whichever thread opens it.
    mutable int32_t map_state;
    mutable int32_t map_slot;
    mutable const uint8_t* map;  // the data track's first sector
};

// What a lookup hands out; `name` points into the image's table.
struct DiscEntryInfo {
    const char* name;
    uint64_t size;  // 0 for a directory
    uint32_t is_dir;
    int32_t index;  // row in the file table
};

struct DiscFile {
    int fd;
    uint64_t size;
    uint64_t data_offset;
    uint64_t start;           // first byte within the data track's user data
    uint32_t sector_size;     // 2048 on folder discs
    // The read-ahead. 2048-byte sectors: bytes of the file from file position
    // ahead_position, made at the first short read. 2352-byte sectors: whole
    // raw sectors from track sector ahead_position, made at the open.
    uint8_t* ahead;
    uint64_t ahead_position;
    uint64_t ahead_length;    // bytes or sectors held
    // Image discs: a share of the image's mapping of the data track, kept
    // until the file closes (the image may close first). map_state is
    // "mapped" or "not mapped", and goes to "not mapped" when a page of the
    // mapping could not be read.
    int32_t map_state;
    int32_t map_slot;         // in the table of disc mappings while mapped
    const uint8_t* map;       // the file's first sector in the mapping
};

// Opens a ".cue", a ".iso" or a folder. Null on failure, with the message
// copied into `error` (cut to error_size - 1 characters) when it is given.
DiscImage* disc_image_open(const char* path, char* error, size_t error_size);

// Frees the image and all it owns; null is allowed.
void disc_image_close(DiscImage* image);

int32_t disc_image_kind(const DiscImage* image);

// 1 when `path` names a file or directory of the disc (info filled when
// given), else 0. "" and a path of separators name the root.
int disc_image_lookup(const DiscImage* image, const char* path, DiscEntryInfo* info);

// The number of children of a directory, or -1 when `info` is not one.
int disc_dir_child_count(const DiscImage* image, const DiscEntryInfo* info);

// 1 with the info of the i-th child of `directory` in name order, else 0.
int disc_dir_child(const DiscImage* image, const DiscEntryInfo* directory, int i, DiscEntryInfo* info);

// From the markers "DATA\1CD.ID" and "DATA\2CD.ID": 1 or 2 when only that
// disc's marker is present, -1 when both are, 0 when neither is.
int disc_image_disc_number(const DiscImage* image);

// A new open file for a file entry; null for a directory, an invalid info or
// when the host file does not open.
DiscFile* disc_file_open(const DiscImage* image, const DiscEntryInfo* info);

// Bytes read (never past the end of the file); 0 at or past the end; -1 for
// a null file, a null destination with a non-zero length, or a read failure.
int64_t disc_file_read(DiscFile* file, uint64_t position, void* destination, uint64_t length);

// Closes the file; null is allowed.
void disc_file_close(DiscFile* file);

// 0 with the SHA-256 of the file as 64 lowercase hex digits and a zero byte;
// -1 on any failure, with `hex` untouched.
int disc_file_sha256(const DiscImage* image, const DiscEntryInfo* info, char hex[65]);

int32_t disc_image_track_count(const DiscImage* image);

// 1 with a copy of the first track of that number (its file string stays
// owned by the image), 0 when there is none. `out` may be null.
int disc_image_get_track(const DiscImage* image, int number, CueTrack* out);
