// Path text, the error formatter and the host file layer.
#include "platform/files/disc_text.h"
#include "platform/files/host_files.h"
#include "platform/files/tests/disc_fixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace disc_test;

namespace {

// Copies a path function's heap result into a string and frees it, so the expectations below
// neither leak nor compare pointers. A null result becomes "<null>" and fails as a plain mismatch,
// since building a std::string from null is undefined; free(nullptr) does nothing.
std::string take(char* heap)
{
    std::string text = heap != nullptr ? heap : "<null>";
    free(heap);
    return text;
}

}  // namespace

TEST(PathText, Join)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    } cases[] = {
        {"C:\\games", "sub\\a.bin", "C:\\games/sub/a.bin"},
        {"", "x", "x"},
        {"d/", "x", "d/x"},
        {"d\\", "x", "d\\x"},
        {"/a", "b/c", "/a/b/c"},
    };
    // A slash goes in only when the first part is non-empty and ends in neither separator.
    // Backslashes turn into slashes in the second part only: "C:\games" keeps its own.
    for (const Case& c : cases) {
        EXPECT_EQ(take(path_join(c.first, c.second)), c.joined) << c.first << " + " << c.second;
    }
}

TEST(PathText, Dirname)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"a/b", "a"}, {"a//b/", "a"}, {"/x", "/"}, {"x", "."}, {"/", "/"}, {"", "."},
        {"C:\\games\\disc.cue", "C:\\games"}, {"a/b/c.cue", "a/b"},
    };
    // Trailing and doubled separators drop out ("a//b/" gives "a"), the root is its own folder,
    // and a path without a separator gives ".".
    for (const Case& c : cases) {
        EXPECT_EQ(take(path_dirname(c.path)), c.folder) << c.path;
    }
}

TEST(PathText, CompareIgnoresAsciiCaseOnly)
{
    EXPECT_EQ(compare_nocase_ascii("Track.Bin", "TRACK.BIN"), 0);
    // '_' (0x5F) sorts above '2' (0x32), and letters compare as upper case.
    EXPECT_GT(compare_nocase_ascii("Track_2", "TRACK2"), 0);
    // 'z' compares as 'Z' (0x5A), below '_' (0x5F); folding to lower case would give 0x7A and
    // reverse the order.
    EXPECT_LT(compare_nocase_ascii("z", "_"), 0);
    // With equal letters up to the end of the shorter text, the shorter one sorts first.
    EXPECT_LT(compare_nocase_ascii("AB", "abc"), 0);
    EXPECT_GT(compare_nocase_ascii("abc", "AB"), 0);
    // Bytes of 128 and above are unsigned and are not case-mapped.
    EXPECT_GT(compare_nocase_ascii("\xE9", "z"), 0);
    // These two bytes differ only by 0x20, the ASCII case bit, so folding without a range check
    // would make them equal.
    EXPECT_NE(compare_nocase_ascii("\xE9", "\xC9"), 0);
    EXPECT_EQ(ascii_upper('a'), 'A');
    EXPECT_EQ(ascii_upper('z'), 'Z');
    // '{' (0x7B) directly follows 'z' (0x7A) and so tests the upper end of the mapped range.
    EXPECT_EQ(ascii_upper('{'), '{');
    EXPECT_EQ(ascii_upper(0xE9), 0xE9);
}

TEST(ErrorText, CutsAt511CharactersAndReturnsMinusOne)
{
    // The 16 extra bytes hold 'X', so a write past DISC_ERROR_SIZE shows up below. The formatted
    // text would be 12 + 1000 characters.
    std::vector<char> buffer(DISC_ERROR_SIZE + 16, 'X');
    std::string long_text(1000, 'a');
    EXPECT_EQ(set_error_text(buffer.data(), "cannot open %s", long_text.c_str()), -1);
    EXPECT_EQ(strlen(buffer.data()), 511u);
    EXPECT_EQ(buffer[DISC_ERROR_SIZE], 'X');
    EXPECT_EQ(set_error_text(nullptr, "x"), -1);
}

class HostFilesTest : public ::testing::Test {
protected:
    // The listing test expects exactly these three entries, so an addition here changes its count
    // and indexes.
    void SetUp() override
    {
        write_file(dir / "file.bin", std::string(1234, 'f'));
        make_dirs(dir / "sub");
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    }
    TempDir dir;
};

