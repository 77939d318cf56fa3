// One intra frame whose blocks each take four quarter copies from the frame
// being decoded (bits 1 0, then 0 0 c d and a code per quarter) through a
// straight 4x4 copy in the 4x4 routine table, decoded by the lifted routines
// beside a host loop of the same bit reads, placing and copies; prints the
// ratio and compares the frames before either is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/mvx6_blocks/tests/plant_tables.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "game/movie/tests/movie_bench.h"

namespace {
constexpr uint32_t DST = 0x1060000, BITS = 0x1100000, CODES = 0x1110000, BODY_END = 0x1120000;
// The stand-in copy's row lies in the code span, past the import thunks
// where no function of the program lies, so that the decoder's calls
// resolve through the same index as the program's own copies; a row outside
// the span would be found by a search the program never does.
constexpr uint32_t BLOCKS = 3040, COPY_4X4 = 0x49BFF0;
constexpr uint32_t QUARTER[4] = {0, 8, 5120, 5128};

void straight_copy_4x4() {
    GuestContext& g = guest();
    for (uint32_t r = 0; r < 4; ++r) {
        const uint32_t lo = read_u32(g.esi + r * MVX6_ROW_BYTES), hi = read_u32(g.esi + r * MVX6_ROW_BYTES + 4);
        write_u32(g.edi + r * MVX6_ROW_BYTES, lo);
        write_u32(g.edi + r * MVX6_ROW_BYTES + 4, hi);
    }
    g.esp += 4;
}
[[maybe_unused]] const int registered = lifted_register(COPY_4X4, straight_copy_4x4);

uint8_t start_byte(uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 10)); }

// Quarter q of block b: its index bits and a code whose source lies in the frame.
uint32_t index_bits(uint32_t b, uint32_t q) { return (b + q) & 3; }
uint32_t code_of(uint32_t b, uint32_t q) {
    const uint32_t y = (b / 80) * 8;
    const uint32_t dy = y >= 8 ? 12 : 4, dx = 96 + (b * 5 + q * 11) % 64;
    return ((b + q) & 1) << 15 | dx << 7 | dy;
}

bool build() {
    movie_bench::fresh_guest();
    if (lifted_table_finalize() != 1 || lookup_lifted_function(COPY_4X4) != straight_copy_4x4) return false;
    mvx6_test::plant_codec_tables();
    for (uint32_t i = 0; i < 4; ++i) write_u32(MVX6_SUBBLOCK_OFFSETS_4X4 + 4 * i, QUARTER[i]);
    for (uint32_t k = 0; k < 8; ++k) write_u32(MVX6_ORIENTED_COPY_TABLE_4X4 + 4 * k, COPY_4X4);
    arena_commit(DST, MVX6_FRAME_BYTES);
    arena_commit(BITS, BODY_END - BITS);
    std::vector<uint32_t> words(BLOCKS * 18 / 32 + 2, 0);
    uint32_t bit = 0;
    auto put = [&](uint32_t v) {
        if (v) words[bit / 32] |= 0x80000000u >> (bit % 32);
        ++bit;
    };
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        put(1), put(0);
        for (uint32_t q = 0; q < 4; ++q) {
            put(0), put(0), put(index_bits(b, q) >> 1), put(index_bits(b, q) & 1);
            write_u16(CODES + 8 * b + 2 * q, static_cast<uint16_t>(code_of(b, q)));
        }
    }
    for (size_t i = 0; i < words.size(); ++i) write_u32(BITS + 4 * static_cast<uint32_t>(i), words[i]);
    payload_set_extent(BITS, BODY_END);
    mvx6_destination_frame.set(DST);
    return true;
}

void restart() {
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(DST + i, start_byte(i));
    mvx6_bit_stream.set(BITS);
    mvx6_code_stream.set(CODES);
    mvx6_blocks_done.set(0);
}

void decode() {
    guest_push32(DUMMY_RETURN_ADDRESS);
    mvx6_decode_intra_frame();
}

