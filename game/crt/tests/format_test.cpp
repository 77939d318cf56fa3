// The formatter against the host's snprintf over a table of directives, and
// the output routines: sprintf, vsprintf, printf to stdout, fprintf.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "game/crt/tests/crt_fixture.h"
#include "runtime/memory/arena.h"

namespace {

// The scratch areas must not overlap: the format has 0x700 bytes before STR, enough for the
// 1000-character text below, and the output starts at 0x1000.
class Format : public CrtTest {
  protected:
    static constexpr uint32_t FMT = TEST_SCRATCH + 0x100;
    static constexpr uint32_t OUT = TEST_SCRATCH + 0x1000;
    static constexpr uint32_t STR = TEST_SCRATCH + 0x800;

    // sprintf(OUT, fmt, words...) through the guest convention.
    std::string guest_sprintf(const std::string& fmt, const std::vector<uint32_t>& words, uint32_t* count = nullptr) {
        // The stack holds the output address, the format and then the arguments as 32-bit words,
        // so a 64-bit value must be passed as two. count receives the routine's own result, which
        // a test can compare with the text's length.
        put_guest_string(FMT, fmt);
        std::vector<uint32_t> stack{OUT, FMT};
        stack.insert(stack.end(), words.begin(), words.end());
        const uint32_t n = call_cdecl(CRT_SPRINTF, stack);
        if (count) *count = n;
        return guest_string(OUT);
    }
};

// Splits a double into two stack words, low half first, the order in which a little-endian guest
// reads them back.
std::vector<uint32_t> words_of(double d) {
    uint32_t w[2];
    std::memcpy(w, &d, 8);
    return {w[0], w[1]};
}

// A template so that the value reaches snprintf in its own type, which must match the directive.
// The longest text here, 1e300 with %f, has 301 digits, a point and six decimals, well inside the
// 512 bytes.
template <typename T>
std::string host(const char* fmt, T v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

TEST_F(Format, IntegersMatchTheHost) {
    const char* formats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%i", "%u", "%x",
                             "%#x", "%08X", "%#o", "%o", "%-+7d|", "%hd", "%hu", "%hhd", "%ld", "%lu", "[%3x]"};
    const int32_t values[] = {0, 1, -1, 42, -42, 123456789, INT32_MIN, INT32_MAX, 0x12345, -70000};
    for (const char* fmt : formats)
        for (int32_t v : values) {
            std::string expected;
            // The guest always gets the plain 32-bit word, while the host needs an argument of the
            // directive's type. The exact comparisons must come before the test for u, x, X and o,
            // because "%hu" and "%lu" contain a u as well. %lu goes through uint32_t so that -1
            // gives 4294967295 even where the host's long has 64 bits.
            if (!std::strcmp(fmt, "%hd")) expected = host(fmt, static_cast<short>(v));
            else if (!std::strcmp(fmt, "%hu")) expected = host(fmt, static_cast<unsigned short>(v));
            else if (!std::strcmp(fmt, "%hhd")) expected = host(fmt, static_cast<signed char>(v));
            else if (!std::strcmp(fmt, "%ld")) expected = host(fmt, static_cast<long>(v));  // the guest's long is 32 bits
            else if (!std::strcmp(fmt, "%lu")) expected = host(fmt, static_cast<unsigned long>(static_cast<uint32_t>(v)));
            else if (std::strpbrk(fmt, "uxXo")) expected = host(fmt, static_cast<unsigned>(v));
            else expected = host(fmt, v);
            uint32_t n = 0;
            EXPECT_EQ(guest_sprintf(fmt, {static_cast<uint32_t>(v)}, &n), expected) << fmt << " " << v;
            // The returned count leaves out the terminator.
            EXPECT_EQ(n, expected.size());
        }
    // Too large for 32 bits, so the result is right only if both words are taken, low word first.
    const int64_t big = -1234567890123LL;
    EXPECT_EQ(guest_sprintf("%lld", {static_cast<uint32_t>(big), static_cast<uint32_t>(big >> 32)}),
              host("%lld", big));
}

TEST_F(Format, DoublesMatchTheHostIncludingInfinitiesAndNaN) {
    const char* formats[] = {"%f", "%.2f", "%10.3f", "%-10.1f|", "%+.3e", "%e", "%E", "%g", "%G",
                             "%.0f", "%#.0f", "%012.4f", "% g", "%.10g", "%5.1f"};
    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero must keep its sign, and the infinities and NaN must follow the host in
    // spelling and padding.
    const double values[] = {0.0, -0.0, 1.0, -2.5, 123.456, 1e300, -1e-300, 0.1, 1e15, inf, -inf,
                             std::numeric_limits<double>::quiet_NaN()};
    for (const char* fmt : formats)
        for (double v : values) EXPECT_EQ(guest_sprintf(fmt, words_of(v)), host(fmt, v)) << fmt << " " << v;
}

// A %s string from damaged data that runs to the end of committed memory
// ends there, and one that starts in memory never committed is empty.
TEST_F(Format, AStringEndsWhereCommittedMemoryEnds) {
    // Three pages that nothing has committed.
    uint32_t PAGE = 0x01000000;
    // Used to find a place where three pages in a row are free, trying every 0x100000 bytes. The
    // first gets committed, the second is the gap where a string must stop, and the third is a
    // start address without memory.
    auto used = [](uint32_t va) { return arena_range_committed(va, 1) != 0; };
    while (used(PAGE) || used(PAGE + 0x1000) || used(PAGE + 0x2000)) PAGE += 0x100000;
    commit(PAGE, 0x1000);
    ASSERT_TRUE(arena_range_committed(PAGE, 0x1000));
    ASSERT_FALSE(arena_range_committed(PAGE + 0x1000, 1));
    ASSERT_FALSE(arena_range_committed(PAGE + 0x2000, 1));
    // Five bytes before the page end, filled to the last byte with no terminator, so only the end
    // of the memory can stop the string.
    const uint32_t tail = PAGE + 0x1000 - 5;
    for (uint32_t i = 0; i < 5; ++i) write_u8(tail + i, 'q');
    EXPECT_EQ(guest_sprintf("[%s]", {tail}), "[qqqqq]");
    EXPECT_EQ(guest_sprintf("[%.3s]", {tail}), "[qqq]");
    EXPECT_EQ(guest_sprintf("[%s]", {PAGE + 0x2000}), "[]");
}

TEST_F(Format, StringsCharactersAndMixedDirectives) {
    put_guest_string(STR, "hello");
    const struct {
        const char* fmt;
        const char* expected;
    } cases[] = {
        {"%s", "hello"}, {"%10s|", "     hello|"}, {"%-10s|", "hello     |"}, {"%.3s", "hel"},
        {"%8.2s|", "      he|"}, {"100%%", "100%"}, {"%%%s%%", "%hello%"}, {"plain text", "plain text"},
    };
    // Each format gets the string's address even if it uses no argument, so spare words must do no
    // harm.
    for (const auto& k : cases) EXPECT_EQ(guest_sprintf(k.fmt, {STR}), k.expected) << k.fmt;
    EXPECT_EQ(guest_sprintf("%c%c%-3c|", {'a', 'b', 'c'}), "abc  |");
    // A null address prints a fixed text instead of being read.
    EXPECT_EQ(guest_sprintf("%s", {0}), "(null)");
    // Width and precision from the arguments; a double takes two words.
    std::vector<uint32_t> w{6, 2};
    for (uint32_t x : words_of(3.14159)) w.push_back(x);
    w.push_back(STR);
    w.push_back(static_cast<uint32_t>(-7));
    EXPECT_EQ(guest_sprintf("[%*.*f] %s=%d", w), "[  3.14] hello=-7");
    // A negative width from the arguments means left-justified: -4 pads the 5 to four columns on
    // the right.
    EXPECT_EQ(guest_sprintf("[%*d]", {static_cast<uint32_t>(-4), 5}), "[5   ]");
}

TEST_F(Format, VsprintfTakesTheArgumentsThroughTheWord) {
    put_guest_string(FMT, "%d-%s");
    put_guest_string(STR, "x");
    write_u32(TEST_SCRATCH + 0x600, 77);
    write_u32(TEST_SCRATCH + 0x604, STR);
    // ebx points to a word that in turn points to the arguments, so there is one more step than
    // with a plain argument pointer: 0x700 leads to 0x600, where 77 and the string's address lie.
    write_u32(TEST_SCRATCH + 0x700, TEST_SCRATCH + 0x600);  // the word holding the address
    const GuestCall r = call_keeping(CRT_VSPRINTF, {.eax = OUT, .edx = FMT, .ebx = TEST_SCRATCH + 0x700}, CHANGES_EAX);
    EXPECT_EQ(guest_string(OUT), "77-x");
    EXPECT_EQ(r.eax, 4u);
}

TEST_F(Format, PrintfWritesToStdoutInTextMode) {
    put_guest_string(FMT, "frame %d\n");
    // The result counts nine characters as formatted, although the CR added on output makes ten
    // bytes.
    EXPECT_EQ(call_cdecl(CRT_PRINTF, {FMT, 12}), 9u);
    EXPECT_EQ(fake.out, "frame 12\r\n");
    put_guest_string(FMT, "no arguments");
    EXPECT_EQ(call_cdecl(CRT_PRINTF, {FMT}), 12u);
    EXPECT_EQ(fake.out, "frame 12\r\nno arguments");
    // A long text goes out whole, in several writes.
    const std::string long_text(1000, 'z');
    put_guest_string(FMT, long_text);
    EXPECT_EQ(call_cdecl(CRT_PRINTF, {FMT}), 1000u);
    // The earlier output is 10 + 12 = 22 bytes, so the long text must arrive without loss or
    // repetition.
    EXPECT_EQ(fake.out.size(), 22u + 1000u);
    // A failing standard output makes printf answer -1.
    write_u32(SLOT_WriteFile, 0);
    EXPECT_EQ(call_cdecl(CRT_PRINTF, {FMT}), 0xFFFFFFFFu);
}

TEST_F(Format, FprintfToAnOpenedStream) {
    put_guest_string(STR, "log.txt");
    put_guest_string(STR + 16, "wb");
    const uint32_t s = call_keeping(CRT_FOPEN, {.eax = STR, .edx = STR + 16}, CHANGES_EAX).eax;
    ASSERT_NE(s, 0u);
    put_guest_string(FMT, "%s:%03d\n");
    put_guest_string(STR + 32, "id");
    EXPECT_EQ(call_cdecl(CRT_FPRINTF, {s, FMT, STR + 32, 7}), 7u);
    // The stream was opened with "wb", so the line end stays a single LF, and the text is in the
    // file before any close.
    EXPECT_EQ(std::string(fake.files["log.txt"].begin(), fake.files["log.txt"].end()), "id:007\n");
    // A readable address is not enough: the routine must recognise that no open stream lies there.
    EXPECT_EQ(call_cdecl(CRT_FPRINTF, {TEST_SCRATCH, FMT, STR + 32, 7}), 0xFFFFFFFFu);  // not a stream
}

}  // namespace
