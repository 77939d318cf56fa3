// The guest-state report: registers, guest stack return addresses and the
// recent indirect calls, as dump_guest_state prints them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/lifted.h"
#include "runtime/crash/tests/crash_test_support.h"
#include "tests/guest_fixture.h"

namespace {

// Returns an empty string, not null, for other addresses, so registers such as edx=0x1234 get no
// describer text in the report.
const char* test_describer(uint32_t va) { return va == 0x00600000 ? "(test data)" : ""; }

// Written by extra_dump so a test can check which title reached the callback. Null is stored as
// "(null)" because a std::string can't be assigned from a null pointer.
std::string extra_title;
void extra_dump(const char* title) { extra_title = title ? title : "(null)"; }

class CrashReport : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        write_test_image();
        // The size leaves out the terminating NUL, so the reader sees just the tab-separated rows.
        // Mode "r" means the const array is never written through the cast pointer.
        FILE* f = fmemopen(const_cast<char*>(SYMBOLS), sizeof SYMBOLS - 1, "r");
        read_symbol_rows(f);
        std::fclose(f);
        clear_ring();
        set_address_describer(test_describer);
    }
    // The describer, callback, symbols and ring outlive a single test, so they are put back before
    // the base fixture is torn down.
    void TearDown() override {
        set_address_describer(nullptr);
        set_extra_dump_callback(nullptr);
        symbols_reset_for_tests();
        clear_ring();
        GuestTest::TearDown();
    }
    // Clears the counters as well as the entries, because the tests compare the printed total
    // exactly.
    static void clear_ring() {
        for (auto& t : indirect_call_ring.targets) t = 0;
        for (auto& s : indirect_call_ring.sources) s = 0;
        indirect_call_ring.index = 0;
        indirect_call_ring.total = 0;
    }
    std::string report(const char* title) {
        capture_stderr_begin();
        dump_guest_state(title);
        return capture_stderr_end();
    }
    // Addresses are hex offsets from 0x400000: 1100 makes draw start at 0x401100, so 0x401104
    // prints as draw+0x4.
    static constexpr char SYMBOLS[] = "FUNC\t1000\tmain_loop\nFUNC\t1100\tdraw\nFUNC\t1200\tthink\n";
};

TEST_F(CrashReport, TitleAndRegisters) {
    GuestContext& g = guest();
    commit(0x600000, 0x1000);
    write_u32(0x600000, 0x11111111), write_u32(0x600004, 0x22222222);
    write_u32(0x600008, 0x33333333), write_u32(0x60000C, 0x44444444);
    g.current_va = 0x401104;
    g.eax = 0x401100;     // code: named, and committed
    g.ecx = 0x600000;     // data: the describer's text, and committed
    g.edx = 0x1234;       // small: neither
    // The committed range ends at 0x601000. Four dwords from here would need 16 bytes, so the
    // expected line ends right after the value.
    g.ebx = 0x600FF8;     // only 8 bytes committed: no dwords
    set_extra_dump_callback(extra_dump);
    // A null title prints as "state" in the heading, yet the extra dump callback still receives
    // the null itself.
    const std::string r = report(nullptr);
    EXPECT_TRUE(has(r, "\n=== recomp: state ===\n")) << r;
    EXPECT_EQ(extra_title, "(null)");
    EXPECT_TRUE(has(r, "  current lifted function: sub_00401104 draw+0x4\n")) << r;
    EXPECT_TRUE(has(r, "  eax=00401100  draw  -> ")) << r;
    EXPECT_TRUE(has(r, "  ecx=00600000  (test data)  -> 11111111 22222222 33333333 44444444\n")) << r;
    EXPECT_TRUE(has(r, "  edx=00001234\n")) << r;
    EXPECT_TRUE(has(r, "  ebx=00600FF8\n")) << r;
    EXPECT_TRUE(has(r, "  esp=" )) << r;
    // Order: eax, ecx, edx, ebx, esp, ebp, esi, edi.
    EXPECT_LT(r.find("  ebx="), r.find("  esp="));
    EXPECT_LT(r.find("  esp="), r.find("  ebp="));
    EXPECT_LT(r.find("  esi="), r.find("  edi="));
    EXPECT_TRUE(has(report("state at fault"), "\n=== recomp: state at fault ===\n"));
}

