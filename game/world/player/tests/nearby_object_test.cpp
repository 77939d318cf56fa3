// The object within reach: the first three entries and the flagged objects
// passed over, the first candidate nearer than 200 units marked (its node
// pressed down by the distance, sound 12 on it) and answered, the ones before
// it put back; the numbers against their formula.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/sound/sound.h"
#include "game/world/world.h"
#include "tests/differential.h"
#include "tests/stand_ins.h"

namespace {

// Tests the search that takes a reference object, walks the active object list and answers the
// first object in reach, or 0. Spies for node placement and sound record their arguments and
// return address, so a test can tell which branch of the routine made a call. Positions and flags
// are planted in guest memory and the list is written before each search. The expected heights are
// recomputed on the host with the same roundings, first for single cases and at the end for many
// random inputs.
inline constexpr uint32_t REFERENCE = 0x4FBA78;
// Index 1 gives 0x4FBA78, the same address as REFERENCE, so moving object 1 moves the reference as
// well.
inline uint32_t game_object(uint32_t i) { return 0x4FB7A8 + 0x2D0 * i; }
inline constexpr double FLOOR = 20.1, BASE = 150.3, FACTOR = 0.37;

// One node placement: the node, the three coordinates as integers, and the address the call
// returns to, which tells marking (0x421696) from putting back (0x4216F2).
struct Placed {
    uint32_t node;
    int32_t x, y, z;
    uint32_t return_va;
};
struct Sounded {
    uint32_t kind, number, flags, object, return_va;
};
std::vector<Placed> placed;
std::vector<Sounded> sounded;

void spy_place() {
    GuestContext& g = guest();
    // edx points at three integers in guest memory. They are copied at the time of the call
    // because the routine may reuse that memory for the next object.
    placed.push_back({g.eax, read_i32(g.edx), read_i32(g.edx + 4), read_i32(g.edx + 8), read_u32(g.esp)});
    g.eax = 0;
    stand_in_return();
}
void spy_sound() {
    GuestContext& g = guest();
    // eax points at a record whose first and third fields are read as bytes, at offsets 0 and 8.
    sounded.push_back({read_u8(g.eax), read_u32(g.eax + 4), read_u8(g.eax + 8), read_u32(g.eax + 12), read_u32(g.esp)});
    g.eax = 0;
    stand_in_return();
}

class NearbyObject : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        placed.clear(), sounded.clear();
        nearby_distance_floor.set(FLOOR), nearby_offset_base.set(BASE), nearby_offset_factor.set(FACTOR);
        put(REFERENCE, 1000.3, -250.7, 333.1);
        active_object_count.set(0);
        // Flags start clear so that no object is skipped by accident, and each node number carries
        // its object's index: 0x704 belongs to object 4.
        for (uint32_t i = 0; i < 10; ++i) {
            const uint32_t o = game_object(i);
            write_u8(o + OBJ_FLAGS_A9, 0), write_u8(o + OBJ_FLAGS_AB, 0), write_u8(o + OBJ_FLAGS_AF, 0);
            write_u32(o + OBJECT_NODE, 0x700 + i);
        }
    }
    static void put(uint32_t o, double x, double y, double z) {
        write_f64(o + OBJ_POSITION_X, x), write_f64(o + OBJ_POSITION_Y, y), write_f64(o + OBJ_POSITION_Z, z);
    }
    // An object at an offset from the reference.
    static void near(uint32_t o, double dx, double dy, double dz) { put(o, 1000.3 + dx, -250.7 + dy, 333.1 + dz); }
    static void list(const std::vector<uint32_t>& objects) {
        // The search needs both the addresses and the count, and the order written here is the
        // order in which it visits them.
        for (uint32_t i = 0; i < objects.size(); ++i) write_u32(ACTIVE_OBJECT_LIST + 4 * i, objects[i]);
        active_object_count.set(static_cast<uint32_t>(objects.size()));
    }
    uint32_t run() {
        // The search takes the reference in eax and answers in eax; the other registers hold
        // distinct marks that must come back unchanged.
        const GuestCall c{.eax = REFERENCE, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(0x42153A, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    // The node y of an object within reach, from the formula.
    static int32_t pressed_y(uint32_t o) {
        // The reference is rounded to f32 before the subtraction and each difference after it, in
        // the same places as the code under test. Positions are read at the time of the call, so a
        // moved reference is taken into account.
        const float px = static_cast<float>(read_f64(REFERENCE)), py = static_cast<float>(read_f64(REFERENCE + 8)),
                    pz = static_cast<float>(read_f64(REFERENCE + 16));
        const double dx = static_cast<float>(px - read_f64(o)), dy = static_cast<float>(py - read_f64(o + 8)),
                     dz = static_cast<float>(pz - read_f64(o + 16));
        const float s = static_cast<float>((dy * dy + dx * dx) + dz * dz);
        double d = static_cast<float>(std::sqrt(static_cast<double>(s)));
        // Written as a negated comparison so that a NaN also falls back to 100.0.
        if (!(d >= FLOOR)) d = 100.0;
        // The height is cut to an integer twice: once before the offset is subtracted and once
        // after.
        return chop_i32(static_cast<double>(chop_i32(read_f64(o + 8))) - (BASE - d) * FACTOR);
    }
    // As members, the spies are in place for each test and come off with the fixture.
    const StandIn place_{node_set_position, spy_place};
    const StandIn sound_{play_sound, spy_sound};
};

TEST_F(NearbyObject, TheFirstCandidateInReachIsMarkedAndAnswered) {
    const uint32_t far = game_object(3), first = game_object(4), second = game_object(5);
    near(far, 150.7, 120.3, 80.1);       // about 204 away
    near(first, 120.9, -30.2, 101.7);    // about 161 away
    near(second, 10.1, 0.3, -5.7);       // nearer, but later in the list
    // The first three entries stand well within reach, so answering one of them would show that
    // the walk started too early.
    near(game_object(0), 1, 1, 1), near(game_object(1), 1, 1, 1), near(game_object(2), 1, 1, 1);
    list({game_object(0), game_object(1), game_object(2), far, first, second});
    EXPECT_EQ(run(), first);
    // The far object is put back and the first one in reach is marked. Object 5 gets no call at
    // all, because the walk ends at the first hit and does not look for the nearest.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].node, 0x703u);
    // Coordinates are cut toward zero, not rounded down: -250.7 + 120.3 = -130.4 becomes -130.
    EXPECT_EQ(placed[0].x, 1151); EXPECT_EQ(placed[0].y, -130); EXPECT_EQ(placed[0].z, 413);
    EXPECT_EQ(placed[0].return_va, 0x4216F2u);
    EXPECT_EQ(placed[1].node, 0x704u);
    EXPECT_EQ(placed[1].x, 1121); EXPECT_EQ(placed[1].z, 434);
    EXPECT_EQ(placed[1].y, pressed_y(first));
    EXPECT_EQ(placed[1].return_va, 0x421696u);
    ASSERT_EQ(sounded.size(), 1u);
    EXPECT_EQ(sounded[0].kind, 1u); EXPECT_EQ(sounded[0].number, 12u); EXPECT_EQ(sounded[0].flags, 0x11u);
    EXPECT_EQ(sounded[0].object, first); EXPECT_EQ(sounded[0].return_va, 0x4216B3u);
}

TEST_F(NearbyObject, TheNodeIsPressedDownByTheDistance) {
    // 161.3 away: y = trunc(-280 - (150.3 - 161.3...) * 0.37) = -276.
    const uint32_t o = game_object(3);
    near(o, 120.9, -30.2, 101.7);
    list({game_object(0), game_object(1), game_object(2), o});
    run();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].y, -276);
    // Below the floor the distance counts as 100.0: y = trunc(-250 - 50.3 * 0.37) = -268.
    placed.clear();
    // This offset is about 4.3 units long, below the floor of 20.1, and y = -250.4 is cut to -250
    // first.
    near(o, 3.1, 0.3, 2.9);
    run();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].y, -268);
}

