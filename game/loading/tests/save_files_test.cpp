// Save files: the file number a save takes, the 11388-byte round trip, the
// state a load leaves, and the refused and damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/frontend/frontend.h"
#include "game/world/location/location.h"
#include "game/loading/tests/save_fixture.h"
#include "game/world/hits/hits.h"
#include "game/frontend/frontend.h"
#include "tests/stand_ins.h"

namespace {

inline constexpr uint32_t SAVE = 0x40F542, LOAD = 0x40F94A;
inline constexpr uint32_t NAME = TEST_SCRATCH + 0x100;
inline constexpr uint32_t DATABASE_RECORD = TEST_SCRATCH + 0x10000;  // the project select_project_by_name finds
inline constexpr uint32_t CURRENT_RECORD = TEST_SCRATCH + 0x20000;
inline constexpr uint32_t RING_BYTES = 0x2880;

// Globals outlive a test, so SetUp sets both again; otherwise a name left by an earlier test could
// satisfy a check.
std::string selected_name;
uint32_t select_answer;
void fake_select() {
    // The name pointer arrives in eax and the answer leaves in eax, so the name is copied out
    // first.
    selected_name = guest_string(guest().eax);
    guest().eax = select_answer;
    stand_in_return();
}

std::string save_file(int n) { return INSTALL + "SAVE" + std::to_string(n) + ".SAV"; }

class SaveFileTest : public SaveTest {
  protected:
    void SetUp() override {
        SaveTest::SetUp();
        commit(0x49D000, 0x1000);
        commit(0x4FB000, 0x1000);
        commit(0x52C000, 0x3000);
        commit(0x5E2000, 0x4000);
        commit(0x615000, 0x1000);
        commit(0x626000, 0x1000);
        commit(0x661000, 0x1000);
        put_guest_string(SAVE_NAME_FORMAT, "SAVE%d.SAV");
        clear_slots();
        put_guest_string(CURRENT_RECORD, "HARBOUR");
        current_project.set(CURRENT_RECORD);
        put_guest_string(DATABASE_RECORD, "HARBOUR");
        // Differs from the 1 that a load puts in its own copy, so a test can tell the record from
        // the copy. The marker at 0x21FC shows that the copy reaches at least 0x2200 bytes.
        write_u32(DATABASE_RECORD + PROJECT_TINT_MODE, 7);
        write_u32(DATABASE_RECORD + 0x21FC, 0xABCD);
        select_answer = DATABASE_RECORD;
        selected_name.clear();
        plant_state(1);
    }
    // Every saved field filled from `seed`.
    void plant_state(uint32_t seed) {
        // The bytes wrap at 256. Seed 1 starts 3, 4, 5 and seed 9 starts 3, 12, 21, so a load that
        // left the ring alone would be noticed.
        for (uint32_t i = 0; i < RING_BYTES; ++i) write_u8(PLACE_SNAPSHOTS + i, static_cast<uint8_t>(i * seed + 3));
        // Written after the pattern, which would otherwise overwrite the names.
        for (uint32_t k = 0; k < 8; ++k)
            put_guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * k + SNAPSHOT_NAME, "PLACE" + std::to_string(k));
        place_snapshot_index.set(5);
        write_f32(PLAYER_OBJECT + OBJECT_HEALTH, 0.3f * static_cast<float>(seed));
        write_f32(PLAYER_OBJECT + OBJECT_ENERGY, 0.7f);
        // The pattern goes in first; the owner, the current item and the equipped items are then
        // set over it, because a load replaces the owner and turns out-of-range items into -1.
        for (uint32_t i = 0; i < INV_SIZE; ++i)
            write_u8(INVENTORY_BLOCKS + i, static_cast<uint8_t>(i * 7 + seed));
        write_u32(INVENTORY_BLOCKS, 0x12345678);  // owner
        write_i32(INVENTORY_BLOCKS + INV_CURRENT, 4);
        // Gives 31, -1 and 29, which a load must all bring back unchanged.
        for (int32_t i = 0; i < 3; ++i) write_i32(INVENTORY_BLOCKS + INV_EQUIPPED + 4 * i, i == 1 ? -1 : 31 - i);
        for (int32_t i = 0; i < 3; ++i) {
            // Banks -1, 0 and 1; with seed 1 their sprites are 1, 11 and 21.
            write_i32(EQUIPPED_SLOT_BANK + 4 * i, i - 1);
            write_i32(EQUIPPED_SLOT_SPRITE + 4 * i, 10 * i + static_cast<int32_t>(seed));
        }
    }
    // The file as the save should lay it out from memory now.
    std::vector<uint8_t> expected_file() {
        // The order here is the file layout: 10368 ring bytes, 4 of index, 32 of name, 8 from the
        // health on, 952 of inventory and two tables of 12, together 11388. Take the image before
        // calling SAVE, since SAVE clears one snapshot name in memory that the file still holds.
        std::vector<uint8_t> b(guest_ptr(PLACE_SNAPSHOTS), guest_ptr(PLACE_SNAPSHOTS) + RING_BYTES);
        auto add = [&](uint32_t va, uint32_t n) { b.insert(b.end(), guest_ptr(va), guest_ptr(va) + n); };
        add(place_snapshot_index.va, 4);
        // Fixed text, not read from the guest, so the image only fits a project named HARBOUR.
        std::string name = "HARBOUR";
        name.resize(32, '\0');
        b.insert(b.end(), name.begin(), name.end());
        add(PLAYER_OBJECT + OBJECT_HEALTH, 8);
        add(INVENTORY_BLOCKS, INV_SIZE);
        add(EQUIPPED_SLOT_BANK, 12);
        add(EQUIPPED_SLOT_SPRITE, 12);
        return b;
    }
    // Passes a pointer to a copy of the name in scratch memory, so the routine has to find the
    // slot by comparing text.
    uint32_t call(uint32_t va, const std::string& name) {
        put_guest_string(NAME, name);
        return call_keeping(va, {.eax = NAME, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax;
    }
    // Passes the address as it is, which lets a test point into the slot table itself;
    // RepeatedNames depends on the difference.
    uint32_t call_at(uint32_t va, uint32_t name) {
        return call_keeping(va, {.eax = name, .edx = 0xDDDD, .ebx = 0xBBBB, .ecx = 0xCCCC}, 0).eax;
    }
};

TEST_F(SaveFileTest, FileNumbers) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int32_t>> others;  // slot, file number
        int32_t own, expected;
    };
    // A slot without a number takes the highest number in use plus one: 2 and 5 give 6, although 0
    // is free. With 9 in use the next would be 10, which is refused. A slot that has a number
    // keeps it, whatever the others hold.
    const Case cases[] = {{"all -1", {}, -1, 0},
                          {"2 and 5 in use", {{0, 2}, {7, 5}}, -1, 6},
                          {"9 in use", {{2, 9}}, -1, -1},
                          {"own 3 reused", {{2, 8}}, 3, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        clear_slots();
        fake.files.clear();
        for (auto [s, n] : k.others) set_slot(s, {"Other" + std::to_string(s), 0, 1, n});
        set_slot(4, {"Harbour", 0, 3, k.own});
        // Longer than a save, so a writer that only overwrote the start would leave 20000 bytes
        // instead of 11388.
        if (k.own == 3) fake.files[save_file(3)] = std::vector<uint8_t>(20000, 1);
        const uint32_t r = call(SAVE, "Harbour");
        EXPECT_EQ(slot(4).file, k.expected);
        if (k.expected < 0) {
            EXPECT_EQ(r, 0xFFFFFFFFu);
            // The refusal comes before a file is created, and the slot's number stays -1.
            EXPECT_TRUE(fake.files.empty());
        } else {
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(fake.files[save_file(k.expected)].size(), 11388u);  // replaced whole
        }
    }
    EXPECT_EQ(call(SAVE, "Nowhere"), 0xFFFFFFFFu);
}

TEST_F(SaveFileTest, RoundTrip) {
    set_slot(2, {"Harbour", 0, 1, 3});
    const std::vector<uint8_t> file = expected_file();
    ASSERT_EQ(call(SAVE, "Harbour"), 0u);
    EXPECT_EQ(fake.files[save_file(3)], file);
    // The entry the next snapshot takes is unnamed in memory only.
    EXPECT_EQ(guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * 5 + SNAPSHOT_NAME), "");
    EXPECT_EQ(guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * 4 + SNAPSHOT_NAME), "PLACE4");

    // Changes the memory so that a match afterwards can only come from the file; the index goes to
    // 2 because plant_state sets the saved 5 again.
    plant_state(9);
    place_snapshot_index.set(2);
    const StandIn select(select_project_by_name, fake_select);
    ASSERT_EQ(call(LOAD, "Harbour"), 0u);
    EXPECT_EQ(selected_name, "HARBOUR");
    std::vector<uint8_t> now = expected_file();
    EXPECT_EQ(read_u32(INVENTORY_BLOCKS), PLAYER_OBJECT);
    // Byte for byte but the owner word.
    const size_t owner_at = RING_BYTES + 4 + 32 + 8;
    // The load points the owner at the player object and drops the saved 0x12345678, so these 4
    // bytes at offset 10412 are evened out before the comparison.
    std::memcpy(now.data() + owner_at, file.data() + owner_at, 4);
    EXPECT_EQ(now, file);
    EXPECT_EQ(guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * 5 + SNAPSHOT_NAME), "PLACE5");
    // The saved location, entered by the next world frame.
    EXPECT_EQ(current_project.get(), LOADED_PROJECT_BUFFER);
    EXPECT_EQ(next_project.get(), LOADED_PROJECT_BUFFER);
    EXPECT_EQ(guest_string(LOADED_PROJECT_BUFFER), "HARBOUR");
    EXPECT_EQ(read_u32(LOADED_PROJECT_BUFFER + 0x21FC), 0xABCDu);
    EXPECT_EQ(read_u32(LOADED_PROJECT_BUFFER + PROJECT_TINT_MODE), 1u);
    // Only the loaded copy gets the new tint mode; the database record keeps its own.
    EXPECT_EQ(read_u32(DATABASE_RECORD + PROJECT_TINT_MODE), 7u);
    EXPECT_EQ(location_load_pending.get(), 1u);
    EXPECT_EQ(fade_level.get(), 15.0f);
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
}

