// Each oriented copy over every place of its shape in a frame (the frame
// tiled by the shape: 3040 8x8 blocks, 6080 halves, 12,160 4x4, 24,320 2x4
// and 4x2, 48,640 2x2 places), source in the reference frame, beside a host
// loop applying the same mapping with 16-bit moves into a frame of its own;
// checks the frames equal and prints the ratio per shape.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/movie/mvx6_copies/mvx6_copies.h"
#include "game/movie/tests/movie_bench.h"

namespace {
// The destination frame begins right where the reference frame ends, so one commit of twice the
// frame size covers both.
constexpr uint32_t REF = 0x1000000, DEST = REF + MVX6_FRAME_BYTES;
// Both sides are multiples of 8, so shapes of 8, 4 or 2 pixels tile the frame with nothing left
// over: 640 / 8 by 304 / 8 gives 80 x 38 = 3040 places.
constexpr int WIDTH = 640, HEIGHT = 304;

// The size is that of the destination; variants 4 to 7 read a source of h x w. The name is also
// the tail of the benchmark names that main looks up, so the two must agree.
struct Shape {
    const char* name;
    int w, h;
    // The index is the variant number that host_pass switches on: plain, mirror, flip, half turn,
    // antitranspose, clockwise, counterclockwise, transpose.
    LiftedFn routines[8];
};
// The routine names differ between shapes (mirror_flip, half_turn and rotate_180 all sit at index
// 3), so position decides the mapping. The benchmark registrations pick shapes by index, so a
// reordering here has to be carried over to them.
const Shape SHAPES[7] = {
    {"8x8", 8, 8,
     {mvx6_copy8_straight, mvx6_copy8_mirror, mvx6_copy8_flip, mvx6_copy8_mirror_flip, mvx6_copy8_anti_transpose,
      mvx6_copy8_rotate_cw, mvx6_copy_8x8_turn_ccw, mvx6_copy_8x8_transpose}},
    {"4x8", 4, 8,
     {mvx6_copy_4x8_plain, mvx6_copy_4x8_mirror, mvx6_copy_4x8_flip, mvx6_copy_4x8_half_turn,
      mvx6_copy_4x8_antitranspose, mvx6_copy_4x8_turn_cw, mvx6_copy_4x8_turn_ccw, mvx6_copy_4x8_transpose}},
    {"8x4", 8, 4,
     {mvx6_copy_8x4_plain, mvx6_copy_8x4_mirror, mvx6_copy_8x4_flip, mvx6_copy_8x4_half_turn,
      mvx6_copy_8x4_antitranspose, mvx6_copy_8x4_turn_cw, mvx6_copy_8x4_turn_ccw, mvx6_copy_8x4_transpose}},
    {"4x4", 4, 4,
     {mvx6_copy_4x4_copy, mvx6_copy_4x4_mirror, mvx6_copy_4x4_flip, mvx6_copy_4x4_rotate_180,
      mvx6_copy_4x4_anti_transpose, mvx6_copy_4x4_rotate_cw, mvx6_copy_4x4_rotate_ccw, mvx6_copy_4x4_transpose}},
    {"2x4", 2, 4,
     {mvx6_copy_2x4_copy, mvx6_copy_2x4_mirror, mvx6_copy_2x4_flip, mvx6_copy_2x4_rotate_180,
      mvx6_copy_2x4_anti_transpose, mvx6_copy_2x4_rotate_cw, mvx6_copy_2x4_rotate_ccw, mvx6_copy_2x4_transpose}},
    {"4x2", 4, 2,
     {mvx6_copy_4x2_copy, mvx6_copy_4x2_mirror, mvx6_copy_4x2_flip, mvx6_copy_4x2_rotate_180,
      mvx6_copy_4x2_anti_transpose, mvx6_copy_4x2_rotate_cw, mvx6_copy_4x2_rotate_ccw, mvx6_copy_4x2_transpose}},
    {"2x2", 2, 2,
     {mvx6_copy_2x2_copy, mvx6_copy_2x2_mirror, mvx6_copy_2x2_flip, mvx6_copy_2x2_rotate_180,
      mvx6_copy_2x2_anti_transpose, mvx6_copy_2x2_rotate_cw, mvx6_copy_2x2_rotate_ccw, mvx6_copy_2x2_transpose}},
};

// Gives each benchmark function a newly built guest, so neither the lifted nor the host run
// depends on the other having gone first.
void build() {
    movie_bench::fresh_guest();
    arena_commit(0x4AA000, 0x1000);
    arena_commit(REF, 2 * MVX6_FRAME_BYTES);
    mvx6_ref_frame.set(REF);
    mvx6_destination_frame.set(DEST);
    // The product wraps at 32 bits before the shift, and bits 7 to 22 become the pixel: i = 0
    // gives 0, i = 2 gives 0xDDE6. Varied pixels let the frame comparison notice a wrong mapping,
    // which a flat frame would hide.
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2) write_u16(REF + i, static_cast<uint16_t>(i * 2654435761u >> 7));
}

