// The region entries: the in-use bit, the exclusive truncated box, the
// no-box sum, camera zones' nearest point and shared block, health zones'
// step, hit and cap.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

inline constexpr uint32_t OBJECT = 0x4FBA78, PROJECT = 0x65FB04;
inline uint32_t entry(uint32_t i) { return PROJECT + PROJECT_REGIONS + PROJECT_REGION_SIZE * i; }

// One intercepted call. The three spies share this layout and leave at 0 or empty what they do not
// capture; return_va tells which call site made the call.
struct Seen {
    uint32_t eax, edx, ebx, return_va, arg;
    std::vector<uint32_t> block;
};
// These outlive each fixture, so SetUp has to empty them or one test's calls would count in the
// next.
std::vector<Seen> posts, hits, commands;

// Records the call, then runs the real routine with the registers and stack as they came in. That
// routine therefore still picks a point and reaches spy_command, and returns to the original
// caller by itself.
void spy_post() {
    GuestContext& g = guest();
    posts.push_back({g.eax, g.edx, g.ebx, read_u32(g.esp), 0, {}});
    sub_004205E1();
}
// Copies the five words of the block at the time of the call, because the next camera zone in the
// same run overwrites them.
void spy_command() {
    GuestContext& g = guest();
    std::vector<uint32_t> block;
    for (uint32_t i = 0; i < 5; ++i) block.push_back(read_u32(REGION_CAMERA_BLOCK + 4 * i));
    commands.push_back({g.eax & 0xFF, g.edx, g.ebx, read_u32(g.esp), 0, block});
    stand_in_return();
}
// The amount is a single stack argument, popped on return. Health is left alone, so a hit shows
// only in the list.
void spy_damage() {
    GuestContext& g = guest();
    hits.push_back({g.eax, 0, 0, read_u32(g.esp), read_u32(g.esp + 4), {}});
    stand_in_return(4);
}