TEST_F(SaveFileTest, RefusedLoads) {
    set_slot(2, {"Harbour", 0, 1, 3});
    ASSERT_EQ(call(SAVE, "Harbour"), 0u);
    const StandIn select(select_project_by_name, fake_select);
    // Not in the database: -1 before the copy.
    select_answer = 0;
    // A marker: a load that succeeds leaves 0 here, a refused one must not touch it.
    movie_wait_deferred.set(5);
    EXPECT_EQ(call(LOAD, "Harbour"), 0xFFFFFFFFu);
    EXPECT_EQ(current_project.get(), CURRENT_RECORD);
    EXPECT_EQ(guest_string(LOADED_PROJECT_BUFFER), "");
    EXPECT_EQ(movie_wait_deferred.get(), 5u);
    EXPECT_EQ(fake.close_calls, fake.create_calls);
    // A short file: refused before anything is read.
    select_answer = DATABASE_RECORD;
    // One byte less than a whole save.
    fake.files[save_file(3)].resize(11387);
    // The file holds 5, so an index still at 6 shows that nothing was taken from it.
    place_snapshot_index.set(6);
    EXPECT_EQ(call(LOAD, "Harbour"), 0xFFFFFFFFu);
    EXPECT_EQ(place_snapshot_index.get(), 6u);
    EXPECT_EQ(selected_name, "HARBOUR");  // from the first load only
    // No file under the slot's number, no such slot.
    set_slot(2, {"Harbour", 0, 1, -1});
    EXPECT_EQ(call(LOAD, "Harbour"), 0xFFFFFFFFu);
    EXPECT_EQ(call(LOAD, "Tower"), 0xFFFFFFFFu);
}

