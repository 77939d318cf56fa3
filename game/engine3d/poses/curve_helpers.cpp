// The f32 helpers of the spline keyframe routine: the easing of a key
// interval's fraction, a 4 x 4 matrix times a 4-vector with every partial
// sum rounded to f32, and a 4-element dot product left on the x87 stack.
#include <cstring>

#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"

namespace {

// ease_fraction's frame.
inline constexpr uint32_t EASE_LOCALS = 40;
inline constexpr uint32_t LOCAL_SUM = 0, LOCAL_END64 = 8, LOCAL_U64 = 16;  // f64
inline constexpr uint32_t LOCAL_SUMF = 24, LOCAL_K = 28, LOCAL_RESULT = 32;  // f32
inline constexpr uint32_t ARG_U = 4, ARG_END = 8, ARG_START = 12;

// matrix4f_transform_vector's frame: v, m and the end of the current row.
inline constexpr uint32_t TRANSFORM_LOCALS = 12;
inline constexpr uint32_t LOCAL_V = 0, LOCAL_M = 4, LOCAL_ROW_END = 8;
inline constexpr uint32_t VEC4F_SIZE = 16;

inline uint64_t bits_of(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// fcomp and fnstsw ax; sahf: the flags of st0 against operand.
void x87_flags(LiftedFrame& f, double st0, double operand) {
    fnstsw_ax(x87_order(st0, operand));
    sahf(f);
}

}  // namespace

// 0x459EC0 ease_fraction: [esp+4] u, [esp+8] b (end share), [esp+12] a
// (start share), f32 each. Speeds up evenly over a, runs at one speed,
// slows down evenly over b; shares that sum above 1 are first scaled to sum
// to 1 (written back over their arguments). Pushes the f32 result on the
// x87 stack; eax, ecx, edx kept; ret 12.
void sub_00459EC0() {
    LiftedFrame f = lifted_enter(0x459EC0);
    GuestContext& g = guest();
    guest_push32(g.eax);
    guest_push32(g.ecx);
    guest_push32(g.edx);
    g.esp -= EASE_LOCALS;
    const uint32_t args = f.entry_esp;

    const double sum = static_cast<double>(read_f32(args + ARG_START)) + static_cast<double>(read_f32(args + ARG_END));
    write_f64(g.esp + LOCAL_SUM, sum);
    write_f32(g.esp + LOCAL_SUMF, static_cast<float>(sum));
    if ((bits_of(read_f64(g.esp + LOCAL_SUM)) & 0x7FFFFFFFFFFFFFFFull) == 0) {
        write_u32(g.esp + LOCAL_RESULT, read_u32(args + ARG_U));
    } else {
        x87_flags(f, 1.0, read_f64(g.esp + LOCAL_SUM));
        if (f.cond(COND_B)) {
            const double r = 1.0 / static_cast<double>(read_f32(g.esp + LOCAL_SUMF));
            write_f32(args + ARG_START, static_cast<float>(static_cast<double>(read_f32(args + ARG_START)) * r));
            write_f32(args + ARG_END, static_cast<float>(r * static_cast<double>(read_f32(args + ARG_END))));
        }
        const double a = read_f32(args + ARG_START);
        write_f64(g.esp + LOCAL_END64, read_f32(args + ARG_END));
        write_f64(g.esp + LOCAL_U64, read_f32(args + ARG_U));
        const double b = read_f64(g.esp + LOCAL_END64), u = read_f64(g.esp + LOCAL_U64);
        write_f32(g.esp + LOCAL_K, static_cast<float>(1.0 / ((ease_share_total.get() - a) - b)));
        const double k = read_f32(g.esp + LOCAL_K);
        float result;
        x87_flags(f, u, a);
        if (f.cond(COND_B)) {
            result = static_cast<float>(((k / a) * u) * u);
        } else {
            const double rest = 1.0 - u;
            x87_flags(f, 1.0 - b, u);
            if (f.cond(COND_BE))
                result = static_cast<float>(1.0 - ((k / b) * rest) * rest);
            else
                result = static_cast<float>((u * static_cast<double>(ease_middle_scale.get()) - a) * k);
        }
        write_f32(g.esp + LOCAL_RESULT, result);
    }
    fpu_load(read_f32(g.esp + LOCAL_RESULT));
    g.esp += EASE_LOCALS;
    g.edx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.eax = guest_pop32(&g.esp);
    lifted_return(f, 12);
}
LIFTED_FUNCTION(0x459EC0, sub_00459EC0);

// 0x459FBC vector4f_dot: eax a, edx b (f32 4-vectors); pushes
// ((a1 b1 + a0 b0) + a2 b2) + a3 b3 in double, not rounded to f32. All
// registers kept.
void sub_00459FBC() {
    LiftedFrame f = lifted_enter(0x459FBC);
    GuestContext& g = guest();
    auto p = [&](uint32_t i) {
        return static_cast<double>(read_f32(g.eax + 4 * i)) * static_cast<double>(read_f32(g.edx + 4 * i));
    };
    double sum = p(1) + p(0);
    sum = sum + p(2);
    sum = sum + p(3);
    fpu_load(sum);
    lifted_return(f);
}
LIFTED_FUNCTION(0x459FBC, sub_00459FBC);

// 0x459FDC matrix4f_transform_vector: ebx c = eax m (4 x 4 f32, row-major)
// x edx v. Each c[i] starts at +0.0 and takes m[i][j] v[j] for j = 0..3,
// every partial sum stored as f32. eax = ebx = m + 64, edx = v + 16; ecx,
// esi, edi, ebp kept.
void sub_00459FDC() {
    LiftedFrame f = lifted_enter(0x459FDC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esp -= TRANSFORM_LOCALS;
    write_u32(g.esp + LOCAL_V, g.edx);
    write_u32(g.esp + LOCAL_M, g.eax);
    const uint32_t m = g.eax, v = g.edx, c = g.ebx;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t row = m + VEC4F_SIZE * i;
        write_u32(g.esp + LOCAL_ROW_END, row + VEC4F_SIZE);
        write_u32(c + 4 * i, 0);
        for (uint32_t j = 0; j < 4; ++j) {
            const double product = static_cast<double>(read_f32(row + 4 * j)) * static_cast<double>(read_f32(v + 4 * j));
            write_f32(c + 4 * i, static_cast<float>(product + static_cast<double>(read_f32(c + 4 * i))));
        }
    }
    f.cmp(m + 4 * VEC4F_SIZE, read_u32(g.esp + LOCAL_ROW_END));
    g.eax = g.ebx = m + 4 * VEC4F_SIZE;
    g.edx = v + VEC4F_SIZE;
    g.esp += TRANSFORM_LOCALS;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x459FDC, sub_00459FDC);
