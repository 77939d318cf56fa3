// The particle field's frame: the motion step, the walk with its draws,
// releases and reset, the markers and the map plot.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t SEED = 0x2468ACE;
constexpr uint32_t PAUSED = 0x49DA20;
constexpr uint32_t FRAME_DELTA = 0x5E5388;
constexpr double ROUNDING = 0.5;

// The guest rand's recurrence: the state wraps modulo 2^32 and bits 16 to 30 are the answer. Tests
// step it as often as they expect draws and compare the state with the guest's seed, which catches
// a missing or extra draw.
struct Lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7FFF;
    }
};

std::vector<uint32_t> script;  // rand's answers, in order
size_t drawn = 0;
// Past the end of the script the answer is 0x7FFF, the largest value rand can give. drawn goes on
// counting, so a test that sets a new script must also put it back to 0.
void scripted_rand() {
    guest().eax = drawn < script.size() ? script[drawn] : 0x7FFF;
    ++drawn;
    stand_in_return();
}
std::vector<uint32_t> called;  // eax of the spied callee
void record_call() {
    called.push_back(guest().eax);
    guest().eax = 1;
    stand_in_return();
}
uint32_t setups = 0;
void fake_setup() {
    ++setups;
    guest().eax = 1;
    stand_in_return();
}

// The hook's two stack arguments. The point is kept as an address, so its fields are read from
// guest memory after the routine has returned.
struct Hand {
    uint32_t point, data;
};
std::vector<Hand> hands;
void see_hook() {
    hands.push_back({read_u32(guest().esp + 4), read_u32(guest().esp + 8)});
    stand_in_return();
}

}  // namespace

class ParticleStepTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        script.clear(), called.clear(), hands.clear();
        drawn = 0, setups = 0;
        write_u32(crt_thread_data() + THREAD_RAND_SEED, SEED);
        write_f64(PARTICLE_STEP_ROUNDING, ROUNDING);
        write_f64(FRAME_DELTA, 1.0);
        write_f64(PARTICLE_RESPAWN_DIVISOR, 65536.0);
        write_f64(PARTICLE_ENERGY_SOUND_LIMIT, -1.0);  // no sound
        particle_model.set(0x20000);                   // resolves to no node
    }
    // Only eax and a nonzero edx survive from the caller's values; the other registers are
    // overwritten with markers. A routine that takes ebx as an argument therefore has to be called
    // through call_lifted, as start does.
    GuestCall run(uint32_t va, GuestCall c = {}) {
        c.ebx = 0xB0B, c.ecx = 0xC0C, c.edx = c.edx ? c.edx : 0xD0D, c.esi = 0x5E5E, c.edi = 0xD1D1, c.ebp = 0xBEB;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static uint32_t rec(uint32_t i) { return particle_pool.get() + PARTICLE_SIZE * i; }
    // A started pool of `capacity` with record 0 the only live one; the
    // field counts as loaded and enabled.
    void start(uint32_t capacity) {
        // eax is the capacity, edx the motion mode and ebx the emit shift, so the field starts in
        // mode 0 with shift 15.
        call_lifted(0x43BC2B, {.eax = capacity, .edx = 0, .ebx = 15});
        particle_field_ready.set(1);
        particles_enabled.set(1);
    }
    static uint32_t seed() { return read_u32(crt_thread_data() + THREAD_RAND_SEED); }
};

