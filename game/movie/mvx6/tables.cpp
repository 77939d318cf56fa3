// The codec's lookup tables, built at decoder initialisation: where each
// coefficient slot lands and which row and column it marks, the two
// colour-difference weights, the pixel-field tables of one output format,
// and the motion displacement and block-offset tables.
#include "game/draw2d/pixels/pixel_support.h"
#include "game/movie/mvx6/mvx6.h"

namespace {
constexpr uint32_t RASTER_MASKS = MVX6_COEF_OFFSET_TABLE;  // scratch before the offsets

// One colour builder: three zero runs, each before its field table.
struct FieldFormat {
    uint32_t zero_sites[3];
    uint32_t (*red)(uint32_t), (*green)(uint32_t), (*blue)(uint32_t);
};

uint32_t blue_field(uint32_t i) { return std::min(i >> 1, 31u); }

void build_fields(LiftedFrame& f, const FieldFormat& format) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t runs[3] = {MVX6_RED_FIELD_TABLE, MVX6_GREEN_FIELD_TABLE, MVX6_BLUE_FIELD_TABLE};
    const uint32_t origins[3] = {MVX6_RED_FIELD_ORIGIN, MVX6_GREEN_FIELD_ORIGIN, MVX6_BLUE_FIELD_ORIGIN};
    uint32_t (*const fields[3])(uint32_t) = {format.red, format.green, format.blue};
    for (int t = 0; t < 3; ++t) {
        g.eax = 0;
        g.edi = runs[t];
        g.ecx = 64;
        rep_stos(f, format.zero_sites[t], 4);
        for (uint32_t i = 0; i < 128; ++i) {
            g.eax = fields[t](i);
            write_u32(origins[t] + 4 * i, g.eax);
        }
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace

// 0x47EB70 mvx6_build_tables: coefficient offsets and masks by slot, the
// V scale and U third tables. Keeps ebx..ebp; eax ends as the last third.
void sub_0047EB70() {
    LiftedFrame f = lifted_enter(0x47EB70);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    // The raster mask list: row bit in the second byte, column bit in the first.
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i) write_u32(RASTER_MASKS + 4 * (8 * j + i), (0x100u << j) | (1u << i));
    for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t m = read_u32(RASTER_MASKS + 4 * read_u32(MVX6_SCAN_ORDER + 4 * k));
        for (uint32_t b = 0; b < 3; ++b) write_u32(MVX6_COEF_MASK_TABLE + 256 * b + 4 * k, m);
    }
    for (uint32_t k = 0; k < 64; ++k) {
        const uint32_t o = read_u32(MVX6_SCAN_ORDER + 4 * k) << 2;
        for (uint32_t b = 0; b < 3; ++b) write_u32(MVX6_COEF_OFFSET_TABLE + 256 * b + 4 * k, o + 256 * b);
    }
    for (uint32_t i = 0; i < 768; ++i) {
        const uint32_t v = ((i - 256) << 4) + 8;
        write_u32(MVX6_V_SCALE_TABLE + 4 * i, divide_i64_by_i32(0u - (v >> 31), v, 10).quotient);
    }
    for (uint32_t i = 0; i < 768; ++i) {
        const uint32_t v = i - 256;
        g.eax = divide_i64_by_i32(0u - (v >> 31), v, 3).quotient;
        write_u32(MVX6_U_THIRD_TABLE + 4 * i, g.eax);
    }
    f.dec(1);  // the count reaching 0
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47EB70, sub_0047EB70);

// 0x47EC48 mvx6_build_rgb565_tables. Keeps ebx..ebp.
void sub_0047EC48() {
    LiftedFrame f = lifted_enter(0x47EC48);
    static constexpr FieldFormat rgb565{{0x47EC5A, 0x47EC8E, 0x47ECC0},
                                        [](uint32_t i) { return std::min(i >> 1, 31u) << 11; },
                                        [](uint32_t i) { return std::min(i, 62u) << 5; },
                                        blue_field};
    build_fields(f, rgb565);
}
LIFTED_FUNCTION(0x47EC48, sub_0047EC48);

// 0x47ECEC mvx6_build_rgb555_tables. Keeps ebx..ebp.
void sub_0047ECEC() {
    LiftedFrame f = lifted_enter(0x47ECEC);
    static constexpr FieldFormat rgb555{{0x47ECFE, 0x47ED32, 0x47ED66},
                                        [](uint32_t i) { return std::min(i >> 1, 31u) << 10; },
                                        [](uint32_t i) { return std::min(i >> 1, 30u) << 5; },
                                        blue_field};
    build_fields(f, rgb555);
}
LIFTED_FUNCTION(0x47ECEC, sub_0047ECEC);

// 0x4801C0 mvx6_build_motion_tables: the spiral of motion displacements and
// the three block-offset tables. Keeps all eight registers.
void sub_004801C0() {
    LiftedFrame f = lifted_enter(0x4801C0);
    GuestContext& g = guest();
    draw2d_push_all();
    // Spiral, from the last entry down: rings of four runs of L entries.
    uint32_t p = 0x5020, at = MVX6_SPIRAL_TABLE + 4 * 4095;
    const uint32_t steps[4] = {0u - 1u, 0u - 640u, 1u, 640u};
    for (uint32_t len = 63;; len -= 2) {
        for (uint32_t run = 0; run < 4; ++run)
            for (uint32_t n = 0; n < len; ++n, at -= 4, p += steps[run]) write_u32(at, p);
        p -= 640 + 1;
        if (len <= 2) break;
    }
    uint32_t out = MVX6_REF_OFFSET_TABLE;
    for (int32_t v = 31; v >= -32; --v)
        for (int32_t u = 31; u >= -32; --u, out += 4) write_u32(out, static_cast<uint32_t>(1280 * v + 2 * u));
    out = MVX6_DEST_OFFSET_TABLE;
    for (int32_t v = 6; v >= -25; --v)
        for (int32_t u = 63; u >= -64; --u, out += 4) write_u32(out, static_cast<uint32_t>(1280 * v + 2 * u));
    guest_push32(0);  // the column counter's save
    for (int32_t x = -1024; x < 1024; ++x) {
        int32_t w = 2 * x + 256;
        if (w < 0)
            w += 1280;
        else if (w >= 1280)
            w -= 1280;
        write_u32(MVX6_COLUMN_WRAP_ORIGIN + 4 * static_cast<uint32_t>(x), static_cast<uint32_t>(w));
    }
    (void)guest_pop32(&g.esp);
    f.cmp(1024, 1024);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4801C0, sub_004801C0);
