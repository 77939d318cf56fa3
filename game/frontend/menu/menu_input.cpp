// One pass of the in-game menu's input, with its Right-step and page-entry
// fragments, which run on its frame.
#include "game/app/app_globals.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/title/title.h"
#include "game/world/player/player.h"

namespace {

// menu_input's frame below ebp: the menu_tab copies of the dispatches and
// the sound descriptors.
constexpr uint32_t LOCAL_LEFT_TAB = 0x04;
constexpr uint32_t LOCAL_RIGHT_TAB = 0x08;
constexpr uint32_t LOCAL_SPACE_TAB = 0x0C;
constexpr uint32_t LOCAL_PAGE_TAB = 0x10;
constexpr uint32_t LOCAL_ENTER_TAB = 0x14;
constexpr uint32_t LOCAL_CLOSE_SOUND = 0x28;
constexpr uint32_t LOCAL_LEFT_SOUND = 0x3C;
constexpr uint32_t LOCAL_RIGHT_SOUND = 0x50;
constexpr uint32_t LOCAL_SPACE_SOUND = 0x64;
constexpr uint32_t MENU_INPUT_LOCALS = 0x70;

enum LeftLabel : uint32_t { LEFT_0 = 0x431A73, LEFT_1 = 0x431A7F, LEFT_2 = 0x431A8B, LEFT_3 = 0x431A97 };
enum RightLabel : uint32_t { RIGHT_0 = 0x431AFB, RIGHT_1 = 0x431B07, RIGHT_3 = 0x431B13, RIGHT_2 = 0x431B1F };
enum EnterLabel : uint32_t { ENTER_0 = 0x431CEB, ENTER_1 = 0x431D14, ENTER_2 = 0x431D3D, ENTER_3 = 0x431D67 };

void page_takes_focus() {
    menu_tab_flash.set(1);
    menu_page_active.set(1);
    menu_text_fade.set(20);
}

// The tab row's Space test (0x431B40). Answers true when the frame is gone
// (unwound, or a foreign label took the pass).
[[nodiscard]] bool tab_row_space(LiftedFrame& f, GuestContext& g) {
    if (!menu_key_pressed(read_u32(CONTROL_SPACE))) return false;
    write_u32(g.ebp - LOCAL_SPACE_TAB, menu_tab.get());
    switch (read_u32(g.ebp - LOCAL_SPACE_TAB)) {
    case 3:
        menu_close_request.set(1);
        menu_page_active.set(0);
        return menu_sound(f, g, LOCAL_SPACE_SOUND, MENU_SOUND_CHOOSE, 0x431B82);
    case 0:
        if (equip_cursor.get() != 0xFFFFFFFFu) page_takes_focus();
        return false;
    case 1:
        if (items_cursor.get() != 0xFFFFFFFFu) page_takes_focus();
        return false;
    case 2:
        page_takes_focus();
        return false;
    default:
        return false;
    }
}

// The focus switch (0x431C63) and the return: the page entry runs in its
// fragment, the tab row takes the focus back here.
void focus_switch(LiftedFrame& f, GuestContext& g) {
    const bool tab = menu_key_pressed(tab_key_word.get());
    const bool ret = menu_key_pressed(return_key_word.get()) && menu_page_active.get() == 0;
    if ((tab || ret) && menu_tab.get() != 3 && save_tab_subscreen.get() != 1) {
        if (menu_page_active.get() == 0) {
            jump_fragment(f, 0x431CCD);
            return;
        }
        menu_tab_flash.set(1);
        menu_page_active.set(0);
    }
    menu_epilogue(f, g);
}

}  // namespace