TEST_F(SaveFileTest, DamagedSaveStaysInItsTables) {
    set_slot(2, {"Harbour", 0, 1, 3});
    place_snapshot_index.set(13);
    // 32 is just past the last item, 31; the load turns it into -1, as it does with -2 and
    // 0x7FFFFFFF below, while 31 is kept.
    write_i32(INVENTORY_BLOCKS + INV_CURRENT, 32);
    write_i32(INVENTORY_BLOCKS + INV_EQUIPPED, -2);
    write_i32(INVENTORY_BLOCKS + INV_EQUIPPED + 4, 0x7FFFFFFF);
    write_i32(INVENTORY_BLOCKS + INV_EQUIPPED + 8, 31);
    std::memset(guest_ptr(CURRENT_RECORD), 'N', 40);  // a name past the file's field
    ASSERT_EQ(call(SAVE, "Harbour"), 0u);
    EXPECT_EQ(guest_string(PLACE_SNAPSHOTS + SNAPSHOT_SIZE * 5 + SNAPSHOT_NAME), "");  // 13 & 7
    const std::vector<uint8_t>& file = fake.files[save_file(3)];
    ASSERT_EQ(file.size(), 11388u);
    // The last byte of the 32-byte name field, offset 10403, is zero even though the project name
    // has no end within 32 bytes.
    EXPECT_EQ(file[RING_BYTES + 4 + 31], 0);
    std::vector<uint8_t> damaged = file;
    std::memset(damaged.data() + RING_BYTES + 4, 'Q', 32);  // unterminated
    fake.files[save_file(3)] = damaged;
    const StandIn select(select_project_by_name, fake_select);
    ASSERT_EQ(call(LOAD, "Harbour"), 0u);
    // The load ends the name itself: 31 characters stay and the last byte gives way to the
    // terminator.
    EXPECT_EQ(selected_name, std::string(31, 'Q'));
    EXPECT_EQ(read_i32(INVENTORY_BLOCKS + INV_CURRENT), -1);
    EXPECT_EQ(read_i32(INVENTORY_BLOCKS + INV_EQUIPPED), -1);
    EXPECT_EQ(read_i32(INVENTORY_BLOCKS + INV_EQUIPPED + 4), -1);
    EXPECT_EQ(read_i32(INVENTORY_BLOCKS + INV_EQUIPPED + 8), 31);
}

