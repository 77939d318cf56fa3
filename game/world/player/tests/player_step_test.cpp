// The common player step: node-list upkeep, depth damage, the surface
// thresholds, the second gauge's drain, the Space toggles and the energy.
#include "game/world/player/tests/frame_fixture.h"

#include "game/draw2d/palette/palette_inputs.h"
#include "game/render/render.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/location/surface_level.h"

namespace {

// Logs the one stack argument as raw hex, so a float is compared by its bits: 41F00000 is 30.0 and
// 42200000 is 40.0. The word lies at esp + 4, just above the return address, and the return must
// drop its 4 bytes or the caller's stack would be off.
void fake_damage() {
    calls.push_back("damage " + hex(read_u32(guest().esp + 4)));
    stand_in_return(4);
}
// Keeps the low byte of eax alone, so whatever the upper bits hold cannot fail a comparison.
void fake_camera() {
    calls.push_back("camera " + hex(guest().eax & 0xFF));
    stand_in_return();
}
// The text's address comes in eax and the second argument on the stack, popped on return. The
// 42B40000 expected below is 90.0.
void fake_message() {
    calls.push_back("message " + guest_string(guest().eax) + " " + hex(read_u32(guest().esp + 4)));
    stand_in_return(4);
}

class PlayerStep : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        surface_level.set(0);
        // 7 is a marker: the cases below see the step store 1 on going under and 0 on coming up,
        // so a 7 left afterwards means the flag was not written.
        player_submerged.set(7);
        proximity_stance_off.set(0);
        for (uint32_t w : {CONTROL_SPACE, CONTROL_ALT, CONTROL_CTRL}) write_u32(w, 0);
        gauge_drain_factor.set(0.1);
        energy_regen_factor.set(0.01);
        // Going over one of these limits does not clamp to the limit itself: the energy becomes
        // 120.0 and the gauge 100.0. Limits set apart from those values let the tests tell the
        // comparison from the store.
        energy_limit.set(115.5);
        gauge_limit.set(99.5);
        put_guest_string(STANCE_OFF_NOTICE, "NEAR OFF");
        put_guest_string(STANCE_ON_NOTICE, "NEAR ON");
        write_u32(PLAYER + GOBJ_MOTION_MODE, 1);
        write_f32(PLAYER + GOBJ_ENERGY, 50.0f);
        write_f32(PLAYER + GOBJ_GAUGE, 20.0f);
        stub(update_accessory_a, record<"list a", true>);
        stub(update_accessory_b, record<"list b", true>);
        stub(update_accessory_c, record<"list c", true>);
        stub(damage_object, fake_damage);
        stub(post_camera_command, fake_camera);
        stub(select_end_of_frame, record<"select", true>);
        stub(show_timed_message, fake_message);
    }
    // Runs one step on the player. Every register gets a different value, so one that is lost or
    // swapped shows up in the check; only eax may change.
    void step() {
        const GuestCall c{.eax = PLAYER, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x423399, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    using Log = std::vector<std::string>;
    // The calls that open the expected log of a step, in the order c, a, b. Whatever else a step
    // calls is expected after them.
    static Log LISTS() { return {"list c 4FBA78", "list a 4FBA78", "list b 4FBA78"}; }
};

TEST_F(PlayerStep, WithoutASurfaceOnlyTheListsAndTheEnergyRun) {
    // Far deeper than any threshold, so only the surface level of 0 can be what holds back the
    // camera command and the drain.
    write_f64(PLAYER + GOBJ_Y, 1.0e6);
    player_step_parity.set(0);
    step();
    EXPECT_EQ(calls, LISTS());
    EXPECT_EQ(player_submerged.get(), 7u);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_GAUGE), 20.0f);
    EXPECT_EQ(player_step_parity.get(), 1u);
    step();
    EXPECT_EQ(player_step_parity.get(), 0u);
}

