// The layout scale, the equipment page's two calls, the help page, the
// debug panel and the shutdown.
#include <cmath>

#include "game/frontend/hud/tests/hud_fixture.h"
#include "game/system/system_globals.h"
#include "tests/stand_ins.h"

namespace {

// One row of the layout table: screen size and alternate 640 width go in; the layout size, the two
// axis divisors and the value left in eax are expected out.
struct ScaleCase {
    uint32_t w, h, alt, layout_w, layout_h, sx, sy, eax;
};

// Sizes sit on both sides of each limit. At 401 x 399 the x divisor is 1 (above 400) and the y
// divisor 2 (below 400); 401 % 320 = 81 gives layout width 800, and 399 % 300 = 99 gives height
// 400. At 1280 x 768 the width divides evenly, so it is 640, while 768 % 300 = 168 gives 400.
TEST_F(HudTest, TheLayoutFollowsTheScreen) {
    const ScaleCase cases[] = {
        {800, 600, 0, 800, 600, 1, 1, 2},    {640, 480, 0, 640, 480, 1, 1, 2},   {640, 400, 0, 640, 400, 1, 1, 1},
        {400, 300, 0, 800, 600, 2, 2, 1},    {320, 400, 0, 640, 400, 2, 1, 1},   {320, 200, 0, 640, 400, 2, 2, 0},
        {401, 399, 0, 800, 400, 1, 2, 1},    {400, 400, 0, 800, 400, 2, 1, 1},   {1280, 768, 0, 640, 400, 1, 1, 2},
        {1024, 900, 0, 800, 600, 1, 1, 3},   {1024, 900, 1024, 640, 600, 1, 1, 3}, {0, 0, 0, 640, 600, 2, 2, 0},
        {1152, 480, 0, 800, 480, 1, 1, 3},
    };
    for (const ScaleCase& k : cases) {
        screen(k.w, k.h);
        // Set for each row because the global outlives the call. 1024 % 320 = 64 normally selects
        // 800, but an alternate width of 1024 forces 640.
        ui_alt_640_width.set(k.alt);
        const GuestCall c{.edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0};
        const GuestCall r = call_lifted(0x4344AE, c);
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        // Of the registers given here, edx and ebx are the ones the divisions overwrite, so this
        // covers their save and restore.
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(layout_width.get(), k.layout_w);
        EXPECT_EQ(layout_height.get(), k.layout_h);
        EXPECT_EQ(ui_scale_x.get(), k.sx);
        EXPECT_EQ(ui_scale_y.get(), k.sy);
        // A height of 480 skips the second division, so eax then comes from the width: 1152 x 480
        // leaves 1152 / 320 = 3, whereas 1024 x 900 leaves 900 / 300 = 3.
        EXPECT_EQ(r.eax, k.eax);  // the last quotient: the fire step's seed
    }
}

// The answer is 1 only if the fade is nonzero and the target equals the slot in eax. A fade of
// 0xFFFFFFFF still counts, so the fade must not be tested as a signed positive number.
TEST_F(HudTest, ItemIsAnswersOnlyDuringAFadeIntoThatSlot) {
    struct Case {
        uint32_t fade, target, k, want;
    } cases[] = {{15, 1, 1, 1}, {0xFFFFFFFF, 1, 1, 1}, {0, 1, 1, 0}, {15, 1, 2, 0}, {15, UI_PAIR_NONE, 0, 0}};
    for (const Case& k : cases) {
        panel_slot_fade.set(k.fade);
        panel_target_slot.set(k.target);
        const GuestCall c{.eax = k.k, .edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0};
        const GuestCall r = call_lifted(0x43574C, c);
        EXPECT_EQ(r.eax, k.want);
        expect_registers_kept(c, r, CHANGES_EAX);
        // The query must leave the fade as it found it, or asking would change the animation it
        // asks about.
        EXPECT_EQ(panel_slot_fade.get(), k.fade);
    }
}

// Every field starts at a value that differs from its expected result or must survive, so both a
// missed reset and a reset too many show up.
TEST_F(HudTest, SelectItemEndsThePickUp) {
    panel_pickup_active.set(1);
    panel_pickup_frame.set(4);
    panel_pickup_fade.set(4);
    panel_slot_fade.set(11);
    panel_target_slot.set(1);
    panel_item_ticks.set(3);
    panel_item_period.set(0);
    panel_item_added.set(1);
    write_u32(PANEL_SHOWN_ITEM, 2);
    write_u32(SLOT_PULSE_LEVEL + 4, 3);
    write_u32(SLOT_PULSE_LEVEL + 8, 4);
    // eax is the slot; edx and ebx are the two words of the new sprite pair, expected in that
    // order at PANEL_PENDING_SPRITE.
    const GuestCall c{.eax = 1, .edx = 3, .ebx = 77, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0};
    const GuestCall r = call_lifted(0x4356C4, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM), UI_PAIR_NONE);
    EXPECT_EQ(read_u32(PANEL_SHOWN_ITEM + 4), UI_PAIR_NONE);
    EXPECT_EQ(read_u32(PANEL_PENDING_SPRITE), 3u);
    EXPECT_EQ(read_u32(PANEL_PENDING_SPRITE + 4), 77u);
    EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL + 4), 0u);
    // Only the chosen slot's pulse level is cleared; slot 2's stays at 4.
    EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL + 8), 4u);
    EXPECT_EQ(panel_slot_fade.get(), 0u);
    EXPECT_EQ(panel_pickup_active.get(), 0u);
    EXPECT_EQ(panel_pickup_frame.get(), 0u);
    EXPECT_EQ(panel_item_period.get(), 2u);
    EXPECT_EQ(panel_item_added.get(), 0u);
    EXPECT_EQ(panel_target_slot.get(), 1u);  // kept, with the fade and the ticks
    EXPECT_EQ(panel_pickup_fade.get(), 4u);
    EXPECT_EQ(panel_item_ticks.get(), 3u);

    // A slot outside 0..2 has no level to clear: slot 3's would be the
    // first slot's bank.
    write_u32(EQUIPPED_SLOT_BANK, 4);
    call_lifted(0x4356C4, {.eax = 3, .edx = 1, .ebx = 2});
    EXPECT_EQ(read_u32(EQUIPPED_SLOT_BANK), 4u);
    call_lifted(0x4356C4, {.eax = UI_PAIR_NONE, .edx = 1, .ebx = 2});
    EXPECT_EQ(read_u32(SLOT_PULSE_LEVEL - 4), 0u);
}

