// The perspective alpha and direct spans and the depth half blend on a
// 640-pixel span through raster_draw_row, each against a host-native loop
// of the same work into a second row: the division per 16 pixels, 8-bit
// walk, look-up and six-table mix or copy; the 16.16 walk, depth test and
// half blend. Each pair checks that both rows agree before it reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/raster/raster.h"
#include "game/raster/span_support/tests/shading_565.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// The regions sit end to end in the 0x70000 bytes plant commits: each colour table fills the
// 0x8000 bytes right below its texels, so moving one base means checking its neighbours. The
// two-byte texels end at DATA + 0x28000, exactly where the affine colour table starts.
constexpr uint32_t DATA = 0x1000000;
constexpr uint32_t TEXTURE = DATA + 0x8000;  // 256 x 256 two-byte texels; the colour table below
constexpr uint32_t AFFINE_TEXTURE = DATA + 0x30000;  // 8-bit texels; its colour table below
constexpr uint32_t LIST = DATA + 0x40000, RECORD = DATA + 0x41000;
constexpr uint32_t ROW = DATA + 0x50000, HOST_ROW = DATA + 0x52000;
constexpr uint32_t IMAGE = DATA + 0x60000;
constexpr int32_t WIDTH = 640, Y = 3;
constexpr int32_t KIND_ALPHA = 9, KIND_DIRECT = 10, KIND_DEPTH = 11;
// Adding BIAS to a double leaves the rounded integer, in two's complement, in its low 32 bits,
// which low() then takes. C makes that integer 16.16: 10.3 texels come out as about 675021.
constexpr double BIAS = 1.5 * 4503599627370496.0, C = 65536.0;
constexpr uint8_t PAGE = 5;
// Clears bits 15, 10 and 4, where a right shift by one drops a 5-6-5 field's lowest bit into its
// neighbour. Two halves masked this way add without overflow: 0x7BEF + 0x7BEF = 0xF7DE.
constexpr uint16_t MASK = 0x7BEF;

// u from 10 to 240 texels, v from 5 to 200, 1/z from 0.9 to 0.3 over 640 pixels.
struct Ramp {
    float w, dw, u, v, du, dv, w16, du16, dv16;
};
// u and v are held multiplied by 1/z, since only those products are linear across the span.
// Halfway, 1/z is 0.6 and the u product about 40.65, which gives texel 67.75 and not the midpoint
// of 10.3 and 240.1.
Ramp ramp() {
    const float wa = 0.9f, wb = 0.3f, ua = 10.3f, ub = 240.1f, va = 5.7f, vb = 200.3f;
    Ramp r{wa, (wb - wa) / 640.0f, ua * wa, va * wa, (ub * wb - ua * wa) / 640.0f, (vb * wb - va * wa) / 640.0f, 0, 0, 0};
    r.w16 = 16 * r.dw, r.du16 = 16 * r.du, r.dv16 = 16 * r.dv;
    return r;
}
const Ramp RAMP = ramp();
// The depth span: 16.16 u and v, 1/z rounded to the samples' scale (shift 2).
constexpr int32_t AU = 0x30000, AV = 0x208000, ADU = 0x14CCD, ADV = 0x3333;
// Rounded and shifted right by 2, these become a depth of 3000 and a step of 4 per pixel, the same
// line the samples in plant are scattered around.
constexpr float INV_Z = 12000.3f, INV_Z_DX = 17.1f;
constexpr uint32_t SHIFT = 2;

std::vector<uint16_t> texels(0x10000);
std::vector<uint8_t> affine_texels(0x10000);
std::vector<uint32_t> colours(0x2000), affine_colours(0x2000), shade(6 * 8192);
std::vector<int16_t> samples(WIDTH);
float fraction[17], factor[17];

uint32_t low(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
// The shift keeps the sign, so a negative 16.16 step rounds down and its fraction byte stays
// positive: -0x4000 has integer part -1 and fraction 0xC0.
uint32_t sar(uint32_t x, int n) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> n); }
double f32(float x) { return static_cast<double>(x); }
// The multiplier is odd, so no two of the 640 columns start with the same pixel and a write to the
// wrong column shows up in the comparison.
uint16_t row_pattern(uint32_t c) { return static_cast<uint16_t>(0x1357 + c * 0x9E37u); }

