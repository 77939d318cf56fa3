// Linking: the offsets a file stores become addresses, by its type.
#include "game/engine3d/scene_arena/tests/scene_fixture.h"
#include "runtime/crash/phys_diagnostics.h"

namespace {
// A first-list block after linking at the image's own place: handled means
// its handler relocated it.
void expect_face_block(const ModelImage& m, uint32_t block, bool handled, uint32_t stride) {
    // The block is given as an offset in the image, and m.address turns it into the address the
    // linked file should hold.
    const uint32_t b = m.address(block);
    const int32_t count = static_cast<int32_t>(read_u32(b + BLOCK_FACE_COUNT));
    // add_face_block takes the faces right after the 52-byte block, so their offset follows from
    // the block's.
    const uint32_t stored_faces = m.stored(block + 52);
    // These three hold the fill patterns from add_face_block, in fields that linking must not
    // move.
    EXPECT_EQ(read_u32(b + BLOCK_MATERIAL), 0x4D4D4D4Du);
    EXPECT_EQ(read_u32(b + BLOCK_FRAME_FACES), 0x36363636u);
    EXPECT_EQ(read_u32(b + 40), 0x40404040u);
    // A block without a handler still has its stored offsets, both in the block and in its first
    // face. Only its next link is relocated, which the callers check.
    if (!handled) {
        EXPECT_EQ(read_u32(b + BLOCK_FACES), stored_faces) << block;
        EXPECT_EQ(read_u32(b + BLOCK_EDGE_BLOCK), m.stored(block)) << block;
        if (count > 0) {
            EXPECT_EQ(read_u32(b + 52 + FACE_CORNERS), m.stored(block + 52)) << block;
        }
        return;
    }
    // A count of 0 clears the face pointer, while a negative count still gets it relocated
    // although there is no face behind it.
    EXPECT_EQ(read_u32(b + BLOCK_FACES), count == 0 ? 0u : m.address(block + 52)) << block;
    // Unless told otherwise, add_face_block makes the edge block field name the block itself, so
    // the expected address is the block's own.
    EXPECT_EQ(read_u32(b + BLOCK_EDGE_BLOCK), b) << block;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t face = block + 52 + static_cast<uint32_t>(i) * stride;
        EXPECT_EQ(read_u32(m.address(face) + FACE_FLAGS), 0x08u);
        // The last face's stored 0 must stay 0 and not become the delta.
        EXPECT_EQ(read_u32(m.address(face) + FACE_NEXT), i + 1 < count ? m.address(face + stride) : 0u);
        // Each corner word was stored as the address of a different word in the face, so a skipped
        // or repeated one is found.
        for (uint32_t w = 0; w < FACE_CORNER_WORDS; ++w)
            EXPECT_EQ(read_u32(m.address(face) + FACE_CORNERS + 4 * w), m.address(face + 4 * w)) << face << " " << w;
        EXPECT_EQ(read_u32(m.address(face) + FACE_PLANE_DISTANCE), 0x12345678u);
        // Only the larger faces have the three UV pointers; in a flat face these offsets would
        // fall into the next face.
        if (stride == FACE_SIZE_TEXTURED) {
            for (uint32_t w = 0; w < 3; ++w)
                EXPECT_EQ(read_u32(m.address(face) + FACE_UVS + 4 * w), m.address(face + 0x20 + 4 * w));
            EXPECT_EQ(read_u32(m.address(face) + 64), 0x44332211u);
        }
    }
}

// The counterpart for the second list, whose rules differ in two ways: one field is cleared even
// in a block without a handler, and the edge pointer is relocated even when the count is 0.
void expect_edge_block(const ModelImage& m, uint32_t block, bool handled, uint32_t stride) {
    const uint32_t b = m.address(block);
    const int32_t count = static_cast<int32_t>(read_u32(b + EDGE_BLOCK_COUNT));
    EXPECT_EQ(read_u32(b + EDGE_BLOCK_CLEARED), 0u) << block;  // whatever the type
    EXPECT_EQ(read_u32(b + EDGE_BLOCK_FRAME_EDGES), 0x20202020u);
    EXPECT_EQ(read_u32(b + EDGE_BLOCK_EDGES), handled ? m.address(block + 24) : m.stored(block + 24)) << block;
    if (!handled) return;
    for (int32_t i = 0; i < count; ++i) {
        // The edges follow the 24-byte block directly, as add_edge_block lays them out.
        const uint32_t edge = block + 24 + static_cast<uint32_t>(i) * stride;
        EXPECT_EQ(read_u32(m.address(edge) + EDGE_NEXT), i + 1 < count ? m.address(edge + stride) : 0u);
        // Holds a pattern that is not a pointer, between the next link and the vertices, and must
        // come through unchanged.
        EXPECT_EQ(read_u32(m.address(edge) + 4), 0x04040404u);
        EXPECT_EQ(read_u32(m.address(edge) + EDGE_VERTEX_0), m.address(edge + 4));
        EXPECT_EQ(read_u32(m.address(edge) + EDGE_VERTEX_1), m.address(edge + 8));
    }
}

