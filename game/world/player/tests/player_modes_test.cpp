// Flight and underwater control, and the two control-word updaters.
#include "game/world/player/tests/frame_fixture.h"

#include <bit>
#include <deque>

#include "game/engine3d/engine3d.h"

namespace {

std::deque<uint32_t> nearby;  // what the nearby-object search answers, in turn

// The action number is logged in hex, so the ending action, planted elsewhere as 14, reads "action
// E".
void fake_action() {
    calls.push_back("action " + hex(guest().edx));
    stand_in_return();
}
// An empty queue answers 0, which the routines take as nothing found.
void fake_nearby() {
    GuestContext& g = guest();
    g.eax = nearby.empty() ? 0 : nearby.front();
    if (!nearby.empty()) nearby.pop_front();
    calls.push_back("nearby " + hex(g.eax));
    stand_in_return();
}
void fake_add() {
    GuestContext& g = guest();
    calls.push_back("add " + hex(g.eax) + " " + guest_string(g.edx));
    g.eax = 0;  // no room: the object is lost all the same
    stand_in_return();
}

class PlayerModes : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        nearby.clear();
        for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT, CONTROL_ESCAPE, CONTROL_ALT,
                           CONTROL_CTRL})
            write_u32(w, 0);
        // With Alt held, the mode routines search for a nearby object. Underwater tests about
        // other steps set it back to 0 to keep that search out of the log.
        write_u32(CONTROL_ALT, CONTROL_HELD);
        player_taken_over.set(0);
        // A marker value: a countdown that still reads 1234 was not touched.
        write_i32(PLAYER + GOBJ_TARGET_COUNTDOWN, 1234);
        flight_up_lock.set(0);
        slow_tick.set(0);
        write_u8(PLAYER + GOBJ_BYTE_A8, 0x05);
        write_f32(PLAYER + GOBJ_ENERGY, 50.0f);
        write_f32(PLAYER + GOBJ_GAUGE, 20.0f);
        // The two end speeds differ in size and sign, so the resulting velocity shows which of
        // them was used.
        flight_end_speed_other.set(7.7);
        flight_end_speed_player.set(-3.3);
        flight_end_fraction.set(0.7);
        takeoff_clip_fraction.set(0.45);
        flight_energy_drain.set(0.1);
        impact_gauge_change.set(0.7f);
        put_guest_string(RESTORING_PREFIX, "MED");
        stub(object_apply_action, fake_action);
        stub(offset_nearby_object_nodes, fake_nearby);
        stub(inventory_add_item, fake_add);
        stub(node_hide, record<"hide", true>);
        stub(spawn_splash_particles, record<"splash", true>);
        stub(spawn_particles_a, record<"particles", true>);
        stub(spawn_effect, record<"effect", true>);
    }
    void mode3(uint32_t o = PLAYER) { mode(0x422CD7, o); }
    void mode2(uint32_t o = PLAYER) { mode(0x422AF2, o); }
    // Any object can be driven, not just the player, since several steps apply to only one of the
    // two. Distinct register values expose a lost or swapped register; eax and edx may change.
    void mode(uint32_t va, uint32_t o) {
        const GuestCall c{.eax = o, .edx = 1, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    }
    // Queues the object as the next search answer. Its node is 0x40 + i, so object 6 shows up in
    // the log as "hide 46".
    uint32_t taken(uint32_t i, const char* name) {
        const uint32_t o = object_at(i);
        put_guest_string(o + GOBJ_NAME, name);
        write_u32(o + GOBJ_NODE, 0x40 + i);
        nearby.push_back(o);
        return o;
    }
    // The upper 24 bits hold a pattern that must survive, which proves that the updater writes
    // nothing but the low byte.
    uint8_t update(uint32_t va, uint8_t before, uint32_t down) {
        write_u32(TEST_SCRATCH + 0x100, 0xA5A5A500u | before);
        call_lifted(va, {.eax = TEST_SCRATCH + 0x100, .edx = down});
        EXPECT_EQ(read_u32(TEST_SCRATCH + 0x100) >> 8, 0xA5A5A5u);
        return read_u8(TEST_SCRATCH + 0x100);
    }
    using Log = std::vector<std::string>;
};

