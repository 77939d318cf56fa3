// The items grid's build and the drawing of the items and equipment pages.
#include "game/frontend/menu_pages/tests/pages_fixture.h"

namespace {

// Checks the items grid's build at 0x42FB74 and what the items page (0x42F72E) and equipment page
// (0x430494) draw. The build tests carry entries by name and compare cells with planted leftovers.
// The drawing tests skip the build: they write the grid arrays themselves, call a page and compare
// the recorded draw calls in order. Both pages draw 16 cells, then the detail of the item under
// the cursor, and that detail halves the shared text fade. The blink and animation counters move
// on with the page calls, so repeated calls in one test depend on each other.
constexpr int32_t NONE = -1;
int32_t grid(uint32_t array, uint32_t c) { return static_cast<int32_t>(read_u32(array + 4 * c)); }

class ItemsGridTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        // Kind 2 is what the items grid takes; the rope, kind 1, is in the table but must not fill
        // a cell.
        item(0, "rope", 1);
        item(2, "potion", 2);
        item(5, "herb", 2);
        item(6, "Herb", 2);  // a second entry of the same name: never found
        item(9, "key", 2);
        // An earlier build's leftovers.
        for (uint32_t c = 0; c < 32; ++c) {
            write_u32(ITEMS_GRID_NAME + 4 * c, 50 + c);
            write_u32(ITEMS_GRID_BANK + 4 * c, 70 + c);
            // A value that is neither 0 nor an entry's address, so both an emptied and a filled
            // cell differ from an untouched one.
            write_u32(ITEMS_GRID_ENTRY + 4 * c, 0x1234);
        }
        items_blink_counter.set(7);
    }
};

TEST_F(ItemsGridTest, NoItemLeavesEveryCellEmptyAndTheCursor) {
    carry(0, "rope");
    carry(1, "stone");  // not in the table
    const GuestCall r = call(0x42FB74);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(items_count.get(), 0u);
    EXPECT_EQ(s32(items_cursor.get()), NONE);
    for (uint32_t c = 0; c < 32; ++c) {
        EXPECT_EQ(grid(ITEMS_GRID_BANK, c), EMPTY_BANK);
        EXPECT_EQ(grid(ITEMS_GRID_SPRITE, c), EMPTY_SPRITE);
        // The entry word is cleared here, unlike the name word below. Space on the items page
        // tests for this 0 and then looks up no picture.
        EXPECT_EQ(grid(ITEMS_GRID_ENTRY, c), 0);
        EXPECT_EQ(grid(ITEMS_GRID_NAME, c), static_cast<int32_t>(50 + c));
    }
    EXPECT_EQ(items_blink_counter.get(), 0u);
    EXPECT_EQ(s32(items_current_bank.get()), NONE);
    EXPECT_EQ(s32(items_current_sprite.get()), NONE);
}

TEST_F(ItemsGridTest, FillsInInventoryOrderAndKeepsAMovedCursor) {
    carry(3, "potion");
    carry(7, "HERB");  // another case fills, at the first index
    carry(20, "key");
    carry(21, "rope");  // kind 1
    call(0x42FB74);
    EXPECT_EQ(items_count.get(), 3u);
    EXPECT_EQ(items_cursor.get(), 0u);  // -1 turned into 0
    const uint32_t entries[] = {3, 7, 20}, names[] = {2, 5, 9};
    for (uint32_t c = 0; c < 3; ++c) {
        // The items grid keeps the address of the inventory entry, where the equipment grid keeps
        // its number.
        EXPECT_EQ(read_u32(ITEMS_GRID_ENTRY + 4 * c), entry_va(entries[c]));
        EXPECT_EQ(read_u32(ITEMS_GRID_NAME + 4 * c), names[c]);
        EXPECT_EQ(grid(ITEMS_GRID_BANK, c), 1);
        EXPECT_EQ(grid(ITEMS_GRID_SPRITE, c), static_cast<int32_t>(100 + names[c]));
    }
    EXPECT_EQ(grid(ITEMS_GRID_BANK, 3), EMPTY_BANK);
    EXPECT_EQ(grid(ITEMS_GRID_ENTRY, 31), 0);

    // A cursor past the three filled cells stays as it is; only -1 is turned into 0.
    items_cursor.set(5);
    call(0x42FB74);
    EXPECT_EQ(items_cursor.get(), 5u);
}

