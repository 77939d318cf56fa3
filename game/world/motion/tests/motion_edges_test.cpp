// The mode-3 velocity ramp, the attached zones' limit of 64 against a real
// carrier model, and the motion step of an object left without a collider.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t OBJECT = GAME_OBJECTS + 3 * GAME_OBJECT_SIZE;
constexpr uint32_t TOO_MANY_ZONES_TEXT = 0x4C561C;

struct Fatal {
    uint32_t text, code, flag;
};
std::vector<Fatal> fatals;

class MotionEdges : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        std::memset(guest_ptr(OBJECT), 0, GAME_OBJECT_SIZE);
        fatals.clear();
    }
    GuestCall run(uint32_t va, uint32_t eax, uint32_t changes = KEEP_ALL_BUT_EAX) {
        const GuestCall c{.eax = eax, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 7, .ebp = 0xBE};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static double speed() { return read_f64(OBJECT + OBJ_MOTION_SPEED); }
    static float timer() { return read_f32(OBJECT + OBJ_RAMP_TIMER); }
};

void record_fatal() {
    const uint32_t sp = guest().esp;
    fatals.push_back({read_u32(sp + 4), read_u32(sp + 8), read_u32(sp + 12)});
    stand_in_return();
}

// --- the mode-3 ramp ---------------------------------------------------------------------

TEST_F(MotionEdges, TheMode3RampStartsOnItsRequestAndFallsWithItsOwnConstants) {
    write_f64(0x4C55F0, 5.0);   // mode 3: K, T, S
    write_f64(0x4C55F8, 20.0);
    write_f32(0x4C5600, 3.0f);
    write_f64(0x4C5608, 7.0);   // mode 2's, which must not be read
    write_f64(0x4C5610, 1.0);
    write_f32(0x4C5618, 9.0f);
    frame_delta.set(0.1);
    write_f64(OBJECT + OBJ_MASS, 10.0);
    write_f64(OBJECT + OBJ_MOTION_SPEED, 0.1);
    write_f64(OBJECT + OBJ_OWN_FORCE + 8, 123.0);
    write_u16(OBJECT + OBJ_FLAGS_278, 0x0400 | MOTION_MODE3_REQUEST | MOTION_MODE2_REQUEST | MOTION_OFF_GROUND);
    write_f32(OBJECT + OBJ_RAMP_TIMER, 1000.0f);

    // The start and the first step in one call: the start value itself.
    run(0x43DC4F, OBJECT);
    EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278), 0x0400 | MOTION_MODE2_REQUEST);
    EXPECT_EQ(read_f32(OBJECT + OBJ_RAMP_START), 0.1f);
    EXPECT_EQ(speed(), static_cast<double>(0.1f));
    EXPECT_NE(speed(), 0.1);
    EXPECT_EQ(read_f64(OBJECT + OBJ_OWN_FORCE + 8), -50.0);
    EXPECT_EQ(timer(), 0.1f);

    // Each step recomputes from the start value, whatever the integration left.
    struct Step {
        float start, t;
        double speed;
        float next_t;
    } steps[] = {
        {1.0f, 1.0f, static_cast<double>(static_cast<float>(2.0 / 3.0)), 1.1f},  // 1 - 1/3, narrowed
        {6.0f, 16.0f, -26.0, 16.1f},                                              // 6 - 96/3
        {6.0f, 19.5f, -33.0, 19.6f},                                              // 6 - 117/3
    };
    for (const Step& s : steps) {
        write_f64(OBJECT + OBJ_MOTION_SPEED, 99.0);
        write_f32(OBJECT + OBJ_RAMP_START, s.start);
        write_f32(OBJECT + OBJ_RAMP_TIMER, s.t);
        run(0x43DC4F, OBJECT);
        EXPECT_EQ(speed(), s.speed) << s.t;
        EXPECT_EQ(timer(), s.next_t) << s.t;
        EXPECT_EQ(read_f64(OBJECT + OBJ_OWN_FORCE + 8), -50.0);
        EXPECT_EQ(read_u16(OBJECT + OBJ_FLAGS_278), 0x0400 | MOTION_MODE2_REQUEST);
    }
    // At the limit or above it: no step.
    for (float t : {20.0f, 20.05f}) {
        write_f64(OBJECT + OBJ_MOTION_SPEED, 99.0);
        write_f32(OBJECT + OBJ_RAMP_TIMER, t);
        run(0x43DC4F, OBJECT);
        EXPECT_EQ(speed(), 99.0) << t;
        EXPECT_EQ(timer(), t);
    }
}

