// The control panel: the frame and its gates, the buttons, the status and
// timer steps, the pick-up, the item and slots, the gauges and the marks.
#include <bit>
#include <cmath>
#include <cstring>

#include "game/frontend/hud/tests/hud_fixture.h"
#include "tests/stand_ins.h"

namespace {

// PLAYER_EQUIPPED holds one entry number per slot, and that number indexes the other two tables: 4
// bytes per entry in PLAYER_READY, one byte per entry in PLAYER_BLOCK_FLAGS. Slot 1 with entry 4
// therefore takes its count from PLAYER_READY + 16.
inline constexpr uint32_t PLAYER_EQUIPPED = INVENTORY_BLOCKS + INV_EQUIPPED;
inline constexpr uint32_t PLAYER_READY = INVENTORY_BLOCKS + INV_READY;
inline constexpr uint32_t PLAYER_BLOCK_FLAGS = INVENTORY_BLOCKS + INV_BLOCK_FLAGS;

struct Screen {
    uint32_t w, h;
};
// The sprite routines take x in ecx and y as the first stack word. This does not fit the gauge or
// the band text, which pass both coordinates on the stack.
std::pair<uint32_t, uint32_t> xy(const SeenCall& c) { return {c.ecx, c.stack[0]}; }
std::vector<uint8_t> fire_bytes() {
    std::vector<uint8_t> out(5376);
    for (uint32_t i = 0; i < out.size(); ++i) out[i] = read_u8(FIRE_BUFFER + i);
    return out;
}

// --- the frame -----------------------------------------------------------------------------------

TEST_F(HudTest, ModeZeroTakesEventsAndScaleOnly) {
    for (uint32_t i = 0; i < 5376; ++i) write_u8(FIRE_BUFFER + i, static_cast<uint8_t>(i * 7));
    const auto before = fire_bytes();
    screen(800, 600);
    // These values would move if the later steps ran: the cycle to 4, the item ticks away from 1
    // by the slow tick, and slot 0's level to 1 by the pulse.
    panel_frame_cycle.set(3);
    panel_item_ticks.set(1);
    panel_pulse_slot.set(0);
    panel_pulse_step.set(1);
    slow_tick.set(1);
    control_display_on.set(1);
    panel(0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].who, EVENTS);
    // The return address pins down the call site inside draw_control_panel, not just the routine
    // called.
    EXPECT_EQ(seen[0].return_va, 0x4345AFu);
    EXPECT_EQ(layout_width.get(), 800u);
    EXPECT_EQ(layout_height.get(), 600u);
    EXPECT_EQ(fire_bytes(), before);
    EXPECT_EQ(panel_frame_cycle.get(), 3u);
    EXPECT_EQ(panel_item_ticks.get(), 1u);
    EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL), 0u);
}

// The fire step seeds its generator from eax: update_ui_scale's last
// quotient, 2 on both of these screens.
TEST_F(HudTest, TheFireStepAfterTheScale) {
    for (const Screen s : {Screen{640, 480}, Screen{800, 600}}) {
        for (uint32_t i = 0; i < 5376; ++i) write_u8(FIRE_BUFFER + i, static_cast<uint8_t>(i * 13));
        // This word and the buffer are set alike before both runs, so the direct call and the
        // panel's call start from the same input and must give the same bytes.
        write_u32(0x49D163, 0x1234567);
        call_lifted(0x403B60, {.eax = 2, .esi = FIRE_BUFFER});
        const auto want = fire_bytes();
        for (uint32_t i = 0; i < 5376; ++i) write_u8(FIRE_BUFFER + i, static_cast<uint8_t>(i * 13));
        write_u32(0x49D163, 0x1234567);
        // Drops whatever the direct call recorded, so that the count of one below is the panel's
        // own call.
        seen.clear();
        screen(s.w, s.h);
        panel(1);
        const auto fire = of(FIRE);
        ASSERT_EQ(fire.size(), 1u);
        EXPECT_EQ(fire[0].eax, 2u);
        EXPECT_EQ(fire[0].esi, FIRE_BUFFER);
        EXPECT_EQ(seen[0].who, EVENTS);
        EXPECT_EQ(seen[1].who, FIRE);
        EXPECT_EQ(fire_bytes(), want);
    }
}

// --- the buttons --------------------------------------------------------------------------------

