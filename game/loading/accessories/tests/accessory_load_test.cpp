// Loading accessories A and B: the model by name, its saved vertices, the
// walk over the player's nodes (upper-cased, A's hide test, the bounded
// mount compare) and the resume at a fifth of the size.
#include <gtest/gtest.h>

#include <bit>

#include "game/app/app_globals.h"
#include "game/loading/accessories/tests/accessory_fixture.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t LOAD_A = 0x440F15, LOAD_B = 0x441506;

uint32_t parent_of(uint32_t node) { return read_u32(node + NODE_PARENT); }

class AccessoryLoad : public AccessoryTest {};

TEST_F(AccessoryLoad, AMountsHiddenOnTheFirstMatchingNode) {
    const uint32_t player = player_model({"root", "arm", "hand_l", "grips", "hand_r"});
    const std::vector<Vec> v = {{123457, -98765, 7}, {-1, 0, 40000}};
    const uint32_t a = accessory_model(NAME_A, v);
    write_u8(PLAYER + OBJ_FLAGS_AE, 0x05 | ACCESSORY_A_ACTIVE);
    run(LOAD_A, PLAYER);
    EXPECT_EQ(loads, std::vector<std::string>{NAME_A});
    EXPECT_EQ(accessory_a_model.get(), a);
    EXPECT_EQ(saved(ACCESSORY_A_VERTICES, 0), v[0]);
    EXPECT_EQ(saved(ACCESSORY_A_VERTICES, 1), v[1]);
    // Node 2 carries it, as the first child; the walk stopped there.
    EXPECT_EQ(parent_of(node_of(a)), node_of(player + 2));
    EXPECT_EQ(read_u32(node_of(player + 2) + NODE_FIRST_CHILD), node_of(a));
    EXPECT_EQ(name_of(player), "ROOT");
    EXPECT_EQ(name_of(player + 1), "ARM");
    EXPECT_EQ(name_of(player + 2), "HAND_L");
    EXPECT_EQ(name_of(player + 3), "grips");  // not visited
    EXPECT_EQ(name_of(player + 4), "hand_r");
    EXPECT_TRUE(hidden(a));
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), 0x05 | ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), 0);
    EXPECT_TRUE(calls_of("node_show").empty());
    EXPECT_TRUE(calls_of("node_set_vertex").empty());
    EXPECT_EQ(vertex(a, 0), v[0]);
}

TEST_F(AccessoryLoad, MountPrefixesAreComparedOverTheLengthOfAsFirst) {
    struct Case {
        uint32_t load;
        const char* name;
        bool mounts;
    };
    // A: HAND and GRIPS over 4; B: BELTX and BAG over 4 as well.
    const Case cases[] = {
        {LOAD_A, "han", false},  {LOAD_A, "hand", true},  {LOAD_A, "Handy", true}, {LOAD_A, "grip", true},
        {LOAD_A, "gri", false},  {LOAD_A, "gripx", true}, {LOAD_A, "belt", false}, {LOAD_B, "belt", true},
        {LOAD_B, "beltz", true}, {LOAD_B, "bel", false},  {LOAD_B, "bag", true},   {LOAD_B, "bags", false},
        {LOAD_B, "hand", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const uint32_t player = player_model({"root", k.name});
        accessory_model(NAME_A, {{1, 2, 3}});
        accessory_model(NAME_B, {{1, 2, 3}});
        write_u8(PLAYER + OBJ_FLAGS_AE, 0);
        write_u8(PLAYER + OBJ_FLAGS_AF, 0);
        run(k.load, PLAYER);
        const uint32_t m = k.load == LOAD_A ? accessory_a_model.get() : accessory_b_model.get();
        EXPECT_EQ(parent_of(node_of(m)), k.mounts ? node_of(player + 1) : 0u);
        EXPECT_EQ(hidden(m), k.mounts);
        if (k.load == LOAD_A) {
            EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), k.mounts ? ACCESSORY_A_MOUNTED | ACCESSORY_A_HIDDEN : 0);
        } else {
            EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), k.mounts ? ACCESSORY_B_MOUNTED : 0);
            EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), k.mounts ? ACCESSORY_B_HIDDEN : 0);
        }
    }
}

TEST_F(AccessoryLoad, AHidesShieldNodesWhileTheAlternativeModelIsChosen) {
    for (const uint32_t variant : {0u, 1u}) {
        SCOPED_TRACE(variant);
        alternate_player_model.set(variant);
        const uint32_t player = player_model({"root", "shield_a", "shielx", "SHIELD", "hand", "shield_z"});
        accessory_model(NAME_A, {});
        write_u8(PLAYER + OBJ_FLAGS_AE, 0);
        run(LOAD_A, PLAYER);
        EXPECT_EQ(hidden(player + 1), variant != 0);
        EXPECT_FALSE(hidden(player + 2));  // SHIELX: not the six characters
        EXPECT_EQ(hidden(player + 3), variant != 0);
        EXPECT_FALSE(hidden(player + 4));
        EXPECT_FALSE(hidden(player + 5));  // after the mount node
    }
    // A node that passes both tests is hidden and still carries the model.
    put_guest_string(ACCESSORY_A_HIDE_PREFIX, "HAND_S");
    const uint32_t player = player_model({"root", "hand_shield"});
    const uint32_t a = accessory_model(NAME_A, {});
    run(LOAD_A, PLAYER);
    EXPECT_TRUE(hidden(player + 1));
    EXPECT_EQ(parent_of(node_of(a)), node_of(player + 1));
    // B has no hide test.
    put_guest_string(ACCESSORY_A_HIDE_PREFIX, HIDE_PREFIX);
    const uint32_t other = player_model({"shield", "bag"});
    accessory_model(NAME_B, {});
    run(LOAD_B, PLAYER);
    EXPECT_FALSE(hidden(other));
}

