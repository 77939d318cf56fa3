// A frame of 3,040 transform-coded blocks (the nibble stream unpacked, the
// coefficients decoded by their codes, three inverse transforms and the
// colour conversion per block) beside a host loop of the same work from the
// same packed stream, and an all-motion frame beside a memcpy of the frame;
// each checks its pixels before it is timed and prints its ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/tests/frame_chunk.h"
#include "game/movie/player/payload.h"
#include "game/movie/tests/movie_bench.h"

namespace {
// The two frames lie back to back, and the chunk at CHUNK holds the bits, the motion records and
// the packed coefficients at fixed offsets. The 1,520 motion records take 4,560 bytes and the
// coefficients 41,040, so a longer stream or more records must still fit these gaps and the
// 0x40000 bytes that build() commits.
constexpr uint32_t FRAMES = 0x1000000;
constexpr uint32_t REF = FRAMES, DEST = FRAMES + MVX6_FRAME_BYTES;
constexpr uint32_t CHUNK = 0x1100000, BITS = CHUNK, MOTION = CHUNK + 0x1000, COEFS = CHUNK + 0x4000;
constexpr uint32_t BLOCKS = 3040;
enum Code : uint8_t { R1P = 2, PAIR = 9, L2 = 12, END = 15 };

// Steps run from 5 to 15 and repeat after 11 slots: slot 68 gives 5 + 68 % 11 = 7.
uint32_t step(uint32_t slot) { return 5 + slot % 11; }
int32_t F(uint32_t n) { return static_cast<int32_t>(n) - 7; }
int32_t S(uint32_t n) { return 3 - static_cast<int32_t>(n) / 2; }
int32_t L(uint32_t n) { return static_cast<int32_t>(n * 3) - 22; }

// Per component block: DC, two levels, a run, a pair, the end.
std::array<uint8_t, 9> component_codes(uint32_t block, uint32_t b) {
    // x and y are the high and low nibble of a signed DC byte: block 8 with b = 0 gives 8 and 8,
    // so 0x88, which is -120. From index 1 on, L2 fills 1 and 2, R1P skips 3 and puts a 1 at 4,
    // PAIR fills 5 and 6, and END stops at 7.
    const uint8_t x = static_cast<uint8_t>((block + b) & 15), y = static_cast<uint8_t>((block * 7 + b) & 15);
    return {x, y, L2, static_cast<uint8_t>(block % 16), static_cast<uint8_t>((block / 16 + b) % 16), R1P, PAIR,
            static_cast<uint8_t>((block * 3) % 16), END};
}

// Pushes a return address first, as a guest call would, so the lifted function finds the stack
// layout it expects.
void run(LiftedFn fn) {
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
}

// Sets up the whole guest state from scratch, so the benchmarks that call it don't depend on the
// order they run in.
void build() {
    movie_bench::fresh_guest();
    arena_commit(0x4AA000, 0x19000);
    arena_commit(FRAMES, 2 * MVX6_FRAME_BYTES);
    arena_commit(CHUNK, 0x40000);
    payload_set_extent(CHUNK, CHUNK + 0x40000);
    // 9 is odd, so this visits all 64 positions once. The indexes this stream codes (0, 1, 2, 4,
    // 5, 6) land on the diagonal at 0, 9, 18, 36, 45 and 54.
    for (uint32_t k = 0; k < 64; ++k) write_u32(MVX6_SCAN_ORDER + 4 * k, (9 * k) & 63);
    run(mvx6_build_tables);
    run(mvx6_build_rgb565_tables);
    run(mvx6_build_motion_tables);
    // The steps are written straight into the tables, without going through a quality. Slots are
    // in coding order, 64 for each of the three components, and the second table holds the negated
    // steps.
    for (uint32_t j = 0; j < 192; ++j) {
        write_u32(MVX6_DEQUANT_TABLE + 4 * j, step(j));
        write_u32(MVX6_DEQUANT_NEG_TABLE + 4 * j, 0u - step(j));
    }
    using namespace mvx6_coef_labels;
    // All sixteen codes start as the end code and three are then replaced, so END needs no line of
    // its own and an unassigned code ends its block.
    for (uint32_t c = 0; c < 16; ++c) write_u32(MVX6_COEF_CODE_TABLE + 4 * c, end_code);
    write_u32(MVX6_COEF_CODE_TABLE + 4 * R1P, run1_plus);
    write_u32(MVX6_COEF_CODE_TABLE + 4 * PAIR, level_pair);
    write_u32(MVX6_COEF_CODE_TABLE + 4 * L2, level2);
    for (uint32_t n = 0; n < 16; ++n) {
        write_u32(MVX6_PAIR_FIRST_LEVEL_TABLE + 4 * n, static_cast<uint32_t>(F(n)));
        write_u32(MVX6_PAIR_SECOND_LEVEL_TABLE + 4 * n, static_cast<uint32_t>(S(n)));
        write_u32(MVX6_SINGLE_LEVEL_TABLE + 4 * n, static_cast<uint32_t>(L(n)));
    }
    std::vector<uint8_t> nibbles;
    for (uint32_t block = 0; block < BLOCKS; ++block)
        for (uint32_t b = 0; b < 3; ++b)
            for (uint8_t n : component_codes(block, b)) nibbles.push_back(n);
    // The unpacker works in groups of 8 packed bytes, or 16 nibbles, so the stream is padded with
    // zeros to whole groups. The 82,080 nibbles here are already 5,130 groups.
    nibbles.resize((nibbles.size() + 15) & ~size_t{15});
    // The first nibble of a pair goes into the low half of the byte, the order in which
    // mvx6_spread_groups takes them out.
    for (size_t i = 0; i < nibbles.size(); i += 2)
        write_u8(COEFS + static_cast<uint32_t>(i / 2), static_cast<uint8_t>(nibbles[i] | nibbles[i + 1] << 4));
    mvx6_nibble_stream_end.set(COEFS + static_cast<uint32_t>(nibbles.size() / 2));
    // The product wraps at 32 bits and its high half is the pixel, so neighbours differ (0, then
    // 15470) and a block copied from the wrong place shows up in the comparison.
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; i += 2) write_u16(REF + i, static_cast<uint16_t>(i * 2654435761u >> 16));
    for (uint32_t i = 0; i < 200; ++i) write_u32(BITS + 4 * i, 0);
    for (uint32_t i = 0; i < 1520; ++i) {
        write_u8(MOTION + 3 * i, 1);
        write_u8(MOTION + 3 * i + 1, 0x10);
        write_u8(MOTION + 3 * i + 2, 0);
    }
}

