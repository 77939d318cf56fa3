// The start position, the actor entry's position and the random region
// points.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/engine3d/engine3d.h"
#include "game/loading/objects/tests/objects_fixture.h"

namespace {

// Checks three game routines, called by address with their arguments in registers: one puts an
// object at the project's start, one at its actor entry or a drawn region point, and one starts a
// clip on it. Set-up ties object 6 to actor entry 4 and gives it a model, so that a test needs to
// change only what it is about. Results are read back from the object's record, while calls into
// other groups are compared as text, in order, through the shared call log. The log grows over
// repeated placements, so a test that counts or compares later events clears it first.
class PlacementTest : public ObjectTest {
  protected:
    void SetUp() override {
        ObjectTest::SetUp();
        write_f64(PLACED_VALUE_SCALE, 0.7);
        editor_active.set(0);
        object_ = object_at(6);
        entry_ = actor_entry(4);
        write_u32(object_ + OB_ACTOR_ENTRY, entry_);
        write_u32(object_ + OB_MODEL, 0x60000);
        // Health 12.5 and value 77 are marks that no placement here produces, so finding them
        // afterwards proves the fields were not written.
        write_f32(object_ + OB_HEALTH, 12.5f);
        write_u32(object_ + OB_ENTRY_VALUE, 77);
        write_i32(entry_ + AE_X, -7001);
        write_i32(entry_ + AE_Y, 250);
        write_i32(entry_ + AE_Z, 90001);
        write_u32(entry_ + AE_HEADING, 1500);
    }
    void place(uint32_t object) { call(0x41EC38, object); }
    // Fills all the point slots whatever the count says, with point k at (base + 10k, base + 10k +
    // 1, base + 10k + 2). A coordinate therefore names the point taken, even when the count is 0
    // or too large.
    void region(uint32_t i, int32_t type, int32_t count, int32_t base) {
        const uint32_t r = region_entry(i);
        write_u32(r + RG_IN_USE, 1);
        write_i32(r + RG_TYPE, type);
        write_i32(r + RG_POINT_COUNT, count);
        for (uint32_t k = 0; k < RG_MAX_POINTS; ++k)
            for (uint32_t a = 0; a < 3; ++a) write_i32(r + RG_POINTS + RG_POINT_SIZE * k + 4 * a, base + 10 * k + a);
    }
    uint32_t object_ = 0, entry_ = 0;
};

TEST_F(PlacementTest, AtTheStart) {
    write_i32(PROJECT + PJ_START_X, -70001);
    write_i32(PROJECT + PJ_START_Y, 3);
    // A float would round 123456789 to 123456792, so the exact result below shows the coordinate
    // is kept as a double.
    write_i32(PROJECT + PJ_START_Z, 123456789);
    write_u32(PROJECT + PJ_START_HEADING, 4000);
    write_f64(object_ + OB_PREVIOUS_X, 5.5);
    call(0x41D581, object_);
    EXPECT_EQ(read_f64(object_ + OB_X), -70001.0);
    EXPECT_EQ(read_f64(object_ + OB_Z), 123456789.0);
    EXPECT_EQ(read_u32(object_ + OB_HEADING), 4000u);
    // The previous position is not touched here, unlike in a placement at the actor entry.
    EXPECT_EQ(read_f64(object_ + OB_PREVIOUS_X), 5.5);
    EXPECT_EQ(calls.events, (std::vector<std::string>{"position 60000 -70001 3 123456789"}));
}

TEST_F(PlacementTest, BackAtTheEntryWithItsGaugeAndValue) {
    place(object_);
    EXPECT_EQ(read_f64(object_ + OB_X), -7001.0);
    // Sixteen bytes past the previous x, two doubles on, lies the previous z.
    EXPECT_EQ(read_f64(object_ + OB_PREVIOUS_X + 16), 90001.0);
    EXPECT_EQ(read_u32(object_ + OB_HEADING), 1500u);
    // The entry's health and value were not filled in, and the object gets 100 and 1000 instead of
    // its marks.
    EXPECT_EQ(read_f32(object_ + OB_HEALTH), 100.0f);
    EXPECT_EQ(read_u32(object_ + OB_ENTRY_VALUE), 1000u);
    EXPECT_EQ(calls.events, (std::vector<std::string>{"euler 0 5DC 0", "orientation 60000 A0",
                                                      "position 60000 -7001 250 90001"}));
    write_i32(entry_ + AE_HEALTH, 250);
    // -333 x 0.7 is -233.1; rounding down would give -234.
    write_i32(entry_ + AE_VALUE, -333);
    place(object_);
    EXPECT_EQ(read_f32(object_ + OB_HEALTH), 250.0f);
    EXPECT_EQ(read_i32(object_ + OB_ENTRY_VALUE), -233);  // -233.1 toward zero
}

TEST_F(PlacementTest, HiddenAnchoredOrEditingKeepTheGaugeAndValue) {
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Both flag words and the editor switch are rewritten on each pass, so just one of the
        // three conditions holds at a time.
        write_u32(object_ + OB_FLAGS, k == 0 ? OB_IN_USE | OB_HIDDEN : OB_IN_USE);
        write_u32(object_ + OB_FLAGS2, k == 1 ? OB2_ANCHORED : 0);
        editor_active.set(k == 2 ? 1 : 0);
        calls.events.clear();
        place(object_);
        EXPECT_EQ(read_f32(object_ + OB_HEALTH), 12.5f);
        EXPECT_EQ(read_u32(object_ + OB_ENTRY_VALUE), 77u);
        EXPECT_EQ(read_f64(object_ + OB_Y), 250.0);
        // The object is still moved and turned: the same three calls are made, only health and
        // value are spared.
        EXPECT_EQ(calls.events.size(), 3u);
    }
}

