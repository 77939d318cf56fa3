// The pair push-apart over real colliders, the per-frame pass with its
// callees standing in, and the camera collision.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/motion/tests/colliders_fixture.h"
#include "tests/stand_ins.h"

namespace {

// --- push_objects_apart ---------------------------------------------------------------------

class PushApartTest : public CollidersTest {
  protected:
    // The two objects get different divisors and factors, so an impact worked out with the other
    // object's pair gives another number and shows up. The base setup has to run first, as the
    // objects are built on it.
    void SetUp() override {
        CollidersTest::SetUp();
        impact_a_divisor.set(3.0);
        impact_a_factor.set(0.7);
        impact_b_divisor.set(5.0);
        impact_b_factor.set(0.3);
        a = pair_object(0, 20, 1.0);
        b = pair_object(1, 20, 1.0);
    }
    // The hit level and hit-by fields start at 0xEEEE so that a field left alone can be told from
    // one written with 0. The flag byte starts at 0x01, a bit the push must leave as it is when
    // there is no contact.
    uint32_t pair_object(uint32_t i, int32_t radius, double weight) {
        const uint32_t o = collider_object(i, {0, 0, 0}, radius);
        write_f64(o + OBJ_MASS, weight);
        write_u32(o + OBJ_HIT_LEVEL, 0xEEEE);
        write_u32(o + OBJ_HIT_BY, 0xEEEE);
        write_u8(o + OBJ_FLAGS_278, 0x01);
        return o;
    }
    // Changes the radius in the collider record, which the reach is taken from; the object itself
    // is not touched.
    void radius(uint32_t o, int32_t r) { write_i32(read_u32(o + OBJ_COLLIDER) + COLL_RADIUS, r); }
    // Pushes A at pa and B at pb apart; answers both points.
    std::pair<Vec, Vec> push(Vec pa, Vec pb) {
        const uint32_t va = vec(pa), vb = vec(pb);
        // esi, edi and ebp carry distinct values so that a register lost or swapped inside the
        // call is caught below, together with an unbalanced guest stack or a value left on the x87
        // stack.
        const GuestCall c{.eax = a, .edx = va, .ebx = b, .ecx = vb, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40D2DC, c);
        EXPECT_EQ(r.esi, 5u);
        EXPECT_EQ(r.edi, 6u);
        EXPECT_EQ(r.ebp, 7u);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_TRUE(r.fpu.empty());
        return {at(va), at(vb)};
    }
    // Needs the contact bit on both objects, so clearing the byte of A alone is enough to make
    // this false before the next push.
    bool touched() const {
        return (read_u8(a + OBJ_FLAGS_278) & CONTACT_OBJECT) != 0 && (read_u8(b + OBJ_FLAGS_278) & CONTACT_OBJECT) != 0;
    }
    uint32_t a = 0, b = 0;
};

TEST_F(PushApartTest, ObjectsTouchUpToTheirReach) {
    // Half radii 10 + 10: touching at 20 with no overlap, apart at 21.
    auto [pa, pb] = push({0, 0, 0}, {21, 0, 0});
    EXPECT_EQ(pb, (Vec{21, 0, 0}));
    EXPECT_FALSE(touched());
    EXPECT_EQ(read_u32(a + OBJ_HIT_LEVEL), 0xEEEEu);
    EXPECT_EQ(read_u8(a + OBJ_FLAGS_278), 0x01);
    // A gap of exactly 20 equals the reach, so it counts as a contact, yet the overlap is 0 and
    // neither point moves.
    std::tie(pa, pb) = push({0, 0, 0}, {20, 0, 0});
    EXPECT_EQ(pa, (Vec{0, 0, 0}));
    EXPECT_EQ(pb, (Vec{20, 0, 0}));
    EXPECT_TRUE(touched());
    EXPECT_EQ(read_u32(a + OBJ_HIT_BY), b);
    EXPECT_EQ(read_u32(b + OBJ_HIT_BY), a);
    // Neither object has a displacement here, so the impact is 0, and that 0 must replace the
    // 0xEEEE put there by the setup.
    EXPECT_EQ(read_u32(a + OBJ_HIT_LEVEL), 0u);
    // Radius 101 halves to 50; a displacement longer than that reaches further.
    radius(a, 101);
    radius(b, 101);
    // Drops the contact bit left by the earlier push, which would otherwise make the next check
    // read an old result.
    write_u8(a + OBJ_FLAGS_278, 0);
    push({0, 0, 0}, {101, 0, 0});
    EXPECT_FALSE(touched());
    push({0, 0, 0}, {100, 0, 0});
    EXPECT_TRUE(touched());
    // The length is sqrt(30² + 40²) = 50, no more than the halved radius of 50, so the reach stays
    // 50 + 50 = 100 and a gap of 101 is still apart.
    put(a + OBJ_WHOLE_STEP, {0, 30, 40});  // speed 50: the same reach
    write_u8(a + OBJ_FLAGS_278, 0);
    push({0, 0, 0}, {101, 0, 0});
    EXPECT_FALSE(touched());
    // The length is now sqrt(36² + 48²) = 60, which replaces A's 50 and makes the reach 60 + 50 =
    // 110. The displacement lies in y and z while the gap is in x: its length counts, not its
    // direction.
    put(a + OBJ_WHOLE_STEP, {0, 36, 48});  // speed 60
    push({0, 0, 0}, {101, 0, 0});
    EXPECT_TRUE(touched());
}

TEST_F(PushApartTest, ThePushIsSharedByWeight) {
    // A starts at the origin in each case, so moved_a is A's own displacement, while moved_b is
    // the final point of B and includes its start pb.
    struct Case {
        double wa, wb;
        Vec pb;
        Vec moved_a, moved_b;
    };
    // A takes its own weight over the sum of both as its share of the push p, truncated per axis,
    // and B takes what is left, so no unit is lost. With 0.3 and 0.3 at a gap of 13 the overlap is
    // 20 - 13 = 7: A gets 3.5 cut to 3 and B gets 4. A weight sum of 0 has no quotient and falls
    // back to halves.
    const Case cases[] = {
        {0.3, 0.3, {13, 0, 0}, {-3, 0, 0}, {17, 0, 0}},  // p = 7: 3 and 4
        {0.0, 1.7, {13, 0, 0}, {0, 0, 0}, {20, 0, 0}},   // A keeps its place
        {1.0, 1.0, {6, 8, 0}, {-2, -3, 0}, {9, 12, 0}},  // p = (5, 7, 0)
        {0.0, 0.0, {13, 0, 0}, {-3, 0, 0}, {17, 0, 0}},  // no weights: halves
        {1.0, -1.0, {13, 0, 0}, {-3, 0, 0}, {17, 0, 0}},
        {1.0, 1.0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},     // coincident: no direction, no push
        // Shares not exact in f32. The sum 0.1 + 0.2 narrowed: share 0.33333331f,
        // 3 x share truncates to 0 (unnarrowed it is 0.33333334f and gives 1).
        {0.1, 0.2, {17, 0, 0}, {0, 0, 0}, {20, 0, 0}},
        // The share 0.7 narrowed to 0.69999999f: 10 x share truncates to 6, not 7.
        {0.7, 0.3, {10, 0, 0}, {-6, 0, 0}, {14, 0, 0}},
    };
    for (const Case& c : cases) {
        write_f64(a + OBJ_MASS, c.wa);
        write_f64(b + OBJ_MASS, c.wb);
        // Both flag bytes are cleared for each case so that the contact check at the end of the
        // loop speaks for this push alone.
        write_u8(a + OBJ_FLAGS_278, 0);
        write_u8(b + OBJ_FLAGS_278, 0);
        const auto [pa, pb] = push({0, 0, 0}, c.pb);
        EXPECT_EQ(pa, c.moved_a) << c.wa << " " << c.wb;
        EXPECT_EQ(pb, c.moved_b) << c.wa << " " << c.wb;
        // Holds for the coincident pair as well: it is marked as touching although neither point
        // moves.
        EXPECT_TRUE(touched());
    }
}

// The level an object receives comes from the other's speed and weight, but from its own divisor
// and factor. It is truncated to a whole number and limited to 127.
TEST_F(PushApartTest, EachReceivesTheOthersImpact) {
    write_f64(a + OBJ_MASS, 0.3);
    write_f64(b + OBJ_MASS, 2.5);
    put(a + OBJ_WHOLE_STEP, {0, 6, 8});  // speed 10
    put(b + OBJ_WHOLE_STEP, {3, 4, 0});  // speed 5
    push({0, 0, 0}, {5, 0, 0});
    // 5 * 2.5 / 3.0 * 0.7 is about 2.92, stored as 2.
    EXPECT_EQ(read_u32(a + OBJ_HIT_LEVEL), static_cast<uint32_t>(((5 * 2.5) / 3.0) * 0.7));
    // 10 * 0.3 / 5.0 * 0.3 is 0.18, stored as 0, which still has to overwrite the 0xEEEE from the
    // setup.
    EXPECT_EQ(read_u32(b + OBJ_HIT_LEVEL), static_cast<uint32_t>(((10 * 0.3) / 5.0) * 0.3));
    write_f64(b + OBJ_MASS, 1000.0);  // 1166: capped
    // B's level becomes 10 * -1000 / 5 * 0.3 = -600, which read as unsigned is 4294966696. The
    // limit is an unsigned comparison, so a negative impact ends at 127 and not at 0.
    write_f64(a + OBJ_MASS, -1000.0);  // negative: its low 32 bits are above 127
    push({0, 0, 0}, {5, 0, 0});
    EXPECT_EQ(read_u32(a + OBJ_HIT_LEVEL), 127u);
    EXPECT_EQ(read_u32(b + OBJ_HIT_LEVEL), 127u);
}

// --- resolve_object_collisions -----------------------------------------------------------------

std::vector<std::string> calls;
// Object addresses as (A, B), in the order in which the pass hands them to the push.
std::vector<std::pair<uint32_t, uint32_t>> pairs_seen;
// Answers of the zone test, handed out in turn and started again at the end. It must not be empty,
// because its size is the divisor of a remainder.
std::vector<uint32_t> zone_results;
// Node handle to position. A handle with no entry stands for a node that has no position.
std::map<uint32_t, Vec> node_at;
// Both the cursor into zone_results and, as it is not wrapped, the number of zone tests made so
// far.
uint32_t zone_index;

void note(const char* what) { calls.push_back(what); }
void fake_lock() { note("lock"), stand_in_return(); }
void fake_unlock() { note("unlock"), stand_in_return(); }
void fake_wireframe() {
    GuestContext& g = guest();
    calls.push_back("wireframe " + std::to_string(g.eax) + " " + std::to_string(g.edx) + " " + std::to_string(g.ebx));
    stand_in_return();
}
void fake_collect() { note("collect"), stand_in_return(); }
void fake_sized() { calls.push_back("sized " + std::to_string(guest().eax)), stand_in_return(); }
void fake_bouncing() { calls.push_back("bouncing " + std::to_string(guest().eax)), stand_in_return(); }
// Moves B through the point that ecx refers to, so a test can see whether the pass writes the
// pushed point back to the object, its node and its collider.
void fake_push() {
    GuestContext& g = guest();
    pairs_seen.push_back({g.eax, g.ebx});
    write_i32(g.ecx, read_i32(g.ecx) + 1);  // B moves by +1 in x
    stand_in_return();
}
// The vector is written for result 2 only, as the real test does, so the pass cannot lean on it
// after any other answer.
void fake_zones() {
    GuestContext& g = guest();
    const uint32_t r = zone_results[zone_index++ % zone_results.size()];
    if (r == 2) {
        write_i32(g.edx, 3);
        write_i32(g.edx + 4, -4);
        write_i32(g.edx + 8, 5);
    }
    g.eax = r;
    stand_in_return();
}
// An unknown handle answers 0xFFFFFFFF and leaves the caller's point as it was; a known one fills
// the point and answers 0.
void fake_node_get() {
    GuestContext& g = guest();
    const auto it = node_at.find(g.eax);
    if (it == node_at.end()) {
        g.eax = 0xFFFFFFFFu;
    } else {
        for (uint32_t k = 0; k < 3; ++k) write_i32(g.edx + 4 * k, it->second[k]);
        g.eax = 0;
    }
    stand_in_return();
}
// Stores the position under the handle, so a later fake_node_get in the same pass finds what the
// pair step committed.
void fake_node_set() {
    GuestContext& g = guest();
    node_at[g.eax] = {read_i32(g.edx), read_i32(g.edx + 4), read_i32(g.edx + 8)};
    g.eax = 0;
    stand_in_return();
}

class PassTest : public CollidersTest {
  protected:
    // The recording variables are file-level and outlive a test, so each test has to empty them.
    // The mesh is loaded and the editor is off, which opens the gate of the pass, and the
    // wireframe key is up.
    void SetUp() override {
        CollidersTest::SetUp();
        calls.clear();
        pairs_seen.clear();
        zone_results = {0};
        zone_index = 0;
        node_at.clear();
        collision_mesh_loaded.set(1);
        editor_active.set(0);
        write_u8(KEY_STATES + 8, 0);
        live_object_count.set(0);
    }
    // Object i live, registered, its node handle 0x100 + i, standing at p.
    uint32_t live(uint32_t i, Vec p, uint8_t kinds = 0) {
        const uint32_t o = collider_object(i, p, 30);
        write_u32(o + OBJ_MODEL_NODE, 0x100 + i);
        write_u8(o + OBJ_FLAGS_A9, kinds);
        for (uint32_t k = 0; k < 3; ++k) write_f64(o + OBJ_MOTION_POSITION + 8 * k, p[k]);
        // The count is both the index of the free slot and the new length, so the entry is written
        // before the count is raised. The first object made live becomes entry 0, which the pass
        // treats as the camera; tests must create the camera first.
        write_u32(LIVE_OBJECT_LIST + 4 * live_object_count.get(), o);
        live_object_count.set(live_object_count.get() + 1);
        call_lifted(0x40BD2B, {.eax = read_u32(o + OBJ_COLLIDER), .edx = o});
        return o;
    }
    void pass() {
        // Each register gets its own value, so one that is not restored shows; only eax may come
        // back changed.
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40BFF8, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_TRUE(r.fpu.empty());
    }
    const StandIn lock_{lock_draw_target, fake_lock};
    const StandIn unlock_{unlock_draw_target, fake_unlock};
    const StandIn wire_{draw_collision_wireframe, fake_wireframe};
    const StandIn collect_{collect_live_objects, fake_collect};
    const StandIn sized_{resolve_sized_object_collision, fake_sized};
    const StandIn bouncing_{resolve_bouncing_object_collision, fake_bouncing};
    // A test that needs another push declares its own StandIn for the same function, which takes
    // over from this one while it is in scope.
    const StandIn push_{push_objects_apart, fake_push};
    const StandIn zones_{object_test_attached_zones, fake_zones};
    const StandIn get_{node_get_position, fake_node_get};
    const StandIn set_{node_set_position, fake_node_set};
};

TEST_F(PassTest, TheGateKeepsEverythingAsItWas) {
    const uint32_t camera = live(0, {0, 0, 0}), o = live(1, {5, 5, 5}, SIZED_COLLIDER), p = live(2, {9, 9, 9});
    write_u8(o + OBJ_FLAGS_278, CONTACT_OBJECT);
    // With the key down, a wireframe drawn ahead of the gate would appear in calls.
    write_u8(KEY_STATES + 8, 1);
    // First no mesh with the editor off, then a mesh with the editor on: either condition alone
    // must stop the pass, before it even clears the contact bits.
    for (auto [loaded, editor] : {std::pair{0u, 0u}, std::pair{1u, 1u}}) {
        collision_mesh_loaded.set(loaded);
        editor_active.set(editor);
        pass();
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(pairs_seen.empty());
        EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), CONTACT_OBJECT);
    }
    (void)camera;
    (void)p;
}

