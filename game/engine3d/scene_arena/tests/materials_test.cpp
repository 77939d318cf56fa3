// The material table's searches, the palette conversion, face-material
// resolution and node item iteration.
#include "game/engine3d/scene_arena/tests/scene_fixture.h"
#include "tests/stand_ins.h"

namespace {
// Counts the string comparisons since a test last set it to 0, so a test can show that a search
// ended before looking at a name.
uint32_t compares;
// Hands back no comparison result of its own, so it serves only where no call is expected.
void counting_strcmp() {
    ++compares;
    stand_in_return();
}

std::vector<uint32_t> visited;  // the lists resolve_face_materials is given
// Notes the list passed in edx and returns without resolving anything, so the order of the tree
// walk can be seen apart from the work done on each list.
void record_list() {
    visited.push_back(guest().edx);
    stand_in_return();
}

// Filled by item_routine in call order. A test clears it before each walk, since it outlives the
// test.
std::vector<std::pair<uint32_t, uint32_t>> items;  // (eax, ecx) of each call
uint32_t item_node;
// Runs as guest code called by the walk under test, so it reads its arguments from the guest
// registers. With item_node set, it empties that node in the middle of the walk, which shows
// whether the walk reads the count again after a call.
void item_routine() {
    items.push_back({guest().eax, guest().ecx});
    if (item_node) write_u32(item_node + NODE_UV_COUNT, 0);
    // Drops the return address the caller pushed, as a guest ret would.
    guest().esp += 4;
}
LIFTED_FUNCTION(0xE0000100, item_routine);
}  // namespace

// Fills the table with entries that differ in one respect each: entry 0 is free but has a value,
// entry 1 is in use without one, entry 2 has a real file behind it, entry 3 repeats the name, and
// entry 4 differs only in case. Each search condition therefore picks a different entry.
class MaterialTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The handle's upper 16 bits are the file's slot, which is why the tests pass file >> 16
        // to slot_file.
        file = add_material_file(0xF800);
        put_entry(0, 0, "FREE", 0x1111);
        put_entry(1, 1, "ROCK", 0);
        put_entry(2, 1, "ROCK", slot_file(file >> 16) + MATERIAL_PAGE);
        write_u32(entry(2) + MAT_FILE_HANDLE, file);
        put_entry(3, 2, "ROCK", 0x3333);
        put_entry(4, 1, "rock", 0x4444);
        // Entry 1 has a face value although its MAT_VALUE is 0, so a block that takes one can be
        // told from a block that takes the other.
        write_u32(entry(1) + MAT_FACE_VALUE, 0xF00D);
        material_entry_count.set(5);
        // Left in place for tests that pass NAME directly; find overwrites it.
        put_guest_string(NAME, "ROCK");
    }
    uint32_t find(uint32_t va, const char* name) {
        put_guest_string(NAME, name);
        return call_lifted(va, {.eax = NAME}).eax;
    }
    static constexpr uint32_t NAME = TEST_SCRATCH;
    uint32_t file = 0;
};

// The value search stops at the first equal name, so for ROCK it gives entry 1's 0 and does not go
// on to entry 2. The other two skip entry 1 for its zero value and entry 0 for its zero use count.
// One returns the address of the value field, the other the value less MATERIAL_PALETTE_SIZE.
TEST_F(MaterialTest, SearchesTakeTheLowestEntryThatPassesTheirTest) {
    const uint32_t page = slot_file(file >> 16) + MATERIAL_PAGE;
    EXPECT_EQ(find(0x466040, "FREE"), 0x1111u);  // value: any entry of the name
    EXPECT_EQ(find(0x46609C, "FREE"), 0u);       // slot and palette: in use with a value
    EXPECT_EQ(find(0x466104, "FREE"), 0u);
    EXPECT_EQ(find(0x466040, "ROCK"), 0u);       // entry 1 has no file
    EXPECT_EQ(find(0x46609C, "ROCK"), entry(2) + MAT_VALUE);
    EXPECT_EQ(find(0x466104, "ROCK"), page - MATERIAL_PALETTE_SIZE);
    EXPECT_EQ(find(0x466040, "rock"), 0x4444u);  // case matters
    EXPECT_EQ(find(0x466040, "Rock"), 0u);
    EXPECT_EQ(call_lifted(0x466494, {}).eax, 5u);
    // Index 5 is one past the last counted entry, so the name lookup does not check against the
    // count.
    EXPECT_EQ(call_lifted(0x46649C, {.eax = 5}).eax, entry(5) + MAT_NAME);
    EXPECT_EQ(guest_string(entry(5) + MAT_NAME), "");
    // With a count of 0, a search must return 0 before it compares a name.
    material_entry_count.set(0);
    compares = 0;
    const StandIn s(crt_strcmp, counting_strcmp);
    for (const uint32_t va : {0x466040u, 0x46609Cu, 0x466104u}) EXPECT_EQ(find(va, "ROCK"), 0u);
    EXPECT_EQ(compares, 0u);
}

