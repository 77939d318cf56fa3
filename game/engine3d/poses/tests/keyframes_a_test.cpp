// animate_model_a and its samplers over compact keys: the key search, the
// weights between keys, the two-file blend, the driver's two roads, pose
// flags, slots that hold no file, short tracks of the second file, and the
// block moves that the GPU path is offered.
#include <cmath>
#include <limits>

#include "game/engine3d/poses/tests/animation_fixture.h"

namespace {

constexpr uint32_t SAMPLE = 0x459808, SAMPLE_TWO = 0x4599EC, ANIMATE = 0x459D60;
// 23170 is 0x8000 / sqrt 2, the sine and cosine of 45 degrees, so these are quarter turns about z,
// y and x.
constexpr Quat Q1 = {0, 0, 23170, 23170}, Q2 = {0, 23170, 0, 23170}, Q3 = {23170, 0, 0, 23170};
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The host's own form of the guest blend, in 64 bits so that the products cannot overflow. The
// shift rounds down, not towards zero: -7 and 0 at 128 give -896 >> 8 = -4. A negative t
// extrapolates before a, as 0 and 100 at -128 give -50.
int32_t blend(int64_t a, int64_t b, int64_t t) { return static_cast<int32_t>((a * (256 - t) + b * t) >> 8); }
Vec blend(const Vec& a, const Vec& b, int32_t t) { return {blend(a[0], b[0], t), blend(a[1], b[1], t), blend(a[2], b[2], t)}; }

// Records first and then runs the real routine, so the pose still comes out as usual while the
// test can see the arguments.
void spy_slerp() {
    see_call();
    sub_0045BF68();
}
void spy_sample() {
    see_call();
    sub_00459808();
}
void spy_sample_two() {
    see_call();
    sub_004599EC();
}
// Reads EBX of each recorded call, which is the weight only for slerp calls; use it while
// spy_slerp is the one spy recording.
std::vector<uint32_t> weights() {
    std::vector<uint32_t> w;
    for (const SeenCall& c : seen_calls()) w.push_back(c.ebx);
    return w;
}

// Both channels share the same key times, so one search result serves both. The position steps
// grow (100, 200, 300, 400 in x), so picking the wrong interval changes the answer.
const std::vector<RotKey> ROTATIONS = {{0, UNIT_Q}, {10, Q1}, {20, Q2}, {30, Q3}, {40, UNIT_Q}};
const std::vector<PosKey> POSITIONS = {
    {0, {0, 0, 0}}, {10, {100, 10, -10}}, {20, {300, 30, -30}}, {30, {600, 60, -60}}, {40, {1000, 100, -100}}};
// Values that differ from the poses the tests expect, so a channel that was left alone can be told
// from one that was written.
const Vec START = {7, 8, 9};
const Mat START_M = {1, 2, 3, 4, 5, 6, 7, 8, 9};

class KeyframesA : public AnimationTest {
  protected:
    // The model goes into slot 1, which is why the driver tests pass 0x10000 as the model handle.
    void SetUp() override {
        AnimationTest::SetUp();
        model_ = model(1, 2);
        node0_ = node(model_, 0);
        node1_ = node(model_, 1);
        reset_nodes();
    }
    void reset_nodes() {
        for (uint32_t n : {node0_, node1_}) {
            put(n + NODE_POSITION, START);
            put(n + NODE_ORIENTATION, START_M);
        }
    }
    // The odd register values are markers: the routine has no use for them as inputs, and finding
    // them unchanged afterwards shows that they were preserved. The time travels as raw float
    // bits.
    GuestCall sample(uint32_t track, float time, uint32_t flags) {
        return call_lifted(SAMPLE, {.eax = node0_, .edx = track, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1,
                                    .ebp = 0xEB, .stack = {f32_bits(time), flags}});
    }
    // Frames are integers here, unlike the float time of the single-track sampler. The factor is a
    // float in 256ths: 0 gives track A's sample and 256 track B's.
    GuestCall sample_two(uint32_t a, uint32_t b, int32_t frame_a, int32_t frame_b, float factor, uint32_t flags) {
        return call_lifted(SAMPLE_TWO, {.eax = node0_, .edx = a, .ebx = b, .ecx = uint32_t(frame_a), .esi = 0x51,
                                        .edi = 0xD1, .ebp = 0xEB,
                                        .stack = {uint32_t(frame_b), f32_bits(factor), flags}});
    }
    Vec position(uint32_t n) const { return vec(n + NODE_POSITION); }
    Mat orientation(uint32_t n) const { return mat(n + NODE_ORIENTATION); }
    uint32_t model_ = 0, node0_ = 0, node1_ = 0;
};

TEST_F(KeyframesA, KeySearchTakesKeysAndWeights) {
    const uint32_t track = compact_track(ROTATIONS, POSITIONS);
    const StandIn spy(quaternion_slerp, spy_slerp);
    // The search answers the upper key. For 15 it halves 0..4 to 0..2, then to 1..2, and the
    // weight is (15 - 10) x 256 / 10 = 128. A key is taken as stored only when the upper key is
    // not after the time, so time 0 ends at keys 0 and 1 and still slerps with weight 0. NaN
    // compares as unordered, which moves the lower bound up each time and ends on the last key.
    struct Case {
        float time;
        Vec position;
        std::vector<uint32_t> weights;  // of the slerp, none when a key is taken
        Quat taken;                     // the key taken as stored
    } cases[] = {
        {20, POSITIONS[2].p, {}, Q2},                                      // equal to key 2
        {15, blend(POSITIONS[1].p, POSITIONS[2].p, 128), {128}, {}},        // between keys 1 and 2
        {0, POSITIONS[0].p, {0}, {}},                                      // equal to key 0: t = 0
        {-5, blend(POSITIONS[0].p, POSITIONS[1].p, -128), {uint32_t(-128)}, {}},  // before key 0
        {12.5f, blend(POSITIONS[1].p, POSITIONS[2].p, 64), {64}, {}},
        {40, POSITIONS[4].p, {}, UNIT_Q},  // the last key
        {99, POSITIONS[4].p, {}, UNIT_Q},
        {NaN, POSITIONS[4].p, {}, UNIT_Q},
    };
    for (const Case& k : cases) {
        reset_nodes();
        seen_calls().clear();
        const GuestCall r = sample(track, k.time, 0);
        EXPECT_EQ(position(node0_), k.position) << k.time;
        EXPECT_EQ(weights(), k.weights) << k.time;
        // The matrix is checked only where a key is taken unchanged; for times between keys the
        // weight handed to the slerp is the check.
        if (k.weights.empty()) {
            EXPECT_EQ(orientation(node0_), host_matrix_of(k.taken)) << k.time;
        }
        // The routine pops its own two stack arguments.
        EXPECT_EQ(r.esp, r.call_esp + 8);
        expect_registers_kept({.ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB}, r,
                              CHANGES_EAX | CHANGES_EDX);
        EXPECT_TRUE(r.fpu.empty());  // the x87 stack as it was
    }
    // Two keys: no search step. (0, 0, 0) and (256, -100, 512) at 10 and 30.
    const uint32_t two = compact_track({{10, UNIT_Q}, {30, Q1}}, {{10, {0, 0, 0}}, {30, {256, -100, 512}}});
    seen_calls().clear();
    sample(two, 13, 0);
    // The weight is cut to 38 before blending, and each product then rounds down: -100 x 38 =
    // -3800, and >> 8 gives -15.
    EXPECT_EQ(position(node0_), (Vec{38, -15, 76}));  // 3 x 256 / 20 = 38.4
    EXPECT_EQ(weights(), std::vector<uint32_t>{38});
    sample(two, 5, 0);
    // Before the first key the weight is (5 - 10) x 256 / 20 = -64, so the line through the two
    // keys is extended backwards.
    EXPECT_EQ(position(node0_), (Vec{-64, 25, -128}));
}

TEST_F(KeyframesA, PoseFlagsAndShortTracksLeaveChannels) {
    const uint32_t track = compact_track(ROTATIONS, POSITIONS);
    sample(track, 20, 1);
    EXPECT_EQ(orientation(node0_), START_M);
    EXPECT_EQ(position(node0_), POSITIONS[2].p);
    reset_nodes();
    // Only bits 0 and 1 decide which channels run here; the set upper bits must make no
    // difference.
    sample(track, 20, 0xFFFFFF02);
    EXPECT_EQ(orientation(node0_), host_matrix_of(Q2));
    EXPECT_EQ(position(node0_), START);
    reset_nodes();
    sample(track, 20, 3);
    EXPECT_EQ(orientation(node0_), START_M);
    EXPECT_EQ(position(node0_), START);
    // A channel needs at least two keys. The lone key holds values unlike the starting pose, so
    // applying it would show.
    for (const uint32_t t : {compact_track({{0, Q1}}, {{0, {1, 1, 1}}}), compact_track({}, {})}) {
        sample(t, 0, 0);
        EXPECT_EQ(orientation(node0_), START_M);
        EXPECT_EQ(position(node0_), START);
    }
}

TEST_F(KeyframesA, KeysAtOneTimeWeighNothing) {
    // The guest divided by zero here and stored the integer indefinite.
    const uint32_t track = compact_track({{10, Q1}, {10, Q2}, {20, Q3}}, {{10, {100, 0, 0}}, {10, {200, 0, 0}}, {20, {1, 1, 1}}});
    const StandIn spy(quaternion_slerp, spy_slerp);
    capture_stderr_begin();
    sample(track, 5, 0);
    EXPECT_EQ(capture_stderr_end(), "");
    EXPECT_EQ(position(node0_), (Vec{100, 0, 0}));
    EXPECT_EQ(weights(), std::vector<uint32_t>{0});
    EXPECT_EQ(seen_calls()[0].eax, read_u32(track + TRACK_ROTATION_KEYS) + KEY_VALUE);
}

TEST_F(KeyframesA, TwoTracksBlendInIntegers) {
    const uint32_t a = compact_track({{10, UNIT_Q}, {30, Q1}}, {{10, {0, 0, 0}}, {30, {256, -100, 512}}});
    const uint32_t same = compact_track({{10, UNIT_Q}, {10, Q1}}, {{10, {100, 0, 0}}, {10, {200, 0, 0}}});
    // Track A is sampled at the given frame, and factor 0 drops track B's share. Frame 15 weighs 5
    // x 256 / 20 = 64. With two keys at 10, frame 9 lies before the upper key and gets weight 0,
    // hence the first key, while frame 10 takes the upper key as stored.
    struct Case {
        uint32_t track;
        int32_t frame;
        Vec position;
    } cases[] = {
        {a, 13, {38, -15, 76}}, {a, 15, {64, -25, 128}}, {a, 10, {0, 0, 0}}, {a, 5, {-64, 25, -128}},
        {a, 30, {256, -100, 512}}, {a, 31, {256, -100, 512}}, {same, 9, {100, 0, 0}}, {same, 10, {200, 0, 0}},
    };
    for (const Case& k : cases) {
        const GuestCall r = sample_two(k.track, k.track, k.frame, 0, 0.0f, 0);
        EXPECT_EQ(position(node0_), k.position) << k.frame;
        EXPECT_EQ(r.esp, r.call_esp + 12);
        // EAX holds the last component written and ECX the node on return; these are checked
        // because EAX to EDX are not preserved by this routine.
        EXPECT_EQ(r.eax, uint32_t(k.position[2]));
        EXPECT_EQ(r.ecx, node0_);
        expect_registers_kept({.esi = 0x51, .edi = 0xD1, .ebp = 0xEB}, r,
                              CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
    }
    // The blend of the two samples: 128 of (100, 0, -7) and (200, 0, 0).
    const uint32_t pa = compact_track({}, {{0, {100, 0, -7}}, {10, {100, 0, -7}}});
    const uint32_t pb = compact_track({}, {{0, {200, 0, 0}}, {10, {200, 0, 0}}});
    // Frame 10 is the last key of both tracks, so the samples are exact and only the final blend
    // is under test; -7 at half weight rounds down to -4.
    sample_two(pa, pb, 10, 10, 128.0f, 0);
    EXPECT_EQ(position(node0_), (Vec{150, 0, -4}));
    sample_two(pa, pb, 10, 10, 256.0f, 0);
    EXPECT_EQ(position(node0_), (Vec{200, 0, 0}));

    // Orientation: the key weights, then the factor chopped (127.9 -> 127).
    const uint32_t rb = compact_track({{0, UNIT_Q}, {256, Q1}}, {});
    const StandIn spy(quaternion_slerp, spy_slerp);
    // Track A at 15 weighs 5 x 256 / 20 = 64, and track B at 64 weighs 64 x 256 / 256 = 64. The
    // return addresses tell the three slerps apart: sample A, sample B, then the blend of the two.
    sample_two(a, rb, 15, 64, 127.9f, 0);
    ASSERT_EQ(seen_calls().size(), 3u);
    EXPECT_EQ(weights(), (std::vector<uint32_t>{64, 64, 127}));
    EXPECT_EQ(seen_calls()[0].return_va, 0x459ACAu);
    EXPECT_EQ(seen_calls()[1].return_va, 0x459B9Du);
    EXPECT_EQ(seen_calls()[2].return_va, 0x459B28u);
}

TEST_F(KeyframesA, ShortSecondTrackUsesWhatItHas) {
    // Track A has two equal keys, so its sample is the same at any frame and a change in the
    // result can only come from track B.
    const uint32_t a = compact_track({{0, UNIT_Q}, {20, UNIT_Q}}, {{0, {100, 0, 0}}, {20, {100, 0, 0}}});
    // No key in track B: track A's sample stands in.
    sample_two(a, compact_track({}, {}), 10, 10, 128.0f, 0);
    EXPECT_EQ(position(node0_), (Vec{100, 0, 0}));
    EXPECT_EQ(orientation(node0_), host_matrix_of(UNIT_Q));
    // One key after frame B: that key, as it also is at or before it.
    const uint32_t one = compact_track({{50, Q1}}, {{50, {300, 0, 0}}});
    sample_two(a, one, 10, 10, 256.0f, 0);
    EXPECT_EQ(position(node0_), (Vec{300, 0, 0}));
    EXPECT_EQ(orientation(node0_), host_matrix_of(Q1));
}

TEST_F(KeyframesA, KeysTakenAsStoredAreOfferedToTheGpuPath) {
    const uint32_t a = compact_track({{0, UNIT_Q}, {20, Q1}}, {});
    const uint32_t b = compact_track({{0, UNIT_Q}, {20, Q2}}, {});
    const GuestCall r = sample_two(a, b, 20, 30, 0.0f, 0);
    std::vector<SeenMove> moves;
    // The hook sees block moves from other routines too, so only sites within the two-track
    // sampler are kept.
    for (const SeenMove& m : seen_moves())
        if (m.site >= 0x4599EC && m.site < 0x459D60) moves.push_back(m);
    ASSERT_EQ(moves.size(), 4u);
    // Rebuilds the address of the sampler's local quaternion from its stack frame: 4 bytes of
    // return address, 12 of saved registers and 92 of locals. A change to that frame layout
    // changes this sum.
    const uint32_t quat_a = r.call_esp - 4 - 12 - 92 + 16;  // below the return and the saves, at +16 of the 92 bytes
    // Each quaternion copy is a pair of moves: four dwords, then a byte move for the remainder,
    // whose count is 0 but which still reaches the hook. Its addresses are those left by the first
    // move, 16 bytes further on. Key 1 starts at 20 and its value at 24, so the second source is
    // 40.
    const SeenMove expected[] = {
        {0x459A71, read_u32(a + TRACK_ROTATION_KEYS) + 20 + 4, quat_a, 4, 4, 1},
        {0x459A78, read_u32(a + TRACK_ROTATION_KEYS) + 40, quat_a + 16, 0, 1, 1},
        {0x459AFE, read_u32(b + TRACK_ROTATION_KEYS) + 20 + 4, quat_a + 16, 4, 4, 1},
        {0x459B05, read_u32(b + TRACK_ROTATION_KEYS) + 40, quat_a + 32, 0, 1, 1},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(moves[i].site, expected[i].site);
        EXPECT_EQ(moves[i].source, expected[i].source) << i;
        EXPECT_EQ(moves[i].destination, expected[i].destination) << i;
        EXPECT_EQ(moves[i].count, expected[i].count) << i;
        EXPECT_EQ(moves[i].size, expected[i].size) << i;
        EXPECT_EQ(moves[i].direction, 1);
    }
    EXPECT_EQ(moves[0].destination + 16, moves[2].destination);  // quaternion B follows A
    EXPECT_EQ(orientation(node0_), host_matrix_of(Q1));
}

TEST_F(KeyframesA, OneFileSamplesEachNodeAtTheBlendedTime) {
    const uint32_t t0 = compact_track(ROTATIONS, POSITIONS), t1 = compact_track(ROTATIONS, POSITIONS);
    const uint32_t file = anim_file(2, {t0, t1});
    const StandIn spy(sample_node_track, spy_sample);
    // Both handles name slot 2, with times 10 and 20, so the driver blends the times and samples
    // each node once. The model handle's low half, 5, plays no part in the expected result.
    const GuestCall c{.eax = 0x10005, .edx = 0x2000A, .ebx = 0x20014, .ecx = 128, .esi = 0x51, .edi = 0xD1,
                      .ebp = 0xEB, .stack = {0}};
    const GuestCall r = call_lifted(ANIMATE, c);
    ASSERT_EQ(seen_calls().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const SeenCall& s = seen_calls()[i];
        EXPECT_EQ(s.eax, node(model_, i));
        EXPECT_EQ(s.edx, node(file, i));
        EXPECT_EQ(s.stack[0], f32_bits(15.0f));  // (20 x 128 + 10 x 128) / 256
        EXPECT_EQ(s.stack[1], 0u);
        EXPECT_EQ(s.return_va, 0x459E3Bu);
    }
    EXPECT_EQ(position(node1_), blend(POSITIONS[1].p, POSITIONS[2].p, 128));
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.esp, r.call_esp + 4);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);

