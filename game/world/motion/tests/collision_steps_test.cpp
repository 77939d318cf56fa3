// The ground contact over planted wall contacts, and the sized and bouncing
// steps with the collider move and the ground contact standing in.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/engine3d/engine3d.h"
#include "game/world/motion/tests/colliders_fixture.h"
#include "tests/stand_ins.h"

namespace {

// --- object_ground_contact ----------------------------------------------------------------

struct Candidate {
    uint32_t triangle;
    // A result of 0 means no contact, and both signs are contacts. The height counts only when the
    // result is not 0.
    int32_t height, result;
};
std::vector<Candidate> candidates;
// Position of the next candidate to hand out. It has to be 0 whenever a ground call begins, which
// SetUp and the rewind at the end of the list see to.
size_t candidate_next;
uint32_t sweeps;
Vec part_position;
bool part_exists;

// Hands out one triangle per call and then 0, which ends the caller's loop. Reaching the end also
// rewinds, so with one candidate the calls give t, 0, t, 0, and a test can run several ground
// contacts without resetting anything.
void fake_next_wall() {
    guest().eax = candidate_next < candidates.size() ? candidates[candidate_next++].triangle : 0;
    if (guest().eax == 0) candidate_next = 0;
    stand_in_return();
}
// Looks the triangle in edx up among the candidates and writes only the y of the contact point at
// ebx. For a result of 0 the point stays as it was, so a caller that uses it regardless gets a
// stale height.
void fake_query_b() {
    GuestContext& g = guest();
    for (const Candidate& c : candidates)
        if (c.triangle == g.edx) {
            if (c.result != 0) write_i32(g.ebx + 4, c.height);
            g.eax = static_cast<uint32_t>(c.result);
        }
    stand_in_return();
}
// Counts and touches no register, as these tests care only about how often the collider is swept.
void count_sweep() {
    ++sweeps;
    stand_in_return();
}
// Leaves the destination unwritten when the part is missing, so the height of 0 expected then has
// to come from the caller.
void fake_part_position() {
    GuestContext& g = guest();
    if (part_exists) {
        for (uint32_t k = 0; k < 3; ++k) write_i32(g.edx + 4 * k, part_position[k]);
        g.eax = 0;
    } else {
        g.eax = 0xFFFFFFFFu;
    }
    stand_in_return();
}

class GroundTest : public CollidersTest {
  protected:
    void SetUp() override {
        CollidersTest::SetUp();
        candidates.clear();
        candidate_next = 0;
        sweeps = 0;
        part_exists = true;
        // A full turn is 4096 heading units, so 1024 is a quarter turn.
        heading_to_radians.set(6.283185307179586 / 4096.0);
        slope_direction_scale.set(1000.0);
        slope_direction_offset.set(0.5);
        o = object(4);
        write_u32(o + OBJ_COLLIDER, collider(15, {0, 0, 0}, 50));
        // Recognisable values, so a test can tell a triangle or height that was left alone from
        // one that was stored.
        write_u32(o + OBJ_GROUND_TRIANGLE, 0xAAAA);
        write_u32(o + OBJ_GROUND_HEIGHT, 0xBBBB);
    }
    // Makes a triangle of which only the normal matters: the contact comes from fake_query_b, so
    // all three corners may sit at the origin. A component of 32768 stands for 1.0.
    uint32_t slope_triangle(Vec normal) {
        const uint32_t t = triangle({0, 0, 0}, {0, 0, 0}, owner());
        for (uint32_t k = 0; k < 3; ++k) write_u32(t + TRI_VERTEX0 + 4 * k, vec({}));
        write_u32(t + TRI_NORMAL, vec(normal));
        return t;
    }
    struct Result {
        uint32_t al;
        int32_t w;
    };
    // Runs the ground contact for a point at height py. The word for W starts as w_before, so a
    // test can see whether it was written, and the point itself must come back unchanged.
    Result ground(int32_t py, int32_t w_before = 0x1234) {
        const uint32_t p = vec({9, py, 9}), w = vec({w_before, 0, 0});
        const GuestCall c{.eax = o, .edx = p, .ebx = w, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40CFC5, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
        // The answer is in al alone; the upper 24 bits of eax still hold those of the object's
        // address.
        EXPECT_EQ(r.eax >> 8, o >> 8);
        EXPECT_TRUE(r.fpu.empty());
        EXPECT_EQ(at(p), (Vec{9, py, 9}));
        return {r.eax & 0xFF, read_i32(w)};
    }
    uint8_t bits() const { return read_u8(o + OBJ_FLAGS_278); }
    uint32_t o = 0;
    const StandIn walls_{next_column_triangle, fake_next_wall};
    const StandIn query_{collider_query_b, fake_query_b};
    const StandIn sweep_{sweep_collider, count_sweep};
    const StandIn part_{node_get_position, fake_part_position};
};

TEST_F(GroundTest, AnExcludedObjectIsLeftAlone) {
    write_u8(o + OBJ_FLAGS_AF, NO_GROUND_CONTACT);
    write_u8(o + OBJ_FLAGS_278, 0x21);
    const Result r = ground(0);
    EXPECT_EQ(r.al, 0u);
    // W keeps its starting value, so an excluded object returns before anything is stored, the
    // swept mark included.
    EXPECT_EQ(r.w, 0x1234);
    EXPECT_EQ(sweeps, 0u);
    EXPECT_EQ(bits(), 0x21);
    EXPECT_EQ(read_u32(o + OBJ_COLLIDER_SWEPT), 0u);
}

TEST_F(GroundTest, NoCandidateMeansNoTriangle) {
    const uint32_t t = slope_triangle({0, 32768, 0});
    candidates = {{t, 50, 0}};  // a query that answers 0
    // Bit and slope are set beforehand to show that both are replaced: the object ends with the
    // no-triangle bit alone and a slope of 0, while the last triangle and height stay.
    write_u8(o + OBJ_FLAGS_278, CONTACT_UNSUPPORTED);
    write_i32(o + OBJ_GROUND_SLOPE, 9);
    const Result r = ground(0);
    EXPECT_EQ(r.al, 1u);
    EXPECT_EQ(r.w, 0);
    EXPECT_EQ(bits(), CONTACT_NO_TRIANGLE);
    EXPECT_EQ(read_i32(o + OBJ_GROUND_SLOPE), 0);
    EXPECT_EQ(read_u32(o + OBJ_GROUND_TRIANGLE), 0xAAAAu);
    EXPECT_EQ(read_u32(o + OBJ_GROUND_HEIGHT), 0xBBBBu);
    EXPECT_EQ(sweeps, 1u);
    ground(0);  // swept once per step
    EXPECT_EQ(sweeps, 1u);
}

TEST_F(GroundTest, TheCorrectionAndTheSupportBits) {
    const uint32_t t = slope_triangle({0, 32768, 0}), u = slope_triangle({0, 32768, 0});
    struct Case {
        std::vector<Candidate> candidates;
        uint8_t before;
        uint32_t al;
        int32_t w;
        uint8_t after;
        uint32_t chosen;
    };
    // P is at height 0 with no offset, so W is the chosen height less 5: 99 gives 94, and -500
    // gives -505. From 100 up the object is unsupported and al is 0, and below -500 the height
    // counts as 0, which leaves -5. Bit 5, set in the first two cases, goes once a triangle is
    // found. With contacts on both sides, 300 above beats 2 below, so t is chosen and is out of
    // reach.
    const Case cases[] = {
        {{{t, 100, 1}}, 0x20, 0, 0, 0x01, t},            // at the limit: unsupported
        {{{t, 99, -1}}, 0x21, 1, 94, 0x00, t},           // below it: W - 5
        {{{t, -501, 1}}, 0x00, 1, -5, 0x00, t},          // far below: 0, then - 5
        {{{t, -500, 1}}, 0x01, 1, -505, 0x00, t},
        {{{t, 0, 1}}, 0x00, 1, -5, 0x00, t},             // level with P: the lesser side
        {{{t, 150, 1}}, 0x80, 1, 0, 0x80, t},            // correction off
        {{{t, 150, 1}}, 0x81, 1, 0, 0x81, t},
        {{{t, 150, 1}}, 0x40, 0, 0, 0x40, t},            // in a zone: never unsupported
        {{{u, -2, 1}, {t, 300, 1}}, 0x00, 0, 0, 0x01, t},  // the greater side wins
        {{{t, 40, 1}, {u, 30, 1}}, 0x00, 1, 25, 0x00, u},  // the lowest above
        {{{t, -40, 1}, {u, -30, 1}}, 0x00, 1, -35, 0x00, u},  // the highest below
        {{{t, 30, 1}, {u, 30, 1}}, 0x00, 1, 25, 0x00, t},  // equal: the first stays
    };
    for (const Case& c : cases) {
        candidates = c.candidates;
        write_u8(o + OBJ_FLAGS_278, c.before);
        // Without this the swept mark of the previous case would carry over, and each case is
        // meant as a step of its own.
        write_u32(o + OBJ_COLLIDER_SWEPT, 0);
        const Result r = ground(0);
        EXPECT_EQ(r.al, c.al) << c.candidates[0].height;
        EXPECT_EQ(r.w, c.w) << c.candidates[0].height;
        EXPECT_EQ(bits(), c.after) << c.candidates[0].height;
        EXPECT_EQ(read_u32(o + OBJ_GROUND_TRIANGLE), c.chosen);
    }
    // Left by the last case, whose two contacts were both at 30.
    EXPECT_EQ(read_i32(o + OBJ_GROUND_HEIGHT), 30);
}

TEST_F(GroundTest, TheHeightOffsetComesFromTheNamedPart) {
    const uint32_t t = slope_triangle({0, 32768, 0});
    candidates = {{t, 70, 1}};
    write_i32(o + OBJ_HEIGHT_OFFSET, 13);
    // This is 42: the offset of 13 is taken off along with P's height and the fixed 5.
    EXPECT_EQ(ground(10).w, 70 - 10 - 13 - 5);
    write_u32(o + OBJ_NAMED_PART, 0x4321);
    part_position = {5, 17, 5};
    // The part's height of 17 replaces the stored offset of 13 and isn't added to it, which gives
    // 38.
    EXPECT_EQ(ground(10).w, 70 - 10 - 17 - 5);
    // A part that names no node counts as height 0.
    part_exists = false;
    // The stored 13 isn't used as a fallback either: 45 is expected, where the offset would give
    // 42.
    EXPECT_EQ(ground(10).w, 70 - 10 - 5);
}

TEST_F(GroundTest, TheSlopeIsShiftedBeforeItIsNegated) {
    // Heading 0 looks along +x: D = (32768, 0, 0).
    struct Case {
        Vec normal;
        int32_t slope;
    };
    // The slope is the dot product shifted right by five and then negated. For -16384 that is
    // -512, then 512. The shift rounds down, so -1 stays -1 and gives 1, while 1 becomes 0.
    // Negating first would swap those two small results.
    const Case cases[] = {{{-1, 32767, 0}, 1}, {{1, 32767, 0}, 0}, {{-16384, 28378, 0}, 512}, {{0, 32768, 0}, 0}};
    for (const Case& c : cases) {
        candidates = {{slope_triangle(c.normal), 20, 1}};
        ground(0);
        EXPECT_EQ(read_i32(o + OBJ_GROUND_SLOPE), c.slope) << c.normal[0];
    }
    // A dot product of -1 gives 1, of 1 gives 0.
    for (const auto [dot, slope] : {std::pair{-1, 1}, std::pair{1, 0}}) {
        // Static, so that the lambda below can read it without a capture; a lambda with a capture
        // wouldn't convert to a plain function pointer.
        static int32_t answer;
        answer = dot;
        const StandIn fixed_dot(vector_dot, [] {
            guest().eax = static_cast<uint32_t>(answer);
            stand_in_return();
        });
        candidates = {{slope_triangle({0, 32768, 0}), 20, 1}};
        ground(0);
        EXPECT_EQ(read_i32(o + OBJ_GROUND_SLOPE), slope) << dot;
    }
    // A quarter turn looks along -z (sin of 3/4 turn): the z part decides.
    write_u32(o + OBJ_HEADING, 1024);
    // The direction is now (0, 0, -32768), so a normal z of 16384 gives a dot product of -16384
    // and the same 512 as the tilted case along x.
    candidates = {{slope_triangle({0, 28378, 16384}), 20, 1}};
    ground(0);
    EXPECT_EQ(read_i32(o + OBJ_GROUND_SLOPE), 512);
}

// --- the sized and bouncing steps ------------------------------------------------------------

struct MoveAnswer {
    Vec reached, normal, push;
    uint8_t flags;
};
MoveAnswer move_answer;
struct GroundAnswer {
    int32_t w;
    uint8_t al;
};
GroundAnswer ground_answer;
uint32_t moves, grounds;
std::vector<Vec> node_placed;

// Plays the collider move by writing the planted point, normal and push through edx, ebx and ecx.
// The upper bytes of eax are filled with junk, so a step that tests more than al would see a
// contact where there is none.
void fake_move() {
    GuestContext& g = guest();
    ++moves;
    for (uint32_t k = 0; k < 3; ++k) {
        write_i32(g.edx + 4 * k, move_answer.reached[k]);
        write_i32(g.ebx + 4 * k, move_answer.normal[k]);
        write_i32(g.ecx + 4 * k, move_answer.push[k]);
    }
    g.eax = 0xABCDEF00u | move_answer.flags;
    stand_in_return();
}
// Writes W even when al is 0, so a step that takes W without looking at al is caught.
void fake_ground() {
    GuestContext& g = guest();
    ++grounds;
    write_i32(g.ebx, ground_answer.w);
    g.eax = 0x12345600u | ground_answer.al;
    stand_in_return();
}
// Copies the point at the time of the call, because the guest memory behind edx may be reused
// afterwards.
void record_node() {
    GuestContext& g = guest();
    node_placed.push_back({read_i32(g.edx), read_i32(g.edx + 4), read_i32(g.edx + 8)});
    g.eax = 0;
    stand_in_return();
}

class StepsTest : public CollidersTest {
  protected:
    void SetUp() override {
        CollidersTest::SetUp();
        moves = grounds = 0;
        node_placed.clear();
        // Flags of 0 and an al of 0 mean no contact, so a test that plants nothing gets the path
        // without one.
        move_answer = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0};
        ground_answer = {0, 0};
        settle_distance.set(2.5);
        sized_impact_scale.set(0.3);
        contact_damping.set(0.7);
        bounce_impact_scale.set(0.3);
        o = object(5);
        write_u32(o + OBJ_COLLIDER, collider(15, {0, 0, 0}, 40));
        write_u32(o + OBJ_MODEL_NODE, 0x777);
    }
    // Sets the point the step is asked to move to, held as three doubles apart from the object's
    // current position.
    void place(double x, double y, double z) {
        for (uint32_t k = 0; k < 3; ++k) write_f64(o + OBJ_MOTION_POSITION + 8 * k, (k == 0 ? x : k == 1 ? y : z));
    }
    void run(uint32_t va) {
        const GuestCall c{.eax = o, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        // Only eax may change, and the x87 stack must be empty again, since a value left behind
        // would build up over repeated steps.
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_TRUE(r.fpu.empty());
    }
    // Reads the three doubles at the start of the object and cuts them toward zero.
    Vec position() const {
        return {static_cast<int32_t>(read_f64(o)), static_cast<int32_t>(read_f64(o + 8)),
                static_cast<int32_t>(read_f64(o + 16))};
    }
    uint32_t o = 0;
    const StandIn move_{move_collider_in_steps, fake_move};
    const StandIn ground_{object_ground_contact, fake_ground};
    const StandIn node_{node_set_position, record_node};
};

TEST_F(StepsTest, ASizedObjectWithoutContactOutsideMode1IsLeftWhereItIs) {
    write_u32(o + OBJ_MOTION_MODE, 2);
    write_i32(o + OBJ_SIZE, 33);
    // The swept mark is from the previous step. It has to be cleared even without a contact, or
    // the ground contact of this step would skip its sweep.
    write_u32(o + OBJ_COLLIDER_SWEPT, 1);
    place(10.9, -3.7, 4.2);
    write_u8(o + OBJ_FLAGS_278, CONTACT_SCENE);
    write_u32(o + OBJ_IMPACT, 9);
    run(0x40C42C);
    EXPECT_EQ(moves, 1u);
    EXPECT_EQ(grounds, 1u);
    // The size is copied to the object's collision radius and to the collider before the outcome
    // is known, so both follow it even when the object isn't moved.
    EXPECT_EQ(read_u32(o + OBJ_COLLISION_RADIUS), 33u);
    EXPECT_EQ(read_i32(read_u32(o + OBJ_COLLIDER) + COLL_RADIUS), 33);
    EXPECT_EQ(read_u32(o + OBJ_COLLIDER_SWEPT), 0u);
    EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), CONTACT_SCENE);
    EXPECT_EQ(read_u32(o + OBJ_IMPACT), 9u);
    EXPECT_TRUE(node_placed.empty());
    EXPECT_EQ(read_f64(o + OBJ_MOTION_POSITION), 10.9);
}

