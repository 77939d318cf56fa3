// The menu's page renderer: the four tab headers (the current one blinking
// after a focus change), the tab's title and the tab's page, by where the
// input focus is.
#include "game/draw2d/draw2d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/title/title.h"
#include "game/loading/loading.h"
#include "runtime/cpu/x86_routines.h"

namespace {
inline constexpr uint32_t LOCALS = 44;
inline constexpr uint32_t HEADER_INDEX = 0x08, UNFOCUSED_TAB = 0x10, FOCUS = 0x14, FOCUSED_TAB = 0x18,
                          SAVE_TAB_ENTRY = 0x1C, SAVE_TAB_MODE = 0x20;
inline constexpr uint32_t TITLE_FORMAT = 0x4C519B;
inline constexpr uint32_t SAVE_TAB_TEXTS[3] = {0x4C519E, 0x4C51A3, 0x4C51AB};
inline constexpr uint32_t SAVE_TAB_TABLE = 0x432E61;
// The save tab's list bodies, one per entry; the bright row (-1: none).
enum : uint32_t { ENTRY_0 = 0x432EB1, ENTRY_1 = 0x432F92, ENTRY_2 = 0x433076, ENTRY_3 = 0x43315A };
struct ListBody {
    uint32_t label;
    int32_t bright_row;
};
constexpr ListBody LIST_BODIES[4] = {{ENTRY_0, 0}, {ENTRY_1, -1}, {ENTRY_2, 1}, {ENTRY_3, 2}};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t sdiv(uint32_t a, uint32_t b) { return divide_i64_by_i32(s32(a) < 0 ? 0xFFFFFFFFu : 0u, a, b).quotient; }
uint32_t rows_x() { return sdiv(sdiv(layout_width.get(), 2) - 30, ui_scale_x.get()); }
uint32_t row_y(uint32_t row) { return sdiv(100 + 30 * row, ui_scale_y.get()); }
uint32_t local(uint32_t offset) { return read_u32(guest().ebp - offset); }
void set_local(uint32_t offset, uint32_t v) { write_u32(guest().ebp - offset, v); }

[[nodiscard]] bool print(LiftedFrame& f, ReturnVa site, uint32_t x, uint32_t y, uint32_t dim, uint32_t format) {
    GuestContext& g = guest();
    guest_push32(format);
    guest_push32(dim);
    guest_push32(0);  // font
    guest_push32(y);
    guest_push32(x);
    if (call_direct(f, site, print_text)) return true;
    g.esp += 20;
    return false;
}

// The three rows of the save tab: bright_row at full brightness (-1 none).
[[nodiscard]] bool save_tab_rows(LiftedFrame& f, uint32_t site, int32_t bright_row) {
    for (uint32_t row = 0; row < 3; ++row)
        if (print(f, ReturnVa::at(site + 0x38 * row), rows_x(), row_y(row),
                  s32(row) == bright_row ? 0u : 1u, SAVE_TAB_TEXTS[row]))
            return true;
    return false;
}

[[nodiscard]] bool header(LiftedFrame& f, ReturnVa site, uint32_t entry, uint32_t pos) {
    GuestContext& g = guest();
    guest_push32(read_u32(pos + 4));
    g.eax = read_u32(MENU_TAB_SPRITE_BANK + 4 * entry);
    g.edx = read_u32(MENU_TAB_SPRITE_INDEX + 4 * entry);
    g.ebx = 0;
    g.ecx = read_u32(pos);
    return call_direct(f, site, draw_ui_sprite);
}

// A page drawn with its cursor hidden, the cursor kept in menu_saved_cursor.
[[nodiscard]] bool without_cursor(LiftedFrame& f, ReturnVa site, GuestGlobal<uint32_t> cursor, LiftedFn page) {
    menu_saved_cursor.set(cursor.get());
    cursor.set(0xFFFFFFFFu);
    if (call_direct(f, site, page)) return true;
    cursor.set(menu_saved_cursor.get());
    return false;
}

void leave(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
void leave_to(LiftedFrame& f, uint32_t target) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    tail_jump(f, target);
}

// The open entry's view: the labels of the choice table (0x433241) and of
// the save page's message table (0x433569), and the exit.
inline constexpr uint32_t CHOICE_TABLE = 0x433241, MESSAGE_TABLE = 0x433569;
inline constexpr uint32_t THUMBNAIL_SLOT = 0x04, CHOICE = 0x24, LOAD_MESSAGE = 0x28, MESSAGE_INDEX = 0x2C;
enum : uint32_t {
    LOAD_PAGE = 0x43326F, SAVE_PAGE = 0x433419, OPTIONS_PAGE = 0x433603, CHOICE_3_PAGE = 0x4336E2,
    PAGE_EXIT = 0x4337B7, MESSAGE_EXIT = 0x4335FE,
};
struct Message {
    uint32_t label, group;
};
constexpr Message SAVE_MESSAGES[] = {{0x4335AC, 7}, {0x4335B8, 6}, {0x4335C4, 9}, {0x4335D0, 8},
                                     {0x4335DC, 11}, {0x4335E8, 10}, {0x4335F4, 12}};

// The slot screen in its mode, then the current slot's thumbnail when the
// slot has a name.
[[nodiscard]] bool slot_page(LiftedFrame& f, uint32_t site, uint32_t mode) {
    GuestContext& g = guest();
    g.eax = mode;
    if (call_direct(f, ReturnVa::at(site), draw_slot_screen)) return true;
    set_local(THUMBNAIL_SLOT, g.eax);
    if (read_u8(SAVE_SLOT_NAMES + 22 * local(THUMBNAIL_SLOT)) == 0) return false;
    g.eax = SHOWN_THUMBNAIL_BUFFER;
    g.edx = rows_x();
    g.ebx = sdiv(layout_height.get() - 115, ui_scale_y.get()) - sdiv(3, ui_scale_y.get());
    return call_direct(f, ReturnVa::at(site + 0x4C), masked_image_blit);
}

[[nodiscard]] bool texts(LiftedFrame& f, uint32_t site, uint32_t group) {
    guest().eax = group;
    return call_direct(f, ReturnVa::at(site), draw_menu_texts);
}

// The pages of the view from a label on, as each fragment's copy runs them;
// every path ends the renderer's frame (its exit, or a jump on).
void view_from(LiftedFrame& f, uint32_t label) {
    switch (label) {
    case LOAD_PAGE:
        if (save_tab_rows(f, LOAD_PAGE + 0x20, 0) || slot_page(f, LOAD_PAGE + 0xD0, 0)) return;
        set_local(LOAD_MESSAGE, save_tab_slot_result.get());
        switch (local(LOAD_MESSAGE)) {
        case 1:
            if (texts(f, LOAD_PAGE + 0x160, 7)) return;
            break;
        case 2:
            if (texts(f, LOAD_PAGE + 0x16C, 6)) return;
            break;
        case 5:
            if (texts(f, LOAD_PAGE + 0x178, 4)) return;
            break;
        case 8:
            if (texts(f, LOAD_PAGE + 0x184, 5)) return;
            break;
        default: break;
        }
        break;
    case SAVE_PAGE:
        if (save_tab_rows(f, SAVE_PAGE + 0x20, -1) || slot_page(f, SAVE_PAGE + 0xD0, 1)) return;
        jump_fragment(f, 0x433591);
        return;
    case OPTIONS_PAGE:
        if (save_tab_rows(f, OPTIONS_PAGE + 0x20, 1)) return;
        if (call_direct(f, 0x4336DD, draw_options_page)) return;
        break;
    case CHOICE_3_PAGE:
        if (save_tab_rows(f, CHOICE_3_PAGE + 0x20, 2)) return;
        break;
    case MESSAGE_EXIT:
    case PAGE_EXIT: break;
    default:
        for (const Message& m : SAVE_MESSAGES)
            if (m.label == label) {
                if (texts(f, m.label + 10, m.group)) return;
                leave(f);
                return;
            }
        leave_to(f, label);
        return;
    }
    leave(f);
    return;
}
}  // namespace

