// The menu's set-up and close, and its four openers.
#include "game/draw2d/draw2d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/frontend.h"
#include "game/sound/sound.h"
#include "game/world/location/surface_level.h"
#include "game/world/player/player.h"

namespace {

// Signed range repair of a field the opener or an earlier opening left.
void clamp_field(GuestGlobal<uint32_t> field, int32_t high) {
    const int32_t v = static_cast<int32_t>(field.get());
    if (v < 0 || v > high) field.set(0);
}

// Sprite lookup k writes its bank and index into these entries.
uint32_t lookup_bank(uint32_t k) {
    if (k < 8) return MENU_TAB_SPRITE_BANK + 4 * k;
    if (k < 12) return MENU_BACKDROP_SPRITE_BANK + 4 * (k - 8);
    return MENU_CAPTION_SPRITE_BANK + 4 * (k - 12);
}
uint32_t lookup_index(uint32_t k) {
    if (k < 8) return MENU_TAB_SPRITE_INDEX + 4 * k;
    if (k < 12) return MENU_BACKDROP_SPRITE_INDEX + 4 * (k - 8);
    return MENU_CAPTION_SPRITE_INDEX + 4 * (k - 12);
}

void write_pos(uint32_t table, uint32_t i, uint32_t x, uint32_t y) {
    write_u32(table + 8 * i, x);
    write_u32(table + 8 * i + 4, y);
}

}  // namespace

bool menu_sound(LiftedFrame& f, GuestContext& g, uint32_t local, uint32_t number, ReturnVa site) {
    const uint32_t d = g.ebp - local;
    write_u8(d + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(d + SOUND_NUMBER, number);
    write_u8(d + SOUND_FLAGS, SOUND_LAST_CHANNEL);
    g.eax = d;
    return call_direct(f, site, play_sound);
}

// 0x430E46 setup_menu_pages: repairs the opener's fields, looks up the
// fourteen sprites, lays out tabs, backdrop and captions, clears the flash
// and the close request and pushes the input-only handler.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00430E46() {
    LiftedFrame f = lifted_enter(0x430E46);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 12;
    clamp_field(menu_tab, 3);
    clamp_field(save_tab_item, 3);
    clamp_field(save_tab_subscreen, 1);
    clamp_field(menu_page_active, 1);
    static constexpr ReturnVa LOOKUP_SITES[14] = {0x430EDC, 0x430EF0, 0x430F04, 0x430F18, 0x430F2C,
                                                  0x430F40, 0x430F54, 0x430F68, 0x430F7C, 0x430F90,
                                                  0x430FA4, 0x430FB8, 0x430FCC, 0x430FE0};
    for (uint32_t k = 0; k < 14; ++k) {
        g.ebx = lookup_index(k);
        g.edx = lookup_bank(k);
        g.eax = MENU_SPRITE_NAMES[k];
        if (call_direct(f, LOOKUP_SITES[k], ui_sprite_lookup_by_name)) return;
    }
    const uint32_t sx = ui_scale_x.get(), sy = ui_scale_y.get();
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t c = i % 2, r = i / 2;
        const uint32_t x = c * menu_div(64, sx) + menu_div(50, sx);
        const uint32_t y = r * menu_div(64, sy) + menu_div(85, sy);
        write_pos(MENU_TAB_POS, i, x, y);
        write_pos(MENU_TAB_SELECTED_POS, i, x, y);
    }
    const uint32_t backdrop_x = menu_div(menu_div(layout_width.get(), 2) - 30, sx);
    const uint32_t backdrop_y = menu_div(layout_height.get() - 115, sy);
    for (uint32_t i = 0; i < 4; ++i) write_pos(MENU_BACKDROP_POS, i, backdrop_x + i * menu_div(64, sx), backdrop_y);
    const uint32_t caption_y = menu_div(layout_height.get() - 135, sy);
    for (uint32_t j = 0; j < 2; ++j) write_pos(MENU_CAPTION_POS, j, j * menu_div(64, sx) + menu_div(50, sx), caption_y);
    menu_tab_flash.set(0);
    menu_close_request.set(0);
    if (call_direct(f, 0x431231, enter_front_end_input)) return;
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x430E46, sub_00430E46);

// 0x43123A finish_menu: clears the close request and restores the handler
// that set-up replaced. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0043123A() {
    LiftedFrame f = lifted_enter(0x43123A);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    menu_close_request.set(0);
    if (call_direct(f, 0x43125B, leave_front_end_input)) return;
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x43123A, sub_0043123A);

namespace {

// The equipment and items openers: the page takes the input only with a
// cursor.
void open_page_menu(LiftedFrame& f, GuestContext& g, uint32_t tab, LiftedFn prepare, ReturnVa prepare_site,
                    GuestGlobal<uint32_t> cursor, ReturnVa run_site) {
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    menu_tab.set(tab);
    save_tab_subscreen.set(0);
    if (call_direct(f, prepare_site, prepare)) return;
    if (cursor.get() == 0xFFFFFFFFu) {
        menu_page_active.set(0);
    } else {
        menu_page_active.set(1);
        menu_text_fade.set(20);
    }
    if (call_direct(f, run_site, run_menu)) return;
    menu_epilogue(f, g);
}

// The game-tab openers: the slot screen of `item` already open.
void open_game_menu(LiftedFrame& f, GuestContext& g, uint32_t item, ReturnVa select_site, ReturnVa run_site) {
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    menu_tab.set(2);
    save_tab_item.set(item);
    save_tab_subscreen.set(1);
    menu_page_active.set(1);
    menu_text_fade.set(20);
    g.eax = item;
    if (call_direct(f, select_site, select_latest_save_slot)) return;
    save_tab_slot_result.set(g.eax);
    if (call_direct(f, run_site, run_menu)) return;
    menu_epilogue(f, g);
}

}  // namespace

// 0x43141C open_equip_menu: the menu on its equipment page.
void sub_0043141C() {
    LiftedFrame f = lifted_enter(0x43141C);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    open_page_menu(f, g, 0, prepare_equip_page, 0x431447, equip_cursor, 0x43147B);
}
LIFTED_FUNCTION(0x43141C, sub_0043141C);

// 0x431484 open_items_menu: the menu on its items page.
void sub_00431484() {
    LiftedFrame f = lifted_enter(0x431484);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    open_page_menu(f, g, 1, prepare_items_page, 0x4314AF, items_cursor, 0x4314E3);
}
LIFTED_FUNCTION(0x431484, sub_00431484);

// 0x431351 open_save_menu: the menu on the game tab with the load slot
// screen open.
void sub_00431351() {
    LiftedFrame f = lifted_enter(0x431351);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    open_game_menu(f, g, 0, 0x43139C, 0x4313A6);
}
LIFTED_FUNCTION(0x431351, sub_00431351);

// 0x4313B5 open_save_menu_saving: the same with the save slot screen; only
// an indirect call reaches it.
void sub_004313B5() {
    LiftedFrame f = lifted_enter(0x4313B5);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    open_game_menu(f, g, 1, 0x431403, 0x43140D);
}
LIFTED_FUNCTION(0x4313B5, sub_004313B5);
