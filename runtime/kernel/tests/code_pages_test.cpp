// Code pages 1252 and 437 through MultiByteToWideChar and WideCharToMultiByte.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/kernel/code_pages.h"
#include "runtime/kernel/tests/kernel_fixture.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

using CodePages = KernelTest;

// The four areas lie inside the fixture's committed scratch. Source and output are 0x400 bytes
// apart, so a short text never runs into its result, and FLAG keeps four bytes to itself because
// the bridge stores a 32-bit value there.
constexpr uint32_t SRC = SCRATCH;
constexpr uint32_t DST = SCRATCH + 0x400;
constexpr uint32_t FLAG = SCRATCH + 0x800;
constexpr uint32_t DEFAULT = SCRATCH + 0x804;

}  // namespace

TEST_F(CodePages, TablesRoundTrip) {
    for (uint32_t cp : {437u, 1252u}) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint8_t back = 0;
            // Going out and back must give the same byte for all 256 values, so no two bytes of a
            // page may share a UTF-16 unit. In 1252, for example, 0x80 becomes 0x20AC and must
            // come back as 0x80.
            const uint16_t unit = code_page_to_utf16(cp, static_cast<uint8_t>(b));
            ASSERT_EQ(utf16_to_code_page(cp, unit, &back), 1) << cp << " " << b;
            EXPECT_EQ(back, b) << cp;
        }
    }
    EXPECT_EQ(code_page_to_utf16(1252, 0x80), 0x20ACu);
    EXPECT_EQ(code_page_to_utf16(1252, 0x9D), 0x9Du);  // undefined: its C1 control
    EXPECT_EQ(code_page_to_utf16(1252, 0xE9), 0xE9u);
    EXPECT_EQ(code_page_to_utf16(437, 0x82), 0xE9u);
    EXPECT_EQ(code_page_to_utf16(437, 0xFF), 0xA0u);
    uint8_t out;
    // An answer of 0 means the page has no byte for the unit: 437 lacks the euro sign and 1252
    // lacks U+0100.
    EXPECT_EQ(utf16_to_code_page(437, 0x20AC, &out), 0);
    EXPECT_EQ(utf16_to_code_page(1252, 0x0100, &out), 0);
    // The small numbers are the Win32 aliases: 0 and 3 (ANSI, thread ANSI) resolve to 1252, and 1
    // (OEM) to 437. An answer of 0 marks a page that is not supported, such as 65001.
    for (uint32_t cp : {0u, 3u, 1252u}) EXPECT_EQ(normalize_code_page(cp), 1252u);
    for (uint32_t cp : {1u, 437u}) EXPECT_EQ(normalize_code_page(cp), 437u);
    for (uint32_t cp : {2u, 65001u, 850u}) EXPECT_EQ(normalize_code_page(cp), 0u);
}

TEST_F(CodePages, MultiByteToWideChar) {
    put_guest_string(SRC, "\x80");
    // A source count of 0xFFFFFFFF is -1, a NUL-terminated text. The null destination is accepted
    // here because its count is 0; with a count of 4 it is refused further down.
    ImportResult r = call_import("MultiByteToWideChar", {1252, 0, SRC, 0xFFFFFFFF, 0, 0});
    EXPECT_EQ(r.eax, 2u);  // a size query, the NUL counted
    EXPECT_TRUE(r.frame_removed);
    // The 0xCC fill makes each untouched unit read as 0xCCCC, so a write past the result shows up.
    std::memset(guest_ptr(DST), 0xCC, 16);
    EXPECT_EQ(call_import("MultiByteToWideChar", {0, 0, SRC, 0xFFFFFFFF, DST, 2}).eax, 2u);
    EXPECT_EQ(read_u16(DST), 0x20ACu);
    EXPECT_EQ(read_u16(DST + 2), 0u);
    EXPECT_EQ(read_u16(DST + 4), 0xCCCCu);
    // A counted source carries no terminator over.
    put_guest_string(SRC, "\x82z");
    std::memset(guest_ptr(DST), 0xCC, 16);
    EXPECT_EQ(call_import("MultiByteToWideChar", {1, 0, SRC, 2, DST, 8}).eax, 2u);
    EXPECT_EQ(read_u16(DST), 0xE9u);
    EXPECT_EQ(read_u16(DST + 2), 'z');
    EXPECT_EQ(read_u16(DST + 4), 0xCCCCu);

    guest().last_error = 0;
    std::memset(guest_ptr(DST), 0xCC, 16);
    // Two units are needed and one is offered: error 122 (insufficient buffer). Not even the unit
    // that would fit is stored.
    r = call_import("MultiByteToWideChar", {1252, 0, SRC, 0xFFFFFFFF, DST, 1});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 122u);
    EXPECT_EQ(read_u16(DST), 0xCCCCu);

    // Each row breaks one rule and keeps the others valid, so error 87 (invalid parameter) can be
    // traced to that rule.
    struct Case {
        uint32_t cp, src, src_count, dst, dst_count;
    } refused[] = {
        {65001, SRC, 1, DST, 4},              // code page
        {1252, SRC, 0, DST, 4},               // empty source
        {1252, SRC, 1, DST, 0xFFFFFFFF},      // negative destination
        {1252, SRC, 1, 0, 4},                 // no destination
        {1252, SRC, 1, SRC, 4},               // the source itself
        {1252, 0, 0xFFFFFFFF, DST, 4},        // a null source
        {1252, SRC, 1, 0x5000000, 4},         // a destination outside guest memory
    };
    for (const Case& c : refused) {
        guest().last_error = 0;
        r = call_import("MultiByteToWideChar", {c.cp, 0, c.src, c.src_count, c.dst, c.dst_count});
        EXPECT_EQ(r.eax, 0u) << c.cp << " " << std::hex << c.src << " " << c.dst;
        EXPECT_EQ(r.last_error, 87u);
        EXPECT_TRUE(r.frame_removed);
    }
}

