// The first list's set-up of flat-coloured blocks: each face that faces the
// view gets its gradients of A, a colour from the block's 5:6:5 word and its
// three edges set up and marked.
#include "game/raster/setups/edge_blocks.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t FRAME_BYTES = 124;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
// The frame, from esp after the prologue.
enum : uint32_t {
    COLOUR_MID = 16,
    COLOUR_HI = 20,
    DRAW_CONTEXT = 24,
    COLOUR_LO = 28,
    AREA_F = 32,
    X0_FIXED = 36,
    X1_FIXED = 40,
    VERTEX0 = 44,
    VERTEX2 = 48,
    Y1 = 52,
    LO_SCRATCH = 56,
    Y0 = 60,
    X0 = 64,
    Y2 = 68,
    CODE01 = 72,
    X1 = 76,
    DX02 = 80,
    OC0 = 84,
    OC1 = 88,
    DX12 = 92,
    X2 = 96,
    DX01 = 100,
    DY02 = 104,
    GRAD_Y = 108,
    GRAD_X = 112,
    OPERAND_A = 116,  // the fild operand slots
    OPERAND_B = 120,
};

// The colour register gains this for every face the walk reaches.
inline constexpr uint32_t COLOUR_ADVANCE = 0x13881388;

constexpr Frame FRAME{
    .face = &GuestContext::ecx,
    .oc2 = &GuestContext::ebx,
    .grad_x = GRAD_X,
    .grad_y = GRAD_Y,
    .dx = {DX01, DX12, DX02},
    .dy02 = DY02,
    .x = {X0, X1, X2},
    .x0_fixed = X0_FIXED,
    .x1_fixed = X1_FIXED,
    .oc0 = OC0,
    .oc1 = OC1,
    .code01 = CODE01,
    .colour = 0,
    .shade = 0,
    .dx_slot = OPERAND_A,
    .dy_slot = OPERAND_B,
    .start_slot = OPERAND_B,
    .recip_dy_slot = 0,
    .slope_scale = setup_a1_slope_scale,
    .start_row_offset = setup_a1_start_row_offset,
};

using enum Role;
using enum Code;
// {edge, top, role, partner, zero test, code, code late, chop returns, -}
constexpr Case CASES[6] = {
    {{0, 0, left, 1, false, oc1_oc0, false, 0x466EBE, 0x466EDB, 0},
     {1, 2, right, 0, false, oc1_oc2, true, 0x466F50, 0x466F6D, 0},
     {2, 2, left, 1, false, oc2_oc0, false, 0x466FD7, 0x466FF4, 0}},
    {{0, 0, left, 2, false, oc1_oc0, false, 0x467087, 0x4670A4, 0},
     {1, 1, left, 2, false, oc2_oc1, true, 0x46711E, 0x46713B, 0},
     {2, 0, right, 0, false, oc2_oc0, true, 0x4671B7, 0x4671D4, 0}},
    {{0, 0, left, 2, false, oc1_oc0, false, 0x467246, 0x467263, 0},
     {1, 2, lower_right, 0, true, oc2_oc1, true, 0x4672E5, 0x467302, 0},
     {2, 0, right, 0, true, oc2_oc0, false, 0x467392, 0x4673AF, 0}},
    {{0, 1, lower_right, 2, true, oc1_oc0, false, 0x467428, 0x467445, 0},
     {1, 2, right, 0, false, oc2_oc1, true, 0x4674B4, 0x4674D1, 0},
     {2, 2, left, 1, false, oc2_oc0, false, 0x46753B, 0x467558, 0}},
    {{0, 1, right, 0, true, oc1_oc0, false, 0x4675EF, 0x46760C, 0},
     {1, 1, left, 0, false, oc2_oc1, true, 0x467675, 0x467692, 0},
     {2, 0, lower_right, 1, false, oc2_oc0, false, 0x46770D, 0x46772A, 0}},
    {{0, 1, right, 0, true, oc1_oc0, false, 0x4677A3, 0x4677C0, 0},
     {1, 1, left, 0, true, oc2_oc1, true, 0x467831, 0x46784E, 0},
     {2, 2, left, 0, true, oc2_oc0, false, 0x4678FF, 0x46791C, 0}},
};

inline uint32_t at(const GuestContext& g, uint32_t place) { return read_u32(g.esp + place); }
inline void put(const GuestContext& g, uint32_t place, uint32_t v) { write_u32(g.esp + place, v); }

// A lit face: a quarter of its light level on the outer fields, half on
// the middle one, each held to its largest value.
void shade_face(GuestContext& g) {
    const uint32_t level = read_u8(g.ecx + FACE_SHADE_A);
    const uint32_t quarter = level >> 2, half = level >> 1;
    put(g, OPERAND_A, quarter);
    uint32_t lo = at(g, COLOUR_LO) + quarter;
    put(g, LO_SCRATCH, lo);
    uint32_t mid = at(g, COLOUR_MID) + half;
    uint32_t hi = at(g, COLOUR_HI) + quarter;
    if (static_cast<int32_t>(lo) > 31) lo = 31;
    if (static_cast<int32_t>(mid) > 63) mid = 63;
    if (static_cast<int32_t>(hi) > 31) hi = 31;
    g.ebp = lo;
    g.eax = hi << 11;
    g.edx = (mid << 5) + lo + g.eax;
}

