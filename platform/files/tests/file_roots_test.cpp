// No-disc mode: read roots, the write sandbox, lookup errors, the case walk,
// copy-on-write, and paths that must not leave the sandbox.
#include "platform/files/tests/file_model_fixture.h"

#include <filesystem>
#include <string>

#include "tests/guest_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

class RootsTest : public FileModelTest {
protected:
    // The executable's folder "game" is read root 0; "sandbox" is the sandbox.
    void SetUp() override
    {
        FileModelTest::SetUp();
        make_dirs(dir / "game/DATA");
        write_file(dir / "game/GDIMORVA.EXE", "MZ");
        set_env("TS_WRITE_ROOT", dir / "sandbox");
    }
    std::string init(const std::string& exe)
    {
        capture_stderr_begin();
        result = init_file_roots(exe.c_str());
        return capture_stderr_end();
    }
    int result = 0;
};

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

}  // namespace

TEST_F(RootsTest, SandboxFirstThenReadRootsAndMissingFilesUnderRootZero)
{
    // A folder that does not exist, and a fourth folder, are said and left out.
    for (const char* folder : {"r1", "r2", "r3", "r5"}) make_dirs(dir / folder);
    set_env("TS_READ_ROOTS", dir / "r1" + ";" + dir / "missing;" + dir / "r2;;" + dir / "r3;" + dir / "r5");
    const std::string log = init(dir / "game/GDIMORVA.EXE");
    ASSERT_EQ(result, 1);
    EXPECT_EQ(log, "[settings] TS_READ_ROOTS=\"" + dir / "missing\" not understood (expected folders that exist, "
                  "separated by ';'); the folder is not read\n"
                  "[settings] TS_READ_ROOTS=\"" + dir / "r5\" not understood "
                  "(expected at most three folders separated by ';'); the folder is not read\n"
                  "[files] read root 0: " + dir / "game\n[files] read root 1: " + dir / "r1\n[files] read root 2: " +
                  dir / "r2\n[files] read root 3: " + dir / "r3\n[files] write sandbox: " + dir / "sandbox\n");
    EXPECT_TRUE(exists(dir / "sandbox"));

    make_dirs(dir / "sandbox/DATA");
    write_file(dir / "sandbox/DATA/BOTH.DAT", "sandbox");
    write_file(dir / "game/DATA/BOTH.DAT", "game");
    make_dirs(dir / "r3/DATA");
    write_file(dir / "r3/DATA/LATE.DAT", "r3");

    Resolved r = read_path("DATA\\BOTH.DAT");
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.host, dir / "sandbox/DATA/BOTH.DAT");
    EXPECT_EQ(r.lookup.disc, 0);
    r = read_path("DATA\\LATE.DAT");
    EXPECT_EQ(r.host, dir / "r3/DATA/LATE.DAT");
    r = read_path("DATA\\NONE.DAT");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
    EXPECT_EQ(r.host, dir / "game/DATA/NONE.DAT");
    r = read_path("NOPE\\NONE.DAT");
    EXPECT_EQ(r.error, 3u);
    r = read_path("");
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.host, dir / "sandbox");
}

TEST_F(RootsTest, FoldersOnTheWayDecideTheError)
{
    ASSERT_EQ((init(dir / "game/GDIMORVA.EXE"), result), 1);
    write_file(dir / "game/A", "a file");
    make_dirs(dir / "game/EMPTY");
    Resolved r = read_path("A\\B.TXT");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 3u);
    r = read_path("EMPTY\\B.TXT");
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
    r = read_path("MISSING\\DEEPER\\B.TXT");
    EXPECT_EQ(r.error, 3u);
    EXPECT_EQ(r.host, dir / "game/MISSING/DEEPER/B.TXT");  // complete, also when missing
}

TEST_F(RootsTest, CaseSensitiveRootsFindNamesByWalkingTheFolder)
{
    make_dirs(dir / "game/data");
    write_file(dir / "game/data/Foo.bin", "foo");
    make_dirs(dir / "game/Mixed/deeper");
    for (const char* walk : {"", "1"}) {
        clear_file_settings();
        set_env("TS_WRITE_ROOT", dir / "sandbox");
        set_env("TS_FILES_CASE_WALK", walk);
        ASSERT_EQ((init(dir / "game/GDIMORVA.EXE"), result), 1);
        // "DATA" exists as well: without the walk setting the direct hit
        // wins, and FOO.BIN is not in it.
        Resolved r;
        if (!walk[0]) {
            EXPECT_EQ(read_path("DATA\\FOO.BIN").type, 0);
        }
        r = read_path("data\\FOO.BIN");
        EXPECT_EQ(r.type, 1) << walk;
        EXPECT_EQ(r.host, dir / "game/data/Foo.bin") << walk;
        r = read_path("MIXED\\DEEPER");
        EXPECT_EQ(r.type, 2) << walk;
        EXPECT_EQ(r.host, dir / "game/Mixed/deeper") << walk;
        r = read_path("mixed\\foo.none");
        EXPECT_EQ(r.type, 0);
        EXPECT_EQ(r.error, 2u);
        EXPECT_EQ(r.host, dir / "game/Mixed/foo.none");
    }
    EXPECT_FALSE(root_is_case_insensitive((dir / "game").c_str()));  // the test's premise
}