// A row holds 80 blocks of 16 bytes, 8 pixels of 2 bytes each, and is 8 lines high. Block 81
// starts 8 lines down and 16 bytes in.
uint32_t block_address(uint32_t frame, uint32_t i) { return frame + (i / 80) * 8 * MVX6_ROW_BYTES + 16 * (i % 80); }

void lifted_transform_frame() {
    GuestContext& g = guest();
    // The unpacker takes its start from this pointer, so it goes back to the head of the stream
    // for each frame. The blocks must then run in stream order, since nothing but the nibbles read
    // so far marks where a block begins.
    mvx6_nibble_stream.set(COEFS);
    run(mvx6_unpack_nibbles);
    mvx6_extra_frame.set(0);
    for (uint32_t i = 0; i < BLOCKS; ++i) {
        g.eax = block_address(DEST, i);
        run(mvx6_decode_transform_block);
    }
}

// The same work on host arrays, from a host copy of the packed stream and
// of the tables the lifted side reads.
using Block = std::array<int32_t, 64>;
enum class CodeKind : uint8_t { end, level2, run1_plus, level_pair };
struct HostTables {
    std::vector<uint8_t> packed;  // the coefficient stream, two codes a byte
    std::array<CodeKind, 16> kind;
    std::array<int32_t, 16> pair_first, pair_second, single;
    std::array<uint32_t, 64> scan;
    std::array<uint32_t, 192> dequant;
    // 768 entries cover inputs from -256 to 511, stored at input + 256.
    std::array<int32_t, 768> vscale, uthird;
    std::array<uint32_t, 192> red, green, blue;  // index + 64
};