TEST_F(CrashReport, GuestStackReturnAddresses) {
    GuestContext& g = guest();
    // Call sites in the code: E8 to draw, E8 to outside the image, FF 15.
    const uint32_t call_draw = 0x401010, call_outside = 0x401020, call_memory = 0x401030;
    // E8 takes a displacement relative to the next instruction: 0x401100 - 0x401015 = 0xEB. The
    // return address 0x401015 is therefore main_loop+0x15.
    write_u8(call_draw, 0xE8), write_i32(call_draw + 1, static_cast<int32_t>(0x401100 - (call_draw + 5)));
    // Resolves to 0x401025 + 0x10000000 = 0x10401025, far outside the image.
    write_u8(call_outside, 0xE8), write_i32(call_outside + 1, 0x10000000);
    // FF 15 calls through a pointer at an absolute address. It is six bytes long, so its return
    // address is 0x401036, and the target can't be read from the instruction alone.
    write_u8(call_memory, 0xFF), write_u8(call_memory + 1, 0x15), write_u32(call_memory + 2, 0x49C318);
    g.esp = 0x2FFF00;
    write_u32(0x2FFF00, 0x12345678);        // not code
    write_u32(0x2FFF04, call_draw + 5);     // listed with its call
    write_u32(0x2FFF08, call_outside + 5);  // E8 whose target is outside: not listed
    write_u32(0x2FFF0C, call_memory + 6);   // FF /2: listed without the call part
    write_u32(0x2FFF10, 0x400800);          // below 0x401000: not listed
    const std::string r = report("t");
    EXPECT_TRUE(has(r, "  guest stack return addresses (from esp=002FFF00):\n")) << r;
    char line[200];
    std::snprintf(line, sizeof line, "    [esp+0004] %08X %-36s call 00401100 draw\n", call_draw + 5, "main_loop+0x15");
    EXPECT_TRUE(has(r, line)) << r;
    // The name stays padded to 36 columns even with no call part after it, so the trailing spaces
    // are part of the match.
    std::snprintf(line, sizeof line, "    [esp+000C] %08X %-36s\n", call_memory + 6, "main_loop+0x36");
    EXPECT_TRUE(has(r, line)) << r;
    EXPECT_FALSE(has(r, "[esp+0008]")) << r;
    EXPECT_FALSE(has(r, "[esp+0010]")) << r;
}

TEST_F(CrashReport, GuestStackScanStopsAtTheMainStackTop) {
    GuestContext& g = guest();
    write_u8(0x401010, 0xE8), write_i32(0x401011, static_cast<int32_t>(0x401100 - 0x401015));
    // A guest thread's stack above the main stack: never scanned.
    commit(0x20000000, 0x1000);
    // A return address that would be listed on the main stack, so "(none)" below comes from the
    // stack bound and not from a lack of candidates.
    write_u32(0x20000000, 0x401015);
    g.esp = 0x20000000;
    EXPECT_TRUE(has(report("t"), "(from esp=20000000):\n    (none)\n"));
    // Past 24 return addresses the list stops.
    g.esp = 0x2FF000;
    // Thirty valid slots, 0x2FF000 to 0x2FF074, so the cap of 24 ends the list before the
    // candidates run out.
    for (uint32_t i = 0; i < 30; ++i) write_u32(0x2FF000 + 4 * i, 0x401015);
    EXPECT_EQ(count_of(report("t"), " call 00401100 draw\n"), 24);
}

TEST_F(CrashReport, IndirectCallsFold) {
    EXPECT_TRUE(has(report("t"), "  recent indirect calls (oldest first):\n    (none)\n  total indirect calls: 0\n"));

    for (int i = 0; i < 10; ++i) record_indirect(0x401100, 0x401000);
    // The two calls alternate, so equal entries are never neighbours, yet each pair must still
    // fold into one (x3) line.
    for (int i = 0; i < 3; ++i) record_indirect(0x401200, 0x401000), record_indirect(0x401100, 0x401200);
    record_indirect(0xCD000004, 0x401200);
    const std::string r = report("t");
    char line[200];
    std::snprintf(line, sizeof line, "    00401100 %-32s <- 00401000 main_loop  (x10)\n", "draw");
    EXPECT_TRUE(has(r, line)) << r;
    std::snprintf(line, sizeof line, "    00401200 %-32s <- 00401000 main_loop  (x3)\n", "think");
    EXPECT_TRUE(has(r, line)) << r;
    // draw gets a second line here because folding goes by target and source together, not by
    // target alone.
    std::snprintf(line, sizeof line, "    00401100 %-32s <- 00401200 think  (x3)\n", "draw");
    EXPECT_TRUE(has(r, line)) << r;
    // A call seen once carries no (x1) suffix.
    std::snprintf(line, sizeof line, "    CD000004 %-32s <- 00401200 think\n", "[COM method]");
    EXPECT_TRUE(has(r, line)) << r;
    // The total counts calls, not printed lines: 10 + 6 + 1 = 17.
    EXPECT_TRUE(has(r, "  total indirect calls: 17\n")) << r;
}

TEST_F(CrashReport, IndirectCallsShowTheLast24OfAFullRing) {
    // 200 distinct calls: the ring keeps 128, the report the last 24.
    for (uint32_t i = 0; i < 200; ++i) record_indirect(0x500000 + i, 0x401000);
    const std::string r = report("t");
    EXPECT_EQ(count_of(r, " <- 00401000 main_loop"), 24) << r;
    // 200 - 24 = 176 = 0xB0, so 0x5000B0 is the first call shown and 0x5000AF just misses.
    EXPECT_TRUE(has(r, "    005000B0 ")) << r;   // call 176, the oldest shown
    EXPECT_FALSE(has(r, "    005000AF ")) << r;
    // The total keeps counting past the ring's 128 entries, including the 72 calls already
    // overwritten.
    EXPECT_TRUE(has(r, "  total indirect calls: 200\n")) << r;
}

}  // namespace
