// The perspective span against its formulas over edge and seeded random
// records, counts and alignments, compared bit for bit: the row, the run
// steps and single-precision starts it stores, its count and edi.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>

#include "game/raster/spans_translucent/tests/translucent_fixture.h"
#include "tests/differential.h"

namespace {

namespace tm = translucent_model;

constexpr uint32_t VA = 0x48E0E0;
constexpr uint64_t UNWRITTEN = 0x7FF4A5A5A5A5A5A5ull;

struct In {
    tm::Perspective p;
    int32_t start, n;
};

// Texel coordinates (ua, va) at column xa and (ub, vb) at xa + 100, with
// 1/z wa and wb there: u/z and v/z linear in x, so every pixel between
// stays inside the two ends' range (the origin column 10 or fewer left
// of the start, or 5 or fewer right of it, and 90 pixels at most).
In make(float wa, float wb, float ua, float va, float ub, float vb, int32_t origin, int32_t start, int32_t n) {
    tm::Perspective p{};
    p.origin_x = origin * 4096 + 0x5A3;
    p.palette = 3;
    p.page = PAGE;
    p.wx = (wb - wa) / 100.0f;
    p.ux = (ub * wb - ua * wa) / 100.0f;
    p.vx = (vb * wb - va * wa) / 100.0f;
    p.w0 = wa;
    p.u0 = ua * wa;
    p.v0 = va * wa;
    p.w16 = 16.0f * p.wx;
    p.du16 = 16.0f * p.ux;
    p.dv16 = 16.0f * p.vx;
    return {p, start, n};
}

uint32_t canonical_f32(float v) { return std::isnan(v) ? 0x7FC00000u : std::bit_cast<uint32_t>(v); }
uint64_t canonical_f64(double v) { return std::isnan(v) ? 0x7FF8000000000000ull : std::bit_cast<uint64_t>(v); }
// A run double as stored, the unwritten mark kept.
uint64_t run_bits(GuestGlobal<double> d) {
    const uint64_t bits = d.as<uint64_t>().get();
    return bits == UNWRITTEN ? bits : canonical_f64(d.get());
}

class TranslucentDifferential : public TranslucentTest {
  protected:
    Differential<In> cases() {
        Differential<In> d;
        const float nan = nan_f32(), inf = inf_f32();
        for (const int32_t n : {1, 2, 3, 16, 17, 33, 47}) {
            for (const int32_t start : {40, 41}) {
                d.edges.push_back(make(0.0f, 0.3f, 20.3f, 30.7f, 80.1f, 60.9f, 10, start, n));     // 1/z of 0
                d.edges.push_back(make(-0.0f, 0.3f, 20.3f, 30.7f, 80.1f, 60.9f, 10, start, n));
                d.edges.push_back(make(nan, 0.3f, 20.3f, 30.7f, 80.1f, 60.9f, 10, start, n));
                d.edges.push_back(make(inf, 0.3f, 20.3f, 30.7f, 80.1f, 60.9f, 10, start, n));
                d.edges.push_back(make(1e-39f, 0.7f, 2.1f, 2.3f, 250.9f, 190.1f, 10, start, n));  // subnormal
                d.edges.push_back(make(0.9f, 0.05f, 250.3f, 3.7f, 2.1f, 190.3f, 60, start, n));  // start left of the origin
            }
        }
        d.random = [](Seeded& s) {
            const int32_t start = s.i32_in(0, 300), n = s.i32_in(1, 90);
            return make(s.f32_in(0.05f, 1.0f), s.f32_in(0.05f, 1.0f), s.f32_in(2, 250), s.f32_in(2, 190),
                        s.f32_in(2, 250), s.f32_in(2, 190), s.i32_in(start - 10, start + 5), start, n);
        };
        d.plant = [this](const In&) {
            fill_row();
            next_surface = SURFACES;
            for (const auto g : {raster_run_du, raster_run_dv}) g.as<uint64_t>().set(UNWRITTEN);
            u_start_f32.as<uint32_t>().set(0xA5A5A5A5u);
            v_start_f32.as<uint32_t>().set(0xA5A5A5A5u);
        };
        d.lifted = [this](const In& k) {
            const GuestCall out = span(VA, perspective_record(k.p), k.start, k.n);
            ResultBits r;
            for (const uint16_t v : row_pixels(k.start, k.n)) r.u32(v);
            r.u32(out.edi).i32(raster_span_count.get());
            r.u32(static_cast<uint32_t>(run_bits(raster_run_du) >> 32)).u32(static_cast<uint32_t>(run_bits(raster_run_du)));
            r.u32(static_cast<uint32_t>(run_bits(raster_run_dv)));
            r.u32(canonical_f32(u_start_f32.get())).u32(canonical_f32(v_start_f32.get()));
            return r;
        };
        d.reference = [this](const In& k) { return reference(k, true); };
        d.random_count = 3000;
        return d;
    }

    ResultBits reference(const In& k, bool narrow, bool swap_tables = false) const {
        tm::Tables t = tables();
        if (swap_tables) std::swap(t.fraction, t.reciprocal);
        std::vector<uint16_t> want = fresh_row(k.start, k.n);
        const tm::PerspectiveOut m =
            tm::perspective(k.p, t, 0, k.start, k.n, (k.start & 1) != 0, want.data() + 1, narrow);
        ResultBits r;
        for (const uint16_t v : want) r.u32(v);
        r.u32(ROW + 2 * static_cast<uint32_t>(k.start + k.n)).i32(m.span_count);
        const uint64_t du = m.wrote_run ? canonical_f64(m.run_du) : UNWRITTEN;
        const uint64_t dv = m.wrote_run ? canonical_f64(m.run_dv) : UNWRITTEN;
        r.u32(static_cast<uint32_t>(du >> 32)).u32(static_cast<uint32_t>(du)).u32(static_cast<uint32_t>(dv));
        r.u32(m.wrote_start ? canonical_f32(m.u_start) : 0xA5A5A5A5u);
        r.u32(m.wrote_start ? canonical_f32(m.v_start) : 0xA5A5A5A5u);
        return r;
    }
};

TEST_F(TranslucentDifferential, PerspectiveSpanMatchesItsFormulas) {
    const Differential<In> d = cases();
    EXPECT_DIFFERENTIAL(d);
    // Controls: the short span's start not narrowed, and the step scale read
    // from the wrong table, must show.
    EXPECT_NE(differing<In>(d, [this](const In& k) { return reference(k, false); }), 0);
    EXPECT_NE(differing<In>(d, [this](const In& k) { return reference(k, true, true); }), 0);
}

}  // namespace
