// The player's inventory: one block of 32 named items with counts, ready
// counts, the current item and three equipped slots. Save files carry the
// block byte for byte, so its layout is fixed.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t REGS_KEPT = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint8_t GAME_EVENT_ITEM_ADDED = 0x41;
constexpr uint32_t VALUE_DEFAULT = 0x42480000u;  // 50.0f
constexpr uint8_t KIND_USABLE = 2;
constexpr uint32_t NOT_FOUND = 0xFFFFFFFFu;

uint32_t entry_va(uint32_t block, uint32_t i) { return block + INV_ENTRIES + INV_ENTRY_SIZE * i; }

// Names of more than 11 characters would run past the entry's name field.
bool name_fits(uint32_t name) {
    for (uint32_t i = 0; i <= INV_NAME_MAX; ++i)
        if (read_u8(name + i) == 0) return true;
    return false;
}

}  // namespace

// 0x42A06F inventory_init: eax = object. Links the object to the block and,
// when the block is not in use yet, clears and claims it. Keeps every
// register but eax.
void sub_0042A06F() {
    LiftedFrame f = lifted_enter(0x42A06F);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    for (g.ecx = INVENTORY_BLOCKS; g.ecx < INVENTORY_BLOCKS + INV_SIZE * INVENTORY_BLOCK_COUNT; g.ecx += INV_SIZE) {
        if (f.test(read_u32(g.ecx + INV_FLAGS), INV_IN_USE), f.cond(COND_NE)) {
            write_u32(g.esi + OBJECT_INVENTORY, g.ecx);
            continue;
        }
        g.eax = g.ecx;
        g.edx = 0;
        g.ebx = INV_SIZE;
        if (call_direct(f, 0x42A0A6, crt_memset)) return;
        write_u32(g.ecx + INV_CURRENT, NOT_FOUND);
        for (uint32_t s = 0; s < INV_EQUIPPED_COUNT; ++s) write_u32(g.ecx + INV_EQUIPPED + 4 * s, NOT_FOUND);
        for (uint32_t i = 0; i < INV_ENTRY_COUNT; ++i) write_u32(g.ecx + INV_VALUES + 4 * i, VALUE_DEFAULT);
        write_u32(g.esi + OBJECT_INVENTORY, g.ecx);
        write_u32(g.ecx + INV_FLAGS, read_u32(g.ecx + INV_FLAGS) | INV_IN_USE);
        break;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A06F, sub_0042A06F);

// 0x42A182 inventory_add_item: eax = object, edx = name. Stacks onto the
// entry of an equal name (letter case ignored) or takes the first empty one,
// after posting game event 0x41; returns eax = 1 when added, else 0 (no link,
// a full block, or a name too long for the entry). Keeps ebx, ecx, esi, edi,
// ebp.
void sub_0042A182() {
    LiftedFrame f = lifted_enter(0x42A182);
    GuestContext& g = guest();
    if (stack_check(f, 24)) return;
    guest_push_registers(REGS_KEPT);
    g.esp -= 4;  // [esp] found
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = read_u32(g.esi + OBJECT_INVENTORY);
    g.eax = 0;
    if (f.test(g.ebp, g.ebp), f.cond(COND_E)) goto out;
    write_u32(INVENTORY_BLOCKS + INV_OWNER, g.esi);
    // No queue exists before the game's UI is set up.
    if (game_event_queue.get() != 0) {
        g.eax = game_event_queue.get();
        g.edx = GAME_EVENT_ITEM_ADDED;
        g.ebx = g.edi;
        g.ecx = g.esi;
        if (call_direct(f, 0x42A1C6, post_event)) return;
    }
    g.eax = 0;
    if (!name_fits(g.edi)) goto out;
    for (g.ebx = 0; g.ebx < INV_ENTRY_COUNT; ++g.ebx)
        if (read_u8(entry_va(g.ebp, g.ebx)) == 0) break;
    if (f.cmp(g.ebx, INV_ENTRY_COUNT), f.cond(COND_E)) goto out;
    write_u32(g.esp, 0);
    for (g.ecx = 0; g.ecx < INV_ENTRY_COUNT; ++g.ecx) {
        if (read_u8(entry_va(g.ebp, g.ecx)) == 0) continue;
        g.eax = g.edi;
        g.edx = entry_va(g.ebp, g.ecx);
        if (call_direct(f, 0x42A221, crt_stricmp)) return;
        if (f.test(g.eax, g.eax), f.cond(COND_E)) {
            g.ebx = g.ecx;
            write_u32(g.esp, 1);
        }
    }
    {
        const uint32_t count = g.ebp + INV_COUNTS + 4 * g.ebx;
        write_u32(count, read_u32(g.esp) ? read_u32(count) + 1 : 1);
    }
    g.eax = entry_va(g.ebp, g.ebx);
    g.edx = g.edi;
    if (call_direct(f, 0x42A26B, crt_strcpy)) return;
    g.eax = g.edi;
    if (call_direct(f, 0x42A272, ui_sprite_index_by_name)) return;
    if (g.eax != NOT_FOUND && read_u8(ITEM_KIND_TABLE + g.eax) == KIND_USABLE)
        write_u32(g.ebp + INV_CURRENT, g.ebx);
    if (read_u8(g.ebp + INV_BLOCK_FLAGS + g.ebx) == 0) {
        const uint32_t ready = g.ebp + INV_READY + 4 * g.ebx;
        const uint32_t next = read_u32(ready) + 1;
        if (static_cast<int32_t>(next) <= static_cast<int32_t>(read_u32(g.ebp + INV_COUNTS + 4 * g.ebx)))
            write_u32(ready, next);
    }
    g.eax = 1;
out:
    g.esp += 4;
    guest_pop_registers(REGS_KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A182, sub_0042A182);

// 0x42A317 inventory_remove_item: eax = object, edx = name. Empties the first
// entry whose name equals it exactly; counts stay. Returns eax = 1 emptied,
// 0 not found or no link. Keeps ebx, ecx, esi, edi, ebp.
void sub_0042A317() {
    LiftedFrame f = lifted_enter(0x42A317);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push_registers(REGS_KEPT);
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = read_u32(g.esi + OBJECT_INVENTORY);
    g.eax = 0;
    if (f.test(g.ebp, g.ebp), f.cond(COND_NE)) {
        for (g.ecx = 0; g.ecx < INV_ENTRY_COUNT; ++g.ecx) {
            g.eax = entry_va(g.ebp, g.ecx);
            g.edx = g.edi;
            if (call_direct(f, 0x42A34D, crt_strcmp)) return;
            if (f.test(g.eax, g.eax), f.cond(COND_E)) {
                write_u8(entry_va(g.ebp, g.ecx), 0);
                g.eax = 1;
                break;
            }
            g.eax = 0;
        }
    }
    guest_pop_registers(REGS_KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A317, sub_0042A317);

// 0x42A3A3 inventory_has_item: eax = object, edx = name. An entry matches
// every name that begins with its whole stored name (letter case counts).
// Returns eax = 1 held, else 0. Keeps ebx, ecx, esi, edi, ebp.
void sub_0042A3A3() {
    LiftedFrame f = lifted_enter(0x42A3A3);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push_registers(REGS_KEPT);
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = read_u32(g.esi + OBJECT_INVENTORY);
    g.eax = 0;
    if (f.test(g.ebp, g.ebp), f.cond(COND_NE)) {
        for (g.ecx = 0; g.ecx < INV_ENTRY_COUNT; ++g.ecx) {
            if (read_u8(entry_va(g.ebp, g.ecx)) == 0) continue;
            g.eax = entry_va(g.ebp, g.ecx);
            if (call_direct(f, 0x42A3DA, crt_strlen)) return;
            g.ebx = g.eax;
            g.eax = entry_va(g.ebp, g.ecx);
            g.edx = g.edi;
            if (call_direct(f, 0x42A3E9, crt_strncmp)) return;
            if (f.test(g.eax, g.eax), f.cond(COND_E)) {
                g.eax = 1;
                break;
            }
            g.eax = 0;
        }
    }
    guest_pop_registers(REGS_KEPT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A3A3, sub_0042A3A3);

// 0x42A448 inventory_reset: empties the block, frees it (flags 0) and puts
// four network nodes back to their start words; the owner and the objects'
// links stay. Keeps every register but eax.
void sub_0042A448() {
    LiftedFrame f = lifted_enter(0x42A448);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    for (g.ecx = INVENTORY_BLOCKS; g.ecx < INVENTORY_BLOCKS + INV_SIZE * INVENTORY_BLOCK_COUNT; g.ecx += INV_SIZE) {
        write_u32(g.ecx + INV_FLAGS, 0);
        write_u32(g.ecx + INV_CURRENT, NOT_FOUND);
        for (uint32_t s = 0; s < INV_EQUIPPED_COUNT; ++s) write_u32(g.ecx + INV_EQUIPPED + 4 * s, NOT_FOUND);
        for (g.edx = 0; g.edx < INV_ENTRY_COUNT; ++g.edx) {
            write_u8(entry_va(g.ecx, g.edx), 0);
            write_u32(g.ecx + INV_VALUES + 4 * g.edx, VALUE_DEFAULT);
            write_u32(g.ecx + INV_READY + 4 * g.edx, 0);
            write_u32(g.ecx + INV_COUNTS + 4 * g.edx, 0);
            write_u8(g.ecx + INV_BLOCK_FLAGS + g.edx, 0);
        }
    }
    write_u32(NETWORK_ROOT, 0x00010200u);
    for (uint32_t i = 1; i <= 3; ++i) write_u32(NETWORK_ROOT + NET_SIZE * i, 0x00020100u);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A448, sub_0042A448);
