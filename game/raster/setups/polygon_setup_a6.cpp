// The first list's set-up of perspective textured blocks: each face that
// faces the view gets its gradients of q, u*q and v*q, a texture level for
// the levelled kind and a shade, and its three edges set up, marked and, on
// its left, filled with u*q and v*q in f32 and the 16-pixel gradients.
#include "game/raster/setups/textured_edges.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t FRAME_BYTES = 292;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
// The frame, from esp after the prologue.
enum : uint32_t {
    OPERAND_A = 0,  // the fild operand slots
    OPERAND_B = 4,
    RECIP = 8,  // a left block's f32(1 / height)
    POLYGON = 12,
    CONTEXT = 16,
    TEXTURE = 20,
    X0 = 24, X1 = 28, X2 = 32,
    Y0 = 36, Y1 = 40, Y2 = 44,
    OC0 = 48, OC1 = 52, CODE01 = 56,
    DX10 = 60, DX21 = 64, DX20 = 68, DY20 = 72,
    AREA_F = 76, INV_AREA = 80,
    DQ_DX = 84, DQ_DY = 88,
    DY21_F = 92, DY10_F = 96, DX21_F = 100, DX10_F = 104,
    // The fourteen values a level scales, in the order it scales them.
    UQ = 108,  // uq0, uq1, uq2, then vq0, vq1, vq2
    DUQ10 = 132, DVQ10 = 136, DUQ21 = 140, DVQ21 = 144, DUQ20 = 148, DVQ20 = 152,
    DUQ_DX = 156, DVQ_DX = 160,
    DU10_F = 164, DU21_F = 168, DV10_F = 172, DV21_F = 176,
    NARROW = 180,  // f32 of a gradient before its square
    DU_DX_SQ = 184, DV_DX_SQ = 188, DU_DY_SQ = 192, DV_DY_SQ = 196,
    GRAD_U_SQ = 200, GRAD_V_SQ = 204, MEASURE = 208,
    MEASURE_F64 = 212,
    LEVEL_SCALE = 220,
    SHADE = 224,
    X0_FIXED = 228, X1_FIXED = 232,
};
inline constexpr uint32_t VQ = UQ + 12;
inline constexpr uint32_t SCALED_VALUES = 14;

constexpr Frame FRAME{
    .face = &GuestContext::edx,
    .oc2 = &GuestContext::esi,
    .grad_x = DQ_DX,
    .grad_y = DQ_DY,
    .dx = {DX10, DX21, DX20},
    .dy02 = DY20,
    .x = {X0, X1, X2},
    .x0_fixed = X0_FIXED,
    .x1_fixed = X1_FIXED,
    .oc0 = OC0,
    .oc1 = OC1,
    .code01 = CODE01,
    .colour = 0,
    .shade = SHADE,
    .dx_slot = OPERAND_A,
    .dy_slot = OPERAND_B,
    .start_slot = OPERAND_B,
    .recip_dy_slot = OPERAND_A,
    .slope_scale = setup_a6_edge_x_scale,
    .start_row_offset = setup_a6_edge_prestep,
    .dy01 = &GuestContext::edi,
    .dy12 = &GuestContext::ebp,
};

consteval TexturedBlock block(uint8_t edge, uint8_t top, Role role, uint8_t partner, bool zero, Code code,
                              uint32_t x_step_at, uint32_t x_at) {
    return {Block{edge, top, role, partner, zero, code, false, ReturnVa(x_step_at), ReturnVa(x_at),
                  role == Role::left ? static_cast<uint8_t>(RECIP) : static_cast<uint8_t>(0)},
            0};
}

