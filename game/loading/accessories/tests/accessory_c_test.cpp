// Accessory C: the load where the location allows it (the part edited,
// scaled and hidden), the upkeep that switches it on with its item and
// energy and shows it only in motion mode 1, and the part hooks.
#include <gtest/gtest.h>

#include <cmath>

#include "game/loading/accessories/tests/accessory_fixture.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t LOAD_C = 0x441A96, UPDATE_C = 0x441D9E, SHOW_PART = 0x441BF0, HIDE_PART = 0x441C51;
constexpr uint32_t IS_ACTIVE_C = 0x441CB2;
constexpr uint8_t C_OFF = ACCESSORY_C_ENABLED | ACCESSORY_C_MOUNTED | ACCESSORY_C_HIDDEN;
constexpr uint8_t C_ON = ACCESSORY_C_ENABLED | ACCESSORY_C_MOUNTED | ACCESSORY_C_ACTIVE;

uint8_t c_flags(uint32_t object = PLAYER) { return read_u8(object + OBJ_FLAGS_B0); }
uint8_t part_flags(uint32_t object = PLAYER) { return read_u8(object + OBJ_FLAGS_B1); }

class AccessoryC : public AccessoryTest {
  protected:
    uint32_t c = 0;
    // The file of model C: the root, and the part with a face block of value 2.
    uint32_t c_model(uint32_t* root_block = nullptr, uint32_t* part_block = nullptr) {
        ModelImage m(arena_next.get(), 2);
        m.attach(0, 1);
        const uint32_t rb = m.add_face_block(0, 2, 0, FACE_SIZE_FLAT);
        const uint32_t pb = m.add_face_block(1, 2, 0, FACE_SIZE_FLAT);
        m.add_face_block(1, 3, 0, FACE_SIZE_FLAT);
        const uint32_t h = link(m.at, m.size);
        if (root_block) *root_block = m.address(rb);
        if (part_block) *part_block = m.address(pb);
        set_vertices(h, {{3, -3, 5}});
        set_vertices(h + 1, {{3, -3, 123457}});
        put_vec(node_of(h + 1) + NODE_POSITION, {10, -10, 1});
        models[NAME_C] = h;
        return h;
    }
    // C loaded and mounted, off; A and B models loaded.
    void mounted_c() {
        player_model({"root", "hand"});
        c = c_model();
        accessory_a_model.set(accessory_model(NAME_A, {}));
        accessory_b_model.set(accessory_model(NAME_B, {}));
        write_u8(PLAYER + OBJ_FLAGS_B0, ACCESSORY_C_ENABLED);
        run(LOAD_C, PLAYER);
        ASSERT_EQ(c_flags(), C_OFF);
        calls.clear();
    }
};

TEST_F(AccessoryC, NothingIsLoadedWhereTheLocationDoesNotAllowIt) {
    player_model({"root", "hand"});
    c_model();
    accessory_c_model.set(0x70000);
    write_u8(PLAYER + OBJ_FLAGS_B0, 0xF7);  // every bit but ENABLED
    run(LOAD_C, PLAYER);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(accessory_c_model.get(), 0x70000u);
    EXPECT_EQ(c_flags(), 0xF7);
    // Nor does the upkeep or either hook touch anything.
    give_item(PLAYER, ITEM_C);
    run(UPDATE_C, PLAYER);
    run(SHOW_PART, PLAYER);
    run(HIDE_PART, PLAYER);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(c_flags(), 0xF7);
    EXPECT_EQ(part_flags(), 0);
}

TEST_F(AccessoryC, LoadEditsThePartAndMountsOnAsNode) {
    const uint32_t player = player_model({"root", "foot", "grip_l", "hand"});
    uint32_t root_block = 0, part_block = 0;
    c = c_model(&root_block, &part_block);
    write_u8(PLAYER + OBJ_FLAGS_B0, ACCESSORY_C_ENABLED | ACCESSORY_C_ACTIVE | 0x30);
    run(LOAD_C, PLAYER);
    EXPECT_EQ(loads, std::vector<std::string>{NAME_C});
    EXPECT_EQ(accessory_c_model.get(), c);
    // Value 2 becomes -5 in every node of the file; other values stay.
    EXPECT_EQ(read_i32(root_block + BLOCK_TYPE), -5);
    EXPECT_EQ(read_i32(part_block + BLOCK_TYPE), -5);
    // The part alone is scaled by 2.5 and hidden.
    EXPECT_EQ(vertex(c + 1, 0), (Vec{7, -7, 308642}));
    EXPECT_EQ(get_vec(node_of(c + 1) + NODE_POSITION), (Vec{25, -25, 2}));
    EXPECT_EQ(vertex(c, 0), (Vec{3, -3, 5}));
    EXPECT_TRUE(hidden(c + 1));
    // GRIP_L matches the second prefix GRIPS over the first one's 4 characters.
    EXPECT_EQ(read_u32(node_of(c) + NODE_PARENT), node_of(player + 2));
    EXPECT_TRUE(hidden(c));
    EXPECT_EQ(name_of(player + 3), "hand");
    EXPECT_EQ(c_flags(), C_OFF | 0x30);
}