TEST_F(PlayerModes, FlightHardCollisionRequestsTheEndAndSkipsTheRest) {
    write_u32(CONTROL_LEFT, CONTROL_HELD);
    // 64 is the highest impact that is still harmless; 65 counts as a hard collision.
    write_u32(PLAYER + GOBJ_IMPACT, 64);
    mode3();
    EXPECT_EQ(calls, (Log{"action 3D", "nearby 0", "action 8"}));

    calls.clear();
    write_u32(PLAYER + GOBJ_IMPACT, 65);
    flight_up_lock.set(10);
    write_f32(PLAYER + GOBJ_ENERGY, 50.0f);
    mode3();
    EXPECT_EQ(calls, (Log{"action E"}));
    // The collision leaves before the up lock, the energy drain and the arrows, and the impact is
    // not cleared, so these values must read as planted.
    EXPECT_EQ(flight_up_lock.get(), 10);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_ENERGY), 50.0f);
    EXPECT_EQ(read_u32(PLAYER + GOBJ_IMPACT), 65u);

    // With the ending action current the ending logic runs instead.
    calls.clear();
    write_u32(PLAYER + GOBJ_ACTION, 14);
    write_u32(PLAYER + GOBJ_FRAME_COUNT, 10);
    // Frame 2.0 is well short of 10 x 0.7 = 7, so the ending clip goes on and the flight does not
    // yet end.
    write_f32(PLAYER + GOBJ_FRAME_POSITION, 2.0f);
    mode3();
    EXPECT_EQ(calls.front(), "action 3D");
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AF) & 0x40, 0x40);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_MOVE_SCALE), 32.0f);
}

TEST_F(PlayerModes, FlightEndsIntoModeOneAirborne) {
    // Another object leaves at the first call with action 14.
    const uint32_t o = object_at(3);
    write_u32(o + GOBJ_MOTION_MODE, 3);
    write_u32(o + GOBJ_ACTION, 14);
    write_u8(o + GOBJ_BYTE_AA, 0xFF);
    write_f32(o + GOBJ_ENERGY, 5.0f);
    frame_delta.set(0.3);
    mode3(o);
    EXPECT_EQ(calls, (Log{"action 19"}));
    EXPECT_EQ(read_u32(o + GOBJ_MOTION_MODE), 1u);
    EXPECT_EQ(read_u8(o + GOBJ_MOTION_FLAGS) & 1, 1);
    EXPECT_EQ(read_u8(o + GOBJ_BYTE_AA), 0xFD);
    // The end speed is divided by the frame delta: 7.7 / 0.3 is about 25.67, and the player's -3.3
    // / 0.3 is about -11.
    EXPECT_EQ(read_f64(o + GOBJ_VELOCITY_Y), 7.7 / 0.3);

    // The player leaves once the clip reaches f32(count x fraction).
    calls.clear();
    write_u32(PLAYER + GOBJ_ACTION, 14);
    write_u32(PLAYER + GOBJ_MOTION_MODE, 3);
    write_u32(PLAYER + GOBJ_FRAME_COUNT, 9);
    // The threshold 9 x 0.7 is rounded to f32 before the comparison, and reaching it exactly is
    // enough. The next smaller float, tried below, must keep the flight going.
    write_f32(PLAYER + GOBJ_FRAME_POSITION, static_cast<float>(9 * 0.7));
    mode3();
    EXPECT_EQ(calls, (Log{"action 19"}));
    EXPECT_EQ(read_f64(PLAYER + GOBJ_VELOCITY_Y), -3.3 / 0.3);
    // The call above already switched the player to mode 1, so mode 3 has to be restored before
    // the second attempt.
    write_u32(PLAYER + GOBJ_MOTION_MODE, 3);
    write_f32(PLAYER + GOBJ_FRAME_POSITION, std::nextafter(static_cast<float>(9 * 0.7), 0.0f));
    calls.clear();
    mode3();
    EXPECT_EQ(read_u32(PLAYER + GOBJ_MOTION_MODE), 3u);

    // Up released during the ending clip: scaled step and the project's scale.
    write_i32(PROJECT + PROJ_MODE3_MOVE_SCALE, 24);
    write_u32(CONTROL_UP, CONTROL_RELEASED);
    write_u8(PLAYER + GOBJ_BYTE_AF, 0);
    mode3();
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AF), 0x04);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_MOVE_SCALE), 24.0f);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AA) & 0x08, 0x08);
}