// Block fields of a hand-built first-list block in the scratch area.
inline constexpr uint32_t BLOCK_AT = TEST_SCRATCH + 0x1000;
}  // namespace

// Links one image that holds the ordinary cases and the limits of both type tables. The blocks
// hang on nodes 1 and 3, not on the root, so they are reached only if the tree walk goes down two
// levels.
TEST_F(SceneTest, LinkingAModelRelocatesItsTreeAndBothLists) {
    ModelImage m(arena_next.get(), 4);
    m.attach(0, 1);
    m.attach(0, 2);
    m.attach(1, 3);
    // Stored pointers are the distance from node 0 plus one, which leaves 0 free to mean null. A
    // stored 1 is therefore distance 0.
    m.put(m.nodes[1] + NODE_VERTICES, 1);  // node 0 itself
    m.put(m.nodes[1] + NODE_UVS, m.stored(m.nodes[3]));
    // Types 30 and -15 are the two ends of the tables. Each gets the handler for the smaller
    // element in one table, which shows that the end word itself is read.
    set_switch(FIRST_LIST_TABLE, 30, FLAT_FACES);
    const uint32_t flat = m.add_face_block(1, 1, 2, FACE_SIZE_FLAT);
    const uint32_t textured = m.add_face_block(1, 5, 3, FACE_SIZE_TEXTURED);
    const uint32_t empty = m.add_face_block(1, 2, 0, FACE_SIZE_TEXTURED);
    // No room is taken for faces here, so a handler that read the count as unsigned would run far
    // past the block.
    const uint32_t negative = m.add_face_block(1, 3, -2, FACE_SIZE_TEXTURED);
    const uint32_t lowest = m.add_face_block(1, -15, 1, FACE_SIZE_TEXTURED);
    const uint32_t highest = m.add_face_block(1, 30, 1, FACE_SIZE_FLAT);
    const uint32_t above = m.add_face_block(1, 31, 1, FACE_SIZE_TEXTURED);
    const uint32_t below = m.add_face_block(1, -16, 1, FACE_SIZE_TEXTURED);
    // The last block has an ordinary type and follows two without a handler, so its relocation
    // proves that the walk does not stop at them.
    const uint32_t after = m.add_face_block(1, 0, 1, FACE_SIZE_TEXTURED);
    set_switch(SECOND_LIST_TABLE, -15, EDGES_60);
    const uint32_t edges60 = m.add_edge_block(3, 1, 2, 60);
    const uint32_t edges88 = m.add_edge_block(3, 2, 3, 88);
    const uint32_t no_edges = m.add_edge_block(3, 7, 0, 88);
    const uint32_t untyped = m.add_edge_block(3, 31, 2, 88);
    const uint32_t lowest_edges = m.add_edge_block(3, -15, 1, 60);
    link(m.at, m.size);

    // The tree.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(m.at + FILE_TABLE + 4 * i), m.node_address(i));
    EXPECT_EQ(read_u32(m.node_address(0) + NODE_PARENT), 0u);
    EXPECT_EQ(read_u32(m.node_address(0) + NODE_FIRST_CHILD), m.node_address(1));
    EXPECT_EQ(read_u32(m.node_address(1) + NODE_NEXT_SIBLING), m.node_address(2));
    EXPECT_EQ(read_u32(m.node_address(3) + NODE_PARENT), m.node_address(1));
    EXPECT_EQ(read_u32(m.node_address(2) + NODE_PARENT), m.node_address(0));
    EXPECT_EQ(read_u32(m.node_address(1) + NODE_VERTICES), m.node_address(0));
    EXPECT_EQ(read_u32(m.node_address(1) + NODE_UVS), m.node_address(3));
    EXPECT_EQ(read_u32(m.node_address(0) + NODE_UVS), 0u);  // 0 stays 0
    EXPECT_EQ(read_u32(m.node_address(1) + NODE_FACE_BLOCKS), m.address(flat));
    EXPECT_EQ(read_u32(m.node_address(3) + NODE_EDGE_BLOCKS), m.address(edges60));

    // The first list.
    expect_face_block(m, flat, true, FACE_SIZE_FLAT);
    expect_face_block(m, textured, true, FACE_SIZE_TEXTURED);
    expect_face_block(m, empty, true, FACE_SIZE_TEXTURED);
    expect_face_block(m, negative, true, FACE_SIZE_TEXTURED);
    expect_face_block(m, lowest, true, FACE_SIZE_TEXTURED);
    expect_face_block(m, highest, true, FACE_SIZE_FLAT);
    expect_face_block(m, above, false, FACE_SIZE_TEXTURED);
    expect_face_block(m, below, false, FACE_SIZE_TEXTURED);
    expect_face_block(m, after, true, FACE_SIZE_TEXTURED);
    // The order in which the blocks were added, which the next links must keep through handled and
    // unhandled blocks alike.
    const uint32_t chain[] = {flat, textured, empty, negative, lowest, highest, above, below, after};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        EXPECT_EQ(read_u32(m.address(chain[i]) + BLOCK_NEXT), m.address(chain[i + 1])) << i;
    EXPECT_EQ(read_u32(m.address(after) + BLOCK_NEXT), 0u);

    // The second list.
    expect_edge_block(m, edges60, true, 60);
    expect_edge_block(m, edges88, true, 88);
    expect_edge_block(m, no_edges, true, 88);
    expect_edge_block(m, untyped, false, 88);
    expect_edge_block(m, lowest_edges, true, 60);
    EXPECT_EQ(read_u32(m.address(untyped) + BLOCK_NEXT), m.address(lowest_edges));
}