// A larger y is deeper. With the level at -1001, modes 1 and 3 go under past -851 (level + 150),
// and mode 2 comes up past -1051 (level - 50). A y exactly on either bound changes nothing. Mode 2
// at -850.5 is already under, so it drains without a camera command.
TEST_F(PlayerStep, SurfaceThresholdsAreStrict) {
    surface_level.set(-1001);
    write_i32(PROJECT + PROJ_GAUGE_DRAIN, 7);
    frame_delta.set(0.3);
    const struct {
        uint32_t mode;
        double y;
        Log extra;
        uint32_t submerged;
        bool drained;
    } cases[] = {
        {1, -851.0, {}, 7, false},
        {1, -850.5, {"camera 2B"}, 1, true},
        {3, -850.5, {"camera 2B"}, 1, true},
        {2, -850.5, {}, 7, true},
        {2, -1051.0, {}, 7, false},
        {2, -1051.5, {"camera 2B", "select 0"}, 0, false},
        {1, -1051.5, {}, 7, false},
    };
    for (const auto& k : cases) {
        calls.clear();
        player_submerged.set(7);
        write_u32(PLAYER + GOBJ_MOTION_MODE, k.mode);
        write_f64(PLAYER + GOBJ_Y, k.y);
        write_f32(PLAYER + GOBJ_GAUGE, 20.3f);
        step();
        Log want = LISTS();
        want.insert(want.end(), k.extra.begin(), k.extra.end());
        EXPECT_EQ(calls, want) << k.mode << " " << k.y;
        EXPECT_EQ(player_submerged.get(), k.submerged) << k.mode << " " << k.y;
        // 7 * 0.3 * 0.1 takes about 0.21 off, leaving about 20.09. The comparison is exact, so the
        // product order, the double arithmetic and the single narrowing at the end must all match
        // the step's.
        const float drained = static_cast<float>(static_cast<double>(20.3f) - (7.0 * 0.3) * 0.1);
        EXPECT_EQ(read_f32(PLAYER + GOBJ_GAUGE), k.drained ? drained : 20.3f) << k.mode << " " << k.y;
    }
}

TEST_F(PlayerStep, EmptyGaugeRefillsDamagesAndLosesTheSpacePress) {
    surface_level.set(100);
    write_i32(PROJECT + PROJ_GAUGE_DRAIN, 10);
    write_i32(PROJECT + PROJ_ENERGY_REGEN, 100);
    frame_delta.set(0.5);
    write_u32(PLAYER + GOBJ_MOTION_MODE, 2);
    // One unit past 100 + 150, so the gauge drains by 10 * 0.5 * 0.1 = 0.5 and lands on zero. That
    // costs 30.0 damage, refills the gauge to 40 and skips both the Space toggle and the energy
    // work.
    write_f64(PLAYER + GOBJ_Y, 251.0);
    write_f32(PLAYER + GOBJ_GAUGE, 0.5f);  // drained by exactly 0.5
    write_f32(PLAYER + GOBJ_ENERGY, 130.0f);
    write_u32(CONTROL_SPACE, CONTROL_HELD | CONTROL_CHANGED);
    step();
    Log want = LISTS();
    want.push_back("damage 41F00000");
    EXPECT_EQ(calls, want);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_GAUGE), 40.0f);
    EXPECT_EQ(read_f32(PLAYER + GOBJ_ENERGY), 130.0f);  // no regeneration, no limit
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH, 0);
}

TEST_F(PlayerStep, DepthDamageBelowTheDamageDepth) {
    write_i32(PROJECT + PROJ_DAMAGE_DEPTH, 500);
    // 500.0 is on the bound and does no damage; each of the two steps at 500.5 does 40.0, so the
    // damage repeats every step. The surface level is still 0 here and plays no part.
    for (double y : {500.0, 500.5, 500.5}) {
        write_f64(PLAYER + GOBJ_Y, y);
        step();
    }
    EXPECT_EQ(count_of("damage 42200000"), 2u);
    // A depth of 0 switches the damage off, although y is still 500.5.
    write_i32(PROJECT + PROJ_DAMAGE_DEPTH, 0);
    calls.clear();
    step();
    EXPECT_EQ(count_of("damage 42200000"), 0u);
}

