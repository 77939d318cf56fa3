// The special object: its set-up from the player, the spawn and end hooks
// and the two queries.
#include "game/loading/items/tests/items_fixture.h"

namespace {

// CREATE takes the player in eax, and ON_SPAWN takes two objects in eax and edx; the others are
// run without arguments.
constexpr uint32_t CREATE = 0x42C936, ON_SPAWN = 0x42CB78, IS_ACTIVE = 0x42CC6D, FLAG_2 = 0x42CCB0,
                   ON_HIT = 0x42CCDD;
constexpr double SPAWN_OFFSET = 150.3;

// The spies log the node handle from eax and then pass on to the real routine, so the node's state
// changes as usual and hidden() can still be checked.
std::vector<uint32_t> shown, hidden_nodes;
void spy_show() {
    shown.push_back(guest().eax);
    sub_00457434();
}
void spy_hide() {
    hidden_nodes.push_back(guest().eax);
    sub_0045741C();
}

// SetUp() prepares only the player and the free records; the special object comes into being when
// a test calls create(), so a test can first alter either one.
class SpecialObjectTest : public ItemsTest {
  protected:
    void SetUp() override {
        ItemsTest::SetUp();
        shown.clear();
        hidden_nodes.clear();
        put_guest_string(SPECIAL_OBJECT_NAME, "SHADOW");
        write_f64(SPECIAL_SPAWN_OFFSET, SPAWN_OFFSET);
        // The player: a model with a face block of value 2, a place, a
        // model set and a clip state.
        ModelImage m(arena_next.get(), 1);
        player_block = m.add_face_block(0, 2, 0, FACE_SIZE_TEXTURED);
        player_model = link(m.at, m.size);
        // Linking moves the model, so the block's address is shifted by the distance between the
        // linked node and the node in the image.
        player_block = node_of(player_model) - m.nodes[0] + player_block;
        const uint32_t p = PLAYER_OBJECT;
        std::memset(guest_ptr(p), 0, GAME_OBJECT_SIZE);
        write_f64(p + OBJ_POSITION_X, 1234.9);
        write_f64(p + OBJ_POSITION_Y, -0.5);
        write_f64(p + OBJ_POSITION_Z, -777.7);
        write_u32(p + OBJ_MODEL_NODE, player_model);
        // With all flag bits set in the player, any bit the set-up copies by mistake shows up in
        // the new record.
        write_u32(p + OBJ_FLAGS_A8, 0xFFFFFFFFu);  // +0xAC's word below: every bit
        write_u32(p + OBJ_FLAGS_AC, 0xFFFFFFFFu);
        write_i32(p + OBJ_MODEL_SET, 5);
        // Each field gets a value made from its own offset, so two fields copied into each other's
        // place would be noticed.
        for (const uint32_t field : {OBJ_CURRENT_CLIP, OBJ_NEXT_CLIP, OBJ_CURRENT_ACTION, OBJ_REQUESTED_ACTION,
                                     OBJ_FRAME_POSITION, OBJ_NEXT_START_POSITION, OBJ_FRAME_RATE,
                                     OBJ_CURRENT_FRAME_COUNT, OBJ_NEXT_FRAME_COUNT})
            write_u32(p + field, 0x1000 + field);
        // It differs from the 100 of a new object, which tells a copied health from a default one.
        write_f32(p + OBJECT_HEALTH, 33.3f);
        // A cleared record counts as free, because the search looks at bit 0x01 of the flags at
        // +0xA8.
        for (uint32_t i = SPECIAL_FIRST_RECORD; i < 32; ++i) std::memset(guest_ptr(object_va(i)), 0, GAME_OBJECT_SIZE);
    }
    // The result is read from the global that CREATE writes, so it is 0 when no record was free.
    uint32_t create() {
        GuestCall c = MARKED;
        c.eax = PLAYER_OBJECT;
        run(CREATE, c, CHANGES_EAX);
        return special_object.get();
    }
    uint32_t player_model = 0, player_block = 0;
};

TEST_F(SpecialObjectTest, TheLowestFreeRecordFromThreeBecomesAHiddenCopy) {
    // Records 3 and 4 are in use, so 5 is the lowest free one. Records 0 and 2 look free as well
    // but lie before the first record the search may take.
    write_u8(object_va(3) + OBJ_FLAGS_A8, 0x01);
    write_u8(object_va(4) + OBJ_FLAGS_A8, 0x01);
    special_object.set(0x1234);
    const uint32_t s = create();
    ASSERT_EQ(s, object_va(5));
    for (const uint32_t i : {0u, 2u}) EXPECT_EQ(read_u8(object_va(i) + OBJ_FLAGS_A8), 0) << i;
    const uint32_t node = read_u32(s + OBJ_MODEL_NODE);
    // The clone carries the next number in the upper half of its handle, so changes to its face
    // blocks and visibility do not reach the player's model.
    EXPECT_EQ(node, player_model + (1u << 16));  // a clone of its own
    EXPECT_TRUE(hidden(node));
    EXPECT_FALSE(hidden(player_model));
    EXPECT_EQ(read_u32(node_of(node) + NODE_PARENT), root());
    EXPECT_EQ(guest_string(s + OBJ_NAME), "SHADOW");
    // The clone's face blocks of value 2 turn -3, the player's stay.
    EXPECT_EQ(read_i32(read_u32(node_of(node) + NODE_FACE_BLOCKS) + BLOCK_TYPE), -3);
    EXPECT_EQ(read_i32(player_block + BLOCK_TYPE), 2);
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_A8), 0x11);
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_A9), DYNAMIC_ACTOR | HAS_MODEL_SET | NO_GROUP);
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_AB), MAY_FLY | OBJECT_HIDDEN);
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_AD), NEVER_A_NEIGHBOUR);
    // The mask drops the byte at +0xAD, which the line above has checked; of the player's other
    // bits only this one is carried over.
    EXPECT_EQ(read_u32(s + OBJ_FLAGS_AC) & ~0x0000FF00u, SECOND_POSING);  // only bit 27 taken
    EXPECT_EQ(read_f64(s + OBJ_POSITION_X), 1234.9);
    EXPECT_EQ(read_f64(s + OBJ_POSITION_Y), -0.5);
    EXPECT_EQ(read_f64(s + OBJ_POSITION_Z), -777.7);
    // Cut toward zero, not rounded down: -777.7 gives -777 and -0.5 gives 0.
    EXPECT_EQ(position(node), (Vec{1234, 0, -777}));
    EXPECT_EQ(read_u32(s + OBJ_TIME_SCALE), SPECIAL_TIME_FACTOR);
    EXPECT_EQ(read_i32(s + OBJ_STEERING_STEP), 80);
    EXPECT_EQ(read_u32(s + OBJ_ACTOR_ENTRY), 0u);
    EXPECT_EQ(read_i32(s + OBJ_MODEL_SET), 5);
    for (const uint32_t field : {OBJ_CURRENT_CLIP, OBJ_NEXT_CLIP, OBJ_CURRENT_ACTION, OBJ_REQUESTED_ACTION,
                                 OBJ_FRAME_POSITION, OBJ_NEXT_START_POSITION, OBJ_FRAME_RATE,
                                 OBJ_CURRENT_FRAME_COUNT, OBJ_NEXT_FRAME_COUNT})
        EXPECT_EQ(read_u32(s + field), 0x1000 + field) << field;
    // The rest keeps the defaults of a new object.
    EXPECT_EQ(read_f32(s + OBJECT_HEALTH), 100.0f);
    EXPECT_EQ(read_u32(s + OBJ_MOTION_MODE), 1u);
    // Hidden: not the controlled object; the other query answers anyway.
    EXPECT_EQ(run(IS_ACTIVE).eax, 0u);
    EXPECT_EQ(run(FLAG_2).eax, s);
    EXPECT_TRUE(queued(CAMERA_QUEUE).empty());
}

