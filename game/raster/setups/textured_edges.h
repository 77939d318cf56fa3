// The textured set-ups' shared steps: the texture level tree, the edge
// blocks with a left-edge fill of texture fields in place of a colour, and
// the walk of the two affine twins (A4 and A5), which differ only in their
// constants, their shade and colour, the register of the face and their
// fistp addresses. Inline, so that each routine's fistp warnings stay its
// own unit's.
#pragma once

#include <array>
#include <cstdint>

#include "game/raster/setups/edge_blocks.h"

namespace setup_edges {

// The level of a measure from six f64 thresholds, 8 apart from `at`: the
// root, level 0 against 1, 1 against 2, 3-4 against 5-6, 3 against 4, 5
// against 6. Equal or unordered takes the lower side.
inline uint32_t texture_level(double m, uint32_t at) {
    const auto low = [&](uint32_t i) { return at_most_or_unordered(m, read_f64(at + 8 * i)); };
    if (low(0)) return low(1) ? 0 : low(2) ? 1 : 2;
    if (low(3)) return low(4) ? 3 : 4;
    return low(5) ? 5 : 6;
}

// A block with the base of its left fill's fistp addresses (0: none).
struct TexturedBlock {
    Block b;
    uint32_t site;
};
using TexturedCase = std::array<TexturedBlock, 3>;
using TexturedCases = std::array<TexturedCase, 6>;

// A left block's fill of the face's span fields into the edge in eax; true
// when a callee discarded the frame.
using Fill = bool (*)(LiftedFrame&, GuestContext&, UnitState&, const Frame&, const TexturedBlock&);

// One block: passed over whole when flat; a left block forms f32(1 / rise)
// into its slot whatever the edge's state; the edge is in eax from then on.
[[nodiscard]] inline bool run_textured_block(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k,
                                             const TexturedBlock& t, Fill fill) {
    const Block& b = t.b;
    const uint32_t rise = rise_of(g, k, b.edge);
    if (b.zero_test && rise == 0) return false;
    if (b.role == Role::left) {
        write_u32(g.esp + k.recip_dy_slot, rise);
        fpu_load(x87::int_at(g.esp + k.recip_dy_slot));
        fpu_load(1.0);
        const double one = fpu_unload();
        fpu_st(0) = one / fpu_st(0);
        write_f32(g.esp + b.recip_slot, static_cast<float>(fpu_unload()));
    }
    g.eax = read_u32(g.*k.face + FACE_EDGES[b.edge]);
    if (read_u32(g.eax + EDGE_SETUP_FLAGS) == 0 && set_up(f, g, unit, k, b)) return true;
    if (b.role == Role::left) return fill(f, g, unit, k, t);
    mark(g, k, b, g.*k.face, g.eax);
    return false;
}

[[nodiscard]] inline bool run_textured_case(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k,
                                            const TexturedCase& c, Fill fill) {
    for (const TexturedBlock& t : c)
        if (run_textured_block(f, g, unit, k, t, fill)) return true;
    return false;
}

// --- The affine twins ---------------------------------------------------------------

// Their frame, from esp after the prologue (256 bytes).
enum : uint32_t {
    AF_OPERAND_A = 0,  // the fild operand slots
    AF_OPERAND_B = 4,
    AF_RECIP = 8,      // a left block's f32(1 / rise)
    AF_POLYGON = 12,
    AF_CONTEXT = 16,
    AF_TEXTURE = 20,
    AF_X0 = 24, AF_X1 = 28, AF_X2 = 32,
    AF_Y0 = 36, AF_Y1 = 40, AF_Y2 = 44,
    AF_OC0 = 48, AF_OC1 = 52, AF_CODE01 = 56,
    AF_DX01 = 60, AF_DX12 = 64, AF_DX02 = 68, AF_DY02 = 72,
    AF_AREA_F = 76, AF_INV_AREA = 80,
    AF_GRAD_X = 84, AF_GRAD_Y = 88,  // inv_depth per pixel and per row
    AF_DX12_F = 92, AF_DX01_F = 96,
    AF_U = 100,   // u0, u1, u2, then v0, v1, v2
    AF_DU01 = 124, AF_DU12 = 128, AF_DU02 = 132,
    AF_DV01 = 136, AF_DV12 = 140, AF_DV02 = 144,
    AF_DUDX = 148, AF_DVDX = 152,
    AF_UX2 = 156, AF_VX2 = 160, AF_UY2 = 164, AF_VY2 = 168,
    AF_GRAD_U2 = 172, AF_GRAD_V2 = 176, AF_MEASURE = 180, AF_LEVEL_SCALE = 184,
    AF_SHADE = 188, AF_COLOUR = 192,
    AF_X0_FIXED = 196, AF_X1_FIXED = 200,
    AF_NARROW = 204,  // f32 of a gradient before its square
    AF_FRAME_BYTES = 256,
};
inline constexpr uint32_t AF_V = AF_U + 12;

// Where a block's fistp instructions lie from its site: the set-up's two,
// then the fill's u and v row steps, u and v starts, u and v per pixel.
inline constexpr uint32_t AF_X_STEP_AT = 0x20, AF_X_AT = 0x43;
inline constexpr uint32_t AF_FILL_AT[6] = {0x80, 0x98, 0xB6, 0xD4, 0xE0, 0xEC};
inline constexpr uint32_t AF_BLOCK_BYTES = 0x100;

consteval TexturedBlock af_block(uint32_t site, uint8_t edge, uint8_t top, Role role, uint8_t partner, bool zero,
                                 Code code) {
    return {Block{edge, top, role, partner, zero, code, false, ReturnVa(site + AF_X_STEP_AT), ReturnVa(site + AF_X_AT),
                  role == Role::left ? static_cast<uint8_t>(AF_RECIP) : static_cast<uint8_t>(0)},
            site};
}

// The six cases' blocks at `base` + 0x100 per block in case order; only
// edge 1's code in case 1 differs between the twins.
consteval TexturedCases af_cases(uint32_t base, Code case1_edge1) {
    using enum Role;
    using enum Code;
    const auto at = [base](uint32_t c, uint32_t e) { return base + (3 * c + e) * AF_BLOCK_BYTES; };
    return {{
        {af_block(at(0, 0), 0, 0, left, 1, false, oc1_oc0), af_block(at(0, 1), 1, 2, right, 0, false, case1_edge1),
         af_block(at(0, 2), 2, 2, left, 1, false, oc2_oc0)},
        {af_block(at(1, 0), 0, 0, left, 2, false, oc1_oc0), af_block(at(1, 1), 1, 1, left, 2, false, oc2_oc1),
         af_block(at(1, 2), 2, 0, right, 0, false, oc2_oc0)},
        {af_block(at(2, 0), 0, 0, left, 2, false, oc1_oc0), af_block(at(2, 1), 1, 2, lower_right, 0, true, oc2_oc1),
         af_block(at(2, 2), 2, 0, right, 0, true, oc2_oc0)},
        {af_block(at(3, 0), 0, 1, lower_right, 2, true, oc1_oc0), af_block(at(3, 1), 1, 2, right, 0, false, oc2_oc1),
         af_block(at(3, 2), 2, 2, left, 1, false, oc2_oc0)},
        {af_block(at(4, 0), 0, 1, right, 0, true, oc1_oc0), af_block(at(4, 1), 1, 1, left, 0, false, oc2_oc1),
         af_block(at(4, 2), 2, 0, lower_right, 1, false, oc2_oc0)},
        {af_block(at(5, 0), 0, 1, right, 0, true, oc1_oc0), af_block(at(5, 1), 1, 1, left, 0, true, oc2_oc1),
         af_block(at(5, 2), 2, 2, left, 0, true, oc2_oc0)},
    }};
}

struct AffineTwin {
    uint32_t va;
    Frame frame;
    uint32_t thresholds;
    ReturnVa rescale[6];   // the fistp of each coordinate at levels 1 to 6
    bool node_colour;      // A5: the node's colour bits on the left edges, its shade from their low 5 bits
    TexturedCases cases;
};

constexpr Frame affine_frame(uint32_t GuestContext::*face, uint32_t GuestContext::*oc2, GuestGlobal<float> k,
                             GuestGlobal<double> c) {
    return Frame{
        .face = face,
        .oc2 = oc2,
        .grad_x = AF_GRAD_X,
        .grad_y = AF_GRAD_Y,
        .dx = {AF_DX01, AF_DX12, AF_DX02},
        .dy02 = AF_DY02,
        .x = {AF_X0, AF_X1, AF_X2},
        .x0_fixed = AF_X0_FIXED,
        .x1_fixed = AF_X1_FIXED,
        .oc0 = AF_OC0,
        .oc1 = AF_OC1,
        .code01 = AF_CODE01,
        .colour = AF_COLOUR,
        .shade = AF_SHADE,
        .dx_slot = AF_OPERAND_A,
        .dy_slot = AF_OPERAND_B,
        .start_slot = AF_OPERAND_B,
        .recip_dy_slot = AF_OPERAND_A,
        .slope_scale = k,
        .start_row_offset = c,
    };
}

inline constexpr uint32_t AF_DU[3] = {AF_DU01, AF_DU12, AF_DU02};
inline constexpr uint32_t AF_DV[3] = {AF_DV01, AF_DV12, AF_DV02};

// The fill: row steps chop(d * r), starts chop(top - C step) from the steps
// as stored, per-pixel steps chop(gradient), then the face's fields, the
// left mark and the partner. Values wait in the frame across the calls.
template <const AffineTwin& T>
bool affine_fill(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k, const TexturedBlock& t) {
    const Block& b = t.b;
    const auto site = [&](int i) { return ReturnVa::at(t.site + AF_FILL_AT[i]); };
    const double r = read_f32(g.esp + AF_RECIP);
    if (x87::store_chopped(f, site(0), unit, static_cast<double>(read_f32(g.esp + AF_DU[b.edge])) * r,
                           g.eax + EDGE_EXTRA_A_STEP))
        return true;
    if (x87::store_chopped(f, site(1), unit, static_cast<double>(read_f32(g.esp + AF_DV[b.edge])) * r,
                           g.eax + EDGE_EXTRA_B_STEP))
        return true;
    const double u_top = x87::int_at(g.esp + AF_U + 4 * b.top), v_top = x87::int_at(g.esp + AF_V + 4 * b.top);
    if (x87::store_chopped(f, site(2), unit, u_top - k.start_row_offset.get() * x87::int_at(g.eax + EDGE_EXTRA_A_STEP),
                           g.eax + EDGE_EXTRA_A))
        return true;
    if (x87::store_chopped(f, site(3), unit, v_top - k.start_row_offset.get() * x87::int_at(g.eax + EDGE_EXTRA_B_STEP),
                           g.eax + EDGE_EXTRA_B))
        return true;
    if (x87::store_chopped(f, site(4), unit, read_f32(g.esp + AF_DUDX), g.eax + EDGE_EXTRA_A_PIXEL_STEP)) return true;
    if (x87::store_chopped(f, site(5), unit, read_f32(g.esp + AF_DVDX), g.eax + EDGE_EXTRA_B_PIXEL_STEP)) return true;
    const uint32_t edge = g.eax;
    write_u32(edge + EDGE_MATERIAL, read_u32(g.esp + AF_TEXTURE));
    write_u8(edge + EDGE_SHADE, read_u8(g.esp + AF_SHADE));
    if (T.node_colour) write_u16(edge + EDGE_COLOUR, read_u16(g.esp + AF_COLOUR));
    write_u8(edge + EDGE_TEXTURE_LEVEL, static_cast<uint8_t>(g.ebx));
    write_u32(edge + EDGE_PIXEL_STEP, read_u32(g.esp + AF_GRAD_X));
    write_u8(edge + EDGE_SETUP_FLAGS, read_u8(edge + EDGE_SETUP_FLAGS) | EDGE_MARK_LEFT);
    write_u32(edge + EDGE_SUCCESSOR, read_u32(g.*k.face + FACE_EDGES[b.partner]));
    return false;
}

inline uint32_t af_at(const GuestContext& g, uint32_t place) { return read_u32(g.esp + place); }
inline void af_put(const GuestContext& g, uint32_t place, uint32_t v) { write_u32(g.esp + place, v); }
inline double af_f32(const GuestContext& g, uint32_t place) { return read_f32(g.esp + place); }
inline void af_put_f32(const GuestContext& g, uint32_t place, double v) { write_f32(g.esp + place, static_cast<float>(v)); }

// The squared length of a texture gradient's y part: (dAB dxBC - dBC dxAB)
// times the inverse area, times its own f32.
inline void af_y_square(const GuestContext& g, uint32_t d01, uint32_t d12, uint32_t out) {
    const double e = (af_f32(g, d01) * af_f32(g, AF_DX12_F) - af_f32(g, d12) * af_f32(g, AF_DX01_F)) * af_f32(g, AF_INV_AREA);
    af_put_f32(g, AF_NARROW, e);
    af_put_f32(g, out, e * af_f32(g, AF_NARROW));
}

// The level kind's level (into ebx) and, at levels 1 to 6, the coordinates
// chopped and the eight differences and gradients scaled.
template <const AffineTwin& T>
bool affine_level(LiftedFrame& f, GuestContext& g, UnitState& unit) {
    g.ebx = 0;
    if (read_i32(af_at(g, AF_POLYGON) + BLOCK_TYPE) != LEVELLED_KIND_AFFINE) return false;
    af_put_f32(g, AF_UX2, af_f32(g, AF_DUDX) * af_f32(g, AF_DUDX));
    af_put_f32(g, AF_VX2, af_f32(g, AF_DVDX) * af_f32(g, AF_DVDX));
    af_y_square(g, AF_DU01, AF_DU12, AF_UY2);
    af_y_square(g, AF_DV01, AF_DV12, AF_VY2);
    af_put_f32(g, AF_GRAD_U2, af_f32(g, AF_UX2) + af_f32(g, AF_UY2));
    af_put_f32(g, AF_GRAD_V2, af_f32(g, AF_VX2) + af_f32(g, AF_VY2));
    const double gu = af_f32(g, AF_GRAD_U2), gv = af_f32(g, AF_GRAD_V2);
    af_put_f32(g, AF_MEASURE, at_least_ordered(gu, gv) ? gv : gu);
    g.ebx = texture_level(af_f32(g, AF_MEASURE), T.thresholds);
    if (g.ebx == 0) return false;
    write_u32(g.esp + AF_LEVEL_SCALE, read_u32(HALF_POWER_SCALES + 4 * g.ebx));
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t slot = g.esp + AF_U + 4 * i;
        if (x87::store_chopped(f, T.rescale[i], unit, x87::int_at(slot) * af_f32(g, AF_LEVEL_SCALE), slot)) return true;
    }
    for (const uint32_t slot : {AF_DU01, AF_DV01, AF_DU12, AF_DV12, AF_DU02, AF_DV02, AF_DUDX, AF_DVDX})
        af_put_f32(g, slot, af_f32(g, slot) * af_f32(g, AF_LEVEL_SCALE));
    return false;
}

