// animate_model_b and its routines over full keys: the driver's choice and
// blended time, the spline routine's weights and position curve (bit for
// bit against the same steps on the host), the easing, the f32 helpers, the
// linear and stepped routines, the two-file blend and its twin, and the
// track key transform.
#include <cmath>
#include <limits>

#include "game/engine3d/poses/tests/animation_fixture.h"

namespace {

constexpr uint32_t DRIVER = 0x45ADB8, SPLINE = 0x45A03C, LINEAR = 0x45A36C, STEPPED = 0x45A928;
constexpr uint32_t TWO_FILES = 0x45AA00, TWO_FILES_B = 0x45A570, EASE = 0x459EC0, DOT = 0x459FBC;
constexpr uint32_t TRANSFORM4 = 0x459FDC, TRACK_TRANSFORM = 0x45AFA0;
// With 0x8000 as one, 23170 is 0x8000 divided by the square root of two, rounded down. The two
// rotations differ in which component holds it, so a test can tell which key an orientation came
// from.
constexpr Quat Q1 = {0, 0, 23170, 23170}, Q2 = {0, 23170, 0, 23170};
const float NaN = std::numeric_limits<float>::quiet_NaN();
// Recognisable values that a routine must leave alone when it skips the position or the
// orientation.
const Vec START = {7, 8, 9};
const Mat START_M = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The products are taken in 64 bits and the shift rounds toward minus infinity: blend(0, -100, 1)
// is -100 >> 8 = -1, not 0. A weight outside 0..256 extrapolates, so blend(0, 256, -64) is -64.
int32_t blend(int64_t a, int64_t b, int64_t t) { return static_cast<int32_t>((a * (256 - t) + b * t) >> 8); }

// Records the call and runs nothing, for tests that expect the routine not to be reached.
void spy() { see_call(); }
template <void (*real)()>
void spy_then() {
    // Recording comes first, so the record holds the registers as the caller set them, before the
    // real routine can change them.
    see_call();
    real();
}
// Reads ebx from each record in call order. That is a weight only while the slerp is the routine
// spied on; in the same-file driver test ebx carries the flags or a time instead.
std::vector<uint32_t> weights() {
    std::vector<uint32_t> w;
    for (const SeenCall& c : seen_calls()) w.push_back(c.ebx);
    return w;
}

// The easing, from its description.
float host_ease(float u, float b, float a) {
    // The sum is taken in double, and adding +0 and -0 in either order compares equal to 0.0, so u
    // comes back untouched.
    const double sum = double(a) + double(b);
    if (sum == 0.0) return u;
    // Written as a negated comparison so that a NaN sum also enters the scaling. For shares of
    // 0.75 and 0.75, r is 1 / 1.5 and both become 0.5.
    if (!(sum <= 1.0)) {
        const double r = 1.0 / double(float(sum));
        a = float(double(a) * r);
        b = float(r * double(b));
    }
    // k is rounded to float once and then used in double by all three segments. The order of the
    // subtractions and this rounding are part of the result, since the tests compare bits.
    const double k = float(1.0 / ((planted::EASE_TOTAL - a) - b));
    // Start segment, a parabola through 0. At u = a it gives k x a, the same value the middle line
    // has there. A NaN in u or a also ends up here.
    if (!(double(u) >= a)) return float(((k / a) * u) * u);
    // End segment, the start parabola mirrored around 1. The negated comparison sends u = 1 - b
    // here and not to the middle.
    if (!(1.0 - b > double(u))) return float(1.0 - ((k / b) * (1.0 - u)) * (1.0 - u));
    return float((double(u) * double(planted::EASE_MIDDLE) - a) * k);
}

// One model in slot 1 with two nodes. The node routines are called directly on node 0; the driver
// tests expect both nodes to be visited.
class KeyframesB : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        model_ = model(1, 2);
        node_ = node(model_, 0);
        reset();
    }
    // Needed between cases: a routine that writes nothing would otherwise leave the previous
    // case's pose behind and could pass on it.
    void reset() {
        for (int i = 0; i < 2; ++i) {
            put(node(model_, i) + NODE_POSITION, START);
            put(node(model_, i) + NODE_ORIENTATION, START_M);
        }
    }
    // Calling convention shared by the spline, linear and stepped routines: node in eax, track in
    // edx, then the time as f32 bits and the flags on the stack. The remaining registers hold
    // marker values for expect_registers_kept.
    GuestCall pose(uint32_t routine, uint32_t track, float t, uint32_t flags) {
        return call_lifted(routine, {.eax = node_, .edx = track, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1,
                                     .ebp = 0xEB, .stack = {f32_bits(t), flags}});
    }
    // The stack order is u, b, a, the same as host_ease. The 9.0 on the FPU stack stands for a
    // value of the caller's that must survive below the result.
    GuestCall ease(float u, float b, float a) {
        return call_lifted(EASE, {.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC,
                                  .stack = {f32_bits(u), f32_bits(b), f32_bits(a)}, .fpu = {9.0}});
    }
    Vec position() const { return vec(node_ + NODE_POSITION); }
    Mat orientation() const { return mat(node_ + NODE_ORIENTATION); }
    uint32_t model_ = 0, node_ = 0;
};

