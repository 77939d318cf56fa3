// Near-plane clipping: the clip vertex of a cut edge, and the faces, pairs
// and edges that replace a face crossing the plane.
#include <vector>

#include "game/render/tests/render_fixture.h"
#include "runtime/cpu/dispatch.h"

namespace {

// SetUp points the frame allocator at this range, so each test can count the bytes the clipper
// takes as frame_alloc_next minus its earlier value. The test with the most clips,
// InterpolatedPairs, takes about 31,800 of the 61,440 bytes.
inline constexpr uint32_t ARENA = 0x7F0000, ARENA_END = 0x7FF000;
// Non-zero on purpose: a word the clipper left alone reads differently from one it set to 0.
inline constexpr uint32_t UNWRITTEN = 0xABABABABu;
inline constexpr uint32_t STATIC_EDGES = 0x00123450;  // the edge block's list before the call
// One distinct marker for each slot, so a normal copied into the wrong corner shows. The tests
// only compare these values.
inline constexpr uint32_t NORMALS[3] = {0x1110, 0x2220, 0x3330};
inline constexpr uint32_t PLANE = 0x5550;

// The case blocks by their entries.
enum : uint32_t {
    // Blocks whose names begin with TWO serve faces with two corners behind the plane, those with
    // ONE serve faces with one. use() writes these addresses into the two dispatch tables.
    TWO_88 = 0x4793EF, TWO_FLAT = 0x47AA1C, TWO_100 = 0x47AA5C, TWO_100_ENV = 0x47AC1D, TWO_112 = 0x47ADC3,
    ONE_88 = 0x4798D7, ONE_FLAT = 0x479E73, ONE_100 = 0x479ED2, ONE_100_ENV = 0x47A216, ONE_112 = 0x47A56D,
};

inline constexpr uint32_t TAIL_ROUTINE = 0xE0000300;
// Records that it ran, with the registers it was entered with, and returns at once. Reached by a
// jump from the clipper, its return goes straight back to the clipper's own caller.
void test_tail() {
    LiftedFrame f = lifted_enter(TAIL_ROUTINE);
    see("tail");
    lifted_return(f);
}
// Ties the made-up address to the function, so that a table word holding it can be followed like
// the address of a real routine.
LIFTED_FUNCTION(TAIL_ROUTINE, test_tail);

// Stand-ins for the first and the last entry of a dispatch table.
inline constexpr uint32_t FIRST_ENTRY_ROUTINE = 0xE0000310, LAST_ENTRY_ROUTINE = 0xE0000320;
// Its label differs from test_last_entry's, which lets a test tell which end of the table was
// read.
void test_first_entry() {
    LiftedFrame f = lifted_enter(FIRST_ENTRY_ROUTINE);
    see("first");
    lifted_return(f);
}
LIFTED_FUNCTION(FIRST_ENTRY_ROUTINE, test_first_entry);
void test_last_entry() {
    LiftedFrame f = lifted_enter(LAST_ENTRY_ROUTINE);
    see("last");
    lifted_return(f);
}
LIFTED_FUNCTION(LAST_ENTRY_ROUTINE, test_last_entry);

// Builds one node with one face block and its edge block, then clips single faces and reads the
// result from the block's face list. New faces are put in front of the face that was cut, so
// head() and FACE_NEXT lead from the newest face back to the original.
class NearClip : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        commit(0x479000, 0x1000);  // the clipper's two kind tables
        // From here on the allocator's movement belongs to the clipper: the fixture's block() does
        // not advance it, which the exact byte counts in the tests rely on.
        frame_alloc_next.set(ARENA);
        arena_end.set(ARENA_END);
        // Fills only the first 0x4000 bytes of the arena. A test that looks for UNWRITTEN has to
        // stay within them.
        for (uint32_t a = ARENA; a < ARENA + 0x4000; a += 4) write_u32(a, UNWRITTEN);
        // At the plane's depth of 128 this gives an inverse depth of 65536 / 128 = 512.
        clip_inverse_depth_scale.set(65536.0f);
        view_origin_x.set(0), view_origin_y.set(0), view_width.set(W), view_height.set(H);
        // Non-zero, because the clipper links and caches edges only while this pointer is set.
        // WithoutTheSecondListNoEdgeIsTouched clears it.
        draw_pointer_b.set(DRAW_LIST_B_VA);
        n = node();
        blk = block(0x40);
        eblk = block(0x20);
        // The chain the clipper follows: node to face block, face block to edge block, edge block
        // to its edge list. The marker at the end shows where the edges from before the call
        // begin.
        write_u32(n + NODE_FACE_BLOCKS, blk);
        write_u32(blk + BLOCK_EDGE_BLOCK, eblk);
        write_u32(eblk + EDGE_BLOCK_FRAME_EDGES, STATIC_EDGES);
        use(TWO_88, ONE_88);
    }
    // Every kind of both tables leads to these words.
    static void use(uint32_t two, uint32_t one) {
        // There are 46 entries for the kinds -15 to 30, and a kind's entry is kind + 15. Filling
        // them all makes the result independent of the block's kind.
        for (uint32_t i = 0; i < 46; ++i) {
            write_u32(CLIP_TWO_BEHIND_TABLE + 4 * i, two);
            write_u32(CLIP_ONE_BEHIND_TABLE + 4 * i, one);
        }
    }
    // The flag and the depth are set separately, and it is the flag that sorts the corners: one
    // case of InterpolatedPairs has front and behind corners both at depth 128. Elsewhere z must
    // agree with the flag, below 128 for a corner behind.
    uint32_t vertex(float x, float y, float z, bool behind) {
        const uint32_t v = block(VERTEX_SIZE);
        write_u32(v + RV_FLAGS, behind ? RV_NEAR : 0);
        write_f32(v + RV_VIEW_X, x), write_f32(v + RV_VIEW_Y, y), write_f32(v + RV_VIEW_Z, z);
        return v;
    }
    uint32_t pair(int32_t u, int32_t v) {
        const uint32_t p = block(8);
        write_i32(p, u), write_i32(p + 4, v);
        return p;
    }
    // A 68-byte face with its own three mesh edges and pairs, at the head
    // of the block's draw list.
    uint32_t face(uint32_t v0, uint32_t v1, uint32_t v2, const uint32_t* pairs = nullptr) {
        // Corner fields repeat every FACE_CORNER_SIZE bytes, so the edges 01, 12 and 20 lie at
        // +0x10, +0x1c and +0x28. The pair pointers are packed and step by 4.
        const uint32_t fc = block(FACE_SIZE_TEXTURED);
        const uint32_t vs[3] = {v0, v1, v2};
        for (uint32_t k = 0; k < 3; ++k) {
            write_u32(fc + FACE_CORNER_A + FACE_CORNER_SIZE * k, vs[k]);
            write_u32(fc + FACE_CORNER_NORMAL + FACE_CORNER_SIZE * k, NORMALS[k]);
            // A separate mesh edge for each side means that no cut is shared between faces unless
            // a test overwrites the pointer.
            write_u32(fc + FACE_EDGE_01 + FACE_CORNER_SIZE * k, block(0x40));
            write_u32(fc + FACE_UV_0 + 4 * k, pairs ? pairs[k] : pair(0, 0));
        }
        write_u32(fc + FACE_NORMAL_PTR, PLANE);
        write_u32(fc + FACE_PLANE_OFFSET, 77);
        // The old head must be read before the next line replaces it, or the faces already listed
        // would be lost.
        write_u32(fc + FACE_NEXT, read_u32(blk + BLOCK_FRAME_FACES));
        write_u32(blk + BLOCK_FRAME_FACES, fc);
        return fc;
    }
    // Runs the clipper on one face and checks its calling contract each time: only eax and edx may
    // change, the stack is balanced and the FPU stack is left empty. The small register values are
    // markers that OtherTableWordIsATailJump looks for again.
    GuestCall clip(uint32_t fc) {
        const GuestCall c{.eax = blk, .edx = n, .ebx = fc, .ecx = 0x11, .esi = 0x22, .edi = 0x33, .ebp = 0x44};
        const GuestCall r = call_lifted(0x479320, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_TRUE(r.fpu.empty());
        return r;
    }
    uint32_t head() const { return read_u32(blk + BLOCK_FRAME_FACES); }
    static uint32_t at(uint32_t record, uint32_t off) { return read_u32(record + off); }
    // Follows a pointer field of the face and reads the signed word w bytes into the record: 0 for
    // a pair's first value, 4 for its second.
    static int32_t word(uint32_t face, uint32_t field, uint32_t w) { return read_i32(read_u32(face + field) + w); }
    // p lies half way between a and b (every edge of these tests cuts at t = 0.5).
    static bool halfway(uint32_t p, uint32_t a, uint32_t b) {
        const auto mid = [&](uint32_t o) { return (read_f32(a + o) + read_f32(b + o)) / 2; };
        return read_f32(p + RV_VIEW_X) == mid(RV_VIEW_X) && read_f32(p + RV_VIEW_Y) == mid(RV_VIEW_Y);
    }
    uint32_t n = 0, blk = 0, eblk = 0;
};

