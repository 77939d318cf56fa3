/*
 * Sets up a guest memory image with a running scene, and builds the files that the tests link into
 * it. SetUp commits memory, writes the strings and switch tables the guest code reads, and starts
 * the scene last. ModelImage writes an unlinked model at a given address: header and nodes first,
 * then blocks appended as a test asks for them, with pointers in stored form. SceneTest::link then
 * takes a handle, moves the arena past the image and runs the guest linker. An image must
 * therefore be complete before it is linked, and must start at the arena's current end.
 */
#include "game/engine3d/scene_arena/tests/scene_fixture.h"

#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_vm.h"

// Statuses passed to the faked ExitProcess, in call order. SetUp empties the list for each test.
std::vector<uint32_t> exit_statuses;

namespace {
inline constexpr uint32_t MEM_RESERVE_COMMIT = 0x3000;
inline constexpr uint32_t PAGE_READWRITE_ = 4;

// Returns to the guest after noting the status, so a test can look at what happened. The one
// argument is popped here because the callee cleans the stack in this call.
void fake_ExitProcess() {
    exit_statuses.push_back(bridge_arg(0));
    bridge_pop(1);
}

// The offset that a stored node-relative value names.
uint32_t offset_of(const ModelImage& m, uint32_t stored) { return stored - 1 + m.nodes[0]; }
}  // namespace

// Lays out the header, the node table, the material count and the material records in one piece,
// then the nodes. The first take must cover all of this, since nodes and blocks are placed
// wherever size then stands.
ModelImage::ModelImage(uint32_t at_, uint32_t node_count, const std::vector<TestMaterial>& materials) : at(at_) {
    take(FILE_TABLE + 4 * node_count + 4 + MATERIAL_RECORD_SIZE * static_cast<uint32_t>(materials.size()));
    put(FILE_TYPE, FILE_MODEL);
    put(FILE_BODY, node_count);
    put(FILE_TABLE + 4 * node_count, static_cast<uint32_t>(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i) {
        const uint32_t record = at + FILE_TABLE + 4 * node_count + 4 + MATERIAL_RECORD_SIZE * static_cast<uint32_t>(i);
        put_guest_string(record, materials[i].name);
        put_guest_string(record + RECORD_FILE_NAME, materials[i].file);
        // The face value is followed by two words of fill, which are the same patterns that
        // add_face_block puts into a block.
        write_u32(record + 32, materials[i].face_value);
        write_u32(record + 36, 0x36363636);
        write_u32(record + 40, 0x40404040);
    }
    for (uint32_t i = 0; i < node_count; ++i) {
        nodes.push_back(take(ROOT_NODE_SIZE));
        // Table entries count from FILE_BODY without a plus one, unlike the pointers between nodes
        // and blocks.
        put(FILE_TABLE + 4 * i, nodes[i] - FILE_BODY);
        put_guest_string(at + nodes[i], "N" + std::to_string(i));
    }
}

// Reserves the next n bytes of the image and returns their offset, which stays valid as the image
// grows. The bytes are zeroed so that pointers nobody sets are null. The arena pointer is not
// moved, so a second image must not be started before this one is linked.
uint32_t ModelImage::take(uint32_t n) {
    const uint32_t offset = size;
    for (uint32_t i = 0; i < n; ++i) write_u8(at + offset + i, 0);
    size += n;
    return offset;
}

// Appends the child behind its parent's existing children, so siblings keep the order of the
// calls. A child may be attached only once: a second call would end at the child's own sibling
// link and make it point to itself.
void ModelImage::attach(uint32_t parent, uint32_t child) const {
    put(nodes[child] + NODE_PARENT, stored(nodes[parent]));
    // The offset of the word to be filled, first the parent's child link and then the sibling link
    // of each child in turn, until one holds 0.
    uint32_t link = nodes[parent] + NODE_FIRST_CHILD;
    while (read_u32(at + link) != 0) link = offset_of(*this, read_u32(at + link)) + NODE_NEXT_SIBLING;
    put(link, stored(nodes[child]));
}

// Writes a block with its faces and appends it to the node's first list. A negative count is
// stored as given but gets no faces, so tests can hand the linker a count below zero.
uint32_t ModelImage::add_face_block(uint32_t node, int32_t type, int32_t count, uint32_t stride, const char* material) {
    const uint32_t block = take(52);
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    const uint32_t faces = take(n * stride);
    put(block + BLOCK_TYPE, static_cast<uint32_t>(type));
    put(block + BLOCK_MATERIAL, 0x4D4D4D4D);
    put_guest_string(at + block + BLOCK_MATERIAL_NAME, material);
    put(block + BLOCK_FACE_COUNT, static_cast<uint32_t>(count));
    put(block + BLOCK_FACES, stored(faces));  // also in an empty block
    put(block + BLOCK_FRAME_FACES, 0x36363636);
    put(block + 40, 0x40404040);
    put(block + BLOCK_STRIDE, stride);
    // Zero means that no edge block was chosen; the field then names the block itself, so it
    // always holds a pointer that can be checked.
    put(block + BLOCK_EDGE_BLOCK, stored(edge_block_for_faces ? edge_block_for_faces : block));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t face = faces + i * stride;
        put(face + FACE_FLAGS, 0x08);
        put(face + FACE_NEXT, i + 1 < n ? stored(face + stride) : 0);
        // Each corner names a different word of its own face, so after linking the expected value
        // follows from the face's address.
        for (uint32_t w = 0; w < FACE_CORNER_WORDS; ++w) put(face + FACE_CORNERS + 4 * w, stored(face + 4 * w));
        put(face + FACE_PLANE_DISTANCE, 0x12345678);
        if (stride == FACE_SIZE_TEXTURED) {
            for (uint32_t w = 0; w < 3; ++w) put(face + FACE_UVS + 4 * w, stored(face + 0x20 + 4 * w));
            put(face + 64, 0x44332211);
        }
    }
    // Goes to the end of the list, so blocks are linked in the order they were added.
    uint32_t link = nodes[node] + NODE_FACE_BLOCKS;
    while (read_u32(at + link) != 0) link = offset_of(*this, read_u32(at + link)) + BLOCK_NEXT;
    put(link, stored(block));
    return block;
}