TEST_F(StepsTest, ASizedContactIsPushedCorrectedDampedAndMeasured) {
    write_u32(o + OBJ_MOTION_MODE, 2);
    write_i32(o + OBJ_SIZE, 10);
    write_i32(o + OBJ_WHOLE_POSITION, 100);
    write_i32(o + OBJ_WHOLE_POSITION + 4, 200);
    write_i32(o + OBJ_WHOLE_POSITION + 8, 300);
    place(101.9, 210.3, 299.1);
    for (uint32_t k = 0; k < 3; ++k) write_f64(o + OBJ_MOTION_VELOCITY + 8 * k, 0.1 * (k + 1));
    // The push's y of -9 is there to be replaced: a ground answer with al 1 and W -6 turns it into
    // 6.
    move_answer = {{104, 211, 303}, {0, 32767, 0}, {3, -9, 4}, 0x04};
    ground_answer = {-6, 1};
    run(0x40C42C);
    // C.y := -W = 6; P = (104 - 3, 211 - 6, 303 - 4).
    EXPECT_EQ(position(), (Vec{101, 205, 299}));
    EXPECT_EQ(node_placed, (std::vector<Vec>{{101, 205, 299}}));
    EXPECT_EQ(at(read_u32(o + OBJ_COLLIDER)), (Vec{101, 205, 299}));
    EXPECT_EQ(read_f64(o + OBJ_MOTION_POSITION + 8), 205.0);
    // Impact: f32(sqrt(9 + 36 + 16)) * 0.3 / 10.
    const double len = static_cast<float>(std::sqrt(61.0));
    // The corrected push (3, 6, 4) is what gets measured: 7.81 * 0.3 / 10 is about 0.23, so the
    // level stored is 0.
    EXPECT_EQ(read_u32(o + OBJ_IMPACT), static_cast<uint32_t>(len * 0.3 / 10.0));
    EXPECT_EQ(read_f64(o + OBJ_MOTION_VELOCITY), 0.1 * 0.7);
    EXPECT_EQ(read_f64(o + OBJ_MOTION_VELOCITY + 8), 0.0);  // supported: y stops
    // The grouping repeats how the velocity was planted, so that both sides round alike and can be
    // compared exactly.
    EXPECT_EQ(read_f64(o + OBJ_MOTION_VELOCITY + 16), (0.1 * 3) * 0.7);
    EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), CONTACT_SCENE);
    // The step runs from the whole position (100, 200, 300) to (101, 205, 299). Each difference
    // passes through single precision before the squares are summed.
    const double dx = static_cast<float>(1.0), dy = static_cast<float>(5.0), dz = static_cast<float>(-1.0);
    EXPECT_EQ(read_f64(o + OBJ_STEP_LENGTH), std::sqrt((dx * dx + dy * dy) + dz * dz));
    // Unsupported (bit 0) keeps y; correction off (bit 7) keeps the push's y.
    write_f64(o + OBJ_MOTION_VELOCITY + 8, 0.3);
    write_u8(o + OBJ_FLAGS_278, CONTACT_UNSUPPORTED | CONTACT_NO_CORRECTION);
    node_placed.clear();
    run(0x40C42C);
    EXPECT_EQ(read_f64(o + OBJ_MOTION_VELOCITY + 8), 0.3);
    // With the push's own y of -9 the height is 211 + 9 = 220.
    EXPECT_EQ(node_placed, (std::vector<Vec>{{101, 220, 299}}));
    // A ground result of 0 keeps the push's y whatever W holds.
    write_u8(o + OBJ_FLAGS_278, 0);
    ground_answer = {-6, 0};
    node_placed.clear();
    run(0x40C42C);
    EXPECT_EQ(node_placed, (std::vector<Vec>{{101, 220, 299}}));
}