// The result is read from the top of the FPU stack and narrowed to float. Comparing bits lets NaN
// match itself and keeps -0.0 apart from 0.0.
uint32_t ease_bits(const GuestCall& r) { return f32_bits(static_cast<float>(r.fpu.at(0))); }

// --- animate_model_b ----------------------------------------------------------------

TEST_F(KeyframesB, DriverChoosesBySameFileFlags) {
    const std::vector<RotKey> r = {{0, UNIT_Q}, {40, Q1}};
    const std::vector<PosKey> p = {{0, {0, 0, 0}}, {40, {40, 40, 40}}};
    const uint32_t t0 = full_track(r, p), t1 = full_track(r, p);
    // Both time handles below name slot 2, which is what sends the driver down the same-file path.
    anim_file(2, {t0, t1});
    const StandIn a(pose_node_spline, spy_then<sub_0045A03C>);
    const StandIn b(pose_node_linear, spy_then<sub_0045A36C>);
    const StandIn c(pose_node_stepped, spy_then<sub_0045A928>);
    // The return address tells which of the driver's three call sites ran. Flags 0x40 and 0xC0
    // each have their own, while 0, 0x80 and 0x4000 share one, so 0x80 alone and bits outside 0xC0
    // do not change the choice.
    struct Case {
        uint32_t flags, return_va;
    } cases[] = {{0, 0x45AEB0}, {0x80, 0x45AEB0}, {0x40, 0x45AEE4}, {0xC0, 0x45AF13}, {0x4000, 0x45AEB0}};
    for (const Case& k : cases) {
        seen_calls().clear();
        // A handle holds a slot in its high half and a number in its low half: 0x2000A is file 2
        // at time 10, 0x20014 the same file at time 20. The 5 in the model handle must not change
        // which nodes are posed. The factor 300 is above 256, so the time passes beyond 20, to
        // about 21.7.
        const GuestCall in{.eax = 0x10005, .edx = 0x2000A, .ebx = 0x20014, .ecx = 300, .esi = 0x51, .edi = 0xD1,
                           .ebp = 0xEB, .stack = {k.flags}};
        const GuestCall out = call_lifted(DRIVER, in);
        ASSERT_EQ(seen_calls().size(), 2u) << k.flags;
        for (uint32_t i = 0; i < 2; ++i) {
            const SeenCall& s = seen_calls()[i];
            EXPECT_EQ(s.return_va, k.return_va) << k.flags;
            EXPECT_EQ(s.eax, node(model_, int(i)));
            EXPECT_EQ(s.edx, i == 0 ? t0 : t1);
            // The node counter has already been advanced when the call is made, so node 0 sees 1.
            EXPECT_EQ(s.ecx, i + 1);
            EXPECT_EQ(s.ebx, k.return_va == 0x45AEB0 ? k.flags : 10u);  // the flags, or time A
            // 300 x 20 - 44 x 10 = 5560, scaled by 1/256.
            EXPECT_EQ(s.stack[0], f32_bits(float(5560.0 * double(planted::FRAME_TIME_SCALE))));
            EXPECT_EQ(s.stack[1], k.flags);
        }
        EXPECT_EQ(out.eax, 0u);
        // The driver removes its single stack word, the flags, itself.
        EXPECT_EQ(out.esp, out.call_esp + 4);
        expect_registers_kept(in, out, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
    }
    seen_calls().clear();
    // Halfway between times 10 and 11. The blended time reaches the routine with its fraction, not
    // rounded to a whole frame.
    call_lifted(DRIVER, {.eax = 0x10000, .edx = 0x2000A, .ebx = 0x2000B, .ecx = 128, .stack = {0}});
    EXPECT_EQ(seen_calls()[0].stack[0], f32_bits(10.5f));  // 2688 / 256
}

TEST_F(KeyframesB, DriverHandsTwoFilesTheirOwnTimes) {
    const std::vector<RotKey> r = {{0, UNIT_Q}, {40, Q1}};
    const uint32_t a0 = full_track(r, {}), a1 = full_track(r, {}), b0 = full_track(r, {}), b1 = full_track(r, {});
    // Two different slots select the two-file path, where node i is paired with track i of both
    // files.
    anim_file(2, {a0, a1});
    anim_file(3, {b0, b1});
    const StandIn s(pose_node_two_files, spy_then<sub_0045AA00>);
    // The low half 0xFFFF must arrive as 65535, which shows that the time is widened without a
    // sign.
    const GuestCall out = call_lifted(DRIVER, {.eax = 0x10000, .edx = 0x2FFFF, .ebx = 0x30007, .ecx = 128, .stack = {1}});
    ASSERT_EQ(seen_calls().size(), 2u);
    const uint32_t tracks_a[] = {a0, a1}, tracks_b[] = {b0, b1};
    for (int i = 0; i < 2; ++i) {
        const SeenCall& c = seen_calls()[i];
        EXPECT_EQ(c.return_va, 0x45AF7Cu);
        EXPECT_EQ(c.eax, node(model_, i));
        EXPECT_EQ(c.edx, tracks_a[i]);
        EXPECT_EQ(c.ebx, tracks_b[i]);
        EXPECT_EQ(c.ecx, 65535u);  // slot 2, time 0xFFFF
        EXPECT_EQ(c.stack[0], 7u);
        EXPECT_EQ(c.stack[1], f32_bits(128.0f));  // the factor itself, not scaled
        EXPECT_EQ(c.stack[2], 1u);
    }
    EXPECT_EQ(out.eax, 0u);
    EXPECT_EQ(out.esp, out.call_esp + 4);
}

TEST_F(KeyframesB, DriverPosesNothingFromASlotWithoutAFile) {
    anim_file(2, {full_track({}, {})});
    const StandIn a(pose_node_spline, spy);
    const StandIn b(pose_node_two_files, spy);
    // Only the second handle is bad here: slots 4, 0xFFFF and 8 hold no file, while slot 2 does.
    // The driver must still return 0 and remove its stack word.
    for (const uint32_t h : {0x40000u, 0xFFFFFFFFu, 0x80000u}) {
        const GuestCall r = call_lifted(DRIVER, {.eax = 0x10000, .edx = 0x20000, .ebx = h, .ecx = 0, .stack = {0}});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.esp, r.call_esp + 4);
    }
    EXPECT_TRUE(seen_calls().empty());
}

