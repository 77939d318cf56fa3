// Closest points of two segments. Skew segments take the closest points of
// their lines, or the nearer of at most two end candidates when one falls
// outside; parallel ones read the answer off the overlap of the two
// intervals. Every rounded quantity lives in a float32 slot of the frame and
// is used as that float32 afterwards.
#include <cmath>

#include "game/crt/x87.h"
#include "game/proximity/proximity.h"

namespace {

// Frame slots above esp (0xF8 bytes below the three saves).
enum : uint32_t {
    SEG_W = 0x00,       // Q0 - P0
    SEG_DA = 0x0C,      // P1 - P0
    SEG_LEN_A = 0x18,
    SEG_UA = 0x1C,
    SEG_DB = 0x28,      // Q1 - Q0
    SEG_LEN_B = 0x34,
    SEG_UB = 0x38,
    SEG_COS = 0x44,     // cF
    SEG_N = 0x48,
    SEG_S_A = 0x54,
    SEG_M = 0x58,
    SEG_S_B = 0x64,
    SEG_R = 0x68,       // an end minus a segment start
    SEG_P_Y = 0x74,
    SEG_P_XY = 0x78,
    SEG_P_Z = 0x7C,
    SEG_E = 0x80,       // eF
    SEG_T_B = 0x84,
    SEG_T_A = 0x88,
    SEG_D = 0x8C,       // an end candidate's difference
    SEG_BEST = 0x98,
    SEG_B0 = 0x9C,
    SEG_A0 = 0xA0,
    SEG_B1 = 0xA4,
    SEG_A1 = 0xA8,
    SEG_HALF_A = 0xAC,
    SEG_HALF_B = 0xB0,
    SEG_SIGN = 0xB4,
    SEG_K = 0xB8,       // float64
    SEG_C = 0xC0,       // float64, the cosine
    SEG_FRAME = 0xF8,
};

inline constexpr uint32_t UNSET_BITS = 0xBF800000u;  // -1.0f, the routine's own marker

struct Segments {
    uint32_t s;  // esp after the prologue
    uint32_t out_a, p0, p1, out_b, q0, q1;

    double get(uint32_t slot) const { return read_f32(s + slot); }
    double put(uint32_t slot, double v) const {
        write_f32(s + slot, static_cast<float>(v));
        return get(slot);
    }
    double vec(uint32_t slot, int i) const { return get(slot + 4u * i); }
    void put_vec(uint32_t slot, int i, double v) const { put(slot + 4u * i, v); }
};

double at(uint32_t va, int i) { return read_f32(va + 4u * i); }
double dot_at(const Segments& k, uint32_t a, uint32_t b) {
    return (k.vec(a, 0) * k.vec(b, 0) + k.vec(a, 1) * k.vec(b, 1)) + k.vec(a, 2) * k.vec(b, 2);
}
double square_at(const Segments& k, uint32_t a) { return dot_at(k, a, a); }

// fcom and fnstsw ax: the status word lands in ax.
bool compared(bool outcome, double st0, double src) {
    fnstsw_ax(x87_order(st0, src));
    return outcome;
}

void copy_point(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 12; i += 4) write_u32(to + i, read_u32(from + i));
}
// start + t u, per component u.i t + start.i.
void put_along(uint32_t out, uint32_t start, const Segments& k, uint32_t u, double t) {
    for (int i = 0; i < 3; ++i) write_f32(out + 4u * i, static_cast<float>(k.vec(u, i) * t + at(start, i)));
}

// The end projection of r on the unit direction u: eF in its slot, e (the
// double) answered.
double end_projection(const Segments& k, uint32_t u) {
    const double py = k.put(SEG_P_Y, k.vec(SEG_R, 1) * k.vec(u, 1));
    const double pxy = k.put(SEG_P_XY, k.vec(SEG_R, 0) * k.vec(u, 0) + py);
    const double pz = k.put(SEG_P_Z, k.vec(SEG_R, 2) * k.vec(u, 2));
    const double e = pxy + pz;
    k.put(SEG_E, e);
    return e;
}

void set_r(const Segments& k, uint32_t end, uint32_t start) {
    for (int i = 0; i < 3; ++i) k.put_vec(SEG_R, i, at(end, i) - at(start, i));
}

// The clamped parameter of an end projection: 0, the length, or eF.
double clamp_parameter(const Segments& k, double e, double length) {
    if (compared(below_ordered(e, 0.0), e, 0.0)) return 0.0;
    const double ef = k.get(SEG_E);
    if (compared(above_ordered(ef, length), ef, length)) return length;
    return ef;
}

