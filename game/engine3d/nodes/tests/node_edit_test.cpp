// Face-block edits, vertices, bounds, node copy, lookups and the listing.
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "tests/stand_ins.h"

namespace {

std::vector<std::vector<uint32_t>> printed;
// Stands in for crt_printf. The 42 it leaves in eax is a marker that LoadedFileListing finds again
// as the listing's own result.
void record_printf() {
    const uint32_t esp = guest().esp;
    // At entry esp points at the return address, so the format lies at esp + 4 and the five values
    // at esp + 8 to esp + 24.
    std::vector<uint32_t> line{read_u32(esp + 4)};
    for (uint32_t i = 0; i < 5; ++i) line.push_back(read_u32(esp + 8 + 4 * i));
    printed.push_back(line);
    guest().eax = 42;
    stand_in_return();
}

class NodeEditTest : public NodeTest {
  protected:
    // A block of list (0 first, 1 second) for node n, appended: kind,
    // material word and name. Blocks live in the scratch area.
    uint32_t block(uint32_t n, uint32_t list, int32_t kind, uint32_t material = 0, const char* name = "") {
        // Blocks lie 0x40 bytes apart and are not reused within a test: the third is at
        // TEST_SCRATCH + 0x10080.
        const uint32_t b = TEST_SCRATCH + 0x10000 + 0x40 * blocks_++;
        write_u32(b + BLOCK_NEXT, 0);
        write_i32(b + BLOCK_TYPE, kind);
        write_u32(b + BLOCK_MATERIAL, material);
        put_guest_string(b + BLOCK_MATERIAL_NAME, name);
        // A marker, not a real count: a name that ran past its field would change it, which
        // RenamesFollowTheMaterialSlot looks for.
        write_u32(b + BLOCK_FACE_COUNT, 0x77);
        // link is the address of a link word: first the list head in the node, then the next word
        // of each block. The walk ends at the word that holds 0, so an empty list needs no case of
        // its own.
        uint32_t link = n + (list == 0 ? NODE_FACE_BLOCKS : NODE_EDGE_BLOCKS);
        while (read_u32(link) != 0) link = read_u32(link) + BLOCK_NEXT;
        write_u32(link, b);
        return b;
    }
    static int32_t kind(uint32_t b) { return read_i32(b + BLOCK_TYPE); }
    // Calls the routine at va with marker values in the registers that are not its inputs, and
    // fails the test if one of them changes or the stack pointer is not restored. 0x4574EC alone
    // may change ebx as well.
    GuestCall edit(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx = 0xB0) {
        const GuestCall c{.eax = eax, .edx = edx, .ebx = ebx, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | (va == 0x4574EC ? uint32_t{CHANGES_EBX} : 0u));
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    uint32_t blocks_ = 0;
};

// A model: 0 -> {1 -> {2}, 3}; each node one block in each list.
struct Tree {
    uint32_t handle;
    uint32_t first[4], second[4];
};

// Both edits start at node 1, whose subtree is nodes 1 and 2. Node 0 above it and node 3 beside it
// show that the walk goes neither up nor on to the start node's siblings.
TEST_F(NodeEditTest, TreeCallsStayInsideTheSubtree) {
    Tree t{model(4, {{0, 1}, {1, 2}, {0, 3}}), {}, {}};
    for (uint32_t i = 0; i < 4; ++i) {
        t.first[i] = block(node_of(t.handle + i), 0, 2);
        t.second[i] = block(node_of(t.handle + i), 1, 2);
    }
    EXPECT_EQ(edit(0x4575D4, t.handle + 1, 2, static_cast<uint32_t>(-3)).eax, 0u);
    // Node 2 is in the subtree, so its first-list block becomes -3 while its second-list block
    // stays 2: below the start node this call changes the first list only.
    const int32_t replaced_first[4] = {2, -3, -3, 2}, replaced_second[4] = {2, -3, 2, 2};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kind(t.first[i]), replaced_first[i]) << i;
        EXPECT_EQ(kind(t.second[i]), replaced_second[i]) << i;  // the start node's alone
    }
    // This call takes no old kind: it sets 27 on blocks that hold -3 and on the one that still
    // holds 2, in both lists.
    EXPECT_EQ(edit(0x457688, t.handle + 1, 27).eax, 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t k = i == 1 || i == 2 ? 27 : 2;
        EXPECT_EQ(kind(t.first[i]), k) << i;
        EXPECT_EQ(kind(t.second[i]), i == 1 || i == 2 ? 27 : 2) << i;
    }
    // A leaf alone.
    EXPECT_EQ(edit(0x457688, t.handle + 3, 5).eax, 0u);
    EXPECT_EQ(kind(t.first[3]), 5);
    EXPECT_EQ(kind(t.first[0]), 2);
    EXPECT_EQ(edit(0x457688, NO_NODE, 5).eax, FAILED);
    EXPECT_EQ(edit(0x4575D4, NO_NODE, 2, 5).eax, FAILED);
}

