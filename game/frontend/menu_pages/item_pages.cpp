// The items and equipment pages: the items grid's build, and the drawing of
// both pages (grid, current item or equipped slots, the cursor's detail).
#include "game/draw2d/draw2d.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/hud/hud.h"
#include "runtime/cpu/x86_routines.h"

namespace {
int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
// idiv truncating toward zero; a zero divisor gives 0.
uint32_t sdiv(uint32_t a, uint32_t b) {
    return divide_i64_by_i32(s32(a) < 0 ? 0xFFFFFFFFu : 0u, a, b).quotient;
}
uint32_t sx(uint32_t a) { return sdiv(a, ui_scale_x.get()); }
uint32_t sy(uint32_t a) { return sdiv(a, ui_scale_y.get()); }
uint32_t half_width() { return sdiv(layout_width.get(), 2); }

// draw_ui_sprite or its dimmed twin: bank, sprite, row at (x, y).
[[nodiscard]] bool sprite(LiftedFrame& f, ReturnVa site, LiftedFn routine, uint32_t bank, uint32_t index,
                          uint32_t row, uint32_t x, uint32_t y) {
    GuestContext& g = guest();
    guest_push32(y);
    g.eax = bank;
    g.edx = index;
    g.ebx = row;
    g.ecx = x;
    return call_direct(f, site, routine);
}

uint32_t grid_x(uint32_t cell) { return sx(half_width() - 30) + sx(80) * (cell / 4); }
uint32_t grid_y(uint32_t cell) { return sy(65) + sy(50) * (cell % 4); }

// The sixteen drawn cells: the cursor's bright at row 0, empty cells dimmed
// and animated, the rest dimmed. The sites are the first call's; each cell
// takes three.
[[nodiscard]] bool draw_grid(LiftedFrame& f, uint32_t site, uint32_t cursor_va, uint32_t banks, uint32_t sprites,
                             uint32_t frame_va) {
    GuestContext& g = guest();
    for (g.esi = 0; s32(g.esi) < 16; ++g.esi) {
        const uint32_t i = g.esi;
        const uint32_t bank = read_u32(banks + 4 * i), index = read_u32(sprites + 4 * i);
        const uint32_t x = grid_x(i), y = grid_y(i);
        if (i == read_u32(cursor_va)) {
            if (sprite(f, ReturnVa::at(site), draw_ui_sprite, bank, index, 0, x, y)) return true;
        } else if (bank == read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK) && index == read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE)) {
            if (sprite(f, ReturnVa::at(site + 0x20), draw_ui_sprite_alt, bank, index, read_u32(frame_va), x, y))
                return true;
        } else if (sprite(f, ReturnVa::at(site + 0x40), draw_ui_sprite_alt, bank, index, 0, x, y)) {
            return true;
        }
    }
    return false;
}

// The detail of item n (negative: none): its picture, its three text lines
// at the fade divisor, then the divisor halved down to 1.
void item_detail(LiftedFrame& f, uint32_t site) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;  // the picture found: [ebp-4] bank, [ebp-8] sprite
    g.esi = g.eax;  // n
    if (s32(g.esi) >= 0) {
        g.eax = UI_SPRITE_NAMES + UI_SPRITE_NAME_SIZE * g.esi;
        g.edx = g.ebp - 4;
        g.ebx = g.ebp - 8;
        if (call_direct(f, ReturnVa::at(site), ui_sprite_lookup_by_name)) return;
        if (sprite(f, ReturnVa::at(site + 0x30), draw_ui_sprite, read_u32(g.ebp - 4), read_u32(g.ebp - 8), 0,
                   sx(half_width() - 18), sy(layout_height.get() - 103)))
            return;
        for (g.edi = 0; s32(g.edi) < 3; ++g.edi) {
            const uint32_t j = g.edi;
            guest_push32(ITEM_TEXT_TABLE + ITEM_TEXT_SIZE * g.esi + ITEM_TEXT_LINE * j);
            guest_push32(menu_text_fade.get());
            guest_push32(1);
            guest_push32(sy(layout_height.get() - 100) + sy(15) * j);
            guest_push32(sx(half_width() + 34));
            if (call_direct(f, ReturnVa::at(site + 0x60), print_text_variant1)) return;
            g.esp += 20;
        }
        const int32_t halved = s32(sdiv(menu_text_fade.get(), 2));
        menu_text_fade.set(halved <= 0 ? 1u : static_cast<uint32_t>(halved));
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

void advance(GuestGlobal<uint32_t> counter, int32_t wrap) {
    counter.set(counter.get() + 1);
    if (s32(counter.get()) >= wrap) counter.set(0);
}
}  // namespace

