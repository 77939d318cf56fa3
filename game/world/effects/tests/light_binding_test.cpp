// Effect lights entered into and taken out of the light lists of real scene
// nodes: the lit objects' models linked as the loader links them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t LIGHT = 42;
constexpr uint8_t TAKES_LIGHTS = 0x02;  // byte +0xA9: flag word 0x200

uint32_t object(uint32_t i) { return GAME_OBJECTS + GAME_OBJECT_SIZE * i; }

class LightBinding : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        std::memset(guest_ptr(GAME_OBJECTS), 0, 32 * GAME_OBJECT_SIZE);
        active_object_count.set(0);
        palette_scale_unlinked.set(0);
    }
    // Object i with the model, and whether it takes effect lights.
    static void give(uint32_t i, uint32_t model, bool takes) {
        write_u32(object(i) + OBJ_MODEL_NODE, model);
        write_u8(object(i) + OBJ_FLAGS_A9, takes ? TAKES_LIGHTS : 0);
    }
    static void list(const std::vector<uint32_t>& objects) {
        for (size_t k = 0; k < objects.size(); ++k) write_u32(ACTIVE_OBJECT_LIST + 4 * k, object(objects[k]));
        active_object_count.set(static_cast<uint32_t>(objects.size()));
    }
    void set_lights(uint32_t handle, const std::vector<uint8_t>& lights) {
        const uint32_t node = node_of(handle);
        write_u32(node + NODE_LIGHT_COUNT, static_cast<uint32_t>(lights.size()));
        for (size_t k = 0; k < lights.size(); ++k) write_u8(node + NODE_LIGHTS + static_cast<uint32_t>(k), lights[k]);
    }
    std::vector<uint8_t> lights(uint32_t handle) {
        const uint32_t node = node_of(handle);
        std::vector<uint8_t> out;
        for (uint32_t k = 0; k < read_u32(node + NODE_LIGHT_COUNT); ++k) out.push_back(read_u8(node + NODE_LIGHTS + k));
        return out;
    }
    void run(uint32_t va) {
        const GuestCall c{.eax = LIGHT, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 7, .ebp = 0xBE};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    void bind() { run(0x42BB85); }
    void unbind() { run(0x42BA9F); }
};

TEST_F(LightBinding, BindLightsEveryNodeOfFlaggedListedObjectsOnly) {
    const uint32_t lit = model(5), unflagged = model(2), unlisted = model(2);
    give(5, lit, true);
    give(7, unflagged, false);
    give(9, 0xFFFFFFFFu, true);  // a handle that names no node
    give(11, unlisted, true);
    set_lights(lit + 1, {3, 4});
    set_lights(lit + 3, {1, 2, 3, 4, 5, 6, 7, 8});  // full: the light does not reach it
    list({});
    bind();
    EXPECT_TRUE(lights(lit).empty());

    list({7, 5, 9});
    bind();
    const std::vector<std::vector<uint8_t>> expect = {
        {LIGHT}, {3, 4, LIGHT}, {LIGHT}, {1, 2, 3, 4, 5, 6, 7, 8}, {LIGHT}};
    for (uint32_t n = 0; n < 5; ++n) EXPECT_EQ(lights(lit + n), expect[n]) << n;
    for (uint32_t n = 0; n < 2; ++n) {
        EXPECT_TRUE(lights(unflagged + n).empty());
        EXPECT_TRUE(lights(unlisted + n).empty());
    }
}

TEST_F(LightBinding, ObjectTwoIsBoundOnceForItsFlagAndOnceForTheTintLevel) {
    struct Case {
        bool takes, tint, listed;
        size_t entries;
    } cases[] = {{true, true, true, 2}, {true, false, true, 1}, {false, true, true, 1},
                 {false, true, false, 0}, {false, false, true, 0}};
    const uint32_t two = model(3);
    give(2, two, false);
    give(4, model(1), true);
    for (const Case& c : cases) {
        for (uint32_t n = 0; n < 3; ++n) set_lights(two + n, {});
        give(2, two, c.takes);
        palette_scale_unlinked.set(c.tint ? 2 : 0);
        list(c.listed ? std::vector<uint32_t>{4, 2} : std::vector<uint32_t>{4});
        bind();
        for (uint32_t n = 0; n < 3; ++n)
            EXPECT_EQ(lights(two + n), std::vector<uint8_t>(c.entries, LIGHT))
                << c.takes << c.tint << c.listed << " node " << n;
    }
    // Room for one more only: one entry.
    set_lights(two, {1, 2, 3, 4, 5, 6, 7});
    give(2, two, true);
    palette_scale_unlinked.set(2);
    list({2});
    bind();
    EXPECT_EQ(lights(two), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, LIGHT}));
}

TEST_F(LightBinding, UnbindClearsAll32ObjectsWhateverTheListSaysNow) {
    const uint32_t two = model(3), gone = model(4), lit = model(2);
    give(2, two, true);
    give(31, gone, true);
    give(6, lit, true);
    palette_scale_unlinked.set(5);
    list({2, 31, 6});
    bind();
    ASSERT_EQ(lights(two + 1), (std::vector<uint8_t>{LIGHT, LIGHT}));
    ASSERT_EQ(lights(gone + 3), std::vector<uint8_t>{LIGHT});
    // A node with five entries, the light at position 2: the last moves in.
    set_lights(lit + 1, {1, 2, LIGHT, 6, 7});
    set_lights(lit, {9, 8});  // never had it

    // Object 31 left the list, object 2 lost its flag and the tint is off.
    give(2, two, false);
    palette_scale_unlinked.set(0);
    list({6});
    unbind();
    for (uint32_t n = 0; n < 3; ++n) EXPECT_TRUE(lights(two + n).empty()) << n;
    for (uint32_t n = 0; n < 4; ++n) EXPECT_TRUE(lights(gone + n).empty()) << n;
    EXPECT_EQ(lights(lit + 1), (std::vector<uint8_t>{1, 2, 7, 6}));
    EXPECT_EQ(lights(lit), (std::vector<uint8_t>{9, 8}));
    EXPECT_TRUE(lights(0).empty());  // the camera node, where the objects without a model point
}

}  // namespace
