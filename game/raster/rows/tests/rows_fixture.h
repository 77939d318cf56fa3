// Rows for draw_row_spans: a kind table naming every body (kind i for the
// i-th label of BODIES, -1 the end), span records built down from LIST,
// surfaces, a texture of 32 shade tables below 64 KB of texels, a 16-bit
// texture, a level directory, a DepthBuffer and a backdrop image, all in the
// scratch megabyte.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"
#include "game/render/render.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

inline constexpr uint32_t ROWS_VA = 0x473360;

// Every body, in kind order: kind k runs BODIES[k].
inline constexpr uint32_t BODIES[] = {
    row_labels::span_textured_blend,   row_labels::span_flat,           row_labels::span_flat_depth,
    row_labels::span_flat_index,       row_labels::span_fill,           row_labels::span_fill_copy,
    row_labels::span_flat_blend,       row_labels::span_textured,       row_labels::span_textured_levels,
    row_labels::span_textured_gouraud, row_labels::span_textured_depth, row_labels::span_textured_index,
    row_labels::span_textured_keyed,   row_labels::persp_span_shaded,   row_labels::persp_span_direct,
    row_labels::persp_span_gouraud,    row_labels::persp_span_index,    row_labels::persp_span_keyed,
    row_labels::persp_span_blend,      row_labels::span_backdrop,
};
inline constexpr int BODY_COUNT = sizeof(BODIES) / sizeof(BODIES[0]);
inline constexpr int32_t KIND_END = -1;
int32_t kind_of(uint32_t body);
// float_to_int_chop's return addresses, in order, as the spy saw them.
std::vector<uint32_t>& row_chop_returns();

class RowsTest : public GuestTest {
  protected:
    static constexpr uint32_t ROW = TEST_SCRATCH;                 // 2048 pixels
    static constexpr uint32_t LIST = TEST_SCRATCH + 0x1FF0;       // records go down from here
    static constexpr uint32_t SURFACES = TEST_SCRATCH + 0x2000;   // 0x80 apart
    static constexpr uint32_t SHADES = TEST_SCRATCH + 0x10000;    // 32 KB of shade tables
    static constexpr uint32_t TEXELS = SHADES + 0x8000;           // 256 x 256 bytes
    static constexpr uint32_t TEXELS16 = TEST_SCRATCH + 0x30000;  // 256 x 256 u16
    static constexpr uint32_t LEVEL_SHADES = TEST_SCRATCH + 0x50000;
    static constexpr uint32_t LEVELS = LEVEL_SHADES + 0x8000;     // the directory
    static constexpr uint32_t DEPTH = TEST_SCRATCH + 0x60000;
    static constexpr uint32_t BACKDROP = TEST_SCRATCH + 0x70000;
    static constexpr uint16_t ROW_FILL = 0x5A5A;

    void SetUp() override;
    void TearDown() override;

    static uint32_t surface(int i) { return SURFACES + 0x80 * static_cast<uint32_t>(i); }
    // The colour of shade table k for texel value t, and texel (c, r).
    static uint16_t colour(uint32_t k, uint32_t t) { return static_cast<uint16_t>(0x8000 | k << 10 | t); }
    static uint8_t texel(uint32_t c, uint32_t r) { return static_cast<uint8_t>(c * 3 + r * 101 + 1); }
    static uint16_t texel16(uint32_t c, uint32_t r) { return static_cast<uint16_t>(r << 8 | c); }

    // Appends a record below the last; end() appends the terminator.
    void add(int32_t x_start, int32_t x_end, int32_t kind, uint32_t surf);
    void add_body(uint32_t body, int32_t x_start, int32_t x_end, uint32_t surf) { add(x_start, x_end, kind_of(body), surf); }
    void restart() { next_ = LIST; }
    void end() { add(0x11111111, 0x22222222, KIND_END, 0x33333333); }
    // A surface for the affine kinds: reference x (20.12), u, v, their
    // steps (16.16), the texture and shade level.
    void affine(int i, int32_t x_ref, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint32_t texture = TEXELS,
                uint8_t level = 7);
    // A surface for the perspective kinds.
    void persp(int i, int32_t x_ref, float inv_z, float inv_z_dx, float u_over_z, float v_over_z, float u_dx, float v_dx,
               uint32_t texture = TEXELS, uint8_t level = 7);
    void fill_row(uint16_t v);
    uint16_t pixel(int32_t x) const;
    GuestCall run();
    const GuestCall& call() const { return call_; }
    // float_to_int_chop's return addresses, in order.
    static std::vector<uint32_t>& chop_returns() { return row_chop_returns(); }

  private:
    uint32_t next_ = LIST;
    GuestCall call_;
    std::optional<StandIn> spy_;
};