TEST_F(ItemsGridTest, StopsAtEighteenCells) {
    // Entry e fills cell e here, so the loop ends with entry 17 and cell 18 is not even emptied:
    // its bank stays 70 + 18 = 88.
    for (uint32_t e = 0; e < 20; ++e) carry(e, "potion");
    call(0x42FB74);
    EXPECT_EQ(items_count.get(), 18u);
    EXPECT_EQ(items_fill_count.get(), 18u);
    EXPECT_EQ(read_u32(ITEMS_GRID_ENTRY + 4 * 17), entry_va(17));
    for (uint32_t c = 18; c < 32; ++c) {
        EXPECT_EQ(grid(ITEMS_GRID_BANK, c), static_cast<int32_t>(70 + c)) << c;
        EXPECT_EQ(read_u32(ITEMS_GRID_ENTRY + 4 * c), 0x1234u) << c;
    }
}

TEST_F(ItemsGridTest, CurrentEntryPictureWhateverItsKind) {
    carry(4, "rope");
    // The current entry's picture is looked up by name alone: the rope is found at item 0, sprite
    // 100, though its kind keeps it out of the grid.
    write_u32(INVENTORY_CURRENT_VA, 4);
    call(0x42FB74);
    EXPECT_EQ(items_current_bank.get(), 1u);
    EXPECT_EQ(items_current_sprite.get(), 100u);
    EXPECT_EQ(items_count.get(), 0u);
}

TEST_F(ItemsGridTest, ClearWordWritesOneWord) {
    items_page_word.set(9);
    items_count.set(3);
    // The neighbouring word is planted to show that the clear does not run past its one word.
    write_u32(items_page_word.va + 4, 0x77);
    call(0x42FD05);
    EXPECT_EQ(items_page_word.get(), 0u);
    EXPECT_EQ(items_count.get(), 3u);
    EXPECT_EQ(read_u32(items_page_word.va + 4), 0x77u);
}

// --- drawing -------------------------------------------------------------------

class PageDrawTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        item(2, "potion", 2);
        item(5, "herb", 2);
        // Cells 0, 1 items, the rest empty; names 2 and 5.
        for (uint32_t c = 0; c < 32; ++c) {
            const bool filled = c < 2;
            for (const auto& [bank, sprite, name] :
                 {std::tuple{ITEMS_GRID_BANK, ITEMS_GRID_SPRITE, ITEMS_GRID_NAME},
                  std::tuple{EQUIP_GRID_BANK, EQUIP_GRID_SPRITE, EQUIP_GRID_NAME}}) {
                write_u32(bank + 4 * c, filled ? 1u : EMPTY_BANK);
                // Cell 0 gets sprite 102 and name 2, cell 1 sprite 105 and name 5, in line with
                // the 100 + item sprites of the table. The empty cells carry name 5 as a stale
                // value that a detail can still pick up.
                write_u32(sprite + 4 * c, filled ? 102u + 3 * c : EMPTY_SPRITE);
                write_u32(name + 4 * c, filled ? 2u + 3 * c : 5u);
            }
        }
        items_current_bank.set(0xFFFFFFFFu);
        items_current_sprite.set(0xFFFFFFFFu);
        items_anim_frame.set(3);
        equip_empty_frame.set(3);
        menu_text_fade.set(20);
    }
    // The grid's cells among the recorded calls. At 640x480 their rows lie at y 65..215, while the
    // detail starts at 377 and the bottom pictures at 430, so y < 300 separates them.
    std::vector<PageCall> cells() const {
        std::vector<PageCall> out;
        for (const PageCall& c : page_calls)
            if (c.y < 300 && c.routine != print_text_variant1) out.push_back(c);
        return out;
    }
};

