// One inter frame of split blocks, each an 8x4 motion copy and a kept 8x4
// half, decoded by the lifted routines through mvx6_decode_frame beside a
// host loop of the same copies; prints the ratios and compares the frames.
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
constexpr uint32_t CHUNK = 0x1100000, BLOCKS = 3040;
constexpr uint32_t BITS = CHUNK + 0x100, MOTION = CHUNK + 0x1000;

uint32_t index_of(uint32_t block) { return (block * 37) % 4096; }

void build() {
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    mvx6_test::plant_codec_tables();
    arena_commit(REF, 2 * 0x60000);
    arena_commit(CHUNK, 0x4000);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(REF + i, static_cast<uint8_t>(i * 7 + (i >> 10)));
    // Block code 1 0 0, half 0 coded 0 0, half 1 coded 1 1: 7 bits a block.
    std::vector<uint32_t> words((BLOCKS * 7 + 31) / 32 + 1, 0);
    uint32_t bit = 0;
    for (uint32_t b = 0; b < BLOCKS; ++b)
        for (char c : {'1', '0', '0', '0', '0', '1', '1'}) {
            if (c == '1') words[bit / 32] |= 0x80000000u >> (bit % 32);
            ++bit;
        }
    for (size_t i = 0; i < words.size(); ++i) write_u32(BITS + 4 * static_cast<uint32_t>(i), words[i]);
    for (uint32_t b = 0; b < BLOCKS; b += 2) {
        const uint32_t v = index_of(b) | index_of(b + 1) << 12;
        const uint32_t at = MOTION + 3 * (b / 2);
        write_u8(at, v & 0xFF), write_u8(at + 1, (v >> 8) & 0xFF), write_u8(at + 2, v >> 16);
    }
    write_u32(CHUNK + MX_MODE, 0);
    write_u32(CHUNK + MX_BIT_STREAM, BITS - CHUNK);
    write_u32(CHUNK + MX_CODE_STREAM, 0x3000);
    write_u32(CHUNK + MX_MOTION_STREAM, MOTION - CHUNK);
    write_u32(CHUNK + MX_NIBBLE_STREAM, 0x3000);
    write_u32(CHUNK + MX_NIBBLE_END, 0x3000);
    payload_set_extent(CHUNK, CHUNK + 0x4000);
}

void lifted(benchmark::State& state) {
    build();
    GuestContext& g = guest();
    for (auto _ : state) {
        for (uint32_t a : {0u, DST, REF, CHUNK}) guest_push32(a);
        guest_push32(DUMMY_RETURN_ADDRESS);
        mvx6_decode_frame();
        g.esp += 16;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}

// The same frame in host memory: each block's first half from its confined
// displaced source, its second half from the same place.
void host_frame(const std::vector<uint8_t>& ref, std::vector<uint8_t>& dst) {
    const uint32_t base = 0x1000000;
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        const uint32_t block = (b / 80) * 8 * MVX6_ROW_BYTES + (b % 80) * 16;
        const int32_t disp = static_cast<int32_t>(read_u32(MVX6_SPIRAL_TABLE + 4 * index_of(b)));
        const uint32_t src = mvx6_confine_area(base, base + block + 2u * static_cast<uint32_t>(disp), 4, 16) - base;
        for (uint32_t r = 0; r < 4; ++r) {
            std::memcpy(&dst[block + r * MVX6_ROW_BYTES], &ref[src + r * MVX6_ROW_BYTES], 16);
            std::memcpy(&dst[block + 0x1400 + r * MVX6_ROW_BYTES], &ref[block + 0x1400 + r * MVX6_ROW_BYTES], 16);
        }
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
    // The lifted frame matches.
    for (uint32_t a : {0u, DST, REF, CHUNK}) guest_push32(a);
    guest_push32(DUMMY_RETURN_ADDRESS);
    mvx6_decode_frame();
    guest().esp += 16;
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i)
        if (read_u8(DST + i) != dst[i]) {
            state.SkipWithError("the lifted frame differs from the host copies");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}
}  // namespace

BENCHMARK(lifted)->Name("BM_Mvx6InterFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(host)->Name("BM_HostBlockCopies")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.time("BM_Mvx6InterFrame");
    std::printf("frame %.3f ms of the 65 ms real time (%.1f%%); %.1fx the host block copies\n", frame,
                100.0 * frame / 65.0, frame / reporter.time("BM_HostBlockCopies"));
    return 0;
}
