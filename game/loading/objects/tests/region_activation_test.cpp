// Filling the points of type-7 region entries with pool objects.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "game/loading/objects/tests/objects_fixture.h"

namespace {

// Tests the routine that fills the points of type-7 region entries around a reference object, here
// the player, with objects from the active list. A test adds pool objects and points, runs the
// routine once or more, and reads from the records who holds which point. The fixture's own list
// is the master copy and is written to the game's list and count by sync, which must follow a
// change to it. The routine's effects stay in memory between runs, and several tests build on that
// to check occupied points and dead occupants.
constexpr uint32_t PLAYER = 0x4FBA78;

class ActivationTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        write_f64(SPENT_FRAME_FACTOR, 0.9);
        list_ = {PLAYER};
        write_u32(PLAYER + OB_FLAGS, 0x11 | OB_ANIMATED);
        // 0xFFFFFFFF in both fields marks an object that holds no region point.
        write_u32(PLAYER + OB_REGION_ENTRY, 0xFFFFFFFF);
        write_u32(PLAYER + OB_REGION_POINT, 0xFFFFFFFF);
        sync();
    }
    // A pool object at (x, 0, 0) with entry health.
    uint32_t pool(uint32_t i, double x, int32_t health = 0) {
        // Actor entries repeat after 16, so objects 3 and 19 would share one, and its health with
        // it.
        const uint32_t o = object_at(i), e = actor_entry(i % 16);
        write_u32(o + OB_FLAGS, 0x11 | OB_ANIMATED);
        write_u32(o + OB_FLAGS2, OB2_REGION_POINTS);
        write_u32(o + OB_REGION_ENTRY, 0xFFFFFFFF);
        write_u32(o + OB_REGION_POINT, 0xFFFFFFFF);
        // Size 130 is the height at which an object stands exactly on its point; a larger one is
        // put lower by the difference.
        write_u32(o + OB_SIZE, 130);
        write_u32(o + OB_ACTOR_ENTRY, e);
        write_i32(e + AE_HEALTH, health);
        // The model handle is derived from the index, so object 5 shows up in the call log as
        // 50000.
        write_u32(o + OB_MODEL, 0x10000 * i);
        write_f64(o + OB_X, x);
        list_.push_back(o);
        sync();
        return o;
    }
    // A negative count stands for the number of points given. An explicit one lets a test declare
    // 0 or 1000 while writing a single point, and slots beyond the given points are not written.
    void points(uint32_t i, const std::vector<std::array<int32_t, 3>>& p, int32_t count = -1, int32_t type = 7) {
        const uint32_t r = region_entry(i);
        write_u32(r + RG_IN_USE, 1);
        write_i32(r + RG_TYPE, type);
        write_i32(r + RG_POINT_COUNT, count < 0 ? static_cast<int32_t>(p.size()) : count);
        for (uint32_t k = 0; k < p.size(); ++k)
            for (uint32_t a = 0; a < 3; ++a) write_i32(point(i, k) + 4 * a, p[k][a]);
    }
    static uint32_t point(uint32_t i, uint32_t k) { return region_entry(i) + RG_POINTS + RG_POINT_SIZE * k; }
    // Entries left over from a longer list are not wiped; the count alone ends the list.
    void sync() {
        for (uint32_t k = 0; k < list_.size(); ++k) write_u32(ACTIVE_OBJECT_LIST + 4 * k, list_[k]);
        active_object_count.set(static_cast<uint32_t>(list_.size()));
    }
    void player_at(double x, double y, double z) {
        write_f64(PLAYER + OB_X, x);
        write_f64(PLAYER + OB_Y, y);
        write_f64(PLAYER + OB_Z, z);
    }
    void activate() { call(0x41E5AF, PLAYER); }
    static bool on(uint32_t o, uint32_t i, uint32_t k) {
        return read_u32(o + OB_REGION_ENTRY) == i && read_u32(o + OB_REGION_POINT) == k;
    }
    std::vector<uint32_t> list_;
};

// A point is filled if no axis is more than 4000 away and at least one is 2000 or more away. So
// (2000, 1999, 0) passes and (1999, 1999, 1999) does not. The last case lies over 5800 away in a
// straight line and still passes, as the ranges are boxes and not spheres.
TEST_F(ActivationTest, RangeBoxesOuterInclusiveInnerStrict) {
    struct Case {
        std::array<int32_t, 3> p;
        bool placed;
    } cases[] = {
        {{3000, 0, 0}, true},     {{4000, 100, -100}, true},  {{4001, 0, 0}, false},
        {{2000, 1999, 0}, true},  {{1999, 1999, 1999}, false}, {{-3000, 3000, 3999}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.p[0]);
        // Start again with the player alone, or object 5 would be listed once more for each case.
        list_ = {PLAYER};
        sync();
        const uint32_t o = pool(5, 50000.0);
        player_at(0, 0, 0);
        points(0, {k.p});
        activate();
        EXPECT_EQ(on(o, 0, 0), k.placed);
    }
    EXPECT_EQ(activation_outer_radius.get(), 4000);
    EXPECT_EQ(activation_inner_radius.get(), 2000);
}

TEST_F(ActivationTest, TheWideBoxesOfAFastPlayer) {
    const uint32_t o = pool(5, 90000.0);
    // 6000 is outside the normal outer box of 4000 but between the wide ones of 4000 and 8000.
    points(0, {{6000, 0, 0}});
    activate();
    EXPECT_FALSE(on(o, 0, 0));
    write_u32(PLAYER + OB_FLAGS2, OB2_WIDE);
    activate();
    EXPECT_TRUE(on(o, 0, 0));
    EXPECT_EQ(activation_outer_radius.get(), 8000);
    EXPECT_EQ(activation_inner_radius.get(), 4000);
}

