/*
 * Tests how TS_RENDERER chooses the renderer and what the fatal path leaves behind: stderr text, a
 * report file and a message box. Calls that end the program run in a death test's child process,
 * so environment, callback and folder changes made there do not reach the parent. Files written by
 * the child do, and the FatalTest cases read them back from the folder that SetUp makes the
 * working folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gpu/renderer_mode.h"
#include "runtime/startup/fatal.h"
#include "runtime/startup/tests/box_lines.h"
#include "tests/test_temp.h"

namespace {

// The mode is cached at its first reading, so the cache is reset before the variable changes. Null
// unsets TS_RENDERER, while "" leaves it set but empty.
int32_t mode_with(const char* value) {
    renderer_mode_reset_for_tests();
    if (value)
        SDL_setenv_unsafe("TS_RENDERER", value, 1);
    else
        SDL_unsetenv_unsafe("TS_RENDERER");
    return renderer_mode();
}

}  // namespace

TEST(RendererMode, ChoosesThePath) {
    const struct {
        const char* value;
        int32_t mode;
    } cases[] = {{nullptr, 1}, {"", 1}, {"direct", 1}, {"gpu", 1}, {"software", 0}};
    for (const auto& c : cases) EXPECT_EQ(mode_with(c.value), c.mode) << (c.value ? c.value : "unset");
    // Read once: a later change has no effect.
    SDL_setenv_unsafe("TS_RENDERER", "direct", 1);
    // The table ends with "software", so the cached mode is still 0 although the variable now says
    // "direct"; a new last row with another mode would change this expectation.
    EXPECT_EQ(renderer_mode(), 0);
}

TEST(RendererMode, OtherSpellingsAreFatal) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    // Reset and reading both happen in the child, which must exit with code 1 rather than die by a
    // signal.
    for (const char* v : {"Software", "DIRECT", "GPU", "opengl"})
        EXPECT_EXIT(mode_with(v), ::testing::ExitedWithCode(1),
                    "FATAL: TS_RENDERER=\"" + std::string(v) + "\" not understood: expected software, gpu or direct");
}

class FatalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = test_temp_root() / ("fatal-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        SDL_setenv_unsafe("TS_QUIET", "1", 1);
    }
    void TearDown() override {
        // The process steps out of the folder first, so that later code does not run in a deleted
        // working folder.
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }
    // A missing report gives "", which fails the prefix checks.
    std::string report() {
        std::ifstream in(dir / "direct-fatal.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
};

TEST_F(FatalTest, EmptyTextAndReport) {
    EXPECT_DEATH(fatal(nullptr), "\\[direct\\] FATAL: unspecified failure\n");
    EXPECT_DEATH(fatal(""), "\\[direct\\] FATAL: unspecified failure\n");
    EXPECT_DEATH(fatal("bad surface"), "=== recomp: direct renderer FATAL: bad surface ===");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The three deaths above share one folder, and the report must open with the last one's text.
    EXPECT_EQ(report().rfind("The direct renderer stopped on a case it does not support:\n\n  bad surface\n\n", 0), 0u)
        << report();
}

// A link planted at the report's name is replaced, not written through.
TEST_F(FatalTest, TheReportNeverGoesThroughALink) {
    // The temporary stream closes at the end of the statement, so "keep" is on disk before the
    // link is made.
    std::ofstream(dir / "outside") << "keep";
    std::filesystem::create_symlink(dir / "outside", dir / "direct-fatal.txt");
    EXPECT_DEATH(fatal("linked"), "FATAL: linked\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "direct-fatal.txt"));
    EXPECT_EQ(report().rfind("The direct renderer stopped on a case it does not support:\n\n  linked\n\n", 0), 0u);
    std::ifstream in(dir / "outside");
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "keep");
}

TEST_F(FatalTest, FormatCutsAt511) {
    const std::string long_text(600, 'x');
    // The newline right after 511 x's makes the count exact: 89 of the 600 are dropped.
    EXPECT_DEATH(fatal_format("%s", long_text.c_str()), "FATAL: " + std::string(511, 'x') + "\n");
}

TEST_F(FatalTest, FatalInsideACallbackWritesNoSecondReport) {
    // The two stderr lines must follow each other directly, so any output between them fails the
    // match.
    EXPECT_DEATH(
        {
            set_fatal_callbacks([](const char*) { fatal("second"); }, nullptr);
            fatal("first");
        },
        "FATAL: first\n\\[direct\\] FATAL: second\n");
}

TEST_F(FatalTest, LongTextsReachTheDumpAndTheMessageBoxWhole) {
    const std::string text(700, 'y');
    // At 700 characters the text is longer than the 511 that fatal_format keeps; fatal itself does
    // not cut it.
    EXPECT_DEATH(fatal(text.c_str()), "=== recomp: direct renderer FATAL: " + text + " ===");
    const std::string box = fatal_message_box_text(std::string(900, 'z').c_str());
    EXPECT_EQ(box.rfind(std::string(900, 'z') + "\n\nThe GPU renderer stopped", 0), 0u);
    // It names the log this run writes and the launcher's choice.
    EXPECT_TRUE(box.ends_with("set TS_RENDERER=software (in the launcher: Renderer: Original (software))."
                              "\n\nDetails are in stderr and in direct-fatal.txt."))
        << box;
    SDL_setenv_unsafe("TS_DATA_DIR", "/data", 1);
    EXPECT_TRUE(fatal_message_box_text("x").ends_with("Details are in /data/log.txt and in direct-fatal.txt."));
    // A log opened under a numbered name (another instance holds log.txt).
    const int terminal = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    set_fatal_terminal(terminal, "/data/log-2.txt");
    EXPECT_TRUE(fatal_message_box_text("x").ends_with("Details are in /data/log-2.txt and in direct-fatal.txt."));
    // Undone before the descriptor is closed, so that the fatal path is not left with a closed
    // one.
    set_fatal_terminal(-1, "");
    close(terminal);
    SDL_unsetenv_unsafe("TS_DATA_DIR");
}

// The text the box is given fits the screen: every line within the bound,
// the log's long path broken after a "/", nothing of the text lost. A
// stand-in zenity notes what SDL hands it (SDL's Wayland box starts it
// without asking the compositor, so no display is needed).
TEST_F(FatalTest, TheMessageBoxLinesFitTheScreen) {
    const std::string text = "cannot draw the scene: a texture of 4096 x 4096 texels in format 0x3F is larger than "
                             "the device allows (2048 x 2048); the frame is not drawn";
    std::filesystem::create_directories(dir / "bin");
    // The script appends its arguments, one a line, to the file named by BOX_ARGS, and answers a
    // version query with 4.0.1.
    std::ofstream(dir / "bin/zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>\"$BOX_ARGS\"\n"
                                         "[ \"$1\" = --version ] && echo 4.0.1\nexit 0\n";
    std::filesystem::permissions(dir / "bin/zenity", std::filesystem::perms::owner_all);
    const std::string noted = (dir / "box.txt").string();
    SDL_setenv_unsafe("TS_DATA_DIR", ("/home/player/" + std::string(90, 'd')).c_str(), 1);
    // Built while TS_DATA_DIR has the value the child inherits, so the box's text can be compared
    // with this one.
    const std::string whole = fatal_message_box_text(text.c_str());
    // TS_QUIET, set by SetUp, would suppress the box, so the child clears it before it fails.
    EXPECT_DEATH(
        {
            const char* path = SDL_getenv("PATH");
            SDL_setenv_unsafe("PATH", ((dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
            SDL_setenv_unsafe("BOX_ARGS", noted.c_str(), 1);
            SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "wayland", 1);
            SDL_setenv_unsafe("WAYLAND_DISPLAY", "wayland-stand-in", 1);
            for (const char* name : {"TS_QUIET", "TS_HEADLESS", "TS_CTL"}) SDL_unsetenv_unsafe(name);
            fatal(text.c_str());
        },
        "\\[direct\\] FATAL: cannot draw the scene");
    SDL_unsetenv_unsafe("TS_DATA_DIR");
    std::ifstream in(noted);
    std::stringstream s;
    s << in.rdbuf();
    const std::string box = box_lines::zenity_text(s.str());
    EXPECT_EQ(box_lines::fault(box, whole), "") << box;
    EXPECT_GT(std::count(box.begin(), box.end(), '\n'), 6) << box;
}

TEST_F(FatalTest, StringForms) {
    renderer_require_string(true, "never shown");
    EXPECT_DEATH(renderer_require_string(false, std::string("bad string")), "\\[direct\\] FATAL: bad string\n");
    EXPECT_DEATH(fatal_with_string(std::string()), "\\[direct\\] FATAL: unspecified failure\n");
}
