// Vertex pose blending: t = 0 and 255 as exact copies, the 256ths blend
// with its rounding toward minus infinity, the position flag, and a node
// handle that resolves to nothing.
#include "game/engine3d/poses/tests/animation_fixture.h"

namespace {

constexpr uint32_t BLEND_POSES = 0x459460, BLEND_TOWARD = 0x459670, FIRST_VALUE = 0x459800;
// The high half of a handle is a slot, the low half an entry in it: the two poses are entries 0
// and 1 of file 2. Nothing is loaded into slot 3 here.
constexpr uint32_t NODE_H = 0x10000, POSE_A = 0x20000, POSE_B = 0x20001, NO_NODE_H = 0x30000;

// Rounds down, also below zero: blend(10, -11, 128) is -128 >> 8 = -1. At t = 256 the first weight
// is zero and b comes out exactly.
int32_t blend(int64_t a, int64_t b, int64_t t) { return static_cast<int32_t>((a * (256 - t) + b * t) >> 8); }

using Pose = std::vector<Vec>;  // the position, then one point per vertex
const Pose A_POSE = {{100, -7, 5}, {0, 0, 5}, {10, 20, -30}};
// 8388607 is 2^23 - 1, the largest value whose product with 256 still fits a signed 32-bit number.
// The third component 5 is equal in both poses for the first two entries, so no blend may change
// it.
const Pose B_POSE = {{200, 0, 5}, {1, -1, 5}, {-11, 21, 8388607}};
const Pose START = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};

