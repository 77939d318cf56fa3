/*
 * Checks the x86 arithmetic helpers against fixed values: flag words and the conditions read from
 * them, the x87 stack, rounding and number formats, then bit scan and memory fills. The lazy flag
 * helpers take an operation kind with its two operands and work the flags out on demand, so the
 * tests feed them operands and compare single bits or whole words. State is local to each test:
 * the x87 cases pass in their own stack array, depth or unit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/x86_routines.h"
#include "tests/guest_fixture.h"

TEST(FlagWords, MakeEflags) {
    EXPECT_EQ(make_eflags(0, 0, 0, 0), 0x246u);
    // 0xA87 is overflow (0x800), interrupt enable (0x200), sign (0x80), parity (4), the fixed bit
    // 1 and carry. Parity looks at the low byte alone, which is 0 here and so even.
    EXPECT_EQ(make_eflags(0x80000000u, 1, 0, 1), 0xA87u);
    EXPECT_EQ(parity_flag(0x03), 1u);
    EXPECT_EQ(parity_flag(0x01), 0u);
}

TEST(FlagWords, LazyEflags) {
    // A stored flag word is masked to the bits 0x2408D5 before the constant 0x202 is added. The
    // last argument is the string direction: -1 adds the direction flag, 0x400, and 1 leaves it
    // clear.
    EXPECT_EQ(lazy_eflags(FLAGS_WORD, 0xFFFFFFFFu, 0, 0, -1), 0x2408D5u | 0x202u | 0x400u);
    EXPECT_EQ(lazy_eflags(FLAGS_NONE, 0, 0, 1, 1), 0x203u);
    // 0x7FFFFFFF + 1 overflows into the sign; AF from the low nibble carry.
    EXPECT_EQ(lazy_eflags(FLAGS_ADD, 0x7FFFFFFFu, 1, 0, 1), make_eflags(0x80000000u, 0, 1, 1));
    // sub 1 - 2 borrows.
    EXPECT_EQ(lazy_eflags(FLAGS_SUB, 1, 2, 0, 1) & 1u, 1u);
    // dec keeps the stored carry.
    EXPECT_EQ(lazy_eflags(FLAGS_DEC, 0, 1, 0, 1) & 1u, 0u);
    // The carry passed in wins over the computed one: 1 - 2 borrows, yet the 0 given here is what
    // comes out.
    EXPECT_EQ(flags_with_carry(FLAGS_SUB, 1, 2, 0, 1) & 1u, 0u);
}

TEST(FlagWords, AdcSbb) {
    EXPECT_EQ(adc_flags(0xFFFFFFFFu, 0, 1) & 0x41u, 0x41u);  // wraps to 0 with carry
    EXPECT_EQ(adc_flags(1, 1, 0) & 1u, 0u);
    EXPECT_EQ(sbb_flags(0, 0, 1) & 0x81u, 0x81u);  // 0 - 0 - 1 borrows, negative
    EXPECT_EQ(sbb_flags(5, 3, 0) & 1u, 0u);
}

struct ConditionCase {
    uint32_t kind, a, b, cc;
    bool expected;
};

// Signed and unsigned answers must part ways: 0x80000000 - 1 is not below, but it overflows to
// 0x7FFFFFFF, so sign differs from overflow and "less" holds. FLAGS_BIT puts bit b of a in the
// carry: bit 2 of 4 is set. FLAGS_ORDER with 2 answers as if carry and zero were both set.
TEST(Conditions, LazyCondition) {
    const ConditionCase cases[] = {
        {FLAGS_SUB, 1, 2, COND_B, true},
        {FLAGS_SUB, 1, 2, COND_L, true},
        {FLAGS_SUB, 0x80000000u, 1, COND_B, false},
        {FLAGS_SUB, 0x80000000u, 1, COND_L, true},
        {FLAGS_SUB, 0x80000000u, 1, COND_O, true},
        {FLAGS_NONE, 0, 0, COND_E, true},
        {FLAGS_LOGIC, 0xF0, 0x0F, COND_E, true},
        {FLAGS_LOGIC, 0x80000000u, 0x80000000u, COND_S, true},
        {FLAGS_ADD, 0xFFFFFFFFu, 1, COND_B, true},
        {FLAGS_ADD, 0xFFFFFFFFu, 1, COND_E, true},
        {FLAGS_BIT, 0x4, 2, COND_B, true},
        {FLAGS_WORD, 0x41, 0, COND_BE, true},
        {FLAGS_WORD, 0x800, 0, COND_L, true},
        {FLAGS_ORDER, 2, 0, COND_BE, true},
        {FLAGS_ORDER, 2, 0, COND_A, false},
        {FLAGS_ORDER, 2, 0, COND_NE, false},
        {FLAGS_ORDER, 0xFFFFFFFFu, 0, COND_B, true},
        {FLAGS_ORDER, 1, 0, COND_G, true},
        {FLAGS_SUB, 3, 3, 14, false},  // not a condition
    };
    for (const ConditionCase& c : cases)
        EXPECT_EQ(lazy_condition(c.kind, c.a, c.b, c.cc) != 0, c.expected)
            << "kind " << c.kind << " a " << c.a << " b " << c.b << " cc " << c.cc;
}

TEST(Conditions, IncKeepsCarry) {
    // inc leaves the carry alone, so the carry-aware form returns the stored 0, while the plain
    // form below takes it from the addition, which wraps.
    EXPECT_FALSE(lazy_condition_carry(FLAGS_INC, 0xFFFFFFFFu, 1, COND_B, 0));
    EXPECT_TRUE(lazy_condition(FLAGS_INC, 0xFFFFFFFFu, 1, COND_B));
    EXPECT_TRUE(lazy_condition_carry(FLAGS_INC, 0xFFFFFFFFu, 1, COND_E, 0));
    EXPECT_TRUE(lazy_condition(FLAGS_INC, 0xFFFFFFFFu, 1, COND_E));
    EXPECT_TRUE(lazy_condition_carry(FLAGS_DEC, 1, 1, COND_BE, 0));  // ZF
    EXPECT_EQ(lazy_carry(FLAGS_INC, 0xFFFFFFFFu, 1, 0), 0u);
    EXPECT_EQ(lazy_carry(FLAGS_ADD, 0xFFFFFFFFu, 1, 0), 1u);
}

TEST(X87, StackPushPop) {
    double stack[8] = {};
    int32_t depth = 0;
    for (int i = 1; i <= 8; ++i) fpu_push(stack, &depth, i);
    EXPECT_EQ(depth, 8);
    for (int i = 8; i >= 1; --i) EXPECT_EQ(fpu_pop(stack, &depth), i);
    EXPECT_EQ(fpu_pop(stack, &depth), 0.0);
    // Popping an empty stack yields 0.0 but still lowers the depth, which goes negative.
    EXPECT_EQ(depth, -1);
    // A ninth push drops the bottom value.
    for (int i = 1; i <= 9; ++i) fpu_push(stack, &depth, i);
    EXPECT_EQ(stack[7], 2.0);
}

// Bits 10 and 11 of the control word pick the mode: 0x027F nearest with ties to even, 0x067F down,
// 0x0A7F up, 0x0E7F toward zero.
TEST(X87, Rounding) {
    EXPECT_EQ(fpu_round(2.5, 0x027F), 2.0);
    EXPECT_EQ(fpu_round(3.5, 0x027F), 4.0);
    EXPECT_EQ(fpu_round(-2.5, 0x027F), -2.0);
    EXPECT_EQ(fpu_round(-2.5, 0x067F), -3.0);
    EXPECT_EQ(fpu_round(-2.5, 0x0A7F), -2.0);
    EXPECT_EQ(fpu_round(-2.5, 0x0E7F), -2.0);
    EXPECT_EQ(fpu_round(2.7, 0x0E7F), 2.0);
}

TEST(X87, IntegerIndefiniteWarnsFourTimesPerUnit) {
    UnitState unit, other;
    capture_stderr_begin();
    EXPECT_EQ(fpu_to_int32(unit, 2147483648.0, 0x027F, 0x401234), INT32_MIN);
    const std::string first = capture_stderr_end();
    EXPECT_EQ(first, "[fpu] fistp m32 of 2.14748e+09 at 0x00401234: integer indefinite\n");
    capture_stderr_begin();
    // With the call above this makes five failed conversions on one unit, of which four are
    // reported; the other unit counts its own.
    for (int i = 0; i < 4; ++i) fpu_to_int32(unit, NAN, 0x027F, 0x401234);
    EXPECT_EQ(fpu_to_int64(other, 1e19, 0x027F, 0x401000), INT64_MIN);
    const std::string rest = capture_stderr_end();
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 4);  // three more for unit, one for other
    EXPECT_NE(rest.find("m64"), std::string::npos);
    EXPECT_EQ(fpu_to_int32(unit, -2147483648.0, 0x027F, 0), INT32_MIN);
    // The range applies to the rounded value: 2147483647.4 becomes 2147483647 and still fits.
    EXPECT_EQ(fpu_to_int32(unit, 2147483647.4, 0x027F, 0), INT32_MAX);
}

TEST(X87, ExtendedValues) {
    // Little-endian: eight mantissa bytes with the leading 1 stored explicitly as 0x80, then sign
    // and exponent, 0x3FFF for 1.0.
    uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(load_extended(one), 1.0);
    uint8_t out[10];
    store_extended(out, 1.0);
    EXPECT_EQ(std::memcmp(out, one, 10), 0);
    store_extended(out, -0.0);
    const uint8_t negative_zero[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
    // Compared as bytes because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(out, negative_zero, 10), 0);

    // Round trips, including a denormal double that becomes a normal extended value.
    for (double v : {3.141592653589793, -1e300, 4.9e-324, 2.2250738585072014e-308, 12345.678}) {
        store_extended(out, v);
        EXPECT_EQ(load_extended(out), v);
    }
    store_extended(out, INFINITY);
    EXPECT_TRUE(std::isinf(load_extended(out)));
    store_extended(out, -NAN);
    EXPECT_TRUE(std::isnan(load_extended(out)));
    EXPECT_EQ(out[9], 0xFF);  // sign kept
}

TEST(Misc, BitScanAndFills) {
    EXPECT_EQ(bit_scan_reverse(1), 0u);
    EXPECT_EQ(bit_scan_reverse(0x80000000u), 31u);
    EXPECT_EQ(bit_scan_reverse(0x00F00000u), 23u);
    uint8_t buffer[12] = {};
    fill_dwords(buffer, 0x11223344u, 2);
    EXPECT_EQ(buffer[0], 0x44);
    EXPECT_EQ(buffer[7], 0x11);
    // Two dwords cover bytes 0 to 7, so a count taken too far would show here.
    EXPECT_EQ(buffer[8], 0);
    fill_words(buffer + 8, 0xABCD, 2);
    EXPECT_EQ(buffer[11], 0xAB);
}
