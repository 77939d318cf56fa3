/*
 * Plants the guest memory a span routine reads, calls the routine with the span walk's register
 * protocol, and checks the row around what it drew. SetUp commits the pages before writing the
 * constants, texture, colour entries, shading tables and row, and a test may then refill the
 * tables or the row for its own case. The surface record is not written here, so a test fills
 * RECORD before calling span, which only passes its address in ebp.
 */
#include "game/raster/spans_blended/tests/blended_fixture.h"

void BlendedSpanTest::SetUp() {
    GuestTest::SetUp();
    commit(0x4C2000, 0x1000);
    commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
    scratch();
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(65536.0f);
    for (uint32_t k = 0; k <= 16; ++k) {
        write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k == 0 ? 0.0f : static_cast<float>(1.0 / k));
    }
    span8_subpixel_scale.set(static_cast<float>(1.0 / 4096.0));
    raster_colour_index.set(0);
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t u = 0; u < 256; ++u) write_u8(PAGE + 256 * v + u, texel_at(u, v));
    fill_colour_table(false);
    build_shading_tables(true);
    fill_row(0x1234);
}

void BlendedSpanTest::fill_colour_table(bool marked_lower_halves) {
    for (uint32_t i = 0; i < 8192; ++i) {
        // A pair blend ORs the right pixel's whole entry over the left colour, so a nonzero lower
        // half shows up in the left pixel.
        const uint32_t low = marked_lower_halves ? (i * 0x25u) & 0xFFFFu : 0u;
        write_u32(COLOURS + 4 * i, (uint32_t{colour_of(i)} << 16) | low);
    }
}

void BlendedSpanTest::build_shading_tables(bool five_five_five) {
    for (uint32_t level = 0; level < 32; ++level) {
        for (uint32_t n = 0; n < 256; ++n) {
            const uint32_t i = level * 256 + n;
            for (uint32_t side = 0; side < 2; ++side) {
                // The two sides' weights add up to 32. At level 16 a blue of 31 gives 31 * 16 >> 5
                // = 15 on each side, and at level 0 the pixel side returns its field unchanged.
                const uint32_t l = side == 0 ? level : 32 - level;
                const uint32_t blue = std::min(31u, ((n & 31) * l) >> 5);
                const uint32_t green = five_five_five ? std::min(31u, ((n & 31) * l) >> 5) << 5
                                                      : std::min(63u, ((n & 63) * l) >> 6) << 6;
                // The red index is the colour's high byte, where the field starts at bit 2 for
                // 5-5-5 and at bit 3 for 5-6-5.
                const uint32_t red = five_five_five ? std::min(31u, (((n >> 2) & 31) * l) >> 5) << 10
                                                    : std::min(31u, (((n >> 3) & 31) * l) >> 5) << 11;
                // Texel side: T1 blue, T0 green, T3 red; pixel side: T5, T2, T4.
                const uint32_t tb = side == 0 ? 1 : 5, tg = side == 0 ? 0 : 2, tr = side == 0 ? 3 : 4;
                write_u32(RASTER_SHADING_TABLES + tb * SHADING_TABLE_SIZE + 4 * i, blue);
                write_u32(RASTER_SHADING_TABLES + tg * SHADING_TABLE_SIZE + 4 * i, green);
                write_u32(RASTER_SHADING_TABLES + tr * SHADING_TABLE_SIZE + 4 * i, red);
            }
        }
    }
}

void BlendedSpanTest::pass_through_shading_tables() {
    for (uint32_t i = 0; i < 8192; ++i) {
        const uint32_t n = i & 0xFF;
        // Only T1 (low byte) and T3 (high byte) contribute: for 0x1234 they give 0x34 + 0x1200,
        // and the row's pixel adds nothing.
        const uint32_t entries[6] = {0, n, 0, n << 8, 0, 0};
        for (uint32_t k = 0; k < 6; ++k) write_u32(RASTER_SHADING_TABLES + k * SHADING_TABLE_SIZE + 4 * i, entries[k]);
    }
}

void BlendedSpanTest::fill_row(uint16_t value) {
    write_u16(ROW - 2, ROW_GUARD);
    for (uint32_t i = 0; i < ROW_PIXELS; ++i) write_u16(ROW + 2 * i, value);
    write_u16(ROW + 2 * ROW_PIXELS, ROW_GUARD);
}

bool BlendedSpanTest::row_kept_outside(int32_t start, int32_t count, uint16_t fill) {
    if (read_u16(ROW - 2) != ROW_GUARD || read_u16(ROW + 2 * ROW_PIXELS) != ROW_GUARD) return false;
    // A count of 0 excludes no pixel, so the whole row is compared.
    for (int32_t i = 0; i < static_cast<int32_t>(ROW_PIXELS); ++i)
        if ((i < start || i >= start + count) && pixel(i) != fill) return false;
    return true;
}

GuestCall BlendedSpanTest::span(uint32_t va, int32_t start, int32_t count, const std::vector<double>& below) {
    GuestCall c{.ebx = static_cast<uint32_t>(start),
                .ecx = static_cast<uint32_t>(count),
                .edi = ROW + 2 * static_cast<uint32_t>(start),
                .ebp = RECORD};
    // The first element is ST0, and the values in below follow from ST1 down.
    c.fpu = {static_cast<double>(static_cast<float>(BIAS))};
    c.fpu.insert(c.fpu.end(), below.begin(), below.end());
    return call_lifted(va, c, RASTER_SPAN_RETURN);
}
