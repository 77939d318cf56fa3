// One inter frame whose blocks all split into quarters: quarters 0 and 2
// motion copies, quarters 1 and 3 two 4x2 motion parts each, decoded by the
// lifted routines through mvx6_decode_frame beside a host loop of the same
// copies; prints the ratios and compares the frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx6_blocks/tests/plant_tables.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "runtime/arena.h"
#include "runtime/dispatch.h"
#include "runtime/guest_vm.h"
#include "runtime/image_loader.h"
#include "tests/bench_times.h"

namespace {
constexpr uint32_t REF = 0x1000000, DST = 0x1060000;
constexpr uint32_t CHUNK = 0x1100000, BLOCKS = 3040, INDICES = 6 * BLOCKS;
constexpr uint32_t BITS = CHUNK + 0x100, MOTION = CHUNK + 0x2000, CHUNK_SIZE = 0x10000;
// Block code 1 1 1 0 (four quarters); quarter codes 0 0, 1 0 1 with parts 0, 0.
constexpr char BLOCK_BITS[] = "1110" "00" "10100" "00" "10100";

uint32_t index_of(uint32_t k) { return (k * 37 + 11) % 4096; }

void build() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    mvx6_test::plant_codec_tables();
    arena_commit(REF, 2 * 0x60000);
    arena_commit(CHUNK, CHUNK_SIZE);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(REF + i, static_cast<uint8_t>(i * 7 + (i >> 10)));
    const uint32_t per_block = sizeof(BLOCK_BITS) - 1;
    std::vector<uint32_t> words((BLOCKS * per_block + 31) / 32 + 1, 0);
    uint32_t bit = 0;
    for (uint32_t b = 0; b < BLOCKS; ++b)
        for (uint32_t i = 0; i < per_block; ++i, ++bit)
            if (BLOCK_BITS[i] == '1') words[bit / 32] |= 0x80000000u >> (bit % 32);
    for (size_t i = 0; i < words.size(); ++i) write_u32(BITS + 4 * static_cast<uint32_t>(i), words[i]);
    for (uint32_t k = 0; k < INDICES; k += 2) {
        const uint32_t v = index_of(k) | index_of(k + 1) << 12;
        const uint32_t at = MOTION + 3 * (k / 2);
        write_u8(at, v & 0xFF), write_u8(at + 1, (v >> 8) & 0xFF), write_u8(at + 2, v >> 16);
    }
    write_u32(CHUNK + MX_MODE, 0);
    write_u32(CHUNK + MX_BIT_STREAM, BITS - CHUNK);
    write_u32(CHUNK + MX_CODE_STREAM, CHUNK_SIZE - 0x100);
    write_u32(CHUNK + MX_MOTION_STREAM, MOTION - CHUNK);
    write_u32(CHUNK + MX_NIBBLE_STREAM, CHUNK_SIZE - 0x100);
    write_u32(CHUNK + MX_NIBBLE_END, CHUNK_SIZE - 0x100);
    payload_set_extent(CHUNK, CHUNK + CHUNK_SIZE);
}

void decode() {
    for (uint32_t a : {0u, DST, REF, CHUNK}) guest_push32(a);
    guest_push32(DUMMY_RETURN_ADDRESS);
    mvx6_decode_frame();
    guest().esp += 16;
}

void lifted(benchmark::State& state) {
    build();
    for (auto _ : state) decode();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}

// The same frame in host memory: each area from its displaced source,
// confined to the frame by whole rows.
void host_frame(const std::vector<uint8_t>& ref, std::vector<uint8_t>& dst) {
    const uint32_t base = 0x1000000;
    uint32_t k = 0;
    const auto area = [&](uint32_t at, uint32_t rows) {
        const int32_t disp = static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * index_of(k++)));
        const uint32_t src = mvx6_confine_area(base, base + at + 2u * static_cast<uint32_t>(disp), rows, 8) - base;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(&dst[at + r * MVX6_ROW_BYTES], &ref[src + r * MVX6_ROW_BYTES], 8);
    };
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        const uint32_t block = (b / 80) * 8 * MVX6_ROW_BYTES + (b % 80) * 16;
        area(block, 4);
        area(block + 8, 2);
        area(block + 8 + 0xA00, 2);
        area(block + 0x1400, 4);
        area(block + 0x1408, 2);
        area(block + 0x1408 + 0xA00, 2);
    }
}

void host(benchmark::State& state) {
    build();
    std::vector<uint8_t> ref(MVX6_FRAME_BYTES), dst(MVX6_FRAME_BYTES);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) ref[i] = read_u8(REF + i);
    for (auto _ : state) {
        host_frame(ref, dst);
        benchmark::DoNotOptimize(dst.data());
    }
    decode();
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i)
        if (read_u8(DST + i) != dst[i]) {
            state.SkipWithError("the lifted frame differs from the host copies");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}
}  // namespace

BENCHMARK(lifted)->Name("BM_Mvx6QuarterFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(host)->Name("BM_HostQuarterCopies")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.time("BM_Mvx6QuarterFrame");
    std::printf("frame %.3f ms of the 65 ms real time (%.1f%%); %.1fx the host part copies\n", frame,
                100.0 * frame / 65.0, frame / reporter.time("BM_HostQuarterCopies"));
    return 0;
}