// Builds the guest state once for all kinds and keeps host copies of the texels, colours, tables
// and samples, so both sides work from equal data. The commits come before the first global or
// table is written.
void plant() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(0x4C2000, 0x1000);
    arena_commit(0x672000, 0x1000);
    arena_commit(0x680000, 0x1000);
    arena_commit(RASTER_SHADING_TABLES & ~0xFFFu, 0x31000);
    arena_commit(DATA, 0x70000);
    // Both constants are exact as floats, so the lifted span's copies equal the doubles the host
    // loop uses.
    raster_x87_constant.set(static_cast<float>(BIAS));
    raster_reciprocal_numerator.set(static_cast<float>(C));
    x_fixed_scale.set(1.0f / 4096);
    x_fixed_scale_direct.set(1.0f / 4096);
    for (int k = 0; k <= 16; ++k) {
        fraction[k] = static_cast<float>(k / 16.0);
        factor[k] = k ? static_cast<float>(1.0 / k) : 0.0f;
        write_f32(RASTER_RUN_FRACTION + 4 * k, fraction[k]);
        write_f32(RASTER_RUN_RECIPROCAL + 4 * k, factor[k]);
    }
    // Colour index and a level below 32 per texel; 16-bit colours below.
    for (uint32_t i = 0; i < texels.size(); ++i)
        write_u16(TEXTURE + 2 * i, texels[i] = static_cast<uint16_t>(((i * 7 + (i >> 8)) % 32) << 8 | ((i * 131) & 0xFF)));
    // The colour goes in the upper half of each four-byte entry, because the spans read it at
    // offset 2. The host loops shift the entry right by 16 instead.
    for (uint32_t e = 0; e < colours.size(); ++e) write_u32(TEXTURE - 0x8000 + 4 * e, colours[e] = (e * 2654435761u >> 13) << 16);
    for (uint32_t i = 0; i < affine_texels.size(); ++i)
        write_u8(AFFINE_TEXTURE + i, affine_texels[i] = static_cast<uint8_t>(i * 37u + (i >> 8) * 11u));
    for (uint32_t e = 0; e < affine_colours.size(); ++e)
        write_u32(AFFINE_TEXTURE - 0x8000 + 4 * e, affine_colours[e] = ((e * 0x2F3Bu + 0x841u) & 0xFFFFu) << 16);
    shade = plant_shading_tables_565();
    // The depth span sets only byte 1 of this word, to the palette row, and then indexes with the
    // whole word. From zero, row 5 gives the base 0x500.
    raster_colour_index.set(0);
    raster_blend_mask.set(MASK);
    current_row.set(Y);
    current_depth_image.set(IMAGE);
    write_u32(IMAGE + DEPTH_WIDTH, WIDTH);
    write_u32(IMAGE + DEPTH_RAMP_SHIFT, SHIFT);
    // Samples about the span's depth: some nearer, some farther.
    for (int32_t x = 0; x < WIDTH; ++x) {
        // The scatter runs from -30 to 30 about the span's own depth of 3000 + 4x, so the test
        // passes and fails within short stretches. The largest value stays well inside 16 signed
        // bits.
        samples[x] = static_cast<int16_t>(3000 + 4 * x + ((x * 97) % 61) - 30);
        write_u16(IMAGE + DEPTH_SAMPLES + 2 * static_cast<uint32_t>(WIDTH * Y + x), static_cast<uint16_t>(samples[x]));
    }
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);  // kind -1: the walk's end
    // These are the addresses under which the three routines are registered with LIFTED_FUNCTION,
    // so the two places must stay in step.
    write_u32(RASTER_SPAN_TABLE + 4 * KIND_ALPHA, 0x492410);
    write_u32(RASTER_SPAN_TABLE + 4 * KIND_DIRECT, 0x496FA0);
    write_u32(RASTER_SPAN_TABLE + 4 * KIND_DEPTH, 0x495BC0);
}

