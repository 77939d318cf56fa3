// The mixed spans' tests: the span library's globals, a texture page with
// its colour table below (no texel 0 unless planted), a depth image of pitch
// 640 and a row with guard words on both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/engine3d/engine3d.h"
#include "game/raster/raster.h"
#include "tests/guest_fixture.h"

namespace mixed_test {

inline constexpr uint32_t PAGE = 0x748000;  // T; the colour table at T - 0x8000
inline constexpr uint32_t RECORD = 0x7C8000;
inline constexpr uint32_t ROW = 0x7D0000;
inline constexpr uint16_t GUARD = 0x5A5A;
inline constexpr uint32_t IMAGE = 0x7A0000;  // the DepthImage
inline constexpr uint32_t PITCH = 640;
inline constexpr int32_t IMAGE_ROW = 5;
inline constexpr double BIAS = 1.5 * 4503599627370496.0;  // 1.5 x 2^52, exact in f32

inline uint16_t colour(uint32_t index) { return static_cast<uint16_t>(index * 0x9E3u + 0x111u); }
inline uint8_t texel(uint32_t column, uint32_t row) {
    return static_cast<uint8_t>(1 + (column * 7 + row * 13) % 255);
}

class MixedTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x2000);
        commit(0x672000, 0x1000);
        commit(0x680000, 0x1000);
        scratch();
        commit(0x7A0000, 0x40000);
        for (uint32_t k = 0; k < 0x2000; ++k) write_u32(PAGE - 0x8000 + 4 * k, static_cast<uint32_t>(colour(k)) << 16);
        for (uint32_t r = 0; r < 64; ++r)
            for (uint32_t c = 0; c < 256; ++c) write_u8(PAGE + 256 * r + c, texel(c, r));
        std::memset(guest_ptr(RECORD), 0, 0x60);
        write_u32(IMAGE + DEPTH_WIDTH, PITCH);
        write_u32(IMAGE + DEPTH_RAMP_SHIFT, 0);
        current_depth_image.set(IMAGE);
        current_row.set(IMAGE_ROW);
        for (uint32_t i = 0; i < 80; ++i) write_u16(ROW - 32 + 2 * i, GUARD);
    }
    // An affine record: origin (20.12), U, V, DU, DV (16.16), bank.
    static void affine(int32_t origin, uint32_t u, uint32_t v, uint32_t du, uint32_t dv, uint8_t bank = 2) {
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(origin));
        write_u32(RECORD + SURFACE_U, u);
        write_u32(RECORD + SURFACE_V, v);
        write_u32(RECORD + SURFACE_DU, du);
        write_u32(RECORD + SURFACE_DV, dv);
        write_u8(RECORD + SURFACE_PALETTE_ROW, bank);
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, PAGE);
    }
    GuestCall span(uint32_t va, int32_t start, int32_t count, std::vector<double> fpu = {1.25}) {
        return call_lifted(va,
                           {.eax = 0x11111111,
                            .edx = 0x22222222,
                            .ebx = static_cast<uint32_t>(start),
                            .ecx = static_cast<uint32_t>(count),
                            .esi = 0x33333333,
                            .edi = ROW + 2 * static_cast<uint32_t>(start),
                            .ebp = RECORD,
                            .fpu = fpu},
                           RASTER_SPAN_RETURN);
    }
    // The perspective spans' image constants (bias 1.5 x 2^52, numerator
    // 65536, entries 0..16 of the k/16 and 1/k tables, start scale 1/4096)
    // and the shading tables from the builder (5-5-5 or 5-6-5).
    void perspective_constants() {
        raster_x87_constant.set(static_cast<float>(BIAS));
        raster_reciprocal_numerator.set(65536.0f);
        for (uint32_t k = 0; k <= 16; ++k) {
            write_f32(RASTER_RUN_FRACTION + 4 * k, static_cast<float>(k / 16.0));
            write_f32(RASTER_RUN_RECIPROCAL + 4 * k, k == 0 ? 0.0f : static_cast<float>(1.0 / k));
        }
        raster_mixed_prestep_scale.set(1.0f / 4096);
    }
    void shading_tables(bool five_five_five) {
        commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
        call_lifted(five_five_five ? 0x4998E0 : 0x4999E8, {});
    }
    // The six-table mix of colour c over pixel d at level s, from the tables.
    static uint16_t table_mix(uint32_t c, uint32_t d, uint32_t s) {
        auto t = [&](uint32_t k, uint32_t e) { return read_u32(RASTER_SHADING_TABLES + k * SHADING_TABLE_SIZE + 4 * (256 * s + e)); };
        return static_cast<uint16_t>(t(3, c >> 8) + t(1, c & 0xFF) + t(0, (c >> 5) & 0xFF) + t(4, d >> 8) +
                                     t(5, d & 0xFF) + t(2, (d >> 5) & 0xFF));
    }
    static uint16_t pixel(int32_t x) { return read_u16(ROW + 2 * static_cast<uint32_t>(x)); }
    static void sample(int32_t x, uint16_t s) {
        write_u16(IMAGE + DEPTH_SAMPLES + 2 * (PITCH * IMAGE_ROW + static_cast<uint32_t>(x)), s);
    }
};

}  // namespace mixed_test
