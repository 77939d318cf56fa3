// The scene pass: the walk's order, the per-node pipeline's steps and the
// numbers of its stages.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "game/render/tests/render_fixture.h"
#include "runtime/cpu/dispatch.h"

namespace {

// A guest address given to test_leave by LIFTED_FUNCTION below, so that a draw pointer can hold it
// and the walk's indirect call lands in the test.
inline constexpr uint32_t LEAVE_ROUTINE = 0xE0000100;
void test_leave() {
    LiftedFrame f = lifted_enter(LEAVE_ROUTINE);
    // Logged between entry and return, while eax still holds the node being left.
    see("leave");
    lifted_return(f);
}
LIFTED_FUNCTION(LEAVE_ROUTINE, test_leave);

// Stands in for several routines and changes neither flags nor registers itself, so the order of
// the log depends only on the tree and the flags a test has set.
void spy_visit() {
    see("visit");
    stand_in_return();
}

class ScenePass : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        commit(0x47D000, 0x2000);  // the kind tables
        commit(0x672000, 0xF000);  // lights and the collector buffers
        // The scene walk sets frame_alloc_next back to this address at the start of a frame; the
        // tests look for 0x7F0000.
        arena_next.set(0x7F0000);
        arena_end.set(0x7FF000);
    }
    // A node with an identity orientation of its own and in the world.
    uint32_t placed_node() {
        const uint32_t n = node();
        for (uint32_t i = 0; i < 3; ++i) {
            // A step of 16 bytes goes down the diagonal of a 3 x 3 matrix of 4-byte values:
            // elements 0, 4 and 8.
            write_i32(n + NODE_ORIENTATION + 16 * i, Q15_ONE);
            write_i32(n + NODE_WORLD_ORIENTATION + 16 * i, Q15_ONE);
        }
        return n;
    }
    // Turns the log into readable steps by naming the node in eax. names.at throws for an address
    // the test did not name, so a call on a stray node fails the test.
    std::vector<std::string> order(const std::map<uint32_t, std::string>& names) {
        std::vector<std::string> out;
        for (const SeenCall& c : seen()) out.push_back(c.who + " " + names.at(c.eax));
        return out;
    }
};