TEST_F(HudTest, ButtonsOffStillRunsEverySection) {
    control_display_on.set(0);
    panel_frame_cycle.set(5);
    panel(1);
    EXPECT_TRUE(of(MODE0).empty());
    EXPECT_TRUE(of(DIM).empty());
    EXPECT_EQ(of(MODE8).size(), 3u);  // the empty slots
    EXPECT_EQ(of(GAUGE).size(), 1u);
    // The frame cycle still counts, 5 to 6, so the switch gates the buttons and not the rest of
    // the frame.
    EXPECT_EQ(panel_frame_cycle.get(), 6u);
}

// Bit 0 or bit 2 of the control's word picks the MODE0 form; bit 1 alone leaves DIM. 0x06 passes
// by bit 2, while 0xFFFFFF02 fails although its upper 24 bits are set.
TEST_F(HudTest, ButtonFormFollowsHeldOrChanged) {
    control_display_on.set(1);
    struct Case {
        uint32_t word;
        const std::string* form;
    } cases[] = {{0x06, &MODE0}, {0x01, &MODE0}, {0x05, &MODE0}, {0x02, &DIM}, {0x00, &DIM}, {0xFFFFFF02, &DIM}};
    for (const Case& k : cases) {
        seen.clear();
        write_u32(CONTROL_UP, k.word);
        panel(1);
        ASSERT_FALSE(seen.size() < 3);
        const SeenCall& up = seen[2];  // after the events and the fire step
        EXPECT_EQ(up.who, *k.form) << k.word;
        EXPECT_EQ(up.eax, 0u);
        EXPECT_EQ(up.edx, pair_sprite(PANEL_BUTTON_SPRITES));
        EXPECT_EQ(up.ebx, 0u);
        // The two forms are separate calls, so the return address must change together with the
        // routine.
        EXPECT_EQ(up.return_va, k.form == &MODE0 ? 0x43460Au : 0x43461Bu);
    }
}

// Buttons are placed from the right and bottom edges. Button 0 is 58 from the right and 105 from
// the bottom (640 - 58 = 582, 480 - 105 = 375); on the 320 and 400 wide screens the offsets are
// halved, 105 becoming 53 (320 - 29 = 291, 200 - 53 = 147).
TEST_F(HudTest, ButtonPositions) {
    control_display_on.set(1);
    struct Case {
        Screen s;
        uint32_t button, x, y;  // button: index in drawing order
    } cases[] = {{{640, 480}, 0, 582, 375}, {{320, 200}, 0, 291, 147}, {{800, 600}, 0, 742, 495},
                 {{800, 600}, 7, 539, 495}, {{800, 600}, 9, 626, 524}, {{400, 300}, 0, 371, 247},
                 {{400, 300}, 2, 356, 262}, {{640, 480}, 8, 437, 404}};
    for (const Case& k : cases) {
        seen.clear();
        screen(k.s.w, k.s.h);
        panel(1);
        const auto drawn = of(DIM);
        // Eleven pairs give ten buttons, because pair 8 is left to the captions. From there on the
        // drawing order runs one behind the pair number.
        ASSERT_EQ(drawn.size(), 10u);
        EXPECT_EQ(xy(drawn[k.button]), std::make_pair(k.x, k.y)) << k.s.w << " " << k.button;
        for (const SeenCall& c : drawn) EXPECT_NE(c.edx, pair_sprite(PANEL_BUTTON_SPRITES + 8 * 8));
        EXPECT_EQ(drawn[8].edx, pair_sprite(PANEL_BUTTON_SPRITES + 8 * 9));  // Alt: pair 9
    }
    // A pair that was not found is skipped.
    seen.clear();
    write_u32(PANEL_BUTTON_SPRITES + 8 * 3, UI_PAIR_NONE);
    panel(1);
    EXPECT_EQ(of(DIM).size(), 9u);
}

// --- the status and timer steps ---------------------------------------------------------------------------