// Sums are kept unsigned so that they wrap without undefined behaviour; only the shift needs the
// sign, so 0xFFFFFFFE shifted by 1 gives -1.
inline int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }

// Four lines at a time, as a host decoder runs them: lane k of x[i] is
// value i of line k.
using Lanes = uint32_t __attribute__((vector_size(16)));
using SignedLanes = int32_t __attribute__((vector_size(16)));
inline Lanes sar(Lanes v, int n) { return reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(v) >> n); }

// A lane comparison gives -1 where true and 0 where false, so it serves directly as a bit mask to
// choose between value and limit.
inline SignedLanes clamp(SignedLanes v, int32_t lo, int32_t hi) {
    const SignedLanes l = SignedLanes{} + lo, h = SignedLanes{} + hi, below = v < l;
    v = (v & ~below) | (l & below);
    const SignedLanes above = v > h;
    return (v & ~above) | (h & above);
}

// One-dimensional inverse transform of eight values, even inputs here and odd ones below. With
// only x[0] set, say to 16, all eight outputs are 16; the shortcuts in host_transform rest on
// this.
inline void host_pass(Lanes x[8]) {
    const Lanes s26 = x[2] + x[6], d26 = x[2] - x[6], r = sar(3 * d26, 1) - s26;
    const Lanes a0 = x[0] + x[4], a1 = x[0] - x[4];
    const Lanes e0 = a0 + s26, e1 = a1 + r, e2 = a1 - r, e3 = a0 - s26;
    const Lanes s53 = x[5] + x[3], s17 = x[1] + x[7], d53 = x[5] - x[3], d17 = x[1] - x[7];
    const Lanes o = s17 + s53, z = s17 - s53, q = d17 + d53;
    // The factors are in sixteenths, and the shifts round down, so regrouping these terms can
    // change pixels. With only x[1] = 16: m = 24, p = -13, c = 30, so t6 = 14, t5 = 10, t4 = -3
    // and the outputs are 16, 14, 10, 3, -3, -10, -14, -16.
    const Lanes m = sar(3 * z, 1), p = sar(17 * d17 - 30 * q, 4), c = sar(30 * q - 40 * d53, 4);
    const Lanes t6 = c - o, t5 = m - t6, t4 = p + t5;
    x[0] = e0 + o, x[1] = e1 + t6, x[2] = e2 + t5, x[3] = e3 - t4;
    x[4] = e3 + t4, x[5] = e2 - t5, x[6] = e1 - t6, x[7] = e0 - o;
}

// Transposes a 4 by 4 square in place: pairs of rows are interleaved, then their halves joined. It
// is its own inverse, so host_passes uses it both to load and to store rows.
inline void transpose(Lanes* v) {
    const Lanes t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5), t1 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
    const Lanes t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5), t3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5), v[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5), v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The first `lines` rows or columns of b, in groups of four; the lines past