TEST_F(SaveFileTest, EquippedPicturesOutsideTheUiBanksLoadAsNothing) {
    set_slot(2, {"Harbour", 0, 1, 3});
    // With this flag only sprites 0 to 15 fit: 16 x 15 + 15 is 255, while 16 x 16 is already 256.
    // Sprite 0x10000000 is there because 16 times it wraps to 0 in 32 bits and would pass a check
    // made after the multiplication. Bank -1 means no picture, so its sprite 999 is kept
    // unchecked.
    write_u8(UI_BANK_GROUP_FLAGS + 3, 1);  // bank 3 addresses 16 x sprite + row
    struct Case {
        int32_t bank, sprite;
        bool kept;
        uint32_t slot = 1;  // the others hold bank 1, sprite 5
    } cases[] = {
        {7, 1, false},          {0x10000000, 2, false}, {4, 255, true}, {0, 256, false},
        {-1, 999, true},        {3, 15, true},          {3, 16, false}, {3, 0x10000000, false},
        {-2, 0, false},         {7, 1, false, 0},       {3, 16, false, 2}, {3, 15, true, 2},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 3; ++i) {
            write_i32(EQUIPPED_SLOT_BANK + 4 * i, i == c.slot ? c.bank : 1);
            write_i32(EQUIPPED_SLOT_SPRITE + 4 * i, i == c.slot ? c.sprite : 5);
        }
        ASSERT_EQ(call(SAVE, "Harbour"), 0u);
        // Zeroed so that the values checked below come from the load.
        for (uint32_t i = 0; i < 3; ++i) {
            write_i32(EQUIPPED_SLOT_BANK + 4 * i, 0);
            write_i32(EQUIPPED_SLOT_SPRITE + 4 * i, 0);
        }
        const StandIn select(select_project_by_name, fake_select);
        ASSERT_EQ(call(LOAD, "Harbour"), 0u) << c.bank;
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "bank " << c.bank << " sprite " << c.sprite << " in slot " << c.slot
                                            << ", slot " << i);
            // A refused pair becomes -1 in both tables, and the neighbouring slots keep bank 1,
            // sprite 5.
            EXPECT_EQ(read_i32(EQUIPPED_SLOT_BANK + 4 * i), i != c.slot ? 1 : c.kept ? c.bank : -1);
            EXPECT_EQ(read_i32(EQUIPPED_SLOT_SPRITE + 4 * i), i != c.slot ? 5 : c.kept ? c.sprite : -1);
        }
    }
}

TEST_F(SaveFileTest, RepeatedNames) {
    // Both slots match the name; the save takes slot 4 for its higher sequence, 5 against 2, and
    // gives it 0 + 1 = 1 as its file number.
    set_slot(1, {"Harbour", 1, 2, 0});
    set_slot(4, {"Harbour", 0, 5, -1});  // the slot just taken
    ASSERT_EQ(call(SAVE, "Harbour"), 0u);
    EXPECT_EQ(slot(1).file, 0);
    EXPECT_EQ(slot(4).file, 1);
    // Counted rather than indexed, since indexing the map would create the missing entry.
    EXPECT_EQ(fake.files.count(save_file(0)), 0u);
    EXPECT_EQ(fake.files.count(save_file(1)), 1u);
    // A slot's own name field loads that slot; a copy of the name the first.
    const StandIn select(select_project_by_name, fake_select);
    EXPECT_EQ(call_at(LOAD, SAVE_SLOT_NAMES + 22 * 4), 0u);
    EXPECT_EQ(call(LOAD, "Harbour"), 0xFFFFFFFFu);  // slot 1's file 0 was never written
}

}  // namespace
