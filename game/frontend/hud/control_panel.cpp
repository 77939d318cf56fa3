// The control panel, once per in-game frame: the game events and the layout
// first, then (mode not 0) the fire image, the ten control buttons while
// control frames are recorded or played back, the status step, the item and
// the equipped slots, the gauges, the marks and the timers.

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {
// The routine's frame, below ebp.
inline constexpr uint32_t L_MODE = 4;
inline constexpr uint32_t L_SLOT = 8;
inline constexpr uint32_t PANEL_LOCALS = 8;

inline constexpr uint8_t BUTTON_LIT = CONTROL_HELD | 0x04;  // held, or changed in this frame
inline constexpr uint32_t GAUGE_OBJECT_FLAG = 0x20;         // PlayerObject's byte +0xAC
inline constexpr uint32_t OBJECT_SECOND_GAUGE = 0x40, OBJECT_MARKER_VALUE = 0x50, OBJECT_FLAGS = 0xAC;
inline constexpr uint32_t MOTION_MODE_UP = 2;
inline constexpr uint32_t TWO_PATTERN = 0x40000000;  // 2.0f
inline constexpr uint32_t COUNT_FONT = 1;
inline constexpr uint32_t EMPTY_SLOT_LEVEL = 2;

// The player's inventory block, at its fixed place.
inline constexpr uint32_t PLAYER_EQUIPPED = INVENTORY_BLOCKS + INV_EQUIPPED;
inline constexpr uint32_t PLAYER_READY = INVENTORY_BLOCKS + INV_READY;
inline constexpr uint32_t PLAYER_BLOCK_FLAGS = INVENTORY_BLOCKS + INV_BLOCK_FLAGS;

struct Button {
    uint32_t control, pair, kx, ky;
    ReturnVa lit, dim;  // after draw_ui_sprite_mode0, draw_ui_sprite_mode0_alt
};
inline constexpr Button BUTTONS[10] = {
    {CONTROL_UP, 0, 58, 105, ReturnVa::at(0x43460A), ReturnVa::at(0x43461B)},
    {CONTROL_DOWN, 1, 58, 76, ReturnVa::at(0x43465A), ReturnVa::at(0x43466B)},
    {CONTROL_LEFT, 2, 88, 76, ReturnVa::at(0x4346AA), ReturnVa::at(0x4346BB)},
    {CONTROL_RIGHT, 3, 29, 76, ReturnVa::at(0x4346FA), ReturnVa::at(0x43470B)},
    {CONTROL_KEY1, 4, 203, 105, ReturnVa::at(0x43474A), ReturnVa::at(0x43475B)},
    {CONTROL_KEY2, 5, 174, 105, ReturnVa::at(0x43479A), ReturnVa::at(0x4347AB)},
    {CONTROL_KEY3, 6, 145, 105, ReturnVa::at(0x4347EA), ReturnVa::at(0x4347FB)},
    {CONTROL_ESCAPE, 7, 261, 105, ReturnVa::at(0x43483A), ReturnVa::at(0x43484B)},
    {CONTROL_ALT, 9, 203, 76, ReturnVa::at(0x43488A), ReturnVa::at(0x43489B)},
    {CONTROL_CTRL, 10, 174, 76, ReturnVa::at(0x4348DA), ReturnVa::at(0x4348EB)},
};

// The guest's signed division, truncating toward zero.
uint32_t quotient(uint32_t n, uint32_t d) {
    return divide_i64_by_i32(static_cast<int32_t>(n) < 0 ? 0xFFFFFFFFu : 0, n, d).quotient;
}
uint32_t scaled_x(uint32_t units) { return quotient(units, ui_scale_x.get()); }
uint32_t scaled_y(uint32_t units) { return quotient(units, ui_scale_y.get()); }
uint32_t from_right(uint32_t k) { return scaled_x(layout_width.get() - k); }
uint32_t from_bottom(uint32_t k) { return scaled_y(layout_height.get() - k); }

bool is_none(uint32_t v) { return v == UI_PAIR_NONE; }

// One UI sprite call: eax bank, edx sprite, ebx frame, ecx x, y on the stack
// (and the level below it for mode 8); the callee removes them.
[[nodiscard]] bool draw_pair(LiftedFrame& f, GuestContext& g, LiftedFn routine, ReturnVa ra, uint32_t bank,
                             uint32_t sprite, uint32_t frame, uint32_t x, uint32_t y) {
    guest_push32(y);
    g.ecx = x;
    g.ebx = frame;
    g.edx = sprite;
    g.eax = bank;
    return call_direct(f, ra, routine);
}
[[nodiscard]] bool draw_pair_at(LiftedFrame& f, GuestContext& g, ReturnVa ra, uint32_t bank, uint32_t sprite,
                                uint32_t frame, uint32_t x, uint32_t y, uint32_t level) {
    guest_push32(level);
    return draw_pair(f, g, draw_ui_sprite_mode8, ra, bank, sprite, frame, x, y);
}
// A pair at a fixed place: skipped when it has no sprite (bank -1).
[[nodiscard]] bool draw_named(LiftedFrame& f, GuestContext& g, ReturnVa ra, uint32_t pair, uint32_t x, uint32_t y) {
    const uint32_t bank = read_u32(pair + UI_PAIR_BANK);
    if (is_none(bank)) return false;
    return draw_pair(f, g, draw_ui_sprite, ra, bank, read_u32(pair + UI_PAIR_SPRITE), 0, x, y);
}

[[nodiscard]] bool draw_buttons(LiftedFrame& f, GuestContext& g) {
    for (const Button& b : BUTTONS) {
        const bool lit = (read_u8(b.control) & BUTTON_LIT) != 0;
        const uint32_t pair = PANEL_BUTTON_SPRITES + UI_PAIR_SIZE * b.pair;
        const uint32_t bank = read_u32(pair + UI_PAIR_BANK);
        if (is_none(bank)) continue;  // no sprite: the bank would index before the bank table
        const uint32_t y = from_bottom(b.ky), x = from_right(b.kx);
        if (draw_pair(f, g, lit ? draw_ui_sprite_mode0 : draw_ui_sprite_mode0_alt, lit ? b.lit : b.dim, bank,
                      read_u32(pair + UI_PAIR_SPRITE), 0, x, y))
            return true;
    }
    return false;
}

// The recording indicators, the pulse of a used slot and the slow ticks.
[[nodiscard]] bool status_step(LiftedFrame& f, GuestContext& g) {
    if (control_recording_mode.get() == 1 && panel_record_blink.get() != 0) {
        if (draw_named(f, g, 0x43492A, PANEL_PLAYBACK_SPRITE, from_right(75), scaled_y(10))) return true;
    }
    if (control_recording_mode.get() == 0 && recording_indicator.get() != 0 && panel_record_blink.get() != 0) {
        if (draw_named(f, g, 0x43496E, PANEL_RECORDING_SPRITE, from_right(75), scaled_y(10))) return true;
    }
    // Only a slot 0..2 pulses; any other value counts as none.
    const uint32_t n = panel_pulse_slot.get();
    if (n < EQUIPPED_SLOTS) {
        const uint32_t level_va = SLOT_PULSE_LEVEL + 4 * n;
        const uint32_t level = read_u32(level_va) + panel_pulse_step.get();
        write_u32(level_va, level);
        if (static_cast<int32_t>(level) > 4) panel_pulse_step.set(0xFFFFFFFFu);
        if (static_cast<int32_t>(read_u32(level_va)) < 0) {
            write_u32(level_va, 0);
            panel_pulse_step.set(1);
        }
    }
    if (slow_tick.get() != 0) {
        panel_item_ticks.set(panel_item_ticks.get() + 1);
        panel_record_ticks.set(panel_record_ticks.get() + 1);
    }
    return false;
}

uint32_t slot_x(uint32_t slot) { return from_right(160) + scaled_x(50) * slot; }
uint32_t slot_y() { return from_bottom(50); }

// One equipped slot, its number in the frame's slot local.
[[nodiscard]] bool draw_slot(LiftedFrame& f, GuestContext& g) {
    const uint32_t slot = read_u32(g.ebp - L_SLOT);
    const uint32_t bank = read_u32(EQUIPPED_SLOT_BANK + 4 * slot);
    if (is_none(bank)) {
        return draw_pair_at(f, g, 0x434AD4, read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_BANK),
                            read_u32(EMPTY_SLOT_SPRITE + UI_PAIR_SPRITE), panel_frame_cycle.get(), slot_x(slot),
                            slot_y(), EMPTY_SLOT_LEVEL);
    }
    const uint32_t sprite = read_u32(EQUIPPED_SLOT_SPRITE + 4 * slot);
    if (panel_slot_fade.get() != 0 && bank == read_u32(PANEL_SHOWN_ITEM + UI_PAIR_BANK) &&
        sprite == read_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE)) {
        if (draw_pair_at(f, g, 0x434B3D, bank, sprite, 0, slot_x(slot), slot_y(), panel_slot_fade.get())) return true;
    } else {
        const uint32_t pulse = read_u32(SLOT_PULSE_LEVEL + 4 * slot);
        if (pulse != 0) {
            if (draw_pair_at(f, g, 0x434B9B, bank, sprite, 0, slot_x(slot), slot_y(), pulse)) return true;
        } else {
            if (draw_pair(f, g, draw_ui_sprite, 0x434BC6, bank, sprite, 0, slot_x(slot), slot_y())) return true;
        }
        // An entry outside 0..31 (a slot filled by an item the inventory
        // could not take, or a damaged save) has no count to show.
        const uint32_t s = read_u32(g.ebp - L_SLOT);
        const uint32_t entry = read_u32(PLAYER_EQUIPPED + 4 * s);
        if (entry < INV_ENTRY_COUNT) {
            guest_push32(read_u32(PLAYER_READY + 4 * entry));
            guest_push32(SLOT_COUNT_FORMAT);
            guest_push32(COUNT_FONT);
            guest_push32(from_bottom(50) + scaled_y(40));
            guest_push32(slot_x(s) + scaled_x(35));
            if (call_direct(f, 0x434C1D, print_text_on_band)) return true;
            g.esp += 20;
        }
    }
    const uint32_t s = read_u32(g.ebp - L_SLOT);
    const uint32_t entry = read_u32(PLAYER_EQUIPPED + 4 * s);
    if (entry < INV_ENTRY_COUNT && read_u8(PLAYER_BLOCK_FLAGS + entry) != 0) {
        return draw_pair(f, g, draw_ui_sprite, 0x434C6A, read_u32(PANEL_BLOCKED_MARK_SPRITE + UI_PAIR_BANK),
                         read_u32(PANEL_BLOCKED_MARK_SPRITE + UI_PAIR_SPRITE), 0, slot_x(s), slot_y());
    }
    return false;
}