// One face of an affine twin's walk. True when a callee discarded the frame.
template <const AffineTwin& T>
bool walk_affine_face(LiftedFrame& f, GuestContext& g, UnitState& unit) {
    const Frame& k = T.frame;
    const uint32_t face = g.*k.face;
    const uint32_t flags = read_u8(face + FACE_FLAGS);
    g.eax = (g.eax & 0xFFFF00FFu) | (flags << 8);
    if (flags & FACE_REPLACED) {
        for (const uint32_t e : FACE_EDGES) {
            g.eax = read_u32(face + e);
            write_u32(g.eax + EDGE_CACHE, 0);
        }
        return false;
    }
    if (flags & FACE_HIDDEN) return false;

    uint32_t v[3];
    for (int i = 0; i < 3; ++i) v[i] = read_u32(face + FACE_VERTICES[i]);
    af_put(g, AF_OC0, read_u32(v[0] + RV_FLAGS) & SETUP_CLIP_BITS);
    af_put(g, AF_OC1, read_u32(v[1] + RV_FLAGS) & SETUP_CLIP_BITS);
    for (uint32_t i = 0; i < 3; ++i) {
        af_put(g, AF_X0 + 4 * i, read_u32(v[i] + RV_SCREEN_X));
        af_put(g, AF_Y0 + 4 * i, read_u32(v[i] + RV_SCREEN_Y));
    }
    const uint32_t x0 = af_at(g, AF_X0), x1 = af_at(g, AF_X1), x2 = af_at(g, AF_X2);
    const uint32_t y0 = af_at(g, AF_Y0), y1 = af_at(g, AF_Y1), y2 = af_at(g, AF_Y2);
    const uint32_t dx01 = x1 - x0, dx12 = x2 - x1;
    af_put(g, AF_DX01, dx01);
    af_put(g, AF_DX12, dx12);
    g.*k.dy01 = y1 - y0;
    g.*k.dy12 = y2 - y1;
    af_put(g, AF_DY02, y2 - y0);
    af_put(g, AF_DX02, x2 - x0);
    const uint32_t dy01 = g.*k.dy01, dy12 = g.*k.dy12;
    af_put(g, AF_OPERAND_A, dx01 * dy12 - dx12 * dy01);
    g.*k.oc2 = read_u32(v[2] + RV_FLAGS) & SETUP_CLIP_BITS;
    af_put_f32(g, AF_AREA_F, x87::int_at(g.esp + AF_OPERAND_A));
    const double area_f = af_f32(g, AF_AREA_F);
    fnstsw_ax(x87_order(0.0, area_f));
    if (!above_ordered(0.0, area_f)) return false;

    // The gradients of inv_depth, u and v through the f32 inverse area.
    af_put_f32(g, AF_INV_AREA, 1.0 / area_f);
    const double inv = af_f32(g, AF_INV_AREA);
    const double w0 = read_f32(v[0] + RV_INV_DEPTH), w1 = read_f32(v[1] + RV_INV_DEPTH), w2 = read_f32(v[2] + RV_INV_DEPTH);
    const double dw12 = w2 - w1;
    const double dw01 = w1 - w0;
    const double ry01 = x87::as_double(dy01), ry12 = x87::as_double(dy12);
    af_put_f32(g, AF_GRAD_X, (dw01 * ry12 - dw12 * ry01) * inv);
    af_put_f32(g, AF_DX12_F, x87::as_double(dx12));
    af_put_f32(g, AF_DX01_F, x87::as_double(dx01));
    af_put_f32(g, AF_GRAD_Y, -((dw01 * af_f32(g, AF_DX12_F) - dw12 * af_f32(g, AF_DX01_F)) * inv));
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t pair = read_u32(face + FACE_UV_0 + 4 * i);
        af_put(g, AF_U + 4 * i, read_u32(pair));
        af_put(g, AF_V + 4 * i, read_u32(pair + 4));
    }
    const auto coord = [&](uint32_t base, int i) { return af_at(g, base + 4 * static_cast<uint32_t>(i)); };
    const auto diff = [](uint32_t a, uint32_t b) { return x87::as_double(b - a); };
    af_put_f32(g, AF_DV02, diff(coord(AF_V, 0), coord(AF_V, 2)));
    af_put_f32(g, AF_DU02, diff(coord(AF_U, 0), coord(AF_U, 2)));
    af_put_f32(g, AF_DU12, diff(coord(AF_U, 1), coord(AF_U, 2)));
    af_put_f32(g, AF_DU01, diff(coord(AF_U, 0), coord(AF_U, 1)));
    af_put_f32(g, AF_DUDX, (diff(coord(AF_U, 0), coord(AF_U, 1)) * ry12 - af_f32(g, AF_DU12) * ry01) * inv);
    af_put_f32(g, AF_DV12, diff(coord(AF_V, 1), coord(AF_V, 2)));
    af_put_f32(g, AF_DV01, diff(coord(AF_V, 0), coord(AF_V, 1)));
    af_put_f32(g, AF_DVDX, (diff(coord(AF_V, 0), coord(AF_V, 1)) * ry12 - af_f32(g, AF_DV12) * ry01) * inv);

    if (affine_level<T>(f, g, unit)) return true;

    const uint32_t node = af_at(g, AF_CONTEXT);
    const uint32_t levels = read_u32(node + NODE_LIGHT_LEVELS);
    if (read_u32(node + NODE_LIGHT_COUNT) != 0)
        af_put(g, AF_SHADE, 31u - read_u8(g.*k.face + FACE_SHADE_B));
    else
        af_put(g, AF_SHADE, 31u - (T.node_colour ? levels & 0x1F : levels));
    if (T.node_colour) af_put(g, AF_COLOUR, levels & 0x1F00);
    af_put(g, AF_CODE01, af_at(g, AF_OC0) | (af_at(g, AF_OC1) << 2));
    const int which = case_of(static_cast<int32_t>(y0), static_cast<int32_t>(y1), static_cast<int32_t>(y2));
    if (which < 3)
        af_put(g, AF_X0_FIXED, x0 << 12);
    else
        af_put(g, AF_X1_FIXED, x1 << 12);
    return run_textured_case(f, g, unit, k, T.cases[which], affine_fill<T>);
}

}  // namespace setup_edges