// A parameter placed from the other segment's two ends (the middle of this
// one when they span it), or the marker.
void place(const Segments& k, uint32_t slot, double first, double second, double length, double half) {
    const bool first_before = compared(at_most_ordered(first, 0.0), first, 0.0);
    const bool first_beyond = !first_before && compared(at_least_ordered(first, length), first, length);
    if (!first_before && !first_beyond) return;
    const bool second_before = compared(at_most_ordered(second, 0.0), second, 0.0);
    const bool second_beyond = !second_before && compared(at_least_ordered(second, length), second, length);
    if (second_before) k.put(slot, first_before ? 0.0 : half);
    else if (second_beyond) k.put(slot, first_before ? half : length);
}

// 0 > t or t > length; a NaN is neither.
bool outside(double t, double length) {
    return compared(above_ordered(0.0, t), 0.0, t) || compared(above_ordered(t, length), t, length);
}

bool unset(const Segments& k, uint32_t slot) {
    const double v = k.get(slot), marker = prox_segment_unset.get();
    return compared(equal_or_unordered(v, marker), v, marker);
}

// The end copy at t <= 0 or t >= length, else the point along u.
void put_parallel(uint32_t out, uint32_t start, uint32_t end, const Segments& k, uint32_t u, double t,
                  double length) {
    if (compared(at_most_ordered(t, 0.0), t, 0.0)) copy_point(out, start);
    else if (compared(at_least_ordered(t, length), t, length)) copy_point(out, end);
    else put_along(out, start, k, u, t);
}

void parallel(const Segments& k) {
    const double cf = k.get(SEG_COS);
    const double sign = k.put(SEG_SIGN, compared(at_least_ordered(0.0, cf), 0.0, cf) ? -1.0 : 1.0);
    set_r(k, k.p0, k.q0);
    const double b0 = k.put(SEG_B0, dot_at(k, SEG_R, SEG_UB));
    const double a0 = k.put(SEG_A0, -dot_at(k, SEG_R, SEG_UA));
    const double len_a = k.get(SEG_LEN_A), len_b = k.get(SEG_LEN_B);
    const double b1 = k.put(SEG_B1, sign * len_a + b0);
    const double a1 = k.put(SEG_A1, sign * len_b + a0);
    const double half_b = k.put(SEG_HALF_B, len_b * static_cast<double>(prox_segment_half.get()));
    const double half_a = k.put(SEG_HALF_A, len_a * static_cast<double>(prox_segment_half.get()));
    write_u32(k.s + SEG_T_A, UNSET_BITS);
    write_u32(k.s + SEG_T_B, UNSET_BITS);
    place(k, SEG_T_B, b0, b1, len_b, half_b);
    place(k, SEG_T_A, a0, a1, len_a, half_a);

    const bool a_unset = unset(k, SEG_T_A), b_unset = unset(k, SEG_T_B);
    if (a_unset && b_unset) {
        // Partial overlap: the middle of the common stretch along A.
        const double half = prox_segment_half.get();
        double t;
        if (compared(above_ordered(0.0, a0), 0.0, a0)) t = a1 * half;
        else if (compared(above_ordered(a0, len_a), a0, len_a)) t = (len_a + a1) * half;
        else if (compared(above_ordered(0.0, a1), 0.0, a1)) t = a0 * half;
        else t = (len_a + a0) * half;
        k.put(SEG_T_A, t);
    }
    if (b_unset) k.put(SEG_T_B, sign * k.get(SEG_T_A) + b0);
    else if (a_unset) k.put(SEG_T_A, sign * k.get(SEG_T_B) + a0);

    put_parallel(k.out_a, k.p0, k.p1, k, SEG_UA, k.get(SEG_T_A), len_a);
    put_parallel(k.out_b, k.q0, k.q1, k, SEG_UB, k.get(SEG_T_B), len_b);
}

