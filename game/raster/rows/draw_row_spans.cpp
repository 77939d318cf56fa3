// draw_row_spans: one row of the 3D view from its span records, each drawn
// by the body that its kind names in the image's kind table. The bodies run
// on the function's frame: `span` and the row are frame slots, and the
// perspective bodies keep their run stepping in frame slots across the
// float_to_int_chop calls.
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"
#include "game/render/render.h"

namespace {

static UnitState unit;

// Frame, from esp after the prologue (push ebp; sub esp, 644; push edi,
// esi, ebx): the saves at +0..+11, the locals at +12..+655.
inline constexpr uint32_t LOCALS_BYTES = 644;
inline constexpr uint32_t F_SPAN = 16;
// 12 bytes of saves and 644 of locals put the saved ebp at 656 and the return address at 660, so
// the two arguments follow at 664 and 668. Any change to the pushes or to LOCALS_BYTES moves these
// offsets.
inline constexpr uint32_t F_ROW = 664;
inline constexpr uint32_t F_LIST = 668;
// Scratch of the bodies; a body writes each slot before it reads it.
inline constexpr uint32_t F_X = 20;
inline constexpr uint32_t F_COLOUR_TABLE = 24;
inline constexpr uint32_t F_CONVERT = 28;
inline constexpr uint32_t F_DEPTH_STEP = 32;
inline constexpr uint32_t F_DEPTH = 36;
inline constexpr uint32_t F_TEXEL = 40;
inline constexpr uint32_t F_DEPTH_ENTRIES = 44;
inline constexpr uint32_t F_LEVEL_BASE = 48;
inline constexpr uint32_t F_LEVEL_PITCH = 52;
inline constexpr uint32_t F_DEST = 56;
inline constexpr uint32_t F_KEYED_V = 60;
// The perspective run stepping.
inline constexpr uint32_t P_DX_REF = 72;
// Floats: u/z and v/z at x_start. They are not texel positions until multiplied by z, unlike
// P_U_START and P_V_START below.
inline constexpr uint32_t P_START_U = 76;
inline constexpr uint32_t P_START_V = 80;
inline constexpr uint32_t P_Z_START = 84;
// The three AHEAD slots hold 1/z, u/z and v/z. They begin at the first pixel, and while full runs
// are drawn they stand at a later run boundary than the pixels do.
inline constexpr uint32_t P_AHEAD_INV_Z = 88;
inline constexpr uint32_t P_AHEAD_U = 92;
inline constexpr uint32_t P_AHEAD_V = 96;
inline constexpr uint32_t P_GRAD_INV_Z = 100;
inline constexpr uint32_t P_GRAD_U = 104;
inline constexpr uint32_t P_GRAD_V = 108;
// The gradients for a whole run, set only when the span has more than 8 pixels.
inline constexpr uint32_t P_STEP_INV_Z = 112;
inline constexpr uint32_t P_STEP_U = 116;
inline constexpr uint32_t P_STEP_V = 120;
// 16.16 texel positions at the two ends of the current run. The pixels between them are stepped
// linearly by P_DU and P_DV.
inline constexpr uint32_t P_U_START = 124;
inline constexpr uint32_t P_V_START = 128;
inline constexpr uint32_t P_U_END = 132;
inline constexpr uint32_t P_V_END = 136;
inline constexpr uint32_t P_DU = 140;
inline constexpr uint32_t P_DV = 144;
inline constexpr uint32_t P_REMAINING = 148;
// A flag rather than a count: it is 1 once any full run has been drawn, and it decides how the
// last run finds its end.
inline constexpr uint32_t P_RUNS_DRAWN = 152;
inline constexpr uint32_t P_Z_NEXT = 156;
inline constexpr uint32_t P_DEST = 160;
inline constexpr uint32_t P_COLOUR_TABLE = 164;  // or the 16-bit texels, or the shade block
inline constexpr uint32_t P_SHADE = 168;
inline constexpr uint32_t P_SHADE_DX = 172;
inline constexpr uint32_t RUN_PIXELS = 8;

// The bodies' own copies of next_span's two instructions.
enum : uint32_t {
    STEP_FLAT = 0x4734A2,
    STEP_FLAT_INDEX = 0x4735A3,
    STEP_FILL = 0x4735E3,
    STEP_FILL_COPY = 0x473623,
    STEP_FLAT_BLEND = 0x473685,
    STEP_BACKDROP = 0x47601A,
    STEP_TEXTURED = 0x473732,
    STEP_TEXTURED_LEVELS = 0x473824,
    STEP_TEXTURED_GOURAUD = 0x4738F9,
    STEP_TEXTURED_INDEX = 0x473B00,
};

// The count is taken mod 32, as the x86 shift does; a larger count in C++ would be undefined.
inline int32_t sar(uint32_t v, uint32_t n) { return static_cast<int32_t>(v) >> (n & 31); }
inline uint32_t sar_u(uint32_t v, uint32_t n) { return static_cast<uint32_t>(sar(v, n)); }
// Copies a float as its raw word, with no conversion on the way.
inline uint32_t f32_bits_at(uint32_t va) { return read_u32(va); }
inline double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }
// The arithmetic is done in double and rounded to single here. Later steps read the rounded value
// back, so keeping a result in a local instead would change low bits and, in the end, texels.
inline void set_f32(uint32_t va, double v) { write_f32(va, static_cast<float>(v)); }