// The source of a place: the place itself, drawn in at the right and bottom
// edges so that an h x w source of the turning variants stays in the frame.
int source_pixel(const Shape& s, int bx, int by) {
    // The longer side bounds both orientations: a 4x8 place may read 4 x 8 or 8 x 4 pixels, so 8
    // is kept free each way.
    const int side = s.w > s.h ? s.w : s.h;
    // The result is a pixel index, not a byte offset. The 4x8 place at (636, 296) reads from (632,
    // 296), index 296 * 640 + 632 = 190072. Square shapes are never drawn in, as their last place
    // already starts one side from the edge.
    return (by < HEIGHT - side ? by : HEIGHT - side) * WIDTH + (bx < WIDTH - side ? bx : WIDTH - side);
}

// Runs one routine over the whole frame, with the source address in esi and the destination in
// edi. It uses the same source_pixel as host_pass, without which the two frames could not be
// compared.
void lifted_pass(const Shape& s, LiftedFn fn) {
    GuestContext& g = guest();
    for (int by = 0; by < HEIGHT; by += s.h)
        for (int bx = 0; bx < WIDTH; bx += s.w) {
            // Pixels are 16 bits wide, so the index is doubled to get a guest byte address.
            g.esi = REF + uint32_t(source_pixel(s, bx, by)) * 2;
            g.edi = DEST + uint32_t(by * WIDTH + bx) * 2;
            // An x86 call leaves a return address on the stack; this push stands in for it before
            // each direct call from the host.
            guest_push32(DUMMY_RETURN_ADDRESS);
            fn();
        }
}

// The variant's mapping, dest(x, y) = src(f(x, y)).
void host_pass(const Shape& s, int variant, const uint16_t* src, uint16_t* dst) {
    const int w = s.w, h = s.h;
    for (int by = 0; by < HEIGHT; by += h)
        for (int bx = 0; bx < WIDTH; bx += w) {
            const uint16_t* in = src + source_pixel(s, bx, by);
            uint16_t* out = dst + by * WIDTH + bx;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Variant 0 has no case and keeps these values, which is the plain copy.
                    int u = x, v = y;
                    switch (variant) {
                        case 1: u = w - 1 - x; break;
                        case 2: v = h - 1 - y; break;
                        case 3: u = w - 1 - x, v = h - 1 - y; break;
                        // From here on u runs over h and v over w, so the source is turned on its
                        // side. For a 4x8 place, destination (0, 0) reads source (7, 3), the far
                        // corner of an 8 x 4 block.
                        case 4: u = h - 1 - y, v = w - 1 - x; break;
                        // Destination (0, 0) reads (0, w - 1): the bottom left pixel moves to the
                        // top left, a clockwise turn.
                        case 5: u = y, v = w - 1 - x; break;
                        case 6: u = h - 1 - y, v = x; break;
                        case 7: u = y, v = x; break;
                    }
                    // Source and destination both step by the full frame width per row, whatever
                    // the shape.
                    out[y * WIDTH + x] = in[v * WIDTH + u];
                }
        }
}