// Must run before a span of another kind: the u, v and 1/z fields are shared, but u and v are
// floats for the perspective kinds and 16.16 integers for the depth kind. The clear removes what
// the last kind left.
void plant_record(int32_t kind) {
    std::memset(guest_ptr(RECORD), 0, 0x64);
    write_u8(RECORD + SURFACE_PALETTE_ROW, PAGE);
    if (kind == KIND_DEPTH) {
        // The reference column stays 0 from the clear, so a span starting at column 0 has no
        // distance to step u and v over, and host_depth can begin from the record's values
        // unchanged.
        write_f32(RECORD + SURFACE_W, INV_Z);
        write_f32(RECORD + SURFACE_DW, INV_Z_DX);
        write_u32(RECORD + SURFACE_U, AU), write_u32(RECORD + SURFACE_V, AV);
        write_u32(RECORD + SURFACE_DU, ADU), write_u32(RECORD + SURFACE_DV, ADV);
        write_u32(RECORD + SURFACE_TEXTURE_PAGE, AFFINE_TEXTURE);
        return;
    }
    // host_perspective holds the same 1234 as a constant of its own, so the two must change
    // together.
    write_u32(RECORD + SURFACE_REFERENCE_COLUMN, 4096 - 1234);  // the first pixel 1234/4096 past the origin
    write_f32(RECORD + SURFACE_W, RAMP.w);
    write_f32(RECORD + SURFACE_DW, RAMP.dw);
    write_f32(RECORD + SURFACE_U, RAMP.u);
    write_f32(RECORD + SURFACE_V, RAMP.v);
    write_f32(RECORD + SURFACE_DU, RAMP.du);
    write_f32(RECORD + SURFACE_DV, RAMP.dv);
    write_u32(RECORD + SURFACE_TEXTURE_PAGE, TEXTURE);
    write_f32(RECORD + SURFACE_DW16, RAMP.w16);
    write_f32(RECORD + SURFACE_DU16, RAMP.du16);
    write_f32(RECORD + SURFACE_DV16, RAMP.dv16);
}

// Both rows need equal contents before a comparison, as the alpha and depth kinds read the pixels
// they write over.
void fill_rows() {
    for (uint32_t c = 0; c < WIDTH; ++c) {
        write_u16(ROW + 2 * c, row_pattern(c));
        write_u16(HOST_ROW + 2 * c, row_pattern(c));
    }
}

// One span of `kind` over the row: the list's terminator, then its node.
void lifted_span(int32_t kind) {
    GuestContext& g = guest();
    write_u32(LIST + 0, 1);
    write_u32(LIST + 4, 0);
    // The third word of a node is its kind. Here -1 selects the entry just below
    // RASTER_SPAN_TABLE, which plant points at the end of the walk.
    write_u32(LIST + 8, 0xFFFFFFFFu);
    write_u32(LIST + 16, WIDTH);
    write_u32(LIST + 20, 0);
    write_u32(LIST + 24, static_cast<uint32_t>(kind));
    write_u32(LIST + 28, RECORD);
    raster_row_base.set(ROW);
    // The stack pointer is put back after the call, so repeated iterations cannot creep through
    // the guest stack whatever the callee pops.
    const uint32_t esp = g.esp;
    guest_push32(LIST + 16);
    guest_push32(ROW);
    guest_push32(0xDEAD0000u);
    raster_draw_row();
    g.esp = esp;
}

// The six-table mix of colour c over pixel d at level L.
inline uint16_t mix(uint32_t c, uint32_t d, uint32_t L) {
    const uint32_t* t = shade.data();
    L <<= 8;
    // Each table has 32 levels of 256 entries, so the level must be below 32 to stay inside its
    // own table. Level 3 and colour 0x1234 read entries 0x312, 0x334 and 0x391 of the colour's
    // three tables.
    return static_cast<uint16_t>(t[3 * 8192 + L + (c >> 8)] + t[1 * 8192 + L + (c & 0xFF)] + t[L + ((c >> 5) & 0xFF)] +
                                 t[4 * 8192 + L + (d >> 8)] + t[5 * 8192 + L + (d & 0xFF)] +
                                 t[2 * 8192 + L + ((d >> 5) & 0xFF)]);
}