TEST_F(PlayerModes, FlightDrainsThePlayersEnergyToExactlyZero) {
    write_u32(CONTROL_LEFT, CONTROL_HELD);
    write_f32(PLAYER + GOBJ_ENERGY, 0.5f);
    flight_energy_drain.set(1.0);
    mode3();
    // Compared as raw bits, so -0.0 would fail as well.
    EXPECT_EQ(read_u32(PLAYER + GOBJ_ENERGY), 0u);  // not -0.5
    // Left is held but "action 3D" is missing: running out of energy requests the ending before
    // the arrows are read.
    EXPECT_EQ(calls, (Log{"action E"}));

    // 50.0 - 0.3 x 0.1, then - 0.3 more with +0xad bit 5, each narrowed.
    calls.clear();
    write_f32(PLAYER + GOBJ_ENERGY, 50.0f);
    flight_energy_drain.set(0.1);
    frame_delta.set(0.3);
    write_u8(PLAYER + GOBJ_BYTE_AD, 0x20);
    mode3();
    // The first result, about 49.97, is rounded to f32 before 0.3 more comes off, so the expected
    // value has to round twice as well.
    const float once = static_cast<float>(50.0 - 0.3 * 0.1);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_ENERGY), static_cast<float>(static_cast<double>(once) - 0.3));

    // Another object never drains but stops when it has none.
    const uint32_t o = object_at(3);
    write_f32(o + GOBJ_ENERGY, 3.0f);
    mode3(o);
    EXPECT_EQ(read_f32(o + GOBJ_ENERGY), 3.0f);
    calls.clear();
    write_f32(o + GOBJ_ENERGY, -1.0f);
    mode3(o);
    EXPECT_EQ(calls, (Log{"action E"}));
}

TEST_F(PlayerModes, FlightUpLockCountsDownAndHoldsUp) {
    const struct {
        int32_t lock;
        double delta;
        int32_t after;
    } cases[] = {{45, 0.5, 44}, {45, 2.0, 43}, {1, 1.5, 0}, {0, 1.0, 0}, {-3, 1.0, -3}};
    for (const auto& k : cases) {
        flight_up_lock.set(k.lock);
        frame_delta.set(k.delta);
        // Refilled for each row so that the drain does not add up across the calls.
        write_f32(PLAYER + GOBJ_ENERGY, 50.0f);
        mode3();
        EXPECT_EQ(flight_up_lock.get(), k.after) << k.lock << " " << k.delta;
    }
    write_u32(CONTROL_UP, CONTROL_HELD);
    // One frame takes 1 from the lock and leaves 4, so Up is still ignored.
    flight_up_lock.set(5);
    calls.clear();
    mode3();
    EXPECT_EQ(count_of("action 24"), 0u);
    flight_up_lock.set(0);
    calls.clear();
    mode3();
    EXPECT_EQ(count_of("action 24"), 1u);
}

TEST_F(PlayerModes, FlightArrowsAltActionsAndRelease) {
    for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT}) write_u32(w, CONTROL_HELD);
    // Bit 0 of +0xac wins over bit 4 of +0xaf: with both set the action is 6, with only the second
    // it is 7, and with neither it is 8.
    write_u8(PLAYER + GOBJ_BYTE_AC, 0x01);
    write_u8(PLAYER + GOBJ_BYTE_AF, 0x10);
    mode3();
    EXPECT_EQ(calls, (Log{"action 3D", "action 3C", "action 24", "action 26", "nearby 0", "action 6"}));
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AA) & 0x04, 0x04);
    for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT}) write_u32(w, 0);

    calls.clear();
    write_u8(PLAYER + GOBJ_BYTE_AC, 0);
    mode3();
    EXPECT_EQ(calls, (Log{"nearby 0", "action 7"}));
    calls.clear();
    write_u8(PLAYER + GOBJ_BYTE_AF, 0);
    mode3();
    EXPECT_EQ(calls, (Log{"nearby 0", "action 8"}));
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AA) & 0x04, 0);

    calls.clear();
    // Releasing Alt requests the ending action and skips the nearby search.
    write_u32(CONTROL_ALT, CONTROL_RELEASED);
    mode3();
    EXPECT_EQ(calls, (Log{"action E"}));
}

