// The equipment grid's build from the inventory.
#include "game/frontend/menu_pages/tests/pages_fixture.h"

namespace {

// Checks how 0x4308F2 rebuilds the equipment grid from the inventory. Set-up plants a small item
// table and the leftovers of an earlier build; a test then carries entries by name, calls the
// routine and compares cells with what was planted. Carried items of kind 1 take cells in
// inventory order, up to 18. The loop empties cell e when it comes to entry e, so surviving
// leftovers show where it stopped.
constexpr int32_t NONE = -1;
int32_t grid(uint32_t array, uint32_t c) { return static_cast<int32_t>(read_u32(array + 4 * c)); }

class EquipGridTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        // A distinct name in every table entry first, so that a carried name can only hit the
        // entry a test means; the named items below then replace some of them.
        for (uint32_t n = 0; n < UI_SPRITE_COUNT; ++n) item(n, "name" + std::to_string(n), 1 + n % 3);
        item(0, "sword", 1);
        item(3, "shield", 1);
        item(4, "potion", 2);
        item(7, "Bow", 1);
        item(8, "stone", 0);
        // An earlier build's leftovers.
        for (uint32_t c = 0; c < 32; ++c) {
            // The four arrays get different bases, so a cell that was not written is recognised by
            // its value. Planted sprites run 130..161, clear of the 100 + item that a fill writes.
            write_u32(EQUIP_GRID_ENTRY + 4 * c, 40 + c);
            write_u32(EQUIP_GRID_BANK + 4 * c, 70 + c);
            write_u32(EQUIP_GRID_NAME + 4 * c, 90 + c);
            write_u32(EQUIP_GRID_SPRITE + 4 * c, 130 + c);
        }
        // Both differ from the reset values -1 and 0, so the build has to write them to pass.
        equip_blink_slot.set(2);
        equip_blink_counter.set(7);
    }
    void expect_empty_picture(uint32_t c) const {
        EXPECT_EQ(grid(EQUIP_GRID_BANK, c), EMPTY_BANK) << c;
        EXPECT_EQ(grid(EQUIP_GRID_SPRITE, c), EMPTY_SPRITE) << c;
    }
    void expect_leftover(uint32_t c) const {
        EXPECT_EQ(grid(EQUIP_GRID_BANK, c), static_cast<int32_t>(70 + c)) << c;
        EXPECT_EQ(grid(EQUIP_GRID_SPRITE, c), static_cast<int32_t>(130 + c)) << c;
    }
};

TEST_F(EquipGridTest, NoEquipmentLeavesEveryCellEmptyAndStopsTheBlink) {
    carry(0, "potion");  // kind 2
    carry(1, "stone");   // kind 0
    carry(2, "ghost");   // not in the table
    const GuestCall r = call(0x4308F2);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(equip_count.get(), 0u);
    EXPECT_EQ(equip_fill_count.get(), 0u);
    EXPECT_EQ(s32(equip_cursor.get()), NONE);
    for (uint32_t c = 0; c < 32; ++c) {
        expect_empty_picture(c);
        // Emptying a cell resets its picture alone; the entry and name words stay stale behind it.
        EXPECT_EQ(grid(EQUIP_GRID_ENTRY, c), static_cast<int32_t>(40 + c));
        EXPECT_EQ(grid(EQUIP_GRID_NAME, c), static_cast<int32_t>(90 + c));
    }
    EXPECT_EQ(s32(equip_blink_slot.get()), NONE);
    EXPECT_EQ(equip_blink_counter.get(), 0u);
    EXPECT_EQ(s32(equip_lookup_bank.get()), NONE);  // entry 31's empty name is in no table entry
    EXPECT_EQ(s32(equip_lookup_sprite.get()), NONE);
}

TEST_F(EquipGridTest, FillsInInventoryOrderWithRepeatsAndKeepsASelection) {
    carry(2, "shield");
    carry(5, "potion");
    carry(6, "BOW");  // letter case ignored
    carry(9, "ghost");
    carry(11, "shield");  // a second entry of one item fills a second cell
    carry(12, "sword");
    const GuestCall r = call(0x4308F2);
    EXPECT_EQ(r.eax, 4u);
    EXPECT_EQ(equip_count.get(), 4u);
    EXPECT_EQ(equip_cursor.get(), 0u);
    // Inventory entry numbers against item table indexes: entry 6, "BOW", finds item 7, so cell 1
    // holds 6, 7 and sprite 107.
    const uint32_t entries[] = {2, 6, 11, 12}, items[] = {3, 7, 3, 0};
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(read_u32(EQUIP_GRID_ENTRY + 4 * c), entries[c]) << c;
        EXPECT_EQ(read_u32(EQUIP_GRID_NAME + 4 * c), items[c]) << c;
        EXPECT_EQ(grid(EQUIP_GRID_BANK, c), 1) << c;
        EXPECT_EQ(grid(EQUIP_GRID_SPRITE, c), static_cast<int32_t>(100 + items[c])) << c;
    }
    for (uint32_t c = 4; c < 32; ++c) {
        expect_empty_picture(c);
        EXPECT_EQ(grid(EQUIP_GRID_ENTRY, c), static_cast<int32_t>(40 + c));
    }

    // A selection past the new grid stays; the grid is never clamped.
    equip_cursor.set(5);
    call(0x4308F2);
    EXPECT_EQ(equip_cursor.get(), 5u);
    EXPECT_EQ(equip_count.get(), 4u);
}

TEST_F(EquipGridTest, SeventeenEntriesRunToTheLastEntry) {
    // Entry 0 is not carried, so entry e lands in cell e - 1 and entry 17 in cell 16. With 17
    // cells the limit is not met, and the loop goes on emptying cells up to 31.
    for (uint32_t e = 1; e <= 17; ++e) carry(e, "sword");
    call(0x4308F2);
    EXPECT_EQ(equip_count.get(), 17u);
    EXPECT_EQ(read_u32(EQUIP_GRID_ENTRY + 4 * 16), 17u);
    for (uint32_t c = 17; c < 32; ++c) expect_empty_picture(c);
}

TEST_F(EquipGridTest, TheEighteenthEntryStopsTheLoop) {
    carry(0, "stone");
    // Entry 0 fills nothing, so entry 18 makes the eighteenth cell, 17, and ends the loop; entries
    // 19 and 20 are not reached.
    for (uint32_t e = 1; e <= 20; ++e) carry(e, "sword");
    call(0x4308F2);
    EXPECT_EQ(equip_count.get(), 18u);
    EXPECT_EQ(equip_fill_count.get(), 18u);
    EXPECT_EQ(read_u32(EQUIP_GRID_ENTRY + 4 * 17), 18u);
    EXPECT_EQ(grid(EQUIP_GRID_BANK, 17), 1);
    expect_empty_picture(18);  // written for entry 18 before its lookup
    for (uint32_t c = 19; c < 32; ++c) expect_leftover(c);
    EXPECT_EQ(grid(EQUIP_GRID_ENTRY, 18), 58);
}

}  // namespace