// --- pose_node_spline ---------------------------------------------------------------

TEST_F(KeyframesB, SplineWeights) {
    // Keys at 0 and 256 without ease shares: w is the time itself.
    const uint32_t track = full_track({{0, UNIT_Q, 0, 0, {1, 2, 3, 4}, {5, 6, 7, 8}}, {256, Q1, 0, 0, {9, 9, 9, 9}, {10, 11, 12, 13}}}, {});
    const uint32_t keys = read_u32(track + TRACK_ROTATION_KEYS);
    // The real slerp still runs behind the record, because the third call takes the results of the
    // first two as its inputs.
    const StandIn s(quaternion_slerp, spy_then<sub_0045BF68>);
    // The first two slerps use w, the time cut toward zero. The third uses w2 = 2 x w x (256 - w)
    // / 256, also cut toward zero: 64 gives 2 x 64 x 192 / 256 = 96, and -10 gives -20.8, so -20.
    // It starts from the already cut w: 255.9 becomes 255 and yields 1, where the uncut time would
    // yield 0.
    struct Case {
        float t;
        int32_t w, w2;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {64, 64, 96}, {128, 128, 128}, {-10, -10, -20}, {255.9f, 255, 1}};
    for (const Case& k : cases) {
        seen_calls().clear();
        const GuestCall r = pose(SPLINE, track, k.t, 2);
        ASSERT_EQ(seen_calls().size(), 3u) << k.t;
        EXPECT_EQ(weights(), (std::vector<uint32_t>{uint32_t(k.w), uint32_t(k.w), uint32_t(k.w2)})) << k.t;
        const SeenCall& first = seen_calls()[0];
        const SeenCall& second = seen_calls()[1];
        // The first slerp runs between the two key rotations, the second from the lower key's
        // outgoing control to the upper key's incoming one. Swapping the controls would bend the
        // curve the wrong way.
        EXPECT_EQ(first.eax, keys + KEY_VALUE);
        EXPECT_EQ(first.edx, keys + ROTATION_KEY_SIZE + KEY_VALUE);
        EXPECT_EQ(second.eax, keys + RKEY_OUT_CONTROL);
        EXPECT_EQ(second.edx, keys + ROTATION_KEY_SIZE + RKEY_IN_CONTROL);
        EXPECT_EQ(first.return_va, 0x45A1A0u);
        EXPECT_EQ(second.return_va, 0x45A1B3u);
        EXPECT_EQ(seen_calls()[2].return_va, 0x45A1E5u);
        EXPECT_EQ(seen_calls()[2].eax + 16, seen_calls()[2].edx);  // the first two results
        EXPECT_EQ(r.esp, r.call_esp + 8);
        expect_registers_kept({.ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB}, r,
                              CHANGES_EAX | CHANGES_EDX);
        EXPECT_TRUE(r.fpu.empty());
    }
    // At a key: that key's rotation, no slerp.
    seen_calls().clear();
    pose(SPLINE, track, 256, 0);
    EXPECT_TRUE(seen_calls().empty());
    EXPECT_EQ(orientation(), host_matrix_of(Q1));
}

