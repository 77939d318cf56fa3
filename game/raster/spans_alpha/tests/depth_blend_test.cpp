// raster_span_depth_half_blend and raster_span_ztest_blend: the depth test,
// the half blend, texel 0 in the keyed one, the rounded depth start and step,
// the walk from the start column, the exit state, guards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/raster/raster.h"
#include "game/raster/spans_alpha/depth_blend_core.h"
#include "tests/guest_fixture.h"

namespace {

// Tests both depth-tested half blends with the same cases by pairing each routine's address with
// the block of globals it works on. The fixture provides texture, colour table, patterned row and
// a depth image with 16-bit samples; record() describes the surface and span() enters the routine,
// on the row or on any other address. Most tests compare pixels and exit state with values
// computed in closed form. Where the row lies over the routine's own globals those formulas no
// longer hold, so guest_loop() replays the loop word by word and the two memory images are
// compared.
struct Routine {
    uint32_t va;
    DepthBlendBlock b;
};
// Both blocks have the same layout at different addresses. The last member is the keyed flag: the
// second routine leaves the row alone at texel 0, the first blends it like any other texel.
const Routine ROUTINES[] = {
    {0x495BC0, {half_span_depth, half_span_depth_step, half_span_x, half_depth_step_int, half_depth_start_int,
                half_depth_sample_ptr, half_source, 0x495BE3, 0x495BE9, false}},
    {0x497620, {ztest_depth, ztest_depth_step, ztest_x, ztest_w_dx_int, ztest_w_origin_int, ztest_depth_ptr,
                ztest_half_texel, 0x497643, 0x497649, true}},
};
constexpr uint32_t TEXTURE = 0x748000;
constexpr uint32_t COLOURS = TEXTURE - 0x8000;
constexpr uint32_t RECORD = 0x7C8000;
constexpr uint32_t ROW = 0x7D0000;
constexpr uint32_t NEXT_ENTRY = 0x7C0000;
constexpr uint32_t IMAGE = 0x7E0000;
// Counted in samples, not bytes: row 7 begins 2240 samples, or 4480 bytes, after the first sample.
constexpr uint32_t PITCH = 320;
constexpr int32_t Y = 7;

// An odd factor keeps the 0x2000 colours distinct, so the wrong table entry cannot pass for the
// right one.
uint32_t colour_of(uint32_t e) { return (0x0841u + e * 0x2F3Bu) & 0xFFFFu; }
uint16_t row_pattern(uint32_t c) { return static_cast<uint16_t>(0x1357 + c * 0x9E37u); }

// origin_x is a 20.12 column, u, v and their steps are 16.16, and the depth values are floats that
// the routine rounds to integers before shifting them.
struct Depth {
    int32_t origin_x;
    uint8_t page;
    int32_t u, v, du, dv;
    float inv_z, inv_z_dx;
};

class DepthHalfBlend : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x4C2000, 0x1000);
        commit(0x672000, 0x1000);
        commit(0x680000, 0x1000);
        scratch();
        // The page goes into byte 1 alone, so the upper bytes have to start at zero for the index
        // to stay in the table.
        raster_colour_index.set(0);
        // Both colours are halved before they are added. After the shift, 0x7BEF drops bits 15, 10
        // and 4, where the lowest bit of one 5-6-5 field would fall into the field below.
        raster_blend_mask.set(0x7BEF);
        current_row.set(Y);
        // A zero image pointer makes the routines return at once, so it must be set before a span
        // is expected to draw.
        current_depth_image.set(IMAGE);
        write_u32(IMAGE + DEPTH_WIDTH, PITCH);
        write_u32(IMAGE + DEPTH_RAMP_SHIFT, 0xFFFFFF00u);  // shift 0; only the low 5 bits count
        for (uint32_t e = 0; e < 0x2000; ++e) write_u32(COLOURS + 4 * e, colour_of(e) << 16 | 0x1234u);
        for (uint32_t i = 0; i < 0x20000; ++i) write_u8(TEXTURE + i, static_cast<uint8_t>((i >> 8) * 7u + i));
        fill_row();
    }
    static void fill_row() {
        for (uint32_t c = 0; c < 400; ++c) write_u16(ROW + 2 * c, row_pattern(c));
    }
    // Sample under column x of the current row; the span's sample pointer starts here and moves
    // two bytes per pixel, drawn or not.
    static uint32_t sample_address(int32_t x) { return IMAGE + DEPTH_SAMPLES + 2 * (PITCH * Y + static_cast<uint32_t>(x)); }
    static void record(const Depth& d) {
        std::memset(guest_ptr(RECORD), 0, 0x60);
        write_u32(RECORD + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(d.origin_x));
        write_f32(RECORD + SURFACE_W, d.inv_z);
        write_f32(RECORD + SURFACE_DW, d.inv_z_dx);
        write_u8(RECORD + SURFACE_PALETTE_ROW, d.page);
        write_u32(RECORD + SURFACE_U, static_cast<uint32_t>(d.u));
        write_u32(RECORD + SURFACE_V, static_cast<uint32_t>(d.v));
        write_u32(RECORD + SURFACE_DU, static_cast<uint32_t>(d.du));
        write_u32(RECORD + SURFACE_DV, static_cast<uint32_t>(d.dv));
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
    }
    // The span from column `start`; its pixels at `at` when given, else in the row.
    GuestCall span(uint32_t va, int32_t start, int32_t count, uint16_t control = 0x27F, uint32_t at = 0) {
        // All eight FPU slots are occupied on entry. A span that draws leaves the last two listed
        // as 0.0, while one that returns early leaves them as they were.
        GuestCall c{.eax = va,
                    .edx = 0x77,
                    .ebx = static_cast<uint32_t>(start),
                    .ecx = static_cast<uint32_t>(count),
                    .esi = NEXT_ENTRY,
                    .edi = at != 0 ? at : ROW + 2 * static_cast<uint32_t>(start),
                    .ebp = RECORD,
                    .stack = {NEXT_ENTRY},
                    .fpu = {6755399441055744.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}};
        // The rounding bits of this word decide how the depth start and step become integers:
        // 0x27F rounds to nearest with ties to even, 0xC7F truncates.
        c.fpu_control = control;
        return call_lifted(va, c, RASTER_SPAN_RETURN);
    }
    static uint16_t pixel(int32_t c) { return read_u16(ROW + 2 * static_cast<uint32_t>(c)); }
};