// --- clip_edge_at_near_plane -------------------------------------------------------

TEST_F(NearClip, EdgeVertexNumbers) {
    const uint32_t a = vertex(10, 20, 160, false), b = vertex(30, -20, 96, true);
    const int32_t am[3] = {-5, -6, 100}, bm[3] = {6, 5, 200};
    for (uint32_t i = 0; i < 3; ++i) write_i32(a + RV_MODEL + 4 * i, am[i]), write_i32(b + RV_MODEL + 4 * i, bm[i]);
    const GuestCall c{.eax = a, .edx = b, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    const GuestCall r = call_lifted(0x47907C, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.eax, ARENA);
    EXPECT_EQ(r.edx, ARENA);
    // A clip vertex takes 40 bytes. Cutting a face makes two of them, which is the 80 in the byte
    // counts of the later tests.
    EXPECT_EQ(frame_alloc_next.get(), ARENA + 40);
    // t = (128 - 160) / (96 - 160) = 0.5; 0.5 and -0.5 both truncate to 0.
    EXPECT_EQ(read_f32(ARENA + RV_VIEW_X), 20.0f);
    EXPECT_EQ(read_f32(ARENA + RV_VIEW_Y), 0.0f);
    EXPECT_EQ(read_f32(ARENA + RV_VIEW_Z), 128.0f);
    EXPECT_EQ(read_i32(ARENA + RV_MODEL + 0), 0);
    EXPECT_EQ(read_i32(ARENA + RV_MODEL + 4), 0);
    EXPECT_EQ(read_i32(ARENA + RV_MODEL + 8), 150);
    EXPECT_EQ(read_f32(ARENA + RV_INV_DEPTH), 512.0f);  // 65536 / 128
    EXPECT_EQ(read_i32(ARENA + RV_SCREEN_X), 50);      // 20 * 256 / 128 + 10
    // View y is 0 here, which leaves only the window centre, 5. At the plane's depth y is scaled
    // by 1 where x is scaled by 2.
    EXPECT_EQ(read_i32(ARENA + RV_SCREEN_Y), 5);
    EXPECT_EQ(read_u32(ARENA + RV_FLAGS), 0x40u | RV_RIGHT);  // right of a 20-pixel window

    // Both depths at the plane: the front corner's values, not NaNs.
    write_f32(b + RV_VIEW_Z, 128.0f), write_f32(a + RV_VIEW_Z, 128.0f);
    // The division for t would be 0 / 0 here, so the clipper has to treat equal depths as a case
    // of its own. The front corner (10, 20) then projects to 2 x 10 + 10 = 30 and 20 + 5 = 25.
    const GuestCall r2 = call_lifted(0x47907C, {.eax = a, .edx = b});
    EXPECT_EQ(read_f32(r2.eax + RV_VIEW_X), 10.0f);
    EXPECT_EQ(read_f32(r2.eax + RV_VIEW_Y), 20.0f);
    EXPECT_EQ(read_i32(r2.eax + RV_MODEL + 8), 100);
    EXPECT_EQ(read_i32(r2.eax + RV_SCREEN_X), 30);
    EXPECT_EQ(read_i32(r2.eax + RV_SCREEN_Y), 25);
}

// Screen x comes from V.x as stored: t = (128 - 170) / (96 - 170) gives the
// double -4.50000021 for V.x, which rounds to the f32 -4.5; 2 x -4.5 + 10 = 1,
// where the unrounded value would truncate to 0.
TEST_F(NearClip, EdgeVertexScreenXUsesTheStoredViewX) {
    const uint32_t a = vertex(-111.6f, 0.3f, 170, false), b = vertex(77.1f, 0.3f, 96, true);
    const GuestCall r = call_lifted(0x47907C, {.eax = a, .edx = b});
    const double t = (128.0 - 170.0) / (96.0 - 170.0);
    // Repeats the sum in double from the f32 inputs. The casts matter, since 77.1 and -111.6 have
    // no exact f32 form and the tiny excess over -4.5 depends on their rounded values.
    const double x = (static_cast<double>(77.1f) - static_cast<double>(-111.6f)) * t + static_cast<double>(-111.6f);
    // Guards the test itself: if the unrounded value were exactly -4.5, the screen x below would
    // be 1 with or without the rounding and would prove nothing.
    ASSERT_NE(x, -4.5);
    EXPECT_EQ(read_f32(r.eax + RV_VIEW_X), static_cast<float>(x));
    EXPECT_EQ(read_f32(r.eax + RV_VIEW_X), -4.5f);
    EXPECT_EQ(read_i32(r.eax + RV_SCREEN_X), 1);
}

TEST_F(NearClip, EdgeVertexWindowBits) {
    // A at the plane gives t = 0: screen x = 2x + 10, screen y = y + 5.
    view_origin_x.set(2), view_width.set(10), view_origin_y.set(3), view_height.set(4);
    struct Case {
        float x, y;
        uint32_t bits;
    };
    // The window starts at (2, 3) and is 10 x 4. The limits are not symmetrical: x = 2 is still
    // inside while y = 3 already counts as above, and on the far sides x = 12 and y = 7, origin
    // plus size, are still inside.
    const Case cases[] = {
        {-4, -1, 0},    {-4.5f, -1, RV_LEFT}, {1, -1, 0},       {1.5f, -1, RV_RIGHT},  // x 2, 1, 12, 13
        {-4, -2, RV_TOP}, {-4, 2, 0},         {-4, 3, RV_BOTTOM},                      // y 3, 7, 8
    };
    for (const Case& k : cases) {
        // With t = 0 the behind corner adds nothing. Its far-off (50, 50) would push the point out
        // of the window if it did.
        const uint32_t a = vertex(k.x, k.y, 128, false), b = vertex(50, 50, 96, true);
        const GuestCall r = call_lifted(0x47907C, {.eax = a, .edx = b});
        EXPECT_EQ(read_u32(r.eax + RV_FLAGS), RV_PROJECT | k.bits) << k.x << " " << k.y;
    }
}

// --- classification and the new faces --------------------------------------------

TEST_F(NearClip, CornerOrderOfTheNewFaces) {
    struct Case {
        bool behind[3];
        uint32_t first, next, prev;  // two behind: F, B1, B2; one behind: V, N1, N2
    };
    // All six ways for one or two corners to be behind. Next and prev follow first in cyclic
    // order, so the new faces keep the direction in which the old one runs.
    const Case cases[] = {
        {{true, true, false}, 2, 0, 1}, {{false, true, true}, 0, 1, 2}, {{true, false, true}, 1, 2, 0},
        {{true, false, false}, 0, 1, 2}, {{false, true, false}, 1, 2, 0}, {{false, false, true}, 2, 0, 1},
    };
    // Uneven spacing gives each side its own midpoint: x is 50, 200 and 150 for the sides 01, 12
    // and 20. A clip point taken from the wrong side cannot pass halfway().
    const float xs[3] = {0, 100, 300}, ys[3] = {0, 10, 30};
    for (const Case& k : cases) {
        uint32_t v[3];
        for (uint32_t i = 0; i < 3; ++i) v[i] = vertex(xs[i], ys[i], k.behind[i] ? 96.0f : 160.0f, k.behind[i]);
        const uint32_t fc = face(v[0], v[1], v[2]);
        // Set beforehand to show that the clipper adds its bits 0x03 to the old face's flags and
        // does not overwrite them.
        write_u32(fc + FACE_FLAGS, FACE_VIEW_TEST);
        clip(fc);
        EXPECT_EQ(at(fc, FACE_FLAGS), FACE_VIEW_TEST | 0x03u);
        const uint32_t first = v[k.first], next = v[k.next], prev = v[k.prev];
        // The corner after first is behind only when two are: it is B1 in that case and N1 in the
        // other.
        const bool two = k.behind[k.next];
        SCOPED_TRACE(k.first * 10 + two);
        if (two) {
            // With two corners behind, what remains is the single triangle (P1, P2, F), with the
            // front corner in the last slot.
            const uint32_t q = head();
            EXPECT_EQ(at(q, FACE_NEXT), fc);
            EXPECT_TRUE(halfway(at(q, FACE_CORNER_A), first, next));
            EXPECT_TRUE(halfway(at(q, FACE_CORNER_B), first, prev));
            EXPECT_EQ(at(q, FACE_CORNER_C), first);
            // No new face uses the corners behind the plane, so they are not marked for
            // projection, while the front corners are.
            EXPECT_EQ(read_u8(next) & RV_PROJECT, 0);
        } else {
            // With one corner behind, a four-sided piece remains. It is split along P1-N2 into Q1
            // = (P1, N1, N2) and Q2 = (P1, N2, P2), and Q2 is linked last, so it is the head.
            const uint32_t q2 = head(), q1 = at(q2, FACE_NEXT);
            EXPECT_EQ(at(q1, FACE_NEXT), fc);
            EXPECT_TRUE(halfway(at(q1, FACE_CORNER_A), next, first));
            EXPECT_EQ(at(q1, FACE_CORNER_B), next);
            EXPECT_EQ(at(q1, FACE_CORNER_C), prev);
            EXPECT_EQ(at(q2, FACE_CORNER_A), at(q1, FACE_CORNER_A));
            EXPECT_EQ(at(q2, FACE_CORNER_B), prev);
            EXPECT_TRUE(halfway(at(q2, FACE_CORNER_C), prev, first));
            EXPECT_EQ(read_u8(next) & read_u8(prev) & RV_PROJECT, RV_PROJECT);
            // The old face's FACE_VIEW_TEST bit is not passed on: a visible new face starts with
            // flags 0.
            EXPECT_EQ(at(q1, FACE_FLAGS), 0u);
            EXPECT_EQ(at(q2, FACE_NORMAL_PTR), PLANE);
            EXPECT_EQ(at(q2, FACE_PLANE_OFFSET), 77u);
        }
        EXPECT_EQ(read_u8(first) & RV_PROJECT, two ? RV_PROJECT : 0);
    }
}

TEST_F(NearClip, CutEdgeSharedThroughTheCache) {
    // A = (v0, v1, v2) and B = (v1, v0, v3) share the mesh edge v0-v1.
    const uint32_t v0 = vertex(0, 0, 96, true), v1 = vertex(10, 0, 160, false);
    const uint32_t v2 = vertex(0, 10, 160, false), v3 = vertex(10, 10, 160, false);
    const uint32_t a = face(v0, v1, v2);
    const uint32_t b = face(v1, v0, v3);
    const uint32_t shared = at(a, FACE_EDGE_01);
    // Makes both faces point at one mesh edge, each running along it in the opposite direction.
    // This must happen before the first clip, which fills the edge's cache.
    write_u32(b + FACE_EDGE_01, shared);
    clip(a);
    const uint32_t qa2 = head(), qa1 = at(qa2, FACE_NEXT);
    // The four new edges stand in the order E0 to E3 in front of the old list: E0 joins the two
    // clip points, E1 and E3 are the remains of the cut sides, and E2 is the diagonal that Q1 and
    // Q2 share.
    const uint32_t ae0 = read_u32(eblk + EDGE_BLOCK_FRAME_EDGES), ae1 = at(ae0, EDGE_NEXT);
    const uint32_t ae2 = at(ae1, EDGE_NEXT), ae3 = at(ae2, EDGE_NEXT);
    EXPECT_EQ(at(ae3, EDGE_NEXT), STATIC_EDGES);
    EXPECT_EQ(at(shared, EDGE_CACHE), ae1);  // the cut part v1-P1 is A's E1
    EXPECT_EQ(at(qa1, FACE_EDGE_01), ae1);
    // The side N1-N2 lies wholly in front, so Q1 keeps the original mesh edge for it.
    EXPECT_EQ(at(qa1, FACE_EDGE_12), at(a, FACE_EDGE_12));
    EXPECT_EQ(at(qa1, FACE_EDGE_20), ae2);
    EXPECT_EQ(at(qa2, FACE_EDGE_01), ae2);
    EXPECT_EQ(at(qa2, FACE_EDGE_12), ae3);
    EXPECT_EQ(at(at(a, FACE_EDGE_20), EDGE_CACHE), ae3);
    EXPECT_EQ(at(qa2, FACE_EDGE_20), ae0);
    const uint32_t p1 = at(qa1, FACE_CORNER_A), p2 = at(qa2, FACE_CORNER_C);
    const uint32_t ends[4][2] = {{p1, p2}, {p1, v1}, {p1, v2}, {p2, v2}};
    const uint32_t edges[4] = {ae0, ae1, ae2, ae3};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(at(edges[i], EDGE_VERTEX_0), ends[i][0]);
        EXPECT_EQ(at(edges[i], EDGE_VERTEX_1), ends[i][1]);
        // The arena held UNWRITTEN before the call, so a 0 here means that the clipper cleared the
        // field itself.
        for (const uint32_t z : {EDGE_SETUP_FLAGS, EDGE_PREDECESSOR, EDGE_SUCCESSOR, EDGE_BUCKET_LINK, EDGE_CACHE})
            EXPECT_EQ(at(edges[i], z), 0u);
    }

    // B has v0 in slot 1: its cut edge N2-V is the shared edge in +0x10.
    clip(b);
    const uint32_t qb2 = head();
    EXPECT_EQ(at(qb2, FACE_EDGE_12), ae1);
    EXPECT_EQ(at(shared, EDGE_CACHE), ae1);
    // B's clip adds four edges of its own in front of A's, although one of its cut sides was
    // already in the cache.
    const uint32_t be0 = read_u32(eblk + EDGE_BLOCK_FRAME_EDGES);
    const uint32_t be3 = at(at(at(be0, EDGE_NEXT), EDGE_NEXT), EDGE_NEXT);
    EXPECT_EQ(at(be3, EDGE_NEXT), ae0);  // listed, referred to by no face
    for (const uint32_t q : {qb2, at(qb2, FACE_NEXT)})
        for (const uint32_t e : {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20}) EXPECT_NE(at(q, e), be3);
}