// 0x42FB74 prepare_items_page: the items grid from the inventory's kind-2
// items (at most 18 cells) and the current entry's picture; eax = the count.
// Keeps every other register.
void sub_0042FB74() {
    LiftedFrame f = lifted_enter(0x42FB74);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    items_lookup_sprite.set(0xFFFFFFFFu);
    items_lookup_bank.set(0xFFFFFFFFu);
    items_current_sprite.set(0xFFFFFFFFu);
    items_current_bank.set(0xFFFFFFFFu);
    if (read_u32(INVENTORY_CURRENT_VA) != 0xFFFFFFFFu) {
        g.eax = INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * read_u32(INVENTORY_CURRENT_VA);
        g.edx = items_current_bank.va;
        g.ebx = items_current_sprite.va;
        if (call_direct(f, 0x42FBB8, ui_sprite_lookup_by_name)) return;
    }
    items_fill_count.set(0);
    items_blink_counter.set(0);
    for (g.esi = 0; s32(g.esi) < 32; ++g.esi) {
        write_u32(ITEMS_GRID_BANK + 4 * g.esi, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK));
        write_u32(ITEMS_GRID_SPRITE + 4 * g.esi, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE));
        write_u32(ITEMS_GRID_ENTRY + 4 * g.esi, 0);
        g.eax = INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * g.esi;
        g.edx = items_lookup_bank.va;
        g.ebx = items_lookup_sprite.va;
        if (call_direct(f, 0x42FC17, ui_sprite_lookup_by_name)) return;
        const uint32_t n = g.eax;
        if (n == 0xFFFFFFFFu || read_u8(ITEM_KIND_TABLE + n) != ITEM_KIND_ITEMS) continue;
        const uint32_t c = items_fill_count.get();
        write_u32(ITEMS_GRID_BANK + 4 * c, items_lookup_bank.get());
        write_u32(ITEMS_GRID_SPRITE + 4 * c, items_lookup_sprite.get());
        write_u32(ITEMS_GRID_ENTRY + 4 * c, INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * g.esi);
        write_u32(ITEMS_GRID_NAME + 4 * c, n);
        if (items_cursor.get() == 0xFFFFFFFFu) items_cursor.set(0);
        items_fill_count.set(c + 1);
        if (s32(c) > 16) break;
    }
    items_count.set(items_fill_count.get());
    g.eax = items_count.get();
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42FB74, sub_0042FB74);

// 0x42FD05 clear_items_page_word: reached only through data; clears a word
// nothing reads.
void sub_0042FD05() {
    LiftedFrame f = lifted_enter(0x42FD05);
    if (stack_check(f, 4)) return;
    items_page_word.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42FD05, sub_0042FD05);

// 0x42F246 items_page_detail: eax = item index (negative: nothing drawn).
void sub_0042F246() {
    LiftedFrame f = lifted_enter(0x42F246);
    if (stack_check(f, 32)) return;
    item_detail(f, 0x42F27D);
}
LIFTED_FUNCTION(0x42F246, sub_0042F246);

// 0x42FD30 equip_page_detail: the same as the items page's.
void sub_0042FD30() {
    LiftedFrame f = lifted_enter(0x42FD30);
    if (stack_check(f, 32)) return;
    item_detail(f, 0x42FD67);
}
LIFTED_FUNCTION(0x42FD30, sub_0042FD30);

// 0x42F72E items_page_draw: the current item (blinking) or the empty cell,
// the grid, the cursor's detail; advances the blink and the animation row.
void sub_0042F72E() {
    LiftedFrame f = lifted_enter(0x42F72E);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t x = sx(layout_width.get() - 230), y = sy(layout_height.get() - 50);
    if (items_current_bank.get() != 0xFFFFFFFFu && items_current_sprite.get() != 0xFFFFFFFFu) {
        if (s32(items_blink_counter.get()) % 2 == 0 &&
            sprite(f, 0x42F7A0, draw_ui_sprite, items_current_bank.get(), items_current_sprite.get(),
                   items_anim_frame.get(), x, y))
            return;
    } else if (sprite(f, 0x42F7D0, draw_ui_sprite, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK), read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE),
                      items_anim_frame.get(), x, y)) {
        return;
    }
    advance(items_blink_counter, 10);
    if (draw_grid(f, 0x42F880, items_cursor.va, ITEMS_GRID_BANK, ITEMS_GRID_SPRITE, items_anim_frame.va)) return;
    g.eax = items_cursor.get() != 0xFFFFFFFFu ? read_u32(ITEMS_GRID_NAME + 4 * items_cursor.get()) : 0xFFFFFFFFu;
    if (call_direct(f, 0x42F910, items_page_detail)) return;
    advance(items_anim_frame, 16);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42F72E, sub_0042F72E);

// 0x430494 equip_page_draw: the three equipped slots (the one just filled
// blinking), the grid, the cursor's detail; advances the counters.
void sub_00430494() {
    LiftedFrame f = lifted_enter(0x430494);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (g.esi = 0; s32(g.esi) < 3; ++g.esi) {
        const uint32_t s = g.esi;
        const uint32_t x = sx(layout_width.get() - 160) + sx(50) * s, y = sy(layout_height.get() - 50);
        const uint32_t bank = read_u32(EQUIPPED_SLOT_BANK + 4 * s);
        if (bank != 0xFFFFFFFFu) {
            if (s == equip_blink_slot.get() && s32(equip_blink_counter.get()) % 2 != 0) continue;
            if (sprite(f, 0x430510, draw_ui_sprite, bank, read_u32(EQUIPPED_SLOT_SPRITE + 4 * s), 0, x, y))
                return;
        } else if (sprite(f, 0x430540, draw_ui_sprite, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK), read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE),
                          equip_empty_frame.get(), x, y)) {
            return;
        }
    }
    equip_blink_counter.set(equip_blink_counter.get() + 1);
    if (s32(equip_blink_counter.get()) >= 10) {
        equip_blink_counter.set(0);
        equip_blink_slot.set(0xFFFFFFFFu);
    }
    if (draw_grid(f, 0x430600, equip_cursor.va, EQUIP_GRID_BANK, EQUIP_GRID_SPRITE, equip_empty_frame.va)) return;
    g.eax = equip_cursor.get() != 0xFFFFFFFFu ? read_u32(EQUIP_GRID_NAME + 4 * equip_cursor.get()) : 0xFFFFFFFFu;
    if (call_direct(f, 0x430690, equip_page_detail)) return;
    advance(equip_empty_frame, 16);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x430494, sub_00430494);
