// The overlay pass: its walk over the whole tree, and the attachments of
// one node: truncated corners, the camera-frame projection (skipped at z =
// 0), the placed corners with their two separately rounded products, and
// the extents.
#include <array>
#include <cmath>

#include "game/render/tests/render_fixture.h"

namespace {

class Overlay : public RenderTest {
  protected:
    // The base SetUp has to come first, since it commits the pages that node and scene_root write
    // to. The root keeps a zero position, so placed corners equal camera-frame ones until a test
    // moves or turns the root.
    void SetUp() override {
        RenderTest::SetUp();
        root = node();
        scene_root.set(root);
        identity(root + NODE_ORIENTATION);
    }
    static void identity(uint32_t m) {
        // Elements 0, 4 and 8 of the nine are the diagonal.
        for (uint32_t i = 0; i < 9; ++i) write_i32(m + 4 * i, i % 4 == 0 ? Q15_ONE : 0);
    }
    static void vec(uint32_t at, int32_t x, int32_t y, int32_t z) {
        write_i32(at, x), write_i32(at + 4, y), write_i32(at + 8, z);
    }
    // A node with one box whose eight corners are all (x, y, z); answers the box.
    uint32_t boxed(uint32_t n, float x, float y, float z) {
        // Takes a node that exists already and gives it a count of 1. The placed corners, screen
        // corners and extents stay zero until the pass fills them.
        const uint32_t box = block(NODE_BOX_SIZE);
        write_i32(n + NODE_ATTACHMENT_COUNT, 1);
        write_u32(n + NODE_ATTACHMENTS, box);
        for (uint32_t k = 0; k < 8; ++k) corner(box, k, x, y, z);
        return box;
    }
    static void corner(uint32_t box, uint32_t k, float x, float y, float z) {
        // Model corners lie at the very start of the box, three floats to a corner; the pass
        // writes its results to BOX_PLACED in the same layout.
        write_f32(box + 12 * k, x), write_f32(box + 12 * k + 4, y), write_f32(box + 12 * k + 8, z);
    }
    static std::array<float, 3> placed(uint32_t box, uint32_t k) {
        return {read_f32(box + BOX_PLACED + 12 * k), read_f32(box + BOX_PLACED + 12 * k + 4),
                read_f32(box + BOX_PLACED + 12 * k + 8)};
    }
    uint32_t root = 0;
};

// eax is zeroed only after see has logged it, as it carries the node the walk passed in.
void attachments_in() { see("attach"), guest().eax = 0, stand_in_return(); }

TEST_F(Overlay, WalksEveryNodeUnderTheRootParentsFirst) {
    const StandIn s(update_node_attachments, attachments_in);
    const uint32_t a = node(), a1 = node(), b = node();
    adopt(root, a), adopt(a, a1), adopt(root, b);
    write_u8(a + NODE_FLAGS, 0x01);  // hidden nodes too
    // eax is no node address here: the walk takes its start from scene_root and passes that root
    // in edx with every call.
    const GuestCall c{.eax = 0xA0, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
    const GuestCall r = call_lifted(0x4610E8, c);
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_EQ(seen()[0].eax, a);
    // First children return to 0x461132 and next siblings to 0x46113D, so the address shows which
    // step of the walk made the call. The root itself gets none.
    EXPECT_EQ(seen()[0].return_va, 0x461132u);
    EXPECT_EQ(seen()[1].eax, a1);
    EXPECT_EQ(seen()[1].return_va, 0x461132u);
    EXPECT_EQ(seen()[2].eax, b);
    EXPECT_EQ(seen()[2].return_va, 0x46113Du);
    for (const SeenCall& k : seen()) EXPECT_EQ(k.edx, root);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX);
}

TEST_F(Overlay, ACornerIsTruncatedProjectedAndPlaced) {
    const uint32_t n = node();
    identity(n + NODE_WORLD_ORIENTATION);
    vec(n + NODE_WORLD_POSITION, 10, 20, 1000);
    // Truncation toward zero gives (0, 0, 1); rounding to nearest would give (1, -1, 2) and shift
    // every value below.
    const uint32_t box = boxed(n, 0.9f, -0.9f, 1.9f);  // enters as (0, 0, 1)
    const GuestCall c{.eax = n, .edx = root, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
    const GuestCall r = call_lifted(0x460DE0, c);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, n);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // Camera frame (10, 20, 1001); x = 10 x 256 / 1001 + 10, y = 20 x 128 / 1001 + 5.
    const auto sx = static_cast<int32_t>(std::trunc(10.0 * 256.0 / 1001.0 + 10.0));
    const auto sy = static_cast<int32_t>(std::trunc(20.0 * 128.0 / 1001.0 + 5.0));
    // The sums are 12.56 and 7.56, so all eight corners land on pixel (12, 7).
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(read_i32(box + BOX_SCREEN_X + 4 * k), sx);
        EXPECT_EQ(read_i32(box + BOX_SCREEN_Y + 4 * k), sy);
        EXPECT_EQ(placed(box, k), (std::array<float, 3>{10, 20, 1001}));  // the identity root
    }
    // With eight equal corners the smallest and largest extents coincide.
    EXPECT_EQ(read_f32(box + BOX_MIN), 10.0f);
    EXPECT_EQ(read_f32(box + BOX_MAX + 8), 1001.0f);
}

