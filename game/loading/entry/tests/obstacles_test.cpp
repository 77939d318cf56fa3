// The obstacle records of the region entries at location entry and of a
// rule that adds its entry.
#include <gtest/gtest.h>

#include <cmath>

#include "game/app/app_globals.h"
#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/entry/entry.h"
#include "game/world/world.h"

namespace {

// Checks the table of obstacle records that two lifted routines fill from region entries laid out
// in scratch memory. Each test writes entries, runs the full build at 0x41EE09, and reads back the
// count, the vectors, the boxes and the index stored in the entry. The build starts the table
// afresh with two fixed records, so entry records begin at index 2; the routine at 0x41F226
// instead appends one entry's records to what is there. The fixture must publish the project
// address and the margins before either runs.
constexpr uint32_t PROJECT = TEST_SCRATCH + 0x40000;
constexpr double REGION_LOWER = -12.3, REGION_UPPER = 45.6, RULE_LOWER = -0.7, RULE_UPPER = 3.1;

uint32_t region(uint32_t e) { return PROJECT + PROJECT_REGIONS + PROJECT_REGION_SIZE * e; }
uint32_t record(uint32_t i) { return obstacle_record(i); }
double vec(uint32_t i, uint32_t c) { return read_f64(record(i) + OBSTACLE_VECTOR + 8 * c); }
double box_min(uint32_t i, uint32_t c) { return read_f64(record(i) + OBSTACLE_BOX_MIN + 8 * c); }
double box_max(uint32_t i, uint32_t c) { return read_f64(record(i) + OBSTACLE_BOX_MAX + 8 * c); }

class Obstacles : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        current_project.set(PROJECT);
        // The region and rule margins differ, so a box shows which pair was used.
        write_f64(REGION_MARGIN_LOWER, REGION_LOWER);
        write_f64(REGION_MARGIN_UPPER, REGION_UPPER);
        write_f64(RULE_MARGIN_LOWER, RULE_LOWER);
        write_f64(RULE_MARGIN_UPPER, RULE_UPPER);
        // A stale count: the build has to reset it, not add to it.
        obstacle_count.set(99);
        // 77 marks an index that nobody has written, which is distinct from a real index and from
        // the -1 of a refused record.
        for (uint32_t e = 0; e < 12; ++e) write_i32(region(e) + REGION_OBSTACLE_INDEX, 77);
    }
    using Vec3i = std::array<int32_t, 3>;
    // An entry with points (x0 + 3 m, y0, z0 + 4 m).
    static void entry(uint32_t e, int32_t last, int32_t strength, uint32_t type = 1, bool in_use = true,
                      Vec3i origin = {10, -20, 30}) {
        // The bytes above the lowest are set in both cases, so a routine that tested more than the
        // low byte would take an unused entry as used.
        write_u32(region(e) + REGION_IN_USE, in_use ? 0xFF01 : 0xFF00);
        write_u32(region(e) + REGION_TYPE, type);
        write_i32(region(e) + REGION_LAST_POINT, last);
        write_i32(region(e) + REGION_PARAM, strength);
        // All 16 points are filled whatever the last index says. Neighbours differ by (3, 0, 4),
        // so a segment has length 5.
        for (int32_t m = 0; m < 16; ++m) {
            const uint32_t p = region(e) + REGION_POINTS + REGION_POINT_SIZE * static_cast<uint32_t>(m);
            write_i32(p, origin[0] + 3 * m);
            write_i32(p + 4, origin[1]);
            write_i32(p + 8, origin[2] + 4 * m);
        }
    }
    void run(uint32_t va, uint32_t eax = 0) {
        // Distinct values make a lost or swapped register visible. Only eax may change, and the
        // stack pointer must come back level.
        const GuestCall in{.eax = eax, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall out = call_lifted(va, in);
        expect_registers_kept(in, out, CHANGES_EAX);
        EXPECT_EQ(out.esp, out.call_esp);
    }
    void build() { run(0x41EE09); }
};