// The record that `span` names, and its SurfaceRecord.
inline uint32_t current_span(const GuestContext& g) { return read_u32(g.esp + F_SPAN); }
inline uint32_t surface_of(uint32_t span) { return read_u32(span + RECORD_EDGE); }
inline bool before_end(uint32_t span, uint32_t x) {
    // A signed comparison, with x_end read from the record each time. The end pixel itself is not
    // drawn.
    return static_cast<int32_t>(x) < read_i32(span + RECORD_X_END);
}

// texture + 2 - (32 - level) * 1024: colour(level, t) is the u16 at + 4t.
inline uint32_t colour_table_of(uint32_t s) {
    // For level 13 the table starts at texture - 19 * 1024 + 2 = texture - 19454. The 2 selects
    // the high half of each 4-byte entry, where the colour is.
    const uint32_t level = read_u8(s + EDGE_SHADE);
    return read_u32(s + SURFACE_TEXTURE) + 2u - (32u - level) * SHADE_TABLE_BYTES;
}

// ---- flat, fill, depth-tested and backdrop kinds ------------------------------------

// span_flat, span_flat_index, span_fill: one value a span (the fill word
// again for every pixel).
enum class Flat { colour, index, fill };
void flat_span(const GuestContext& g, Flat kind) {
    const uint32_t span = current_span(g);
    const uint32_t s = surface_of(span);
    uint16_t c = 0;
    if (kind == Flat::colour) c = read_u16(s + EDGE_COLOUR);
    if (kind == Flat::index) c = read_u8(s + EDGE_COLOUR);
    uint32_t x = read_u32(span + RECORD_X_START);
    // An empty or reversed span writes nothing; the check must come first because the loop body
    // runs before its own test.
    if (!before_end(span, x)) return;
    const uint32_t row = read_u32(g.esp + F_ROW);
    do {
        if (kind == Flat::fill) c = fill_colour_pair.as<uint16_t>().get();
        write_u16(row + 2 * x, c);
        ++x;
    } while (before_end(span, x));
}

void flat_blend_span(const GuestContext& g) {
    const uint32_t span = current_span(g);
    // The span's half of the blend is the same for all its pixels, so it is computed once. The
    // other half is read back from the row, so the result depends on what earlier records drew
    // there.
    const uint32_t h = (read_u16(surface_of(span) + EDGE_COLOUR) >> 1) & HALF_BLEND_MASK;
    uint32_t x = read_u32(span + RECORD_X_START);
    if (!before_end(span, x)) return;
    const uint32_t row = read_u32(g.esp + F_ROW);
    do {
        const uint32_t p = read_u16(row + 2 * x);
        write_u16(row + 2 * x, static_cast<uint16_t>(((p >> 1) & HALF_BLEND_MASK) + h));
        ++x;
    } while (before_end(span, x));
}

// The depth step and start of both depth-tested kinds: trunc(inv_z_dx) and
// then trunc(inv_z), each shifted by depth_shift mod 32, into F_DEPTH_STEP
// and F_DEPTH. ebx keeps the surface and esi the DepthBuffer across the
// calls, as the guest keeps them in registers.
bool depth_start(LiftedFrame& f, GuestContext& g, ReturnVa step_site, ReturnVa start_site) {
    // Returns true when a conversion reports that the function must be left at once. The flag goes
    // up through the body to sub_00473360, which then returns without taking its frame down, so
    // nothing may touch the frame after a true.
    g.ebx = surface_of(current_span(g));
    g.esi = current_depth_image.get();
    g.edi = g.esi + DEPTH_BUFFER_ENTRIES;
    if (x87::store_chopped(f, step_site, unit, f32_at(g.ebx + EDGE_PIXEL_STEP), g.esp + F_CONVERT)) return true;
    // Both conversions store into F_CONVERT, so the step has to be moved out before the second one
    // overwrites it.
    write_u32(g.esp + F_DEPTH_STEP, read_u32(g.esp + F_CONVERT));
    if (x87::store_chopped(f, start_site, unit, f32_at(g.ebx + EDGE_VALUE), g.esp + F_CONVERT)) return true;
    write_u32(g.esp + F_DEPTH, read_u32(g.esp + F_CONVERT));
    // The shift is arithmetic and comes after the truncation. A step of -100.5 with a shift of 4
    // becomes -100 and then -7, so negative steps round down, not toward zero.
    write_u32(g.esp + F_DEPTH_STEP, sar_u(read_u32(g.esp + F_DEPTH_STEP), read_u8(g.esi + DEPTH_BUFFER_SHIFT)));
    write_u32(g.esp + F_DEPTH, sar_u(read_u32(g.esp + F_DEPTH), read_u8(g.esi + DEPTH_BUFFER_SHIFT)));
    write_u32(g.esp + F_DEPTH_ENTRIES, g.edi);
    return false;
}

// Whether depth z passes at pixel x of the current row: its low 16 bits
// above the entry, with the row and the row length read again.
inline bool depth_passes(const GuestContext& g, uint32_t z, uint32_t x) {
    // Row 3 of an image 640 entries long gives index 1925 at x = 5, which is byte 3850 of the
    // entries.
    const uint32_t index = static_cast<uint32_t>(current_row.get()) * read_u32(g.esi + DEPTH_BUFFER_ROW_LENGTH) + x;
    // Equal depths fail. Only the low 16 bits count, so 0x12345 is compared as 0x2345. The entry
    // is just read: neither depth-tested body stores its own depth.
    return (z & 0xFFFFu) > read_u16(read_u32(g.esp + F_DEPTH_ENTRIES) + 2 * index);
}

