// The cost of the lifted idiom on the scene pass's hottest maths leaves: a
// lifted call of matrix_product, matrix_transform_vector,
// quaternion_to_matrix and quaternion_slerp against a plain host function of
// the same integer formula, in the same run. Each pair checks that both give
// the same numbers before it reports; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game/engine3d/engine3d.h"
#include "runtime/memory/arena.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

// Guest scratch area, all inside the one page that set_up_guest commits. Matrices take 36 bytes of
// a 0x40 slot; quaternions fill their 16-byte slots exactly, so one more element would run into
// the next operand.
constexpr uint32_t DATA = 0x700000;
constexpr uint32_t MA = DATA, MB = DATA + 0x40, MC = DATA + 0x80;
constexpr uint32_t QA = DATA + 0x100, QB = DATA + 0x110, QOUT = DATA + 0x120;
constexpr uint32_t VV = DATA + 0x140, VOUT = DATA + 0x150;

const int32_t MAT_A[9] = {23170, -23170, 0, 16000, 16000, -9000, 3000, 12000, 30000};
const int32_t MAT_B[9] = {32000, 1200, -5000, -1300, 31000, 800, 5000, -900, 32100};
const int32_t VEC[3] = {12345, -6789, 4321};
// Both quaternions are close to unit length in Q15. Their dot product is 956560000 >> 15 = 29191,
// more than 20 short of 0x8000, so the slerp pair times the branch with the arc-cosine lookup and
// two divisions. Other values may select a cheaper branch.
const int32_t QUAT_A[4] = {1000, -2000, 3000, 32552};
const int32_t QUAT_B[4] = {9000, 4000, -7000, 30000};
constexpr uint32_t SLERP_T = 100;

int32_t host_cos[4096], host_sin[4096], host_acos[4096];

// The formulas sum in uint32_t so that overflow wraps, then reinterpret the bits as signed here.
// The shift rounds toward minus infinity: -1 >> 15 stays -1.
inline int32_t sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }

// --- plain host versions of the same formulas --------------------------------

void host_matrix_product(const int32_t* a, const int32_t* b, int32_t* c) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row-major a x b with Q30 sums brought back to Q15. For MAT_A and MAT_B, c[0] is
            // (23170 x 32000 + 23170 x 1300) >> 15 = 23546. c must not overlap a or b, whose
            // elements are still read after the first store.
            uint32_t s = uint32_t(a[3 * i + 1]) * uint32_t(b[3 + j]);
            s += uint32_t(a[3 * i]) * uint32_t(b[j]);
            s += uint32_t(a[3 * i + 2]) * uint32_t(b[6 + j]);
            c[3 * i + j] = sar(s, 15);
        }
}

void host_transform(const int32_t* m, const int32_t* v, int32_t* out) {
    for (int r = 0; r < 3; ++r) {
        uint32_t t = uint32_t(v[1]) * uint32_t(m[3 * r + 1]) + uint32_t(m[3 * r]) * uint32_t(v[0]);
        // One shift after the full sum, not one per product, since separate shifts would drop low
        // bits and could break the exact comparison. out must not overlap v, which each row reads
        // again.
        out[r] = sar(uint32_t(v[2]) * uint32_t(m[3 * r + 2]) + t, 15);
    }
}

void host_quaternion_to_matrix(const int32_t* q, int32_t* m) {
    const uint32_t x = q[0], y = q[1], z = q[2], w = q[3];
    const uint32_t xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, wx = w * x, yz = y * z, wy = w * y,
                   wz = w * z;
    // Shifting a Q30 sum by 14 instead of 15 supplies the factor 2 of the rotation formula. The
    // subtraction has to follow the shift: for QUAT_A, y^2 + z^2 = 13000000 gives 793 and m[0] =
    // 31975, while shifting the whole difference would give 31974.
    m[0] = 0x8000 - sar(yy + zz, 14);
    m[4] = 0x8000 - sar(xx + zz, 14);
    m[8] = 0x8000 - sar(xx + yy, 14);
    m[1] = sar(xy - wz, 14);
    m[3] = sar(xy + wz, 14);
    m[2] = sar(xz + wy, 14);
    m[6] = sar(xz - wy, 14);
    m[5] = sar(yz - wx, 14);
    m[7] = sar(yz + wx, 14);
}

// Signed division by 256 toward zero. Adding 255 to negative values corrects the shift's downward
// rounding: -1 gives 0 and -257 gives -1.
int32_t div256(uint32_t v) { return sar(v + (static_cast<int32_t>(v) < 0 ? 255u : 0u), 8); }

