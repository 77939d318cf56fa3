// The model set table, loading a set from a fake directory or the open
// archive's names, and sharing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crt/tests/crt_fixture.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// The object record lies 0xF00 bytes above the base name in the same scratch block, so the short
// names written here stay clear of it.
inline constexpr uint32_t OBJECT = TEST_SCRATCH + 0x1000;
inline constexpr uint32_t BASE_NAME = TEST_SCRATCH + 0x100;
// While this byte is nonzero the loader takes its candidates from ARCHIVE_NAMES and not from the
// directory.
inline constexpr uint32_t ARCHIVE_FLAG = 0x5DB39C;
inline constexpr uint32_t ARCHIVE_NAMES = 0x5DAE5C;

struct Loads {
    std::vector<std::string> names;
    std::vector<std::string> failures;
    std::string fail_name;
};
Loads loads;

// Each file loads into the next slot: handle (k + 1) << 16.
uint32_t handle_for(const std::string& name) {
    loads.names.push_back(name);
    // The name is already in the list when its size is read, so the first file gets 0x10000. A
    // failed load uses up a slot number too.
    return name == loads.fail_name ? 0xFFFFFFFF : static_cast<uint32_t>(loads.names.size()) << 16;
}
void fake_load_file() {
    const uint32_t handle = handle_for(guest_string(guest().eax));
    guest().eax = handle;
    stand_in_return();
}

// Notes the text and returns to the caller, so a test of a failed load runs on and can check the
// message.
void fake_fatal() {
    const uint32_t message = guest().eax;
    loads.failures.push_back(guest_string(message));
    stand_in_return();
}

uint32_t handle_of(int k) { return static_cast<uint32_t>(k) << 16; }
uint32_t clip(uint32_t set, uint32_t a) { return read_u32(model_entry(set, a) + ENTRY_CLIP); }
uint8_t flags(uint32_t set, uint32_t a) { return read_u8(model_entry(set, a) + ENTRY_FLAGS); }

class ModelSetTest : public CrtTest {
  protected:
    void SetUp() override {
        CrtTest::SetUp();
        // The pages must exist before anything is written to them: the strings, then the model
        // table, then the archive flag and names.
        commit(0x4C3000, 0x1000);
        commit(0x4F7000, 0x5000);
        commit(0x5DA000, 0x2000);
        put_guest_string(0x4C32D0, "ANIM\\");
        put_guest_string(0x4C32DA, "*.ANI");
        put_guest_string(0x4C32E4, "is missing");
        put_guest_string(0x4C32F5, "animation");
        put_guest_string(0x4C331D, "%s %s");
        loads = Loads{};
        call_lifted(0x40484D, {});
    }