TEST_F(SpecialObjectTest, AFailedCloneLeavesMinusOneAndWritesNothing) {
    // A file that cannot be copied: the player's handle names no node.
    write_u32(PLAYER_OBJECT + OBJ_MODEL_NODE, 9u << 16);
    // Taken before the call, to show that a failed clone uses up no arena space.
    const uint32_t next = arena_next.get();
    const uint32_t s = create();
    // The record is claimed all the same and gets its name and flags; only the model is missing,
    // marked by NO_HANDLE.
    ASSERT_EQ(s, object_va(3));
    EXPECT_EQ(read_u32(s + OBJ_MODEL_NODE), NO_HANDLE);
    EXPECT_EQ(arena_next.get(), next);
    // The change of value 2 to -3 is meant for the clone and must not fall on the player's model
    // when there is none.
    EXPECT_EQ(read_i32(player_block + BLOCK_TYPE), 2);
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_AB), MAY_FLY | OBJECT_HIDDEN);
    EXPECT_EQ(guest_string(s + OBJ_NAME), "SHADOW");
}

TEST_F(SpecialObjectTest, WithoutAFreeRecordTheLocationHasNone) {
    for (uint32_t i = SPECIAL_FIRST_RECORD; i < 32; ++i) write_u8(object_va(i) + OBJ_FLAGS_A8, 0x01);
    // A copy of all 32 records, so that a write to any of them is caught, not only one to the
    // record in the old pointer below.
    const std::vector<uint8_t> before(guest_ptr(GAME_OBJECTS), guest_ptr(GAME_OBJECTS + 32 * GAME_OBJECT_SIZE));
    special_object.set(object_va(7));
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(GAME_OBJECTS), guest_ptr(GAME_OBJECTS + 32 * GAME_OBJECT_SIZE)), before);
    // The hooks and queries read no object through the 0.
    commit(0, 0x1000);
    GuestCall c = MARKED;
    // Both arguments are valid objects, so nothing but the missing special object can make the
    // spawn hook return 0.
    c.eax = PLAYER_OBJECT, c.edx = PLAYER_OBJECT;
    EXPECT_EQ(run(ON_SPAWN, c, CHANGES_EAX | CHANGES_EDX).eax, 0u);
    run(ON_HIT);
    EXPECT_EQ(run(IS_ACTIVE).eax, 0u);
    EXPECT_EQ(run(FLAG_2).eax, 0u);
    EXPECT_TRUE(queued(CAMERA_QUEUE).empty());
    // The page at guest address 0 is still all zero, so no hook wrote a field through the null
    // object.
    for (uint32_t va = 0; va < 0x1000; va += 4) ASSERT_EQ(read_u32(va), 0u) << va;
}

