// The game tab's input: the item list (load, save, options, quit) and the
// open item's sub-screen, with the confirm fragment on the same frame.
#include "game/app/app_globals.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"
#include "game/world/player/player.h"

namespace {

constexpr uint32_t LOCAL_CONFIRM_ITEM = 0x04;
constexpr uint32_t SAVE_TAB_LOCALS = 0x18;

enum ConfirmLabel : uint32_t {
    CONFIRM_LOAD = 0x431719,
    CONFIRM_SAVE = 0x431731,
    CONFIRM_OPTIONS = 0x43174C,
    CONFIRM_QUIT = 0x431753,
    SUBSCREEN_PASS = 0x43178F,
};

// The load or save slot screen's pass: the choosing key is dropped on the
// first pass; once the screen has closed (and its delay after a load or
// save has run out) the list comes back, or the menu closes after a load.
[[nodiscard]] bool slot_pass(LiftedFrame& f, GuestContext& g, bool load, ReturnVa site) {
    if (save_tab_slots_primed.get() == 0) {
        save_tab_slots_primed.set(1);
        last_key_code.as<uint8_t>().set(0);
    }
    if (slot_screen_done.get() == 0) {
        if (call_direct(f, site, run_slot_screen)) return true;
        if (g.eax != 0) {
            save_tab_slot_result.set(g.eax);
            menu_text_fade.set(20);
        }
        return false;
    }
    if (skip_next_flip.get() != 0) return false;
    if (load) {
        if (slot_screen_cancelled.get() == 0) {
            menu_close_request.set(1);
            menu_page_active.set(0);
            save_tab_slot_result.set(0);
            menu_text_fade.set(20);
        }
        save_tab_subscreen.set(0);
    } else {
        save_tab_subscreen.set(0);
        save_tab_slot_result.set(0);
        menu_text_fade.set(20);
    }
    return false;
}

// The sub-screen pass (0x43178F), chosen by comparisons on the item.
void subscreen_pass(LiftedFrame& f, GuestContext& g) {
    const uint32_t item = save_tab_item.get();
    if (item == 0) {
        if (slot_pass(f, g, true, 0x4317EB)) return;
    } else if (item == 1) {
        if (slot_pass(f, g, false, 0x431879)) return;
    } else if (item == 2) {
        g.eax = save_tab_subscreen.va;
        if (call_direct(f, 0x4318C7, options_page_input)) return;
    }
    menu_epilogue(f, g);
}

}  // namespace

// 0x431603 save_tab_input: one pass of the game tab while its page has the
// focus. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00431603() {
    LiftedFrame f = lifted_enter(0x431603);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= SAVE_TAB_LOCALS;
    const uint32_t subscreen = save_tab_subscreen.get();
    if (subscreen == 1) {
        subscreen_pass(f, g);
        return;
    }
    if (subscreen != 0) {
        menu_epilogue(f, g);
        return;
    }
    // Up and Down skip item 1, which has no line.
    if (menu_key_pressed(read_u32(CONTROL_UP)) && save_tab_item.get() != 0) {
        save_tab_item.set(save_tab_item.get() - 1);
        if (save_tab_item.get() == 1) save_tab_item.set(save_tab_item.get() - 1);
        menu_text_fade.set(20);
    }
    if (menu_key_pressed(read_u32(CONTROL_DOWN)) && save_tab_item.get() != 3) {
        save_tab_item.set(save_tab_item.get() + 1);
        if (save_tab_item.get() == 1) save_tab_item.set(save_tab_item.get() + 1);
        menu_text_fade.set(20);
    }
    if (menu_key_pressed(read_u32(CONTROL_SPACE)) || menu_key_pressed(return_key_word.get())) {
        jump_fragment(f, 0x4316F1);
        return;
    }
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x431603, sub_00431603);

// 0x4316F1 save_tab_confirm: opens the highlighted item through the table;
// its sub-screen runs from the next pass. Quit ends the game at once,
// whatever the index write answers.
void sub_004316F1() {
    LiftedFrame f = lifted_enter_fragment(0x4316F1);
    GuestContext& g = guest();
    save_tab_subscreen.set(1);
    write_u32(g.ebp - LOCAL_CONFIRM_ITEM, save_tab_item.get());
    f.cmp(read_u32(g.ebp - LOCAL_CONFIRM_ITEM), 3);
    if (f.cond(COND_A)) {
        menu_epilogue(f, g);
        return;
    }
    const uint32_t jump_target = read_u32(SAVE_TAB_CONFIRM_TABLE + 4 * read_u32(g.ebp - LOCAL_CONFIRM_ITEM));
    switch (jump_target) {
    case CONFIRM_LOAD:
        g.eax = 0;
        if (call_direct(f, 0x431720, select_latest_save_slot)) return;
        save_tab_slot_result.set(g.eax);
        save_tab_slots_primed.set(0);
        break;
    case CONFIRM_SAVE:
        g.eax = 1;
        if (call_direct(f, 0x43173B, select_latest_save_slot)) return;
        save_tab_slot_result.set(g.eax);
        save_tab_slots_primed.set(0);
        break;
    case CONFIRM_OPTIONS:
        if (call_direct(f, 0x431751, select_layout_variant)) return;
        break;
    case CONFIRM_QUIT:
        menu_close_request.set(1);
        menu_page_active.set(0);
        save_tab_subscreen.set(0);
        back_to_title.set(0);
        leave_play_request.set(1);
        if (call_direct(f, 0x43178A, write_save_index)) return;
        break;
    case SUBSCREEN_PASS:
        subscreen_pass(f, g);
        return;
    default:
        menu_foreign_jump(f, g, jump_target);
        return;
    }
    menu_epilogue(f, g);
}
LIFTED_FUNCTION(0x4316F1, sub_004316F1);