// 0x4318D0 menu_input: keeps the key-event words, closes on Escape or on
// tab 3's choice, runs the tab row or the page, and moves the focus.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004318D0() {
    LiftedFrame f = lifted_enter(0x4318D0);
    GuestContext& g = guest();
    if (stack_check(f, 0x88)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= MENU_INPUT_LOCALS;

    static constexpr uint32_t WORDS[3] = {tab_key_word.va, return_key_word.va, menu_space_word.va};
    static constexpr uint8_t CODES[3] = {0x09, 0x0D, 0x20};
    static constexpr ReturnVa SITES[3] = {0x431918, 0x43194B, 0x43197E};
    for (uint32_t k = 0; k < 3; ++k) {
        g.edx = (last_key_code.get() & 0xFFu) == CODES[k] ? 1u : 0u;
        g.eax = WORDS[k];
        if (call_direct(f, SITES[k], update_control_word)) return;
    }
    // Space follows key events only: the key-table state is overwritten.
    write_u32(CONTROL_SPACE, menu_space_word.get());

    const bool escape = menu_key_pressed(read_u32(CONTROL_ESCAPE)) && save_tab_subscreen.get() != 1;
    const bool choose = (menu_key_pressed(return_key_word.get()) || menu_key_pressed(read_u32(CONTROL_SPACE))) &&
                        menu_tab.get() == 3;
    if (escape || choose) {
        menu_close_request.set(1);
        menu_page_active.set(0);
        save_tab_subscreen.set(0);
        if (menu_sound(f, g, LOCAL_CLOSE_SOUND, MENU_SOUND_CHOOSE, 0x431A0D)) return;
    }

    if (menu_page_active.get() == 0) {
        if (menu_key_pressed(read_u32(CONTROL_LEFT))) {
            write_u32(g.ebp - LOCAL_LEFT_TAB, menu_tab.get());
            f.cmp(read_u32(g.ebp - LOCAL_LEFT_TAB), 3);
            if (!f.cond(COND_A)) {
                const uint32_t jump_target = read_u32(MENU_LEFT_TABLE + 4 * read_u32(g.ebp - LOCAL_LEFT_TAB));
                switch (jump_target) {
                case LEFT_0: menu_tab.set(2); break;
                case LEFT_1: menu_tab.set(0); break;
                case LEFT_2: menu_tab.set(3); break;
                case LEFT_3: menu_tab.set(1); break;
                default: menu_foreign_jump(f, g, jump_target); return;
                }
            }
            if (menu_sound(f, g, LOCAL_LEFT_SOUND, MENU_SOUND_MOVE, 0x431AB8)) return;
        }
        if (menu_key_pressed(read_u32(CONTROL_RIGHT))) {
            jump_fragment(f, 0x431AE1);
            return;
        }
        if (tab_row_space(f, g)) return;
    } else if (menu_page_active.get() == 1) {
        write_u32(g.ebp - LOCAL_PAGE_TAB, menu_tab.get());
        switch (read_u32(g.ebp - LOCAL_PAGE_TAB)) {
        case 0:
            if (call_direct(f, 0x431C55, equip_page_input)) return;
            break;
        case 1:
            if (call_direct(f, 0x431C5C, items_page_input)) return;
            break;
        case 2:
            if (call_direct(f, 0x431C63, save_tab_input)) return;
            break;
        default:
            break;
        }
    }
    focus_switch(f, g);
}
LIFTED_FUNCTION(0x4318D0, sub_004318D0);

// 0x431AE1 menu_right_step: from the Right dispatch on, on menu_input's
// frame: the tab moves clockwise, then the Space test and the focus switch.
void sub_00431AE1() {
    LiftedFrame f = lifted_enter_fragment(0x431AE1);
    GuestContext& g = guest();
    write_u32(g.ebp - LOCAL_RIGHT_TAB, menu_tab.get());
    f.cmp(read_u32(g.ebp - LOCAL_RIGHT_TAB), 3);
    if (!f.cond(COND_A)) {
        const uint32_t jump_target = read_u32(MENU_RIGHT_TABLE + 4 * read_u32(g.ebp - LOCAL_RIGHT_TAB));
        switch (jump_target) {
        case RIGHT_0: menu_tab.set(1); break;
        case RIGHT_1: menu_tab.set(3); break;
        case RIGHT_3: menu_tab.set(2); break;
        case RIGHT_2: menu_tab.set(0); break;
        default: menu_foreign_jump(f, g, jump_target); return;
        }
    }
    if (menu_sound(f, g, LOCAL_RIGHT_SOUND, MENU_SOUND_MOVE, 0x431B40)) return;
    if (tab_row_space(f, g)) return;
    focus_switch(f, g);
}
LIFTED_FUNCTION(0x431AE1, sub_00431AE1);

// 0x431CCD menu_enter_page: the current tab's page takes the focus through
// the table; pages without a cursor never do, the game tab shows its list.
void sub_00431CCD() {
    LiftedFrame f = lifted_enter_fragment(0x431CCD);
    GuestContext& g = guest();
    write_u32(g.ebp - LOCAL_ENTER_TAB, menu_tab.get());
    f.cmp(read_u32(g.ebp - LOCAL_ENTER_TAB), 3);
    if (!f.cond(COND_A)) {
        const uint32_t jump_target = read_u32(MENU_ENTER_PAGE_TABLE + 4 * read_u32(g.ebp - LOCAL_ENTER_TAB));
        switch (jump_target) {
        case ENTER_0:
            if (equip_cursor.get() != 0xFFFFFFFFu) page_takes_focus();
            break;
        case ENTER_1:
            if (items_cursor.get() != 0xFFFFFFFFu) page_takes_focus();
            break;
        case ENTER_2:
            menu_tab_flash.set(1);
            menu_page_active.set(1);
            save_tab_subscreen.set(0);
            menu_text_fade.set(20);
            break;
        case ENTER_3:
            break;  // tab 3 never gets here: the switch test excludes it
        default: menu_foreign_jump(f, g, jump_target); return;
        }
    }
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x431CCD, sub_00431CCD);
