// The first list's set-up of textured, shaded blocks with integer texture
// steps: each face that faces the view gets its gradients of q, u, v and the
// corner shades, a texture level for kind 25, and its three edges set up,
// its left edges carrying the face's span fields.
#include <algorithm>
#include <bit>

#include "game/raster/setups/edge_blocks.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t FRAME_BYTES = 276;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t LAST_SHADE = 31;

// The frame, in dwords from esp after the prologue. The face is in edx,
// clip2 in ebx, dy01 in esi and dy12 in edi.
enum Slot : uint32_t {
    CONTEXT,
    POLYGON,
    MATERIAL_WORD,
    CLIP0,
    CLIP1,
    CLIP01,
    X0, X1, X2,
    Y0, Y1, Y2,
    DX01, DX12, DX02, DY02,
    AREA_F,
    INV_AREA,
    DQDX, DQDY,
    TU0, TU1, TU2, TV0, TV1, TV2,
    DU01, DU12, DU02, DV01, DV12, DV02,
    DUDX, DVDX,
    S0, S1, S2,
    DS01, DS12, DS02,
    DSDX,
    LOD_U, LOD_V,
    TEXTURE_LEVEL,
    LEVEL_SCALE,
    FACE_SHADE,
    X0_FIXED, X1_FIXED,
    R01, R12, R02,
    OPERAND_A, OPERAND_B, OPERAND_C,  // the fild operand slots
    SLOTS
};
static_assert(4 * SLOTS <= FRAME_BYTES);
constexpr uint32_t O(Slot s) { return 4 * s; }

constexpr Frame FRAME{
    .face = &GuestContext::edx,
    .oc2 = &GuestContext::ebx,
    .grad_x = O(DQDX),
    .grad_y = O(DQDY),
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
    .slope_scale = setup_a2_slope_scale,
    .start_row_offset = setup_a2_start_offset,
};

// float_to_int_chop's returns (at the fistp), laid out in the order the
// conversions run: the six texture rescales, then per case and block the
// x step, the start x and the nine span conversions, 0x18 apart.
inline constexpr uint32_t RESCALE_SITES = 0x469113;
inline constexpr uint32_t CASE_SITES = 0x469313;
inline constexpr uint32_t CASE_STRIDE = 0x3C0, BLOCK_STRIDE = 0x140, SITE_STRIDE = 0x18;
constexpr ReturnVa site(int c, int block, int k) {
    return ReturnVa::at(CASE_SITES + CASE_STRIDE * c + BLOCK_STRIDE * block + SITE_STRIDE * k);
}
static_assert(CASE_SITES + CASE_STRIDE * 5 + BLOCK_STRIDE * 2 + SITE_STRIDE * 10 < 0x46AAFC);
// The span block's k-th conversion of a block.
ReturnVa span_site(const Block& b, int k) { return ReturnVa::at(b.x_step_return.va + SITE_STRIDE * (2 + k)); }

using enum Role;
using enum Code;
constexpr Block block(int c, int j, uint8_t edge, uint8_t top, Role role, uint8_t partner, bool zero_test, Code code) {
    constexpr uint8_t RECIP[3] = {O(R01), O(R12), O(R02)};
    return {edge, top, role, partner, zero_test, code, false, site(c, j, 0), site(c, j, 1),
            role == left ? RECIP[edge] : uint8_t{0}};
}
// {edge, top, role, partner (+40 of a left edge, +36 of a lower right one), zero test, code}
constexpr Case CASES[6] = {
    {block(0, 0, 0, 0, left, 1, false, oc1_oc0), block(0, 1, 1, 2, right, 0, false, oc1_oc2),
     block(0, 2, 2, 2, left, 1, false, oc2_oc0)},
    {block(1, 0, 0, 0, left, 2, false, oc1_oc0), block(1, 1, 1, 1, left, 2, false, oc2_oc1),
     block(1, 2, 2, 0, right, 0, false, oc2_oc0)},
    {block(2, 0, 0, 0, left, 2, false, oc1_oc0), block(2, 1, 1, 2, lower_right, 0, true, oc2_oc1),
     block(2, 2, 2, 0, right, 0, true, oc2_oc0)},
    {block(3, 0, 0, 1, lower_right, 2, true, oc1_oc0), block(3, 1, 1, 2, right, 0, false, oc2_oc1),
     block(3, 2, 2, 2, left, 1, false, oc2_oc0)},
    {block(4, 0, 0, 1, right, 0, true, oc1_oc0), block(4, 1, 1, 1, left, 0, false, oc2_oc1),
     block(4, 2, 2, 0, lower_right, 1, false, oc2_oc0)},
    {block(5, 0, 0, 1, right, 0, true, oc1_oc0), block(5, 1, 1, 1, left, 0, true, oc2_oc1),
     block(5, 2, 2, 2, left, 0, true, oc2_oc0)},
};