TEST_F(PlacementTest, ObjectTwoGoesToTheOriginOnly) {
    const uint32_t o2 = object_at(2);
    write_f64(o2 + OB_X, 5.0);
    place(o2);  // no entry: untouched
    EXPECT_EQ(read_f64(o2 + OB_X), 5.0);
    write_u32(o2 + OB_ACTOR_ENTRY, actor_entry(0));
    write_u32(o2 + OB_HEADING, 321);
    write_f32(o2 + OB_HEALTH, 3.0f);
    place(o2);
    EXPECT_EQ(read_f64(o2 + OB_X), 0.0);
    EXPECT_EQ(read_u32(o2 + OB_HEADING), 321u);
    EXPECT_EQ(read_f32(o2 + OB_HEALTH), 3.0f);
    // Not even the model is moved, as no call leaves the routine.
    EXPECT_TRUE(calls.events.empty());
}

TEST_F(PlacementTest, AHeadingPastATurnIsMaskedForTheMatrixOnly) {
    write_u32(entry_ + AE_HEADING, 5000);
    place(object_);
    EXPECT_EQ(read_u32(object_ + OB_HEADING), 5000u);
    EXPECT_EQ(calls.events[0], "euler 0 388 0");  // 5000 & 0xFFF = 904
}

TEST_F(PlacementTest, RandomPointsOfTypeFourEntries) {
    write_u32(object_ + OB_FLAGS2, OB2_REGION_POINTS);
    region(2, 5, 5, 1000);  // another type: no draw
    region(3, 4, 5, 3000);
    // The index is draw x 5 / 32767, cut to a whole number: 6553 gives 0, 6554 gives 1 and 32766
    // gives 4. The top draw, 32767, would give 5, one past the end, and goes to the first point.
    const std::pair<uint32_t, uint32_t> draws[] = {{0, 0}, {32766, 4}, {32767, 0}, {6553, 0}, {6554, 1}};
    for (const auto& [r, k] : draws) {
        SCOPED_TRACE(r);
        calls.rand_values = {r};
        place(object_);
        EXPECT_EQ(read_f64(object_ + OB_X), 3000.0 + 10 * k);
        EXPECT_EQ(read_f64(object_ + OB_PREVIOUS_X), 3000.0 + 10 * k);
        EXPECT_EQ(calls.events.back(), "position 60000 " + std::to_string(3000 + 10 * k) + " " +
                                           std::to_string(3001 + 10 * k) + " " + std::to_string(3002 + 10 * k));
        calls.events.clear();
    }
    // Two entries: two draws, the later one stands.
    region(7, 4, 3, 7000);
    // Entry 3 draws first and gets its point 4 (x 3040), which entry 7's draw then replaces.
    calls.rand_values = {32766, 16000};
    place(object_);
    EXPECT_EQ(std::count(calls.events.begin(), calls.events.end(), "rand"), 2);
    EXPECT_EQ(read_f64(object_ + OB_X), 7010.0);  // 16000 x 3 / 32767 = 1
    // A count of 0 takes the first point; a count past 16 is taken as 16.
    region(7, 4, 0, 8000);
    calls.rand_values = {0, 20000};
    place(object_);
    EXPECT_EQ(read_f64(object_ + OB_X), 8000.0);
    region(7, 4, 1000, 9000);
    calls.rand_values = {0, 32766};
    place(object_);
    // 32766 x 16 / 32767 cuts to 15, so x is 9000 + 150.
    EXPECT_EQ(read_f64(object_ + OB_X), 9150.0);
    // While editing no point is drawn.
    editor_active.set(1);
    calls.events.clear();
    place(object_);
    // The actor entry's own x stands when no region point replaces it.
    EXPECT_EQ(read_f64(object_ + OB_X), -7001.0);
    EXPECT_FALSE(logged("rand"));
}

TEST_F(PlacementTest, StartClip) {
    calls.events.clear();
    write_u32(object_ + OB_FRAME_RATE, 0);
    write_f32(object_ + OB_FRAME, 9.5f);
    // anim_first_value reads the record's first word through its handle.
    const StandIn s(anim_first_value, [] {
        guest().eax = 41;
        stand_in_return();
    });
    call(0x41E484, 0x70003, object_);
    EXPECT_EQ(read_u32(object_ + OB_CLIP), 0x70003u);
    EXPECT_EQ(read_f32(object_ + OB_FRAME), 0.0f);
    // One more than the 41 answered above: the value read is taken as the last frame's number,
    // counted from 0.
    EXPECT_EQ(read_u32(object_ + OB_FRAME_COUNT), 42u);
    EXPECT_EQ(read_f32(object_ + OB_FRAME_RATE), 1.5f);
}

}  // namespace