TEST_F(AccessoryC, WithoutAMatchingNodeTheModelStaysUnmounted) {
    player_model({"root", "foot"});
    c = c_model();
    accessory_a_model.set(accessory_model(NAME_A, {}));
    accessory_b_model.set(accessory_model(NAME_B, {}));
    write_u8(PLAYER + OBJ_FLAGS_B0, ACCESSORY_C_ENABLED);
    run(LOAD_C, PLAYER);
    EXPECT_EQ(c_flags(), ACCESSORY_C_ENABLED);
    EXPECT_EQ(read_u32(node_of(c) + NODE_PARENT), 0u);
    EXPECT_TRUE(hidden(c + 1));
    EXPECT_FALSE(hidden(c));
    // Every upkeep with the item and energy puts A and B away, C stays off.
    give_item(PLAYER, ITEM_C);
    for (int frame = 0; frame < 2; ++frame) {
        write_u8(PLAYER + OBJ_FLAGS_AE, ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE);
        calls.clear();
        run(UPDATE_C, PLAYER);
        EXPECT_EQ(calls_of("deactivate_accessory_a").size(), 1u);
        EXPECT_EQ(calls_of("deactivate_accessory_b").size(), 1u);
        EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE) & ACCESSORY_A_ACTIVE, 0);
        EXPECT_EQ(c_flags(), ACCESSORY_C_ENABLED);
    }
}

TEST_F(AccessoryC, SwitchesOnWithTheItemAndMoreThanTenEnergy) {
    struct Case {
        const char* what;
        std::string entry;
        float energy;
        bool on;
    };
    const Case cases[] = {
        {"ten", ITEM_C, 10.0f, false},
        {"just above ten", ITEM_C, std::nextafter(10.0f, INFINITY), true},
        {"negative", ITEM_C, -40.0f, false},
        {"an entry that begins the name", "OR", 47.3f, true},
        {"an entry longer than the name", "ORBS", 47.3f, false},
        {"another case", "orb", 47.3f, false},
        {"no item", "", 47.3f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mounted_c();
        give_item(PLAYER, k.entry);
        write_f32(PLAYER + OBJ_ENERGY, k.energy);
        run(UPDATE_C, PLAYER);
        EXPECT_EQ(c_flags(), k.on ? C_ON : C_OFF);
        EXPECT_EQ(hidden(c), !k.on);
        EXPECT_EQ(calls_of("deactivate_accessory_a").size(), k.on ? 1u : 0u);
        EXPECT_EQ(read_f32(PLAYER + OBJ_ENERGY), k.energy);  // no drain
    }
}

TEST_F(AccessoryC, ShownOnlyInMotionModeOne) {
    mounted_c();
    give_item(PLAYER, ITEM_C);
    write_u32(PLAYER + OBJ_MOTION_MODE, 2);
    run(UPDATE_C, PLAYER);
    // Shown by the activation, hidden again by the same call.
    EXPECT_EQ(c_flags(), C_ON | ACCESSORY_C_HIDDEN);
    EXPECT_TRUE(hidden(c));
    EXPECT_EQ(calls_of("node_show").size(), 1u);
    EXPECT_EQ(calls_of("node_hide").size(), 3u);  // A and B put away, then C
    EXPECT_EQ(run(IS_ACTIVE_C, PLAYER).eax, 1u);
    ASSERT_EQ(calls_of("node_set_position").size(), 1u);
    EXPECT_EQ(calls_of("node_set_position")[0].vec, (Vec{3, 7, -27}));
    // Each mode switch calls the node routine once.
    struct Step {
        uint32_t mode;
        size_t shows, hides;
    };
    const Step steps[] = {{1, 1, 0}, {1, 0, 0}, {3, 0, 1}, {2, 0, 0}, {1, 1, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        write_u32(PLAYER + OBJ_MOTION_MODE, s.mode);
        calls.clear();
        run(UPDATE_C, PLAYER);
        EXPECT_EQ(calls_of("node_show").size(), s.shows);
        EXPECT_EQ(calls_of("node_hide").size(), s.hides);
        EXPECT_EQ(hidden(c), s.mode != 1);
        EXPECT_EQ(calls_of("node_set_position").size(), 1u);
        EXPECT_TRUE(calls_of("inventory_has_item").empty());  // active: no test
    }
    // Without the item and without energy it stays on.
    give_item(PLAYER, "");
    write_f32(PLAYER + OBJ_ENERGY, 2.0f);
    run(UPDATE_C, PLAYER);
    EXPECT_EQ(c_flags(), C_ON);
    EXPECT_EQ(run(IS_ACTIVE_C, PLAYER).eax, 1u);
}

TEST_F(AccessoryC, ThePartFollowsTheEffectHooks) {
    mounted_c();
    // Before C is on, both hooks do nothing.
    run(SHOW_PART, PLAYER);
    run(HIDE_PART, PLAYER);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(part_flags(), 0);
    give_item(PLAYER, ITEM_C);
    run(UPDATE_C, PLAYER);
    write_u8(PLAYER + OBJ_FLAGS_B1, 0x05);  // the byte's other bits
    calls.clear();
    run(SHOW_PART, PLAYER);
    run(SHOW_PART, PLAYER);  // one show per effect
    EXPECT_EQ(calls_of("node_show").size(), 1u);
    EXPECT_EQ(calls_of("node_show")[0].eax, c + 1);
    EXPECT_FALSE(hidden(c + 1));
    EXPECT_EQ(part_flags(), 0x05 | ACCESSORY_C_PART_SHOWN);
    run(HIDE_PART, PLAYER);
    EXPECT_TRUE(hidden(c + 1));
    EXPECT_EQ(part_flags(), 0x05);
    calls.clear();
    run(HIDE_PART, PLAYER);  // not shown: nothing
    EXPECT_TRUE(calls.empty());
    // A launcher of 0 changes nothing, whatever lies at address 0.
    commit(0, 0x1000);
    write_u8(OBJ_FLAGS_B0, 0xFF);
    write_u8(OBJ_FLAGS_B1, 0x00);
    run(SHOW_PART, 0);
    EXPECT_EQ(read_u8(OBJ_FLAGS_B1), 0);
    write_u8(OBJ_FLAGS_B1, 0xFF);
    run(HIDE_PART, 0);
    EXPECT_EQ(read_u8(OBJ_FLAGS_B1), 0xFF);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
