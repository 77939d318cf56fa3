/*
 * Pins the guest CPU helpers to exact bit patterns: EFLAGS words, lazy conditions, the x87 stack
 * and its rounding, 80-bit values, bit scans, fills and division. The flag tests pass a kind and
 * its operands, the form in which flags are kept until something reads them, and check the word or
 * condition derived from them. Division is covered in three ways: hand-worked tables, edge
 * operands against wider arithmetic, and random operands that must rebuild the dividend. Each test
 * builds its own operands and state, so call order matters only inside the stack and warning
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/cpu/x86_routines.h"
#include "tests/guest_fixture.h"

TEST(FlagWords, MakeEflags) {
    // A zero result sets ZF (0x40) and PF (0x04) on top of the fixed 0x202, which gives 0x246.
    EXPECT_EQ(make_eflags(0, 0, 0, 0), 0x246u);
    // 0x202 plus CF 0x001, PF 0x004, SF 0x080 and OF 0x800 makes 0xA87. PF is set because it looks
    // at the low byte alone, which is 0 here.
    EXPECT_EQ(make_eflags(0x80000000u, 1, 0, 1), 0xA87u);
    // PF is 1 for an even number of set bits: 0x03 has two, 0x01 has one.
    EXPECT_EQ(parity_flag(0x03), 1u);
    EXPECT_EQ(parity_flag(0x01), 0u);
}

TEST(FlagWords, LazyEflags) {
    // With every bit of the stored word set, the mask 0x2408D5 decides what survives. It leaves
    // out 0x400, so DF comes from the negative direction and not from the word.
    EXPECT_EQ(lazy_eflags(FLAGS_WORD, 0xFFFFFFFFu, 0, 0, -1), 0x2408D5u | 0x202u | 0x400u);
    EXPECT_EQ(lazy_eflags(FLAGS_NONE, 0, 0, 1, 1), 0x203u);
    // 0x7FFFFFFF + 1 overflows into the sign; AF from the low nibble carry.
    EXPECT_EQ(lazy_eflags(FLAGS_ADD, 0x7FFFFFFFu, 1, 0, 1), make_eflags(0x80000000u, 0, 1, 1));
    // sub 1 - 2 borrows.
    EXPECT_EQ(lazy_eflags(FLAGS_SUB, 1, 2, 0, 1) & 1u, 1u);
    // dec keeps the stored carry.
    EXPECT_EQ(lazy_eflags(FLAGS_DEC, 0, 1, 0, 1) & 1u, 0u);
    // The borrow of 1 - 2 is replaced by the carry passed in, here 0.
    EXPECT_EQ(flags_with_carry(FLAGS_SUB, 1, 2, 0, 1) & 1u, 0u);
}

TEST(FlagWords, AdcSbb) {
    EXPECT_EQ(adc_flags(0xFFFFFFFFu, 0, 1) & 0x41u, 0x41u);  // wraps to 0 with carry
    EXPECT_EQ(adc_flags(1, 1, 0) & 1u, 0u);
    // With a borrow coming in, the carry test is b >= a, not a < b. Here 0 >= 0 gives the borrow
    // that 0 < 0 would miss.
    EXPECT_EQ(sbb_flags(0, 0, 1) & 0x81u, 0x81u);  // 0 - 0 - 1 borrows, negative
    EXPECT_EQ(sbb_flags(5, 3, 0) & 1u, 0u);
}

// What a and b hold depends on kind: the operands for SUB, ADD and LOGIC, a value and a bit index
// for BIT, a flags word in a for WORD, and a signed compare result in a for ORDER, where 2 means
// unordered. cc is a plain uint32_t so that a row can hold a number outside ConditionCode.
struct ConditionCase {
    uint32_t kind, a, b, cc;
    bool expected;
};

TEST(Conditions, LazyCondition) {
    // 0x80000000 - 1 separates the unsigned from the signed conditions: there is no borrow, so B
    // is false, but the result 0x7FFFFFFF has SF 0 and OF 1, so L is true. The unordered value 2
    // must satisfy E, B and BE and fail A and NE; a plain signed compare of 2 with 0 would give
    // the opposite answers.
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
    // 0xFFFFFFFF + 1 wraps, yet inc must report the earlier carry, so B is false with a stored
    // carry of 0.
    EXPECT_FALSE(lazy_condition_carry(FLAGS_INC, 0xFFFFFFFFu, 1, COND_B, 0));
    // Without a carry argument the condition is derived from the addition itself, so the wrap
    // counts as a carry.
    EXPECT_TRUE(lazy_condition(FLAGS_INC, 0xFFFFFFFFu, 1, COND_B));
    EXPECT_TRUE(lazy_condition_carry(FLAGS_INC, 0xFFFFFFFFu, 1, COND_E, 0));
    EXPECT_TRUE(lazy_condition(FLAGS_INC, 0xFFFFFFFFu, 1, COND_E));
    // 1 - 1 is zero, so BE holds through ZF although the stored carry is 0.
    EXPECT_TRUE(lazy_condition_carry(FLAGS_DEC, 1, 1, COND_BE, 0));  // ZF
    EXPECT_EQ(lazy_carry(FLAGS_INC, 0xFFFFFFFFu, 1, 0), 0u);
    EXPECT_EQ(lazy_carry(FLAGS_ADD, 0xFFFFFFFFu, 1, 0), 1u);
}

TEST(X87, StackPushPop) {
    FpuStack stack{};
    int32_t depth = 0;
    for (int i = 1; i <= 8; ++i) fpu_push(stack, &depth, i);
    EXPECT_EQ(depth, 8);
    for (int i = 8; i >= 1; --i) EXPECT_EQ(fpu_pop(stack, &depth), i);
    // Each pop clears the slot it frees, so popping an empty stack reads 0.0. The depth is not
    // clamped and goes to -1.
    EXPECT_EQ(fpu_pop(stack, &depth), 0.0);
    EXPECT_EQ(depth, -1);
    // A ninth push drops the bottom value.
    for (int i = 1; i <= 9; ++i) fpu_push(stack, &depth, i);
    // The eight slots form a ring, so the ninth push lands on the slot that held 1.0 and 2.0
    // becomes the oldest value left.
    EXPECT_EQ(stack[7], 2.0);
}

TEST(X87, Rounding) {
    // Bits 10 and 11 of the control word pick the mode: 0x027F is nearest with ties to even,
    // 0x067F down, 0x0A7F up, 0x0E7F towards zero.
    EXPECT_EQ(fpu_round(2.5, 0x027F), 2.0);
    EXPECT_EQ(fpu_round(3.5, 0x027F), 4.0);
    EXPECT_EQ(fpu_round(-2.5, 0x027F), -2.0);
    EXPECT_EQ(fpu_round(-2.5, 0x067F), -3.0);
    EXPECT_EQ(fpu_round(-2.5, 0x0A7F), -2.0);
    EXPECT_EQ(fpu_round(-2.5, 0x0E7F), -2.0);
    // Up and towards zero agree on -2.5; a positive input tells them apart, since rounding up
    // would give 3.0.
    EXPECT_EQ(fpu_round(2.7, 0x0E7F), 2.0);
}

TEST(X87, IntegerIndefiniteWarnsFourTimesPerUnit) {
    UnitState unit, other;
    capture_stderr_begin();
    // 2^31 is the first whole number above the int32 range, so it yields the indefinite value and
    // uses the first of this unit's four warnings.
    EXPECT_EQ(fpu_to_int32(unit, 2147483648.0, 0x027F, 0x401234), INT32_MIN);
    const std::string first = capture_stderr_end();
    EXPECT_EQ(first, "[fpu] fistp m32 of 2.14748e+09 at 0x00401234: integer indefinite\n");
    capture_stderr_begin();
    // Only three of these four calls print, because the count reaches its limit of four after the
    // third.
    for (int i = 0; i < 4; ++i) fpu_to_int32(unit, NAN, 0x027F, 0x401234);
    // 1e19 lies above 2^63, about 9.22e18. The warning is counted in other, so it prints although
    // unit has used up its own.
    EXPECT_EQ(fpu_to_int64(other, 1e19, 0x027F, 0x401000), INT64_MIN);
    const std::string rest = capture_stderr_end();
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 4);  // three more for unit, one for other
    EXPECT_NE(rest.find("m64"), std::string::npos);
    EXPECT_EQ(fpu_to_int32(unit, -2147483648.0, 0x027F, 0), INT32_MIN);
    // The range check applies to the rounded value: 2147483647.4 is above INT32_MAX but rounds to
    // it and converts normally.
    EXPECT_EQ(fpu_to_int32(unit, 2147483647.4, 0x027F, 0), INT32_MAX);
}

TEST(X87, ExtendedValues) {
    // Little-endian: mantissa 0x8000000000000000 with its explicit integer bit, then exponent
    // 0x3FFF. Loading scales 2^63 by 2^(16383 - 16446) = 2^-63, which gives 1.0.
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
        // For 4.9e-324, which is 2^-1074, the stored exponent is -1074 + 16383 = 15309 with the
        // top mantissa bit set, and loading gives back 2^63 * 2^-1137.
        store_extended(out, v);
        EXPECT_EQ(load_extended(out), v);
    }
    store_extended(out, INFINITY);
    EXPECT_TRUE(std::isinf(load_extended(out)));
    store_extended(out, -NAN);
    EXPECT_TRUE(std::isnan(load_extended(out)));
    // The top byte holds the sign and the high seven exponent bits; a positive NaN would give 0x7F
    // here.
    EXPECT_EQ(out[9], 0xFF);  // sign kept
}

TEST(Misc, BitScanAndFills) {
    EXPECT_EQ(bit_scan_reverse(1), 0u);
    EXPECT_EQ(bit_scan_reverse(0x80000000u), 31u);
    EXPECT_EQ(bit_scan_reverse(0x00F00000u), 23u);
    uint8_t buffer[12] = {};
    // Two dwords cover bytes 0 to 7, low byte first; byte 8 must stay 0, which shows that the
    // count is in dwords and the fill stops there.
    fill_dwords(buffer, 0x11223344u, 2);
    EXPECT_EQ(buffer[0], 0x44);
    EXPECT_EQ(buffer[7], 0x11);
    EXPECT_EQ(buffer[8], 0);
    fill_words(buffer + 8, 0xABCD, 2);
    EXPECT_EQ(buffer[11], 0xAB);
}

// Round to nearest against the floor-and-fraction rule, ties to even, over
// ties, near-ties, the edges of the 2^52 and 2^53 ranges, and both signs:
// the same double, sign included, for each.
TEST(X87, RoundToNearestMatchesTheFractionRule) {
    // d is the distance above the floor, and a tie goes to whichever neighbour is even: 2.5 has
    // floor 2 and stays 2, while -2.5 has floor -3, which is odd, and becomes -2. copysign matters
    // for inputs such as -0.5, where -1 + 1 would give +0.0.
    const auto by_fraction = [](double x) {
        if (!std::isfinite(x)) return x;
        const double f = std::floor(x), d = x - f;
        const double r = d > 0.5 ? f + 1.0 : d < 0.5 ? f : std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
        return std::copysign(r, x);
    };
    // 0.49999999999999994 catches rounding done as floor(x + 0.5), since that sum becomes 1.0.
    // 2^52 - 0.5 is the last double below the point where fpu_round starts to return its input
    // unchanged.
    std::vector<double> xs = {0.0, 0.3, 0.5, 1.5, 2.5, 0.49999999999999994, 1e-310, 0x1p52, 0x1p52 - 0.5,
                              0x1p52 + 1, 0x1p53 - 1, 0x1p53, 1e300, std::numeric_limits<double>::infinity()};
    for (double m = 0.1; m < 4e15; m *= 3.7) xs.insert(xs.end(), {m, m + 0.5, std::nextafter(m + 0.5, 0.0)});
    for (int k = 0; k < 64; ++k) xs.push_back(static_cast<double>(k) + 0.5);
    // The size is taken before the loop because each push_back grows xs; testing xs.size() instead
    // would never end.
    const size_t n = xs.size();
    for (size_t i = 0; i < n; ++i) xs.push_back(-xs[i]);
    for (const double x : xs) {
        const double got = fpu_round(x, 0x027F), want = by_fraction(x);
        EXPECT_EQ(got, want) << x;
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << x;
    }
    // NaN is unequal to itself and would fail the EXPECT_EQ above, so it is tested apart from the
    // list.
    EXPECT_TRUE(std::isnan(fpu_round(std::numeric_limits<double>::quiet_NaN(), 0x027F)));
}

// Round to nearest keeps the sign of a negative input that rounds to zero.
TEST(X87, RoundToNearestGivesNegativeZero) {
    for (double x : {-0.5, -0.49999999999999994, -0.25, -1e-300, -4.9e-324, -0.0}) {
        const double r = fpu_round(x, 0x027F);
        EXPECT_EQ(r, 0.0) << x;
        EXPECT_TRUE(std::signbit(r)) << x;
    }
    for (double x : {0.5, 0.25, 4.9e-324, 0.0}) EXPECT_FALSE(std::signbit(fpu_round(x, 0x027F))) << x;
    // Just past the tie, so it goes to -1.0 and not to negative zero.
    EXPECT_EQ(fpu_round(-0.5000000000000001, 0x027F), -1.0);
    EXPECT_EQ(fpu_round(-1.5, 0x027F), -2.0);
    EXPECT_TRUE(std::signbit(fpu_round(-0.7, 0x0E7F)));  // towards zero
    EXPECT_TRUE(std::signbit(fpu_round(-0.7, 0x0A7F)));  // towards plus infinity
}

// Division: the expected numbers are worked out by hand.
struct DivisionCase {
    // Signed operands are written as their two's complement bits, so 0xFFFFFFFE as a 32-bit
    // divisor stands for -2.
    uint32_t edx, eax, divisor;  // the 8-bit forms: ax in eax
    // On overflow these are the low bits of the true quotient and the true remainder; the 8-bit
    // forms return each as a zero-extended byte.
    uint32_t quotient, remainder;
    DivideOutcome outcome;
};

void expect_division(const Division& d, const DivisionCase& c, const char* form) {
    EXPECT_EQ(d.quotient, c.quotient) << form << " " << std::hex << c.edx << ":" << c.eax << " / " << c.divisor;
    EXPECT_EQ(d.remainder, c.remainder) << form << " " << std::hex << c.edx << ":" << c.eax << " / " << c.divisor;
    EXPECT_EQ(d.outcome, c.outcome) << form << " " << std::hex << c.edx << ":" << c.eax << " / " << c.divisor;
}

TEST(Division, UnsignedThirtyTwoBit) {
    // The quotient fits exactly when edx is below the divisor. With edx 7 and divisor 8 the
    // dividend is 8 * 2^32 - 1, hence 0xFFFFFFFF remainder 7. Rows with edx 0 and a nonzero
    // divisor take the separate 32-bit path.
    const DivisionCase cases[] = {
        {0, 100, 7, 14, 2, DIVIDE_OK},
        {0, 5, 0, 0, 0, DIVIDE_BY_ZERO},
        {7, 0xFFFFFFFF, 8, 0xFFFFFFFF, 7, DIVIDE_OK},           // the largest quotient that fits
        {1, 0, 1, 0, 0, DIVIDE_OVERFLOW},                       // 2^32: low bits 0
        {3, 5, 2, 0x80000002, 1, DIVIDE_OVERFLOW},              // 0x1_8000_0002 rem 1
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0, DIVIDE_OVERFLOW},  // 2^32 + 1
        {0, 0xFFFFFFFF, 0x10000, 0xFFFF, 0xFFFF, DIVIDE_OK},
    };
    for (const DivisionCase& c : cases) expect_division(divide_u64_by_u32(c.edx, c.eax, c.divisor), c, "div");
}

TEST(Division, SignedThirtyTwoBit) {
    // -2^32 / 2 and 2^32 / 2 both leave 0x80000000 as the quotient, so only the outcome tells the
    // one that fits from the overflow. The rows with divisor 0xFFFFFFFF go through the negation
    // branch.
    const DivisionCase cases[] = {
        {0xFFFFFFFF, 0xFFFFFFF9, 2, 0xFFFFFFFD, 0xFFFFFFFF, DIVIDE_OK},           // -7 / 2 = -3 rem -1
        {0, 7, 0xFFFFFFFE, 0xFFFFFFFD, 1, DIVIDE_OK},                            // 7 / -2 = -3 rem 1
        {0xFFFFFFFF, 0xFFFFFFF9, 0xFFFFFFFE, 3, 0xFFFFFFFF, DIVIDE_OK},          // -7 / -2 = 3 rem -1
        {0xFFFFFFFF, 0x00000000, 2, 0x80000000, 0, DIVIDE_OK},                  // -2^32 / 2 = INT32_MIN
        {0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000, 0, DIVIDE_OVERFLOW},  // INT32_MIN / -1
        {0x80000000, 0, 0xFFFFFFFF, 0, 0, DIVIDE_OVERFLOW},                      // INT64_MIN / -1 = 2^63
        {1, 0, 2, 0x80000000, 0, DIVIDE_OVERFLOW},                               // 2^32 / 2 = 2^31
        {0, 5, 0, 0, 0, DIVIDE_BY_ZERO},
        {0, 0x7FFFFFFF, 1, 0x7FFFFFFF, 0, DIVIDE_OK},
    };
    for (const DivisionCase& c : cases) expect_division(divide_i64_by_i32(c.edx, c.eax, c.divisor), c, "idiv");
}

TEST(Division, EightBit) {
    const DivisionCase unsigned_cases[] = {
        {0, 100, 7, 14, 2, DIVIDE_OK},
        {0, 0x1234, 0x10, 0x23, 4, DIVIDE_OVERFLOW},  // 0x123
        {0, 0xFFFF, 0xFF, 1, 0, DIVIDE_OVERFLOW},     // 0x101
        {0, 0x00FF, 1, 0xFF, 0, DIVIDE_OK},
        {0, 9, 0, 0, 0, DIVIDE_BY_ZERO},
    };
    for (const DivisionCase& c : unsigned_cases)
        expect_division(divide_u16_by_u8(static_cast<uint16_t>(c.eax), static_cast<uint8_t>(c.divisor)), c, "div8");
    // ax and the divisor are sign-extended before dividing, so 0xFF9C is -100 and the results -14
    // and -2 come back as the bytes 0xF2 and 0xFE.
    const DivisionCase signed_cases[] = {
        {0, 0xFF9C, 7, 0xF2, 0xFE, DIVIDE_OK},        // -100 / 7 = -14 rem -2
        {0, 100, 0xF9, 0xF2, 2, DIVIDE_OK},           // 100 / -7 = -14 rem 2
        {0, 0xFF00, 2, 0x80, 0, DIVIDE_OK},           // -256 / 2 = -128
        {0, 0xFF80, 0xFF, 0x80, 0, DIVIDE_OVERFLOW},  // -128 / -1 = 128
        {0, 0x8000, 0xFF, 0x00, 0, DIVIDE_OVERFLOW},  // -32768 / -1 = 32768
        {0, 0x7F00, 0x7F, 0x00, 0, DIVIDE_OVERFLOW},  // 256
        {0, 9, 0, 0, 0, DIVIDE_BY_ZERO},
    };
    for (const DivisionCase& c : signed_cases)
        expect_division(divide_i16_by_i8(static_cast<uint16_t>(c.eax), static_cast<uint8_t>(c.divisor)), c, "idiv8");
}

// Every edge dividend against every edge divisor (0, +-1, INT32_MIN, edx 0
// and not, quotients just inside and past 32 bits), checked against 128-bit
// arithmetic, where no case is special.
TEST(Division, EdgeOperandsMatchWideArithmetic) {
    // Several values sit on either side of a limit: 0x17FFFFFFE / 3 is 0x7FFFFFFF, the largest
    // signed quotient, and 0xFFFFFFFF80000001 / -1 just fits where 0xFFFFFFFF80000000 / -1 does
    // not.
    const uint64_t dividends[] = {0,
                                  1,
                                  7,
                                  0x7FFFFFFF,
                                  0x80000000,
                                  0xFFFFFFFF,
                                  0x100000000,
                                  0x17FFFFFFE,
                                  0x7FFFFFFFFFFFFFFF,
                                  0x8000000000000000,
                                  0xFFFFFFFF00000000,
                                  0xFFFFFFFF7FFFFFFF,
                                  0xFFFFFFFF80000000,
                                  0xFFFFFFFF80000001,
                                  0xFFFFFFFFFFFFFFF9,
                                  0xFFFFFFFFFFFFFFFF};
    const uint32_t divisors[] = {0, 1, 2, 3, 7, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    for (const uint64_t n : dividends) {
        for (const uint32_t divisor : divisors) {
            const uint32_t edx = static_cast<uint32_t>(n >> 32), eax = static_cast<uint32_t>(n);
            const Division u = divide_u64_by_u32(edx, eax, divisor);
            const Division s = divide_i64_by_i32(edx, eax, divisor);
            // Zero is handled first because the reference division below would itself divide by
            // zero.
            if (divisor == 0) {
                EXPECT_EQ(u.outcome, DIVIDE_BY_ZERO);
                EXPECT_EQ(s.outcome, DIVIDE_BY_ZERO);
                EXPECT_EQ(u.quotient | u.remainder | s.quotient | s.remainder, 0u);
                continue;
            }
            const unsigned __int128 uq = n / divisor, ur = n % divisor;
            EXPECT_EQ(u.quotient, static_cast<uint32_t>(uq)) << std::hex << n << " / " << divisor;
            EXPECT_EQ(u.remainder, static_cast<uint32_t>(ur)) << std::hex << n << " / " << divisor;
            EXPECT_EQ(u.outcome, uq >> 32 ? DIVIDE_OVERFLOW : DIVIDE_OK) << std::hex << n << " / " << divisor;
            // The cast to int32_t must come before the widening, or 0xFFFFFFFF would be taken as
            // 4294967295 instead of -1.
            const __int128 sn = static_cast<int64_t>(n), sd = static_cast<int32_t>(divisor);
            // INT64_MIN / -1 is 2^63, which overflows int64_t but is an ordinary value here.
            const __int128 sq = sn / sd, sr = sn % sd;
            EXPECT_EQ(s.quotient, static_cast<uint32_t>(static_cast<uint64_t>(sq))) << std::hex << n << " / " << divisor;
            EXPECT_EQ(s.remainder, static_cast<uint32_t>(static_cast<uint64_t>(sr))) << std::hex << n << " / " << divisor;
            EXPECT_EQ(s.outcome, sq >= INT32_MIN && sq <= INT32_MAX ? DIVIDE_OK : DIVIDE_OVERFLOW)
                << std::hex << n << " / " << divisor;
        }
    }
}

// Random dividends: quotient times divisor plus remainder gives the dividend
// back, and the remainder is smaller than the divisor with the dividend's sign.
TEST(Division, RandomOperandsRebuildTheDividend) {
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        // The random shifts vary the size of edx and the divisor, so small values turn up as well
        // as large ones. The shift can also bring the divisor down to 0.
        const uint32_t edx = random() >> (random() % 32), eax = random(), divisor = random() >> (random() % 32);
        // edx is widened before the shift, since a 32-bit value cannot be shifted by 32.
        const uint64_t n = uint64_t{edx} << 32 | eax;
        const Division u = divide_u64_by_u32(edx, eax, divisor);
        if (divisor == 0) {
            EXPECT_EQ(u.outcome, DIVIDE_BY_ZERO);
            continue;
        }
        if (u.outcome == DIVIDE_OK) {
            EXPECT_EQ(uint64_t{u.quotient} * divisor + u.remainder, n);
            EXPECT_LT(u.remainder, divisor);
        } else {
            EXPECT_GE(n >> 32, divisor);  // the quotient needs more than 32 bits
        }
        const Division d = divide_i64_by_i32(edx, eax, divisor);
        const __int128 sn = static_cast<int64_t>(n), sd = static_cast<int32_t>(divisor);
        const __int128 q = static_cast<int32_t>(d.quotient), r = static_cast<int32_t>(d.remainder);
        // An overflowed quotient has lost its high bits and cannot rebuild the dividend, so the
        // identity is checked only when the quotient fits.
        if (d.outcome == DIVIDE_OK) {
            EXPECT_TRUE(q * sd + r == sn) << std::hex << edx << ":" << eax << " / " << divisor;
            EXPECT_TRUE((r < 0 ? -r : r) < (sd < 0 ? -sd : sd));
            // A zero remainder carries no sign, so it is accepted for a negative dividend too.
            EXPECT_TRUE(r == 0 || (r < 0) == (sn < 0));
        }
    }
}