// them in the last group keep their values.
void host_passes(Block& b, bool rows, int lines) {
    const Block kept = b;
    for (int first = 0; first < lines; first += 4) {
        Lanes x[8];
        if (rows) {
            // Each half of four rows is loaded and transposed, so that x[i] holds value i of the
            // four rows, as host_pass wants it.
            for (int h = 0; h < 2; ++h) {
                for (int k = 0; k < 4; ++k) std::memcpy(&x[4 * h + k], &b[8 * (first + k) + 4 * h], 16);
                transpose(x + 4 * h);
            }
            host_pass(x);
            for (int h = 0; h < 2; ++h) {
                transpose(x + 4 * h);
                for (int k = 0; k < 4; ++k) std::memcpy(&b[8 * (first + k) + 4 * h], &x[4 * h + k], 16);
            }
        } else {
            // Columns need no transpose: four neighbours in row i of the block are already value i
            // of four columns.
            for (int i = 0; i < 8; ++i) std::memcpy(&x[i], &b[8 * i + first], 16);
            host_pass(x);
            for (int i = 0; i < 8; ++i) std::memcpy(&b[8 * i + first], &x[i], 16);
        }
    }
    for (int l = lines; l % 4; ++l)
        for (int i = 0; i < 8; ++i) (rows ? b[8 * l + i] : b[8 * i + l]) = rows ? kept[8 * l + i] : kept[8 * i + l];
}

// The low byte of mask has a bit for each column with a coefficient, the high byte one for each
// row. The benchmark's blocks give 0x7777, so seven columns go first and then all eight rows.
void host_transform(Block& b, uint32_t mask) {
    // Only the DC is present, and both passes would spread it unchanged.
    if (mask == 0x101) {
        b.fill(b[0]);
        return;
    }
    // The bytes are compared as signed, so one with bit 7 set counts as negative. The shifts
    // round, so the order of the passes affects the pixels and must agree with the lifted side.
    const int8_t rows = static_cast<int8_t>(mask >> 8), cols = static_cast<int8_t>(mask);
    const bool rows_first = rows < cols;
    const uint32_t byte = (rows_first ? mask >> 8 : mask) & 0xFF;
    // Lines up to the highest one in use: 0x77 gives 32 - 25 = 7. The byte can't be zero, where
    // the builtin is undefined, because the DC always marks row 0 and column 0.
    const int lines = 32 - __builtin_clz(byte);
    host_passes(b, rows_first, lines);
    if (byte == 1) {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) b[8 * r + c] = rows_first ? b[c] : b[8 * r];
        return;
    }
    // The first pass spreads values along its lines, so the second needs all eight.
    host_passes(b, !rows_first, 8);
}