uint32_t ModelImage::add_edge_block(uint32_t node, int32_t type, int32_t count, uint32_t stride) {
    const uint32_t block = take(24);
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    const uint32_t edges = take(n * stride);
    put(block + BLOCK_TYPE, static_cast<uint32_t>(type));
    put(block + EDGE_BLOCK_COUNT, static_cast<uint32_t>(count));
    put(block + EDGE_BLOCK_EDGES, stored(edges));
    // Not zero, so that the clearing done by the linker can be seen.
    put(block + EDGE_BLOCK_CLEARED, 0xC1C1C1C1);
    put(block + EDGE_BLOCK_FRAME_EDGES, 0x20202020);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t edge = edges + i * stride;
        put(edge + EDGE_NEXT, i + 1 < n ? stored(edge + stride) : 0);
        put(edge + 4, 0x04040404);
        put(edge + EDGE_VERTEX_0, stored(edge + 4));
        put(edge + EDGE_VERTEX_1, stored(edge + 8));
    }
    uint32_t link = nodes[node] + NODE_EDGE_BLOCKS;
    while (read_u32(at + link) != 0) link = offset_of(*this, read_u32(at + link)) + BLOCK_NEXT;
    put(link, stored(block));
    return block;
}

void SceneTest::fill_switch(uint32_t table, uint32_t handler) {
    for (uint32_t i = 0; i <= FACE_TYPE_LAST_INDEX; ++i) write_u32(table + 4 * i, handler);
}

// Types start at -15, so the table index is type + 15: -15 is word 0, -2 is word 13 and 30 is word
// 45. The type is not checked, and one outside the table would write beside it.
void SceneTest::set_switch(uint32_t table, int32_t type, uint32_t handler) {
    write_u32(table + 4 * static_cast<uint32_t>(type + 15), handler);
}