// One pixel at x 10 with texel 0x21 on page 2 over a chosen pixel and sample.
struct One {
    // inv_z becomes the span depth and is compared with sample as signed 16-bit numbers; colour is
    // the texel's table colour and below the pixel already in the row.
    float inv_z;
    uint16_t sample, colour, below, mask;
    uint16_t want;  // the pixel afterwards
};

TEST_F(DepthHalfBlend, TestsTheDepthAndBlendsHalves) {
    const uint16_t keep = 0x4321;
    // The comparison is strict and signed: sample 0xFFFF is -1 and passes under depth 1, and
    // nothing is less than depth 0x8000. In the blend, 0x8421 halves to 0x4210 and is masked to
    // 0x4200; two of them give 0x8400.
    const One cases[] = {
        {100.0f, 100, 0xFFFF, keep, 0x7BEF, keep},      // equal: kept
        {100.0f, 99, 0xFFFF, 0x0000, 0x7BEF, 0x7BEF},   // one below: drawn
        {1.0f, 0xFFFF, 0xFFFF, 0xFFFF, 0x7BEF, 0xF7DE}, // -1 under 1: drawn
        {32767.0f, 0x7FFF, 0xFFFF, keep, 0x7BEF, keep}, // never under 0x7FFF
        {32768.0f, 0x8000, 0xFFFF, keep, 0x7BEF, keep}, // depth 0x8000 never draws
        {5.0f, 0, 0x0001, 0x0001, 0x7BEF, 0x0000},
        {5.0f, 0, 0x8421, 0x8421, 0x7BEF, 0x8400},
        {5.0f, 0, 0x7FFF, 0x7FFF, 0x3DEF, 0x7BDE},
        {5.0f, 0, 0xFFFF, 0x0000, 0x3DEF, 0x3DEF},
    };
    for (const Routine& rt : ROUTINES)
    for (const One& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << rt.va << " inv_z " << k.inv_z << " sample " << k.sample << " colour " << k.colour);
        raster_blend_mask.set(k.mask);
        write_u8(TEXTURE + 0x0321, 0x21);
        // Page 2 with texel 0x21 is entry 0x221. The low half is set to ones and must not show in
        // the pixel.
        write_u32(COLOURS + 4 * 0x221, uint32_t{k.colour} << 16 | 0xFFFFu);
        write_u16(sample_address(10), k.sample);
        write_u16(ROW + 20, k.below);
        // u 33.5 and v 3.25 select row 3, column 0x21, the texel written above; zero steps keep
        // the case to that one texel.
        record({.origin_x = 10 << 12, .page = 2, .u = 0x00218000, .v = 0x00034000, .du = 0, .dv = 0, .inv_z = k.inv_z, .inv_z_dx = 0.0f});
        span(rt.va, 10, 1);
        EXPECT_EQ(pixel(10), k.want);
        EXPECT_EQ(pixel(11), row_pattern(11));
    }
}