using enum Role;
using enum Code;
// Orders 2-0-1, 0-1-2, 0-2-1, 2-1-0, 1-0-2, 1-2-0; each block {edge, top,
// role, partner, height test, code, the set-up's two fistp addresses}.
constexpr TexturedCases CASES = {{
    {block(0, 0, left, 1, false, oc1_oc0, 0x470569, 0x47058C), block(1, 2, right, 0, false, oc1_oc2, 0x4706B8, 0x4706DB),
     block(2, 2, left, 1, false, oc2_oc0, 0x47076F, 0x470792)},
    {block(0, 0, left, 2, false, oc1_oc0, 0x470959, 0x47097C), block(1, 1, left, 2, false, oc2_oc1, 0x470AC2, 0x470AE5),
     block(2, 0, right, 0, false, oc2_oc0, 0x470BFB, 0x470C37)},
    {block(0, 0, left, 2, false, oc1_oc0, 0x470CBF, 0x470CE2),
     block(1, 2, lower_right, 0, true, oc2_oc1, 0x470E16, 0x470E39),
     block(2, 0, right, 0, true, oc2_oc0, 0x470EC9, 0x470EF6)},
    {block(0, 1, lower_right, 2, true, oc1_oc0, 0x470F9A, 0x470FBD),
     block(1, 2, right, 0, false, oc2_oc1, 0x47104B, 0x47106E), block(2, 2, left, 1, false, oc2_oc0, 0x471102, 0x471125)},
    {block(0, 1, right, 0, true, oc1_oc0, 0x471264, 0x471287), block(1, 1, left, 0, false, oc2_oc1, 0x471318, 0x47133B),
     block(2, 0, lower_right, 1, false, oc2_oc0, 0x471465, 0x471488)},
    {block(0, 1, right, 0, true, oc1_oc0, 0x471515, 0x471538), block(1, 1, left, 0, true, oc2_oc1, 0x4715D0, 0x4715F3),
     block(2, 2, left, 0, true, oc2_oc0, 0x4717E7, 0x47180A)},
}};

inline constexpr uint32_t DUQ[3] = {DUQ10, DUQ21, DUQ20};
inline constexpr uint32_t DVQ[3] = {DVQ10, DVQ21, DVQ20};

inline uint32_t at(const GuestContext& g, uint32_t place) { return read_u32(g.esp + place); }
inline void put(const GuestContext& g, uint32_t place, uint32_t v) { write_u32(g.esp + place, v); }
inline double f32_at(const GuestContext& g, uint32_t place) { return read_f32(g.esp + place); }
inline void put_f32(const GuestContext& g, uint32_t place, double v) { write_f32(g.esp + place, static_cast<float>(v)); }

// The left fill, all in f32 and without a call: the row steps d * r, the
// starts moved back by the stored steps, the gradients, their 16-pixel
// scalings, the face's fields, the left mark and the partner.
bool fill(LiftedFrame&, GuestContext& g, UnitState&, const Frame& k, const TexturedBlock& t) {
    const Block& b = t.b;
    const uint32_t edge = g.eax;
    const double r = f32_at(g, RECIP);
    const double prestep = setup_a6_edge_prestep.get();
    write_f32(edge + EDGE_EXTRA_C, static_cast<float>(f32_at(g, DQ_DX) * edge_gradient_scale.get()));
    write_f32(edge + EDGE_EXTRA_A_STEP, static_cast<float>(f32_at(g, DUQ[b.edge]) * r));
    write_f32(edge + EDGE_EXTRA_B_STEP, static_cast<float>(r * f32_at(g, DVQ[b.edge])));
    write_f32(edge + EDGE_EXTRA_A,
              static_cast<float>(f32_at(g, UQ + 4 * b.top) - static_cast<double>(read_f32(edge + EDGE_EXTRA_A_STEP)) * prestep));
    write_f32(edge + EDGE_EXTRA_B,
              static_cast<float>(f32_at(g, VQ + 4 * b.top) - prestep * static_cast<double>(read_f32(edge + EDGE_EXTRA_B_STEP))));
    write_f32(edge + EDGE_EXTRA_C_STEP, static_cast<float>(f32_at(g, DUQ_DX) * edge_gradient_scale.get()));
    write_f32(edge + EDGE_EXTRA_C_PIXEL_STEP, static_cast<float>(static_cast<double>(edge_gradient_scale.get()) * f32_at(g, DVQ_DX)));
    write_u32(edge + EDGE_PIXEL_STEP, at(g, DQ_DX));
    write_u32(edge + EDGE_EXTRA_A_PIXEL_STEP, at(g, DUQ_DX));
    write_u32(edge + EDGE_EXTRA_B_PIXEL_STEP, at(g, DVQ_DX));
    write_u32(edge + EDGE_MATERIAL, at(g, TEXTURE));
    write_u8(edge + EDGE_SHADE, read_u8(g.esp + SHADE));
    write_u8(edge + EDGE_TEXTURE_LEVEL, static_cast<uint8_t>(g.ecx));
    write_u8(edge + EDGE_SETUP_FLAGS, read_u8(edge + EDGE_SETUP_FLAGS) | EDGE_MARK_LEFT);
    write_u32(edge + EDGE_SUCCESSOR, read_u32(g.*k.face + FACE_EDGES[b.partner]));
    return false;
}

// g times its own f32, through the frame's slot.
double square(const GuestContext& g, double v) {
    put_f32(g, NARROW, v);
    return v * f32_at(g, NARROW);
}

