// Files the host writes for itself: settings, logs, dumps, snapshots and
// captures. A new file is made under a name no other process takes, never
// through a link, and put in place whole by a rename; a log is opened only
// when it is a plain file of its own name. A link or a second hard link may
// have been planted (a downloaded settings or save pack is enough), and
// writing through it would change a file elsewhere.
// Thread-safety: safe on any thread. Everything but the two log opens and
// host_remove_abandoned uses system calls only, takes no lock of the process
// and allocates nothing, so the crash handler may use it.
#pragma once

#include <sys/types.h>

#include <cstddef>

// `path` as a new file (O_CREAT | O_EXCL | O_NOFOLLOW): any existing entry,
// a link included, fails with EEXIST. The descriptor, or -1 with errno.
int host_create_new(const char* path, mode_t mode);

// A file being written beside its target under a unique name.
struct HostReplacement {
    int fd;                   // -1 when nothing is open
    char temporary[4096];
    char target[4096];
};

// Opens a new file beside `target` ("<target>.tmp-" and 16 hex digits) and
// holds an exclusive lock on it until the commit or the abandon, so that
// host_remove_abandoned knows it is in use. A regular file already at
// `target` lends its permission bits. 0, or the errno.
int host_replace_begin(HostReplacement* r, const char* target, mode_t mode);
// Writes every byte of `data`, retrying short writes. 0, or the errno
// (ENOSPC for a write that made no progress).
int host_write_all(int fd, const void* data, size_t size);
// Syncs and closes the new file, renames it over the target and syncs the
// folder. On failure the new file is removed and the target is as it was.
// 0, or the errno.
int host_replace_commit(HostReplacement* r);
// Puts the new file in place at `target` (in the folder of the target it
// was begun for) only where nothing has that name (host_rename_new), and
// syncs the folder. 0 once it is there; EEXIST when the name is taken: the
// new file stays whole, open and locked, to be put at another name or
// abandoned; any other errno: the new file is removed.
int host_replace_commit_new(HostReplacement* r, const char* target);
// Closes and removes the new file; the target is left as it was.
void host_replace_abandon(HostReplacement* r);
// A rename that never replaces an entry at `to_name` (a name in the folder
// `to_dir`): renameat2 with RENAME_NOREPLACE; where the file system lacks
// the flag, a hard link then the old name's removal; without hard links
// either, a look and the rename under the target folder's flock, which
// every rename of this last way takes. 0, or -1 with errno (EEXIST for a
// taken name, whatever the entry there is).
int host_rename_new(int from_dir, const char* from_name, int to_dir, const char* to_name);
// Tests: host_rename_new's renameat2 fails with `error` (EINVAL, as a file
// system without RENAME_NOREPLACE answers) and its hard link with
// `link_failure` (EPERM, as one without hard links); 0 turns each off.
void fail_noreplace_renames_for_tests(int error, int link_failure);
// Tests: the folder lock of that rename's last way fails with `error`
// (ENOLCK, as a file system without locks answers; 0 turns it off).
void fail_folder_locks_for_tests(int error);
// Begin, one write of `data`, commit. 0, or the errno.
int host_replace_file(const char* target, const void* data, size_t size, mode_t mode);
// Removes the new files beside `target` that no writer holds any more (left
// by a process that was killed while writing). Links and files of other
// names are left alone. The number removed.
int host_remove_abandoned(const char* target);
// The same for the crash files of `folder` ("crash-<pid>.dmp" and
// "crash-<pid>.txt", or "crash-<pid>-<n>.dmp" and ".txt") of any process id.
int host_remove_abandoned_crash_files(const char* folder);

// A log to write from its start: created, or an existing plain file with a
// single name truncated. A link, a second hard link or anything but a plain
// file is refused and left as it is. The log is locked for as long as the
// descriptor (or a copy of it) is open; one another process holds is
// refused (EWOULDBLOCK) and never truncated. The descriptor, or -1 with
// errno set and `why` (when given) the reason in words. A pipe or a socket is
// refused with EACCES, as "it is not a plain file".
int host_open_log(const char* path, char* why, size_t why_size);

// The names host_open_free_log tries: `path`, then "<stem>-2<.ext>" up to
// "<stem>-<HOST_LOG_NAMES><.ext>".
constexpr int HOST_LOG_NAMES = 100;
// `path` as host_open_log opens it, or, while another running instance holds
// it, the first numbered name ("log-2.txt", "log-3.txt", ...) none holds; an
// odd file at a numbered name (a link, a pipe, a second hard link) is passed
// over too. `opened` gets the name opened, or refused for another reason than
// the lock. What the log taken held (the last run's log) is first kept whole
// as its previous log (host_previous_log_name), replaced each time; where that
// copy cannot be made the log is not cut, this run's lines follow it, and
// `why` says so. On success `why` is otherwise "".
int host_open_free_log(const char* path, char* opened, size_t opened_size, char* why, size_t why_size);
// The previous log of the log `path`: "<stem>-previous<.ext>" ("log.txt":
// "log-previous.txt", "log-2.txt": "log-2-previous.txt"). 0, or ENAMETOOLONG.
int host_previous_log_name(const char* path, char* out, size_t size);
