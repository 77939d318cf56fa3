// One frame of 152 two-row groups, each of 56-column identity copies and
// reference runs, decoded by the lifted decoder beside a host memcpy of the
// frame; checks the corner pixels before it is timed and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx5/mvx5.h"
#include "game/movie/player/payload.h"
#include "game/movie/tests/movie_bench.h"

namespace {
constexpr uint32_t FRAMES = 0x1000000;
constexpr uint32_t REF = FRAMES, TGT = FRAMES + MVX5_FRAME_BYTES;
constexpr uint32_t CHUNK = 0x1100000;
constexpr uint8_t OP_RUN = 1, OP_END = 4, OP_COPY = 0x20, M_F1_REF = 2, M_EXIT = 1;

void build() {
    movie_bench::fresh_guest();
    arena_commit(0x4A4000, 0x7000);
    arena_commit(0x60C000, 0x1000);
    arena_commit(FRAMES, 2 * MVX5_FRAME_BYTES);
    arena_commit(CHUNK, 0x10000);
    movie_frame_current.set(REF);
    movie_frame_previous.set(TGT);
    for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) write_u8(REF + i, static_cast<uint8_t>(i * 7 + 3));
    for (uint32_t m = 0; m < MVX5_MODE_COUNT; ++m) write_u32(MVX5_MODE_TABLE + 4 * m, mvx5_labels::frame_exit);
    write_u32(MVX5_MODE_TABLE + 4 * M_F1_REF, mvx5_labels::f1_reference);
    write_u32(MVX5_OP_TABLE_F1 + 4 * OP_RUN, mvx5_labels::ref_run[0]);
    write_u32(MVX5_OP_TABLE_F1 + 4 * OP_END, mvx5_labels::group_end[0]);
    write_u32(MVX5_OP_TABLE_F1 + 4 * OP_COPY, 0x44EAF2);  // identity, 56 columns
    // per group: 5 copies of 56 columns from 3 columns to the right, then 360 by runs
    std::vector<uint8_t> p = {0, M_F1_REF};
    for (int g = 0; g < 152; ++g) {
        for (int k = 0; k < 5; ++k) p.insert(p.end(), {OP_COPY, 0x03, 0x80});
        p.insert(p.end(), {OP_RUN, 255, OP_RUN, 103});
        p.insert(p.end(), {OP_END, static_cast<uint8_t>(g == 151 ? M_EXIT : M_F1_REF)});
    }
    write_u32(CHUNK, static_cast<uint32_t>(p.size() + 8));
    for (size_t i = 0; i < p.size(); ++i) write_u8(CHUNK + 8 + static_cast<uint32_t>(i), p[i]);
    payload_set_extent(CHUNK + 8, CHUNK + 8 + static_cast<uint32_t>(p.size()));
}

uint8_t ref_px(uint32_t off) { return static_cast<uint8_t>(off * 7 + 3); }

void lifted(benchmark::State& state) {
    build();
    GuestContext& g = guest();
    const auto decode = [&g] {
        guest_push32(CHUNK + 8);
        guest_push32(DUMMY_RETURN_ADDRESS);
        sub_0044E9B0();
        g.esp += 4;
    };
    // column 0 comes from S = P + 3; the last column by a run from its own place
    decode();
    if (read_u8(TGT) != ref_px(3) || read_u8(TGT + MVX5_FRAME_BYTES - 1) != ref_px(MVX5_FRAME_BYTES - 1) ||
        read_u8(TGT + 640 * 303) != ref_px(640 * 303 + 3))
        return state.SkipWithError("corner pixels differ");
    for (auto _ : state) decode();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX5_FRAME_BYTES);
}

void host(benchmark::State& state) { movie_bench::host_memcpy(state, MVX5_FRAME_BYTES); }
}  // namespace

BENCHMARK(lifted)->Name("BM_Mvx5Frame")->Unit(benchmark::kMillisecond);
BENCHMARK(host)->Name("BM_HostMemcpy")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return movie_bench::run_benchmarks(argc, argv, [](const TimeKeepingReporter& reporter) {
        movie_bench::print_frame_time(reporter, "frame", "BM_Mvx5Frame", "BM_HostMemcpy", "a host memcpy of the frame");
    });
}