// The perspective span in host code: boundaries every 16 pixels, the run
// of the last 16 from the tables' entry 16 (640 = 39 segments and 16).
void host_perspective(uint16_t* row, bool alpha) {
    const int32_t t = 1234;
    const double d = static_cast<double>(t) * f32(1.0f / 4096);
    double z = f32(RAMP.w) + f32(RAMP.dw) * d, u = f32(RAMP.u) + f32(RAMP.du) * d, v = f32(RAMP.v) + f32(RAMP.dv) * d;
    double q = C / z;
    uint32_t bu = low(u * q + BIAS), bv = low(q * v + BIAS);
    int p = 0;
    for (int s = 0; s < 40; ++s) {
        uint32_t du, dv, nu = bu, nv = bv;
        if (s < 39) {
            z += f32(RAMP.w16), u += f32(RAMP.du16), v += f32(RAMP.dv16);
            q = C / z;
            nu = low(u * q + BIAS), nv = low(q * v + BIAS);
            du = sar(nu - bu, 4), dv = sar(nv - bv, 4);
        } else {
            // The last run scales the difference by 1/16 and rounds to nearest, where full
            // segments shift and round down: a difference of 30 gives 2 here but 1 above. Using
            // one form for both would make the rows differ.
            const double e = f32(fraction[16]), g = f32(factor[16]);
            const double qe = C / (z + f32(RAMP.w16) * e);
            du = low((qe * (u + f32(RAMP.du16) * e) - static_cast<int32_t>(bu)) * g + BIAS);
            dv = low(((v + f32(RAMP.dv16) * e) * qe - static_cast<int32_t>(bv)) * g + BIAS);
        }
        // Whole texels per pixel as one index step, 256 per row of v. With dv = 0x18000 and du =
        // 0x24000 it is 258, while the fraction bytes 0x80 and 0x40 add a row every second pixel
        // and a column every fourth.
        const uint32_t step = sar(dv & 0xFFFF0000u, 8) + sar(du, 16);
        uint32_t i = 256 * sar(bv, 16) + sar(bu, 16);
        uint32_t fu = (bu >> 8) & 0xFF, fv = (bv >> 8) & 0xFF;
        const uint32_t su = (du >> 8) & 0xFF, sv = (dv >> 8) & 0xFF;
        for (int k = 0; k < 16; ++k, ++p) {
            const uint16_t texel = texels[i & 0xFFFF];
            if (alpha) {
                const uint32_t c = colours[PAGE * 256u + (texel & 0xFF)] >> 16;
                row[p] = mix(c, row[p], texel >> 8);
            } else {
                row[p] = texel;
            }
            fu += su, fv += sv;
            // The carries must be taken before the masks below clear them. Each sum is at most
            // 510, so a carry is 0 or 1.
            i += step + 256 * (fv >> 8) + (fu >> 8);
            fu &= 0xFF, fv &= 0xFF;
        }
        // Restarting from the divided boundary discards the error that the 8-bit fractions
        // gathered over the 16 pixels.
        bu = nu, bv = nv;
    }
}

