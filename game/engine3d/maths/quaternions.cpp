// Q15 quaternions: expansion into a matrix, spherical interpolation in
// 256ths, the matrix back into a quaternion, and the copy. No routine
// normalises a quaternion.
#include <cmath>

#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;


inline constexpr uint32_t QX = 0, QY = 4, QZ = 8, QW = QUAT_W;
inline uint32_t m(uint32_t r, uint32_t c) { return MAT3_ROW * r + 4 * c; }
inline uint32_t sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }
inline uint32_t product(uint32_t slot) { return read_u32(QUAT_PRODUCTS + slot); }
inline uint32_t keep_product(uint32_t slot, uint32_t v) {
    write_u32(QUAT_PRODUCTS + slot, v);
    return v;
}

// The signed division by 256 of sar, shl, sbb, sar: toward zero.
inline uint32_t div256(uint32_t v) { return sar(v + (static_cast<int32_t>(v) < 0 ? 255u : 0u), 8); }
inline uint32_t sin_entry(uint32_t index) { return read_u32(SIN_TABLE + 4 * (index & ANGLE_MASK)); }

// The slerp's weights are (sin << 15) / s, the idiv of the sign-extended
// shifted value.
inline uint32_t q15_ratio(uint32_t sine, uint32_t s) {
    const uint32_t shifted = sine << 15;
    return divide_i64_by_i32(static_cast<int32_t>(shifted) < 0 ? 0xFFFFFFFFu : 0u, shifted, s).quotient;
}

// The slerp's thresholds: within 20 of a dot of +-1.0 the arc is not used.
inline constexpr int32_t SLERP_EDGE = 20;
inline constexpr uint32_t SLERP_LOCALS = 24;
inline constexpr uint32_t SLERP_INDEX = 0;  // the rounded acos_table index
inline constexpr uint32_t QUARTER_TURN = TRIG_ENTRIES / 4;

// quaternion_from_matrix's frame.
inline constexpr uint32_t FROM_LOCALS = 40;
inline constexpr uint32_t LOCAL_TRACE = 0;    // f64
inline constexpr uint32_t LOCAL_SCRATCH = 8;  // i32: every fild and every chopped component
inline constexpr uint32_t LOCAL_K = 12, LOCAL_4K = 16, LOCAL_ROW_J = 20, LOCAL_ROW_K = 24, LOCAL_KK = 28;

// fild through the scratch of the frame's locals.
double fild_scratch(uint32_t frame, uint32_t v) {
    write_u32(frame + LOCAL_SCRATCH, v);
    return static_cast<double>(read_i32(frame + LOCAL_SCRATCH));
}

}  // namespace

// 0x45BC28 quaternion_to_matrix: eax Quat (x, y, z, w), edx out = the
// rotation matrix, every sum of Q30 products shifted by 14. The nine
// products go to quat_products; four of them are read back from there.
// eax = out[2][1]; all others kept.
void sub_0045BC28() {
    LiftedFrame f = lifted_enter(0x45BC28);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t q = g.eax, out = g.edx;
    uint32_t x = read_u32(q + QX), y = read_u32(q + QY), z = read_u32(q + QZ), w;
    const uint32_t xx = keep_product(QP_XX, x * x);
    const uint32_t yy = keep_product(QP_YY, y * y);
    const uint32_t zz = keep_product(QP_ZZ, z * z);
    write_u32(out + m(0, 0), Q15_ONE - sar(yy + zz, 14));
    write_u32(out + m(1, 1), Q15_ONE - sar(xx + zz, 14));
    write_u32(out + m(2, 2), Q15_ONE - sar(xx + yy, 14));

    x = read_u32(q + QX), y = read_u32(q + QY), z = read_u32(q + QZ), w = read_u32(q + QW);
    keep_product(QP_XY, x * y);
    keep_product(QP_WZ, w * z);
    keep_product(QP_XZ, x * z);
    keep_product(QP_WY, w * y);
    const uint32_t yz = keep_product(QP_YZ, y * z);
    const uint32_t wx = keep_product(QP_WX, w * x);
    write_u32(out + m(0, 1), sar(product(QP_XY) - product(QP_WZ), 14));
    write_u32(out + m(1, 0), sar(product(QP_XY) + product(QP_WZ), 14));
    write_u32(out + m(0, 2), sar(product(QP_XZ) + product(QP_WY), 14));
    write_u32(out + m(2, 0), sar(product(QP_XZ) - product(QP_WY), 14));
    write_u32(out + m(1, 2), sar(yz - wx, 14));
    g.eax = sar(yz + wx, 14);
    write_u32(out + m(2, 1), g.eax);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BC28, sub_0045BC28);