// The special object already exists here, hidden, and the owner is a separate record. The spies
// are members and therefore active during create() too.
class SpecialHookTest : public SpecialObjectTest {
  protected:
    void SetUp() override {
        SpecialObjectTest::SetUp();
        // This runs before the owner is planted; with all records from 3 on cleared it takes
        // record 3, away from the owner's 6.
        s = create();
        owner = plant_object(6, 5000.7, -250.3, 12.9);
        write_i32(owner + OBJECT_YAW, 3000);
        // Low health and low energy tell the two apart: a spawn refills the energy to 100 and
        // leaves the health at 12.5.
        write_f32(s + OBJECT_HEALTH, 12.5f);
        write_f32(s + OBJECT_ENERGY, 3.0f);
        // The second bit shows that a spawn clears only the animation lock in this byte.
        write_u8(s + OBJ_FLAGS_AA, ANIMATION_LOCKED | 0x01);
        write_i32(s + OBJ_CURRENT_ACTION, 7);
        write_i32(s + OBJ_REQUESTED_ACTION, 9);
    }
    // The first object gives place and yaw. The second is stored as the second object, or 0 if it
    // is the same as the first.
    uint32_t spawn(uint32_t a, uint32_t b) {
        GuestCall c = MARKED;
        c.eax = a, c.edx = b;
        return run(ON_SPAWN, c, CHANGES_EAX | CHANGES_EDX).eax;
    }
    const StandIn show_{node_show, spy_show};
    const StandIn hide_{node_hide, spy_hide};
    uint32_t s = 0, owner = 0;
};