TEST_F(PageDrawTest, ItemsPageAt640x480) {
    items_cursor.set(1);
    call(0x42F72E);
    // The empty bottom picture, animated.
    ASSERT_GE(page_calls.size(), 21u);
    EXPECT_EQ(page_calls[0], (PageCall{draw_ui_sprite, EMPTY_BANK, EMPTY_SPRITE, 3, 410, 430}));
    // Cells are drawn column by column, four to a column: cell c is at x = 290 + 80 * (c / 4), y =
    // 65 + 50 * (c % 4), so cell 7 is at 370, 215. The cursor's cell goes through draw_ui_sprite,
    // the others through draw_ui_sprite_alt.
    const std::vector<PageCall> grid_calls(page_calls.begin() + 1, page_calls.begin() + 17);
    EXPECT_EQ(grid_calls[0], (PageCall{draw_ui_sprite_alt, 1, 102, 0, 290, 65}));
    EXPECT_EQ(grid_calls[1], (PageCall{draw_ui_sprite, 1, 105, 0, 290, 115}));  // the cursor's
    EXPECT_EQ(grid_calls[2], (PageCall{draw_ui_sprite_alt, EMPTY_BANK, EMPTY_SPRITE, 3, 290, 165}));
    EXPECT_EQ(grid_calls[7], (PageCall{draw_ui_sprite_alt, EMPTY_BANK, EMPTY_SPRITE, 3, 370, 215}));
    EXPECT_EQ(grid_calls[15], (PageCall{draw_ui_sprite_alt, EMPTY_BANK, EMPTY_SPRITE, 3, 530, 215}));
    // The detail of item 5: its picture, three lines at fade 20.
    EXPECT_EQ(page_calls[17], (PageCall{draw_ui_sprite, 1, 105, 0, 302, 377}));
    for (int32_t j = 0; j < 3; ++j)
        EXPECT_EQ(page_calls[18 + j], (PageCall{print_text_variant1, 1, 20, 99 * 5 + 33 * j, 354, 380 + 15 * j}));
    EXPECT_EQ(page_calls.size(), 21u);
    // The three lines are printed with 20 first; the halving comes after them and takes effect on
    // the next call.
    EXPECT_EQ(menu_text_fade.get(), 10u);
    EXPECT_EQ(items_anim_frame.get(), 4u);
    EXPECT_EQ(items_blink_counter.get(), 1u);
}

TEST_F(PageDrawTest, LayoutsDivideEachTerm) {
    struct Case {
        uint32_t w, h, s;
        int32_t bottom_x, bottom_y, col0, col3, rows[4], detail_x, detail_y, line_x, lines[3];
    };
    // Offsets are divided by the scale one by one and then added. At scale 2 the line step is 15 /
    // 2 = 7, so the third line is at 150 + 7 + 7 = 164, where dividing the whole 330 would give
    // 165.
    const Case cases[] = {
        {800, 600, 1, 570, 550, 370, 610, {65, 115, 165, 215}, 382, 497, 434, {500, 515, 530}},
        {640, 400, 2, 205, 175, 145, 265, {32, 57, 82, 107}, 151, 148, 177, {150, 157, 164}},
    };
    for (const Case& k : cases) {
        page_calls.clear();
        layout(k.w, k.h, k.s, k.s);
        items_cursor.set(0);
        call(0x42F72E);
        ASSERT_EQ(page_calls.size(), 21u);
        EXPECT_EQ(page_calls[0].x, k.bottom_x);
        EXPECT_EQ(page_calls[0].y, k.bottom_y);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(page_calls[1 + r].y, k.rows[r]) << k.w;
        EXPECT_EQ(page_calls[1].x, k.col0);
        // Call 13 is cell 12, the top of the fourth column, since call 0 is the bottom picture.
        EXPECT_EQ(page_calls[13].x, k.col3);
        EXPECT_EQ(page_calls[17].x, k.detail_x);
        EXPECT_EQ(page_calls[17].y, k.detail_y);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(page_calls[18 + j].x, k.line_x);
            EXPECT_EQ(page_calls[18 + j].y, k.lines[j]);
        }
    }
}

TEST_F(PageDrawTest, NoCursorDimsEveryCellAndKeepsTheFade) {
    // Without a cursor neither page draws a detail, so the fade is not halved; the animation
    // frames still advance, each page on its own counter.
    for (uint32_t va : {0x42F72Eu, 0x430494u}) {
        page_calls.clear();
        call(va);
        for (const PageCall& c : cells()) EXPECT_EQ(c.routine, draw_ui_sprite_alt);
        EXPECT_EQ(cells().size(), 16u);
        EXPECT_TRUE(calls_of(print_text_variant1).empty());
        EXPECT_EQ(menu_text_fade.get(), 20u);
    }
    EXPECT_EQ(items_anim_frame.get(), 4u);
    EXPECT_EQ(equip_empty_frame.get(), 4u);
}

