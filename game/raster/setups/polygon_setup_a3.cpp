// The first list's set-up of textured, shaded blocks for perspective spans:
// each face that faces the view gets u*w and v*w at its corners, their
// gradients and those of w and the corner shades, a texture level for kind
// 26, and its three edges set up, its left edges carrying the face's span
// fields.
#include <algorithm>

#include "game/raster/setups/edge_blocks.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t FRAME_BYTES = 324;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t LAST_SHADE = 31;

// The frame, in dwords from esp after the prologue. The face is in edx,
// clip_bits2 in esi, dy01 in ebp, dy12 in edi and the texture level in ecx.
enum Slot : uint32_t {
    FACE_BLOCK,
    CONTEXT,
    TEXTURE_POINTER,
    INV_DY01, INV_DY12, INV_DY02,
    VERTEX2,
    CLIP0, CLIP1, CLIP01,
    X0, X1, X2,
    Y0, Y1, Y2,
    DX01, DX12, DX02, DY02,
    PRODUCT_SCRATCH, CONVERSION_SCRATCH,
    AREA, INV_AREA,
    DY12_F, DY01_F, DX12_F, DX01_F,
    DW_DX, DW_DY,
    UW0, UW1, UW2, VW0, VW1, VW2,
    DU12_F, DU01_F, DV12_F, DV01_F,
    DU_DX_SQ, DU_DY_SQ, DV_DX_SQ, DV_DY_SQ,
    U_GRADIENT_SQ, V_GRADIENT_SQ, TEXTURE_GRADIENT_SQ,
    MEASURE_LO, MEASURE_HI,  // the measure as a double
    DUW01, DUW12, DUW02, DVW01, DVW12, DVW02,
    DUW_DX, DVW_DX,
    LEVEL_SCALE,
    FLAT_SHADE,
    SHADE0, SHADE1, SHADE2,
    DSHADE01, DSHADE12, DSHADE02,
    DSHADE_DX,
    X0_FIXED, X1_FIXED,
    OPERAND_A, OPERAND_B, OPERAND_C,  // the fild operand slots
    SLOTS
};
static_assert(4 * SLOTS <= FRAME_BYTES);
constexpr uint32_t O(Slot s) { return 4 * s; }

constexpr Frame FRAME{
    .face = &GuestContext::edx,
    .oc2 = &GuestContext::esi,
    .grad_x = O(DW_DX),
    .grad_y = O(DW_DY),
    .dx = {O(DX01), O(DX12), O(DX02)},
    .dy02 = O(DY02),
    .x = {O(X0), O(X1), O(X2)},
    .x0_fixed = O(X0_FIXED),
    .x1_fixed = O(X1_FIXED),
    .oc0 = O(CLIP0),
    .oc1 = O(CLIP1),
    .code01 = O(CLIP01),
    .colour = 0,
    .shade = 0,
    .dx_slot = O(OPERAND_A),
    .dy_slot = O(OPERAND_B),
    .start_slot = O(OPERAND_B),
    .recip_dy_slot = O(OPERAND_C),
    .slope_scale = setup_a3_x_step_scale,
    .start_row_offset = setup_a3_prestep_factor,
    .dy01 = &GuestContext::ebp,
    .dy12 = &GuestContext::edi,
    .dy01_f = O(DY01_F),
};

// A left block's three span conversions: the shade step, start and x step.
struct SpanSites {
    ReturnVa step, start, pixel;
};