TEST_F(Obstacles, TwoFieldRecordsFromTheProjectOrTheDefaults) {
    struct Case {
        int32_t x, y, z;
        double vx, vy, vz;
    };
    // The default (0, 9.81, 0) appears only when all three fields are zero; a single zero is kept
    // as it is. Otherwise y changes sign: 5 becomes -5.0 and -7 becomes 7.0.
    for (const Case c : {Case{0, 0, 0, 0.0, 9.81, 0.0}, Case{-3, 5, 0, -3.0, -5.0, 0.0}, Case{0, -7, 11, 0.0, 7.0, 11.0}}) {
        write_i32(PROJECT + 0x100, c.x);
        write_i32(PROJECT + 0x104, c.y);
        write_i32(PROJECT + 0x108, c.z);
        build();
        EXPECT_EQ(obstacle_count.get(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(read_u8(record(i) + OBSTACLE_KIND), i == 0 ? 0u : 3u);
            EXPECT_EQ(read_u8(record(i) + OBSTACLE_IN_USE), 1u);
            EXPECT_EQ(vec(i, 0), c.vx);
            EXPECT_EQ(vec(i, 1), c.vy);
            EXPECT_EQ(vec(i, 2), c.vz);
        }
    }
}

TEST_F(Obstacles, ASegmentGivesABoxAroundItsFirstPoint) {
    entry(0, 2, 10);
    build();
    ASSERT_EQ(obstacle_count.get(), 3u);
    EXPECT_EQ(read_i32(region(0) + REGION_OBSTACLE_INDEX), 2);
    EXPECT_EQ(read_u8(record(2) + OBSTACLE_KIND), 1u);
    // d = (3, 0, 4), length 5, r the float nearest 0.2.
    const double r = 0.20000000298023224;
    const double v[3] = {6.000000089406967, 0.0, 8.00000011920929};
    const double p[3] = {10.0, -20.0, 30.0};
    // The reciprocal length is rounded to float before it scales the segment, which is why x is 3
    // * r * 10 = 6.000000089 and not 6.
    EXPECT_EQ(static_cast<double>(static_cast<float>(1.0 / 5.0)), r);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(vec(2, c), v[c]) << c;
        // The comparison is exact, so the order of the additions matters. For x this is about 10 -
        // 6 - 12.3 = -8.3, and the upper side is about 6 + 10 + 45.6 = 61.6.
        EXPECT_EQ(box_min(2, c), (p[c] - v[c]) + REGION_LOWER) << c;
        EXPECT_EQ(box_max(2, c), (v[c] + p[c]) + REGION_UPPER) << c;
    }
    // Strength 0: no vector, the point and the margins; a negative strength
    // turns the vector round and keeps the box.
    for (const int32_t s : {0, -10}) {
        entry(0, 2, s);
        build();
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(vec(2, c), s == 0 ? 0.0 : -v[c]) << s;
            EXPECT_EQ(box_min(2, c), (p[c] - (s == 0 ? 0.0 : v[c])) + REGION_LOWER) << s;
            EXPECT_EQ(box_max(2, c), ((s == 0 ? 0.0 : v[c]) + p[c]) + REGION_UPPER) << s;
        }
    }
}

TEST_F(Obstacles, SegmentsRunBelowTheLastIndex) {
    struct Case {
        int32_t last;
        uint32_t records;
    };
    // A last index L gives L - 1 records, none below 2 and at most 15, as 16 points have 15
    // segments between them: 3 gives 2, while 16 and 40 both give 15.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 0}, Case{3, 2}, Case{16, 15}, Case{40, 15}}) {
        write_i32(region(3) + REGION_OBSTACLE_INDEX, 77);
        entry(3, c.last, 7);
        build();
        EXPECT_EQ(obstacle_count.get(), 2 + c.records) << c.last;
        // The entry holds the index of its last record: two records take 2 and 3, so it holds 3.
        // With no records the field is not written.
        EXPECT_EQ(read_i32(region(3) + REGION_OBSTACLE_INDEX), c.records ? static_cast<int32_t>(1 + c.records) : 77)
            << c.last;
        // Record for segment j starts at point j.
        const double vx = (0.20000000298023224 * 3.0) * 7.0;
        for (uint32_t j = 0; j < c.records; ++j) {
            EXPECT_EQ(vec(2 + j, 0), vx) << j;
            EXPECT_EQ(box_min(2 + j, 0), ((10.0 + 3 * j) - vx) + REGION_LOWER) << j;
        }
    }
    // Not in use, another type, or claimed by an active rule's add: none.
    const auto none = [&](const char* why) {
        // Earlier builds left a real index here, so the marker must be put back to prove that the
        // field stays untouched.
        write_i32(region(3) + REGION_OBSTACLE_INDEX, 77);
        build();
        EXPECT_EQ(obstacle_count.get(), 2u) << why;
        EXPECT_EQ(read_i32(region(3) + REGION_OBSTACLE_INDEX), 77) << why;
    };
    entry(3, 3, 7, 1, false);
    none("not in use");
    entry(3, 3, 7, 2);
    none("type 2");
    entry(3, 3, 7);
    const uint32_t rule = RULE_TABLE + RULE_SIZE * 5;
    // The rule needs all three writes to claim entry 3: the entry number, the action and the
    // active flag.
    write_i32(rule + RULE_REGION_B, 3);
    write_u8(rule + RULE_ACTIONS, 1);
    write_u8(rule + RULE_FLAGS, 1);
    none("claimed by a rule");
    write_u8(rule + RULE_FLAGS, 0);  // a spent rule claims nothing
    build();
    // The same entry now yields its two records after the fixed two, so the rule alone had held
    // them back.
    EXPECT_EQ(obstacle_count.get(), 4u);
}