TEST_F(PageDrawTest, CursorPastTheDrawnCellsOrOnAStaleCell) {
    // Cell 16 is the first one past those drawn: no cell is highlighted, yet the detail still
    // follows the name stored there.
    write_u32(ITEMS_GRID_NAME + 4 * 16, 2);
    items_cursor.set(16);
    call(0x42F72E);
    for (const PageCall& c : cells()) EXPECT_EQ(c.routine, draw_ui_sprite_alt);
    EXPECT_EQ(page_calls[17], (PageCall{draw_ui_sprite, 1, 102, 0, 302, 377}));  // item 2's detail

    page_calls.clear();
    items_cursor.set(4);  // unfilled: its stale name is 5
    call(0x42F72E);
    // Under the cursor an empty cell is drawn with row 0 instead of the running frame 3.
    EXPECT_EQ(page_calls[5], (PageCall{draw_ui_sprite, EMPTY_BANK, EMPTY_SPRITE, 0, 370, 65}));
    EXPECT_EQ(page_calls[17], (PageCall{draw_ui_sprite, 1, 105, 0, 302, 377}));
}

TEST_F(PageDrawTest, CurrentItemBlinksOnAlternateCallsAndAnimates) {
    items_current_bank.set(1);
    items_current_sprite.set(105);
    items_blink_counter.set(8);
    items_anim_frame.set(14);
    std::vector<int32_t> rows;
    for (int i = 0; i < 4; ++i) {
        page_calls.clear();
        call(0x42F72E);
        // On a hidden call the first record is a grid cell at y 65, so y tells whether the bottom
        // picture was drawn. The counter shows it when even and goes from 9 to 0; the row goes
        // from 15 to 0.
        rows.push_back(page_calls[0].y == 430 ? page_calls[0].c : NONE);
    }
    // Counter 8, 9, 0, 1: shown, hidden, shown, hidden; rows 14, 15, 0, 1.
    EXPECT_EQ(rows, (std::vector<int32_t>{14, NONE, 0, NONE}));
    EXPECT_EQ(items_blink_counter.get(), 2u);
    EXPECT_EQ(items_anim_frame.get(), 2u);

    items_current_sprite.set(0xFFFFFFFFu);  // either value -1: the empty cell every call
    for (int i = 0; i < 2; ++i) {
        page_calls.clear();
        call(0x42F72E);
        EXPECT_EQ(page_calls[0].a, EMPTY_BANK);
        EXPECT_EQ(page_calls[0].y, 430);
    }
}

TEST_F(PageDrawTest, FadeHalvesDownToOne) {
    items_cursor.set(0);
    // Each draw prints with the current fade, then stores half of it but no less than 1: 5 gives
    // 2, 2 gives 1, and 1 stays. Zero and negative starts are printed once as they are and then
    // become 1.
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {{20, {20, 10, 5, 2, 1}}, {3, {3, 1}}, {0, {0, 1}}, {-4, {-4, 1}}};
    for (const auto& [start, seen] : cases) {
        menu_text_fade.set(static_cast<uint32_t>(start));
        std::vector<int32_t> fades;
        for (size_t i = 0; i < seen.size(); ++i) {
            page_calls.clear();
            call(0x42F72E);
            fades.push_back(calls_of(print_text_variant1).at(0).b);
        }
        EXPECT_EQ(fades, seen);
        EXPECT_EQ(menu_text_fade.get(), 1u);
    }
}

TEST_F(PageDrawTest, DetailOfNoItemDrawsNothing) {
    // Any negative item number must draw nothing, not just the -1 of a missing cursor, so -2 and
    // the lowest 32-bit value are tried.
    call(0x42F246, {.eax = 0xFFFFFFFEu});
    call(0x42FD30, {.eax = 0x80000000u});
    EXPECT_TRUE(page_calls.empty());
    EXPECT_EQ(menu_text_fade.get(), 20u);
    call(0x42FD30, {.eax = 2});
    EXPECT_EQ(page_calls.size(), 4u);
    EXPECT_EQ(page_calls[0], (PageCall{draw_ui_sprite, 1, 102, 0, 302, 377}));
}

