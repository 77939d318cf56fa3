// The draw lists' and edge set-ups' tests: the row renderer's fixture (a
// started scene, a laid-out view, the step switches) with a frame arena,
// builders for nodes, blocks, vertices and edges, and readers of the row
// tables.
#pragma once

#include <cstdint>
#include <vector>

#include "game/engine3d/row_renderer/tests/row_fixture.h"
#include "game/raster/raster.h"

inline constexpr uint32_t FRAME_ARENA = 0x7C0000;
inline constexpr uint32_t FRAME_ARENA_END = 0x800000;
inline constexpr uint32_t EDGE_BYTES = 0x70;  // the largest record, b3's

// The five edge set-ups by number.
inline constexpr uint32_t EDGE_SETUP_VA[6] = {0, 0x466658, 0x467944, 0x467FFC, 0x46868C, 0x472924};

class ListsTest : public RowTest {
  protected:
    void SetUp() override;
    // A vertex on the row.
    uint32_t vertex(int32_t row);
    // A zeroed edge between rows a and b with the link code.
    uint32_t link_edge(uint32_t code, int32_t row_a, int32_t row_b);
    // A second-list block of the kind over the edges (chained through +0).
    uint32_t edge_block(int32_t kind, const std::vector<uint32_t>& edges);
    // A node with the two lists' first blocks and the flags word.
    uint32_t scene_node(uint32_t first_list, uint32_t second_list, uint32_t flags = 0, uint32_t lights = 0);
    // Runs edge set-up n on the block; checks the registers and the x87 stack.
    void set_up(uint32_t n, uint32_t block);
    // The entries of a row: start nodes' edges, ends, joins.
    static std::vector<uint32_t> starts(int32_t row);
    static std::vector<uint32_t> ends(int32_t row);
    static std::vector<uint32_t> joins(int32_t row);
    // Rows of a table whose head is not 0.
    static std::vector<int32_t> filled_rows(uint32_t table);
};
