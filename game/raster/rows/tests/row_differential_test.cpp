// The perspective run stepping against its formulas, over random spans of
// -2..40 pixels: the 16-bit texels show each pixel's integer u and v.
#include <cmath>

#include "game/raster/rows/tests/rows_fixture.h"
#include "runtime/memory/guest_memory.h"
#include "tests/differential.h"

namespace {

// One input for both sides. dx_ref is the whole pixels from the surface's reference x to X_START,
// and x_frac the reference's 12 fraction bits. The model doesn't read x_frac, so a fraction that
// moved a pixel would show as a difference.
struct In {
    int32_t dx_ref, x_frac, length;
    float inv_z, inv_z_dx, u_over_z, v_over_z, u_dx, v_dx, factor;
};

constexpr int32_t X_START = 20;
// Two more are compared, x 19 to 64. The longest random span ends before 60, so pixels on both
// sides of it are checked too.
constexpr int32_t SHOWN = 44;  // pixels from X_START - 1

// Which of the model's narrowings a control leaves out.
struct Model {
    bool z_start_f32 = true;
    bool z_next_f32 = true;
    bool truncating_run_step = true;
};

// Divides toward zero, -9 / 8 = -1. The 64-bit step is for -2^31 / -1: its quotient 2^31 doesn't
// fit int32_t, and the low 32 bits 0x80000000 are kept. r must not be 0.
int32_t quotient(uint32_t diff, int32_t r) {
    const int64_t q = int64_t{static_cast<int32_t>(diff)} / r;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q)));
}