bool flat_depth_span(LiftedFrame& f, GuestContext& g) {
    // Must run before anything below: it also leaves the surface in ebx and the depth image in
    // esi, which the colour read and depth_passes rely on.
    if (depth_start(f, g, 0x4734C4, 0x4734DA)) return true;
    const uint32_t span = current_span(g);
    const uint16_t c = read_u16(g.ebx + EDGE_COLOUR);
    uint32_t x = read_u32(span + RECORD_X_START);
    if (!before_end(span, x)) return false;
    const uint32_t row = read_u32(g.esp + F_ROW);
    const uint32_t step = read_u32(g.esp + F_DEPTH_STEP);
    uint32_t z = read_u32(g.esp + F_DEPTH);
    do {
        if (depth_passes(g, z, x)) write_u16(row + 2 * x, c);
        // Depth moves on for hidden pixels too, or the later ones would be tested with the wrong
        // value.
        z += step;
        ++x;
    } while (before_end(span, x));
    return false;
}

void backdrop_span(const GuestContext& g) {
    const uint32_t span = current_span(g);
    // Start of the same row in the picture, whose rows are view_surface_width pixels long: row 20
    // at a width of 640 starts 25600 bytes in. The copy uses the same x on both sides, so the
    // picture does not scroll with the span.
    const uint32_t src = backdrop_picture.get() +
                         2u * (static_cast<uint32_t>(current_row.get()) * static_cast<uint32_t>(view_surface_width.get()));
    uint32_t x = read_u32(span + RECORD_X_START);
    if (!before_end(span, x)) return;
    const uint32_t row = read_u32(g.esp + F_ROW);
    do {
        write_u16(row + 2 * x, read_u16(src + 2 * x));
        ++x;
    } while (before_end(span, x));
}

// ---- affine textured kinds -----------------------------------------------------------

struct Affine {
    // State of one affine span: x, u and v advance with each pixel, while dx keeps the distance
    // from the reference pixel for other values that need the same move, such as the Gouraud
    // shade.
    uint32_t span, s, x;
    uint32_t u, v, dx;
};

// u and v moved from x_ref >> 12 to x_start (copies when dx is 0: the same).
Affine affine_start(const GuestContext& g) {
    Affine a{};
    a.span = current_span(g);
    a.s = surface_of(a.span);
    a.x = read_u32(a.span + RECORD_X_START);
    // EDGE_X has 12 fraction bits. With the reference at pixel 50 and x_start at 53, dx is 3 and a
    // u step of 0x6000 adds 0x12000. A negative dx works as well, because the unsigned product
    // wraps to the right 32-bit result.
    a.dx = a.x - sar_u(read_u32(a.s + EDGE_X), 12);
    a.u = read_u32(a.s + EDGE_EXTRA_A);
    a.v = read_u32(a.s + EDGE_EXTRA_B);
    if (a.dx != 0) {
        a.u += read_u32(a.s + SURFACE_U_DX) * a.dx;
        a.v += read_u32(a.s + SURFACE_V_DX) * a.dx;
    }
    return a;
}

// Row from bits 16..23 of v, column the whole integer part of u.
inline uint32_t affine_index(uint32_t u, uint32_t v) { return (sar_u(v, 8) & 0xFF00u) | sar_u(u, 16); }

// shaded looks the texel up in the colour table, keyed does the same but leaves the pixel alone
// for texel 0, index stores the texel number itself, and blend mixes the looked-up colour with the
// pixel already in the row.
enum class AffineOp { shaded, keyed, index, blend };

void affine_span(const GuestContext& g, AffineOp op) {
    Affine a = affine_start(g);
    const uint32_t table = op == AffineOp::index ? 0 : colour_table_of(a.s);
    // Written before the check for an empty span, so the slot is set even when no pixel is drawn.
    if (op != AffineOp::index) write_u32(g.esp + F_COLOUR_TABLE, table);
    if (!before_end(a.span, a.x)) return;
    uint32_t dest = read_u32(g.esp + F_ROW) + 2 * a.x;
    do {
        // The texture address, like the two steps below, is read from the surface again for each
        // pixel.
        const uint32_t t = read_u8(read_u32(a.s + SURFACE_TEXTURE) + affine_index(a.u, a.v));
        switch (op) {
        case AffineOp::shaded: write_u16(dest, read_u16(table + 4 * t)); break;
        case AffineOp::keyed:
            if (t != 0) write_u16(dest, read_u16(table + 4 * t));
            break;
        case AffineOp::index: write_u16(dest, static_cast<uint16_t>(t)); break;
        case AffineOp::blend: write_u16(dest, half_blend(read_u16(table + 4 * t), read_u16(dest))); break;
        }
        a.u += read_u32(a.s + SURFACE_U_DX);
        a.v += read_u32(a.s + SURFACE_V_DX);
        ++a.x;
        dest += 2;
    } while (before_end(a.span, a.x));
}