// A node with two vertices and a file holding both poses. Tests restore START with put_node before
// a run, since the routines write into the node itself.
class PoseBlend : public AnimationTest {
  protected:
    void SetUp() override {
        AnimationTest::SetUp();
        node_ = node(model(1, 1), 0);
        vertices_ = alloc(VERTEX_SIZE * 2);
        write_u32(node_ + NODE_VERTICES, vertices_);
        write_i32(node_ + NODE_VERTEX_COUNT, 2);
        anim_file(2, {pose(A_POSE), pose(B_POSE)});
        put_node(START);
        // Marker orientation: blending must leave it alone, which the first test checks at its
        // end.
        put(node_ + NODE_ORIENTATION, Mat{1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
    // Pose points are packed VEC3_SIZE apart, unlike the node's vertices, whose points start 4
    // bytes into records of VERTEX_SIZE.
    uint32_t pose(const Pose& p) {
        const uint32_t va = alloc(VEC3_SIZE * static_cast<uint32_t>(p.size()));
        for (size_t i = 0; i < p.size(); ++i) put(va + VEC3_SIZE * static_cast<uint32_t>(i), p[i]);
        return va;
    }
    void put_node(const Pose& p) {
        put(node_ + NODE_POSITION, p[0]);
        for (uint32_t i = 0; i < 2; ++i) put(vertices_ + VERTEX_SIZE * i + 4, p[1 + i]);
    }
    Pose node_pose() const {
        return {vec(node_ + NODE_POSITION), vec(vertices_ + 4), vec(vertices_ + VERTEX_SIZE + 4)};
    }
    // The handles node_at_handle was asked for.
    static std::vector<uint32_t> resolved() {
        std::vector<uint32_t> h;
        for (const SeenCall& c : seen_calls()) h.push_back(c.eax);
        return h;
    }
    uint32_t node_ = 0, vertices_ = 0;
};

// Records the handle before the real lookup runs, so the blend still gets its data.
void spy_node_at_handle() {
    see_call();
    sub_004553C8();
}

Pose blended(const Pose& a, const Pose& b, int32_t t) {
    Pose out = a;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k) out[i][k] = blend(a[i][k], b[i][k], t);
    return out;
}

TEST_F(PoseBlend, BlendsTwoPoses) {
    const StandIn spy(node_at_handle, spy_node_at_handle);
    // The handles looked up show which path ran. At 0 and 255 only one pose is fetched and copied;
    // blending at 255 would give 199 for the first component, not 200. 256 is no shortcut: both
    // poses are fetched and the arithmetic itself yields B.
    struct Case {
        int32_t t;
        Pose expected;
        std::vector<uint32_t> resolved;
    } cases[] = {
        {0, A_POSE, {POSE_A}},
        {255, B_POSE, {POSE_B}},
        {256, B_POSE, {POSE_A, POSE_B}},
        {128, blended(A_POSE, B_POSE, 128), {POSE_A, POSE_B}},
        {1, blended(A_POSE, B_POSE, 1), {POSE_A, POSE_B}},
    };
    for (const Case& k : cases) {
        put_node(START);
        seen_calls().clear();
        const GuestCall c{.eax = NODE_H, .edx = POSE_A, .ebx = POSE_B, .ecx = uint32_t(k.t),
                          .esi = 0x51, .edi = 0xD1, .ebp = 0xEB, .stack = {0}};
        const GuestCall r = call_lifted(BLEND_POSES, c);
        EXPECT_EQ(node_pose(), k.expected) << k.t;
        EXPECT_EQ(resolved(), k.resolved) << k.t;
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.ecx, node_);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
        EXPECT_EQ(r.esp, r.call_esp + 4);
    }
    // Rounding toward minus infinity: blend(-7, 0, 128) = -4, blend(0, -1, 128) = -1.
    put_node(START);
    call_lifted(BLEND_POSES, {.eax = NODE_H, .edx = POSE_A, .ebx = POSE_B, .ecx = 128, .stack = {0}});
    EXPECT_EQ(node_pose()[0][1], -4);
    EXPECT_EQ(node_pose()[1][1], -1);
    EXPECT_EQ(mat(node_ + NODE_ORIENTATION), (Mat{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PoseBlend, PositionFlagKeepsThePositionOnEveryPath) {
    // The three values cover the copy of A, the copy of B and the blend. Only bit 1 of 0x102
    // matters.
    for (int32_t t : {0, 255, 100}) {
        put_node(START);
        call_lifted(BLEND_POSES, {.eax = NODE_H, .edx = POSE_A, .ebx = POSE_B, .ecx = uint32_t(t), .stack = {0x102}});
        Pose expected = t == 0 ? A_POSE : t == 255 ? B_POSE : blended(A_POSE, B_POSE, t);
        expected[0] = START[0];
        EXPECT_EQ(node_pose(), expected) << t;
    }
    // Other bits do nothing.
    put_node(START);
    // 0xFFFFFFFD sets every bit except bit 1, so the position must be blended as usual.
    call_lifted(BLEND_POSES, {.eax = NODE_H, .edx = POSE_A, .ebx = POSE_B, .ecx = 7, .stack = {0xFFFFFFFD}});
    EXPECT_EQ(node_pose(), blended(A_POSE, B_POSE, 7));
}

TEST_F(PoseBlend, NodeWithoutVerticesTakesOnlyItsPosition) {
    // A zero or negative count must skip the vertex loop while the position is still blended: at
    // 64 its first component is 125.
    for (int32_t count : {0, -3}) {
        write_i32(node_ + NODE_VERTEX_COUNT, count);
        put_node(START);
        call_lifted(BLEND_POSES, {.eax = NODE_H, .edx = POSE_A, .ebx = POSE_B, .ecx = 64, .stack = {0}});
        const Pose p = node_pose();
        EXPECT_EQ(p[0], blended(A_POSE, B_POSE, 64)[0]);
        EXPECT_EQ(p[1], START[1]);
        EXPECT_EQ(p[2], START[2]);
    }
}

TEST_F(PoseBlend, MovesTowardOnePose) {
    const StandIn spy(node_at_handle, spy_node_at_handle);
    // This routine takes the node's current pose as the starting one, t in ebx and the flags in
    // ecx, with nothing on the stack. At t = 0 it writes nothing and does not even look up the
    // pose.
    const GuestCall c{.eax = NODE_H, .edx = POSE_B, .ebx = 0, .ecx = 0, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    GuestCall r = call_lifted(BLEND_TOWARD, c);
    EXPECT_EQ(node_pose(), START);
    EXPECT_TRUE(seen_calls().empty());
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, node_);
    EXPECT_EQ(r.esp, r.call_esp);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);

    GuestCall d = c;
    d.ebx = 255;
    call_lifted(BLEND_TOWARD, d);
    EXPECT_EQ(node_pose(), B_POSE);

    // From 0 toward 1 never arrives below 255; toward -1 at the first step.
    for (int32_t t : {1, 128, 254}) {
        // Must be restored for each t: the result of one run would otherwise be the starting pose
        // of the next.
        put_node(START);
        d.ebx = uint32_t(t);
        r = call_lifted(BLEND_TOWARD, d);
        EXPECT_EQ(node_pose(), blended(START, B_POSE, t)) << t;
        EXPECT_EQ(node_pose()[1][0], 0);
        EXPECT_EQ(node_pose()[1][1], -1);
        EXPECT_EQ(r.eax, 0u);
    }
    put_node(START);
    d.ebx = 255;
    d.ecx = 2;
    call_lifted(BLEND_TOWARD, d);
    Pose expected = B_POSE;
    expected[0] = START[0];
    EXPECT_EQ(node_pose(), expected);
}

TEST_F(PoseBlend, HandleOfNoNodeWritesNothing) {
    const StandIn spy(node_at_handle, spy_node_at_handle);
    const GuestCall a = call_lifted(BLEND_POSES, {.eax = NO_NODE_H, .edx = POSE_A, .ebx = POSE_B, .ecx = 9, .stack = {0}});
    EXPECT_EQ(a.eax, 0u);
    EXPECT_EQ(a.esp, a.call_esp + 4);
    const GuestCall b = call_lifted(BLEND_TOWARD, {.eax = 0xFFFFFFFF, .edx = POSE_A, .ebx = 255});
    EXPECT_EQ(b.eax, 0u);
    EXPECT_EQ(b.esp, b.call_esp);
    // The node is checked before the poses: when it cannot be resolved, no pose handle is looked
    // up either.
    EXPECT_TRUE(seen_calls().empty());
    EXPECT_EQ(node_pose(), START);
}

TEST_F(PoseBlend, FirstValueOfARecord) {
    const GuestCall c{.eax = POSE_B, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    const GuestCall r = call_lifted(FIRST_VALUE, c);
    // The result is the first 32-bit value of the record behind the handle, 200 for POSE_B, and no
    // register but eax may change.
    EXPECT_EQ(r.eax, uint32_t(B_POSE[0][0]));
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
}

}  // namespace
