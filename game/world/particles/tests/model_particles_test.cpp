// List A's model particles: the loader's clones and the ring spawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// The two scratch areas lie 0x10000 bytes apart. CENTRE holds three consecutive f64 (x, y, z), so
// the ring routine gets the whole point through one address.
constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
constexpr uint32_t CENTRE = TEST_SCRATCH + 0x30000;
constexpr double K_FLAGGED = 0.7, K_PLAIN = 1.3;

uint32_t slot(uint32_t i) { return PARTICLE_LIST_A + MODEL_PARTICLE_SIZE * i; }

struct Seen {
    std::vector<uint32_t> loads, clones, hides, shows, fatal;
    std::vector<std::array<float, 3>> scales;
    uint32_t load_answer = 0x4400;
} seen;
// eax carries the name in and the handle out, so it is recorded before it is overwritten.
void fake_load() {
    seen.loads.push_back(guest().eax);
    guest().eax = seen.load_answer;
    stand_in_return();
}
// The size is read after the push, so the first clone is 0x301 and the 64th is 0x340.
void fake_clone() {
    seen.clones.push_back(guest().eax);
    guest().eax = 0x300 + static_cast<uint32_t>(seen.clones.size());
    stand_in_return();
}
void fake_attach() {
    EXPECT_EQ(guest().edx, 0u);
    stand_in_return();
}
// [esp] is the return address, so the three f32 factors start at esp + 4. The return removes their
// 12 bytes; without that, esp would not balance in run.
void fake_scale() {
    const uint32_t sp = guest().esp;
    seen.scales.push_back({read_f32(sp + 4), read_f32(sp + 8), read_f32(sp + 12)});
    stand_in_return(12);
}
void fake_hide() {
    seen.hides.push_back(guest().eax);
    stand_in_return();
}
void fake_show() {
    seen.shows.push_back(guest().eax);
    stand_in_return();
}
// Unlike a real fatal exit this returns, so the loader carries on behind the call and the test can
// check that it clones nothing.
void fake_fatal() {
    seen.fatal.push_back(guest().eax);
    stand_in_return();
}
// Takes the f64 argument from the stack and leaves the result on the FPU stack. With the host's
// sine on both sides, the ring test can compare floats exactly.
void fake_sin() {
    fpu_load(std::sin(read_f64(guest().esp + 4)));
    stand_in_return(8);
}
void fake_cos() {
    fpu_load(std::cos(read_f64(guest().esp + 4)));
    stand_in_return(8);
}