TEST_F(HudTest, ThePulse) {
    fill_slot(0, 1, 40, 0);
    panel_pulse_slot.set(0);
    panel_pulse_step.set(1);
    std::vector<uint32_t> drawn;
    for (int i = 0; i < 12; ++i) {
        seen.clear();
        panel(1);
        // The empty slots also go through MODE8, so the level is taken from the call with slot 0's
        // sprite, 40. A level of 0 makes no such call and shows up as a PLAIN one.
        uint32_t level = 0;  // 0: drawn plain
        for (const SeenCall& c : of(MODE8))
            if (c.edx == 40) level = c.stack[1];
        if (level == 0) EXPECT_EQ(of(PLAIN).size(), 1u);
        drawn.push_back(level);
    }
    // The level is stepped before the slot is drawn, hence the 1 in the first frame. It peaks at 5
    // for one frame but stays at 0 for two, so a full pulse takes 11 frames.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 0, 1}));
    // A rising step at level 5 still adds first and turns afterwards: the level becomes 6 and the
    // step -1.
    write_u32(SLOT_PULSE_LEVEL, 5);
    panel_pulse_step.set(1);
    panel(1);
    EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL), 6u);
    EXPECT_EQ(panel_pulse_step.get(), 0xFFFFFFFFu);
    // A pulse slot outside 0..2 counts as none: slot 3's level would be the
    // first slot's bank.
    panel_pulse_slot.set(3);
    panel(1);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK), 1u);
}

TEST_F(HudTest, TimersAndBlink) {
    // The cycle runs from 0 to PANEL_FRAME_CYCLE - 1, so 15 is followed by 0.
    panel_frame_cycle.set(14);
    panel(1);
    EXPECT_EQ(panel_frame_cycle.get(), 15u);
    panel(1);
    EXPECT_EQ(panel_frame_cycle.get(), 0u);

    // Once the ticks reach the period, the blink flips, the ticks restart at 0 and the record
    // index picks the next period: 2 at index 0, 1 at 5375, 0 at 5376. The second row is still
    // short of its period and changes nothing. Index 0x80000000 gives 2, so the index is compared
    // as a signed number.
    struct Case {
        uint32_t ticks, period, index, blink_after, period_after, ticks_after;
    } cases[] = {{1, 1, 0, 1, 2, 0}, {1, 2, 0, 0, 2, 1}, {2, 2, 5375, 1, 1, 0}, {0, 0, 5376, 1, 0, 0},
                 {5, 1, 0x80000000, 1, 2, 0}};
    for (const Case& k : cases) {
        panel_record_ticks.set(k.ticks);
        panel_record_period.set(k.period);
        panel_record_blink.set(0);
        recording_frame_index.set(k.index);
        slow_tick.set(0);
        panel(1);
        EXPECT_EQ(panel_record_blink.get(), k.blink_after) << k.index;
        EXPECT_EQ(panel_record_period.get(), k.period_after) << k.index;
        EXPECT_EQ(panel_record_ticks.get(), k.ticks_after) << k.index;
    }
    // From 5376 on the indicator changes in every frame.
    recording_frame_index.set(5376);
    panel_record_period.set(0);
    panel(1);
    // The last case left the blink at 1 and the ticks at 0. With period 0 the ticks have already
    // arrived without a slow tick, so two frames take the blink to 0 and back to 1.
    EXPECT_EQ(panel_record_blink.get(), 0u);
    panel(1);
    EXPECT_EQ(panel_record_blink.get(), 1u);
    // A slow tick counts into both timers before they are tested.
    panel_item_ticks.set(0);
    panel_item_period.set(5);
    panel_record_period.set(5);
    panel_record_ticks.set(0);
    slow_tick.set(1);
    // The periods of 5 keep a single tick from completing either timer, which would put its count
    // back to 0 and hide the increment.
    panel(1);
    EXPECT_EQ(panel_item_ticks.get(), 1u);
    EXPECT_EQ(panel_record_ticks.get(), 1u);
}