TEST_F(NearClip, BothCutEdgesCached) {
    // Two behind, F in slot 0: S1 = +0x28, S2 = +0x10.
    const uint32_t f0 = vertex(0, 0, 160, false), b1 = vertex(10, 0, 96, true), b2 = vertex(0, 10, 96, true);
    const uint32_t t = face(f0, b1, b2);
    // Plain markers stand in for cached edges. The new face must take them as they are, and the
    // caches must still hold them afterwards.
    write_u32(at(t, FACE_EDGE_20) + EDGE_CACHE, 0xC1);
    write_u32(at(t, FACE_EDGE_01) + EDGE_CACHE, 0xC2);
    clip(t);
    const uint32_t q = head();
    EXPECT_EQ(at(q, FACE_EDGE_01), read_u32(eblk + EDGE_BLOCK_FRAME_EDGES));
    EXPECT_EQ(at(q, FACE_EDGE_12), 0xC1u);
    EXPECT_EQ(at(q, FACE_EDGE_20), 0xC2u);
    EXPECT_EQ(at(at(t, FACE_EDGE_20), EDGE_CACHE), 0xC1u);
    EXPECT_EQ(at(at(t, FACE_EDGE_01), EDGE_CACHE), 0xC2u);

    // One behind, V in slot 2: X = +0x28, Y = +0x1c.
    const uint32_t o = face(vertex(0, 0, 160, false), vertex(10, 0, 160, false), vertex(0, 10, 96, true));
    write_u32(at(o, FACE_EDGE_20) + EDGE_CACHE, 0xD1);
    write_u32(at(o, FACE_EDGE_12) + EDGE_CACHE, 0xD2);
    clip(o);
    const uint32_t q2 = head(), q1 = at(q2, FACE_NEXT);
    EXPECT_EQ(at(q1, FACE_EDGE_01), 0xD1u);
    EXPECT_EQ(at(q1, FACE_EDGE_12), at(o, FACE_EDGE_01));
    EXPECT_EQ(at(q2, FACE_EDGE_12), 0xD2u);
}