void levels_span(const GuestContext& g) {
    const uint32_t span0 = current_span(g);
    const uint32_t s0 = surface_of(span0);
    const uint32_t texture = read_u32(s0 + SURFACE_TEXTURE);
    // The level entries lie at the texture address itself, and the entry's offset counts from
    // there too, not from the end of the entries.
    const uint32_t entry = texture + LEVEL_ENTRY_BYTES * read_u8(s0 + SURFACE_TEXTURE_LEVEL);
    const uint32_t base = texture + read_u32(entry + LEVEL_ENTRY_OFFSET);
    const uint32_t pitch = read_u16(entry + LEVEL_ENTRY_PITCH);
    write_u32(g.esp + F_LEVEL_BASE, base);
    write_u32(g.esp + F_LEVEL_PITCH, pitch);
    Affine a = affine_start(g);
    const uint32_t table = colour_table_of(a.s);
    write_u32(g.esp + F_COLOUR_TABLE, table);
    if (!before_end(a.span, a.x)) return;
    uint32_t dest = read_u32(g.esp + F_ROW) + 2 * a.x;
    do {
        // The pitch differs by level, so row and column are multiplied and added instead of packed
        // as in affine_index, and v is not cut to 8 bits. With a pitch of 64, row 3 and column 5
        // give 197. The coordinates must therefore already fit the chosen level.
        const uint32_t t = read_u8(base + sar_u(a.v, 16) * pitch + sar_u(a.u, 16));
        write_u16(dest, read_u16(table + 4 * t));
        a.u += read_u32(a.s + SURFACE_U_DX);
        a.v += read_u32(a.s + SURFACE_V_DX);
        ++a.x;
        dest += 2;
    } while (before_end(a.span, a.x));
}

void gouraud_span(const GuestContext& g) {
    Affine a = affine_start(g);
    uint32_t shade = read_u32(a.s + EDGE_EXTRA_C);
    // The shade belongs to the same reference pixel as u and v, so it needs the same move to
    // x_start.
    if (a.dx != 0) shade += read_u32(a.s + SURFACE_SHADE_DX) * a.dx;
    // Address of the colour for level 0 and texel 0. The level changes along the span, so it is
    // added per pixel instead of going through colour_table_of.
    const uint32_t block = read_u32(a.s + SURFACE_TEXTURE) - (SHADE_TABLES_BYTES - 2);
    write_u32(g.esp + F_COLOUR_TABLE, block);
    if (!before_end(a.span, a.x)) return;
    uint32_t dest = read_u32(g.esp + F_ROW) + 2 * a.x;
    write_u32(g.esp + F_DEST, dest);
    do {
        const uint32_t t = read_u8(read_u32(a.s + SURFACE_TEXTURE) + affine_index(a.u, a.v));
        // The level is the integer part of the 16.16 shade: 0x20000 is level 2, and with texel 7
        // the entry lies 4 * (512 + 7) = 2076 bytes into the block. The level is not clamped, so
        // the surface's shade and step must keep it in range.
        write_u16(dest, read_u16(block + 4 * (sar_u(shade, 16) * 256 + t)));
        a.u += read_u32(a.s + SURFACE_U_DX);
        a.v += read_u32(a.s + SURFACE_V_DX);
        shade += read_u32(a.s + SURFACE_SHADE_DX);
        ++a.x;
        dest += 2;
    } while (before_end(a.span, a.x));
}

bool textured_depth_span(LiftedFrame& f, GuestContext& g) {
    // The conversions come first and may leave the function, so the affine values are fetched only
    // afterwards.
    if (depth_start(f, g, 0x473948, 0x47395E)) return true;
    Affine a = affine_start(g);
    const uint32_t table = colour_table_of(a.s);
    write_u32(g.esp + F_COLOUR_TABLE, table);
    if (!before_end(a.span, a.x)) return false;
    uint32_t dest = read_u32(g.esp + F_ROW) + 2 * a.x;
    const uint32_t step = read_u32(g.esp + F_DEPTH_STEP);
    uint32_t z = read_u32(g.esp + F_DEPTH);
    do {
        const uint8_t t = read_u8(read_u32(a.s + SURFACE_TEXTURE) + affine_index(a.u, a.v));
        write_u8(g.esp + F_TEXEL, t);
        // The texel is fetched before the depth test, but the colour table is read only for a
        // visible pixel. All the steps below are taken either way.
        if (depth_passes(g, z, a.x)) write_u16(dest, read_u16(table + 4u * t));
        z += step;
        a.u += read_u32(a.s + SURFACE_U_DX);
        a.v += read_u32(a.s + SURFACE_V_DX);
        ++a.x;
        dest += 2;
    } while (before_end(a.span, a.x));
    // Leaves the depth of the pixel after the last one in the slot. An empty span returns earlier
    // and keeps the start depth there.
    write_u32(g.esp + F_DEPTH, z);
    return false;
}

// ---- perspective textured kinds ------------------------------------------------------

enum class PerspOp { shaded, direct, gouraud, index, keyed, blend };

// One body: its pixel operation and the return addresses of its twelve
// conversions (u, v at the start; u_end, v_end of the first run, of each
// later full run and of the last run after full runs; u, v at the start and
// the end of a span of at most 8 pixels).
struct PerspBody {
    PerspOp op;
    // A 20-pixel span uses sites 0 to 3, then 4 and 5 once for each of its two full runs, then 6
    // and 7 for the last 4 pixels. A 5-pixel span uses 0, 1 and 8 to 11.
    ReturnVa sites[12];
};

// gouraud and index give their sites; the other four lie in their bodies
// in the same order.
constexpr PerspBody PERSP_SHADED{PerspOp::shaded,
                                 {0x473CB6, 0x473D0B, 0x473D96, 0x473DA7, 0x473F08, 0x473F20, 0x473FE4, 0x474003,
                                  0x47407D, 0x474097, 0x4740FD, 0x47411D}};
constexpr PerspBody PERSP_DIRECT{PerspOp::direct,
                                 {0x4741FB, 0x474255, 0x4742EA, 0x4742FD, 0x474476, 0x474490, 0x474561, 0x474583,
                                  0x474606, 0x474621, 0x47468F, 0x4746B1}};