TEST_F(DepthHalfBlend, RoundsAndShiftsTheDepth) {
    struct Case {
        float inv_z, inv_z_dx;
        uint32_t shift;
        uint16_t control;
        int32_t start_int, step_int;
        uint16_t depth, step;
    };
    // Rounding comes first, then an arithmetic shift by the low five bits. -5 shifted by 2 floors
    // to -2, stored as 0xFFFE, and 8 becomes 2; with ties to even, 2.5 becomes 2 and 3.5 becomes
    // 4.
    const Case cases[] = {
        {2.5f, 0.3f, 0, 0x27F, 2, 0, 2, 0},
        {3.5f, 1.5f, 0, 0x27F, 4, 2, 4, 2},
        {3.9f, -1.7f, 0, 0xC7F, 3, -1, 3, 0xFFFF},  // truncating
        {-1.5f, 2.5f, 1, 0x27F, -2, 2, 0xFFFF, 1},
        {-5.0f, 8.0f, 2, 0x27F, -5, 8, 0xFFFE, 2},
        {300.0f, 7.0f, 32, 0x27F, 300, 7, 300, 7},  // 32 acts as 0
    };
    for (const Routine& rt : ROUTINES)
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << rt.va << " inv_z " << k.inv_z << " shift " << k.shift);
        write_u32(IMAGE + DEPTH_RAMP_SHIFT, k.shift);
        record({.origin_x = 0, .page = 0, .u = 0x00100000, .v = 0x00100000, .du = 0x10000, .dv = 0, .inv_z = k.inv_z, .inv_z_dx = k.inv_z_dx});
        span(rt.va, 4, 3, k.control);
        EXPECT_EQ(rt.b.start_int.get(), k.start_int);
        EXPECT_EQ(rt.b.step_int.get(), k.step_int);
        EXPECT_EQ(rt.b.depth_step.get(), k.step);
        // Three pixels add three steps to the unadvanced start value, although the span begins
        // four columns right of the origin: in the second case 4 + 3 x 2 = 10.
        EXPECT_EQ(rt.b.depth.get(), static_cast<uint16_t>(k.depth + 3 * k.step));
    }
}

TEST_F(DepthHalfBlend, OutOfRangeDepthIsIndefinite) {
    // 3.0e10 does not fit a signed 32-bit integer, so the conversion yields the x87 indefinite
    // value 0x80000000.
    record({.origin_x = 0, .page = 0, .u = 0, .v = 0x00100000, .du = 0, .dv = 0, .inv_z = 3.0e10f, .inv_z_dx = 0.0f});
    for (const Routine& rt : ROUTINES) {
        // Captured per routine, since the message has to name the conversion address of the
        // routine being run.
        testing::internal::CaptureStderr();
        span(rt.va, 4, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rt.b.start_int.get(), INT32_MIN);
        EXPECT_NE(err.find("[fpu]"), std::string::npos);
        char site[16];
        std::snprintf(site, sizeof site, "0x%08X", rt.b.start_site);
        EXPECT_NE(err.find(site), std::string::npos) << err;
    }
}