// The same frame in host memory, from the same bit and code streams.
void host_frame(const std::vector<uint32_t>& words, const std::vector<uint16_t>& codes, std::vector<uint8_t>& dst) {
    uint32_t left = 32, at = 0, next_code = 0;
    uint32_t ebp = words[at++];
    auto bit = [&]() {
        const uint32_t v = ebp >> 31;
        ebp <<= 1;
        if (--left == 0) ebp = words[at++], left = 32;
        return v;
    };
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        const uint32_t x = (b % 80) * 16, y = (b / 80) * 8, block = y * MVX6_ROW_BYTES + x;
        if (!bit() || bit()) return;  // every block is quarters
        for (uint32_t q = 0; q < 4; ++q) {
            if (bit() || bit()) return;
            bit(), bit();
            const uint32_t code = codes[next_code++], dy = code & 0x7F, dx = (code >> 7) & 0xFF;
            const int32_t column = static_cast<int32_t>(x / 2) - static_cast<int32_t>(dx) + 128;
            const uint32_t wrapped = static_cast<uint32_t>((column + 640) % 640);
            const uint32_t src = (y + 4 - dy) * MVX6_ROW_BYTES + 2 * wrapped, to = block + QUARTER[q];
            for (uint32_t r = 0; r < 4; ++r) std::memmove(&dst[to + r * MVX6_ROW_BYTES], &dst[src + r * MVX6_ROW_BYTES], 8);
        }
    }
}

struct HostStreams {
    std::vector<uint32_t> words;
    std::vector<uint16_t> codes;
};

HostStreams host_streams() {
    HostStreams s{std::vector<uint32_t>((BLOCKS * 18 / 32 + 2) * 2), std::vector<uint16_t>(4 * BLOCKS)};
    for (size_t i = 0; i < s.words.size(); ++i) s.words[i] = read_u32(BITS + 4 * static_cast<uint32_t>(i));
    for (size_t i = 0; i < s.codes.size(); ++i) s.codes[i] = read_u16(CODES + 2 * static_cast<uint32_t>(i));
    return s;
}

// One frame each from the same start, before either side is timed: the
// lifted frame is whole and the frames match. Answers the error, or null.
const char* frames_differ(const HostStreams& s) {
    std::vector<uint8_t> dst(MVX6_FRAME_BYTES);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) dst[i] = start_byte(i);
    host_frame(s.words, s.codes, dst);
    restart();
    decode();
    if (mvx6_blocks_done.get() != BLOCKS) return "the lifted frame stopped early";
    if (std::memcmp(guest_ptr(DST), dst.data(), MVX6_FRAME_BYTES) != 0) return "the lifted frame differs from the host copies";
    return nullptr;
}

// Builds the guest and checks the frames; false after skipping the run.
bool prepared(benchmark::State& state, HostStreams& s) {
    if (!build()) {
        state.SkipWithError("the stand-in copy's row is not in the lifted table");
        return false;
    }
    s = host_streams();
    if (const char* error = frames_differ(s)) {
        state.SkipWithError(error);
        return false;
    }
    return true;
}

void lifted(benchmark::State& state) {
    HostStreams s;
    if (!prepared(state, s)) return;
    restart();
    for (auto _ : state) {
        mvx6_bit_stream.set(BITS);
        mvx6_code_stream.set(CODES);
        decode();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}

void host(benchmark::State& state) {
    HostStreams s;
    if (!prepared(state, s)) return;
    std::vector<uint8_t> dst(MVX6_FRAME_BYTES);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) dst[i] = start_byte(i);
    for (auto _ : state) {
        host_frame(s.words, s.codes, dst);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}
}  // namespace

BENCHMARK(lifted)->Name("BM_Mvx6IntraFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(host)->Name("BM_HostQuarterCopies")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return movie_bench::run_benchmarks(argc, argv, [](const TimeKeepingReporter& reporter) {
        movie_bench::print_frame_time(reporter, "intra frame", "BM_Mvx6IntraFrame", "BM_HostQuarterCopies",
                                      "the host quarter copies");
    });
}
