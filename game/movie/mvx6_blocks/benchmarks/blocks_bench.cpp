// One inter frame of split blocks, each an 8x4 motion copy and a kept 8x4
// half, decoded by the lifted routines through mvx6_decode_frame beside a
// host loop of the same work: the same bit reads of every block's codes,
// motion indices read from their groups, and the same copies; prints the
// ratio and compares the frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx6_blocks/benchmarks/host_streams.h"
#include "game/movie/mvx6_blocks/tests/frame_chunk.h"
#include "game/movie/mvx6_blocks/tests/plant_tables.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "game/movie/tests/movie_bench.h"

namespace {
constexpr uint32_t REF = 0x1000000, DST = 0x1060000;
constexpr uint32_t CHUNK = 0x1100000, BLOCKS = 3040;
constexpr uint32_t BITS = CHUNK + 0x100, MOTION = CHUNK + 0x1000;

uint32_t index_of(uint32_t block) { return (block * 37) % 4096; }

void build() {
    movie_bench::fresh_guest();
    mvx6_test::plant_codec_tables();
    arena_commit(REF, 2 * 0x60000);
    arena_commit(CHUNK, 0x4000);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(REF + i, static_cast<uint8_t>(i * 7 + (i >> 10)));
    // Block code 1 0 0, half 0 coded 0 0, half 1 coded 1 1: 7 bits a block.
    mvx6_test::write_block_bits(BITS, "1000011", BLOCKS);
    mvx6_test::write_motion_groups(MOTION, BLOCKS, index_of);
    mvx6_test::write_inter_header(CHUNK, BITS - CHUNK, 0x3000, MOTION - CHUNK, 0x3000, 0x3000);
    payload_set_extent(CHUNK, CHUNK + 0x4000);
}

// The same frame in host memory, from host copies of the same streams: the
// block code 1 0 0 (two 8x4 halves), then per half 0 0 (a motion copy from
// its confined displaced source) or 1 1 (kept from the same place). Any
// other code stops the frame, which the comparison then catches.
constexpr uint32_t HALF_8X4[2] = {0, 0x1400};

void host_frame(const std::vector<uint32_t>& words, const std::vector<uint8_t>& motion, const std::vector<uint8_t>& ref,
                std::vector<uint8_t>& dst) {
    const uint32_t base = 0x1000000;
    mvx6_bench::HostBits bits(words);
    mvx6_bench::HostMotion indices(motion);
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        const uint32_t block = (b / 80) * 8 * MVX6_ROW_BYTES + (b % 80) * 16;
        if (!bits.bit() || bits.bit() || bits.bit()) return;
        for (uint32_t h = 0; h < 2; ++h) {
            const uint32_t at = block + HALF_8X4[h], a = bits.bit(), c = bits.bit();
            uint32_t src = at;
            if (a == 0 && c == 0) {
                const int32_t disp = static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * indices.index()));
                src = mvx6_confine_area(base, base + at + 2u * static_cast<uint32_t>(disp), 4, 16) - base;
            } else if (a == 0 || c == 0) {
                return;
            }
            for (uint32_t r = 0; r < 4; ++r)
                std::memcpy(&dst[at + r * MVX6_ROW_BYTES], &ref[src + r * MVX6_ROW_BYTES], 16);
        }
    }
}

struct HostStreams {
    std::vector<uint32_t> words;
    std::vector<uint8_t> motion;
};

// Builds the guest and, before either side is timed, decodes one frame
// each: false after skipping the run where they differ.
bool prepared(benchmark::State& state, HostStreams& s) {
    build();
    s = {mvx6_bench::host_words(BITS, MOTION), mvx6_bench::host_bytes(MOTION, CHUNK + 0x4000)};
    std::vector<uint8_t> ref(MVX6_FRAME_BYTES), want(MVX6_FRAME_BYTES);
    std::memcpy(ref.data(), guest_ptr(REF), MVX6_FRAME_BYTES);
    host_frame(s.words, s.motion, ref, want);
    mvx6_test::decode_frame(CHUNK, REF, DST);
    if (std::memcmp(guest_ptr(DST), want.data(), MVX6_FRAME_BYTES) != 0) {
        state.SkipWithError("the lifted frame differs from the host decode");
        return false;
    }
    return true;
}

void lifted(benchmark::State& state) {
    HostStreams s;
    if (!prepared(state, s)) return;
    for (auto _ : state) mvx6_test::decode_frame(CHUNK, REF, DST);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}

void host(benchmark::State& state) {
    HostStreams s;
    if (!prepared(state, s)) return;
    movie_bench::time_host_frame(
        state, REF, MVX6_FRAME_BYTES,
        [&](const std::vector<uint8_t>& ref, std::vector<uint8_t>& out) { host_frame(s.words, s.motion, ref, out); });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}
}  // namespace

BENCHMARK(lifted)->Name("BM_Mvx6InterFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(host)->Name("BM_HostInterFrame")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return movie_bench::run_benchmarks(argc, argv, [](const TimeKeepingReporter& reporter) {
        movie_bench::print_frame_time(reporter, "frame", "BM_Mvx6InterFrame", "BM_HostInterFrame",
                                      "the host parse and block copies");
    });
}