TEST_F(ParticleStepTest, TheMotionStep) {
    particle_motion_mode.set(0);
    // Traced: rate 3 at delta 3.0 gives n = 3, loss 9 >> 1 = 4, so 96. Rate -3 gives -3 >> 1 = -2,
    // a gain of 2. Delta 0.2 rounds to n = 0 and loses nothing. Rate 10 would take 5 from 3, and
    // the result is held at 0.
    struct Case {
        int32_t rate;
        double delta;
        int32_t strength, after;
    };
    // n = trunc(delta + 0.5); loss = rate x n >> 1 (toward minus infinity).
    const Case cases[] = {{3, 1.0, 100, 99}, {3, 3.0, 100, 96}, {-3, 1.0, 100, 102},
                          {3, 0.2, 100, 100}, {10, 1.0, 3, 0},   {0, 1.0, 0, 0}};
    const uint32_t p = TEST_SCRATCH;
    for (const Case& c : cases) {
        // The position sum wraps: 0x7FFFFFFF + 1 must come out as INT32_MIN.
        write_i32(p + PARTICLE_X, 0x7FFFFFFF), write_i32(p + PARTICLE_VX, 1);
        write_i32(p + PARTICLE_Y, -5), write_i32(p + PARTICLE_VY, 7);
        write_i32(p + PARTICLE_STRENGTH, c.strength);
        particle_decay.set(static_cast<uint32_t>(c.rate));
        write_f64(FRAME_DELTA, c.delta);
        run(0x43C92B, {.eax = p});
        EXPECT_EQ(read_i32(p + PARTICLE_STRENGTH), c.after) << c.rate << " " << c.delta;
        EXPECT_EQ(read_i32(p + PARTICLE_X), INT32_MIN);
        EXPECT_EQ(read_i32(p + PARTICLE_Y), 2);
        EXPECT_EQ(read_i32(p + PARTICLE_VX), 1);  // mode 0: no force
    }
    // A zero time step counts as such for this call and is 1.0 afterwards;
    // a denormal is not zero.
    particle_decay.set(4);
    // The two high words make +0.0 and -0.0, which both count as zero. The first call has n = 0
    // and keeps 50; it leaves 1.0 behind, so the second loses 4 x 1 >> 1 = 2.
    for (uint32_t high : {0x0u, 0x80000000u}) {
        write_u32(FRAME_DELTA, 0), write_u32(FRAME_DELTA + 4, high);
        write_i32(p + PARTICLE_STRENGTH, 50);
        run(0x43C92B, {.eax = p});
        EXPECT_EQ(read_i32(p + PARTICLE_STRENGTH), 50);
        EXPECT_EQ(read_f64(FRAME_DELTA), 1.0);
        run(0x43C92B, {.eax = p});
        EXPECT_EQ(read_i32(p + PARTICLE_STRENGTH), 48);
    }
    // The smallest denormal: it rounds to n = 0 like zero does, but must stay in place bit for
    // bit, hence the check of both words.
    write_u32(FRAME_DELTA, 1), write_u32(FRAME_DELTA + 4, 0);
    run(0x43C92B, {.eax = p});
    EXPECT_EQ(read_u32(FRAME_DELTA), 1u);
    EXPECT_EQ(read_u32(FRAME_DELTA + 4), 0u);
}

TEST_F(ParticleStepTest, ModeThreeAcceleratesPullsAndBounces) {
    particle_motion_mode.set(3);
    particle_decay.set(0);
    for (uint32_t k = 0; k < 3; ++k) write_i32(PARTICLE_ACCELERATION + 4 * k, 10 * static_cast<int32_t>(k + 1));
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        for (uint32_t k = 0; k < 3; ++k) write_i32(a + 4 * k, 1000);
        // A pull is first cut to at most the limit, then raised to at least its negative. With -5
        // the second step wins and gives +5 whatever the offset; with 0 the pull is 0. So the four
        // points together add 5 on each axis.
        write_i32(a + PARTICLE_STRENGTH, n == 1 ? -5 : 0);  // a negative limit always adds 5
    }
    particle_floor_y.set(600);
    const uint32_t p = TEST_SCRATCH;
    // The position moves by the old velocity first: y is 590 + 20 = 610, above the floor value of
    // 600. Then acceleration and pulls change the velocity, and the bounce comes last, so vy is
    // -(20 + 20 + 5) and not -20 + 25.
    write_i32(p + PARTICLE_X, 0), write_i32(p + PARTICLE_Y, 590), write_i32(p + PARTICLE_Z, 0);
    write_i32(p + PARTICLE_VX, 1), write_i32(p + PARTICLE_VY, 20), write_i32(p + PARTICLE_VZ, -3);
    run(0x43C92B, {.eax = p});
    EXPECT_EQ(read_i32(p + PARTICLE_X), 1);
    EXPECT_EQ(read_i32(p + PARTICLE_Y), 600);                 // 610 put back on the floor
    EXPECT_EQ(read_i32(p + PARTICLE_VX), 1 + 10 + 5);
    EXPECT_EQ(read_i32(p + PARTICLE_VY), -(20 + 20 + 5));    // negated after the forces
    EXPECT_EQ(read_i32(p + PARTICLE_VZ), -3 + 30 + 5);
    // 580 + 20 lands exactly on 600. The bounce needs y to be beyond the floor, so vy stays at 20
    // + 20 + 5 = 45.
    write_i32(p + PARTICLE_Y, 580);
    write_i32(p + PARTICLE_VY, 20);
    run(0x43C92B, {.eax = p});
    EXPECT_EQ(read_i32(p + PARTICLE_Y), 600);                 // equal to the floor: left alone
    EXPECT_EQ(read_i32(p + PARTICLE_VY), 45);
}