    // The object goes in eax and the base name in edx. The other registers get values that differ
    // from each other, so one that is lost or swapped shows up. eax comes back as 1 when a set was
    // loaded and 0 when not.
    GuestCall load(const std::string& base) {
        put_guest_string(BASE_NAME, base);
        const GuestCall c{.eax = OBJECT, .edx = BASE_NAME, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x5E5, .edi = 0xD0D,
                          .ebp = 0xB9B};
        const GuestCall r = call_lifted(0x404D98, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // The order given here is the order of loading, and so decides which handle each file gets.
    void files(const std::vector<std::string>& names) {
        fake.dir.clear();
        for (const std::string& n : names) fake.dir.push_back({n, 0x20});
    }

    const StandIn load_stand_in_{load_file_by_name, fake_load_file};
    const StandIn fatal_stand_in_{fatal_error_999, fake_fatal};
};

TEST_F(ModelSetTest, SetUpGivesEveryEntryItsClassesAndNoClip) {
    for (uint32_t s = 0; s < MODEL_SET_COUNT; ++s) {
        write_u32(model_entry(s, 5) + 4, 0x12345678);
        // All the upper bits are set as well, so the check below proves that the whole dword is
        // rewritten and not just its low byte.
        write_u32(model_entry(s, 0) + ENTRY_FLAGS, 0xFFFFFF01);  // in use, from the scene before
    }
    const GuestCall c{.edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x40484D, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    // The classes depend on the action and not on the set, so the samples come from different
    // sets. 0x0C is bits 2 and 3, 0x24 is bits 2 and 5.
    EXPECT_EQ(flags(7, 0x33), 0x0C);
    EXPECT_EQ(flags(3, 0x2E), 0x24);
    EXPECT_EQ(flags(0, 0x31), 0x00);
    EXPECT_EQ(flags(15, 0x3C), 0x02);
    EXPECT_EQ(flags(2, 0x32), 0x0C);
    EXPECT_EQ(flags(2, 0x34), 0x04);
    EXPECT_EQ(flags(2, 0x30), 0x04);
    EXPECT_EQ(flags(2, 0x0F), 0x00);
    // Counted by bit, as the class list gives them.
    uint32_t by_bit[8] = {};
    for (uint32_t s = 0; s < MODEL_SET_COUNT; ++s) {
        EXPECT_EQ(flags(s, 0), 0u);
        EXPECT_EQ(read_u32(model_entry(s, 5) + 4), 0x12345678u);
        for (uint32_t a = 0; a < MODEL_SET_ACTIONS; ++a) {
            EXPECT_EQ(clip(s, a), NO_CLIP);
            EXPECT_EQ(read_u32(model_entry(s, a) + ENTRY_FLAGS) >> 8, 0u);
            // Tallies each flag bit over the whole table. Bit 2 belongs to 38 actions in each of
            // 16 sets, which makes 608 entries.
            for (int b = 0; b < 8; ++b) by_bit[b] += (flags(s, a) >> b) & 1;
        }
    }
    EXPECT_EQ(by_bit[1], 16u * 13);  // 2..8, 0x19, 0x1a, 0x2c, 0x2d, 0x3c, 0x3d
    EXPECT_EQ(by_bit[2], 16u * 38);
    EXPECT_EQ(by_bit[3], 16u * 2);
    EXPECT_EQ(by_bit[5], 16u * 8);
    EXPECT_EQ(by_bit[0] + by_bit[4] + by_bit[6] + by_bit[7], 0u);
}

TEST_F(ModelSetTest, FilesFillTheirEntriesAndTheGapsAbove) {
    files({"HEROAN10.ANI", "HEROAN00.ANI", "HEROAN03.ANI"});
    const GuestCall r = load("HERO.MDL");
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_MODEL_SET), 0u);
    EXPECT_TRUE(read_u8(OBJECT + OBJ_FLAGS_A9) & HAS_MODEL_SET);
    EXPECT_EQ(loads.names, (std::vector<std::string>{"ANIM\\HEROAN10.ANI", "ANIM\\HEROAN00.ANI", "ANIM\\HEROAN03.ANI"}));
    for (uint32_t a = 0; a < MODEL_SET_ACTIONS; ++a) {
        // Index 10 loaded first, 0 second and 3 third. Each clip also fills the entries up to the
        // next loaded index: 0 to 2, 3 to 9, and 10 to the end.
        const uint32_t want = a < 3 ? handle_of(2) : a < 10 ? handle_of(3) : handle_of(1);
        EXPECT_EQ(clip(0, a), want) << a;
    }
    // The flags of entry 0 mark the whole set as taken, which is how the next load knows to pass
    // it by.
    EXPECT_EQ(flags(0, 0), SET_IN_USE);
    EXPECT_EQ(flags(0, 0x32), 0x0C);  // the classes stay
    // The next object takes set 1.
    files({"HEROAN05.ANI"});
    EXPECT_EQ(load("HERO").eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_MODEL_SET), 1u);
}

TEST_F(ModelSetTest, EntriesBelowTheLowestIndexStayEmpty) {
    // Index 7 comes twice: its entry first gets the second handle, then the third. Entry 6 has no
    // file and takes the clip of 5.
    files({"HEROAN05.ANI", "HEROAN07.ANI", "HEROAN07.ANI"});
    EXPECT_EQ(load("HERO").eax, 1u);
    for (uint32_t a = 0; a < 5; ++a) EXPECT_EQ(clip(0, a), NO_CLIP);
    EXPECT_EQ(clip(0, 5), handle_of(1));
    EXPECT_EQ(clip(0, 6), handle_of(1));
    EXPECT_EQ(clip(0, 7), handle_of(3));  // the later one of the same index wins
    EXPECT_EQ(clip(0, 63), handle_of(3));
}

