// The lazy flags of a LiftedFrame against what the operands mean: every
// condition after cmp, sub, add, test, inc and dec, with the expected answer
// worked out from the true signed and unsigned results, not from flag bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/cpu/lifted.h"

namespace {

enum Op { CMP, SUB, ADD, TEST, INC, DEC };
const char* const OP_NAMES[] = {"cmp", "sub", "add", "test", "inc", "dec"};

struct Outcome {
    uint32_t result;  // the 32-bit result (cmp and test: the one they discard)
    int64_t signed_result;    // the exact result of the signed operands
    int64_t unsigned_result;  // the exact result of the unsigned operands (not for inc and dec)
    bool carry;               // inc and dec: the carry they find
};

int64_t s(uint32_t v) { return static_cast<int32_t>(v); }

Outcome expected(Op op, uint32_t a, uint32_t b, bool carry_before) {
    switch (op) {
    case CMP:
    case SUB: return {a - b, s(a) - s(b), int64_t{a} - int64_t{b}, false};
    case ADD: return {a + b, s(a) + s(b), int64_t{a} + int64_t{b}, false};
    case TEST: return {a & b, s(a & b), int64_t{a & b}, false};
    case INC: return {a + 1, s(a) + 1, 0, carry_before};
    default: return {a - 1, s(a) - 1, 0, carry_before};
    }
}

bool condition(const Outcome& o, Op op, ConditionCode cc) {
    constexpr int64_t TWO32 = int64_t{1} << 32;
    const bool zero = o.result == 0;
    const bool overflow = o.signed_result < INT32_MIN || o.signed_result > INT32_MAX;
    // Unsigned: a borrow or a carry out of 32 bits, or the carry inc and dec keep.
    const bool below = op == INC || op == DEC ? o.carry : o.unsigned_result < 0 || o.unsigned_result >= TWO32;
    switch (cc) {
    case COND_E: return zero;
    case COND_NE: return !zero;
    case COND_S: return o.result >> 31;
    case COND_NS: return !(o.result >> 31);
    case COND_G: return o.signed_result > 0;
    case COND_GE: return o.signed_result >= 0;
    case COND_L: return o.signed_result < 0;
    case COND_LE: return o.signed_result <= 0;
    case COND_A: return !below && !zero;
    case COND_AE: return !below;
    case COND_B: return below;
    case COND_BE: return below || zero;
    case COND_O: return overflow;
    case COND_NO: return !overflow;
    }
    return false;
}

// Runs op on a fresh frame. inc and dec follow an operation that leaves the
// carry `carry_before` (a compare, an add or a test, by turns).
LiftedFrame run(Op op, uint32_t a, uint32_t b, bool carry_before, uint32_t* result) {
    LiftedFrame f = lifted_enter(0xE0000000);
    switch (op) {
    case CMP: f.cmp(a, b), *result = a - b; break;
    case SUB: *result = f.sub(a, b); break;
    case ADD: *result = f.add(a, b); break;
    case TEST: f.test(a, b), *result = a & b; break;
    case INC:
    case DEC:
        switch (b % 3) {
        case 0: f.cmp(0, carry_before ? 1 : 0); break;
        case 1: f.add(0xFFFFFFFFu, carry_before ? 1 : 0); break;
        default: f.test(b, b); break;  // test leaves no carry
        }
        *result = op == INC ? f.inc(a) : f.dec(a);
        break;
    }
    return f;
}

TEST(LazyFlags, EveryConditionMatchesTheOperandsMeaning) {
    const uint32_t edges[] = {0,          1,          2,          0x7F,       0x80,       0xFF,       0x7FFFFFFE,
                              0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0x12345678, 0xEDCBA988};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t a : edges)
        for (uint32_t b : edges) pairs.push_back({a, b});
    std::mt19937 random(20261219);
    for (int i = 0; i < 4000; ++i) pairs.push_back({static_cast<uint32_t>(random()), static_cast<uint32_t>(random())});

    int failures = 0;
    for (const Op op : {CMP, SUB, ADD, TEST, INC, DEC}) {
        for (const auto& [a, b] : pairs) {
            // inc and dec: the carry before them is 1 for b odd, unless a test left 0.
            const bool carry_before = (op == INC || op == DEC) && b % 3 != 2 && (b & 1);
            uint32_t result = 0;
            const LiftedFrame f = run(op, a, b, carry_before, &result);
            const Outcome o = expected(op, a, b, carry_before);
            EXPECT_EQ(result, o.result) << OP_NAMES[op] << " " << std::hex << a << ", " << b;
            for (uint32_t cc = COND_E; cc <= COND_NO; ++cc) {
                const bool want = condition(o, op, static_cast<ConditionCode>(cc));
                if (f.cond(static_cast<ConditionCode>(cc)) != want && ++failures <= 20)
                    ADD_FAILURE() << OP_NAMES[op] << " " << std::hex << a << ", " << b << ": condition " << std::dec
                                  << cc << " should be " << want;
            }
            // The EFLAGS word (what a callee hands on, and pushfd) agrees.
            const uint32_t word = f.eflags();
            const bool cf = condition(o, op, COND_B), zf = condition(o, op, COND_E);
            const bool sf = condition(o, op, COND_S), of = condition(o, op, COND_O);
            const uint32_t want_word = (cf ? 0x1u : 0) | (zf ? 0x40u : 0) | (sf ? 0x80u : 0) | (of ? 0x800u : 0);
            if ((word & 0x8C1u) != want_word && ++failures <= 20)
                ADD_FAILURE() << OP_NAMES[op] << " " << std::hex << a << ", " << b << ": eflags " << word;
        }
    }
    EXPECT_EQ(failures, 0);
}