TEST_F(AccessoryLoad, ResumeSwitchesOnAtAFifth) {
    player_model({"root", "hand", "bag"});
    const std::vector<Vec> v = {{7, 5, -7}, {4, -4, 123457}};
    const uint32_t a = accessory_model(NAME_A, v);
    const uint32_t b = accessory_model(NAME_B, v);
    kept_list_a_bit.set(0x00100000);
    kept_list_b_bit.set(0x00800000);
    accessory_a_scale.set(0.9f);
    accessory_b_scale.set(0.9f);
    run(LOAD_A, PLAYER);
    run(LOAD_B, PLAYER);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE | ACCESSORY_B_MOUNTED |
                                                  ACCESSORY_B_ACTIVE);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AF), 0);
    for (const uint32_t m : {a, b}) {
        EXPECT_FALSE(hidden(m));
        EXPECT_EQ(vertex(m, 0), (Vec{1, 1, -1}));
        EXPECT_EQ(vertex(m, 1), (Vec{0, 0, 24691}));  // 0.2f is a little above 0.2
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(accessory_a_scale.get()), 0x3E4CCCCDu);
    EXPECT_EQ(std::bit_cast<uint32_t>(accessory_b_scale.get()), 0x3E4CCCCDu);
    EXPECT_EQ(saved(ACCESSORY_A_VERTICES, 0), v[0]);  // the saved copy stays whole
    // Nothing else is switched off by the resume, and the flags captured at
    // the fade stay as they were.
    EXPECT_TRUE(calls_of("deactivate_accessory_a").empty());
    EXPECT_TRUE(calls_of("deactivate_accessory_b").empty());
    EXPECT_EQ(kept_list_a_bit.get(), 0x00100000u);
}

TEST_F(AccessoryLoad, NoVerticesNoMatchAndAMissingModel) {
    // A model without vertices saves and rewrites nothing, and is still switched on.
    player_model({"root", "hand"});
    const uint32_t a = accessory_model(NAME_A, {});
    kept_list_a_bit.set(0x00100000);
    run(LOAD_A, PLAYER);
    EXPECT_TRUE(calls_of("node_get_vertex").empty());
    EXPECT_TRUE(calls_of("node_set_vertex").empty());
    EXPECT_FALSE(hidden(a));
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), ACCESSORY_A_MOUNTED | ACCESSORY_A_ACTIVE);

    // No node matches: the model is loaded but neither mounted nor hidden, no bit set.
    player_model({"root", "foot"});
    const uint32_t a2 = accessory_model(NAME_A, {{1, 1, 1}});
    write_u8(PLAYER + OBJ_FLAGS_AE, 0);
    run(LOAD_A, PLAYER);
    EXPECT_EQ(accessory_a_model.get(), a2);
    EXPECT_EQ(parent_of(node_of(a2)), 0u);
    EXPECT_FALSE(hidden(a2));
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), 0);

    // A model that does not load ends the game with the shared message.
    models.clear();
    run(LOAD_B, PLAYER);
    EXPECT_EQ(fatal_messages, std::vector<uint32_t>{ACCESSORY_MODEL_MISSING});
    EXPECT_EQ(accessory_b_model.get(), 0xFFFFFFFFu);
    EXPECT_EQ(read_u8(PLAYER + OBJ_FLAGS_AE), 0);
}

TEST_F(AccessoryLoad, SaveAreasHoldTheirRecordsAndNoMore) {
    player_model({"root", "hand", "bag"});
    std::vector<Vec> many;
    for (int32_t i = 0; i < 60; ++i) many.push_back({10 * i + 5, -7 * i, i});
    const uint32_t a = accessory_model(NAME_A, many);
    const uint32_t b = accessory_model(NAME_B, many);
    write_u32(ACCESSORY_B_VERTICES + 48 * 12, 0x5A5A5A5A);  // the first effect slot
    kept_list_a_bit.set(1);
    run(LOAD_A, PLAYER);
    EXPECT_EQ(calls_of("node_get_vertex").size(), 32u);
    EXPECT_EQ(calls_of("node_set_vertex").size(), 32u);
    EXPECT_EQ(saved(ACCESSORY_A_VERTICES, 31), many[31]);
    EXPECT_EQ(read_u32(ACCESSORY_B_VERTICES), 0u);  // B's area untouched by A
    EXPECT_EQ(vertex(a, 31), (Vec{63, -43, 6}));    // 315, -217, 31 at a fifth
    EXPECT_EQ(vertex(a, 32), many[32]);
    calls.clear();
    kept_list_b_bit.set(1);
    run(LOAD_B, PLAYER);
    EXPECT_EQ(calls_of("node_get_vertex").size(), 48u);
    EXPECT_EQ(calls_of("node_set_vertex").size(), 48u);
    EXPECT_EQ(saved(ACCESSORY_B_VERTICES, 47), many[47]);
    EXPECT_EQ(read_u32(ACCESSORY_B_VERTICES + 48 * 12), 0x5A5A5A5Au);
    EXPECT_EQ(vertex(b, 48), many[48]);
}

}  // namespace