TEST_F(ModelSetTest, NoCandidateLeavesTheSetFree) {
    // With every bit set beforehand, the check shows that a failed load clears HAS_MODEL_SET and
    // leaves the other seven alone.
    write_u8(OBJECT + OBJ_FLAGS_A9, 0xFF);
    files({});
    EXPECT_EQ(load("HERO").eax, 0u);
    EXPECT_EQ(read_i32(OBJECT + OBJ_MODEL_SET), -1);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A9), 0xFF & ~HAS_MODEL_SET);
    EXPECT_EQ(flags(0, 0), 0u);
    files({"HEROAN00.ANI"});
    EXPECT_EQ(load("HERO").eax, 1u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_MODEL_SET), 0u);
}

TEST_F(ModelSetTest, AFullTableLoadsNothing) {
    // Marking entry 0 of each set is enough to fill the table.
    for (uint32_t s = 0; s < MODEL_SET_COUNT; ++s) write_u8(model_entry(s, 0) + ENTRY_FLAGS, SET_IN_USE);
    write_u32(0x4FB728, 0xA5A5A5A5);  // what follows the table
    write_u8(OBJECT + OBJ_FLAGS_A9, HAS_MODEL_SET);
    files({"HEROAN00.ANI"});
    EXPECT_EQ(load("HERO").eax, 0u);
    EXPECT_EQ(read_i32(OBJECT + OBJ_MODEL_SET), -1);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A9), 0u);
    EXPECT_TRUE(loads.names.empty());
    EXPECT_EQ(read_u32(0x4FB728), 0xA5A5A5A5u);
}

TEST_F(ModelSetTest, NamesWithoutACodeOrTooLongArePassedOver) {
    // In turn: a letter in the code, no code, an index past 63, a sign in place of a digit, and a
    // name that is too long. Only the last file loads, so it gets the first handle.
    files({"HEROANX1.ANI", "HERO.ANI", "HEROAN64.ANI", "HEROAN-1.ANI", "HEROAN02LONGER.ANI", "HEROAN04.ANI"});
    EXPECT_EQ(load("HERO").eax, 1u);
    EXPECT_EQ(loads.names, std::vector<std::string>{"ANIM\\HEROAN04.ANI"});
    EXPECT_EQ(clip(0, 3), NO_CLIP);
    EXPECT_EQ(clip(0, 4), handle_of(1));
    EXPECT_EQ(read_u32(model_entry(1, 0) + ENTRY_CLIP), NO_CLIP);  // the next row untouched
}

TEST_F(ModelSetTest, TheListStopsAtSixtyFourCandidates) {
    std::vector<std::string> names;
    // Builds 00 to 69 in order. The one-character string makes the + join text and not add two
    // numbers. Files 00 to 63 load, so entry 63 holds the 64th handle.
    for (int i = 0; i < 70; ++i) names.push_back("HEROAN" + std::string(1, char('0' + i / 10 % 10)) + char('0' + i % 10) + ".ANI");
    files(names);
    EXPECT_EQ(load("HERO").eax, 1u);
    EXPECT_EQ(loads.names.size(), 64u);
    EXPECT_EQ(clip(0, 63), handle_of(64));
}

TEST_F(ModelSetTest, ATooLongPatternSearchesNothing) {
    // This file does not match the base names below, yet the second call loads it, so the length
    // of the pattern alone decides the outcome.
    files({"HEROAN00.ANI"});
    // Prefix 5 + stem 22 + suffix 5 = 32 characters: more than the 31 the text holds.
    EXPECT_EQ(load("ABCDEFGHIJKLMNOPQRSTUV").eax, 0u);
    EXPECT_TRUE(loads.names.empty());
    EXPECT_EQ(load("ABCDEFGHIJKLMNOPQRSTU").eax, 1u);  // 31 fits
}

