#include "game/frontend/hud/tests/hud_fixture.h"

#include "game/crt/crt.h"
#include "game/system/system_globals.h"
#include "tests/stand_ins.h"

std::vector<SeenCall> seen;

namespace {
// args is the number of stack words to record and pop the bytes the routine takes off on return.
// They agree at 4 bytes a word except for BAND, whose five words are left to its caller.
template <const std::string* who, uint32_t args, uint32_t pop>
void record() {
    const GuestContext& g = guest();
    // At entry esp points at the return address, so the arguments start 4 bytes above it.
    SeenCall c{*who, g.eax, g.edx, g.ebx, g.ecx, g.esi, read_u32(g.esp), {}, {}};
    for (uint32_t i = 0; i < args; ++i) c.stack.push_back(read_u32(g.esp + 4 + 4 * i));
    if (who == &PRINT) c.text = guest_string(g.eax);
    // Joins the format and the value unformatted, so "%d" with 9 is kept as "%d|9".
    if (who == &BAND) c.text = guest_string(c.stack[3]) + "|" + std::to_string(c.stack[4]);
    seen.push_back(c);
    stand_in_return(pop);
}
void spy_fire() {
    const GuestContext& g = guest();
    seen.push_back({FIRE, g.eax, g.edx, g.ebx, g.ecx, g.esi, read_u32(g.esp), {}, {}});
    sub_00403B60();
}
}  // namespace

void HudTest::SetUp() {
    AppTest::SetUp();
    seen.clear();
    spies_ = {
        new StandIn(draw_ui_sprite, record<&PLAIN, 1, 4>),
        new StandIn(draw_ui_sprite_mode0, record<&MODE0, 1, 4>),
        new StandIn(draw_ui_sprite_mode0_alt, record<&DIM, 1, 4>),
        new StandIn(draw_ui_sprite_mode8, record<&MODE8, 2, 8>),
        new StandIn(draw_gauge_panel, record<&GAUGE, 6, 24>),
        new StandIn(print_text_on_band, record<&BAND, 5, 0>),
        new StandIn(print_plain_text, record<&PRINT, 1, 4>),
        new StandIn(handle_game_events, record<&EVENTS, 0, 0>),
        new StandIn(step_fire_effect, spy_fire),
        new StandIn(ui_banks_free, record<&BANKS, 0, 0>),
        new StandIn(free_file_catalog, record<&CATALOG, 0, 0>),
        new StandIn(destroy_event_queue, record<&QUEUE_FREE, 0, 0>),
    };
    screen(640, 480);
    ui_alt_640_width.set(0);
    // Every named pair: bank (address / 8) % 5, sprite its own.
    for (const uint32_t pair : {PANEL_MARKER_SPRITE, PANEL_MARKER_VISITED_SPRITE, PANEL_PICKUP_MARKER_SPRITE,
                                PANEL_EXTRA_MARKER_SPRITE, PANEL_BLOCKED_MARK_SPRITE, EMPTY_SLOT_SPRITE,
                                PANEL_PLAYER_FLAG_SPRITE, PANEL_PLAYBACK_SPRITE, PANEL_RECORDING_SPRITE}) {
        write_u32(pair + UI_PAIR_BANK, (pair / 8) % 5);
        write_u32(pair + UI_PAIR_SPRITE, pair_sprite(pair));
    }
    for (uint32_t k = 0; k < PANEL_BUTTON_PAIRS; ++k) {
        const uint32_t pair = PANEL_BUTTON_SPRITES + UI_PAIR_SIZE * k;
        write_u32(pair + UI_PAIR_BANK, k % 5);
        write_u32(pair + UI_PAIR_SPRITE, pair_sprite(pair));
    }
    for (uint32_t n = 0; n < EQUIPPED_SLOTS; ++n) {
        write_u32(EQUIPPED_SLOT_BANK + 4 * n, UI_PAIR_NONE);
        write_u32(EQUIPPED_SLOT_SPRITE + 4 * n, UI_PAIR_NONE);
        write_u32(SLOT_PULSE_LEVEL + 4 * n, 0);
        write_u32(INVENTORY_BLOCKS + INV_EQUIPPED + 4 * n, UI_PAIR_NONE);
    }
    write_u32(PANEL_SHOWN_ITEM + UI_PAIR_BANK, UI_PAIR_NONE);
    write_u32(PANEL_SHOWN_ITEM + UI_PAIR_SPRITE, UI_PAIR_NONE);
    write_u32(PANEL_PENDING_SPRITE + UI_PAIR_BANK, UI_PAIR_NONE);
    write_u32(PANEL_PENDING_SPRITE + UI_PAIR_SPRITE, UI_PAIR_NONE);
    panel_target_slot.set(UI_PAIR_NONE);
    panel_pulse_slot.set(UI_PAIR_NONE);
    panel_pulse_event_slot.set(UI_PAIR_NONE);
    panel_item_period.set(2);
    panel_record_period.set(2);
    // Mode 2 draws neither the playback nor the recording indicator.
    control_recording_mode.set(2);
    write_u32(0x5E5490, 0);  // no surface level
    write_f64(player_energy_bound.va, 150.0);
    write_f64(target_energy_bound.va, 150.0);
    put_guest_string(SLOT_COUNT_FORMAT, "%d");
}

void HudTest::TearDown() {
    for (StandIn* s : spies_) delete s;
    spies_.clear();
    AppTest::TearDown();
}

GuestCall HudTest::panel(uint32_t mode) {
    // The registers get distinct values, so one that is lost or swapped shows up; eax alone may
    // change.
    const GuestCall c{.eax = mode, .edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0};
    const GuestCall r = call_lifted(0x434596, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    return r;
}

std::vector<SeenCall> HudTest::of(const std::string& who) const {
    std::vector<SeenCall> out;
    for (const SeenCall& c : seen)
        if (c.who == who) out.push_back(c);
    return out;
}

// Leaves the pulse level alone; an entry of -1 gives a picture without count or block mark.
void HudTest::fill_slot(uint32_t slot, uint32_t bank, uint32_t sprite, uint32_t entry) {
    write_u32(EQUIPPED_SLOT_BANK + 4 * slot, bank);
    write_u32(EQUIPPED_SLOT_SPRITE + 4 * slot, sprite);
    write_u32(INVENTORY_BLOCKS + INV_EQUIPPED + 4 * slot, entry);
}