// The item being picked up, then the three equipped slots.
[[nodiscard]] bool item_step(LiftedFrame& f, GuestContext& g) {
    const uint32_t bank = read_u32(PANEL_SHOWN_ITEM + UI_PAIR_BANK);
    if (!is_none(bank)) {
        const uint32_t sprite = read_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE);
        const uint32_t x = from_right(230), y = from_bottom(50);
        if (panel_pickup_fade.get() != 0) {
            if (draw_pair_at(f, g, 0x434A1B, bank, sprite, 0, x, y, panel_pickup_fade.get())) return true;
        } else {
            if (draw_pair(f, g, draw_ui_sprite, 0x434A46, bank, sprite, 0, x, y)) return true;
        }
    }
    for (write_u32(g.ebp - L_SLOT, 0); static_cast<int32_t>(read_u32(g.ebp - L_SLOT)) < 3;
         write_u32(g.ebp - L_SLOT, read_u32(g.ebp - L_SLOT) + 1)) {
        if (draw_slot(f, g)) return true;
    }
    return false;
}

// The gauges of the player's target, or of the player, after the energy
// limit; one call site for each variant of each of the two.
inline constexpr ReturnVa GAUGE_SITES[2][4] = {
    {ReturnVa::at(0x434D4C), ReturnVa::at(0x434DA6), ReturnVa::at(0x434E00), ReturnVa::at(0x434E5A)},
    {ReturnVa::at(0x434F2E), ReturnVa::at(0x434F8E), ReturnVa::at(0x434FEE), ReturnVa::at(0x43504E)},
};
[[nodiscard]] bool gauge_step(LiftedFrame&, GuestContext&, uint32_t family);