// Works out the expected pixels x 19 to 64 in the order the lifted side reads them. Sums are
// formed in double and narrowed once by each cast; doing them in float would round at other places
// and move texels.
ResultBits model(const In& k, uint32_t texels, uint32_t row, Model m) {
    // The same value as ROW_FILL, so that pixels outside the span compare equal.
    std::vector<uint16_t> px(static_cast<size_t>(SHOWN) + 2, 0x5A5A);
    auto put = [&](int32_t x, uint32_t u, uint32_t v) {
        // Both integer parts are signed shifts, and a u past 255 runs on into the next texture
        // row. For u 100 and v 2 the index is 2 * 256 + 100 = 612.
        const uint32_t index = static_cast<uint32_t>(static_cast<int32_t>(v) >> 16) * 256u +
                               static_cast<uint32_t>(static_cast<int32_t>(u) >> 16);
        px[static_cast<size_t>(x - X_START + 1)] = read_u16(texels + 2 * index);
    };
    (void)row;
    const double d = k.dx_ref;
    float su = k.u_over_z, sv = k.v_over_z, iz = k.inv_z;
    if (k.dx_ref != 0) {
        su = static_cast<float>(double{k.u_over_z} + d * double{k.u_dx});
        sv = static_cast<float>(double{k.v_over_z} + d * double{k.v_dx});
        iz = static_cast<float>(double{k.inv_z} + double{k.inv_z_dx} * d);
    }
    // With iz 25 and su 1638400, the narrowed z gives 65535 (column 0) and the double 0.04 gives
    // 65536 (column 1).
    const double z_start = m.z_start_f32 ? narrow(1.0 / iz) : 1.0 / iz;
    float au = su, av = sv;
    uint32_t us = static_cast<uint32_t>(chop_i32(z_start * su)), vs = static_cast<uint32_t>(chop_i32(z_start * sv));
    uint32_t ue = 0, ve = 0;
    float st_z = 0, st_u = 0, st_v = 0;
    int32_t rem = k.length, x = X_START;
    // A rest of exactly 8 is left to the last run: length 16 is one full run and a last run of 8,
    // length 17 two full runs and a last run of 1.
    if (rem - 8 > 0) {
        // Run steps come from the stored factor, not from the 8 pixels a run draws. With 7.7 the
        // two disagree.
        st_z = static_cast<float>(double{k.factor} * k.inv_z_dx);
        st_u = static_cast<float>(double{k.factor} * k.u_dx);
        st_v = static_cast<float>(double{k.factor} * k.v_dx);
        iz = static_cast<float>(double{st_z} + iz);
        au = static_cast<float>(double{st_u} + su);
        av = static_cast<float>(double{st_v} + sv);
        // The first run's end uses z in double; later ends use the narrowed z_next.
        const double z = 1.0 / iz;
        ue = static_cast<uint32_t>(chop_i32(au * z));
        ve = static_cast<uint32_t>(chop_i32(av * z));
    }
    bool runs = false;
    while (rem - 8 > 0) {
        rem -= 8;
        // For a difference of -9 the division steps by -1, the shift by -2. Only u has this
        // control; v is divided in both.
        const uint32_t du = m.truncating_run_step ? static_cast<uint32_t>(quotient(ue - us, 8))
                                                  : static_cast<uint32_t>(static_cast<int32_t>(ue - us) >> 3);
        const uint32_t dv = static_cast<uint32_t>(quotient(ve - vs, 8));
        // iz is moved before the pixels are drawn, au and av after. By the end of the pass all
        // three stand at the end of the following run, one run ahead of us and vs.
        iz = static_cast<float>(double{iz} + st_z);
        const double z_next = m.z_next_f32 ? narrow(1.0 / iz) : 1.0 / iz;
        runs = true;
        for (int i = 0; i < 8; ++i, ++x) put(x, us + du * static_cast<uint32_t>(i), vs + dv * static_cast<uint32_t>(i));
        au = static_cast<float>(double{au} + st_u);
        av = static_cast<float>(double{av} + st_v);
        us = ue;
        vs = ve;
        ue = static_cast<uint32_t>(chop_i32(z_next * au));
        ve = static_cast<uint32_t>(chop_i32(z_next * av));
    }
    const int32_t r = rem;
    ResultBits out;
    // Only length 0 skips this. A negative length still converts and divides, but its pixel loop
    // doesn't run.
    if (r != 0) {
        if (runs) {
            // Takes back the run of lead, so that the last run's end is counted from its own
            // start. The subtraction rounds as well, so a saved earlier value could differ in its
            // last bits.
            iz = static_cast<float>(double{iz} - st_z);
            au = static_cast<float>(double{au} - st_u);
            av = static_cast<float>(double{av} - st_v);
        } else {
            // With no full run before it, the start is converted again with z in double, replacing
            // the one from the narrowed z_start. This is why length 1 shows column 1 where length
            // 9 starts in column 0.
            const double z = 1.0 / iz;
            us = static_cast<uint32_t>(chop_i32(au * z));
            vs = static_cast<uint32_t>(chop_i32(z * av));
        }
        // The end lies r pixels on, by the pixel gradients and not by the run steps.
        iz = static_cast<float>(double(r) * k.inv_z_dx + iz);
        au = static_cast<float>(double(r) * k.u_dx + au);
        av = static_cast<float>(double(r) * k.v_dx + av);
        const double z = 1.0 / iz;
        ue = static_cast<uint32_t>(chop_i32(au * z));
        ve = static_cast<uint32_t>(chop_i32(z * av));
        const uint32_t du = static_cast<uint32_t>(quotient(ue - us, r));
        const uint32_t dv = static_cast<uint32_t>(quotient(ve - vs, r));
        for (int32_t i = 0; i < r; ++i, ++x) put(x, us + du * static_cast<uint32_t>(i), vs + dv * static_cast<uint32_t>(i));
    }
    for (uint16_t p : px) out.u32(p);
    return out;
}

class RowsDifferential : public RowsTest {};

}  // namespace