TEST_F(PlayerModes, FlightPickUpThenDiveWithDownAndCtrl) {
    const uint32_t t = taken(6, "GEM");
    write_u32(CONTROL_DOWN, CONTROL_HELD);
    write_u32(CONTROL_CTRL, CONTROL_HELD);
    write_u32(CONTROL_ALT, CONTROL_HELD | CONTROL_RELEASED);  // the release test never runs
    mode3();
    EXPECT_EQ(calls, (Log{"action 26", "nearby " + hex(t), "add 4FBA78 GEM", "hide 46", "action D"}));
    EXPECT_EQ(read_u8(t + GOBJ_BYTE_AB) & 0x04, 0x04);
}

TEST_F(PlayerModes, EscapeEndsATargetControlOnlyWhenPressed) {
    const struct {
        uint8_t escape;
        uint32_t target, editor;
        int32_t countdown;
    } cases[] = {{0x05, 0x4FC018, 0, -1}, {0x01, 0x4FC018, 0, 1234}, {0x05, 0, 0, 1234}, {0x05, 0x4FC018, 1, 1234}};
    for (uint32_t va : {0x422CD7u, 0x422AF2u}) {
        for (const auto& k : cases) {
            write_u32(CONTROL_ESCAPE, k.escape);
            player_taken_over.set(k.target);
            editor_active.set(k.editor);
            write_i32(PLAYER + GOBJ_TARGET_COUNTDOWN, 1234);
            // The routine runs on another object, yet it is the player's countdown that must
            // change.
            mode(va, object_at(4));
            EXPECT_EQ(read_i32(PLAYER + GOBJ_TARGET_COUNTDOWN), k.countdown) << hex(va) << " " << int(k.escape);
        }
    }
}

TEST_F(PlayerModes, FlightFallSpeedAndTrail) {
    write_f64(PLAYER + GOBJ_VELOCITY_Y, -12.3456789);
    write_u8(PLAYER + GOBJ_BYTE_B0, 0x40);
    const uint32_t o = object_at(3);
    write_f32(o + GOBJ_ENERGY, 5.0f);
    write_u8(o + GOBJ_BYTE_B0, 0x40);
    mode3(o);  // a target's trail is still drawn at the player
    EXPECT_EQ(calls.front(), "splash 4FBA78");
    mode3();
    EXPECT_EQ(last_vertical_speed.get(), static_cast<float>(-12.3456789));
    calls.clear();
    // The trail bit 0x40 is still set, so the surface level alone stops the splash.
    write_i32(PROJECT + PROJ_SURFACE_LEVEL, 300);
    mode3();
    EXPECT_EQ(count_of("splash 4FBA78"), 0u);
}

TEST_F(PlayerModes, BeneathHardCollisionRaisesTheGaugeOnceForThePlayer) {
    write_u32(CONTROL_ALT, 0);
    write_u32(PLAYER + GOBJ_IMPACT, 64);
    mode2();
    EXPECT_EQ(read_f32(PLAYER + GOBJ_GAUGE), 20.0f);
    write_u32(PLAYER + GOBJ_IMPACT, 65);
    mode2();
    // The first call clears the impact, so this second one adds nothing. The gauge ends at 20.0
    // plus a single 0.7f, added in double and then rounded.
    mode2();
    EXPECT_EQ(read_u32(PLAYER + GOBJ_IMPACT), 0u);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_GAUGE), static_cast<float>(20.0 + static_cast<double>(0.7f)));
    const uint32_t o = object_at(3);
    write_u32(o + GOBJ_IMPACT, 99);
    mode2(o);
    EXPECT_EQ(read_u32(o + GOBJ_IMPACT), 99u);
}