[[nodiscard]] bool gauges(LiftedFrame& f, GuestContext& g) {
    if (player_taken_over.get() == 0) return gauge_step(f, g, 0);
    return gauge_step(f, g, 1);
}

uint32_t gauge_object(uint32_t family) { return family == 0 ? PLAYER_OBJECT : player_taken_over.get(); }

[[nodiscard]] bool gauge_step(LiftedFrame& f, GuestContext& g, uint32_t family) {
    const double bound = family == 0 ? player_energy_bound.get() : target_energy_bound.get();
    if (static_cast<double>(read_f32(gauge_object(family) + OBJECT_ENERGY)) > bound) {
        write_u32(gauge_object(family) + OBJECT_ENERGY, F32_100);
    }
    uint32_t variant;
    if (surface_level.get() == 0) {
        variant = 4;
    } else if (read_u32(gauge_object(family) + OBJ_MOTION_MODE) != MOTION_MODE_UP) {
        variant = 3;
    } else if (static_cast<int32_t>(read_u32(gauge_object(family) + OBJECT_SECOND_GAUGE)) >
               static_cast<int32_t>(TWO_PATTERN)) {
        variant = 1;
    } else {
        variant = 2;
    }
    guest_push32(from_bottom(90));
    guest_push32(scaled_x(20));
    guest_push32(read_u32(gauge_object(family) + OBJECT_MARKER_VALUE));
    guest_push32(variant == 1 ? read_u32(gauge_object(family) + OBJECT_SECOND_GAUGE) : 0);
    guest_push32(read_u32(gauge_object(family) + OBJECT_ENERGY));
    guest_push32(read_u32(gauge_object(family) + OBJECT_HEALTH));
    return call_direct(f, GAUGE_SITES[family][variant - 1], draw_gauge_panel);
}

