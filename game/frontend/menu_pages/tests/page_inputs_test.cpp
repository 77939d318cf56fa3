// The items and equipment pages' input: the moves (one table for both
// pages), Space on the items page, the slot keys on the equipment page.
#include "game/frontend/menu_pages/tests/pages_fixture.h"
#include "game/frontend/hud/hud.h"

namespace {

// The values are guest addresses of the control bytes, so a Key can go straight to write_u8 and
// into press beside CONTROL_SPACE.
enum Key : uint32_t { UP = CONTROL_UP, DOWN = CONTROL_DOWN, LEFT = CONTROL_LEFT, RIGHT = CONTROL_RIGHT };
constexpr uint32_t OWNER = 0x4FB7A8;

// What differs between the two pages for the shared tests: the guest address of the input routine
// and the globals that hold its cursor and cell count.
struct Page {
    const char* name;
    uint32_t entry;
    GuestGlobal<uint32_t> cursor, count;
};
const Page PAGES[] = {{"items", 0x42F38B, items_cursor, items_count}, {"equip", 0x42FE75, equip_cursor, equip_count}};

class PageInputTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        commit(0x42F000, 0x2000);  // the jump tables
        commit(0x4FB000, 0x1000);  // the owner
        // Each row is a table's address followed by its four targets, so 0x42F4AB + 4 receives
        // 0x42F4F5. The first two tables lie past the items entry at 0x42F38B, the last two past
        // the equipment entry at 0x42FE75. Without them the jumps through guest memory would find
        // no targets.
        const uint32_t tables[][5] = {{0x42F4AB, 0x42F4EA, 0x42F4F5, 0x42F516, 0x42F538},
                                      {0x42F5AF, 0x42F5EE, 0x42F611, 0x42F63E, 0x42F66B},
                                      {0x42FF9D, 0x42FFDC, 0x42FFE7, 0x430008, 0x43002A},
                                      {0x4300A1, 0x4300E0, 0x430103, 0x430130, 0x43015D}};
        for (const auto& t : tables)
            for (uint32_t k = 0; k < 4; ++k) write_u32(t[0] + 4 * k, t[1 + k]);
        // Links the inventory block to its owner, whose attack slots the slot-key tests read back.
        write_u32(INVENTORY_BLOCKS + INV_OWNER, OWNER);
        // A marker other than 20, the value a move writes, so an untouched fade can be told apart.
        menu_text_fade.set(3);
    }
    // Rewrites each control byte the tests use, so nothing pressed in an earlier case carries
    // over. Space at 4 and the number keys at 0 do not count as presses either; 0x85 does.
    static void press(std::initializer_list<uint32_t> controls) {
        for (uint32_t c : {UP, DOWN, LEFT, RIGHT}) write_u8(c, 1);  // held, unchanged: not a press
        write_u8(CONTROL_SPACE, 4);
        for (uint32_t n = 0; n < 3; ++n) write_u8(CONTROL_KEY1 + 4 * n, 0);
        for (uint32_t c : controls) write_u8(c, 0x85);
    }
    // Gives the sound numbers in call order and checks on the way that each call had the same
    // other two arguments, 1 and 0x20.
    std::vector<int32_t> sounds() const {
        std::vector<int32_t> out;
        for (const PageCall& c : calls_of(play_sound)) {
            EXPECT_EQ(c.b, 1);
            EXPECT_EQ(c.c, 0x20);
            out.push_back(c.a);
        }
        return out;
    }
};