// Each edge slot's differences and each corner's start values.
constexpr Slot DU[3] = {DU01, DU12, DU02}, DV[3] = {DV01, DV12, DV02}, DS[3] = {DS01, DS12, DS02};
constexpr Slot TU[3] = {TU0, TU1, TU2}, TV[3] = {TV0, TV1, TV2}, S[3] = {S0, S1, S2};

inline uint32_t at(const GuestContext& g, Slot s) { return read_u32(g.esp + O(s)); }
inline void put(const GuestContext& g, Slot s, uint32_t v) { write_u32(g.esp + O(s), v); }
inline double f32_of(const GuestContext& g, Slot s) { return static_cast<double>(read_f32(g.esp + O(s))); }
inline void put_f32(const GuestContext& g, Slot s, double v) { write_f32(g.esp + O(s), static_cast<float>(v)); }
inline double int_of(const GuestContext& g, Slot s) { return x87::int_at(g.esp + O(s)); }
inline double as_int(uint32_t v) { return x87::as_double(v); }

// The span fields of the left edge in eax, every input read from the frame
// after the conversion before it.
bool span_block(LiftedFrame& f, GuestContext& g, const Block& b) {
    const auto r = [&] { return static_cast<double>(read_f32(g.esp + b.recip_slot)); };
    const auto offset = [] { return setup_a2_start_offset.get(); };
    if (x87::store_chopped(f, span_site(b, 0), unit, f32_of(g, DU[b.edge]) * r(), g.eax + EDGE_EXTRA_A_STEP)) return true;
    if (x87::store_chopped(f, span_site(b, 1), unit, f32_of(g, DV[b.edge]) * r(), g.eax + EDGE_EXTRA_B_STEP)) return true;
    write_u32(g.eax + EDGE_MATERIAL, at(g, MATERIAL_WORD));
    if (x87::store_chopped(f, span_site(b, 2), unit,
                           int_of(g, TU[b.top]) - x87::int_at(g.eax + EDGE_EXTRA_A_STEP) * offset(), g.eax + EDGE_EXTRA_A))
        return true;
    write_u8(g.eax + EDGE_SHADE, static_cast<uint8_t>(at(g, FACE_SHADE)));
    if (x87::store_chopped(f, span_site(b, 3), unit,
                           int_of(g, TV[b.top]) - x87::int_at(g.eax + EDGE_EXTRA_B_STEP) * offset(), g.eax + EDGE_EXTRA_B))
        return true;
    if (x87::store_chopped(f, span_site(b, 4), unit, f32_of(g, DUDX), g.eax + EDGE_EXTRA_A_PIXEL_STEP)) return true;
    if (x87::store_chopped(f, span_site(b, 5), unit, f32_of(g, DVDX), g.eax + EDGE_EXTRA_B_PIXEL_STEP)) return true;
    write_u8(g.eax + EDGE_TEXTURE_LEVEL, static_cast<uint8_t>(at(g, TEXTURE_LEVEL)));
    if (x87::store_chopped(f, span_site(b, 6), unit, f32_of(g, DS[b.edge]) * r(), g.eax + EDGE_EXTRA_C_STEP)) return true;
    write_u8(g.eax + EDGE_SETUP_FLAGS, read_u8(g.eax + EDGE_SETUP_FLAGS) | EDGE_MARK_LEFT);
    write_u32(g.eax + EDGE_PIXEL_STEP, at(g, DQDX));
    if (x87::store_chopped(f, span_site(b, 7), unit,
                           int_of(g, S[b.top]) - x87::int_at(g.eax + EDGE_EXTRA_C_STEP) * offset(), g.eax + EDGE_EXTRA_C))
        return true;
    if (x87::store_chopped(f, span_site(b, 8), unit, f32_of(g, DSDX), g.eax + EDGE_EXTRA_C_PIXEL_STEP)) return true;
    write_u32(g.eax + EDGE_SUCCESSOR, read_u32(g.edx + FACE_EDGES[b.partner]));
    return false;
}