// t runs from 0 to 256 as the weight of the second operand. The two scales come from the guest
// constants, so both sides compute the same table index.
void host_slerp(const int32_t* a, const int32_t* b, uint32_t t, int32_t* out, float dot_scale, float index_scale) {
    uint32_t d = 0;
    for (int k = 0; k < 4; ++k) d += uint32_t(a[k]) * uint32_t(b[k]);
    const int32_t dot = sar(d, 15);
    int32_t wa, wb;
    const int32_t* other = b;
    int32_t p[4];
    if (0x8000 + dot <= 20) {
        // With nearly opposite inputs the arc has no definite plane, so one is made from a: p
        // swaps a's components in pairs and negates one of each, which makes its dot product with
        // a zero.
        p[0] = -a[1], p[1] = a[0], p[2] = -a[3], p[3] = a[2];
        other = p;
        wb = host_sin[div256(t * 1024) & 0xFFF];
        wa = host_sin[div256((256 - t) * 1024) & 0xFFF];
    } else if (0x8000 - dot <= 20) {
        // Nearly equal inputs are blended linearly, which avoids dividing by a very small sine.
        // For t = 100 the weights are 19968 and 12800, together 0x8000.
        wa = div256((256 - t) << 15);
        wb = div256(t << 15);
    } else {
        // Maps the dot product from -1..1 onto the 4096 table entries: 29191 / 16 + 2048 = 3872.4,
        // entry 3872. The two branches above limit dot to -32747..32747, so with the scales set
        // below the index stays within 1..4094.
        const double v = (double(dot) * double(dot_scale)) * double(index_scale) + double(index_scale);
        const int32_t angle = host_acos[int32_t(std::trunc(v))];
        const int32_t s = host_sin[angle];
        // The shift by 15 keeps the quotient of two Q15 sines in Q15, and the division truncates
        // toward zero.
        wa = int32_t(int64_t(sar(uint32_t(host_sin[div256((256 - t) * uint32_t(angle)) & 0xFFF]) << 15, 0)) / s);
        wb = int32_t(int64_t(sar(uint32_t(host_sin[div256(t * uint32_t(angle)) & 0xFFF]) << 15, 0)) / s);
    }
    for (int k = 0; k < 4; ++k) out[k] = sar(uint32_t(wa) * uint32_t(a[k]) + uint32_t(wb) * uint32_t(other[k]), 15);
}

// --- the guest side -------------------------------------------------------------

void put(uint32_t va, const int32_t* v, int n) {
    for (int i = 0; i < n; ++i) write_i32(va + 4 * i, v[i]);
}
bool same(uint32_t va, const int32_t* v, int n) {
    for (int i = 0; i < n; ++i)
        if (read_i32(va + 4 * i) != v[i]) return false;
    return true;
}

void set_up_guest() {
    // Every lifted benchmark and the host slerp call this, and the library may enter a benchmark
    // function several times, so the arena and tables are set up only once per process.
    static bool done;
    if (done) return;
    done = true;
    arena_reserve(ARENA_SIZE);
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    arena_commit(DATA, 0x1000);
    arena_commit(0x4C6000, 0x1000);
    arena_commit(0x661000, 0xE000);
    // The table's constants, chosen for Q15 tables and a 4096-step index.
    trig_scale.set(32768.0);
    trig_step.set(2.0 * M_PI / 4096.0);
    // The arc-cosine step of 1/2048 spreads 4096 entries over -1..1. The two scales below turn
    // radians into table steps: a quarter turn becomes 1024.
    acos_step.set(1.0f / 2048.0f);
    acos_scale_a.set(1.0 / (2.0 * M_PI));
    acos_scale_b.set(4096.0);
    slerp_dot_scale.set(1.0f / 32768.0f);
    slerp_index_scale.set(2048.0f);
    guest_push32(0xDEAD0000);
    build_trig_tables();
    for (uint32_t i = 0; i < 4096; ++i) {
        // The host tables are copied from the guest's after they are built, so a difference in the
        // slerp check cannot come from differing table entries.
        host_cos[i] = read_i32(COS_TABLE + 4 * i);
        host_sin[i] = read_i32(SIN_TABLE + 4 * i);
        host_acos[i] = read_i32(ACOS_TABLE + 4 * i);
    }
    put(MA, MAT_A, 9);
    put(MB, MAT_B, 9);
    put(VV, VEC, 3);
    put(QA, QUAT_A, 4);
    put(QB, QUAT_B, 4);
}

// A lifted call as a lifted caller makes it: registers, the return address,
// the function.
inline void lifted_call(LiftedFn fn, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx = 0) {
    // Registers are loaded anew for each call because the callee may change them. fn must also
    // take the pushed return address off again, or each iteration would leave the guest stack four
    // bytes lower.
    GuestContext& g = guest();
    g.eax = eax, g.edx = edx, g.ebx = ebx, g.ecx = ecx;
    guest_push32(0xDEAD0000);
    fn();
}

