// The guest's file model: guest paths, the read roots, the write sandbox and
// the two game discs with the disc in the drive.
//
// The guest names files as a 32-bit Windows program does; every name is
// first normalised (drive-less, '\'-separated, never above the root), then
// resolved to a host path or a disc entry. Reads come from the sandbox, then
// either the two discs (disc mode: TS_DISC1 and TS_DISC2) or up to four read
// roots (no-disc mode); writes always land inside the sandbox. A host path
// that would not fit its buffer is refused (type 0, ERROR_FILENAME_EXCED_RANGE
// and an empty host path that opens nothing), never cut to another file.
//
// Thread-safety: open_game_discs and init_file_roots run once on the main
// thread during start-up, before any guest code; after that the discs, roots
// and sandbox are only read, and every other function here may be called
// from any thread unless its comment says otherwise.
#pragma once

#include <SDL3/SDL.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/files/disc_image.h"
#include "runtime/memory/guest_memory.h"

inline constexpr size_t GUEST_PATH_SIZE = 260;    // normalised guest path, 259 characters at most
inline constexpr size_t HOST_PATH_SIZE = 1024;    // host path or disc pseudo path, 1023 at most
inline constexpr int MAX_READ_ROOTS = 4;

inline constexpr uint32_t LOOKUP_FILE_NOT_FOUND = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t LOOKUP_PATH_NOT_FOUND = 3;      // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t LOOKUP_PATH_TOO_LONG = 206;     // ERROR_FILENAME_EXCED_RANGE
inline constexpr uint32_t LOOKUP_ACCESS_DENIED = 5;       // ERROR_ACCESS_DENIED: a symbolic link on the way
inline constexpr uint32_t LOOKUP_DISK_FULL = 112;         // ERROR_DISK_FULL: a copy into the sandbox ran out of room

inline constexpr const char* INSTALL_PREFIX = "VARO\\MORVANE";

// Where a path was found on the discs.
// `path` points into the text that was looked up, so it lives as long as that.
struct DiscLookup {
    int32_t disc;         // 0 not found, else 1 or 2
    const char* path;     // the text that matched: the whole path or its rest after the install prefix
    DiscEntryInfo entry;
};

using DiscChangeCallback = void (*)();

// ---- Start-up: main thread, once, before any guest code ----

// 1 when both discs are open (also when they already were), 0 when TS_DISC1
// is unset or empty, -1 after one "FATAL: " line with nothing left open.
int open_game_discs();

// Sets the read roots (no-disc mode: the folder of `guest_executable_path`,
// then TS_READ_ROOTS), the sandbox (created), the case flags and the log
// budget, and prints them. 1 on success; 0 after a "FATAL: " line when the
// sandbox path does not fit a host path.
int init_file_roots(const char* guest_executable_path);

// ---- Discs: any thread (request_disc decides under its own spinlock) ----

// The whole file from disc 1 or 2 in a new malloc'ed buffer (at least one
// byte) with its size written; null with the size untouched otherwise.
uint8_t* read_entire_disc_file(int disc, const char* path, uint64_t* size);

// The image of the active disc, or null in no-disc mode; the active number
// (0 in no-disc mode) goes to `number` when given. A non-null callback
// replaces the one called after every disc change.
const DiscImage* active_disc_image(int* number, DiscChangeCallback callback);

// The switch rule of the drive: asking twice in a row for the other disc's
// marker puts that disc in. 0 for any open that is not a marker read.
void request_disc(int disc);

// True in disc mode.
bool disc_mode();
// The disc in the drive: 1 or 2 (1 in no-disc mode).
int active_disc();
// Disc 1 or 2, or null (any other number, or no-disc mode).
const DiscImage* game_disc(int disc);

// 1 or 2 when the path is that disc's marker ("DATA\1CD.ID", "DATA\2CD.ID"), else 0.
int disc_marker_number(const char* path);
// The rest after "VARO\MORVANE\" (or its end when the path is exactly the
// prefix), else null.
const char* strip_install_prefix(const char* path);
// 2 below "DATA\GAME\", 1 for exactly "DATA\GAME", else 0.
int data_game_prefix(const char* path);
// True when the rest after the install prefix is "DATA\FULL.ID".
bool is_full_id_path(const char* path);

// The disc that holds the path (0 none), the lookup filled: the whole path on
// the active disc, then its rest after the install prefix (unless it lies
// below "DATA\GAME") on the active disc, then on the other one.
int lookup_on_discs(const char* path, DiscLookup* lookup);

// A new read-only, seekable stream over a found disc file, or null. One
// stream must not be used by two threads at once.
SDL_IOStream* open_disc_file_stream(const DiscLookup* lookup);
// Copies a found disc file to a host file in the sandbox, 64 KB a step,
// never through a link, made as copy_into_sandbox makes it: 0, or the errno
// of the failure (EIO for a read that fails) with nothing left at the host
// path.
int copy_disc_file_to_host(const DiscLookup* lookup, const char* host_path);

// ---- Paths: any thread ----

// Reads the guest string at `va` (at most 259 characters) and normalises it
// against the current directory. 1 with the path; 0 with "" when the result
// would have 260 characters or more.
int normalize_guest_path(uint32_t va, char out[GUEST_PATH_SIZE]);

// The guest's current directory, a normalised path ("" is the root). Both
// take a short lock, so a change on one thread never tears a read on another.
void set_current_directory(const char* normalized);
void get_current_directory(char out[GUEST_PATH_SIZE]);

