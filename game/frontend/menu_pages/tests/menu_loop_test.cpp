// The menu loop: the background's making, the passes (pump, clock, input,
// a redraw on a timer tick), the dim-out, the close and the display mode.
#include <deque>

#include "game/app/app_globals.h"
#include "game/frontend/frontend.h"
#include "game/frontend/menu_pages/tests/pages_fixture.h"
#include "game/frontend/hud/hud.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"

namespace {

// One recorded call. Arguments that a fake does not capture stay 0, so an expectation such as
// S{flip_page} compares equal to what record<flip_page> pushes.
struct Step {
    LiftedFn callee;
    int32_t a = 0, b = 0, c = 0;  // dims: the level; sprites: bank, x, y; set_display_mode: the mode
    bool operator==(const Step&) const = default;
};
std::vector<Step> steps;
// The value fake_alloc hands back in eax; 0 plays the part of a failed allocation.
uint32_t buffer_result = 1;
// The script for one pass of the loop: what the pump and the clock return in eax, the timer tick
// the pump leaves in front_end_tick, and whether the input asks to close.
struct Pass {
    uint32_t pump = 1, clock = 0, tick = 0;
    bool close = false;
};
std::deque<Pass> passes;
// Loaded by fake_pump and read by fake_clock and fake_input, so the pump has to be the first of
// the three to run in a pass.
Pass current;

template <LiftedFn Callee>
void record() {
    steps.push_back({Callee});
    stand_in_return();
}
void fake_alloc() {
    steps.push_back({alloc_background_buffer});
    guest().eax = buffer_result;
    stand_in_return();
}
void fake_dim() {
    steps.push_back({dim_background_buffer, static_cast<int32_t>(guest().eax)});
    stand_in_return();
}
// The bank comes in eax, x in ecx and y in the one stack argument, just above the return address.
// That argument is why stand_in_return gets 4 here.
void fake_sprite() {
    const GuestContext& g = guest();
    steps.push_back({draw_ui_sprite, static_cast<int32_t>(g.eax), static_cast<int32_t>(g.ecx),
                     static_cast<int32_t>(read_u32(g.esp + 4))});
    EXPECT_EQ(g.ebx, 0u);
    stand_in_return(4);
}
// Takes the next pass off the queue. Popping here, before the input runs, lets fake_input see an
// empty queue during the last scripted pass. With nothing queued a default Pass applies: the pump
// succeeds and no tick comes.
void fake_pump() {
    steps.push_back({pump_messages});
    current = passes.empty() ? Pass{} : passes.front();
    if (!passes.empty()) passes.pop_front();
    front_end_tick.set(current.tick);
    guest().eax = current.pump;
    stand_in_return();
}
// Checks the request code in al but pushes no step, which is why the expected sequences show no
// clock call.
void fake_clock() {
    EXPECT_EQ(guest().eax & 0xFF, 0x11u);
    guest().eax = current.clock;
    stand_in_return();
}
// Records slow_tick as the loop left it for this pass. The close request is raised on a pass
// marked close and also once the queue is empty, so a script without a closing pass still ends the
// loop.
void fake_input() {
    steps.push_back({menu_input, static_cast<int32_t>(slow_tick.get())});
    if (current.close || passes.empty()) menu_close_request.set(1);
    stand_in_return();
}
// Puts the close request back to 0, so the second call in DisplayModeOnlyForExactlyOne does not
// start with the request of the first.
void fake_finish() {
    steps.push_back({finish_menu});
    menu_close_request.set(0);
    stand_in_return();
}
void fake_mode() {
    steps.push_back({set_display_mode, static_cast<int32_t>(guest().eax)});
    stand_in_return();
}

class MenuLoopTest : public PagesTest {
  protected:
    void SetUp() override {
        PagesTest::SetUp();
        // These pages follow the base set-up and come before the writes to globals and tables
        // below, which need committed guest memory.
        commit(0x49D000, 0x1000);
        commit(0x5DA000, 0x1000);
        commit(0x5DF000, 0x1000);
        steps.clear();
        passes.clear();
        buffer_result = 1;
        menu_close_request.set(0);
        // The base the scripted clocks are measured from: 1040 is 40 later and gives no slow tick,
        // 1041 is 41 later and gives one.
        menu_tick_clock.set(1000);
        display_mode_changed.set(0);
        // Banks are 4 bytes apart and positions 8, x before y. The second caption plate thus lies
        // at x 114, and the four backdrop sprites at 290, 354, 418 and 482.
        for (uint32_t j = 0; j < 2; ++j) {
            write_u32(MENU_CAPTION_SPRITE_BANK + 4 * j, 2);
            write_u32(MENU_CAPTION_POS + 8 * j, 50 + 64 * j);
            write_u32(MENU_CAPTION_POS + 8 * j + 4, 345);
        }
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(MENU_BACKDROP_SPRITE_BANK + 4 * i, 3);
            write_u32(MENU_BACKDROP_POS + 8 * i, 290 + 64 * i);
            write_u32(MENU_BACKDROP_POS + 8 * i + 4, 365);
        }
    }
    void TearDown() override {
        steps.clear();
        PagesTest::TearDown();
    }
    // Filters the record and keeps the call order, so a test can check one kind of call without
    // spelling out the whole sequence.
    std::vector<Step> only(std::initializer_list<LiftedFn> callees) const {
        std::vector<Step> out;
        for (const Step& s : steps)
            for (LiftedFn c : callees)
                if (s.callee == c) out.push_back(s);
        return out;
    }
    size_t count(LiftedFn callee) const { return only({callee}).size(); }

