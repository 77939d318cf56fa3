// The item models, the item update and the drop.
#include "game/loading/items/tests/items_fixture.h"

namespace {

constexpr uint32_t LOAD = 0x42C414, UPDATE = 0x42C7AA, DROP = 0x42C583;

// fake_load notes the name's address from eax and answers from load_answers in call order. A load
// beyond the planned answers makes at() throw.
std::vector<uint32_t> load_names, load_answers;
std::vector<uint32_t> reserve_nodes_at_load;  // the reserve's first node when each load ran
void fake_load() {
    load_names.push_back(guest().eax);
    // Reads the last reserve record. The clones are made in rising record order, so a handle here
    // means that the whole reserve is filled.
    reserve_nodes_at_load.push_back(read_u32(ITEM_RESERVE + ITEM_SIZE * (ITEM_RESERVE_COUNT - 1) + ITEM_NODE));
    guest().eax = load_answers.at(load_names.size() - 1);
    stand_in_return();
}
std::vector<uint32_t> fatal_messages;
// Returns to the loader, so the tests can also see what it leaves alone after reporting the error.
void fake_fatal() {
    fatal_messages.push_back(guest().eax);
    stand_in_return();
}
std::vector<Event> euler_calls;
void fake_euler() {
    GuestContext& g = guest();
    euler_calls.push_back({g.eax, g.edx, g.ebx});
    // Marks the matrix with the number of the call and the index of the element: element 4 of the
    // first call is 0x104. A test can then tell whose matrix a node holds.
    for (uint32_t i = 0; i < 9; ++i) write_u32(g.ecx + 4 * i, 0x100 * (euler_calls.size()) + i);
    stand_in_return();
}

class ItemModelsTest : public ItemsTest {
  protected:
    void SetUp() override {
        ItemsTest::SetUp();
        // These lists are globals and outlive a test, so they are emptied before the next one
        // runs.
        load_names.clear();
        load_answers.clear();
        reserve_nodes_at_load.clear();
        fatal_messages.clear();
    }
    const StandIn load_{load_file_by_name, fake_load};
    const StandIn fatal_{fatal_error_999, fake_fatal};
};

TEST_F(ItemModelsTest, BothTablesGetHiddenClonesUnderTheRoot) {
    const uint32_t a = model(1), b = model(1);
    // A place away from the origin makes the scaling visible: times 8 it is (24, -40, 56).
    put_vec(node_of(b) + NODE_POSITION, {3, -5, 7});
    load_answers = {a, b};
    // One index runs through the reserve and on into the item table, which relies on the two lying
    // next to each other in memory.
    for (uint32_t i = 0; i < ITEM_RESERVE_COUNT + ITEM_TABLE_COUNT; ++i) {
        const uint32_t r = ITEM_RESERVE + ITEM_SIZE * i;
        // The records start out used, which separates the fields the loader resets (flags and
        // angle) from those it leaves (object and lifetime).
        write_u32(r + ITEM_FLAGS, 0x13);
        write_u32(r + ITEM_ANGLE, 77);
        write_u32(r + ITEM_OBJECT, 0x4FC018);  // the previous location's
        write_f32(r + ITEM_LIFETIME, 2.5f);
    }
    run(LOAD);
    EXPECT_EQ(load_names, (std::vector<uint32_t>{ITEM_MODEL_A_NAME, ITEM_MODEL_B_NAME}));
    // The second file is loaded after the 16 clones of the first exist.
    const uint32_t first_clone = b + (1u << 16);
    // Handles rise by 1 << 16 for each node made, so the first clone follows b and the last of the
    // 16 reserve clones is 15 steps further on.
    EXPECT_EQ(reserve_nodes_at_load.at(1), first_clone + (15u << 16));
    EXPECT_EQ(item_model_a.get(), a);
    EXPECT_EQ(item_model_b.get(), b);
    for (uint32_t i = 0; i < ITEM_RESERVE_COUNT + ITEM_TABLE_COUNT; ++i) {
        SCOPED_TRACE(i);
        const uint32_t expected = first_clone + (i << 16);
        const uint32_t r = ITEM_RESERVE + ITEM_SIZE * i;
        EXPECT_EQ(read_u32(r + ITEM_NODE), expected);
        EXPECT_EQ(read_u32(r + ITEM_FLAGS), ITEM_NODE_HIDDEN);
        EXPECT_EQ(read_u32(r + ITEM_ANGLE), 0u);
        EXPECT_EQ(read_u32(r + ITEM_OBJECT), 0x4FC018u);
        EXPECT_EQ(read_f32(r + ITEM_LIFETIME), 2.5f);
        EXPECT_TRUE(hidden(expected));
        EXPECT_EQ(read_u32(node_of(expected) + NODE_PARENT), root());
        // Only the item table's clones are scaled by 8.
        EXPECT_EQ(position(expected), (i < ITEM_RESERVE_COUNT ? Vec{0, 0, 0} : Vec{24, -40, 56}));
    }
    EXPECT_EQ(position(b), (Vec{3, -5, 7}));  // the file itself stays
    EXPECT_TRUE(fatal_messages.empty());
}

TEST_F(ItemModelsTest, AMissingModelEndsTheGame) {
    const uint32_t a = model(1);
    // NO_HANDLE is the answer of a failed load. With a single answer planned, a second load would
    // also fail in fake_load.
    load_answers = {NO_HANDLE};
    write_u32(ITEM_RESERVE + ITEM_FLAGS, 0x13);
    run(LOAD);
    EXPECT_EQ(load_names.size(), 1u);  // the second is not tried
    EXPECT_EQ(fatal_messages, std::vector<uint32_t>{ITEM_MODEL_MISSING});
    EXPECT_EQ(read_u32(ITEM_RESERVE + ITEM_FLAGS), 0x13u);
    // The second file: the same message, the item table untouched.
    load_names.clear();
    fatal_messages.clear();
    // fake_load takes its index from the size of load_names, so the list had to be cleared for
    // this run to start at the first answer.
    load_answers = {a, NO_HANDLE};
    write_u32(ITEM_TABLE + ITEM_FLAGS, 0x13);
    run(LOAD);
    EXPECT_EQ(load_names.size(), 2u);
    EXPECT_EQ(fatal_messages, std::vector<uint32_t>{ITEM_MODEL_MISSING});
    EXPECT_EQ(read_u32(ITEM_RESERVE + ITEM_FLAGS), ITEM_NODE_HIDDEN);
    EXPECT_EQ(read_u32(ITEM_TABLE + ITEM_FLAGS), 0x13u);
}

class ItemUpdateTest : public ItemsTest {
  protected:
    void SetUp() override {
        ItemsTest::SetUp();
        euler_calls.clear();
        plant_free_items();
        write_f64(ITEM_SPIN_RATE, 37.7);
    }
    // Record i in use for the object, as a drop leaves it.
    void take(uint32_t i, uint32_t object, float lifetime, int32_t angle = 0) {
        const uint32_t r = item_record(i);
        write_u32(r + ITEM_FLAGS, ITEM_IN_USE | ITEM_TAKEN);
        // plant_free_items hid the node, and the new flags no longer say hidden, so the node is
        // shown to keep the two in step.
        call_lifted(0x457434, {.eax = read_u32(r + ITEM_NODE)});  // node_show
        write_u32(r + ITEM_OBJECT, object);
        write_f32(r + ITEM_LIFETIME, lifetime);
        write_i32(r + ITEM_ANGLE, angle);
    }
    const StandIn euler_{euler_to_matrix, fake_euler};
};

TEST_F(ItemUpdateTest, AnItemSpinsFollowsItsObjectAndCountsDown) {
    const uint32_t o = plant_object(4, 1234.9, -3.7, 1000000.3);
    frame_delta.set(0.3);
    // Record 0 stays free, so the update has to pass over it to reach this one.
    take(1, o, 10.0f, 4000);
    run(UPDATE);
    EXPECT_EQ(item_f32(1, ITEM_LIFETIME), static_cast<float>(10.0 - 0.3));
    EXPECT_EQ(item_u32(1, ITEM_ANGLE), 4011u);  // trunc(0.3 x 37.7 + 4000)
    EXPECT_EQ(item_f32(1, ITEM_X), 1234.9f);
    EXPECT_EQ(item_f32(1, ITEM_X + 4), -3.7f);
    EXPECT_EQ(item_f32(1, ITEM_X + 8), 1000000.3f);
    const uint32_t node = item_u32(1, ITEM_NODE);
    // The node's place is chopped toward zero: -3.7 gives -3, not -4.
    EXPECT_EQ(position(node), (Vec{1234, -3, 1000000}));
    // The new angle goes in as both the second and the third angle; the first is 0.
    ASSERT_EQ(euler_calls, (std::vector<Event>{{0, 4011, 4011}}));
    EXPECT_EQ(get_mat(node_of(node) + NODE_ORIENTATION)[4], 0x104);
    EXPECT_FALSE(hidden(node));
    EXPECT_EQ(item_u32(1, ITEM_FLAGS), ITEM_IN_USE | ITEM_TAKEN);
    EXPECT_TRUE(queued(EVENT_QUEUE).empty());
}

TEST_F(ItemUpdateTest, AFreeRecordIsNotTouched) {
    write_f32(item_record(0) + ITEM_LIFETIME, 0.5f);
    write_i32(item_record(0) + ITEM_ANGLE, 99);
    write_f32(item_record(0) + ITEM_X, 7.5f);
    write_u32(item_record(0) + ITEM_OBJECT, plant_object(4, 1.0, 2.0, 3.0));
    // Compares both records byte for byte. With a frame delta of 1.0, the planted lifetime of 0.5
    // would expire if the update treated the record as used.
    const std::vector<uint8_t> before(guest_ptr(ITEM_TABLE), guest_ptr(ITEM_TABLE + 2 * ITEM_SIZE));
    run(UPDATE);
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(ITEM_TABLE), guest_ptr(ITEM_TABLE + 2 * ITEM_SIZE)), before);
    EXPECT_TRUE(euler_calls.empty());
    EXPECT_TRUE(queued(EVENT_QUEUE).empty());
}