TEST_F(ActivationTest, KindsTheirStepsAndListOrder) {
    // Earlier in the list: a near live one (no candidate), then a distant one,
    // then a hidden one: the distant one is taken for the first point.
    pool(3, 100.0);
    const uint32_t distant = pool(4, -60000.0, 35);
    const uint32_t hidden = pool(5, 0.0);
    write_u32(hidden + OB_FLAGS, read_u32(hidden + OB_FLAGS) | OB_HIDDEN);
    write_u32(distant + OB_SIZE, 200);
    points(0, {{3000, 500, 0}, {-3000, 0, 0}});
    activate();
    EXPECT_TRUE(on(distant, 0, 0));
    EXPECT_EQ(read_f64(distant + OB_X), 3000.0);
    EXPECT_EQ(read_f64(distant + OB_Y), 430.0);  // size 200: 70 lower
    EXPECT_EQ(read_f32(distant + OB_HEALTH), 35.0f);
    EXPECT_EQ(read_u32(distant + OB_THREAT), 0u);  // it does not react
    EXPECT_TRUE(on(hidden, 0, 1));
    EXPECT_EQ(read_f64(hidden + OB_X), -3000.0);
    EXPECT_EQ(read_f32(hidden + OB_HEALTH), 100.0f);
    EXPECT_FALSE(read_u32(hidden + OB_FLAGS) & OB_HIDDEN);
    // The object that was hidden gets the player as its threat, while the distant one above keeps
    // none.
    EXPECT_EQ(read_u32(hidden + OB_THREAT), PLAYER);
    char show[32];
    std::snprintf(show, sizeof show, "show %X", 0x50000);
    // Only the hidden object's model needs showing, and the rebuild comes once, after both
    // placements.
    EXPECT_EQ(calls.events, (std::vector<std::string>{show, "rebuild"}));
    // Occupied points take no one else.
    calls.events.clear();
    // Far enough away to be a candidate, so only the lack of a free point keeps it out.
    const uint32_t other = pool(6, 90000.0);
    activate();
    EXPECT_EQ(read_u32(other + OB_REGION_ENTRY), 0xFFFFFFFFu);
}

TEST_F(ActivationTest, SpentObjectsAreRevivedAndDeadOccupantsSwitchTheirPointOff) {
    const uint32_t dead = pool(4, 100.0);
    write_u32(dead + OB_FLAGS, read_u32(dead + OB_FLAGS) | OB_ANIMATION_LOCKED);
    write_u32(dead + OB_FLAGS2, read_u32(dead + OB_FLAGS2) | OB2_REACTS);
    write_i32(dead + OB_ACTION, ACTION_DEAD);
    write_i32(dead + OB_FRAME_COUNT, 10);
    // The test is strict: 10 x 0.9 is 9, and a frame of exactly 9 is not yet spent.
    write_f32(dead + OB_FRAME, 9.0f);  // not past 10 x 0.9
    points(0, {{3000, 0, 0}});
    activate();
    EXPECT_FALSE(on(dead, 0, 0));  // near and not spent: no candidate
    write_f32(dead + OB_FRAME, 9.0001f);
    activate();
    EXPECT_TRUE(on(dead, 0, 0));
    EXPECT_EQ(read_i32(dead + OB_ACTION), 0);
    EXPECT_TRUE(read_u32(dead + OB_FLAGS) & OB_CLIP_ENDED);
    EXPECT_FALSE(read_u32(dead + OB_FLAGS) & OB_ANIMATION_LOCKED);
    EXPECT_EQ(read_u32(dead + OB_THREAT), PLAYER);
    char update[40];
    std::snprintf(update, sizeof update, "update_animation %X", dead);
    EXPECT_TRUE(logged(update));
    // Its occupant dies: the point is switched off and stays so.
    write_i32(dead + OB_ACTION, ACTION_DEAD);
    // Back at frame 0 it is dead but not spent, so it is not revived on this run and the step for
    // dead occupants shows alone.
    write_f32(dead + OB_FRAME, 0.0f);
    activate();
    for (uint32_t a = 0; a < 3; ++a) EXPECT_EQ(read_i32(point(0, 0) + 4 * a), RG_POINT_OFF);
    // The object keeps its link to the point although the point is now off.
    EXPECT_TRUE(on(dead, 0, 0));
}

TEST_F(ActivationTest, EntriesThatAreNotPoolPointsAreLeftAlone) {
    const uint32_t o = pool(4, 90000.0);
    const uint32_t dead = pool(5, 0.0);
    write_i32(dead + OB_ACTION, ACTION_DEAD);
    write_u32(dead + OB_REGION_ENTRY, 1);
    write_u32(dead + OB_REGION_POINT, 0);
    points(1, {{3000, 0, 0}}, -1, 4);
    // The coordinates are in range and a distant object is waiting, so only the count of 0 keeps
    // this entry empty.
    points(2, {{3000, 0, 0}}, 0);
    activate();
    EXPECT_EQ(read_i32(point(1, 0)), 3000);  // a dead occupant of a type-4 entry changes nothing
    EXPECT_FALSE(on(o, 2, 0));
    // The reference object is never taken, and a count past 16 is 16.
    write_u32(PLAYER + OB_FLAGS2, OB2_REGION_POINTS);
    points(3, {{3000, 0, 0}}, 1000);
    activate();
    EXPECT_TRUE(on(o, 3, 0));
    EXPECT_FALSE(on(PLAYER, 3, 0));
}

}  // namespace