// Copies the reference frame out of guest memory, so the host loop reads the same pixels from a
// buffer of its own.
std::vector<uint16_t> ref_pixels() {
    std::vector<uint16_t> p(MVX6_FRAME_BYTES / 2);
    std::memcpy(p.data(), guest_ptr(REF), MVX6_FRAME_BYTES);
    return p;
}

void lifted(benchmark::State& state, const Shape* s) {
    build();
    std::vector<uint16_t> src = ref_pixels(), expected(src.size());
    // All eight variants are compared before timing starts, so the check costs nothing in the
    // measured figure. Each host pass rewrites the full expected frame, leaving nothing of the
    // variant before.
    for (int v = 0; v < 8; ++v) {
        lifted_pass(*s, s->routines[v]);
        host_pass(*s, v, src.data(), expected.data());
        if (std::memcmp(guest_ptr(DEST), expected.data(), MVX6_FRAME_BYTES) != 0) {
            // Returning here keeps a routine with wrong output from being timed.
            state.SkipWithError("the lifted frame differs from the host's");
            return;
        }
    }
    // One iteration is eight passes over the frame, the same work as one iteration of host, so the
    // two times can be divided. For 8x8 that is 8 * 3040 = 24,320 routine calls.
    for (auto _ : state)
        for (LiftedFn fn : s->routines) lifted_pass(*s, fn);
}

void host(benchmark::State& state, const Shape* s) {
    build();
    std::vector<uint16_t> src = ref_pixels(), dst(src.size());
    for (auto _ : state) {
        for (int v = 0; v < 8; ++v) host_pass(*s, v, src.data(), dst.data());
        // Marks the output buffer as used, so the compiler cannot discard the copies as dead work.
        benchmark::DoNotOptimize(dst.data());
    }
}
}  // namespace

// The name must be BM_Lifted or BM_Host followed by the shape's name field, because main rebuilds
// that string to find the time.
BENCHMARK_CAPTURE(lifted, 8x8, &SHAPES[0])->Name("BM_Lifted8x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 8x8, &SHAPES[0])->Name("BM_Host8x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 4x8, &SHAPES[1])->Name("BM_Lifted4x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 4x8, &SHAPES[1])->Name("BM_Host4x8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 8x4, &SHAPES[2])->Name("BM_Lifted8x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 8x4, &SHAPES[2])->Name("BM_Host8x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 4x4, &SHAPES[3])->Name("BM_Lifted4x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 4x4, &SHAPES[3])->Name("BM_Host4x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 2x4, &SHAPES[4])->Name("BM_Lifted2x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 2x4, &SHAPES[4])->Name("BM_Host2x4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 4x2, &SHAPES[5])->Name("BM_Lifted4x2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 4x2, &SHAPES[5])->Name("BM_Host4x2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lifted, 2x2, &SHAPES[6])->Name("BM_Lifted2x2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(host, 2x2, &SHAPES[6])->Name("BM_Host2x2")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return movie_bench::run_benchmarks(argc, argv, [](const TimeKeepingReporter& reporter) {
        for (const Shape& s : SHAPES) {
            const std::string lifted = std::string("BM_Lifted") + s.name, host = std::string("BM_Host") + s.name;
            // A time of zero or less counts as missing. Both are tested before the division, so a
            // filtered or failed host run yields a message instead of a ratio. Times of 3 ms
            // lifted and 2 ms host print 1.50x; above 1 the lifted routines are slower.
            const double lifted_ms = reporter.time(lifted), host_ms = reporter.time(host);
            if (lifted_ms <= 0)
                std::printf("%s: %s\n", s.name, reporter.missing(lifted).c_str());
            else if (host_ms <= 0)
                std::printf("%s: all eight routines over a frame %.3f ms; no ratio: %s\n", s.name, lifted_ms,
                            reporter.missing(host).c_str());
            else
                std::printf("%s: all eight routines over a frame %.3f ms, %.2fx the host mapping loop\n", s.name,
                            lifted_ms, lifted_ms / host_ms);
        }
    });
}