// The top-left marks and the top-right flag mark.
[[nodiscard]] bool marks_step(LiftedFrame& f, GuestContext& g) {
    if (panel_location_known.get() != 0) {
        if (panel_marker_on.get() != 0) {
            if (draw_named(f, g, 0x4350CA, PANEL_MARKER_VISITED_SPRITE, scaled_x(10), scaled_y(10))) return true;
        }
    } else if (panel_pickup_active.get() != 0 && !is_none(read_u32(PANEL_PICKUP_MARKER_SPRITE + UI_PAIR_BANK))) {
        if (draw_named(f, g, 0x43510A, PANEL_PICKUP_MARKER_SPRITE, scaled_x(10), scaled_y(10))) return true;
    } else if (panel_marker_on.get() != 0) {
        if (draw_named(f, g, 0x43514A, PANEL_MARKER_SPRITE, scaled_x(10), scaled_y(10))) return true;
    }
    if (panel_extra_marker_on.get() != 0) {
        if (draw_named(f, g, 0x43518E, PANEL_EXTRA_MARKER_SPRITE, scaled_x(10) + 40, scaled_y(10))) return true;
    }
    if ((read_u8(PLAYER_OBJECT + OBJECT_FLAGS) & GAUGE_OBJECT_FLAG) != 0) {
        if (draw_named(f, g, 0x4351CE, PANEL_PLAYER_FLAG_SPRITE, from_right(50), scaled_y(10))) return true;
    }
    return false;
}

