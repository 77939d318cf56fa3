// The small x86 routines that lifted code hands recurring steps to: guest
// pops, conditions from the lazy flags, EFLAGS words, the x87 stack and its
// rounding, and 80-bit extended values.
//
// The lifted functions come in units of consecutive table rows (one source
// file of lifted code is one unit). The routines are shared; the only state
// they keep is the limit of four "[fpu]" warnings, and that limit belongs to
// each unit: every unit passes its own `UnitState`.
// Thread-safety: all routines work on their arguments only; the warning
// counter is a relaxed atomic, so the limit is approximate under contention.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"

enum FlagsKind : uint32_t {
    FLAGS_NONE = 0,
    FLAGS_SUB = 1,
    FLAGS_ADD = 2,
    FLAGS_LOGIC = 3,
    FLAGS_BIT = 4,
    FLAGS_ORDER = 5,
    FLAGS_INC = 6,
    FLAGS_DEC = 7,
    FLAGS_WORD = 8,
};

enum ConditionCode : uint32_t {
    COND_E = 0,
    COND_NE = 1,
    COND_S = 2,
    COND_NS = 3,
    COND_G = 4,
    COND_GE = 5,
    COND_L = 6,
    COND_LE = 7,
    COND_A = 8,
    COND_AE = 9,
    COND_B = 10,
    COND_BE = 11,
    COND_O = 12,
    COND_NO = 13,
};

// Per-unit state of the routines.
struct UnitState {
    std::atomic<uint32_t> fpu_warnings{0};
};

// --- stack and memory ---------------------------------------------------

inline uint32_t guest_pop32(uint32_t* esp) {
    uint32_t v = read_u32(*esp);
    *esp += 4;
    return v;
}

inline uint16_t guest_pop16(uint32_t* esp) {
    uint16_t v = read_u16(*esp);
    *esp += 2;
    return v;
}

// Undefined for 0 on the CPU; callers test ZF themselves. We answer 0.
inline uint32_t bit_scan_reverse(uint32_t v) { return v ? 31u - static_cast<uint32_t>(__builtin_clz(v)) : 0u; }

inline void fill_dwords(uint8_t* p, uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) std::memcpy(p + 4 * static_cast<size_t>(i), &value, 4);
}

inline void fill_words(uint8_t* p, uint16_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) std::memcpy(p + 2 * static_cast<size_t>(i), &value, 2);
}

// --- flag words ---------------------------------------------------------

inline uint32_t parity_flag(uint8_t v) {
    uint32_t b = v;
    b ^= b >> 4;
    b ^= b >> 2;
    b ^= b >> 1;
    return ~b & 1u;
}

inline uint32_t make_eflags(uint32_t r, uint32_t cf, uint32_t af, uint32_t of) {
    return 0x202u | (cf & 1u) | (af & 1u) << 4 | (of & 1u) << 11 | (r == 0 ? 0x40u : 0u) | (r >> 31) << 7 |
           parity_flag(static_cast<uint8_t>(r)) << 2;
}

// The flags of an 8- or 16-bit cmp or sub (bits = 8 or 16): CF, OF, SF and
// AF of that width, PF of the low byte. A shifted 32-bit compare gets CF, ZF,
// SF and OF right but not PF and AF, which a routine that hands its flags on
// returns.
inline uint32_t narrow_sub_eflags(uint32_t a, uint32_t b, uint32_t bits) {
    const uint32_t mask = (1u << bits) - 1u, top = bits - 1u;
    a &= mask;
    b &= mask;
    const uint32_t r = (a - b) & mask;
    const uint32_t cf = a < b ? 1u : 0u;
    const uint32_t af = ((a ^ b ^ r) >> 4) & 1u;
    const uint32_t of = (((a ^ b) & (a ^ r)) >> top) & 1u;
    return 0x202u | cf | af << 4 | of << 11 | (r == 0 ? 0x40u : 0u) | ((r >> top) & 1u) << 7 |
           parity_flag(static_cast<uint8_t>(r)) << 2;
}

// The flags of an 8- or 16-bit test or and of result r: CF = OF = AF = 0.
inline uint32_t narrow_logic_eflags(uint32_t r, uint32_t bits) {
    r &= (1u << bits) - 1u;
    return 0x202u | (r == 0 ? 0x40u : 0u) | ((r >> (bits - 1u)) & 1u) << 7 | parity_flag(static_cast<uint8_t>(r)) << 2;
}