class RegionEntries : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        posts.clear(), hits.clear(), commands.clear();
        current_project.set(PROJECT);
        // In each pair the first number divides the speed for the test against 1.0 and the second
        // divides it for the step itself. All four differ, so using the wrong one changes a
        // result.
        write_f64(0x4C4774, 7.3), write_f64(0x4C477C, 9.1);  // without a box
        write_f64(0x4C4784, 3.7), write_f64(0x4C478C, 4.9);  // with one
        place(0.3, 1.7, -2.9);
        write_f32(OBJECT + OBJECT_HEALTH, 50.3f);
    }
    void place(double x, double y, double z) {
        write_f64(OBJECT + OBJ_POSITION_X, x), write_f64(OBJECT + OBJ_POSITION_Y, y);
        write_f64(OBJECT + OBJ_POSITION_Z, z);
    }
    // Entry i in use with a type, a box and a speed; the last point -1.
    void make(uint32_t i, uint32_t type, std::vector<int32_t> box, int32_t speed = 0) {
        const uint32_t e = entry(i);
        write_u8(e + REGION_IN_USE, 0xFF);
        write_u32(e + REGION_TYPE, type);
        // The box needs six values: the minimum x, y, z, then the maximum x, y, z.
        for (uint32_t k = 0; k < 6; ++k) write_i32(e + 0x0C + 4 * k, box[k]);
        write_i32(e + REGION_PARAM, speed);
        // The last point is an index, not a count: -1 means no points and 0 means one.
        write_i32(e + REGION_LAST_POINT, -1);
    }
    void point(uint32_t i, uint32_t k, int32_t x, int32_t y, int32_t z) {
        const uint32_t p = entry(i) + REGION_POINTS + 12 * k;
        write_i32(p, x), write_i32(p + 4, y), write_i32(p + 8, z);
    }
    // Walks the region entries once for the object. The registers hold distinct values so that a
    // lost one is noticed, and esp must come back to where it was.
    void run() {
        const GuestCall c{.eax = OBJECT, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(0x4206F9, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    float health() { return read_f32(OBJECT + OBJECT_HEALTH); }
    const StandIn post_{post_region_camera_command, spy_post};
    const StandIn command_{post_camera_command, spy_command};
    const StandIn damage_{damage_object, spy_damage};
};

inline const std::vector<int32_t> BOX = {-1, 1, -4, 1, 3, -2};  // x (-1, 1), y (1, 3), z (-4, -2)

TEST_F(RegionEntries, TheBoxIsExclusiveAndTestsTruncatedCoordinates) {
    struct Row {
        double x, y, z;
        bool inside;
    };
    // The inside rows rule out other conversions: a floor would take -0.7 to -1, and rounding
    // would take 2.9 to 3 and -3.99 to -4, each of them on a bound and so outside.
    const Row rows[] = {
        {-0.7, 2.9, -3.7, true},   // 0, 2, -3
        {0.5, 2.5, -3.99, true},   // 0, 2, -3
        {0.3, 1.7, -2.9, false},   // y 1 on the bound
        {1.0, 2.0, -3.0, false},   // x 1
        {-1.2, 2.5, -3.5, false},  // x -1
        {0.5, 2.5, -4.0, false},   // z -4
        {0.5, 3.4, -3.5, false},   // y 3
        {0.5, 2.5, -2.2, false},   // z -2
    };
    make(0, REGION_CAMERA_ZONE, BOX);
    for (const Row& row : rows) {
        posts.clear();
        place(row.x, row.y, row.z);
        run();
        ASSERT_EQ(posts.size(), row.inside ? 1u : 0u) << row.x << " " << row.y << " " << row.z;
        if (row.inside) {
            EXPECT_EQ(posts[0].eax, entry(0));
            EXPECT_EQ(posts[0].edx, OBJECT);
            // The call site for entries with a box; an entry without one posts from 0x42077D.
            EXPECT_EQ(posts[0].return_va, 0x4207FEu);
        }
    }
}

TEST_F(RegionEntries, OnlyEntriesInUseOfTypes8And9ActAndASumOfZeroIsTheWholeLocation) {
    place(5000.5, -800.0, 77.0);
    // Minimum x, maximum x and minimum z add up to 0, and the entry covers everything although all
    // six values add up to -5. For BOX the same three give -4, so it counts as a box.
    make(0, REGION_CAMERA_ZONE, {-40, 900, 0, 40, -900, -5});  // min x = -max x, min z = 0
    make(1, REGION_HEALTH_ZONE, {0, 0, 0, 0, 0, 0}, 5);
    // Every bit but bit 0 is set and the entry is still skipped. If it acted, its speed of 5 would
    // lower the health checked at the end.
    write_u8(entry(1) + REGION_IN_USE, 0xFE);                 // bit 0 clear
    make(2, 7, {0, 0, 0, 0, 0, 0}, 5);                        // another type
    make(3, REGION_CAMERA_ZONE, {-1, 1, -4, 1, 3, -2});
    write_u8(entry(3) + REGION_IN_USE, 0);
    run();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].eax, entry(0));
    EXPECT_EQ(posts[0].return_va, 0x42077Du);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(health(), 50.3f);
}

TEST_F(RegionEntries, ACameraZoneSendsTheCameraToItsNearestPoint) {
    make(0, REGION_CAMERA_ZONE, {0, 0, 0, 0, 0, 0});
    // The distance uses the untruncated position. Point 1 is at 3.21 squared and point 2 at 3.41;
    // from the truncated (10, -2, 30) they would be 5 and 2, and point 2 would win.
    place(10.6, -2.2, 30.1);
    point(0, 0, 90, 0, 30);
    point(0, 1, 12, -2, 29);  // nearest: 1.4^2 + 0.2^2 + 1.1^2
    point(0, 2, 9, -2, 31);   // 1.6^2 + 0.2^2 + 0.9^2: farther
    point(0, 3, 12, -2, 29);  // equal to point 1: the first wins
    write_i32(entry(0) + REGION_LAST_POINT, 3);
    run();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].eax, 0x2Du);
    EXPECT_EQ(commands[0].edx, REGION_CAMERA_BLOCK);
    EXPECT_EQ(commands[0].ebx, 0u);
    EXPECT_EQ(commands[0].return_va, 0x4206F1u);
    // The block holds the point as integers (-2 is 0xFFFFFFFE), then the object's address and the
    // constant 20.
    EXPECT_EQ(commands[0].block, (std::vector<uint32_t>{12, 0xFFFFFFFE, 29, OBJECT, 20}));
    // No point nearer than 10000 units, or none at all: point 0.
    for (const int32_t last : {3, -1}) {
        commands.clear();
        write_i32(entry(0) + REGION_LAST_POINT, last);
        // The closest point is still 19910 units away in x, so the search finds nothing and falls
        // back to point 0, the same result as with a last index of -1.
        place(20000.0, 0.0, 0.0);
        run();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].block[0], 90u) << last;
    }
}

