/*
 * Gives the maths tests known constants in guest memory and host-side tables computed from the
 * same values, so expected results can be worked out independently of the guest code. SetUp
 * commits the pages before it writes the constants and runs for each test. The tables are built
 * once per process and reach the guest only when a test calls plant_tables after SetUp.
 */
#include "game/engine3d/maths/tests/maths_fixture.h"

#include <cstdio>

// The negated test also catches NaN, which fails both comparisons. Truncating first lets
// 2147483647.9 through as 2147483647.
int32_t chop(double v) {
    const double t = std::trunc(v);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(t);
}

HostTables compute_tables(double trig_scale) {
    HostTables t;
    double a = 0.0;
    for (int i = 0; i < 4096; ++i) {
        t.cos.push_back(chop(std::cos(a) * trig_scale));
        t.sin.push_back(chop(std::sin(a) * trig_scale));
        // The angle is a running sum, so rounding error builds up along the table; computing i
        // times the step could change entries.
        a = a + planted::TRIG_STEP;
    }
    // Entry j + 2048 holds the angle whose cosine is j / 2048, in 4096ths of a turn: j = 1024
    // gives 682.67, stored as 682. The last entry is for 2047 / 2048, not 1.
    for (int j = -2048; j < 2048; ++j) {
        double r = std::acos(static_cast<double>(j) * static_cast<double>(planted::ACOS_STEP));
        r = r * planted::ACOS_SCALE_A;
        r = r * planted::ACOS_SCALE_B;
        t.acos.push_back(chop(r));
    }
    return t;
}

const HostTables& host_tables() {
    static const HostTables tables = compute_tables(planted::TRIG_SCALE);
    return tables;
}

void MathsTest::SetUp() {
    GuestTest::SetUp();
    scratch();
    commit(0x4AA000, 0x1000);
    commit(0x4C6000, 0x1000);
    commit(0x661000, 0xE000);
    trig_scale.set(planted::TRIG_SCALE);
    trig_step.set(planted::TRIG_STEP);
    acos_step.set(planted::ACOS_STEP);
    acos_scale_a.set(planted::ACOS_SCALE_A);
    acos_scale_b.set(planted::ACOS_SCALE_B);
    direction_in_scale.set(planted::IN_SCALE);
    direction_out_scale.set(planted::OUT_SCALE);
    direction_b_in_scale.set(planted::IN_SCALE);
    direction_b_out_scale.set(planted::OUT_SCALE);
    guarded_in_scale.set(planted::IN_SCALE);
    guarded_y_limit.set(planted::Y_LIMIT);
    guarded_out_scale.set(planted::OUT_SCALE);
    normalize_exponent.set(planted::NORMALIZE_EXPONENT);
    put_guest_string(MATRIX_ROW_FORMAT, "%d %d %d\n");
    put_guest_string(VECTOR_ELEMENT_FORMAT, "%d\n");
    quat_radicand_scale.set(planted::K1);
    quat_root_scale.set(planted::K2);
    quat_main_scale.set(planted::K3);
    slerp_dot_scale.set(planted::SLERP_DOT_SCALE);
    slerp_index_scale.set(planted::SLERP_INDEX_SCALE);
    for (uint32_t i = 0; i < 3; ++i) write_i32(QUAT_NEXT_AXIS + 4 * i, planted::NEXT_AXIS[i]);
}

// The count 4096 must match what compute_tables pushes, as put reads that many elements unchecked.
void MathsTest::plant_tables() {
    const HostTables& t = host_tables();
    put(COS_TABLE, t.cos.data(), 4096);
    put(SIN_TABLE, t.sin.data(), 4096);
    put(ACOS_TABLE, t.acos.data(), 4096);
}

void MathsTest::put(uint32_t va, const int32_t* v, size_t n) {
    for (size_t i = 0; i < n; ++i) write_i32(va + 4 * static_cast<uint32_t>(i), v[i]);
}

// Pads the address to eight hex digits, so 0x45B30D becomes "at 0x0045B30D".
std::string fpu_warning_at(uint32_t site) {
    char text[32];
    std::snprintf(text, sizeof text, "at 0x%08X", site);
    return text;
}