// Calls the list walks directly on a block built by hand, with a delta of -0x1000. The additions
// wrap at 32 bits, so 0x00400100 becomes 0x003FF100.
TEST_F(SceneTest, ANegativeDeltaWrapsAndTheWalkKeepsItsRegisters) {
    write_u32(BLOCK_AT + BLOCK_TYPE, 1);
    write_u32(BLOCK_AT + BLOCK_FACE_COUNT, 1);
    // Stored 0x1000 too high, so that adding the delta leads to the face written at BLOCK_AT +
    // 0x100.
    write_u32(BLOCK_AT + BLOCK_FACES, BLOCK_AT + 0x100 + 0x1000);
    write_u32(BLOCK_AT + BLOCK_EDGE_BLOCK, 0x00400100);
    // A next of 0 ends the chain and stays 0, unlike the corners below, which are moved without a
    // test for null.
    write_u32(BLOCK_AT + 0x100 + FACE_NEXT, 0);
    for (uint32_t w = 0; w < FACE_CORNER_WORDS; ++w) write_u32(BLOCK_AT + 0x100 + FACE_CORNERS + 4 * w, 0);
    const GuestCall c{.eax = BLOCK_AT, .edx = 0xFFFFF000, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    const GuestCall r = call_lifted(0x455700, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(read_u32(BLOCK_AT + BLOCK_EDGE_BLOCK), 0x003FF100u);
    EXPECT_EQ(read_u32(BLOCK_AT + BLOCK_FACES), BLOCK_AT + 0x100);
    EXPECT_EQ(read_u32(BLOCK_AT + 0x100 + FACE_CORNERS), 0xFFFFF000u);  // a 0 corner gets the delta
    EXPECT_EQ(read_u32(BLOCK_AT + 0x100 + FACE_NEXT), 0u);

    // The second list returns eax = 0 and keeps the rest too.
    write_u32(BLOCK_AT + EDGE_BLOCK_COUNT, 0);
    write_u32(BLOCK_AT + EDGE_BLOCK_EDGES, 0);
    // The same block is read as an edge block here, so its type 1 now selects a handler from the
    // second table.
    const GuestCall s = call_lifted(0x455BBC, c);
    EXPECT_EQ(s.eax, 0u);
    expect_registers_kept(c, s, CHANGES_EAX);
    EXPECT_EQ(read_u32(BLOCK_AT + EDGE_BLOCK_EDGES), 0xFFFFF000u);  // 0 with no edges still moves
    EXPECT_EQ(call_lifted(0x455BBC, {.eax = 0, .edx = 5}).eax, 0u);
}

// A table word that is no known handler is jumped to as it stands. With no function at that
// address, the jump is reported and the walk ends there.
TEST_F(SceneTest, ATableWordOutsideTheHandlersIsATailJump) {
    write_u32(BLOCK_AT + BLOCK_TYPE, 6);
    write_u32(BLOCK_AT + BLOCK_NEXT, 0x1234);
    // An address one byte past a function's start must not be taken for the function.
    set_switch(FIRST_LIST_TABLE, 6, 0x455701);  // inside an instruction
    set_switch(SECOND_LIST_TABLE, 6, 0x00500000);
    capture_stderr_begin();
    call_lifted(0x455700, {.eax = BLOCK_AT, .edx = 0x10});
    call_lifted(0x455BBC, {.eax = BLOCK_AT, .edx = 0x10});
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ITAIL: unresolved VA 0x00455701 from 0x00455700"), std::string::npos) << err;
    EXPECT_NE(err.find("ITAIL: unresolved VA 0x00500000 from 0x00455BBC"), std::string::npos) << err;
    // The block's next link did not get the delta of 0x10, so neither walk reached its advance
    // step.
    EXPECT_EQ(read_u32(BLOCK_AT + BLOCK_NEXT), 0x1234u);
}

// A type may point straight at the step that moves to the next block. Its faces then keep their
// stored offsets, but its next link is relocated and the following block is handled as usual.
TEST_F(SceneTest, TheAdvanceStepLeavesABlockButItsNext) {
    set_switch(FIRST_LIST_TABLE, 9, FIRST_LIST_ADVANCE);
    ModelImage m(arena_next.get(), 1);
    const uint32_t skipped = m.add_face_block(0, 9, 1, FACE_SIZE_TEXTURED);
    const uint32_t next = m.add_face_block(0, 0, 1, FACE_SIZE_TEXTURED);
    link(m.at, m.size);
    expect_face_block(m, skipped, false, FACE_SIZE_TEXTURED);
    EXPECT_EQ(read_u32(m.address(skipped) + BLOCK_NEXT), m.address(next));
    expect_face_block(m, next, true, FACE_SIZE_TEXTURED);
}

TEST_F(SceneTest, TheTreeWalkGoesOnThroughTheStartsSiblings) {
    // Nodes in the scratch area as absolute addresses less the delta: the
    // start node S has a child C (whose child D has no sibling) and a next
    // sibling T; the walk climbs from D to C to S and goes on to T.
    const uint32_t delta = 0x100;
    const uint32_t S = TEST_SCRATCH, C = S + 0x100, D = S + 0x200, T = S + 0x300;
    // Links that are not set below must be null, or the walk would follow whatever the scratch
    // area held.
    for (const uint32_t n : {S, C, D, T})
        for (uint32_t o = 0; o < ROOT_NODE_SIZE; o += 4) write_u32(n + o, 0);
    // Each link is stored 0x100 below its target, so adding the delta gives the true address.
    write_u32(S + NODE_FIRST_CHILD, C - delta);
    write_u32(S + NODE_NEXT_SIBLING, T - delta);
    write_u32(C + NODE_PARENT, S - delta);
    write_u32(C + NODE_FIRST_CHILD, D - delta);
    write_u32(D + NODE_PARENT, C - delta);
    // 0x5000 plus 0x100 is 0x5100. A node visited twice would show 0x5200 and a missed one 0x5000.
    for (const uint32_t n : {S, C, D, T}) write_u32(n + NODE_VERTICES, 0x5000);
    const GuestCall c{.eax = S, .edx = delta, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    const GuestCall r = call_lifted(0x455E48, c);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, delta);
    expect_registers_kept(c, r, CHANGES_EAX);
    for (const uint32_t n : {S, C, D, T}) EXPECT_EQ(read_u32(n + NODE_VERTICES), 0x5100u) << std::hex << n;
    EXPECT_EQ(read_u32(D + NODE_PARENT), C);
    EXPECT_EQ(read_u32(S + NODE_NEXT_SIBLING), T);
}

// A clone is a byte copy of a file that is already linked, so it holds addresses into the source.
// Moving it adds the distance between the two files, where first linking adds the base of the
// stored offsets.
TEST_F(SceneTest, ClonesMoveByTheirDistance) {
    ModelImage m(arena_next.get(), 2);
    m.attach(0, 1);
    const uint32_t block = m.add_face_block(1, 1, 1, FACE_SIZE_FLAT);
    link(m.at, m.size);
    const uint32_t copy = arena_next.get();
    for (uint32_t i = 0; i < m.size; ++i) write_u8(copy + i, read_u8(m.at + i));
    // The handle is taken before the arena moves on, in the same order as SceneTest::link.
    const uint32_t handle = call_lifted(0x455304, {}).eax;
    arena_next.set(copy + m.size);
    // Unsigned distance from source to copy. An address in the source plus d is the same place in
    // the copy.
    const uint32_t d = copy - m.at;
    const GuestCall c{.eax = copy, .edx = handle, .ebx = m.size, .ecx = d, .esi = 7, .edi = 8, .ebp = 9};
    const GuestCall r = call_lifted(0x456414, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
    EXPECT_EQ(last_loaded_file.get(), copy);
    // The source was the last file loaded, so the copy is chained behind it.
    EXPECT_EQ(read_u32(m.at + FILE_NEXT), copy);
    EXPECT_EQ(read_u32(copy + FILE_TABLE + 4), m.node_address(1) + d);
    EXPECT_EQ(read_u32(m.node_address(1) + d + NODE_PARENT), m.node_address(0) + d);
    EXPECT_EQ(read_u32(m.address(block) + d + BLOCK_FACES), m.address(block + 52) + d);
    EXPECT_EQ(read_u32(m.address(block + 52) + d + FACE_CORNERS), m.address(block + 52) + d);
    EXPECT_EQ(read_u32(m.address(block) + BLOCK_FACES), m.address(block + 52));  // the source stays
}

// The copied root's child link must stay 0x7777 and not become 0x7777 + d, while the file table
// entry does move to the copy's own root.
TEST_F(SceneTest, ACopyOfTheCameraKeepsItsRootAsTheSourceHasIt) {
    write_u32(scene_root.get() + NODE_FIRST_CHILD, 0x7777);
    const uint32_t copy = arena_next.get();
    for (uint32_t i = 0; i < FILE0_SIZE; ++i) write_u8(copy + i, read_u8(file0() + i));
    // Also used at the end to show that the new handle leads to the copy's root and not to the
    // source's.
    const uint32_t handle = call_lifted(0x455304, {}).eax;
    arena_next.set(copy + FILE0_SIZE);
    const uint32_t d = copy - file0();
    EXPECT_EQ(call_lifted(0x456414, {.eax = copy, .edx = handle, .ebx = FILE0_SIZE, .ecx = d}).eax, 0u);
    EXPECT_EQ(read_u32(copy + FILE_TABLE), copy + FILE0_ROOT);
    EXPECT_EQ(read_u32(copy + FILE0_ROOT + NODE_FIRST_CHILD), 0x7777u);
    EXPECT_EQ(node_of(handle), copy + FILE0_ROOT);
}

// Each file type has its own base for stored offsets and its own set of pointers. The files are
// linked one after another, so each starts where the arena then ends.
TEST_F(SceneTest, BodiesAreLinkedByType) {
    // Type 2: a record table, table offsets from +0x14.
    uint32_t at = arena_next.get();
    write_u32(at + FILE_TYPE, FILE_RECORDS);
    write_u32(at + FILE_BODY, 2);
    // Offsets count from +0x14 without the plus one of a model: 0x10 becomes +0x24 and 0x14
    // becomes +0x28.
    write_u32(at + FILE_TABLE, 0x10);
    write_u32(at + FILE_TABLE + 4, 0x14);
    link(at, 0x30);
    EXPECT_EQ(read_u32(at + FILE_TABLE), at + 0x24);
    EXPECT_EQ(read_u32(at + FILE_TABLE + 4), at + 0x28);
    // Types 4 and 6: tracks with their key arrays.
    for (const uint32_t type : {FILE_TRACKS_A, FILE_TRACKS_B}) {
        at = arena_next.get();
        write_u32(at + FILE_TYPE, type);
        write_u32(at + FILE_BODY, 1);
        write_u32(at + FILE_TABLE, 0x08);  // the record at +0x1C
        // The key arrays use the same base as the table, so 0x20 becomes +0x34 and 0x40 becomes
        // +0x54. The 3 stored below is plain data and must stay.
        write_u32(at + 0x1C + TRACK_ROTATION_KEYS, 0x20);
        write_u32(at + 0x1C + TRACK_POSITION_KEYS, 0x40);
        write_u32(at + 0x1C + 4, 3);
        link(at, 0x80);
        EXPECT_EQ(read_u32(at + FILE_TABLE), at + 0x1C);
        EXPECT_EQ(read_u32(at + 0x1C + TRACK_ROTATION_KEYS), at + 0x34);
        EXPECT_EQ(read_u32(at + 0x1C + TRACK_POSITION_KEYS), at + 0x54);
        EXPECT_EQ(read_u32(at + 0x1C + 4), 3u);
    }
    // Type 5: a collision mesh, offsets plus one from +0x14.
    at = arena_next.get();
    write_u32(at + FILE_TYPE, FILE_COLLISION);
    // Read as an offset plus one, 0 becomes 0x14 - 1, which is +0x13. A null test would have left
    // it at 0.
    write_u32(at + 0x18, 0);  // a stored 0 is no null here
    write_u32(at + MESH_TRIANGLE_COUNT, 2);
    // 0x14 + 0x1D - 1 is 0x30, the first byte after the mesh header.
    write_u32(at + MESH_TRIANGLES, 0x1D);  // the triangles at +0x30
    write_u32(at + 0x28, 5);
    for (uint32_t t = 0; t < 2; ++t) {
        const uint32_t tri = at + 0x30 + TRIANGLE_SIZE * t;
        // The four words of a triangle become +0x114, +0x124, +0x134 and +0x144, so each is
        // checked for itself.
        for (uint32_t w = 0; w < 4; ++w) write_u32(tri + 4 * w, 0x101 + 0x10 * w);
        write_u32(tri + TRIANGLE_OWNER, 1);
        for (uint32_t a = 0; a < 3; ++a) {
            // Bounds are numbers and not offsets. The minimum has its high bits set so that an
            // addition to it would show.
            write_u32(tri + TRIANGLE_MIN + 4 * a, 0xFFFFFF00 + a);
            write_u32(tri + TRIANGLE_MAX + 4 * a, 0x100 + a);
        }
    }
    const uint32_t handle = link(at, 0x30 + 2 * TRIANGLE_SIZE);
    EXPECT_EQ(read_u32(at + MESH_OWNER_HANDLE), handle);
    EXPECT_EQ(read_u32(at + 0x18), at + 0x13);
    EXPECT_EQ(read_u32(at + MESH_TRIANGLES), at + 0x30);
    EXPECT_EQ(read_u32(at + 0x28), at + 0x18);
    for (uint32_t t = 0; t < 2; ++t) {
        const uint32_t tri = at + 0x30 + TRIANGLE_SIZE * t;
        for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(read_u32(tri + 4 * w), at + 0x14 + 0x100 + 0x10 * w);
        EXPECT_EQ(read_u32(tri + TRIANGLE_OWNER), at + 0x14);
        EXPECT_EQ(read_u32(read_u32(tri + TRIANGLE_OWNER) + 0x18), handle);  // how the collision code finds it
        for (uint32_t a = 0; a < 3; ++a) {  // bounds as the physics diagnostics read them
            EXPECT_EQ(read_u32(tri + TRIANGLE_MIN + 4 * a), 0xFFFFFF00 + a);
            EXPECT_EQ(read_u32(tri + TRIANGLE_MAX + 4 * a), 0x100 + a);
        }
    }
    // Type 3 and an unknown type: the header and the chain only.
    for (const uint32_t type : {FILE_MATERIALS, 9u}) {
        at = arena_next.get();
        write_u32(at + FILE_TYPE, type);
        write_u32(at + FILE_BODY, 1);
        write_u32(at + FILE_TABLE, 0x10);
        const uint32_t h = link(at, 0x40);
        // The table word is still the stored 0x10, so the body was not touched.
        EXPECT_EQ(read_u32(at + FILE_TABLE), 0x10u);
        EXPECT_EQ(read_u32(at + FILE_HANDLE_BASE), h);
        EXPECT_EQ(read_u32(at + FILE_SIZE), 0x40u);
        EXPECT_EQ(last_loaded_file.get(), at);
    }
}