// --- the help page ---------------------------------------------------------------------------

TEST_F(HudTest, HelpPageOnlyForFlagOne) {
    // The flag is compared with exactly 1, not with nonzero: other values draw nothing and are
    // left in place.
    for (const uint32_t flag : {0u, 2u, 0xFFFFFFFFu}) {
        help_overlay.set(flag);
        call_lifted(0x416096, {});
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(help_overlay.get(), flag);
    }
}

// Coordinates are halved below a width of 640, rounding down: 424 becomes 212 and 173 becomes 86.
// The limit differs from update_ui_scale's, where the x divisor is already 1 at 401.
TEST_F(HudTest, HelpPageLines) {
    put_guest_string(0x4C3ED6, "first");
    put_guest_string(0x4C3EFC, "twice");
    put_guest_string(0x4C40BB, "last");
    struct Case {
        uint32_t width, x1, y1, x3, x39, y39, x6, y22;
    } cases[] = {{640, 16, 20, 424, 256, 344, 424, 173},
                 {800, 16, 20, 424, 256, 344, 424, 173},
                 {639, 8, 10, 212, 128, 172, 212, 86},
                 {320, 8, 10, 212, 128, 172, 212, 86}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        // Calls pile up in the record, so it is emptied before each width; otherwise the count and
        // the fixed indices below would be off.
        seen.clear();
        screen_width.set(k.width);
        help_overlay.set(1);
        const GuestCall c{.eax = 1, .edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0};
        const GuestCall r = call_lifted(0x416096, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        // Drawing uses up the request, which is why the loop sets the flag to 1 again on each
        // pass.
        EXPECT_EQ(help_overlay.get(), 0u);
        ASSERT_EQ(seen.size(), 39u);
        for (const SeenCall& s : seen) EXPECT_EQ(s.stack[0], 1u);  // font 1
        EXPECT_EQ(seen[0].text, "first");
        // A print takes x in edx and y in ebx.
        EXPECT_EQ(std::make_pair(seen[0].edx, seen[0].ebx), std::make_pair(k.x1, k.y1));
        EXPECT_EQ(std::make_pair(seen[2].edx, seen[2].ebx), std::make_pair(k.x3, k.y1));
        EXPECT_EQ(seen[4].text, "twice");
        EXPECT_EQ(seen[5].text, "twice");
        EXPECT_EQ(seen[5].edx, k.x6);
        EXPECT_EQ(seen[21].ebx, k.y22);  // the first row with the gap
        EXPECT_EQ(seen[38].text, "last");
        EXPECT_EQ(std::make_pair(seen[38].edx, seen[38].ebx), std::make_pair(k.x39, k.y39));
        EXPECT_EQ(seen[0].return_va, 0x416140u);
    }
}

// --- the debug panel -----------------------------------------------------------------------------

class DebugPanel : public HudTest {
  protected:
    // current_project holds a pointer to its text, so the address of TEXTS is stored there, while
    // an object's name lies inside the object at 0x8C. With player_taken_over at 0 the panel reads
    // PLAYER_OBJECT.
    void SetUp() override {
        HudTest::SetUp();
        put_guest_string(0x4C40D8, "TITLE");
        write_u32(current_project.va, TEXTS);
        put_guest_string(TEXTS, "Harbour");
        put_guest_string(PLAYER_OBJECT + 0x8C, "player");
        player_taken_over.set(0);
        debug_panel.set(1);
    }
    // The text printed at (x, y), or "-" for none.
    std::string at(uint32_t x, uint32_t y) const {
        // The last print at a position wins, as it would on screen. A print of an empty text
        // returns an empty string, not "-".
        std::string out = "-";
        for (const SeenCall& s : seen)
            if (s.who == PRINT && s.edx == x && s.ebx == y) out = s.text;
        return out;
    }
    // Returns void because ASSERT_EQ needs that; a failed assertion leaves only this helper, and
    // the calling test goes on.
    void run() {
        seen.clear();
        // The 1.25 is already on the x87 stack at entry, so a conversion that pops too much or
        // leaves a value behind is noticed.
        const GuestCall c{.edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0,
                          .fpu = {1.25}};
        const GuestCall r = call_lifted(0x416606, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        ASSERT_EQ(r.fpu.size(), 1u);  // the x87 depth as it was
        EXPECT_EQ(r.fpu[0], 1.25);
    }
};

TEST_F(DebugPanel, OffDrawsNothing) {
    debug_panel.set(0);
    run();
    EXPECT_TRUE(seen.empty());
}

// Fractions are cut toward zero, not rounded: -1.9 prints -1, 2.99 prints 2 and -0.7 prints 0
// without a sign. A value that does not fit a signed 32-bit integer, such as 3e9 or NaN, becomes
// 0x80000000, printed as -2147483648.
TEST_F(DebugPanel, ThePlayersValues) {
    debug_panel.set(7);  // any value but 0
    write_f64(PLAYER_OBJECT + 0x00, -0.7);
    write_f64(PLAYER_OBJECT + 0x08, -1.9);
    write_f64(PLAYER_OBJECT + 0x10, 2.99);
    write_f32(PLAYER_OBJECT + 0x18, 0.5f);
    write_f32(PLAYER_OBJECT + 0x1C, -3.7f);
    write_f64(PLAYER_OBJECT + 0x238, 3e9);
    write_f64(PLAYER_OBJECT + 0x240, std::nan(""));
    write_f64(PLAYER_OBJECT + 0x248, -2147483648.9);
    write_u32(PLAYER_OBJECT + 0xA8, 0x80000001);
    write_u32(PLAYER_OBJECT + 0xAC, 0xABC);
    write_u32(PLAYER_OBJECT + 0x5C, static_cast<uint32_t>(-42));
    write_u32(PLAYER_OBJECT + 0x298, 7);
    write_f32(PLAYER_OBJECT + 0x170, 12.9f);
    write_u32(PLAYER_OBJECT + OBJECT_INVENTORY, 0);
    run();
    EXPECT_EQ(seen[0].text, "TITLE");
    EXPECT_EQ(seen[0].stack[0], 0u);  // font 0: the only line with a band
    EXPECT_EQ(seen[1].stack[0], 1u);
    EXPECT_EQ(at(228, 38), "Harbour");
    EXPECT_EQ(at(228, 58), "player");
    EXPECT_EQ(at(228, 68), "0");
    EXPECT_EQ(at(328, 68), "-1");
    EXPECT_EQ(at(428, 68), "2");
    EXPECT_EQ(at(228, 78), "0");
    EXPECT_EQ(at(328, 78), "-3");
    EXPECT_EQ(at(228, 88), "-2147483648");  // out of range
    EXPECT_EQ(at(328, 88), "-2147483648");  // NaN
    EXPECT_EQ(at(428, 88), "-2147483648");  // in range after the cut
    // These two words print as lowercase hexadecimal without padding, unlike the signed decimal
    // -42 below.
    EXPECT_EQ(at(228, 98), "80000001");
    EXPECT_EQ(at(328, 98), "abc");
    EXPECT_EQ(at(228, 108), "-42");
    EXPECT_EQ(at(578, 108), "7");
    EXPECT_EQ(at(428, 128), "12");
    EXPECT_EQ(at(228, 158), "0");  // no inventory
    // Without an inventory the whole row is absent, both at x 32 and at x 228.
    EXPECT_EQ(at(32, 168), "-");
    EXPECT_EQ(at(228, 168), "-");
    EXPECT_EQ(seen.size(), 39u);
}

// A nonzero player_taken_over is the address of the object to show. PLAYER_OBJECT still carries
// the name "player", so reading "target" proves the switch.
TEST_F(DebugPanel, TheTargetsValuesAndItsInventory) {
    const uint32_t target = 0x4FB7A8 + 720 * 5, block = TEXTS + 0x1000;
    player_taken_over.set(target);
    put_guest_string(target + 0x8C, "target");
    write_u32(target + OBJECT_INVENTORY, block);
    struct Case {
        std::vector<uint32_t> named;
        std::string count, last;
    } cases[] = {{{0}, "1", "item0"}, {{3, 7}, "2", "item7"}, {{}, "0", "-"}};
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < 32; ++i) all.push_back(i);
    for (const Case& k : {cases[0], cases[1], cases[2], Case{all, "32", "item31"}}) {
        // A zero first byte marks an entry as empty. All 32 are cleared because names from the
        // previous case are still in guest memory.
        for (uint32_t i = 0; i < 32; ++i) write_u8(block + INV_ENTRIES + 16 * i, 0);
        for (const uint32_t i : k.named) put_guest_string(block + INV_ENTRIES + 16 * i, "item" + std::to_string(i));
        run();
        EXPECT_EQ(at(228, 58), "target");
        // Entries 3 and 7 count as 2 although entry 0 is empty, so the scan must not stop at the
        // first gap.
        EXPECT_EQ(at(228, 158), k.count);
        // The name left at this position is that of the highest occupied entry; an inventory with
        // no named entries prints none.
        EXPECT_EQ(at(228, 168), k.last);
    }
}

// --- the shutdown ----------------------------------------------------------------------------------

TEST_F(HudTest, ShutdownReleasesBanksCatalogueQueue) {
    game_event_queue.set(0x1234000);
    const GuestCall c{.edx = 0xD1, .ebx = 0xB1, .ecx = 0xC1, .esi = 0x51, .edi = 0xD7, .ebp = 0xE0};
    const GuestCall r = call_lifted(0x434479, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    ASSERT_EQ(seen.size(), 3u);
    // The order is part of the contract: banks, then catalogue, then queue.
    EXPECT_EQ(seen[0].who, BANKS);
    EXPECT_EQ(seen[1].who, CATALOG);
    EXPECT_EQ(seen[2].who, QUEUE_FREE);
    EXPECT_EQ(seen[2].eax, 0x1234000u);
    // The global is not cleared, so after the shutdown it still holds the address of the destroyed
    // queue.
    EXPECT_EQ(game_event_queue.get(), 0x1234000u);
    EXPECT_EQ(r.eax, 0x1234000u);
}

// A queue that was never made is not destroyed (the guest would free
// through address 0).
TEST_F(HudTest, ShutdownWithoutAQueue) {
    game_event_queue.set(0);
    call_lifted(0x434479, {});
    // Banks and catalogue are still released; only the queue's call is skipped.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].who, CATALOG);
}

}  // namespace