constexpr PerspBody PERSP_GOURAUD{PerspOp::gouraud,
                                  {0x4747AD, 0x474829, 0x4748C5, 0x4748D8, 0x474A94, 0x474AAE, 0x474B85, 0x474BA8,
                                   0x474C5F, 0x474C7B, 0x474CEC, 0x474D16}};
constexpr PerspBody PERSP_INDEX{PerspOp::index,
                                {0x474DF6, 0x474E53, 0x474EEC, 0x474EFF, 0x475083, 0x47509D, 0x475174, 0x475197,
                                 0x47521D, 0x475239, 0x4752AA, 0x4752CD}};
constexpr PerspBody PERSP_KEYED{PerspOp::keyed,
                                {0x4753C4, 0x475429, 0x4754D0, 0x4754E5, 0x47568D, 0x4756A9, 0x475794, 0x4757BA,
                                 0x47584C, 0x47586B, 0x4758E6, 0x47590D}};
constexpr PerspBody PERSP_BLEND{PerspOp::blend,
                                {0x475A10, 0x475A7A, 0x475B27, 0x475B3D, 0x475CF5, 0x475D12, 0x475E06, 0x475E2E,
                                 0x475EC6, 0x475EE6, 0x475F66, 0x475F8D}};

// Pixels from (u, v) by du, dv: `count` of them in a full run, or while the
// count read and decremented from P_REMAINING stays above 0 in the last.
void persp_pixels(GuestContext& g, PerspOp op, bool last_run) {
    const uint32_t fr = g.esp;
    const uint32_t s = surface_of(current_span(g));
    // The index kind does not set this slot, so it may hold a leftover from another body there;
    // only the other operations use the value.
    const uint32_t table = read_u32(fr + P_COLOUR_TABLE);
    const uint32_t du = read_u32(fr + P_DU), dv = read_u32(fr + P_DV);
    uint32_t u = read_u32(fr + P_U_START), v = read_u32(fr + P_V_START);
    uint32_t dest = read_u32(fr + P_DEST);
    uint32_t shade = op == PerspOp::gouraud ? read_u32(fr + P_SHADE) : 0;
    const uint32_t shade_dx = op == PerspOp::gouraud ? read_u32(fr + P_SHADE_DX) : 0;
    uint32_t left = last_run ? read_u32(fr + P_REMAINING) : RUN_PIXELS;
    for (;;) {
        // The count drops before it is tested, so a last run of 3 pixels leaves -1 in P_REMAINING,
        // not 0. A count that is already 0 or negative draws nothing.
        const uint32_t before = left--;
        if (static_cast<int32_t>(before) <= 0) break;
        // Unlike affine_index, this keeps the whole integer part of v, so a row past 255 reads
        // beyond a 256 x 256 texture instead of wrapping.
        const uint32_t index = sar_u(v, 16) * 256u + sar_u(u, 16);
        if (op == PerspOp::direct) {
            // Here the texture itself holds 16-bit colours, and the table slot is its address.
            write_u16(dest, read_u16(table + 2 * index));
        } else {
            const uint32_t t = read_u8(read_u32(s + SURFACE_TEXTURE) + index);
            switch (op) {
            case PerspOp::shaded: write_u16(dest, read_u16(table + 4 * t)); break;
            case PerspOp::gouraud: write_u16(dest, read_u16(table + 4 * (sar_u(shade, 16) * 256u + t))); break;
            case PerspOp::index: write_u16(dest, static_cast<uint16_t>(t)); break;
            case PerspOp::keyed:
                if (t != 0) write_u16(dest, read_u16(table + 4 * t));
                break;
            case PerspOp::blend: write_u16(dest, half_blend(read_u16(table + 4 * t), read_u16(dest))); break;
            case PerspOp::direct: break;
            }
        }
        dest += 2;
        u += du;
        v += dv;
        shade += shade_dx;
    }
    if (last_run) write_u32(fr + P_REMAINING, left);
    // The destination and the shade carry on into the next run. u and v are not saved, since
    // persp_span sets fresh start values for each run.
    write_u32(fr + P_DEST, dest);
    if (op == PerspOp::gouraud) write_u32(fr + P_SHADE, shade);
}

// (end - start) / 8 toward zero: 7 added to a negative difference before
// the shift.
inline uint32_t run_quotient(uint32_t diff) {
    // A difference of -9 becomes -2 and shifts to -1; without the 7 the shift would give -2.
    if (static_cast<int32_t>(diff) < 0) diff += 7;
    return sar_u(diff, 3);
}

// Values at the last run's first pixel moved r pixels on with the gradients.
void advance_ahead(uint32_t fr, uint32_t r) {
    // r is a pixel count, so the per-pixel gradients are used here and not the per-run steps. Each
    // sum is rounded to single as it is stored.
    const double n = x87::as_double(r);
    set_f32(fr + P_AHEAD_INV_Z, n * f32_at(fr + P_GRAD_INV_Z) + f32_at(fr + P_AHEAD_INV_Z));
    set_f32(fr + P_AHEAD_U, n * f32_at(fr + P_GRAD_U) + f32_at(fr + P_AHEAD_U));
    set_f32(fr + P_AHEAD_V, n * f32_at(fr + P_GRAD_V) + f32_at(fr + P_AHEAD_V));
}