TEST_F(ItemUpdateTest, AHiddenObjectsItemStaysUntilTheObjectIsShown) {
    const uint32_t o = plant_object(5, 100.6, 200.2, -300.9);
    take(0, o, 50.0f);
    write_f32(item_record(0) + ITEM_X, 10.7f);
    write_f32(item_record(0) + ITEM_X + 4, 20.2f);
    write_f32(item_record(0) + ITEM_X + 8, -30.9f);
    // While the object is hidden, the record keeps its last place and the node is still placed
    // from it, so it ends at (10, 20, -30) and not at the object. Three updates leave the lifetime
    // of 50 well above 0.
    write_u8(o + OBJ_FLAGS_AB, OBJECT_HIDDEN);
    run(UPDATE);
    run(UPDATE);
    EXPECT_EQ(item_f32(0, ITEM_X), 10.7f);
    EXPECT_EQ(position(item_u32(0, ITEM_NODE)), (Vec{10, 20, -30}));
    write_u8(o + OBJ_FLAGS_AB, 0);
    run(UPDATE);
    EXPECT_EQ(item_f32(0, ITEM_X + 8), -300.9f);
    EXPECT_EQ(position(item_u32(0, ITEM_NODE)), (Vec{100, 200, -300}));
}

TEST_F(ItemUpdateTest, ExactlyZeroExpiresAfterThePlacing) {
    const uint32_t o = plant_object(4, 55.5, 66.6, 77.7);
    // The frame delta is 1.0 from the fixture, so a single update brings this lifetime to exactly
    // 0.
    take(0, o, 1.0f);
    run(UPDATE);
    const uint32_t node = item_u32(0, ITEM_NODE);
    EXPECT_EQ(item_f32(0, ITEM_LIFETIME), 0.0f);
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_NODE_HIDDEN);
    EXPECT_EQ(item_u32(0, ITEM_SCALE), F32_ONE);
    EXPECT_TRUE(hidden(node));
    EXPECT_EQ(position(node), (Vec{55, 66, 77}));  // placed on the update that expires it
    EXPECT_EQ(euler_calls.size(), 1u);
    EXPECT_EQ(item_u32(0, ITEM_OBJECT), o);  // object, place and angle stay
    EXPECT_EQ(item_f32(0, ITEM_X), 55.5f);
    EXPECT_EQ(queued(EVENT_QUEUE), (std::vector<Event>{{ITEM_EVENT, 0, 0}}));
    run(UPDATE);  // free now: nothing more
    EXPECT_EQ(queued(EVENT_QUEUE).size(), 1u);
}

