// The nearest-object lists: three-dimensional distances, the five nearest
// in order, the owner and unlisted objects left out, and the sort's compare.
#include "game/world/effects/tests/effects_fixture.h"

namespace {

// Checks two routines that collect an object's nearest neighbours, one for the other side and one
// for its own, and the compare used for sorting. Tests plant objects, write their addresses into
// the active list and run a routine on a fixed subject. They then read the count and list in the
// subject's record and the distance stored in each neighbour. That distance belongs to the
// neighbour, so a later run that accepts the same object writes it again.
constexpr uint32_t OTHER = 0x4432BF, SAME = 0x44346C, COMPARE = 0x443279;
constexpr uint32_t SUBJECT = 0x630DB8;
constexpr uint32_t object_va(uint32_t i) { return 0x4FB7A8 + i * 0x2D0; }

class NearestTest : public EffectTest {
  protected:
    void SetUp() override {
        EffectTest::SetUp();
        // Clearing the record also leaves the subject without an owner and at the origin, so a
        // neighbour's distance is simply the length of its position.
        std::memset(guest_ptr(SUBJECT), 0, GAME_OBJECT_SIZE);
        write_u32(SUBJECT + OBJ_FLAGS_A8, EFFECT_UPDATE_KIND | EFFECT_IN_USE);  // side bit clear
        active_object_count.set(0);
    }
    static void list(std::initializer_list<uint32_t> objects) {
        uint32_t n = 0;
        for (uint32_t o : objects) write_u32(ACTIVE_OBJECT_LIST + 4 * n++, o);
        active_object_count.set(n);
    }
    // Gives the registers distinct values, so the checks catch one that is lost or swapped, and
    // also confirms that the stack is balanced.
    uint32_t gather(uint32_t va) {
        const GuestCall c{.eax = SUBJECT, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    static float distance(uint32_t o) { return read_f32(o + OBJ_NEIGHBOUR_DISTANCE); }
};

TEST_F(NearestTest, DistanceIsThreeDimensional) {
    plant_object(object_va(3), 3.0, 4.0, 12.0, true);
    list({object_va(3)});
    EXPECT_EQ(gather(OTHER), 1u);
    EXPECT_EQ(read_u32(SUBJECT + OBJ_OTHER_SIDE_COUNT), 1u);
    EXPECT_EQ(read_u32(SUBJECT + OBJ_OTHER_SIDE_LIST), object_va(3));
    // The square root of 9 + 16 + 144 = 169; leaving out z would give 5.
    EXPECT_EQ(distance(object_va(3)), 13.0f);
}

TEST_F(NearestTest, FiveNearestOfSevenInOrder) {
    const double xs[] = {40, 10, 70, 30, 60, 20, 50};
    for (uint32_t i = 0; i < 7; ++i) plant_object(object_va(i), xs[i], 0.0, 0.0, true);
    list({object_va(0), object_va(1), object_va(2), object_va(3), object_va(4), object_va(5), object_va(6)});
    EXPECT_EQ(gather(OTHER), 5u);
    // Distances 10, 20, 30, 40 and 50; objects 4 and 2, at 60 and 70, fall outside the five.
    const uint32_t want[] = {object_va(1), object_va(5), object_va(3), object_va(0), object_va(6)};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(SUBJECT + OBJ_OTHER_SIDE_LIST + 4 * i), want[i]) << i;
    // The two objects left out of the list still receive their distance, so it is stored before
    // the cut to five.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(distance(object_va(i)), static_cast<float>(xs[i]));
}

TEST_F(NearestTest, SidesOwnerAndUnlistedObjects) {
    plant_object(object_va(0), 1.0, 0.0, 0.0, false);  // same side
    plant_object(object_va(1), 2.0, 0.0, 0.0, false);  // same side, the owner
    plant_object(object_va(2), 3.0, 0.0, 0.0, true);   // other side
    plant_object(object_va(3), 4.0, 0.0, 0.0, false);  // unlisted
    write_u32(object_va(3) + OBJ_FLAGS_AC, OBJ_UNLISTED);
    plant_object(object_va(4), 5.0, 0.0, 0.0, false);  // skipped by the loops
    write_u32(object_va(4) + OBJ_FLAGS_A8, read_u32(object_va(4) + OBJ_FLAGS_A8) | OBJ_SKIPPED);
    plant_object(object_va(5), 6.0, 0.0, 0.0, false);  // does not move by its mode
    write_u32(object_va(5) + OBJ_FLAGS_A8, EFFECT_IN_USE);
    // No real distance is negative, so -1 marks an object that was rejected before its distance
    // was stored.
    for (uint32_t i = 0; i < 6; ++i) write_f32(object_va(i) + OBJ_NEIGHBOUR_DISTANCE, -1.0f);
    write_u32(SUBJECT + EFFECT_OWNER, object_va(1));
    write_u32(SUBJECT + OBJ_SAME_SIDE_LIST + 4, 0xABCD);  // stays: the count bounds it
    list({object_va(0), object_va(1), object_va(2), object_va(3), object_va(4), object_va(5)});
    EXPECT_EQ(gather(SAME), 1u);
    EXPECT_EQ(read_u32(SUBJECT + OBJ_SAME_SIDE_LIST), object_va(0));
    EXPECT_EQ(read_u32(SUBJECT + OBJ_SAME_SIDE_LIST + 4), 0xABCDu);
    EXPECT_EQ(read_u32(SUBJECT + OBJ_SAME_SIDE_COUNT), 1u);
    // The other-side run skips the same-side objects and finds just object 2.
    EXPECT_EQ(gather(OTHER), 1u);
    EXPECT_EQ(read_u32(SUBJECT + OBJ_OTHER_SIDE_LIST), object_va(2));
    for (uint32_t i : {1u, 3u, 4u, 5u}) EXPECT_EQ(distance(object_va(i)), -1.0f) << i;
    write_u32(SUBJECT + EFFECT_OWNER, 0);
    // With no owner set, object 1 is an ordinary same-side neighbour and joins object 0.
    EXPECT_EQ(gather(SAME), 2u);  // nothing excluded
}

TEST_F(NearestTest, ADamagedCountStopsAtTheArraysEnd) {
    // 40 entries: the eight past the list are the first bytes of object 0,
    // planted here to point at an accepted object too.
    plant_object(object_va(6), 8.0, 0.0, 0.0, true);
    for (uint32_t i = 0; i < 40; ++i) write_u32(ACTIVE_OBJECT_LIST + 4 * i, object_va(6));
    active_object_count.set(40);
    // Duplicates are not merged: one object repeated in the active list fills all five places.
    EXPECT_EQ(gather(OTHER), 5u);
    EXPECT_EQ(read_u32(SUBJECT + OBJ_OTHER_SIDE_LIST + 16), object_va(6));
}

TEST_F(NearestTest, CompareTruncatesTheDifference) {
    scratch();
    // The difference is cut toward zero: 10.2 - 10.9 = -0.7 becomes 0. Distances less than one
    // unit apart therefore compare as equal, and the sort gives them no defined order.
    const std::pair<float, float> cases[] = {{10.0f, 11.0f}, {11.0f, 10.0f}, {10.2f, 10.9f}};
    const int32_t want[] = {-1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        write_f32(object_va(0) + OBJ_NEIGHBOUR_DISTANCE, cases[i].first);
        write_f32(object_va(1) + OBJ_NEIGHBOUR_DISTANCE, cases[i].second);
        // The compare receives pointers to list entries, not objects, so the two object addresses
        // are first stored in scratch memory.
        write_u32(TEST_SCRATCH, object_va(0));
        write_u32(TEST_SCRATCH + 4, object_va(1));
        const GuestCall c{.eax = TEST_SCRATCH, .edx = TEST_SCRATCH + 4, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(COMPARE, c);
        // Unlike the collecting routines, the compare may also change edx.
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(static_cast<int32_t>(r.eax), want[i]) << i;
    }
}

}  // namespace