TEST_F(PlayerStep, SpaceTogglesTheLatchAndWithAltAndCtrlTheOption) {
    // This word is written once for the first three steps. The step does not clear it, so each of
    // those steps sees a fresh press and flips the latch: on, off, on.
    write_u32(CONTROL_SPACE, CONTROL_HELD | CONTROL_CHANGED);
    write_u32(CONTROL_ALT, 0x105), write_u32(CONTROL_CTRL, CONTROL_HELD);
    step();
    EXPECT_EQ(calls.back(), "message NEAR OFF 42B40000");
    EXPECT_EQ(proximity_stance_off.get(), 1u);
    // The toggle zeroes the whole Alt word, so Alt has to be written again before the next step
    // can flip the option back.
    EXPECT_EQ(read_u32(CONTROL_ALT), 0u);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH, GOBJ_AD_STANCE_LATCH);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AC) & GOBJ_AC_READY_STANCE, GOBJ_AC_READY_STANCE);

    write_u32(CONTROL_ALT, CONTROL_HELD);
    step();
    EXPECT_EQ(calls.back(), "message NEAR ON 42B40000");
    EXPECT_EQ(proximity_stance_off.get(), 0u);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH, 0);

    // Alt alone: only the latch; Space held without a press: nothing.
    calls.clear();
    write_u32(CONTROL_ALT, CONTROL_HELD), write_u32(CONTROL_CTRL, 0);
    step();
    EXPECT_EQ(calls, LISTS());
    EXPECT_EQ(read_u32(CONTROL_ALT), CONTROL_HELD);
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH, GOBJ_AD_STANCE_LATCH);
    write_u32(CONTROL_SPACE, CONTROL_HELD);
    step();
    EXPECT_EQ(read_u8(PLAYER + GOBJ_BYTE_AD) & GOBJ_AD_STANCE_LATCH, GOBJ_AD_STANCE_LATCH);
}

TEST_F(PlayerStep, EnergyRegeneratesWithinItsLimits) {
    write_i32(PROJECT + PROJ_ENERGY_REGEN, 3);
    frame_delta.set(0.3);
    write_f32(PLAYER + GOBJ_ENERGY, 50.3f);
    step();
    // Adds about 0.009. The sum is formed in double and narrowed once, which the exact comparison
    // depends on.
    EXPECT_EQ(read_f32(PLAYER + GOBJ_ENERGY), static_cast<float>((3.0 * 0.3) * 0.01 + static_cast<double>(50.3f)));

    write_i32(PROJECT + PROJ_ENERGY_REGEN, 0);
    // With the regeneration at 0 only the limits act. A value equal to its limit stays, one just
    // above it jumps to 120 or 100, and a negative energy becomes 0.
    const struct {
        float energy, gauge, energy_after, gauge_after;
    } cases[] = {{115.5f, 99.5f, 115.5f, 99.5f}, {115.6f, 99.6f, 120.0f, 100.0f}, {-0.1f, 0.0f, 0.0f, 0.0f}};
    for (const auto& k : cases) {
        write_f32(PLAYER + GOBJ_ENERGY, k.energy);
        write_f32(PLAYER + GOBJ_GAUGE, k.gauge);
        step();
        EXPECT_EQ(read_f32(PLAYER + GOBJ_ENERGY), k.energy_after) << k.energy;
        EXPECT_EQ(read_f32(PLAYER + GOBJ_GAUGE), k.gauge_after) << k.gauge;
    }
    write_i32(PROJECT + PROJ_ENERGY_REGEN, -1000);
    write_f32(PLAYER + GOBJ_ENERGY, 2.0f);
    step();
    // -1000 * 0.3 * 0.01 takes 3 from an energy of 2, and the result is raised to 0. Comparing the
    // bits also rules out -0.0, which a float comparison would accept.
    EXPECT_EQ(read_u32(PLAYER + GOBJ_ENERGY), 0u);
}

}  // namespace
