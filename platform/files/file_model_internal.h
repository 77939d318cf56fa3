// The file model's own operations, shared between its source files and its
// tests. Not for use outside platform/files.
#pragma once

#include "platform/files/guest_files.h"

// normalize_guest_path on a text already in host memory.
int normalize_guest_text(const char* text, char out[GUEST_PATH_SIZE]);

// Resolution in disc mode: sandbox, then the discs (see resolve_for_read).
int resolve_in_discs(const char* path, char host[HOST_PATH_SIZE], SDL_PathInfo* info, uint32_t* error,
                     DiscLookup* lookup);

// True when the root lies on a case-insensitive file system (swapping the
// case of its letters still names a directory).
bool root_is_case_insensitive(const char* root);

// Writes the whole copy into the new file `fd` (through write_fully); 0, or
// the errno of the failure.
using CopyFill = int (*)(void* context, int fd);
// A copy put at the sandbox host path `target` whole or not at all, as a
// rewrite's new file is made: `fill` writes a hidden new file beside it
// (REPLACEMENT_PREFIX, locked until the rename, so that a start clears it
// only once its writer is gone), which is synced, renamed into place and
// the folder synced. A file put under the name meanwhile (another
// instance's copy) stands, and the copy goes. 0, or the errno of the
// failure with nothing left under the name or beside it.
int copy_into_sandbox(const char* target, CopyFill fill, void* context);

// A new file (or a rewrite's new content) the guest holds open, not yet
// under its name: until its close the guest sees it there, as it would see
// a file written in place.
struct HeldNewFile {
    char host[HOST_PATH_SIZE];    // the name it takes
    char hidden[HOST_PATH_SIZE];  // where it is written
};
// The held new file of the sandbox host path `host` (ASCII case ignored).
bool held_new_file(const char* host, HeldNewFile* out);
// The held new files whose names lie in the sandbox folder `folder`, every
// one: `*out` gets a list to SDL_free (null when none), the answer is the
// number in it (-1 when there is no memory for it).
int held_new_files_in(const char* folder, HeldNewFile** out);

// Tests: the next hidden new file is first tried under `name` in its
// folder (null: no fixed name).
void fix_new_file_name_for_tests(const char* name);

// Tests: back to the state before start-up (discs closed, no roots, full
// log budgets, the root as current directory).
void reset_game_discs_for_tests();
void reset_file_roots_for_tests();
void reset_guest_paths_for_tests();
