// Symbolic links planted in the write sandbox or a read root: no guest name
// reaches through one, for opens, creates, deletes, moves and attributes,
// by either way of walking beneath a root. A sandbox folder that is itself
// a link the user named is used as named.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/host_beneath.h"
#include "platform/files/tests/file_bridge_fixture.h"

using namespace disc_test;
using namespace file_test;

namespace {

class Links : public FileBridgeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        FileBridgeTest::SetUp();
        use_component_walk_for_tests(GetParam());
        use_read_root();
        make_dirs(dir / "outside");
        write_file(dir / "outside/victim.txt", "keep");
        make_dirs(dir / "sandbox/DATA");
        plant(dir / "outside/victim.txt", dir / "sandbox/DATA/VICTIM.DAT");
        plant(dir / "outside/created.txt", dir / "sandbox/DATA/DANGLE.DAT");
        plant(dir / "outside", dir / "sandbox/OUT");
        plant(dir / "outside/victim.txt", dir / "game/DATA/PEEK.DAT");
        plant(dir / "outside", dir / "game/LINKDIR");
    }
    void TearDown() override
    {
        use_component_walk_for_tests(false);
        FileBridgeTest::TearDown();
    }
    static void plant(const std::string& target, const std::string& link)
    {
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    }
    std::vector<std::string> outside() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "outside")) names.push_back(e.path().filename());
        return names;
    }
};

}  // namespace

TEST_P(Links, OpensAndCreatesNeverReachThroughALink)
{
    struct Case {
        const char* name;
        uint32_t access, disposition;
    } cases[] = {
        {"DATA\\VICTIM.DAT", READ_WRITE, CREATE_ALWAYS},    // would truncate the file outside
        {"data\\victim.dat", GENERIC_WRITE, OPEN_EXISTING},  // found by the case walk
        {"DATA\\VICTIM.DAT", GENERIC_READ, OPEN_EXISTING},
        {"DATA\\DANGLE.DAT", READ_WRITE, CREATE_NEW},        // would create the link's target
        {"DATA\\DANGLE.DAT", READ_WRITE, OPEN_ALWAYS},
        {"OUT\\NEW.TXT", READ_WRITE, CREATE_ALWAYS},         // a linked folder on the way
        {"OUT\\victim.txt", GENERIC_READ, OPEN_EXISTING},
        {"DATA\\PEEK.DAT", GENERIC_READ, OPEN_EXISTING},     // links in a read root
        {"DATA\\PEEK.DAT", READ_WRITE, OPEN_EXISTING},       // would copy the outside file in
        {"LINKDIR\\victim.txt", GENERIC_READ, OPEN_EXISTING},
    };
    for (const Case& c : cases) {
        const ImportResult r = create(c.name, c.access, c.disposition);
        EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << c.name << " " << c.disposition;
        if (r.eax != INVALID_HANDLE_VALUE) close(r.eax);
    }
    EXPECT_EQ(read_host_file(dir / "outside/victim.txt"), "keep");
    EXPECT_EQ(outside(), std::vector<std::string>{"victim.txt"});
    EXPECT_FALSE(std::filesystem::exists(dir / "sandbox/DATA/PEEK.DAT"));

    // Plain names beside the links still work.
    const uint32_t h = open_ok("DATA\\SAVE.DAT", READ_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(write(h, "saved"));
    close(h);
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/SAVE.DAT"), "saved");
}

TEST_P(Links, DeletesMovesAndAttributesStopAtALink)
{
    for (const char* name : {"DATA\\VICTIM.DAT", "OUT", "OUT\\victim.txt", "DATA\\PEEK.DAT", "LINKDIR"}) {
        EXPECT_EQ(call_with_name("GetFileAttributesA", name).eax, 0xFFFFFFFFu) << name;
    }
    for (const char* name : {"OUT\\victim.txt", "DATA\\VICTIM.DAT"}) {
        EXPECT_EQ(call_with_name("DeleteFileA", name).eax, 0u) << name;
    }
    write_file(dir / "sandbox/DATA/MINE.DAT", "mine");
    const char* moves[][2] = {
        {"OUT\\victim.txt", "DATA\\TAKEN.DAT"},
        {"DATA\\MINE.DAT", "OUT\\MINE.DAT"},
        {"DATA\\PEEK.DAT", "DATA\\TAKEN.DAT"},
    };
    for (const auto& m : moves) {
        write_guest_bytes(NAME_VA, m[0]);
        write_guest_bytes(NAME2_VA, m[1]);
        EXPECT_EQ(call_import("MoveFileA", {NAME_VA, NAME2_VA}).eax, 0u) << m[0] << " -> " << m[1];
    }
    EXPECT_EQ(read_host_file(dir / "outside/victim.txt"), "keep");
    EXPECT_EQ(outside(), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(read_host_file(dir / "sandbox/DATA/MINE.DAT"), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sandbox/DATA/VICTIM.DAT"));
}

// A hard link planted in the sandbox shares its file with a name outside:
// it reads, but no open writes it in place.
TEST_P(Links, AFileWithOtherHardLinksIsNeverWrittenInPlace)
{
    write_file(dir / "elsewhere.txt", "keep");
    ASSERT_EQ(link((dir / "elsewhere.txt").c_str(), (dir / "sandbox/DATA/HARD.DAT").c_str()), 0);
    const std::pair<uint32_t, uint32_t> writes[] = {
        {READ_WRITE, OPEN_EXISTING}, {GENERIC_WRITE, OPEN_ALWAYS}, {READ_WRITE, CREATE_ALWAYS},
        {GENERIC_WRITE, TRUNCATE_EXISTING},
    };
    for (const char* name : {"DATA\\HARD.DAT", "data\\hard.dat"}) {
        for (const auto& [access, disposition] : writes) {
            const ImportResult r = create(name, access, disposition);
            EXPECT_EQ(r.eax, INVALID_HANDLE_VALUE) << name << " " << disposition;
            EXPECT_EQ(r.last_error, 5u) << name << " " << disposition;
            if (r.eax != INVALID_HANDLE_VALUE) {
                write(r.eax, "overwritten");
                close(r.eax);
            }
        }
    }
    EXPECT_EQ(read_host_file(dir / "elsewhere.txt"), "keep");
    const uint32_t h = open_ok("DATA\\HARD.DAT", GENERIC_READ, OPEN_EXISTING);
    EXPECT_EQ(read(h, 100), "keep");
    close(h);
}

INSTANTIATE_TEST_SUITE_P(Walks, Links, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ComponentWalk" : "Openat2";
                         });

// The user may name a link as the sandbox: it is used, and the guest can
// neither move nor delete the sandbox root through any spelling of it.
TEST_F(FileBridgeTest, ALinkedSandboxFolderIsUsedAsNamed)
{
    make_dirs(dir / "real");
    make_dirs(dir / "game");
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "sandlink").c_str()), 0);
    set_env("TS_WRITE_ROOT", dir / "sandlink");
    capture_stderr_begin();
    init_file_roots((dir / "game/GDIMORVA.EXE").c_str());
    capture_stderr_end();

    const uint32_t h = open_ok("SAVES\\ONE.DAT", READ_WRITE, CREATE_ALWAYS);
    EXPECT_TRUE(write(h, "one"));
    close(h);
    EXPECT_EQ(read_host_file(dir / "real/SAVES/ONE.DAT"), "one");

    write_guest_bytes(NAME2_VA, "MOVED");
    for (const char* root : {"", "..", "C:", "C:\\"}) {
        write_guest_bytes(NAME_VA, root);
        const ImportResult r = call_import("MoveFileA", {NAME_VA, NAME2_VA});
        EXPECT_EQ(r.eax, 0u) << root;
        EXPECT_EQ(r.last_error, 5u) << root;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sandlink"));
    EXPECT_FALSE(std::filesystem::exists(dir / "real/MOVED"));
}