TEST_F(PassTest, StepsPairsAndZonesLeaveOutHiddenAndCameraObjects) {
    current_draw_target.set(0x4400);
    write_u32(WIREFRAME_MESH, 0x5566);
    write_u8(KEY_STATES + 8, 1);
    // The camera carries both collider kinds and is expected in the sized step only, so the sized
    // kind wins over the plain one.
    const uint32_t camera = live(0, {0, 0, 0}, SIZED_COLLIDER | PLAIN_COLLIDER);
    const uint32_t a = live(1, {10, 0, 0}, PLAIN_COLLIDER), hidden = live(2, {20, 0, 0}, SIZED_COLLIDER);
    const uint32_t b = live(3, {30, 0, 0}), c = live(4, {40, 0, 0});
    write_u8(hidden + OBJ_FLAGS_AB, OBJECT_HIDDEN);
    // All bits are set so that the 0xEF expected below proves two things: the pass clears the
    // contact bit 0x10 and no other, and it does so for the camera and the hidden object too.
    for (uint32_t o : {camera, a, hidden, b, c}) write_u8(o + OBJ_FLAGS_278, 0xFF);
    pass();
    const std::vector<std::string> expected = {"lock", "wireframe 17408 21862 1", "unlock", "collect",
                                               "sized " + std::to_string(camera), "bouncing " + std::to_string(a)};
    EXPECT_EQ(calls, expected);
    for (uint32_t o : {camera, a, hidden, b, c}) EXPECT_EQ(read_u8(o + OBJ_FLAGS_278), 0xEF);
    using P = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(pairs_seen, (std::vector<P>{{a, b}, {a, c}, {b, c}}));
    // B and C moved by every pair they were B of; the last entry is never A.
    EXPECT_EQ(node_at[0x103], (Vec{31, 0, 0}));
    // C was the B of two pairs, (a, c) and (b, c), so it moves from 40 to 42, and the second push
    // starts from the result of the first.
    EXPECT_EQ(node_at[0x104], (Vec{42, 0, 0}));
    EXPECT_EQ(read_f64(c + OBJ_POSITION), 42.0);
    EXPECT_EQ(at(read_u32(c + OBJ_COLLIDER)), (Vec{42, 0, 0}));
    // Uses count, because the index operator would insert an entry for the handle it asks about.
    EXPECT_EQ(node_at.count(0x100), 0u);
    EXPECT_EQ(node_at.count(0x102), 0u);
    EXPECT_EQ(zone_index, 3u);  // a, b and c
}