// 0x45BF68 quaternion_slerp: ecx out = A (eax) to B (edx) at t/256 (ebx).
// Along the arc through acos_table and sin_table; within 20 of dot 1.0 a
// linear blend; within 20 of -1.0 from A and a quaternion orthogonal to it.
// out may be B, never A. Every sin_table index is reduced to one turn, since
// callers pass weights outside 0..256. esi, edi, ebp kept.
void sub_0045BF68() {
    LiftedFrame f = lifted_enter(0x45BF68);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= SLERP_LOCALS;
    g.esi = g.eax;
    g.edi = g.edx;
    uint32_t dot = read_u32(g.esi + QX) * read_u32(g.edi + QX);
    dot += read_u32(g.esi + QY) * read_u32(g.edi + QY);
    dot += read_u32(g.esi + QZ) * read_u32(g.edi + QZ);
    dot += read_u32(g.esi + QW) * read_u32(g.edi + QW);
    dot = sar(dot, 15);

    uint32_t wa, wb;
    f.cmp(Q15_ONE + dot, SLERP_EDGE);
    if (f.cond(COND_LE)) {
        // Nearly opposite: P = (-A.y, A.x, -A.w, A.z) in out, then the blend
        // of A and P over a quarter turn.
        write_u32(g.ecx + QX, 0u - read_u32(g.esi + QY));
        write_u32(g.ecx + QY, read_u32(g.esi + QX));
        write_u32(g.ecx + QZ, 0u - read_u32(g.esi + QW));
        write_u32(g.ecx + QW, read_u32(g.esi + QZ));
        wb = sin_entry(div256(g.ebx * QUARTER_TURN));
        wa = sin_entry(div256((256u - g.ebx) * QUARTER_TURN));
        g.edi = g.ecx;
    } else {
        f.cmp(Q15_ONE - dot, SLERP_EDGE);
        if (f.cond(COND_LE)) {
            wa = div256((256u - g.ebx) << 15);
            wb = div256(g.ebx << 15);
        } else {
            double v = static_cast<double>(static_cast<int32_t>(dot));
            v = v * static_cast<double>(slerp_dot_scale.get());
            v = v * static_cast<double>(slerp_index_scale.get());
            v = v + static_cast<double>(slerp_index_scale.get());
            fpu_load(v);
            if (call_direct(f, 0x45BFE7, float_to_int_chop)) return;
            write_i32(g.esp + SLERP_INDEX, fistp32(unit, 0x45BFE7));
            const uint32_t angle = read_u32(ACOS_TABLE + 4 * read_u32(g.esp + SLERP_INDEX));
            const uint32_t s = read_u32(SIN_TABLE + 4 * angle);
            wa = q15_ratio(sin_entry(div256((256u - g.ebx) * angle)), s);
            wb = q15_ratio(sin_entry(div256(g.ebx * angle)), s);
        }
    }
    for (uint32_t k = QX; k <= QW; k += 4) {
        g.eax = sar(wa * read_u32(g.esi + k) + wb * read_u32(g.edi + k), 15);
        write_u32(g.ecx + k, g.eax);
    }
    g.edx = g.ecx;
    g.ebx = wa;
    g.ecx = wb;
    g.esp += SLERP_LOCALS;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BF68, sub_0045BF68);

