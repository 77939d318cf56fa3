// One inter frame whose blocks all split into quarters: quarters 0 and 2
// motion copies, quarters 1 and 3 two 4x2 motion parts each, decoded by the
// lifted routines through mvx6_decode_frame beside a host loop of the same
// work: the same bit reads of every block's, quarter's and part's codes,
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
constexpr uint32_t CHUNK = 0x1100000, BLOCKS = 3040, INDICES = 6 * BLOCKS;
constexpr uint32_t BITS = CHUNK + 0x100, MOTION = CHUNK + 0x2000, CHUNK_SIZE = 0x10000;
// Block code 1 1 1 0 (four quarters); quarter codes 0 0, 1 0 1 with parts 0, 0.
constexpr char BLOCK_BITS[] = "1110" "00" "10100" "00" "10100";

uint32_t index_of(uint32_t k) { return (k * 37 + 11) % 4096; }

void build() {
    movie_bench::fresh_guest();
    mvx6_test::plant_codec_tables();
    arena_commit(REF, 2 * 0x60000);
    arena_commit(CHUNK, CHUNK_SIZE);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(REF + i, static_cast<uint8_t>(i * 7 + (i >> 10)));
    mvx6_test::write_block_bits(BITS, BLOCK_BITS, BLOCKS);
    mvx6_test::write_motion_groups(MOTION, INDICES, index_of);
    mvx6_test::write_inter_header(CHUNK, BITS - CHUNK, CHUNK_SIZE - 0x100, MOTION - CHUNK, CHUNK_SIZE - 0x100,
                                  CHUNK_SIZE - 0x100);
    payload_set_extent(CHUNK, CHUNK + CHUNK_SIZE);
}

void decode() { mvx6_test::decode_frame(CHUNK, REF, DST); }

// The same frame in host memory, from host copies of the same streams: the
// block code 1 1 1 0 (four quarters), then per quarter 0 0 (a 4x4 motion
// copy) or 1 0 1 (two 4x2 parts) with per part 0 (a 4x2 motion copy), each
// area from its displaced source confined to the frame by whole rows. Any
// other code stops the frame, which the comparison then catches.
constexpr uint32_t QUARTER[4] = {0, 8, 0x1400, 0x1408}, PART_4X2 = 0xA00;

void host_frame(const std::vector<uint32_t>& words, const std::vector<uint8_t>& motion, const std::vector<uint8_t>& ref,
                std::vector<uint8_t>& dst) {
    const uint32_t base = 0x1000000;
    mvx6_bench::HostBits bits(words);
    mvx6_bench::HostMotion indices(motion);
    const auto area = [&](uint32_t at, uint32_t rows) {
        const int32_t disp = static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * indices.index()));
        const uint32_t src = mvx6_confine_area(base, base + at + 2u * static_cast<uint32_t>(disp), rows, 8) - base;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(&dst[at + r * MVX6_ROW_BYTES], &ref[src + r * MVX6_ROW_BYTES], 8);
    };
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        const uint32_t block = (b / 80) * 8 * MVX6_ROW_BYTES + (b % 80) * 16;
        if (!bits.bit() || !bits.bit() || !bits.bit() || bits.bit()) return;
        for (uint32_t q = 0; q < 4; ++q) {
            const uint32_t at = block + QUARTER[q];
            if (!bits.bit()) {
                if (bits.bit()) return;
                area(at, 4);
                continue;
            }
            if (bits.bit() || !bits.bit()) return;
            for (uint32_t p = 0; p < 2; ++p) {
                if (bits.bit()) return;
                area(at + p * PART_4X2, 2);
            }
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
    s = {mvx6_bench::host_words(BITS, MOTION), mvx6_bench::host_bytes(MOTION, CHUNK + CHUNK_SIZE)};
    std::vector<uint8_t> ref(MVX6_FRAME_BYTES), want(MVX6_FRAME_BYTES);
    std::memcpy(ref.data(), guest_ptr(REF), MVX6_FRAME_BYTES);
    host_frame(s.words, s.motion, ref, want);
    decode();
    if (std::memcmp(guest_ptr(DST), want.data(), MVX6_FRAME_BYTES) != 0) {
        state.SkipWithError("the lifted frame differs from the host decode");
        return false;
    }
    return true;
}

void lifted(benchmark::State& state) {
    HostStreams s;
    if (!prepared(state, s)) return;
    for (auto _ : state) decode();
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

BENCHMARK(lifted)->Name("BM_Mvx6QuarterFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(host)->Name("BM_HostQuarterFrame")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return movie_bench::run_benchmarks(argc, argv, [](const TimeKeepingReporter& reporter) {
        movie_bench::print_frame_time(reporter, "frame", "BM_Mvx6QuarterFrame", "BM_HostQuarterFrame",
                                      "the host parse and part copies");
    });
}