TEST_F(DepthHalfBlend, WalksFromTheStartAndLeavesItsState) {
    const Depth walks[] = {
        // 3 right of the column: u and v advanced, the depth not.
        {.origin_x = 0x7FFF, .page = 3, .u = 0x00123456, .v = 0x00345678, .du = 0x00017A3B, .dv = 0x0000C5E1, .inv_z = 0x7FFF, .inv_z_dx = 1.0f},
        {.origin_x = 40 << 12, .page = 1, .u = 0x00020000, .v = 0x00051000, .du = -0x8000, .dv = 0x00014CCD, .inv_z = 1200.3f, .inv_z_dx = -37.3f},
        // The first u fraction plus its step is 0xFFFF: no carry.
        {.origin_x = 10 << 12, .page = 4, .u = 0x00104CCD, .v = 0x00052666, .du = 0x0000B332, .dv = 0x00011999, .inv_z = 900.3f, .inv_z_dx = 2.7f},
    };
    for (const Routine& rt : ROUTINES)
    for (const Depth& w : walks) {
        for (const int32_t n : {1, 5, 17}) {
            SCOPED_TRACE(testing::Message() << std::hex << rt.va << " origin " << w.origin_x << " n " << n);
            fill_row();
            record(w);
            raster_colour_index.set(0x000000AA);
            // A marker that stays in place as long as no pixel is blended, because the halved
            // colour is stored only for drawn pixels.
            rt.b.half.set(0x9999);
            const int32_t start = 10;
            // Samples alternate below and above the span's depth.
            const uint16_t D = static_cast<uint16_t>(static_cast<int32_t>(std::nearbyint(w.inv_z)));
            // Kept to 16 bits like the guest's word, so adding a negative step wraps: -37 is
            // 0xFFDB.
            const uint16_t step = static_cast<uint16_t>(static_cast<int32_t>(std::nearbyint(w.inv_z_dx)));
            for (int32_t k = 0; k <= n; ++k) {
                const uint16_t dk = static_cast<uint16_t>(D + k * step);
                // Pixels 1, 4, 7 and so on meet an equal sample and keep the row; the others lie
                // one below and pass. In the first walk the depth wraps from 0x7FFF to 0x8000 at
                // pixel 1, and at pixel 2 sample 0x8000 is still less than 0x8001 as a signed
                // value.
                write_u16(sample_address(start + k), static_cast<uint16_t>(k % 3 == 1 ? dk : dk - 1));
            }
            // Column 0x7FFF >> 12 is 7, so start 10 is 3 steps on; an origin at column 40 leaves u
            // and v as given.
            const int32_t d = start - (w.origin_x >> 12);
            uint32_t u = static_cast<uint32_t>(w.u), v = static_cast<uint32_t>(w.v);
            if (d > 0) {
                u += static_cast<uint32_t>(d) * static_cast<uint32_t>(w.du);
                v += static_cast<uint32_t>(d) * static_cast<uint32_t>(w.dv);
            }
            // Texel address of pixel k. The products wrap modulo 2^32 and the integer parts are
            // taken with sign, which covers negative steps.
            auto address = [&](int32_t k) {
                const uint32_t uk = u + static_cast<uint32_t>(k) * static_cast<uint32_t>(w.du);
                const uint32_t vk = v + static_cast<uint32_t>(k) * static_cast<uint32_t>(w.dv);
                return TEXTURE + 256u * static_cast<uint32_t>(static_cast<int32_t>(vk) >> 16) + static_cast<uint32_t>(static_cast<int32_t>(uk) >> 16);
            };
            const uint16_t m = 0x7BEF;
            uint16_t last_half = 0x9999;
            std::vector<uint16_t> want;
            for (int32_t k = 0; k < n; ++k) {
                const uint16_t p = row_pattern(static_cast<uint32_t>(start + k));
                // A failed depth test and a keyed zero texel have the same effect: the row keeps
                // its pixel and the halved colour keeps its last value.
                if (k % 3 == 1 || (rt.b.keyed && read_u8(address(k)) == 0)) {
                    want.push_back(p);
                } else {
                    last_half = static_cast<uint16_t>((colour_of(uint32_t{w.page} << 8 | read_u8(address(k))) >> 1) & m);
                    // Two masked halves add up to at most 0xF7DE, so the sum fits in 16 bits.
                    want.push_back(static_cast<uint16_t>(last_half + ((p >> 1) & m)));
                }
            }
            const GuestCall out = span(rt.va, start, n);
            for (int32_t k = 0; k < n; ++k) EXPECT_EQ(pixel(start + k), want[k]) << "pixel " << k;
            EXPECT_EQ(pixel(start + n), row_pattern(start + n));
            EXPECT_EQ(rt.b.half.get(), last_half);

            const uint32_t un = u + static_cast<uint32_t>(n) * static_cast<uint32_t>(w.du);
            const uint32_t vn = v + static_cast<uint32_t>(n) * static_cast<uint32_t>(w.dv);
            EXPECT_EQ(out.esi, address(n));
            // Both fractions stand at n steps here, without the extra v step that the affine spans
            // carry.
            EXPECT_EQ(out.ecx, (vn & 0xFFFFu) << 16 | (un & 0xFFFFu));
            // v at the last pixel: the final addition starts from this fraction, and its carry
            // decides whether edx ends as 0 or -1.
            const uint32_t vp = v + static_cast<uint32_t>(n - 1) * static_cast<uint32_t>(w.dv);
            const uint32_t cv = ((vp & 0xFFFFu) + (static_cast<uint32_t>(w.dv) & 0xFFFFu)) >> 16;
            EXPECT_EQ(out.edx, 0u - cv);
            // bl still holds the last pixel's texel, as the loop loads a texel at the start of its
            // pixel and not ahead of time.
            EXPECT_EQ(out.ebx, uint32_t{w.page} << 8 | read_u8(address(n - 1)));
            // Reading a sample puts it into ax below the upper half of its address, and the depth
            // step then replaces ax. That address is the last pixel's, not the one after it.
            EXPECT_EQ(out.eax, (sample_address(start + n - 1) & 0xFFFF0000u) | step);
            EXPECT_EQ(out.edi, ROW + 2 * static_cast<uint32_t>(start + n));
            EXPECT_EQ(out.ebp, COLOURS);
            EXPECT_EQ(out.esp, out.call_esp);
            EXPECT_EQ(read_u32(out.call_esp - 8), 0x000000AAu | uint32_t{w.page} << 8);  // entry esp - 4
            EXPECT_EQ(read_u32(out.call_esp - 12), static_cast<uint32_t>(start));       // entry esp - 8
            ASSERT_EQ(out.fpu.size(), 8u);
            const std::vector<double> fpu{6755399441055744.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.0, 0.0};
            EXPECT_EQ(out.fpu, fpu);
            GuestContext& g = guest();
            EXPECT_EQ(g.flags_kind, FLAGS_DEC);
            EXPECT_EQ(g.flags_a, 1u);
            EXPECT_EQ(g.flags_b, 1u);
            EXPECT_EQ(g.flags_carry, 0u);
            EXPECT_EQ(raster_span_count.get(), 0);
            EXPECT_EQ(rt.b.x.get(), start + n);
            EXPECT_EQ(rt.b.depth.get(), static_cast<uint16_t>(D + n * step));
            // Pointer, column and depth advance for skipped pixels too, so all three end n places
            // on whatever was drawn.
            EXPECT_EQ(rt.b.sample_ptr.get(), sample_address(start + n));
            EXPECT_EQ(raster_du_fraction.get(), static_cast<uint16_t>(w.du));
            EXPECT_EQ(raster_dv_fraction.get(), static_cast<uint32_t>(w.dv) << 16);
        }
    }
}