void BM_Lifted_MatrixProduct(benchmark::State& state) {
    set_up_guest();
    int32_t expected[9];
    host_matrix_product(MAT_A, MAT_B, expected);
    lifted_call(matrix_product, MA, MB, MC);
    // The check runs once, outside the timed loop; on a mismatch the benchmark is reported as an
    // error and no time is measured.
    if (!same(MC, expected, 9)) return state.SkipWithError("lifted matrix_product differs");
    for (auto _ : state) {
        lifted_call(matrix_product, MA, MB, MC);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Lifted_MatrixProduct);

void BM_Host_MatrixProduct(benchmark::State& state) {
    // Local copies passed through DoNotOptimize make the compiler treat the inputs as unknown.
    // With the constants used directly it could compute the product in advance and leave nothing
    // to time.
    int32_t a[9], b[9], c[9];
    std::memcpy(a, MAT_A, sizeof a);
    std::memcpy(b, MAT_B, sizeof b);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        host_matrix_product(a, b, c);
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Host_MatrixProduct);

void BM_Lifted_TransformVector(benchmark::State& state) {
    set_up_guest();
    int32_t expected[3];
    host_transform(MAT_A, VEC, expected);
    lifted_call(matrix_transform_vector, MA, VV, VOUT);
    if (!same(VOUT, expected, 3)) return state.SkipWithError("lifted matrix_transform_vector differs");
    for (auto _ : state) {
        lifted_call(matrix_transform_vector, MA, VV, VOUT);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Lifted_TransformVector);

void BM_Host_TransformVector(benchmark::State& state) {
    int32_t m[9], v[3], out[3];
    std::memcpy(m, MAT_A, sizeof m);
    std::memcpy(v, VEC, sizeof v);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(v);
        host_transform(m, v, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Host_TransformVector);

void BM_Lifted_QuaternionToMatrix(benchmark::State& state) {
    set_up_guest();
    int32_t expected[9];
    host_quaternion_to_matrix(QUAT_A, expected);
    // The output address goes in edx here, unlike the matrix calls, which take it in ebx; slerp
    // takes it in ecx.
    lifted_call(quaternion_to_matrix, QA, MC, 0);
    if (!same(MC, expected, 9)) return state.SkipWithError("lifted quaternion_to_matrix differs");
    for (auto _ : state) {
        lifted_call(quaternion_to_matrix, QA, MC, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Lifted_QuaternionToMatrix);

void BM_Host_QuaternionToMatrix(benchmark::State& state) {
    int32_t q[4], m[9];
    std::memcpy(q, QUAT_A, sizeof q);
    for (auto _ : state) {
        benchmark::DoNotOptimize(q);
        host_quaternion_to_matrix(q, m);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Host_QuaternionToMatrix);

void BM_Lifted_Slerp(benchmark::State& state) {
    set_up_guest();
    int32_t expected[4];
    host_slerp(QUAT_A, QUAT_B, SLERP_T, expected, slerp_dot_scale.get(), slerp_index_scale.get());
    lifted_call(quaternion_slerp, QA, QB, SLERP_T, QOUT);
    if (!same(QOUT, expected, 4)) return state.SkipWithError("lifted quaternion_slerp differs");
    for (auto _ : state) {
        lifted_call(quaternion_slerp, QA, QB, SLERP_T, QOUT);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Lifted_Slerp);

void BM_Host_Slerp(benchmark::State& state) {
    // Needed even without a lifted call: host_slerp reads the copied tables and the scales, and
    // this benchmark may be run alone through a filter.
    set_up_guest();  // the tables
    int32_t a[4], b[4], out[4];
    std::memcpy(a, QUAT_A, sizeof a);
    std::memcpy(b, QUAT_B, sizeof b);
    uint32_t t = SLERP_T;
    const float dot_scale = slerp_dot_scale.get(), index_scale = slerp_index_scale.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(t);
        host_slerp(a, b, t, out, dot_scale, index_scale);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Host_Slerp);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    const int status = run_checked(reporter);
    if (!reporter.listed()) {
        std::printf("\nlifted / host, time per call:\n");
        // The strings repeat the shared endings of the BM_Lifted_ and BM_Host_ names, so keep them
        // in step when a pair is renamed or added.
        print_lifted_host_ratios(reporter, {"MatrixProduct", "TransformVector", "QuaternionToMatrix", "Slerp"});
    }
    benchmark::Shutdown();
    return status;
}