// The GPU path's palette update calls find_material_value as guest code.
TEST_F(MaterialTest, TheGpuPathsCallKeepsItsRegisters) {
    // Each register gets its own value, so a lost or swapped one shows up.
    const GuestCall c{.eax = NAME, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x5, .edi = 0x6, .ebp = 0x7};
    const GuestCall r = call_lifted(0x466040, c, 0x42E8DD);
    // The lowest ROCK is entry 1 with value 0, so eax must change from NAME to 0.
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(MaterialTest, PalettesBecome555OnceEach) {
    const uint32_t palette = slot_file(file >> 16) + FILE_BODY;
    // Green loses its lowest bit, red moves down one place and blue stays. For 0x7BEF, red 15,
    // green 31, blue 15 become 15, 15, 15, which is 0x3DEF. Bit 15 keeps its old state, so 0xF800
    // gives 0xFC00 and not 0x7C00.
    const uint16_t before[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x7BEF};
    const uint16_t after[] = {0xFC00, 0x03E0, 0x001F, 0xFFFF, 0x3DEF};
    // The colour sits in the upper half of each word. The lower half is filled to show that the
    // conversion clears it.
    for (uint32_t i = 0; i < 5; ++i) write_u32(palette + 4 * i, uint32_t{before[i]} << 16 | 0xABCD);
    // An entry above the count but in use is converted too; a free one never.
    const uint32_t other = add_material_file(0x07E0);
    // Entries 200 and 0 share one file. If the free entry were converted as well, 0x07E0 would go
    // to 0x03E0 and then to 0x01E0, so the 0x03E0 expected below proves a single pass.
    put_entry(200, 1, "HIGH", slot_file(other >> 16) + MATERIAL_PAGE);
    put_entry(0, 0, "FREE", slot_file(other >> 16) + MATERIAL_PAGE);
    // Bit 7 is set beforehand to show that marking the palettes as converted sets bit 0 and leaves
    // the other bits: 0x80 becomes 0x81.
    write_u8(entry(2) + MAT_PALETTE_FLAGS, 0x80);
    write_u32(entry(3) + MAT_VALUE, 0);  // no palettes behind these two
    write_u32(entry(4) + MAT_VALUE, 0);
    call_lifted(0x466500, {});
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u32(palette + 4 * i), uint32_t{after[i]} << 16) << i;
    // The last word still holds the file's fill colour 0xF800, so this shows that the conversion
    // reaches the end of the palettes.
    EXPECT_EQ(read_u32(palette + MATERIAL_PALETTE_SIZE - 4), 0xFC000000u);
    EXPECT_EQ(read_u8(entry(2) + MAT_PALETTE_FLAGS), 0x81u);
    EXPECT_EQ(read_u32(slot_file(other >> 16) + FILE_BODY), 0x03E00000u);
    call_lifted(0x466500, {});  // twice: nothing more changes
    EXPECT_EQ(read_u32(palette), 0xFC000000u);
    EXPECT_EQ(read_u32(slot_file(other >> 16) + FILE_BODY), 0x03E00000u);
}

// Type 0 stores the address of the entry's value field and type 1 copies the entry's face value.
// Both take the lowest entry in use with the name, here entry 1. A block with no handler or no
// match keeps its 0x4D4D4D4D fill.
TEST_F(MaterialTest, FaceBlocksTakeTheirMaterialsByType) {
    set_switch(MATERIAL_TYPE_TABLE, 3, NO_MATERIAL);
    ModelImage m(arena_next.get(), 1);
    const uint32_t reference = m.add_face_block(0, 0, 0, FACE_SIZE_TEXTURED, "ROCK");
    const uint32_t value = m.add_face_block(0, 1, 0, FACE_SIZE_FLAT, "ROCK");
    // 31 and -16 lie just outside the table's types, which run from -15 to 30.
    const uint32_t above = m.add_face_block(0, 31, 0, FACE_SIZE_TEXTURED, "ROCK");
    const uint32_t below = m.add_face_block(0, -16, 0, FACE_SIZE_TEXTURED, "ROCK");
    const uint32_t skipped = m.add_face_block(0, 3, 0, FACE_SIZE_TEXTURED, "ROCK");
    const uint32_t only_free = m.add_face_block(0, 0, 0, FACE_SIZE_TEXTURED, "FREE");
    // Comes after four blocks that stay unresolved, so it is reached only if the walk goes on past
    // them.
    const uint32_t last = m.add_face_block(0, 0, 0, FACE_SIZE_TEXTURED, "rock");
    link(m.at, m.size);  // registers nothing and resolves the tree
    EXPECT_EQ(read_u32(m.address(reference) + BLOCK_MATERIAL), entry(1) + MAT_VALUE);  // a value of 0 too
    EXPECT_EQ(read_u32(m.address(value) + BLOCK_MATERIAL), 0xF00Du);
    for (const uint32_t kept : {above, below, skipped, only_free})
        EXPECT_EQ(read_u32(m.address(kept) + BLOCK_MATERIAL), 0x4D4D4D4Du) << kept;
    EXPECT_EQ(read_u32(m.address(last) + BLOCK_MATERIAL), entry(4) + MAT_VALUE);
    // The second list is never touched: its blocks carry no names.
    EXPECT_EQ(call_lifted(0x4554E0, {.eax = material_table(), .edx = 0, .ebx = 7}).ebx, 7u);
}

