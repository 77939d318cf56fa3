// The disc reader's own operations, shared between its source files (the
// ISO 9660 reader, the folder reader, file access and the table itself).
// Not for use outside platform/files.
#pragma once

#include "platform/files/disc_image.h"

#include <cstddef>
#include <cstdint>

inline constexpr int DISC_MAX_FILES = 200000;
inline constexpr int DISC_MAX_DEPTH = 32;        // a directory at this depth is refused
inline constexpr int DISC_LOOKUP_STACK = 33;
inline constexpr size_t DISC_RAW_SECTOR = 2352;
inline constexpr size_t DISC_USER_SECTOR = 2048;
// Spans of one scattered read of raw sectors (two a sector), and the most
// bytes one host read asks for.
inline constexpr int DISC_RAW_SPANS = 512;
inline constexpr uint64_t DISC_MAX_READ = 0x40000000;
// Files of image discs are read from one mapping of the image's data track,
// made when its first file opens and shared by the image and all its open
// files: a read is then one copy out of the page cache, as `cat` pays, where
// pread into a buffer pays that copy and a second one out of the buffer, and
// the mapping's pages, once faulted in, serve every later file and read
// without a fault (a mapping per open file paid its faults again at every
// open, which on 200 MB passes cost more than the copy it saved). Folder discs, and images whose mapping was refused or
// damaged, use the read-ahead, sized to stay in the processor's second-level
// cache: on 2048-byte sectors reads shorter than DISC_DIRECT_READ are served
// from it and longer ones go straight to the caller's buffer; raw images
// serve every read from it.
inline constexpr int DISC_MAX_MAPPINGS = 64;
// map_state of images and files (a file is never "untried" or "making").
inline constexpr int32_t DISC_MAP_UNTRIED = 0;
inline constexpr int32_t DISC_MAP_MAKING = 1;
inline constexpr int32_t DISC_MAP_MAPPED = 2;
inline constexpr int32_t DISC_MAP_NONE = 3;
inline constexpr uint64_t DISC_READ_AHEAD = 256 * 1024;
inline constexpr uint64_t DISC_DIRECT_READ = 32 * 1024;
inline constexpr uint64_t DISC_RAW_AHEAD_SECTORS = 64;
inline constexpr uint64_t DISC_MAX_DIRECTORY_BYTES = 0x2000000;                        // 32 MiB

// The three builders; each frees what it made and returns null on failure.
DiscImage* disc_image_open_cue(const char* path, char* error);
DiscImage* disc_image_open_iso(const char* path, uint64_t file_size, char* error);
DiscImage* disc_image_open_directory(const char* path, char* error);

// Appends a row and returns its index, or -1 with the message written; the
// row's strings pass to the table only on success.
int disc_image_add_entry(DiscImage* image, const DiscFileEntry* row, char* error);
void disc_image_free_files(DiscImage* image);
// Sorts the rows [first, first + count) by compare_entry_names.
void disc_image_sort_rows(DiscImage* image, int first, int count);

int iso9660_read_tree(DiscImage* image, char* error);

// Reads `length` bytes at `position` of the track's user data (2048 bytes a
// sector; 2352-byte sectors have theirs at bytes 16..2063) with positional
// reads, so any number of threads may share the descriptor. 0 or -1.
int read_user_data(
    int fd, uint64_t data_offset, uint32_t sector_size, uint64_t position, void* destination, uint64_t length);

// Maps bytes [offset, offset + length) of fd read-only into a slot of the
// table of live disc mappings, whose pages the fault handler mends when they
// cannot be read. The slot, held by one user, with *bytes at `offset`; -1
// when the mapping is refused or the table is full. Any thread.
int disc_map_open(int fd, uint64_t offset, uint64_t length, const uint8_t** bytes);
// One more user of a slot, by one that holds it; the last release unmaps.
void disc_map_retain(int slot);
void disc_map_release(int slot);
// Whether the bytes of the slot's mapping before `end` (one past the last
// byte a copy took) can still be the file's: the page after end's page is
// touched, so that a file that now ends inside end's page faults there (read
// disc_map_damage after this); at the mapping's last page, false when the
// file is now shorter than `end`.
bool disc_map_holds(int slot, const uint8_t* end);
// Pages of the slot's mapping mended so far; bytes copied out of it are the
// file's only while this stays 0. Read it after the copy.
uint32_t disc_map_damage(int slot);

// Length of a disc name without its version suffix and trailing dots.
size_t iso_name_length(const char* name, size_t length);
int compare_entry_names(const char* a, const char* b);
int has_suffix_nocase(const char* text, const char* suffix);
uint32_t read_u32_le(const uint8_t* bytes);

// New host path of a folder disc's row; null when memory runs out.
char* disc_entry_host_path(const DiscImage* image, int row);
void find_directory_audio_tracks(DiscImage* image);
// The N of a "(track N).bin" name in 1..99, else 0.
int parse_track_number(const char* name);

int disc_image_find_path(const DiscImage* image, const char* path);
int disc_dir_find_child(const DiscImage* image, int directory, const char* name);
void disc_image_entry_info(const DiscImage* image, int row, DiscEntryInfo* info);
int disc_entry_info_valid(const DiscImage* image, const DiscEntryInfo* info);
