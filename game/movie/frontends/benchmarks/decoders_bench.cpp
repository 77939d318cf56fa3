// The movie decoders' frame work against the 65 ms a frame has and against
// host loops of the same work: a 256 x 256 MVX4 'IZ' frame with its
// write-out beside a host loop of the same unpacking, the copy kept as the
// previous frame and the write-out, a whole 'IU' frame of copy codes with
// its write-out beside a host loop of the same copies and write-out, the
// 640x480 MVX5 layout beside a host pair-table loop, and the 640x480 MVX6
// call and its picture alone (the call's band, frame and band copies)
// beside a host memcpy and band fills. Each checks its pixels before it is
// timed and prints its ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/crt/crt.h"
#include "game/movie/frontends/frontends.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/mvx4/tests/lz_stream.h"
#include "game/movie/mvx4/tests/mvx4_host.h"
#include "game/movie/player/payload.h"
#include "game/platform/platform.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/bench_times.h"
#include "tests/fuzz_guest.h"

namespace {

constexpr uint32_t BUF_A = 0x900000, BUF_B = 0xA00000, OUT = 0xB00000, STREAM = 0xC00000;
constexpr uint32_t FRAME = 0x1000000, TABLE = 0x1100000, TARGET = 0x1200000, OTHER = 0x1300000;
constexpr uint32_t PIXELS = 65536;
constexpr uint32_t HANDLERS[16] = {0x44E6EB, 0x44E729, 0x44E758, 0x44E77B, 0x44E7B0, 0x44E7CE, 0x44E7FE, 0x44E821,
                                   0x44E856, 0x44E871, 0x44E8A5, 0x44E8C8, 0x44E8FD, 0x44E91B, 0x44E952, 0x44E975};

uint32_t hash(uint32_t x) {
    x ^= x >> 16, x *= 0x7FEB352Du, x ^= x >> 15, x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// A frame of literals and matches of every kind.
std::vector<uint8_t> lz_frame() {
    LzStream s;
    uint32_t pos = 0;
    for (uint32_t i = 0; pos < PIXELS; ++i) {
        const uint32_t r = hash(i), left = PIXELS - pos;
        const uint32_t kind = pos < 300 || left < 300 ? 0 : r % 8;
        if (kind <= 2) {
            s.literal(static_cast<uint8_t>(r >> 8)), pos += 1;
        } else if (kind <= 4) {
            const unsigned h = (r >> 3) & 1, l = (r >> 4) & 1;
            s.near(h, l, static_cast<uint8_t>(r >> 8)), pos += 2 + 2 * h + l;
        } else {
            const uint32_t distance = 1 + (r >> 8) % (pos < 8191 ? pos : 8191);
            const uint16_t w = static_cast<uint16_t>((8192 - distance) << 3);
            if (kind == 5) {
                const uint32_t k = 1 + (r >> 5) % 7;
                s.far(static_cast<uint16_t>(w | k)), pos += 2 + k;
            } else {
                const uint8_t n = static_cast<uint8_t>(1 + (r >> 24) % 200);
                s.far(w, n), pos += 2 + n;
            }
        }
    }
    s.end();
    std::vector<uint8_t> p = {0, 0, 0, 0};  // the four bytes the decoder skips
    p.insert(p.end(), s.bytes.begin(), s.bytes.end());
    return p;
}

void mvx4_world() {
    fuzz_guest_reset();
    arena_commit(0x4A4000, 0x1000), arena_commit(0x5E5000, 0x1000), arena_commit(0x60C000, 0x1000);
    for (uint32_t i = 0; i < 16; ++i) write_u32(MVX4_COPY_HANDLERS + 4 * i, HANDLERS[i]);
    for (const uint32_t b : {BUF_A, BUF_B, OUT}) arena_commit(b, MVX4_FRAME_BUFFER_SIZE);
    arena_commit(STREAM, 0x40000);
    mvx4_width.set(256), mvx4_height.set(256);
    mvx4_frame_ptr_a.set(BUF_A), mvx4_frame_ptr_b.set(BUF_B);
    mvx4_buffer_a.set(BUF_A), mvx4_buffer_b.set(BUF_B);
    mvx4_frame_counter.set(0);
    movie_output_target.set(OUT);
}

uint32_t plant(const std::vector<uint8_t>& bytes) {
    std::memcpy(guest_ptr(STREAM), bytes.data(), bytes.size());
    payload_set_extent(STREAM, STREAM + static_cast<uint32_t>(bytes.size()));
    return STREAM;
}

void decode_mvx4(char letter) {
    GuestContext& g = guest();
    g.eax = 1, g.ebx = static_cast<uint8_t>(letter), g.esi = STREAM;
    guest_push32(DUMMY_RETURN_ADDRESS);
    sub_0044D921();
}

// Output row 2y + i, column x, holds byte 2x + i of row pair y.
bool written_out(const uint8_t* frame) {
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            for (uint32_t i = 0; i < 2; ++i)
                if (read_u8(OUT + 256 * (2 * y + i) + x) != frame[512 * y + 2 * x + i]) return false;
    return true;
}

void BM_Mvx4IzFrame(benchmark::State& state) {
    mvx4_world();
    const std::vector<uint8_t> stream = lz_frame();
    plant(stream);
    decode_mvx4('Z');
    std::vector<uint8_t> want(PIXELS + 1024);
    if (mvx4_host_unpack(stream.data() + 4, want.data()) != PIXELS || !written_out(want.data()))
        return state.SkipWithError("the picture differs from the host unpacking");
    for (auto _ : state) decode_mvx4('Z');
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PIXELS);
}

// What the lifted 'IZ' decode does, on the host: the unpacking, the frame
// kept as the previous one and the write-out.
void BM_HostIzFrame(benchmark::State& state) {
    const std::vector<uint8_t> stream = lz_frame();
    std::vector<uint8_t> frame(PIXELS + 1024), previous(PIXELS), out(PIXELS);
    const auto unpack = [&] {
        benchmark::DoNotOptimize(mvx4_host_unpack(stream.data() + 4, frame.data()));
        std::memcpy(previous.data(), frame.data(), PIXELS);
        mvx4_host_write_out(frame.data(), out.data());
    };
    // The lifted decode writes out the same picture.
    unpack();
    mvx4_world();
    plant(stream);
    decode_mvx4('Z');
    spoil_for_test("BM_HostIzFrame", guest_ptr(OUT));
    if (std::memcmp(guest_ptr(OUT), out.data(), PIXELS) != 0 ||
        std::memcmp(guest_ptr(mvx4_previous_frame.get()), previous.data(), PIXELS) != 0)
        return state.SkipWithError("the lifted picture differs from the host's");
    for (auto _ : state) {
        unpack();
        benchmark::DoNotOptimize(previous.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PIXELS);
}

// Runs of 31 columns from the frame decoded last, straight (mode 1) and
// rows exchanged (mode 9), over all 32,768 column words.
std::vector<uint8_t> iu_frame() {
    std::vector<uint8_t> p;
    for (uint32_t col = 0, k = 0; col < PIXELS / 2; ++k) {
        const uint32_t n = PIXELS / 2 - col < 31 ? PIXELS / 2 - col : 31;
        const uint32_t m = k % 2 ? 9 : 1;
        p.insert(p.end(), {static_cast<uint8_t>(n | (m & 7) << 5), static_cast<uint8_t>(m >> 3), 0x80});
        col += n;
    }
    p.push_back(0x80);
    return p;
}

void BM_Mvx4IuFrame(benchmark::State& state) {
    mvx4_world();
    plant(iu_frame());
    // from a known previous frame
    for (const uint32_t b : {BUF_A, BUF_B})
        for (uint32_t i = 0; i < PIXELS; ++i) write_u8(b + i, static_cast<uint8_t>(hash(i)));
    decode_mvx4('U');
    std::vector<uint8_t> want(PIXELS);
    for (uint32_t col = 0; col < PIXELS / 2; ++col) {
        const bool flipped = (col / 31) % 2;
        const uint8_t lo = static_cast<uint8_t>(hash(2 * col)), hi = static_cast<uint8_t>(hash(2 * col + 1));
        want[2 * col] = flipped ? hi : lo;
        want[2 * col + 1] = flipped ? lo : hi;
    }
    if (!written_out(want.data())) return state.SkipWithError("the picture differs");
    for (auto _ : state) decode_mvx4('U');
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PIXELS);
}

// What the lifted 'IU' decode does, on the host: each copy code's column
// words from the frame decoded last, rows exchanged where its place says,
// until the end code; then the write-out. Only the straight and exchanged
// copies from the previous frame are taken: any other code stops the frame,
// which the comparison then catches.
void host_iu_copies(const uint8_t* codes, const uint8_t* previous, uint8_t* frame) {
    for (uint32_t p = 0;; codes += 3) {
        const uint32_t w = codes[0] | codes[1] << 8 | codes[2] << 16, n = w & 31;
        const uint32_t place = (w >> 5) & 15, d = (w >> 9) & 0x7FFF;
        if (n == 0 || (place & 7) != 1) return;
        const uint32_t first = p + 2 * d - 32768, swap = place >> 3;
        if (p + 2 * n > PIXELS || first + 2 * n > PIXELS) return;
        for (uint32_t k = 0; k < n; ++k) {
            frame[p + 2 * k] = previous[first + 2 * k + swap];
            frame[p + 2 * k + 1] = previous[first + 2 * k + 1 - swap];
        }
        p += 2 * n;
    }
}

void BM_HostIuFrame(benchmark::State& state) {
    const std::vector<uint8_t> codes = iu_frame();
    std::vector<uint8_t> previous(PIXELS), frame(PIXELS), out(PIXELS);
    for (uint32_t i = 0; i < PIXELS; ++i) previous[i] = static_cast<uint8_t>(hash(i));
    // The lifted decode writes out the same picture from the same previous frame.
    mvx4_world();
    plant(codes);
    for (const uint32_t b : {BUF_A, BUF_B}) std::memcpy(guest_ptr(b), previous.data(), PIXELS);
    decode_mvx4('U');
    host_iu_copies(codes.data(), previous.data(), frame.data());
    mvx4_host_write_out(frame.data(), out.data());
    if (std::memcmp(guest_ptr(OUT), out.data(), PIXELS) != 0) {
        state.SkipWithError("the lifted picture differs from the host's");
        return;
    }
    for (auto _ : state) {
        host_iu_copies(codes.data(), previous.data(), frame.data());
        mvx4_host_write_out(frame.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PIXELS);
}

uint32_t pair_entry(uint32_t k) { return (hash(k) & 0xFFFF) | (hash(k + 1) & 0xFFFF) << 16; }

void present_world(uint32_t w, uint32_t h) {
    fuzz_guest_reset();
    arena_commit(0x49D000, 0x1000), arena_commit(0x4A4000, 0x1E000), arena_commit(0x5E5000, 0x1000);  // the MVX6 state and tables among them
    arena_commit(0x60C000, 0x1000), arena_commit(0x633000, 0x1000);
    arena_commit(FRAME, 0x5F000), arena_commit(OTHER, 0x5F000), arena_commit(TABLE, MVX5_TABLE_SIZE);
    arena_commit(TARGET, 960000);
    screen_width.set(w), screen_height.set(h);
    current_draw_target.set(TARGET);
    video_use_gdi.set(1);
}

void BM_Mvx5Layout640x480(benchmark::State& state) {
    present_world(640, 480);
    for (uint32_t i = 0; i < MVX5_FRAME_SIZE; ++i) write_u8(FRAME + i, static_cast<uint8_t>(hash(i)));
    for (uint32_t k = 0; k < 65536; ++k) write_u32(TABLE + 4 * k, pair_entry(k));
    movie_frame_current.set(FRAME);
    mvx5_colour_table.set(TABLE);
    const auto layout = [] {
        guest_push32(DUMMY_RETURN_ADDRESS);
        sub_0042665A_body();
    };
    // 300 rows from row 90: pixel pair i = entry of frame bytes 2i, 2i + 1
    layout();
    bool same = read_u32(TARGET) == 0 && read_u32(TARGET + 1280 * 479) == 0;
    for (uint32_t i = 0; i < 96000; ++i)
        same = same && read_u32(TARGET + 1280 * 90 + 4 * i) == pair_entry(read_u16(FRAME + 2 * i));
    if (!same) return state.SkipWithError("the picture differs");
    for (auto _ : state) layout();
}

void BM_HostPairTable(benchmark::State& state) {
    std::vector<uint16_t> frame(96000);
    std::vector<uint32_t> table(65536), out(153600);
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(hash(i));
    for (uint32_t k = 0; k < 65536; ++k) table[k] = pair_entry(k);
    for (auto _ : state) {
        std::memset(out.data(), 0, 4 * 28800);
        for (uint32_t i = 0; i < 96000; ++i) out[28800 + i] = table[frame[i]];
        std::memset(out.data() + 28800 + 96000, 0, 4 * 28800);
        benchmark::DoNotOptimize(out.data());
    }
}

// The frame in the 640x480 target: zero bands above and below, the frame
// between them.
bool mvx6_picture_drawn() {
    return read_u32(TARGET) == 0 && read_u32(TARGET + 1280 * 479) == 0 &&
           std::memcmp(guest_ptr(TARGET + 1280 * 88), guest_ptr(FRAME), 0x5F000) == 0;
}

void mvx6_present_world() {
    present_world(640, 480);
    for (uint32_t i = 0; i < 0x5F000; i += 2) write_u16(FRAME + i, static_cast<uint16_t>(hash(i)));
    movie_frame_previous.set(FRAME);
    movie_frame_current.set(OTHER);
    payload_set_extent(STREAM, STREAM);  // an empty body: every header field reads 0
}

// The whole call: an empty chunk's decode, then the picture.
void BM_Mvx6Present640x480(benchmark::State& state) {
    mvx6_present_world();
    const auto present = [] {
        guest().eax = STREAM;
        guest_push32(DUMMY_RETURN_ADDRESS);
        sub_004268AC_body();
    };
    present();
    if (!mvx6_picture_drawn()) return state.SkipWithError("the picture differs");
    for (auto _ : state) present();
}

// The picture alone: the call's three guest calls at 640x480 (band, frame,
// band), made as the call makes them.
void BM_Mvx6Picture640x480(benchmark::State& state) {
    mvx6_present_world();
    GuestContext& g = guest();
    const auto call = [&g](LiftedFn fn, uint32_t eax, uint32_t edx, uint32_t ebx) {
        g.eax = eax, g.edx = edx, g.ebx = ebx;
        guest_push32(DUMMY_RETURN_ADDRESS);
        fn();
    };
    const auto picture = [&call] {
        call(crt_memset, TARGET, 0, 0x1B800);
        call(crt_memcpy, TARGET + 0x1B800, FRAME, 0x5F000);
        call(crt_memset, TARGET + 0x1B800 + 0x5F000, 0, 0x1B800);
    };
    picture();
    if (!mvx6_picture_drawn()) return state.SkipWithError("the picture differs");
    for (auto _ : state) picture();
}

void BM_HostFrameCopy(benchmark::State& state) {
    std::vector<uint8_t> frame(0x5F000, 7), target(614400);
    for (auto _ : state) {
        std::memset(target.data(), 0, 0x1B800);
        std::memcpy(target.data() + 0x1B800, frame.data(), frame.size());
        std::memset(target.data() + 0x1B800 + 0x5F000, 0, 0x1B800);
        benchmark::DoNotOptimize(target.data());
    }
}

}  // namespace

BENCHMARK(BM_Mvx4IzFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostIzFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mvx4IuFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostIuFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mvx5Layout640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostPairTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mvx6Present640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mvx6Picture640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostFrameCopy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    fuzz_guest_init();
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        // "<what>: T ms, P% of 65 ms, Rx <baseline>" (R: the lifted time over the
        // baseline's), or why a figure is missing.
        const auto line = [&](const char* what, const char* lifted, const char* host, const char* baseline) {
            const double ms = reporter.time(lifted), host_ms = reporter.time(host);
            if (ms <= 0) {
                std::printf("%s: %s\n", what, reporter.missing(lifted).c_str());
                return;
            }
            std::printf("%s: %.3f ms, %.1f%% of 65 ms, ", what, ms, 100.0 * ms / 65.0);
            if (host_ms > 0) std::printf("%.1fx %s\n", ms / host_ms, baseline);
            else std::printf("no ratio to %s: %s\n", baseline, reporter.missing(host).c_str());
        };
        line("MVX4 'IZ' 256x256 with write-out", "BM_Mvx4IzFrame", "BM_HostIzFrame", "the host LZ loop, copy and write-out");
        line("MVX4 'IU' 256x256 of copy codes with write-out", "BM_Mvx4IuFrame", "BM_HostIuFrame",
             "the host copy loop and write-out");
        line("MVX5 640x480 layout", "BM_Mvx5Layout640x480", "BM_HostPairTable", "the host pair-table loop");
        line("MVX6 640x480 call (an empty chunk's decode and the picture)", "BM_Mvx6Present640x480", "BM_HostFrameCopy",
             "a host memcpy and fills");
        line("MVX6 640x480 picture", "BM_Mvx6Picture640x480", "BM_HostFrameCopy", "a host memcpy and fills");
    }
    benchmark::Shutdown();
    return status;
}