TEST_F(ParticleStepTest, AFieldThatIsOffDoesNothing) {
    const StandIn s(setup_particle_field, fake_setup);
    particles_enabled.set(0);
    // A marker that must survive: with the field off the frame returns 0 before it writes the
    // orientation or sets the field up.
    write_u32(PARTICLE_ORIENTATION, 0x1234);
    EXPECT_EQ(run(0x43CC32).eax, 0u);
    EXPECT_EQ(read_u32(PARTICLE_ORIENTATION), 0x1234u);
    EXPECT_EQ(setups, 0u);
}

TEST_F(ParticleStepTest, TheWalkDrawsMovesReleasesAndShowsInListOrder) {
    start(8);
    particle_motion_mode.set(0);
    particle_decay.set(0);
    particle_emit_shift.set(15);  // only a draw of 0 emits
    // Records 0 -> 1 -> 2: record 1 is spent and released without a draw.
    for (uint32_t i = 1; i <= 2; ++i) call_lifted(0x43C3B9, {.eax = rec(i - 1)});
    // Record 1 has strength 0 and is spent when the walk reaches it. The velocities 1, 2 and 3
    // tell the records apart in the position check below.
    const int32_t strength[3] = {40, 0, 70};
    for (uint32_t i = 0; i < 3; ++i) {
        write_i32(rec(i) + PARTICLE_STRENGTH, strength[i]);
        write_i32(rec(i) + PARTICLE_VX, static_cast<int32_t>(i) + 1);
    }
    const uint32_t count = particle_show_count.get();
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    Lcg lcg{SEED};
    EXPECT_NE(lcg.next(), 0u);
    EXPECT_NE(lcg.next(), 0u);
    EXPECT_EQ(seed(), lcg.s);  // one draw for each of the two shown
    EXPECT_EQ(particle_show_count.get(), count + 2);
    EXPECT_EQ(particle_used.get(), 2u);
    EXPECT_EQ(read_u32(rec(0) + PARTICLE_NEXT), rec(2));
    // The released record has moved by its 2 as well, so the motion step runs before the check
    // that releases a record.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_i32(rec(i) + PARTICLE_X), static_cast<int32_t>(i) + 1);

    // Paused: nothing moves, the rest goes on.
    write_u32(PAUSED, 1);
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    write_u32(PAUSED, 0);
    EXPECT_EQ(read_i32(rec(0) + PARTICLE_X), 1);
    EXPECT_EQ(particle_show_count.get(), count + 4);
}

TEST_F(ParticleStepTest, AChildIsVisitedRightAfterItsParent) {
    start(2);
    particle_motion_mode.set(0);
    particle_decay.set(0);
    particle_emit_shift.set(0);      // every draw emits
    particle_spawn_count.set(0);     // threshold 0: a child unless the draw is 0
    particle_spread_shift.set(31);
    particle_child_decay_shift.set(24);
    // The parent starts with strength 1000 and a velocity of 256, so after its own step it stands
    // at x = 256, the place from which the child starts.
    write_i32(rec(0) + PARTICLE_STRENGTH, 1000);
    write_i32(rec(0) + PARTICLE_VX, 256);
    const uint32_t count = particle_show_count.get();
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    // Parent: emission, respawn test, four for the child; child: emission
    // only, as the pool is full.
    Lcg lcg{SEED};
    for (int i = 0; i < 7; ++i) lcg.next();
    EXPECT_EQ(seed(), lcg.s);
    EXPECT_EQ(particle_show_count.get(), count + 2);
    EXPECT_EQ(read_u32(rec(0) + PARTICLE_NEXT), rec(1));
    // The child started at the parent's moved position and moved once itself.
    EXPECT_EQ(read_i32(rec(1) + PARTICLE_X), 256 + read_i32(rec(1) + PARTICLE_VX));
}

