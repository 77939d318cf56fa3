/*
 * Prepares the guest memory the translucent span tests draw from, runs a span routine on it and
 * reads the row back. A test writes a record, passes its address to span, then compares row_pixels
 * with a model drawing over fresh_row using tables(). Drawing changes the row and every record
 * moves next_surface on, so a test that repeats cases has to reset both between them.
 */
#include "game/raster/spans_translucent/tests/translucent_fixture.h"

#include <cstring>

uint32_t planted_entry(uint32_t index) {
    const uint32_t colour = (0x0841u + index * 0x2F3Bu) & 0xFFFFu;
    // The final | 1 keeps this half odd, so it survives the blend mask 0xF7DF: index 4 gives
    // 0x1084 | 1 = 0x1085.
    const uint32_t lower = index % 3 == 1 ? ((index * 0x0421u) & 0xFFFFu) | 1u : 0u;
    return colour << 16 | lower;
}

void TranslucentTest::SetUp() {
    GuestTest::SetUp();
    commit(0x4C2000, 0x1000);
    scratch();
    // 1.5 * 2^52 needs only two significant bits, so narrowing it to float loses nothing.
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(NUMERATOR);
    raster_colour_index.set(0x00000000);
    for (uint32_t k = 0; k <= 16; ++k) {
        // k/16 nudged off the short binary fractions; entry 0 is never read.
        write_f32(RASTER_RUN_FRACTION + 4 * k, k == 0 ? 0.0f : static_cast<float>(k) / 16.0f * 1.0001f);
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k == 0 ? 0.0f : 1.0f / static_cast<float>(k));
    }
    // 0x2000 entries of 4 bytes fill the 0x8000 bytes up to PAGE: 32 palette rows of 256 colours.
    for (uint32_t n = 0; n < 0x2000; ++n) write_u32(COLOURS + 4 * n, planted_entry(n));
    // Neighbours in a row differ by 37 and rows by 11; without the second term all 256-byte rows
    // would be equal and a wrong v would not show.
    for (uint32_t i = 0; i < 0x20000; ++i) write_u8(PAGE + i, static_cast<uint8_t>(i * 37u + (i >> 8) * 11u));
    next_surface = SURFACES;
    fill_row();
}

void TranslucentTest::fill_row() {
    for (uint32_t i = 0; i < 16; ++i) write_u16(ROW - 32 + 2 * i, ROW_GUARD);
    for (uint32_t c = 0; c < ROW_PIXELS; ++c) write_u16(ROW + 2 * c, row_pattern(c));
}

uint32_t TranslucentTest::affine_record(const translucent_model::Affine& a) {
    const uint32_t r = next_surface;
    // Nothing is freed: 341 records fit between SURFACES and ROW, and one more would run into the
    // row.
    next_surface += 0x60;
    std::memset(guest_ptr(r), 0, 0x60);
    write_u32(r + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(a.origin_x));
    write_u8(r + SURFACE_PALETTE_ROW, a.palette);
    write_u32(r + SURFACE_U, static_cast<uint32_t>(a.u));
    write_u32(r + SURFACE_V, static_cast<uint32_t>(a.v));
    write_u32(r + SURFACE_DU, static_cast<uint32_t>(a.du));
    write_u32(r + SURFACE_DV, static_cast<uint32_t>(a.dv));
    write_u32(r + SURFACE_TEXTURE_PAGE, a.page);
    return r;
}

uint32_t TranslucentTest::perspective_record(const translucent_model::Perspective& p) {
    const uint32_t r = next_surface;
    next_surface += 0x60;
    std::memset(guest_ptr(r), 0, 0x60);
    write_u32(r + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(p.origin_x));
    write_f32(r + SURFACE_W, p.w0);
    write_f32(r + SURFACE_DW, p.wx);
    write_u8(r + SURFACE_PALETTE_ROW, p.palette);
    write_f32(r + SURFACE_U, p.u0);
    write_f32(r + SURFACE_V, p.v0);
    write_f32(r + SURFACE_DU, p.ux);
    write_f32(r + SURFACE_DV, p.vx);
    write_u32(r + SURFACE_TEXTURE_PAGE, p.page);
    write_f32(r + SURFACE_DW16, p.w16);
    write_f32(r + SURFACE_DU16, p.du16);
    write_f32(r + SURFACE_DV16, p.dv16);
    return r;
}

// Reads the values back from guest memory, so the model computes with the same single-precision
// entries as the routine.
translucent_model::Tables TranslucentTest::tables() const {
    translucent_model::Tables t{};
    t.bias = static_cast<double>(raster_x87_constant.get());
    t.numerator = raster_reciprocal_numerator.get();
    for (uint32_t k = 0; k <= 16; ++k) {
        t.fraction[k] = read_f32(RASTER_RUN_FRACTION + 4 * k);
        t.reciprocal[k] = read_f32(RASTER_RUN_RECIPROCAL + 4 * k);
    }
    return t;
}

GuestCall TranslucentTest::span(uint32_t va, uint32_t record, int32_t start, int32_t count,
                                const std::vector<double>& below) {
    std::vector<double> fpu{static_cast<double>(raster_x87_constant.get())};
    fpu.insert(fpu.end(), below.begin(), below.end());
    const GuestCall c{.eax = va,
                      .edx = 0x77,
                      .ebx = static_cast<uint32_t>(start),
                      .ecx = static_cast<uint32_t>(count),
                      .esi = SPAN_LIST,
                      .edi = ROW + 2 * static_cast<uint32_t>(start),
                      .ebp = record,
                      .stack = {SPAN_LIST},
                      .fpu = fpu};
    return call_lifted(va, c, RASTER_SPAN_RETURN);
}

std::vector<uint16_t> TranslucentTest::row_pixels(int32_t start, int32_t n) {
    std::vector<uint16_t> out;
    // One pixel either side exposes stray writes; for start 0, column -1 wraps to ROW - 2, a guard
    // word.
    for (int32_t c = start - 1; c <= start + n; ++c) out.push_back(read_u16(ROW + 2 * static_cast<uint32_t>(c)));
    return out;
}

std::vector<uint16_t> TranslucentTest::fresh_row(int32_t start, int32_t n) {
    std::vector<uint16_t> out;
    // Matches fill_row only while start + n stays below ROW_PIXELS.
    for (int32_t c = start - 1; c <= start + n; ++c) out.push_back(c < 0 ? ROW_GUARD : row_pattern(static_cast<uint32_t>(c)));
    return out;
}