// u_end, v_end at the span's end with z in double, and the last run's
// steps (idiv by r: -2^31 / -1 keeps the low bits).
bool last_run_ends(LiftedFrame& f, GuestContext& g, ReturnVa u_site, ReturnVa v_site) {
    // z stays in double here, while P_Z_START and P_Z_NEXT are singles. Passing it through a slot
    // could change the last bits of both ends.
    double z = 1.0 / f32_at(g.esp + P_AHEAD_INV_Z);
    if (x87::store_chopped(f, u_site, unit, f32_at(g.esp + P_AHEAD_U) * z, g.esp + P_U_END)) return true;
    // The count and the two ends are read back from the frame after the conversion has stored its
    // result there.
    uint32_t r = read_u32(g.esp + P_REMAINING);
    uint32_t diff = read_u32(g.esp + P_U_END) - read_u32(g.esp + P_U_START);
    // The difference is sign-extended to 64 bits, and the quotient is cut toward zero. r must not
    // be 0; persp_span returns before this call when it is. The last run divides by its own
    // length, so its steps fit 1 to 8 pixels.
    write_u32(g.esp + P_DU, divide_i64_by_i32(static_cast<uint32_t>(sar(diff, 31)), diff, r).quotient);
    if (x87::store_chopped(f, v_site, unit, z * f32_at(g.esp + P_AHEAD_V), g.esp + P_V_END)) return true;
    r = read_u32(g.esp + P_REMAINING);
    diff = read_u32(g.esp + P_V_END) - read_u32(g.esp + P_V_START);
    write_u32(g.esp + P_DV, divide_i64_by_i32(static_cast<uint32_t>(sar(diff, 31)), diff, r).quotient);
    return false;
}