// The indicator and the flag are placed from the right edge, 75 and 50 away at full scale, 38 and
// 25 at half scale. The extra mark stays 40 to the right of the first mark at both scales: 10 + 40
// = 50, but 5 + 40 = 45.
TEST_F(HudTest, IndicatorsAndMarks) {
    struct Case {
        Screen s;
        uint32_t indicator_x, flag_x, y, mark, extra;
    } cases[] = {{{640, 480}, 565, 590, 10, 10, 50},
                 {{800, 600}, 725, 750, 10, 10, 50},
                 {{320, 200}, 282, 295, 5, 5, 45},
                 {{400, 300}, 362, 375, 5, 5, 45}};
    for (const Case& k : cases) {
        seen.clear();
        screen(k.s.w, k.s.h);
        control_recording_mode.set(1);
        panel_record_blink.set(1);
        panel_record_period.set(1000);  // no blink in this frame
        panel_marker_on.set(1);
        panel_location_known.set(0);
        panel_extra_marker_on.set(1);
        write_u8(PLAYER_OBJECT + 0xAC, 0x20);
        panel(1);
        const auto plain = of(PLAIN);
        // The item is absent and the slots are empty, which draw with MODE8, so the PLAIN calls
        // are just these four, in the order indicator, mark, extra mark, flag.
        ASSERT_EQ(plain.size(), 4u);
        EXPECT_EQ(plain[0].edx, pair_sprite(PANEL_PLAYBACK_SPRITE));
        EXPECT_EQ(xy(plain[0]), std::make_pair(k.indicator_x, k.y));
        EXPECT_EQ(plain[1].edx, pair_sprite(PANEL_MARKER_SPRITE));
        EXPECT_EQ(xy(plain[1]), std::make_pair(k.mark, k.y));
        EXPECT_EQ(plain[2].edx, pair_sprite(PANEL_EXTRA_MARKER_SPRITE));
        EXPECT_EQ(xy(plain[2]), std::make_pair(k.extra, k.y));
        EXPECT_EQ(plain[3].edx, pair_sprite(PANEL_PLAYER_FLAG_SPRITE));
        EXPECT_EQ(xy(plain[3]), std::make_pair(k.flag_x, k.y));
    }
}

// Mode 1 with the blink on draws the playback sprite; mode 0 needs recording_indicator as well,
// and 0x0100 shows that more than its low byte is tested; mode 2 draws neither. With the marker
// on, a known location wins over an active pick-up, and the pick-up mark appears when the location
// is not known.
TEST_F(HudTest, WhichIndicatorAndWhichMark) {
    panel_record_period.set(1000);
    struct Case {
        uint32_t mode, saved, blink, known, marker, pickup;
        std::vector<uint32_t> sprites;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, {}},
        {0, 0, 1, 0, 0, 0, {}},
        {0, 0x0100, 1, 0, 0, 0, {pair_sprite(PANEL_RECORDING_SPRITE)}},
        {2, 1, 1, 0, 0, 0, {}},
        {2, 0, 0, 1, 0, 1, {}},
        {2, 0, 0, 1, 1, 1, {pair_sprite(PANEL_MARKER_VISITED_SPRITE)}},
        {2, 0, 0, 0, 1, 1, {pair_sprite(PANEL_PICKUP_MARKER_SPRITE)}},
    };
    for (const Case& k : cases) {
        seen.clear();
        control_recording_mode.set(k.mode);
        recording_indicator.set(k.saved);
        panel_record_blink.set(k.blink);
        panel_location_known.set(k.known);
        panel_marker_on.set(k.marker);
        panel_pickup_active.set(k.pickup);
        // The long period keeps the rows with an active pick-up from starting the fade, which
        // would change the state between cases.
        panel_item_period.set(1000);
        panel(1);
        std::vector<uint32_t> sprites;
        for (const SeenCall& c : of(PLAIN)) sprites.push_back(c.edx);
        EXPECT_EQ(sprites, k.sprites) << k.mode << k.known << k.marker << k.pickup;
    }
    // Pairs that were not found are not drawn: the marks' by the Part, the
    // indicator's and the flag's as a mend.
    for (const uint32_t pair : {PANEL_PLAYBACK_SPRITE, PANEL_PLAYER_FLAG_SPRITE, PANEL_MARKER_SPRITE})
        write_u32(pair, UI_PAIR_NONE);
    seen.clear();
    // The gates for all three sprites are open here. Only the bank was set to -1 and the sprite
    // numbers are still valid, so the bank alone decides whether a pair is drawn.
    control_recording_mode.set(1);
    panel_record_blink.set(1);
    panel_location_known.set(0);
    panel_marker_on.set(1);
    panel_pickup_active.set(0);
    write_u8(PLAYER_OBJECT + 0xAC, 0x20);
    panel(1);
    EXPECT_TRUE(of(PLAIN).empty());
}

// --- the pick-up ------------------------------------------------------------------------------------

// As the item event leaves it: item (3, 90) shown, slot 1 the target.
void start_pickup(uint32_t target, uint32_t slot_fade, uint32_t period) {
    // The period is the wait in slow ticks before the fade; with 0 the first fade step comes in
    // the first frame. The frame counter and the item ticks are left as they are, so a caller that
    // counts steps must set them itself.
    panel_pickup_active.set(1);
    panel_item_period.set(period);
    panel_pickup_fade.set(0);
    write_u32(PANEL_SHOWN_ITEM, 3);
    write_u32(PANEL_SHOWN_ITEM + 4, 90);
    panel_target_slot.set(target);
    write_u32(PANEL_PENDING_SPRITE, 3);
    write_u32(PANEL_PENDING_SPRITE + 4, 90);
    panel_slot_fade.set(slot_fade);
}

