// The trig tables: the builder against a host recomputation from the planted
// constants, and the three look-ups.
#include "game/engine3d/maths/tests/maths_fixture.h"

namespace {

using TrigTables = MathsTest;

// Copies a whole guest table of four-byte entries, so that one comparison covers every index.
std::vector<int32_t> table(uint32_t va) {
    std::vector<int32_t> t;
    for (uint32_t i = 0; i < TRIG_ENTRIES; ++i) t.push_back(read_i32(va + 4 * i));
    return t;
}

TEST_F(TrigTables, BuildMatchesTheRunningSumAndRepeatsItself) {
    // A marker directly behind the sine table; a builder that stored even one entry too many would
    // overwrite it.
    write_u32(QUAT_PRODUCTS, 0x5A5A5A5A);
    const GuestCall c{.eax = 1, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 0x51, .edi = 0xD1, .fpu = {2.5}};
    GuestCall r = call_lifted(0x45B040, c);
    const HostTables& host = host_tables();
    EXPECT_EQ(table(COS_TABLE), host.cos);
    EXPECT_EQ(table(SIN_TABLE), host.sin);
    EXPECT_EQ(table(ACOS_TABLE), host.acos);
    EXPECT_EQ(read_u32(QUAT_PRODUCTS), 0x5A5A5A5Au);  // no guard entries written
    // eax is left holding the last acos entry.
    EXPECT_EQ(r.eax, static_cast<uint32_t>(host.acos[4095]));
    expect_registers_kept(c, r, CHANGES_EAX);
    // The value already on the x87 stack must still be there, and alone, once the builder has
    // finished its own floating-point work.
    EXPECT_EQ(r.fpu, std::vector<double>{2.5});
    EXPECT_EQ(host.sin[0], 0);
    EXPECT_EQ(host.cos[0], chop(planted::TRIG_SCALE));
    // Entry 2048 lies in the middle of the table and stands for a cosine of 0.
    EXPECT_EQ(host.acos[2048], chop(std::acos(0.0) * planted::ACOS_SCALE_A * planted::ACOS_SCALE_B));

    // A second run must give the same tables, so the angle has to start afresh and not continue
    // from the previous sum.
    r = call_lifted(0x45B040, c);
    EXPECT_EQ(table(COS_TABLE), host.cos);
    EXPECT_EQ(table(SIN_TABLE), host.sin);
    EXPECT_EQ(table(ACOS_TABLE), host.acos);
    EXPECT_EQ(r.eax, static_cast<uint32_t>(host.acos[4095]));
}

// With a fine scale the running sum differs from i x step in some entries,
// so this sees a builder that multiplies instead.
TEST_F(TrigTables, BuildAccumulatesTheAngle) {
    // The rounding error gathered by repeated addition is tiny. Scaled by 1e9 it pushes some
    // entries across an integer boundary, and the results still fit in 32 bits.
    const double scale = 1.0e9;
    trig_scale.set(scale);
    call_lifted(0x45B040, {});
    const HostTables host = compute_tables(scale);
    EXPECT_EQ(table(COS_TABLE), host.cos);
    EXPECT_EQ(table(SIN_TABLE), host.sin);
    int differ = 0;
    for (int i = 0; i < 4096; ++i)
        differ += chop(std::sin(i * planted::TRIG_STEP) * scale) != host.sin[i] ||
                  chop(std::cos(i * planted::TRIG_STEP) * scale) != host.cos[i];
    // Confirms that the two methods really disagree at this scale; if they did not, the matches
    // above could not tell them apart.
    EXPECT_GT(differ, 0);
}

TEST_F(TrigTables, LookUpsReduceAnglesTheirOwnWays) {
    // Entries that name their index.
    for (uint32_t i = 0; i < TRIG_ENTRIES; ++i) {
        // The high half names the table and the low half the entry, so a result of 0x10005 can
        // only be entry 5 of the sine table.
        write_u32(SIN_TABLE + 4 * i, 0x10000 + i);
        write_u32(COS_TABLE + 4 * i, 0x20000 + i);
        write_u32(ACOS_TABLE + 4 * i, 0x30000 + i);
    }
    // The sine look-up masks the angle directly, so -1 reads entry 4095. The cosine look-up drops
    // the sign first, so -1 reads entry 1. Negating INT32_MIN wraps back to itself, and its low 12
    // bits are 0 either way.
    struct Case {
        int32_t angle;
        uint32_t sin_index, cos_index;
    } cases[] = {{0, 0, 0},          {5, 5, 5},         {-1, 4095, 1},      {4096, 0, 0},
                 {-4096, 0, 0},      {4097, 1, 1},      {-4097, 4095, 1},   {-4095, 1, 4095},
                 {INT32_MIN, 0, 0},  {INT32_MAX, 4095, 4095}};
    for (const Case& k : cases) {
        const GuestCall c{.eax = static_cast<uint32_t>(k.angle), .edx = 0xD, .ebx = 0xB, .ecx = 0xC,
                          .esi = 0x51, .edi = 0xD1};
        GuestCall r = call_lifted(0x45B0FC, c);
        EXPECT_EQ(r.eax, 0x10000 + k.sin_index) << k.angle;
        expect_registers_kept(c, r, CHANGES_EAX);
        r = call_lifted(0x45B124, c);
        EXPECT_EQ(r.eax, 0x20000 + k.cos_index) << k.angle;
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    const GuestCall c{.eax = 2048, .edx = 0xD, .ebx = 0xB, .ecx = 0xC};
    // The acos look-up takes eax as the entry number itself.
    const GuestCall r = call_lifted(0x45B14C, c);
    EXPECT_EQ(r.eax, 0x30000u + 2048);
    expect_registers_kept(c, r, CHANGES_EAX);
}

}  // namespace