TEST_F(StepsTest, TheImpactLevelIsCappedAndChopped) {
    write_u32(o + OBJ_MOTION_MODE, 3);
    write_i32(o + OBJ_SIZE, 10);
    move_answer = {{0, 0, 0}, {0, 0, 0}, {3, 0, 4}, 0x01};  // length 5
    struct Case {
        double scale;
        uint32_t impact;
    };
    // With a length of 5 and a size of 10 the level is half the scale: 255.8 gives 127.9, chopped
    // to 127, and 300 gives 150, held at 127. The last one comes to 5e11, beyond 32 bits, and must
    // still end at 127.
    const Case cases[] = {{255.8, 127}, {1.98, 0}, {300.0, 127}, {1e12, 127}};  // 127.9, 0.99
    for (const Case& c : cases) {
        sized_impact_scale.set(c.scale);
        run(0x40C42C);
        EXPECT_EQ(read_u32(o + OBJ_IMPACT), c.impact) << c.scale;
    }
    sized_impact_scale.set(2.6);  // 1.3
    run(0x40C42C);
    EXPECT_EQ(read_u32(o + OBJ_IMPACT), 1u);
    // Size 0: the quotient is infinite and the 64-bit store indefinite.
    write_i32(o + OBJ_SIZE, 0);
    run(0x40C42C);
    // The indefinite value is 0x8000000000000000. Its low 32 bits are 0, so the level reads 0 and
    // not the cap of 127.
    EXPECT_EQ(read_u32(o + OBJ_IMPACT), 0u);
}