TEST_F(ParticleStepTest, TheRespawnThreshold) {
    start(127);
    particle_motion_mode.set(0);
    particle_emit_shift.set(0);
    particle_spawn_count.set(16);  // 16 x 32767 / 127 = 4128
    write_i32(rec(0) + PARTICLE_STRENGTH, 1000);
    // rand follows the script and both ways of renewing a particle are recorded instead of run, so
    // the threshold is tested alone. The child's call is marked with 0xC0000000 to tell it from a
    // respawn of the same record.
    const StandIn r(crt_rand, scripted_rand), b(respawn_particle, record_call),
        c(particle_spawn_child, [] {
            called.push_back(0xC0000000u | guest().eax);
            stand_in_return();
        });
    // Record 0 emits record 1 (emission 0, respawn test 4128: respawn); record
    // 1 has no strength and goes; then the next frame's test 4129 gives a child.
    script = {0, 4128};
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    ASSERT_EQ(called.size(), 1u);
    EXPECT_EQ(called[0], rec(0));
    script = {0, 4129}, drawn = 0;
    // A record without strength is released without a draw. If record 1 kept some, it would draw
    // as well and run past the two scripted answers.
    write_i32(rec(1) + PARTICLE_STRENGTH, 0);
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[1], 0xC0000000u | rec(0));
}

TEST_F(ParticleStepTest, TheFieldResetsOneFrameAfterTheLastRelease) {
    start(4);
    particle_motion_mode.set(0);
    particle_decay.set(0);
    const StandIn s(setup_particle_field, fake_setup);
    write_i32(rec(0) + PARTICLE_STRENGTH, 0);
    // Releasing the last record leaves the head pointing at it, so this frame still returns 1. The
    // next frame starts its walk on a record that is already free, calls the set-up and returns 0.
    EXPECT_EQ(run(0x43CC32).eax, 1u);  // released; the head stays on it
    EXPECT_EQ(particle_used.get(), 0u);
    EXPECT_EQ(setups, 0u);
    EXPECT_EQ(run(0x43CC32).eax, 0u);  // the walk meets a free record
    EXPECT_EQ(setups, 1u);
}

TEST_F(ParticleStepTest, AFreeHeadWithStrengthIsNotLinkedToItself) {
    start(4);
    particle_motion_mode.set(0);
    particle_decay.set(0);
    particle_emit_shift.set(0);
    const StandIn s(setup_particle_field, fake_setup);
    write_i32(rec(0) + PARTICLE_STRENGTH, 0);
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    // Pinned back to the template's strength, the free head would emit.
    write_i32(PARTICLE_TEMPLATE + PARTICLE_STRENGTH, 500);
    // Pinning gives the head the template's strength again, 500 here, although the record is free.
    // The walk must notice that before it draws: an insertion with nothing in use would hand out
    // this same record and link it to itself.
    particle_pin_head.set(1);
    const uint32_t before = seed();
    EXPECT_EQ(run(0x43CC32).eax, 0u);
    EXPECT_EQ(setups, 1u);
    EXPECT_EQ(seed(), before);
    EXPECT_NE(read_u32(rec(0) + PARTICLE_NEXT), rec(0));
    EXPECT_EQ(particle_used.get(), 0u);
}

TEST_F(ParticleStepTest, TheEditorShowsTheAttractionPoints) {
    start(4);
    particle_decay.set(0);
    particle_motion_mode.set(0);
    particle_emit_shift.set(15);
    editor_active.set(1);
    particle_marker_pass.set(7);
    particle_gain.set(2.5f);
    write_f64(PLAYER_OBJECT, 10.0), write_f64(PLAYER_OBJECT + 8, 0.0), write_f64(PLAYER_OBJECT + 16, 0.0);
    write_f32(PLAYER_OBJECT + OBJ_ENERGY, 1.0f);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        // Positions count 256 to the unit. Point 0 sits on the player at x = 10 and is absorbed;
        // the others, at 5000, are out of reach and keep their strength of 4.
        write_i32(a + PARTICLE_X, n == 0 ? 10 << 8 : 5000 << 8);
        write_i32(a + PARTICLE_STRENGTH, 4);
    }
    write_i32(rec(0) + PARTICLE_STRENGTH, 100);
    write_i32(rec(0) + PARTICLE_X, 9000 << 8);  // out of reach
    const uint32_t count = particle_show_count.get();
    EXPECT_EQ(run(0x43CC32).eax, 1u);
    // One live record and four points go through the same display routine, so the count rises by
    // 5. The marker pass value is back at 7 afterwards.
    EXPECT_EQ(particle_show_count.get(), count + 5);
    EXPECT_EQ(particle_marker_pass.get(), 7u);
    EXPECT_EQ(read_i32(PARTICLE_ATTRACTORS + PARTICLE_STRENGTH), 0);  // 4 >> 3: absorbed
    EXPECT_EQ(read_i32(PARTICLE_ATTRACTORS + PARTICLE_SIZE + PARTICLE_STRENGTH), 4);
    // Absorbing point 0 adds the gain once: 1.0 + 2.5.
    EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJ_ENERGY), 3.5f);
    editor_active.set(0);
}

