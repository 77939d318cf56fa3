// The two face walks over list A: the kind tables read from guest memory,
// both face sizes, blocks passed over, the Newell example, a face on one
// line keeping its plane, and the registers both keep.
#include "game/render/tests/render_fixture.h"

namespace {

// Guest addresses that the two kind tables hold. The SKIP targets pass a block over, the SHORT
// ones walk faces of 56 bytes and the LONG ones faces of 68.
constexpr uint32_t MARK_SKIP = 0x45877C, MARK_SHORT = 0x458797, MARK_LONG = 0x45875F, MARK_LONG_D = 0x4587F4;
constexpr uint32_t PLANE_SKIP = 0x458AFC, PLANE_SHORT = 0x458B21, PLANE_LONG = 0x45890E, PLANE_LONG_D = 0x4590ED;

class FaceWalks : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The 46 entries cover kinds -15 to 30. All start as passed over, so a test sees work done
        // just for the kinds entered below or by itself.
        for (uint32_t i = 0; i < 46; ++i) {
            write_u32(MARK_FACES_KIND_TABLE + 4 * i, MARK_SKIP);
            write_u32(FACE_PLANES_KIND_TABLE + 4 * i, PLANE_SKIP);
        }
        entry(1, MARK_SHORT, PLANE_SHORT);
        entry(3, MARK_LONG, PLANE_LONG);
        entry(30, MARK_LONG_D, PLANE_LONG_D);
        entry(-15, MARK_LONG, PLANE_LONG);
        fake_handle_node = node();
    }
    static void entry(int32_t kind, uint32_t mark, uint32_t plane) {
        // Kinds start at -15, so kind -15 is entry 0 and kind 30 is entry 45.
        write_u32(MARK_FACES_KIND_TABLE + 4 * static_cast<uint32_t>(kind + 15), mark);
        write_u32(FACE_PLANES_KIND_TABLE + 4 * static_cast<uint32_t>(kind + 15), plane);
    }
    // A block of list A (or B) with n faces of `size` bytes; answers its face array.
    uint32_t face_block(int32_t kind, int32_t n, uint32_t size, uint32_t list = NODE_FACE_BLOCKS) {
        const uint32_t b = block(48);
        // Room for four faces whatever n says, so that a test can look at the face after the last
        // one counted.
        const uint32_t faces = block(size * 4 + 4);
        write_i32(b + BLOCK_TYPE, kind);
        write_i32(b + BLOCK_FACE_COUNT, n);
        write_u32(b + BLOCK_FACES, faces);
        // Here `at` is the address of a link, first the list head in the node and then each
        // block's next field. The new block goes in at the tail, so the walk meets blocks in the
        // order they were made.
        uint32_t at = fake_handle_node + list;
        while (read_u32(at) != 0) at = read_u32(at) + BLOCK_NEXT;
        write_u32(at, b);
        return faces;
    }
    uint32_t vertex(int32_t x, int32_t y, int32_t z) {
        const uint32_t v = block(40);
        write_i32(v + 4, x), write_i32(v + 8, y), write_i32(v + 12, z);
        return v;
    }
    // Sets up face `face` with these corners and a fresh normal entry; answers the entry.
    uint32_t corners(uint32_t face, uint32_t a, uint32_t b, uint32_t c) {
        write_u32(face + FACE_CORNERS, a);
        write_u32(face + FACE_CORNERS + FACE_CORNER_SIZE, b);
        write_u32(face + FACE_CORNERS + 2 * FACE_CORNER_SIZE, c);
        const uint32_t normal = block(16);
        // Marks the word after the three normal components, as 0x1234 marks the plane distance; a
        // test can then tell an untouched field from one written with zero.
        write_u32(normal + 12, 0xC0FFEE);
        write_u32(face + FACE_NORMAL_ENTRY, normal);
        write_i32(face + FACE_PLANE_DISTANCE, 0x1234);
        return normal;
    }
    const StandIn handles{node_from_handle, fake_node_from_handle};
    // Each register holds a different value, so a register lost or swapped during a walk shows up.
    const GuestCall call{.eax = FAKE_HANDLE, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0,
                         .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
};

