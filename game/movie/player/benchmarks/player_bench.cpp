// The movie sound path: decode_dpcm_stereo over one chunk's 2,940 codes
// beside a host loop of the same step (outputs compared), and a movie's
// first frame of 30 sound chunks and an image played by movie_step against
// the 65 ms a frame has and the host loop over its 30 chunks; each checks
// its outputs before it is timed and prints its ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "game/movie/player/player.h"
#include "game/movie/player/tests/ring_movie.h"
#include "runtime/memory/guest_memory.h"
#include "tests/bench_times.h"
#include "tests/fuzz_guest.h"

namespace {

constexpr uint32_t CODES = 2940;
constexpr uint32_t TABLE = FUZZ_SCRATCH, SUMS = FUZZ_SCRATCH + 0x200, IN = FUZZ_SCRATCH + 0x400,
                   OUT = FUZZ_SCRATCH + 0x1000;

uint8_t code(uint32_t i) { return static_cast<uint8_t>(i * 29 + (i >> 3)); }
int16_t delta(uint32_t i) { return static_cast<int16_t>(i * 97 - 12000); }

void plant_codes() {
    fuzz_guest_reset();
    for (uint32_t i = 0; i < 256; ++i) write_u16(TABLE + 2 * i, static_cast<uint16_t>(delta(i)));
    for (uint32_t i = 0; i < CODES; ++i) write_u8(IN + i, code(i));
    write_u32(SUMS, 0);
}

void decode_lifted() {
    GuestContext& g = guest();
    g.eax = SUMS, g.edx = TABLE, g.esi = IN, g.edi = OUT, g.ecx = CODES;
    guest_push32(DUMMY_RETURN_ADDRESS);
    sub_0040103A();
}

// The same step on host arrays.
uint32_t decode_host(const int16_t* table, const uint8_t* in, int16_t* out, uint32_t sums) {
    uint16_t left = static_cast<uint16_t>(sums), right = static_cast<uint16_t>(sums >> 16);
    for (uint32_t i = 0; i < CODES / 2; ++i) {
        left = static_cast<uint16_t>(left + table[in[2 * i]]);
        right = static_cast<uint16_t>(right + table[in[2 * i + 1]]);
        out[2 * i] = static_cast<int16_t>(left);
        out[2 * i + 1] = static_cast<int16_t>(right);
    }
    return left | static_cast<uint32_t>(right) << 16;
}

void BM_DpcmLifted(benchmark::State& state) {
    plant_codes();
    // the same outputs as the host loop from the same sums
    std::vector<int16_t> table(256), out(CODES);
    std::vector<uint8_t> in(CODES);
    for (uint32_t i = 0; i < 256; ++i) table[i] = delta(i);
    for (uint32_t i = 0; i < CODES; ++i) in[i] = code(i);
    write_u32(SUMS, 0x12345678);
    decode_lifted();
    const uint32_t sums = decode_host(table.data(), in.data(), out.data(), 0x12345678);
    bool same = read_u32(SUMS) == sums;
    for (uint32_t i = 0; i < CODES; ++i) same = same && static_cast<int16_t>(read_u16(OUT + 2 * i)) == out[i];
    if (!same) return state.SkipWithError("outputs differ from the host loop");
    for (auto _ : state) decode_lifted();
}

void BM_DpcmHost(benchmark::State& state) {
    std::vector<int16_t> table(256), out(CODES);
    std::vector<uint8_t> in(CODES);
    for (uint32_t i = 0; i < 256; ++i) table[i] = delta(i);
    for (uint32_t i = 0; i < CODES; ++i) in[i] = code(i);
    uint32_t sums = 0;
    for (auto _ : state) {
        sums = decode_host(table.data(), in.data(), out.data(), sums);
        benchmark::DoNotOptimize(out.data());
    }
}

// A first frame: the table chunk, 29 more sound chunks and an 'IZ' image of
// a 256 x 256 frame that ends its stream at once.
std::vector<uint8_t> first_frame() {
    std::vector<uint8_t> b = {0, 0, 0, 0};  // the block header
    auto chunk = [&](char a, char c, uint32_t n, auto byte) {
        const uint32_t size = n + 8;
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(size >> (8 * i)));
        b.insert(b.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(c), 0, 0});
        for (uint32_t i = 0; i < n; ++i) b.push_back(byte(i));
    };
    chunk('S', 'D', 512 + CODES, [](uint32_t i) { return i < 512 ? static_cast<uint8_t>(i % 2 ? delta(i / 2) >> 8 : delta(i / 2)) : code(i); });
    for (int k = 1; k < 30; ++k) chunk('S', 'D', CODES, [k](uint32_t i) { return code(i + k); });
    // 'IZ': four bytes skipped, then a control word whose first bit is 0
    // and a far match of count byte 0: the end marker
    chunk('I', 'Z', 4 + 4 + 3, [](uint32_t i) { const uint8_t s[11] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0}; return s[i]; });
    b.insert(b.end(), 4, 0);  // the next frame's block header
    return b;
}

void BM_FirstFrameSound(benchmark::State& state) {
    fuzz_guest_reset();
    ring_movie_world(640, 480, true);
    const std::vector<uint8_t> movie = first_frame();
    if (ring_movie_open("MVS4", 2, 256, 256, movie.data(), movie.size()) != (MOVIE_TYPE_MVX4 | MOVIE_TYPE_SOUND)) {
        state.SkipWithError("the movie does not open");
        return;
    }
    const auto step = [] {
        ring_movie_rewind();
        movie_frames_left.set(2);
        movie_sound_slot.set(0);
        return ring_movie_step();
    };
    if (!step()) return state.SkipWithError("unbalanced step");
    // all 30 chunks queued, 1,470 frames each; play started after the 15th
    if (movie_type.get() == 0 || movie_sound_slot.get() != 0 || movie_frames_left.get() != 1 || ring_movie_unread() != 0)
        return state.SkipWithError("the frame was not played whole");
    // the 30th block ends with the last sample pair, the running sums
    if (read_u32(RM_AUDIO + 29 * 5880 + 5876) != dpcm_sums.get() || dpcm_sums.get() == 0)
        return state.SkipWithError("the last block is not in the sound ring");
    for (auto _ : state)
        if (!step()) return state.SkipWithError("unbalanced step");
}

}  // namespace

BENCHMARK(BM_DpcmLifted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DpcmHost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFrameSound)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    fuzz_guest_init();
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double lifted = reporter.time("BM_DpcmLifted"), host = reporter.time("BM_DpcmHost");
        if (lifted <= 0) std::printf("decode_dpcm_stereo: %s\n", reporter.missing("BM_DpcmLifted").c_str());
        else if (host <= 0) std::printf("decode_dpcm_stereo: no ratio: %s\n", reporter.missing("BM_DpcmHost").c_str());
        else std::printf("decode_dpcm_stereo: %.1fx the host loop\n", lifted / host);
        // The frame's sound is most of its work: beside it, the host loop over
        // its 30 chunks.
        const double frame = reporter.time("BM_FirstFrameSound");
        if (frame <= 0) {
            std::printf("first frame of 30 sound chunks: %s\n", reporter.missing("BM_FirstFrameSound").c_str());
        } else {
            std::printf("first frame of 30 sound chunks: %.3f ms of the 65 ms real time (%.1f%%); ", frame, 100.0 * frame / 65.0);
            if (host > 0) std::printf("%.1fx the host loop over 30 chunks\n", frame / (30 * host / 1e3));
            else std::printf("no ratio to the host loop: %s\n", reporter.missing("BM_DpcmHost").c_str());
        }
    }
    benchmark::Shutdown();
    return status;
}