    const StandIn alloc_{alloc_background_buffer, fake_alloc}, free_{free_background_buffer, record<free_background_buffer>},
        save_last_{save_last_frame_to_background, record<save_last_frame_to_background>},
        save_target_{save_target_to_background, record<save_target_to_background>},
        restore_{restore_background, record<restore_background>}, dim_{dim_background_buffer, fake_dim},
        flip_{flip_page, record<flip_page>}, scale_{update_ui_scale, record<update_ui_scale>},
        setup_{setup_menu_pages, record<setup_menu_pages>}, equip_{prepare_equip_page, record<prepare_equip_page>},
        items_{prepare_items_page, record<prepare_items_page>}, pump_{pump_messages, fake_pump},
        clock_{system_request, fake_clock}, input_{menu_input, fake_input},
        page_{draw_menu_page, record<draw_menu_page>}, finish_{finish_menu, fake_finish},
        mode_{set_display_mode, fake_mode}, loop_sprite_{draw_ui_sprite, fake_sprite};
};

// An eax of 0 from the allocation ends the call right there: no free, no finish_menu. The 7 is a
// marker whose survival shows that the close request is not reset on this path.
TEST_F(MenuLoopTest, NoBufferOpensNothing) {
    buffer_result = 0;
    menu_close_request.set(7);
    call(0x4337C0);
    EXPECT_EQ(steps, (std::vector<Step>{{alloc_background_buffer}}));
    EXPECT_EQ(menu_close_request.get(), 7u);
}

TEST_F(MenuLoopTest, OpensDrawsOnTicksAndCloses) {
    // Against the base of 1000 the first pass has neither kind of tick, the second has both, and
    // the third has a timer tick but a clock that runs backwards. The third also closes, and its
    // redraw still happens before the dim-out.
    passes = {{1, 1040, 0}, {1, 1041, 1}, {1, 1036, 1, true}};
    call(0x4337C0);
    using S = Step;
    // The dim-in flips after levels 0, 1 and 2. Level 3 is not flipped: the plates and the
    // backdrop are drawn over it and the result is saved as the background that each redraw
    // restores. The dim-out then runs 2, 1, 0.
    const std::vector<Step> want = {
        S{alloc_background_buffer}, S{update_ui_scale}, S{setup_menu_pages}, S{prepare_equip_page},
        S{prepare_items_page}, S{save_last_frame_to_background},
        S{dim_background_buffer, 0}, S{flip_page}, S{dim_background_buffer, 1}, S{flip_page},
        S{dim_background_buffer, 2}, S{flip_page}, S{dim_background_buffer, 3},
        S{draw_ui_sprite, 2, 50, 345}, S{draw_ui_sprite, 2, 114, 345},
        S{draw_ui_sprite, 3, 290, 365}, S{draw_ui_sprite, 3, 354, 365}, S{draw_ui_sprite, 3, 418, 365},
        S{draw_ui_sprite, 3, 482, 365}, S{save_target_to_background},
        // Clock 1040: no slow tick, no timer tick.
        S{pump_messages}, S{menu_input, 0},
        // 1041: a slow tick (the clock moves), a redraw after the input.
        S{pump_messages}, S{menu_input, 1}, S{restore_background}, S{draw_menu_page}, S{flip_page},
        // 1036 against 1041: none.
        S{pump_messages}, S{menu_input, 0}, S{restore_background}, S{draw_menu_page}, S{flip_page},
        S{dim_background_buffer, 2}, S{flip_page}, S{dim_background_buffer, 1}, S{flip_page},
        S{dim_background_buffer, 0}, S{flip_page}, S{free_background_buffer}, S{finish_menu},
    };
    EXPECT_EQ(steps, want);
    // The base moves on a slow tick and stays put otherwise. The clock of 1036 gives a difference
    // of -5, which must not count; taken as unsigned it would be huge and would pass for a tick.
    EXPECT_EQ(menu_tick_clock.get(), 1041u);
    EXPECT_EQ(last_frame_clock.get(), 1036u);
    EXPECT_EQ(display_mode_changed.get(), 0u);
}