TEST_F(RootsTest, WriteWithCopyTakesTheReadRootsFileFirst)
{
    ASSERT_EQ((init(dir / "game/GDIMORVA.EXE"), result), 1);
    const std::string content = pattern_bytes(200000, 7);
    make_dirs(dir / "game/DATA/SUB");
    write_file(dir / "game/DATA/SUB/KEEP.DAT", content);

    Resolved r = write_path("DATA\\SUB\\KEEP.DAT", false);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
    EXPECT_EQ(r.host, dir / "sandbox/DATA/SUB/KEEP.DAT");
    EXPECT_TRUE(exists(dir / "sandbox/DATA/SUB"));  // the parent is made for the open

    r = write_path("DATA\\SUB\\KEEP.DAT", true);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SUB/KEEP.DAT"), content);
    EXPECT_EQ(read_path("DATA\\SUB\\KEEP.DAT").host, dir / "sandbox/DATA/SUB/KEEP.DAT");

    // Directories are not copied.
    make_dirs(dir / "game/ONLYDIR");
    r = write_path("ONLYDIR", true);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 2u);
}

TEST_F(RootsTest, NoGuestNameWritesOutsideTheSandbox)
{
    ASSERT_EQ((init(dir / "game/GDIMORVA.EXE"), result), 1);
    const std::string sandbox = dir / "sandbox";
    for (const char* guest : {"..\\..\\escape.txt", "C:\\..\\escape.txt", "/../escape.txt", "\\\\..\\..\\escape.txt",
             "D:..\\escape.txt", "a\\..\\..\\..\\escape.txt", "./../escape.txt"}) {
        char path[GUEST_PATH_SIZE];
        ASSERT_EQ(normalize_guest_text(guest, path), 1);
        const Resolved r = write_path(path, true);
        EXPECT_EQ(r.host, sandbox + "/escape.txt") << guest;
    }
    EXPECT_FALSE(exists(dir / "escape.txt"));

    // Unnormalised text handed straight to a root lookup is refused.
    char host[HOST_PATH_SIZE];
    uint32_t error = 0;
    for (const char* bad : {"..\\escape.txt", "a\\..\\..\\escape.txt", "a/../../escape.txt", ".\\x"}) {
        EXPECT_EQ(resolve_in_root(sandbox.c_str(), bad, host, nullptr, &error), 0) << bad;
        EXPECT_STREQ(host, "") << bad;
    }
    // No root yet: nothing is resolved against the host's own root.
    EXPECT_EQ(resolve_in_root("", "etc\\passwd", host, nullptr, &error), 0);
    EXPECT_STREQ(host, "");
}

TEST_F(RootsTest, OverLongHostPathsAreRefusedNotCut)
{
    // A sandbox about 900 characters deep: any 200-character guest name then
    // needs more than 1023 characters of host path.
    std::string deep = dir / "sandbox";
    while (deep.size() < 900) deep += "/" + std::string(60, 'd');
    set_env("TS_WRITE_ROOT", deep);
    ASSERT_EQ((init(dir / "game/GDIMORVA.EXE"), result), 1);
    const std::string name = "DATA\\" + std::string(195, 'n');
    const std::string cut_at = (deep + "/DATA/" + std::string(195, 'n')).substr(0, 1023);
    write_file(dir / "game/DATA/" + std::string(195, 'n'), "read side");

    Resolved r = write_path(name.c_str(), true);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.error, 206u);
    EXPECT_EQ(r.host, "");
    EXPECT_FALSE(exists(deep + "/DATA"));
    EXPECT_FALSE(exists(cut_at));

    // Reading still finds the read root's copy, which fits.
    r = read_path(name.c_str());
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.host, dir / "game/" + "DATA/" + std::string(195, 'n'));

    // A sandbox that does not fit at all stops the start.
    clear_file_settings();
    set_env("TS_WRITE_ROOT", "/" + std::string(1100, 's'));
    const std::string log = init(dir / "game/GDIMORVA.EXE");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log.rfind("FATAL: the write sandbox path is too long: /sss", 0), log.find("FATAL")) << log;

    // A sandbox that cannot be made stops it too, instead of failing every write.
    clear_file_settings();
    write_file(dir / "plain-file", "x");
    for (const std::string& sandbox : {dir / "plain-file", dir / "plain-file/below"}) {
        set_env("TS_WRITE_ROOT", sandbox);
        const std::string said = init(dir / "game/GDIMORVA.EXE");
        EXPECT_EQ(result, 0) << sandbox;
        EXPECT_NE(said.find("FATAL: cannot create the write sandbox " + sandbox + ": "), std::string::npos) << said;
        // What to do ends the line.
        EXPECT_NE(said.find("; start the program from a folder you can write, or choose a data folder you can "
                            "write (the launcher's --data FOLDER, or TS_DATA_DIR)\n"),
            std::string::npos)
            << said;
        // The creation's own error, not that of the look that followed it.
        if (sandbox.ends_with("below")) {
            EXPECT_EQ(said.find("stat"), std::string::npos) << said;
        }
        EXPECT_EQ(said.find("[files] write sandbox:"), std::string::npos) << said;
        clear_file_settings();
    }
}

TEST_F(RootsTest, SandboxSettingsAndLogBudget)
{
    set_env("TS_DATA_DIR", dir / "data/");
    set_env("TS_FILES_LOG", "2");
    ASSERT_EQ((init(dir / "game/GDIMORVA.EXE"), result), 1);
    EXPECT_STREQ(sandbox_root(), (dir / "data").c_str());  // TS_DATA_DIR wins over TS_WRITE_ROOT
    EXPECT_TRUE(take_files_log_line());
    EXPECT_TRUE(take_files_log_line());
    EXPECT_FALSE(take_files_log_line());
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(take_probe_log_line());
    EXPECT_FALSE(take_probe_log_line());
}