TEST_F(HostFilesTest, OnlyRegularFilesHaveASize)
{
    struct Case {
        const char* name;
        int size_result;
        int is_directory;
    } cases[] = {
        {"file.bin", 0, 0}, {"sub", -1, 1}, {"pipe", -1, 0}, {"missing", -1, 0},
    };
    for (const Case& c : cases) {
        uint64_t size = 99;
        EXPECT_EQ(host_file_size((dir / c.name).c_str(), &size), c.size_result) << c.name;
        EXPECT_EQ(host_is_directory((dir / c.name).c_str()), c.is_directory) << c.name;
        if (c.size_result == 0) {
            EXPECT_EQ(size, 1234u);
        }
    }
}

TEST_F(HostFilesTest, OpenRefusesFoldersAndPipesWithoutBlocking)
{
    EXPECT_EQ(open_file_utf8((dir / "sub").c_str()), nullptr);
    // A plain blocking open of a pipe for reading waits for a writer. None exists here, so such an
    // open would hang the test.
    EXPECT_EQ(open_file_utf8((dir / "pipe").c_str()), nullptr);
    EXPECT_EQ(open_file_utf8((dir / "missing").c_str()), nullptr);
    FILE* stream = open_file_utf8((dir / "file.bin").c_str());
    ASSERT_NE(stream, nullptr);
    char byte = 0;
    EXPECT_EQ(fread(&byte, 1, 1, stream), 1u);
    EXPECT_EQ(byte, 'f');
    fclose(stream);
}

TEST_F(HostFilesTest, SeeksPast4GiBAndRefusesNegativePositions)
{
    std::string path = dir / "large.bin";
    make_sparse_file(path, 5ull << 30);
    {
        FILE* out = fopen(path.c_str(), "r+b");
        ASSERT_NE(out, nullptr);
        // The mark lies at 4.5 GiB + 7. An offset cut to 32 bits would land at 0.5 GiB + 7, in the
        // sparse zeros, and read no 'Q'.
        ASSERT_EQ(fseeko(out, (9ll << 29) + 7, SEEK_SET), 0);
        fputc('Q', out);
        fclose(out);
    }
    FILE* stream = open_file_utf8(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(file_seek64(stream, (9ull << 29) + 7), 0);
    EXPECT_EQ(fgetc(stream), 'Q');
    // 2^63 is the first position a signed 64-bit offset cannot hold; ~0 would turn into -1.
    EXPECT_EQ(file_seek64(stream, 1ull << 63), -1);
    EXPECT_EQ(file_seek64(stream, ~0ull), -1);
    fclose(stream);
}

namespace {

struct Listed {
    std::string name;
    uint64_t size;
    int is_directory;
};

// The context is the caller's vector. Returning 0 lets the listing go on.
int collect(void* context, const char* name, uint64_t size, int is_directory)
{
    static_cast<std::vector<Listed>*>(context)->push_back(Listed{name, size, is_directory});
    return 0;
}

}  // namespace

TEST_F(HostFilesTest, ListsEntriesWithSizesAndStopsOnRequest)
{
    std::vector<Listed> entries;
    ASSERT_EQ(list_directory_utf8(dir.path().c_str(), collect, &entries), 0);
    ASSERT_EQ(entries.size(), 3u);
    // The host gives directory entries in no fixed order, so sorting makes the indexes below
    // dependable.
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "file.bin");
    EXPECT_EQ(entries[0].size, 1234u);
    EXPECT_EQ(entries[0].is_directory, 0);
    EXPECT_EQ(entries[1].name, "pipe");
    EXPECT_EQ(entries[1].is_directory, 0);
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_EQ(entries[2].is_directory, 1);

    int calls = 0;
    // Without captures the lambda converts to a plain function pointer, so the counter travels
    // through the context. Its non-zero 7 ends the listing after one of three entries and comes
    // back as the result.
    auto stop = [](void* context, const char*, uint64_t, int) {
        ++*static_cast<int*>(context);
        return 7;
    };
    EXPECT_EQ(list_directory_utf8(dir.path().c_str(), stop, &calls), 7);
    EXPECT_EQ(calls, 1);

    entries.clear();
    // An empty folder succeeds without a single callback, so "." and ".." are not reported.
    EXPECT_EQ(list_directory_utf8((dir / "sub").c_str(), collect, &entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(list_directory_utf8((dir / "missing").c_str(), collect, &entries), -1);
    EXPECT_EQ(list_directory_utf8((dir / "file.bin").c_str(), collect, &entries), -1);
}