TEST_F(MenuLoopTest, AZeroPumpLowByteQuitsAtOnce) {
    quit_request.set(0);
    display_mode_changed.set(1);
    // 0x100 is nonzero as a whole but has a zero low byte, so it tells a test of al from a test of
    // eax. The tick of 1 in that pass must not lead to a redraw.
    passes = {{1, 0, 0}, {0x100, 0, 1}};
    call(0x4337C0);
    EXPECT_EQ(quit_request.get(), 1u);
    EXPECT_EQ(count(pump_messages), 2u);
    // The one input belongs to the first pass; the second ends between the pump and the input.
    // Quitting also bypasses the dim-out, the free, finish_menu and the mode change, so
    // display_mode_changed keeps its 1.
    EXPECT_EQ(count(menu_input), 1u);
    EXPECT_EQ(count(free_background_buffer), 0u);
    EXPECT_EQ(count(finish_menu), 0u);
    EXPECT_EQ(count(set_display_mode), 0u);
    EXPECT_EQ(display_mode_changed.get(), 1u);
    EXPECT_EQ(count(flip_page), 3u);  // the dim-in's alone
}

TEST_F(MenuLoopTest, MissingPlateAndBackdropSpritesAreSkipped) {
    // A bank of -1 marks a sprite as absent. Offset 0 drops the first caption plate, and offset 8
    // is backdrop entry 2, so the sprite at x 418 is the one left out below.
    write_u32(MENU_CAPTION_SPRITE_BANK, 0xFFFFFFFFu);
    write_u32(MENU_BACKDROP_SPRITE_BANK + 8, 0xFFFFFFFFu);
    passes = {{1, 0, 0, true}};
    call(0x4337C0);
    EXPECT_EQ(only({draw_ui_sprite}), (std::vector<Step>{{draw_ui_sprite, 2, 114, 345},
                                                         {draw_ui_sprite, 3, 290, 365},
                                                         {draw_ui_sprite, 3, 354, 365},
                                                         {draw_ui_sprite, 3, 482, 365}}));
}

// A value of 2 leads to no set_display_mode call but is cleared to 0 just like 1, so the flag is
// consumed either way.
TEST_F(MenuLoopTest, DisplayModeOnlyForExactlyOne) {
    for (const auto& [changed, calls] : {std::pair{2u, 0u}, std::pair{1u, 1u}}) {
        steps.clear();
        display_mode_changed.set(changed);
        layout_variant.set(4);
        passes = {{1, 0, 0, true}};
        call(0x4337C0);
        EXPECT_EQ(count(set_display_mode), calls);
        EXPECT_EQ(display_mode_changed.get(), 0u);
        if (calls) {
            // The mode change is the last step and comes right after finish_menu, when the menu
            // has already been taken down.
            EXPECT_EQ(steps.back(), (Step{set_display_mode, 1}));
            EXPECT_EQ(steps[steps.size() - 2].callee, finish_menu);
        }
    }
}

}  // namespace
