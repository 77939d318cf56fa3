#include "game/frontend/menu/tests/menu_fixture.h"

#include "game/app/app_globals.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/title/title.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/sound/sound.h"
#include "game/world/location/surface_level.h"
#include "game/world/player/player.h"

MenuSpy& spy() {
    static MenuSpy s;
    return s;
}

std::vector<uint32_t> MenuSpy::sounds() const {
    std::vector<uint32_t> out;
    for (const Call& c : calls)
        if (c.what == "sound") out.push_back(c.a);
    return out;
}

std::vector<MenuSpy::Call> MenuSpy::of(const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.what == what) out.push_back(c);
    return out;
}

namespace {

void record(const char* what, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) {
    spy().calls.push_back({what, a, b, c, d, e, read_u32(guest().esp)});
}
// Skips the return address, so arg(0) is the value pushed last: for print_text that is x, and
// arg(4) is the text's address.
uint32_t arg(uint32_t i) { return read_u32(guest().esp + 4 + 4 * i); }

void sound() {
    const uint32_t d = guest().eax;
    EXPECT_EQ(read_u8(d + SOUND_KIND), SOUND_KIND_BANK);
    EXPECT_EQ(read_u8(d + SOUND_FLAGS), SOUND_LAST_CHANNEL);
    record("sound", read_u32(d + SOUND_NUMBER));
    guest().eax = 0;
    stand_in_return();
}
// Takes a snapshot of the fields as the menu loop would find them: tab, page active, sub-screen,
// item and slot result, which the opener tests read as a to e.
void menu_loop() {
    record("run_menu", menu_tab.get(), menu_page_active.get(), save_tab_subscreen.get(), save_tab_item.get(),
           save_tab_slot_result.get());
    stand_in_return();
}
void equip_page() { record("equip_page_input"), stand_in_return(); }
// The page preparers find an empty grid and keep the cursor.
void prepare_items() {
    items_count.set(0);
    guest().eax = 0;
    stand_in_return();
}
void prepare_equip() {
    equip_count.set(0), equip_fill_count.set(0);
    stand_in_return();
}
void items_page() { record("items_page_input"), stand_in_return(); }
void select_slot() {
    record("select", guest().eax);
    guest().eax = guest().eax + 1;
    stand_in_return();
}
// Logs the key code still pending, which is 0 if slot_pass dropped it. The default answer 0 makes
// slot_pass leave the slot result and the fade alone.
void slot_screen() {
    record("run_slot_screen", last_key_code.get());
    guest().eax = spy().slot_status;
    stand_in_return();
}
void save_index() {
    record("write_save_index");
    guest().eax = 0xFFFFFFFFu;  // a failed write changes nothing
    stand_in_return();
}
// A name is found unless it starts with '-'; bank 100 + k, index 200 + k
// for the name "nk".
void lookup() {
    GuestContext& g = guest();
    const std::string name = guest_string(g.eax);
    // An empty name must be caught first, since substr(1) would throw on it. The name n2 gives k =
    // 2, so bank 102 and index 202; a missing name writes 0xFFFFFFFF to both.
    const uint32_t k = name.empty() || name[0] == '-' ? 0xFFFFFFFFu : static_cast<uint32_t>(std::stoi(name.substr(1)));
    write_u32(g.edx, k == 0xFFFFFFFFu ? k : 100 + k);
    write_u32(g.ebx, k == 0xFFFFFFFFu ? k : 200 + k);
    record("lookup", g.eax);
    stand_in_return();
}
void enter_input() { record("enter_input"), stand_in_return(); }
void leave_input() { record("leave_input"), stand_in_return(); }
void print() {
    record("print", arg(0), arg(1), arg(2), arg(3), arg(4));
    stand_in_return();
}
void print_fade() {
    record("print_fade", arg(0), arg(1), arg(2), arg(3), arg(4));
    stand_in_return();
}

}  // namespace

void MenuTest::SetUp() {
    GuestTest::SetUp();
    spy() = MenuSpy{};
    commit(0x49D000, 0x1000);
    commit(0x4A1000, 0x2000);
    commit(0x4A4000, 0x1000);
    commit(0x431000, 0x2000);
    commit(0x4C5000, 0x1000);
    commit(0x626000, 0x1000);
    const uint32_t left[4] = {0x431A73, 0x431A7F, 0x431A8B, 0x431A97};
    // Not in address order: entry 2 is 0x431B1F and entry 3 is 0x431B13, so sorting the list would
    // swap the steps from tabs 2 and 3.
    const uint32_t right[4] = {0x431AFB, 0x431B07, 0x431B1F, 0x431B13};
    const uint32_t enter[4] = {0x431CEB, 0x431D14, 0x431D3D, 0x431D67};
    const uint32_t confirm[4] = {0x431719, 0x431731, 0x43174C, 0x431753};
    const uint32_t variant[6] = {0x431DEB, 0x432024, 0x43225D, 0x432496, 0x4326CF, 0x432908};
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(MENU_LEFT_TABLE + 4 * i, left[i]);
        write_u32(MENU_RIGHT_TABLE + 4 * i, right[i]);
        write_u32(MENU_ENTER_PAGE_TABLE + 4 * i, enter[i]);
        write_u32(SAVE_TAB_CONFIRM_TABLE + 4 * i, confirm[i]);
    }
    for (uint32_t i = 0; i < 6; ++i) write_u32(LAYOUT_VARIANT_TABLE + 4 * i, variant[i]);
    for (uint32_t k = 0; k < 14; ++k) put_guest_string(MENU_SPRITE_NAMES[k], "n" + std::to_string(k));
    for (uint32_t w : {tab_key_word.va, return_key_word.va, menu_space_word.va}) write_u32(w, 2);
    equip_cursor.set(0xFFFFFFFFu);
    items_cursor.set(0xFFFFFFFFu);
    // 7 differs from the 20 the menu writes when it restarts the fade, so a test can tell an
    // untouched fade.
    menu_text_fade.set(7);
    const std::pair<LiftedFn, LiftedFn> spies[] = {
        {play_sound, sound},         {run_menu, menu_loop},
        {equip_page_input, equip_page}, {items_page_input, items_page},
        {select_latest_save_slot, select_slot}, {run_slot_screen, slot_screen},
        {write_save_index, save_index}, {ui_sprite_lookup_by_name, lookup},
        {enter_front_end_input, enter_input}, {leave_front_end_input, leave_input},
        {print_text, print},         {print_text_variant1, print_fade},
        {prepare_items_page, prepare_items}, {prepare_equip_page, prepare_equip},
    };
    for (const auto& [callee, fn] : spies) stand_ins_.push_back(new StandIn(callee, fn));
}

void MenuTest::TearDown() {
    for (StandIn* s : stand_ins_) delete s;
    stand_ins_.clear();
    GuestTest::TearDown();
}

// Only the six key-table words are set back to 2 here. The Tab, Return and Space event words keep
// their state from pass to pass, so a key sent twice running counts as held.
void MenuTest::pass(uint16_t key, std::vector<uint32_t> pressed) {
    for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT, CONTROL_SPACE, CONTROL_ESCAPE})
        write_u32(w, 2);
    for (uint32_t w : pressed) write_u32(w, 5);
    last_key_code.set(key);
    const GuestCall before{.edx = 0x33, .ebx = 0x11, .ecx = 0x22, .esi = 0x44, .edi = 0x55, .ebp = 0x66};
    const GuestCall r = call_lifted(0x4318D0, before);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_registers_kept(before, r, KEEP_ALL_BUT_EAX);
}