TEST_F(NearbyObject, TwoHundredUnitsIsOutOfReach) {
    // Whole numbers make the difference exactly 200, with no rounding that could move it to either
    // side of the limit.
    put(REFERENCE, 1000.0, -250.0, 333.0);
    const uint32_t o = game_object(3);
    put(o, 800.0, -250.0, 333.0);  // s = 40000.0 exactly
    list({game_object(0), game_object(1), game_object(2), o});
    EXPECT_EQ(run(), 0u);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].x, 800); EXPECT_EQ(placed[0].y, -250); EXPECT_EQ(placed[0].return_va, 0x4216F2u);
    EXPECT_TRUE(sounded.empty());
    // A ten-thousandth closer gives a squared distance of about 39999.96, which f32 can still tell
    // from 40000.
    put(o, 800.0001, -250.0, 333.0);
    EXPECT_EQ(run(), o);
}

TEST_F(NearbyObject, FlaggedObjectsAndTheFirstThreeEntriesAreLeftAlone) {
    struct Flag {
        uint32_t byte;
        uint8_t bit;
    };
    const Flag flags[] = {{OBJ_FLAGS_AF, 0x20}, {OBJ_FLAGS_A9, 0x02}, {OBJ_FLAGS_AB, 0x04}};
    const uint32_t flagged = game_object(3), far = game_object(4), found = game_object(5);
    near(flagged, 1, 2, 3), near(far, 500.3, 0, 0), near(found, 20.3, 0, 0);
    list({game_object(0), game_object(1), game_object(2), flagged, far, found});
    for (const Flag& k : flags) {
        placed.clear(), sounded.clear();
        // Clearing the three bytes leaves one flag set per round, so each bit has to cause the
        // skip by itself.
        for (uint32_t byte : {OBJ_FLAGS_AF, OBJ_FLAGS_A9, OBJ_FLAGS_AB}) write_u8(flagged + byte, 0);
        write_u8(flagged + k.byte, k.bit);
        EXPECT_EQ(run(), found) << k.byte;
        // The two placements belong to the far and the found object; a flagged one is not even put
        // back.
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(placed[0].node, 0x704u); EXPECT_EQ(placed[1].node, 0x705u);
    }
    // Three entries or fewer: nothing is visited.
    placed.clear(), sounded.clear();
    near(game_object(0), 1, 1, 1);
    // Exactly three entries is the largest list that gives the walk nothing to do.
    list({game_object(0), game_object(1), game_object(2)});
    EXPECT_EQ(run(), 0u);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(sounded.empty());
}