TEST_F(Overlay, TheTwoRootProductsAreRoundedApart) {
    // Root x row 0.5: 0.5 x (q - p) and 0.5 x p each round down to 0 for
    // q - p = 1 and p = 1, where 0.5 x q = 1 would not.
    write_i32(root + NODE_ORIENTATION, 0x4000);
    vec(root + NODE_POSITION, 5, 6, 7);
    const uint32_t n = node();
    identity(n + NODE_WORLD_ORIENTATION);
    // The corner adds 1 to x, so p = 1 and q = 2 on that axis; y and z still pass through whole.
    vec(n + NODE_WORLD_POSITION, 1, 0, 300);
    const uint32_t box = boxed(n, 1.0f, 0.0f, 0.0f);
    call_lifted(0x460DE0, {.eax = n, .edx = root});
    // x is 0 + 0 + 5 = 5, where one product over q would give 1 + 5 = 6. z is 300 + 7 = 307.
    EXPECT_EQ(placed(box, 0), (std::array<float, 3>{5, 6, 307}));
}

TEST_F(Overlay, AtCameraZeroTheScreenCornerKeepsItsValue) {
    const uint32_t n = node();
    identity(n + NODE_WORLD_ORIENTATION);
    // World z of -3 cancels the corner's model z of 3, which makes a depth that cannot be divided
    // by.
    vec(n + NODE_WORLD_POSITION, 0, 0, -3);
    const uint32_t box = boxed(n, 2.0f, 1.0f, 3.0f);  // camera frame (2, 1, 0)
    corner(box, 5, 4.0f, -2.0f, 9.0f);               // camera frame (4, -2, 6)
    // The marker makes a skipped write visible: corner 0 must still hold it, while corner 5 must
    // not.
    for (uint32_t k = 0; k < 8; ++k) write_i32(box + BOX_SCREEN_X + 4 * k, 0x5A5A);
    call_lifted(0x460DE0, {.eax = n, .edx = root});
    EXPECT_EQ(read_i32(box + BOX_SCREEN_X), 0x5A5A);
    // Offset 20 is corner 5 at four bytes each: 4 x 256 / 6 + 10 = 180.67, so 180.
    EXPECT_EQ(read_i32(box + BOX_SCREEN_X + 20), static_cast<int32_t>(std::trunc(4.0 * 256.0 / 6.0 + 10.0)));
    EXPECT_EQ(placed(box, 0), (std::array<float, 3>{2, 1, 0}));
    // Extents over both kinds of corner.
    EXPECT_EQ(read_f32(box + BOX_MIN + 0), 2.0f);
    // Corner 5 supplies the minimum y and the maximum x and z, while corners at depth 0 supply the
    // rest, so skipping the projection does not leave a corner out of the extents.
    EXPECT_EQ(read_f32(box + BOX_MIN + 4), -2.0f);
    EXPECT_EQ(read_f32(box + BOX_MIN + 8), 0.0f);
    EXPECT_EQ(read_f32(box + BOX_MAX + 0), 4.0f);
    EXPECT_EQ(read_f32(box + BOX_MAX + 4), 1.0f);
    EXPECT_EQ(read_f32(box + BOX_MAX + 8), 6.0f);
}

TEST_F(Overlay, NodesWithoutBoxesOrWithoutAnArrayAreLeftAlone) {
    for (const int32_t count : {0, -1, 2}) {
        const uint32_t n = node();
        write_i32(n + NODE_ATTACHMENT_COUNT, count);  // 2 with no array: passed over
        const GuestCall c{.eax = n, .edx = root, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51};
        const GuestCall r = call_lifted(0x460DE0, c);
        EXPECT_EQ(r.eax, 0u);
        // edx is kept as well on this path, unlike the call that really handles a box.
        expect_registers_kept(c, r, CHANGES_EAX);
    }
}

TEST_F(Overlay, EveryBoxOfANodeIsPlaced) {
    const uint32_t n = node();
    identity(n + NODE_WORLD_ORIENTATION);
    vec(n + NODE_WORLD_POSITION, 0, 0, 500);
    const uint32_t boxes = block(2 * NODE_BOX_SIZE);
    write_i32(n + NODE_ATTACHMENT_COUNT, 2);
    write_u32(n + NODE_ATTACHMENTS, boxes);
    // Box 0 keeps zero corners, so its placed corners are the node's position. Box 1 differs,
    // which shows that the pass steps by NODE_BOX_SIZE in both reading and writing.
    for (uint32_t k = 0; k < 8; ++k) corner(boxes + NODE_BOX_SIZE, k, 7.0f, 8.0f, 9.0f);
    call_lifted(0x460DE0, {.eax = n, .edx = root});
    EXPECT_EQ(placed(boxes, 3), (std::array<float, 3>{0, 0, 500}));
    EXPECT_EQ(placed(boxes + NODE_BOX_SIZE, 7), (std::array<float, 3>{7, 8, 509}));
}

}  // namespace