TEST_F(Obstacles, AFullTableRefusesTheRestAndTheEntriesHoldMinusOne) {
    // Twelve entries ask for 12 * 14 = 168 records, but only 126 places remain after the fixed
    // two.
    for (uint32_t e = 0; e < 12; ++e) entry(e, 15, 5);
    build();
    EXPECT_EQ(obstacle_count.get(), 128u);
    // 14 records an entry: entries 0 to 8 fill indexes 2 to 127.
    for (uint32_t e = 0; e < 9; ++e) EXPECT_EQ(read_i32(region(e) + REGION_OBSTACLE_INDEX), static_cast<int32_t>(15 + 14 * e));
    // Refused entries are overwritten with -1, unlike skipped ones, which keep their old index.
    for (uint32_t e = 9; e < 12; ++e) EXPECT_EQ(read_i32(region(e) + REGION_OBSTACLE_INDEX), -1) << e;
}

TEST_F(Obstacles, EqualPointsGiveANanRecordThatStillTakesAnIndex) {
    entry(0, 2, 10);
    // Offsets 12 and 20 are x and z of the second point; y is already equal. The segment then has
    // length zero, and zero times an infinite reciprocal is NaN.
    write_i32(region(0) + REGION_POINTS + 12, 10);
    write_i32(region(0) + REGION_POINTS + 20, 30);
    build();
    EXPECT_EQ(obstacle_count.get(), 3u);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::isnan(vec(2, c))) << c;
        EXPECT_TRUE(std::isnan(box_min(2, c))) << c;
    }
}

TEST_F(Obstacles, ARuleAppendsItsEntrysRecordsAndNamesTheLast) {
    entry(1, 3, 10);
    build();
    EXPECT_EQ(read_i32(region(1) + REGION_OBSTACLE_INDEX), 3);
    // The entry's address goes in eax. Its two segments are added again as records 4 and 5, and
    // its index moves from 3 to 5.
    run(0x41F226, region(1));
    EXPECT_EQ(obstacle_count.get(), 6u);
    EXPECT_EQ(read_i32(region(1) + REGION_OBSTACLE_INDEX), 5);
    const double v0 = 6.000000089406967;
    EXPECT_EQ(vec(4, 0), v0);
    EXPECT_EQ(box_min(4, 0), (10.0 - v0) + RULE_LOWER);
    EXPECT_EQ(box_max(4, 0), (v0 + 10.0) + RULE_UPPER);
    // The second segment starts at x = 13, and the box takes the rule's margins, not the region's.
    EXPECT_EQ(box_min(5, 0), (13.0 - v0) + RULE_LOWER);
    // An entry that is not in use or of another type adds nothing and keeps
    // its index.
    for (const bool in_use : {false, true}) {
        // One condition fails at a time: first an unused entry of type 1, then a used entry of
        // type 2.
        entry(2, 3, 10, in_use ? 2 : 1, in_use);
        write_i32(region(2) + REGION_OBSTACLE_INDEX, 77);
        run(0x41F226, region(2));
        EXPECT_EQ(obstacle_count.get(), 6u);
        EXPECT_EQ(read_i32(region(2) + REGION_OBSTACLE_INDEX), 77);
    }
}

}  // namespace