TEST_F(ParticleStepTest, TheMapPlot) {
    const StandIn s(empty_trigger_hook, see_hook);
    const uint32_t block = TEST_SCRATCH + 0x400;
    write_u32(block + BLOCK_RECORD_DATA, 0xDA7A);
    // At z = 0 a map column is 0x200 position units wide, counted from 128: 0xFF00 / 0x200 cuts to
    // 127 and gives column 255, while 0x10000 gives 256 and is rejected with result 0. A negative
    // x rounds down, so -256 gives 127. Depth 0 hands nothing over but still returns 1.
    struct Case {
        int32_t x, y, z, strength;
        uint32_t counter;  // particle_show_count before the call
        uint32_t marker;
        uint32_t result;
        int16_t column, row;
        uint16_t colour;  // 0: no hand-over
    };
    const Case cases[] = {
        {0, 0, 0, 1, 15, 0, 1, 128, 128, 0xFF7F},            // the 16th call: plain colour
        {0, 0, 0, 1, 0, 0, 1, 128, 128, 0xFDFC},             // otherwise shifted
        {0xFF00, -0xFE00, 0, 1, 0, 1, 1, 255, 255, 0xFF7F},  // markers never shift
        {0x10000, 0, 0, 1, 0, 1, 0, 0, 0, 0},                // column 256
        {-256, 256, 0, 1, 0, 1, 1, 127, 127, 0xFF7F},
        {0, 0, 0x800, 1, 0, 1, 1, 125, 131, 0xFF7F},
        {0x10000, 0x20000, 0x20000, 1, 0, 1, 1, 0, 0, 0},    // depth 0
        {0, 0, 0, 0x200, 0, 1, 1, 128, 128, 0xFFFF},
    };
    for (const Case& c : cases) {
        hands.clear();
        const uint32_t p = TEST_SCRATCH;
        write_i32(p + PARTICLE_X, c.x), write_i32(p + PARTICLE_Y, c.y), write_i32(p + PARTICLE_Z, c.z);
        write_i32(p + PARTICLE_STRENGTH, c.strength);
        particle_show_count.set(c.counter);
        particle_marker_pass.set(c.marker);
        block_record_table_b_1.set(block);
        EXPECT_EQ(run(0x43CA8E, {.eax = p}).eax, c.result) << c.x;
        // The call is counted even when nothing is drawn, which matters because the plain colour
        // depends on this counter.
        EXPECT_EQ(particle_show_count.get(), c.counter + 1);
        if (c.colour == 0) {
            EXPECT_TRUE(hands.empty()) << c.x;
            continue;
        }
        ASSERT_EQ(hands.size(), 1u) << c.x;
        EXPECT_EQ(hands[0].data, 0xDA7Au);
        EXPECT_EQ(read_i16(hands[0].point + 0x2C), c.column) << c.x;
        EXPECT_EQ(read_i16(hands[0].point + 0x2E), c.row) << c.x;
        EXPECT_EQ(read_u32(hands[0].point + 0x34), 0x2000u);
        EXPECT_EQ(read_u16(hands[0].point + 0x3E), c.colour) << c.x;
    }
    // Without block record 1 the hook gets 0.
    hands.clear();
    block_record_table_b_1.set(0);
    write_i32(TEST_SCRATCH + PARTICLE_Z, 0);
    run(0x43CA8E, {.eax = TEST_SCRATCH});
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].data, 0u);
}