// With a slow tick in each frame and a period of 6, the ticks arrive in the sixth frame. The fade
// step comes after the drawing, so that frame still shows the item plain although it already
// writes the slot.
TEST_F(HudTest, PickUpWaitsThenFadesFifteenSteps) {
    slow_tick.set(1);
    panel_item_ticks.set(0);
    panel_pickup_frame.set(0);
    start_pickup(1, 15, 6);
    write_u32(PLAYER_EQUIPPED + 4, 4);
    write_u32(PLAYER_READY + 16, 9);
    // The wait: the item plain, slot 1 empty, for six frames.
    for (int i = 0; i < 6; ++i) {
        seen.clear();
        panel(1);
        ASSERT_FALSE(seen.size() < 3);
        EXPECT_EQ(seen[2].who, PLAIN);
        EXPECT_EQ(xy(seen[2]), std::make_pair(410u, 430u));
    }
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4), 3u);  // the sixth frame's first fade step
    // The item's level counts up while the slot's counts down, and their sum stays 15: step 4
    // draws the item at 4 and the slot at 11. The count is held back while the slot fades.
    for (uint32_t step = 1; step <= 14; ++step) {
        seen.clear();
        panel(1);
        const auto m8 = of(MODE8);
        ASSERT_EQ(m8.size(), 4u);  // the item, empty 0, slot 1, empty 2
        EXPECT_EQ(m8[0].edx, 90u);
        EXPECT_EQ(m8[0].stack[1], step);
        EXPECT_EQ(m8[2].edx, 90u);
        EXPECT_EQ(m8[2].stack[1], 15 - step);
        EXPECT_TRUE(of(BAND).empty());
    }
    // The sixth waiting frame made the first fade step and these fourteen frames made the rest,
    // fifteen in all, so the pick-up has ended itself.
    EXPECT_EQ(panel_pickup_active.get(), 0u);
    EXPECT_EQ(panel_pickup_frame.get(), 0u);
    EXPECT_EQ(panel_item_period.get(), 2u);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), UI_PAIR_NONE);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM + 4), UI_PAIR_NONE);
    EXPECT_EQ(panel_slot_fade.get(), 0u);
    // The target slot is left standing. panel_item_is still answers 0 for it, because it also
    // wants panel_slot_fade to be other than 0.
    EXPECT_EQ(panel_target_slot.get(), 1u);
    seen.clear();
    panel(1);
    const auto plain = of(PLAIN);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].edx, 90u);
    ASSERT_EQ(of(BAND).size(), 1u);
    EXPECT_EQ(of(BAND)[0].text, "%d|9");
}

// Without a target the slot fade starts at 0 and alternates between -1 and 0 from frame to frame.
// Slot 2 holds the same pair as the shown item, so it is drawn by that fade in one frame and by
// its pulse level in the next.
TEST_F(HudTest, FadeFromZeroBlinksTheHoldingSlot) {
    fill_slot(2, 3, 90, 6);
    write_u32(PLAYER_READY + 24, 5);
    write_u8(PLAYER_BLOCK_FLAGS + 6, 1);
    panel_pickup_frame.set(0);
    start_pickup(UI_PAIR_NONE, 0, 0);
    panel(1);  // first fade step at its end
    EXPECT_EQ(panel_slot_fade.get(), 0xFFFFFFFFu);
    seen.clear();
    panel(1);
    EXPECT_EQ(panel_slot_fade.get(), 0u);
    const auto m8 = of(MODE8);
    ASSERT_EQ(m8.size(), 4u);
    EXPECT_EQ(m8[3].edx, 90u);
    // The fade of -1 goes to the drawing routine unchanged, and as it is not 0 it also holds back
    // the count.
    EXPECT_EQ(m8[3].stack[1], 0xFFFFFFFFu);
    EXPECT_TRUE(of(BAND).empty());
    ASSERT_EQ(of(PLAIN).size(), 2u);  // the block mark over it, the pick-up mark
    EXPECT_EQ(of(PLAIN)[0].edx, pair_sprite(PANEL_BLOCKED_MARK_SPRITE));
    EXPECT_EQ(of(PLAIN)[1].edx, pair_sprite(PANEL_PICKUP_MARKER_SPRITE));
    seen.clear();
    panel(1);
    EXPECT_EQ(panel_slot_fade.get(), 0xFFFFFFFFu);
    EXPECT_EQ(of(BAND).size(), 1u);  // drawn by its pulse level with its count
    // The fade ran its fifteen steps without a target.
    for (int i = 0; i < 12; ++i) panel(1);
    // Three frames above and twelve here make the fifteen steps. Slots 0 and 1 are still empty,
    // since without a target the pending pair is written nowhere.
    EXPECT_EQ(panel_pickup_active.get(), 0u);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), UI_PAIR_NONE);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK), UI_PAIR_NONE);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4), UI_PAIR_NONE);
}