inline uint32_t lazy_eflags(uint32_t kind, uint32_t a, uint32_t b, uint32_t carry, int32_t direction) {
    const uint32_t df = direction < 0 ? 0x400u : 0u;
    uint32_t r, cf, af, of;
    switch (kind) {
    case FLAGS_WORD:
        return (a & 0x2408D5u) | 0x202u | df;
    case FLAGS_NONE:
    case FLAGS_ORDER:
        return (carry & 1u) | 0x202u | df;
    case FLAGS_ADD:
    case FLAGS_INC:
        r = a + b;
        af = ((a ^ b ^ r) >> 4) & 1u;
        of = (~(a ^ b) & (a ^ r)) >> 31;
        cf = kind == FLAGS_ADD ? (r < a ? 1u : 0u) : carry;
        break;
    case FLAGS_LOGIC:
        r = a & b;
        af = of = 0;
        cf = carry;
        break;
    case FLAGS_BIT:
        r = 0;
        af = of = 0;
        cf = (a >> (b & 31u)) & 1u;
        break;
    default:  // FLAGS_SUB, FLAGS_DEC and anything else
        r = a - b;
        af = ((a ^ b ^ r) >> 4) & 1u;
        of = ((a ^ b) & (a ^ r)) >> 31;
        cf = kind == FLAGS_SUB ? (a < b ? 1u : 0u) : carry;
        break;
    }
    return make_eflags(r, cf, af, of) | df;
}

// After rcl and rcr the carry is the rotated bit, not the operation's.
inline uint32_t flags_with_carry(uint32_t kind, uint32_t a, uint32_t b, uint32_t carry, int32_t direction) {
    return (lazy_eflags(kind, a, b, carry, direction) & ~1u) | (carry & 1u);
}

inline uint32_t adc_flags(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t r = a + b + c;
    const uint32_t cf = c ? (r <= a) : (r < a);
    const uint32_t af = ((a ^ b ^ r) >> 4) & 1u;
    const uint32_t of = (~(a ^ b) & (a ^ r)) >> 31;
    return make_eflags(r, cf, af, of);
}

inline uint32_t sbb_flags(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t r = a - b - c;
    const uint32_t cf = c ? (b >= a) : (a < b);
    const uint32_t af = ((a ^ b ^ r) >> 4) & 1u;
    const uint32_t of = ((a ^ b) & (a ^ r)) >> 31;
    return make_eflags(r, cf, af, of);
}

// --- conditions ---------------------------------------------------------

inline uint32_t lazy_carry(uint32_t kind, uint32_t a, uint32_t b, uint32_t carry) {
    if (kind == FLAGS_SUB) return a < b;
    if (kind == FLAGS_ADD) return a + b < a;
    return carry & 1u;
}

inline uint32_t lazy_condition(uint32_t kind, uint32_t a, uint32_t b, uint32_t cc) {
    bool zf, sf, cf, of;
    uint32_t r;
    switch (kind) {
    case FLAGS_WORD:
        cf = a & 0x1u;
        zf = a & 0x40u;
        sf = a & 0x80u;
        of = a & 0x800u;
        break;
    case FLAGS_ORDER: {
        const int32_t v = static_cast<int32_t>(a);
        if (v == 2) return cc == COND_E || cc == COND_B || cc == COND_BE;
        switch (cc) {
        case COND_E: return v == 0;
        case COND_NE: return v != 0;
        case COND_G:
        case COND_A: return v > 0;
        case COND_GE:
        case COND_AE: return v >= 0;
        case COND_L:
        case COND_B: return v < 0;
        case COND_LE:
        case COND_BE: return v <= 0;
        default: return 0;
        }
    }
    case FLAGS_ADD:
    case FLAGS_INC:
        r = a + b;
        cf = r < a;
        of = (~(a ^ b) & (a ^ r)) >> 31;
        zf = r == 0;
        sf = r >> 31;
        break;
    case FLAGS_LOGIC:
        r = a & b;
        cf = of = false;
        zf = r == 0;
        sf = r >> 31;
        break;
    case FLAGS_BIT:
        cf = (a >> (b & 31u)) & 1u;
        of = false;
        zf = true;
        sf = false;
        break;
    default:  // FLAGS_NONE, FLAGS_SUB, FLAGS_DEC
        r = a - b;
        cf = a < b;
        of = ((a ^ b) & (a ^ r)) >> 31;
        zf = r == 0;
        sf = r >> 31;
        break;
    }
    switch (cc) {
    case COND_E: return zf;
    case COND_NE: return !zf;
    case COND_S: return sf;
    case COND_NS: return !sf;
    case COND_G: return !zf && sf == of;
    case COND_GE: return sf == of;
    case COND_L: return sf != of;
    case COND_LE: return zf || sf != of;
    case COND_A: return !cf && !zf;
    case COND_AE: return !cf;
    case COND_B: return cf;
    case COND_BE: return cf || zf;
    case COND_O: return of;
    case COND_NO: return !of;
    default: return 0;
    }
}