    // Factor 0, A = B: frame A itself.
    call_lifted(ANIMATE, {.eax = 0x10000, .edx = 0x2001E, .ebx = 0x2001E, .ecx = 0, .stack = {0}});
    EXPECT_EQ(seen_calls().back().stack[0], f32_bits(30.0f));
}

TEST_F(KeyframesA, PoseFlagsThroughTheDriver) {
    anim_file(2, {compact_track(ROTATIONS, POSITIONS), compact_track(ROTATIONS, POSITIONS)});
    anim_file(3, {compact_track(ROTATIONS, POSITIONS), compact_track(ROTATIONS, POSITIONS)});
    // At time 20 with factor 0 both roads must give key 2, so one set of expectations serves for
    // the one-file and the two-file case.
    for (const uint32_t b : {0x20014u, 0x30014u}) {  // one file, two files
        for (uint32_t flags : {0u, 1u, 2u, 3u}) {
            reset_nodes();
            call_lifted(ANIMATE, {.eax = 0x10000, .edx = 0x20014, .ebx = b, .ecx = 0, .stack = {flags}});
            for (uint32_t n : {node0_, node1_}) {
                EXPECT_EQ(orientation(n), flags & 1 ? START_M : host_matrix_of(Q2)) << flags;
                EXPECT_EQ(position(n), flags & 2 ? START : POSITIONS[2].p) << flags;
            }
        }
    }
}