TEST_F(NearClip, WithoutTheSecondListNoEdgeIsTouched) {
    draw_pointer_b.set(0);
    const uint32_t v0 = vertex(0, 0, 96, true);
    const uint32_t fc = face(v0, vertex(10, 0, 160, false), vertex(0, 10, 160, false));
    clip(fc);
    // 80 bytes for the two clip points and 536 for the ONE_88 block's records, the same total as
    // with the list present.
    EXPECT_EQ(frame_alloc_next.get(), ARENA + 80 + 536);  // the edges are allocated all the same
    EXPECT_EQ(read_u32(eblk + EDGE_BLOCK_FRAME_EDGES), STATIC_EDGES);
    const uint32_t q2 = head(), q1 = at(q2, FACE_NEXT);
    EXPECT_EQ(at(q1, FACE_NEXT), fc);
    // The edge slots of the new faces are not even cleared, so they hold whatever the arena held
    // before.
    for (const uint32_t q : {q1, q2})
        for (const uint32_t e : {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20}) EXPECT_EQ(at(q, e), UNWRITTEN);
    for (const uint32_t e : {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20}) EXPECT_EQ(at(at(fc, e), EDGE_CACHE), 0u);
}

TEST_F(NearClip, ClipPointsOnOnePixelHideTheFace) {
    // Two behind, B1 and B2 at one place.
    clip(face(vertex(0, 0, 160, false), vertex(4, 4, 96, true), vertex(4, 4, 96, true)));
    EXPECT_EQ(at(head(), FACE_FLAGS), 0x03u);
    EXPECT_EQ(at(head(), FACE_EDGE_01), read_u32(eblk + EDGE_BLOCK_FRAME_EDGES));  // still given its edges
    // One behind: N1 and N2 at one place hide Q2 only; one screen x with
    // two screen ys does not.
    clip(face(vertex(10, 0, 96, true), vertex(10, 0, 160, false), vertex(10, 0, 160, false)));
    EXPECT_EQ(at(head(), FACE_FLAGS), 0x03u);
    EXPECT_EQ(at(at(head(), FACE_NEXT), FACE_FLAGS), 0u);
    // The clip points are now (10, 0) and (10, 4) in view space. Both give screen x 30, but screen
    // y is 5 and 9, so Q2 is kept.
    clip(face(vertex(10, 0, 96, true), vertex(10, 0, 160, false), vertex(10, 8, 160, false)));
    EXPECT_EQ(at(head(), FACE_FLAGS), 0u);
}