// A last index of 20 walks the sixteen points alone: the words behind them
// (here the last index, the in-use byte, the type) are no point, even when
// the object stands on them.
TEST_F(RegionEntries, ALastIndexAbove15WalksTheSixteenPointsOnly) {
    make(0, REGION_CAMERA_ZONE, {0, 0, 0, 0, 0, 0});
    for (uint32_t k = 0; k < 16; ++k) point(0, k, 1000 + 10 * static_cast<int32_t>(k), 0, 0);
    write_i32(entry(0) + REGION_LAST_POINT, 20);
    write_u32(entry(0) + 0xE8, 0);
    // The object stands exactly on that would-be point, at distance 0, so a walk past the
    // sixteenth would send x = 20. Point 0, 980 units away in x, has to win instead.
    place(20.0, 0.0, 0xFF);  // point 16 would be {20, 0, 0xFF} over the in-use byte
    run();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].block[0], 1000u);
}

TEST_F(RegionEntries, TwoCameraZonesShareTheBlock) {
    make(0, REGION_CAMERA_ZONE, {0, 0, 0, 0, 0, 0});
    make(5, REGION_CAMERA_ZONE, {0, 0, 0, 0, 0, 0});
    write_i32(entry(0) + REGION_LAST_POINT, 0);
    write_i32(entry(5) + REGION_LAST_POINT, 0);
    point(0, 0, 1, 2, 3);
    point(5, 0, 4, 5, 6);
    run();
    ASSERT_EQ(commands.size(), 2u);
    // Both commands pass the same address. Entry 5 comes second, so its point is what the block
    // holds at the second call.
    EXPECT_EQ(commands[0].edx, commands[1].edx);
    EXPECT_EQ(commands[1].block, (std::vector<uint32_t>{4, 5, 6, OBJECT, 20}));
}

TEST_F(RegionEntries, AHealthZoneStepsTheHealthOrHitsAndCapsAt120) {
    // Widened from the float values, so the expected results start from what is really stored and
    // not from the decimal 50.3 or 100.3.
    const double h = 50.3f, low = 0.5f, top = 100.3f;
    struct Row {
        bool box;
        int32_t speed;
        float before, after;
        bool hit;
    };
    // A hit comes when health - speed / 7.3 (3.7 with a box) is not above 1.0. At 0.5 with speed
    // -3 that gives 0.91 without a box, a hit, but 1.31 with one, so the health rises by 3 / 4.9
    // to about 1.11. The row at 130 shows the cap working with no step at all.
    const Row rows[] = {
        {false, 5, 50.3f, static_cast<float>(h - 5.0 / 9.1), false},
        {true, 5, 50.3f, static_cast<float>(h - 5.0 / 4.9), false},
        {false, 0, 1.0f, 1.0f, true},  // t = 1.0 is not above 1.0
        {false, 0, 1.5f, 1.5f, false},
        {true, 0, 1.0f, 1.0f, true},
        {false, -3, 119.9f, 120.0f, false},  // the rise past the cap
        {false, -3, 0.5f, 0.5f, true},       // 0.5 + 3 / 7.3 is still below 1.0
        {true, -3, 0.5f, static_cast<float>(low + 3.0 / 4.9), false},  // 0.5 + 3 / 3.7 passes
        {false, 0, 130.0f, 120.0f, false},
        {false, -1, 100.3f, static_cast<float>(top + 1.0 / 9.1), false},
    };
    for (const Row& row : rows) {
        hits.clear();
        make(0, REGION_HEALTH_ZONE, row.box ? BOX : std::vector<int32_t>{0, 0, 0, 0, 0, 0}, row.speed);
        place(0.5, 2.5, -3.5);
        write_f32(OBJECT + OBJECT_HEALTH, row.before);
        run();
        EXPECT_EQ(health(), row.after) << row.speed << " " << row.before;
        ASSERT_EQ(hits.size(), row.hit ? 1u : 0u) << row.speed << " " << row.before;
        if (row.hit) {
            EXPECT_EQ(hits[0].eax, OBJECT);
            // 10.0 as float bits.
            EXPECT_EQ(hits[0].arg, 0x41200000u);
            EXPECT_EQ(hits[0].return_va, row.box ? 0x42093Bu : 0x420853u);
        }
    }
    // Outside the box: nothing.
    make(0, REGION_HEALTH_ZONE, BOX, 5);
    // x = 3 is outside, and the health stays at 130: the cap too applies only within the zone.
    place(3.0, 2.5, -3.5);
    write_f32(OBJECT + OBJECT_HEALTH, 130.0f);
    run();
    EXPECT_EQ(health(), 130.0f);
}