// 0x45BD30 quaternion_from_matrix: eax Mat3, edx out. A trace of 1 or more
// gives w first; otherwise the largest diagonal element's component comes
// first, its two successors from quat_next_axis. Each component chopped.
// eax = the last integer formed, edx = out (+ 4k on the diagonal branch);
// ebx, ecx, esi, edi, ebp kept.
void sub_0045BD30() {
    LiftedFrame f = lifted_enter(0x45BD30);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EBP);
    g.esp -= FROM_LOCALS;
    g.ecx = g.eax;  // the matrix; edx stays the quaternion
    auto at = [&](uint32_t r, uint32_t c) { return read_u32(g.ecx + m(r, c)); };

    uint32_t trace = at(0, 0) + at(1, 1);
    trace += at(2, 2);
    write_f64(g.esp + LOCAL_TRACE, fild_scratch(g.esp, trace));
    const double stored_trace = read_f64(g.esp + LOCAL_TRACE);
    fnstsw_ax(0.0 < stored_trace ? -1 : 0.0 == stored_trace ? 0 : 1);
    sahf(f);
    if (f.cond(COND_B)) {
        const double s = std::sqrt(stored_trace * quat_radicand_scale.get() + 1.0);
        fpu_load((s * quat_root_scale.get()) * quat_main_scale.get());
        if (call_direct(f, 0x45BF09, float_to_int_chop)) return;
        write_i32(g.edx + QW, fistp32(unit, 0x45BF09));
        const double t = quat_root_scale.get() / s;
        g.eax = at(2, 1) - at(1, 2);
        fpu_load(fild_scratch(g.esp, g.eax) * t);
        if (call_direct(f, 0x45BF27, float_to_int_chop)) return;
        write_i32(g.edx + QX, fistp32(unit, 0x45BF27));
        g.eax = at(0, 2) - at(2, 0);
        fpu_load(fild_scratch(g.esp, g.eax) * t);
        if (call_direct(f, 0x45BF40, float_to_int_chop)) return;
        write_i32(g.edx + QY, fistp32(unit, 0x45BF40));
        g.eax = at(1, 0) - at(0, 1);
        fpu_load(t * fild_scratch(g.esp, g.eax));
        if (call_direct(f, 0x45BF5A, float_to_int_chop)) return;
        write_i32(g.edx + QZ, fistp32(unit, 0x45BF5A));
    } else {
        guest_push32(g.edi);
        const uint32_t frame = g.esp + 4;
        // ebx = 4i, edi = 4j, esi = row i; k's values in the frame.
        g.ebx = 0;
        if (static_cast<int32_t>(at(1, 1)) > static_cast<int32_t>(at(0, 0))) g.ebx = 4;
        if (static_cast<int32_t>(at(2, 2)) > static_cast<int32_t>(read_u32(g.ecx + 4 * g.ebx))) g.ebx = 8;
        g.edi = 4 * read_u32(QUAT_NEXT_AXIS + g.ebx);
        write_u32(frame + LOCAL_K, read_u32(QUAT_NEXT_AXIS + g.edi));
        write_u32(frame + LOCAL_4K, 4 * read_u32(frame + LOCAL_K));
        g.esi = g.ecx + 3 * g.ebx;
        write_u32(frame + LOCAL_ROW_J, g.ecx + 3 * g.edi);
        write_u32(frame + LOCAL_ROW_K, g.ecx + 3 * read_u32(frame + LOCAL_4K));
        write_u32(frame + LOCAL_KK, read_u32(frame + LOCAL_ROW_K) + read_u32(frame + LOCAL_4K));
        auto row_j = [&] { return read_u32(frame + LOCAL_ROW_J); };
        auto row_k = [&] { return read_u32(frame + LOCAL_ROW_K); };
        auto four_k = [&] { return read_u32(frame + LOCAL_4K); };

        uint32_t d = read_u32(row_j() + g.edi);
        d += read_u32(read_u32(frame + LOCAL_KK));
        d = read_u32(g.esi + g.ebx) - d;
        const double s = std::sqrt(fild_scratch(frame, d) * quat_radicand_scale.get() + 1.0);
        fpu_load((s * quat_root_scale.get()) * quat_main_scale.get());
        if (call_direct(f, 0x45BE4A, float_to_int_chop)) return;
        write_i32(frame + LOCAL_SCRATCH, fistp32(unit, 0x45BE4A));
        write_u32(g.edx + g.ebx, read_u32(frame + LOCAL_SCRATCH));
        const double t = quat_root_scale.get() / s;

        d = read_u32(row_k() + g.edi) - read_u32(row_j() + four_k());
        fpu_load(fild_scratch(frame, d) * t);
        if (call_direct(f, 0x45BE88, float_to_int_chop)) return;
        write_i32(g.edx + QW, fistp32(unit, 0x45BE88));

        d = read_u32(row_j() + g.ebx) + read_u32(g.esi + g.edi);
        fpu_load(fild_scratch(frame, d) * t);
        if (call_direct(f, 0x45BEA1, float_to_int_chop)) return;
        write_i32(frame + LOCAL_SCRATCH, fistp32(unit, 0x45BEA1));
        write_u32(g.edx + g.edi, read_u32(frame + LOCAL_SCRATCH));

        d = read_u32(g.esi + four_k());
        d += read_u32(row_k() + g.ebx);
        fpu_load(t * fild_scratch(frame, d));
        g.edx += four_k();
        if (call_direct(f, 0x45BECF, float_to_int_chop)) return;
        write_i32(frame + LOCAL_SCRATCH, fistp32(unit, 0x45BECF));
        g.eax = read_u32(frame + LOCAL_SCRATCH);
        write_u32(g.edx, g.eax);
        g.edi = guest_pop32(&g.esp);
    }
    g.esp += FROM_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BD30, sub_0045BD30);

// 0x45BBB8 quat_copy: eax destination, edx source; four dwords upward, each
// read just before it is written. edx = the last dword; all others kept.
void sub_0045BBB8() {
    LiftedFrame f = lifted_enter(0x45BBB8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    for (uint32_t k = QX; k < QW; k += 4) {
        g.ecx = read_u32(g.edx + k);
        write_u32(g.eax + k, g.ecx);
    }
    g.edx = read_u32(g.edx + QW);
    write_u32(g.eax + QW, g.edx);
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45BBB8, sub_0045BBB8);