// --- the case blocks ----------------------------------------------------------------

TEST_F(NearClip, InterpolatedPairs) {
    struct Case {
        float front_z, behind_z;
        int32_t front_u, behind_u, expected;
    };
    // Halving the wrapped difference -2^31 gives -1073741824, and adding the front value -1 gives
    // the expected -1073741825. The 7 and -7 rows use t = 0.72: 7 - 7 x 0.72 = 1.96, which
    // truncates to 1.
    const Case cases[] = {
        {160, 96, 100, 200, 150},        // (128 - 160) * 100 / (96 - 160) + 100
        {256, 0, 0, -3, -1},             // -1.5 toward zero
        {256, 0, 0, 3, 1},               //
        {200, 100, 7, 0, 1},             // 1.96
        {200, 100, -7, 0, -1},           // -1.96
        {160, 96, -1, 0x7FFFFFFF, -1073741825},  // the difference wraps to -2^31
        {128, 128, 5, 9, 5},             // both at the plane: the front corner's
    };
    const uint32_t two_blocks[] = {TWO_88, TWO_100, TWO_100_ENV, TWO_112};
    const uint32_t one_blocks[] = {ONE_88, ONE_100, ONE_100_ENV, ONE_112};
    for (uint32_t i = 0; i < 4; ++i) {
        use(two_blocks[i], one_blocks[i]);
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << two_blocks[i] << " " << std::dec << k.expected);
            // Both words of a pair get the same number, so one expected value serves for either
            // word.
            const uint32_t front_pair = pair(k.front_u, k.front_u), behind_pair = pair(k.behind_u, k.behind_u);
            // Two behind: F in slot 0.
            const uint32_t tp[3] = {front_pair, behind_pair, behind_pair};
            // All corners share x and y, so the clip points fall on one pixel and the face is
            // hidden. Its pairs are worked out all the same.
            clip(face(vertex(0, 0, k.front_z, false), vertex(0, 0, k.behind_z, true), vertex(0, 0, k.behind_z, true),
                      tp));
            const uint32_t q = head();
            EXPECT_EQ(word(q, FACE_UV_0, 0), k.expected);
            EXPECT_EQ(word(q, FACE_UV_0, 4), k.expected);
            EXPECT_EQ(word(q, FACE_UV_1, 4), k.expected);
            EXPECT_EQ(word(q, FACE_UV_2, 0), k.front_u);
            // The front corner's pair is copied into a new record: the value is equal but the
            // pointer must not be.
            EXPECT_NE(at(q, FACE_UV_2), front_pair);
            // One behind: V in slot 0.
            const uint32_t op[3] = {behind_pair, front_pair, front_pair};
            clip(face(vertex(0, 0, k.behind_z, true), vertex(0, 0, k.front_z, false), vertex(0, 0, k.front_z, false),
                      op));
            const uint32_t q2 = head(), q1 = at(q2, FACE_NEXT);
            EXPECT_EQ(word(q1, FACE_UV_0, 0), k.expected);
            EXPECT_EQ(word(q2, FACE_UV_0, 0), k.expected);
            // Both faces use the clip point P1, but each gets its own record for its pair.
            EXPECT_NE(at(q1, FACE_UV_0), at(q2, FACE_UV_0));
            EXPECT_EQ(word(q2, FACE_UV_2, 4), k.expected);
            EXPECT_EQ(word(q1, FACE_UV_1, 0), k.front_u);
            EXPECT_EQ(word(q2, FACE_UV_1, 4), k.front_u);
        }
    }
}

