/*
 * Builds small scenes in guest memory for the draw list and edge set-up tests, and reads the row
 * tables back. A test makes edges with link_edge, chains them with edge_block, hangs the block on
 * a scene_node, runs the guest code and compares starts, ends, joins or filled_rows with the rows
 * it expects. Records are passed around as 32-bit guest addresses, and 0 ends a chain.
 */
#include "game/raster/lists/tests/lists_fixture.h"

void ListsTest::SetUp() {
    RowTest::SetUp();
    frame_alloc_next.set(FRAME_ARENA);
    arena_end.set(FRAME_ARENA_END);
}

uint32_t ListsTest::vertex(int32_t row) {
    const uint32_t v = take(VERTEX_SIZE);
    write_i32(v + EDGE_VERTEX_ROW, row);
    return v;
}

uint32_t ListsTest::link_edge(uint32_t code, int32_t row_a, int32_t row_b) {
    const uint32_t e = take(EDGE_BYTES);
    write_u32(e + EDGE_SETUP_FLAGS, code);
    write_u32(e + EDGE_VERTEX_0, vertex(row_a));
    write_u32(e + EDGE_VERTEX_1, vertex(row_b));
    return e;
}

uint32_t ListsTest::edge_block(int32_t kind, const std::vector<uint32_t>& edges) {
    const uint32_t b = take(0x20);
    write_i32(b + BLOCK_TYPE, kind);
    // The bound is i + 1 < size() because size() - 1 would wrap on an empty list. Edges a, b, c
    // get a to b and b to c here, and c gets its 0 below.
    for (size_t i = 0; i + 1 < edges.size(); ++i) write_u32(edges[i] + EDGE_NEXT, edges[i + 1]);
    if (!edges.empty()) write_u32(edges.back() + EDGE_NEXT, 0);
    write_u32(b + EDGE_BLOCK_FRAME_EDGES, edges.empty() ? 0 : edges.front());
    return b;
}

uint32_t ListsTest::scene_node(uint32_t first_list, uint32_t second_list, uint32_t flags, uint32_t lights) {
    const uint32_t n = take(ROOT_NODE_SIZE);
    write_u32(n + NODE_FLAGS, flags);
    write_u32(n + NODE_FACE_BLOCKS, first_list);
    write_u32(n + NODE_EDGE_BLOCKS, second_list);
    write_u32(n + NODE_LIGHT_COUNT, lights);
    return n;
}

void ListsTest::set_up(uint32_t n, uint32_t block) {
    // Each register starts with a different value, so a swapped pair shows up as well as a lost
    // one.
    const GuestCall c{.eax = block, .edx = 3, .ebx = 1, .ecx = 2, .esi = 4, .edi = 5, .ebp = 6, .fpu = {0.3, -7.1}};
    const GuestCall r = call_lifted(EDGE_SETUP_VA[n], c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.fpu, c.fpu);
}

namespace {
std::vector<uint32_t> walk(uint32_t head, uint32_t link, uint32_t value) {
    std::vector<uint32_t> out;
    // The cap of 100 entries ends the walk when a broken chain loops, so the test fails instead of
    // hanging.
    for (uint32_t e = head; e != 0 && out.size() < 100; e = read_u32(e + link)) out.push_back(read_u32(e + value));
    return out;
}
uint32_t head_of(uint32_t table, int32_t row) { return read_u32(table + 4 * static_cast<uint32_t>(row)); }
}  // namespace

std::vector<uint32_t> ListsTest::starts(int32_t row) {
    return walk(head_of(ROW_START_HEADS, row), ROW_START_NEXT, ROW_START_EDGE);
}
std::vector<uint32_t> ListsTest::ends(int32_t row) {
    std::vector<uint32_t> out;
    // The edges link to each other directly here, while starts goes through separate nodes that
    // point at their edge.
    for (uint32_t e = head_of(ROW_END_HEADS, row); e != 0 && out.size() < 100; e = read_u32(e + EDGE_BUCKET_LINK))
        out.push_back(e);
    return out;
}
std::vector<uint32_t> ListsTest::joins(int32_t row) {
    std::vector<uint32_t> out;
    for (uint32_t e = head_of(ROW_JOIN_HEADS, row); e != 0 && out.size() < 100; e = read_u32(e + EDGE_BUCKET_LINK))
        out.push_back(e);
    return out;
}

std::vector<int32_t> ListsTest::filled_rows(uint32_t table) {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < static_cast<int32_t>(ROW_TABLE_ROWS); ++r)
        if (head_of(table, r) != 0) rows.push_back(r);
    return rows;
}