TEST_F(PassTest, EveryVisitedPairIsCommittedAsWholeUnits) {
    live(0, {0, 0, 0});
    const uint32_t a = live(1, {0, 0, 0}), b = live(2, {0, 0, 0});
    const StandIn push(push_objects_apart, [] { stand_in_return(); });  // no touch
    for (uint32_t o : {a, b}) {
        write_f64(o + OBJ_MOTION_POSITION, 10.9);
        write_f64(o + OBJ_MOTION_POSITION + 8, -3.7);
        write_f64(o + OBJ_MOTION_POSITION + 16, 0.3);
        // The whole position serves as the frame's starting point, from which the distance moved
        // is measured after the commit.
        put(o + OBJ_WHOLE_POSITION, {7, 1, 0});
    }
    pass();
    for (uint32_t o : {a, b}) {
        EXPECT_EQ(read_f64(o + OBJ_POSITION), 10.0);
        EXPECT_EQ(read_f64(o + OBJ_POSITION + 8), -3.0);
        // The motion position is cut as well, from 0.3 to 0.0, so no fraction carries over into
        // the next frame.
        EXPECT_EQ(read_f64(o + OBJ_MOTION_POSITION + 16), 0.0);
        EXPECT_EQ(at(read_u32(o + OBJ_COLLIDER)), (Vec{10, -3, 0}));
    }
    EXPECT_EQ(node_at[0x101], (Vec{10, -3, 0}));
    // A's distance is recomputed from the frame start (3, -4, 0): 5.
    EXPECT_EQ(read_f64(a + OBJ_STEP_LENGTH), 5.0);
}