// Only nodes 0 and 1 are linked and the call is given node 2, yet all three nodes change: the
// routine covers the file's node table and does not follow the tree links.
TEST_F(NodeEditTest, FileReplaceGoesOverBothListsOfEveryNode) {
    const uint32_t h = model(3, {{0, 1}});
    uint32_t first[3], second[3], other[3];
    for (uint32_t i = 0; i < 3; ++i) {
        first[i] = block(node_of(h + i), 0, 2);
        second[i] = block(node_of(h + i), 1, 2);
        other[i] = block(node_of(h + i), 0, 4);
    }
    EXPECT_EQ(edit(0x4577CC, h + 2, 2, static_cast<uint32_t>(-5)).eax, 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(kind(first[i]), -5);
        EXPECT_EQ(kind(second[i]), -5);
        EXPECT_EQ(kind(other[i]), 4);
    }
    // A slot that holds no file has no node table: nothing written.
    EXPECT_EQ(edit(0x4577CC, 9u << 16, 4, 1).eax, FAILED);
    EXPECT_EQ(edit(0x4577CC, 0x7FFF0000u, 4, 1).eax, FAILED);
    EXPECT_EQ(kind(other[0]), 4);
    // -1 works on the root camera's file, which has no blocks.
    EXPECT_EQ(edit(0x4577CC, NO_NODE, 4, 1).eax, 0u);
}

// Renames a material in a subtree (0x4574EC) and in a whole file (0x45774C), with edx the old name
// and ebx the new one. A block matches when its material word is the address of the old name's
// value word; the name text in the block does not decide.
TEST_F(NodeEditTest, RenamesFollowTheMaterialSlot) {
    material_entry_count.set(3);
    put_entry(0, 1, "OLD", 0x1111);
    put_entry(1, 1, "NEW", 0x2222);
    put_entry(2, 0, "GONE", 0x3333);  // not in use: no slot
    const uint32_t old_slot = entry(0) + MAT_VALUE, new_slot = entry(1) + MAT_VALUE;
    put_guest_string(IN, "OLD");
    put_guest_string(IN + 0x20, "NEW");
    put_guest_string(IN + 0x40, "GONE");
    put_guest_string(IN + 0x60, "SIXTEEN_LETTERS_");
    const uint32_t h = model(2, {{0, 1}});
    // This block is on the node above the start node h + 1, so the subtree rename must pass it by
    // although its slot matches.
    const uint32_t a = block(node_of(h), 0, 1, old_slot, "OLD");
    const uint32_t b = block(node_of(h + 1), 0, 1, old_slot, "OLD");
    const uint32_t c = block(node_of(h + 1), 0, 1, 0x5555, "OLD");  // another slot: kept
    const uint32_t s = block(node_of(h + 1), 1, 1, old_slot);       // second list: never
    const GuestCall r = edit(0x4574EC, h + 1, IN, IN + 0x20);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_u32(a + BLOCK_MATERIAL), old_slot);
    EXPECT_EQ(read_u32(b + BLOCK_MATERIAL), new_slot);
    EXPECT_EQ(guest_string(b + BLOCK_MATERIAL_NAME), "NEW");
    EXPECT_EQ(read_u32(c + BLOCK_MATERIAL), 0x5555u);
    EXPECT_EQ(guest_string(c + BLOCK_MATERIAL_NAME), "OLD");
    EXPECT_EQ(read_u32(s + BLOCK_MATERIAL), old_slot);
    // A name without material gives slot 0; from a name without material,
    // exactly the blocks of slot 0.
    EXPECT_EQ(edit(0x45774C, h, IN, IN + 0x40).eax, 0u);
    EXPECT_EQ(read_u32(a + BLOCK_MATERIAL), 0u);
    EXPECT_EQ(guest_string(a + BLOCK_MATERIAL_NAME), "GONE");
    EXPECT_EQ(read_u32(b + BLOCK_MATERIAL), new_slot);
    // GONE is now the old name, and its slot 0 matches a. The handle names node 1 while a is on
    // node 0, so this rename is not bound to a subtree.
    EXPECT_EQ(edit(0x45774C, h + 1, IN + 0x40, IN + 0x20).eax, 0u);
    EXPECT_EQ(read_u32(a + BLOCK_MATERIAL), new_slot);
    // A new name of 16 characters would run into the face count: refused.
    for (const uint32_t va : {0x4574ECu, 0x45774Cu}) {
        // At this point a holds the slot of NEW and would match; only the refusal of the long name
        // keeps it. Sixteen letters and a terminator need 17 bytes.
        EXPECT_EQ(edit(va, h, IN + 0x20, IN + 0x60).eax, FAILED);
        EXPECT_EQ(read_u32(a + BLOCK_MATERIAL), new_slot);
        EXPECT_EQ(guest_string(a + BLOCK_MATERIAL_NAME), "NEW");
        EXPECT_EQ(read_u32(a + BLOCK_FACE_COUNT), 0x77u);
    }
    EXPECT_EQ(edit(0x4574EC, NO_NODE, IN, IN + 0x20).eax, FAILED);
    EXPECT_EQ(edit(0x45774C, 9u << 16, IN, IN + 0x20).eax, FAILED);
}