TEST_F(HudTest, SelectItemMidFadeStopsTheWrites) {
    panel_pickup_frame.set(0);
    start_pickup(1, 15, 0);
    panel(1);
    panel(1);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4), 3u);
    // The new pair is put into the slot by hand, because panel_select_item sets the pending pair
    // and leaves the slot's own bank and sprite alone.
    fill_slot(1, 2, 55, 0);
    ASSERT_EQ(call_lifted(0x43574C, {.eax = 1}).eax, 1u);
    call_lifted(0x4356C4, {.eax = 1, .edx = 2, .ebx = 55});
    EXPECT_EQ(call_lifted(0x43574C, {.eax = 1}).eax, 0u);
    // Twenty frames outlast the fifteen steps of a fade, so a pick-up still running would have put
    // bank 3 back into the slot.
    for (int i = 0; i < 20; ++i) panel(1);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK + 4), 2u);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_SPRITE + 4), 55u);
    EXPECT_EQ(panel_target_slot.get(), 1u);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), UI_PAIR_NONE);
}

// A target slot outside 0..2 counts as none: slot 5's bank would be the
// third slot's sprite.
TEST_F(HudTest, FadeIntoASlotOutOfRangeWritesNothing) {
    fill_slot(2, 1, 44, 0);
    start_pickup(5, 15, 0);
    panel(1);
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_SPRITE + 8), 44u);
    // The bad target stops the write but not the fade, whose first step is still counted.
    EXPECT_EQ(panel_pickup_frame.get(), 1u);
}

// --- the item and the slots -----------------------------------------------------------------------

TEST_F(HudTest, ItemAndSlotPositions) {
    // At full scale the item is 230 from the right edge, the slots start at 160 and stand 50
    // apart, and the row is 50 above the bottom. Each axis has its own scale: 320x400 halves x
    // (320 - 115 = 205) but keeps y at 400 - 50 = 350. A count stands 35 right of its slot, or 17
    // at half scale.
    struct Case {
        Screen s;
        uint32_t item_x, y, slot_x[3], count_x[3], count_y;
    } cases[] = {
        {{640, 480}, 410, 430, {480, 530, 580}, {515, 565, 615}, 470},
        {{640, 400}, 410, 350, {480, 530, 580}, {515, 565, 615}, 390},
        {{800, 600}, 570, 550, {640, 690, 740}, {675, 725, 775}, 590},
        {{320, 200}, 205, 175, {240, 265, 290}, {257, 282, 307}, 195},
        {{400, 300}, 285, 275, {320, 345, 370}, {337, 362, 387}, 295},
        {{320, 400}, 205, 350, {240, 265, 290}, {257, 282, 307}, 390},
    };
    write_u32(PANEL_SHOWN_ITEM, 4);
    write_u32(PANEL_SHOWN_ITEM + 4, 99);
    for (uint32_t n = 0; n < 3; ++n) {
        // Bank, sprite, entry and count differ from slot to slot, so a value taken from the wrong
        // slot or table fails the comparison.
        fill_slot(n, n, 60 + n, 10 + n);
        write_u32(PLAYER_READY + 4 * (10 + n), 7 + n);
    }
    for (const Case& k : cases) {
        seen.clear();
        screen(k.s.w, k.s.h);
        panel(1);
        const auto plain = of(PLAIN), band = of(BAND);
        ASSERT_EQ(plain.size(), 4u);
        ASSERT_EQ(band.size(), 3u);
        EXPECT_EQ(xy(plain[0]), std::make_pair(k.item_x, k.y)) << k.s.w;
        for (uint32_t n = 0; n < 3; ++n) {
            EXPECT_EQ(plain[1 + n].eax, n);
            EXPECT_EQ(plain[1 + n].edx, 60 + n);
            EXPECT_EQ(xy(plain[1 + n]), std::make_pair(k.slot_x[n], k.y)) << k.s.w;
            EXPECT_EQ(band[n].stack, (std::vector<uint32_t>{k.count_x[n], k.count_y, 1, SLOT_COUNT_FORMAT, 7 + n}));
        }
    }
}