// The window between a name's check and its open: a folder that was real
// when stat_beneath looked is a link when the walk opens through it. The
// per-component walk, called directly, refuses it then, for reads and
// creates alike.
TEST_F(FileBridgeTest, TheComponentWalkRefusesAFolderSwappedForALink)
{
    use_component_walk_for_tests(true);
    make_dirs(dir / "outside");
    write_file(dir / "outside/victim.txt", "keep");
    make_dirs(dir / "sandbox/DATA");
    write_file(dir / "sandbox/DATA/victim.txt", "mine");
    const std::string root = dir / "sandbox";
    struct stat st {};
    ASSERT_EQ(stat_beneath(root.c_str(), "DATA", &st), 0);
    ASSERT_TRUE(S_ISDIR(st.st_mode));

    std::filesystem::rename(dir / "sandbox/DATA", dir / "sandbox/KEPT");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "sandbox/DATA").c_str()), 0);
    errno = 0;
    EXPECT_EQ(open_beneath(root.c_str(), "DATA/victim.txt", O_RDWR | O_TRUNC, 0), -1);
    EXPECT_EQ(errno, ELOOP);
    errno = 0;
    EXPECT_EQ(open_beneath(root.c_str(), "DATA/new.txt", O_RDWR | O_CREAT | O_EXCL, 0644), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(read_host_file(dir / "outside/victim.txt"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "outside/new.txt"));
    use_component_walk_for_tests(false);
}
