// Closing the gaps between loaded files.
#include "game/engine3d/scene_arena/tests/scene_fixture.h"

namespace {
// A plain file of a type with no body to link, its bytes numbered.
uint32_t put_plain(uint32_t at, uint32_t type, uint32_t size) {
    // Since 7 is odd, the values repeat only after 256 bytes and neighbouring bytes always differ,
    // so a copy that is off by even one byte shows up in a comparison.
    for (uint32_t i = 0; i < size; ++i) write_u8(at + i, static_cast<uint8_t>(i * 7 + 1));
    // Written after the fill, which would otherwise overwrite the type word.
    write_u32(at + FILE_TYPE, type);
    return at;
}
}  // namespace

// The tests lay files out from arena_next with chosen gaps, compact, and then compare addresses.
// Files have to be placed in ascending order, because each new image starts where arena_next
// stands.
class CompactionTest : public SceneTest {
  protected:
    // Links the image at arena_next, then leaves gap bytes before the next.
    uint32_t link_with_gap(uint32_t at, uint32_t size, uint32_t gap) {
        const uint32_t h = link(at, size);
        // Only the top moves. No slot or chain link describes the gap, so the next image put at
        // arena_next simply starts gap bytes later.
        arena_next.set(arena_next.get() + gap);
        return h;
    }
    GuestCall compact() {
        // Each register gets its own value, so one that is lost or swapped shows. eax starts at 9
        // so that the 0 checked below has to come from the call.
        const GuestCall c{.eax = 9, .edx = 1, .ebx = 2, .ecx = 3, .esi = 4, .edi = 5, .ebp = 6};
        const GuestCall r = call_lifted(0x45682C, c);
        EXPECT_EQ(r.eax, 0u);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

// The top is worked out from the end of the last linked file, not from its old value. With file
// zero alone, the extra 0x100 bytes vanish; with b unlinked, the top falls back to the end of a.
TEST_F(CompactionTest, FileZeroAloneOrNoGapsOnlyResetsTheTop) {
    arena_next.set(arena_next.get() + 0x100);
    compact();
    EXPECT_EQ(arena_next.get(), file0() + FILE0_SIZE);
    EXPECT_EQ(last_loaded_file.get(), file0());
    const uint32_t a = put_plain(arena_next.get(), 9, 0x40);
    link(a, 0x40);
    const uint32_t b = put_plain(arena_next.get(), 9, 0x40);
    link(b, 0x40);
    // b is unloaded: unlinked, its bytes left.
    write_u32(a + FILE_NEXT, 0);
    // The chain has to agree at both ends: a no longer names a next file, so it also has to be the
    // last one.
    last_loaded_file.set(a);
    compact();
    EXPECT_EQ(arena_next.get(), a + 0x40);
    EXPECT_EQ(last_loaded_file.get(), a);
}

// The size is 259 bytes, 64 words and 3 odd bytes, so a copy by whole words alone would miss the
// tail. Source and target overlap in all but one byte, so the copy must not overwrite bytes it has
// yet to read.
TEST_F(CompactionTest, AFileOf4kPlus3BytesMovesDownByOneByte) {
    const uint32_t a = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(a, 0x40, 1);
    const uint32_t size = 4 * 0x40 + 3;
    const uint32_t b = put_plain(arena_next.get(), FILE_RECORDS, size);
    write_u32(b + FILE_BODY, 2);
    write_u32(b + FILE_TABLE, 0x20);
    write_u32(b + FILE_TABLE + 4, 0x30);
    const uint32_t handle = link(b, size);
    // Taken after linking, so the header words that linking writes are part of the comparison.
    std::vector<uint8_t> before(size);
    for (uint32_t i = 0; i < size; ++i) before[i] = read_u8(b + i);
    compact();
    const uint32_t moved = a + 0x40;
    EXPECT_EQ(read_u32(a + FILE_NEXT), moved);
    // The upper half of a handle is the slot number: 0x10000 gives slot 1, whose word lies at
    // SCENE_BLOCK + 4. The handle stays valid because only that word changes.
    EXPECT_EQ(read_u32(SCENE_BLOCK + 4 * (handle >> 16)), moved);
    EXPECT_EQ(arena_next.get(), moved + size);
    EXPECT_EQ(last_loaded_file.get(), moved);
    // Stored offsets count from +0x14, so 0x20 was linked to b + 0x34 and 0x30 to b + 0x44.
    EXPECT_EQ(read_u32(moved + FILE_TABLE), b + 0x34 - 1);  // both entries down by one
    EXPECT_EQ(read_u32(moved + FILE_TABLE + 4), b + 0x44 - 1);
    for (uint32_t i = FILE_TABLE + 8; i < size; ++i) ASSERT_EQ(read_u8(moved + i), before[i]) << i;
    // The header is unchanged as well: the previous file a has not moved, and no file follows.
    for (uint32_t i = 0; i < FILE_TABLE; ++i) ASSERT_EQ(read_u8(moved + i), before[i]) << i;
}

// Covers three kinds of pointer: those inside the model, which shift with it; those from outside
// to its root, which have to be redirected; and those to things that stay, which must be left
// alone.
TEST_F(CompactionTest, AMovedModelKeepsItsHandlesAndItsLinks) {
    const uint32_t gap_file = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(gap_file, 0x40, 0x24);
    ModelImage m(arena_next.get(), 3);
    m.attach(0, 1);
    m.attach(1, 2);
    // Any address inside the file will do here; it gives the vertex pointer a known target to
    // check after the move.
    m.put(m.nodes[2] + NODE_VERTICES, m.stored(m.nodes[0]));
    const uint32_t block = m.add_face_block(2, 1, 1, FACE_SIZE_FLAT);
    const uint32_t edges = m.add_edge_block(2, 1, 1, 60);
    const uint32_t handle = link(m.at, m.size);
    // The model hangs under the root camera as its second child.
    const uint32_t root = scene_root.get();
    const uint32_t first = file0() + 0x40;  // a stand-in first child
    write_u32(root + NODE_FIRST_CHILD, first);
    write_u32(first + NODE_NEXT_SIBLING, m.node_address(0));
    write_u32(m.node_address(0) + NODE_PARENT, root);
    // Another model's root is node 1's first child (node 2 still names
    // node 1 as its parent); that model moves next, by the same distance.
    ModelImage other(arena_next.get(), 1);
    link(other.at, other.size);
    write_u32(m.node_address(1) + NODE_FIRST_CHILD, other.node_address(0));
    write_u32(other.node_address(0) + NODE_PARENT, m.node_address(1));

    compact();
    // The distance is added as an unsigned word, so moving down by 0x24 is adding 0xFFFFFFDC.
    const uint32_t d = 0u - 0x24;
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(node_of(handle + i), m.node_address(i) + d) << i;
    const uint32_t n0 = m.node_address(0) + d, n1 = m.node_address(1) + d, n2 = m.node_address(2) + d;
    EXPECT_EQ(read_u32(n0 + NODE_PARENT), root);  // as it hung
    EXPECT_EQ(read_u32(first + NODE_NEXT_SIBLING), n0);
    EXPECT_EQ(read_u32(n0 + NODE_FIRST_CHILD), n1);
    // This link crosses two files that move separately, so it is right only if the second move
    // also corrects a node in the file already moved.
    EXPECT_EQ(read_u32(n1 + NODE_FIRST_CHILD), other.node_address(0) + d);  // the other file moved too
    EXPECT_EQ(read_u32(other.node_address(0) + d + NODE_PARENT), n1);
    EXPECT_EQ(read_u32(n2 + NODE_VERTICES), n0);
    EXPECT_EQ(read_u32(m.address(block) + d + BLOCK_FACES), m.address(block + 52) + d);
    EXPECT_EQ(read_u32(m.address(block + 52) + d + FACE_CORNERS), m.address(block + 52) + d);
    EXPECT_EQ(read_u32(m.address(edges) + d + EDGE_BLOCK_EDGES), m.address(edges + 24) + d);
    // A null word has to stay null; shifting it like a pointer would leave 0xFFFFFFDC.
    EXPECT_EQ(read_u32(m.address(edges) + d + EDGE_BLOCK_CLEARED), 0u);
}

// The counterpart of a root reached through a sibling: here the word to redirect is the parent's
// own first child.
TEST_F(CompactionTest, ARootThatIsTheFirstChildFollowsItsFile) {
    const uint32_t gap_file = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(gap_file, 0x40, 0x10);
    ModelImage m(arena_next.get(), 1);
    link(m.at, m.size);
    const uint32_t root = scene_root.get();
    write_u32(root + NODE_FIRST_CHILD, m.node_address(0));
    write_u32(m.node_address(0) + NODE_PARENT, root);
    compact();
    EXPECT_EQ(read_u32(root + NODE_FIRST_CHILD), m.node_address(0) - 0x10);
    EXPECT_EQ(read_u32(m.node_address(0) - 0x10 + NODE_PARENT), root);
}

TEST_F(CompactionTest, AMovedMaterialFileTakesItsEntryAlong) {
    const uint32_t gap_file = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(gap_file, 0x40, 0x100);
    const uint32_t handle = add_material_file(0x1234);
    const uint32_t old = read_u32(SCENE_BLOCK + 4 * (handle >> 16));
    // All three entries hold the same page address, so the checks tell which one is updated: the
    // free entry 0 is passed over and entry 1 is taken.
    put_entry(0, 0, "FREE", old + MATERIAL_PAGE);
    put_entry(1, 1, "A", old + MATERIAL_PAGE);
    put_entry(2, 1, "B", old + MATERIAL_PAGE);
    write_u32(entry(1) + MAT_FILE_HANDLE, handle);
    material_entry_count.set(3);
    compact();
    const uint32_t now = old - 0x100;
    EXPECT_EQ(read_u32(entry(0) + MAT_VALUE), old + MATERIAL_PAGE);
    EXPECT_EQ(read_u32(entry(1) + MAT_VALUE), now + MATERIAL_PAGE);
    EXPECT_EQ(read_u32(entry(2) + MAT_VALUE), old + MATERIAL_PAGE);  // only the first
    put_guest_string(TEST_SCRATCH, "A");
    // Looking the material up by name goes through the updated entry and has to give the body at
    // its new address.
    EXPECT_EQ(call_lifted(0x466104, {.eax = TEST_SCRATCH}).eax, now + FILE_BODY);
}

TEST_F(CompactionTest, CollisionMeshesNeverMove) {
    // file A, gap, mesh M, gap, file B: the mesh stays, B closes up to it.
    const uint32_t a = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(a, 0x40, 0x20);
    const uint32_t mesh = arena_next.get();
    // The stored triangle offset is one too high by convention, so the 1 written here links to
    // mesh + 0x14 + 1 - 1. Linking it a second time would change that result.
    for (uint32_t w = 0; w < 0x40; w += 4) write_u32(mesh + w, 1);
    write_u32(mesh + FILE_TYPE, FILE_COLLISION);
    write_u32(mesh + MESH_TRIANGLE_COUNT, 0);
    link_with_gap(mesh, 0x40, 0x20);
    const uint32_t b = put_plain(arena_next.get(), 0xFFFFFFFF, 0x40);
    const uint32_t hb = link_with_gap(b, 0x40, 0x20);
    const uint32_t c = put_plain(arena_next.get(), 7, 0x40);
    const uint32_t hc = link(c, 0x40);
    compact();
    EXPECT_EQ(read_u32(a + FILE_NEXT), mesh);
    EXPECT_EQ(read_u32(mesh + MESH_TRIANGLES), mesh + 0x14);  // linked once, never again
    // B keeps its address although 0x20 free bytes lie before it.
    EXPECT_EQ(read_u32(mesh + FILE_NEXT), b);                 // a gap behind a mesh stays
    EXPECT_EQ(read_u32(SCENE_BLOCK + 4 * (hb >> 16)), b);
    EXPECT_EQ(read_u32(b + FILE_NEXT), b + 0x40);              // later files still close up
    // Only the 0x20 bytes between B and C are closed: C goes from b + 0x60 to b + 0x40, and the
    // top ends at b + 0x80.
    EXPECT_EQ(read_u32(SCENE_BLOCK + 4 * (hc >> 16)), b + 0x40);
    EXPECT_EQ(read_u32(b + 0x40 + FILE_PREV), b);
    EXPECT_EQ(read_u32(b + 0x40 + FILE_TYPE), 7u);
    EXPECT_EQ(arena_next.get(), b + 0x80);
}

TEST_F(CompactionTest, AnUnresolvedTypeHandlerIsATailJump) {
    const uint32_t a = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(a, 0x40, 0x10);
    const uint32_t b = put_plain(arena_next.get(), FILE_RECORDS, 0x40);
    write_u32(b + FILE_BODY, 0);
    link(b, 0x40);
    // Replaced only after b is linked, so the bad address is first met during the move.
    write_u32(FILE_TYPE_TABLE + 4, 0x00500000);
    capture_stderr_begin();
    // Calls the move step directly: eax is the file before the gap, edx the distance, here down by
    // 0x10.
    call_lifted(0x4564E4, {.eax = a, .edx = 0u - 0x10});
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ITAIL: unresolved VA 0x00500000 from 0x004564E4"), std::string::npos) << err;
    EXPECT_EQ(read_u32(a + FILE_NEXT), a + 0x40);  // the copy and the links came first
}

TEST_F(CompactionTest, TrackTablesMoveWithTheirKeyArrays) {
    const uint32_t a = put_plain(arena_next.get(), 9, 0x40);
    link_with_gap(a, 0x40, 0x8);
    std::vector<uint32_t> tracks;
    for (const uint32_t type : {FILE_TRACKS_A, FILE_TRACKS_B}) {
        const uint32_t at = arena_next.get();
        write_u32(at + FILE_TYPE, type);
        write_u32(at + FILE_BODY, 1);
        // Offsets count from +0x14: 0x08 puts the record at +0x1C, and the key arrays at 0x20 and
        // 0x40 lie at +0x34 and +0x54.
        write_u32(at + FILE_TABLE, 0x08);
        write_u32(at + 0x1C + TRACK_ROTATION_KEYS, 0x20);
        write_u32(at + 0x1C + TRACK_POSITION_KEYS, 0x40);
        link_with_gap(at, 0x80, 0x8);
        tracks.push_back(at);
    }
    compact();
    for (size_t i = 0; i < 2; ++i) {
        const uint32_t d = 8 * static_cast<uint32_t>(i + 1);  // each one closes one more gap
        const uint32_t now = tracks[i] - d;
        EXPECT_EQ(read_u32(now + FILE_TABLE), now + 0x1C) << i;
        EXPECT_EQ(read_u32(now + 0x1C + TRACK_ROTATION_KEYS), now + 0x34) << i;
        EXPECT_EQ(read_u32(now + 0x1C + TRACK_POSITION_KEYS), now + 0x54) << i;
    }
    // The second table moved by 16, and the 8 bytes left behind it are given back too.
    EXPECT_EQ(arena_next.get(), tracks[1] - 16 + 0x80);
}