bool persp_span(LiftedFrame& f, GuestContext& g, const PerspBody& b) {
    // Draws a perspective span as runs of 8 pixels with exact texel positions at the run ends and
    // linear steps between them, so it needs one division per run and not one per pixel. All state
    // that must outlast a conversion is kept in the frame. What is left after the full runs, up to
    // 8 pixels, is drawn as a shorter run with its own end point.
    uint32_t fr = g.esp;
    {
        const uint32_t span = current_span(g);
        const uint32_t s = surface_of(span);
        const uint32_t x_start = read_u32(span + RECORD_X_START);
        const uint32_t dx_ref = x_start - sar_u(read_u32(s + EDGE_X), 12);
        write_u32(fr + P_DX_REF, dx_ref);
        // At the reference pixel the values are copied as they are; otherwise each moves by the
        // distance times its gradient, which is negative when x_start lies to the left.
        if (dx_ref == 0) {
            write_u32(fr + P_START_U, f32_bits_at(s + EDGE_EXTRA_A));
            write_u32(fr + P_START_V, f32_bits_at(s + EDGE_EXTRA_B));
            write_u32(fr + P_AHEAD_INV_Z, f32_bits_at(s + EDGE_VALUE));
        } else {
            const double d = x87::as_double(dx_ref);
            set_f32(fr + P_START_U, f32_at(s + EDGE_EXTRA_A) + d * f32_at(s + SURFACE_U_DX));
            set_f32(fr + P_START_V, f32_at(s + EDGE_EXTRA_B) + d * f32_at(s + SURFACE_V_DX));
            set_f32(fr + P_AHEAD_INV_Z, f32_at(s + EDGE_VALUE) + f32_at(s + EDGE_PIXEL_STEP) * d);
        }
        set_f32(fr + P_Z_START, 1.0 / f32_at(fr + P_AHEAD_INV_Z));
        // The AHEAD values start at the first pixel. A span of at most 8 pixels relies on that,
        // because nothing moves them before the last run.
        write_u32(fr + P_AHEAD_U, read_u32(fr + P_START_U));
        write_u32(fr + P_AHEAD_V, read_u32(fr + P_START_V));
        write_u32(fr + P_GRAD_INV_Z, f32_bits_at(s + EDGE_PIXEL_STEP));
        write_u32(fr + P_GRAD_U, f32_bits_at(s + SURFACE_U_DX));
        write_u32(fr + P_GRAD_V, f32_bits_at(s + SURFACE_V_DX));
        // Chooses what P_COLOUR_TABLE means for persp_pixels: the 16-bit texels, the whole shade
        // block, or the table of one level. The Gouraud shade is taken as it stands, without a
        // move by dx_ref.
        switch (b.op) {
        case PerspOp::direct: write_u32(fr + P_COLOUR_TABLE, read_u32(s + SURFACE_TEXTURE)); break;
        case PerspOp::gouraud:
            write_u32(fr + P_COLOUR_TABLE, read_u32(s + SURFACE_TEXTURE) - (SHADE_TABLES_BYTES - 2));
            write_u32(fr + P_SHADE, read_u32(s + EDGE_EXTRA_D));
            write_u32(fr + P_SHADE_DX, read_u32(s + SURFACE_PERSP_SHADE_DX));
            break;
        case PerspOp::index: break;
        default: write_u32(fr + P_COLOUR_TABLE, colour_table_of(s)); break;
        }
    }
    if (x87::store_chopped(f, b.sites[0], unit, f32_at(g.esp + P_Z_START) * f32_at(g.esp + P_START_U),
                           g.esp + P_U_START))
        return true;
    if (x87::store_chopped(f, b.sites[1], unit, f32_at(g.esp + P_Z_START) * f32_at(g.esp + P_START_V),
                           g.esp + P_V_START))
        return true;
    // The frame address is taken from esp again after the calls.
    fr = g.esp;
    {
        const uint32_t span = current_span(g);
        const uint32_t x_start = read_u32(span + RECORD_X_START);
        write_u32(fr + P_DEST, read_u32(fr + F_ROW) + 2 * x_start);
        write_u32(fr + P_REMAINING, read_u32(span + RECORD_X_END) - x_start);
    }
    // Strictly more than 8: a span of exactly 8 pixels counts as a last run, so the last run is
    // never left empty by the full ones.
    if (static_cast<int32_t>(read_u32(fr + P_REMAINING) - RUN_PIXELS) > 0) {
        // The run length is fixed at 8 in the code, but this factor comes from guest memory. The
        // AHEAD values meet the run ends only while it is 8.0.
        const double factor = static_cast<double>(run_factor.get());
        set_f32(fr + P_STEP_INV_Z, factor * f32_at(fr + P_GRAD_INV_Z));
        set_f32(fr + P_STEP_U, factor * f32_at(fr + P_GRAD_U));
        set_f32(fr + P_STEP_V, factor * f32_at(fr + P_GRAD_V));
        set_f32(fr + P_AHEAD_INV_Z, f32_at(fr + P_STEP_INV_Z) + f32_at(fr + P_AHEAD_INV_Z));
        set_f32(fr + P_AHEAD_U, f32_at(fr + P_STEP_U) + f32_at(fr + P_START_U));
        set_f32(fr + P_AHEAD_V, f32_at(fr + P_STEP_V) + f32_at(fr + P_START_V));
        // End of the first run. Its z is used in double, whereas the later runs go through the
        // single in P_Z_NEXT.
        const double z = 1.0 / f32_at(fr + P_AHEAD_INV_Z);
        if (x87::store_chopped(f, b.sites[2], unit, f32_at(g.esp + P_AHEAD_U) * z, g.esp + P_U_END)) return true;
        if (x87::store_chopped(f, b.sites[3], unit, f32_at(g.esp + P_AHEAD_V) * z, g.esp + P_V_END)) return true;
        fr = g.esp;
    }
    write_u32(fr + P_RUNS_DRAWN, 0);
    // 640 pixels make 79 full runs and leave 8; 20 pixels make two and leave 4.
    while (static_cast<int32_t>(read_u32(g.esp + P_REMAINING) - RUN_PIXELS) > 0) {
        fr = g.esp;
        write_u32(fr + P_REMAINING, read_u32(fr + P_REMAINING) - RUN_PIXELS);
        write_u32(fr + P_DU, run_quotient(read_u32(fr + P_U_END) - read_u32(fr + P_U_START)));
        write_u32(fr + P_DV, run_quotient(read_u32(fr + P_V_END) - read_u32(fr + P_V_START)));
        // 1/z moves on before the pixels are drawn and u/z and v/z after them. By the conversions
        // below all three stand at the end of the next run.
        set_f32(fr + P_AHEAD_INV_Z, f32_at(fr + P_AHEAD_INV_Z) + f32_at(fr + P_STEP_INV_Z));
        set_f32(fr + P_Z_NEXT, 1.0 / f32_at(fr + P_AHEAD_INV_Z));
        write_u32(fr + P_RUNS_DRAWN, 1);
        persp_pixels(g, b.op, false);
        set_f32(fr + P_AHEAD_U, f32_at(fr + P_AHEAD_U) + f32_at(fr + P_STEP_U));
        set_f32(fr + P_AHEAD_V, f32_at(fr + P_AHEAD_V) + f32_at(fr + P_STEP_V));
        // The next run starts from the exact end, not from where the stepped u and v arrived, so
        // the remainder lost in the division by 8 does not build up along the span.
        write_u32(fr + P_U_START, read_u32(fr + P_U_END));
        write_u32(fr + P_V_START, read_u32(fr + P_V_END));
        if (x87::store_chopped(f, b.sites[4], unit, f32_at(g.esp + P_Z_NEXT) * f32_at(g.esp + P_AHEAD_U),
                               g.esp + P_U_END))
            return true;
        if (x87::store_chopped(f, b.sites[5], unit, f32_at(g.esp + P_Z_NEXT) * f32_at(g.esp + P_AHEAD_V),
                               g.esp + P_V_END))
            return true;
    }
    fr = g.esp;
    const uint32_t r = read_u32(fr + P_REMAINING);
    // Only an empty span gets here with 0, as the loop leaves at least 1. The return keeps 0 out
    // of the divisions. A reversed span has a negative count, passes this check, and draws nothing
    // in persp_pixels.
    if (r == 0) return false;
    if (read_u32(fr + P_RUNS_DRAWN) == 1) {
        // The AHEAD values are one run past the start of the last run. For 20 pixels they stand at
        // 24: one step back gives 16, and the 4 remaining pixels bring them to 20, the end of the
        // span.
        set_f32(fr + P_AHEAD_INV_Z, f32_at(fr + P_AHEAD_INV_Z) - f32_at(fr + P_STEP_INV_Z));
        set_f32(fr + P_AHEAD_U, f32_at(fr + P_AHEAD_U) - f32_at(fr + P_STEP_U));
        set_f32(fr + P_AHEAD_V, f32_at(fr + P_AHEAD_V) - f32_at(fr + P_STEP_V));
        advance_ahead(fr, r);
        if (last_run_ends(f, g, b.sites[6], b.sites[7])) return true;
    } else {
        // No full run was drawn, so the AHEAD values are still at the first pixel. The start is
        // converted again from them, this time with z in double, and replaces the values from
        // sites 0 and 1.
        const double z = 1.0 / f32_at(fr + P_AHEAD_INV_Z);
        if (x87::store_chopped(f, b.sites[8], unit, f32_at(g.esp + P_AHEAD_U) * z, g.esp + P_U_START)) return true;
        if (x87::store_chopped(f, b.sites[9], unit, z * f32_at(g.esp + P_AHEAD_V), g.esp + P_V_START)) return true;
        // Must follow the two conversions above, which still need the values at the first pixel.
        advance_ahead(g.esp, read_u32(g.esp + P_REMAINING));
        if (last_run_ends(f, g, b.sites[10], b.sites[11])) return true;
    }
    persp_pixels(g, b.op, true);
    return false;
}

}  // namespace

