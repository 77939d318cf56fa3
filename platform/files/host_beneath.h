// Host file operations beneath a root folder that never follow a symbolic
// link below the root: a link planted in the write sandbox or a read root
// must not let a guest name reach, create or change anything outside it.
// The root itself is opened as named (a sandbox folder that is a link the
// user chose stays allowed). On Linux the walk is one openat2 call with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; without it, one O_NOFOLLOW open per
// component. A link anywhere below the root fails with ELOOP.
// Thread-safety: no shared state.
#pragma once

#include <SDL3/SDL.h>
#include <sys/stat.h>

// Opens `relative` ("a/b/c", no "." or ".." parts; "" is the root itself)
// beneath `root` with open(2) flags; -1 with errno on failure.
int open_beneath(const char* root, const char* relative, int flags, mode_t mode);

// lstat of `relative` beneath `root` without following links on the way
// or at the end: a final link is reported as one (S_ISLNK). 0 or -1.
int stat_beneath(const char* root, const char* relative, struct stat* out);

// unlink, mkdir, rmdir (an empty folder) and a rename that never replaces
// an entry at the target (host_rename_new, whose test seams stand in for
// the file systems without its flag) beneath the root(s); 0 or -1 with
// errno (EEXIST for a taken target).
int unlink_beneath(const char* root, const char* relative);
int mkdir_beneath(const char* root, const char* relative);
int rmdir_beneath(const char* root, const char* relative);
int rename_beneath(const char* from_root, const char* from, const char* to_root, const char* to);
// rename(2) that replaces the target, both names in one folder beneath the
// root; 0 or -1 with errno.
int replace_beneath(const char* root, const char* from, const char* to);
// fsync of the folder that holds `relative`, so that a rename in it lasts
// through a power loss; 0 or -1 with errno.
int sync_folder_beneath(const char* root, const char* relative);

// Tests: take the per-component walk even where openat2 works.
void use_component_walk_for_tests(bool walk);
// Tests: every open_beneath for writing fails with `error` (only those that
// may create a file, with `creates_only`), as a full, read-only or
// quota-bound file system refuses it (0 turns it off).
void fail_opens_for_tests(int error, bool creates_only);

// write(2) of all `n` bytes, again after an interruption or a short write.
// 0, or the errno of the failure (ENOSPC for a write that stores nothing);
// `written` (may be null) gets the bytes stored.
int write_fully(int fd, const void* bytes, size_t n, size_t* written);

// Tests: after `bytes` more bytes, every write_fully fails with `error`, as
// a full disk does (ENOSPC; 0 turns it off).
void fail_writes_after_for_tests(long long bytes, int error);

// fsync(2) of a file: 0, or the errno of the failure.
int sync_file(int fd);
// Tests: every sync_file fails with `error` (EIO, as a failing disk does; 0
// turns it off).
void fail_syncs_for_tests(int error);

// An SDL stream over an open descriptor, which it owns (closed with the
// stream, or at once when the stream cannot be made).
// Its writes go through write_fully; the errno of the calling thread's last
// failed one is last_stream_write_error() (0 when none failed).
SDL_IOStream* stream_from_descriptor(int fd);
int last_stream_write_error();
