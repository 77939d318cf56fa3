/*
 * Builds the files the launcher tests run on and loads launcher state from them. A test first
 * takes a folder from fresh_folder, then passes it to the other helpers, which put discs, a
 * program copy or settings text in it. Paths are joined by plain concatenation, so a folder or
 * parent passed in must end in '/'.
 */
#include "launcher/tests/launcher_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/sha256.h"
#include "platform/files/tests/disc_fixtures.h"
#include "tests/test_temp.h"

namespace fs = std::filesystem;

namespace launcher_test {

std::string fresh_folder(const std::string& name) {
    const fs::path folder = test_temp_root() / ("launcher-" + name);
    // Clears what an earlier call with the same name left, so two folders needed at once must have
    // different names.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string() + "/";
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A missing file and an empty one both give "", so a test that must tell them apart checks
    // existence itself.
    s << in.rdbuf();
    return s.str();
}

std::string copy_program(const std::string& folder) {
    const fs::path built = MORVANE_EXE;
    for (const fs::directory_entry& e : fs::directory_iterator(built.parent_path())) {
        const std::string name = e.path().filename().string();
        // rfind at position 0 is a prefix test, so versioned names such as libSDL3.so.0 are copied
        // too.
        if (name != built.filename().string() && name.rfind("libSDL3.so", 0) != 0) continue;
        if (!fs::exists(folder + name)) fs::copy_file(e.path(), folder + name);
    }
    return folder + built.filename().string();
}

std::string make_disc_folder(const std::string& parent, const std::string& name, int disc, const char* exe) {
    const std::string folder = parent + name;
    fs::create_directories(folder + "/DATA");
    write_text(folder + "/DATA/" + std::to_string(disc) + "CD.ID", std::to_string(disc));
    if (disc == 1 && exe) write_text(folder + "/GDIMORVA.EXE", exe);
    return folder;
}

std::string make_music_cue(const std::string& parent, const std::string& name, int disc, const char* exe) {
    std::vector<disc_test::IsoNode> root = {
        disc_test::iso_dir("DATA", {disc_test::iso_file(std::to_string(disc) + "CD.ID;1", std::to_string(disc))})};
    // Unlike make_disc_folder, this adds the program for whichever disc number is given.
    if (exe) root.push_back(disc_test::iso_file("GDIMORVA.EXE;1", exe));
    const disc_test::IsoImage iso = disc_test::build_iso(disc_test::iso_dir("", root));
    disc_test::write_file(parent + name + ".bin", iso.bytes);
    // One second of CD audio: 75 sectors of 2352 bytes, 176400 in all.
    disc_test::write_file(parent + name + "-music.bin", std::string(2352 * 75, '\x01'));
    const std::string cue = parent + name + ".cue";
    write_text(cue, "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                    "FILE \"" + name + "-music.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    return cue;
}

launcher::LauncherState loaded_state(const std::string& folder, const std::string& disc1, const std::string& disc2,
                                     const std::string& data) {
    launcher::LauncherState state = launcher::launcher_state_init();
    // Must come before load_settings, which is given the folder only through the state.
    state.settings_folder = folder;
    launcher::load_settings(state, disc1, disc2, data);
    return state;
}

}  // namespace launcher_test

namespace launcher_test {

std::string sha256_hex(const std::string& bytes) {
    // 64 digits and the terminating null.
    char hex[65];
    sha256_buffer_hex(bytes.data(), bytes.size(), hex);
    return hex;
}

}  // namespace launcher_test