TEST_F(KeyframesA, TwoFilesHandEachNodeBothTracks) {
    const uint32_t a0 = compact_track(ROTATIONS, POSITIONS), a1 = compact_track(ROTATIONS, POSITIONS);
    const uint32_t b0 = compact_track(ROTATIONS, POSITIONS), b1 = compact_track(ROTATIONS, POSITIONS);
    anim_file(2, {a0, a1});
    anim_file(3, {b0, b1});
    const StandIn spy(sample_two_node_tracks, spy_sample_two);
    // Different slots, so the times are not blended: 10 and 20 reach the sampler as integers and
    // the factor as 64.0, still in 256ths. Flag 2 is passed through and keeps the starting
    // position.
    const GuestCall r = call_lifted(ANIMATE, {.eax = 0x10000, .edx = 0x2000A, .ebx = 0x30014, .ecx = 64, .stack = {2}});
    ASSERT_EQ(seen_calls().size(), 2u);
    const uint32_t tracks_a[] = {a0, a1}, tracks_b[] = {b0, b1};
    for (int i = 0; i < 2; ++i) {
        const SeenCall& s = seen_calls()[i];
        EXPECT_EQ(s.eax, node(model_, i));
        EXPECT_EQ(s.edx, tracks_a[i]);
        EXPECT_EQ(s.ebx, tracks_b[i]);
        EXPECT_EQ(s.ecx, 10u);
        EXPECT_EQ(s.stack[0], 20u);
        EXPECT_EQ(s.stack[1], f32_bits(64.0f));
        EXPECT_EQ(s.stack[2], 2u);
        EXPECT_EQ(s.return_va, 0x459E9Eu);
    }
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(position(node0_), START);
}

