// The steered object on foot: the entry steps (trail, motion scale, landing
// damage, impact exit, name events, ring, refill, Escape), the attack keys,
// turning and the take, the on-foot Ctrl, Alt, forward and Down rows with
// the take-off forms, and the ready stance's Alt and Ctrl rows; each table
// gives the inputs and the calls the routine makes, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/particles/particles.h"
#include "game/world/world.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

// Guest addresses the tests plant and read directly. The object records lie 0x2D0 bytes apart from
// 0x4FB7A8: PLAYER is record 1 (0x4FB7A8 + 0x2D0 = 0x4FBA78), and NEARBY and OTHER are records 5
// and 6, so writes to one record cannot spill into another.
inline constexpr uint32_t PLAYER = 0x4FBA78, PROJECT = 0x65FB04;
inline constexpr uint32_t NEARBY = 0x4FB7A8 + 5 * 0x2D0, OTHER = 0x4FB7A8 + 6 * 0x2D0;
// Fall-speed limits in ascending order, planted as six consecutive doubles at 0x4C47D4. The
// landing test replaces them with values built around its own fall speed.
inline constexpr double THRESHOLDS[6] = {2.3, 4.1, 6.7, 9.3, 12.9, 15.1};

using Log = std::vector<std::string>;
Log log_;
// What the fake ring, energy and nearby routines hand back in eax. A test sets them before run()
// to choose the branch taken after each call.
uint32_t ring_answer, energy_answer, nearby_answer;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}
std::string number(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
}
void note(const std::string& what) { log_.push_back(what + "@" + hex(read_u32(guest().esp))); }

// The action number arrives in edx and is logged in hex, so "action 27" means 0x27. Nothing is
// applied to the object: the current action stays what the test planted, and a row sees the
// requests alone.
void fake_action() {
    EXPECT_EQ(guest().eax, PLAYER);
    note("action " + hex(guest().edx));
    stand_in_return();
}
// Only the low byte of edx is logged as the event code, because the rest of the register is not
// part of it. The two values in ebx and ecx follow in the entry.
void fake_event() {
    GuestContext& g = guest();
    EXPECT_EQ(g.eax, QUEUE);
    note("event " + hex(g.edx & 0xFF) + " " + hex(g.ebx) + " " + hex(g.ecx));
    stand_in_return();
}
// The amount is a float on the guest stack just above the return address, and the 4 passed to
// stand_in_return drops that argument as the callee would. Health is not lowered, so checks on
// health after the damage calls see the planted value.
void fake_damage() {
    note("damage " + number(read_f32(guest().esp + 4)));
    stand_in_return(4);
}
void fake_damage_b() {
    note("damage_b " + number(read_f32(guest().esp + 4)));
    stand_in_return(4);
}
// Logs the object in eax before overwriting eax with the answer; the other order would log the
// answer instead.
void fake_nearby() {
    note("nearby " + hex(guest().eax));
    guest().eax = nearby_answer;
    stand_in_return();
}
void fake_ring() {
    note("ring");
    guest().eax = ring_answer;
    stand_in_return();
}
void fake_energy() {
    note("energy");
    guest().eax = energy_answer;
    stand_in_return();
}
// eax points at a request record, and the entry shows its byte at 0, dword at 4 and byte at 8.
// "sound 1 11 0" therefore means 1, 0x11 and 0.
void fake_sound() {
    GuestContext& g = guest();
    note("sound " + hex(read_u8(g.eax)) + " " + hex(read_u32(g.eax + 4)) + " " + hex(read_u8(g.eax + 8)));
    stand_in_return();
}
void fake_inventory() {
    note("inventory " + guest_string(guest().edx));
    guest().eax = 1;
    stand_in_return();
}
// The node-list tests are recorded and then run as they are.
void spy_list_a() { note("list_a"), sub_00441160(); }
void spy_list_b() { note("list_b"), sub_00441726(); }
void spy_list_c() { note("list_c"), sub_00441CB2(); }