TEST_F(KeyframesB, SplinePositionCurveBitForBit) {
    const PosKey lower{0, {100, -50, 7}, 0.3f, 0.0f, {}, {30, 60, -90}};
    const PosKey upper{10, {400, 20, 1000}, 0.0f, 0.2f, {-10, 5, 77}, {}};
    // The third key puts the tested interval before the end of the track, and its position at the
    // origin is what the NaN case at the end expects.
    const uint32_t track = full_track({}, {lower, upper, {20, {0, 0, 0}}});
    for (const float t : {3.7f, 0.01f, 9.99f, 5.0f, 0.0f}) {
        reset();
        pose(SPLINE, track, t, 0);
        // The fraction is narrowed to float before easing. Leaving it in double could change the
        // last bit of everything after it.
        const float u = float(double(t) / 10.0);
        const float s = host_ease(u, lower.to_next, upper.from_prev);
        // The square stays in double for the cube; only the finished powers are narrowed to float.
        const double square = double(s) * double(s);
        const float T[4] = {float(square * s), float(square), s, 1.0f};
        Vec expected;
        for (int axis = 0; axis < 3; ++axis) {
            const float G[4] = {float(lower.p[axis]), float(upper.p[axis]), float(lower.out_tangent[axis]),
                                float(upper.in_tangent[axis])};
            float C[4];
            for (int i = 0; i < 4; ++i) {
                C[i] = 0.0f;
                // Each partial sum is rounded back to float as it is stored, so the four products
                // cannot be gathered into one double sum without changing bits.
                for (int j = 0; j < 4; ++j) C[i] = float(double(planted::CURVE[4 * i + j]) * double(G[j]) + double(C[i]));
            }
            // The square term comes before the cube term. Floating-point addition is not
            // associative, so this order has to match the routine's.
            const double v = ((double(T[1]) * C[1] + double(T[0]) * C[0]) + double(T[2]) * C[2]) + double(T[3]) * C[3];
            expected[axis] = chop(v);
        }
        EXPECT_EQ(position(), expected) << t;
    }
    // At the upper key's time: its position, copied.
    pose(SPLINE, track, 10, 0);
    EXPECT_EQ(position(), upper.p);
    pose(SPLINE, track, NaN, 0);
    EXPECT_EQ(position(), (Vec{0, 0, 0}));
}

TEST_F(KeyframesB, SameFileRoutinesGiveKeysAtOneTimeNoWeight) {
    // The guest divided by zero here; the weight is now 0.
    const uint32_t track = full_track({{10, Q1}, {10, Q2}, {20, UNIT_Q}}, {{10, {100, 0, 0}}, {10, {200, 0, 0}}, {20, {0, 0, 0}}});
    const StandIn s(quaternion_slerp, spy_then<sub_0045BF68>);
    for (const uint32_t routine : {SPLINE, LINEAR}) {
        seen_calls().clear();
        // The case must also pass without anything being printed to stderr.
        capture_stderr_begin();
        pose(routine, track, 5, 0);
        EXPECT_EQ(capture_stderr_end(), "");
        EXPECT_EQ(seen_calls().at(0).ebx, 0u);
        if (routine == LINEAR) {
            EXPECT_EQ(position(), (Vec{100, 0, 0}));
        }
    }
}

TEST_F(KeyframesB, SameFileRoutinesHonourPoseFlags) {
    const uint32_t track = full_track({{0, UNIT_Q}, {10, Q1}}, {{0, {0, 0, 0}}, {10, {10, 20, 30}}});
    for (const uint32_t routine : {SPLINE, LINEAR, STEPPED}) {
        // Bit 0 keeps the orientation and bit 1 keeps the position. Time 10 falls exactly on the
        // last key, so all three routines should give that key's values and can share one
        // expectation.
        for (uint32_t flags : {1u, 2u, 3u}) {
            reset();
            pose(routine, track, 10, flags);
            EXPECT_EQ(orientation(), flags & 1 ? START_M : host_matrix_of(Q1)) << routine << " " << flags;
            EXPECT_EQ(position(), flags & 2 ? START : (Vec{10, 20, 30})) << routine << " " << flags;
        }
        // A track with a single key poses nothing in these routines, even at that key's own time.
        // The two-file routine differs: it does use a lone key.
        reset();
        pose(routine, full_track({{0, Q1}}, {{0, {1, 1, 1}}}), 0, 0);
        EXPECT_EQ(orientation(), START_M);
        EXPECT_EQ(position(), START);
    }
}

// --- ease_fraction and the f32 helpers ------------------------------------------------