// A model of two nodes: node 0 gets three vertex records in scratch memory, node 1 has none and
// serves as the empty case.
class GeometryTest : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        h = model(2);
        n = node_of(h);
        write_u32(n + NODE_VERTEX_COUNT, 3);
        write_u32(n + NODE_VERTICES, VERTICES);
        // Each word holds 0xEE000000 plus its byte offset in the array, so an untouched word is
        // known by its value. Records are 40 bytes long, so record 2 begins with 0xEE000000 + 80.
        for (uint32_t i = 0; i < 3 * VERTEX_SIZE; i += 4) write_u32(VERTICES + i, 0xEE000000 + i);
    }
    static constexpr uint32_t VERTICES = TEST_SCRATCH + 0x4000;
    uint32_t h = 0, n = 0;
};

TEST_F(GeometryTest, OneVertexAtATime) {
    put_vec(IN, {1, -2, 3});
    const GuestCall s = call_lifted(0x4580D8, {.eax = h, .edx = 2, .ebx = IN, .ecx = 0xC0, .esi = 0x51});
    EXPECT_EQ(s.eax, 0u);
    // edx is left with the last word copied, the vector's z.
    EXPECT_EQ(s.edx, 3u);
    expect_registers_kept({.ebx = IN, .ecx = 0xC0, .esi = 0x51}, s, CHANGES_EAX | CHANGES_EDX);
    const GuestCall g = call_lifted(0x458110, {.eax = h, .edx = 2, .ebx = OUT});
    EXPECT_EQ(g.eax, 0u);
    EXPECT_EQ(get_vec(OUT), (Vec{1, -2, 3}));
    EXPECT_EQ(read_u32(VERTICES + 2 * VERTEX_SIZE), 0xEE000000u + 80);  // the record's other words stay
    EXPECT_EQ(read_u32(VERTICES + 2 * VERTEX_SIZE + 16), 0xEE000000u + 96);
    // Outside 0 .. count - 1: nothing copied.
    put_vec(OUT, {7, 7, 7});
    // 3 is the count itself. The other two are negative as signed numbers, so a signed test
    // against the count alone would let them through.
    for (const uint32_t index : {3u, FAILED, 0x80000000u}) {
        EXPECT_EQ(call_lifted(0x4580D8, {.eax = h, .edx = index, .ebx = IN}).eax, FAILED) << index;
        EXPECT_EQ(call_lifted(0x458110, {.eax = h, .edx = index, .ebx = OUT}).eax, FAILED) << index;
    }
    EXPECT_EQ(get_vec(OUT), (Vec{7, 7, 7}));
    EXPECT_EQ(read_u32(VERTICES + 3 * VERTEX_SIZE + 4), 0u);
    const GuestCall none = call_lifted(0x458110, {.eax = NO_NODE, .edx = 0, .ebx = OUT});
    EXPECT_EQ(none.eax, FAILED);
    EXPECT_EQ(none.edx, 0u);
    EXPECT_EQ(call_lifted(0x458148, {.eax = h, .edx = 0xD0}).eax, 3u);
    EXPECT_EQ(call_lifted(0x458148, {.eax = h + 1}).eax, 0u);
    EXPECT_EQ(call_lifted(0x458148, {.eax = NO_NODE}).eax, FAILED);
}

