// The first list's set-up of table-coloured blocks: each face that faces the
// view gets its gradients of A, a shade from its light level, a colour from
// three samples of the material's texel map through that shade's colour row,
// and its three edges set up and marked.
#include <algorithm>

#include "game/raster/setups/edge_blocks.h"

namespace {

using namespace setup_edges;

UnitState unit;

inline constexpr uint32_t FRAME_BYTES = 168;
inline constexpr uint32_t SAVED = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
// The frame, from esp after the prologue.
enum : uint32_t {
    SAMPLE_WORD = 0,
    COLOUR_ROW = 16,
    COLOUR1 = 20,
    COLOUR_BASE = 24,
    DRAW_CONTEXT = 64,
    INV_AREA = 68,
    AREA_F = 72,
    TEXEL_MAP = 76,
    X1_FIXED = 80,
    X0_FIXED = 84,
    VERTEX0 = 88,
    Y0 = 92,
    Y1 = 96,
    X1 = 100,
    Y2 = 104,
    X0 = 108,
    DX02 = 112,
    OC0 = 116,
    OC1 = 120,
    DX12 = 124,
    DX01 = 128,
    X2 = 132,
    DY02 = 136,
    COLOUR = 140,
    SHADE = 144,
    GRAD_Y = 148,
    GRAD_X = 152,
    OPERAND_A = 156,  // the fild operand slots
    OPERAND_B = 160,
    TEXEL = 164,
};

// The colour table: 32 rows of 256 four-byte entries just below the texel
// map, each entry's colour in its upper half.
inline constexpr uint32_t COLOUR_ROW_SHIFT = 10;
inline constexpr uint32_t COLOUR_ROWS = 32;
inline constexpr uint32_t LAST_SHADE = 31;
inline constexpr uint32_t ENTRY_COLOUR = 2;
// Halves the three fields of a 5:6:5 word at once.
inline constexpr uint32_t HALF_MASK = 0x7BEF;

constexpr Frame FRAME{
    .face = &GuestContext::edx,
    .oc2 = &GuestContext::ecx,
    .grad_x = GRAD_X,
    .grad_y = GRAD_Y,
    .dx = {DX01, DX12, DX02},
    .dy02 = DY02,
    .x = {X0, X1, X2},
    .x0_fixed = X0_FIXED,
    .x1_fixed = X1_FIXED,
    .oc0 = OC0,
    .oc1 = OC1,
    .code01 = 0,
    .colour = COLOUR,
    .shade = SHADE,
    .dx_slot = OPERAND_B,
    .dy_slot = OPERAND_A,
    .start_slot = OPERAND_A,
    .recip_dy_slot = OPERAND_A,
    .slope_scale = setup_a7_slope_scale,
    .start_row_offset = setup_a7_start_row_offset,
};

using enum Role;
using enum Code;
// {edge, top, role, partner, zero test, code, code late, chop returns, recip slot}
constexpr Case CASES[6] = {
    {{0, 0, left, 1, false, oc1_oc0, true, 0x471BF3, 0x471C16, 48},
     {1, 2, right, 0, false, oc1_oc2, true, 0x471CBC, 0x471CDF, 0},
     {2, 2, left, 1, false, oc2_oc0, false, 0x471D70, 0x471D93, 44}},
    {{0, 0, left, 2, false, oc1_oc0, true, 0x471E55, 0x471E78, 56},
     {1, 1, left, 2, false, oc2_oc1, false, 0x471F28, 0x471F4B, 52},
     {2, 0, right, 0, false, oc2_oc0, false, 0x471FF0, 0x472013, 0}},
    {{0, 0, left, 2, false, oc1_oc0, true, 0x47208C, 0x4720AF, 32},
     {1, 2, lower_right, 0, true, oc2_oc1, false, 0x47215F, 0x472182, 0},
     {2, 0, right, 0, true, oc2_oc0, false, 0x472215, 0x472238, 0}},
    {{0, 1, lower_right, 2, true, oc1_oc0, true, 0x4722C7, 0x4722EA, 0},
     {1, 2, right, 0, false, oc2_oc1, false, 0x472373, 0x472396, 0},
     {2, 2, left, 1, false, oc2_oc0, false, 0x472424, 0x472447, 36}},
    {{0, 1, right, 0, true, oc1_oc0, true, 0x4724F9, 0x47251C, 0},
     {1, 1, left, 0, false, oc2_oc1, false, 0x4725A7, 0x4725CA, 40},
     {2, 0, lower_right, 1, false, oc2_oc0, false, 0x47266F, 0x472692, 0}},
    {{0, 1, right, 0, true, oc1_oc0, true, 0x472712, 0x472735, 0},
     {1, 1, left, 0, true, oc2_oc1, false, 0x4727C7, 0x4727EA, 28},
     {2, 2, left, 0, true, oc2_oc0, false, 0x4728D3, 0x4728F6, 60}},
};

inline uint32_t at(const GuestContext& g, uint32_t place) { return read_u32(g.esp + place); }
inline void put(const GuestContext& g, uint32_t place, uint32_t v) { write_u32(g.esp + place, v); }
inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// The colour of one sample: its word's upper half picks the texel (high
// byte ORed into both bytes, the sign above), the texel the entry of the
// face's colour row.
uint32_t sample_colour(const GuestContext& g, uint32_t high_part) {
    const uint32_t index = sar(at(g, SAMPLE_WORD), 16) | high_part;
    write_u8(g.esp + TEXEL, read_u8(at(g, TEXEL_MAP) + index));
    return read_u16(at(g, COLOUR_ROW) + 4 * static_cast<uint32_t>(read_u8(g.esp + TEXEL)));
}

// The face's shade and colour (edx the face, eax the node, ebx its light
// count); ends with ebp = code01, eax = oc0 and ebx = y1 for the case tree.
void colour_face(GuestContext& g) {
    const uint32_t face = g.edx;
    if (g.ebx != 0) {
        g.eax = read_u8(face + FACE_SHADE_B);
        g.ebx = LAST_SHADE - g.eax;
    } else {
        g.ebp = read_u32(g.eax + NODE_LIGHT_LEVELS);
        g.ebx = LAST_SHADE - g.ebp;
    }
    put(g, SHADE, g.ebx);
    // The colour row is the one the left edges' shade byte names, the last
    // one for bytes past it: 31 minus a level outside 0..31 would put the
    // row up to megabytes below the table.
    const uint32_t row = std::min<uint32_t>(g.ebx & 0xFF, LAST_SHADE);
    put(g, COLOUR_ROW, at(g, COLOUR_BASE) - ((COLOUR_ROWS - row) << COLOUR_ROW_SHIFT));

    put(g, SAMPLE_WORD, read_u32(read_u32(face + FACE_UV_0)));
    const uint32_t c0 = sample_colour(g, sar(at(g, SAMPLE_WORD), 8) & 0xFF00);
    g.ebx = read_u32(face + FACE_UV_1);
    put(g, OPERAND_B, g.ebx);
    put(g, SAMPLE_WORD, read_u32(g.ebx));
    put(g, OPERAND_A, sar(at(g, SAMPLE_WORD), 8) & 0xFF00);
    const uint32_t c1 = sample_colour(g, at(g, OPERAND_A));
    put(g, COLOUR1, c1);
    // The third sample reads the second's record again.
    put(g, OPERAND_A, sar(read_u32(at(g, OPERAND_B)), 8) & 0xFF00);
    const uint32_t c2 = sample_colour(g, at(g, OPERAND_A));

    const uint32_t quarter_sum = (((c0 >> 1) & HALF_MASK) + ((at(g, COLOUR1) >> 1) & HALF_MASK)) >> 1;
    g.eax = (quarter_sum & HALF_MASK) + ((c2 >> 1) & HALF_MASK);
    g.ebx = c2;
    put(g, COLOUR, g.eax);
    g.eax = at(g, OC0);
    g.ebp = (at(g, OC1) << 2) | g.eax;
    g.ebx = at(g, Y1);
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

    const uint32_t v0 = read_u32(face + FACE_CORNER_A);
    put(g, VERTEX0, v0);
    put(g, OC0, read_u32(v0 + RV_FLAGS) & SETUP_CLIP_BITS);
    g.ebp = read_u32(face + FACE_CORNER_B);
    put(g, OC1, read_u32(g.ebp + RV_FLAGS) & SETUP_CLIP_BITS);
    put(g, X0, read_u32(v0 + RV_SCREEN_X));
    put(g, X1, read_u32(g.ebp + RV_SCREEN_X));
    g.ebx = read_u32(face + FACE_CORNER_C);
    put(g, X2, read_u32(g.ebx + RV_SCREEN_X));
    put(g, Y0, read_u32(v0 + RV_SCREEN_Y));
    put(g, Y1, read_u32(g.ebp + RV_SCREEN_Y));
    put(g, Y2, read_u32(g.ebx + RV_SCREEN_Y));

    const uint32_t dx01 = at(g, X1) - at(g, X0), dx12 = at(g, X2) - at(g, X1);
    put(g, DX01, dx01);
    put(g, DX12, dx12);
    g.esi = at(g, Y1) - at(g, Y0);
    g.edi = at(g, Y2) - at(g, Y1);
    put(g, DY02, at(g, Y2) - at(g, Y0));
    put(g, DX02, at(g, X2) - at(g, X0));
    const uint32_t dy01 = g.esi, dy12 = g.edi;
    put(g, OPERAND_B, dx01 * dy12);
    put(g, OPERAND_A, dx12 * dy01);
    g.ecx = read_u32(g.ebx + RV_FLAGS) & SETUP_CLIP_BITS;
    put(g, OPERAND_A, at(g, OPERAND_B) - at(g, OPERAND_A));
    write_f32(g.esp + AREA_F, static_cast<float>(x87::int_at(g.esp + OPERAND_A)));
    const double area_f = static_cast<double>(read_f32(g.esp + AREA_F));
    fnstsw_ax(x87_order(0.0, area_f));
    if (!above_ordered(0.0, area_f)) return false;

    // The gradients of A over the screen, through the f32 inverse.
    write_f32(g.esp + INV_AREA, static_cast<float>(1.0 / area_f));
    const double a0 = read_f32(at(g, VERTEX0) + RV_INV_DEPTH), a1 = read_f32(g.ebp + RV_INV_DEPTH),
                 a2 = read_f32(g.ebx + RV_INV_DEPTH);
    const double d12 = a2 - a1;
    const double d01 = a1 - a0;
    put(g, OPERAND_A, dy12);
    const double nx_a = x87::int_at(g.esp + OPERAND_A) * d01;
    put(g, OPERAND_A, dy01);
    const double nx = nx_a - x87::int_at(g.esp + OPERAND_A) * d12;
    write_f32(g.esp + GRAD_X, static_cast<float>(nx * static_cast<double>(read_f32(g.esp + INV_AREA))));
    put(g, OPERAND_A, dx12);
    const double ny_a = d01 * x87::int_at(g.esp + OPERAND_A);
    put(g, OPERAND_A, dx01);
    const double ny = ny_a - d12 * x87::int_at(g.esp + OPERAND_A);
    g.eax = at(g, DRAW_CONTEXT);
    const double product = ny * static_cast<double>(read_f32(g.esp + INV_AREA));
    g.ebx = read_u32(g.eax + NODE_LIGHT_COUNT);
    write_f32(g.esp + GRAD_Y, static_cast<float>(-product));

    colour_face(g);

    const int32_t y0 = static_cast<int32_t>(at(g, Y0)), y1 = static_cast<int32_t>(g.ebx),
                  y2 = static_cast<int32_t>(at(g, Y2));
    const int which = case_of(y0, y1, y2);
    if (which < 3)
        put(g, X0_FIXED, at(g, X0) << 12);
    else
        put(g, X1_FIXED, at(g, X1) << 12);
    return run_case(f, g, unit, FRAME, CASES[which]);
}

}  // namespace

// 0x471838 polygon_setup_a7: eax = the block, edx = the node. The block's
// +8 names the material's texel map, the colour table just below it. Leaves
// eax changed and edx 0, everything else as found.
void sub_00471838() {
    LiftedFrame f = lifted_enter(0x471838);
    GuestContext& g = guest();
    guest_push_registers(SAVED);
    g.esp -= FRAME_BYTES;
    put(g, DRAW_CONTEXT, g.edx);
    g.edx = read_u32(read_u32(g.eax + BLOCK_MATERIAL));
    put(g, TEXEL_MAP, g.edx);
    g.edx = read_u32(g.eax + BLOCK_FRAME_FACES);
    if (g.edx != 0) {
        g.eax = at(g, TEXEL_MAP) + ENTRY_COLOUR;
        put(g, COLOUR_BASE, g.eax);
        for (; g.edx != 0; g.edx = read_u32(g.edx + FACE_NEXT))
            if (walk_face(f, g)) return;
    }
    g.esp = f.add(g.esp, FRAME_BYTES);
    guest_pop_registers(SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x471838, sub_00471838);