TEST_F(NearClip, RecordsAndCornerNormalsByBlock) {
    // Says when a block copies the old face's corner normals: not at all, on every call, or only
    // if the node has NF_ENVIRONMENT.
    enum Copy { NEVER, ALWAYS, ENVIRONMENT };
    struct Case {
        uint32_t entry;
        bool two;
        uint32_t bytes;
        Copy copy;
    };
    // The sizes leave out the 80 bytes of the clip points. All ten blocks run twice take 2 x (4660
    // + 800) = 10,920 bytes, within the part of the arena that SetUp filled, so uncopied normals
    // still read UNWRITTEN.
    const Case cases[] = {
        {TWO_88, true, 356, ENVIRONMENT},  {TWO_FLAT, true, 404, NEVER},       {TWO_100, true, 392, ALWAYS},
        {TWO_100_ENV, true, 392, ENVIRONMENT}, {TWO_112, true, 428, ALWAYS},   {ONE_88, false, 536, ENVIRONMENT},
        {ONE_FLAT, false, 352, NEVER},     {ONE_100, false, 584, ALWAYS},      {ONE_100_ENV, false, 584, ENVIRONMENT},
        {ONE_112, false, 632, ALWAYS},
    };
    for (const Case& k : cases) {
        for (const bool env : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << k.entry << " " << env);
            write_u32(n + NODE_FLAGS, env ? NF_ENVIRONMENT : 0);
            use(k.entry, k.entry);
            const uint32_t start = frame_alloc_next.get();
            const uint32_t fc = k.two ? face(vertex(0, 0, 160, false), vertex(8, 0, 96, true), vertex(0, 8, 96, true))
                                      : face(vertex(0, 0, 96, true), vertex(8, 0, 160, false), vertex(0, 8, 160, false));
            clip(fc);
            EXPECT_EQ(frame_alloc_next.get() - start, 80 + k.bytes);
            const bool copied = k.copy == ALWAYS || (k.copy == ENVIRONMENT && env);
            std::vector<uint32_t> made{head()};
            if (!k.two) made.push_back(at(head(), FACE_NEXT));
            for (const uint32_t q : made)
                for (uint32_t s = 0; s < 3; ++s)
                    EXPECT_EQ(at(q, FACE_CORNER_NORMAL + FACE_CORNER_SIZE * s), copied ? NORMALS[s] : UNWRITTEN);
        }
    }
}

