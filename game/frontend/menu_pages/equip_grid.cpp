// The equipment page's grid, built from the inventory's kind-1 items each
// time the menu opens.
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/menu_pages/menu_pages.h"

namespace {
int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace

// 0x4308F2 prepare_equip_page: cell i shows the empty picture before entry i
// is looked up, filled cells follow in inventory order (the loop stops after
// the 18th), and the selection only moves from none to cell 0; eax = the
// count. Keeps every other register. The lookup's return address is not
// given; 0x430955 is chosen inside the loop.
void sub_004308F2() {
    LiftedFrame f = lifted_enter(0x4308F2);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    equip_lookup_sprite.set(0xFFFFFFFFu);
    equip_lookup_bank.set(0xFFFFFFFFu);
    equip_fill_count.set(0);
    equip_blink_counter.set(0);
    equip_blink_slot.set(0xFFFFFFFFu);
    for (g.esi = 0; s32(g.esi) < 32; ++g.esi) {
        write_u32(EQUIP_GRID_BANK + 4 * g.esi, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK));
        write_u32(EQUIP_GRID_SPRITE + 4 * g.esi, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE));
        g.eax = INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * g.esi;
        g.edx = equip_lookup_bank.va;
        g.ebx = equip_lookup_sprite.va;
        if (call_direct(f, 0x430955, ui_sprite_lookup_by_name)) return;
        const uint32_t r = g.eax;
        if (r == 0xFFFFFFFFu || read_u8(ITEM_KIND_TABLE + r) != ITEM_KIND_EQUIP) continue;
        const uint32_t n = equip_fill_count.get();
        write_u32(EQUIP_GRID_NAME + 4 * n, r);
        write_u32(EQUIP_GRID_ENTRY + 4 * n, g.esi);
        write_u32(EQUIP_GRID_BANK + 4 * n, equip_lookup_bank.get());
        write_u32(EQUIP_GRID_SPRITE + 4 * n, equip_lookup_sprite.get());
        if (equip_cursor.get() == 0xFFFFFFFFu) equip_cursor.set(0);
        equip_fill_count.set(n + 1);
        if (s32(n) > 16) break;
    }
    equip_count.set(equip_fill_count.get());
    g.eax = equip_count.get();
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4308F2, sub_004308F2);