TEST_F(ScenePass, WalkVisitsInPreOrderAndLeavesInPostOrder) {
    const StandIn visit(draw_object_list, spy_visit);
    draw_pointer_b.set(LEAVE_ROUTINE);
    const uint32_t root = node(), a = node(), a1 = node(), a2 = node(), b = node(), c = node(), h = node(),
                   under_h = node();
    adopt(root, a), adopt(a, a1), adopt(a, a2), adopt(root, b), adopt(root, c);
    adopt(b, h), adopt(h, under_h);
    // H gets no visit and its child H1 is never reached, yet H still gets its leaving call, as the
    // expected order shows.
    write_u32(h + NODE_FLAGS, NF_HIDDEN);
    const std::map<uint32_t, std::string> names{{root, "root"}, {a, "A"}, {a1, "A1"}, {a2, "A2"}, {b, "B"},
                                                {c, "C"},       {h, "H"}, {under_h, "H1"}};
    // Non-zero counts beforehand show that the walk resets both collectors.
    collector_vertex_count.set(9);
    collector_index_count.set(9);
    const GuestCall call{.eax = root, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    const GuestCall r = call_lifted(0x47E700, call);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(call, r, CHANGES_EAX);
    // The start node is not visited but is left, last of all. A parent is left only after its
    // whole subtree: A1 and A2 come before A.
    EXPECT_EQ(order(names), (std::vector<std::string>{"visit A", "visit A1", "leave A1", "visit A2", "leave A2",
                                                      "leave A", "visit B", "leave H", "leave B", "visit C",
                                                      "leave C", "leave root"}));
    EXPECT_EQ(frame_alloc_next.get(), 0x7F0000u);
    EXPECT_EQ(collector_vertex_count.get(), 0u);
    EXPECT_EQ(collector_index_count.get(), 0u);

    // From A1: the rest of the tree after it in pre-order; its ancestors get
    // the leaving call only.
    seen().clear();
    // A1 is the start now, so it gets no visit, only the leaving call, and the walk then climbs
    // through A to the root.
    call_lifted(0x47E700, {.eax = a1});
    EXPECT_EQ(order(names), (std::vector<std::string>{"leave A1", "visit A2", "leave A2", "leave A", "visit B",
                                                      "leave H", "leave B", "visit C", "leave C", "leave root"}));
}

TEST_F(ScenePass, StartNodeZeroStillStartsTheFrame) {
    const StandIn visit(draw_object_list, spy_visit);
    draw_pointer_b.set(LEAVE_ROUTINE);
    // The allocator and both counts are given values a fresh frame would not have, so the reset
    // can be told from doing nothing.
    frame_alloc_next.set(0x7F8000);
    collector_vertex_count.set(6);
    collector_index_count.set(6);
    EXPECT_EQ(call_lifted(0x47E700, {.eax = 0}).eax, 0u);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(frame_alloc_next.get(), 0x7F0000u);
    EXPECT_EQ(collector_index_count.get(), 0u);

    fake_handle_node = 0;
    const StandIn handles(node_from_handle, fake_node_from_handle);
    const StandIn transform(transform_object_list, spy_visit);
    EXPECT_EQ(call_lifted(0x47E7AC, {.eax = 0x12345}).eax, 0u);
    ASSERT_EQ(seen().size(), 1u);  // only the handle's look-up
}

TEST_F(ScenePass, TransformPassComposesEveryVisitedNode) {
    // Multiplying by 1/32768 turns Q15_ONE into 1.0, so the identity orientations leave positions
    // as they are.
    transform_position_scale.set(1.0 / 32768);
    const uint32_t root = placed_node(), a = placed_node(), a1 = placed_node();
    adopt(root, a), adopt(a, a1);
    // The root's world position is written directly and handed down: a becomes (5, 0, 1000) and a1
    // (5, -7, 1000). The sum at a1 is right only if a was composed before it.
    write_i32(root + NODE_WORLD_POSITION + 8, 1000);
    write_i32(a + NODE_POSITION + 0, 5);
    write_i32(a1 + NODE_POSITION + 4, -7);
    fake_handle_node = root;
    const StandIn handles(node_from_handle, fake_node_from_handle);
    // Set away from the arena's start, so a reset to 0x7F0000 as in the drawing walk would show.
    frame_alloc_next.set(0x7F8000);
    EXPECT_EQ(call_lifted(0x47E7AC, {.eax = FAKE_HANDLE}).eax, 0u);
    EXPECT_EQ(read_i32(a1 + NODE_WORLD_POSITION + 0), 5);
    EXPECT_EQ(read_i32(a1 + NODE_WORLD_POSITION + 4), -7);
    EXPECT_EQ(read_i32(a1 + NODE_WORLD_POSITION + 8), 1000);
    EXPECT_EQ(frame_alloc_next.get(), 0x7F8000u);  // the frame arena is not touched
}

// --- draw_object_list's steps -------------------------------------------------------

uint32_t outside_bits = 0;
void fake_classify() {
    GuestContext& g = guest();
    see("classify");
    // Keeps the persistent bits and replaces the others with outside_bits, through which a test
    // chooses the verdict that draw_object_list will read next.
    write_u32(g.eax + NODE_FLAGS, (read_u32(g.eax + NODE_FLAGS) & NF_PERSISTENT) | outside_bits);
    stand_in_return();
}
#define SPY(name)                        \
    void spy_##name() {                  \
        see(#name);                      \
        stand_in_return();               \
    }
SPY(shared)
SPY(vertices)
SPY(facing)
SPY(faces)
SPY(lights)
SPY(project)
SPY(shade)
SPY(environment)

inline constexpr uint32_t DRAW_A_ROUTINE = 0xE0000200;
void test_draw_a() {
    LiftedFrame f = lifted_enter(DRAW_A_ROUTINE);
    see("draw_a");
    lifted_return(f);
}
LIFTED_FUNCTION(DRAW_A_ROUTINE, test_draw_a);

// Runs draw_object_list with its stages replaced, so the log shows which stages ran and in what
// order. The composing of the world position is not replaced, and tests read its result from the
// node.
class DrawObject : public ScenePass {
  protected:
    void SetUp() override {
        ScenePass::SetUp();
        outside_bits = 0;
        draw_pointer_a.set(DRAW_A_ROUTINE);
        // A zero second pointer means no second draw call; the first one leads to test_draw_a.
        draw_pointer_b.set(0);
        draw_position_scale.set(1.0 / 32768);
        parent = placed_node();
    }
    std::vector<std::string> run(uint32_t n) {
        seen().clear();
        const StandIn s0(classify_node_against_frustum, fake_classify);
        const StandIn s1(transform_shared_vertices, spy_shared), s2(transform_node_vertices, spy_vertices);
        const StandIn s3(compute_facing_values, spy_facing), s4(select_visible_faces, spy_faces);
        const StandIn s5(transform_lights, spy_lights), s6(project_marked_vertices, spy_project);
        const StandIn s7(light_vertices, spy_shade), s8(compute_environment_uv, spy_environment);
        // Small distinct values in the other registers let the check below notice one that was
        // lost or swapped; only eax may change.
        const GuestCall c{.eax = n, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(DRAW_OBJECT_LIST_VA, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        std::vector<std::string> out;
        for (const SeenCall& s : seen()) out.push_back(s.who);
        return out;
    }
    // Every call hangs a further child under the same parent, so flags that one run leaves on the
    // parent are seen by the next child.
    uint32_t child(uint32_t flags) {
        const uint32_t n = placed_node();
        adopt(parent, n);
        write_u32(n + NODE_FLAGS, flags);
        return n;
    }
    uint32_t parent = 0;
    // The stages for a child with no flags: neither shared vertices nor environment pairs are
    // among them.
    const std::vector<std::string> full{"classify", "vertices", "facing", "faces",
                                        "lights",   "project",  "shade",  "draw_a"};
};

TEST_F(DrawObject, RunsTheStagesInTheirOrder) {
    const uint32_t n = child(0);
    write_i32(parent + NODE_WORLD_POSITION, 40);
    write_i32(n + NODE_POSITION, 2);
    EXPECT_EQ(run(n), full);
    EXPECT_EQ(read_i32(n + NODE_WORLD_POSITION), 42);
    EXPECT_EQ(read_u32(n + NODE_FLAGS), NF_TRANSFORMED);
}

TEST_F(DrawObject, FlagCases) {
    // 0x04: the transform only.
    const uint32_t disabled = child(NF_NO_DRAW);
    // The position of 3 is what shows that the node was still transformed, since its log stays
    // empty.
    write_i32(disabled + NODE_POSITION, 3);
    EXPECT_TRUE(run(disabled).empty());
    EXPECT_EQ(read_i32(disabled + NODE_WORLD_POSITION), 3);
    // 0x08 without 0x10: classified, then nothing.
    outside_bits = NF_OUTSIDE;
    EXPECT_EQ(run(child(0)), std::vector<std::string>{"classify"});
    // 0x08 with 0x10: drawn with the parent's shared vertices while the
    // parent is in view; a second such child does not repeat them.
    std::vector<std::string> with_shared = full;
    // The shared step belongs directly after classification, hence the insertion at index 1.
    with_shared.insert(with_shared.begin() + 1, "shared");
    // outside_bits still says outside, so NF_SHARED alone lets this child through. The run marks
    // the parent NF_TRANSFORMED, and the next child finds that mark and skips the step.
    EXPECT_EQ(run(child(NF_SHARED)), with_shared);
    EXPECT_TRUE(read_u32(parent + NODE_FLAGS) & NF_TRANSFORMED);
    EXPECT_EQ(run(child(NF_SHARED)), full);
    // Replaces the parent's mark with NF_OUTSIDE: with the parent out of view too, a shared child
    // stops after classification.
    write_u32(parent + NODE_FLAGS, NF_OUTSIDE);
    EXPECT_EQ(run(child(NF_SHARED)), std::vector<std::string>{"classify"});
    outside_bits = 0;
    write_u32(parent + NODE_FLAGS, 0);
    // 0x1000: no first draw pointer; 0x800: the environment pairs last.
    std::vector<std::string> no_draw(full.begin(), full.end() - 1);
    no_draw.push_back("environment");
    // Checks the last step only, because this child also has NF_SHARED under an unmarked parent
    // and so has an extra step in its list.
    EXPECT_EQ(run(child(NF_NO_DRAW_A | NF_ENVIRONMENT | NF_SHARED)).back(), "environment");
    write_u32(parent + NODE_FLAGS, NF_TRANSFORMED);
    EXPECT_EQ(run(child(NF_NO_DRAW_A | NF_ENVIRONMENT)), no_draw);
}

TEST_F(DrawObject, WithoutTheFirstListClippedFacesLeaveNoCaches) {
    // A replaced face and a plain one in the node's draw list, their edges cached.
    const uint32_t n = child(NF_NO_DRAW_A);
    // The frame list runs from the block to replaced and then to plain. Both faces get three edge
    // records of their own, so clearing one face's caches cannot touch the other's.
    const uint32_t blk = block(0x40), replaced = block(FACE_SIZE_TEXTURED), plain = block(FACE_SIZE_TEXTURED);
    write_u32(n + NODE_FACE_BLOCKS, blk);
    write_u32(blk + BLOCK_FRAME_FACES, replaced);
    write_u32(replaced + FACE_NEXT, plain);
    write_u32(replaced + FACE_FLAGS, FACE_HIDDEN | FACE_REPLACED);
    const uint32_t fields[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
    for (const uint32_t fc : {replaced, plain})
        for (const uint32_t at : fields) write_u32(fc + at, block(0x40));
    // Goes through the face's edge pointer to the cache field in the edge record; the face itself
    // holds no cache.
    const auto cache = [](uint32_t fc, uint32_t at) { return read_u32(read_u32(fc + at) + EDGE_CACHE); };
    const auto fill = [&] {
        for (const uint32_t fc : {replaced, plain})
            for (const uint32_t at : fields) write_u32(read_u32(fc + at) + EDGE_CACHE, 0xE0);
    };
    // Neither round calls the first list. With a zero second pointer the caches stay; with
    // DRAW_LIST_B_VA the replaced face's three are zeroed and the plain face's remain.
    for (const uint32_t pointer_b : {0u, DRAW_LIST_B_VA}) {
        draw_pointer_b.set(pointer_b);
        // Refilled in every round, since the second would otherwise start from whatever the first
        // left behind.
        fill();
        EXPECT_EQ(run(n).back(), "shade");
        for (const uint32_t at : fields) {
            EXPECT_EQ(cache(replaced, at), pointer_b ? 0u : 0xE0u);
            EXPECT_EQ(cache(plain, at), 0xE0u);
        }
    }
    // With the first list drawn its set-ups do this themselves.
    write_u32(n + NODE_FLAGS, 0);
    fill();
    EXPECT_EQ(run(n).back(), "draw_a");
    // test_draw_a only logs, so the untouched cache shows that draw_object_list leaves the
    // clearing to the first list when that list is called.
    EXPECT_EQ(cache(replaced, FACE_EDGE_01), 0xE0u);
}

TEST_F(DrawObject, ReplacementRunsInstead) {
    const uint32_t n = child(0);
    write_i32(n + NODE_POSITION + 4, 9);
    // The installed routine is the transform-only one, and it scales with this value rather than
    // with the draw_position_scale from SetUp.
    transform_position_scale.set(1.0 / 32768);
    // A call to the address of draw_object_list now lands in sub_0047E634: the position is
    // composed, but no stage runs and NF_TRANSFORMED is not set. TearDown clears the replacement.
    ASSERT_TRUE(replacement_install(DRAW_OBJECT_LIST_VA, sub_0047E634));
    EXPECT_TRUE(run(n).empty());
    EXPECT_EQ(read_i32(n + NODE_WORLD_POSITION + 4), 9);
    EXPECT_EQ(read_u32(n + NODE_FLAGS), 0u);
}

// --- classify_node_against_frustum --------------------------------------------------

class Classify : public ScenePass {
  protected:
    void SetUp() override {
        ScenePass::SetUp();
        bound_centre_scale.set(1.0 / 32768);
        view_near.set(128);
        view_far.set(65000);
        // Side planes far away except the left one: x < -1000 is outside.
        for (const uint32_t p : {FRUSTUM_RIGHT, FRUSTUM_TOP, FRUSTUM_BOTTOM}) write_i32(p + 8, -32768);
        // Only the x coefficient is set, so this plane gives d = -x, and a positive d lies
        // outside. The other three give d = -z, far below zero for the depths used here.
        write_i32(FRUSTUM_LEFT + 0, -32768);
        n = placed_node();
    }
    // Classifies one sphere and answers the bits outside NF_PERSISTENT, which are the verdict. The
    // expected change mask is 0: this routine keeps even eax.
    uint32_t classify(int32_t x, int32_t z, int32_t r, uint32_t flags = 0) {
        write_i32(n + NODE_WORLD_POSITION + 0, x);
        write_i32(n + NODE_WORLD_POSITION + 8, z);
        write_i32(n + NODE_BOUND_RADIUS, r);
        write_u32(n + NODE_FLAGS, flags);
        const GuestCall c{.eax = n, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4};
        const GuestCall r2 = call_lifted(0x478980, c);
        expect_registers_kept(c, r2, 0);
        return read_u32(n + NODE_FLAGS) & ~NF_PERSISTENT;
    }
    uint32_t n = 0;
};

TEST_F(Classify, Bounds) {
    struct Case {
        int32_t x, z, r;
        uint32_t flags, expected;
    };
    // A side plane rejects at d > r and is crossed at d > -r. The near plane rejects at z + r <=
    // 128 and is crossed at z - r <= 128: 130 - 2 crosses, 131 - 2 does not. The far plane rejects
    // at z - r >= 65000 and is crossed at z + r > 65000. NF_NO_FAR lifts the far rejection but not
    // the crossing: 65010 with r = 11 still spans the limit.
    const Case cases[] = {
        // left plane: d = -x - z... with only a = -32768, d = -x
        {-2, 1000, 2, 0, NF_CROSSES_SIDE},  // d = r
        {-3, 1000, 2, 0, NF_OUTSIDE},       // d = r + 1
        {2, 1000, 2, 0, 0},                 // d = -r
        {1, 1000, 2, 0, NF_CROSSES_SIDE},   // d = -r + 1
        {0, 1000, 1, 0, NF_CROSSES_SIDE},   // d = 0, r > 0
        {0, 1000, 0, 0, 0},
        // near, with view_near = 128 (well inside the left plane)
        {500, 130, 2, 0, NF_CROSSES_DEPTH}, {500, 131, 2, 0, 0}, {500, 128, 0, 0, NF_OUTSIDE},
        {500, 128, 1, 0, NF_CROSSES_DEPTH}, {500, 100, 28, 0, NF_OUTSIDE},
        // far, with view_far = 65000
        {500, 64990, 10, 0, 0}, {500, 64990, 11, 0, NF_CROSSES_DEPTH}, {500, 65000, 0, 0, NF_OUTSIDE},
        {500, 65010, 10, 0, NF_OUTSIDE}, {500, 65010, 10, NF_NO_FAR, 0},
        {500, 65010, 11, NF_NO_FAR, NF_CROSSES_DEPTH},
        // outside the left plane and crossing the depth: both bits
        {-600, 130, 2, 0, NF_OUTSIDE | NF_CROSSES_DEPTH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify(c.x, c.z, c.r, c.flags), c.expected) << c.x << " " << c.z << " " << c.r;
    // Starting with every bit set shows that old verdict bits are cleared and the persistent ones
    // stay.
    EXPECT_EQ(classify(0, 1000, 0, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(read_u32(n + NODE_FLAGS), NF_PERSISTENT);
}

// --- the vertex transforms ------------------------------------------------------------

class Vertices : public ScenePass {
  protected:
    void SetUp() override {
        ScenePass::SetUp();
        view_near.set(128);
        view_far.set(65000);
        // Slopes in Q15: -21846 x 1000 / 32768 = -666.7, which rounds down to -667, and -16384 is
        // exactly -0.5, giving -250 at depth 500.
        frustum_slope_x.set(-21846);
        frustum_slope_y.set(-16384);
        n = node();
        verts = block(VERTEX_SIZE * 4);
        write_u32(n + NODE_VERTICES, verts);
        // The node reports a single vertex although the array has space for four, so one record is
        // processed in each call.
        write_i32(n + NODE_VERTEX_COUNT, 1);
    }
    uint32_t n = 0, verts = 0;
};

TEST_F(Vertices, DepthIsTheTruncatedDouble) {
    // c_z = -1e-8 + 128: 127.99999999, stored as 128.0f, truncated to 127.
    write_i32(n + NODE_WORLD_ORIENTATION + 24, -1);
    write_i32(n + NODE_WORLD_POSITION + 8, 128);
    write_i32(verts + RV_MODEL, 1);
    write_u32(verts + RV_FLAGS, 0xFFFFFFFFu);
    // The single model unit in x meets the matrix element -1, and this scale turns the product
    // into -0.00000001.
    vertex_matrix_scale.set(1e-8);
    const GuestCall c{.eax = n, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x478C2C, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    // The routine ends with eax just past the last vertex it handled.
    EXPECT_EQ(r.eax, verts + VERTEX_SIZE);
    EXPECT_EQ(read_f32(verts + RV_VIEW_Z), 128.0f);
    // RV_NEAR is set although the stored float equals view_near, because the near test uses the
    // double truncated to 127. Of the bits preset to 1, RV_SHARED is kept; the mask leaves out the
    // four side bits.
    EXPECT_EQ(read_u32(verts + RV_FLAGS) & ~0x0Fu, uint32_t{RV_SHARED | RV_NEAR});

    // The shared-vertex transform reads a scale of its own but must reach the same depth and
    // flags. It also projects, which the 77 in the screen field checks.
    shared_vertex_scale.set(1e-8);
    write_i32(verts + RV_SCREEN_X, 77);
    write_u32(verts + RV_FLAGS, 0xFFFFFFFFu);
    call_lifted(0x478DAC, {.eax = n});
    EXPECT_EQ(read_f32(verts + RV_VIEW_Z), 128.0f);
    EXPECT_EQ(read_u32(verts + RV_FLAGS) & ~0x0Fu, uint32_t{RV_SHARED | RV_NEAR});
    EXPECT_EQ(read_i32(verts + RV_SCREEN_X), 77);  // behind the near plane: not projected
}

TEST_F(Vertices, SideLimitsRoundDown) {
    // Identity: view position = model position + world position.
    vertex_matrix_scale.set(1.0 / 32768);
    for (uint32_t i = 0; i < 3; ++i) write_i32(n + NODE_WORLD_ORIENTATION + 16 * i, Q15_ONE);
    struct Case {
        float x, y;
        int32_t z;
        uint32_t bits;
    };
    // Lx(1000) = -667, Ly(500) = -250.
    const Case cases[] = {{-667.0f, 0, 1000, 0}, {-667.5f, 0, 1000, RV_LEFT}, {667.5f, 0, 1000, RV_RIGHT},
                          {0, -250.0f, 500, RV_TOP}, {0, -249.5f, 500, 0}, {0, 250.0f, 500, 0},
                          {0, 250.5f, 500, RV_BOTTOM}};
    // The sides treat their limits differently: x = -667 lies on the left limit and passes, while
    // y = -250 on the top limit gets RV_TOP. At the bottom 250 passes and 250.5 does not.
    for (const Case& c : cases) {
        // Half units come from the world position's integer plus a half model unit.
        write_i32(verts + RV_MODEL + 0, 0);
        write_i32(verts + RV_MODEL + 4, 0);
        write_i32(verts + RV_MODEL + 8, 0);
        write_i32(n + NODE_WORLD_POSITION + 8, c.z);
        vertex_matrix_scale.set(0.5 / 32768);  // F = 0.5: view = model / 2 + position
        // Model coordinates are integers, so the half is made by doubling here and halving in the
        // matrix: -667.5 is stored as -1335 and comes back as -667.5.
        write_i32(verts + RV_MODEL + 0, static_cast<int32_t>(c.x * 2));
        write_i32(verts + RV_MODEL + 4, static_cast<int32_t>(c.y * 2));
        write_i32(verts + RV_MODEL + 8, 0);
        call_lifted(0x478C2C, {.eax = n});
        EXPECT_EQ(read_u32(verts + RV_FLAGS) & 0x0Fu, c.bits) << c.x << " " << c.y;
    }
}

// --- faces ------------------------------------------------------------------------------

class Faces : public ScenePass {
  protected:
    // Builds one node with one block, one face and three vertices. All flags start at zero, so a
    // test sets only the bits it is about.
    void SetUp() override {
        ScenePass::SetUp();
        facing_test_scale.set(1.0f);
        n = node();
        blk = block(0x30);
        write_u32(n + NODE_FACE_BLOCKS, blk);
        normal = block(16);
        for (uint32_t i = 0; i < 3; ++i) v[i] = block(VERTEX_SIZE);
        face = block(0x40);
        write_u32(blk + BLOCK_FACES, face);
        write_u32(face + FACE_CORNER_A, v[0]);
        write_u32(face + FACE_CORNER_B, v[1]);
        write_u32(face + FACE_CORNER_C, v[2]);
        write_u32(face + FACE_NORMAL_PTR, normal);
    }
    void place(uint32_t i, float x, float y, float z) {
        write_f32(v[i] + RV_VIEW_X, x), write_f32(v[i] + RV_VIEW_Y, y), write_f32(v[i] + RV_VIEW_Z, z);
    }
    // Runs the selection over the node and answers the face's flags afterwards. They are both
    // input and result, so a test writes them again before a call that depends on them.
    uint32_t select() {
        call_lifted(0x47B0BC, {.eax = n});
        return read_u32(face + FACE_FLAGS);
    }
    uint32_t n = 0, blk = 0, normal = 0, face = 0, v[3] = {};
};

TEST_F(Faces, FacingTests) {
    // The face counts as facing when this value is not below the plane offset: 50 against 50
    // passes, 50 against 51 is hidden.
    write_i32(normal + FACING_VALUE, 50);
    write_i32(face + FACE_PLANE_OFFSET, 50);
    write_u32(face + FACE_FLAGS, 0x06);
    EXPECT_EQ(select(), 0u);  // at the offset: facing, every bit but 0x08 cleared
    EXPECT_EQ(read_u32(blk + BLOCK_FRAME_FACES), face);
    // A visible face marks its corners, and this mark is what makes the projection step work on a
    // vertex.
    EXPECT_EQ(read_u8(v[0]) & RV_PROJECT, RV_PROJECT);
    write_i32(face + FACE_PLANE_OFFSET, 51);
    write_u32(face + FACE_FLAGS, 0x02);
    EXPECT_EQ(select(), 0x03u);  // one less: hidden, its other bits kept

    // View-space test: a face turned to the eye has s < 0.
    place(0, 0, 0, 200), place(1, 10, 0, 200), place(2, 0, 10, 200);
    write_u32(face + FACE_FLAGS, FACE_VIEW_TEST);
    const uint32_t turned = select();
    // Swapping the second and third corners reverses the winding and so the sign of s; exactly one
    // of the two orders may be hidden.
    place(1, 0, 10, 200), place(2, 10, 0, 200);
    write_u32(face + FACE_FLAGS, FACE_VIEW_TEST);
    const uint32_t other = select();
    EXPECT_NE(turned & FACE_HIDDEN, other & FACE_HIDDEN);
    place(0, 1, 1, 200), place(1, 1, 1, 200), place(2, 1, 1, 200);  // s = 0
    write_u32(face + FACE_FLAGS, FACE_VIEW_TEST);
    EXPECT_EQ(select(), FACE_VIEW_TEST | FACE_HIDDEN);
    // A comparison with NaN is false, so the face is hidden only if the code asks for s < 0 to
    // show it. Asking for s >= 0 to hide it would let this face through.
    place(0, std::numeric_limits<float>::quiet_NaN(), 0, 200);
    write_u32(face + FACE_FLAGS, FACE_VIEW_TEST);
    EXPECT_EQ(select(), FACE_VIEW_TEST | FACE_HIDDEN);
}

TEST_F(Faces, FarComesBeforeNear) {
    // With a facing value of 0 an offset of -1 makes the face point at the eye, so the depth bits
    // alone decide.
    write_i32(face + FACE_PLANE_OFFSET, -1);
    write_u32(v[0], RV_FAR);
    write_u32(v[1], RV_NEAR);
    // The "visit" rows in this test are calls to the near-plane clipper.
    const StandIn clip(clip_face_at_near_plane, spy_visit);
    EXPECT_EQ(select(), FACE_HIDDEN);
    EXPECT_TRUE(seen().empty());
    // Without the far corner the same face, still near at one corner, goes to the clipper.
    write_u32(v[0], 0);
    write_u32(face + FACE_FLAGS, 0);
    EXPECT_EQ(select(), 0u);
    ASSERT_EQ(seen().size(), 1u);  // the clipper got it, with eax = block, edx = node, ebx = face
    EXPECT_EQ(seen()[0].eax, blk);
    EXPECT_EQ(seen()[0].edx, n);
    EXPECT_EQ(seen()[0].ebx, face);
    EXPECT_EQ(read_u8(v[2]) & RV_PROJECT, 0);
    // All three near: the common outcode hides it without the clipper.
    write_u32(v[0], RV_NEAR), write_u32(v[2], RV_NEAR);
    EXPECT_EQ(select(), FACE_HIDDEN);
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(Faces, FacingValuesTruncateEachTerm) {
    // M = identity, P = (-1, -1, -1): E = trunc(--P x 1/32768 x 32768) = (1, 1, 1).
    for (uint32_t i = 0; i < 3; ++i) {
        write_i32(n + NODE_WORLD_ORIENTATION + 16 * i, Q15_ONE);
        write_i32(n + NODE_WORLD_POSITION + 4 * i, -1);
    }
    eye_position_scale.set(1.0 / 32768);
    write_u32(n + NODE_PLANES, normal);
    write_i32(n + NODE_FACE_NORMAL_COUNT, 1);
    // 29491 / 32768 is about 0.9, so each of the three terms truncates to 0 and the value is 0.
    // Truncating the sum of 2.7 instead would give 2.
    for (uint32_t i = 0; i < 3; ++i) write_i32(normal + 4 * i, 29491);
    // eax ends one 16-byte record past the start, as there is one normal.
    EXPECT_EQ(call_lifted(0x478F80, {.eax = n}).eax, normal + 16);
    EXPECT_EQ(read_i32(normal + FACING_VALUE), 0);
}

// --- projection ----------------------------------------------------------------------------

TEST_F(Vertices, WindowBitsAtTheEdges) {
    // Focal lengths of 1, centres and origins of 0 and a depth of 1 make the screen position the
    // truncated view position.
    view_focal_x.set(1.0f), view_focal_y.set(1.0f);
    view_centre_x.set(0), view_centre_y.set(0);
    view_origin_x.set(0), view_origin_y.set(0);
    view_width.set(20), view_height.set(10);
    inverse_depth_scale.set(1.0f);
    struct Case {
        float x, y;
        uint8_t bits;
    };
    // The window's edges are uneven: x = 20 and y = 10 still pass although the size is 20 by 10,
    // and x = 0 passes while y = 0 gets RV_TOP. -0.7 truncates to 0 and so is inside.
    const Case cases[] = {{0, 5, 0},  {20, 5, 0}, {21, 5, RV_RIGHT}, {-1, 5, RV_LEFT}, {-0.7f, 5, 0},
                          {5, 0, RV_TOP}, {5, 10, 0}, {5, 11, RV_BOTTOM}};
    for (const Case& c : cases) {
        // Overwrites the whole flag word, so side bits from the case before cannot leak into this
        // one; the mark is needed for the vertex to be handled.
        write_u32(verts, RV_PROJECT);
        write_f32(verts + RV_VIEW_X, c.x), write_f32(verts + RV_VIEW_Y, c.y), write_f32(verts + RV_VIEW_Z, 1);
        const GuestCall call{.eax = n, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
        expect_registers_kept(call, call_lifted(0x47B228, call), CHANGES_EAX);
        EXPECT_EQ(read_u8(verts) & 0x0F, c.bits) << c.x << " " << c.y;
    }
    // An unmarked vertex keeps its screen position.
    write_u32(verts, 0);
    write_i32(verts + RV_SCREEN_X, 1234);
    call_lifted(0x47B228, {.eax = n});
    EXPECT_EQ(read_i32(verts + RV_SCREEN_X), 1234);
}

// --- collector ---------------------------------------------------------------------------------

TEST_F(Faces, CollectorStopsAt682Triangles) {
    write_i32(v[0] + RV_SCREEN_X, -3);
    write_u32(v[1], RV_SHARED);
    uint32_t head = 0;
    // New faces go in front, so the list runs from face 689 down to face 0. The one hidden face
    // lies at the very end, past the limit.
    for (uint32_t i = 0; i < 690; ++i) {
        const uint32_t fc = block(0x34);
        write_u32(fc + FACE_NEXT, head);
        write_u32(fc + FACE_FLAGS, i == 0 ? FACE_HIDDEN : (i % 5 == 0 ? FACE_VIEW_TEST : 0));
        for (uint32_t k = 0; k < 3; ++k) write_u32(fc + FACE_CORNER_A + 12 * k, v[k]);
        head = fc;
    }
    write_u32(blk + BLOCK_FRAME_FACES, head);
    const GuestCall c{.eax = n, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6};
    const GuestCall r = call_lifted(0x478800, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX);
    // 682 triangles x 3 = 2046. Of the 690 faces 689 are visible, so the limit ends the
    // collecting, not the list.
    EXPECT_EQ(collector_index_count.get(), 2046u);
    // Corners are copied for every triangle: the faces use the same three vertices, yet the vertex
    // count equals the index count.
    EXPECT_EQ(collector_vertex_count.get(), 2046u);
    EXPECT_EQ(read_i32(COLLECTOR_VERTICES), -3);
    EXPECT_EQ(read_u8(COLLECTOR_VERTEX_FLAGS + 1), 1);
    // As nothing is shared between triangles, the indices simply count up; they are two bytes
    // each.
    EXPECT_EQ(read_u16(COLLECTOR_INDICES + 2 * 13), 13);
    // Head = face 689 (689 % 5 != 0), then 688, 687, 686, 685 (a view-test face) at 12.
    EXPECT_EQ(read_u8(COLLECTOR_TRIANGLE_FLAGS + 12), 1);
    // Flags are placed by a triangle's first index, three apart: the fifth triangle, face 685, is
    // at 12, and the fourth, face 686, at 9 with no view test.
    EXPECT_EQ(read_u8(COLLECTOR_TRIANGLE_FLAGS + 9), 0);
}

// --- texture coordinates -----------------------------------------------------------------------

TEST_F(Faces, EnvironmentPairsThroughSinglePrecision) {
    const uint32_t par = node();
    write_u32(n + NODE_PARENT, par);
    // The orientation comes from the parent, not the node. Ones on its diagonal together with a
    // scale of 1 pass the normals through unchanged.
    for (uint32_t i = 0; i < 3; ++i) write_i32(par + NODE_WORLD_ORIENTATION + 16 * i, 1);
    environment_uv_scale.set(1.0);
    write_i32(blk + BLOCK_TYPE, 2);
    // Block type 2 is handled through entry 17 of this table, which holds a guest code address;
    // changing the entry further down changes what happens to the block.
    write_u32(ENVIRONMENT_KIND_TABLE + 4 * 17, 0x47E0BF);
    write_u32(blk + BLOCK_FRAME_FACES, face);
    uint32_t pairs[3];
    for (uint32_t m = 0; m < 3; ++m) {
        const uint32_t cn = block(12);
        // 16777217 is 2^24 + 1, the first whole number a single-precision float cannot hold.
        write_i32(cn, 16777217);
        write_u32(face + FACE_CORNER_NORMAL + 12 * m, cn);
        pairs[m] = block(8);
        write_u32(face + FACE_UV_PTRS + 4 * m, pairs[m]);
    }
    call_lifted(0x47E094, {.eax = n});
    // The shift wraps in 32 bits: 16777217 << 8 leaves 0x100, so corner 0 expects 0x800100 and
    // corner 1, rounded to 2^24, expects 0x800000.
    EXPECT_EQ(read_u32(pairs[0]), (16777217u << 8) + 0x800000u);  // corner 0 exact
    EXPECT_EQ(read_u32(pairs[1]), (16777216u << 8) + 0x800000u);  // 2^24 + 1 becomes 2^24
    // The normal's y is 0, so only the added 0x800000 is left.
    EXPECT_EQ(read_u32(pairs[1] + 4), 0x800000u);
    // A kind that the table sends to the block advance leaves the pairs alone.
    write_u32(pairs[0], 7);
    write_u32(ENVIRONMENT_KIND_TABLE + 4 * 17, 0x47E0D2);
    call_lifted(0x47E094, {.eax = n});
    EXPECT_EQ(read_u32(pairs[0]), 7u);
}

TEST_F(Faces, ScreenQuadRefusesShortNodes) {
    const uint32_t a = node(), b = node(), uv = block(48), quad = block(4 * VERTEX_SIZE);
    write_u32(a + NODE_UVS, uv);
    write_u32(b + NODE_VERTICES, quad);
    write_i32(b + NODE_VERTEX_COUNT, 3);
    write_i32(quad + RV_SCREEN_X, 100);
    write_i32(quad + RV_SCREEN_Y, 50);
    // The lambda can capture nothing if it is to act as a plain function pointer, so it fetches
    // the two nodes from guest memory: handle 1 from 0x7FFFF0, handle 2 from 0x7FFFF4, any other
    // gives 0.
    const StandIn handles(node_from_handle, [] {
        GuestContext& g = guest();
        g.eax = g.eax == 1 ? read_u32(0x7FFFF0) : g.eax == 2 ? read_u32(0x7FFFF4) : 0;
        stand_in_return();
    });
    // Must come before the two writes below, which put the nodes into this page.
    commit(0x7FF000, 0x1000);
    write_u32(0x7FFFF0, a);
    write_u32(0x7FFFF4, b);
    EXPECT_EQ(call_lifted(0x47E824, {.eax = 1, .edx = 2}).eax, FAILED);  // three vertices
    // The refusal comes before anything is written to the pairs.
    EXPECT_EQ(read_u32(uv), 0u);
    write_i32(b + NODE_VERTEX_COUNT, 4);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 0xB, .ecx = 0xC};
    const GuestCall r = call_lifted(0x47E824, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // Screen coordinates move up by 16 bits: 100 becomes 0x640000 and 50 becomes 0x320000.
    EXPECT_EQ(read_u32(uv + 0), 0x640000u);
    EXPECT_EQ(read_u32(uv + 4), 0x320000u);
    // Offset 24 is pair 3 at eight bytes a pair. It repeats vertex 0, the only one with a non-zero
    // position, as the second triangle starts from the same corner.
    EXPECT_EQ(read_u32(uv + 24), 0x640000u);
    write_u32(a + NODE_UVS, 0);
    EXPECT_EQ(call_lifted(0x47E824, {.eax = 1, .edx = 2}).eax, FAILED);  // no pair array
    EXPECT_EQ(call_lifted(0x47E824, {.eax = 5, .edx = 2}).eax, FAILED);
}

}  // namespace