// The pixel loop as the guest runs it, on guest memory from the state the
// set-up leaves: every word read where the guest reads it.
struct LoopRegs {
    // The registers that live across the loop: ecx packs v's fraction above u's, esi is the texel
    // address, edi the pixel, and ebx the colour index with the texel in its low byte.
    uint32_t eax, ebx, ecx, edx, esi, edi;
};
// Nothing is cached between pixels, because a store to the row may change a step, the depth, the
// mask, the sample pointer or the count. The order of reads and writes is therefore part of the
// result. The count is tested after the body, so a caller must pass a count of at least one.
LoopRegs guest_loop(const DepthBlendBlock& b, LoopRegs r) {
    do {
        const uint64_t v = uint64_t{r.ecx} + raster_dv_fraction.get();
        r.ecx = static_cast<uint32_t>(v);
        // The carry out of 32 bits becomes index 0 or -1, which picks the plain texel step or the
        // one a dword below it with an extra row.
        r.edx = 0u - static_cast<uint32_t>(v >> 32);
        r.ebx = (r.ebx & 0xFFFFFF00u) | read_u8(r.esi);
        const uint32_t cx = (r.ecx & 0xFFFFu) + raster_du_fraction.get();
        // The u addition stays in the low half; its carry goes to the texel address and must not
        // reach v's fraction above.
        r.ecx = (r.ecx & 0xFFFF0000u) | (cx & 0xFFFFu);
        r.esi += read_u32(RASTER_TEXEL_STEPS + 4 * r.edx) + (cx >> 16);
        const uint32_t at = b.sample_ptr.get();
        r.eax = (at & 0xFFFF0000u) | read_u16(at);
        // Advanced before the test and the pixel store, so a row lying over the pointer changes
        // the advanced value and redirects the next pixel.
        b.sample_ptr.set(b.sample_ptr.get() + 2);
        // A signed strict comparison with the depth as it stands in memory now, which an earlier
        // pixel may have stored over.
        if (static_cast<int16_t>(r.eax) < static_cast<int16_t>(b.depth.get()) && (!b.keyed || (r.ebx & 0xFFu) != 0)) {
            // The halved colour goes to memory before the row pixel is read; if the row covers
            // that word, the pixel read next is the value just stored.
            b.half.set(static_cast<uint16_t>((read_u16(COLOURS + 4 * r.ebx + 2) >> 1) & raster_blend_mask.get()));
            const uint32_t p = (read_u16(r.edi) >> 1) & raster_blend_mask.get();
            r.eax = (r.eax & 0xFFFF0000u) | ((p + b.half.get()) & 0xFFFFu);
            write_u16(r.edi, static_cast<uint16_t>(r.eax));
        }
        r.eax = (r.eax & 0xFFFF0000u) | b.depth_step.get();
        // Runs for skipped pixels as well, and the low 16 bits wrap. Depth step and depth are both
        // read after the pixel store, so this pixel can already have altered them.
        b.depth.set(static_cast<uint16_t>(b.depth.get() + r.eax));
        b.x.set(static_cast<int32_t>(static_cast<uint32_t>(b.x.get()) + 1));
        r.edi += 2;
        // Read back after the store, so a pixel written over the count sets how many pixels
        // remain.
        raster_span_count.set(static_cast<int32_t>(static_cast<uint32_t>(raster_span_count.get()) - 1));
    } while (raster_span_count.get() != 0);
    return r;
}

