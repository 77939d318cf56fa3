// The movie sound path: decode_dpcm_stereo over one chunk's 2,940 codes
// beside a host loop of the same step (outputs compared), and a movie's
// first frame of 30 sound chunks and an image played by movie_step against
// the 65 ms a frame has and against host loops of the same frame: each
// chunk's sound decoded into its block of the ring, the image unpacked,
// kept as the previous frame and written out. Each checks its outputs
// before it is timed and prints its ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx4/mvx4.h"
#include "game/movie/mvx4/tests/mvx4_host.h"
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

constexpr uint32_t PIXELS = 256 * 256, BLOCK = 2 * CODES, BLOCKS = 30;

// The picture the image's empty stream leaves in the frame it decodes into.
uint8_t picture(uint32_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8) * 13); }

// The first frame's movie opened, with the picture in both decode frames;
// false when it does not open.
bool open_first_frame(const std::vector<uint8_t>& movie) {
    fuzz_guest_reset();
    ring_movie_world(640, 480, true);
    if (ring_movie_open("MVS4", 2, 256, 256, movie.data(), movie.size()) != (MOVIE_TYPE_MVX4 | MOVIE_TYPE_SOUND))
        return false;
    for (const uint32_t frame : {mvx4_frame_ptr_a.get(), mvx4_frame_ptr_b.get()})
        for (uint32_t i = 0; i < PIXELS; ++i) write_u8(frame + i, picture(i));
    return true;
}

// The first frame again from the ring's start; false when movie_step did
// not come back balanced.
bool play_first_frame() {
    ring_movie_rewind();
    movie_frames_left.set(2);
    movie_sound_slot.set(0);
    return ring_movie_step();
}

void BM_FirstFrameSound(benchmark::State& state) {
    const std::vector<uint8_t> movie = first_frame();
    if (!open_first_frame(movie)) return state.SkipWithError("the movie does not open");
    if (!play_first_frame()) return state.SkipWithError("unbalanced step");
    // all 30 chunks queued, 1,470 frames each; play started after the 15th
    if (movie_type.get() == 0 || movie_sound_slot.get() != 0 || movie_frames_left.get() != 1 || ring_movie_unread() != 0)
        return state.SkipWithError("the frame was not played whole");
    // the 30th block ends with the last sample pair, the running sums
    if (read_u32(RM_AUDIO + 29 * 5880 + 5876) != dpcm_sums.get() || dpcm_sums.get() == 0)
        return state.SkipWithError("the last block is not in the sound ring");
    for (auto _ : state)
        if (!play_first_frame()) return state.SkipWithError("unbalanced step");
}

// What playing the first frame makes, on the host.
struct HostFrame {
    std::vector<int16_t> table = std::vector<int16_t>(256);
    std::vector<int16_t> block = std::vector<int16_t>(CODES);
    std::vector<uint8_t> ring = std::vector<uint8_t>(BLOCKS * BLOCK);
    std::vector<uint8_t> frame = std::vector<uint8_t>(PIXELS + 1024);
    std::vector<uint8_t> previous = std::vector<uint8_t>(PIXELS), out = std::vector<uint8_t>(PIXELS);
};

// The frame's chunks walked as the player walks them: each sound chunk
// (the first with the delta table before its codes) decoded into its block
// of the ring; then the image unpacked, kept as the previous frame and
// written out.
void host_first_frame(const std::vector<uint8_t>& movie, HostFrame& h) {
    uint32_t sums = 0, slot = 0;
    for (size_t at = 4; at + 8 <= movie.size();) {
        uint32_t size;
        std::memcpy(&size, &movie[at], 4);
        const uint8_t* body = &movie[at + 8];
        if (movie[at + 4] == 'I') {
            mvx4_host_unpack(body + 4, h.frame.data());
            std::memcpy(h.previous.data(), h.frame.data(), PIXELS);
            mvx4_host_write_out(h.frame.data(), h.out.data());
            return;
        }
        if (movie[at + 4] == 'S' && movie[at + 5] == 'D') {
            if (slot == 0) {
                std::memcpy(h.table.data(), body, 512);
                body += 512;
            }
            sums = decode_host(h.table.data(), body, h.block.data(), sums);
            std::memcpy(&h.ring[slot++ * BLOCK], h.block.data(), BLOCK);
        }
        at += size;
    }
}

void BM_FirstFrameHost(benchmark::State& state) {
    const std::vector<uint8_t> movie = first_frame();
    HostFrame h;
    for (uint32_t i = 0; i < PIXELS; ++i) h.frame[i] = picture(i);
    host_first_frame(movie, h);
    // The lifted frame makes the same ring, previous frame and picture.
    if (!open_first_frame(movie) || !play_first_frame()) return state.SkipWithError("the lifted frame did not play");
    // Each part spoiled under a name of its own: the picture under the
    // benchmark's.
    spoil_for_test("BM_FirstFrameHost", guest_ptr(RM_OUTPUT + PIXELS - 1));
    spoil_for_test("BM_FirstFrameHost.ring", guest_ptr(RM_AUDIO + 17 * BLOCK + 5));
    spoil_for_test("BM_FirstFrameHost.previous", guest_ptr(mvx4_previous_frame.get() + PIXELS / 2));
    if (std::memcmp(guest_ptr(RM_AUDIO), h.ring.data(), h.ring.size()) != 0 ||
        std::memcmp(guest_ptr(mvx4_previous_frame.get()), h.previous.data(), PIXELS) != 0 ||
        std::memcmp(guest_ptr(RM_OUTPUT), h.out.data(), PIXELS) != 0)
        return state.SkipWithError("the lifted frame differs from the host's");
    for (auto _ : state) {
        host_first_frame(movie, h);
        benchmark::DoNotOptimize(h.ring.data());
        benchmark::DoNotOptimize(h.out.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_DpcmLifted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DpcmHost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFrameSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrameHost)->Unit(benchmark::kMillisecond);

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
        // The frame beside the host loops of the same frame, sound and image.
        const double frame = reporter.time("BM_FirstFrameSound"), host_frame = reporter.time("BM_FirstFrameHost");
        if (frame <= 0) {
            std::printf("first frame of 30 sound chunks and an image: %s\n", reporter.missing("BM_FirstFrameSound").c_str());
        } else {
            std::printf("first frame of 30 sound chunks and an image: %.4f ms of the 65 ms real time (%.1f%%); ", frame,
                        100.0 * frame / 65.0);
            if (host_frame > 0) std::printf("host loops %.4f ms, ratio %.2f\n", host_frame, frame / host_frame);
            else std::printf("no ratio to the host loops: %s\n", reporter.missing("BM_FirstFrameHost").c_str());
        }
    }
    benchmark::Shutdown();
    return status;
}
