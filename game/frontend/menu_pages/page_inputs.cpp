// The items and equipment pages' input: the cursor's moves over the grid
// with their wraps, Space on the items page, keys 1..3 on the equipment
// page. Both run in one frame of ebp-addressed locals that their fragments
// share; the moves are one helper driven by each page's record.
#include "game/frontend/menu_pages/menu_pages.h"
#include "game/frontend/hud/hud.h"
#include "game/frontend/menu/menu.h"
#include "game/frontend/hud/hud.h"
#include "game/sound/sound.h"

namespace {
int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
bool pressed(uint32_t control) { return (read_u8(control) & 5) == 5; }

struct PageInput {
    GuestGlobal<uint32_t> cursor, count;
    uint32_t locals;
    uint32_t up_sound, down_sound, left_sound, left_index, right_sound, right_index;  // ebp offsets
    uint32_t up_site, down_site, left_site, right_site;
    uint32_t left_table, right_table;
    uint32_t left_labels[4], right_labels[4];
    uint32_t left_wrap_fragment, right_wrap_fragment;
};

constexpr PageInput ITEMS{items_cursor, items_count, 0x74, 0x1C, 0x30, 0x44, 0x48, 0x5C, 0x60,
                          0x42F3D6, 0x42F41A, 0x42F458, 0x42F56F, 0x42F4AB, 0x42F5AF,
                          {0x42F4EA, 0x42F4F5, 0x42F516, 0x42F538}, {0x42F5EE, 0x42F611, 0x42F63E, 0x42F66B},
                          0x42F4BB, 0x42F5BF};
constexpr PageInput EQUIP{equip_cursor, equip_count, 0xA0, 0x20, 0x34, 0x48, 0x4C, 0x60, 0x64,
                          0x42FEC4, 0x42FF08, 0x42FF46, 0x430061, 0x42FF9D, 0x4300A1,
                          {0x42FFDC, 0x42FFE7, 0x430008, 0x43002A}, {0x4300E0, 0x430103, 0x430130, 0x43015D},
                          0, 0x4300B1};

constexpr uint32_t ITEMS_SPACE_SOUND = 0x74, EQUIP_SLOT_SOUND[3] = {0x78, 0x8C, 0xA0};
constexpr uint32_t EQUIP_SLOT_WORD = 0x08, EQUIP_LOOKUP_WORD = 0x04;
constexpr uint32_t ITEMS_SPACE_INDEX = 0x04;

// A descriptor in the frame, filled right before its call: kind, number, flags.
[[nodiscard]] bool sound(LiftedFrame& f, ReturnVa site, uint32_t offset, uint32_t number) {
    GuestContext& g = guest();
    const uint32_t d = g.ebp - offset;
    write_u8(d + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(d + SOUND_NUMBER, number);
    write_u8(d + SOUND_FLAGS, 0x20);
    g.eax = d;
    return call_direct(f, site, play_sound);
}

void open_frame(const PageInput& p) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= p.locals;
}
void close_frame(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
// A table target that is none of the labels: our frame off, then there.
void leave_to(LiftedFrame& f, uint32_t target) {
    GuestContext& g = guest();
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    tail_jump(f, target);
}

enum class Next { UNWOUND, ON, WRAP };

// Up, Down and the Left step's head: ON goes on with the Right step, WRAP
// takes the Left wrap.
Next up_down_left(LiftedFrame& f, const PageInput& p) {
    const int32_t cursor = s32(p.cursor.get());
    if (pressed(CONTROL_UP) && cursor - 1 >= 0) {
        p.cursor.set(p.cursor.get() - 1);
        menu_text_fade.set(20);
        if (sound(f, ReturnVa::at(p.up_site), p.up_sound, 10)) return Next::UNWOUND;
    }
    if (pressed(CONTROL_DOWN) && s32(p.cursor.get()) + 1 < s32(p.count.get())) {
        p.cursor.set(p.cursor.get() + 1);
        menu_text_fade.set(20);
        if (sound(f, ReturnVa::at(p.down_site), p.down_sound, 10)) return Next::UNWOUND;
    }
    if (pressed(CONTROL_LEFT)) {
        if (sound(f, ReturnVa::at(p.left_site), p.left_sound, 9)) return Next::UNWOUND;
        if (p.cursor.get() != 0) {
            menu_text_fade.set(20);
            if (s32(p.cursor.get()) / 4 == 0) return Next::WRAP;
            p.cursor.set(p.cursor.get() - 4);
        }
    }
    return Next::ON;
}

// The Left wrap: to the cell before in reading order, through the table by
// count / 4; with 16 cells or more the cursor stays. False when the frame
// is gone.
bool left_wrap(LiftedFrame& f, const PageInput& p) {
    GuestContext& g = guest();
    write_u32(g.ebp - p.left_index, static_cast<uint32_t>(s32(p.count.get()) / 4));
    f.cmp(read_u32(g.ebp - p.left_index), 3);
    if (f.cond(COND_A)) return true;
    const uint32_t jump_target = read_u32(p.left_table + 4 * read_u32(g.ebp - p.left_index));
    uint32_t k = 0;
    while (k < 4 && p.left_labels[k] != jump_target) ++k;
    if (k == 4) {
        leave_to(f, jump_target);
        return false;
    }
    const int32_t cursor = s32(p.cursor.get()), count = s32(p.count.get());
    const int32_t far = 4 * static_cast<int32_t>(k) - 1;  // the last column's cell of the row above
    if (k == 0) p.cursor.set(p.cursor.get() - 1);
    else p.cursor.set(static_cast<uint32_t>(cursor + far < count ? cursor + far : cursor + far - 4));
    return true;
}

// The Right step's head: WRAP takes the Right wrap.
Next right_step(LiftedFrame& f, const PageInput& p) {
    if (!pressed(CONTROL_RIGHT)) return Next::ON;
    if (sound(f, ReturnVa::at(p.right_site), p.right_sound, 9)) return Next::UNWOUND;
    if (s32(p.cursor.get()) + 4 < s32(p.count.get())) {
        menu_text_fade.set(20);
        p.cursor.set(p.cursor.get() + 4);
        return Next::ON;
    }
    return Next::WRAP;
}

// The Right wrap: to the next row's first cell, through the table by the
// cursor's column. False when the frame is gone.
bool right_wrap(LiftedFrame& f, const PageInput& p) {
    GuestContext& g = guest();
    write_u32(g.ebp - p.right_index, static_cast<uint32_t>(s32(p.cursor.get()) / 4));
    f.cmp(read_u32(g.ebp - p.right_index), 3);
    if (f.cond(COND_A)) return true;
    const uint32_t jump_target = read_u32(p.right_table + 4 * read_u32(g.ebp - p.right_index));
    uint32_t k = 0;
    while (k < 4 && p.right_labels[k] != jump_target) ++k;
    if (k == 4) {
        leave_to(f, jump_target);
        return false;
    }
    const int32_t cursor = s32(p.cursor.get());
    if (k == 0) {
        if (cursor + 1 >= s32(p.count.get())) return true;
        p.cursor.set(p.cursor.get() + 1);
    } else {
        if (cursor % 4 >= 3) return true;
        p.cursor.set(static_cast<uint32_t>(cursor - (4 * static_cast<int32_t>(k) - 1)));
    }
    menu_text_fade.set(20);
    return true;
}

// Space: the cell's entry becomes the inventory's current one and its
// picture the page's. A cell the last build left unfilled names no entry
// (0): nothing is looked up and the current picture stays.
void items_space_and_leave(LiftedFrame& f) {
    GuestContext& g = guest();
    if (pressed(CONTROL_SPACE)) {
        if (sound(f, 0x42F6B0, ITEMS_SPACE_SOUND, 11)) return;
        items_blink_counter.set(1);
        const uint32_t cell_entry = read_u32(ITEMS_GRID_ENTRY + 4 * items_cursor.get());
        for (write_u32(g.ebp - ITEMS_SPACE_INDEX, 0); s32(read_u32(g.ebp - ITEMS_SPACE_INDEX)) < 32;
             write_u32(g.ebp - ITEMS_SPACE_INDEX, read_u32(g.ebp - ITEMS_SPACE_INDEX) + 1)) {
            const uint32_t i = read_u32(g.ebp - ITEMS_SPACE_INDEX);
            if (INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * i == cell_entry) write_u32(INVENTORY_CURRENT_VA, i);
        }
        if (cell_entry != 0) {
            g.eax = cell_entry;
            g.edx = items_current_bank.va;
            g.ebx = items_current_sprite.va;
            if (call_direct(f, 0x42F70E, ui_sprite_lookup_by_name)) return;
        }
    }
    close_frame(f);
}

// Keys 1..3: the cursor's entry into equipped slot 0..2, its picture, the
// owner's attack slot, the panel's pending picture while its pick-up fills
// that slot, a sound and the slot's blink. A name no item has gives effect
// type 0 (the table has no entry before its first).
void equip_slots_and_leave(LiftedFrame& f) {
    GuestContext& g = guest();
    for (uint32_t n = 0; n < 3; ++n) {
        if (!pressed(CONTROL_KEY1 + 4 * n)) continue;
        const uint32_t site = 0x430188 + 0xC8 * n;
        write_u32(g.ebp - EQUIP_SLOT_WORD, n);
        const uint32_t e = read_u32(EQUIP_GRID_ENTRY + 4 * equip_cursor.get());
        write_u32(INVENTORY_EQUIPPED_VA + 4 * n, e);
        g.eax = INVENTORY_ENTRY_VA + INV_ENTRY_SIZE * e;
        g.edx = EQUIPPED_SLOT_BANK + 4 * n;
        g.ebx = EQUIPPED_SLOT_SPRITE + 4 * n;
        if (call_direct(f, ReturnVa::at(site + 0x3A), ui_sprite_lookup_by_name)) return;
        write_u32(g.ebp - EQUIP_LOOKUP_WORD, g.eax);
        n = read_u32(g.ebp - EQUIP_SLOT_WORD);
        const uint32_t slot_entry = read_u32(INVENTORY_EQUIPPED_VA + 4 * n);
        write_u32(read_u32(INVENTORY_BLOCKS + INV_OWNER) + OWNER_ATTACK_SLOT[n],
                  read_u32(INVENTORY_BLOCKS + INV_READY + 4 * slot_entry));
        const uint32_t r = read_u32(g.ebp - EQUIP_LOOKUP_WORD);
        write_u32(read_u32(INVENTORY_BLOCKS + INV_OWNER) + OWNER_ATTACK_SLOT[n] + 4,
                  r == 0xFFFFFFFFu ? 0u : read_u32(ITEM_EFFECT_TABLE + 4 * r));
        g.eax = n;
        if (call_direct(f, ReturnVa::at(site + 0x70), panel_item_is)) return;
        n = read_u32(g.ebp - EQUIP_SLOT_WORD);
        if (g.eax != 0) {
            g.eax = n;
            g.edx = read_u32(EQUIPPED_SLOT_BANK + 4 * n);
            g.ebx = read_u32(EQUIPPED_SLOT_SPRITE + 4 * n);
            if (call_direct(f, ReturnVa::at(site + 0x8A), panel_select_item)) return;
            n = read_u32(g.ebp - EQUIP_SLOT_WORD);
        }
        if (sound(f, ReturnVa::at(site + 0xA8), EQUIP_SLOT_SOUND[n], 10)) return;
        n = read_u32(g.ebp - EQUIP_SLOT_WORD);
        equip_blink_slot.set(n);
        equip_blink_counter.set(1);
    }
    close_frame(f);
}
}  // namespace

// 0x42F38B items_page_input: the cursor's moves, Space makes the item under
// it current. No cursor (-1): nothing. Keeps every register but eax.
void sub_0042F38B() {
    LiftedFrame f = lifted_enter(0x42F38B);
    if (stack_check(f, 0x74 + 24)) return;
    open_frame(ITEMS);
    if (ITEMS.cursor.get() == 0xFFFFFFFFu) {
        close_frame(f);
        return;
    }
    switch (up_down_left(f, ITEMS)) {
    case Next::UNWOUND: return;
    case Next::WRAP: jump_fragment(f, 0x42F4BB); return;
    case Next::ON: break;
    }
    switch (right_step(f, ITEMS)) {
    case Next::UNWOUND: return;
    case Next::WRAP: jump_fragment(f, 0x42F5BF); return;
    case Next::ON: break;
    }
    items_space_and_leave(f);
}
LIFTED_FUNCTION(0x42F38B, sub_0042F38B);

// 0x42F4BB: the Left wrap, then the Right step, Space and the return.
void sub_0042F4BB() {
    LiftedFrame f = lifted_enter_fragment(0x42F4BB);
    if (!left_wrap(f, ITEMS)) return;
    switch (right_step(f, ITEMS)) {
    case Next::UNWOUND: return;
    case Next::WRAP: jump_fragment(f, 0x42F5BF); return;
    case Next::ON: break;
    }
    items_space_and_leave(f);
}
LIFTED_FUNCTION(0x42F4BB, sub_0042F4BB);

// 0x42F5BF: the Right wrap, then Space and the return.
void sub_0042F5BF() {
    LiftedFrame f = lifted_enter_fragment(0x42F5BF);
    if (!right_wrap(f, ITEMS)) return;
    items_space_and_leave(f);
}
LIFTED_FUNCTION(0x42F5BF, sub_0042F5BF);

// 0x42FE75 equip_page_input: the cursor's moves, keys 1..3 equip the item
// under it. No cursor (-1): nothing. Keeps every register but eax.
void sub_0042FE75() {
    LiftedFrame f = lifted_enter(0x42FE75);
    GuestContext& g = guest();
    if (stack_check(f, 0xA0 + 24)) return;
    open_frame(EQUIP);
    write_u32(g.ebp - EQUIP_SLOT_WORD, 0);
    if (EQUIP.cursor.get() == 0xFFFFFFFFu) {
        close_frame(f);
        return;
    }
    switch (up_down_left(f, EQUIP)) {
    case Next::UNWOUND: return;
    case Next::WRAP:
        if (!left_wrap(f, EQUIP)) return;
        break;
    case Next::ON: break;
    }
    switch (right_step(f, EQUIP)) {
    case Next::UNWOUND: return;
    case Next::WRAP: jump_fragment(f, 0x4300B1); return;
    case Next::ON: break;
    }
    equip_slots_and_leave(f);
}
LIFTED_FUNCTION(0x42FE75, sub_0042FE75);

// 0x4300B1: the Right wrap, then the slot keys and the return.
void sub_004300B1() {
    LiftedFrame f = lifted_enter_fragment(0x4300B1);
    if (!right_wrap(f, EQUIP)) return;
    equip_slots_and_leave(f);
}
LIFTED_FUNCTION(0x4300B1, sub_004300B1);
