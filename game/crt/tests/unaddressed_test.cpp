// atoi, strncpy, _splitpath and kbhit, which have no row of their own: each is
// reached through a small caller of the test's, as lifted code reaches it.
#include <cstring>

#include "game/crt/tests/crt_fixture.h"
#include "runtime/cpu/bridges.h"

namespace {

// Gives four routines guest addresses to be called at, then checks their results, memory effects
// and kept registers. Each address belongs to a small caller that enters a lifted frame, makes one
// direct call and returns, leaving the test's argument registers as they came. The splitpath
// caller also has a stack argument to pass on. The kbhit tests run once over a faked console
// import and once without installing one.
constexpr uint32_t CALL_ATOI = 0xE0001100, CALL_STRNCPY = 0xE0001200, CALL_SPLITPATH = 0xE0001300,
                   CALL_KBHIT = 0xE0001400;

}  // namespace

void test_call_atoi() {
    LiftedFrame f = lifted_enter(CALL_ATOI);
    // The return address is the caller's start plus 5, the length of an x86 near call placed first
    // in the function.
    if (call_direct(f, 0xE0001105, crt_atoi)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(CALL_ATOI, test_call_atoi);

void test_call_strncpy() {
    LiftedFrame f = lifted_enter(CALL_STRNCPY);
    if (call_direct(f, 0xE0001205, crt_strncpy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(CALL_STRNCPY, test_call_strncpy);

// Passes its one stack word on as _splitpath's fifth argument.
void test_call_splitpath() {
    LiftedFrame f = lifted_enter(CALL_SPLITPATH);
    // At entry esp points at the return address, so the test's stack word is at esp + 4.
    guest_push32(read_u32(guest().esp + 4));
    // Nothing adjusts esp after this call, so the return relies on crt_splitpath removing the
    // pushed word. The return address is 9 past the start: a 4-byte push, then the 5-byte call.
    if (call_direct(f, 0xE0001309, crt_splitpath)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(CALL_SPLITPATH, test_call_splitpath);

void test_call_kbhit() {
    LiftedFrame f = lifted_enter(CALL_KBHIT);
    if (call_direct(f, 0xE0001405, crt_kbhit)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(CALL_KBHIT, test_call_kbhit);

namespace {

class Unaddressed : public CrtTest {
  protected:
    static constexpr uint32_t S = TEST_SCRATCH + 0x100, D = TEST_SCRATCH + 0x200;
};

TEST_F(Unaddressed, AtoiReadsTheLeadingNumber) {
    // Leading blanks and a sign are accepted, and reading stops at the first non-digit. 4294967297
    // is 2^32 + 1 and wraps to 1 instead of clamping.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"07", 7}, {"63", 63}, {"  -12x", -12}, {"+5", 5}, {"ab", 0}, {"", 0},
                 {"2147483647", 2147483647}, {"4294967297", 1}};
    for (const auto& k : cases) {
        put_guest_string(S, k.text);
        const GuestCall r = call_keeping(CALL_ATOI, {.eax = S, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, 0);
        EXPECT_EQ(static_cast<int32_t>(r.eax), k.value) << k.text;
    }
}

TEST_F(Unaddressed, StrncpyPadsAndMayLeaveNoTerminator) {
    std::memset(guest_ptr(D), 'Q', 16);
    put_guest_string(S, "ab");
    GuestCall r = call_keeping(CALL_STRNCPY, {.eax = D, .edx = S, .ebx = 5, .ecx = 0xC}, 0);
    EXPECT_EQ(r.eax, D);
    // Two characters and three zeros fill the count of 5; the sixth byte must still be 'Q'.
    EXPECT_EQ(std::memcmp(guest_ptr(D), "ab\0\0\0Q", 6), 0);
    put_guest_string(S, "HEROAN07.ANI");
    std::memset(guest_ptr(D), 'Q', 16);
    // S + 6 is the "07" in the name. The count ends before any terminator is written, so the bytes
    // are compared directly, not read as a string.
    call_keeping(CALL_STRNCPY, {.eax = D, .edx = S + 6, .ebx = 2, .ecx = 0xC}, 0);
    EXPECT_EQ(std::memcmp(guest_ptr(D), "07Q", 3), 0);
}

TEST_F(Unaddressed, SplitpathParts) {
    constexpr uint32_t DRIVE = D, DIR = D + 0x10, NAME = D + 0x200, EXT = D + 0x300;
    // Only the last dot starts the extension, and a dot before a slash belongs to the directory.
    // The directory keeps its closing separator, whether backslash or slash.
    const struct {
        const char *path, *drive, *dir, *name, *ext;
    } cases[] = {
        {"C:\\GAME\\DATA\\HERO.MDL", "C:", "\\GAME\\DATA\\", "HERO", ".MDL"},
        {"HERO.AN.I", "", "", "HERO.AN", ".I"},
        {"DIR.X/NAME", "", "DIR.X/", "NAME", ""},
        {"", "", "", "", ""},
    };
    // The buffers are not cleared between cases, so a missing part must be written as an empty
    // string: the second case has to replace the "C:" left by the first.
    for (const auto& k : cases) {
        put_guest_string(S, k.path);
        GuestCall c{.eax = S, .edx = DRIVE, .ebx = DIR, .ecx = NAME, .esi = 1, .edi = 2, .ebp = 3, .stack = {EXT}};
        const GuestCall r = call_lifted(CALL_SPLITPATH, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(guest_string(DRIVE), k.drive) << k.path;
        EXPECT_EQ(guest_string(DIR), k.dir) << k.path;
        EXPECT_EQ(guest_string(NAME), k.name) << k.path;
        EXPECT_EQ(guest_string(EXT), k.ext) << k.path;
    }
    // Parts not wanted are passed as null.
    put_guest_string(S, "A\\B.C");
    // The old text shows that the name is still written when the other three parts are null.
    put_guest_string(NAME, "old");
    call_lifted(CALL_SPLITPATH, {.eax = S, .edx = 0, .ebx = 0, .ecx = NAME, .stack = {0}});
    EXPECT_EQ(guest_string(NAME), "B");
}

// Console records as a fake PeekConsoleInputA holds them: a key-up, a
// key-down without a character, then (in the third case) a key-down 'k'.
uint32_t peek_records = 0;
// Fills all three 20-byte records whatever the case, and varies only the reported count. With a
// count of 2 the 'k' is already in the buffer, so a reader that ignores the count would wrongly
// find it.
void fake_peek() {
    const uint32_t records = bridge_arg(1), count = bridge_arg(3);
    EXPECT_EQ(bridge_arg(2), 16u);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t r = records + 20 * i;
        write_u16(r, 1);                      // KEY_EVENT
        write_u32(r + 4, i == 0 ? 0 : 1);     // key down
        write_u8(r + 14, i == 2 ? 'k' : 0);  // character
    }
    write_u32(count, peek_records);
    bridge_return(1, 4);
}

TEST_F(Unaddressed, KbhitPeeksForAKeyDownWithACharacter) {
    fake_import("PeekConsoleInputA", fake_peek);
    for (const auto& [records, answer] : {std::pair{0u, 0u}, {2u, 0u}, {3u, 1u}}) {
        peek_records = records;
        // eax goes in as 9, so a zero answer has to be set by the routine. For a waiting key the
        // test accepts any nonzero value.
        const GuestCall r = call_keeping(CALL_KBHIT, {.eax = 9, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, 0);
        EXPECT_EQ(r.eax != 0, answer != 0) << records;
    }
}

TEST_F(Unaddressed, KbhitFindsNoKeyInTheConsoleBridges) {
    const GuestCall r = call_keeping(CALL_KBHIT, {.eax = 9, .edx = 0xD, .ebx = 0xB, .ecx = 0xC}, 0);
    EXPECT_EQ(r.eax, 0u);
}

}  // namespace