TEST_F(NearClip, KindOutsideTheTablesMakesNothing) {
    // The first values beyond either end of the range -15 to 30. The old face is still marked
    // 0x03, so it is dropped with nothing put in its place.
    for (const int32_t kind : {31, -16}) {
        write_i32(blk + BLOCK_TYPE, kind);
        for (const bool two : {true, false}) {
            const uint32_t fc = two ? face(vertex(0, 0, 160, false), vertex(8, 0, 96, true), vertex(0, 8, 96, true))
                                    : face(vertex(0, 0, 96, true), vertex(8, 0, 160, false), vertex(0, 8, 160, false));
            const uint32_t start = frame_alloc_next.get();
            clip(fc);
            EXPECT_EQ(at(fc, FACE_FLAGS), 0x03u);
            EXPECT_EQ(head(), fc);
            EXPECT_EQ(frame_alloc_next.get() - start, 80u);  // the two clip points only
            EXPECT_EQ(read_u32(eblk + EDGE_BLOCK_FRAME_EDGES), STATIC_EDGES);
        }
    }
}

// Kinds -15 and 30 are the first and the last entry of both tables; -14 and
// 29 are their neighbours inside.
TEST_F(NearClip, KindsAtBothEndsOfTheTables) {
    for (const bool two : {true, false}) {
        const uint32_t table = two ? CLIP_TWO_BEHIND_TABLE : CLIP_ONE_BEHIND_TABLE;
        write_u32(table, FIRST_ENTRY_ROUTINE);
        write_u32(table + 4 * 45, LAST_ENTRY_ROUTINE);
        struct Case {
            int32_t kind;
            const char* who;  // nullptr: the table's other entries, a real block
        };
        for (const Case k : {Case{-15, "first"}, Case{30, "last"}, Case{-14, nullptr}, Case{29, nullptr}}) {
            write_i32(blk + BLOCK_TYPE, k.kind);
            seen().clear();
            const uint32_t fc = two ? face(vertex(0, 0, 160, false), vertex(8, 0, 96, true), vertex(0, 8, 96, true))
                                    : face(vertex(0, 0, 96, true), vertex(8, 0, 160, false), vertex(0, 8, 160, false));
            const uint32_t start = frame_alloc_next.get();
            clip(fc);
            if (k.who) {
                ASSERT_EQ(seen().size(), 1u) << k.kind << " " << two;
                EXPECT_EQ(seen()[0].who, k.who) << k.kind << " " << two;
            } else {
                EXPECT_TRUE(seen().empty()) << k.kind << " " << two;
                EXPECT_GT(frame_alloc_next.get() - start, 80u) << k.kind << " " << two;  // the block made records
            }
        }
        // Puts both tables back, so that the second round starts with only its own table changed.
        use(TWO_88, ONE_88);
    }
}

TEST_F(NearClip, OtherTableWordIsATailJump) {
    // The address is none of the case blocks, so the clipper has to leave through a jump to the
    // routine.
    use(TAIL_ROUTINE, TAIL_ROUTINE);
    for (const bool two : {true, false}) {
        seen().clear();
        const uint32_t fc = two ? face(vertex(0, 0, 160, false), vertex(8, 0, 96, true), vertex(0, 8, 96, true))
                                : face(vertex(0, 0, 96, true), vertex(8, 0, 160, false), vertex(0, 8, 160, false));
        clip(fc);  // the frame and the saves are gone before the jump
        ASSERT_EQ(seen().size(), 1u);
        // These are the values clip() passed in, so the saved registers were already restored when
        // the routine was entered. The stack check inside clip() covers the frame.
        EXPECT_EQ(seen()[0].ecx, 0x11u);
        EXPECT_EQ(seen()[0].esi, 0x22u);
    }
}

}  // namespace