// Up and Down step by one cell and are silent at the ends. Left and Right step by four where such
// a cell exists: with 17 cells, Right goes from 12 to 16 and Left from 16 back to 12. Past the
// edge they can wrap to a neighbouring row: with 13 cells, Right from 12 lands on 1 and Left from
// 1 on 12. They sound 9 even when the cursor stays.
TEST_F(PageInputTest, MovesAndWrapsOnBothPages) {
    struct Move {
        uint32_t count, from;
        Key key;
        int32_t to;
        std::vector<int32_t> sounds;
        uint32_t fade;  // 20 after a move or a Left away from cell 0
    };
    const Move moves[] = {
        {5, 0, UP, 0, {}, 3},     {5, 0, LEFT, 0, {9}, 3},   {5, 0, DOWN, 1, {10}, 20}, {5, 0, RIGHT, 4, {9}, 20},
        {5, 1, LEFT, 4, {9}, 20}, {5, 2, LEFT, 1, {9}, 20},  {5, 3, LEFT, 2, {9}, 20},  {5, 4, LEFT, 0, {9}, 20},
        {5, 1, RIGHT, 2, {9}, 20}, {5, 3, RIGHT, 4, {9}, 20}, {5, 4, RIGHT, 1, {9}, 20}, {5, 4, UP, 3, {10}, 20},
        {5, 3, DOWN, 4, {10}, 20}, {5, 4, DOWN, 4, {}, 3},
        {4, 3, RIGHT, 3, {9}, 3}, {4, 1, LEFT, 0, {9}, 20},
        {8, 1, LEFT, 4, {9}, 20}, {8, 3, LEFT, 6, {9}, 20},  {8, 7, RIGHT, 7, {9}, 3},
        {9, 1, LEFT, 8, {9}, 20}, {9, 2, LEFT, 5, {9}, 20},
        {13, 1, LEFT, 12, {9}, 20}, {13, 2, LEFT, 9, {9}, 20}, {13, 12, RIGHT, 1, {9}, 20}, {13, 9, RIGHT, 2, {9}, 20},
        {16, 1, LEFT, 1, {9}, 20}, {16, 2, LEFT, 2, {9}, 20}, {16, 3, LEFT, 3, {9}, 20},
        {16, 15, RIGHT, 15, {9}, 3}, {16, 12, RIGHT, 1, {9}, 20},
        {17, 12, RIGHT, 16, {9}, 20}, {17, 16, RIGHT, 16, {9}, 3}, {17, 16, LEFT, 12, {9}, 20}, {17, 16, UP, 15, {10}, 20},
        {18, 13, RIGHT, 17, {9}, 20}, {18, 16, DOWN, 17, {10}, 20},
    };
    for (const Page& p : PAGES) {
        for (const Move& m : moves) {
            // Calls pile up across cases, so the record is emptied and the fade marker restored
            // before each one; otherwise a row would see the effects of the row before it.
            page_calls.clear();
            menu_text_fade.set(3);
            p.count.set(m.count);
            p.cursor.set(m.from);
            press({m.key});
            call(p.entry);
            // Names the page, cell count, start and key in a failure message, since one assertion
            // serves the whole table.
            const std::string what = std::string(p.name) + " " + std::to_string(m.count) + " cells from " +
                                     std::to_string(m.from) + " key " + std::to_string(m.key);
            EXPECT_EQ(s32(p.cursor.get()), m.to) << what;
            EXPECT_EQ(sounds(), m.sounds) << what;
            EXPECT_EQ(menu_text_fade.get(), m.fade) << what;
        }
    }
}

TEST_F(PageInputTest, SeveralStepsInOnePassAndNoCursor) {
    for (const Page& p : PAGES) {
        page_calls.clear();
        p.count.set(5);
        p.cursor.set(2);
        // Both keys are handled in the same call: from cell 2 neither direction is blocked, so the
        // cursor goes one way and back, and two move sounds remain as the evidence.
        press({UP, DOWN});
        call(p.entry);
        EXPECT_EQ(p.cursor.get(), 2u);
        EXPECT_EQ(sounds(), (std::vector<int32_t>{10, 10}));

        page_calls.clear();
        menu_text_fade.set(3);
        // A cursor of -1 means that no cell is selected. Even with the arrows, Space and a slot
        // key pressed, nothing may move, sound or touch the fade.
        p.cursor.set(0xFFFFFFFFu);
        press({UP, DOWN, LEFT, RIGHT, CONTROL_SPACE, CONTROL_KEY1});
        call(p.entry);
        EXPECT_EQ(s32(p.cursor.get()), -1);
        EXPECT_TRUE(page_calls.empty());
        EXPECT_EQ(menu_text_fade.get(), 3u);
    }
}

