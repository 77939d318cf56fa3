// The title's panel: four item sprites on a two-by-two grid, the selected
// one in its selected form, and the selected item's line of text below.
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/title/title.h"

namespace {
inline constexpr uint32_t LAYOUT_LOCALS = 8, PANEL_LOCALS = 32;
inline constexpr uint32_t LOCAL_ITEM = 4;
inline constexpr uint32_t GRID_PITCH = 64, GRID_LEFT = 50, GRID_TOP = 85, TEXT_ABOVE_BOTTOM = 135, TEXT_DROP = 24;

uint32_t sprite_name(uint32_t k) {
    return k < 4 ? FRONT_PANEL_NAMES_NORMAL + 7 * k : FRONT_PANEL_NAMES_SELECTED + 5 * (k - 4);
}
uint32_t item_x(uint32_t column) {
    return column * scaled(GRID_PITCH, ui_scale_x.get()) + scaled(GRID_LEFT, ui_scale_x.get());
}
uint32_t item_y(uint32_t row) { return row * scaled(GRID_PITCH, ui_scale_y.get()) + scaled(GRID_TOP, ui_scale_y.get()); }

void leave(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x435C2B layout_front_end: looks the eight panel sprites up and places the
// grid and the text for the current scale. Preserves every register but eax.
void sub_00435C2B() {
    LiftedFrame f = lifted_enter(0x435C2B);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LAYOUT_LOCALS;
    for (write_u32(g.ebp - LOCAL_ITEM, 0); read_u32(g.ebp - LOCAL_ITEM) < 8;
         write_u32(g.ebp - LOCAL_ITEM, read_u32(g.ebp - LOCAL_ITEM) + 1)) {
        const uint32_t k = read_u32(g.ebp - LOCAL_ITEM);
        g.eax = sprite_name(k);
        g.edx = FRONT_PANEL_SPRITE_BANK + 4 * k;
        g.ebx = FRONT_PANEL_SPRITE_INDEX + 4 * k;
        if (call_direct(f, 0x435C5E, ui_sprite_lookup_by_name)) return;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        write_u32(FRONT_PANEL_ITEM_POS + 8 * i, item_x(i % 2));
        write_u32(FRONT_PANEL_ITEM_POS + 8 * i + 4, item_y(i / 2));
        write_u32(FRONT_PANEL_SELECTED_POS + 8 * i, item_x(i % 2));
        write_u32(FRONT_PANEL_SELECTED_POS + 8 * i + 4, item_y(i / 2));
    }
    for (uint32_t j = 0; j < 2; ++j) {
        write_u32(FRONT_PANEL_TEXT_POS + 8 * j, item_x(j));
        write_u32(FRONT_PANEL_TEXT_POS + 8 * j + 4, scaled(layout_height.get() - TEXT_ABOVE_BOTTOM, ui_scale_y.get()));
    }
    leave(f, g);
}
LIFTED_FUNCTION(0x435C2B, sub_00435C2B);

// 0x435EA0 draw_front_end_panel: the four items, title_item's selected, then
// its text. An item whose normal sprite was not found is not drawn; neither
// is a selected item whose selected sprite was not found. Preserves every
// register but eax.
void sub_00435EA0() {
    LiftedFrame f = lifted_enter(0x435EA0);
    GuestContext& g = guest();
    if (stack_check(f, 0x3C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PANEL_LOCALS;
    for (write_u32(g.ebp - LOCAL_ITEM, 0); read_u32(g.ebp - LOCAL_ITEM) < 4;
         write_u32(g.ebp - LOCAL_ITEM, read_u32(g.ebp - LOCAL_ITEM) + 1)) {
        const uint32_t i = read_u32(g.ebp - LOCAL_ITEM);
        if (read_u32(FRONT_PANEL_SPRITE_BANK + 4 * i) == NO_SPRITE) continue;
        const bool selected = title_item.get() == i;
        const uint32_t entry = selected ? 4 + i : i;
        const uint32_t pos = (selected ? FRONT_PANEL_SELECTED_POS : FRONT_PANEL_ITEM_POS) + 8 * i;
        if (read_u32(FRONT_PANEL_SPRITE_BANK + 4 * entry) == NO_SPRITE) continue;
        guest_push32(read_u32(pos + 4));
        g.eax = read_u32(FRONT_PANEL_SPRITE_BANK + 4 * entry);
        g.edx = read_u32(FRONT_PANEL_SPRITE_INDEX + 4 * entry);
        g.ebx = 0;
        g.ecx = read_u32(pos);
        if (call_direct(f, selected ? ReturnVa::at(0x435F0A) : ReturnVa::at(0x435F39), draw_ui_sprite)) return;
    }
    guest_push32(read_u32(TITLE_ITEM_TEXTS + 4 * title_item.get()));
    guest_push32(TITLE_ITEM_FORMAT);
    guest_push32(0);
    guest_push32(0);
    guest_push32(scaled(TEXT_DROP, ui_scale_y.get()) + read_u32(FRONT_PANEL_TEXT_POS + 4));
    guest_push32(read_u32(FRONT_PANEL_TEXT_POS));
    if (call_direct(f, 0x435F9F, print_text)) return;
    g.esp += 24;
    leave(f, g);
}
LIFTED_FUNCTION(0x435EA0, sub_00435EA0);