uint32_t next_period(uint32_t period) { return static_cast<int32_t>(period) >= 2 ? 1 : 2; }

// One frame of the pick-up fade.
void fade_step() {
    // Only a slot 0..2 receives the item; any other value counts as none.
    const uint32_t t = panel_target_slot.get();
    if (t < EQUIPPED_SLOTS) {
        write_u32(EQUIPPED_SLOT_BANK + 4 * t, read_u32(PANEL_PENDING_SPRITE + UI_PAIR_BANK));
        write_u32(EQUIPPED_SLOT_SPRITE + 4 * t, read_u32(PANEL_PENDING_SPRITE + UI_PAIR_SPRITE));
    }
    panel_item_period.set(0);
    panel_pickup_frame.set(panel_pickup_frame.get() + 1);
    panel_pickup_fade.set(panel_pickup_fade.get() + 1);
    const uint32_t v = panel_slot_fade.get();
    panel_slot_fade.set(static_cast<int32_t>(v) < 0 ? 0 : v - 1);
    if (static_cast<int32_t>(panel_pickup_frame.get()) >= static_cast<int32_t>(PICKUP_FADE_FRAMES)) {
        panel_pickup_active.set(0);
        panel_pickup_frame.set(0);
        panel_item_period.set(2);
        write_u32(PANEL_SHOWN_ITEM + UI_PAIR_BANK, UI_PAIR_NONE);
        write_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE, UI_PAIR_NONE);
        panel_slot_fade.set(0);
    }
}

// The frame cycle, the item timer with the pick-up fade and the blink.
void timer_step() {
    panel_frame_cycle.set(panel_frame_cycle.get() + 1);
    if (panel_frame_cycle.get() == PANEL_FRAME_CYCLE) panel_frame_cycle.set(0);

    if (static_cast<int32_t>(panel_item_ticks.get()) >= static_cast<int32_t>(panel_item_period.get())) {
        panel_item_ticks.set(0);
        panel_item_period.set(next_period(panel_item_period.get()));
        if (panel_pickup_active.get() != 0) fade_step();
    }

    if (static_cast<int32_t>(panel_record_ticks.get()) >= static_cast<int32_t>(panel_record_period.get())) {
        panel_record_ticks.set(0);
        if (static_cast<int32_t>(recording_frame_index.get()) < static_cast<int32_t>(RECORD_BLINK_FAST_INDEX)) {
            panel_record_period.set(next_period(panel_record_period.get()));
        } else {
            panel_record_period.set(0);
        }
        panel_record_blink.set(panel_record_blink.get() ^ 1);
    }
}

[[nodiscard]] bool draw_panel(LiftedFrame& f, GuestContext& g) {
    write_u32(g.ebp - L_MODE, g.eax);
    if (call_direct(f, 0x4345AF, handle_game_events)) return true;
    if (call_direct(f, 0x4345B4, update_ui_scale)) return true;
    f.cmp(read_u32(g.ebp - L_MODE), 0);
    if (f.cond(COND_E)) return false;
    g.esi = FIRE_BUFFER;
    if (call_direct(f, 0x4345C4, step_fire_effect)) return true;
    if (control_display_on.get() != 0 && draw_buttons(f, g)) return true;
    if (status_step(f, g)) return true;
    if (item_step(f, g)) return true;
    if (gauges(f, g)) return true;
    if (marks_step(f, g)) return true;
    timer_step();
    return false;
}
}  // namespace

// 0x434596 draw_control_panel: eax = control_panel_mode. Takes the queued
// game events and refreshes the layout, then, for a mode other than 0,
// draws the panel and runs its timers. Keeps ebx, ecx, edx, esi, edi, ebp.
void sub_00434596() {
    LiftedFrame f = lifted_enter(0x434596);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PANEL_LOCALS;
    if (draw_panel(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x434596, sub_00434596);