// Rows over the words the loop reads: each pixel stored there changes what
// the following pixels read, as in the guest. Each word kept is met at its
// first and its last byte, and each guarded range by a row that ends on its
// first byte and one that starts on its last.
TEST_F(DepthHalfBlend, ARowOverTheLoopsWordsRunsOnWhatItStores) {
    // at gives the address where the row starts, computed from the block because the two routines
    // keep their words in different places; n is the count passed to the span.
    struct Over {
        const char* what;
        uint32_t (*at)(const DepthBlendBlock&);
        int32_t n;
        // Pixel 0's colour word when not 0; with it pixel 1's sample is far,
        // so it draws nothing (a count stored over runs one pixel more).
        uint32_t colour = 0;
    };
    // Counts are kept small so that a changed pointer or count still leads to memory the test has
    // set up.
    const Over rows[] = {
        {"u fraction step", [](const DepthBlendBlock&) { return uint32_t{raster_du_fraction.va}; }, 3},
        {"u fraction step's last byte", [](const DepthBlendBlock&) { return raster_du_fraction.va + 1u; }, 3},
        // Pixel 0 stores over the v step that pixel 1 adds first (step E.1).
        {"v fraction step", [](const DepthBlendBlock&) { return uint32_t{raster_dv_fraction.va}; }, 3},
        {"v fraction step's upper half", [](const DepthBlendBlock&) { return raster_dv_fraction.va + 2u; }, 3},
        {"v fraction step's last byte", [](const DepthBlendBlock&) { return raster_dv_fraction.va + 3u; }, 3},
        {"step back", [](const DepthBlendBlock&) { return RASTER_TEXEL_STEPS - 4; }, 3},
        // Pixel 0 stores over the step that pixel 1 takes without a v carry (step E.4).
        {"step ahead", [](const DepthBlendBlock&) { return RASTER_TEXEL_STEPS; }, 3},
        // Its top byte: pixel 1 steps 2^24 bytes on, and no pixel reads there.
        {"step ahead's last byte", [](const DepthBlendBlock&) { return RASTER_TEXEL_STEPS + 3; }, 2},
        {"depth step", [](const DepthBlendBlock& b) { return uint32_t{b.depth_step.va}; }, 3},
        {"depth", [](const DepthBlendBlock& b) { return uint32_t{b.depth.va}; }, 2},
        {"the byte below the depth", [](const DepthBlendBlock& b) { return b.depth.va - 1u; }, 1},
        {"x", [](const DepthBlendBlock& b) { return uint32_t{b.x.va}; }, 1},
        {"sample pointer", [](const DepthBlendBlock& b) { return uint32_t{b.sample_ptr.va}; }, 2},
        // Pixel 0 stores 0x0102 (2 + half_source 2 halved): the pointer moves
        // to 0x02xxxxxx, which the set-up commits.
        {"sample pointer's last byte", [](const DepthBlendBlock& b) { return b.sample_ptr.va + 3u; }, 2, 4},
        {"mask", [](const DepthBlendBlock&) { return uint32_t{raster_blend_mask.va}; }, 3},
        {"mask's last byte", [](const DepthBlendBlock&) { return raster_blend_mask.va + 1u; }, 2},
        {"the byte below the mask", [](const DepthBlendBlock&) { return raster_blend_mask.va - 1u; }, 2},
        // Pixel 0's colour 4 blends to 2 over the count of 1: one pixel more.
        {"count", [](const DepthBlendBlock&) { return uint32_t{raster_span_count.va}; }, 1, 4},
        // Pixel 0's colour 0x400 halves to 0x200: its upper byte, 2, lands on
        // the count's first byte.
        {"the byte below the count", [](const DepthBlendBlock&) { return raster_span_count.va - 1u; }, 1, 0x400},
    };
    // The integer steps are 1 and 1, so the plain texel step is 257 and the one after a v carry
    // 513. The depth rounds to 900 with a step of 3.
    const Depth w{.origin_x = 10 << 12, .page = 3, .u = 0x00104CCD, .v = 0x00052666, .du = 0x0001B332, .dv = 0x00011999,
                  .inv_z = 900.3f, .inv_z_dx = 2.7f};
    const int32_t start = 10;
    // v 5 and u 0x10 give texel offset 0x510. Its table entry is rewritten for each row below, so
    // the index is worked out once here.
    const uint32_t first = uint32_t{w.page} << 8 | read_u8(TEXTURE + 0x510);  // pixel 0's colour index
    commit(0x027E1000, 0x1000);  // where the sample pointer's top byte 2 sends pixel 1
    for (const Routine& rt : ROUTINES)
    for (const Over& o : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << rt.va << " over the " << o.what);
        const uint32_t at = o.at(rt.b);
        record(w);
        // An earlier row may have been drawn over the mask, and the routine reads it without
        // setting it.
        raster_blend_mask.set(0x7BEF);
        // The samples are 0x0100, 0x0233, 0x0366 and 0x0499. The first three lie below the
        // undisturbed depths 900, 903 and 906, so up to three pixels draw unless a store changes
        // something.
        for (int32_t k = 0; k < 4; ++k) write_u16(sample_address(start + k), static_cast<uint16_t>(0x0100 + 0x0133 * k));
        write_u32(COLOURS + 4 * first, o.colour != 0 ? o.colour << 16 : colour_of(first) << 16 | 0x1234u);
        // No signed 16-bit depth is greater than 0x7FFF, so pixel 1 is skipped whatever depth it
        // meets.
        if (o.colour != 0) write_u16(sample_address(start + 1), 0x7FFF);
        // Known pixels under the row. They may cover words such as the mask that the set-up does
        // not write, so they have to be in place before the snapshot is taken.
        for (uint32_t i = 0; i < 8; ++i) write_u16(at + 2 * i, static_cast<uint16_t>(0x2F3B * i + 0x0841));
        raster_colour_index.set(0);
        std::vector<uint8_t> before(0x1000), lifted(0x1000), far(0x1000);
        // Both runs must start from identical globals; the replay restores this copy once the
        // routine's result has been saved.
        std::memcpy(before.data(), guest_ptr(0x4C2000), before.size());
        const GuestCall out = span(rt.va, start, o.n, 0x27F, at);
        std::memcpy(lifted.data(), guest_ptr(0x4C2000), lifted.size());
        std::memcpy(far.data(), guest_ptr(0x027E1000), far.size());

        // The set-up's words (column 10 is the record's: u and v as given),
        // then the loop.
        std::memcpy(guest_ptr(0x4C2000), before.data(), before.size());
        // From here to the sample pointer the routine's set-up is repeated by hand, since the
        // replay covers the loop alone.
        raster_colour_index.as<uint8_t>(1).set(w.page);
        raster_span_count.set(o.n);
        rt.b.x.set(start);
        rt.b.step_int.set(3);
        // 900.3 and 2.7 round to 900 and 3; with the image's shift at 0, the 16-bit depth and step
        // below take the same values.
        rt.b.start_int.set(900);
        rt.b.depth_step.set(3);
        rt.b.depth.set(900);
        raster_du_fraction.set(static_cast<uint16_t>(w.du));
        raster_dv_fraction.set(static_cast<uint32_t>(w.dv) << 16);
        write_u32(RASTER_TEXEL_STEPS, 256 * 1 + 1);
        // The step for a v carry: two rows and one column, stored in the dword that index -1
        // reaches.
        write_u32(RASTER_TEXEL_STEPS - 4, 256 * 2 + 1);
        rt.b.sample_ptr.set(sample_address(start));
        const uint32_t u = static_cast<uint32_t>(w.u), v = static_cast<uint32_t>(w.v);
        // Start registers as the set-up leaves them: v's fraction above u's in ecx, the page in
        // bh, and the texel at row 5, column 0x10 in esi.
        const LoopRegs want = guest_loop(rt.b, {0, raster_colour_index.get(), v << 16 | (u & 0xFFFFu), 0,
                                                TEXTURE + 256 * (v >> 16) + (u >> 16), at});
        // The whole page of globals is compared, which catches a stray store as well as a wrong
        // value in a known word.
        EXPECT_EQ(std::memcmp(lifted.data(), guest_ptr(0x4C2000), lifted.size()), 0);
        EXPECT_EQ(std::memcmp(far.data(), guest_ptr(0x027E1000), far.size()), 0);
        EXPECT_EQ(out.eax, want.eax);
        EXPECT_EQ(out.ebx, want.ebx);
        EXPECT_EQ(out.ecx, want.ecx);
        EXPECT_EQ(out.edx, want.edx);
        EXPECT_EQ(out.esi, want.esi);
        EXPECT_EQ(out.edi, want.edi);
    }
}