class PlayerControl : public AppTest {
  protected:
    // The base fixture is set up first because defaults() writes guest memory and would have
    // nothing to write to, or be overwritten, the other way round.
    void SetUp() override {
        AppTest::SetUp();
        defaults();
    }
    // The planted constants, the controls all up and the player standing.
    void defaults() {
        log_.clear();
        // Energy 100 lets an attack fire, and an answer of 0 from the ring and the nearby search
        // lets the routine run on with nothing in reach.
        ring_answer = 0, energy_answer = 100, nearby_answer = 0;
        current_project.set(PROJECT);
        write_i32(PROJECT + 0xA0, 0);
        game_event_queue.set(QUEUE);
        editor_active.set(0), turn_boost.set(0), player_taken_over.set(0), slow_tick.set(0);
        // 7 and -3 are markers the routine does not write itself in these tests, so an unchanged
        // value proves that the step which sets it was not reached. The hold time of 5000 serves
        // the same way.
        menu_open_pending.set(7), flight_up_lock.set(-3);
        write_u32(PLAYER + OBJ_HOLD_TIME, 5000);
        frame_delta.set(1.3);
        // A last speed of 0 stays under the planted fall limits, so tests on other subjects get no
        // landing damage mixed into their logs.
        last_vertical_speed.set(0.0f);
        for (uint32_t i = 0; i < 6; ++i) write_f64(0x4C47D4 + 8 * i, THRESHOLDS[i]);
        take_point_fraction.set(0.3);
        put_guest_string(0x4C480C, "HEA");
        jump_landing_fraction_a.set(0.55), jump_landing_fraction_b.set(0.71);
        list_c_drain_on_foot.set(0.3), list_c_drain_in_stance.set(0.7);
        take_off_energy.set(20.7), stance_take_off_energy.set(30.3);
        list_a_chain_fraction.set(0.45), bare_chain_fraction.set(0.6), ctrl_chain_fraction.set(0.35);
        // Each word is set to the released bit and not to 0, because the routine tells the two
        // apart: with Alt held and a Ctrl word of 0 the on-foot Alt rows are passed over.
        for (uint32_t w = CONTROL_UP; w <= CONTROL_KEY3; w += 4) write_u32(w, CONTROL_RELEASED);
        // Clears the flag bytes first, since the next line then sets bits in one of the same
        // block. Swapping the two would leave the player's body flag off and silence many rows.
        for (uint32_t b = 0xA8; b <= 0xB0; ++b) write_u8(PLAYER + b, 0);
        write_u8(PLAYER + OBJ_FLAGS_A8, 0x05);  // in use, the player's body
        write_u8(PLAYER + 0x278, 0);
        write_u32(PLAYER + OBJ_MOTION_MODE, 1);
        write_u32(PLAYER + OBJ_IMPACT, 0);
        write_f32(PLAYER + OBJECT_HEALTH, 60.3f), write_f32(PLAYER + OBJECT_ENERGY, 55.3f);
        write_f32(PLAYER + 0x40, 12.3f), write_f32(PLAYER + 0x104, 3.3f);
        // The current vertical speed, a double. A run that gets past the landing step stores it as
        // 7.7f in last_vertical_speed, which is how the tests see that the step finished.
        write_f64(PLAYER + 0x240, 7.7);
        // With no frames, every point worked out as count times fraction is 0.0. A test about a
        // point in a clip must plant its own count and position.
        action(0), frames(0, 0.0f);
        // The attack slots of key 2, key 1 and key 3, in that order. 0 is an empty slot, for which
        // a release fires nothing.
        for (uint32_t slot : {0xDCu, 0xE4u, 0xECu}) write_u32(PLAYER + slot, 0);
        // The object offered when something is in reach: its name at +0x8C, the node at +0x74 that
        // is hidden when it is taken, its health, and the flag byte that marks it taken.
        put_guest_string(NEARBY + 0x8C, "KEY");
        write_u32(NEARBY + 0x74, 0x777), write_f32(NEARBY + OBJECT_HEALTH, 1.0f), write_u8(NEARBY + 0xAB, 0);
    }
    // Replaces the whole control word, so the last call for a word wins: release() after hold()
    // leaves no held bit behind. A press is held plus changed, a release is released plus changed,
    // and hold() alone means a key that was already down.
    static void key(uint32_t word, uint8_t bits) { write_u32(word, bits); }
    static void hold(uint32_t word) { key(word, CONTROL_HELD); }
    static void press(uint32_t word) { key(word, CONTROL_HELD | CONTROL_CHANGED); }
    static void release(uint32_t word) { key(word, CONTROL_RELEASED | CONTROL_CHANGED); }
    static void action(int32_t a) { write_i32(PLAYER + OBJ_CURRENT_ACTION, a); }
    static void frames(int32_t count, float position) {
        write_i32(PLAYER + OBJ_CURRENT_FRAME_COUNT, count), write_f32(PLAYER + OBJ_FRAME_POSITION, position);
    }
    // Overwrites the whole byte and does not merge bits. A row that needs two flags of one byte
    // passes them together, as 0x0B does for 0x08 and 0x03.
    static void flags(uint32_t byte, uint8_t bits) { write_u8(PLAYER + byte, bits); }
    static bool bit(uint32_t o, uint32_t byte, uint8_t mask) { return (read_u8(o + byte) & mask) != 0; }
    // Calls the lifted routine with the player in eax and the two reach inputs in edx and ebx. The
    // other registers carry marker values so that a register the routine fails to restore shows
    // up; only eax, edx and ebx may come back changed, and the stack pointer has to return to
    // where it was at the call.
    void run(uint32_t proximity = 0, uint32_t named = 0) {
        const GuestCall c{.eax = PLAYER, .edx = proximity, .ebx = named, .ecx = 0xC, .esi = 0x51, .edi = 0xD1,
                          .ebp = 0xEB};
        const GuestCall r = call_lifted(0x421717, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    // The log's entries of one kind, from the routine's second search on
    // (the rows after the entry steps) when `after_take` is set.
    static Log entries(const std::string& kind, bool after_take = false) {
        Log out;
        bool on = !after_take;
        for (const std::string& e : log_) {
            if (e == "nearby 4FBA78@421FB6") on = true;
            // A prefix match, so "damage" also collects the "damage_b" entries and an empty kind
            // takes everything. With `after_take` set, the second search is itself the first entry
            // returned, and callers have to allow for it.
            if (on && e.rfind(kind, 0) == 0) out.push_back(e);
        }
        return out;
    }
    static Log actions() { return entries("action "); }
    // The second search is the border between the entry steps and the rows, so finding its entry
    // exactly once means that no earlier step ended the routine.
    static bool reached_rows() { return entries("nearby 4FBA78@421FB6").size() == 1; }

    const StandIn action_{object_apply_action, fake_action};
    const StandIn event_{post_event, fake_event};
    const StandIn damage_{damage_object, fake_damage};
    const StandIn damage_b_{damage_object_b, fake_damage_b};
    const StandIn nearby_{offset_nearby_object_nodes, fake_nearby};
    const StandIn ring_{step_ring_choice, fake_ring};
    const StandIn energy_{energy_after_attack, fake_energy};
    const StandIn sound_{play_sound, fake_sound};
    const StandIn inventory_{inventory_add_item, fake_inventory};
    const StandIn hide_{node_hide, [] { note("hide " + hex(guest().eax)), stand_in_return(); }};
    const StandIn effect_{spawn_effect, [] { note("effect"), stand_in_return(); }};
    const StandIn particles_{spawn_particles_a, [] { note("particles"), stand_in_return(); }};
    // These three run the real tests after logging, so their answers come from planted flag bytes:
    // 0x18 in byte 0xAE makes list A answer yes, 0xC0 does it for list B, and 0xD8 for both.
    const StandIn list_a_{accessory_a_is_active, spy_list_a};
    const StandIn list_b_{accessory_b_is_active, spy_list_b};
    const StandIn list_c_{accessory_c_is_active, spy_list_c};
};

// --- the frame and the entry steps ---------------------------------------------

TEST_F(PlayerControl, AQuietFrameMakesTheEntryCallsOnly) {
    const StackChecks checks;
    // Both bytes hold one bit that a frame clears and others it must keep: 0x4F loses 0x40 and
    // becomes 0x0F, and 0x06 loses 0x04 and becomes 0x02.
    flags(0xB0, 0x4F), flags(0xAA, 0x06);
    run();
    ASSERT_EQ(checks.seen().size(), 1u);
    EXPECT_EQ(checks.seen()[0].frame, 0x68u);
    EXPECT_EQ(checks.seen()[0].return_va, 0x421721u);
    // With nothing in reach the first search leads to event 43, then comes the ring, then the
    // second search. No key is down, so no row adds a call.
    EXPECT_EQ(log_, (Log{"nearby 4FBA78@42190F", "event 43 0 0@42194E", "ring@421956", "nearby 4FBA78@421FB6"}));
    EXPECT_EQ(read_u8(PLAYER + 0xB0), 0x0Fu);  // the trail lasts one flight
    EXPECT_EQ(read_u8(PLAYER + 0xAA), 0x02u);
    EXPECT_EQ(read_f32(PLAYER + 0x40), 100.0f);
    EXPECT_EQ(last_vertical_speed.get(), 7.7f);
}

// A nonzero integer at PROJECT + 0xA0 is stored as the float scale and sets bit 0x08, but only for
// the player's body. 0, or a body without flag 0x04, leaves 3.3 alone. 16777217 is 2^24 + 1, which
// a float cannot hold, so 16777216 shows that the value is rounded on its way in.
TEST_F(PlayerControl, TheLocationsMotionScale) {
    struct Row {
        uint8_t a8;
        int32_t setting;
        bool on;
        float scale;
    };
    const Row rows[] = {{0x05, -7, true, -7.0f}, {0x05, 16777217, true, 16777216.0f}, {0x05, 0, false, 3.3f},
                        {0x01, 5, false, 3.3f}};
    for (const Row& row : rows) {
        flags(OBJ_FLAGS_A8, row.a8), flags(0xAA, 0);
        write_f32(PLAYER + 0x104, 3.3f);
        write_i32(PROJECT + 0xA0, row.setting);
        run();
        EXPECT_EQ(bit(PLAYER, 0xAA, 0x08), row.on) << row.setting;
        EXPECT_EQ(read_f32(PLAYER + 0x104), row.scale) << row.setting;
    }
}

// The last speed divided by the frame delta, here 17.3 / 1.3 or about 13.3, is held against six
// limits. Each of the first five that is exceeded makes its own damage call, so the amounts add
// up: 5, 10, 15, 40 and 100. The sixth asks for action 0x27 and ends the routine before the first
// search, without recording the new speed.
TEST_F(PlayerControl, LandingDamageByFallSpeed) {
    const float speed = 17.3f;
    const double fall = static_cast<double>(speed) / 1.3;
    const Log five = {"damage_b 5@4217C9", "damage_b 10@4217ED", "damage 15@421811", "damage 40@421835",
                      "damage 100@421859"};
    struct Row {
        const char* name;
        std::function<void()> setup;
        Log damages;
        bool hard_landing, recorded;
    };
    // Puts the first `passed` limits just under the fall speed and the rest out of reach at 1e9,
    // then gives the next limit the value `last`. With `passed` at 6 no limit is left, so `last`
    // has no effect.
    auto thresholds = [&](int passed, double last) {
        for (int i = 0; i < 6; ++i) write_f64(0x4C47D4 + 8 * i, i < passed ? fall - 0.001 : 1e9);
        if (passed < 6) write_f64(0x4C47D4 + 8 * passed, last);
    };
    std::vector<Row> rows;
    // An equal limit does not count as exceeded. With `equal` at 2, limits 0 and 1 pass and limit
    // 2 matches exactly, so only the first two damage entries are expected. `equal` is captured by
    // value because the row runs after this loop has ended.
    for (int equal = 0; equal < 6; ++equal)  // the tests before it pass, this one is equal
        rows.push_back({"equal", [&, equal] { thresholds(equal, fall); }, Log(five.begin(), five.begin() + equal),
                        false, true});
    // What turns the table off or changes it: no health left stops only the hard landing, a NaN
    // fails the comparisons, impact 1 is too low, and another body skips even the recording. The
    // variant has one limit instead, held against the undivided speed: 100.00001f is the next
    // float above 100.0 and gives damage 2, although 100 / 1.3 is only about 77.
    const Row more[] = {
        {"above five", [&] { thresholds(5, 1e9); }, five, false, true},
        {"above six", [&] { thresholds(6, 0); }, five, true, false},
        {"above six, no health left", [&] { thresholds(6, 0), write_f32(PLAYER + OBJECT_HEALTH, 0.0f); }, five,
         false, true},
        {"a NaN speed", [&] { thresholds(6, 0), last_vertical_speed.set(std::nanf("")); }, {}, false, true},
        {"impact 1", [&] { thresholds(6, 0), write_u32(PLAYER + OBJ_IMPACT, 1); }, {}, false, true},
        {"not the player's body", [&] { thresholds(6, 0), flags(OBJ_FLAGS_A8, 0x01); }, {}, false, false},
        {"variant at 100.0", [&] { thresholds(6, 0), flags(0xAD, 0x20), last_vertical_speed.set(100.0f); }, {},
         false, true},
        {"variant above 100.0",
         [&] { thresholds(6, 0), flags(0xAD, 0x20), last_vertical_speed.set(100.00001f); },
         {"damage 2@4218C2"},
         false,
         true},
    };
    rows.insert(rows.end(), std::begin(more), std::end(more));
    for (const Row& row : rows) {
        log_.clear();
        flags(OBJ_FLAGS_A8, 0x05), flags(0xAD, 0);
        write_f32(PLAYER + OBJECT_HEALTH, 60.3f);
        write_u32(PLAYER + OBJ_IMPACT, 2);
        last_vertical_speed.set(speed);
        // Runs after the common values are planted so that a row can override them. The speed is
        // read back after it for the same reason, as the value an unrecorded run has to leave
        // untouched.
        row.setup();
        const float before = last_vertical_speed.get();
        run();
        EXPECT_EQ(entries("damage"), row.damages) << row.name;
        EXPECT_EQ(actions(), row.hard_landing ? Log{"action 27@42188A"} : Log{}) << row.name;
        EXPECT_EQ(entries("nearby").empty(), row.hard_landing) << row.name;
        if (row.recorded)
            EXPECT_EQ(last_vertical_speed.get(), 7.7f) << row.name;
        else
            EXPECT_EQ(std::bit_cast<uint32_t>(last_vertical_speed.get()), std::bit_cast<uint32_t>(before)) << row.name;
    }
}

// Impact values above 0x40 end the routine before the name event and the ring, with 0x7F as the
// exception that goes on. Under the variant flag both 0x41 and 0x7F also cost 1 damage, so the
// damage does not depend on whether the routine ends.
TEST_F(PlayerControl, TheImpactExit) {
    struct Row {
        uint32_t impact;
        bool variant, damaged, ends;
    };
    const Row rows[] = {{0x40, false, false, false}, {0x41, false, false, true}, {0x7F, false, false, false},
                        {0x41, true, true, true},    {0x7F, true, true, false},  {0x80, false, false, true}};
    for (const Row& row : rows) {
        log_.clear();
        flags(0xAD, row.variant ? 0x20 : 0);
        last_vertical_speed.set(0.0f);
        write_u32(PLAYER + OBJ_IMPACT, row.impact);
        run();
        EXPECT_EQ(entries("damage"), row.damaged ? Log{"damage 1@4218F6"} : Log{}) << row.impact;
        EXPECT_EQ(entries("event").empty(), row.ends) << row.impact;
        EXPECT_EQ(entries("ring").empty(), row.ends) << row.impact;
    }
}

// A found object posts event 42 with the address of its name in ebx; with nothing found event 43
// is posted with no name. The address is logged, not the text, so the event has to point into the
// object's own record.
TEST_F(PlayerControl, TheNameEventOfTheObjectWithinReach) {
    nearby_answer = NEARBY;
    run();
    EXPECT_EQ(entries("event"), (Log{"event 42 " + hex(NEARBY + 0x8C) + " 0@421932"}));
    log_.clear();
    nearby_answer = 0;
    run();
    EXPECT_EQ(entries("event"), (Log{"event 43 0 0@42194E"}));
}

// The keys are planted to show what is skipped: no refill to 100.0, no menu request and no action
// or key event once the ring has answered 1.
TEST_F(PlayerControl, TheChoiceRingEndsTheRoutine) {
    ring_answer = 1;
    press(CONTROL_ESCAPE), press(CONTROL_KEY1), hold(CONTROL_UP);
    run();
    EXPECT_EQ(log_.back(), "ring@421956");
    EXPECT_EQ(read_f32(PLAYER + 0x40), 12.3f);
    EXPECT_EQ(menu_open_pending.get(), 7u);
}

// Escape needs a fresh press, the editor off, no taken-over control and a no from both list tests.
// It then asks for action 0x18, sets the menu request to 1 and ends the routine. List A is asked
// first, and a yes from it keeps list B from being asked.
TEST_F(PlayerControl, Escape) {
    struct Row {
        const char* name;
        std::function<void()> setup;
        Log calls;  // node-list tests and actions
        uint32_t menu;
        bool ends;
    };
    const Row rows[] = {
        {"in neither list", [] {}, {"list_a@4219B4", "list_b@4219C0", "action 18@4219F3"}, 1, true},
        {"editor on", [] { editor_active.set(1); }, {}, 7, false},
        {"held, not pressed", [] { hold(CONTROL_ESCAPE); }, {}, 7, false},
        {"a target control", [] { player_taken_over.set(OTHER); }, {}, 7, false},
        {"list A shown", [] { flags(0xAE, 0x18); }, {"list_a@4219B4"}, 7, false},
        {"list B shown", [] { flags(0xAE, 0xC0); }, {"list_a@4219B4", "list_b@4219C0"}, 7, false},
    };
    for (const Row& row : rows) {
        log_.clear();
        // Plants afresh what a row or the routine may have changed, since the hold time and the
        // menu request carry over between runs.
        editor_active.set(0), player_taken_over.set(0), menu_open_pending.set(7), flags(0xAE, 0);
        write_u32(PLAYER + OBJ_HOLD_TIME, 5000);
        press(CONTROL_ESCAPE);
        row.setup();
        run();
        Log calls;
        for (const std::string& e : log_)
            if (e.rfind("list_", 0) == 0 || e.rfind("action", 0) == 0) calls.push_back(e);
        EXPECT_EQ(calls, row.calls) << row.name;
        EXPECT_EQ(menu_open_pending.get(), row.menu) << row.name;
        EXPECT_EQ(reached_rows(), !row.ends) << row.name;
        // While another object is under control the hold time is forced to -1, whatever Escape
        // does.
        EXPECT_EQ(read_i32(PLAYER + OBJ_HOLD_TIME), player_taken_over.get() != 0 ? -1 : 5000) << row.name;
    }
}

// --- attack keys -----------------------------------------------------------------

TEST_F(PlayerControl, PressingAKeyArmsItsSlot) {
    write_u32(PLAYER + 0xE4, 0x12), write_u32(PLAYER + 0xDC, 0x13), write_u32(PLAYER + 0xEC, 0x11);
    press(CONTROL_KEY2);
    run();
    EXPECT_EQ(read_u32(PLAYER + 0xE4), 0u); EXPECT_EQ(read_u32(PLAYER + 0xEC), 0u);
    EXPECT_EQ(read_u32(PLAYER + 0xDC), 0x13u);
    EXPECT_EQ(entries("event 44"), (Log{"event 44 1 0@421A7D"}));
    EXPECT_TRUE(reached_rows());

    log_.clear();
    write_u32(PLAYER + 0xE4, 0x12), write_u32(PLAYER + 0xDC, 0x13), write_u32(PLAYER + 0xEC, 0x11);
    hold(CONTROL_KEY2), press(CONTROL_KEY1), press(CONTROL_KEY3);
    run();
    EXPECT_EQ(entries("event 44"), (Log{"event 44 0 0@421A39", "event 44 2 0@421AC1"}));
    for (uint32_t slot : {0xDCu, 0xE4u, 0xECu}) EXPECT_EQ(read_u32(PLAYER + slot), 0u) << slot;
}

// A release checks the energy, looks up the type in the key's slot and asks for the matching
// attack action. Keys 1 and 3 share one mapping; key 2 differs for 0x100001 and 0x11. For example,
// type 0x100003 on key 1 gives action 0x21 at 0x421B15 + 0x35 = 0x421B4A.
TEST_F(PlayerControl, ReleasingAKeyFiresItsSlot) {
    struct Key {
        uint32_t word, slot, energy_site, first_row;
    };
    const Key keys[] = {{CONTROL_KEY1, 0xE4, 0x421AE0, 0x421B15},
                        {CONTROL_KEY2, 0xDC, 0x421C64, 0x421C99},
                        {CONTROL_KEY3, 0xEC, 0x421DE8, 0x421E1D}};
    const uint32_t types[12] = {0x12, 0x13, 0x100003, 0x1000004, 0x1000002, 0x1000010,
                                0x100001, 0x100002, 0x1000009, 0x11, 0x1, 0x10004};
    const uint32_t keys_1_and_3[12] = {0x1C, 0x1C, 0x21, 0x1C, 0x1F, 0x1C, 0x1E, 0x1E, 0x1F, 0x1C, 0x20, 0x20};
    const uint32_t key_2[12] = {0x1C, 0x1C, 0x21, 0x1C, 0x1F, 0x1C, 0x1C, 0x1E, 0x1F, 0x20, 0x20, 0x20};
    // The rows' calls lie at the same distances in each key's block.
    const uint32_t steps[12] = {0, 0x19, 0x35, 0x51, 0x6D, 0x89, 0xA5, 0xC1, 0xDD, 0xF6, 0x10F, 0x12B};
    for (uint32_t k = 0; k < 3; ++k) {
        for (uint32_t row = 0; row < 12; ++row) {
            log_.clear();
            for (uint32_t w = CONTROL_KEY1; w <= CONTROL_KEY3; w += 4) write_u32(w, CONTROL_RELEASED);
            // 0x100 matches no row of the table, so if the routine read another key's slot, no
            // action would appear and the case would fail.
            for (uint32_t slot : {0xDCu, 0xE4u, 0xECu}) write_u32(PLAYER + slot, 0x100);
            write_u32(PLAYER + keys[k].slot, types[row]);
            release(keys[k].word);
            // Left is held to show that a release ends the routine: the attack has to be the last
            // entry, with no turn after it.
            hold(CONTROL_LEFT);
            energy_answer = row % 2 == 0 ? 0 : 7;  // a margin of 0 fires
            run();
            const uint32_t a = k == 1 ? key_2[row] : keys_1_and_3[row];
            EXPECT_EQ(log_.back(), "action " + hex(a) + "@" + hex(keys[k].first_row + steps[row])) << k << " " << row;
            EXPECT_EQ(entries("energy"), (Log{"energy@" + hex(keys[k].energy_site)})) << k << " " << row;
            EXPECT_FALSE(reached_rows());
        }
    }
}

// A release ends the routine even when nothing fires, so the held Left never turns. An answer of
// 0xFFFFFFFF counts as negative and posts event 45. Of two releases only key 1's is handled.
// Pressing key 1 while releasing key 2 fires nothing, because the press has just emptied key 2's
// slot.
TEST_F(PlayerControl, ReleaseEdgeCases) {
    struct Row {
        const char* name;
        std::function<void()> setup;
        Log tail;
    };
    const Row rows[] = {
        {"energy short", [] { release(CONTROL_KEY1), energy_answer = 0xFFFFFFFF; },
         {"energy@421AE0", "event 45 0 0@421AF7"}},
        {"an empty slot", [] { release(CONTROL_KEY3), write_u32(PLAYER + 0xEC, 0); }, {"energy@421DE8"}},
        {"a type outside the table", [] { release(CONTROL_KEY3), write_u32(PLAYER + 0xEC, 0x100); }, {"energy@421DE8"}},
        {"keys 1 and 2 released", [] { release(CONTROL_KEY1), release(CONTROL_KEY2); },
         {"energy@421AE0", "action 1C@421B15"}},
        {"key 1 pressed, key 2 released", [] { press(CONTROL_KEY1), release(CONTROL_KEY2); },
         {"event 44 0 0@421A39", "energy@421C64"}},
    };
    for (const Row& row : rows) {
        log_.clear();
        for (uint32_t w = CONTROL_KEY1; w <= CONTROL_KEY3; w += 4) write_u32(w, CONTROL_RELEASED);
        write_u32(PLAYER + 0xE4, 0x12), write_u32(PLAYER + 0xDC, 0x12), write_u32(PLAYER + 0xEC, 0x12);
        energy_answer = 3;
        hold(CONTROL_LEFT);
        row.setup();
        run();
        // Takes only as many closing entries as the row expects. The min keeps the iterator inside
        // a log that is shorter than that, so the comparison fails instead of reading before the
        // start.
        const Log tail(log_.end() - static_cast<long>(std::min(log_.size(), row.tail.size())), log_.end());
        EXPECT_EQ(tail, row.tail) << row.name;
        EXPECT_TRUE(entries("action 3D").empty()) << row.name;
    }
}

// --- turning and the take -------------------------------------------------------------

TEST_F(PlayerControl, LeftAndRightTurnTwiceWithTheBoost) {
    hold(CONTROL_LEFT), hold(CONTROL_RIGHT);
    turn_boost.set(1);
    run();
    EXPECT_EQ(actions(), (Log{"action 3D@421F63", "action 3C@421F79", "action 3D@421F98", "action 3C@421FAE"}));
    log_.clear();
    turn_boost.set(2);
    hold(CONTROL_UP);  // the forward row follows
    run();
    EXPECT_EQ(actions(), (Log{"action 3D@421F63", "action 3C@421F79", "action 4@422641"}));
}

// The take uses the same action 0x18 as Escape, and the menu request tells them apart: 0 here, 1
// there. Only the press counts, and it comes before the jump rows, so Ctrl jumps only when the
// search finds nothing.
TEST_F(PlayerControl, ACtrlPressBesideAnObjectStartsTheTake) {
    nearby_answer = NEARBY;
    press(CONTROL_CTRL);
    run();
    EXPECT_EQ(actions(), (Log{"action 18@421FFA"}));
    EXPECT_EQ(menu_open_pending.get(), 0u);
    // Held without a press: nothing; with nothing in reach the press is a jump.
    log_.clear();
    hold(CONTROL_CTRL);
    run();
    EXPECT_EQ(actions(), Log{});
    log_.clear();
    nearby_answer = 0;
    press(CONTROL_CTRL);
    run();
    EXPECT_EQ(actions(), (Log{"action 9@4222FF"}));
}

TEST_F(PlayerControl, TheTakeAtTheTakePoint) {
    // 37 frames times 0.3 puts the take at about frame 11.1. A position equal to this float takes
    // the object, and the next float below it does not.
    const float point = static_cast<float>(37 * 0.3);
    struct Row {
        const char* name;
        int32_t count;
        float position;
        const char* item;
        bool taken, health_item;
    };
    // A name starting with the planted "HEA" is a health item, case-sensitive and with the prefix
    // alone being enough. It skips the inventory and leaves health at 100.0 even from 150.3. Other
    // names go to the inventory and leave health alone. With no frames the point is 0.0, so the
    // take happens at once.
    const Row rows[] = {
        {"at the point", 37, point, "KEY", true, false},
        {"below it", 37, std::nextafter(point, 0.0f), "KEY", false, false},
        {"a NaN position", 37, std::nanf(""), "KEY", false, false},
        {"a clip of no frames", 0, 0.0f, "KEY", true, false},
        {"the health prefix", 37, 20.3f, "HEALTH", true, true},
        {"the prefix alone", 37, 20.3f, "HEA", true, true},
        {"another letter case", 37, 20.3f, "hea", true, false},
    };
    for (const Row& row : rows) {
        log_.clear();
        nearby_answer = NEARBY;
        action(0x18), frames(row.count, row.position);
        put_guest_string(NEARBY + 0x8C, row.item);
        // Planted again for each row, because a take sets this health to 0 and adds bit 0x04 to
        // the flag byte, turning 0x01 into 0x05.
        write_f32(NEARBY + OBJECT_HEALTH, 1.0f), write_u8(NEARBY + 0xAB, 0x01);
        write_f32(PLAYER + OBJECT_HEALTH, 150.3f);
        run();
        if (!row.taken) {
            EXPECT_EQ(entries("", true).size(), 1u) << row.name;  // only the search itself
            EXPECT_EQ(read_u8(NEARBY + 0xAB), 0x01u) << row.name;
            continue;
        }
        Log want;
        if (!row.health_item) want.push_back(std::string("inventory ") + row.item + "@422063");
        want.insert(want.end(), {"action 18@422070", "hide 777@422085", "sound 1 11 0@4220A6"});
        EXPECT_EQ(Log(log_.end() - static_cast<long>(want.size()), log_.end()), want) << row.name;
        EXPECT_EQ(read_f32(PLAYER + OBJECT_HEALTH), row.health_item ? 100.0f : 150.3f) << row.name;
        EXPECT_EQ(read_f32(NEARBY + OBJECT_HEALTH), 0.0f) << row.name;
        EXPECT_EQ(read_u8(NEARBY + 0xAB), 0x05u) << row.name;
    }
}

// --- on foot: jumps and Ctrl rows ---------------------------------------------------

TEST_F(PlayerControl, TheJumpClips) {
    // The two landing points of a 37-frame clip: 37 * 0.71 = 26.27 and 37 * 0.55 = 20.35.
    const float later = static_cast<float>(37 * 0.71), earlier = static_cast<float>(37 * 0.55);
    struct Row {
        int32_t action;
        uint32_t impact;
        float position;
        bool up, stance, unlocked;
        uint8_t af;
    };
    // The lock bit 0x02 is cleared only for a jump clip (9, 0xA or 0xB) outside the stance, with
    // impact 5 and the position at the later point or past it. Byte 0xAF is marked whether or not
    // the lock opens: 0x80 with forward held, otherwise 0x40. Action 8 and the stance touch
    // neither.
    const Row rows[] = {
        {9, 5, later, false, false, true, 0x40},
        {9, 4, later, false, false, false, 0x40},
        {0xA, 5, std::nextafter(later, 0.0f), false, false, false, 0x40},
        {0xB, 5, later, true, false, true, 0x80},
        {9, 5, earlier, false, false, false, 0x40},
        {8, 5, later, false, false, false, 0x00},
        {9, 5, later, false, true, false, 0x00},
    };
    for (const Row& row : rows) {
        flags(0xAA, 0x02), flags(0xAF, 0), flags(0xAC, row.stance ? 0x20 : 0);
        action(row.action), frames(37, row.position);
        write_u32(PLAYER + OBJ_IMPACT, row.impact);
        key(CONTROL_UP, row.up ? CONTROL_HELD : CONTROL_RELEASED);
        run();
        EXPECT_EQ(!bit(PLAYER, 0xAA, 0x02), row.unlocked) << row.action << " " << row.impact;
        EXPECT_EQ(read_u8(PLAYER + 0xAF), row.af) << row.action << " " << row.impact;
    }
    // A clip of no frames has both points at 0.0.
    flags(0xAA, 0x02), flags(0xAC, 0), action(9), frames(0, 0.0f);
    write_u32(PLAYER + OBJ_IMPACT, 5);
    run();
    EXPECT_FALSE(bit(PLAYER, 0xAA, 0x02));
}

struct RowCase {
    const char* name;
    std::function<void()> setup;
    Log calls;  // from the rows on: actions and the other calls of the rows
    // Passed to run() as edx and ebx. Several rows depend on the pair: 0 and 1 together choose the
    // rows for action 0x23, while 1 and 1 lets the stance go on to its strikes.
    uint32_t proximity = 0, named = 0;
};

class PlayerRows : public PlayerControl {
  protected:
    // Each row starts from defaults(), since a run leaves flags and speeds behind that would steer
    // the next one. The searches are dropped because they are the same for each row and would only
    // pad the tables.
    void check(const std::vector<RowCase>& rows) {
        for (const RowCase& row : rows) {
            defaults();
            row.setup();
            run(row.proximity, row.named);
            Log calls;
            for (const std::string& e : entries("", true))
                if (e.rfind("nearby", 0) != 0) calls.push_back(e);
            EXPECT_EQ(calls, row.calls) << row.name;
        }
    }
};

// Down with Ctrl is tried before the jumps. The K4 rows need both the variant flag and bit 0x08 of
// byte 0xB0, work in the air too, add particles only while the model is not shown, and add the
// effect on a slow tick. The jumps need a press on the ground: action 0xB when running forward
// from 4 or 0x2D, 0xA with flag 0x01 in byte 0xAC, otherwise 9. A clip that is still changing
// (flag 0x80) gives up the running jump.
TEST_F(PlayerRows, CtrlRowsOnFoot) {
    check({
        {"K1", [] { hold(CONTROL_ALT), hold(CONTROL_CTRL), hold(CONTROL_DOWN); }, {"action 30@4221B0"}, 0, 1},
        {"K1 in the air", [] { hold(CONTROL_ALT), hold(CONTROL_CTRL), hold(CONTROL_DOWN), flags(0x278, 1); }, {}},
        {"K2", [] { hold(CONTROL_CTRL), hold(CONTROL_DOWN); }, {"action 23@4221DD"}, 0, 1},
        {"K3", [] { hold(CONTROL_CTRL), hold(CONTROL_DOWN); }, {"action 2E@4221F8"}},
        {"K3 on a press", [] { press(CONTROL_CTRL), hold(CONTROL_DOWN); }, {"action 2E@4221F8"}},
        {"K4 in the air", [] { hold(CONTROL_CTRL), flags(0xAD, 0x20), flags(0xB0, 0x08), flags(0x278, 1); },
         {"list_c@422226", "particles@422233", "action 5@422240"}},
        {"K4 on a press", [] { press(CONTROL_CTRL), flags(0xAD, 0x20), flags(0xB0, 0x08); },
         {"list_c@422226", "particles@422233", "action 5@422240"}},
        {"K4 model shown, slow tick", [] { hold(CONTROL_CTRL), flags(0xAD, 0x20), flags(0xB0, 0x0B), slow_tick.set(1); },
         {"list_c@422226", "action 5@422240", "effect@422251"}},
        {"K4 without the capability", [] { hold(CONTROL_CTRL), flags(0xAD, 0x20); }, {}},
        {"K5", [] { press(CONTROL_CTRL), hold(CONTROL_UP), action(0x2D); }, {"action B@4222D2"}},
        {"K5 from 4", [] { press(CONTROL_CTRL), hold(CONTROL_UP), action(4); }, {"action B@4222D2"}},
        {"K5 from 5", [] { press(CONTROL_CTRL), hold(CONTROL_UP), action(5), flags(0xAC, 0x01); },
         {"action A@4222F0"}},
        {"K5 while the clip changes", [] { press(CONTROL_CTRL), hold(CONTROL_UP), action(4), flags(0xA8, 0x85); },
         {"action 9@4222FF"}},
        {"K6", [] { press(CONTROL_CTRL), flags(0xAC, 0x01); }, {"action A@4222F0"}},
        {"K7", [] { press(CONTROL_CTRL); }, {"action 9@4222FF"}},
        {"K7 not the player's body", [] { press(CONTROL_CTRL), flags(0xA8, 0x01); }, {}},
        {"K7 in the air", [] { press(CONTROL_CTRL), flags(0x278, 1); }, {}},
    });
}

// --- on foot: Alt rows and the take-off ------------------------------------------------

TEST_F(PlayerRows, AltRowsOnFoot) {
    // Ctrl has to read as released for these rows. The last two rows show the difference: with
    // Ctrl held nothing happens, and a word of 0 falls through to the forward row.
    auto alt = [] { hold(CONTROL_ALT), key(CONTROL_CTRL, CONTROL_RELEASED); };
    // The rows are tried in order: the list-C motion, the take-off, then the attacks. With bits
    // 0x03 set, actions 4 and 5 lead to 5 and others to 0x39, as does a drained store. Bit 0x02 of
    // byte 0xAB allows the take-off, which on the ground also needs forward held. In the air the
    // attacks need impact 17, since 16 is not enough, and list A goes before list B.
    check({
        {"1a", [&] { alt(), hold(CONTROL_UP), flags(0xB0, 0x03), action(4), write_f32(PLAYER + 0x3C, 0.7f); },
         {"list_c@422326", "action 5@4223BC"}},
        {"1a slow tick", [&] { alt(), hold(CONTROL_UP), flags(0xB0, 0x03), action(5), slow_tick.set(1); },
         {"list_c@422326", "action 5@4223BC", "effect@4223CD"}},
        {"1b no energy", [&] { alt(), hold(CONTROL_UP), flags(0xB0, 0x03), action(4), write_f32(PLAYER + 0x3C, 0.0f); },
         {"list_c@422326", "action 39@4223DF"}},
        {"1b another action", [&] { alt(), hold(CONTROL_UP), flags(0xB0, 0x03), action(0x39); },
         {"list_c@422326", "action 39@4223DF"}},
        {"1 under the variant", [&] { alt(), flags(0xB0, 0x03), flags(0xAD, 0x20); },
         {"list_c@422326", "list_a@422583", "list_b@4225A1", "action 2@4225C4"}},
        {"2a", [&] { alt(), hold(CONTROL_UP), flags(0xAB, 0x02); },
         {"list_c@422326", "action 8@422471", "action C@4224CE"}},
        {"2b", [&] { alt(), flags(0xAB, 0x02), flags(0x278, 1); }, {"list_c@422326", "action 8@422546"}},
        {"2c on the ground", [&] { alt(), flags(0xAB, 0x02); },
         {"list_c@422326", "list_a@422583", "list_b@4225A1", "action 2@4225C4"}},
        {"3a impact 16", [&] { alt(), flags(0x278, 1), write_u32(PLAYER + OBJ_IMPACT, 16); }, {"list_c@422326"}},
        {"3d impact 17", [&] { alt(), flags(0x278, 1), write_u32(PLAYER + OBJ_IMPACT, 17); },
         {"list_c@422326", "list_a@422583", "list_b@4225A1", "action 2@4225C4"}},
        {"3b", [&] { alt(), flags(0xAE, 0xD8); }, {"list_c@422326", "list_a@422583", "action 36@422594"}},
        {"3c", [&] { alt(), flags(0xAE, 0xC0); },
         {"list_c@422326", "list_a@422583", "list_b@4225A1", "action 3A@4225B2"}},
        {"Ctrl held", [] { hold(CONTROL_ALT), hold(CONTROL_CTRL); }, {}},
        {"a Ctrl word of 0", [] { hold(CONTROL_ALT), key(CONTROL_CTRL, 0), hold(CONTROL_UP); },
         {"list_a@422600", "list_b@42261E", "action 4@422641"}},
    });
}

// One frame uses 1.3 * 0.3 = 0.39, so 0.7 falls to 0.31. From 0.2 the result would be -0.19 and is
// held at zero; comparing the bits makes sure it is +0.0 and not -0.0.
TEST_F(PlayerControl, TheListCDrainOnFoot) {
    hold(CONTROL_ALT), hold(CONTROL_UP), flags(0xB0, 0x03), action(4);
    write_f32(PLAYER + 0x3C, 0.7f);
    run();
    EXPECT_EQ(read_f32(PLAYER + 0x3C), static_cast<float>(static_cast<double>(0.7f) - 1.3 * 0.3));
    write_f32(PLAYER + 0x3C, 0.2f);
    run();
    EXPECT_EQ(std::bit_cast<uint32_t>(read_f32(PLAYER + 0x3C)), 0u);
}

// The energy has to be above the threshold, as equality leaves bit 0x10 set. Floats near 55.3 are
// about 3.8e-6 apart, so a threshold 1e-6 lower would round back to the same float. The second
// half therefore passes only if the comparison is made in double.
TEST_F(PlayerControl, TheTakeOffThreshold) {
    hold(CONTROL_ALT), flags(0xAF, 0x10);
    take_off_energy.set(static_cast<double>(55.3f));  // exactly the energy
    run();
    EXPECT_TRUE(bit(PLAYER, 0xAF, 0x10));
    take_off_energy.set(static_cast<double>(55.3f) - 1e-6);
    run();
    EXPECT_FALSE(bit(PLAYER, 0xAF, 0x10));
}

TEST_F(PlayerControl, TheTakeOffForms) {
    struct Row {
        const char* name;
        std::function<void()> setup;
        Log actions;
        uint8_t aa, af, b0;
        int32_t up_lock;
    };
    auto form_a = [] { hold(CONTROL_ALT), hold(CONTROL_UP), flags(0xAB, 0x02); };
    // The forms share motion mode 3 and bit 0x04 at 0x278 but differ in the rest. Form A on the
    // ground sets the up lock to 45 and adds action 0xC, except out of jump 0xB, where it clears
    // the lock bit and starts the trail (0x40 in byte 0xB0). In the air or for another body the up
    // lock stays at -3. The 0x80 and 0x40 in byte 0xAF come from the jump-clip step that runs
    // earlier in the same call.
    const Row rows[] = {
        {"A out of the jump B with Down", [&] { form_a(), hold(CONTROL_DOWN), action(0xB), flags(0xAA, 0x02); },
         {"action 8@422471"}, 0x00, 0x10 | 0x80, 0x40, 45},
        {"A walking", [&] { form_a(), hold(CONTROL_DOWN), action(4), flags(0xAF, 0x10); },
         {"action 8@422471", "action C@4224CE"}, 0x00, 0x00, 0x00, 45},
        {"A out of the jump 9", [&] { form_a(), action(9), flags(0xAA, 0x02); },
         {"action 8@422471", "action C@4224CE"}, 0x02, 0x80, 0x00, 45},
        {"A in the air", [&] { form_a(), flags(0x278, 1), flags(0xAA, 0x02), action(4); }, {"action 8@422471"}, 0x02,
         0x00, 0x00, -3},
        {"A not the player's body", [&] { form_a(), flags(0xA8, 0x01); }, {"action 8@422471"}, 0x00, 0x00, 0x00, -3},
        {"B out of the jump A", [] { hold(CONTROL_ALT), flags(0xAB, 0x02), flags(0x278, 1), action(0xA), flags(0xAA, 0x02); },
         {"action 8@422546"}, 0x00, 0x10 | 0x40, 0x00, -3},
        {"C out of the jump A",
         [] {
             hold(CONTROL_ALT), hold(CONTROL_DOWN), flags(0xAB, 0x02), flags(0x278, 1), action(0xA);
             flags(0xAA, 0x02), flags(0xAC, 0x20);
         },
         {"action 8@4226EA"}, 0x02, 0x00, 0x00, -3},
    };
    for (const Row& row : rows) {
        // Needed before every row, as a take-off leaves motion mode 3, the bit at 0x278 and the up
        // lock behind.
        defaults();
        row.setup();
        run();
        EXPECT_EQ(actions(), row.actions) << row.name;
        EXPECT_EQ(read_u32(PLAYER + OBJ_MOTION_MODE), 3u) << row.name;
        EXPECT_TRUE(bit(PLAYER, 0x278, 0x04)) << row.name;
        EXPECT_EQ(read_u8(PLAYER + 0xAA) & 0x02, row.aa) << row.name;
        EXPECT_EQ(read_u8(PLAYER + 0xAF), row.af) << row.name;
        EXPECT_EQ(read_u8(PLAYER + 0xB0), row.b0) << row.name;
        EXPECT_EQ(flight_up_lock.get(), row.up_lock) << row.name;
    }
}

// --- on foot: forward and Down ---------------------------------------------------------

TEST_F(PlayerRows, ForwardAndDownRows) {
    check({
        {"1c", [] { hold(CONTROL_UP), hold(CONTROL_DOWN); }, {"list_a@422600", "list_b@42261E", "action 4@422641"}},
        {"1a", [] { hold(CONTROL_UP), flags(0xAE, 0xD8); }, {"list_a@422600", "action 2C@422611"}},
        {"1b", [] { hold(CONTROL_UP), flags(0xAE, 0xC0); }, {"list_a@422600", "list_b@42261E", "action 2D@42262F"}},
        {"in the air, impact 1", [] { hold(CONTROL_UP), flags(0x278, 1), write_u32(PLAYER + OBJ_IMPACT, 1); }, {}},
        {"in the air, impact 2", [] { hold(CONTROL_UP), flags(0x278, 1), write_u32(PLAYER + OBJ_IMPACT, 2); },
         {"list_a@422600", "list_b@42261E", "action 4@422641"}},
        {"in the air, the variant", [] { hold(CONTROL_UP), flags(0x278, 1), flags(0xAD, 0x20); },
         {"list_a@422600", "list_b@42261E", "action 4@422641"}},
        {"2", [] { hold(CONTROL_DOWN); }, {"action 1A@422668"}},
        {"2 in the air", [] { hold(CONTROL_DOWN), flags(0x278, 1); }, {}},
        {"in the stance", [] { hold(CONTROL_DOWN), hold(CONTROL_UP), flags(0xAC, 0x20), action(9); },
         {"action 2B@422A9D"}},
    });
}

// --- the ready stance -----------------------------------------------------------------

TEST_F(PlayerRows, AltRowsInTheStance) {
    // Raises the stance flag together with Alt, because without bit 0x20 in byte 0xAC the on-foot
    // rows would answer instead.
    auto alt = [](uint8_t bits = CONTROL_HELD) { flags(0xAC, 0x20), key(CONTROL_ALT, bits); };
    auto pressed_alt = [&] { alt(CONTROL_HELD | CONTROL_CHANGED); };
    // Where a follow-up strike opens in a 40-frame clip: 40 * 0.45 = 18 with list A and 40 * 0.6 =
    // 24 bare-handed.
    const float a_open = static_cast<float>(40 * 0.45), bare_open = static_cast<float>(40 * 0.6);
    // A press past the open point moves a strike on: 0x10 to 0x12, 0x11 to 0x13 and 0x12 to 0x14.
    // From 0x13 the Alt rows ask for nothing and the routine goes on to later rows, here Down. Alt
    // merely held restarts at 0x10. With list A, 0x37 leads back to 0x36, while 0x38 drops to the
    // bare strikes. The take-off in the air again needs more energy than its threshold, not the
    // same amount.
    check({
        {"5", [&] { alt(); }, {"action 23@4226A5"}, 0, 1},
        {"5 with an opponent in reach", [&] { alt(); }, {"list_c@422701", "list_a@4227C8", "list_b@42285C",
                                                       "action 10@422930"}, 1, 1},
        {"C1", [&] { alt(), hold(CONTROL_UP), flags(0xB0, 0x03), action(5), slow_tick.set(1); },
         {"list_c@422701", "action 5@422787", "effect@422798"}},
        {"C2", [&] { alt(), hold(CONTROL_UP), flags(0xB0, 0x03), action(0x39); }, {"list_c@422701", "action 39@4227B6"}},
        {"C3", [&] { alt(), hold(CONTROL_CTRL), flags(0xB0, 0x03), flags(0xAD, 0x20); }, {"list_c@422701"}},
        {"A1", [&] { alt(), flags(0xAE, 0x18), action(0x36); }, {"list_c@422701", "list_a@4227C8", "action 37@42284F"}},
        {"A2", [&] { pressed_alt(), flags(0xAE, 0x18), action(0x37), frames(40, a_open); },
         {"list_c@422701", "list_a@4227C8", "action 36@42283B"}},
        {"A3 to H1", [&] { pressed_alt(), flags(0xAE, 0x18), action(0x38), frames(40, a_open); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 10@422930"}},
        {"B1", [&] { alt(), flags(0xAE, 0xC0); }, {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 3A@42286D"}},
        {"H2", [&] { pressed_alt(), action(0x10), frames(40, bare_open); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 12@4228E0"}},
        {"H3", [&] { pressed_alt(), action(0x11), frames(40, bare_open); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 13@4228FE"}},
        {"H4", [&] { pressed_alt(), action(0x12), frames(40, bare_open); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 14@42291C"}},
        {"H5 to the Ctrl rows", [&] { pressed_alt(), hold(CONTROL_DOWN), action(0x13), frames(40, bare_open); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 2B@422A9D"}},
        {"H1 held", [&] { alt(), action(0x10), frames(40, bare_open); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 10@422930"}},
        {"6", [&] { alt(), flags(0x278, 1), flags(0xAB, 0x02); }, {"action 8@4226EA"}},
        {"6 at the threshold", [&] { alt(), flags(0x278, 1), flags(0xAB, 0x02), stance_take_off_energy.set(55.3f); },
         {"list_c@422701", "list_a@4227C8", "list_b@42285C", "action 10@422930"}},
    });
}

// Passing the open point clears lock bit 0x02 even where no strike follows, as from 0x13. A
// position one float short, or a NaN, keeps the lock.
TEST_F(PlayerControl, TheChainWindowsClearTheLock) {
    struct Row {
        const char* name;
        int32_t action;
        float position;
        bool list_a, unlocked;
    };
    const float a_open = static_cast<float>(40 * 0.45), bare_open = static_cast<float>(40 * 0.6);
    const Row rows[] = {
        {"list A open", 0x36, a_open, true, true},
        {"list A just before", 0x36, std::nextafter(a_open, 0.0f), true, false},
        {"bare open on 0x13", 0x13, bare_open, false, true},
        {"bare before", 0x10, std::nextafter(bare_open, 0.0f), false, false},
        {"bare NaN", 0x10, std::nanf(""), false, false},
    };
    for (const Row& row : rows) {
        // The lock bit is set again for each row because an opened window in the row before has
        // cleared it.
        flags(0xAC, 0x20), flags(0xAA, 0x02), flags(0xAE, row.list_a ? 0x18 : 0);
        press(CONTROL_ALT);
        action(row.action), frames(40, row.position);
        run();
        EXPECT_EQ(!bit(PLAYER, 0xAA, 0x02), row.unlocked) << row.name;
    }
}

TEST_F(PlayerRows, CtrlRowsInTheStance) {
    auto ctrl = [](uint8_t bits = CONTROL_HELD) { flags(0xAC, 0x20), key(CONTROL_CTRL, bits); };
    // The follow-up point for Ctrl strikes: 40 * 0.35 = 14.
    const float open = static_cast<float>(40 * 0.35);
    // The Ctrl strikes run 0x16, 0x15, 0x11, each needing a new press at or past frame 14. Ctrl
    // held without a press asks for 0x16 again even when the window is open, and a press too early
    // or from 0x14 asks for nothing. Down beats forward without Ctrl, and bits 0x03 in byte 0xB0
    // do not change plain walking, as that motion needs Alt or Ctrl.
    check({
        {"K1", [&] { ctrl(), hold(CONTROL_UP); }, {"action 23@42295D"}, 0, 1},
        {"K2", [&] { ctrl(), hold(CONTROL_UP), flags(0xAD, 0x20), flags(0xB0, 0x08), slow_tick.set(1); },
         {"list_c@422982", "particles@42298F", "action 5@42299C", "effect@4229AD"}},
        {"K2 model shown", [&] { ctrl(), flags(0xAD, 0x20), flags(0xB0, 0x0B); }, {"list_c@422982", "action 5@42299C"}},
        {"K3", [&] { ctrl(), hold(CONTROL_UP), hold(CONTROL_DOWN); }, {"action 17@4229C8"}, 1, 1},
        {"K4", [&] { ctrl(), hold(CONTROL_DOWN); }, {"action 2E@4229E3"}},
        {"K5", [&] { ctrl(CONTROL_HELD | CONTROL_CHANGED), action(0x13); }, {"action 16@422A85"}},
        {"K5 held", [&] { ctrl(), action(0x16), frames(40, open); }, {"action 16@422A85"}},
        {"K6", [&] { ctrl(CONTROL_HELD | CONTROL_CHANGED), action(0x16), frames(40, open); }, {"action 15@422A53"}},
        {"K7", [&] { ctrl(CONTROL_HELD | CONTROL_CHANGED), action(0x15), frames(40, open); }, {"action 11@422A71"}},
        {"K8", [&] { ctrl(CONTROL_HELD | CONTROL_CHANGED), action(0x14), frames(40, open); }, {}},
        {"K6 closed", [&] { ctrl(CONTROL_HELD | CONTROL_CHANGED), action(0x16), frames(40, std::nextafter(open, 0.0f)); },
         {}},
        {"D1", [&] { flags(0xAC, 0x20), hold(CONTROL_DOWN), hold(CONTROL_UP); }, {"action 2B@422A9D"}},
        {"U1", [&] { flags(0xAC, 0x20), hold(CONTROL_UP), flags(0xAE, 0xD8); }, {"list_a@422AB0", "action 2C@422AC1"}},
        {"U2", [&] { flags(0xAC, 0x20), hold(CONTROL_UP), flags(0xAE, 0xC0); },
         {"list_a@422AB0", "list_b@422ACB", "action 2D@422ADC"}},
        {"U3 with the list-C model", [&] { flags(0xAC, 0x20), hold(CONTROL_UP), flags(0xB0, 0x03); },
         {"list_a@422AB0", "list_b@422ACB", "action 4@422AEB"}},
        {"nothing held", [&] { flags(0xAC, 0x20); }, {}},
    });
}

// --- numbers ------------------------------------------------------------------------

struct Drain {
    float energy;
    double delta, per_delta;
};

TEST_F(PlayerControl, TheDrainMatchesItsFormula) {
    // The product stays in double and the difference is rounded to float once. `narrow_product`
    // builds the near miss that rounds the product too. The clamp is written as 0.0 >= e so that a
    // NaN, which fails every comparison, passes through instead of turning into 0.
    auto reference = [](const Drain& k, bool narrow_product) {
        double used = k.delta * k.per_delta;
        if (narrow_product) used = narrow(used);
        float e = static_cast<float>(static_cast<double>(k.energy) - used);
        if (0.0 >= static_cast<double>(e)) e = 0.0f;
        return ResultBits().f32(e);
    };
    // The edges cover a plain drain, a tiny amount that goes below zero, one that nearly cancels
    // (0.39 against 1.3 * 0.3), infinity, a NaN delta and a drain of nothing.
    const Differential<Drain> d{
        .edges = {{0.7f, 1.3, 0.3}, {1e-30f, 1.3, 0.3}, {0.39f, 1.3, 0.3}, {inf_f32(), 1.0, 0.3},
                  {50.3f, std::nan(""), 0.3}, {3.0f, 0.0, 0.0}},
        .random = [](Seeded& s) { return Drain{s.f32_in(0.001f, 120.0f), s.f64_in(0.0, 3.0), s.f64_in(0.0, 2.0)}; },
        .plant =
            [](const Drain& k) {
                write_f32(PLAYER + 0x3C, k.energy);
                frame_delta.set(k.delta);
                list_c_drain_in_stance.set(k.per_delta);
            },
        .lifted =
            [&](const Drain&) {
                // The log is emptied because this runs for well over a thousand cases, and the
                // flags are planted each time because the routine rewrites flag bytes of the
                // object as it goes.
                log_.clear();
                flags(0xAC, 0x20), hold(CONTROL_ALT), hold(CONTROL_UP), flags(0xB0, 0x03), action(4);
                call_lifted(0x421717, {.eax = PLAYER});
                return ResultBits().f32_at(PLAYER + 0x3C);
            },
        .reference = [&](const Drain& k) { return reference(k, false); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // Checks the cases themselves: rounding the product early has to give a different answer at
    // least once, otherwise the match above could not tell the two formulas apart.
    EXPECT_NE(differing(d, std::function<ResultBits(const Drain&)>([&](const Drain& k) { return reference(k, true); })), 0);
}

// One case of the follow-up window: the clip's frame count, the position in it and the fraction at
// which it opens.
struct Window {
    int32_t count;
    float position;
    double fraction;
};

TEST_F(PlayerControl, TheCtrlWindowMatchesItsFormula) {
    // Unlike the drain, the point is rounded to float before the comparison. With count 1 and
    // fraction 0.7 the float nearest to 0.7 is slightly below the double, so a position of 0.7f is
    // open against the rounded point and closed against the unrounded one.
    auto reference = [](const Window& k, bool narrow_point) {
        double point = static_cast<double>(k.count) * k.fraction;
        if (narrow_point) point = narrow(point);
        return ResultBits().u32(static_cast<double>(k.position) >= point ? 0x15 : 0);
    };
    // -0.0 counts as equal to a point of 0.0 and opens the window, while a NaN in the position or
    // the fraction keeps it closed.
    const Differential<Window> d{
        .edges = {{40, static_cast<float>(40 * 0.35), 0.35}, {0, 0.0f, 0.35}, {0, -0.0f, 0.35},
                  {40, nan_f32(), 0.35}, {7, 1.0f, std::nan("")}},
        .random =
            [](Seeded& s) {
                const int32_t n = s.i32_in(0, 5000);
                const double k = s.f64_in(0.0, 1.0);
                // Positions are picked on the rounded point or one float to either side, where the
                // two formulas can disagree; positions spread over the whole clip would hardly
                // ever land there.
                const float near = static_cast<float>(n * k);
                return Window{n, s.pick(std::vector<float>{near, std::nextafter(near, 0.0f),
                                                           std::nextafter(near, 1e9f)}),
                              k};
            },
        .plant =
            [](const Window& k) {
                // Only a clip of action 0x16 leads to 0x15, so that action in the log means that
                // the window was open.
                action(0x16), frames(k.count, k.position);
                ctrl_chain_fraction.set(k.fraction);
            },
        .lifted =
            [&](const Window&) {
                log_.clear();
                // Nothing is in reach by default, so this press goes to the strikes; an object
                // nearby would turn it into a take.
                flags(0xAC, 0x20), press(CONTROL_CTRL);
                call_lifted(0x421717, {.eax = PLAYER});
                const Log a = actions();
                return ResultBits().u32(a.size() == 1 && a[0] == "action 15@422A53" ? 0x15 : 0);
            },
        .reference = [&](const Window& k) { return reference(k, true); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // The unrounded point has to fail for some case, which proves that the sample reaches
    // positions where the rounding matters.
    EXPECT_NE(differing(d, std::function<ResultBits(const Window&)>([&](const Window& k) { return reference(k, false); })), 0);
}

}  // namespace