// inc and dec leave CF alone; units that test it after them pass the
// carry that was there before.
inline uint32_t lazy_condition_carry(uint32_t kind, uint32_t a, uint32_t b, uint32_t cc, uint32_t carry) {
    if ((kind == FLAGS_INC || kind == FLAGS_DEC) && (cc == COND_A || cc == COND_AE || cc == COND_B || cc == COND_BE)) {
        const bool cf = carry & 1u;
        const bool zf = lazy_condition(kind, a, b, COND_E);
        switch (cc) {
        case COND_A: return !cf && !zf;
        case COND_AE: return !cf;
        case COND_B: return cf;
        default: return cf || zf;
        }
    }
    return lazy_condition(kind, a, b, cc);
}

// --- integer division -------------------------------------------------------
// div and idiv never reach the host's divide instruction with a divisor of 0
// or a quotient that does not fit: the guest would fault there, and each
// routine's own description says what it does instead. On overflow the
// quotient keeps the low bits of the true one.

enum DivideOutcome : uint32_t {
    DIVIDE_OK = 0,
    DIVIDE_BY_ZERO = 1,
    DIVIDE_OVERFLOW = 2,
};

struct Division {
    uint32_t quotient, remainder;  // both 0 when the divisor is 0
    DivideOutcome outcome;
};

// div r/m32: edx:eax / divisor, unsigned. A dividend of 32 bits (edx 0,
// nearly every caller) takes the host's 32-bit divide, which is the cheaper.
inline Division divide_u64_by_u32(uint32_t edx, uint32_t eax, uint32_t divisor) {
    if (divisor == 0) return {0, 0, DIVIDE_BY_ZERO};
    if (edx == 0) return {eax / divisor, eax % divisor, DIVIDE_OK};
    const uint64_t n = uint64_t{edx} << 32 | eax;
    const uint64_t q = n / divisor;
    return {static_cast<uint32_t>(q), static_cast<uint32_t>(n % divisor), q >> 32 ? DIVIDE_OVERFLOW : DIVIDE_OK};
}

// idiv r/m32: edx:eax / divisor, signed (quotient toward zero, remainder
// with the dividend's sign). int64 holds every quotient but one: a divisor
// of -1 is a negation, taken apart so that INT64_MIN / -1 (2^63) wraps
// instead of trapping on the host.
inline Division divide_i64_by_i32(uint32_t edx, uint32_t eax, uint32_t divisor) {
    if (divisor == 0) return {0, 0, DIVIDE_BY_ZERO};
    const int64_t n = static_cast<int64_t>(uint64_t{edx} << 32 | eax);
    const int64_t d = static_cast<int32_t>(divisor);
    if (d == -1) {
        const uint64_t q = 0 - static_cast<uint64_t>(n);
        const bool fits = n >= -int64_t{INT32_MAX} && n <= -int64_t{INT32_MIN};
        return {static_cast<uint32_t>(q), 0, fits ? DIVIDE_OK : DIVIDE_OVERFLOW};
    }
    const int64_t q = n / d;
    const int64_t r = n % d;
    const bool fits = q >= INT32_MIN && q <= INT32_MAX;
    return {static_cast<uint32_t>(static_cast<uint64_t>(q)), static_cast<uint32_t>(static_cast<uint64_t>(r)),
            fits ? DIVIDE_OK : DIVIDE_OVERFLOW};
}

// div r/m8: ax / divisor; quotient for al, remainder for ah.
inline Division divide_u16_by_u8(uint16_t ax, uint8_t divisor) {
    if (divisor == 0) return {0, 0, DIVIDE_BY_ZERO};
    const uint32_t q = ax / divisor;
    return {q & 0xFFu, static_cast<uint32_t>(ax % divisor), q > 0xFF ? DIVIDE_OVERFLOW : DIVIDE_OK};
}

