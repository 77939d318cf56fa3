// Where the launcher keeps "morvane.ini" and what it holds besides the port
// settings: the two disc paths and the data folder. Paths from the command
// line are used but never stored; relative paths in the file are taken from
// the file's own folder and written back as they were.
// Thread-safety: main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launcher/disc_rows.h"
#include "launcher/settings/ini.h"
#include "launcher/settings/port_settings.h"

namespace launcher {

struct SettingsFolder {
    std::string path;  // ends in a separator; empty when there is none
    bool per_user;     // the program's folder was not writable
    // Nor could a per-user folder be had (`why` says why not): the path is
    // the current folder.
    bool in_current_folder;
    std::string why;
};

struct LauncherState {
    std::string settings_folder;
    bool per_user;
    bool in_current_folder;        // as SettingsFolder's
    std::string current_folder_why;
    IniDocument ini;
    PortSettings port_settings;
    DiscRows disc_rows;
    std::string file_disc1, file_disc2;  // [discs] as the file holds them
    std::string arg_disc1, arg_disc2;    // --disc1/--disc2, resolved
    std::string file_data_dir;           // [data] dir as the file holds it
    std::string arg_data_dir;            // --data, resolved
    // The file could not be used (unreadable, or no settings text): the
    // defaults stand, and the first save moves it aside to "morvane.ini.bad"
    // (or ".bad.1", ".bad.2", ... when that is taken).
    bool settings_file_bad;
    std::string file_problem;   // why such a file could not be used; else empty
    std::string settings_note;  // what became of such a file; else empty
    std::string kept_as;        // where a save moved such a file; else empty
    std::string rows_note;      // the rows were exchanged at loading; else empty
    std::vector<std::string> value_notes;  // the file's values not taken as written
};

SettingsFolder find_settings_folder();
// The same from a given program folder ("" when there is none).
SettingsFolder settings_folder_for(const std::string& program_folder);
// Where settings_folder_for would choose, found without making or
// write-testing anything (for --help): the program's folder when it allows
// writing, else the per-user folder as SDL would name it when SDL could make
// it, else the current folder.
std::string settings_folder_described(const std::string& program_folder);
// The line that says where settings and data go when neither the program's
// folder nor a per-user folder can be used; "" otherwise.
std::string current_folder_note(const LauncherState& state);
bool folder_is_writable(const std::string& folder);
// SDL could make the folder with its parents (or it is there already).
bool folder_can_be_made(std::string folder);
LauncherState launcher_state_init();
void load_settings(LauncherState& state, const std::string& disc1, const std::string& disc2,
                   const std::string& data);
// True when the file was written; else the error text, when asked for. A
// file that could not be used is set aside first; when that fails nothing is
// written. A read-only file is left as it is (false); a file reached through
// a symbolic link is replaced at the link's target, so the link stays.
bool save_settings(LauncherState& state, std::string* error);
// The line for a settings file that could not be used: why, that the
// defaults are used, what becomes of the file and what the player can do.
// The window's first save moves it aside; --play (`play`) leaves it as it is.
std::string unusable_file_note(const LauncherState& state, bool play);
// Why a settings file's bytes are no settings text, or "" when they are.
std::string settings_text_problem(std::string_view bytes, const IniDocument& parsed);

std::string settings_file_path(const LauncherState& state);
std::string default_data_folder(const LauncherState& state);
std::string data_folder(const LauncherState& state);

bool is_absolute_path(const std::string& path);
std::string resolve_path(const std::string& path, const std::string& base);
// "~" and "~/NAME" taken from the home folder, as a shell takes them (HOME,
// else the user's entry); any other path as it is. For the data folder,
// which a shell never sees after "--data=" or in the settings file.
std::string home_expanded(const std::string& path);
std::string with_trailing_separator(const std::string& path);
std::string current_folder();

}  // namespace launcher