TEST_F(NearbyObject, TheReferenceMayFindItself) {
    // The reference is not excluded from its own search. Its distance of 0 is below the floor and
    // counts as 100.0, which gives the height checked below.
    list({game_object(0), game_object(1), game_object(2), REFERENCE});
    EXPECT_EQ(run(), REFERENCE);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].y, static_cast<int32_t>(-250.0 - 50.3 * 0.37));
}

TEST_F(NearbyObject, ChopsOfANaNPositionWarnAtTheirStores) {
    const uint32_t o = game_object(3);
    // A NaN in x makes the distance NaN, which does not count as within reach. The object is then
    // put back, and turning its x into an integer raises the warning.
    put(o, std::nan(""), -250.7, 333.1);
    list({game_object(0), game_object(1), game_object(2), o});
    capture_stderr_begin();
    EXPECT_EQ(run(), 0u);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[fpu] fistp m32 of nan at 0x004216C5"), std::string::npos) << err;
}

struct Candidate {
    double ref[3], at[3];
    double floor, base, factor;
};

// The control leaves out the f32 slot of the distance.
ResultBits nearby_reference(const Candidate& k, bool narrow_distance) {
    double d3[3];
    // Rounding the reference first matters for large values: 16777217.3 becomes 16777218 in f32,
    // so its difference from 16777100.1 is 117.9 and not 117.2.
    for (int a = 0; a < 3; ++a) d3[a] = narrow(narrow(k.ref[a]) - k.at[a]);
    const float s = static_cast<float>((d3[1] * d3[1] + d3[0] * d3[0]) + d3[2] * d3[2]);
    ResultBits r;
    // 0x471C4000 is the bit pattern of 40000.0f, the square of 200, compared as an integer. A
    // positive NaN such as 0x7FC00000 is above it and so is out of reach.
    if (!(std::bit_cast<int32_t>(s) < 0x471C4000)) {
        r.u32(0);
        // Out of reach, the answer is 0 and the node goes back to the object's own position, cut
        // to integers.
        for (int a = 0; a < 3; ++a) r.i32(chop_i32(k.at[a]));
        return r;
    }
    double d = std::sqrt(static_cast<double>(s));
    if (narrow_distance) d = narrow(d);
    if (!(d >= k.floor)) d = 100.0;
    // The order of answer, x, y and z must match the one in which the lifted side packs its
    // results.
    return r.u32(game_object(3))
        .i32(chop_i32(k.at[0]))
        .i32(chop_i32(static_cast<double>(chop_i32(k.at[1])) - (k.base - d) * k.factor))
        .i32(chop_i32(k.at[2]));
}