// idiv r/m8: ax / divisor, signed.
inline Division divide_i16_by_i8(uint16_t ax, uint8_t divisor) {
    if (divisor == 0) return {0, 0, DIVIDE_BY_ZERO};
    const int32_t n = static_cast<int16_t>(ax), d = static_cast<int8_t>(divisor);
    const int32_t q = n / d, r = n % d;
    return {static_cast<uint32_t>(q) & 0xFFu, static_cast<uint32_t>(r) & 0xFFu,
            q >= -128 && q <= 127 ? DIVIDE_OK : DIVIDE_OVERFLOW};
}

// --- x87 stack ----------------------------------------------------------

// Neither checks the depth: a full stack drops its bottom (the push takes
// the slot of ST(7)), an empty one pops 0.0 (a pop clears the slot it frees,
// which becomes ST(7)).
inline void fpu_push(FpuStack& stack, int32_t* depth, double v) {
    stack.top = (stack.top - 1u) & 7u;
    stack.slot[stack.top] = v;
    *depth += 1;
}

inline double fpu_pop(FpuStack& stack, int32_t* depth) {
    const double v = stack.slot[stack.top];
    stack.slot[stack.top] = 0.0;
    stack.top = (stack.top + 1u) & 7u;
    *depth -= 1;
    return v;
}

// --- rounding and integer stores -----------------------------------------

inline double fpu_round(double x, uint16_t cw) {
    switch ((cw >> 10) & 3) {
    case 0: {
        // To nearest, ties to even, by the host's own rounding: below 2^52
        // adding and taking away 2^52 leaves the nearest whole number; from
        // 2^52 on every double is whole, and NaNs and infinities pass. The
        // sign is put back, so -0.4 rounds to -0.0 as on the x87.
        const double a = std::fabs(x);
        if (!(a < 0x1p52)) return x;
        return std::copysign((a + 0x1p52) - 0x1p52, x);
    }
    case 1: return std::floor(x);
    case 2: return std::ceil(x);
    default: return std::trunc(x);
    }
}

inline void fpu_warn_indefinite(UnitState& unit, uint32_t site, double x, int width) {
    if (unit.fpu_warnings.load(std::memory_order_relaxed) >= 4) return;
    unit.fpu_warnings.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "[fpu] fistp m%d of %g at 0x%08X: integer indefinite\n", width, x, site);
}

inline int32_t fpu_to_int32(UnitState& unit, double x, uint16_t cw, uint32_t site) {
    const double r = fpu_round(x, cw);
    if (r >= -2147483648.0 && r <= 2147483647.0) return static_cast<int32_t>(r);
    fpu_warn_indefinite(unit, site, x, 32);
    return INT32_MIN;
}

// fistp m32 of a value already whole (a chop's result, a NaN or an
// infinity): every rounding mode leaves it as it is.
inline int32_t fpu_whole_to_int32(UnitState& unit, double r, uint32_t site) {
    if (r >= -2147483648.0 && r <= 2147483647.0) return static_cast<int32_t>(r);
    fpu_warn_indefinite(unit, site, r, 32);
    return INT32_MIN;
}

inline int64_t fpu_to_int64(UnitState& unit, double x, uint16_t cw, uint32_t site) {
    const double r = fpu_round(x, cw);
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return static_cast<int64_t>(r);
    fpu_warn_indefinite(unit, site, x, 64);
    return INT64_MIN;
}

// --- 80-bit extended values ----------------------------------------------
// Guest layout: u64 mantissa with explicit integer bit, then u16 sign and
// 15-bit biased exponent, little-endian.

inline double load_extended(const uint8_t* p) {
    uint64_t mantissa;
    uint16_t se;
    std::memcpy(&mantissa, p, 8);
    std::memcpy(&se, p + 8, 2);
    const bool negative = se & 0x8000u;
    const int e = se & 0x7FFF;
    double v;
    if (e == 0x7FFF) {
        v = (mantissa & 0x7FFFFFFFFFFFFFFFull) ? std::numeric_limits<double>::quiet_NaN()
                                                : std::numeric_limits<double>::infinity();
    } else {
        v = std::ldexp(static_cast<double>(mantissa), (e > 1 ? e : 1) - 16446);
    }
    return negative ? -v : v;
}

inline void store_extended(uint8_t* p, double x) {
    uint16_t se = std::signbit(x) ? 0x8000u : 0u;
    uint64_t mantissa;
    if (std::isnan(x)) {
        se |= 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(x)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (x == 0.0) {
        mantissa = 0;
    } else {
        int k;
        const double m = std::frexp(std::fabs(x), &k);
        mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
        se |= static_cast<uint16_t>(k - 1 + 0x3FFF);
    }
    std::memcpy(p, &mantissa, 8);
    std::memcpy(p + 8, &se, 2);
}