// Kind 25: the level of the smaller squared screen gradient of u and of v,
// and the texture values rescaled to it. True when a callee discarded the
// frame.
bool choose_level(LiftedFrame& f, GuestContext& g) {
    put(g, TEXTURE_LEVEL, 0);
    if (read_i32(at(g, POLYGON) + BLOCK_TYPE) != SETUP_A2_LEVEL_KIND) return false;
    const double inv = f32_of(g, INV_AREA);
    const double dx01 = int_of(g, DX01), dx12 = int_of(g, DX12);
    const double ux = x87::narrow(f32_of(g, DUDX) * f32_of(g, DUDX));
    const double vx = x87::narrow(f32_of(g, DVDX) * f32_of(g, DVDX));
    const double gu = (f32_of(g, DU01) * dx12 - f32_of(g, DU12) * dx01) * inv;
    const double gv = (f32_of(g, DV01) * dx12 - f32_of(g, DV12) * dx01) * inv;
    const double uy = x87::narrow(gu * x87::narrow(gu));
    const double vy = x87::narrow(gv * x87::narrow(gv));
    put_f32(g, LOD_U, ux + uy);
    put_f32(g, LOD_V, vx + vy);
    const double lod_u = f32_of(g, LOD_U), lod_v = f32_of(g, LOD_V);
    fnstsw_ax(x87_order(lod_u, lod_v));
    const double lod = at_least_ordered(lod_u, lod_v) ? lod_v : lod_u;
    const uint32_t level = texture_level_of(lod, SETUP_A2_LEVEL_THRESHOLDS);
    put(g, TEXTURE_LEVEL, level);
    if (level == 0) return false;
    put(g, LEVEL_SCALE, read_u32(HALF_POWER_SCALES + 4 * level));
    constexpr Slot COORDS[6] = {TU0, TU1, TU2, TV0, TV1, TV2};
    for (int i = 0; i < 6; ++i) {
        const ReturnVa at_site = ReturnVa::at(RESCALE_SITES + SITE_STRIDE * static_cast<uint32_t>(i));
        if (x87::store_chopped(f, at_site, unit, int_of(g, COORDS[i]) * f32_of(g, LEVEL_SCALE), g.esp + O(COORDS[i])))
            return true;
    }
    for (const Slot s : {DU01, DV01, DU12, DV12, DU02, DV02, DUDX, DVDX}) put_f32(g, s, f32_of(g, s) * f32_of(g, LEVEL_SCALE));
    return false;
}