// Skew segments whose line points fall outside: an end of A with its nearest
// point of B, then an end of B with its nearest point of A when it is nearer.
void end_candidates(const Segments& k, double sa, double sb) {
    const double len_a = k.get(SEG_LEN_A), len_b = k.get(SEG_LEN_B);
    write_u32(k.s + SEG_BEST, UNSET_BITS);
    uint32_t end = 0;
    if (compared(above_ordered(0.0, sa), 0.0, sa)) end = k.p0;
    else if (compared(above_ordered(sa, len_a), sa, len_a)) end = k.p1;
    if (end != 0) {
        set_r(k, end, k.q0);
        const double e = end_projection(k, SEG_UB);
        const double tb = k.put(SEG_T_B, clamp_parameter(k, e, len_b));
        copy_point(k.out_a, end);
        put_along(k.out_b, k.q0, k, SEG_UB, tb);
        for (int i = 0; i < 3; ++i) k.put_vec(SEG_D, i, at(end, i) - at(k.out_b, i));
        k.put(SEG_BEST, square_at(k, SEG_D));
    }

    end = 0;
    if (compared(above_ordered(0.0, sb), 0.0, sb)) end = k.q0;
    else if (compared(above_ordered(sb, len_b), sb, len_b)) end = k.q1;
    if (end == 0) return;
    set_r(k, end, k.p0);
    const double e = end_projection(k, SEG_UA);
    const double ta = k.put(SEG_T_A, clamp_parameter(k, e, len_a));
    for (int i = 0; i < 3; ++i) k.put_vec(SEG_D, i, at(end, i) - (k.vec(SEG_UA, i) * ta + at(k.p0, i)));
    const double nd = square_at(k, SEG_D);
    const double best = k.get(SEG_BEST), marker = prox_segment_unset_best.get();
    if (compared(equal_or_unordered(best, marker), best, marker) ||
        compared(below_or_unordered(nd, best), nd, best)) {
        put_along(k.out_a, k.p0, k, SEG_UA, ta);
        copy_point(k.out_b, end);
    }
}

}  // namespace

// 0x4619BC prox_geom_segment_pair: eax = outA, edx = P0, ebx = P1, ecx =
// outB, [esp+4] = Q0, [esp+8] = Q1; writes the closest points of the
// segments P0P1 (into outA, first) and Q0Q1 (into outB). eax holds the last
// compare's status word, ebx and ecx the addresses of Q0 and Q1; edx, esi,
// edi and ebp are kept; ret 8.
void sub_004619BC() {
    LiftedFrame f = lifted_enter(0x4619BC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.edi = g.ecx;
    g.ebp = g.ebx;
    g.esp = f.sub(g.esp, SEG_FRAME);
    g.ebx = read_u32(g.esp + SEG_FRAME + 16);
    g.ecx = read_u32(g.esp + SEG_FRAME + 20);
    const Segments k{g.esp, g.esi, g.edx, g.ebp, g.edi, g.ebx, g.ecx};

    for (int i = 0; i < 3; ++i) k.put_vec(SEG_W, i, at(k.q0, i) - at(k.p0, i));
    for (int i = 0; i < 3; ++i) k.put_vec(SEG_DA, i, at(k.p1, i) - at(k.p0, i));
    const double inv_a = 1.0 / k.put(SEG_LEN_A, std::sqrt(square_at(k, SEG_DA)));
    for (int i = 0; i < 3; ++i) k.put_vec(SEG_UA, i, k.vec(SEG_DA, i) * inv_a);
    for (int i = 0; i < 3; ++i) k.put_vec(SEG_DB, i, at(k.q1, i) - at(k.q0, i));
    const double inv_b = 1.0 / k.put(SEG_LEN_B, std::sqrt(square_at(k, SEG_DB)));
    for (int i = 0; i < 3; ++i) k.put_vec(SEG_UB, i, k.vec(SEG_DB, i) * inv_b);
    const double c = dot_at(k, SEG_UA, SEG_UB);
    write_f64(k.s + SEG_C, c);
    const double cf = k.put(SEG_COS, c);

    if (compared(above_ordered(1.0, std::fabs(c)), 1.0, std::fabs(c))) {
        const double factor = 1.0 / (1.0 - cf * cf);
        write_f64(k.s + SEG_K, factor);
        for (int i = 0; i < 3; ++i) k.put_vec(SEG_N, i, k.vec(SEG_UA, i) - cf * k.vec(SEG_UB, i));
        const double sa = k.put(SEG_S_A, dot_at(k, SEG_N, SEG_W) * factor);
        for (int i = 0; i < 3; ++i) k.put_vec(SEG_M, i, k.vec(SEG_UB, i) - cf * k.vec(SEG_UA, i));
        const double sb = k.put(SEG_S_B, -dot_at(k, SEG_M, SEG_W) * factor);
        // Nearly parallel lines whose cF rounds to 1 make k infinite, and a
        // zero dot then 0 times infinity: such parameters take the parallel
        // course instead of writing NaN points.
        if (std::isnan(sa) || std::isnan(sb)) {
            parallel(k);
        } else if (!(outside(sa, k.get(SEG_LEN_A)) || outside(sb, k.get(SEG_LEN_B)))) {
            put_along(k.out_a, k.p0, k, SEG_UA, sa);
            put_along(k.out_b, k.q0, k, SEG_UB, sb);
        } else {
            end_candidates(k, sa, sb);
        }
    } else {
        parallel(k);
    }

    g.esp = f.add(g.esp, SEG_FRAME);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x4619BC, sub_004619BC);
