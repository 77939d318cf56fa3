// The effect slots' tests: guest constants, slots and level objects planted
// by hand, and stand-ins that record the scene-node and light calls.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

struct NodeCall {
    LiftedFn callee;
    uint32_t eax, edx, ebx;
    std::vector<uint32_t> words;  // the nine words or three integers edx points at
};

// Shared by every test in the program, so it is cleared before and after a test.
inline std::vector<NodeCall> node_calls;

// Words is how many 32-bit words to copy from EDX; use 0 when EDX is not a pointer. They are
// copied at the call because the caller may reuse that memory later. The guest gets 0 in EAX.
template <LiftedFn Callee, int Words>
void record_call() {
    GuestContext& g = guest();
    NodeCall c{Callee, g.eax, g.edx, g.ebx, {}};
    for (int i = 0; i < Words; ++i) c.words.push_back(read_u32(g.edx + 4 * i));
    node_calls.push_back(c);
    g.eax = 0;
    stand_in_return();
}

inline constexpr uint32_t OWNER = 0x4FB7A8 + 4 * 0x2D0;  // object 4 of GameObjects
inline constexpr uint32_t slot_va(uint32_t i) { return EFFECT_SLOTS + i * GAME_OBJECT_SIZE; }

// Launch constants: a heading of 1024 steps points along +x, pitch 1024
// straight up, the raise is 5.0.
inline constexpr double K0 = 1024.0, K2 = 1.0;
// 1024 steps come to pi / 2, a quarter turn, so a full turn is 4096 steps.
inline const double K1 = M_PI / 2048.0;
inline constexpr float RAISE = 5.0f;
inline constexpr float BLEND = 0.25f;

class EffectTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        // Pages first: the constants below and the records planted later are written into them.
        commit(0x4C5000, 0x1000);
        commit(0x49D000, 0x1000);
        commit(0x4A0000, 0x1000);  // effect_lights_active
        commit(0x4FB000, 0x7000);
        commit(0x5E5000, 0x1000);
        commit(0x615000, 0x1000);
        commit(0x630000, 0x4000);
        write_f64(0x4C5844, K0);
        write_f64(0x4C584C, K1);
        write_f64(0x4C5854, K2);
        write_f32(0x4C585C, RAISE);
        write_f32(0x4C5860, 0.5f);
        write_f32(0x4C5864, 2.0f);
        write_f32(0x4C58CC, BLEND);
        write_f32(0x4C583C, -1.0f);
        write_f64(0x4C5834, 40.0);
        write_f32(0x4C59F4, -1.0f);
        // One whole frame per update, unless a test sets another delta.
        frame_delta.set(1.0);
        node_calls.clear();
    }
    void TearDown() override {
        node_calls.clear();
        GuestTest::TearDown();
    }
    size_t count_of(LiftedFn callee) const {
        size_t n = 0;
        for (const NodeCall& c : node_calls) n += c.callee == callee;
        return n;
    }
    // An owner at (1000, 2000, 3000), aiming along +x, size 100, energy 100.
    static void plant_owner(int32_t action) {
        // Zeroing first means attack keys, target lists and projectile flags are empty until a
        // test fills them.
        std::memset(guest_ptr(OWNER), 0, GAME_OBJECT_SIZE);
        write_f64(OWNER + GO_X, 1000.0);
        write_f64(OWNER + GO_Y, 2000.0);
        write_f64(OWNER + GO_Z, 3000.0);
        write_i32(OWNER + OBJECT_YAW, 1024);
        write_i32(OWNER + GO_SIZE, 100);
        write_f32(OWNER + OBJECT_ENERGY, 100.0f);
        write_i32(OWNER + OBJ_CURRENT_ACTION, action);
        write_u32(OWNER + OBJ_CLIP_EVENTS_ARMED, 1);
        write_u32(OWNER + OBJ_FLAGS_A8, EFFECT_IN_USE | OBJ_SIDE);
    }
    static void free_slots() {
        for (uint32_t i = 0; i < EFFECT_SLOT_COUNT; ++i) {
            std::memset(guest_ptr(slot_va(i)), 0, GAME_OBJECT_SIZE);
            // Handles run 0x10000, 0x20000 and so on: none is 0, and a logged handle tells which
            // slot it came from.
            write_u32(slot_va(i) + OBJ_MODEL_NODE, 0x10000 * (i + 1));
            write_u32(slot_va(i) + OBJ_FLAGS_AC, EFFECT_NODE_HIDDEN);
        }
    }
    // A level object at a position, of a side, listed or not.
    static void plant_object(uint32_t va, double x, double y, double z, bool side) {
        std::memset(guest_ptr(va), 0, GAME_OBJECT_SIZE);
        write_f64(va + GO_X, x);
        write_f64(va + GO_Y, y);
        write_f64(va + GO_Z, z);
        write_u32(va + OBJ_FLAGS_A8, EFFECT_IN_USE | OBJ_MOVES_BY_MODE | (side ? OBJ_SIDE : 0));
    }

    const StandIn show_{node_show, record_call<node_show, 0>};
    const StandIn hide_{node_hide, record_call<node_hide, 0>};
    const StandIn set_position_{node_set_position, record_call<node_set_position, 3>};
    const StandIn set_orientation_{node_set_orientation, record_call<node_set_orientation, 9>};
    // The root camera node's orientation: nine marked words.
    const StandIn get_orientation_{node_get_orientation, [] {
        // Distinct words, so a test can see that all nine reach the effect's node in order.
        for (uint32_t i = 0; i < 9; ++i) write_u32(guest().edx + 4 * i, 0x100 + i);
        EXPECT_EQ(guest().eax, 0u);
        guest().eax = 0;
        stand_in_return();
    }};
    const StandIn light_{attach_effect_light, record_call<attach_effect_light, 0>};
};