TEST_F(SpecialHookTest, ASpawnBringsItOutBesideTheOwner) {
    EXPECT_EQ(spawn(owner, owner), s);
    const uint32_t node = read_u32(s + OBJ_MODEL_NODE);
    EXPECT_EQ(shown, std::vector<uint32_t>{node});
    EXPECT_FALSE(hidden(node));
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_AB) & OBJECT_HIDDEN, 0);
    EXPECT_EQ(read_f32(s + OBJECT_ENERGY), 100.0f);
    EXPECT_EQ(read_f32(s + OBJECT_HEALTH), 12.5f);
    // The offset is added to x and z but not to y: 12.9 becomes 163.2 while the height stays at
    // -250.3.
    EXPECT_EQ(read_f64(s + OBJ_POSITION_X), 5000.7 + SPAWN_OFFSET);
    EXPECT_EQ(read_f64(s + OBJ_POSITION_Y), -250.3);
    EXPECT_EQ(read_f64(s + OBJ_POSITION_Z), 12.9 + SPAWN_OFFSET);
    EXPECT_EQ(position(node), (Vec{1234, 0, -777}));  // the motion step places it
    EXPECT_EQ(read_i32(s + OBJECT_YAW), 3000);
    EXPECT_EQ(read_u32(s + OBJ_SECOND_OBJECT), 0u);
    EXPECT_EQ(read_u8(s + OBJ_FLAGS_AA), 0x01);
    EXPECT_EQ(read_i32(s + OBJ_REQUESTED_ACTION), 0);
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(1));
    EXPECT_EQ(run(IS_ACTIVE).eax, s);
    EXPECT_EQ(run(FLAG_2).eax, s);
    // Again while shown: no node_show, the rest as before; a second object
    // differing from the owner is kept.
    const uint32_t other = plant_object(7, -1.1, 2.2, -3.3);
    write_i32(other + OBJECT_YAW, 17);
    // With two different objects the place and yaw come from the first, so x is -1.1 + 150.3 =
    // 149.2, and the second is remembered.
    EXPECT_EQ(spawn(other, owner), s);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(read_f64(s + OBJ_POSITION_X), -1.1 + SPAWN_OFFSET);
    EXPECT_EQ(read_f64(s + OBJ_POSITION_Z), -3.3 + SPAWN_OFFSET);
    EXPECT_EQ(read_i32(s + OBJECT_YAW), 17);
    EXPECT_EQ(read_u32(s + OBJ_SECOND_OBJECT), owner);
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(2));
}

TEST_F(SpecialHookTest, TheEndHidesItOnce) {
    spawn(owner, owner);
    const uint32_t node = read_u32(s + OBJ_MODEL_NODE);
    // Hiding during create() may have been logged already, so the log starts empty for the end
    // hook.
    hidden_nodes.clear();
    run(ON_HIT);
    EXPECT_EQ(hidden_nodes, std::vector<uint32_t>{node});
    EXPECT_TRUE(hidden(node));
    EXPECT_NE(read_u8(s + OBJ_FLAGS_AB) & OBJECT_HIDDEN, 0);
    EXPECT_EQ(run(IS_ACTIVE).eax, 0u);
    // One command came from the spawn and one from the end; every call of either hook adds one,
    // even when the visibility does not change.
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(2));
    // Hidden already: only the camera command.
    run(ON_HIT);
    EXPECT_EQ(hidden_nodes.size(), 1u);
    EXPECT_EQ(queued(CAMERA_QUEUE), follow_commands(3));
}

}  // namespace