// The memory must be committed before the strings and tables are written, and the capacities must
// be set before start_scene, which runs guest code.
void SceneTest::SetUp() {
    GuestTest::SetUp();
    commit(0x400000, 0x280000);  // image, data and bss
    scratch();
    commit(SCENE_BLOCK, SCENE_SIZE);
    // The heap (the span buffers) takes its segments from the window that
    // starts at the scene block: its first region is held for the block.
    static const uint32_t held = vm_alloc(0, SCENE_SIZE, MEM_RESERVE_COMMIT, PAGE_READWRITE_);
    // The block is reserved once per process. At any other address the heap could take the scene's
    // memory, so SetUp stops here.
    ASSERT_EQ(held, SCENE_BLOCK);
    exit_statuses.clear();
    fake_import("ExitProcess", fake_ExitProcess);
    fake_import("VirtualAlloc", imp_VirtualAlloc);  // the heap of the span buffers
    put_guest_string(FRAME_OVERFLOW_TEXT, "frame scratch full\n");
    put_guest_string(ROOT_NAME_FORMAT, ROOT_NAME);
    put_guest_string(RELEASED_MATERIAL_FORMAT, RELEASED);
    put_guest_string(MODEL_MATERIAL_SUFFIX, MODEL_SUFFIX);
    put_guest_string(LOAD_MATERIAL_SUFFIX, REQUEST_SUFFIX);
    put_guest_string(ENGINE_DATA_PATH, DATA_PATH);
    // The flat types take 56-byte faces and plain material values.
    fill_switch(FIRST_LIST_TABLE, TEXTURED_FACES);
    fill_switch(SECOND_LIST_TABLE, EDGES_88);
    fill_switch(MATERIAL_TYPE_TABLE, REFERENCE_MATERIAL);
    // Set after the fill, which would overwrite these types. All three tables change together, so
    // a flat type has the matching faces, edges and material form.
    for (const int32_t type : {-2, 1, 4, 17}) {
        set_switch(FIRST_LIST_TABLE, type, FLAT_FACES);
        set_switch(SECOND_LIST_TABLE, type, EDGES_60);
        set_switch(MATERIAL_TYPE_TABLE, type, VALUE_MATERIAL);
    }
    const uint32_t move_handlers[6] = {0x456573, 0x4566F3, 0x456786, 0x456718, 0x4566E0, 0x456750};
    for (uint32_t i = 0; i < 6; ++i) write_u32(FILE_TYPE_TABLE + 4 * i, move_handlers[i]);
    file_slot_capacity.set(1024);
    material_capacity.set(256);
    // Starts each test with an empty material table; tests that need entries write them and set
    // the count themselves.
    material_entry_count.set(0);
    start_scene();
}

// The other registers get values that are easy to tell apart, so a test can check which ones the
// call kept.
GuestCall SceneTest::start_scene(uint32_t size) {
    return call_lifted(0x4568A4, {.eax = SCENE_BLOCK, .edx = size, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9});
}

uint32_t SceneTest::node_of(uint32_t handle) { return call_lifted(0x455358, {.eax = handle}).eax; }
int32_t SceneTest::type_of(uint32_t handle) { return static_cast<int32_t>(call_lifted(0x45687C, {.eax = handle}).eax); }

// Follows the order the guest code expects: take a handle, move the arena past the file, then
// link. Returns the file's handle, which is also the handle of its node 0.
uint32_t SceneTest::link(uint32_t image, uint32_t size) {
    EXPECT_EQ(image, arena_next.get());
    const uint32_t handle = call_lifted(0x455304, {}).eax;
    arena_next.set(image + size);
    EXPECT_EQ(call_lifted(0x456368, {.eax = image, .edx = handle, .ebx = size}).eax, 0u);
    return handle;
}

// Fills the palettes with one colour in the upper half of each word and a pattern in the lower
// half. The page behind them is only reserved and its content is left as it was.
uint32_t SceneTest::add_material_file(uint16_t colour) {
    const uint32_t at = arena_next.get();
    const uint32_t size = MATERIAL_PAGE + 0x10000;
    write_u32(at + FILE_TYPE, FILE_MATERIALS);
    for (uint32_t w = 0; w < MATERIAL_PALETTE_SIZE / 4; ++w) write_u32(at + FILE_BODY + 4 * w, uint32_t{colour} << 16 | 0x1234);
    return link(at, size);
}

// Writes three fields and leaves the rest of the entry, such as its file handle and palette flags.
// It does not raise the entry count, so an entry can also be placed above it.
void SceneTest::put_entry(uint32_t i, uint32_t uses, const std::string& name, uint32_t value) {
    write_u32(entry(i) + MAT_USE_COUNT, uses);
    put_guest_string(entry(i) + MAT_NAME, name);
    write_u32(entry(i) + MAT_VALUE, value);
}