// One face of the walk (ecx). True when a callee discarded the frame.
bool walk_face(LiftedFrame& f, GuestContext& g) {
    const uint32_t face = g.ecx;
    const uint32_t flags = read_u8(face + FACE_FLAGS);
    g.eax = (g.eax & 0xFFFF00FFu) | (flags << 8);
    g.edx += COLOUR_ADVANCE;
    if (flags & FACE_REPLACED) {
        for (const uint32_t e : FACE_EDGES) {
            g.eax = read_u32(face + e);
            write_u32(g.eax + EDGE_CACHE, 0);
        }
        return false;
    }
    if (flags & FACE_HIDDEN) return false;

    const uint32_t v0 = read_u32(face + FACE_CORNER_A);
    put(g, VERTEX0, v0);
    put(g, OC0, read_u32(v0 + RV_FLAGS) & SETUP_CLIP_BITS);
    g.ebp = read_u32(face + FACE_CORNER_B);
    put(g, OC1, read_u32(g.ebp + RV_FLAGS) & SETUP_CLIP_BITS);
    const uint32_t v2 = read_u32(face + FACE_CORNER_C);
    put(g, VERTEX2, v2);
    g.ebx = read_u32(v2 + RV_FLAGS);
    const uint32_t x0 = read_u32(v0 + RV_SCREEN_X), x1 = read_u32(g.ebp + RV_SCREEN_X), x2 = read_u32(v2 + RV_SCREEN_X);
    const uint32_t y0 = read_u32(v0 + RV_SCREEN_Y), y1 = read_u32(g.ebp + RV_SCREEN_Y), y2 = read_u32(v2 + RV_SCREEN_Y);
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
    put(g, OPERAND_B, dx01 * dy12);
    put(g, OPERAND_A, dx12 * dy01);
    put(g, OPERAND_A, at(g, OPERAND_B) - at(g, OPERAND_A));
    g.ebx &= SETUP_CLIP_BITS;
    write_f32(g.esp + AREA_F, static_cast<float>(x87::int_at(g.esp + OPERAND_A)));
    const double area_f = static_cast<double>(read_f32(g.esp + AREA_F));
    fnstsw_ax(x87_order(0.0, area_f));
    if (!above_ordered(0.0, area_f)) return false;

    // The gradients of A over the screen, the inverse kept as a double.
    const double inv = 1.0 / area_f;
    const double a0 = read_f32(v0 + RV_INV_DEPTH), a1 = read_f32(g.ebp + RV_INV_DEPTH), a2 = read_f32(v2 + RV_INV_DEPTH);
    const double d12 = a2 - a1;
    const double d01 = a1 - a0;
    put(g, OPERAND_A, dy12);
    const double nx_a = x87::int_at(g.esp + OPERAND_A) * d01;
    put(g, OPERAND_A, dy01);
    const double nx = nx_a - x87::int_at(g.esp + OPERAND_A) * d12;
    write_f32(g.esp + GRAD_X, static_cast<float>(nx * inv));
    put(g, OPERAND_A, dx12);
    const double ny_a = d01 * x87::int_at(g.esp + OPERAND_A);
    put(g, OPERAND_A, dx01);
    const double ny = ny_a - d12 * x87::int_at(g.esp + OPERAND_A);
    write_f32(g.esp + GRAD_Y, static_cast<float>(-(inv * ny)));
    g.eax = at(g, DRAW_CONTEXT);

    g.ebp = read_u32(g.eax + NODE_LIGHT_COUNT);
    if (g.ebp != 0) shade_face(g);

    put(g, CODE01, at(g, OC0) | (at(g, OC1) << 2));
    const int which = case_of(static_cast<int32_t>(y0), static_cast<int32_t>(y1), static_cast<int32_t>(y2));
    if (which < 3)
        put(g, X0_FIXED, x0 << 12);
    else
        put(g, X1_FIXED, x1 << 12);
    return run_case(f, g, unit, FRAME, CASES[which]);
}

}  // namespace

// 0x466C08 polygon_setup_a1: eax = the block, edx = the node. Its colour
// word, advanced for every face reached or brightened by a lit face's light
// level, goes to the faces' left edges. Leaves eax and edx changed (edx the
// colour register), everything else as found.
void sub_00466C08() {
    LiftedFrame f = lifted_enter(0x466C08);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= FRAME_BYTES;
    put(g, DRAW_CONTEXT, g.edx);
    g.edx = read_u16(g.eax + BLOCK_MATERIAL);
    put(g, COLOUR_LO, g.edx & 0x1F);
    put(g, COLOUR_MID, (g.edx >> 5) & 0x3F);
    put(g, COLOUR_HI, (g.edx >> 11) & 0x1F);
    for (g.ecx = read_u32(g.eax + BLOCK_FRAME_FACES); g.ecx != 0; g.ecx = read_u32(g.ecx + FACE_NEXT)) {
        if (walk_face(f, g)) return;
    }
    g.esp = f.add(g.esp, FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x466C08, sub_00466C08);