// 0x473360 draw_row_spans: [esp+4] the row, [esp+8] the first record. Each
// record whose kind + 15 lies in 0..45 runs the body that the table at
// 0x4732A8 names, read at every dispatch; the walk goes down 16 bytes a
// record until an entry names the end. An entry outside the function's
// labels leaves it after its frame is taken off. eax = the end's kind + 15.
void sub_00473360() {
    LiftedFrame f = lifted_enter(0x473360);
    GuestContext& g = guest();
    // The order of these pushes and the size of the locals fix all the F_ and P_ offsets, and the
    // end case below pops in exactly the reverse order.
    guest_push32(g.ebp);
    g.esp = f.sub(g.esp, LOCALS_BYTES);
    guest_push32(g.edi);
    guest_push32(g.esi);
    guest_push32(g.ebx);
    // The walk moves this slot and leaves the argument as it was. The bodies find their record
    // only through the slot, so it must be set before any of them runs.
    write_u32(g.esp + F_SPAN, read_u32(g.esp + F_LIST));
    for (;;) {
        g.eax = f.add(read_u32(current_span(g) + RECORD_KIND), ROW_SPAN_KIND_BIAS);
        // The comparison is unsigned, so one test covers both sides: kind 31 gives 46, and kind
        // -16 gives 0xFFFFFFFF. Such a record is skipped, and the walk goes on below it.
        f.cmp(g.eax, ROW_SPAN_KIND_LAST_INDEX);
        if (!f.cond(COND_A)) {
            const uint32_t jump_target = read_u32(ROW_SPAN_KIND_TABLE + 4 * g.eax);
            // The table holds guest code addresses, and the cases map each to its body here.
            // Changing an entry in guest memory changes what a kind draws from the next record on.
            switch (jump_target) {
            case row_labels::span_textured_blend: affine_span(g, AffineOp::blend); break;
            case row_labels::span_flat: flat_span(g, Flat::colour); break;
            case row_labels::span_flat_depth:
                // A true result means the function has been left already, so this returns without
                // the pops of the end case. The same holds for the other bodies that convert
                // floats.
                if (flat_depth_span(f, g)) return;
                break;
            case row_labels::span_flat_index: flat_span(g, Flat::index); break;
            case row_labels::span_fill:
            case row_labels::span_fill_copy: flat_span(g, Flat::fill); break;
            case row_labels::span_flat_blend: flat_blend_span(g); break;
            case row_labels::span_textured: affine_span(g, AffineOp::shaded); break;
            case row_labels::span_textured_levels: levels_span(g); break;
            case row_labels::span_textured_gouraud: gouraud_span(g); break;
            case row_labels::span_textured_depth:
                if (textured_depth_span(f, g)) return;
                break;
            case row_labels::span_textured_index: affine_span(g, AffineOp::index); break;
            case row_labels::span_textured_keyed: affine_span(g, AffineOp::keyed); break;
            case row_labels::persp_span_shaded:
                if (persp_span(f, g, PERSP_SHADED)) return;
                break;
            case row_labels::persp_span_direct:
                if (persp_span(f, g, PERSP_DIRECT)) return;
                break;
            case row_labels::persp_span_gouraud:
                if (persp_span(f, g, PERSP_GOURAUD)) return;
                break;
            case row_labels::persp_span_index:
                if (persp_span(f, g, PERSP_INDEX)) return;
                break;
            case row_labels::persp_span_keyed:
                if (persp_span(f, g, PERSP_KEYED)) return;
                break;
            case row_labels::persp_span_blend:
                if (persp_span(f, g, PERSP_BLEND)) return;
                break;
            case row_labels::span_backdrop: backdrop_span(g); break;
            // Entries that name a bare step draw nothing and go on to the next record. Each copy
            // of the step is accepted, because a table entry may name any of them.
            case row_labels::next_span:
            case STEP_FLAT:
            case STEP_FLAT_INDEX:
            case STEP_FILL:
            case STEP_FILL_COPY:
            case STEP_FLAT_BLEND:
            case STEP_BACKDROP:
            case STEP_TEXTURED:
            case STEP_TEXTURED_LEVELS:
            case STEP_TEXTURED_GOURAUD:
            case STEP_TEXTURED_INDEX: break;
            case row_labels::row_spans_end:
            default:
                // Takes the frame down before looking at the target, so that a jump to an unknown
                // address finds the stack and the saved registers as they were on entry.
                g.ebx = guest_pop32(&g.esp);
                g.esi = guest_pop32(&g.esp);
                g.edi = guest_pop32(&g.esp);
                g.esp = f.add(g.esp, LOCALS_BYTES);
                g.ebp = guest_pop32(&g.esp);
                if (jump_target != row_labels::row_spans_end) {
                    tail_jump(f, jump_target);
                    return;
                }
                lifted_return(f);
                return;
            }
        }
        // The list has no count: the walk continues to lower addresses until a kind's entry ends
        // it, so the lowest record must have such a kind.
        write_u32(g.esp + F_SPAN, f.sub(read_u32(g.esp + F_SPAN), SPAN_RECORD_SIZE));
    }
}
LIFTED_FUNCTION(0x473360, sub_00473360);