TEST_F(KeyframesB, EaseFraction) {
    // Shares summing to +-0: u itself, bit for bit.
    for (const float u : {0.3f, -0.0f, NaN, 7.0f}) {
        EXPECT_EQ(ease_bits(ease(u, 0.0f, 0.0f)), f32_bits(u));
        EXPECT_EQ(ease_bits(ease(u, -0.0f, 0.0f)), f32_bits(u));
    }
    struct Case {
        float u, b, a;
    } cases[] = {
        {0.1f, 0.25f, 0.25f},  {0.25f, 0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}, {0.75f, 0.25f, 0.25f},
        {0.9f, 0.25f, 0.25f},  {0.3f, 0.5f, 0.5f},   {0.3f, 0.75f, 0.75f}, {0.7f, 0.6f, 0.4f},
        {0.0f, 0.0f, 0.3f},    {1.0f, 0.3f, 0.0f},   {-0.2f, 0.0f, 0.3f},  {0.4f, NaN, 0.1f},
    };
    for (const Case& k : cases) {
        const GuestCall r = ease(k.u, k.b, k.a);
        EXPECT_EQ(ease_bits(r), f32_bits(host_ease(k.u, k.b, k.a))) << k.u << " " << k.b << " " << k.a;
        ASSERT_EQ(r.fpu.size(), 2u);  // one deeper, the caller's value below
        EXPECT_EQ(r.fpu[1], 9.0);
        // The routine removes its three stack words.
        EXPECT_EQ(r.esp, r.call_esp + 12);
        expect_registers_kept({.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, r, KEEP_ALL);
    }
    // The segments meet where the description puts them.
    const double k = float(1.0 / 1.5);
    EXPECT_EQ(ease_bits(ease(0.25f, 0.25f, 0.25f)), f32_bits(float((0.25 * 2.0 - 0.25) * k)));     // middle
    EXPECT_EQ(ease_bits(ease(0.75f, 0.25f, 0.25f)), f32_bits(float(1.0 - ((k / 0.25) * 0.25) * 0.25)));  // end
    // Shares above 1 are scaled to 1 first and written back.
    EXPECT_EQ(ease_bits(ease(0.3f, 0.75f, 0.75f)), ease_bits(ease(0.3f, 0.5f, 0.5f)));
    const GuestCall r = ease(0.3f, 0.75f, 0.75f);
    // The scaled shares overwrite the caller's stack words: u lies at call_esp, b at +4 and a at
    // +8. The words are still readable after the return.
    EXPECT_EQ(read_f32(r.call_esp + 4), 0.5f);
    EXPECT_EQ(read_f32(r.call_esp + 8), 0.5f);
}

TEST_F(KeyframesB, Matrix4fRoundsEveryPartialSum) {
    constexpr uint32_t M = TEST_SCRATCH + 0x4000, V = M + 64, C = M + 80;
    auto put4 = [](uint32_t va, std::initializer_list<float> v) {
        uint32_t i = 0;
        for (float x : v) write_f32(va + 4 * i++, x);
    };
    // 0.6 x 2^-24 added to 1.0f rounds back to 1.0f each time, but twice that, 1.2 x 2^-24, would
    // round up to the next float. This separates rounding after each addition from rounding once
    // at the end.
    const float tiny = std::ldexp(0.6f, -24);  // below half an ulp of 1.0f, twice above it
    put4(V, {1.0f, tiny, tiny, -3.5f});
    for (int i = 0; i < 16; ++i) write_f32(M + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);  // the identity
    const GuestCall in{.eax = M, .edx = V, .ebx = C, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    const GuestCall r = call_lifted(TRANSFORM4, in);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f32_bits(read_f32(C + 4 * i)), f32_bits(read_f32(V + 4 * i)));
    // The pointers come back advanced past what was read: eax and ebx both end behind the matrix,
    // although ebx came in as the output address, and edx ends behind the vector.
    EXPECT_EQ(r.eax, M + 64);
    EXPECT_EQ(r.ebx, M + 64);
    EXPECT_EQ(r.edx, V + 16);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
    EXPECT_TRUE(r.fpu.empty());

    // Only the first row is replaced, so the first result sums 1, tiny, tiny and a zero product.
    put4(M, {1, 1, 1, 0});
    call_lifted(TRANSFORM4, in);
    EXPECT_EQ(read_f32(C), 1.0f);  // 1 + tiny + tiny in one sum would round up
    // Zero times -3.5 is -0.0. The sum must still come out as +0.0, which the bit comparison
    // checks and a float comparison would not.
    for (int i = 0; i < 16; ++i) write_f32(M + 4 * i, 0.0f);
    call_lifted(TRANSFORM4, in);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_u32(C + 4 * i), 0u);  // +0.0
}

TEST_F(KeyframesB, Vector4fDotInItsOrder) {
    constexpr uint32_t A4 = TEST_SCRATCH + 0x4000, B4 = A4 + 16;
    // At 2^53 a double can no longer hold the added 1, so the first 1 is lost. A sum kept with a
    // 64-bit mantissa would retain it and give 2, so this pins the precision as well as the order.
    const float big = std::ldexp(1.0f, 53);
    const float a[4] = {1, big, -big, 1}, ones[4] = {1, 1, 1, 1}, counting[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) write_f32(B4 + 4 * i, ones[i]);
    for (int i = 0; i < 4; ++i) write_f32(A4 + 4 * i, counting[i]);
    const GuestCall in{.eax = A4, .edx = B4, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB,
                       .fpu = {5.0}};
    GuestCall r = call_lifted(DOT, in);
    ASSERT_EQ(r.fpu.size(), 2u);
    EXPECT_EQ(r.fpu[0], 10.0);
    EXPECT_EQ(r.fpu[1], 5.0);
    expect_registers_kept(in, r, KEEP_ALL);
    // ((2^53 + 1) - 2^53) + 1 = 1; from the other end it would be 2.
    for (int i = 0; i < 4; ++i) write_f32(A4 + 4 * i, a[i]);
    r = call_lifted(DOT, in);
    EXPECT_EQ(r.fpu[0], 1.0);
}