TEST_F(StepsTest, Mode1DropsASmallHorizontalCorrectionWhenTheObjectBarelyMoved) {
    write_u32(o + OBJ_MOTION_MODE, 1);
    write_i32(o + OBJ_SIZE, 10);
    struct Case {
        double moved;
        Vec push;
        Vec reached_minus_push;
    };
    const double nan = std::nan("");
    // The correction is measured as |x| + |z| against 20, and the distance moved against the
    // settle distance of 2.5. A correction is dropped only when both are below their limits, and
    // then only in x and z, so the y of -7 still lifts the object by 7.
    const Case cases[] = {
        {1.0, {10, -7, -9}, {0, 7, 0}},     // 19: dropped, y kept
        {1.0, {10, -7, -10}, {-10, 7, 10}},  // 20: kept
        {2.5, {10, -7, -9}, {-10, 7, 9}},   // at the threshold: kept
        {nan, {1, 0, 1}, {0, 0, 0}},        // unordered counts as below
    };
    for (const Case& c : cases) {
        // Planted for each case, since a step stores its own length in this field.
        write_f64(o + OBJ_STEP_LENGTH, c.moved);
        move_answer = {{0, 0, 0}, {0, 0, 0}, c.push, 0};
        node_placed.clear();
        write_u8(o + OBJ_FLAGS_278, CONTACT_SCENE);
        run(0x40C42C);
        ASSERT_EQ(node_placed.size(), 1u);  // mode 1 goes on without a contact
        EXPECT_EQ(node_placed[0], c.reached_minus_push) << c.moved << " " << c.push[2];
        // The contact bit set beforehand is cleared, because the move reported no contact even
        // though the object was still placed.
        EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), 0);
    }
}