std::vector<uint32_t> flags_at_post;
void spy_post_event() {
    // Packs the flags of both records at the moment of a post, record 0 in the high byte, then
    // passes on to sub_0043B31A so that the queue is still filled.
    flags_at_post.push_back(item_u32(0, ITEM_FLAGS) << 8 | item_u32(1, ITEM_FLAGS));
    sub_0043B31A();
}

TEST_F(ItemUpdateTest, TwoItemsExpiringTogetherPostRecordZerosEventFirst) {
    flags_at_post.clear();
    const StandIn spy(post_event, spy_post_event);
    take(0, plant_object(4, 1.0, 2.0, 3.0), 0.2f);
    // 0.7f lies slightly below the double 0.7, so subtracting a frame delta of 0.7 leaves about
    // -1.2e-8 and this item expires in the same update.
    take(1, plant_object(5, 4.0, 5.0, 6.0), 0.7f);
    write_u32(item_record(1) + ITEM_NODE, NO_HANDLE);  // a failed clone runs its lifetime too
    frame_delta.set(0.7);
    run(UPDATE);
    // At the first post record 0 is already free (0x10) and record 1 still in use (0x03); at the
    // second both are free. An item is thus freed before its event is posted, and one record is
    // finished before the next.
    EXPECT_EQ(flags_at_post, (std::vector<uint32_t>{0x1003, 0x1010}));
    EXPECT_EQ(queued(EVENT_QUEUE), (std::vector<Event>{{ITEM_EVENT, 0, 0}, {ITEM_EVENT, 0, 0}}));
    EXPECT_EQ(item_f32(0, ITEM_LIFETIME), static_cast<float>(0.2f - 0.7));
}