TEST_F(PageDrawTest, EquipPageSlotsAndGrid) {
    write_u32(EQUIPPED_SLOT_BANK + 0, 1);
    write_u32(EQUIPPED_SLOT_SPRITE + 0, 102);
    write_u32(EQUIPPED_SLOT_SPRITE + 4, 77);  // bank -1: empty whatever the sprite
    write_u32(EQUIPPED_SLOT_BANK + 8, 1);
    write_u32(EQUIPPED_SLOT_SPRITE + 8, 105);
    equip_cursor.set(0);
    call(0x430494);
    // Three slots, sixteen cells, then the detail's picture and three text lines; the detail
    // therefore starts at call 19.
    ASSERT_EQ(page_calls.size(), 3u + 16 + 4);
    EXPECT_EQ(page_calls[0], (PageCall{draw_ui_sprite, 1, 102, 0, 480, 430}));
    EXPECT_EQ(page_calls[1], (PageCall{draw_ui_sprite, EMPTY_BANK, EMPTY_SPRITE, 3, 530, 430}));
    EXPECT_EQ(page_calls[2], (PageCall{draw_ui_sprite, 1, 105, 0, 580, 430}));
    EXPECT_EQ(page_calls[3], (PageCall{draw_ui_sprite, 1, 102, 0, 290, 65}));
    EXPECT_EQ(page_calls[4], (PageCall{draw_ui_sprite_alt, 1, 105, 0, 290, 115}));
    EXPECT_EQ(page_calls[5], (PageCall{draw_ui_sprite_alt, EMPTY_BANK, EMPTY_SPRITE, 3, 290, 165}));
    EXPECT_EQ(page_calls[19], (PageCall{draw_ui_sprite, 1, 102, 0, 302, 377}));
    EXPECT_EQ(equip_empty_frame.get(), 4u);

    page_calls.clear();
    layout(640, 400, 2, 2);
    call(0x430494);
    EXPECT_EQ(page_calls[0].x, 240);
    EXPECT_EQ(page_calls[0].y, 175);
    EXPECT_EQ(page_calls[1].x, 265);
}

TEST_F(PageDrawTest, EquipBlinkHidesItsSlotUntilTheWrap) {
    write_u32(EQUIPPED_SLOT_BANK + 4, 1);
    write_u32(EQUIPPED_SLOT_SPRITE + 4, 105);
    equip_blink_slot.set(1);
    // The same start value that equipping a slot by key sets. Odd counts hide the slot, so it
    // vanishes on the very first draw.
    equip_blink_counter.set(1);
    std::vector<bool> shown;
    for (int i = 0; i < 11; ++i) {
        page_calls.clear();
        call(0x430494);
        bool seen = false;
        // The slot is searched by position because a hidden slot records no call and shifts the
        // indexes of the later ones.
        for (const PageCall& c : page_calls) seen |= c.y == 430 && c.x == 530;
        shown.push_back(seen);
        // The ninth draw uses count 9, hides the slot once more, then resets the counter and
        // releases the slot; from the tenth draw on it stays visible.
        if (i == 8) {
            EXPECT_EQ(equip_blink_counter.get(), 0u);
            EXPECT_EQ(s32(equip_blink_slot.get()), NONE);
        }
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true, false, true, false, true, false, true, true}));

    // An empty slot never blinks.
    write_u32(EQUIPPED_SLOT_BANK + 4, 0xFFFFFFFFu);
    // The count is odd again, which would hide a filled slot; with bank -1 the empty picture is
    // drawn all the same, though sprite 105 is still stored.
    equip_blink_slot.set(1);
    equip_blink_counter.set(1);
    page_calls.clear();
    call(0x430494);
    EXPECT_EQ(page_calls[1], (PageCall{draw_ui_sprite, EMPTY_BANK, EMPTY_SPRITE, 14, 530, 430}));  // row 3 + 11 draws
}

}  // namespace
