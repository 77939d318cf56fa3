// The settings folder and "morvane.ini": load with the command line's paths,
// save through a temporary file, and the path rules.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "launcher/panel.h"
#include "platform/files/host_beneath.h"
#include "launcher/tests/launcher_fixture.h"
#include "runtime/writes/host_writes.h"

namespace fs = std::filesystem;

// A user the password database does not know (a container started with a
// bare uid): the test's stand-in answers no entry while this is set.
std::atomic<bool> no_user_entry{false};
extern "C" passwd* getpwuid(uid_t uid) {
    if (no_user_entry.load()) {
        errno = 0;
        return nullptr;
    }
    using Real = passwd* (*)(uid_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getpwuid"));
    return real(uid);
}

namespace launcher {
namespace {

using namespace launcher_test;

constexpr const char* HEADER =
    "; Morvane port settings, written by the launcher.\n"
    "; Port settings only: the game's own options stay in the game.\n"
    "; Gamepad buttons: \"a = button3\" is a joystick button (mode game), \"keys_a = CTRL\" a key (mode keys).\n"
    "; [keyboard]: physical key = the key the game sees.\n"
    "\n";

// The load's line for a file that cannot be used, as the window shows it.
std::string kept_until_saved(const std::string& path, const std::string& reason) {
    return path + ": " + reason +
           "; the defaults are used and the file is kept until the first save (a disc chosen, or Play) moves it "
           "aside to morvane.ini.bad; to use what it holds instead, quit and mend it in a text editor";
}

// The window's line once a save moved such a file aside.
std::string kept_as_note(const std::string& kept) {
    return "The settings file that could not be used is kept as " + kept +
           ". To use what it held, quit, mend it in a text editor and rename it to morvane.ini.";
}

TEST(SettingsFile, FromNothing) {
    const std::string folder = fresh_folder("nothing");
    LauncherState s = loaded_state(folder);
    EXPECT_EQ(s.disc_rows.status[0].message, "not set");
    EXPECT_EQ(data_folder(s), folder + "userdata");
    std::string error = "untouched";
    ASSERT_TRUE(save_settings(s, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(read_text(folder + "morvane.ini"),
              std::string(HEADER) +
                  "[discs]\ndisc1 =\ndisc2 =\n\n[data]\ndir =\n\n"
                  "[port]\nrenderer = gpu\nfullscreen = 0\nscale = 2\nfilter = pixelart\nfps = 25\nmute = 0\n\n"
                  "[gamepad]\nmode = game\ndeadzone = 10,95\n");
    EXPECT_FALSE(fs::exists(folder + "morvane.ini.tmp"));
}

TEST(SettingsFile, RelativePathsStayRelative) {
    const std::string folder = fresh_folder("relative");
    make_disc_folder(folder, "one", 1);
    make_disc_folder(folder, "two", 2);
    // The rows name each other's disc: the load exchanges them, the save
    // keeps each relative text with its disc.
    write_text(folder + "morvane.ini",
               "; old comment\n[DISCS]\nDisc1 = two\ndisc2 = one\n[Data]\ndir = saves\n[mine]\nx = 1\n");
    LauncherState s = loaded_state(folder);
    EXPECT_EQ(s.disc_rows.path[0], folder + "one");
    EXPECT_EQ(s.disc_rows.path[1], folder + "two");
    EXPECT_EQ(s.disc_rows.status[0].code, DISC_ROW_FOUND_NO_MUSIC);
    EXPECT_EQ(s.disc_rows.status[1].code, DISC_ROW_FOUND_NO_MUSIC);
    EXPECT_EQ(data_folder(s), folder + "saves");
    ASSERT_TRUE(save_settings(s, nullptr));
    const std::string text = read_text(folder + "morvane.ini");
    EXPECT_EQ(text.substr(0, std::string(HEADER).size()), HEADER);
    EXPECT_NE(text.find("[DISCS]\nDisc1 = one\ndisc2 = two\n\n[Data]\ndir = saves\n\n[mine]\nx = 1\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("old comment"), std::string::npos);
    // Saving again without changes gives the same file.
    ASSERT_TRUE(save_settings(s, nullptr));
    EXPECT_EQ(read_text(folder + "morvane.ini"), text);
}

TEST(SettingsFile, CommandLinePathsAreNeverStored) {
    const std::string folder = fresh_folder("args");
    const std::string other = make_disc_folder(folder, "other", 1);
    make_disc_folder(folder, "filed", 1);
    make_disc_folder(folder, "two", 2);
    write_text(folder + "morvane.ini", "[discs]\ndisc1 = filed\ndisc2 = two\n");
    LauncherState s = loaded_state(folder, other, "", "/data/elsewhere");
    EXPECT_EQ(s.disc_rows.path[0], other);
    EXPECT_EQ(data_folder(s), "/data/elsewhere");
    ASSERT_TRUE(save_settings(s, nullptr));
    LauncherState back = loaded_state(folder);
    EXPECT_EQ(back.file_disc1, "filed");
    EXPECT_EQ(back.file_data_dir, "");
    EXPECT_EQ(data_folder(back), folder + "userdata");

    // A command-line disc 2 that equals row 1's file path keeps row 2's own
    // file text: the command-line rule comes first.
    write_text(folder + "morvane.ini", "[discs]\ndisc1 = " + folder + "two\ndisc2 = keep-me\n");
    s = loaded_state(folder, "", folder + "two");
    EXPECT_EQ(s.disc_rows.path[1], folder + "two");
    ASSERT_TRUE(save_settings(s, nullptr));
    EXPECT_EQ(loaded_state(folder).file_disc2, "keep-me");
}

// Links planted at the names a save or the write test could use, each to a
// file outside: none is followed or touched, and nothing is left beside the
// settings file.
TEST(SettingsFile, PlantedLinksAreNeverFollowed) {
    const std::string folder = fresh_folder("planted");
    const std::string outside = fresh_folder("planted-outside") + "victim";
    write_text(outside, "keep");
    std::vector<std::string> planted = {"morvane.ini.tmp", ".morvane_write_test", "morvane.ini.tmp-0000000000000000",
                                        "morvane.ini.tmp-" + std::to_string(getpid()),
                                        ".morvane_write_test.tmp-0000000000000000"};
    for (const std::string& name : planted) fs::create_symlink(outside, folder + name);
    LauncherState s = loaded_state(folder);
    for (int i = 0; i < 3; ++i) {
        std::string error;
        ASSERT_TRUE(save_settings(s, &error)) << error;
        EXPECT_TRUE(folder_is_writable(folder));
    }
    EXPECT_EQ(read_text(outside), "keep");
    EXPECT_EQ(read_text(folder + "morvane.ini").rfind(HEADER, 0), 0u);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::set<std::string> expected(planted.begin(), planted.end());
    expected.insert("morvane.ini");
    EXPECT_EQ(names, expected);
    for (const std::string& name : planted) EXPECT_EQ(fs::read_symlink(folder + name), outside) << name;
}

// A settings file that cannot be used: one note, the defaults, and the file
// untouched until a save, which first renames it to "morvane.ini.bad".
TEST(SettingsFile, UnusableFilesAreKept) {
    std::string random_bytes;
    uint32_t x = 0x2545F491u;
    for (int i = 0; i < 300; ++i) {
        x = x * 1103515245u + 12345u;
        random_bytes += static_cast<char>(x >> 23);
    }
    const struct {
        const char* name;
        const char* reason;  // "" when the file is fine
        bool folder;
        std::string text;
    } cases[] = {
        {"random", "not text", false, random_bytes},
        {"nul", "not text", false, std::string("[port]\nscale = 3\n\0", 18)},
        {"folder", "not a file", true, ""},
        {"prose", "no section and no entry in it", false, "disc1 = before any section\nhello\n"},
        {"empty", "", false, ""},
        {"comments", "", false, "\xEF\xBB\xBF; only a comment\r\n\n  # and another\n"},
        {"latin1", "", false, "[discs]\ndisc1 = /caf\xE9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = fresh_folder(std::string("unusable-") + c.name);
        const std::string path = f + "morvane.ini";
        if (c.folder)
            fs::create_directories(path + "/inside");
        else
            write_text(path, c.text);
        LauncherState s = loaded_state(f);
        if (!*c.reason) {
            EXPECT_FALSE(s.settings_file_bad);
            EXPECT_EQ(s.settings_note, "");
            continue;
        }
        EXPECT_TRUE(s.settings_file_bad);
        EXPECT_EQ(s.settings_note, kept_until_saved(path, c.reason));
        EXPECT_EQ(s.file_problem, c.reason);
        EXPECT_EQ(s.port_settings.scale, 2);
        EXPECT_TRUE(s.ini.sections.empty());

        std::string error;
        ASSERT_TRUE(save_settings(s, &error)) << error;
        EXPECT_FALSE(s.settings_file_bad);
        EXPECT_EQ(s.settings_note, kept_as_note(path + ".bad"));
        if (c.folder)
            EXPECT_TRUE(fs::exists(path + ".bad/inside"));
        else
            EXPECT_EQ(read_text(path + ".bad"), c.text);
        EXPECT_EQ(read_text(path).rfind(HEADER, 0), 0u);
        // Later saves leave the kept file alone.
        write_text(path + ".bad", "kept");
        ASSERT_TRUE(save_settings(s, &error)) << error;
        if (!c.folder) {
            EXPECT_EQ(read_text(path + ".bad"), "kept");
        }
        // The file written in its place reads as usable, with nothing left of
        // the old one's trouble.
        load_settings(s, "", "", "");
        EXPECT_FALSE(s.settings_file_bad);
        EXPECT_EQ(s.file_problem, "");
        EXPECT_EQ(s.settings_note, "");
    }
}

// Two launchers that found the same unusable file save one after the other:
// the first sets it aside and writes its settings (or is still between the
// two); the second keeps those, sets nothing aside in its turn and says so.
// Its next save writes as usual.
TEST(SettingsFile, AnUnusableFileSetAsideByAnotherLauncherKeepsItsSettings) {
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "the other's settings written" : "the other between its rename and its write");
        const std::string f = fresh_folder(written ? "aside-race-written" : "aside-race-renamed");
        const std::string path = f + "morvane.ini";
        write_text(path, "garbage\x01");
        LauncherState mine = loaded_state(f);
        LauncherState other = loaded_state(f);
        ASSERT_TRUE(mine.settings_file_bad && other.settings_file_bad);
        std::string error;
        if (written) {
            other.port_settings.scale = 3;
            ASSERT_TRUE(save_settings(other, &error)) << error;
        } else {
            fs::rename(path, path + ".bad");
        }
        const std::string theirs = written ? read_text(path) : "";
        mine.port_settings.scale = 4;
        EXPECT_FALSE(save_settings(mine, &error));
        EXPECT_EQ(error, "another launcher saved its settings to " + path +
                             " at the same moment, after setting the unusable file aside: its settings are kept and "
                             "this launcher's are not saved (its next save writes them over those)");
        EXPECT_EQ(fs::exists(path), written);
        if (written) {
            EXPECT_EQ(read_text(path), theirs);
        }
        EXPECT_EQ(read_text(path + ".bad"), "garbage\x01");
        EXPECT_FALSE(fs::exists(path + ".bad.1"));
        ASSERT_TRUE(save_settings(mine, &error)) << error;
        EXPECT_EQ(loaded_state(f).port_settings.scale, 4);
        EXPECT_FALSE(fs::exists(path + ".bad.1"));
    }
    // The other launcher takes the file away between this one's look and
    // its rename.
    const std::string f = fresh_folder("aside-race-at-the-rename");
    write_text(f + "morvane.ini", "garbage\x01");
    LauncherState late = loaded_state(f);
    fail_noreplace_renames_for_tests(ENOENT, 0);
    std::string error;
    EXPECT_FALSE(save_settings(late, &error));
    fail_noreplace_renames_for_tests(0, 0);
    EXPECT_EQ(error.rfind("another launcher saved its settings to " + f + "morvane.ini at the same moment", 0), 0u)
        << error;
    EXPECT_FALSE(late.settings_file_bad);
}

// Two launchers saving at once, 20 different texts each, 100 rounds: the
// file is always one whole version (read while they save and after each
// round), and a save that fails says why.
TEST(SettingsFile, TwoLaunchersSavingAtOnceLeaveOneWholeVersion) {
    constexpr int ROUNDS = 100, SAVES = 20;
    const std::string folder = fresh_folder("two-launchers");
    const std::string path = folder + "morvane.ini";
    // One writer's texts are long and the other's short, so a mix shows.
    const auto text_for = [](LauncherState& s, int writer, int save) {
        const size_t length = writer == 0 ? 3000 + 97 * save : 1 + save;
        ini_set(s.ini, "test", "text", std::string(length, static_cast<char>((writer == 0 ? 'a' : 'A') + save)));
    };
    std::set<std::string> versions;
    {
        const std::string scratch = fresh_folder("two-launchers-scratch");
        LauncherState s = loaded_state(scratch);
        for (int writer = 0; writer < 2; ++writer)
            for (int save = 0; save < SAVES; ++save) {
                text_for(s, writer, save);
                ASSERT_TRUE(save_settings(s, nullptr));
                versions.insert(read_text(scratch + "morvane.ini"));
            }
    }
    ASSERT_EQ(versions.size(), 2u * SAVES);
    const LauncherState start = loaded_state(folder);
    {
        LauncherState s = start;
        text_for(s, 0, 0);
        ASSERT_TRUE(save_settings(s, nullptr));
    }
    int failures = 0, mixed = 0;
    std::string reasons;
    for (int round = 0; round < ROUNDS; ++round) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t children[2];
        for (int writer = 0; writer < 2; ++writer) {
            children[writer] = fork();
            ASSERT_GE(children[writer], 0);
            if (children[writer] != 0) continue;
            close(report[0]);
            LauncherState s = start;
            std::string lines;
            for (int save = 0; save < SAVES; ++save) {
                text_for(s, writer, save);
                std::string error;
                if (!save_settings(s, &error)) lines += (error.empty() ? "(no reason)" : error) + "\n";
            }
            const bool sent = write(report[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
            _exit(sent ? 0 : 1);
        }
        close(report[1]);
        // Read while they save, until both are done.
        int running = 2;
        while (running > 0) {
            if (versions.count(read_text(path)) == 0) ++mixed;
            for (pid_t& child : children) {
                int status = 0;
                if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    child = -1;
                    --running;
                }
            }
        }
        char buffer[4096];
        for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
            const std::string lines(buffer, static_cast<size_t>(n));
            reasons += lines;
            for (char c : lines) failures += c == '\n';
        }
        close(report[0]);
        if (versions.count(read_text(path)) == 0) ++mixed;
    }
    EXPECT_EQ(mixed, 0);
    // Every failure names the file and a reason (none is expected here).
    std::stringstream lines(reasons);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("cannot write " + path + ": ", 0), 0u) << line;
    EXPECT_EQ(failures, 0) << reasons;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

// A launcher killed in the middle of a save leaves its new file; the next
// launcher removes it, but never one that a running launcher is writing.
TEST(SettingsFile, ASaveCutShortByAKillIsClearedAway) {
    const std::string folder = fresh_folder("killed");
    write_text(folder + "morvane.ini", "[port]\nscale = 3\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HostReplacement r;
        const bool begun = host_replace_begin(&r, (folder + "morvane.ini").c_str(), 0666) == 0 &&
                           host_write_all(r.fd, "[port]\n", 7) == 0;
        const char said = begun ? '1' : '0';
        if (write(ready[1], &said, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    const auto count = [&] { return std::distance(fs::directory_iterator(folder), fs::directory_iterator{}); };
    EXPECT_EQ(said, '1');
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(loaded_state(folder).port_settings.scale, 3);
    EXPECT_EQ(count(), 2);  // still being written
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(loaded_state(folder).port_settings.scale, 3);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(read_text(folder + "morvane.ini"), "[port]\nscale = 3\n");
}

// Each unusable file is kept under a name not taken yet, never over an
// earlier kept one, which may hold the player's only copy of their paths:
// also on a file system without RENAME_NOREPLACE (then a hard link), or
// without hard links either (then a look under the folder's lock). Where
// that lock fails nothing is renamed, and the save says so.
TEST(SettingsFile, EveryUnusableFileIsKept) {
    const struct {
        const char* what;
        int noreplace_error, link_error, lock_error;
    } cases[] = {
        {"with the flag", 0, 0, 0},
        {"hard link", EINVAL, 0, 0},
        {"folder lock", EINVAL, EPERM, 0},
        {"failed folder lock", EINVAL, EPERM, ENOLCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = fresh_folder(std::string("unusable-again-") + c.what);
        const std::string path = f + "morvane.ini";
        write_text(path + ".bad.2", "kept by the player");
        fail_noreplace_renames_for_tests(c.noreplace_error, c.link_error);
        fail_folder_locks_for_tests(c.lock_error);
        const char* texts[] = {"first\x01", "second\x02", "third\x03"};
        const char* kept_as[] = {".bad", ".bad.1", ".bad.3"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(texts[i]);
            write_text(path, texts[i]);
            LauncherState s = loaded_state(f);
            ASSERT_TRUE(s.settings_file_bad);
            std::string error;
            if (c.lock_error != 0) {
                EXPECT_FALSE(save_settings(s, &error));
                EXPECT_EQ(error, "cannot rename " + path + " to " + path +
                                     ".bad: No locks available; the settings are not saved: quit, move " + path +
                                     " elsewhere or remove it, and start the program again");
                EXPECT_EQ(read_text(path), texts[i]);
                EXPECT_FALSE(fs::exists(path + ".bad"));
                continue;
            }
            ASSERT_TRUE(save_settings(s, &error)) << error;
            EXPECT_EQ(s.settings_note, kept_as_note(path + kept_as[i]));
        }
        fail_noreplace_renames_for_tests(0, 0);
        fail_folder_locks_for_tests(0);
        EXPECT_EQ(read_text(path + ".bad.2"), "kept by the player");
        if (c.lock_error != 0) continue;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(read_text(path + kept_as[i]), texts[i]);
        EXPECT_EQ(read_text(path).rfind(HEADER, 0), 0u);
    }
}

// An unusable file that cannot be set aside stays as it is, and the save
// says what the player can do: where every kept name is taken, remove some
// (the next save then takes the first free one); where the rename fails,
// what its reason needs.
TEST(SettingsFile, AnUnusableFileThatCannotBeSetAsideNamesItsRemedy) {
    const std::string f = fresh_folder("unusable-stays");
    const std::string path = f + "morvane.ini";
    const std::string folder_remedy =
        "make " + f + " writable for you, or start the program from a folder you can write";
    const std::string move_remedy =
        "quit, move " + path + " elsewhere or remove it, and start the program again";
    const struct {
        int error;
        std::string remedy;
    } cases[] = {
        {EROFS, folder_remedy},
        {EACCES, folder_remedy},
        {EPERM, folder_remedy},
        {ENOSPC, "free some space on that disk"},
        {EDQUOT, "free some space on that disk"},
        {EIO, move_remedy},
        {EXDEV, move_remedy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        write_text(path, "unusable\x01");
        LauncherState s = loaded_state(f);
        ASSERT_TRUE(s.settings_file_bad);
        fail_noreplace_renames_for_tests(c.error, 0);
        std::string error;
        EXPECT_FALSE(save_settings(s, &error));
        fail_noreplace_renames_for_tests(0, 0);
        EXPECT_EQ(error, "cannot rename " + path + " to " + path + ".bad: " + std::strerror(c.error) +
                             "; the settings are not saved: " + c.remedy);
        EXPECT_EQ(read_text(path), "unusable\x01");
        EXPECT_FALSE(fs::exists(path + ".bad"));
    }

    write_text(path + ".bad", "kept 0");
    for (int n = 1; n < 1000; ++n) write_text(path + ".bad." + std::to_string(n), "kept " + std::to_string(n));
    LauncherState s = loaded_state(f);
    std::string error;
    EXPECT_FALSE(save_settings(s, &error));
    EXPECT_EQ(error, "cannot keep " + path + " aside: " + path + ".bad to " + path +
                         ".bad.999 are all taken; the settings are not saved: remove the kept files you no longer "
                         "need, then save again");
    EXPECT_EQ(read_text(path), "unusable\x01");
    EXPECT_EQ(read_text(path + ".bad.999"), "kept 999");
    fs::remove(path + ".bad.500");
    ASSERT_TRUE(save_settings(s, &error)) << error;
    EXPECT_EQ(read_text(path + ".bad.500"), "unusable\x01");
    EXPECT_EQ(read_text(path + ".bad.499"), "kept 499");
    EXPECT_EQ(read_text(path).rfind(HEADER, 0), 0u);
}

// A settings folder SDL could not name is the current one, the file's name
// bare: the remedy still names a folder, ".".
TEST(SettingsFile, AnUnusableFileInAnUnnamedFolderNamesItsRemedy) {
    const std::string f = fresh_folder("unusable-unnamed");
    write_text(f + "morvane.ini", "unusable\x01");
    const fs::path before = fs::current_path();
    fs::current_path(f);
    LauncherState s = loaded_state("");
    const bool bad = s.settings_file_bad;
    fail_noreplace_renames_for_tests(EACCES, 0);
    std::string error;
    const bool saved = save_settings(s, &error);
    fail_noreplace_renames_for_tests(0, 0);
    fs::current_path(before);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, std::string("cannot rename morvane.ini to morvane.ini.bad: ") + std::strerror(EACCES) +
                         "; the settings are not saved: make . writable for you, or start the program from a "
                         "folder you can write");
    EXPECT_EQ(read_text(f + "morvane.ini"), "unusable\x01");
}

// A read-only settings file is the player's to keep: left byte for byte and
// mode for mode, and the launcher says the settings are not saved.
TEST(SettingsFile, AReadOnlyFileIsLeftAsItIs) {
    const std::string f = fresh_folder("read-only");
    const std::string path = f + "morvane.ini";
    const std::string text = "[port]\nscale = 3\n";
    write_text(path, text);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    const std::string note = path + " is read-only: it is left as it is and the settings are not saved; to save them, make it writable for you (for a file of yours: chmod u+w " + path + ")";
    LauncherState s = loaded_state(f);
    EXPECT_EQ(s.settings_note, note);
    EXPECT_EQ(s.port_settings.scale, 3);
    s.port_settings.scale = 4;
    std::string error;
    EXPECT_FALSE(save_settings(s, &error));
    EXPECT_EQ(error, note);
    EXPECT_EQ(read_text(path), text);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(f), fs::directory_iterator{}), 1);
}

// A settings file that is a symbolic link (as dotfile managers make) is
// written at the link's target: the link stays, the target holds the new
// text, and nothing is left in either folder. A link to a file not made yet
// makes it; a read-only target is left as it is.
TEST(SettingsFile, ALinkedFileIsWrittenThrough) {
    const std::string f = fresh_folder("linked");
    const std::string dotfiles = fresh_folder("linked-dotfiles");
    const std::string path = f + "morvane.ini";
    write_text(dotfiles + "morvane.ini", "[port]\nscale = 3\n");
    fs::create_symlink("../launcher-linked-dotfiles/morvane.ini", f + "hop");
    fs::create_symlink("hop", path);
    LauncherState s = loaded_state(f);
    EXPECT_EQ(s.settings_note, "");
    EXPECT_EQ(s.port_settings.scale, 3);
    s.port_settings.scale = 4;
    std::string error;
    ASSERT_TRUE(save_settings(s, &error)) << error;
    EXPECT_EQ(fs::read_symlink(path), "hop");
    EXPECT_EQ(fs::read_symlink(f + "hop"), "../launcher-linked-dotfiles/morvane.ini");
    const std::string written = read_text(dotfiles + "morvane.ini");
    EXPECT_EQ(written.rfind(HEADER, 0), 0u);
    EXPECT_NE(written.find("scale = 4\n"), std::string::npos) << written;
    EXPECT_EQ(std::distance(fs::directory_iterator(f), fs::directory_iterator{}), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator{}), 1);

    fs::remove(dotfiles + "morvane.ini");
    ASSERT_TRUE(save_settings(s, &error)) << error;
    EXPECT_EQ(fs::read_symlink(path), "hop");
    EXPECT_EQ(read_text(dotfiles + "morvane.ini"), written);

    fs::permissions(dotfiles + "morvane.ini", fs::perms::owner_read);
    s.port_settings.scale = 5;
    EXPECT_FALSE(save_settings(s, &error));
    EXPECT_EQ(error, path + " is read-only: it is left as it is and the settings are not saved; to save them, make it writable for you (for a file of yours: chmod u+w " + path + ")");
    EXPECT_EQ(read_text(dotfiles + "morvane.ini"), written);
    EXPECT_EQ(loaded_state(f).settings_note, error);
}

// Files past 1 MiB (a 3 GB one sparse, so no disk is filled) are refused
// unread, alone or behind a link, and kept aside as the other unusable
// files are; a file of 1 MiB exactly is read.
TEST(SettingsFile, AFileTooLargeIsRefusedUnreadAndKept) {
    constexpr off_t MIB = 1 << 20;
    const struct {
        const char* name;
        off_t size;
        bool sparse, linked, refused;
    } cases[] = {
        {"1 MiB", MIB, false, false, false},
        {"1 MiB and a byte", MIB + 1, false, false, true},
        {"3 GB", off_t{3} << 30, true, false, true},
        {"a link to 3 GB", off_t{3} << 30, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = fresh_folder("too-large");
        const std::string path = f + "morvane.ini";
        const std::string file = c.linked ? f + "huge" : path;
        if (c.sparse) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, c.size), 0);
            close(fd);
        } else {
            std::string text = "[port]\nscale = 3\n;";
            text.resize(static_cast<size_t>(c.size) - 1, 'x');
            write_text(file, text + "\n");
        }
        if (c.linked) fs::create_symlink("huge", path);
        // Whether a byte of the file is read.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_ACCESS), 0);
        LauncherState s = loaded_state(f);
        char event[sizeof(inotify_event) + 256];
        EXPECT_EQ(read(watch, event, sizeof event) > 0, !c.refused);
        close(watch);
        if (!c.refused) {
            EXPECT_EQ(s.settings_note, "");
            EXPECT_EQ(s.port_settings.scale, 3);
            continue;
        }
        EXPECT_TRUE(s.settings_file_bad);
        EXPECT_EQ(s.settings_note, kept_until_saved(path, "larger than 1 MiB, too large for a settings file"));
        EXPECT_EQ(s.port_settings.scale, 2);
        std::string error;
        ASSERT_TRUE(save_settings(s, &error)) << error;
        EXPECT_EQ(s.settings_note, kept_as_note(path + ".bad"));
        if (c.linked) {
            EXPECT_EQ(fs::read_symlink(path + ".bad"), "huge");
        }
        EXPECT_EQ(fs::file_size(path + ".bad"), static_cast<uintmax_t>(c.size));
        EXPECT_EQ(read_text(path).rfind(HEADER, 0), 0u);
        fs::remove_all(f);
    }

    // A file whose size says less than it holds (as a file growing while it
    // is read would) is read no further than a byte past the limit.
    const std::string grows = "/proc/kallsyms";
    struct stat st;
    if (stat(grows.c_str(), &st) != 0 || st.st_size != 0 || read_text(grows).size() <= size_t{1} << 20)
        GTEST_SKIP() << "no file here holds more than its size says";
    const std::string f = fresh_folder("too-large-unsized");
    fs::create_symlink(grows, f + "morvane.ini");
    EXPECT_EQ(loaded_state(f).settings_note,
              kept_until_saved(f + "morvane.ini", "larger than 1 MiB, too large for a settings file"));
}

// Root without its capabilities: file modes bind it as they bind a player,
// and it still owns (and may write) the test's own temporary folder.
bool drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return syscall(SYS_capset, &header, data) == 0;
}

// Another user's settings file, 0644, in a folder the saver may write: a
// rename could put a file of the saver's in its place, but the file is not
// the saver's to write, so it keeps its bytes and its owner.
// Saves `s` in a child process that first runs `prepare` (limits it as a
// player's process would be limited); the save must fail, and its error
// text comes back in `error`.
template <typename Prepare>
void save_in_child(LauncherState& s, Prepare prepare, std::string* error) {
    int message[2];
    ASSERT_EQ(pipe(message), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(message[0]);
        if (!prepare()) _exit(3);
        std::string text = "untouched";
        const bool saved = save_settings(s, &text);
        const ssize_t n = write(message[1], text.data(), text.size());
        _exit(saved ? 1 : n == static_cast<ssize_t>(text.size()) ? 0 : 2);
    }
    close(message[1]);
    char buffer[512];
    for (ssize_t n; (n = read(message[0], buffer, sizeof buffer)) > 0;) error->append(buffer, static_cast<size_t>(n));
    close(message[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << *error;
}

TEST(SettingsFile, AnotherUsersFileIsLeftAsItIs) {
    const std::string f = fresh_folder("other-user");
    const std::string path = f + "morvane.ini";
    const std::string text = "[port]\nscale = 3\n";
    write_text(path, text);
    constexpr uid_t OTHER = 65534;
    if (chown(path.c_str(), OTHER, OTHER) != 0) GTEST_SKIP() << "only root gives a file to another user";
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    LauncherState s = loaded_state(f);
    s.port_settings.scale = 4;
    std::string error;
    ASSERT_NO_FATAL_FAILURE(save_in_child(s, [] { return drop_capabilities(); }, &error));
    EXPECT_EQ(error, path + " is read-only: it is left as it is and the settings are not saved; to save them, make it writable for you (for a file of yours: chmod u+w " + path + ")");
    EXPECT_EQ(read_text(path), text);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OTHER);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(f), fs::directory_iterator{}), 1);
}

TEST(SettingsFile, AnUnreadableFileIsKept) {
    const std::string f = fresh_folder("unreadable");
    const std::string path = f + "morvane.ini";
    write_text(path, "[port]\nscale = 3\n");
    fs::permissions(path, fs::perms::none);
    if (access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads files without read permission";
    LauncherState s = loaded_state(f);
    EXPECT_EQ(s.settings_note, kept_until_saved(path, "no permission to read it"));
    EXPECT_EQ(s.port_settings.scale, 2);
    std::string error;
    ASSERT_TRUE(save_settings(s, &error)) << error;
    fs::permissions(path + ".bad", fs::perms::owner_read);
    EXPECT_EQ(read_text(path + ".bad"), "[port]\nscale = 3\n");
}

// A disk that fills up: the child process's files cannot grow past 100
// bytes (SIGXFSZ ignored, so the write fails with EFBIG as on a full disk).
TEST(SettingsFile, AFullDiskKeepsTheOldFileAndSaysWhy) {
    const std::string folder = fresh_folder("full");
    std::string old = "[discs]\ndisc1 = old\n[port]\nscale = 3\n";
    old.resize(431, ';');
    write_text(folder + "morvane.ini", old);
    LauncherState s = loaded_state(folder);
    std::string error;
    ASSERT_NO_FATAL_FAILURE(save_in_child(s, [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }, &error));
    EXPECT_EQ(error, "cannot write " + folder + "morvane.ini: " + std::strerror(EFBIG) +
                         "; the settings are not saved: free some space on that disk");
    EXPECT_EQ(read_text(folder + "morvane.ini"), old);
    EXPECT_FALSE(fs::exists(folder + "morvane.ini.tmp"));
}

// A save that cannot be written says what to do, by the reason: a folder
// this user may not write in, a link that leads nowhere it can end.
TEST(SettingsFile, AFailedSaveNamesItsRemedy) {
    const std::string locked = fresh_folder("locked-folder");
    LauncherState s = loaded_state(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    ASSERT_NO_FATAL_FAILURE(save_in_child(s, [] { return drop_capabilities(); }, &error));
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(error, "cannot write " + locked + "morvane.ini: " + std::strerror(EACCES) +
                         "; the settings are not saved: make " + locked +
                         " writable for you, or start the program from a folder you can write");

    // Through a link, the folder to make writable is the one the file is in.
    const std::string linked = fresh_folder("linked-file");
    const std::string elsewhere = fresh_folder("locked-elsewhere");
    write_text(elsewhere + "morvane.ini", "[port]\n");
    fs::create_symlink(elsewhere + "morvane.ini", linked + "morvane.ini");
    LauncherState k = loaded_state(linked);
    fs::permissions(elsewhere, fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    ASSERT_NO_FATAL_FAILURE(save_in_child(k, [] { return drop_capabilities(); }, &error));
    fs::permissions(elsewhere, fs::perms::owner_all);
    EXPECT_EQ(error, "cannot write " + linked + "morvane.ini (a link to " + elsewhere + "morvane.ini): " +
                         std::strerror(EACCES) + "; the settings are not saved: make " + elsewhere +
                         " writable for you, or start the program from a folder you can write");

    // A link that leads into a folder that is not there, or into a file,
    // reads as no file; the save names the folder and works once it is made.
    const struct {
        const char* name;
        int failure;
        const char* why;
    } dangling_cases[] = {{"gone", ENOENT, ", which does not exist"}, {"file", ENOTDIR, ", which is not a folder"}};
    for (const auto& c : dangling_cases) {
        SCOPED_TRACE(c.name);
        const std::string dangling = fresh_folder(std::string("dangling-link-") + c.name);
        const std::string into = dangling + c.name + "/";
        if (c.failure == ENOTDIR) write_text(dangling + c.name, "x");
        fs::create_symlink(into + "morvane.ini", dangling + "morvane.ini");
        LauncherState d = loaded_state(dangling);
        EXPECT_EQ(d.settings_note, "");
        EXPECT_FALSE(save_settings(d, &error));
        EXPECT_EQ(error, "cannot write " + dangling + "morvane.ini (a link to " + into + "morvane.ini): " +
                             std::strerror(c.failure) + "; the settings are not saved: the link leads into " + into +
                             c.why + ": make that folder, or replace the link with the file it should name, or "
                             "remove it");
        fs::remove(dangling + c.name);
        fs::create_directory(into);
        EXPECT_TRUE(save_settings(d, &error)) << error;
        EXPECT_EQ(read_text(into + "morvane.ini").rfind(HEADER, 0), 0u);
    }
    // The settings folder itself gone since the load.
    const std::string removed = fresh_folder("removed-folder");
    LauncherState r = loaded_state(removed);
    fs::remove_all(removed);
    EXPECT_FALSE(save_settings(r, &error));
    EXPECT_EQ(error, "cannot write " + removed + "morvane.ini: " + std::strerror(ENOENT) +
                         "; the settings are not saved: make the folder " + removed +
                         " again, or start the program from a folder you can write");

    const std::string looped = fresh_folder("looped-link");
    fs::create_symlink("morvane.ini", looped + "morvane.ini");
    LauncherState l = loaded_state(looped);
    EXPECT_FALSE(save_settings(l, &error));
    EXPECT_EQ(error, "cannot write " + looped + "morvane.ini: " + std::strerror(ELOOP) +
                         "; the settings are not saved: replace the link with the file it should name, or remove it");
}

TEST(SettingsFile, FolderAndPathRules) {
    const std::string folder = fresh_folder("writable");
    EXPECT_TRUE(folder_is_writable(folder));
    EXPECT_FALSE(fs::exists(folder + ".morvane_write_test"));
    EXPECT_FALSE(folder_is_writable(folder + "missing/"));

    EXPECT_TRUE(is_absolute_path("/a"));
    EXPECT_TRUE(is_absolute_path("\\a"));
    EXPECT_TRUE(is_absolute_path("c:"));
    EXPECT_FALSE(is_absolute_path("1:"));
    EXPECT_FALSE(is_absolute_path("a"));
    EXPECT_FALSE(is_absolute_path(""));
    EXPECT_EQ(resolve_path("x", "/b/"), "/b/x");
    EXPECT_EQ(resolve_path("/x", "/b/"), "/x");
    EXPECT_EQ(resolve_path("", "/b/"), "");
    EXPECT_EQ(with_trailing_separator(""), "");
    EXPECT_EQ(with_trailing_separator("/a"), "/a/");
    EXPECT_EQ(with_trailing_separator("C:\\a"), "C:\\a\\");
    EXPECT_EQ(with_trailing_separator("/a/"), "/a/");
    EXPECT_EQ(current_folder(), fs::current_path().string() + "/");
}

// The environment SDL reads, set for one test and put back after it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = SDL_getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            SDL_setenv_unsafe(name, value, 1);
        else
            SDL_unsetenv_unsafe(name);
    }
    ~ScopedEnv() {
        if (had_)
            SDL_setenv_unsafe(name_, old_.c_str(), 1);
        else
            SDL_unsetenv_unsafe(name_);
    }

  private:
    const char* name_;
    bool had_;
    std::string old_;
};

// The program's folder, else the per-user folder, else the current folder,
// which is then named in full on the terminal and in the window; --help
// names the same place without making or testing anything.
TEST(SettingsFile, WhereTheSettingsGo) {
    const std::string program = fresh_folder("where-program"), home = fresh_folder("where-home");
    const std::string here = current_folder();
    {
        ScopedEnv no_data("XDG_DATA_HOME", nullptr), no_home("HOME", nullptr);
        const SettingsFolder own = settings_folder_for(program);
        EXPECT_EQ(own.path, program);
        EXPECT_FALSE(own.per_user);
        EXPECT_FALSE(own.in_current_folder);
        EXPECT_EQ(settings_folder_described(program), program);

        const SettingsFolder none = settings_folder_for("");
        EXPECT_EQ(none.path, here);
        EXPECT_TRUE(none.per_user);
        EXPECT_TRUE(none.in_current_folder);
        EXPECT_NE(none.why, "");
        EXPECT_EQ(settings_folder_described(""), here);

        LauncherState s = launcher_state_init();
        s.settings_folder = none.path;
        s.per_user = true;
        s.in_current_folder = true;
        s.current_folder_why = "no home";
        EXPECT_EQ(current_folder_note(s),
                  "neither the program's folder nor a per-user folder can be used (no home): the settings file is " +
                      here + "morvane.ini and the data folder (saves, log.txt) " + here + "userdata");
        EXPECT_EQ(settings_place_text(s),
                  "Neither the program's folder nor a per-user folder can be used: settings and data are in the "
                  "current folder.");
        s.in_current_folder = false;
        EXPECT_EQ(current_folder_note(s), "");
        EXPECT_EQ(settings_place_text(s),
                  "The program's folder is not writable: settings and data are in the per-user folder.");
        s.per_user = false;
        EXPECT_EQ(settings_place_text(s), "");
    }
    {
        ScopedEnv no_data("XDG_DATA_HOME", nullptr), with_home("HOME", home.c_str());
        EXPECT_EQ(settings_folder_described(""), home + ".local/share/Morvane/");
        EXPECT_TRUE(fs::is_empty(home));  // described, not made
        const SettingsFolder per_user = settings_folder_for("");
        EXPECT_EQ(per_user.path, home + ".local/share/Morvane/");
        EXPECT_TRUE(per_user.per_user);
        EXPECT_FALSE(per_user.in_current_folder);
    }
    {
        const std::string data = home + "data";
        ScopedEnv with_data("XDG_DATA_HOME", data.c_str()), with_home("HOME", home.c_str());
        EXPECT_EQ(settings_folder_described(""), data + "/Morvane/");
        EXPECT_EQ(settings_folder_for("").path, data + "/Morvane/");
        EXPECT_EQ(settings_folder_described(program + "missing/"), data + "/Morvane/");
    }
    // Where SDL cannot make the per-user folder, --help names the current
    // folder as the launcher then uses it: a home under a file, a home
    // whose .local is a file, a home this user cannot write in.
    const std::string homes = fresh_folder("where-homes");
    write_text(homes + "file", "x");
    fs::create_directories(homes + "dotlocal");
    write_text(homes + "dotlocal/.local", "x");
    fs::create_directories(homes + "locked");
    fs::permissions(homes + "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool locked_writable = access((homes + "locked").c_str(), W_OK) == 0;  // so for root
    for (const std::string& home_path : {homes + "file/home", homes + "dotlocal", homes + "locked"}) {
        if (home_path == homes + "locked" && locked_writable) continue;
        SCOPED_TRACE(home_path);
        ScopedEnv no_data("XDG_DATA_HOME", nullptr), with_home("HOME", home_path.c_str());
        EXPECT_EQ(settings_folder_described(""), here);
        EXPECT_EQ(settings_folder_for("").path, here);
    }
    fs::permissions(homes + "locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(homes + "locked"));
}

TEST(SettingsFile, DataFolderSources) {
    LauncherState s = launcher_state_init();
    s.settings_folder = "/p/";
    EXPECT_EQ(data_folder(s), "/p/userdata");
    s.file_data_dir = "d";
    EXPECT_EQ(data_folder(s), "/p/d");
    s.file_data_dir = "/abs";
    EXPECT_EQ(data_folder(s), "/abs");
    s.arg_data_dir = "/arg";
    EXPECT_EQ(data_folder(s), "/arg");
}

// A data folder given as "~" or "~/NAME", in the file or after "--data=",
// where no shell reads it, is the home folder's (HOME, else the user's own
// entry); "~" elsewhere in a path is a name like any other. The file keeps
// the text as it was typed.
TEST(SettingsFile, ADataFolderFromTheHomeFolder) {
    const std::string folder = fresh_folder("tilde"), home = folder + "home";
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string own = user->pw_dir;
    const struct {
        std::string home;  // "-": HOME unset; "?": unset, and the user has no entry
        std::string file, arg, data;
    } cases[] = {
        {home, "~/mdata", "", home + "/mdata"},
        {home, "", "~/mdata", home + "/mdata"},
        {home + "/", "~", "", home},
        {home, "~/", "", home + "/"},
        {"/", "~/mdata", "", "/mdata"},
        {"/", "~", "", "/"},
        {"-", "~/mdata", "", own + (own.back() == '/' ? "" : "/") + "mdata"},
        {"", "~/mdata", "", own + (own.back() == '/' ? "" : "/") + "mdata"},
        {home, "~mdata", "", folder + "~mdata"},
        {home, "a/~/b", "", folder + "a/~/b"},
        {home, "", "~mdata", current_folder() + "~mdata"},
        // No HOME and no entry of the user's own: the text is a name.
        {"?", "~/mdata", "", folder + "~/mdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " | " + c.arg + " | " + c.home);
        ScopedEnv with_home("HOME", c.home == "-" || c.home == "?" ? nullptr : c.home.c_str());
        no_user_entry.store(c.home == "?");
        write_text(folder + "morvane.ini", "[data]\ndir = " + c.file + "\n");
        LauncherState s = loaded_state(folder, "", "", c.arg);
        EXPECT_EQ(data_folder(s), c.data);
        no_user_entry.store(false);
        ASSERT_TRUE(save_settings(s, nullptr));
        const std::string text = read_text(folder + "morvane.ini");
        EXPECT_NE(text.find("[data]\ndir =" + (c.file.empty() ? "" : " " + c.file) + "\n"), std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace launcher