TEST_F(NearbyObject, DistanceAndOffsetMatchTheirFormula) {
    const uint32_t o = game_object(3);
    // With a single candidate in the fourth place, each run makes one placement, which the lifted
    // side reads as entry 0.
    list({game_object(0), game_object(1), game_object(2), o});
    const Differential<Candidate> d{
        .edges = {{{1000.3, -250.7, 333.1}, {800.3, -250.7, 333.1}, FLOOR, BASE, FACTOR},
                  {{1000.0, -250.0, 333.0}, {800.0, -250.0, 333.0}, FLOOR, BASE, FACTOR},
                  {{0.0, 0.0, 0.0}, {0.0, -0.0, 0.0}, FLOOR, BASE, FACTOR},
                  {{16777217.3, 2.0, 3.0}, {16777100.1, 2.5, 3.5}, FLOOR, BASE, FACTOR},
                  {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, std::nan(""), BASE, FACTOR}},
        .random =
            [](Seeded& s) {
                Candidate k{};
                for (int a = 0; a < 3; ++a) {
                    k.ref[a] = s.f64_in(-30000.0, 30000.0);
                    // Up to 160 on each axis gives distances of up to about 277, so the random
                    // inputs fall on both sides of 200.
                    k.at[a] = k.ref[a] + s.f64_in(-160.0, 160.0);
                }
                // A factor of up to a million makes the f32 rounding of the distance visible: near
                // 150 it can be off by about 0.000008, which moves the height by several units.
                k.floor = s.f64_in(0.0, 120.0), k.base = s.f64_in(-300.0, 300.0), k.factor = s.f64_in(-1e6, 1e6);
                return k;
            },
        .plant =
            [&](const Candidate& k) {
                put(REFERENCE, k.ref[0], k.ref[1], k.ref[2]);
                put(o, k.at[0], k.at[1], k.at[2]);
                nearby_distance_floor.set(k.floor), nearby_offset_base.set(k.base), nearby_offset_factor.set(k.factor);
                // Without this, entry 0 would still be the placement of an earlier input.
                placed.clear();
            },
        .lifted =
            [&](const Candidate&) {
                ResultBits r;
                r.u32(call_lifted(0x42153A, {.eax = REFERENCE}).eax);
                r.i32(placed.at(0).x).i32(placed.at(0).y).i32(placed.at(0).z);
                return r;
            },
        .reference = [](const Candidate& k) { return nearby_reference(k, true); },
    };
    EXPECT_DIFFERENTIAL(d);
    // The control must disagree somewhere; otherwise the inputs could not show whether the
    // distance is rounded.
    EXPECT_NE(differing(d, std::function<ResultBits(const Candidate&)>(
                            [](const Candidate& k) { return nearby_reference(k, false); })), 0);
}

}  // namespace
