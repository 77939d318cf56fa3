// Guest path normalisation (read from guest memory), the current directory,
// host path forms and the game's well-known names.
#include "platform/files/file_model_internal.h"
#include "platform/files/guest_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runtime/memory/arena.h"
#include "tests/guest_fixture.h"

namespace {

constexpr uint32_t TEXT_VA = 0x600000;

class GuestPathTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(TEXT_VA, 2 * GUEST_PAGE);
        reset_guest_paths_for_tests();
    }
    void TearDown() override {
        reset_guest_paths_for_tests();
        GuestTest::TearDown();
    }
    // Normalises `text` as the guest would pass it; "<fail>" when refused.
    std::string normalize(const std::string& text) {
        write_guest_string(TEXT_VA, 2 * GUEST_PAGE, text.c_str());
        char out[GUEST_PATH_SIZE];
        std::memset(out, 'x', sizeof out);
        const int ok = normalize_guest_path(TEXT_VA, out);
        if (!ok) return out[0] == '\0' ? "<fail>" : "<fail, not emptied>";
        return out;
    }
};

std::string repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace

TEST_F(GuestPathTest, NormalisesDrivesDotsAndSeparators) {
    struct Case {
        const char* guest;
        const char* normalised;
    } cases[] = {
        {"C:\\GAME\\..\\..\\X.DAT", "X.DAT"},
        {"D:DATA\\1CD.ID", "DATA\\1CD.ID"},
        {"\\", ""},
        {"C:\\", ""},
        {".", ""},
        {"", ""},
        {"..\\..\\..\\etc\\passwd", "etc\\passwd"},
        {"C:/data//sub/./file.txt", "data\\sub\\file.txt"},
        {"\\\\server\\share\\x", "server\\share\\x"},
        {"a\\b\\..\\..\\..\\c", "c"},
        {"Data\\Mixed.Case", "Data\\Mixed.Case"},
        {"...\\x", "...\\x"},  // only "." and ".." are special
        {"a:b", "b"},          // any drive letter goes, also mid-name
    };
    for (const Case& c : cases) EXPECT_EQ(normalize(c.guest), c.normalised) << c.guest;

    char out[GUEST_PATH_SIZE] = "junk";
    EXPECT_EQ(normalize_guest_path(0, out), 1);  // address 0 reads as ""
    EXPECT_STREQ(out, "");
}

TEST_F(GuestPathTest, CurrentDirectoryAppliesToRelativeNames) {
    set_current_directory("VARO\\MORVANE");
    EXPECT_EQ(normalize("DATA\\X"), "VARO\\MORVANE\\DATA\\X");
    EXPECT_EQ(normalize("\\DATA\\X"), "DATA\\X");
    EXPECT_EQ(normalize("C:\\DATA\\X"), "DATA\\X");
    EXPECT_EQ(normalize("..\\..\\..\\X"), "X");
    EXPECT_EQ(normalize("C:X"), "VARO\\MORVANE\\X");  // drive-relative: the drive is dropped
    char cwd[GUEST_PATH_SIZE];
    get_current_directory(cwd);
    EXPECT_STREQ(cwd, "VARO\\MORVANE");
}

TEST_F(GuestPathTest, LengthAndComponentLimits) {
    // 259 characters pass, 260 fail with an empty result.
    const std::string ok = repeat("a", 200) + "\\" + repeat("b", 58);
    ASSERT_EQ(ok.size(), 259u);
    EXPECT_EQ(normalize(ok), ok);
    EXPECT_EQ(normalize("C:" + ok.substr(0, 257)), ok.substr(0, 257));

    // A longer guest name is refused, never cut to another name: a cut
    // "...save.txt" would open "...save.tx".
    const std::string long_text = repeat("c", 100) + "\\" + repeat("d", 151) + "save.txt";
    ASSERT_EQ(long_text.size(), 260u);
    EXPECT_EQ(normalize(long_text), "<fail>");
    EXPECT_EQ(normalize("C:" + ok.substr(0, 258)), "<fail>");

    // A current directory can push the joined result past the limit.
    set_current_directory(repeat("e", 200).c_str());
    EXPECT_EQ(normalize(repeat("f", 59)), "<fail>");
    EXPECT_EQ(normalize(repeat("f", 58)), repeat("e", 200) + "\\" + repeat("f", 58));
    set_current_directory("");

    // 64 components pass; a 65th is refused, so that later ".." steps can
    // never remove kept ones ("d1\...\d64\evil.txt\.." is not "d1\...\d63").
    std::string many;
    for (int i = 0; i < 64; ++i) many += (i ? "\\" : "") + std::string(1, static_cast<char>('a' + i % 26));
    EXPECT_EQ(normalize(many), many);
    EXPECT_EQ(normalize(many + "\\evil.txt"), "<fail>");
    EXPECT_EQ(normalize(many + "\\evil.txt\\.."), "<fail>");
    EXPECT_EQ(normalize(many + "\\.."), many.substr(0, many.size() - 2));
}

TEST(HostPaths, MadeAbsoluteWithoutTrailingSlashes) {
    char out[HOST_PATH_SIZE];
    ASSERT_EQ(make_host_path("/srv/discs/", out), 1);
    EXPECT_STREQ(out, "/srv/discs");
    ASSERT_EQ(make_host_path("\\srv\\x", out), 1);
    EXPECT_STREQ(out, "/srv/x");
    ASSERT_EQ(make_host_path("/", out), 1);
    EXPECT_STREQ(out, "/");

    char cwd[HOST_PATH_SIZE];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(make_host_path("sandbox", out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/sandbox");
    // A drive form names nothing on this host: it is taken against the
    // current folder now, so the root cannot move when start-up changes folder.
    ASSERT_EQ(make_host_path("C:\\games\\", out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/C:/games");

    // Too long for a host path: refused, never shortened to another folder.
    const std::string long_path = "/" + repeat("x", 1100);
    std::memset(out, 'y', sizeof out);
    EXPECT_EQ(make_host_path(long_path.c_str(), out), 0);
    EXPECT_STREQ(out, "");

    disc_pseudo_path(2, "DATA\\X.DAT", out);
    EXPECT_STREQ(out, "disc2:DATA/X.DAT");
}

TEST(GameNames, MarkersPrefixesAndSaveFolder) {
    EXPECT_EQ(disc_marker_number("data\\1cd.id"), 1);
    EXPECT_EQ(disc_marker_number("DATA\\2CD.ID"), 2);
    EXPECT_EQ(disc_marker_number("VARO\\MORVANE\\DATA\\1CD.ID"), 0);
    EXPECT_EQ(disc_marker_number("DATA\\3CD.ID"), 0);

    EXPECT_STREQ(strip_install_prefix("varo\\morvane\\DATA\\X"), "DATA\\X");
    EXPECT_STREQ(strip_install_prefix("VARO\\MORVANE"), "");
    EXPECT_EQ(strip_install_prefix("VARO\\MORVANEX\\DATA"), nullptr);
    EXPECT_EQ(strip_install_prefix("DATA\\X"), nullptr);

    EXPECT_EQ(data_game_prefix("DATA\\GAME\\GAME1.DAT"), 2);
    EXPECT_EQ(data_game_prefix("data\\game"), 1);
    EXPECT_EQ(data_game_prefix("DATA\\GAMES\\X"), 0);

    EXPECT_TRUE(is_full_id_path("VARO\\MORVANE\\data\\full.id"));
    EXPECT_FALSE(is_full_id_path("DATA\\FULL.ID"));
}
