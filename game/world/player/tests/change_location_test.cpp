// Leaving a location: nothing while a fade runs, the death check and the
// restart, the immediate and box stages of the transition entries with their
// conditions, sound and movie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// The three objects lie 0x2D0 bytes apart. The tests treat OBJECT2 as the point that transition
// boxes are measured from, while PLAYER and OTHER are the objects handed to the routine.
inline constexpr uint32_t PLAYER = 0x4FBA78, OBJECT2 = 0x4FBD48, OTHER = 0x4FC018, PROJECT = 0x65FB04;
inline constexpr uint32_t DEST = TEST_SCRATCH + 0x40000;
// Transition entries are 0x80 bytes each and start 0x200 into the project record, so entry 1 is at
// PROJECT + 0x280.
inline uint32_t transition(uint32_t i) { return PROJECT + 0x200 + 0x80 * i; }

// Every fake appends here, so comparing the whole vector checks which calls were made, their
// order, their arguments and their call sites at once.
std::vector<std::string> log_;
// What the matching fakes return in eax. SetUp restores the defaults before each test, and a test
// changes one to steer the routine down another branch.
uint32_t select_answer, open_answer, snapshot_answer, rule_answer;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}
// On entry to a fake the top of the guest stack holds the return address, so the part after "@"
// tells apart two calls to the same routine. It has to run before stand_in_return.
void note(const std::string& what) { log_.push_back(what + "@" + hex(read_u32(guest().esp))); }

// The name arrives in eax and the answer leaves in eax, so the note must be taken before the
// register is overwritten.
void fake_select() {
    note("select " + guest_string(guest().eax));
    guest().eax = select_answer;
    stand_in_return();
}
// Only the low byte of eax selects the request. Selector 0x17 also carries a path in edx and a
// value in ebx, and is the only one that gets open_answer; the others get 0.
void fake_request() {
    GuestContext& g = guest();
    const uint32_t sel = g.eax & 0xFF;
    note("request " + hex(sel) + (sel == 0x17 ? " " + guest_string(g.edx) + " " + hex(g.ebx) : ""));
    g.eax = sel == 0x17 ? open_answer : 0;
    stand_in_return();
}
// eax points at the sound request: the byte at +0, the number at +4 and the byte at +8 are logged,
// so "sound 1 D 0" is number 0x0D with a zero byte at +8.
void fake_sound() {
    note("sound " + hex(read_u8(guest().eax)) + " " + hex(read_u32(guest().eax + 4)) + " " +
         hex(read_u8(guest().eax + 8)));
    stand_in_return();
}
void fake_event() {
    GuestContext& g = guest();
    note("event " + hex(g.edx & 0xFF) + " " + hex(g.ebx) + " " + hex(g.ecx));
    stand_in_return();
}
void fake_snapshot() {
    note("snapshot " + hex(guest().eax));
    guest().eax = snapshot_answer;
    stand_in_return();
}
// Only logs the request. The object's current action stays as it was, so a test that needs another
// action writes it by hand.
void fake_action() {
    note("action " + hex(guest().eax) + " " + hex(guest().edx));
    stand_in_return();
}
void fake_rule() {
    note("rule");
    guest().eax = rule_answer;
    stand_in_return();
}
// Answers from guest memory instead of a preset: bits 0 and 2 of the control word must both be
// set, so 5 gives 1 while 1 or 4 gives 0.
void fake_ctrl() {
    note("ctrl");
    guest().eax = (read_u8(CONTROL_CTRL) & 5) == 5;
    stand_in_return();
}
void fake_opponents() {
    note("opponents");
    guest().eax = 1;
    stand_in_return();
}
void fake_item() {
    note("item " + guest_string(guest().edx) + " " + hex(guest().ebx));
    guest().eax = 1;
    stand_in_return();
}
void fake_attacker() {
    note("attacker");
    guest().eax = 1;
    stand_in_return();
}
// Logs without returning to the guest; the lambdas that use it call stand_in_return themselves.
void plain(const char* what) { note(what); }

