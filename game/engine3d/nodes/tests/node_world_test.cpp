// World transforms, reference frames and mirroring.
#include "game/engine3d/nodes/tests/node_fixture.h"

namespace {

// A quarter turn about z and its transpose.
inline constexpr Mat TURN = {0, -0x8000, 0, 0x8000, 0, 0, 0, 0, 0x8000};
inline constexpr Mat TURN_T = {0, 0x8000, 0, -0x8000, 0, 0, 0, 0, 0x8000};

class NodeWorldTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        mirror_point_scale.set(1.0 / (1 << 30));
        mirror_orientation_scale.set(1.0 / (1 << 30));
    }
    GuestCall with(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx = 0xB0) {
        return call_lifted(va, {.eax = eax, .edx = edx, .ebx = ebx, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9});
    }
    static void expect_kept(const GuestCall& r) {
        expect_registers_kept({.ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9}, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
};

TEST_F(NodeWorldTest, RootWorldFieldsAreTheViewTransform) {
    put_mat(IN, TURN);
    put_vec(IN + 0x40, {100, -200, 300});
    call_lifted(0x457A38, {.eax = 0, .edx = IN});
    call_lifted(0x457AA0, {.eax = 0, .edx = IN + 0x40});
    const GuestCall o = with(0x457AFC, 0, OUT);
    EXPECT_EQ(o.eax, 0u);
    EXPECT_EQ(o.edx, root() + NODE_WORLD_ORIENTATION);
    EXPECT_EQ(o.ebx, 0xB0u);
    expect_kept(o);
    EXPECT_EQ(get_mat(OUT), TURN_T);
    const GuestCall p = with(0x457B20, 0, OUT2);
    EXPECT_EQ(p.edx, static_cast<uint32_t>(-300));
    // -(T(turn) x (100, -200, 300)), and T(turn) x p = (-200, -100, 300).
    EXPECT_EQ(get_vec(OUT2), (Vec{200, 100, -300}));
    put_vec(OUT2, {7, 7, 7});
    const GuestCall none = with(0x457B20, NO_NODE, OUT2);
    EXPECT_EQ(none.eax, FAILED);
    EXPECT_EQ(none.edx, OUT2);
    EXPECT_EQ(get_vec(OUT2), (Vec{7, 7, 7}));
    // The via-root calls give the root its own pose.
    EXPECT_EQ(with(0x457BF8, 0, OUT).edx, root() + NODE_ORIENTATION);
    EXPECT_EQ(get_mat(OUT), TURN);
    EXPECT_EQ(with(0x457C3C, 0, OUT2).edx, 300u);
    EXPECT_EQ(get_vec(OUT2), (Vec{100, -200, 300}));
}

TEST_F(NodeWorldTest, SetWorldTakesValuesBackThroughTheParent) {
    const uint32_t m = model(1);
    call_lifted(0x457328, {.eax = m, .edx = 0});
    const uint32_t n = node_of(m), r = root();
    put_mat(r + NODE_WORLD_ORIENTATION, TURN);
    put_vec(r + NODE_WORLD_POSITION, {10, 20, 30});
    put_vec(n + NODE_WORLD_POSITION, {1, 1, 1});
    put_vec(IN, {110, 220, 330});
    const GuestCall p = with(0x457B94, m, IN);
    EXPECT_EQ(p.eax, 0u);
    EXPECT_EQ(p.edx, n + NODE_ORIENTATION);
    EXPECT_EQ(p.ebx, 0xB0u);
    expect_kept(p);
    EXPECT_EQ(get_vec(n + NODE_POSITION), (Vec{200, -100, 300}));  // T(turn) x (100, 200, 300)
    EXPECT_EQ(get_vec(n + NODE_WORLD_POSITION), (Vec{1, 1, 1}));  // the next pass's
    put_mat(IN, IDENTITY);
    const GuestCall o = with(0x457B44, m, IN);
    EXPECT_EQ(o.eax, 0u);
    EXPECT_EQ(o.edx, o.call_esp - 4 - 8);  // the end of the temporary matrix
    EXPECT_EQ(o.ebx, 0xB0u);
    expect_kept(o);
    EXPECT_EQ(get_mat(n + NODE_ORIENTATION), TURN_T);

    // A camera node: 0 and nothing changes.
    const Mat root_orientation = get_mat(r + NODE_ORIENTATION);
    const Vec root_position = get_vec(r + NODE_POSITION);
    EXPECT_EQ(with(0x457B44, 0, IN).eax, 0u);
    EXPECT_EQ(with(0x457B94, 0, IN).edx, IN);
    EXPECT_EQ(get_mat(r + NODE_ORIENTATION), root_orientation);
    EXPECT_EQ(get_vec(r + NODE_POSITION), root_position);
    EXPECT_EQ(get_mat(r + NODE_WORLD_ORIENTATION), TURN);
}

TEST_F(NodeWorldTest, SetWorldOfANodeWithoutParentWritesNothing) {
    const uint32_t m = model(1);
    const uint32_t n = node_of(m);
    put_vec(n + NODE_POSITION, {5, 6, 7});
    put_mat(n + NODE_ORIENTATION, TURN);
    put_vec(IN, {1, 2, 3});
    EXPECT_EQ(with(0x457B94, m, IN).eax, FAILED);
    put_mat(IN, IDENTITY);
    EXPECT_EQ(with(0x457B44, m, IN).eax, FAILED);
    EXPECT_EQ(get_vec(n + NODE_POSITION), (Vec{5, 6, 7}));
    EXPECT_EQ(get_mat(n + NODE_ORIENTATION), TURN);
    EXPECT_EQ(with(0x457B94, NO_NODE, IN).eax, FAILED);
}

TEST_F(NodeWorldTest, ViaAReferenceNode) {
    const uint32_t ref = model(1), m = model(1);
    const uint32_t rn = node_of(ref), n = node_of(m);
    put_mat(rn + NODE_ORIENTATION, TURN);
    put_vec(rn + NODE_POSITION, {1, 2, 3});
    put_vec(n + NODE_WORLD_POSITION, {100, 0, 0});
    put_mat(n + NODE_WORLD_ORIENTATION, TURN);
    put_vec(n + NODE_POSITION, {9, 8, 7});
    put_mat(n + NODE_ORIENTATION, IDENTITY);

    const GuestCall p = with(0x457CD0, ref, m, OUT);
    EXPECT_EQ(p.eax, 0u);
    EXPECT_EQ(get_vec(OUT), (Vec{1, 102, 3}));
    EXPECT_EQ(p.edx, 3u);
    EXPECT_EQ(p.ebx, OUT + 12);
    expect_kept(p);
    const GuestCall o = with(0x457C90, ref, m, OUT2);
    EXPECT_EQ(get_mat(OUT2), (Mat{-0x8000, 0, 0, 0, -0x8000, 0, 0, 0, 0x8000}));  // a half turn
    EXPECT_EQ(o.edx, rn + NODE_WORLD_POSITION);
    EXPECT_EQ(o.ebx, OUT2 + 36);
    // The node as its own reference: its local fields, whatever its world fields hold.
    const GuestCall self = with(0x457CD0, m, m, OUT);
    EXPECT_EQ(get_vec(OUT), (Vec{9, 8, 7}));
    EXPECT_EQ(self.ebx, OUT);
    with(0x457C90, m, m, OUT2);
    EXPECT_EQ(get_mat(OUT2), IDENTITY);
    // Through the root camera node.
    put_mat(root() + NODE_ORIENTATION, TURN);
    put_vec(root() + NODE_POSITION, {1, 2, 3});
    const GuestCall vr = with(0x457C3C, m, OUT);
    EXPECT_EQ(get_vec(OUT), (Vec{1, 102, 3}));
    EXPECT_EQ(vr.ebx, 0xB0u);
    EXPECT_EQ(with(0x457BF8, m, OUT2).edx, root() + NODE_WORLD_POSITION);
    // An unusable node: edx = 0; an unusable reference has no transform to
    // read. Nothing is written either way.
    put_vec(OUT, {7, 7, 7});
    const GuestCall bad_node = with(0x457CD0, ref, NO_NODE, OUT);
    EXPECT_EQ(bad_node.eax, FAILED);
    EXPECT_EQ(bad_node.edx, 0u);
    EXPECT_EQ(with(0x457CD0, NO_NODE, m, OUT).eax, FAILED);
    EXPECT_EQ(with(0x457C90, 5u << 16, m, OUT).eax, FAILED);
    EXPECT_EQ(with(0x457C3C, NO_NODE, OUT).edx, 0u);
    EXPECT_EQ(get_vec(OUT), (Vec{7, 7, 7}));
}

TEST_F(NodeWorldTest, MirrorAPointInTheNodesPlane) {
    const uint32_t m = model(1);
    const uint32_t n = node_of(m);
    put_vec(n + NODE_POSITION, {0, 0, 100});
    put_mat(n + NODE_ORIENTATION, IDENTITY);  // z axis (0, 0, 0x8000)
    put_vec(IN, {5, 6, 0});
    const GuestCall r = with(0x457D24, m, IN, OUT);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(get_vec(OUT), (Vec{5, 6, 200}));
    EXPECT_EQ(r.edx, 200u);
    EXPECT_EQ(r.ebx, OUT + 12);
    expect_kept(r);
    // In place, and a point in the plane comes back unchanged.
    put_vec(IN, {-40, 3, 100});
    with(0x457D24, m, IN, IN);
    EXPECT_EQ(get_vec(IN), (Vec{-40, 3, 100}));
    // The dot product wraps: 65536 units along a unit axis.
    put_vec(IN, {0, 0, 100 - 65536});
    with(0x457D24, m, IN, OUT);
    EXPECT_EQ(get_vec(OUT), (Vec{0, 0, 100 - 65536 - 2 * 65536}));  // s = 2^31 wraps to -2^31
    const GuestCall none = with(0x457D24, NO_NODE, IN, OUT2);
    EXPECT_EQ(none.eax, FAILED);
    EXPECT_EQ(none.edx, 0u);
    EXPECT_EQ(none.ebx, OUT2);
}

TEST_F(NodeWorldTest, MirrorAnOrientation) {
    const uint32_t m = model(1);
    const uint32_t n = node_of(m);
    put_mat(n + NODE_ORIENTATION, IDENTITY);
    put_mat(IN, TURN);  // its columns lie in the node's x-y plane, but for z
    const GuestCall r = with(0x457E10, m, IN, OUT);
    EXPECT_EQ(r.eax, 0u);
    // Columns 0 and 1 lie in the plane: column 0 reversed, column 1 kept;
    // column 2 (the z axis) mirrored to -z.
    EXPECT_EQ(get_mat(OUT), (Mat{0, -0x8000, 0, -0x8000, 0, 0, 0, 0, -0x8000}));
    EXPECT_EQ(r.edx, static_cast<uint32_t>(-0x8000));
    EXPECT_EQ(r.ebx, r.call_esp - 4 - 0x40);
    expect_kept(r);
    with(0x457E10, m, IN, IN);  // in place
    EXPECT_EQ(get_mat(IN), get_mat(OUT));
    EXPECT_EQ(with(0x457E10, NO_NODE, IN, OUT).eax, FAILED);
}

}  // namespace
