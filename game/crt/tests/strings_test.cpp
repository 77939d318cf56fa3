// The string and memory routines through the register call, with the
// registers each one keeps.
#include <cstring>

#include "game/crt/tests/crt_fixture.h"

namespace {

// Plants bytes in guest memory, calls a routine by address with its arguments in eax, edx and ebx,
// then checks the result register and the bytes left behind. The last argument of call_keeping
// names the registers the routine may change. The tests share three scratch buffers, with inputs
// in A and B and output mostly in D. Some steps build on what an earlier one left in D, so their
// order matters.
class Strings : public CrtTest {
  protected:
    static constexpr uint32_t A = TEST_SCRATCH + 0x100, B = TEST_SCRATCH + 0x200, D = TEST_SCRATCH + 0x400;
    // A and B lie 0x100 bytes apart, so the first string must stay under that with its terminator.
    // ebx carries n even for routines that take no count, and it must come back unchanged.
    int32_t compare(uint32_t va, const std::string& a, const std::string& b, uint32_t n = 0) {
        put_guest_string(A, a);
        put_guest_string(B, b);
        return static_cast<int32_t>(call_keeping(va, {.eax = A, .edx = B, .ebx = n, .ecx = 0xC}, CHANGES_EAX | CHANGES_EDX).eax);
    }
};

// Reduces a result to -1, 0 or 1, so the table fixes only the direction of a difference.
int sign(int32_t v) { return (v > 0) - (v < 0); }

TEST_F(Strings, CopyAndAppend) {
    std::memset(guest_ptr(D), 'Q', 16);
    put_guest_string(B, "abc");
    GuestCall r = call_keeping(CRT_STRCPY, {.eax = D, .edx = B, .ebx = 0xB, .ecx = 0xC}, CHANGES_EDX);
    EXPECT_EQ(r.eax, D);
    EXPECT_EQ(guest_string(D), "abc");
    EXPECT_EQ(read_u8(D + 4), 'Q');  // bytes after the terminator keep their values
    put_guest_string(B, "de");
    // Appends to the "abc" that the strcpy above left in D.
    r = call_keeping(CRT_STRCAT, {.eax = D, .edx = B, .ebx = 0xB, .ecx = 0xC}, 0);
    EXPECT_EQ(r.eax, D);
    EXPECT_EQ(guest_string(D), "abcde");
    EXPECT_EQ(call_keeping(CRT_STRLEN, {.eax = D, .edx = 0xD}, CHANGES_EAX).eax, 5u);
    put_guest_string(D, "");
    EXPECT_EQ(call_keeping(CRT_STRLEN, {.eax = D, .edx = 0xD}, CHANGES_EAX).eax, 0u);
}

TEST_F(Strings, Comparisons) {
    // "a[" against "A{" differs in direction: by case 'a' (0x61) is above 'A' (0x41), but with
    // case ignored '[' (0x5B) is below '{' (0x7B). "\xff" sorts above "a" only if bytes compare as
    // unsigned.
    const struct {
        const char *a, *b;
        int cmp, icmp;
    } cases[] = {
        {"abc", "abc", 0, 0}, {"abc", "abd", -1, -1}, {"b", "a", 1, 1},     {"ab", "abc", -1, -1},
        {"ABC", "abc", -1, 0}, {"a[", "A{", 1, -1},   {"", "", 0, 0},       {"\xff", "a", 1, 1},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(sign(compare(CRT_STRCMP, k.a, k.b)), k.cmp) << k.a << " " << k.b;
        EXPECT_EQ(sign(compare(CRT_STRICMP, k.a, k.b)), k.icmp) << k.a << " " << k.b;
    }
    EXPECT_EQ(compare(CRT_STRNCMP, "abcX", "abcY", 3), 0);
    EXPECT_LT(compare(CRT_STRNCMP, "abcX", "abcY", 4), 0);
    EXPECT_EQ(compare(CRT_STRNCMP, "ab", "ab", 10), 0);  // a common terminator ends it
    EXPECT_EQ(compare(CRT_STRNCMP, "x", "y", 0), 0);
    // The explicit length 3 keeps the bytes after the embedded zero in the std::string; a
    // comparison that stopped at the zero would answer 0.
    EXPECT_EQ(compare(CRT_MEMCMP, std::string("a\0b", 3), std::string("a\0c", 3), 3), -1);
    EXPECT_EQ(compare(CRT_MEMCMP, "same", "same", 4), 0);
}

TEST_F(Strings, UpperSearchAndItoa) {
    // The braces sit just past 'z' in ASCII, so they catch a letter range that reaches too far.
    put_guest_string(D, "mix3d {Case} z");
    const GuestCall r = call_keeping(CRT_STRUPR, {.eax = D, .edx = 0xD, .ebx = 0xB}, 0);
    EXPECT_EQ(r.eax, D);
    EXPECT_EQ(guest_string(D), "MIX3D {CASE} Z");
    put_guest_string(A, "one two two");
    put_guest_string(B, "two");
    EXPECT_EQ(call_keeping(CRT_STRSTR, {.eax = A, .edx = B}, CHANGES_EAX).eax, A + 4);
    put_guest_string(B, "three");
    EXPECT_EQ(call_keeping(CRT_STRSTR, {.eax = A, .edx = B}, CHANGES_EAX).eax, 0u);
    put_guest_string(B, "");
    EXPECT_EQ(call_keeping(CRT_STRSTR, {.eax = A, .edx = B}, CHANGES_EAX).eax, A);

    // Only radix 10 treats the value as signed: -1 in radix 8 prints all 32 bits. 0x80000000 has
    // no positive counterpart in 32 bits, and radix 0 or 1 gives an empty string.
    const struct {
        uint32_t value, radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"},          {123, 10, "123"},           {static_cast<uint32_t>(-45), 10, "-45"},
        {0x80000000, 10, "-2147483648"}, {0xFFFFFFFF, 16, "ffffffff"}, {255, 16, "ff"},
        {5, 2, "101"},         {static_cast<uint32_t>(-1), 8, "37777777777"}, {35, 36, "z"},
        {7, 0, ""},            {7, 1, ""},
    };
    for (const auto& k : cases) {
        // With D full of 'Q', even the empty results need a terminator written by the routine.
        std::memset(guest_ptr(D), 'Q', 40);
        const GuestCall i = call_keeping(CRT_ITOA, {.eax = k.value, .edx = D, .ebx = k.radix}, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX);
        EXPECT_EQ(i.eax, D);
        EXPECT_EQ(guest_string(D), k.text) << k.value << " radix " << k.radix;
    }
}

TEST_F(Strings, MemoryRoutines) {
    // Lengths 0 to 11 at each offset within a word cover copies too short to reach alignment as
    // well as whole words with 0 to 3 bytes left over.
    for (uint32_t n = 0; n < 12; ++n)
        for (uint32_t misalign = 0; misalign < 4; ++misalign) {
            for (uint32_t i = 0; i < 16; ++i) write_u8(A + i, static_cast<uint8_t>(0x40 + i));
            std::memset(guest_ptr(D), 0, 24);
            const GuestCall r = call_keeping(CRT_MEMCPY, {.eax = D + misalign, .edx = A, .ebx = n, .ecx = 0xC}, 0);
            EXPECT_EQ(r.eax, D + misalign);
            for (uint32_t i = 0; i < 24; ++i) {
                // With misalign 2 and n 3, bytes 2 to 4 must hold 0x40 to 0x42 and the rest of the
                // 24 stay zero, which catches writes on either side.
                const uint8_t want = i >= misalign && i < misalign + n ? static_cast<uint8_t>(0x40 + i - misalign) : 0;
                ASSERT_EQ(read_u8(D + i), want) << "memcpy n=" << n << " at " << misalign;
            }
            std::memset(guest_ptr(D), 0, 24);
            // Only the low byte of 0x1AB is the fill; edx comes back with that byte in all four
            // positions.
            const GuestCall s = call_keeping(CRT_MEMSET, {.eax = D + misalign, .edx = 0x1AB, .ebx = n, .ecx = 0xC}, CHANGES_EDX);
            EXPECT_EQ(s.eax, D + misalign);
            EXPECT_EQ(s.edx, 0xABABABABu);
            // Bytes needed to reach a word boundary, capped at n; this relies on D itself being a
            // multiple of 4.
            const uint32_t head = std::min((4 - (misalign & 3)) & 3, n);
            EXPECT_EQ(guest().flags_kind, uint32_t{FLAGS_WORD});
            // The flags depend on the tail after head and whole words: misalign 1 and n 6 give
            // head 3 and tail 3, so 0x02; misalign 3 and n 11 give head 1 and tail 2, so 0x46.
            EXPECT_EQ(guest().flags_a, (n - head) % 4 == 3 ? 0x02u : 0x46u);
            for (uint32_t i = 0; i < 24; ++i)
                ASSERT_EQ(read_u8(D + i), i >= misalign && i < misalign + n ? 0xABu : 0u) << "memset n=" << n;
        }
    put_guest_string(D, "0123456789");
    // The destination overlaps the source from above, so a plain ascending byte copy would read
    // bytes it had already overwritten. The next move overlaps the other way.
    call_keeping(CRT_MEMMOVE, {.eax = D + 2, .edx = D, .ebx = 6}, CHANGES_EDX);
    EXPECT_EQ(guest_string(D), "0101234589");
    call_keeping(CRT_MEMMOVE, {.eax = D, .edx = D + 3, .ebx = 5}, CHANGES_EDX);
    EXPECT_EQ(guest_string(D), "1234534589");
}

}  // namespace