TEST_F(StepsTest, ABouncingContactReflectsTheDisplacement) {
    struct Case {
        Vec normal, displacement, push, velocity;
        double impact;
    };
    // The impact is the new velocity times the normal, scaled by 0.3 and divided by the velocity's
    // length. In the first case (30, -40, 0) turns into (30, 40, 0) with length 50, so 40 * 32768
    // * 0.3 / 50 = 7864.32 is stored as 7864. Unlike the sized step there is no cap at 127.
    const Case cases[] = {
        {{0, 0x8000, 0}, {30, -40, 0}, {0, -7, 0}, {30, 40, 0}, (40.0 * 32768 * 0.3) / 50.0},
        {{0, 0x5A82, 0x5A82}, {0, -100, 0}, {0, 0, 0}, {0, 1, 0}, (23170.0 * 0.3) / 1.0},
        {{0x4000, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, (16384.0 * 0.3) / 1.0},
        {{0x4000, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0},  // 0/0: indefinite, low bits 0
    };
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 3; ++k) {
            // The old position must not show in the result, which is the reached point less the
            // push.
            write_f64(o + OBJ_POSITION + 8 * k, -10.7);
            write_i32(o + OBJ_WHOLE_STEP + 4 * k, c.displacement[k]);
        }
        move_answer = {{5, 6, 7}, c.normal, c.push, 0x06};
        write_u8(o + OBJ_FLAGS_278, 0x41);
        run(0x40C70C);
        EXPECT_EQ(position(), (Vec{5 - c.push[0], 6 - c.push[1], 7 - c.push[2]}));
        EXPECT_EQ(at(read_u32(o + OBJ_COLLIDER)), position());
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(read_f64(o + OBJ_MOTION_VELOCITY + 8 * k), static_cast<double>(c.velocity[k]));
        EXPECT_EQ(read_u32(o + OBJ_IMPACT), static_cast<uint32_t>(static_cast<int64_t>(c.impact)));
        // From 0x41 only bit 1 is added; the other bits stay.
        EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), 0x43);
    }
    EXPECT_TRUE(node_placed.empty());  // the scene node is never moved
}

TEST_F(StepsTest, ABouncingObjectWithoutContactOnlyLosesItsContactBit) {
    write_f64(o + OBJ_POSITION, -10.7);
    write_u32(o + OBJ_IMPACT, 44);
    write_u8(o + OBJ_FLAGS_278, 0xFF);
    run(0x40C70C);
    // From 0xFF only bit 1 is cleared.
    EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), 0xFD);
    EXPECT_EQ(read_f64(o + OBJ_POSITION), -10.7);
    EXPECT_EQ(read_u32(o + OBJ_IMPACT), 44u);
    // The motion position still holds the zero from SetUp, so nothing was written back.
    EXPECT_EQ(read_f64(o + OBJ_MOTION_POSITION), 0.0);
}

}  // namespace