// The health step against its formula over random healths and rates: the
// quotient in double, one narrowing at the store, then the cap.
TEST_F(RegionEntries, TheHealthStepDifferential) {
    struct In {
        float health;
        int32_t speed;
    };
    make(0, REGION_HEALTH_ZONE, {0, 0, 0, 0, 0, 0});
    // The expected result as health bits plus hit count. A NaN health fails the 1.0 < t test, so
    // it counts as a hit and stays NaN, since the cap's comparison is false as well.
    // narrow_quotient builds a deliberately different variant.
    const auto reference = [](const In& k, bool narrow_quotient) {
        const double t = static_cast<double>(k.health) - static_cast<double>(k.speed) / 7.3;
        float h = k.health;
        if (1.0 < t) {
            double q = static_cast<double>(k.speed) / 9.1;
            if (narrow_quotient) q = narrow(q);
            h = static_cast<float>(static_cast<double>(k.health) - q);
        }
        if (static_cast<double>(h) > 120.0) h = 120.0f;
        return ResultBits().f32(h).u32(1.0 < t ? 0 : 1);
    };
    const Differential<In> d{
        .edges = {{1.0f, 0}, {130.3f, 0}, {119.9f, -3}, {0.5f, -3}, {nan_f32(), 5}, {-0.0f, -7}, {2.1f, 8}},
        .random = [](Seeded& s) { return In{s.f32_in(-10.0f, 140.0f), s.i32_in(-90, 90)}; },
        .plant = [&](const In& k) {
            // Only the speed and health change per case; the hits are emptied because their number
            // is part of the result.
            write_i32(entry(0) + REGION_PARAM, k.speed);
            write_f32(OBJECT + OBJECT_HEALTH, k.health);
            hits.clear();
        },
        .lifted = [&](const In&) {
            run();
            return ResultBits().f32(health()).u32(static_cast<uint32_t>(hits.size()));
        },
        .reference = [&](const In& k) { return reference(k, false); },
    };
    EXPECT_DIFFERENTIAL(d);
    const std::function<ResultBits(const In&)> narrowed = [&](const In& k) { return reference(k, true); };
    // The variant that narrows the quotient early must differ somewhere, which proves the inputs
    // are fine enough to notice an extra rounding.
    EXPECT_NE(differing(d, narrowed), 0);
}

// The box test's integer stores name their sites, the first axis's first.
TEST_F(RegionEntries, AnUnorderedCoordinateWarnsAtItsStore) {
    testing::internal::CaptureStderr();
    make(0, REGION_CAMERA_ZONE, BOX);
    // y and z are inside the box, so x alone decides. The NaN must be reported at the first axis's
    // store and must not count as inside.
    place(std::nan(""), 2.5, -3.5);
    run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("0x0042078C"), std::string::npos) << err;
    EXPECT_TRUE(posts.empty());
}

}  // namespace