class ModelParticles : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        seen = {};
        current_project.set(PROJECT);
        write_f64(PARTICLE_SIZE_FLAGGED, K_FLAGGED);
        write_f64(PARTICLE_SIZE_PLAIN, K_PLAIN);
        write_f64(RING_ANGLE_LIMIT, 1.0);
        write_f64(RING_RADIUS, 12.3);
        write_f64(RING_SPEED, 0.7);
        write_f64(RING_ANGLE_STEP, 0.3);
        write_f64(CENTRE, 100.1);
        write_f64(CENTRE + 8, -5.3);
        write_f64(CENTRE + 16, 40.7);
    }
    // Each register gets its own value, so a lost or swapped one shows. eax alone may change, and
    // esp must come back to where it was before the call.
    void run(uint32_t va, uint32_t eax = 0) {
        const StandIn l(load_file_by_name, fake_load), c(clone_model, fake_clone), a(node_attach, fake_attach),
            s(scale_model, fake_scale), h(node_hide, fake_hide), w(node_show, fake_show),
            x(fatal_error_999, fake_fatal), si(crt_sin, fake_sin), co(crt_cos, fake_cos);
        const GuestCall in{.eax = eax, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(va, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
};

TEST_F(ModelParticles, LoaderPicksTheModelAndScalesFourSizes) {
    // A nonzero surface, negative included, picks the surface model; at 0 the flag 0x20 decides
    // between the other two. The factor follows the flag alone: surface 7 with 0x20 loads the
    // surface model but scales by 0.7.
    struct Case {
        int32_t surface;
        uint8_t flags;
        uint32_t name;
        double k;
    };
    for (const Case c : {Case{7, 0x20, PARTICLE_MODEL_SURFACE, K_FLAGGED}, Case{0, 0x20, PARTICLE_MODEL_FLAGGED, K_FLAGGED},
                         Case{0, 0x00, PARTICLE_MODEL_PLAIN, K_PLAIN}, Case{-1, 0x00, PARTICLE_MODEL_SURFACE, K_PLAIN}}) {
        seen = {};
        write_i32(PROJECT + PROJECT_SURFACE_LEVEL, c.surface);
        write_u8(PLAYER_FLAGS_AD, c.flags);
        // Leftovers that the loader has to overwrite: head 9, tail 5 and flags 0xF0 must end as 0,
        // 0 and 1.
        particle_list_a_head.set(9);
        particle_list_a_tail.set(5);
        for (uint32_t i = 0; i < 64; ++i) write_u32(slot(i) + MP_FLAGS, 0xF0);
        run(0x41971A);
        EXPECT_EQ(seen.loads, std::vector<uint32_t>{c.name});
        EXPECT_EQ(particle_list_a_file.get(), 0x4400u);
        EXPECT_EQ(particle_list_a_head.get(), 0u);
        EXPECT_EQ(particle_list_a_tail.get(), 0u);
        ASSERT_EQ(seen.scales.size(), 64u);
        for (uint32_t i = 0; i < 64; ++i) {
            // The multiplier cycles through 3, 4, 5, 6 with the slot number: slot 5 gives (5 & 3)
            // + 3 = 4 and slot 63 gives 6.
            const float s = static_cast<float>(((i & 3) + 3) * c.k);
            EXPECT_EQ(seen.scales[i], (std::array<float, 3>{s, s, s})) << i;
            EXPECT_EQ(read_u32(slot(i) + MP_NODE), 0x301 + i);
            EXPECT_EQ(read_u32(slot(i) + MP_FLAGS), 1u);
            EXPECT_EQ(read_f32(slot(i) + MP_LIFE), 0.0f);
        }
        EXPECT_EQ(seen.scales[5][0], static_cast<float>(4 * c.k));
        EXPECT_EQ(seen.scales[63][0], static_cast<float>(6 * c.k));
        EXPECT_EQ(seen.hides.size(), 64u);
        EXPECT_EQ(seen.hides[63], 0x340u);
    }
    seen = {};
    seen.load_answer = 0xFFFFFFFFu;
    run(0x41971A);
    EXPECT_EQ(seen.fatal, std::vector<uint32_t>{MODEL_MISSING_MESSAGE});
    EXPECT_TRUE(seen.clones.empty());
}

TEST_F(ModelParticles, RingIntoAnEmptyList) {
    for (uint32_t i = 0; i < 64; ++i) {
        write_u32(slot(i) + MP_NODE, 0x500 + i);
        write_u32(slot(i) + MP_FLAGS, MP_HIDDEN);
    }
    particle_list_a_head.set(0);
    particle_list_a_tail.set(0);
    run(0x419907, CENTRE);
    // Angles 0, 0.3, 0.6 and 0.9 (the sum of steps, in double) below 1.0.
    EXPECT_EQ(seen.shows, (std::vector<uint32_t>{0x500, 0x501, 0x502, 0x503}));
    EXPECT_EQ(particle_list_a_head.get(), 4u);
    EXPECT_EQ(particle_list_a_tail.get(), 0u);
    double angle = 0.0;
    for (uint32_t i = 0; i < 4; ++i, angle += 0.3) {
        const double co = std::cos(angle), si = std::sin(angle);
        EXPECT_EQ(read_u32(slot(i) + MP_FLAGS), static_cast<uint32_t>(MP_CONSTANT_VELOCITY));
        EXPECT_EQ(read_f32(slot(i) + MP_LIFE), 2.0f);
        // The sum is made in double and narrowed once. Slot 0 has angle 0: x = 12.3 + 100.1, z =
        // 40.7, and a velocity of 0.7 along x, pointing away from the centre.
        EXPECT_EQ(read_f32(slot(i) + MP_POSITION), static_cast<float>(co * 12.3 + 100.1)) << i;
        EXPECT_EQ(read_f32(slot(i) + MP_POSITION + 4), static_cast<float>(-5.3));
        EXPECT_EQ(read_f32(slot(i) + MP_POSITION + 8), static_cast<float>(si * 12.3 + 40.7)) << i;
        EXPECT_EQ(read_f32(slot(i) + MP_VELOCITY), static_cast<float>(co * 0.7));
        EXPECT_EQ(read_f32(slot(i) + MP_VELOCITY + 4), 0.0f);
        EXPECT_EQ(read_f32(slot(i) + MP_VELOCITY + 8), static_cast<float>(si * 0.7));
    }
    EXPECT_EQ(read_u32(slot(4) + MP_FLAGS), static_cast<uint32_t>(MP_HIDDEN));
}

TEST_F(ModelParticles, EmptyBoundAndFullList) {
    // The first angle, 0, is not below a limit of 0, so no slot is taken and the head stays at 7.
    write_f64(RING_ANGLE_LIMIT, 0.0);
    particle_list_a_head.set(7);
    run(0x419907, CENTRE);
    EXPECT_EQ(particle_list_a_head.get(), 7u);
    EXPECT_TRUE(seen.shows.empty());

    // 63 live: head and tail move together; the dropped slot stays shown and
    // is taken without a show and with its flags.
    write_f64(RING_ANGLE_LIMIT, 0.5);  // two particles
    for (uint32_t i = 0; i < 64; ++i) write_u32(slot(i) + MP_FLAGS, 0);
    write_u32(slot(63) + MP_FLAGS, MP_HIDDEN);
    // Slots 0 to 62 are live. The first particle takes slot 63; the head wraps to 0, meets the
    // tail and pushes it to 1. The second takes slot 0, the head becomes 1 and the tail 2.
    particle_list_a_head.set(63);
    particle_list_a_tail.set(0);
    run(0x419907, CENTRE);
    EXPECT_EQ(particle_list_a_head.get(), 1u);
    EXPECT_EQ(particle_list_a_tail.get(), 2u);
    EXPECT_EQ(seen.shows.size(), 1u);  // slot 63 only
    EXPECT_EQ(read_u32(slot(63) + MP_FLAGS), static_cast<uint32_t>(MP_CONSTANT_VELOCITY));
    EXPECT_EQ(read_u32(slot(0) + MP_FLAGS), 0u);
    EXPECT_EQ(read_f32(slot(0) + MP_LIFE), 2.0f);
}

}  // namespace