// `nibbles` is the frame's scratch for the unpacked stream.
void host_frame(const HostTables& t, std::vector<uint8_t>& nibbles, std::vector<uint16_t>& frame) {
    // One code a byte, low nibble first, as the lifted side spreads them.
    nibbles.resize(2 * t.packed.size());
    for (size_t i = 0; i < t.packed.size(); ++i) {
        nibbles[2 * i] = t.packed[i] & 15;
        nibbles[2 * i + 1] = static_cast<uint8_t>(t.packed[i] >> 4);
    }
    // This pointer is never reset within the frame; each component starts where the one before
    // stopped reading.
    const uint8_t* at = nibbles.data();
    std::array<Block, 3> blocks;
    for (uint32_t i = 0; i < BLOCKS; ++i) {
        for (uint32_t b = 0; b < 3; ++b) {
            Block& out = blocks[b];
            out.fill(0);
            uint32_t mask = 0;
            auto put = [&](uint32_t k, int32_t level) {
                // A group that starts at index 63 has its second level at 64, which has no
                // position in the block.
                if (k >= 64) return;
                // The step goes by coding index, the place by scan position. For b = 1, k = 4 and
                // level 1, slot 68 has step 7, so 7 goes to position 36, row 4 and column 4, and
                // mask gains 0x1010. A zero level marks its row and column too.
                const uint32_t p = t.scan[k];
                out[p] = static_cast<int32_t>(static_cast<uint32_t>(level) * t.dequant[64 * b + k]);
                mask |= (0x100u << (p >> 3)) | (1u << (p & 7));
            };
            // The DC, then a code after each group until the end code.
            put(0, static_cast<int8_t>(at[0] << 4 | at[1]));
            uint32_t code = at[2], k = 1;
            at += 3;
            // Each group also reads the code that follows it, so at already stands behind that
            // code when the loop stops, whether by an end code or by k reaching 64. For this
            // stream that is 3 + 3 + 1 + 2 = 9 nibbles a component.
            for (bool ended = false; !ended && k < 64;) {
                switch (t.kind[code]) {
                case CodeKind::level2:
                    put(k, t.single[at[0]]);
                    put(k + 1, t.single[at[1]]);
                    code = at[2], at += 3, k += 2;
                    break;
                case CodeKind::run1_plus:
                    // Index k stays zero and the 1 after it has no nibble of its own, so only the
                    // next code is read.
                    put(k + 1, 1);
                    code = at[0], at += 1, k += 2;
                    break;
                case CodeKind::level_pair:
                    put(k, t.pair_first[at[0]]);
                    put(k + 1, t.pair_second[at[0]]);
                    code = at[1], at += 2, k += 2;
                    break;
                case CodeKind::end:
                    ended = true;
                    break;
                }
            }
            host_transform(out, mask);
        }
        // Four pixels at a time: the shifts and clamps in lanes, the table
        // entries one by one.
        uint16_t* const top = frame.data() + (i / 80) * 8 * 640 + 8 * (i % 80);
        for (uint32_t k = 0; k < 64; k += 4) {
            SignedLanes Y, U, V;
            std::memcpy(&Y, &blocks[0][k], 16);
            std::memcpy(&U, &blocks[1][k], 16);
            std::memcpy(&V, &blocks[2][k], 16);
            const SignedLanes y = (Y >> 4) + 128;
            // Clamping keeps the index within the 768 entries: -300 becomes -256 and reads entry
            // 0.
            const SignedLanes vi = clamp(V >> 4, -256, 511) + 256, ui = clamp(U >> 4, -256, 511) + 256;
            const SignedLanes r = {t.vscale[vi[0]], t.vscale[vi[1]], t.vscale[vi[2]], t.vscale[vi[3]]};
            const SignedLanes u3 = {t.uthird[ui[0]], t.uthird[ui[1]], t.uthird[ui[2]], t.uthird[ui[3]]};
            const Lanes yu = reinterpret_cast<Lanes>(y);
            // The clamp and the offset give a table index from 0 to 191: a sum of 600 becomes 150,
            // then 127, then 191.
            const SignedLanes R = clamp(reinterpret_cast<SignedLanes>(yu + reinterpret_cast<Lanes>(r)) >> 2, -64, 127) + 64;
            // Blue takes its share of U by a shift alone, from the unclamped value, whereas green
            // goes through the tables.
            const SignedLanes B = clamp(reinterpret_cast<SignedLanes>(yu + reinterpret_cast<Lanes>(U >> 3)) >> 2, -64, 127) + 64;
            const SignedLanes G =
                clamp(reinterpret_cast<SignedLanes>(yu - reinterpret_cast<Lanes>(r >> 1) - reinterpret_cast<Lanes>(u3)) >> 2,
                      -64, 127) + 64;
            for (int j = 0; j < 4; ++j)
                top[640 * (k >> 3) + (k & 7) + j] = static_cast<uint16_t>(t.red[R[j]] | t.green[G[j]] | t.blue[B[j]]);
        }
    }
}