TEST_F(HudTest, EmptySlotsAndTheShownItemsForms) {
    panel_frame_cycle.set(9);
    panel(1);
    ASSERT_EQ(seen.size(), 6u);  // events, fire, three slots, the gauges
    const auto m8 = of(MODE8);
    ASSERT_EQ(m8.size(), 3u);
    for (const SeenCall& c : m8) {
        EXPECT_EQ(c.eax, read_u32(EMPTY_SLOT_SPRITE));
        EXPECT_EQ(c.edx, pair_sprite(EMPTY_SLOT_SPRITE));
        // Empty slots are drawn with the frame cycle in ebx, here 9, and a fixed level of 2.
        EXPECT_EQ(c.ebx, 9u);
        EXPECT_EQ(c.stack[1], 2u);
    }
    EXPECT_TRUE(of(BAND).empty());
    // Only the bank is written and the sprite stays -1, yet the item is drawn: the bank decides.
    // The fade then picks the form, PLAIN at 0 and MODE8 with the fade as its level otherwise.
    write_u32(PANEL_SHOWN_ITEM, 4);
    panel_item_period.set(1000);
    for (const uint32_t fade : {0u, 1u}) {
        seen.clear();
        panel_pickup_fade.set(fade);
        panel(1);
        EXPECT_EQ(seen[2].who, fade == 0 ? PLAIN : MODE8);
        if (fade == 1) EXPECT_EQ(seen[2].stack[1], 1u);
    }
}

TEST_F(HudTest, SlotForms) {
    write_u32(PANEL_SHOWN_ITEM, 3);
    write_u32(PANEL_SHOWN_ITEM + 4, 90);
    panel_slot_fade.set(7);
    panel_pickup_fade.set(2);
    panel_item_period.set(1000);
    fill_slot(0, 3, 90, 1);   // the shown item's pair: faded, no count
    fill_slot(1, 3, 91, 2);   // the bank alone matches: plain with its count
    fill_slot(2, 3, 92, UI_PAIR_NONE);  // no entry: the picture alone
    // Slot 1 shares the shown item's bank but not its sprite, so the fade of 7 passes it by and
    // its own pulse level of 4 is used.
    write_u32(SLOT_PULSE_LEVEL + 4, 4);
    // The flags go by entry, not by slot: byte 1 marks slot 0, which holds entry 1. In the same
    // way the count at PLAYER_READY + 8 belongs to entry 2 in slot 1.
    write_u8(PLAYER_BLOCK_FLAGS + 1, 1);
    write_u8(PLAYER_BLOCK_FLAGS + 2, 0);
    write_u32(PLAYER_READY + 8, 12);
    panel(1);
    const auto m8 = of(MODE8), plain = of(PLAIN), band = of(BAND);
    ASSERT_EQ(m8.size(), 3u);  // the item, slot 0, slot 1
    EXPECT_EQ(m8[1].edx, 90u);
    EXPECT_EQ(m8[1].stack[1], 7u);
    EXPECT_EQ(m8[2].edx, 91u);
    EXPECT_EQ(m8[2].stack[1], 4u);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].stack[4], 12u);
    // The slots are finished one after another, each mark over its own picture, so slot 0's mark
    // comes before slot 2's picture.
    ASSERT_EQ(plain.size(), 2u);  // the mark over slot 0, slot 2's picture
    EXPECT_EQ(plain[0].edx, pair_sprite(PANEL_BLOCKED_MARK_SPRITE));
    EXPECT_EQ(xy(plain[0]), std::make_pair(480u, 430u));
    EXPECT_EQ(plain[1].edx, 92u);
}

// --- the gauges -----------------------------------------------------------------------------------

