// The page renderer: headers and their blink, the title, the pages by focus
// and tab, the save tab's list.
#include "game/frontend/frontend.h"
#include "game/frontend/menu_pages/tests/pages_fixture.h"
#include "game/frontend/title/title.h"
#include "game/loading/loading.h"

namespace {

// Its address serves as a tag in the records; the body is not meant to run.
void masked_image() {}  // names the blit's records
// One drawing call. Equality covers the callee and the five values, and those a fake does not
// capture stay 0, so a whole page can be compared with a short list.
struct Drawn {
    LiftedFn callee;
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0;  // sprite: bank, x, y; text: x, y, font, dim, format; page: cursor
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> drawn;

void fake_sprite() {
    const GuestContext& g = guest();
    drawn.push_back({draw_ui_sprite, static_cast<int32_t>(g.eax), static_cast<int32_t>(g.ecx),
                     static_cast<int32_t>(read_u32(g.esp + 4))});
    stand_in_return(4);
}
// The five arguments are on the stack above the return address, and the fake leaves them there,
// unlike the sprite fake, which passes 4 to stand_in_return.
void fake_text() {
    const GuestContext& g = guest();
    Drawn d{print_text};
    d.a = static_cast<int32_t>(read_u32(g.esp + 4));
    d.b = static_cast<int32_t>(read_u32(g.esp + 8));
    d.c = static_cast<int32_t>(read_u32(g.esp + 12));
    d.d = static_cast<int32_t>(read_u32(g.esp + 16));
    d.e = static_cast<int32_t>(read_u32(g.esp + 20));
    drawn.push_back(d);
    stand_in_return();
}
// Reads the cursor from guest memory at the moment the page is drawn. The renderer can swap it for
// -1 around that call, which a look at the global afterwards would miss.
template <LiftedFn Page, uint32_t CursorVa>
void fake_page() {
    drawn.push_back({Page, static_cast<int32_t>(read_u32(CursorVa))});
    stand_in_return();
}
// Source buffer in eax, x in edx and y in ebx, filed under masked_image.
void fake_blit() {
    const GuestContext& g = guest();
    drawn.push_back({masked_image, static_cast<int32_t>(g.eax), static_cast<int32_t>(g.edx), static_cast<int32_t>(g.ebx)});
    stand_in_return();
}
void fake_options() {
    drawn.push_back({draw_options_page});
    stand_in_return();
}
void fake_texts() {
    drawn.push_back({draw_menu_texts, static_cast<int32_t>(guest().eax)});
    stand_in_return();
}

class RendererTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        commit(0x432000, 0x2000);  // the save tab's table
        drawn.clear();
        // Each tab gets its own numbers, so one record tells both tab and form: 10 to 13 are the
        // normal banks, in entries 0 to 3, and 20 to 23 the selected ones, in entries 4 to 7.
        // Normal and selected positions differ as well.
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(MENU_TAB_SPRITE_BANK + 4 * i, 10 + i);
            write_u32(MENU_TAB_SPRITE_BANK + 4 * (4 + i), 20 + i);
            write_u32(MENU_TAB_POS + 8 * i, 100 + i);
            write_u32(MENU_TAB_POS + 8 * i + 4, 200 + i);
            write_u32(MENU_TAB_SELECTED_POS + 8 * i, 300 + i);
            write_u32(MENU_TAB_SELECTED_POS + 8 * i + 4, 400 + i);
            write_u32(MENU_TAB_TEXTS + 4 * i, 0x700 + i);
        }
        write_u32(MENU_CAPTION_POS, 50);
        write_u32(MENU_CAPTION_POS + 4, 345);
        // Jump targets the renderer reads from guest memory, written here together with the two
        // tables that follow.
        write_u32(0x432E61, 0x432EB1);
        write_u32(0x432E65, 0x432F92);
        write_u32(0x432E69, 0x433076);
        write_u32(0x432E6D, 0x43315A);
        const uint32_t choices[] = {0x43326F, 0x433419, 0x433603, 0x4336E2};
        for (uint32_t i = 0; i < 4; ++i) write_u32(0x433241 + 4 * i, choices[i]);
        // The save page's message jumps, indexed by the result code minus one. Indexes 4, 5 and 7
        // share the target 0x4335FE, which fits codes 5, 6 and 8 having no message in
        // SavePageMessagesAndThumbnail.
        const uint32_t messages[] = {0x4335AC, 0x4335B8, 0x4335C4, 0x4335D0, 0x4335FE,
                                     0x4335FE, 0x4335DC, 0x4335FE, 0x4335E8, 0x4335F4};
        for (uint32_t i = 0; i < 10; ++i) write_u32(0x433569 + 4 * i, messages[i]);
        commit(0x5D8000, 0x3000);  // thumbnail, slot names
        current_save_slot.set(3);
        // A marker: the load and save pages replace it with 0 or 1, so a 7 left afterwards shows
        // that the slot screen was not drawn.
        slot_screen_mode.set(7);
        menu_tab.set(3);
        menu_page_active.set(0);
        menu_tab_flash.set(0);
        // Another marker, which stays in place as long as the renderer has not saved a cursor.
        menu_saved_cursor.set(0x99);
    }
    void TearDown() override {
        drawn.clear();
        PagesTest::TearDown();
    }
    // Runs the renderer once and returns a copy of what it drew. A run also advances a nonzero
    // menu_tab_flash, so each use of draw, page or current_header moves the blink on by one step.
    std::vector<Drawn> draw() {
        drawn.clear();
        call(0x432B45);
        return drawn;
    }
    // What follows the four headers and the title.
    std::vector<Drawn> page() {
        std::vector<Drawn> all = draw();
        size_t skip = 0;
        while (skip < all.size() && all[skip].callee != print_text) ++skip;
        // The title is the first text drawn, so the page begins one record after it. Should no
        // text be found, the bound keeps the start at the end of the list and the result is empty.
        return {all.begin() + static_cast<long>(std::min(all.size(), skip + 1)), all.end()};
    }
    // Finds the header by its bank, 10 or 20 plus the tab number. When neither form was drawn, the
    // empty record returned has a bank of 0, which matches no header.
    Drawn current_header() {
        for (const Drawn& d : draw())
            if (d.callee == draw_ui_sprite && (d.a == 10 + s32(menu_tab.get()) || d.a == 20 + s32(menu_tab.get())))
                return d;
        return {};
    }

    const StandIn renderer_sprite_{draw_ui_sprite, fake_sprite};
    const StandIn text_{print_text, fake_text};
    // The second template argument is the address of the cursor that belongs to the page, so
    // equip_cursor and items_cursor show up in the records.
    const StandIn equip_{equip_page_draw, fake_page<equip_page_draw, 0x4A1020>};
    const StandIn items_{items_page_draw, fake_page<items_page_draw, 0x4A1004>};
    const StandIn texts_{draw_menu_texts, fake_texts};
    const StandIn blit_{masked_image_blit, fake_blit};
    const StandIn options_{draw_options_page, fake_options};
};