// The levelled kind's measure: the smaller squared rate of u and v over the
// screen, from the integer coordinates.
void measure(const GuestContext& g, const int32_t (&u)[3], const int32_t (&v)[3]) {
    const auto s = [](uint32_t w) { return x87::as_double(w); };
    const uint32_t du21 = static_cast<uint32_t>(u[2]) - static_cast<uint32_t>(u[1]);
    const uint32_t du10 = static_cast<uint32_t>(u[1]) - static_cast<uint32_t>(u[0]);
    put_f32(g, DU21_F, s(du21));
    put_f32(g, DU10_F, s(du10));
    const uint32_t dv21 = static_cast<uint32_t>(v[2]) - static_cast<uint32_t>(v[1]);
    const uint32_t dv10 = static_cast<uint32_t>(v[1]) - static_cast<uint32_t>(v[0]);
    const double inv = f32_at(g, INV_AREA);
    put_f32(g, DU_DX_SQ, square(g, (s(du10) * f32_at(g, DY21_F) - f32_at(g, DU21_F) * f32_at(g, DY10_F)) * inv));
    put_f32(g, DV21_F, s(dv21));
    put_f32(g, DV10_F, s(dv10));
    put_f32(g, DV_DX_SQ, square(g, (f32_at(g, DY21_F) * s(dv10) - f32_at(g, DY10_F) * f32_at(g, DV21_F)) * inv));
    put_f32(g, DU_DY_SQ, square(g, (f32_at(g, DU10_F) * f32_at(g, DX21_F) - f32_at(g, DU21_F) * f32_at(g, DX10_F)) * inv));
    put_f32(g, DV_DY_SQ, square(g, inv * (f32_at(g, DX21_F) * f32_at(g, DV10_F) - f32_at(g, DX10_F) * f32_at(g, DV21_F))));
    put_f32(g, GRAD_U_SQ, f32_at(g, DU_DX_SQ) + f32_at(g, DU_DY_SQ));
    put_f32(g, GRAD_V_SQ, f32_at(g, DV_DX_SQ) + f32_at(g, DV_DY_SQ));
    const double gu = f32_at(g, GRAD_U_SQ), gv = f32_at(g, GRAD_V_SQ);
    put_f32(g, MEASURE, at_least_ordered(gu, gv) ? gv : gu);
    write_f64(g.esp + MEASURE_F64, f32_at(g, MEASURE));
}

