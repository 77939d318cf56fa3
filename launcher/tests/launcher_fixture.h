// Disc folders, a cue sheet with music and a settings folder for the
// launcher tests, all under the test run's temporary folder.
#pragma once

#include <string>

#include "launcher/settings_file.h"

namespace launcher_test {

// A new empty folder under the run's temporary folder, ending in '/'.
std::string fresh_folder(const std::string& name);
// A folder copy of a disc: DATA/<disc>CD.ID and, for disc 1, GDIMORVA.EXE
// with `exe` as its bytes (none when `exe` is null).
std::string make_disc_folder(const std::string& parent, const std::string& name, int disc,
                             const char* exe = "MZ synthetic");
// An ISO data track of the given disc plus one audio track, as a cue sheet.
std::string make_music_cue(const std::string& parent, const std::string& name, int disc, const char* exe);
// The SHA-256 of `bytes` as 64 lower-case digits.
std::string sha256_hex(const std::string& bytes);
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

// The program and the SDL3 found beside it (its RUNPATH is $ORIGIN), copied
// into `folder` unless there already; the copy's path.
std::string copy_program(const std::string& folder);

// A state whose settings folder is `folder`, loaded with the given paths.
launcher::LauncherState loaded_state(const std::string& folder, const std::string& disc1 = "",
                                     const std::string& disc2 = "", const std::string& data = "");

}  // namespace launcher_test