// The three chops of a point leave below esp what the real chop calls
// leave (the control words the push finds under its return address), with
// the same points, and the x87 stack as they leave it.
TEST_F(PassTest, TheChopsOfAPointLeaveWhatTheRealCallsLeave) {
    live(0, {0, 0, 0});
    const uint32_t a = live(1, {0, 0, 0}), b = live(2, {0, 0, 0});
    static std::vector<uint32_t> under;
    const StandIn push(push_objects_apart, [] {
        const GuestContext& g = guest();
        under.push_back(read_u32(g.esp - 8));  // the two control words, below the chop's return address
        stand_in_return();
    });
    const auto once = [&] {
        under.clear();
        // Both runs start from the same empty x87 stack and control word; otherwise leftovers of
        // the first run would make the slots compared below differ.
        guest().fpu_stack = FpuStack{};
        guest().fpu_control = 0x037F;
        // A pass leaves the positions truncated, so the fractions have to be put back before each
        // run.
        for (uint32_t o : {a, b}) {
            write_f64(o + OBJ_MOTION_POSITION, -10.9);
            write_f64(o + OBJ_MOTION_POSITION + 8, 3.7);
            write_f64(o + OBJ_MOTION_POSITION + 16, -0.3);
        }
        pass();
        // The order is the words found under the stack, the six coordinates, then the eight x87
        // slots, so element 0 is the control word pair. Doubles are compared as bits, which also
        // tells -0.0 from 0.0, a difference that matters for -0.3.
        std::vector<uint64_t> seen(under.begin(), under.end());
        for (uint32_t o : {a, b})
            for (uint32_t k = 0; k < 3; ++k) seen.push_back(std::bit_cast<uint64_t>(read_f64(o + OBJ_POSITION + 8 * k)));
        for (int i = 0; i < 8; ++i) seen.push_back(std::bit_cast<uint64_t>(guest().fpu_stack.slot[i]));
        return seen;
    };
    const std::vector<uint64_t> fast = once();
    static int chops = 0;
    chops = 0;
    std::vector<uint64_t> called;
    {
        const StandIn chop(float_to_int_chop, [] {
            ++chops;
            sub_0045943E();
        });
        called = once();
    }
    EXPECT_EQ(chops, 6);  // A's point, then B's
    EXPECT_EQ(fast, called);
    EXPECT_EQ(read_f64(a + OBJ_POSITION), -10.0);
    EXPECT_EQ(fast[0], 0x1F7F037Fu);  // the caller's control word, then the chopping one
}