// One face of the walk (edx). True when a callee discarded the frame.
bool walk_face(LiftedFrame& f, GuestContext& g) {
    const uint32_t face = g.edx;
    const uint32_t flags = read_u8(face + FACE_FLAGS);
    g.eax = (g.eax & 0xFFFF00FFu) | (flags << 8);
    if (flags & FACE_REPLACED) {
        for (const uint32_t e : FACE_EDGES) {
            g.eax = read_u32(face + e);
            write_f32(g.eax + EDGE_CACHE, 0.0f);
        }
        return false;
    }
    if (flags & FACE_HIDDEN) return false;

    const uint32_t v0 = read_u32(face + FACE_CORNER_A), v1 = read_u32(face + FACE_CORNER_B),
                   v2 = read_u32(face + FACE_CORNER_C);
    put(g, CLIP0, read_u32(v0 + RV_FLAGS) & SETUP_CLIP_BITS);
    put(g, CLIP1, read_u32(v1 + RV_FLAGS) & SETUP_CLIP_BITS);
    g.ebx = read_u32(v2 + RV_FLAGS) & SETUP_CLIP_BITS;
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
    g.esi = y1 - y0;
    g.edi = y2 - y1;
    put(g, DY02, y2 - y0);
    put(g, DX02, x2 - x0);
    const uint32_t dy01 = g.esi, dy12 = g.edi;
    put(g, OPERAND_A, dx01 * dy12 - dx12 * dy01);
    put_f32(g, AREA_F, int_of(g, OPERAND_A));
    const double area_f = f32_of(g, AREA_F);
    fnstsw_ax(x87_order(0.0, area_f));
    if (!above_ordered(0.0, area_f)) return false;
    put_f32(g, INV_AREA, 1.0 / area_f);
    const double inv = f32_of(g, INV_AREA);

    // q over the screen.
    const double q0 = read_f32(v0 + RV_INV_DEPTH), q1 = read_f32(v1 + RV_INV_DEPTH), q2 = read_f32(v2 + RV_INV_DEPTH);
    const double qa = q2 - q1;
    const double qb = q1 - q0;
    const double dy01_d = as_int(dy01), dy12_d = as_int(dy12), dx01_d = as_int(dx01), dx12_d = as_int(dx12);
    put_f32(g, DQDX, (qb * dy12_d - qa * dy01_d) * inv);
    put_f32(g, DQDY, -((qb * dx12_d - qa * dx01_d) * inv));

    // u and v: the differences as f32, the x gradients with the exact 0-1
    // difference first.
    const uint32_t p0 = read_u32(face + FACE_UV_0), p1 = read_u32(face + FACE_UV_1), p2 = read_u32(face + FACE_UV_2);
    const uint32_t tu[3] = {read_u32(p0), read_u32(p1), read_u32(p2)};
    const uint32_t tv[3] = {read_u32(p0 + 4), read_u32(p1 + 4), read_u32(p2 + 4)};
    for (int k = 0; k < 3; ++k) {
        put(g, TU[k], tu[k]);
        put(g, TV[k], tv[k]);
    }
    put_f32(g, DU01, as_int(tu[1] - tu[0]));
    put_f32(g, DU02, as_int(tu[2] - tu[0]));
    put_f32(g, DU12, as_int(tu[2] - tu[1]));
    put_f32(g, DV01, as_int(tv[1] - tv[0]));
    put_f32(g, DV02, as_int(tv[2] - tv[0]));
    put_f32(g, DV12, as_int(tv[2] - tv[1]));
    put_f32(g, DUDX, (as_int(tu[1] - tu[0]) * dy12_d - f32_of(g, DU12) * dy01_d) * inv);
    put_f32(g, DVDX, (as_int(tv[1] - tv[0]) * dy12_d - f32_of(g, DV12) * dy01_d) * inv);

    // The corner shades, rewritten in place as 31 - min(b, 31), in 16.16.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t b = read_u8(face + FACE_CORNER_SHADES + k);
        const uint32_t shade = LAST_SHADE - std::min(b, LAST_SHADE);
        write_u8(face + FACE_CORNER_SHADES + k, static_cast<uint8_t>(shade));
        put(g, S[k], shade << 16);
    }
    put_f32(g, DS01, as_int(at(g, S1) - at(g, S0)));
    put_f32(g, DS12, as_int(at(g, S2) - at(g, S1)));
    put_f32(g, DS02, as_int(at(g, S2) - at(g, S0)));
    put_f32(g, DSDX, (dy12_d * f32_of(g, DS01) - dy01_d * f32_of(g, DS12)) * inv);

    if (choose_level(f, g)) return true;

    // The face shade: 31 less the face's level with lights, else the node's.
    const uint32_t context = at(g, CONTEXT);
    const uint32_t level = read_u32(context + NODE_LIGHT_COUNT) != 0 ? read_u8(g.edx + FACE_SHADE_B)
                                                                     : read_u32(context + NODE_LIGHT_LEVELS);
    put(g, FACE_SHADE, LAST_SHADE - level);
    put(g, CLIP01, at(g, CLIP0) | (at(g, CLIP1) << 2));

    const int which = case_of(static_cast<int32_t>(at(g, Y0)), static_cast<int32_t>(at(g, Y1)),
                              static_cast<int32_t>(at(g, Y2)));
    if (which < 3)
        put(g, X0_FIXED, at(g, X0) << 12);
    else
        put(g, X1_FIXED, at(g, X1) << 12);
    for (const Block& b : CASES[which])
        if (run_block_with(f, g, unit, FRAME, b, [&](const Block& l) { return span_block(f, g, l); })) return true;
    return false;
}

}  // namespace

// 0x468CE8 polygon_setup_a2: eax = the block, edx = the node. The block's
// material word goes to every left edge. Leaves eax changed and edx 0,
// everything else as found.
void sub_00468CE8() {
    LiftedFrame f = lifted_enter(0x468CE8);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= FRAME_BYTES;
    put(g, CONTEXT, g.edx);
    put(g, POLYGON, g.eax);
    put(g, MATERIAL_WORD, read_u32(read_u32(g.eax + BLOCK_MATERIAL)));
    for (g.edx = read_u32(g.eax + BLOCK_FRAME_FACES); g.edx != 0; g.edx = read_u32(g.edx + FACE_NEXT))
        if (walk_face(f, g)) return;
    g.esp = f.add(g.esp, FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x468CE8, sub_00468CE8);