TEST_F(ModelSetTest, AFailedLoadEndsWithTheMessage) {
    files({"HEROAN00.ANI"});
    // Must be the full path, since the loader is called with the prefix already joined on.
    loads.fail_name = "ANIM\\HEROAN00.ANI";
    load("HERO");
    EXPECT_EQ(loads.failures, std::vector<std::string>{"animation is missing"});
}

TEST_F(ModelSetTest, AnOpenArchiveListsItsNames) {
    write_u8(ARCHIVE_FLAG, 1);
    // No archive is planted, so a stand-in gives the table's size.
    const StandIn count(archive_entry_count, [] {
        guest().eax = 2;
        stand_in_return();
    });
    put_guest_string(ARCHIVE_NAMES, "ROBOTX01.ANI");
    // The second name starts 13 bytes on: 12 characters and the closing zero. Neither the base
    // name nor the extension filters archive names, so both load for HERO, and the directory's
    // file is ignored.
    put_guest_string(ARCHIVE_NAMES + 13, "ANYNAM00.BIN");
    files({"HEROAN05.ANI"});
    EXPECT_EQ(load("HERO").eax, 1u);
    EXPECT_EQ(loads.names, (std::vector<std::string>{"ANIM\\ROBOTX01.ANI", "ANIM\\ANYNAM00.BIN"}));
    EXPECT_EQ(clip(0, 0), handle_of(2));
    EXPECT_EQ(clip(0, 1), handle_of(1));
}

TEST_F(ModelSetTest, SharingCopiesTheSet) {
    constexpr uint32_t SOURCE = OBJECT + 0x400;
    write_i32(SOURCE + OBJ_MODEL_SET, 3);
    // Another bit is set first to show that it survives: 0x02 becomes 0x06 when the set is shared
    // and 0x02 again when the source has none.
    write_u8(OBJECT + OBJ_FLAGS_A9, 0x02);
    GuestCall c{.eax = OBJECT, .edx = SOURCE, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    GuestCall r = call_lifted(0x4050AE, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(read_i32(OBJECT + OBJ_MODEL_SET), 3);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A9), 0x06);
    write_i32(SOURCE + OBJ_MODEL_SET, -1);
    r = call_lifted(0x4050AE, c);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_i32(OBJECT + OBJ_MODEL_SET), -1);
    EXPECT_EQ(read_u8(OBJECT + OBJ_FLAGS_A9), 0x02);
}

TEST_F(ModelSetTest, ArchiveNamesAreThirteenBytesApart) {
    const GuestCall c{.eax = 3, .edx = 1, .ebx = 2, .ecx = 4};
    const GuestCall r = call_lifted(0x4106C9, c);
    // Entry 3 starts at 3 x 13 = 39 bytes.
    EXPECT_EQ(r.eax, ARCHIVE_NAMES + 39);
    expect_registers_kept(c, r, CHANGES_EAX);
    write_u8(ARCHIVE_FLAG, 1);
    EXPECT_EQ(call_lifted(0x4106FE, {}).eax, 1u);
}

TEST_F(ModelSetTest, FatalErrorPassesCodeAndFlag) {
    struct Seen {
        uint32_t text, code, flag;
    };
    // Static, so the lambda can write to it without a capture.
    static Seen seen;
    const StandIn box(fatal_error_box, [] {
        const uint32_t esp = guest().esp;
        // The arguments are on the stack above the return address, so the first is at esp + 4. The
        // text is only passed along and never read, which is why 0x1234 will do.
        seen = {read_u32(esp + 4), read_u32(esp + 8), read_u32(esp + 12)};
        stand_in_return();
    });
    call_lifted(0x41C62A, {.eax = 0x1234});
    EXPECT_EQ(seen.text, 0x1234u);
    EXPECT_EQ(seen.code, 999u);
    EXPECT_EQ(seen.flag, 1u);
}

}  // namespace