TEST_F(RowsDifferential, PerspectiveRunsMatchTheirFormulas) {
    // The edges of length 1, 9 and 17 hold u at a column boundary, where one narrowing changes the
    // texel. Lengths 0 and -2 must leave the row as it was.
    const Differential<In> d{
        .edges =
            {
                {0, 0, 1, 25.0f, 0.0f, 1638400.0f, 0.0f, 0.0f, 0.0f, 8.0f},
                {0, 0, 9, 25.0f, 0.0f, 1638400.0f, 0.0f, 0.0f, 0.0f, 8.0f},
                {0, 0, 17, 25.0f, 0.0f, 1638400.0f, 0.0f, 0.0f, 0.0f, 8.0f},
                {3, 0x800, 16, 0.03f, 1.0e-5f, 260000.0f, 150000.0f, 900.3f, -700.1f, 8.0f},
                {-7, 0xFFF, 24, 0.047f, -3.0e-5f, 400000.0f, 300000.0f, -1500.7f, 1200.9f, 7.7f},
                {0, 0, 0, 0.03f, 0.0f, 200000.0f, 200000.0f, 1.0f, 1.0f, 8.0f},
                {2, 0, -2, 0.03f, 0.0f, 200000.0f, 200000.0f, 1.0f, 1.0f, 8.0f},
            },
        .random =
            [](Seeded& s) {
                In k{};
                k.dx_ref = s.i32_in(-10, 10);
                k.x_frac = s.i32_in(0, 4095);
                k.length = s.i32_in(-2, 40);
                k.inv_z = s.f32_in(0.02f, 0.06f);
                k.inv_z_dx = s.f32_in(-5.0e-5f, 5.0e-5f);
                // Scales by 1/z so that u and v come out at 90 to 160 texels with steps of at most
                // about one a pixel. Over offsets -10 to 50 they stay inside the 256 x 256
                // texture: at worst (160 + 50) / 0.875 = 240.
                const double scale = 65536.0 * k.inv_z;
                k.u_over_z = static_cast<float>(s.f64_in(90.0, 160.0) * scale);
                k.v_over_z = static_cast<float>(s.f64_in(90.0, 160.0) * scale);
                k.u_dx = static_cast<float>(s.f64_in(-1.0, 1.0) * scale);
                k.v_dx = static_cast<float>(s.f64_in(-1.0, 1.0) * scale);
                k.factor = s.pick(std::vector<float>{8.0f, 7.7f});
                return k;
            },
        .plant =
            [&](const In& k) {
                restart();
                // The row still holds the previous input's pixels.
                fill_row(ROW_FILL);
                run_factor.set(k.factor);
                // For dx_ref 3 and x_frac 0x800 the reference is 17.5, whose whole part 17 is 3
                // pixels left of X_START.
                persp(0, ((X_START - k.dx_ref) << 12) + k.x_frac, k.inv_z, k.inv_z_dx, k.u_over_z, k.v_over_z, k.u_dx,
                      k.v_dx, TEXELS16);
                add_body(row_labels::persp_span_direct, X_START, X_START + k.length, surface(0));
                end();
            },
        .lifted =
            [&](const In&) {
                run();
                ResultBits out;
                for (int32_t x = X_START - 1; x < X_START - 1 + SHOWN + 2; ++x) out.u32(pixel(x));
                return out;
            },
        .reference = [&](const In& k) { return model(k, TEXELS16, ROW, {}); },
        .describe =
            [](const In& k) {
                return testing::PrintToString(std::vector<double>{double(k.dx_ref), double(k.x_frac), double(k.length),
                                                                  k.inv_z, k.inv_z_dx, k.u_over_z, k.v_over_z, k.u_dx,
                                                                  k.v_dx, k.factor});
            },
    };
    EXPECT_DIFFERENTIAL(d);
    // Controls: each narrowing and the truncating step is seen by the inputs.
    EXPECT_GT(differing<In>(d, [&](const In& k) { return model(k, TEXELS16, ROW, {.z_start_f32 = false}); }), 0);
    // The length 17 edge tells these apart: its last pixel is column 0 with the narrowing and
    // column 1 without.
    EXPECT_GT(differing<In>(d, [&](const In& k) { return model(k, TEXELS16, ROW, {.z_next_f32 = false}); }), 0);
    // In the second run of the length 17 edge u goes from 65536 to 65535. -1 / 8 is 0 and stays in
    // column 1, while -1 >> 3 is -1 and drops to column 0 after one pixel.
    EXPECT_GT(differing<In>(d, [&](const In& k) { return model(k, TEXELS16, ROW, {.truncating_run_step = false}); }),
              0);
}