// 0x432B45 draw_menu_page: headers, title, page. A header whose selected
// form was not found draws nothing while it would show that form (bank -1
// would index before the bank table). Keeps every register but eax.
void sub_00432B45() {
    LiftedFrame f = lifted_enter(0x432B45);
    GuestContext& g = guest();
    if (stack_check(f, 96)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;

    for (set_local(HEADER_INDEX, 0); s32(local(HEADER_INDEX)) < 4; set_local(HEADER_INDEX, local(HEADER_INDEX) + 1)) {
        const uint32_t i = local(HEADER_INDEX);
        if (read_u32(MENU_TAB_SPRITE_BANK + 4 * i) == 0xFFFFFFFFu) continue;
        if (i == menu_tab.get() && s32(menu_tab_flash.get()) % 2 == 0) {
            if (read_u32(MENU_TAB_SPRITE_BANK + 4 * (4 + i)) == 0xFFFFFFFFu) continue;
            if (header(f, 0x432BC6, 4 + i, MENU_TAB_SELECTED_POS + 8 * i)) return;
        } else if (header(f, 0x432C0B, i, MENU_TAB_POS + 8 * i)) {
            return;
        }
    }
    if (menu_tab_flash.get() != 0) {
        menu_tab_flash.set(menu_tab_flash.get() + 1);
        const int32_t limit = menu_page_active.get() == 0 ? 5 : 10;
        if (s32(menu_tab_flash.get()) >= limit) menu_tab_flash.set(0);
    }
    guest_push32(read_u32(MENU_TAB_TEXTS + 4 * menu_tab.get()));
    guest_push32(TITLE_FORMAT);
    guest_push32(0);
    guest_push32(0);
    guest_push32(sdiv(24, ui_scale_y.get()) + read_u32(MENU_CAPTION_POS + 4));
    guest_push32(read_u32(MENU_CAPTION_POS));
    if (call_direct(f, 0x432C9A, print_text)) return;
    g.esp += 24;

    set_local(FOCUS, menu_page_active.get());
    if (local(FOCUS) == 0) {
        set_local(UNFOCUSED_TAB, menu_tab.get());
        switch (local(UNFOCUSED_TAB)) {
        case 0:
            if (without_cursor(f, 0x432D0E, equip_cursor, equip_page_draw)) return;
            break;
        case 1:
            if (without_cursor(f, 0x432D3F, items_cursor, items_page_draw)) return;
            break;
        case 2:
            if (save_tab_rows(f, 0x432D80, -1)) return;
            break;
        default: break;
        }
    } else if (local(FOCUS) == 1) {
        set_local(FOCUSED_TAB, menu_tab.get());
        switch (local(FOCUSED_TAB)) {
        case 0:
            if (call_direct(f, 0x432E3B, equip_page_draw)) return;
            break;
        case 1:
            if (call_direct(f, 0x432E47, items_page_draw)) return;
            break;
        case 2: {
            set_local(SAVE_TAB_MODE, save_tab_subscreen.get());
            if (local(SAVE_TAB_MODE) == 1) {
                jump_fragment(f, 0x433251);
                return;
            }
            if (local(SAVE_TAB_MODE) != 0) break;
            set_local(SAVE_TAB_ENTRY, save_tab_item.get());
            f.cmp(local(SAVE_TAB_ENTRY), 3);
            if (f.cond(COND_A)) break;
            const uint32_t jump_target = read_u32(SAVE_TAB_TABLE + 4 * local(SAVE_TAB_ENTRY));
            const ListBody* body = nullptr;
            for (const ListBody& b : LIST_BODIES)
                if (b.label == jump_target) body = &b;
            if (body == nullptr) {
                g.esp = g.ebp;
                guest_pop_registers(SAVE_EBX_TO_EBP);
                tail_jump(f, jump_target);
                return;
            }
            const uint32_t entry = static_cast<uint32_t>(body - LIST_BODIES);
            if (save_tab_rows(f, body->label + 0x20, body->bright_row)) return;
            g.eax = entry;
            if (call_direct(f, ReturnVa::at(body->label + 0xD0), draw_menu_texts)) return;
            break;
        }
        default: break;
        }
    }
    leave(f);
}
LIFTED_FUNCTION(0x432B45, sub_00432B45);

// 0x433251 draw_save_tab_view: the open entry of the game tab, in
// draw_menu_page's frame: the load page (slot screen in mode 0, the
// thumbnail of a named slot, its status message), the save page (mode 1;
// its message in 0x433591), the options page or the fourth entry's page.
void sub_00433251() {
    LiftedFrame f = lifted_enter_fragment(0x433251);
    set_local(CHOICE, save_tab_item.get());
    f.cmp(local(CHOICE), 3);
    if (f.cond(COND_A)) {
        leave(f);
        return;
    }
    view_from(f, read_u32(CHOICE_TABLE + 4 * local(CHOICE)));
}
LIFTED_FUNCTION(0x433251, sub_00433251);

// 0x433591 draw_save_tab_messages: the save page's status message through
// the table by status - 1, then the renderer's exit.
void sub_00433591() {
    LiftedFrame f = lifted_enter_fragment(0x433591);
    set_local(MESSAGE_INDEX, save_tab_slot_result.get() - 1);
    f.cmp(local(MESSAGE_INDEX), 9);
    if (f.cond(COND_A)) {
        leave(f);
        return;
    }
    view_from(f, read_u32(MESSAGE_TABLE + 4 * local(MESSAGE_INDEX)));
}
LIFTED_FUNCTION(0x433591, sub_00433591);