// The depth half blend in host code: 1/z rounded and shifted, tested
// against the samples, texel colour and pixel halved through the mask. Its
// inputs are the record's, read at run time as the lifted span reads them.
void host_depth(uint16_t* row) {
    const int32_t shift = static_cast<int32_t>(read_u32(IMAGE + DEPTH_RAMP_SHIFT));
    // Rounding comes before the shift, as in the lifted span, where fistp stores the integer
    // first: 17.1 becomes 17, then 4.
    const int16_t step = static_cast<int16_t>(static_cast<int32_t>(std::nearbyint(f32(read_f32(RECORD + SURFACE_DW)))) >> shift);
    int16_t depth = static_cast<int16_t>(static_cast<int32_t>(std::nearbyint(f32(read_f32(RECORD + SURFACE_W)))) >> shift);
    uint32_t u = read_u32(RECORD + SURFACE_U), v = read_u32(RECORD + SURFACE_V);
    const uint32_t du = read_u32(RECORD + SURFACE_DU), dv = read_u32(RECORD + SURFACE_DV);
    const uint16_t mask = raster_blend_mask.get();
    const uint32_t* palette = affine_colours.data() + 256u * read_u8(RECORD + SURFACE_PALETTE_ROW);
    for (int32_t p = 0; p < WIDTH; ++p) {
        // A signed, strict compare: a sample equal to the span's depth leaves the pixel alone.
        if (samples[p] < depth) {
            // The lifted walk does not wrap its index, so the ramps must stay within the 65536
            // texels. The largest index here is 256 * 160 + 833 = 41793, and the mask changes
            // nothing.
            const uint32_t c = palette[affine_texels[(256 * (v >> 16) + (u >> 16)) & 0xFFFF]] >> 16;
            row[p] = static_cast<uint16_t>(((row[p] >> 1) & mask) + ((c >> 1) & mask));
        }
        // Depth, u and v advance for rejected pixels too, and depth wraps at 16 bits like the
        // guest's word.
        depth = static_cast<int16_t>(depth + step);
        u += du, v += dv;
    }
}

void host_span(int32_t kind) {
    uint16_t* row = reinterpret_cast<uint16_t*>(guest_ptr(HOST_ROW));
    if (kind == KIND_DEPTH) host_depth(row);
    else host_perspective(row, kind == KIND_ALPHA);
}

bool rows_agree() { return std::memcmp(guest_ptr(ROW), guest_ptr(HOST_ROW), 2 * WIDTH) == 0; }

// The row is not refilled between iterations, so the blends work over their own earlier results.
// The depth test reads only the samples, so the same pixels are drawn each time.
void run_lifted(benchmark::State& s, int32_t kind) {
    plant_record(kind);
    for (auto _ : s) {
        lifted_span(kind);
        benchmark::ClobberMemory();
    }
}
void run_host(benchmark::State& s, int32_t kind) {
    plant_record(kind);
    for (auto _ : s) {
        host_span(kind);
        benchmark::ClobberMemory();
    }
}

void BM_Lifted_Alpha(benchmark::State& s) { run_lifted(s, KIND_ALPHA); }
void BM_Host_Alpha(benchmark::State& s) { run_host(s, KIND_ALPHA); }
void BM_Lifted_Direct(benchmark::State& s) { run_lifted(s, KIND_DIRECT); }
void BM_Host_Direct(benchmark::State& s) { run_host(s, KIND_DIRECT); }
void BM_Lifted_DepthHalf(benchmark::State& s) { run_lifted(s, KIND_DEPTH); }
void BM_Host_DepthHalf(benchmark::State& s) { run_host(s, KIND_DEPTH); }
BENCHMARK(BM_Lifted_Alpha);
BENCHMARK(BM_Host_Alpha);
BENCHMARK(BM_Lifted_Direct);
BENCHMARK(BM_Host_Direct);
BENCHMARK(BM_Lifted_DepthHalf);
BENCHMARK(BM_Host_DepthHalf);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plant();
    // One pass of each, both rows compared, before any timing.
    struct Pair {
        const char* name;
        int32_t kind;
    };
    const Pair pairs[] = {{"Alpha", KIND_ALPHA}, {"Direct", KIND_DIRECT}, {"DepthHalf", KIND_DEPTH}};
    bool agree = true;
    // A mismatch does not stop the loop, so every kind that differs is named before the program
    // exits with 1 and without timings.
    for (const Pair& p : pairs) {
        fill_rows();
        plant_record(p.kind);
        lifted_span(p.kind);
        host_span(p.kind);
        if (!rows_agree()) {
            std::printf("%s: the lifted row differs from the host loop's\n", p.name);
            agree = false;
        }
    }
    if (!agree) return 1;
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, ns per %d-pixel span:\n", WIDTH);
        std::vector<std::string> names;
        for (const Pair& p : pairs) names.push_back(p.name);
        print_lifted_host_ratios(reporter, names);
    }
    benchmark::Shutdown();
    return status;
}