class ChangeLocation : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        log_.clear();
        select_answer = DEST, open_answer = 1, snapshot_answer = 0, rule_answer = 1;
        current_project.set(PROJECT);
        fade_level.set(0.0f);
        editor_active.set(0);
        alternate_player_model.set(0);
        // 0x1234 and the 7 below are marker values the routine is not expected to store, so a test
        // can tell an untouched global from one that was written.
        next_project.set(0x1234);
        movie_wait_deferred.set(7);
        game_event_queue.set(QUEUE);
        for (uint32_t i = 0; i < 32; ++i) write_u8(0x41AD3A + i, 0);
        put_guest_string(0x41AD3A, "MOVIES\\");
        put_guest_string(0x4C4794, "RESTART");
        put_guest_string(DEST + PROJECT_MOVIE_NAME, "GATE.MVX");
        write_f32(PLAYER + OBJECT_HEALTH, 60.3f);
        write_f32(PLAYER + OBJECT_ENERGY, 55.0f);
        write_u32(PLAYER + OBJ_CURRENT_ACTION, 0);
        // Clears the flags of the first eight entries, so only those a test sets up with make can
        // act.
        for (uint32_t i = 0; i < 8; ++i) write_u32(transition(i) + 0x18, 0);
        // The reference position has fractions on all axes. Boxes hold small offsets from it, so a
        // test passes only if the difference is taken before truncation.
        write_f64(OBJECT2 + OBJ_POSITION_X, 100.25), write_f64(OBJECT2 + OBJ_POSITION_Y, 10.5);
        write_f64(OBJECT2 + OBJ_POSITION_Z, -40.75);
        place(PLAYER, 0.0, 0.0, 0.0);
    }
    // Positions o relative to OBJECT2, so the arguments compare directly with the box numbers
    // given to make.
    static void place(uint32_t o, double dx, double dy, double dz) {
        write_f64(o + OBJ_POSITION_X, 100.25 + dx), write_f64(o + OBJ_POSITION_Y, 10.5 + dy);
        write_f64(o + OBJ_POSITION_Z, -40.75 + dz);
    }
    // Entry i: flags, box, destination name, item name.
    static void make(uint32_t i, uint32_t flags, std::vector<int32_t> box = {0, 0, 0, 0, 0, 0},
                     const char* item = "") {
        const uint32_t e = transition(i);
        write_u32(e + 0x18, flags);
        // The order is minimum x, y, z and then maximum x, y, z. The default of six zeros gives an
        // entry without a box, which the tests use for the immediate stage.
        for (uint32_t k = 0; k < 6; ++k) write_i32(e + 0x24 + 4 * k, box[k]);
        // The index goes into the destination name, so the select line in the log shows which
        // entry acted.
        put_guest_string(e + 0x0C, "GATE" + std::to_string(i));
        put_guest_string(e + 0x3C, item);
    }
    // Each register gets a different value, so a lost or swapped one shows up. All but eax must
    // come back unchanged, and the guest stack must be level.
    void run(uint32_t o = PLAYER) {
        const GuestCall c{.eax = o, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(0x420B60, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // As fixture members the fakes are in place before SetUp runs and last for one test, since
    // gtest builds a new fixture each time.
    const StandIn select_{select_project_by_name, fake_select};
    const StandIn request_{system_request, fake_request};
    const StandIn sound_{play_sound, fake_sound};
    const StandIn event_{post_event, fake_event};
    const StandIn snapshot_{has_place_snapshot, fake_snapshot};
    const StandIn action_{object_apply_action, fake_action};
    const StandIn rule_{get_rule_state, fake_rule};
    const StandIn ctrl_{ctrl_pressed_this_frame, fake_ctrl};
    const StandIn opponents_{opponents_defeated, fake_opponents};
    const StandIn item_{item_condition_met, fake_item};
    const StandIn attacker_{last_attacker_flagged, fake_attacker};
    const StandIn reset_{inventory_reset, [] { plain("inventory_reset"), stand_in_return(); }};
    const StandIn clear_{clear_place_snapshots, [] { plain("clear_snapshots"), stand_in_return(); }};
    const StandIn menu_{open_save_menu, [] { plain("save_menu"), stand_in_return(); }};
};

using Log = std::vector<std::string>;

// A usable entry and a player without health are both set up, so either would act if the fade were
// ignored. The negative level shows that any nonzero value counts, not just a positive one.
TEST_F(ChangeLocation, NothingWhileAFadeRuns) {
    make(0, 0x01);
    write_f32(PLAYER + OBJECT_HEALTH, 0.0f);
    write_u32(PLAYER + OBJ_CURRENT_ACTION, 4);
    fade_level.set(-0.3f);
    run();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(next_project.get(), 0x1234u);
}

TEST_F(ChangeLocation, TheDeathClipRestartsPastSevenEighths) {
    struct Row {
        int32_t frames;
        float position;
        bool restart;
    };
    // The rows fit a limit of frames - frames / 8 in whole numbers, which the position must
    // exceed: 16 gives 14, and 5 gives 5 rather than 4.375, so 5.0 does not restart but 5.1 does.
    // With 0 frames the limit is 0.
    const Row rows[] = {{16, 14.0f, false}, {16, 14.000001f, true}, {5, 5.0f, false},
                        {5, 5.1f, true},    {0, 0.1f, true},        {0, 0.0f, false}};
    for (const Row& row : rows) {
        log_.clear();
        fade_level.set(0.0f);
        // Negative zero must count as no health left, which a test of the sign or the raw bits
        // could get wrong.
        write_f32(PLAYER + OBJECT_HEALTH, -0.0f);
        write_u32(PLAYER + OBJ_CURRENT_ACTION, 0x33);
        write_i32(PLAYER + OBJ_CURRENT_FRAME_COUNT, row.frames);
        write_f32(PLAYER + OBJ_FRAME_POSITION, row.position);
        run();
        EXPECT_EQ(fade_level.get(), row.restart ? 18.0f : 0.0f) << row.frames << " " << row.position;
    }
}

TEST_F(ChangeLocation, TheRestart) {
    // Pairs of energy before and after: anything below 40 is raised to 40, and 55 is kept.
    const float energies[][2] = {{55.0f, 55.0f}, {12.5f, 40.0f}, {-3.0f, 40.0f}, {-0.0f, 40.0f}, {40.0f, 40.0f}};
    for (const auto& e : energies) {
        log_.clear();
        fade_level.set(0.0f);
        write_f32(PLAYER + OBJECT_HEALTH, 0.0f);
        write_f32(PLAYER + OBJECT_ENERGY, e[0]);
        write_u32(PLAYER + OBJ_CURRENT_ACTION, 0x32);
        write_i32(PLAYER + OBJ_CURRENT_FRAME_COUNT, 16);
        write_f32(PLAYER + OBJ_FRAME_POSITION, 15.2f);
        for (uint32_t i = 0; i < 3; ++i) write_u32(0x626F14 + 4 * i, 3), write_u32(0x626F20 + 4 * i, 9);
        make(0, 0x01);  // not scanned after a restart
        run();
        EXPECT_EQ(read_f32(PLAYER + OBJECT_ENERGY), e[1]) << e[0];
        EXPECT_EQ(read_f32(PLAYER + OBJECT_HEALTH), 100.0f);
        EXPECT_EQ(fade_level.get(), 18.0f);
        EXPECT_EQ(next_project.get(), DEST);
        EXPECT_EQ(skip_next_place_snapshot.get(), 1u);
        EXPECT_EQ(read_u32(0x49DA28), 1u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read_u32(0x626F14 + 4 * i), 0xFFFFFFFFu);
            EXPECT_EQ(read_u32(0x626F20 + 4 * i), 9u);  // the glyphs stay
        }
        EXPECT_EQ(movie_wait_deferred.get(), 1u);
        EXPECT_EQ(log_, (Log{"select RESTART@420C9F", "inventory_reset@420CA9", "clear_snapshots@420CAE",
                             "save_menu@420CE5", "request 1F@420D13", "request 17 MOVIES\\GATE.MVX 5@420D35",
                             "sound 1 D 0@420D50", "request 18@420D5E"}));
    }
    // Neither the restart nor the previous location: no movie step.
    log_.clear();
    fade_level.set(0.0f);
    write_f32(PLAYER + OBJECT_HEALTH, 0.0f);
    select_answer = 0;
    // Action, frame count and position still hold the loop's last values, so this restarts again,
    // now with a select that finds nothing. The final check sees the 1 left by the loop turned to
    // 0.
    run();
    EXPECT_EQ(next_project.get(), 0u);
    EXPECT_EQ(log_.back(), "save_menu@420CE5");
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
}

// Action 0x2C and action 0xA both lead to a request for 0x32, but from different call sites, and
// the first also clears bit 0x02 of the byte at +0xAA. Under action 4 nothing is requested, even
// with health below zero.
TEST_F(ChangeLocation, TheDeathCheckRequestsTheDyingAction) {
    write_f32(PLAYER + OBJECT_HEALTH, 0.0f);
    write_u8(PLAYER + 0xAA, 0xFF);
    write_u32(PLAYER + OBJ_CURRENT_ACTION, 0x2C);
    run();
    EXPECT_EQ(log_, (Log{"action 4FBA78 32@420C1F"}));
    EXPECT_EQ(read_u8(PLAYER + 0xAA), 0xFDu);
    log_.clear();
    write_u32(PLAYER + OBJ_CURRENT_ACTION, 0xA);
    run();
    EXPECT_EQ(log_, (Log{"action 4FBA78 32@420C4E"}));
    log_.clear();
    write_f32(PLAYER + OBJECT_HEALTH, -5.0f);
    write_u32(PLAYER + OBJ_CURRENT_ACTION, 4);
    run();
    EXPECT_TRUE(log_.empty());
}

TEST_F(ChangeLocation, TheImmediateStage) {
    // The conditions are asked in the order rule, opponents, item, attacker, all before the
    // select. Flag 0x20 adds nothing here: with a zero box no offset lies strictly between the
    // bounds.
    make(0, 0x01 | 0x10 | 0x02 | 0x04 | 0x20, {0, 0, 0, 0, 0, 0}, "KEY");
    run();
    EXPECT_EQ(fade_level.get(), 15.0f);
    EXPECT_EQ(next_project.get(), DEST);
    EXPECT_EQ(movie_wait_deferred.get(), 1u);
    EXPECT_EQ(log_, (Log{"rule@420DF8", "opponents@420E12", "item KEY 0@420E3B", "attacker@420E55",
                         "select GATE0@420E69", "request 1F@420EC0", "request 17 MOVIES\\GATE.MVX 5@420EE0",
                         "sound 1 D 0@420EFB", "snapshot " + hex(DEST) + "@420F03", "request 18@420F15"}));
    // A snapshot: the movie opened, no start; a failed rule ends the entry.
    log_.clear();
    // The run before left the level at 15, and a nonzero level would make the next call return at
    // once.
    fade_level.set(0.0f);
    snapshot_answer = 1;
    run();
    EXPECT_EQ(log_.back(), "snapshot " + hex(DEST) + "@420F03");
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
    log_.clear();
    fade_level.set(0.0f);
    rule_answer = 0;
    run();
    EXPECT_EQ(log_, (Log{"rule@420DF8"}));
    EXPECT_EQ(fade_level.get(), 0.0f);
    // The editor on: no entry is scanned.
    log_.clear();
    rule_answer = 1;
    editor_active.set(1);
    run();
    EXPECT_TRUE(log_.empty());
}

TEST_F(ChangeLocation, TheBoxStageInsideAndOutside) {
    make(1, 0x01 | 0x20, {-2, -1, -3, 2, 1, 3});
    write_u32(CONTROL_CTRL, 5);
    write_u32(PLAYER + 0x8C, 0);
    place(PLAYER, -1.9, 0.9, 2.99);  // truncates to -1, 0, 2: inside
    run();
    // This stage plays the sound and asks for the snapshot before opening the movie; the immediate
    // stage opens the movie first.
    EXPECT_EQ(log_, (Log{"event 42 " + hex(PLAYER + 0x8C) + " 0@420FDB", "ctrl@42101A", "select GATE1@421071",
                         "sound 1 D 0@4210A7", "snapshot " + hex(DEST) + "@4210DF", "request 1F@4210F3",
                         "request 17 MOVIES\\GATE.MVX 5@421113", "request 18@421125"}));
    EXPECT_EQ(fade_level.get(), 15.0f);
    // On a face: nothing.
    log_.clear();
    fade_level.set(0.0f);
    // The offset is exactly -2, equal to the minimum x, and the comparison is strict, so a face
    // does not count as inside.
    place(PLAYER, -2.0, 0.0, 0.0);
    run();
    EXPECT_TRUE(log_.empty());
    // Outside with flag 0x40, for another object with flag 0x80; the
    // destination is the current record: the entry ends after its select.
    make(1, 0x01 | 0x40 | 0x80, {-2, -1, -3, 2, 1, 3});
    place(OTHER, 0.0, 2.5, 0.0);  // y 2 above the box
    select_answer = PROJECT;
    run(OTHER);
    EXPECT_EQ(log_, (Log{"event 42 " + hex(OTHER + 0x8C) + " 0@4211D7", "select GATE1@42126D"}));
    EXPECT_EQ(fade_level.get(), 0.0f);
    // Without 0x80 another object's entry does not apply.
    log_.clear();
    make(1, 0x01 | 0x40, {-2, -1, -3, 2, 1, 3});
    run(OTHER);
    EXPECT_TRUE(log_.empty());
}

// Both stages of one entry fire in one call: the path is built afresh for
// each movie step; a name that does not fit the 32 bytes opens no movie.
TEST_F(ChangeLocation, TheMoviePathIsBuiltAfreshAndBounded) {
    make(0, 0x01 | 0x40);
    // x truncates to 5, outside the zero box, so flag 0x40 fires after the immediate stage. That
    // stage has already raised the fade, so the level is not tested again between the two.
    place(PLAYER, 5.5, 0.0, 0.0);
    run();
    EXPECT_EQ(log_, (Log{"select GATE0@420E69", "request 1F@420EC0", "request 17 MOVIES\\GATE.MVX 5@420EE0",
                         "sound 1 D 0@420EFB", "snapshot " + hex(DEST) + "@420F03", "request 18@420F15",
                         "event 42 " + hex(PLAYER + 0x8C) + " 0@4211D7", "select GATE0@42126D",
                         "sound 1 D 0@4212A9", "snapshot " + hex(DEST) + "@4212E1", "request 1F@4212F5",
                         "request 17 MOVIES\\GATE.MVX 5@421315", "request 18@421327"}));
    log_.clear();
    fade_level.set(0.0f);
    make(0, 0x01);
    put_guest_string(DEST + PROJECT_MOVIE_NAME, std::string(25, 'L'));  // 7 + 25 = 32: no room for the zero
    run();
    // The name is refused after request 0x1F, so there is no open, sound or snapshot query, yet
    // the fade below shows that the change of location still goes ahead.
    EXPECT_EQ(log_, (Log{"select GATE0@420E69", "request 1F@420EC0"}));
    EXPECT_EQ(fade_level.get(), 15.0f);
    EXPECT_EQ(movie_wait_deferred.get(), 0u);
}

}  // namespace