// The two sequences x86 code uses to carry a borrow past a counter.
TEST(LazyFlags, IncAndDecKeepTheCarryOfTheOperationBefore) {
    LiftedFrame f = lifted_enter(0xE0000000);
    f.cmp(1, 2);  // borrows
    EXPECT_EQ(f.inc(5), 6u);
    EXPECT_TRUE(f.cond(COND_B));
    EXPECT_TRUE(f.cond(COND_BE));
    EXPECT_FALSE(f.cond(COND_AE));
    EXPECT_EQ(f.carry(), 1u);
    EXPECT_EQ(f.eflags() & 1u, 1u);

    f.add(0xFFFFFFFFu, 1);  // carries
    EXPECT_EQ(f.dec(3), 2u);
    EXPECT_TRUE(f.cond(COND_B));
    EXPECT_FALSE(f.cond(COND_A));
    EXPECT_EQ(f.eflags() & 1u, 1u);

    // Through a chain of them, and across a return to the caller.
    f.cmp(1, 2);
    f.inc(f.dec(f.inc(0)));
    EXPECT_TRUE(f.cond(COND_B));
    GuestContext& g = guest();
    g.esp -= 4;
    lifted_return(f);
    EXPECT_TRUE(lazy_condition_carry(g.flags_kind, g.flags_a, g.flags_b, COND_B, g.flags_carry));

    f.cmp(2, 1);  // no borrow
    f.inc(0xFFFFFFFFu);
    EXPECT_FALSE(f.cond(COND_B));
    EXPECT_TRUE(f.cond(COND_BE));  // ZF of the inc
}

// Byte and word cmp, sub and test: every flag of the narrow width, PF and AF
// included, from the narrow operands' meaning. The upper bits of the
// operands are noise that must not count.
TEST(LazyFlags, ByteAndWordFormsGiveTheFlagsOfTheirWidth) {
    std::mt19937 random(50);
    int failures = 0;
    for (const uint32_t bits : {8u, 16u}) {
        const uint32_t size = 1u << bits, half = size / 2;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        for (uint32_t a : {0u, 1u, 0xFu, 0x10u, half - 1, half, half + 1, size - 1})
            for (uint32_t b : {0u, 1u, 0xFu, 0x10u, half - 1, half, half + 1, size - 1}) pairs.push_back({a, b});
        for (int i = 0; i < 3000; ++i) pairs.push_back({random() % size, random() % size});
        for (const auto& [a, b] : pairs) {
            const uint32_t noise_a = static_cast<uint32_t>(random()) << bits, noise_b = static_cast<uint32_t>(random()) << bits;
            const int64_t sa = a >= half ? int64_t{a} - size : a, sb = b >= half ? int64_t{b} - size : b;
            const uint32_t difference = (a + size - b) % size;
            int set_bits = 0;
            for (uint32_t v = difference & 0xFFu; v; v >>= 1) set_bits += v & 1u;
            const uint32_t want_sub = (a < b ? 0x1u : 0) | (set_bits % 2 == 0 ? 0x4u : 0) |
                                      ((a & 0xFu) < (b & 0xFu) ? 0x10u : 0) | (difference == 0 ? 0x40u : 0) |
                                      (difference >= half ? 0x80u : 0) |
                                      (sa - sb < -int64_t{half} || sa - sb >= int64_t{half} ? 0x800u : 0);
            const uint32_t conjunction = a & b;
            set_bits = 0;
            for (uint32_t v = conjunction & 0xFFu; v; v >>= 1) set_bits += v & 1u;
            const uint32_t want_test =
                (set_bits % 2 == 0 ? 0x4u : 0) | (conjunction == 0 ? 0x40u : 0) | (conjunction >= half ? 0x80u : 0);

            LiftedFrame f = lifted_enter(0xE0000000);
            const uint32_t r = bits == 8 ? f.sub8(a | noise_a, b | noise_b) : f.sub16(a | noise_a, b | noise_b);
            EXPECT_EQ(r, difference);
            const uint32_t sub_word = f.eflags() & 0x8D5u;
            const bool below = f.cond(COND_B), less = f.cond(COND_L), equal = f.cond(COND_E);
            bits == 8 ? f.cmp8(a | noise_a, b | noise_b) : f.cmp16(a | noise_a, b | noise_b);
            const uint32_t cmp_word = f.eflags() & 0x8D5u;
            bits == 8 ? f.test8(a | noise_a, b | noise_b) : f.test16(a | noise_a, b | noise_b);
            const uint32_t test_word = f.eflags() & 0x8D5u;
            if ((sub_word != want_sub || cmp_word != want_sub || test_word != want_test || below != (a < b) ||
                 less != (sa < sb) || equal != (a == b) || f.carry() != 0) &&
                ++failures <= 20)
                ADD_FAILURE() << bits << "-bit " << std::hex << a << ", " << b << ": sub " << sub_word << " cmp "
                              << cmp_word << " want " << want_sub << "; test " << test_word << " want " << want_test;
        }
    }
    EXPECT_EQ(failures, 0);
    // By hand: cmp al, 0x11 with al = 0x10 leaves 0xFF (eight set bits: PF),
    // borrows from bit 4 (AF) and bit 8 (CF) and is negative (SF).
    LiftedFrame f = lifted_enter(0xE0000000);
    f.cmp8(0xABCD10, 0x11);
    EXPECT_EQ(f.eflags() & 0x8D5u, 0x95u);  // CF, PF, AF, SF
}

}  // namespace