TEST_F(PlayerModes, BeneathMoveScaleArrowsAndFire) {
    // Keeps the nearby search out of the log, so the exact call lists below hold only arrows and
    // fire.
    write_u32(CONTROL_ALT, 0);
    write_f32(PLAYER + GOBJ_MOVE_SCALE, 5.5f);
    mode2();
    EXPECT_EQ(read_f32(PLAYER + GOBJ_MOVE_SCALE), 5.5f);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AA) & 0x08, 0);
    // A project scale that is set replaces the object's own move scale; before this, 5.5 was left
    // alone and the scale bit stayed clear.
    write_i32(PROJECT + PROJ_MODE2_MOVE_SCALE, 24);
    write_u8(PLAYER + GOBJ_BYTE_AA, 0x04);
    mode2();
    EXPECT_EQ(read_f32(PLAYER + GOBJ_MOVE_SCALE), 24.0f);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AA), 0x08);  // step boost cleared, scale bit set

    for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT, CONTROL_CTRL}) write_u32(w, CONTROL_HELD);
    calls.clear();
    mode2();
    EXPECT_EQ(calls, (Log{"action 3D", "action 3C", "action 24", "action 26"}));  // no fire without bit 5
    write_u8(PLAYER + GOBJ_BYTE_AD, 0x20);
    for (uint32_t w : {CONTROL_UP, CONTROL_DOWN, CONTROL_LEFT, CONTROL_RIGHT}) write_u32(w, 0);
    calls.clear();
    mode2();
    // Particles come with each firing call, but the effect is added only in the call where the
    // slow tick is 1.
    slow_tick.set(1);
    mode2();
    EXPECT_EQ(calls, (Log{"particles 4FBA78", "particles 4FBA78", "effect 4FBA78"}));
}

TEST_F(PlayerModes, BeneathTakesObjectsAndTheRestoringPrefixHeals) {
    // Starts above 100 to show that a restoring object sets the health to 100.0, whose bits are
    // 0x42C80000, rather than adding to it. Such an object never reaches the inventory.
    write_f32(PLAYER + GOBJ_HEALTH, 130.0f);
    const uint32_t a = taken(6, "MEDKIT"), b = taken(7, "KEY");
    mode2();
    EXPECT_EQ(calls, (Log{"nearby " + hex(a), "hide 46", "action 6"}));
    EXPECT_EQ(read_u32(PLAYER + GOBJ_HEALTH), 0x42C80000u);
    EXPECT_EQ(read_u8(a + GOBJ_BYTE_AB) & 0x04, 0x04);
    calls.clear();
    // Here bit 0 selects action 7 and its absence 6, unlike in flight, where the set bit gives 6.
    write_u8(PLAYER + GOBJ_BYTE_AC, 0x01);
    mode2();
    EXPECT_EQ(calls, (Log{"nearby " + hex(b), "add 4FBA78 KEY", "hide 47", "action 7"}));
    calls.clear();
    mode2();
    EXPECT_EQ(calls, (Log{"nearby 0", "action 7"}));
}

TEST_F(PlayerModes, TwinUpdaterFollowsTheControlReadersTable) {
    // Bit 0 means down, bit 1 up, and bit 2 marks a change. From up, pressing gives 2 -> 5; from
    // down, releasing gives 1 -> 6; from 0, neither sets the change bit. The upper five bits are
    // kept, as 0xF8 -> 0xFA shows.
    const struct {
        uint8_t before;
        uint32_t down;
        uint8_t after;
    } cases[] = {{0, 1, 1}, {0, 0, 2}, {2, 1, 5}, {2, 0, 2}, {1, 1, 1}, {1, 0, 6}, {3, 1, 5}, {3, 0, 6}, {0xF8, 0, 0xFA}};
    for (const auto& k : cases) {
        EXPECT_EQ(update(0x42364A, k.before, k.down), k.after) << int(k.before) << " " << k.down;
        const GuestCall c{.eax = TEST_SCRATCH + 0x100, .edx = k.down, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        expect_registers_kept(c, call_lifted(0x42364A, c), CHANGES_EAX | CHANGES_EDX);
    }
}

TEST_F(PlayerModes, TickRepeatUpdaterRepeatsInSlowTicksAndKeepsBitOne) {
    // Bit 0 follows the key and bit 1 is carried over untouched. Bit 2 is set when bit 0 changes,
    // or while the key stays down and the slow tick is exactly 1: 1 becomes 5 in tick 1 but stays
    // 1 in ticks 0 and 2. Releasing from 7 keeps bit 1 and marks the change, giving 6.
    const struct {
        uint8_t before;
        uint32_t down, tick;
        uint8_t after;
    } cases[] = {{0, 1, 0, 5}, {0, 0, 1, 0}, {1, 1, 1, 5}, {1, 1, 2, 1}, {1, 1, 0, 1},
                 {1, 0, 1, 4}, {2, 1, 0, 7}, {2, 0, 0, 2}, {7, 0, 1, 6}};
    for (const auto& k : cases) {
        slow_tick.set(k.tick);
        EXPECT_EQ(update(0x4236C1, k.before, k.down), k.after) << int(k.before) << " " << k.down << " " << k.tick;
    }
}

}  // namespace