TEST_F(ItemUpdateTest, TheSpinWrapsIntoATurn) {
    write_f64(ITEM_SPIN_RATE, 10.0);
    // 4090 + 1.0 x 10 is 4100, which wraps at 4096 to 4.
    take(0, plant_object(4, 0.0, 0.0, 0.0), 9.0f, 4090);
    run(UPDATE);
    EXPECT_EQ(item_u32(0, ITEM_ANGLE), 4u);
    EXPECT_EQ(euler_calls.at(0), (Event{0, 4, 4}));
}

TEST_F(ItemUpdateTest, AFullOrMissingQueueStillFreesTheItem) {
    // Setting the count to the capacity makes the queue full without any real entries.
    write_u32(EVENT_QUEUE + QUEUE_COUNT, 50);
    take(0, plant_object(4, 0.0, 0.0, 0.0), 1.0f);
    run(UPDATE);
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_NODE_HIDDEN);
    EXPECT_EQ(read_u32(EVENT_QUEUE + QUEUE_COUNT), 50u);
    // Before the front end creates the queue its word is 0: no post.
    game_event_queue.set(0);
    // With the first page committed, a write through the queue address 0 would land there, and the
    // scan at the end looks for it.
    commit(0, 0x1000);
    take(1, plant_object(5, 0.0, 0.0, 0.0), -2.0f);
    run(UPDATE);
    EXPECT_EQ(item_u32(1, ITEM_FLAGS), ITEM_NODE_HIDDEN);
    for (uint32_t va = 0; va < 0x1000; va += 4) ASSERT_EQ(read_u32(va), 0u) << va;
}

class ItemDropTest : public ItemsTest {
  protected:
    void SetUp() override {
        ItemsTest::SetUp();
        plant_free_items();
    }
    void drop(uint32_t flags, uint32_t first, uint32_t second, int32_t lifetime) {
        GuestCall c = MARKED;
        // The drop takes its flags in eax, the two objects in edx and ebx and a whole number as
        // lifetime in ecx. The other registers keep their markers, which run checks afterwards.
        c.eax = flags, c.edx = first, c.ebx = second, c.ecx = static_cast<uint32_t>(lifetime);
        run(DROP, c, CHANGES_EAX | CHANGES_EBX | CHANGES_ECX | CHANGES_EDX);
    }
    static std::vector<uint32_t> holders() {
        std::vector<uint32_t> out;
        // A freed record keeps the address of its last object, so the flags decide whether it
        // counts as held; a free one is listed as 0.
        for (uint32_t i = 0; i < ITEM_TABLE_COUNT; ++i)
            out.push_back((item_u32(i, ITEM_FLAGS) & ITEM_IN_USE) != 0 ? item_u32(i, ITEM_OBJECT) : 0);
        return out;
    }
};