TEST_F(MaterialTest, TheTreeIsResolvedInPreOrderAndLeavesThroughTheWalksExit) {
    // A root with two children, the first with a child of its own.
    ModelImage m(arena_next.get(), 4);
    m.attach(0, 1);
    m.attach(0, 2);
    m.attach(1, 3);
    // One block per node gives each node its own list address, by which the visits are told apart.
    for (uint32_t i = 0; i < 4; ++i) m.add_face_block(i, 0, 0, FACE_SIZE_TEXTURED, "ROCK");
    link(m.at, m.size);
    visited.clear();
    // Installed after link, which resolves the tree itself and would otherwise add its own visits.
    const StandIn s(resolve_face_materials, record_list);
    const GuestCall c{.eax = material_table(), .edx = m.node_address(0), .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    const GuestCall r = call_lifted(0x455ED8, c);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.esp, r.call_esp);
    // Node 3 is the child of node 1, so it comes before node 1's sibling, node 2.
    const uint32_t order[] = {0, 1, 3, 2};
    ASSERT_EQ(visited.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(visited[i], read_u32(m.node_address(order[i]) + NODE_FACE_BLOCKS)) << i;
}

TEST_F(SceneTest, NodeItemsAreVisitedInOrder) {
    ModelImage m(arena_next.get(), 2);
    const uint32_t uvs = m.take(3 * UV_PAIR_SIZE);
    m.put(m.nodes[0] + NODE_UV_COUNT, 3);
    m.put(m.nodes[0] + NODE_UVS, m.stored(uvs));
    // Read as signed this is -1, so the node counts as having no items.
    m.put(m.nodes[1] + NODE_UV_COUNT, 0xFFFFFFFF);
    const uint32_t handle = link(m.at, m.size);
    items.clear();
    item_node = 0;
    const GuestCall c{.eax = handle, .edx = 0xE0000100, .ebx = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5};
    const GuestCall r = call_lifted(0x4664C4, c);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // eax steps by 8 bytes from the first pair, while ecx numbers the items from 1.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {
        {m.address(uvs), 1}, {m.address(uvs) + 8, 2}, {m.address(uvs) + 16, 3}};
    EXPECT_EQ(items, want);
    // A routine that empties the node is called once.
    items.clear();
    item_node = m.node_address(0);
    call_lifted(0x4664C4, {.eax = handle, .edx = 0xE0000100});
    EXPECT_EQ(items.size(), 1u);
    // No items, and a handle that names no node: nothing is called.
    items.clear();
    // Handle plus 1 is node 1 with its negative count, and plus 2 is past the last of the two
    // nodes. 0x70000 names slot 7, which has no file.
    call_lifted(0x4664C4, {.eax = handle + 1, .edx = 0xE0000100});
    call_lifted(0x4664C4, {.eax = handle + 2, .edx = 0xE0000100});
    const GuestCall none = call_lifted(0x4664C4, {.eax = 0x70000, .edx = 0xE0000100});
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(none.eax, 0u);
    // An unresolved routine: one message per item, and the walk goes on.
    write_u32(m.node_address(0) + NODE_UV_COUNT, 2);
    capture_stderr_begin();
    call_lifted(0x4664C4, {.eax = handle, .edx = 0x00500000});
    const std::string err = capture_stderr_end();
    EXPECT_EQ(err, "ICALL: unresolved VA 0x00500000 from 0x004664C4\nICALL: unresolved VA 0x00500000 from 0x004664C4\n");
}