TEST_F(KeyframesA, SlotsWithoutAFilePoseNothing) {
    anim_file(2, {compact_track(ROTATIONS, POSITIONS), compact_track(ROTATIONS, POSITIONS)});
    const StandIn one(sample_node_track, spy_sample);
    const StandIn two(sample_two_node_tracks, spy_sample_two);
    // The slot comes from a signed division that truncates towards zero, so 0xFFFFFFFF is -1 /
    // 0x10000 = 0, not -1, while 0xFFF00000 gives -16. The table has 8 slots, which puts slot 9
    // outside it.
    struct Case {
        uint32_t model, a, b;
    } cases[] = {
        {0x50000, 0x20000, 0x20000},      // a free model slot
        {0x10000, 0x40000, 0x40000},      // a free animation slot
        {0x10000, 0x20000, 0x90000},      // beyond the table
        {0x10000, 0xFFFFFFFF, 0x20000},   // slot 0, free
        {0xFFF00000, 0x20000, 0x20000},   // a negative slot
    };
    for (const Case& k : cases) {
        const GuestCall r = call_lifted(ANIMATE, {.eax = k.model, .edx = k.a, .ebx = k.b, .ecx = 0, .stack = {0}});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.esp, r.call_esp + 4);
    }
    // Both samplers are spied on, so an empty list shows that neither road was entered.
    EXPECT_TRUE(seen_calls().empty());
    EXPECT_EQ(position(node0_), START);
    // A file of one track poses one node of two.
    anim_file(3, {compact_track(ROTATIONS, POSITIONS)});
    call_lifted(ANIMATE, {.eax = 0x10000, .edx = 0x30000, .ebx = 0x30000, .ecx = 0, .stack = {0}});
    EXPECT_EQ(seen_calls().size(), 1u);
    // The second file has one track against the first file's two, and the shorter one sets the
    // limit: one more call, two in all.
    call_lifted(ANIMATE, {.eax = 0x10000, .edx = 0x20000, .ebx = 0x30000, .ecx = 0, .stack = {0}});
    EXPECT_EQ(seen_calls().size(), 2u);
    // No node: nothing.
    write_i32(model_ + FILE_BODY, 0);
    call_lifted(ANIMATE, {.eax = 0x10000, .edx = 0x20000, .ebx = 0x20000, .ecx = 0, .stack = {0}});
    EXPECT_EQ(seen_calls().size(), 2u);
}

}  // namespace