// The carried name is in capitals and the item name is not, so the lookup has to ignore case to
// find item 30.
TEST_F(PageInputTest, SpaceMakesTheCellsEntryCurrent) {
    item(30, "lamp", 2);
    carry(7, "LAMP");
    items_count.set(3);
    items_cursor.set(2);
    // Cell 2 lies at byte offset 8. The items grid holds the guest address of the inventory entry,
    // whereas INVENTORY_CURRENT_VA receives its index, 7.
    write_u32(ITEMS_GRID_ENTRY + 8, entry_va(7));
    // A marker that differs from the item's own bank of 1: the current picture must come from the
    // name lookup, and the grid's bank must be left alone.
    write_u32(ITEMS_GRID_BANK + 8, 55);
    press({CONTROL_SPACE});
    call(0x42F38B);
    EXPECT_EQ(read_u32(INVENTORY_CURRENT_VA), 7u);
    EXPECT_EQ(items_current_bank.get(), 1u);
    EXPECT_EQ(items_current_sprite.get(), 130u);
    EXPECT_EQ(items_blink_counter.get(), 1u);
    EXPECT_EQ(sounds(), (std::vector<int32_t>{11}));
    EXPECT_EQ(items_cursor.get(), 2u);
    EXPECT_EQ(read_u32(ITEMS_GRID_BANK + 8), 55u);
    EXPECT_EQ(menu_text_fade.get(), 3u);
}

TEST_F(PageInputTest, SpaceOnAnUnfilledCellReadsNoName) {
    // Page 0 is not committed: a lookup through entry 0 would fault.
    items_count.set(0);
    items_cursor.set(4);
    // Offset 16 is cell 4, whose entry address is 0. The current entry and its picture keep the
    // values set below, while the sound and the blink still start.
    write_u32(ITEMS_GRID_ENTRY + 16, 0);
    write_u32(INVENTORY_CURRENT_VA, 3);
    items_current_bank.set(1);
    items_current_sprite.set(130);
    press({CONTROL_SPACE});
    call(0x42F38B);
    EXPECT_EQ(read_u32(INVENTORY_CURRENT_VA), 3u);
    EXPECT_EQ(items_current_bank.get(), 1u);
    EXPECT_EQ(items_current_sprite.get(), 130u);
    EXPECT_EQ(items_blink_counter.get(), 1u);
    EXPECT_EQ(sounds(), (std::vector<int32_t>{11}));
}

std::vector<uint32_t> panel_asks;
std::vector<PageCall> panel_picks;
// No slot key reaches 9, so by default the panel answers that it does not show the slot asked
// about.
uint32_t panel_slot = 9;
// The question in eax has to be recorded before eax is overwritten with the answer.
void fake_panel_item_is() {
    panel_asks.push_back(guest().eax);
    guest().eax = guest().eax == panel_slot ? 1u : 0u;
    stand_in_return();
}
// Keeps eax, edx and ebx in that order. The two trailing zeros fill the PageCall fields that have
// no counterpart here, so that whole records can be compared.
void fake_panel_select_item() {
    const GuestContext& g = guest();
    panel_picks.push_back({panel_select_item, static_cast<int32_t>(g.eax), static_cast<int32_t>(g.edx),
                           static_cast<int32_t>(g.ebx), 0, 0});
    stand_in_return();
}

class SlotKeyTest : public PageInputTest {
  protected:
    void SetUp() override {
        PageInputTest::SetUp();
        item(30, "sword", 1);
        // The effect type sits at the item's own index, 30, and reaches the owner beside the
        // entry's INV_READY value of 12.
        write_u32(ITEM_EFFECT_TABLE + 4 * 30, 0x1E1E);
        carry(7, "Sword");
        write_u32(INVENTORY_BLOCKS + INV_READY + 4 * 7, 12);
        equip_count.set(3);
        equip_cursor.set(1);
        // The equipment grid holds the entry's index, 7, not its address as the items grid does.
        // Offset 4 is cell 1, where the cursor starts.
        write_u32(EQUIP_GRID_ENTRY + 4, 7);
        // -1 marks an empty equipped slot, so a slot that no key touched can be recognised
        // afterwards.
        for (uint32_t n = 0; n < 3; ++n) write_u32(INVENTORY_EQUIPPED_VA + 4 * n, 0xFFFFFFFFu);
        panel_asks.clear();
        panel_picks.clear();
        panel_slot = 9;
    }
    const StandIn item_is_{panel_item_is, fake_panel_item_is};
    const StandIn select_{panel_select_item, fake_panel_select_item};
};