bool levelled(const GuestContext& g) {
    return read_i32(at(g, POLYGON) + BLOCK_TYPE) == LEVELLED_KIND_PERSPECTIVE;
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

    uint32_t vx[3];
    for (int i = 0; i < 3; ++i) vx[i] = read_u32(face + FACE_VERTICES[i]);
    put(g, OC0, read_u32(vx[0] + RV_FLAGS) & SETUP_CLIP_BITS);
    put(g, OC1, read_u32(vx[1] + RV_FLAGS) & SETUP_CLIP_BITS);
    g.esi = read_u32(vx[2] + RV_FLAGS);
    for (uint32_t i = 0; i < 3; ++i) {
        put(g, X0 + 4 * i, read_u32(vx[i] + RV_SCREEN_X));
        put(g, Y0 + 4 * i, read_u32(vx[i] + RV_SCREEN_Y));
    }
    const uint32_t x0 = at(g, X0), x1 = at(g, X1), x2 = at(g, X2);
    const uint32_t y0 = at(g, Y0), y1 = at(g, Y1), y2 = at(g, Y2);
    const uint32_t dx10 = x1 - x0, dx21 = x2 - x1;
    put(g, DX10, dx10);
    put(g, DX21, dx21);
    g.edi = y1 - y0;
    g.ebp = y2 - y1;
    put(g, DY20, y2 - y0);
    put(g, DX20, x2 - x0);
    const uint32_t dy10 = g.edi, dy21 = g.ebp;
    put(g, OPERAND_A, dx10 * dy21 - dx21 * dy10);
    g.esi &= SETUP_CLIP_BITS;
    put_f32(g, AREA_F, x87::int_at(g.esp + OPERAND_A));
    const double area_f = f32_at(g, AREA_F);
    fnstsw_ax(x87_order(0.0, area_f));
    if (!above_ordered(0.0, area_f)) return false;

    // The gradients of q through the f32 inverse area and f32 screen deltas.
    put_f32(g, INV_AREA, 1.0 / area_f);
    const double inv = f32_at(g, INV_AREA);
    const double q0 = read_f32(vx[0] + RV_INV_DEPTH), q1 = read_f32(vx[1] + RV_INV_DEPTH), q2 = read_f32(vx[2] + RV_INV_DEPTH);
    const double dq10 = q1 - q0;
    const double dq21 = q2 - q1;
    put_f32(g, DY21_F, x87::as_double(dy21));
    put_f32(g, DY10_F, x87::as_double(dy10));
    put_f32(g, DQ_DX, (dq10 * f32_at(g, DY21_F) - dq21 * f32_at(g, DY10_F)) * inv);
    put_f32(g, DX21_F, x87::as_double(dx21));
    put_f32(g, DX10_F, x87::as_double(dx10));
    put_f32(g, DQ_DY, -((dq10 * f32_at(g, DX21_F) - dq21 * f32_at(g, DX10_F)) * inv));

    // u*q and v*q at the corners, their differences and x gradients.
    int32_t u[3], v[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t pair = read_u32(face + FACE_UV_0 + 4 * i);
        u[i] = read_i32(pair);
        v[i] = read_i32(pair + 4);
    }
    const double q[3] = {q0, q1, q2};
    for (uint32_t i = 0; i < 3; ++i) put_f32(g, UQ + 4 * i, static_cast<double>(u[i]) * q[i]);
    for (uint32_t i = 0; i < 3; ++i) put_f32(g, VQ + 4 * i, static_cast<double>(v[i]) * q[i]);
    if (levelled(g)) measure(g, u, v);
    const auto uq = [&](uint32_t i) { return f32_at(g, UQ + 4 * i); };
    const auto vq = [&](uint32_t i) { return f32_at(g, VQ + 4 * i); };
    put_f32(g, DVQ20, vq(2) - vq(0));
    put_f32(g, DUQ20, uq(2) - uq(0));
    put_f32(g, DUQ21, uq(2) - uq(1));
    put_f32(g, DUQ10, uq(1) - uq(0));
    const double ry10 = x87::as_double(dy10), ry21 = x87::as_double(dy21);
    put_f32(g, DUQ_DX, (f32_at(g, DUQ10) * ry21 - f32_at(g, DUQ21) * ry10) * inv);
    put_f32(g, DVQ21, vq(2) - vq(1));
    const double dvq10 = vq(1) - vq(0);
    put_f32(g, DVQ10, dvq10);
    put_f32(g, DVQ_DX, inv * (ry21 * dvq10 - ry10 * f32_at(g, DVQ21)));

    g.ecx = 0;
    if (levelled(g)) {
        g.ecx = texture_level(read_f64(g.esp + MEASURE_F64), SETUP_A6_LEVEL_THRESHOLDS);
        if (g.ecx != 0) {
            put(g, LEVEL_SCALE, read_u32(HALF_POWER_SCALES + 4 * g.ecx));
            for (uint32_t i = 0; i < SCALED_VALUES; ++i)
                put_f32(g, UQ + 4 * i, f32_at(g, UQ + 4 * i) * f32_at(g, LEVEL_SCALE));
        }
    }

    const uint32_t node = at(g, CONTEXT);
    const uint32_t shade_input =
        read_u32(node + NODE_LIGHT_COUNT) != 0 ? read_u8(face + FACE_SHADE_B) : read_u32(node + NODE_LIGHT_LEVELS);
    put(g, SHADE, 31u - shade_input);
    put(g, CODE01, at(g, OC0) | (at(g, OC1) << 2));
    const int which = case_of(static_cast<int32_t>(y0), static_cast<int32_t>(y1), static_cast<int32_t>(y2));
    if (which < 3)
        put(g, X0_FIXED, x0 << 12);
    else
        put(g, X1_FIXED, x1 << 12);
    return run_textured_case(f, g, unit, FRAME, CASES[which], fill);
}

}  // namespace

// 0x46FE20 polygon_setup_a6: eax = the block, edx = the node. Faces walk in
// edx, the level stays in ecx until the last fill. Leaves eax changed and
// edx 0, everything else (the x87 stack too) as found.
void sub_0046FE20() {
    LiftedFrame f = lifted_enter(0x46FE20);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= FRAME_BYTES;
    put(g, POLYGON, g.eax);
    put(g, CONTEXT, g.edx);
    put(g, TEXTURE, read_u32(read_u32(g.eax + BLOCK_MATERIAL)));
    for (g.edx = read_u32(g.eax + BLOCK_FRAME_FACES); g.edx != 0; g.edx = read_u32(g.edx + FACE_NEXT))
        if (walk_face(f, g)) return;
    g.esp = f.add(g.esp, FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46FE20, sub_0046FE20);
