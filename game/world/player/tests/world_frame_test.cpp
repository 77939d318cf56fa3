// The world frame: the dispatch, the fixed movie, the fade and its end, and
// the normal frame's order as a call log, unpaused, paused, with the editor
// on, with a target and with the special object.
#include "game/world/player/tests/frame_fixture.h"

#include <bit>
#include <cstring>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/frontend/frontend.h"
#include "game/loading/entry/entry.h"
#include "game/loading/items/items.h"
#include "game/loading/objects/objects.h"
#include "game/system/system_globals.h"
#include "game/world/location/surface_level.h"

namespace {

// Runs the world frame at 0x4240BA with its callees replaced by recorders and compares the order
// of their names in `calls`. A pending location load is served first, a non-zero fade level comes
// next, and otherwise the normal frame runs. These paths meet across frames: the end of a fade
// copies the next project and sets the load flag, and the following frame enters the location. The
// two answers here steer the movie's opening and the special object.
uint32_t open_answer, special_answer;

// The selector is the low byte of eax. edx is read as a string for 0x17 alone, where it holds the
// movie's file name; for the other selectors it need not point to text.
void fake_request() {
    GuestContext& g = guest();
    const uint32_t sel = g.eax & 0xFF;
    calls.push_back("request " + hex(sel) + (sel == 0x17 ? " " + guest_string(g.edx) + " " + hex(g.ebx) : ""));
    g.eax = sel == 0x17 ? open_answer : 0;
    stand_in_return();
}
void fake_enter() {
    calls.push_back("enter_location");
    // Clears the flag on the routine's behalf; a test that runs several frames would otherwise
    // enter the location again in every one.
    location_load_pending.set(0);
    stand_in_return();
}
void fake_special() {
    calls.push_back("special_object_is_active");
    guest().eax = special_answer;
    stand_in_return();
}
// edx points to three signed whole numbers, logged in decimal so that negative coordinates stay
// readable.
void fake_node_position() {
    GuestContext& g = guest();
    calls.push_back("node_set_position " + hex(g.eax) + " " + std::to_string(read_i32(g.edx)) + " " +
                    std::to_string(read_i32(g.edx + 4)) + " " + std::to_string(read_i32(g.edx + 8)));
    stand_in_return();
}
void fake_camera() {
    GuestContext& g = guest();
    calls.push_back("post_camera_command " + hex(g.eax & 0xFF) + " " + hex(g.edx) + " " + hex(g.ebx));
    stand_in_return();
}
// The duration comes on the stack and is logged as its raw f32 bits; the callee removes those four
// bytes.
void fake_message() {
    GuestContext& g = guest();
    calls.push_back("show_timed_message " + guest_string(g.eax) + " " + hex(read_u32(g.esp + 4)));
    stand_in_return(4);
}
void fake_action() {
    calls.push_back("object_apply_action " + hex(guest().eax) + " " + hex(guest().edx));
    stand_in_return();
}
void fake_emitter() {
    GuestContext& g = guest();
    calls.push_back("set_particle_attractor " + hex(g.eax) + " " + hex(g.edx) + " " + hex(g.ebx));
    stand_in_return();
}

class WorldFrame : public FrameTest {
  protected:
    // Starts from a plain frame: no movie, no target, no special object, and a project whose first
    // actor is not the end-of-game model. Each test then changes what it needs.
    void SetUp() override {
        FrameTest::SetUp();
        open_answer = 0;
        special_answer = 0;
        special_movie_pending.set(0);
        movie_wait.set(0);
        movie_wait_deferred.set(0);
        leave_play_request.set(0);
        player_taken_over.set(0);
        next_project.set(NEXT);
        put_guest_string(END_OF_GAME_MODEL, "FINALE");
        put_guest_string(PAUSE_NOTICE, "PAUSED");
        put_guest_string(RESTART_PROJECT_NAME, "RESTART");
        put_guest_string(RESTART_MOVIE_FILE, "END.MVX");
        put_guest_string(PROJECT + PROJ_FIRST_ACTOR_MODEL, "HERO");
        // Two different rates, so the fade test can tell which one was used.
        fade_rate_white.set(30.3);
        fade_rate_black.set(20.7);
        stub(system_request, fake_request);
        stub(enter_location, fake_enter);
        // With `true` the recorder adds the object's address to the name, as in "player_frame
        // 4FBA78"; without it the name stands alone.
        stub(restore_place_snapshot, record<"restore_place_snapshot">);
        stub(save_place_snapshot, record<"save_place_snapshot">);
        stub(start_project_once, record<"start_project_once">);
        stub(collect_live_objects, record<"collect_live_objects">);
        stub(update_prefixed_object, record<"update_prefixed_object">);
        stub(special_object_is_active, fake_special);
        stub(run_location_rules_entry, record<"run_location_rules_entry", true>);
        stub(node_set_position, fake_node_position);
        stub(post_camera_command, fake_camera);
        stub(rebuild_update_lists, record<"rebuild_update_lists">);
        stub(pick_random_path_point, record<"pick_random_path_point", true>);
        stub(update_path_model_visibility, record<"update_path_model_visibility", true>);
        stub(player_frame, record<"player_frame", true>);
        stub(object_apply_action, fake_action);
        stub(run_camera_commands, record<"run_camera_commands", true>);
        stub(apply_region_entries, record<"apply_region_entries", true>);
        stub(step_update_lists, record<"step_update_lists">);
        stub(update_all_objects, record<"update_all_objects">);
        stub(stream_archive_frame, record<"stream_archive_frame">);
        stub(place_object_from_entry, record<"place_object_from_entry", true>);
        stub(update_particles_a, record<"update_particles_a">);
        stub(update_particles_b, record<"update_particles_b">);
        stub(step_path_group, record<"step_path_group", true>);
        stub(spin_special_nodes, record<"spin_special_nodes">);
        stub(set_particle_attractor, fake_emitter);
        stub(update_items, record<"update_items">);
        stub(update_palette_timers, record<"update_palette_timers">);
        stub(show_timed_message, fake_message);
        stub(step_particles_with_palette, record<"step_particles_with_palette">);
        stub(change_location, record<"change_location", true>);
        stub(render_world_view, record<"render_world_view">);
        stub(draw_ring, record<"draw_ring">);
        stub(update_region_activation, record<"update_region_activation", true>);
    }
    // Runs one frame and checks that every register but eax survives it.
    GuestCall frame() {
        const GuestCall c{.eax = 0, .edx = 0xD0D, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x4240BA, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        return r;
    }
    // The project a fade leads to, kept in scratch memory apart from PROJECT, so a copy between
    // them can be seen.
    static constexpr uint32_t NEXT = TEST_SCRATCH + 0x10000;
};

using Log = std::vector<std::string>;
// The opening calls, shared by the normal and the paused frame. The target test skips these four
// by position, so a change in their number must be carried over there.
const Log FRAME_HEAD = {"start_project_once", "collect_live_objects", "update_prefixed_object",
                        "special_object_is_active"};
// The block of updates that runs while the game is not paused.
const Log UPDATES = {"update_particles_a",          "update_particles_b",       "step_path_group 4FBA78",
                     "spin_special_nodes",          "set_particle_attractor 4FBA78 0 4", "update_items",
                     "update_palette_timers"};
// The closing calls, which a paused frame makes too: the view is still drawn and a location change
// is still looked for.
const Log FRAME_TAIL = {"step_particles_with_palette", "change_location 4FBA78", "run_location_rules_entry 4FBA78",
                        "render_world_view",           "draw_ring",              "update_region_activation 4FBA78"};

Log joined(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(WorldFrame, NormalFrameRunsItsStepsInOrder) {
    frame();
    EXPECT_EQ(calls, joined({FRAME_HEAD,
                             {"pick_random_path_point 4FBA78", "update_path_model_visibility 4FBA78",
                              "player_frame 4FBA78", "run_camera_commands 4FBA78", "apply_region_entries 4FBA78",
                              "step_update_lists", "update_all_objects", "stream_archive_frame"},
                             UPDATES,
                             FRAME_TAIL}));
    // The project's first actor is HERO, not the end-of-game model, so nothing asks to leave play.
    EXPECT_EQ(leave_play_request.get(), 0u);
}

TEST_F(WorldFrame, PausedFrameSkipsTheSimulationAndRearmsTheNotice) {
    game_paused.set(1);
    frame();
    // The simulation calls and the whole UPDATES block are missing, while camera commands and the
    // archive stream go on. 41200000 is 10.0 as f32 bits.
    EXPECT_EQ(calls, joined({FRAME_HEAD,
                             {"run_camera_commands 4FBA78", "stream_archive_frame",
                              "show_timed_message PAUSED 41200000"},
                             FRAME_TAIL}));
}

TEST_F(WorldFrame, EditorReplacesLiveObjectsAndSkipsTheEndOfGameTest) {
    editor_active.set(1);
    // This name would normally ask to leave play; with the editor on the request must stay 0.
    put_guest_string(PROJECT + PROJ_FIRST_ACTOR_MODEL, "FINALE");
    // Bit 0x01 of byte +0xA8 makes an object live, and 0x40 of byte +0xA9 keeps it from being
    // placed. Objects 15 and 16 straddle the end of the range.
    write_u8(object_at(2) + 0xA8, 0x01);
    write_u8(object_at(5) + 0xA8, 0x01);
    write_u8(object_at(6) + 0xA8, 0x01), write_u8(object_at(6) + 0xA9, 0x40);  // kept out
    write_u8(object_at(7) + 0xA9, 0x02);                                       // not live
    write_u8(object_at(15) + 0xA8, 0x01);
    write_u8(object_at(16) + 0xA8, 0x01);  // past the range
    frame();
    EXPECT_EQ(leave_play_request.get(), 0u);
    EXPECT_EQ(count_of("update_prefixed_object"), 0u);
    Log placed;
    // rfind with position 0 matches the start of the text only, so this picks the placement calls
    // out of the full log.
    for (const std::string& c : calls)
        if (c.rfind("place_object_from_entry", 0) == 0) placed.push_back(c);
    EXPECT_EQ(placed, (Log{"place_object_from_entry " + hex(object_at(2)), "place_object_from_entry " + hex(object_at(5)),
                           "place_object_from_entry " + hex(object_at(15))}));
}

TEST_F(WorldFrame, EndOfGameLocationAsksToLeavePlayAndTheFrameGoesOn) {
    put_guest_string(PROJECT + PROJ_FIRST_ACTOR_MODEL, "FINALE");
    frame();
    EXPECT_EQ(leave_play_request.get(), 1u);
    // The request does not cut the frame short; the ring is still drawn.
    EXPECT_EQ(count_of("draw_ring"), 1u);
}

TEST_F(WorldFrame, TargetControlCountsDownAndItsEndPutsThePlayerBack) {
    const uint32_t t = object_at(3);
    player_taken_over.set(t);
    write_u32(PLAYER + GOBJ_INVENTORY, 0x1234);
    // 2000000 - 0.3 is truncated to 1999999, so a frame shorter than one unit still costs a whole
    // count.
    write_i32(PLAYER + GOBJ_TARGET_COUNTDOWN, 2000000);
    frame_delta.set(0.3);
    frame();
    // The target works with the player's own inventory while it is controlled.
    EXPECT_EQ(read_u32(t + GOBJ_INVENTORY), 0x1234u);
    EXPECT_EQ(read_i32(PLAYER + GOBJ_TARGET_COUNTDOWN), 1999999);
    EXPECT_EQ(count_of("player_frame " + hex(t)), 1u);
    // The random path point belongs to the player's own frame and is left out for a target.
    EXPECT_EQ(count_of("pick_random_path_point " + hex(t)), 0u);
    EXPECT_EQ(count_of("change_location " + hex(t)), 1u);
    EXPECT_EQ(count_of("run_location_rules_entry " + hex(t)), 2u);  // steps 6.2 and 14

    // A countdown of -1 ends the control in the next frame.
    calls.clear();
    write_i32(PLAYER + GOBJ_TARGET_COUNTDOWN, -1);
    write_u32(PLAYER + GOBJ_NODE, 0x77);
    // Fractions of both signs: the node receives 100, -20 and 3, each cut toward zero.
    write_f64(PLAYER + GOBJ_X, 100.7), write_f64(PLAYER + GOBJ_Y, -20.6), write_f64(PLAYER + GOBJ_Z, 3.99);
    frame();
    EXPECT_EQ(player_taken_over.get(), 0u);
    EXPECT_EQ(read_i32(PLAYER + GOBJ_TARGET_COUNTDOWN), -1);  // trunc(-1.3)
    const Log expected_start = {"run_location_rules_entry " + hex(t), "node_set_position 77 100 -20 3",
                                "post_camera_command 2B 0 0", "rebuild_update_lists",
                                "update_path_model_visibility 4FBA78", "player_frame 4FBA78"};
    // Skips the four calls of FRAME_HEAD. The target's rules entry runs once more before the
    // player's node, the camera and the update lists are restored, and the player is then
    // controlled within the same frame.
    const Log start(calls.begin() + 4, calls.begin() + 10);
    EXPECT_EQ(start, expected_start);
    EXPECT_EQ(count_of("change_location 4FBA78"), 1u);
}

TEST_F(WorldFrame, ActiveSpecialObjectIsControlledButTheTargetStillLeavesLocations) {
    const uint32_t s = object_at(4), t = object_at(3);
    // Both a special object and a target are present, to show which of them each step uses.
    special_answer = s;
    player_taken_over.set(t);
    write_i32(PLAYER + GOBJ_TARGET_COUNTDOWN, 50);
    frame();
    // Asked once in the frame's head and once more later on.
    EXPECT_EQ(count_of("special_object_is_active"), 2u);
    EXPECT_EQ(count_of("player_frame " + hex(s)), 1u);
    EXPECT_EQ(read_i32(PLAYER + GOBJ_TARGET_COUNTDOWN), 50);  // not counted
    EXPECT_EQ(count_of("change_location " + hex(t)), 1u);
    // Once, against twice under plain target control: the call among the closing steps remains,
    // the earlier one does not happen.
    EXPECT_EQ(count_of("run_location_rules_entry " + hex(t)), 1u);
}

TEST_F(WorldFrame, LoadPendingWinsOverAFadeAndEntersOnce) {
    location_load_pending.set(1);
    fade_level.set(5.5f);
    frame();
    EXPECT_EQ(calls, (Log{"enter_location", "restore_place_snapshot"}));
    // The fade level is not even counted down in a frame that enters a location.
    EXPECT_EQ(fade_level.get(), 5.5f);
}

TEST_F(WorldFrame, FixedMovieBeforeTheRestartLocation) {
    // The movie is tied to this project name and the pending flag together.
    put_guest_string(PROJECT, "RESTART");
    location_load_pending.set(1);
    special_movie_pending.set(1);
    open_answer = 0;  // the movie does not open: entered in the same call
    frame();
    EXPECT_EQ(calls, (Log{"request 1F", "request 17 END.MVX 5", "enter_location", "restore_place_snapshot"}));
    // Used up although the movie failed to open, so it is not tried again.
    EXPECT_EQ(special_movie_pending.get(), 0u);
    EXPECT_EQ(movie_wait.get(), 0u);

    calls.clear();
    location_load_pending.set(1);
    special_movie_pending.set(1);
    movie_wait_deferred.set(1);
    // Any movie that opens holds the entry back: request 18 follows, the deferred wait becomes the
    // current one, and the load flag stays set for a later frame.
    open_answer = 2;
    frame();
    EXPECT_EQ(calls, (Log{"request 1F", "request 17 END.MVX 5", "request 18"}));
    EXPECT_EQ(movie_wait.get(), 1u);
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
    EXPECT_EQ(location_load_pending.get(), 1u);

    // Another location's name: the flag stays and the entry runs at once.
    calls.clear();
    // The load flag is still 1 from the frame above, which is why it is not set again here.
    put_guest_string(PROJECT, "VALLEY");
    special_movie_pending.set(1);
    frame();
    EXPECT_EQ(calls, (Log{"enter_location", "restore_place_snapshot"}));
    EXPECT_EQ(special_movie_pending.get(), 1u);
}

TEST_F(WorldFrame, FadeOfFifteenRunsFourteenFramesEndsOnTheFifteenthEntersOnTheSixteenth) {
    put_guest_string(NEXT, "NEXT");
    fade_level.set(15.0f);
    // With one unit taken per frame, the level is 1 after the fourteenth frame. The fifteenth
    // brings it to 0 and saves the snapshot without drawing, and the sixteenth enters.
    for (int i = 0; i < 16; ++i) frame();
    EXPECT_EQ(count_of("render_world_view"), 14u);
    EXPECT_EQ(count_of("player_frame 4FBA78"), 0u);  // held while it runs
    EXPECT_EQ(count_of("save_place_snapshot"), 1u);
    EXPECT_EQ(count_of("enter_location"), 1u);
    EXPECT_EQ(calls.back(), "restore_place_snapshot");
    // Compared as bits because -0.0 would pass an ordinary comparison with 0.
    EXPECT_EQ(std::bit_cast<uint32_t>(fade_level.get()), 0u);
    EXPECT_EQ(current_project.get(), PROJECT);
    // The destination is copied into PROJECT; current_project keeps pointing to the same record.
    EXPECT_EQ(guest_string(PROJECT), "NEXT");
}

TEST_F(WorldFrame, FadeFrameHoldsTheControlledObjectsJumpsOnly) {
    // Set once ahead of the loop and not renewed between the cases.
    fade_level.set(-2.0f);  // not zero: a held frame
    const struct {
        uint32_t action;
        // Actions 9 to 11, 22 and 23 are held; 8, 12 and 21 lie just outside those ranges.
        bool held;
    } cases[] = {{9, true}, {10, true}, {11, true}, {22, true}, {23, true}, {12, false}, {8, false}, {21, false}};
    for (const auto& k : cases) {
        calls.clear();
        write_u32(PLAYER + GOBJ_ACTION, k.action);
        // Four bits set, of which a held frame clears 0x02 alone: 0x0F becomes 0x0D.
        write_u8(PLAYER + GOBJ_BYTE_AA, 0x0F);
        frame();
        // A held action is replaced by action 0.
        EXPECT_EQ(count_of("object_apply_action 4FBA78 0"), k.held ? 1u : 0u) << k.action;
        EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AA), k.held ? 0x0D : 0x0F) << k.action;
        EXPECT_EQ(count_of("player_frame 4FBA78"), 0u);
    }
}

TEST_F(WorldFrame, FadeMovesTheColourLevelsByTheTruncatedStep) {
    const struct {
        uint32_t tint;
        double rate, delta;
        // The step is the rate times the frame delta without its fraction, and the two sets of
        // levels move by it in opposite directions. Tint mode 0 raises the palette levels, mode 1
        // lowers them, and mode 2 moves neither.
        int32_t palette, tint_ref;
    } cases[] = {
        {0, 30.3, 0.7, 21, -21},   // trunc(21.21)
        {0, 1.3, 0.7, 0, 0},       // below 1: nothing moves
        {1, 30.3, 0.7, -14, 14},   // black rate 20.7 x 0.7 = 14.49
        {2, 30.3, 0.7, 0, 0},
    };
    for (const auto& k : cases) {
        write_u32(PROJECT + PROJ_TINT_MODE, k.tint);
        // Only the white rate changes from case to case; the black one keeps its 20.7 from SetUp.
        fade_rate_white.set(k.rate);
        frame_delta.set(k.delta);
        // A different start for each colour, so a level stored in the wrong place would show.
        palette_level_red.set(100), palette_level_green.set(200), palette_level_blue.set(300);
        colour_offset_red.set(10), colour_offset_green.set(20), colour_offset_blue.set(30);
        fade_level.set(9.0f);
        frame();
        // The full 0.7 is taken from the fade level, even where the colour step is truncated to 0.
        EXPECT_EQ(fade_level.get(), static_cast<float>(9.0 - k.delta));
        EXPECT_EQ(static_cast<int32_t>(palette_level_red.get()), 100 + k.palette) << k.tint << " " << k.rate;
        EXPECT_EQ(static_cast<int32_t>(palette_level_blue.get()), 300 + k.palette);
        EXPECT_EQ(static_cast<int32_t>(colour_offset_red.get()), 10 + k.tint_ref);
        EXPECT_EQ(static_cast<int32_t>(colour_offset_blue.get()), 30 + k.tint_ref);
    }
}

TEST_F(WorldFrame, FadeEndBlanksBothPagesKeepsTheBitsAndSwitchesTheProject) {
    // 5120 bytes for each page: 64 by 40 at two bytes each.
    const uint32_t page = 64 * 40 * 2;
    const struct {
        uint32_t tint, letterbox;
        uint8_t fill;
        // The filled byte range. With the letterbox the first 640 bytes and the last 640 keep
        // their contents, since 640 + 3840 = 4480 of 5120. Tint mode 1 fills with 0x00, the other
        // two with 0xFF.
        uint32_t from, to;
    } cases[] = {{2, 0, 0xFF, 0, page},
                 {1, 0, 0x00, 0, page},
                 {0, 1, 0xFF, 640, 640 + 3840}};  // (w h) / 4 skipped, (6 w h) / 4 filled
    for (const auto& k : cases) {
        // A pattern that is neither fill value, so untouched bytes can be told from filled ones.
        for (uint32_t i = 0; i < page; ++i) write_u8(PAGE_A + i, 0x5A), write_u8(PAGE_B + i, 0x5A);
        write_u32(PROJECT + PROJ_TINT_MODE, k.tint);
        letterbox_view.set(k.letterbox);
        put_guest_string(NEXT, "NEXT");
        // A word far into the record, to show that the copy covers more than the name.
        write_u32(NEXT + 0x21FC, 0xABCD);
        // With every bit set, the two kept values must come out as the single bits 0x800000 and
        // 0x100000.
        write_u32(PLAYER + GOBJ_BYTE_AC, 0xFFFFFFFF);
        movie_wait_deferred.set(1);
        movie_wait.set(0);
        // Less than one frame's step, so this frame ends the fade.
        fade_level.set(0.5f);
        // Must be 0, because a pending load would win over the fade and the end would not run.
        location_load_pending.set(0);
        calls.clear();
        frame();
        for (uint32_t i = 0; i < page; ++i) {
            const uint8_t want = i >= k.from && i < k.to ? k.fill : 0x5A;
            // Fatal, so the first wrong byte stops the test instead of producing thousands of
            // failures.
            ASSERT_EQ(read_u8(PAGE_A + i), want) << i;
            ASSERT_EQ(read_u8(PAGE_B + i), want) << i;
        }
        // The location is not entered in this frame; the load flag checked below leaves that to
        // the next one.
        EXPECT_EQ(calls, (Log{"save_place_snapshot"}));
        EXPECT_EQ(kept_list_b_bit.get(), 0x800000u);
        EXPECT_EQ(kept_list_a_bit.get(), 0x100000u);
        // The wait that was put off during the fade takes effect at its end.
        EXPECT_EQ(movie_wait.get(), 1u);
        EXPECT_EQ(movie_wait_deferred.get(), 0u);
        EXPECT_EQ(std::bit_cast<uint32_t>(fade_level.get()), 0u);
        EXPECT_EQ(current_project.get(), PROJECT);
        EXPECT_EQ(guest_string(PROJECT), "NEXT");
        EXPECT_EQ(read_u32(PROJECT + 0x21FC), 0xABCDu);
        EXPECT_EQ(location_load_pending.get(), 1u);
    }
}

TEST_F(WorldFrame, FadeEndWithoutADestinationEntersTheCurrentLocationAgain) {
    // Makes guest address 0 readable and puts a name there. If a destination of 0 were copied like
    // any other, PROJECT would read "GUEST ZERO" instead of "HERE".
    commit(0, 0x1000);
    put_guest_string(0, "GUEST ZERO");
    put_guest_string(PROJECT, "HERE");
    next_project.set(0);
    fade_level.set(0.25f);
    frame();
    EXPECT_EQ(current_project.get(), PROJECT);
    EXPECT_EQ(guest_string(PROJECT), "HERE");
    EXPECT_EQ(location_load_pending.get(), 1u);
    calls.clear();
    // The second frame finds the load flag and enters, just as after a fade with a destination.
    frame();
    EXPECT_EQ(calls, (Log{"enter_location", "restore_place_snapshot"}));
}

}  // namespace