TEST_F(ItemDropTest, AnItemShowsAtTheObjectsPlace) {
    const uint32_t o = plant_object(4, -3.7, 2.2, 123456.7);
    write_i32(item_record(0) + ITEM_ANGLE, 321);
    drop(2, o, 0, 10);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{o, 0}));
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_IN_USE | ITEM_TAKEN);
    EXPECT_EQ(item_u32(0, ITEM_LIFETIME), 0x41200000u);  // 10.0
    EXPECT_EQ(item_u32(0, ITEM_SCALE), F32_ONE);
    EXPECT_EQ(item_f32(0, ITEM_X), -3.7f);
    EXPECT_EQ(item_f32(0, ITEM_X + 4), 2.2f);
    EXPECT_EQ(item_f32(0, ITEM_X + 8), 123456.7f);
    EXPECT_EQ(item_u32(0, ITEM_ANGLE), 321u);  // as the last use left it
    const uint32_t node = item_u32(0, ITEM_NODE);
    EXPECT_FALSE(hidden(node));
    EXPECT_EQ(position(node), (Vec{-3, 2, 123456}));
}

TEST_F(ItemDropTest, OneItemPerObjectAndAtMostTwo) {
    const uint32_t a = plant_object(4, 1.0, 1.0, 1.0), b = plant_object(5, 2.0, 2.0, 2.0),
                   c = plant_object(6, 3.0, 3.0, 3.0);
    drop(2, a, 0, 10);
    drop(2, a, 0, 99);  // not renewed
    EXPECT_EQ(holders(), (std::vector<uint32_t>{a, 0}));
    EXPECT_EQ(item_f32(0, ITEM_LIFETIME), 10.0f);
    drop(2, b, 0, 10);
    // Both records are held by now, so c gets nothing and neither holder is replaced.
    drop(2, c, 0, 10);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{a, b}));
}

TEST_F(ItemDropTest, OnlyBitOneDrops) {
    const uint32_t a = plant_object(4, 1.0, 1.0, 1.0);
    // The last value has every bit set but bit 1. Both objects are given, so a drop through either
    // of them would show.
    for (const uint32_t flags : {0u, 1u, 0xFFFFFFFDu}) drop(flags, a, a, 10);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{0, 0}));
    drop(0xFFFFFFFFu, a, 0, 10);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{a, 0}));
}

TEST_F(ItemDropTest, TheSecondObjectTakesARecordOnlyWhenOneIsLeft) {
    const uint32_t a = plant_object(4, 1.0, 1.0, 1.0), b = plant_object(5, 2.0, 2.0, 2.0),
                   c = plant_object(6, 3.0, 3.0, 3.0);
    // Both records are free here, so the first object takes record 0 and the second takes record 1
    // with the same lifetime.
    drop(2, a, b, 20);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(item_f32(1, ITEM_LIFETIME), 20.0f);
    EXPECT_EQ(item_f32(1, ITEM_X), 2.0f);
    // One record free: the second object is ignored.
    write_u32(item_record(0) + ITEM_FLAGS, ITEM_NODE_HIDDEN);
    drop(2, c, a, 5);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{c, b}));
    // An item already following the first object: the second gets nothing.
    write_u32(item_record(1) + ITEM_FLAGS, ITEM_NODE_HIDDEN);
    // Record 1 is free, yet a gets no item: c already has one, and that ends the drop before the
    // second object's turn.
    drop(2, c, a, 5);
    EXPECT_EQ(holders(), (std::vector<uint32_t>{c, 0}));
}

TEST_F(ItemDropTest, ANonPositiveLifetimeExpiresAtTheNextUpdate) {
    const StandIn euler(euler_to_matrix, fake_euler);
    const uint32_t a = plant_object(4, 1.0, 1.0, 1.0);
    drop(2, a, 0, 0);
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_IN_USE | ITEM_TAKEN);
    run(UPDATE);
    EXPECT_EQ(item_u32(0, ITEM_FLAGS), ITEM_NODE_HIDDEN);
    EXPECT_EQ(queued(EVENT_QUEUE).size(), 1u);
    // The expired item left record 0 free, so the same object can take it again. The negative
    // lifetime is stored as it is, not raised to 0.
    drop(2, a, 0, -7);
    EXPECT_EQ(item_f32(0, ITEM_LIFETIME), -7.0f);
}

}  // namespace