// --- pose_node_linear and pose_node_stepped -------------------------------------------

TEST_F(KeyframesB, LinearWeightsAndBlend) {
    const uint32_t track = full_track({{0, UNIT_Q}, {256, Q1}}, {{0, {0, 0, 0}}, {256, {256, -100, 512}}});
    const StandIn s(quaternion_slerp, spy_then<sub_0045BF68>);
    // The weight is cut toward zero, so -0.5 gives 0 and 255.9 gives 255. A time before the first
    // key extrapolates: weight -64 puts the position at {-64, 25, -128}. Even weight 0 goes
    // through the slerp once.
    struct Case {
        float t;
        int32_t w;
    } cases[] = {{64, 64}, {0, 0}, {255.9f, 255}, {-0.5f, 0}, {-64, -64}, {1.5f, 1}};
    for (const Case& k : cases) {
        seen_calls().clear();
        const GuestCall r = pose(LINEAR, track, k.t, 0);
        ASSERT_EQ(seen_calls().size(), 1u);
        EXPECT_EQ(seen_calls()[0].ebx, uint32_t(k.w)) << k.t;
        EXPECT_EQ(seen_calls()[0].return_va, 0x45A48Fu);
        EXPECT_EQ(position(), (Vec{blend(0, 256, k.w), blend(0, -100, k.w), blend(0, 512, k.w)})) << k.t;
        EXPECT_EQ(r.esp, r.call_esp + 8);
        expect_registers_kept({.ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB}, r,
                              CHANGES_EAX | CHANGES_EDX);
    }
    seen_calls().clear();
    // A NaN time takes the last key directly, without a slerp.
    pose(LINEAR, track, NaN, 0);
    EXPECT_TRUE(seen_calls().empty());
    EXPECT_EQ(position(), (Vec{256, -100, 512}));
    EXPECT_EQ(orientation(), host_matrix_of(Q1));
}

TEST_F(KeyframesB, SteppedTakesTheKeyFound) {
    // Three keys at time 5 check that the first of them is taken. Each position holds its key's
    // index, so a wrong choice shows at once.
    const std::vector<int32_t> times = {0, 5, 5, 5, 9};
    std::vector<RotKey> r;
    std::vector<PosKey> p;
    for (size_t i = 0; i < times.size(); ++i) {
        r.push_back({times[i], {int32_t(i), 0, 0, 0x8000}});
        p.push_back({times[i], {int32_t(i), int32_t(10 * i), 0}});
    }
    const uint32_t track = full_track(r, p);
    // The key taken is the first one from key 1 onward whose time is not below t, or the last if
    // there is none: 4.5 gives key 1, 6 gives key 4. Key 0 is passed over even for -100, and NaN
    // ends at the last key.
    struct Case {
        float t;
        int32_t key;
    } cases[] = {{5, 1}, {6, 4}, {-100, 1}, {4.5f, 1}, {9, 4}, {50, 4}, {NaN, 4}};
    for (const Case& k : cases) {
        const GuestCall res = pose(STEPPED, track, k.t, 0xC0);
        EXPECT_EQ(position(), p[size_t(k.key)].p) << k.t;
        EXPECT_EQ(orientation(), host_matrix_of(r[size_t(k.key)].q)) << k.t;
        EXPECT_EQ(res.esp, res.call_esp + 8);
        expect_registers_kept({.ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB}, res,
                              CHANGES_EAX | CHANGES_EDX);
    }
    // Two keys: key 1 always, negative key times signed.
    const uint32_t two = full_track({{-10, Q1}, {-5, Q2}}, {{-10, {1, 1, 1}}, {-5, {2, 2, 2}}});
    for (const float t : {-20.0f, 0.0f, NaN}) {
        pose(STEPPED, two, t, 0);
        EXPECT_EQ(position(), (Vec{2, 2, 2}));
        EXPECT_EQ(orientation(), host_matrix_of(Q2));
    }
}

// --- pose_node_two_files and its twin ---------------------------------------------------