TEST_F(FaceWalks, MarkFacesFollowsTheKindTable) {
    const uint32_t skipped = face_block(31, 2, 68);   // outside -15..30
    const uint32_t shorts = face_block(1, 3, 56);
    const uint32_t passed = face_block(2, 2, 68);     // its entry passes it over
    const uint32_t longs = face_block(-15, 2, 68);
    const uint32_t none = face_block(3, 0, 68);
    const uint32_t negative = face_block(30, -5, 68);
    const uint32_t list_b = face_block(1, 2, 56, NODE_FACE_BLOCKS + 4);
    // 0xF7 is every bit but 0x08, so the walk must turn it into 0xFF, while the third face already
    // has the bit. The 0x5A beside the first flag byte shows that just one byte is written.
    write_u8(shorts + 56, 0xF7);
    write_u8(shorts + 112, 0x08);
    write_u8(shorts + 1, 0x5A);
    const GuestCall r = call_lifted(0x458734, call);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(seen()[0].return_va, 0x45873Bu);
    expect_registers_kept(call, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(read_u8(shorts + 0), 0x08);
    EXPECT_EQ(read_u8(shorts + 56), 0xFF);
    EXPECT_EQ(read_u8(shorts + 112), 0x08);
    EXPECT_EQ(read_u8(shorts + 1), 0x5A);
    EXPECT_EQ(read_u8(shorts + 168), 0x00);  // a fourth face is not the block's
    EXPECT_EQ(read_u8(longs + 0), 0x08);
    EXPECT_EQ(read_u8(longs + 68), 0x08);
    // With a step of 56 this byte would be marked; still zero, it shows that these faces are
    // walked 68 bytes apart.
    EXPECT_EQ(read_u8(longs + 56), 0x00);
    for (const uint32_t untouched : {skipped, passed, none, negative, list_b})
        EXPECT_EQ(read_u8(untouched), 0) << untouched;

    // The table is read at every dispatch: kind 2 now walks its faces.
    entry(2, MARK_LONG_D, PLANE_LONG_D);
    call_lifted(0x458734, call);
    EXPECT_EQ(read_u8(passed + 68), 0x08);
    EXPECT_EQ(read_u8(shorts + 56), 0xFF);  // twice is once
}

TEST_F(FaceWalks, AHandleThatNamesNoNodeAnswersMinusOne) {
    const uint32_t faces = face_block(1, 1, 56);
    for (const uint32_t va : {0x458734u, 0x4588D4u}) {
        GuestCall c = call;
        // This handle names no node, so both walks must answer -1 and leave the faces alone.
        c.eax = 0xFFFFFFFF;
        const GuestCall r = call_lifted(va, c);
        EXPECT_EQ(r.eax, 0xFFFFFFFFu);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    EXPECT_EQ(read_u8(faces), 0);
}

TEST_F(FaceWalks, AnEntryOutsideTheRoutineIsATailJump) {
    face_block(4, 1, 56);
    // Kind 4 gets an address with no routine behind it. The report names the start of the walk as
    // the source of the jump.
    write_u32(MARK_FACES_KIND_TABLE + 4 * (4 + 15), 0xE0000F00);
    capture_stderr_begin();
    call_lifted(0x458734, call);
    EXPECT_NE(capture_stderr_end().find("ITAIL: unresolved VA 0xE0000F00 from 0x00458734"), std::string::npos);
}

TEST_F(FaceWalks, TheNewellExampleAndItsMirror) {
    const uint32_t faces = face_block(1, 2, 56);
    const uint32_t a = vertex(0, 0, -1), b = vertex(100, 0, -1), c = vertex(0, 100, -101);
    const uint32_t n0 = corners(faces, a, b, c);
    // The same triangle with two corners swapped, which reverses its normal.
    const uint32_t n1 = corners(faces + 56, a, c, b);
    const GuestCall r = call_lifted(0x4588D4, call);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(call, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(seen()[0].return_va, 0x4588DEu);
    // (0, 10000, 10000) scaled to 32768: 23170 each; -23170 >> 15 = -1.
    EXPECT_EQ(read_i32(n0 + 0), 0);
    EXPECT_EQ(read_i32(n0 + 4), 23170);
    EXPECT_EQ(read_i32(n0 + 8), 23170);
    EXPECT_EQ(read_u32(n0 + 12), 0xC0FFEEu);
    EXPECT_EQ(read_i32(faces + FACE_PLANE_DISTANCE), -1);
    EXPECT_EQ(read_i32(n1 + 4), -23170);
    EXPECT_EQ(read_i32(n1 + 8), -23170);
    // The mirrored product is +23170, and 23170 >> 15 is 0. The shift rounds down, so the
    // distances of a face and its mirror, -1 and 0, are not opposites.
    EXPECT_EQ(read_i32(faces + 56 + FACE_PLANE_DISTANCE), 0);
    EXPECT_EQ(read_i32(b + 4), 100);  // the corners stay
}

TEST_F(FaceWalks, PlanesFollowTheKindTableAndTheFaceSize) {
    const uint32_t a = vertex(0, 0, -1), b = vertex(100, 0, -1), c = vertex(0, 100, -101);
    const uint32_t longs = face_block(30, 2, 68);
    const uint32_t passed = face_block(2, 1, 68);
    // One below the lowest kind in the table, so the lookup must reject it before reading an
    // entry.
    const uint32_t beyond = face_block(-16, 1, 68);
    // The first face is the mirrored one, so the positive values expected of the second cannot
    // have come from it.
    corners(longs, a, c, b);
    const uint32_t second = corners(longs + 68, a, b, c);
    const uint32_t kept[2] = {corners(passed, a, b, c), corners(beyond, a, b, c)};
    call_lifted(0x4588D4, call);
    EXPECT_EQ(read_i32(second + 4), 23170);
    EXPECT_EQ(read_i32(longs + 68 + FACE_PLANE_DISTANCE), -1);
    for (const uint32_t n : kept) EXPECT_EQ(read_i32(n + 4), 0);
    EXPECT_EQ(read_i32(passed + FACE_PLANE_DISTANCE), 0x1234);
}

TEST_F(FaceWalks, AFaceOnOneLineKeepsItsPlane) {
    const uint32_t faces = face_block(1, 1, 56);
    // The edges from the first corner are (1, 1, 1) and (4, 4, 4), whose cross product is zero.
    // There is no length to scale by, so the planted normal and distance must remain.
    const uint32_t n = corners(faces, vertex(1, 1, 1), vertex(2, 2, 2), vertex(5, 5, 5));
    write_i32(n + 0, 11), write_i32(n + 4, 12), write_i32(n + 8, 13);
    call_lifted(0x4588D4, call);
    EXPECT_EQ(read_i32(n + 0), 11);
    EXPECT_EQ(read_i32(n + 4), 12);
    EXPECT_EQ(read_i32(n + 8), 13);
    EXPECT_EQ(read_i32(faces + FACE_PLANE_DISTANCE), 0x1234);
}

}  // namespace