TEST_F(GeometryTest, AllVerticesAndBounds) {
    // Four vectors are laid out for a node with three vertices. One copied too many would show in
    // edx below: vector 2 ends in z = -2, vector 3 in -3.
    for (int32_t i = 0; i < 4; ++i) put_vec(IN + 12 * i, {i, 10 * i, -i});
    const GuestCall s = call_lifted(0x45815C, {.eax = h, .edx = IN, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51});
    EXPECT_EQ(s.eax, 0u);
    EXPECT_EQ(s.edx, static_cast<uint32_t>(-2));
    expect_registers_kept({.ebx = 0xB0, .ecx = 0xC0, .esi = 0x51}, s, CHANGES_EAX | CHANGES_EDX);
    // Marks four vectors, 48 bytes, while the read fills 36: the word at OUT + 36 must keep its
    // 0x99.
    for (uint32_t i = 0; i < 4 * 12; i += 4) write_u32(OUT + i, 0x99);
    EXPECT_EQ(call_lifted(0x4581AC, {.eax = h, .edx = OUT}).eax, 0u);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(get_vec(OUT + 12 * i), (Vec{i, 10 * i, -i}));
    EXPECT_EQ(read_u32(OUT + 36), 0x99u);  // exactly 12 x count bytes
    // No vertices: the array is not touched and edx stays.
    const GuestCall empty = call_lifted(0x4581AC, {.eax = h + 1, .edx = OUT2});
    EXPECT_EQ(empty.eax, 0u);
    EXPECT_EQ(empty.edx, OUT2);
    EXPECT_EQ(call_lifted(0x45815C, {.eax = NO_NODE, .edx = IN}).edx, IN);

    write_i32(n + NODE_BOUND_RADIUS, 77);
    put_vec(n + NODE_BOUND_CENTRE, {4, 5, 6});
    // The centre goes to the address in edx and the radius to the one in ebx. On return edx holds
    // the centre's z.
    const GuestCall b = call_lifted(0x4581FC, {.eax = h, .edx = OUT, .ebx = OUT2, .ecx = 0xC0});
    EXPECT_EQ(b.eax, 0u);
    EXPECT_EQ(b.edx, 6u);
    expect_registers_kept({.ebx = OUT2, .ecx = 0xC0}, b, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(get_vec(OUT), (Vec{4, 5, 6}));
    EXPECT_EQ(read_i32(OUT2), 77);
    write_u32(OUT2, 1);
    EXPECT_EQ(call_lifted(0x4581FC, {.eax = NO_NODE, .edx = OUT, .ebx = OUT2}).edx, OUT);
    EXPECT_EQ(read_u32(OUT2), 1u);
}

// Copies node h over a node of another file and tells kept words from copied ones by pattern: the
// destination's begin with 0xD, the source's with 0x5, apart from the source fields that are left
// as they were.
TEST_F(GeometryTest, CopyFromSharesTheSourcesGeometry) {
    const uint32_t dst = model(1);
    const uint32_t d = node_of(dst);
    for (uint32_t o = NODE_FLAGS; o < 0xD4; o += 4) write_u32(d + o, 0xD0000000 + o);
    // The source: a word of its own in every copied field but its vertices.
    for (uint32_t o = NODE_POSITION; o < 0xD4; o += 4) {
        const bool world = o >= NODE_WORLD_POSITION && o < NODE_VERTEX_COUNT;
        // The vertex count and pointer keep their values from SetUp, since the end of the test
        // reads and writes a vertex through them.
        if (!world && o != NODE_VERTEX_COUNT && o != NODE_VERTICES) write_u32(n + o, 0x50000000 + o);
    }
    put_guest_string(n, "SOURCE");
    for (const uint32_t flags : {3u, 0u, 4u}) {
        const GuestCall r = call_lifted(0x458230, {.eax = dst, .edx = h, .ebx = flags, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1});
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.ebx, d);
        EXPECT_EQ(r.edx, 0x50000000u + NODE_BOUND_CENTRE + 8);
        expect_registers_kept({.ecx = 0xC0, .esi = 0x51, .edi = 0xD1}, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(guest_string(d), "SOURCE");
        for (uint32_t o = NODE_FLAGS; o < 0xD4; o += 4) {
            // The words before the position, the world transform and the word at 0xAC stay in each
            // round. The local transform stays only with flags 3; with 0 and 4 it comes from the
            // source.
            const bool kept = o < NODE_POSITION || (o >= NODE_WORLD_POSITION && o < NODE_VERTEX_COUNT) || o == 0xAC ||
                              (flags == 3 && o < NODE_WORLD_POSITION);
            EXPECT_EQ(read_u32(d + o), kept ? 0xD0000000 + o : read_u32(n + o)) << flags << " " << std::hex << o;
        }
        for (uint32_t o = NODE_FLAGS; o < 0xD4; o += 4) write_u32(d + o, 0xD0000000 + o);
    }
    // Shared vertices: a write through one node shows through the other.
    call_lifted(0x458230, {.eax = dst, .edx = h, .ebx = 0});
    put_vec(IN, {8, 8, 8});
    call_lifted(0x4580D8, {.eax = dst, .edx = 1, .ebx = IN});
    call_lifted(0x458110, {.eax = h, .edx = 1, .ebx = OUT});
    EXPECT_EQ(get_vec(OUT), (Vec{8, 8, 8}));
}

TEST_F(GeometryTest, CopyFromStopsAtTheNameField) {
    const uint32_t dst = model(1);
    const uint32_t d = node_of(dst);
    for (uint32_t i = 0; i < NODE_NAME_SIZE; ++i) write_u8(n + i, 'A' + i);  // no terminator
    write_u32(d + NODE_FLAGS, 0x1234);
    write_u32(d + NODE_PARENT, 0x5678);
    // Differs from the destination's 0x1234, so a copy that ran on into the flags would be seen.
    write_u32(n + NODE_FLAGS, 0x4242);
    call_lifted(0x458230, {.eax = dst, .edx = h, .ebx = 3});
    for (uint32_t i = 0; i < NODE_NAME_SIZE; ++i) EXPECT_EQ(read_u8(d + i), 'A' + i);
    EXPECT_EQ(read_u32(d + NODE_FLAGS), 0x1234u);
    EXPECT_EQ(read_u32(d + NODE_PARENT), 0x5678u);
    // An unusable source: -1, nothing changed; ebx = the destination, edx = 0.
    put_guest_string(d, "KEEP");
    const GuestCall r = call_lifted(0x458230, {.eax = dst, .edx = NO_NODE, .ebx = 0});
    EXPECT_EQ(r.eax, FAILED);
    EXPECT_EQ(r.ebx, d);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(guest_string(d), "KEEP");
    const GuestCall no_dst = call_lifted(0x458230, {.eax = NO_NODE, .edx = h, .ebx = 0});
    EXPECT_EQ(no_dst.eax, FAILED);
    EXPECT_EQ(no_dst.ebx, 0u);
    EXPECT_EQ(no_dst.edx, h);
}

TEST_F(NodeTest, LookupsByIndex) {
    model(1);
    model(1);
    // The first two models take slots 1 and 2. A handle is the slot in the upper 16 bits and the
    // node index in the lower, so node 5 here is 0x30005.
    const uint32_t h = model(6);  // slot 3
    // A marker: 0x457844 hands back this value when the handle names no node.
    default_node.set(0xDEF0);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(call_lifted(0x457854, {.eax = h + i}).eax, 6u);
    EXPECT_EQ(call_lifted(0x457854, {.eax = h + 7}).eax, FAILED);
    EXPECT_EQ(call_lifted(0x457854, {.eax = NO_NODE}).eax, FAILED);
    const GuestCall c{.eax = h + 6, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    expect_registers_kept(c, call_lifted(0x457854, c), CHANGES_EAX);
    EXPECT_EQ(call_lifted(0x457844, {.eax = h + 2}).eax, node_of(h + 2));
    EXPECT_EQ(call_lifted(0x457844, {.eax = NO_NODE}).eax, 0xDEF0u);
    // Clears the node index: 0x30005 becomes 0x30000. NO_NODE gives 0, the handle of file 0.
    EXPECT_EQ(call_lifted(0x457884, {.eax = h + 5}).eax, 3u << 16);
    EXPECT_EQ(call_lifted(0x457884, {.eax = 0}).eax, 0u);
    EXPECT_EQ(call_lifted(0x457884, {.eax = NO_NODE}).eax, 0u);
}

// The listing prints one line for each file in the chain, file 0 first. After the format come the
// handle, the size, a 1, the previous file and the next file; a missing neighbour is 0.
TEST_F(NodeTest, LoadedFileListing) {
    printed.clear();
    const StandIn s(crt_printf, record_printf);
    const GuestCall c{.edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
    GuestCall r = call_lifted(0x458384, c);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.eax, 42u);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], (std::vector<uint32_t>{LOADED_FILE_FORMAT, 0, 252, 1, 0, 0}));
    const uint32_t h = model(1);
    printed.clear();
    call_lifted(0x458384, {});
    ASSERT_EQ(printed.size(), 2u);
    const uint32_t f = slot_file(node_handle_slot(h));
    EXPECT_EQ(printed[0][5], f);
    EXPECT_EQ(printed[1], (std::vector<uint32_t>{LOADED_FILE_FORMAT, h, read_u32(f + FILE_SIZE), 1, file0(), 0}));
    // Before the scene library starts there is no file 0.
    printed.clear();
    scene_arena_base.set(0);
    r = call_lifted(0x458384, {});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_TRUE(printed.empty());
}

}  // namespace