// An absolute host path with '/' separators and no trailing '/'. 1 on
// success; 0 with "" when the result would not fit.
int make_host_path(const char* path, char out[HOST_PATH_SIZE]);

// "disc%d:%s" with '\' turned into '/'.
void disc_pseudo_path(int disc, const char* path, char out[HOST_PATH_SIZE]);
void slashes_from_backslashes(char* text);


// ---- Roots and resolution: any thread once start-up is done ----

const char* sandbox_root();
int read_root_count();
// Read root i (0..read_root_count()-1), or null.
const char* read_root(int i);

// SDL_GetPathInfo's type (0 none, 1 file, 2 directory, 3 other); 0 when it fails.
int host_path_type(const char* host, SDL_PathInfo* info);

// What the resolution answers for a symbolic link below a root.
inline constexpr int ENTRY_LINK = -1;

// The path type of a resolved host path under `root`, found without
// following links (ENTRY_LINK for a link on the way or at the end).
int entry_type_beneath(const char* root, const char* host, SDL_PathInfo* info);

// The path type of one entry of a resolved folder, the entry itself not
// followed when it is a link (ENTRY_LINK).
int host_entry_type_nofollow(const char* host, SDL_PathInfo* info);

// open(2) of a resolved host path beneath the root that holds it, never
// through a link; only an existing regular file opens, and for writing only
// one that no other hard link names, which is refused with a line and
// EMLINK (-1 with errno otherwise). O_CREAT and O_TRUNC are refused
// (EINVAL): this is the only open at a file's own name, and it writes only
// in place, as an update ("r+b") asks.
int open_resolved_file(const char* host, int flags, mode_t mode);
// A sandbox file gets new content only whole: a new file, a rewrite and a
// copy each write a hidden file beside the name, with this prefix, which
// place_new_file puts under the name once it is complete and synced.
// Such names are never a guest's: they resolve to nothing, are never
// listed, and init_file_roots removes those whose writer is gone (an
// earlier run that crashed or was killed); a writer that still runs, in
// this or another process, holds an exclusive flock on its new file.
inline constexpr const char* REPLACEMENT_PREFIX = ".morvane-new-";
bool is_replacement_name(const char* name);
// The new file for a truncating open of the existing file `host`: a
// descriptor (read and write, size 0, its open file locked with flock) with
// the hidden file's host path, or -1 with errno when the old file refuses a
// write open or no new file can be made, after report_refused_write's line.
// A folder where no file can be made (EACCES, EPERM) refuses the rewrite
// with EACCES: the old file is never truncated in place.
int open_replacement_file(const char* host, char replacement[HOST_PATH_SIZE]);
// The one line of a write open the host refused: the file, what became of
// it ("created", "rewritten", "written"), what the host refused, its folder
// and the host's reason. Nothing for EMLINK, the refusal of a file with a
// second hard link, which open_resolved_file has told of.
void report_refused_write(const char* host, const char* outcome, const char* refusal, int host_error);
// The hidden new file for a write open of the missing name `host`, made as
// open_replacement_file makes it: the descriptor with the hidden file's
// host path, or -1 with errno after report_refused_write's line.
int open_new_file(const char* host, char hidden[HOST_PATH_SIZE]);
// Puts a complete hidden new file under its name, in the same folder, and
// syncs the folder: over the old file (`replace`, a rewrite), or only when
// the name is free (a new file or a copy; EEXIST when another file took it
// meanwhile). 0 or -1 with errno (the hidden file is then still there).
int place_new_file(const char* hidden, const char* target, bool replace);

// unlink and rename (never replacing) beneath the roots; 0 or -1.
int remove_resolved(const char* host);
int rename_resolved(const char* from, const char* to);

// Path type of a normalised path under one root; the host path is written
// whole (also for a missing file: where it would be created). The error
// (when asked) is 0, 2, 3, 5 with an empty host path for a symbolic link
// below the root, or 206 with an empty host path when it does not fit.
int resolve_in_root(const char* root, const char* path, char host[HOST_PATH_SIZE], SDL_PathInfo* info,
                    uint32_t* error);

// Path type of what the guest reads under that name; the lookup (when given)
// names the disc when it came from one. `info` and `error` may be null.
int resolve_for_read(const char* path, char host[HOST_PATH_SIZE], SDL_PathInfo* info, uint32_t* error,
                     DiscLookup* lookup);

// Path type in the sandbox after creating the parent folders and, with
// `copy`, copying the read side's file in first. The host path is always a
// sandbox path, or "" with error 206 when it would not fit. A copy that
// fails leaves nothing behind (nor the folders made for it) and answers
// type 0 with "" and write_failure_code of its errno, after one line.
int resolve_for_write(const char* path, char host[HOST_PATH_SIZE], bool copy, SDL_PathInfo* info,
                      uint32_t* error);

// The guest's error for a host write that failed with `host_error`: 112
// (ERROR_DISK_FULL) when the disk or a quota or size limit is full, else 5.
uint32_t write_failure_code(int host_error);

// ---- Log budgets: any thread ----

// Spends one "[files] open" / "[files] find" line; false once the budget
// (200, or TS_FILES_LOG) is spent. A lost decrement between threads only
// changes how many lines print.
bool take_files_log_line();
// Spends one line of the second budget (200) kept for disc probes.
bool take_probe_log_line();