// The owner's pairs are not in key order: key one writes at 0xE0, key two at 0xD8 and key three at
// 0xE8, each with the ready value first and the effect type 4 bytes after it.
TEST_F(SlotKeyTest, KeyTwoFillsSlotOneAndTheOwnersFirstAttackSlot) {
    press({CONTROL_KEY1 + 4});
    call(0x42FE75);
    EXPECT_EQ(read_u32(INVENTORY_EQUIPPED_VA + 4), 7u);
    EXPECT_EQ(s32(read_u32(INVENTORY_EQUIPPED_VA)), -1);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4), 1u);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_SPRITE + 4), 130u);
    EXPECT_EQ(read_u32(OWNER + 0xD8), 12u);
    EXPECT_EQ(read_u32(OWNER + 0xDC), 0x1E1Eu);
    EXPECT_EQ(read_u32(OWNER + 0xE0), 0u);
    EXPECT_EQ(sounds(), (std::vector<int32_t>{10}));
    EXPECT_EQ(equip_blink_slot.get(), 1u);
    EXPECT_EQ(equip_blink_counter.get(), 1u);
    // The panel is asked about slot 1 even though it does not show it; the new picture is handed
    // over only on a yes.
    EXPECT_EQ(panel_asks, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(panel_picks.empty());
    EXPECT_EQ(equip_cursor.get(), 1u);
    EXPECT_EQ(menu_text_fade.get(), 3u);
}

TEST_F(SlotKeyTest, ThePanelFillingTheSlotGetsTheNewPicture) {
    panel_slot = 1;
    press({CONTROL_KEY1 + 4});
    call(0x42FE75);
    EXPECT_EQ(panel_picks, (std::vector<PageCall>{{panel_select_item, 1, 1, 130, 0, 0}}));
}

TEST_F(SlotKeyTest, KeysOneAndThreeTogetherAfterADownMove) {
    // Down takes the cursor from cell 1 to cell 2, so cell 2 needs an entry of its own.
    write_u32(EQUIP_GRID_ENTRY + 8, 7);
    press({DOWN, CONTROL_KEY1, CONTROL_KEY1 + 8});
    call(0x42FE75);
    EXPECT_EQ(equip_cursor.get(), 2u);
    EXPECT_EQ(read_u32(INVENTORY_EQUIPPED_VA), 7u);
    EXPECT_EQ(read_u32(INVENTORY_EQUIPPED_VA + 8), 7u);
    EXPECT_EQ(s32(read_u32(INVENTORY_EQUIPPED_VA + 4)), -1);
    EXPECT_EQ(read_u32(OWNER + 0xE0), 12u);
    EXPECT_EQ(read_u32(OWNER + 0xE8), 12u);
    EXPECT_EQ(read_u32(OWNER + 0xEC), 0x1E1Eu);
    // One sound for the move and one for each of the two slots filled. There is a single blink
    // slot, and it ends on the later key's slot, 2.
    EXPECT_EQ(sounds(), (std::vector<int32_t>{10, 10, 10}));
    EXPECT_EQ(equip_blink_slot.get(), 2u);
}

TEST_F(SlotKeyTest, AnUnknownNameGivesEffectTypeZero) {
    carry(7, "pebble");
    // This is the word an index of -1 would pick from the effect table. Since the expected type is
    // 0 and not 0xBAD, a failed name lookup must be caught before the table is read.
    write_u32(ITEM_EFFECT_TABLE - 4, 0xBAD);
    // Filled beforehand so that the 0 expected below proves a write and not memory left as it was.
    write_u32(OWNER + 0xE4, 0x55);
    press({CONTROL_KEY1});
    call(0x42FE75);
    EXPECT_EQ(read_u32(INVENTORY_EQUIPPED_VA), 7u);
    // The entry is still equipped and its ready value still copied; just the picture is missing,
    // shown by -1 for both bank and sprite.
    EXPECT_EQ(s32(read_u32(EQUIPPED_SLOT_BANK)), -1);
    EXPECT_EQ(s32(read_u32(EQUIPPED_SLOT_SPRITE)), -1);
    EXPECT_EQ(read_u32(OWNER + 0xE0), 12u);
    EXPECT_EQ(read_u32(OWNER + 0xE4), 0u);
    EXPECT_EQ(equip_blink_slot.get(), 0u);
}

}  // namespace