// --- the attached zones' limit ---------------------------------------------------------------

TEST_F(MotionEdges, A65thZoneEndsTheLoadWith999AndWritesNothingBehindTheList) {
    const StandIn fatal(fatal_error_box, record_fatal);
    for (const uint32_t zones : {64u, 65u}) {
        // Node 0 the carrier's 3D object, its children 1, 3, 5, ..., each followed by its inner node.
        std::vector<std::pair<uint32_t, uint32_t>> tree;
        for (uint32_t k = 0; k < zones; ++k) tree.push_back({0, 2 * k + 1});
        const uint32_t carrier = model(2 * zones + 1, tree);
        write_u32(OBJECT + OBJ_MODEL_NODE, carrier);
        fatals.clear();
        run(0x43DF1F, OBJECT);
        EXPECT_EQ(attached_zone_count.get(), 64u) << zones;
        EXPECT_EQ(read_u32(attached_zone(63) + ZONE_NODE), carrier + 127) << zones;
        EXPECT_EQ(read_u32(attached_zone(63) + ZONE_INNER_NODE), carrier + 128) << zones;
        EXPECT_EQ(zone_carrier_node.get(), carrier) << zones;
        EXPECT_EQ(zone_carrier_object.get(), OBJECT) << zones;
        const bool drawn_last = (read_u8(node_of(carrier + 2 * zones - 1) + NODE_FLAGS) & 0x04) == 0;
        if (zones == 64) {
            EXPECT_TRUE(fatals.empty());
            EXPECT_EQ(attached_zones_enabled.get(), 1u);
            EXPECT_FALSE(drawn_last);
            EXPECT_NE(read_u8(node_of(carrier) + NODE_FLAGS) & 0x04, 0);
        } else {
            ASSERT_EQ(fatals.size(), 1u);
            EXPECT_EQ(fatals[0].text, TOO_MANY_ZONES_TEXT);
            EXPECT_EQ(fatals[0].code, 999u);
            EXPECT_EQ(fatals[0].flag, 1u);
            EXPECT_EQ(attached_zones_enabled.get(), 0u);
            EXPECT_TRUE(drawn_last);  // the 65th child is left as it was
            EXPECT_EQ(read_u8(node_of(carrier) + NODE_FLAGS) & 0x04, 0);
        }
    }
}

// --- the motion step without a collider ------------------------------------------------------

TEST_F(MotionEdges, AnObjectWhoseColliderCouldNotBeMadeStillSteps) {
    // The creators end the game when the world refuses a collider; an
    // object whose record never got one holds 0.
    write_u32(OBJECT + OBJ_COLLIDER, 0);

    commit(0, 0x1000);
    const uint32_t m = model(1);
    write_u32(OBJECT + OBJ_MODEL_NODE, m);
    write_u32(OBJECT + OBJ_FLAGS_A8, 0x801);  // moved by forces
    write_f64(OBJECT + OBJ_MASS, 1.0);
    write_f64(OBJECT, 12.9);
    write_f64(OBJECT + 8, -7.5);
    write_f32(OBJECT + OBJ_VELOCITY, 3.0f);
    write_f32(OBJECT + OBJ_VELOCITY + 4, 4.0f);
    obstacle_count.set(0);
    run(0x43D83E, OBJECT);
    EXPECT_EQ(get_vec(node_of(m) + NODE_POSITION), (Vec{15, -3, 0}));
    EXPECT_EQ(read_f64(OBJECT + OBJ_STEP_LENGTH), 5.0);
    EXPECT_EQ(get_vec(0), (Vec{0, 0, 0}));
}

}  // namespace