TEST_F(RendererTest, HeadersAndTitle) {
    menu_tab.set(1);
    const std::vector<Drawn> all = draw();
    // Tab 1 is current and so takes bank 21 at its selected position, while the other three keep
    // their normal form. The title hangs 24 below the caption's y.
    const std::vector<Drawn> want = {{draw_ui_sprite, 10, 100, 200}, {draw_ui_sprite, 21, 301, 401},
                                     {draw_ui_sprite, 12, 102, 202}, {draw_ui_sprite, 13, 103, 203},
                                     {print_text, 50, 345 + 24, 0, 0, 0x4C519B}};
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(std::vector<Drawn>(all.begin(), all.begin() + 5), want);

    layout(640, 400, 2, 2);
    menu_tab.set(3);
    // At scale 2 the title's offset shrinks from 24 to 12, while the caption position itself is
    // used as stored. Tab 3 draws no page, so the title is the last record.
    EXPECT_EQ(draw().back(), (Drawn{print_text, 50, 345 + 12, 0, 0, 0x4C519B}));
}

// While the flash counter runs, odd values show the normal form and even ones the selected form.
// It goes back to 0 after 9 when the focus is 1 or 2, and after 4 when the focus is on the tab
// row, 0.
TEST_F(RendererTest, TheCurrentHeaderBlinks) {
    menu_tab.set(0);
    struct Case {
        uint32_t focus;
        std::vector<uint32_t> flashes;  // drawn with these, then 0
    };
    for (const Case& k : {Case{1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, Case{0, {1, 2, 3, 4}}, Case{2, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}) {
        menu_page_active.set(k.focus);
        menu_tab_flash.set(1);
        for (uint32_t v : k.flashes) {
            // Has to come before current_header, whose drawing moves the counter on to the next
            // value.
            ASSERT_EQ(menu_tab_flash.get(), v);
            EXPECT_EQ(current_header().a, v % 2 ? 10 : 20) << k.focus << " " << v;
        }
        EXPECT_EQ(menu_tab_flash.get(), 0u);
        // At 0 the blink is over: the header rests in its selected form, and further drawing
        // leaves the counter at 0.
        EXPECT_EQ(current_header().a, 20);
        EXPECT_EQ(menu_tab_flash.get(), 0u);
    }
    // 7 when the focus has just moved to the tab row: normal form, then 0.
    menu_page_active.set(0);
    // 7 is already beyond the tab row's limit of 4, so a single drawing resets it instead of
    // counting up to 9.
    menu_tab_flash.set(7);
    EXPECT_EQ(current_header().a, 10);
    EXPECT_EQ(menu_tab_flash.get(), 0u);
}

TEST_F(RendererTest, MissingHeaderFormsDrawNothing) {
    menu_tab.set(2);
    write_u32(MENU_TAB_SPRITE_BANK + 4 * 1, 0xFFFFFFFFu);  // tab 1's normal form
    write_u32(MENU_TAB_SPRITE_BANK + 4 * 6, 0xFFFFFFFFu);  // tab 2's selected form
    std::vector<int32_t> banks;
    for (const Drawn& d : draw())
        if (d.callee == draw_ui_sprite) banks.push_back(d.a);
    // Tab 1 lacks the normal form it needs and tab 2 the selected form, so both drop out. A
    // missing form is not replaced by the other one.
    EXPECT_EQ(banks, (std::vector<int32_t>{10, 13}));
    menu_tab_flash.set(1);  // odd: the normal form
    banks.clear();
    for (const Drawn& d : draw())
        if (d.callee == draw_ui_sprite) banks.push_back(d.a);
    // With the counter at 1, tab 2 calls for its normal form, which exists, so bank 12 comes back.
    // Tab 1 is still missing.
    EXPECT_EQ(banks, (std::vector<int32_t>{10, 12, 13}));
}

TEST_F(RendererTest, PagesWithTheTabRowFocused) {
    menu_tab.set(0);
    equip_cursor.set(5);
    // With the focus on the tab row the page must show no selection, so it is drawn with the
    // cursor at -1. The real value waits in menu_saved_cursor and is put back, which the two
    // checks below confirm.
    EXPECT_EQ(page(), (std::vector<Drawn>{{equip_page_draw, -1}}));
    EXPECT_EQ(equip_cursor.get(), 5u);
    EXPECT_EQ(menu_saved_cursor.get(), 5u);

    menu_tab.set(1);
    items_cursor.set(3);
    EXPECT_EQ(page(), (std::vector<Drawn>{{items_page_draw, -1}}));
    EXPECT_EQ(items_cursor.get(), 3u);

    menu_tab.set(2);
    // The save tab shows its three rows, all dimmed and 30 apart, and no group of texts after
    // them.
    const std::vector<Drawn> rows = {{print_text, 290, 100, 0, 1, 0x4C519E}, {print_text, 290, 130, 0, 1, 0x4C51A3},
                                     {print_text, 290, 160, 0, 1, 0x4C51AB}};
    EXPECT_EQ(page(), rows);
    layout(640, 480, 2, 1);
    // The third layout argument divides x: 290 / 2 = 145.
    EXPECT_EQ(page()[0].a, 145);

    menu_tab.set(3);
    EXPECT_TRUE(page().empty());
}

TEST_F(RendererTest, PagesWithThePageFocused) {
    menu_page_active.set(1);
    menu_tab.set(0);
    equip_cursor.set(5);
    EXPECT_EQ(page(), (std::vector<Drawn>{{equip_page_draw, 5}}));
    // With the page focused the cursor is drawn as it stands, so nothing is saved and the marker
    // survives.
    EXPECT_EQ(menu_saved_cursor.get(), 0x99u);
    menu_tab.set(1);
    items_cursor.set(2);
    EXPECT_EQ(page(), (std::vector<Drawn>{{items_page_draw, 2}}));
    menu_tab.set(3);
    EXPECT_TRUE(page().empty());
    // At focus 2 the equipment page is not drawn at all, although the headers and the title still
    // are.
    menu_page_active.set(2);
    menu_tab.set(0);
    EXPECT_TRUE(page().empty());
}

TEST_F(RendererTest, SaveTabList) {
    menu_page_active.set(1);
    menu_tab.set(2);
    save_tab_subscreen.set(0);
    save_tab_item.set(2);
    // The three rows stand for entries 0, 2 and 3. Entry 2 is chosen, so the middle row has a dim
    // of 0, and the entry number also selects the group of texts.
    EXPECT_EQ(page(), (std::vector<Drawn>{{print_text, 290, 100, 0, 1, 0x4C519E},
                                          {print_text, 290, 130, 0, 0, 0x4C51A3},
                                          {print_text, 290, 160, 0, 1, 0x4C51AB},
                                          {draw_menu_texts, 2}}));
    layout(800, 600, 2, 2);
    const std::vector<Drawn> scaled = page();
    ASSERT_EQ(scaled.size(), 4u);
    // The row is centred before it is scaled: 290 + (800 - 640) / 2 = 370, and 370 / 2 = 185. The
    // y values are just halved, so the extra height plays no part in them.
    EXPECT_EQ(scaled[0].a, 185);
    EXPECT_EQ(scaled[0].b, 50);
    EXPECT_EQ(scaled[1].b, 65);
    EXPECT_EQ(scaled[2].b, 80);

    layout(640, 480, 1, 1);
    // Entry 1 has no row of its own, so all three stay dimmed while its group of texts is still
    // drawn.
    const std::pair<uint32_t, std::vector<int32_t>> dims[] = {{0, {0, 1, 1}}, {1, {1, 1, 1}}, {3, {1, 1, 0}}};
    for (const auto& [entry, want] : dims) {
        save_tab_item.set(entry);
        const std::vector<Drawn> p = page();
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ((std::vector<int32_t>{p[0].d, p[1].d, p[2].d}), want) << entry;
        EXPECT_EQ(p[3], (Drawn{draw_menu_texts, static_cast<int32_t>(entry)}));
    }
    // One past the last entry, and -1: the rows vanish too, not just the texts. The same goes for
    // an unknown subscreen below.
    for (uint32_t entry : {4u, 0xFFFFFFFFu}) {
        save_tab_item.set(entry);
        EXPECT_TRUE(page().empty());
    }
    save_tab_item.set(0);
    for (uint32_t mode : {2u, 0xFFFFFFFFu}) {
        save_tab_subscreen.set(mode);
        EXPECT_TRUE(page().empty());
    }
}

// The slot list's rows have tests of their own; here the drawing keeps its
// mode and answers the slot.
void keep_slot_mode() {
    // The mode arrives in eax and the slot leaves in it, so the mode must be stored first. The
    // slot returned decides which name the renderer checks before it draws the thumbnail.
    slot_screen_mode.set(guest().eax);
    guest().eax = current_save_slot.get();
    stand_in_return();
}

// Covers subscreen 1, where an entry of the save tab has been opened. The slot list is replaced,
// so the records hold just the rows, the thumbnail and the messages.
class SaveTabViewTest : public RendererTest {
  protected:
    const StandIn slots_{draw_slot_screen, keep_slot_mode};
    void SetUp() override {
        RendererTest::SetUp();
        menu_page_active.set(1);
        menu_tab.set(2);
        save_tab_subscreen.set(1);
    }
    // The dim value of each text in drawing order, which for these pages means the three rows.
    std::vector<int32_t> dims(const std::vector<Drawn>& p) const {
        std::vector<int32_t> out;
        for (const Drawn& d : p)
            if (d.callee == print_text) out.push_back(d.d);
        return out;
    }
    // The group numbers passed to draw_menu_texts; an empty result means that the page showed no
    // message.
    std::vector<int32_t> groups(const std::vector<Drawn>& p) const {
        std::vector<int32_t> out;
        for (const Drawn& d : p)
            if (d.callee == draw_menu_texts) out.push_back(d.a);
        return out;
    }
};

TEST_F(SaveTabViewTest, LoadPageMessagesAndThumbnail) {
    save_tab_item.set(0);
    // Names are 22 bytes apart, so this names slot 3, the current slot. A named slot is what makes
    // the thumbnail appear.
    put_guest_string(SAVE_SLOT_NAMES + 22 * 3, "inn");
    // Pairs a result code with the groups expected for it. On the load page four codes have a
    // message; the others, including 0, values past the table and -1, must draw none.
    const std::pair<uint32_t, std::vector<int32_t>> cases[] = {
        {1, {7}}, {2, {6}}, {5, {4}}, {8, {5}}, {0, {}}, {3, {}}, {4, {}}, {6, {}},
        {7, {}}, {9, {}}, {10, {}}, {11, {}}, {0xFFFFFFFFu, {}}};
    for (const auto& [code, want] : cases) {
        save_tab_slot_result.set(code);
        slot_screen_mode.set(7);
        const std::vector<Drawn> p = page();
        EXPECT_EQ(groups(p), want) << code;
        EXPECT_EQ(dims(p), (std::vector<int32_t>{0, 1, 1}));
        EXPECT_EQ(slot_screen_mode.get(), 0u);
        // Follows the three rows directly. The y is measured from the bottom of the screen: 480 -
        // 118 = 362.
        EXPECT_EQ(p.at(3), (Drawn{masked_image, static_cast<int32_t>(SHOWN_THUMBNAIL_BUFFER), 290, 362}));
    }
}

TEST_F(SaveTabViewTest, SavePageMessagesAndThumbnail) {
    save_tab_item.set(1);
    put_guest_string(SAVE_SLOT_NAMES + 22 * 3, "inn");
    // The same codes lead to other messages here: 5 and 8, which speak on the load page, are
    // silent, while 3, 4, 7, 9 and 10 have a group on this page alone.
    const std::pair<uint32_t, std::vector<int32_t>> cases[] = {
        {1, {7}}, {2, {6}}, {3, {9}}, {4, {8}}, {7, {11}}, {9, {10}}, {10, {12}},
        {0, {}}, {5, {}}, {6, {}}, {8, {}}, {11, {}}, {0xFFFFFFFFu, {}}};
    for (const auto& [code, want] : cases) {
        save_tab_slot_result.set(code);
        const std::vector<Drawn> p = page();
        EXPECT_EQ(groups(p), want) << code;
        // The save page is entry 1, which has no row, so none of the three is lit.
        EXPECT_EQ(dims(p), (std::vector<int32_t>{1, 1, 1}));
        EXPECT_EQ(slot_screen_mode.get(), 1u);
    }
    struct Layout {
        uint32_t w, h, s;
        int32_t x, y;
    };
    // Height less 118, then divided by the scale: 400 gives 282, 600 gives 482, and 400 at scale 2
    // gives 141. The x is centred as for the rows, so a width of 800 moves it from 290 to 370.
    for (const Layout& k : {Layout{640, 400, 1, 290, 282}, Layout{800, 600, 1, 370, 482}, Layout{640, 400, 2, 145, 141}}) {
        layout(k.w, k.h, k.s, k.s);
        const std::vector<Drawn> p = page();
        ASSERT_GE(p.size(), 4u);
        EXPECT_EQ(p[3], (Drawn{masked_image, static_cast<int32_t>(SHOWN_THUMBNAIL_BUFFER), k.x, k.y})) << k.w;
    }
}

// No name is written for slot 3 here, so the thumbnail is left out on both the load and the save
// page. The message does not depend on the name: the count of four is three rows and group 7.
TEST_F(SaveTabViewTest, AnUnnamedSlotHasNoThumbnail) {
    save_tab_slot_result.set(1);
    for (uint32_t entry : {0u, 1u}) {
        save_tab_item.set(entry);
        const std::vector<Drawn> p = page();
        EXPECT_EQ(p.size(), 4u);
        for (const Drawn& d : p) EXPECT_NE(d.callee, masked_image);
        EXPECT_EQ(groups(p), (std::vector<int32_t>{7}));
    }
}

TEST_F(SaveTabViewTest, OptionsAndFourthPagesAndOutOfRange) {
    save_tab_item.set(2);
    std::vector<Drawn> p = page();
    EXPECT_EQ(dims(p), (std::vector<int32_t>{1, 0, 1}));
    ASSERT_EQ(p.size(), 4u);
    // Entry 2 hands over to the options page after the rows, with neither a thumbnail nor a group
    // of texts.
    EXPECT_EQ(p[3].callee, draw_options_page);
    save_tab_item.set(3);
    p = page();
    EXPECT_EQ(dims(p), (std::vector<int32_t>{1, 1, 0}));
    // Entry 3 lights the last row and draws nothing beyond the three rows.
    EXPECT_EQ(p.size(), 3u);
    layout(640, 400, 2, 2);
    // This still looks at the records taken before the layout change, as the unscaled reference;
    // the next drawing gives 145 and halved y values.
    EXPECT_EQ(p[0].a, 290);
    p = page();
    EXPECT_EQ((std::vector<int32_t>{p[0].a, p[0].b, p[1].b, p[2].b}), (std::vector<int32_t>{145, 50, 65, 80}));
    for (uint32_t entry : {4u, 0xFFFFFFFFu}) {
        save_tab_item.set(entry);
        slot_screen_mode.set(7);
        EXPECT_TRUE(page().empty());
        // An entry out of range ends before the slot screen is drawn, so the marker 7 is still
        // there.
        EXPECT_EQ(slot_screen_mode.get(), 7u);
    }
}

}  // namespace