TEST_F(DepthHalfBlend, GuardsDrawNothing) {
    record({.origin_x = 0, .page = 0, .u = 0, .v = 0x00100000, .du = 0x10000, .dv = 0, .inv_z = 100.0f, .inv_z_dx = 0.0f});
    raster_span_count.set(1234);
    // Sample 0 would pass under depth 100, so a guard that failed to stop the span would change
    // pixel 4.
    write_u16(sample_address(4), 0);
    for (const Routine& rt : ROUTINES)
    for (const int32_t n : {-1, 0, 3}) {
        // The count of 3 is valid in itself and is paired with a null depth image, so that guard
        // is tested on its own.
        current_depth_image.set(n == 3 ? 0 : IMAGE);
        const GuestCall out = span(rt.va, 4, n);
        EXPECT_EQ(pixel(4), row_pattern(4));
        EXPECT_EQ(raster_span_count.get(), 1234);
        EXPECT_EQ(out.esp, out.call_esp);
        EXPECT_EQ(out.ecx, static_cast<uint32_t>(n));
        EXPECT_EQ(out.fpu.size(), 8u);
        EXPECT_EQ(out.fpu[7], 0.7);
        GuestContext& g = guest();
        EXPECT_EQ(g.flags_kind, FLAGS_SUB);
        // The flags left behind are those of comparing the count with 0, in the null image case as
        // well: 3 against 0.
        EXPECT_EQ(g.flags_a, static_cast<uint32_t>(n));
        EXPECT_EQ(g.flags_b, 0u);
        EXPECT_EQ(g.flags_carry, 0u);
    }
}