TEST_F(CodePages, WideCharToMultiByte) {
    write_u16(SRC, 0xE9);
    write_u16(SRC + 2, 0x20AC);
    write_u16(SRC + 4, 'a');
    write_u16(SRC + 6, 0);
    write_u32(FLAG, 0xCCCC);
    std::memset(guest_ptr(DST), 0xCC, 16);
    ImportResult r = call_import("WideCharToMultiByte", {437, 0, SRC, 0xFFFFFFFF, DST, 8, 0, FLAG});
    EXPECT_EQ(r.eax, 4u);
    EXPECT_TRUE(r.frame_removed);
    // Page 437 has 0xE9 at 0x82 but no euro sign, which becomes '?' and sets the flag. The fifth
    // byte proves that writing stops after the NUL.
    EXPECT_EQ(std::memcmp(guest_ptr(DST), "\x82?a\0\xCC", 5), 0);
    EXPECT_EQ(read_u32(FLAG), 1u);

    // A size query still reports the default's use; a given default byte.
    write_u32(FLAG, 0xCCCC);
    write_u8(DEFAULT, '#');
    std::memset(guest_ptr(DST), 0xCC, 16);
    EXPECT_EQ(call_import("WideCharToMultiByte", {1, 0, SRC, 3, 0, 0, DEFAULT, FLAG}).eax, 3u);
    EXPECT_EQ(read_u32(FLAG), 1u);
    // Page 1252 holds all three characters, so the flag must be written back to 0, not left at the
    // 1 of the call before. Three bytes fill the buffer exactly, as a counted source needs no room
    // for a NUL.
    EXPECT_EQ(call_import("WideCharToMultiByte", {1252, 0, SRC, 3, DST, 3, DEFAULT, FLAG}).eax, 3u);
    // The literal is split because "\x80a" would be read as one longer hex escape.
    EXPECT_EQ(std::memcmp(guest_ptr(DST), "\xE9\x80" "a\xCC", 4), 0);
    EXPECT_EQ(read_u32(FLAG), 0u);

    write_u32(FLAG, 0xCCCC);
    std::memset(guest_ptr(DST), 0xCC, 16);
    // With its NUL the text needs four bytes and has three. The failure must leave both the buffer
    // and the flag alone.
    r = call_import("WideCharToMultiByte", {1252, 0, SRC, 0xFFFFFFFF, DST, 3, 0, FLAG});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 122u);
    EXPECT_EQ(read_u8(DST), 0xCC);
    EXPECT_EQ(read_u32(FLAG), 0xCCCCu);  // nothing written

    guest().last_error = 0;
    r = call_import("WideCharToMultiByte", {65001, 0, SRC, 0xFFFFFFFF, DST, 8, 0, 0});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 87u);
}

TEST_F(CodePages, AnUnterminatedTextStopsAtTheEndOfCommittedMemory) {
    const uint32_t end = SCRATCH + SCRATCH_SIZE;
    // The text fills the last eight bytes of the committed area, so a scan for its NUL reaches the
    // end of the memory without finding one.
    std::memset(guest_ptr(end - 8), 'x', 8);
    EXPECT_EQ(guest_text_length(end - 8, -1, 1), -1);
    EXPECT_EQ(guest_text_length(end - 8, -1, 2), -1);
    write_u8(end - 1, 0);
    // The length counts the NUL: seven characters and the terminator make 8.
    EXPECT_EQ(guest_text_length(end - 8, -1, 1), 8);
    EXPECT_EQ(guest_text_length(end - 8, 0, 1), 0);
    // A count that is not negative comes back as given, without a scan: five two-byte units would
    // need ten bytes, though only eight are left.
    EXPECT_EQ(guest_text_length(end - 8, 5, 2), 5);
    std::memset(guest_ptr(end - 8), 'x', 8);
    guest().last_error = 0;
    // The failed scan must surface as an ordinary error 87 and not as a host fault.
    const ImportResult r = call_import("MultiByteToWideChar", {1252, 0, end - 8, 0xFFFFFFFF, DST, 64});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 87u);
}
