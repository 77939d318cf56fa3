#include <fcntl.h>
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gpu/renderer_mode.h"
#include "runtime/startup/box_text.h"
#include "runtime/startup/fatal.h"
#include "tests/test_temp.h"

namespace {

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
    EXPECT_EQ(renderer_mode(), 0);
}

TEST(RendererMode, OtherSpellingsAreFatal) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    for (const char* v : {"Software", "DIRECT", "GPU", "opengl"})
        EXPECT_EXIT(mode_with(v), ::testing::ExitedWithCode(1),
                    "FATAL: TS_RENDERER=\"" + std::string(v) + "\" not understood: expected software, gpu or direct");
}

class FatalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test_temp_root() / ("fatal-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        SDL_setenv_unsafe("TS_QUIET", "1", 1);
    }
    void TearDown() override {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }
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
    EXPECT_EQ(report().rfind("The direct renderer stopped on a case it does not support:\n\n  bad surface\n\n", 0), 0u)
        << report();
}

// A link planted at the report's name is replaced, not written through.
TEST_F(FatalTest, TheReportNeverGoesThroughALink) {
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
    EXPECT_DEATH(fatal_format("%s", long_text.c_str()), "FATAL: " + std::string(511, 'x') + "\n");
}

TEST_F(FatalTest, FatalInsideACallbackWritesNoSecondReport) {
    EXPECT_DEATH(
        {
            set_fatal_callbacks([](const char*) { fatal("second"); }, nullptr);
            fatal("first");
        },
        "FATAL: first\n\\[direct\\] FATAL: second\n");
}

TEST_F(FatalTest, LongTextsReachTheDumpAndTheMessageBoxWhole) {
    const std::string text(700, 'y');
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
    set_fatal_terminal(-1, "");
    close(terminal);
    SDL_unsetenv_unsafe("TS_DATA_DIR");
}

// The box's text fits the screen: its lines within the bound (a longer
// word alone on its line), the words those of the text.
TEST_F(FatalTest, TheMessageBoxLinesFitTheScreen) {
    const std::string text = "cannot draw the scene: a texture of 4096 x 4096 texels in format 0x3F is larger than "
                             "the device allows (2048 x 2048); the frame is not drawn";
    SDL_setenv_unsafe("TS_DATA_DIR", ("/home/player/" + std::string(90, 'd')).c_str(), 1);
    const std::string whole = fatal_message_box_text(text.c_str());
    const std::string box = fatal_message_box_lines(text.c_str());
    SDL_unsetenv_unsafe("TS_DATA_DIR");
    std::istringstream lines(box);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(line.size() <= BOX_LINE_CHARS || line.find(' ') == std::string::npos) << line;
    EXPECT_GT(count, 6u) << box;
    const auto words = [](std::string s) {
        std::istringstream in(s);
        std::string all;
        for (std::string w; in >> w;) all += w + ' ';
        return all;
    };
    EXPECT_EQ(words(box), words(whole));
}

TEST_F(FatalTest, StringForms) {
    renderer_require_string(true, "never shown");
    EXPECT_DEATH(renderer_require_string(false, std::string("bad string")), "\\[direct\\] FATAL: bad string\n");
    EXPECT_DEATH(fatal_with_string(std::string()), "\\[direct\\] FATAL: unspecified failure\n");
}