TEST_F(PassTest, ZoneResultsMoveTheObjectToItsNodeOrAwayFromTheZone) {
    live(0, {0, 0, 0});
    const uint32_t a = live(1, {100, 200, 300}), b = live(2, {100, 200, 300}), c = live(3, {100, 200, 300}),
                   d = live(4, {100, 200, 300});
    // The push moves nothing here, so each change of place comes from the zone results alone.
    const StandIn push(push_objects_apart, [] { stand_in_return(); });
    // Node 0x104 names no node: it is never placed and has no position.
    const StandIn set(node_set_position, [] {
        if (guest().eax != 0x104) fake_node_set();
        else stand_in_return();
    });
    // Handed out in list order to a, b, c and d. The last is 2 again, so d is told to move away
    // from a zone but has no node position to subtract the vector from.
    zone_results = {1, 2, 3, 2};
    pass();
    EXPECT_EQ(read_f64(a + OBJ_POSITION), 100.0);                    // 1: at its node
    EXPECT_EQ(at(read_u32(b + OBJ_COLLIDER)), (Vec{97, 204, 295}));  // 2: node - V
    EXPECT_EQ(node_at[0x102], (Vec{97, 204, 295}));
    EXPECT_EQ(read_f64(b + OBJ_POSITION + 16), 295.0);
    EXPECT_EQ(read_f64(c + OBJ_POSITION), 100.0);                    // 3: ignored
    EXPECT_EQ(read_f64(d + OBJ_POSITION), 100.0);                    // no node: it keeps its place
    EXPECT_EQ(at(read_u32(d + OBJ_COLLIDER)), (Vec{100, 200, 300}));
}

