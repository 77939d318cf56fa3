// The file-name lists over a directory search by pattern, and the
// palette-name list.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/tests/editor_fixture.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/import_slots.h"

namespace {

// Builds the four file-name lists and the palette-name list from made-up sources and checks their
// counts, slots and limits. Fakes for the Win32 calls FindFirstFileA, FindNextFileA and FindClose
// serve entries from `dir`, which maps each search pattern to its files. A test fills `dir` or the
// actor records, runs one build routine by address and reads the guest slots back. SetUp empties
// `dir`, and `build` checks after each run that no search is left open.
inline constexpr uint32_t ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20;
inline constexpr uint32_t HANDLE_BASE = 0x6100;

// The entries each pattern finds, and the searches open now.
struct Directory {
    std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> by_pattern;
    struct Search {
        std::string pattern;
        size_t next = 0;
    };
    // An entry lives from a successful first find until its close, so an empty map means that the
    // searches were all closed.
    std::map<uint32_t, Search> open;
    uint32_t next_handle = HANDLE_BASE, closes = 0;
};
Directory dir;

// Fills the guest's WIN32_FIND_DATAA: 320 bytes, attributes at offset 0, name at 44. When the
// entries run out it returns false and leaves the guest's buffer untouched.
bool put_entry(uint32_t handle, uint32_t data) {
    Directory::Search& s = dir.open[handle];
    const auto& entries = dir.by_pattern[s.pattern];
    if (s.next >= entries.size()) return false;
    const auto& [name, attributes] = entries[s.next++];
    std::memset(guest_ptr(data), 0, 320);
    write_u32(data, attributes);
    std::memcpy(guest_ptr(data + 44), name.c_str(), name.size() + 1);
    return true;
}
void find_first() {
    const std::string pattern = guest_string(bridge_arg(0));
    // No match gives INVALID_HANDLE_VALUE and opens nothing, so the caller has no handle to close.
    // The 2 is the number of arguments.
    if (dir.by_pattern[pattern].empty()) return bridge_return(0xFFFFFFFF, 2);
    const uint32_t handle = dir.next_handle++;
    dir.open[handle] = {pattern, 0};
    put_entry(handle, bridge_arg(1));
    bridge_return(handle, 2);
}
void find_next() {
    const uint32_t handle = bridge_arg(0);
    // The count test must come first, since put_entry looks the handle up with operator[], which
    // would add an unknown handle as an open search.
    bridge_return(dir.open.count(handle) && put_entry(handle, bridge_arg(1)) ? 1 : 0, 2);
}
void find_close() {
    // Counts the calls, even one with an unknown handle, so a test can compare closes with the
    // searches it expects.
    ++dir.closes;
    dir.open.erase(bridge_arg(0));
    bridge_return(1, 1);
}

class NameLists : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // `dir` outlives a single test, so entries, open searches and counters must be reset here.
        dir = Directory{};
        fake_import_at(SLOT_FindFirstFileA, find_first);
        fake_import_at(SLOT_FindNextFileA, find_next);
        fake_import_at(SLOT_FindClose, find_close);
        const char* patterns[7] = {"A1.*", "A2.*", "A3.*", "B1.*", "B2.*", "C.*", "D.*"};
        const uint32_t at[7] = {FILE_A_PATTERNS[0], FILE_A_PATTERNS[1], FILE_A_PATTERNS[2], FILE_B_PATTERNS[0],
                                FILE_B_PATTERNS[1], FILE_C_PATTERN, FILE_D_PATTERN};
        for (int i = 0; i < 7; ++i) put_guest_string(at[i], patterns[i]);
    }
    void build(uint32_t va) {
        const GuestCall c{.edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x515, .edi = 0xD1D, .ebp = 0xEBE};
        expect_registers_kept(c, call_lifted(va, c), KEEP_ALL_BUT_EAX);
        EXPECT_TRUE(dir.open.empty()) << "a search left open";
    }
    std::vector<std::string> list(uint32_t l, uint32_t n) {
        std::vector<std::string> names;
        for (uint32_t k = 0; k < n; ++k) names.push_back(guest_string(file_list_slot(l, k)));
        return names;
    }
};