// Reads the stream and tables back from guest memory, so build() must have run. Both sides then
// work from the same numbers, and a change in build() reaches the host loop by itself.
HostTables host_tables() {
    HostTables t;
    for (uint32_t a = COEFS; a < mvx6_nibble_stream_end.get(); ++a) t.packed.push_back(read_u8(a));
    using namespace mvx6_coef_labels;
    for (uint32_t c = 0; c < 16; ++c) {
        const uint32_t label = read_u32(MVX6_COEF_CODE_TABLE + 4 * c);
        t.kind[c] = label == level2       ? CodeKind::level2
                    : label == run1_plus  ? CodeKind::run1_plus
                    : label == level_pair ? CodeKind::level_pair
                                          : CodeKind::end;
        t.pair_first[c] = static_cast<int32_t>(read_u32(MVX6_PAIR_FIRST_LEVEL_TABLE + 4 * c));
        t.pair_second[c] = static_cast<int32_t>(read_u32(MVX6_PAIR_SECOND_LEVEL_TABLE + 4 * c));
        t.single[c] = static_cast<int32_t>(read_u32(MVX6_SINGLE_LEVEL_TABLE + 4 * c));
    }
    for (uint32_t k = 0; k < 64; ++k) t.scan[k] = read_u32(MVX6_SCAN_ORDER + 4 * k);
    for (uint32_t j = 0; j < 192; ++j) t.dequant[j] = read_u32(MVX6_DEQUANT_TABLE + 4 * j);
    for (uint32_t i = 0; i < 768; ++i) {
        t.vscale[i] = static_cast<int32_t>(read_u32(MVX6_V_SCALE_TABLE + 4 * i));
        t.uthird[i] = static_cast<int32_t>(read_u32(MVX6_U_THIRD_TABLE + 4 * i));
    }
    for (uint32_t i = 0; i < 192; ++i) {
        t.red[i] = read_u32(MVX6_RED_FIELD_TABLE + 4 * i);
        t.green[i] = read_u32(MVX6_GREEN_FIELD_TABLE + 4 * i);
        t.blue[i] = read_u32(MVX6_BLUE_FIELD_TABLE + 4 * i);
    }
    return t;
}

// The lifted frame is decoded once and compared pixel by pixel with the host's, so a mismatch ends
// the benchmark with an error before anything is timed.
void transform_lifted(benchmark::State& state) {
    build();
    lifted_transform_frame();
    const HostTables t = host_tables();
    std::vector<uint8_t> nibbles;
    std::vector<uint16_t> want(MVX6_FRAME_BYTES / 2);
    host_frame(t, nibbles, want);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES / 2; ++i)
        if (read_u16(DEST + 2 * i) != want[i]) return state.SkipWithError("transform-coded pixels differ from the host loop");
    for (auto _ : state) lifted_transform_frame();
}

void transform_host(benchmark::State& state) {
    build();
    const HostTables t = host_tables();
    std::vector<uint8_t> nibbles;
    std::vector<uint16_t> frame(MVX6_FRAME_BYTES / 2);
    // Unpacking the nibbles is inside the timed loop, as it is on the lifted side; only the
    // copying of the tables is left out.
    for (auto _ : state) {
        host_frame(t, nibbles, frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

void motion_lifted(benchmark::State& state) {
    build();
    const auto decode = [] {
        // The walk is started afresh for each decode, from the same bits and motion records.
        mvx6_test::start_inter_walk(BITS, MOTION, REF, DEST);
        run(mvx6_decode_inter_frame);
    };
    decode();
    if (std::memcmp(guest_ptr(REF), guest_ptr(DEST), MVX6_FRAME_BYTES) != 0)
        return state.SkipWithError("the all-motion frame is not the reference");
    for (auto _ : state) decode();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MVX6_FRAME_BYTES);
}

void motion_host(benchmark::State& state) { movie_bench::host_memcpy(state, MVX6_FRAME_BYTES); }
}  // namespace

// main() looks the results up by these names, so a name changed here must be changed there too.
BENCHMARK(transform_lifted)->Name("BM_Mvx6TransformFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(transform_host)->Name("BM_HostTransformFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(motion_lifted)->Name("BM_Mvx6MotionFrame")->Unit(benchmark::kMillisecond);
BENCHMARK(motion_host)->Name("BM_HostMemcpy")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return movie_bench::run_benchmarks(argc, argv, [](const TimeKeepingReporter& reporter) {
        movie_bench::print_frame_time(reporter, "transform-coded frame", "BM_Mvx6TransformFrame",
                                      "BM_HostTransformFrame", "the host loop");
        movie_bench::print_frame_time(reporter, "all-motion frame", "BM_Mvx6MotionFrame", "BM_HostMemcpy",
                                      "a host memcpy of the frame");
    });
}