using enum Role;
using enum Code;
constexpr uint8_t R01 = O(INV_DY01), R12 = O(INV_DY12), R02 = O(INV_DY02);
// {edge, top, role, partner (+40 of a left edge, +36 of a lower right one),
//  zero test, code, -, x step and start x returns, reciprocal, f32 rise}
constexpr Case CASES[6] = {
    {{0, 0, left, 1, false, oc1_oc0, false, 0x46B356, 0x46B379, R01},
     {1, 2, right, 0, false, oc2_oc1, false, 0x46B4E9, 0x46B50C, 0},
     {2, 2, left, 1, false, oc2_oc0, false, 0x46B59A, 0x46B5C7, R02}},
    {{0, 0, left, 2, false, oc1_oc0, false, 0x46B7F8, 0x46B81B, R01},
     {1, 1, left, 2, false, oc2_oc1, false, 0x46B9B1, 0x46B9D4, R12},
     {2, 0, right, 0, false, oc2_oc0, false, 0x46BB37, 0x46BB73, 0}},
    {{0, 0, left, 2, false, oc1_oc0, false, 0x46BC05, 0x46BC28, R01},
     {1, 2, lower_right, 0, true, oc2_oc1, false, 0x46BDA6, 0x46BDC9, 0},
     {2, 0, right, 0, true, oc2_oc0, false, 0x46BE60, 0x46BE8D, 0}},
    {{0, 1, lower_right, 2, true, oc1_oc0, false, 0x46BF28, 0x46BF4B, 0, true},
     {1, 2, right, 0, false, oc2_oc1, false, 0x46BFD9, 0x46BFFC, 0},
     {2, 2, left, 1, false, oc2_oc0, false, 0x46C08A, 0x46C0B7, R02}},
    {{0, 1, right, 0, true, oc1_oc0, false, 0x46C239, 0x46C25C, 0, true},
     {1, 1, left, 0, false, oc2_oc1, false, 0x46C2F5, 0x46C318, R12},
     {2, 0, lower_right, 1, false, oc2_oc0, false, 0x46C486, 0x46C4B3, 0}},
    {{0, 1, right, 0, false, oc1_oc0, false, 0x46C539, 0x46C55C, 0, true},
     {1, 1, left, 0, true, oc2_oc1, false, 0x46C5F6, 0x46C619, R12},
     {2, 2, left, 0, true, oc2_oc0, false, 0x46C88C, 0x46C8B9, R02}},
};
// The span conversions of each case's blocks (right blocks have none).
constexpr SpanSites SPAN_SITES[6][3] = {
    {{0x46B458, 0x46B478, 0x46B487}, {0, 0, 0}, {0x46B6A5, 0x46B6CC, 0x46B6DB}},
    {{0x46B90A, 0x46B92E, 0x46B93D}, {0x46BAAA, 0x46BADA, 0x46BAE9}, {0, 0, 0}},
    {{0x46BD01, 0x46BD28, 0x46BD37}, {0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, {0x46C195, 0x46C1BC, 0x46C1CB}},
    {{0, 0, 0}, {0x46C3EE, 0x46C41E, 0x46C42D}, {0, 0, 0}},
    {{0, 0, 0}, {0x46C6FE, 0x46C71E, 0x46C72D}, {0x46C818, 0x46C83F, 0x46C84E}},
};

// Each edge slot's differences and each corner's start values.
constexpr Slot DUW[3] = {DUW01, DUW12, DUW02}, DVW[3] = {DVW01, DVW12, DVW02};
constexpr Slot DSHADE[3] = {DSHADE01, DSHADE12, DSHADE02};
constexpr Slot UW[3] = {UW0, UW1, UW2}, VW[3] = {VW0, VW1, VW2}, SHADE[3] = {SHADE0, SHADE1, SHADE2};

inline uint32_t at(const GuestContext& g, Slot s) { return read_u32(g.esp + O(s)); }
inline void put(const GuestContext& g, Slot s, uint32_t v) { write_u32(g.esp + O(s), v); }
inline double f32_of(const GuestContext& g, Slot s) { return static_cast<double>(read_f32(g.esp + O(s))); }
inline void put_f32(const GuestContext& g, Slot s, double v) { write_f32(g.esp + O(s), static_cast<float>(v)); }
inline double as_int(uint32_t v) { return x87::as_double(v); }
// An integer through conversion_scratch, as the x87 loads it.
inline double fild(const GuestContext& g, uint32_t v) {
    put(g, CONVERSION_SCRATCH, v);
    return x87::int_at(g.esp + O(CONVERSION_SCRATCH));
}

// The span fields of the left edge in eax, every input read from the frame after the conversion before it.
bool span_block(LiftedFrame& f, GuestContext& g, const Block& b, const SpanSites& sites) {
    const uint32_t e = g.eax;
    const double r = read_f32(g.esp + b.recip_slot);
    const double scale = setup_a3_span_gradient_scale.get();
    const double prestep = setup_a3_prestep_factor.get();
    write_u32(e + EDGE_PIXEL_STEP, at(g, DW_DX));
    write_f32(e + EDGE_EXTRA_C, static_cast<float>(f32_of(g, DW_DX) * scale));
    write_f32(e + EDGE_EXTRA_A_STEP, static_cast<float>(f32_of(g, DUW[b.edge]) * r));
    write_f32(e + EDGE_EXTRA_B_STEP, static_cast<float>(f32_of(g, DVW[b.edge]) * r));
    write_u8(e + EDGE_SETUP_FLAGS, read_u8(e + EDGE_SETUP_FLAGS) | EDGE_MARK_LEFT);
    write_f32(e + EDGE_EXTRA_A,
              static_cast<float>(f32_of(g, UW[b.top]) - prestep * static_cast<double>(read_f32(e + EDGE_EXTRA_A_STEP))));
    write_f32(e + EDGE_EXTRA_B,
              static_cast<float>(f32_of(g, VW[b.top]) - prestep * static_cast<double>(read_f32(e + EDGE_EXTRA_B_STEP))));
    write_u32(e + EDGE_EXTRA_A_PIXEL_STEP, at(g, DUW_DX));
    write_f32(e + EDGE_EXTRA_C_STEP, static_cast<float>(f32_of(g, DUW_DX) * scale));
    write_u32(e + EDGE_EXTRA_B_PIXEL_STEP, at(g, DVW_DX));
    write_f32(e + EDGE_EXTRA_C_PIXEL_STEP, static_cast<float>(f32_of(g, DVW_DX) * scale));
    write_u32(e + EDGE_MATERIAL, at(g, TEXTURE_POINTER));
    if (x87::store_chopped(f, sites.step, unit, r * f32_of(g, DSHADE[b.edge]), g.eax + EDGE_EXTRA_D_STEP)) return true;
    if (x87::store_chopped(f, sites.start, unit,
                           x87::int_at(g.esp + O(SHADE[b.top])) -
                               setup_a3_prestep_factor.get() * x87::int_at(g.eax + EDGE_EXTRA_D_STEP),
                           g.eax + EDGE_EXTRA_D))
        return true;
    if (x87::store_chopped(f, sites.pixel, unit, f32_of(g, DSHADE_DX), g.eax + EDGE_EXTRA_D_PIXEL_STEP)) return true;
    write_u8(g.eax + EDGE_SHADE, static_cast<uint8_t>(at(g, FLAT_SHADE)));
    write_u8(g.eax + EDGE_TEXTURE_LEVEL, static_cast<uint8_t>(g.ecx));
    write_u32(g.eax + EDGE_SUCCESSOR, read_u32(g.edx + FACE_EDGES[b.partner]));
    return false;
}

// Kind 26's measure: the smaller squared screen gradient of u and of v.
void measure_texture(const GuestContext& g, const uint32_t (&tu)[3], const uint32_t (&tv)[3]) {
    const double inv = f32_of(g, INV_AREA);
    const uint32_t du12 = tu[2] - tu[1], du01 = tu[1] - tu[0], dv12 = tv[2] - tv[1], dv01 = tv[1] - tv[0];
    const auto square = [&](Slot s, double v) {
        put_f32(g, s, v);
        put_f32(g, s, v * f32_of(g, s));
    };
    put_f32(g, DU12_F, fild(g, du12));
    put_f32(g, DU01_F, fild(g, du01));
    square(DU_DX_SQ, (as_int(du01) * f32_of(g, DY12_F) - f32_of(g, DU12_F) * f32_of(g, DY01_F)) * inv);
    put(g, PRODUCT_SCRATCH, dv12);
    put_f32(g, DV12_F, x87::int_at(g.esp + O(PRODUCT_SCRATCH)));
    put_f32(g, DV01_F, fild(g, dv01));
    square(DV_DX_SQ, (as_int(dv01) * f32_of(g, DY12_F) - f32_of(g, DV12_F) * f32_of(g, DY01_F)) * inv);
    square(DU_DY_SQ, (f32_of(g, DU01_F) * f32_of(g, DX12_F) - f32_of(g, DU12_F) * f32_of(g, DX01_F)) * inv);
    square(DV_DY_SQ, (f32_of(g, DX12_F) * f32_of(g, DV01_F) - f32_of(g, DX01_F) * f32_of(g, DV12_F)) * inv);
    put_f32(g, U_GRADIENT_SQ, f32_of(g, DU_DX_SQ) + f32_of(g, DU_DY_SQ));
    put_f32(g, V_GRADIENT_SQ, f32_of(g, DV_DX_SQ) + f32_of(g, DV_DY_SQ));
    const double u = f32_of(g, U_GRADIENT_SQ), v = f32_of(g, V_GRADIENT_SQ);
    put(g, TEXTURE_GRADIENT_SQ, at(g, at_least_ordered(u, v) ? V_GRADIENT_SQ : U_GRADIENT_SQ));
}

// The level in ecx and, for levels 1..6, the fourteen texture values scaled
// in place by its table entry.
void choose_level(GuestContext& g, int32_t kind) {
    g.ecx = 0;
    if (kind != SETUP_A3_LEVEL_KIND) return;
    const double m = f32_of(g, TEXTURE_GRADIENT_SQ);
    write_f64(g.esp + O(MEASURE_LO), m);
    g.ecx = texture_level_of(read_f64(g.esp + O(MEASURE_LO)), SETUP_A3_LEVEL_THRESHOLDS);
    if (g.ecx == 0) return;
    put(g, LEVEL_SCALE, read_u32(HALF_POWER_SCALES + 4 * g.ecx));
    for (const Slot s : {UW0, UW1, UW2, VW0, VW1, VW2, DUW01, DVW01, DUW12, DVW12, DUW02, DVW02, DUW_DX, DVW_DX})
        put_f32(g, s, f32_of(g, s) * f32_of(g, LEVEL_SCALE));
}

// One face of the walk (edx). True when a callee discarded the frame.
bool walk_face(LiftedFrame& f, GuestContext& g) {
    const uint32_t face = g.edx;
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

    // Corners, deltas and the cross product.
    g.ebx = read_u32(face + FACE_CORNER_A);
    put(g, CLIP0, read_u32(g.ebx + RV_FLAGS) & SETUP_CLIP_BITS);
    g.ecx = read_u32(face + FACE_CORNER_B);
    put(g, CLIP1, read_u32(g.ecx + RV_FLAGS) & SETUP_CLIP_BITS);
    const uint32_t v0 = g.ebx, v1 = g.ecx, v2 = read_u32(face + FACE_CORNER_C);
    put(g, VERTEX2, v2);
    g.esi = read_u32(v2 + RV_FLAGS);
    const uint32_t x0 = read_u32(v0 + RV_SCREEN_X), x1 = read_u32(v1 + RV_SCREEN_X), x2 = read_u32(v2 + RV_SCREEN_X);
    const uint32_t y0 = read_u32(v0 + RV_SCREEN_Y), y1 = read_u32(v1 + RV_SCREEN_Y), y2 = read_u32(v2 + RV_SCREEN_Y);
    put(g, X0, x0);
    put(g, X1, x1);
    put(g, X2, x2);
    put(g, Y0, y0);
    put(g, Y1, y1);
    put(g, Y2, y2);
    const uint32_t dx01 = x1 - x0, dx12 = x2 - x1;
    put(g, DX01, dx01);
    put(g, DX12, dx12);
    g.ebp = y1 - y0;
    g.edi = y2 - y1;
    put(g, DY02, y2 - y0);
    put(g, DX02, x2 - x0);
    const uint32_t dy01 = g.ebp, dy12 = g.edi;
    put(g, PRODUCT_SCRATCH, dx01 * dy12);
    put(g, CONVERSION_SCRATCH, dx12 * dy01);
    const uint32_t cross = at(g, PRODUCT_SCRATCH) - at(g, CONVERSION_SCRATCH);
    g.esi &= SETUP_CLIP_BITS;
    put_f32(g, AREA, fild(g, cross));
    const double area = f32_of(g, AREA);
    fnstsw_ax(x87_order(0.0, area));
    if (!above_ordered(0.0, area)) return false;
    put_f32(g, INV_AREA, 1.0 / area);
    const double inv = f32_of(g, INV_AREA);

    // w over the screen, through the f32 copies of the deltas.
    const double w0 = read_f32(v0 + RV_INV_DEPTH), w1 = read_f32(v1 + RV_INV_DEPTH), w2 = read_f32(v2 + RV_INV_DEPTH);
    const double wa = w2 - w1;
    const double wb = w1 - w0;
    put_f32(g, DY12_F, fild(g, dy12));
    const double p = wb * f32_of(g, DY12_F);
    put_f32(g, DY01_F, fild(g, dy01));
    const double q = wa * f32_of(g, DY01_F);
    put_f32(g, DW_DX, (p - q) * inv);
    put_f32(g, DX12_F, fild(g, dx12));
    const double r = wb * f32_of(g, DX12_F);
    put_f32(g, DX01_F, fild(g, dx01));
    const double s = wa * f32_of(g, DX01_F);
    put_f32(g, DW_DY, -((r - s) * inv));

    // u*w and v*w at the corners.
    const uint32_t t0 = read_u32(face + FACE_UV_0), t1 = read_u32(face + FACE_UV_1), t2 = read_u32(face + FACE_UV_2);
    const uint32_t tu[3] = {read_u32(t0), read_u32(t1), read_u32(t2)};
    const uint32_t tv[3] = {read_u32(t0 + 4), read_u32(t1 + 4), read_u32(t2 + 4)};
    const double w[3] = {w0, w1, w2};
    for (int k = 0; k < 3; ++k) put_f32(g, UW[k], as_int(tu[k]) * w[k]);
    for (int k = 0; k < 3; ++k) put_f32(g, VW[k], as_int(tv[k]) * w[k]);
    const int32_t kind = read_i32(at(g, FACE_BLOCK) + BLOCK_TYPE);
    g.ecx = static_cast<uint32_t>(kind);
    if (kind == SETUP_A3_LEVEL_KIND) measure_texture(g, tu, tv);

    // Their differences and x gradients; v1 - v0 enters its product unrounded.
    const double vw2 = f32_of(g, VW2), vw0 = f32_of(g, VW0), uw2 = f32_of(g, UW2), uw0 = f32_of(g, UW0);
    put_f32(g, DVW02, vw2 - vw0);
    put_f32(g, DUW02, uw2 - uw0);
    const double uw1 = f32_of(g, UW1);
    put_f32(g, DUW12, uw2 - uw1);
    put_f32(g, DUW01, uw1 - uw0);
    const double dy12_d = fild(g, dy12), dy01_d = fild(g, dy01);
    put_f32(g, DUW_DX, (f32_of(g, DUW01) * dy12_d - f32_of(g, DUW12) * dy01_d) * inv);
    const double vw1 = f32_of(g, VW1);
    put_f32(g, DVW12, vw2 - vw1);
    const double gv = vw1 - vw0;
    put_f32(g, DVW01, gv);
    put_f32(g, DVW_DX, (dy12_d * gv - dy01_d * f32_of(g, DVW12)) * inv);

    choose_level(g, kind);

    // The flat shade: 31 less the face's level with lights, else the node's.
    const uint32_t context = at(g, CONTEXT);
    const uint32_t level = read_u32(context + NODE_LIGHT_COUNT) != 0 ? read_u8(face + FACE_SHADE_B)
                                                                     : read_u32(context + NODE_LIGHT_LEVELS);
    put(g, FLAT_SHADE, LAST_SHADE - level);
    // The corner shades, rewritten in place as 31 - min(b, 31), in 16.16.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t b = read_u8(face + FACE_CORNER_SHADES + k);
        const uint32_t m = std::min(b, LAST_SHADE);
        write_u8(face + FACE_CORNER_SHADES + k, static_cast<uint8_t>(m));
        write_u8(face + FACE_CORNER_SHADES + k, static_cast<uint8_t>(LAST_SHADE - m));
    }
    for (uint32_t k = 0; k < 3; ++k) put(g, SHADE[k], static_cast<uint32_t>(read_u8(face + FACE_CORNER_SHADES + k)) << 16);
    put_f32(g, DSHADE01, as_int(at(g, SHADE1) - at(g, SHADE0)));
    put_f32(g, DSHADE12, as_int(at(g, SHADE2) - at(g, SHADE1)));
    put_f32(g, DSHADE02, as_int(at(g, SHADE2) - at(g, SHADE0)));
    const double ps = fild(g, dy12) * f32_of(g, DSHADE01);
    put_f32(g, DY01_F, fild(g, dy01));
    const double qs = f32_of(g, DSHADE12) * f32_of(g, DY01_F);
    put_f32(g, DSHADE_DX, (ps - qs) * inv);
    put(g, CLIP01, at(g, CLIP0) | (at(g, CLIP1) << 2));

    const int which = case_of(static_cast<int32_t>(y0), static_cast<int32_t>(y1), static_cast<int32_t>(y2));
    if (which < 3)
        put(g, X0_FIXED, x0 << 12);
    else
        put(g, X1_FIXED, x1 << 12);
    for (int i = 0; i < 3; ++i) {
        const SpanSites& sites = SPAN_SITES[which][i];
        if (run_block_with(f, g, unit, FRAME, CASES[which][i], [&](const Block& l) { return span_block(f, g, l, sites); }))
            return true;
    }
    return false;
}

}  // namespace

// 0x46AAFC polygon_setup_a3: eax = the block, edx = the node. The first word
// of the block's material goes to every left edge. Leaves eax changed and
// edx 0, everything else as found, and the flags of the frame's release.
void sub_0046AAFC() {
    LiftedFrame f = lifted_enter(0x46AAFC);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= FRAME_BYTES;
    put(g, FACE_BLOCK, g.eax);
    put(g, CONTEXT, g.edx);
    g.eax = read_u32(read_u32(g.eax + BLOCK_MATERIAL));
    g.edx = read_u32(at(g, FACE_BLOCK) + BLOCK_FRAME_FACES);
    put(g, TEXTURE_POINTER, g.eax);
    for (; g.edx != 0; g.edx = read_u32(g.edx + FACE_NEXT))
        if (walk_face(f, g)) return;
    g.esp = f.add(g.esp, FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46AAFC, sub_0046AAFC);