TEST_F(KeyframesB, TwoFilesAndTheTwinAgree) {
    const uint32_t a = full_track({{10, UNIT_Q}, {20, Q1}}, {{10, {100, 0, -3}}, {20, {200, 0, -3}}});
    const uint32_t b = full_track({{0, UNIT_Q}, {256, Q2}}, {{10, {0, 0, 0}}, {20, {0, 0, 0}}});
    // Weights are cut toward zero, then the blend rounds down. Time 13 between 10 and 20 is 76.8,
    // cut to 76, giving 129; 77 would give 130. Time 7 is -76.8, cut to -76, giving 70 and not 69.
    // The factor is cut too: 128.9 acts as 128, turning 200 into 100 and -3 into -2.
    struct Case {
        int32_t time_a, time_b;
        float factor;
        uint32_t flags;
        Vec position;
    } cases[] = {
        {15, 64, 0.0f, 0, {150, 0, -3}},    {13, 20, 0.0f, 0x100, {129, 0, -3}},
        {5, 20, 0.0f, 0, {50, 0, -3}},      {7, 20, 0.0f, 0, {70, 0, -3}},
        {20, 20, 128.9f, 0, {100, 0, -2}},  {20, 20, 256.0f, 0, {0, 0, 0}},
        {20, 20, -0.5f, 0, {200, 0, -3}},
    };
    for (const Case& k : cases) {
        Vec pos[2];
        Mat m[2];
        int i = 0;
        // Both routines start from the same reset node, so equal results cannot come from the
        // first run's leftovers.
        for (const uint32_t routine : {TWO_FILES, TWO_FILES_B}) {
            reset();
            const GuestCall r = call_lifted(routine, {.eax = node_, .edx = a, .ebx = b, .ecx = uint32_t(k.time_a),
                                                      .esi = 0x51, .edi = 0xD1, .ebp = 0xEB,
                                                      .stack = {uint32_t(k.time_b), f32_bits(k.factor), k.flags}});
            pos[i] = position();
            m[i++] = orientation();
            EXPECT_EQ(r.esp, r.call_esp + 12);
            expect_registers_kept({.esi = 0x51, .edi = 0xD1, .ebp = 0xEB}, r,
                                  CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
        }
        EXPECT_EQ(pos[0], k.position) << k.time_a;
        EXPECT_EQ(pos[1], pos[0]);
        EXPECT_EQ(m[1], m[0]);
    }
    // The weights that reach the slerp, and where the twin returns to.
    const StandIn s(quaternion_slerp, spy_then<sub_0045BF68>);
    reset();
    // Time 15 is halfway from 10 to 20, hence 128; time 64 in 0..256 is 64; the factor 200 joins
    // the two files in the last slerp. Flag 2 keeps the position at START.
    call_lifted(TWO_FILES_B, {.eax = node_, .edx = a, .ebx = b, .ecx = 15, .stack = {64, f32_bits(200.0f), 2}});
    ASSERT_EQ(seen_calls().size(), 3u);
    EXPECT_EQ(weights(), (std::vector<uint32_t>{128, 64, 200}));
    EXPECT_EQ(seen_calls()[0].return_va, 0x45A650u);
    EXPECT_EQ(seen_calls()[1].return_va, 0x45A71Fu);
    EXPECT_EQ(seen_calls()[2].return_va, 0x45A6B0u);
    EXPECT_EQ(position(), START);
}

TEST_F(KeyframesB, TwoFilesOfferTheirKeyCopiesToTheGpuPath) {
    const uint32_t a = full_track({{10, UNIT_Q}, {20, Q1}}, {});
    const uint32_t b = full_track({{10, UNIT_Q}, {20, Q2}}, {});
    struct Case {
        uint32_t routine, sites[4];
    } cases[] = {{TWO_FILES, {0x45AA85, 0x45AA8C, 0x45AB16, 0x45AB1D}},
                 {TWO_FILES_B, {0x45A5F5, 0x45A5FC, 0x45A686, 0x45A68D}}};
    for (const Case& k : cases) {
        seen_moves().clear();
        const GuestCall r = call_lifted(k.routine, {.eax = node_, .edx = a, .ebx = b, .ecx = 20,
                                                    .stack = {30, f32_bits(0.0f), 0}});
        std::vector<SeenMove> moves;
        // Keeps only moves made between the start of the twin and the start of the driver, so
        // copies made by other routines do not upset the count.
        for (const SeenMove& m : seen_moves())
            if (m.site >= 0x45A570 && m.site < 0x45ADB8) moves.push_back(m);
        ASSERT_EQ(moves.size(), 4u);
        // The copies live in the routine's stack frame, here 92 bytes below the caller's esp, with
        // file B's copy 16 bytes after file A's. A changed frame layout would shift these
        // addresses.
        const uint32_t quat_a = r.call_esp - 4 - 12 - 92 + 16;
        const uint32_t key_a = read_u32(a + TRACK_ROTATION_KEYS) + ROTATION_KEY_SIZE + KEY_VALUE;
        const uint32_t key_b = read_u32(b + TRACK_ROTATION_KEYS) + ROTATION_KEY_SIZE + KEY_VALUE;
        // Each quaternion copy is seen as two moves: four 4-byte units, then zero 1-byte units
        // with both pointers already 16 bytes further on. The empty move is reported too and has
        // to be counted.
        const SeenMove expected[4] = {{k.sites[0], key_a, quat_a, 4, 4, 1},
                                      {k.sites[1], key_a + 16, quat_a + 16, 0, 1, 1},
                                      {k.sites[2], key_b, quat_a + 16, 4, 4, 1},
                                      {k.sites[3], key_b + 16, quat_a + 32, 0, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(moves[i].site, expected[i].site);
            EXPECT_EQ(moves[i].source, expected[i].source) << i;
            EXPECT_EQ(moves[i].destination, expected[i].destination) << i;
            EXPECT_EQ(moves[i].count, expected[i].count) << i;
            EXPECT_EQ(moves[i].size, expected[i].size) << i;
            EXPECT_EQ(moves[i].direction, 1);
        }
        EXPECT_EQ(orientation(), host_matrix_of(Q1));
    }
}

TEST_F(KeyframesB, SecondFileWithoutKeysFallsBackToTheFirst) {
    const uint32_t a = full_track({{10, UNIT_Q}, {20, Q1}}, {{10, {100, 0, 0}}, {20, {200, 0, 0}}});
    // With factor 200 a blend would pull the pose most of the way to the second file. As that file
    // has no keys, the first file's pose stands unblended.
    call_lifted(TWO_FILES, {.eax = node_, .edx = a, .ebx = full_track({}, {}), .ecx = 20,
                            .stack = {0, f32_bits(200.0f), 0}});
    EXPECT_EQ(position(), (Vec{200, 0, 0}));
    EXPECT_EQ(orientation(), host_matrix_of(Q1));
    // One key is enough for the second file to take part: its key at 30 is used although the time
    // is 0, and factor 256 gives it the full weight.
    call_lifted(TWO_FILES, {.eax = node_, .edx = a, .ebx = full_track({{30, Q2}}, {{30, {0, 50, 0}}}), .ecx = 20,
                            .stack = {0, f32_bits(256.0f), 0}});
    EXPECT_EQ(position(), (Vec{0, 50, 0}));
    EXPECT_EQ(orientation(), host_matrix_of(Q2));
}

// --- track_transform_keys -----------------------------------------------------------------

TEST_F(KeyframesB, TrackTransformSwapsAxes) {
    const uint32_t track = compact_track({{3, UNIT_Q}, {4, Q1}}, {{5, {1, 2, 3}}, {6, {-7, 65535, 9}}});
    const uint32_t rk = read_u32(track + TRACK_ROTATION_KEYS), pk = read_u32(track + TRACK_POSITION_KEYS);
    // Guard words directly behind the last key: two rotation keys of 20 bytes and two position
    // keys of 16. They catch a loop that runs one key too far.
    write_u32(rk + 40, 0xAAAA5555);
    write_u32(pk + 32, 0x5555AAAA);
    anim_file(4, {track});
    constexpr uint32_t M = TEST_SCRATCH + 0x4000;
    // Exchanges the first two axes, with 0x8000 as one, so {1, 2, 3} becomes {2, 1, 3}.
    const Mat swap = {0, 0x8000, 0, 0x8000, 0, 0, 0, 0, 0x8000};
    put(M, swap);

    // What each rotation key becomes: the lifted routines one after the other.
    std::vector<Quat> expected;
    // Each step reads what the step before it wrote, at offsets 0, 0x40, 0x80 and 0xC0, so the
    // expectation includes the rounding of all three lifted routines.
    for (const Quat& q : {UNIT_Q, Q1}) {
        put(B, q);
        call_lifted(0x45BC28, {.eax = B, .edx = B + 0x40});
        call_lifted(0x45B86C, {.eax = B + 0x40, .edx = M, .ebx = B + 0x80});
        call_lifted(0x45BD30, {.eax = B + 0x80, .edx = B + 0xC0});
        expected.push_back(quat(B + 0xC0));
    }
    const StandIn s(node_at_handle_b, spy_then<sub_004553F8>);
    const GuestCall in{.eax = 0x40000, .edx = M, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    const GuestCall r = call_lifted(TRACK_TRANSFORM, in);
    EXPECT_EQ(vec(pk + 4), (Vec{2, 1, 3}));
    EXPECT_EQ(vec(pk + 20), (Vec{65535, -7, 9}));
    EXPECT_EQ(quat(rk + 4), expected[0]);
    EXPECT_EQ(quat(rk + 24), expected[1]);
    // The key times sit in front of the values and must come through unchanged.
    EXPECT_EQ(read_i32(rk), 3);
    EXPECT_EQ(read_i32(rk + 20), 4);
    EXPECT_EQ(read_i32(pk), 5);
    EXPECT_EQ(read_i32(pk + 16), 6);
    EXPECT_EQ(read_u32(rk + 40), 0xAAAA5555u);
    EXPECT_EQ(read_u32(pk + 32), 0x5555AAAAu);
    EXPECT_EQ(r.eax, pk + 20);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_registers_kept(in, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(seen_calls().size(), 1u);
    EXPECT_EQ(seen_calls()[0].return_va, 0x45AFAFu);

    // No keys: nothing changes, the handle is still resolved.
    write_i32(track + TRACK_ROTATION_COUNT, 0);
    write_i32(track + TRACK_POSITION_COUNT, -1);
    const GuestCall e = call_lifted(TRACK_TRANSFORM, in);
    EXPECT_EQ(vec(pk + 4), (Vec{2, 1, 3}));
    EXPECT_EQ(e.eax, pk);
    EXPECT_EQ(e.edx, M);
    EXPECT_EQ(seen_calls().size(), 2u);
}

}  // namespace
