// The row renderer's tests: a started scene (the fixed nodes made by
// create_screen_quads), a laid-out view window, the image's tolerances and
// step switches, and builders for edges, nodes and row-table entries.
#pragma once

#include <cstdint>
#include <vector>

#include "game/engine3d/scene_arena/tests/scene_fixture.h"
#include "game/raster/raster.h"
#include "tests/stand_ins.h"

inline constexpr float TOLERANCE = 0.25f;
// The step switches' entries of the two end-of-frame routines.
inline constexpr uint32_t A_MODE2 = 0x476BB8, A_COUNT2_MODE2 = 0x476BB7;
inline constexpr uint32_t B_MODE2 = 0x477175, B_COUNT2_MODE2 = 0x477174;

struct SpanRecord {
    int32_t x_end, x_start, kind;
    uint32_t edge;
    bool operator==(const SpanRecord&) const = default;
};

class RowTest : public SceneTest {
  public:
    // The records of the row just built.
    static std::vector<SpanRecord> records();

  protected:
    void SetUp() override;
    // set_view_window's stores, then layout_screen_quads.
    void lay_out(int32_t left, int32_t width, int32_t top, int32_t height);
    // A zeroed 0x70-byte edge at pixel x (or an exact 20.12 x with edge_x).
    uint32_t edge_x(uint32_t x, float value = 0, float pixel_step = 0);
    uint32_t edge(int32_t pixel, float value = 0, float pixel_step = 0) {
        return edge_x(static_cast<uint32_t>(pixel) << 12, value, pixel_step);
    }
    // A node over the chain of edges (linked through their successors), as
    // the end-of-frame routines leave it for a row pass.
    uint32_t node(int32_t kind, const std::vector<uint32_t>& edges);
    // The span list head, left, nodes..., right, tail, with the row's stack.
    void link_row(const std::vector<uint32_t>& nodes);
    std::vector<uint32_t> list_order();
    // Files an edge as the edge set-up would: its node starts at row top
    // and leaves at row bottom (none when bottom < 0).
    void file_edge(uint32_t edge, int32_t kind, int32_t top, int32_t bottom);
    void file_join(uint32_t edge, uint32_t predecessor, int32_t row);
    static void fill_step_tables(uint32_t entry_a, uint32_t entry_b);
    static void set_step(uint32_t table, int32_t kind, uint32_t entry) {
        write_u32(table + 4 * static_cast<uint32_t>(kind + 15), entry);
    }
    uint32_t take(uint32_t n);
    uint32_t left_first() const { return read_u32(span_left_node.get() + SPAN_FIRST_EDGE); }
    uint32_t head_first() const { return read_u32(span_head_node.get() + SPAN_FIRST_EDGE); }

    uint32_t next_scratch = 0;
    int32_t bg = 9;  // background_kind
};

// raster_draw_row stood in by a recorder of each row drawn: the row address,
// current_row, and the records from the terminator on.
struct DrawnRow {
    uint32_t row;
    int32_t current_row;
    std::vector<SpanRecord> records;
};
extern std::vector<DrawnRow> drawn_rows;
void record_drawn_row();
