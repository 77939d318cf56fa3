// The game events of a frame of play: spoken lines, picked-up items, the
// near indicator and the use of an equipped slot; and the equipped slots'
// hand-over to their owner's attack slots. The drain's entry, its loop test
// and its body are rows of their own, chained through the fragment
// trampoline.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/frontend/hud/hud.h"
#include "game/system/system_globals.h"
#include "game/world/effects/effects.h"
#include "game/world/hits/hits.h"
#include "game/world/location/location.h"

namespace {

inline constexpr uint32_t NONE = 0xFFFFFFFFu;
inline constexpr uint32_t LAST_EVENT_INDEX = 5;
inline constexpr uint32_t FIRST_PICKUP_PERIOD = 6, NEAR_PERIOD = 2, SLOT_FADE_STEPS = 15;
inline constexpr uint8_t ITEM_KIND_EQUIPMENT = 1;
inline constexpr uint32_t SNAPSHOT_COUNT = 8;
inline constexpr uint32_t INVENTORY = INVENTORY_BLOCKS;

// The handlers the dispatch table names.
enum EventBody : uint32_t {
    ON_SPEECH = 0x435BBD,
    ON_ITEM_PICKED = 0x4359BA,
    ON_OBJECT_NEAR = 0x43590C,
    ON_NOTHING_NEAR = 0x435991,
    ON_USE_SLOT = 0x435B56,
    ON_END_SLOT_USE = 0x435B8C,
};

// Equipped slot n's attack slot of the owner: parameter, then type.
inline constexpr uint32_t ATTACK_PARAMETER[EQUIPPED_SLOT_COUNT] = {OBJ_ATTACK_1_PARAMETER, OBJ_ATTACK_2_PARAMETER,
                                                                   OBJ_ATTACK_3_PARAMETER};
inline constexpr uint32_t ATTACK_TYPE[EQUIPPED_SLOT_COUNT] = {OBJ_ATTACK_1_TYPE, OBJ_ATTACK_2_TYPE, OBJ_ATTACK_3_TYPE};

inline constexpr uint32_t DRAIN_SAVED = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

void drain_return(LiftedFrame& f) {
    guest_pop_registers(DRAIN_SAVED);
    lifted_return(f);
}

void copy_pair(uint32_t to, uint32_t from) {
    write_u32(to, read_u32(from));
    write_u32(to + 4, read_u32(from + 4));
}
void clear_pair(uint32_t to) {
    write_u32(to, NONE);
    write_u32(to + 4, NONE);
}

// Event 0x41, esi = the item's name: the pick-up display starts; an item of
// kind 1 gets the first empty slot unless its picture is in one already.
bool item_picked(LiftedFrame& f, GuestContext& g) {
    g.eax = g.esi;
    g.edx = EVENT_ITEM_PICTURE;
    g.ebx = EVENT_ITEM_PICTURE + 4;
    if (call_direct(f, 0x4359CE, ui_sprite_lookup_by_name)) return true;
    event_item_index.set(g.eax);
    panel_item_added.set(1);
    panel_pickup_active.set(1);
    panel_marker_on.set(0);
    panel_item_period.set(give_items_debug.get() != 0 ? 0 : FIRST_PICKUP_PERIOD);
    panel_pickup_fade.set(0);
    copy_pair(PANEL_SHOWN_ITEM, EVENT_ITEM_PICTURE);
    const uint32_t index = event_item_index.get();
    if (index == NONE || read_u8(ITEM_KIND_TABLE + index) != ITEM_KIND_EQUIPMENT) return false;
    int32_t target = -1;
    for (uint32_t i = 0; i < EQUIPPED_SLOT_COUNT; ++i) {
        const uint32_t bank = read_u32(EQUIPPED_SLOT_BANK + 4 * i);
        if (bank == NONE && target == -1) target = static_cast<int32_t>(i);
        if (bank == read_u32(EVENT_ITEM_PICTURE) && read_u32(EQUIPPED_SLOT_SPRITE + 4 * i) == read_u32(EVENT_ITEM_PICTURE + 4))
            target = -2;
    }
    clear_pair(PANEL_PENDING_SPRITE);
    panel_target_slot.set(NONE);
    if (target < 0) {
        panel_slot_fade.set(0);
        return false;
    }
    panel_target_slot.set(static_cast<uint32_t>(target));
    copy_pair(PANEL_PENDING_SPRITE, EVENT_ITEM_PICTURE);
    for (g.edi = 0; g.edi < INV_ENTRY_COUNT; ++g.edi) {
        g.eax = g.esi;
        g.edx = INVENTORY + INV_ENTRIES + INV_ENTRY_SIZE * g.edi;
        if (call_direct(f, 0x435AE6, crt_stricmp)) return true;
        if (g.eax == 0) write_u32(INVENTORY + INV_EQUIPPED + 4 * panel_target_slot.get(), g.edi);
    }
    g.eax = panel_target_slot.get();
    if (call_direct(f, 0x435B2F, refresh_equipped_slot)) return true;
    panel_slot_fade.set(SLOT_FADE_STEPS);
    return false;
}

// Event 0x42: the near indicator, and whether the next location has a place
// snapshot.
bool object_near(LiftedFrame& f, GuestContext& g) {
    if (panel_pickup_active.get() != 0) return false;
    panel_marker_on.set(1);
    panel_item_period.set(NEAR_PERIOD);
    if (next_project.get() == 0) {  // no location to compare with
        panel_location_known.set(0);
        return false;
    }
    for (g.edi = 0; g.edi < SNAPSHOT_COUNT; ++g.edi) {
        g.eax = PLACE_SNAPSHOTS + SNAPSHOT_SIZE * g.edi + SNAPSHOT_NAME;
        g.edx = next_project.get();
        if (call_direct(f, 0x435955, crt_strcmp)) return true;
        if (g.eax == 0) {
            panel_location_known.set(1);
            break;
        }
        panel_location_known.set(0);
    }
    return false;
}

}  // namespace

