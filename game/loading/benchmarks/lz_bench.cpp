// lz_decompress on a 0x96000-byte payload of literals, near and far copies,
// against a host decoder of the same format on the same data in the same
// run; each checks its output against the other and the ratio is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/loading/loading.h"
#include "game/loading/tests/lz_stream.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

inline constexpr uint32_t SOURCE = 0x1000000;
inline constexpr uint32_t DEST = 0x1200000;
inline constexpr uint32_t PAYLOAD = 0x96000;

// Filled once in main before the benchmarks are registered; stream is the padded payload, expected
// is the host decoder's output cut to its real length.
std::vector<uint8_t> stream, expected;

// Mixed tokens until the stream fills the payload; the end marker last.
void build() {
    LzStream s;
    uint32_t seed = 12345, out = 0;
    // The comma expression yields the upper 16 bits of the new seed; the low bits of such a
    // generator repeat after a few steps, which would show in the small remainders taken below.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    while (s.bytes.size() + 16 < PAYLOAD) {
        const uint32_t pick = next() % 8;
        // Literals alone until 8192 bytes are out, so that no copy, whose distance is at most
        // 8192, can reach back before the start of the output.
        if (out < 8192 || pick < 3) {
            s.literal(static_cast<uint8_t>(next()));
            ++out;
        } else if (pick < 6) {
            const uint32_t length = 2 + next() % 4;
            s.near_copy(length, 1 + next() % 256);
            out += length;
        } else {
            const uint32_t length = 3 + next() % 60;
            s.far_copy(length, 1 + next() % 8192);
            out += length;
        }
    }
    s.end();
    stream = s.bytes;
    stream.resize(PAYLOAD, 0);
}

// The same format decoded straight from host memory.
size_t host_decode(const uint8_t* src, uint8_t* dst) {
    uint8_t* const start = dst;
    // Zero forces a load at the first flag. Each load returns the word's top bit and puts a 1
    // below the other 31; when that 1 is shifted out, bits is zero and the next word is taken from
    // the current source position, between the data bytes.
    uint32_t bits = 0;
    auto flag = [&]() -> uint32_t {
        uint32_t b = bits >> 31;
        bits <<= 1;
        if (bits == 0) {
            uint32_t w;
            std::memcpy(&w, src, 4);
            src += 4;
            b = w >> 31;
            bits = (w << 1) | 1;
        }
        return b;
    };
    for (;;) {
        if (flag()) {
            *dst++ = *src++;
            continue;
        }
        uint32_t length, distance;
        if (!flag()) {
            // Both flags come before the distance byte, because reading a flag may itself advance
            // src by a word. Flags 1, 0 and byte 0xFF give length 4 at distance 1.
            const uint32_t h = flag(), l = flag();
            distance = 256u - *src++;
            length = 2 * h + l + 2;
        } else {
            const uint32_t w = src[0] | src[1] << 8;
            src += 2;
            // w = 0xFFF9 gives 8192 - 8191 = distance 1 and, from the low three bits, length 3.
            distance = 8192 - (w >> 3);
            if (w & 7) {
                length = (w & 7) + 2;
            } else {
                const uint32_t e = *src++;
                if (e == 0) break;
                length = e + 2;
            }
        }
        // Byte by byte, since source and destination may overlap: distance 1 repeats the last byte
        // length times.
        for (; length; --length, ++dst) *dst = dst[-static_cast<ptrdiff_t>(distance)];
    }
    return static_cast<size_t>(dst - start);
}

void lifted(benchmark::State& state) {
    std::memcpy(guest_ptr(SOURCE), stream.data(), stream.size());
    uint32_t n = 0;
    for (auto _ : state) {
        const uint32_t args[2] = {SOURCE, DEST};
        n = call_guest_stdcall(0x49AFD1, 2, args);
        benchmark::DoNotOptimize(n);
    }
    // Only the last iteration's output is compared, outside the timed loop; the size test comes
    // first so that memcmp stays within expected.
    if (n != expected.size() || std::memcmp(guest_ptr(DEST), expected.data(), n) != 0)
        state.SkipWithError("the lifted output differs from the host decoder's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void host(benchmark::State& state) {
    std::vector<uint8_t> out(expected.size() + 16);
    size_t n = 0;
    for (auto _ : state) {
        n = host_decode(stream.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    if (n != expected.size() || std::memcmp(out.data(), expected.data(), n) != 0)
        state.SkipWithError("the host decoder's output changed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!arena_reserve(ARENA_SIZE) || lifted_table_finalize() != 1) return 1;
    init_main_thread();
    arena_commit(0x4F7000, 0x1000);
    arena_commit(SOURCE, 0x200000);
    arena_commit(DEST, 0x1000000);
    build();
    // Room enough: a far copy yields at most 62 bytes for 3 bytes and 2 flag bits, so the payload
    // unpacks to less than 12 MB.
    std::vector<uint8_t> out(0x1000000);
    out.resize(host_decode(stream.data(), out.data()));
    expected = out;
    benchmark::RegisterBenchmark("lz_decompress", lifted);
    benchmark::RegisterBenchmark("host_decoder", host);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        const double l = reporter.time("lz_decompress"), h = reporter.time("host_decoder");
        if (!print_missing_side(reporter, "lz_decompress / host decoder", "lz_decompress", "host_decoder"))
            std::printf("lz_decompress / host decoder: %.2f\n", l / h);
    }
    benchmark::Shutdown();
    return status;
}