// --- resolve_camera_collision --------------------------------------------------------------

struct CameraMove {
    Vec reached, push;
    uint8_t flags;
};
CameraMove camera_move;
std::vector<Vec> camera_starts;
// Takes the object in eax and fills three points: the place reached at edx, a zero vector at ebx
// and the push at ecx. The contact flags go back in eax. The whole position on entry is recorded
// as the start of the move.
void fake_camera_move() {
    GuestContext& g = guest();
    const uint32_t s = g.eax + OBJ_WHOLE_POSITION;
    camera_starts.push_back({read_i32(s), read_i32(s + 4), read_i32(s + 8)});
    for (uint32_t k = 0; k < 3; ++k) {
        write_i32(g.edx + 4 * k, camera_move.reached[k]);
        write_i32(g.ebx + 4 * k, 0);
        write_i32(g.ecx + 4 * k, camera_move.push[k]);
    }
    g.eax = camera_move.flags;
    stand_in_return();
}

class CameraTest : public CollidersTest {
  protected:
    void SetUp() override {
        CollidersTest::SetUp();
        collision_mesh_loaded.set(1);
        editor_active.set(0);
        camera_collider_radius.set(64);
        camera_collision_limit.set(100.3f);
        // The object is made without a collider, so the first call that passes the gate has to
        // create one.
        camera = object(0);
        write_u32(LIVE_OBJECT_LIST, camera);
        live_object_count.set(1);
        camera_move = {{0, 0, 0}, {0, 0, 0}, 0};
        camera_starts.clear();
        node_at.clear();
    }
    // The point at eax is both input and output: it holds the wanted eye on entry and the
    // corrected one on return. The result is 1 only when a contact pulled the eye back.
    uint32_t eye(Vec wanted, Vec* corrected) {
        const uint32_t p = vec(wanted);
        const GuestCall c{.eax = p, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x40D5E4, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_TRUE(r.fpu.empty());
        *corrected = at(p);
        return r.eax;
    }
    uint32_t camera = 0;
    const StandIn move_{move_collider_in_steps, fake_camera_move};
    const StandIn set_{node_set_position, fake_node_set};
};

TEST_F(CameraTest, TheGateAndAnEmptyListLeaveTheEyeAlone) {
    Vec e;
    collision_mesh_loaded.set(0);
    EXPECT_EQ(eye({1, 2, 3}, &e), 0u);
    collision_mesh_loaded.set(1);
    editor_active.set(1);
    EXPECT_EQ(eye({1, 2, 3}, &e), 0u);
    editor_active.set(0);
    live_object_count.set(0);
    EXPECT_EQ(eye({1, 2, 3}, &e), 0u);
    EXPECT_EQ(e, (Vec{1, 2, 3}));
    // A refused call must not create the collider either.
    EXPECT_EQ(read_u32(camera + OBJ_COLLIDER), 0u);
    EXPECT_TRUE(camera_starts.empty());
}

TEST_F(CameraTest, TheFirstCallMakesTheCollider) {
    camera_move = {{10, 20, 30}, {0, 0, 0}, 0};
    Vec e;
    EXPECT_EQ(eye({10, 20, 30}, &e), 0u);
    const uint32_t c = read_u32(camera + OBJ_COLLIDER);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(read_u8(c + COLL_KIND), 7);
    EXPECT_EQ(read_i32(c + COLL_RADIUS), 64);
    EXPECT_EQ(read_u32(camera + OBJ_SIZE), 64u);
    EXPECT_EQ(collider_registry_count.get(), 1u);
    EXPECT_EQ(read_u32(registry_entry(0) + ENTRY_OBJECT), camera);
    EXPECT_EQ(camera_starts, std::vector<Vec>{(Vec{10, 20, 30})});  // a zero move
    // The second call has to find the collider of the first, or each frame would add another entry
    // to the registry.
    eye({11, 20, 30}, &e);
    EXPECT_EQ(read_u32(camera + OBJ_COLLIDER), c);
    EXPECT_EQ(collider_registry_count.get(), 1u);
}

TEST_F(CameraTest, AContactNearTheWantedPlacePullsTheEyeBack) {
    Vec e;
    // Giving the camera a collider up front keeps this test clear of the first call's special
    // start at the wanted place.
    write_u32(camera + OBJ_COLLIDER, collider(7, {0, 0, 0}, 64));
    // No contact: the point reached, which the next move starts from.
    camera_move = {{98, 0, 0}, {5, 5, 5}, 0};
    EXPECT_EQ(eye({100, 0, 0}, &e), 0u);
    EXPECT_EQ(e, (Vec{98, 0, 0}));
    EXPECT_EQ(at(camera + OBJ_WHOLE_POSITION), (Vec{98, 0, 0}));
    EXPECT_TRUE(node_at.empty());
    // Squared distance 100 below the limit 100.3: corrected by the push.
    camera_move = {{90, 0, 0}, {-3, 2, 0}, 0x02};
    EXPECT_EQ(eye({100, 0, 0}, &e), 1u);
    EXPECT_EQ(e, (Vec{93, -2, 0}));
    EXPECT_EQ(node_at[0], (Vec{93, -2, 0}));
    EXPECT_EQ(at(read_u32(camera + OBJ_COLLIDER)), (Vec{93, -2, 0}));
    EXPECT_EQ(at(camera + OBJ_WHOLE_POSITION), (Vec{93, -2, 0}));
    // Equal to the limit and above it: the wanted place stays.
    for (float limit : {100.0f, 99.7f}) {
        camera_collision_limit.set(limit);
        node_at.clear();
        EXPECT_EQ(eye({100, 0, 0}, &e), 0u);
        EXPECT_EQ(e, (Vec{100, 0, 0}));
        EXPECT_EQ(at(camera + OBJ_WHOLE_POSITION), (Vec{100, 0, 0}));
        EXPECT_TRUE(node_at.empty());
    }
}

}  // namespace