// 0x435896 handle_game_events: takes every queued game event, also those
// posted meanwhile. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00435896() {
    LiftedFrame f = lifted_enter(0x435896);
    if (stack_check(f, 20)) return;
    guest_push_registers(DRAIN_SAVED);
    jump_fragment(f, 0x4358B5);
}
LIFTED_FUNCTION(0x435896, sub_00435896);

// 0x4358B5 game_event_loop_test: the next event, or the return when the
// queue is empty (a queue of 0 is empty).
void sub_004358B5() {
    LiftedFrame f = lifted_enter_fragment(0x4358B5);
    const uint32_t queue = game_event_queue.get();
    if (queue != 0 && read_u32(queue + QUEUE_COUNT) != 0) {
        jump_fragment(f, 0x4358DF);
        return;
    }
    drain_return(f);
}
LIFTED_FUNCTION(0x4358B5, sub_004358B5);

// 0x4358DF handle_game_event: the event at the read position through the
// table at 0x4358C7; a code outside 0x40..0x45 is fatal. Then the event is
// removed and the loop test runs again.
void sub_004358DF() {
    LiftedFrame f = lifted_enter_fragment(0x4358DF);
    GuestContext& g = guest();
    const uint32_t entry = read_u32(game_event_queue.get() + QUEUE_READ);
    const uint8_t index = static_cast<uint8_t>(read_u8(entry + ENTRY_CODE) - GAME_EVENT_SPEECH);
    f.cmp8(index, LAST_EVENT_INDEX);
    if (f.cond(COND_A)) {
        guest_push32(1);
        guest_push32(FATAL_EXIT_CODE);
        guest_push32(GAME_EVENT_ERROR_TEXT);
        if (call_direct(f, 0x4358FE, fatal_error_box)) return;
        g.esp += 12;
        drain_return(f);
        return;
    }
    const uint32_t jump_target = read_u32(GAME_EVENT_TABLE + 4 * index);
    g.esi = read_u32(entry + ENTRY_A);
    switch (jump_target) {
    case ON_SPEECH:
        g.eax = g.esi;
        if (call_direct(f, 0x435BC5, select_speech_entry)) return;
        if (g.eax != 0 && call_direct(f, 0x435BD1, draw_caption)) return;
        break;
    case ON_ITEM_PICKED:
        if (item_picked(f, g)) return;
        break;
    case ON_OBJECT_NEAR:
        if (object_near(f, g)) return;
        break;
    case ON_NOTHING_NEAR:
        if (panel_pickup_active.get() == 0) {
            panel_marker_on.set(0);
            panel_location_known.set(0);
        }
        break;
    case ON_USE_SLOT:
        if (panel_pulse_event_slot.get() != NONE || g.esi >= EQUIPPED_SLOT_COUNT) break;
        panel_pulse_slot.set(g.esi);
        panel_pulse_step.set(1);
        g.eax = g.esi;
        if (call_direct(f, 0x435B76, refresh_equipped_slot)) return;
        panel_pulse_event_slot.set(g.esi);
        break;
    case ON_END_SLOT_USE: {
        const uint32_t slot = panel_pulse_event_slot.get();
        if (slot == NONE) break;
        if (slot < EQUIPPED_SLOT_COUNT) write_u32(SLOT_PULSE_LEVEL + 4 * slot, 0);
        panel_pulse_slot.set(NONE);
        panel_pulse_event_slot.set(NONE);
        break;
    }
    default:
        guest_pop_registers(DRAIN_SAVED);
        tail_jump(f, jump_target);
        return;
    }
    queue_take_entry(game_event_queue.get());
    jump_fragment(f, 0x4358B5);
}
LIFTED_FUNCTION(0x4358DF, sub_004358DF);

// 0x435798 refresh_equipped_slot: eax = equipped slot 0..2; the owner's
// attack slot for it (slot 0 -> +0xE0, 1 -> +0xD8, 2 -> +0xE8) gets the
// held entry's ready count and the item's attack type (0 for a name the UI
// table lacks). Nothing for another slot, no entry or an entry outside
// 0..31. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00435798() {
    LiftedFrame f = lifted_enter(0x435798);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;  // slot
    if (g.esi < EQUIPPED_SLOT_COUNT) {
        g.edi = read_u32(INVENTORY + INV_EQUIPPED + 4 * g.esi);  // entry
        if (g.edi < INV_ENTRY_COUNT) {
            g.eax = INVENTORY + INV_ENTRIES + INV_ENTRY_SIZE * g.edi;
            if (call_direct(f, 0x4357E2, ui_sprite_index_by_name)) return;
            const uint32_t owner = read_u32(INVENTORY + INV_OWNER);
            const uint32_t type = g.eax < UI_SPRITE_COUNT ? read_u32(ITEM_ATTACK_TYPE_TABLE + 4 * g.eax) : 0;
            if (owner != 0) {
                write_u32(owner + ATTACK_PARAMETER[g.esi], read_u32(INVENTORY + INV_READY + 4 * g.edi));
                write_u32(owner + ATTACK_TYPE[g.esi], type);
            }
        }
    }
    guest_pop_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x435798, sub_00435798);