TEST_F(NameLists, FileListsTakeEachPatternsFilesInOrder) {
    // A1 has no entries, and the build must go on to the next pattern. SUBDIR is skipped by its
    // directory bit, while attributes of 0 still count as a file. BOTH.3DC matches two patterns
    // and is listed twice.
    dir.by_pattern["A2.*"] = {{"TWO.3DC", ATTR_ARCHIVE}, {"SUBDIR", ATTR_DIRECTORY}, {"BOTH.3DC", 0}};
    dir.by_pattern["A3.*"] = {{"BOTH.3DC", ATTR_ARCHIVE}};
    // A stale count of 9 shows that the build starts from zero.
    file_list_a_count.set(9);
    build(0x4486BD);
    EXPECT_EQ(file_list_a_count.get(), 3u);
    EXPECT_EQ(list(0, 3), (std::vector<std::string>{"TWO.3DC", "BOTH.3DC", "BOTH.3DC"}));
    // Two closes for three patterns: the failed A1 search gave no handle.
    EXPECT_EQ(dir.closes, 2u);
    // A build with no match empties the list and leaves the old slots.
    dir.by_pattern.clear();
    build(0x4486BD);
    EXPECT_EQ(file_list_a_count.get(), 0u);
    EXPECT_EQ(guest_string(file_list_slot(0, 0)), "TWO.3DC");
    // Lists b, c and d, each from its own patterns into its own slots.
    dir.by_pattern["B1.*"] = {{"B1.MOV", 0}};
    dir.by_pattern["B2.*"] = {{"B2.MOV", 0}};
    dir.by_pattern["C.*"] = {{"C.MOV", 0}};
    dir.by_pattern["D.*"] = {{"D.TXT", 0}, {"E.TXT", 0}};
    build(0x4487ED);
    build(0x448937);
    build(0x4489AB);
    EXPECT_EQ(list(1, file_list_b_count.get()), (std::vector<std::string>{"B1.MOV", "B2.MOV"}));
    EXPECT_EQ(list(2, file_list_c_count.get()), (std::vector<std::string>{"C.MOV"}));
    EXPECT_EQ(list(3, file_list_d_count.get()), (std::vector<std::string>{"D.TXT", "E.TXT"}));
}

TEST_F(NameLists, ALongNameIsWholeAndABuildStopsAtTheSlots) {
    const std::string long_name(255, 'N');
    auto& entries = dir.by_pattern["C.*"];
    entries.push_back({long_name, 0});
    // With the long name this makes 300 entries for 256 slots. The long name takes slot 0, so F255
    // lands in slot 255, the last one.
    for (int i = 1; i < 300; ++i) entries.push_back({"F" + std::to_string(i), 0});
    write_u8(file_list_slot(3, 0), 0x5A);  // list d, right after list c's last slot
    build(0x448937);
    EXPECT_EQ(file_list_c_count.get(), 256u);
    EXPECT_EQ(guest_string(file_list_slot(2, 0)), long_name);
    EXPECT_EQ(guest_string(file_list_slot(2, 255)), "F255");
    EXPECT_EQ(read_u8(file_list_slot(3, 0)), 0x5A);
    // Repeated builds close every search they open.
    for (int i = 0; i < 5; ++i) build(0x448937);
    // One search for the first build and one for each of the five repeats. They are closed
    // although the full list stops them before the entries run out.
    EXPECT_EQ(dir.closes, 6u);
}

TEST_F(NameLists, ThePaletteListTakesTheActorsInUse) {
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) {
        write_u32(palette_actor(i) + PA_FLAGS, 0);
        put_guest_string(palette_actor(i) + PA_NAME, "ACTOR" + std::to_string(i));
    }
    write_u32(palette_actor(3) + PA_FLAGS, 1);
    // The whole 32-bit field decides: a test of its low byte alone would miss this actor.
    write_u32(palette_actor(7) + PA_FLAGS, 0x01000000);  // only an upper byte set
    write_u32(palette_actor(40) + PA_FLAGS, 0x80);
    put_guest_string(palette_actor(40) + PA_NAME, "FIFTEENCHARSXYZ");
    build(0x4488BF);
    EXPECT_EQ(palette_name_list_count.get(), 3u);
    EXPECT_EQ(guest_string(palette_name_slot(0)), "ACTOR3");
    EXPECT_EQ(guest_string(palette_name_slot(1)), "ACTOR7");
    EXPECT_EQ(guest_string(palette_name_slot(2)), "FIFTEENCHARSXYZ");
    // One freed: the slot past the new count keeps the old name.
    write_u32(palette_actor(7) + PA_FLAGS, 0);
    // Actor 40 moves down from slot 2 to slot 1, and its old copy stays in slot 2.
    build(0x4488BF);
    EXPECT_EQ(palette_name_list_count.get(), 2u);
    EXPECT_EQ(guest_string(palette_name_slot(2)), "FIFTEENCHARSXYZ");
    // All 64, one name without a terminator in its field cut to 15.
    for (uint32_t i = 0; i < PALETTE_ACTOR_COUNT; ++i) write_u32(palette_actor(i) + PA_FLAGS, 1);
    // All 16 bytes are filled, so the copy must stop at 15 characters to leave room for a
    // terminator.
    std::memset(guest_ptr(palette_actor(63) + PA_NAME), 'W', 16);
    build(0x4488BF);
    EXPECT_EQ(palette_name_list_count.get(), 64u);
    EXPECT_EQ(guest_string(palette_name_slot(63)), std::string(15, 'W'));
}

}  // namespace