TEST_F(DepthHalfBlend, KeyedLeavesTexelZeroButAdvancesTheDepth) {
    // Texels 5, 0, 6 in row 3; every sample passes.
    write_u8(TEXTURE + 0x310, 5);
    // Texel 0 sits between two nonzero ones, so the pixel after it shows whether the walk moved on
    // across the skip.
    write_u8(TEXTURE + 0x311, 0);
    write_u8(TEXTURE + 0x312, 6);
    for (int32_t k = 0; k < 3; ++k) write_u16(sample_address(20 + k), 0);
    for (const Routine& rt : ROUTINES) {
        fill_row();
        record({.origin_x = 20 << 12, .page = 1, .u = 0x00100000, .v = 0x00030000, .du = 0x10000, .dv = 0, .inv_z = 100.0f, .inv_z_dx = 3.0f});
        span(rt.va, 20, 3);
        // Expected pixel for texel t of page 1 over the pattern at column c, each side halved and
        // masked before the addition.
        const auto blend = [](uint32_t t, int32_t c) {
            return static_cast<uint16_t>(((colour_of(0x100 | t) >> 1) & 0x7BEF) + ((row_pattern(static_cast<uint32_t>(c)) >> 1) & 0x7BEF));
        };
        EXPECT_EQ(pixel(20), blend(5, 20));
        // Without the key, texel 0 is an ordinary index and blends the colour of entry 0x100.
        EXPECT_EQ(pixel(21), rt.b.keyed ? row_pattern(21) : blend(0, 21));
        EXPECT_EQ(pixel(22), blend(6, 22));
        // 100 plus three steps of 3; the keyed routine reaches the same depth although it left the
        // middle pixel alone.
        EXPECT_EQ(rt.b.depth.get(), 109);
    }
}

}  // namespace