TEST_F(HudTest, EnergyLimit) {
    const uint32_t target = 0x4FB7A8 + 720 * 3;
    // The next float above 150 shows that the limit starts strictly above the bound; 150 itself is
    // kept.
    const float above = std::nextafter(150.0f, 1000.0f);
    // The energy is widened to double for the comparison: 0.1f is slightly more than the double
    // 0.1 and is limited. A NaN compares false and stays. A limited energy becomes 100, whatever
    // the bound was.
    struct Case {
        uint32_t aim;
        double bound;
        float energy;
        bool limited;
    } cases[] = {{0, 150.0, 150.0f, false}, {0, 150.0, above, true},     {0, 150.0, std::nanf(""), false},
                 {0, 0.1, 0.1f, true},      {target, 150.0, above, true}, {target, 0.1, 0.1f, true},
                 {target, 150.0, 150.0f, false}};
    for (const Case& k : cases) {
        seen.clear();
        player_taken_over.set(k.aim);
        write_f64(k.aim == 0 ? player_energy_bound.va : target_energy_bound.va, k.bound);
        // The bound not in use is set to 0, so reading the wrong one would limit an energy that
        // should be kept.
        write_f64(k.aim == 0 ? target_energy_bound.va : player_energy_bound.va, 0.0);
        write_f32(PLAYER_OBJECT + OBJECT_ENERGY, k.aim == 0 ? k.energy : 5000.0f);
        write_f32(target + OBJECT_ENERGY, k.energy);
        write_f32(PLAYER_OBJECT + OBJECT_HEALTH, 0.3f);
        write_f32(target + OBJECT_HEALTH, 0.7f);
        panel(1);
        const uint32_t shown = k.aim == 0 ? PLAYER_OBJECT : target;
        // The comparison is on the bits, because a NaN would not equal itself as a float.
        const uint32_t want = k.limited ? F32_100 : std::bit_cast<uint32_t>(k.energy);
        EXPECT_EQ(read_u32(shown + OBJECT_ENERGY), want) << k.aim << " " << k.bound;
        if (k.aim != 0) EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJECT_ENERGY), 5000.0f);
        const auto gauge = of(GAUGE);
        ASSERT_EQ(gauge.size(), 1u);
        EXPECT_EQ(gauge[0].stack[1], want);
        EXPECT_EQ(gauge[0].stack[0], std::bit_cast<uint32_t>(k.aim == 0 ? 0.3f : 0.7f));
    }
}

// The pattern reaches the gauge when the surface word is not 0, the word at 0x34 is 2 and the
// pattern is above 0x40000000 as a signed integer. That is no float comparison: the NaN 0x7FC00000
// passes, while 0xFFC00000 has the sign bit and fails.
TEST_F(HudTest, GaugeVariantsAndPositions) {
    write_f32(PLAYER_OBJECT + 0x50, 0.3f);
    struct Case {
        uint32_t surface, mode, pattern;
        bool third;
    } cases[] = {{0, 2, 0x40800000, false},     {7, 1, 0x40800000, false}, {7, 3, 0x40800000, false},
                 {7, 2, 0x40000000, false},     {7, 2, 0x40000001, true},  {7, 2, 0x80000000, false},
                 {7, 2, 0x7F800000, true},      {7, 2, 0x7FC00000, true},  {7, 2, 0xFFC00000, false},
                 {0xFFFFFFFF, 2, 0x40800000, true}};
    for (const Case& k : cases) {
        seen.clear();
        write_u32(0x5E5490, k.surface);
        write_u32(PLAYER_OBJECT + 0x34, k.mode);
        write_u32(PLAYER_OBJECT + 0x40, k.pattern);
        panel(1);
        const auto gauge = of(GAUGE);
        ASSERT_EQ(gauge.size(), 1u);
        EXPECT_EQ(gauge[0].stack[2], k.third ? k.pattern : 0u) << std::hex << k.pattern;
        EXPECT_EQ(gauge[0].stack[3], std::bit_cast<uint32_t>(0.3f));
    }
    // The gauges are 20 from the left and 90 above the bottom, halved per axis: 320x400 gives x 10
    // but y 400 - 90 = 310, and 400x300 gives y 300 - 45 = 255.
    const struct {
        Screen s;
        uint32_t x, y;
    } places[] = {{{800, 600}, 20, 510}, {{640, 480}, 20, 390}, {{640, 400}, 20, 310},
                  {{320, 400}, 10, 310}, {{400, 300}, 10, 255}, {{320, 200}, 10, 155}};
    for (const auto& p : places) {
        seen.clear();
        screen(p.s.w, p.s.h);
        panel(1);
        EXPECT_EQ(of(GAUGE)[0].stack[4], p.x);
        EXPECT_EQ(of(GAUGE)[0].stack[5], p.y);
    }
}

}  // namespace
