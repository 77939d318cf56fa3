// Guest virtual memory through its three bridges, the region dump, the
// memory dump file and the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/kernel/tests/kernel_fixture.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

// Win32 type bits as a guest passes them to VirtualAlloc and VirtualFree; page states are compared
// with MEM_COMMIT and MEM_RESERVE instead.
constexpr uint32_t RESERVE = 0x2000;
constexpr uint32_t COMMIT = 0x1000;
constexpr uint32_t DECOMMIT = 0x4000;
constexpr uint32_t RELEASE = 0x8000;
// Lies in the committed scratch area, so the call has guest memory to write its answer to.
constexpr uint32_t MBI = SCRATCH + 0x100;  // MEMORY_BASIC_INFORMATION

using GuestVm = KernelTest;

uint32_t page_state(uint32_t va) { return arena_page_state(va, nullptr, nullptr); }

// Seven 32-bit fields in the guest structure's order, 28 bytes without padding, so that query can
// copy the answer in one piece; reordering them would mix up the checks.
struct Mbi {
    uint32_t base, allocation_base, allocation_protect, size, state, protect, type;
};

Mbi query(uint32_t va) {
    // A field the call leaves unwritten then reads 0xCCCCCCCC instead of zero or the value of an
    // earlier query.
    std::memset(guest_ptr(MBI), 0xCC, 28);
    const ImportResult r = call_import("VirtualQuery", {va, MBI, 0});  // the length is not consulted
    EXPECT_EQ(r.eax, 28u);
    EXPECT_TRUE(r.frame_removed);
    Mbi m;
    std::memcpy(&m, guest_ptr(MBI), sizeof m);
    return m;
}

// Flushes what is still buffered and rewinds before reading, as the stream was last written to;
// the caller still has to close it.
std::string stream_text(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

TEST_F(GuestVm, AllocationsGoUpwardsIn64KbSteps) {
    // A marker that the end of the test checks again: neither the successes nor the refused size 0
    // may change it.
    guest().last_error = 0xABC;
    ImportResult r = call_import("VirtualAlloc", {0, 1, RESERVE | COMMIT, 4});
    EXPECT_EQ(r.eax, 0x1000000u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(page_state(0x1000000), MEM_COMMIT);
    // One byte asked for takes a whole 64 KB step: the pages 0x1000000 to 0x100F000 are committed
    // and the next region starts at 0x1010000.
    EXPECT_EQ(page_state(0x100F000), MEM_COMMIT);
    EXPECT_EQ(call_import("VirtualAlloc", {0, 1, RESERVE | COMMIT, 4}).eax, 0x1010000u);
    // Reserve only, and commit alone with address 0 both make a region.
    EXPECT_EQ(call_import("VirtualAlloc", {0, 0x10001, RESERVE, 4}).eax, 0x1020000u);
    EXPECT_EQ(page_state(0x1020000), MEM_RESERVE);
    // The 0x10001 bytes reserved before took two steps, so this region starts at 0x1020000 +
    // 0x20000 = 0x1040000.
    EXPECT_EQ(call_import("VirtualAlloc", {0, 0x100, COMMIT, 4}).eax, 0x1040000u);
    EXPECT_EQ(call_import("VirtualAlloc", {0, 0, COMMIT, 4}).eax, 0u);  // size 0
    EXPECT_EQ(guest().last_error, 0xABCu);                              // never set
}

TEST_F(GuestVm, FixedRequestsCommitInsideTheirRegionOnly) {
    ASSERT_EQ(call_import("VirtualAlloc", {0, 0x20000, RESERVE, 4}).eax, 0x1000000u);
    // The address is rounded down to its page and that page base is the answer; 16 bytes from
    // 0x1000010 end in the same page, so 0x1001000 stays reserved.
    EXPECT_EQ(call_import("VirtualAlloc", {0x1000010, 16, COMMIT, 4}).eax, 0x1000000u);
    EXPECT_EQ(page_state(0x1000000), MEM_COMMIT);
    EXPECT_EQ(page_state(0x1001000), MEM_RESERVE);
    // Passing the region end commits up to the end and no further.
    EXPECT_EQ(call_import("VirtualAlloc", {0x101F800, 0x5000, COMMIT, 4}).eax, 0x101F000u);
    // The request runs to 0x1024800 but the region ends at 0x1020000, so its last page is the one
    // committed.
    EXPECT_EQ(page_state(0x101F000), MEM_COMMIT);
    EXPECT_EQ(page_state(0x1020000), MEM_RESERVE);
    // A fixed request never makes a region.
    capture_stderr_begin();
    EXPECT_EQ(call_import("VirtualAlloc", {0x5000000, 16, COMMIT, 4}).eax, 0u);
    EXPECT_EQ(capture_stderr_end(),
              "[vm] VirtualAlloc at fixed 0x05000000 size 0x10 type 0x1000: not supported\n");
    // The new region starts right after the first: the commit past the end and the refused request
    // used up no addresses.
    EXPECT_EQ(call_import("VirtualAlloc", {0, 1, RESERVE, 4}).eax, 0x1020000u);
}

TEST_F(GuestVm, TheWindowAndTheTableRunOut) {
    capture_stderr_begin();
    // Rounded up to 0x18010000, one step more than the 0x18000000 bytes of the window.
    EXPECT_EQ(call_import("VirtualAlloc", {0, 0x18000001, RESERVE, 4}).eax, 0u);
    // The size rounds up to 0x100000000, which in 32 bits would become 0 and seem to fit.
    EXPECT_EQ(call_import("VirtualAlloc", {0, 0xFFFFFFFF, RESERVE, 4}).eax, 0u);  // no wrap-around
    // The refusals took nothing, so one region can still fill the whole window; the single byte
    // after it finds no room.
    EXPECT_EQ(call_import("VirtualAlloc", {0, 0x18000000, RESERVE, 4}).eax, 0x1000000u);
    EXPECT_EQ(call_import("VirtualAlloc", {0, 1, RESERVE, 4}).eax, 0u);
    EXPECT_EQ(capture_stderr_end(),
              "[vm] out of guest address space (0x18010000 requested)\n"
              "[vm] out of guest address space (0x100000000 requested)\n"
              "[vm] out of guest address space (0x10000 requested)\n");

    // Empties the window filled above, so that the loop meets the table's limit and not the
    // address limit. That needs VM_REGION_CAPACITY to stay below 0x18000000 / 0x10000 = 6144.
    vm_reset_for_tests();
    for (uint32_t i = 0; i < VM_REGION_CAPACITY; ++i) ASSERT_NE(vm_alloc(0, 1, RESERVE, 4), 0u) << i;
    capture_stderr_begin();
    EXPECT_EQ(call_import("VirtualAlloc", {0, 1, RESERVE, 4}).eax, 0u);
    EXPECT_EQ(capture_stderr_end(), "[vm] out of guest address space (0x10000 requested)\n");
}

TEST_F(GuestVm, ReleaseTakesTheWholeRegionOnce) {
    const uint32_t base = call_import("VirtualAlloc", {0, 0x30000, RESERVE | COMMIT, 4}).eax;
    // An address inside the region is enough, and with both flags set the release wins: the region
    // is described as RELEASED below.
    ImportResult r = call_import("VirtualFree", {base + 0x100, 0, RELEASE | DECOMMIT});
    EXPECT_EQ(r.eax, 1u);
    EXPECT_TRUE(r.frame_removed);
    EXPECT_EQ(page_state(base + 0x20000), MEM_RESERVE);
    // The region is already released, so its own base is now refused with 487,
    // ERROR_INVALID_ADDRESS.
    r = call_import("VirtualFree", {base, 0, RELEASE});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.last_error, 487u);
    const Mbi m = query(base + 0x1234);
    EXPECT_EQ(m.state, MEM_RESERVE);
    EXPECT_EQ(m.allocation_base, base + 0x1000);  // its page base: the region is gone
    EXPECT_EQ(m.protect, 0u);
    // The released region keeps its table entry, so a stale address can still be traced to the
    // region it came from.
    EXPECT_STREQ(describe_heap_address(base + 0x1234), "(heap: region #0 0x01000000+0x30000, RELEASED, page not committed)");
}

TEST_F(GuestVm, DecommitKeepsTheRegion) {
    const uint32_t base = call_import("VirtualAlloc", {0, 0x20000, RESERVE | COMMIT, 4}).eax;
    // A non-zero value, so that the zero read after the recommit shows that the old contents are
    // gone.
    write_u32(base + 0x8000, 0x12345678);
    // Size 0 at the base stands for the whole region, so the last page is checked as well as the
    // first.
    EXPECT_EQ(call_import("VirtualFree", {base, 0, DECOMMIT}).eax, 1u);
    EXPECT_EQ(page_state(base), MEM_RESERVE);
    EXPECT_EQ(page_state(base + 0x1F000), MEM_RESERVE);
    EXPECT_EQ(call_import("VirtualAlloc", {base + 0x8000, 4, COMMIT, 4}).eax, base + 0x8000);
    EXPECT_EQ(read_u32(base + 0x8000), 0u);  // recommitted pages read as zero
    // A part: [base + 0x1800, base + 0x3001) covers the pages 1..3.
    call_import("VirtualAlloc", {base, 0x20000, COMMIT, 4});
    EXPECT_EQ(call_import("VirtualFree", {base + 0x1800, 0x1801, DECOMMIT}).eax, 1u);
    // The start is rounded down to 0x1000 and the end up to 0x4000; the pages on either side must
    // stay committed.
    EXPECT_EQ(page_state(base), MEM_COMMIT);
    EXPECT_EQ(page_state(base + 0x1000), MEM_RESERVE);
    EXPECT_EQ(page_state(base + 0x3000), MEM_RESERVE);
    EXPECT_EQ(page_state(base + 0x4000), MEM_COMMIT);
    EXPECT_STREQ(describe_heap_address(base + 0x4000), "(heap: region #0 0x01000000+0x20000, live, page committed)");
}

TEST_F(GuestVm, RefusedFreesSetInvalidAddress) {
    const uint32_t base = call_import("VirtualAlloc", {0, 0x20000, RESERVE | COMMIT, 4}).eax;
    struct Case {
        uint32_t address, size, type;
    } cases[] = {
        {0x5000000, 0, RELEASE},            // in no region
        {base + 0x1000, 0, DECOMMIT},       // size 0 away from the base
        {base + 0x1F000, 0x1001, DECOMMIT}, // ends beyond the region
        {base, 0x1000, 0},                  // neither flag
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the 487 left by the case before cannot satisfy the check.
        guest().last_error = 0;
        const ImportResult r = call_import("VirtualFree", {c.address, c.size, c.type});
        EXPECT_EQ(r.eax, 0u) << std::hex << c.address;
        EXPECT_EQ(r.last_error, 487u) << std::hex << c.address;
        EXPECT_TRUE(r.frame_removed);
    }
    // The third case ends at base + 0x20001, one byte too far, and is refused whole: its first
    // page stays committed. A commit past the end is cut short instead.
    EXPECT_EQ(page_state(base + 0x1F000), MEM_COMMIT);
    EXPECT_STREQ(describe_heap_address(0x5000000), "(heap: no region)");
}

TEST_F(GuestVm, QueryReportsImageStackHeapAndOutside) {
    // The span is set and the same range committed, so that the run from 0x401000 ends at
    // 0x49D000: 0x9D000 - 0x1000 = 0x9C000 bytes.
    set_guest_image_span(0x9D000);
    commit(IMAGE_BASE, 0x9D000);
    Mbi m = query(0x401000);
    EXPECT_EQ(m.base, 0x401000u);
    EXPECT_EQ(m.allocation_base, 0x400000u);
    EXPECT_EQ(m.allocation_protect, 4u);
    EXPECT_EQ(m.state, MEM_COMMIT);
    EXPECT_EQ(m.protect, 4u);
    // MEM_IMAGE; the stack and the heap below report 0x20000, MEM_PRIVATE.
    EXPECT_EQ(m.type, 0x1000000u);
    EXPECT_EQ(m.size, 0x9C000u);  // the committed run to the image end

    // Well inside the main stack, 0x100000 to 0x300000: the allocation base is the bottom of the
    // stack, not the page.
    m = query(0x200010);
    EXPECT_EQ(m.allocation_base, 0x100000u);
    EXPECT_EQ(m.type, 0x20000u);

    const uint32_t base = call_import("VirtualAlloc", {0, 0x20000, RESERVE, 4}).eax;
    call_import("VirtualAlloc", {base, 0x1000, COMMIT, 4});
    // Past the one committed page: the address still belongs to the region, but a reserved page
    // has no protection to report.
    m = query(base + 0x5000);
    EXPECT_EQ(m.base, base + 0x5000);
    EXPECT_EQ(m.allocation_base, base);
    EXPECT_EQ(m.state, MEM_RESERVE);
    EXPECT_EQ(m.protect, 0u);
    EXPECT_EQ(m.type, 0x20000u);

    // The first address past the arena: one run up to the 4 GB end, 0x100000000 - 0x31000000 =
    // 0xCF000000 bytes, with state MEM_FREE and protection PAGE_NOACCESS.
    m = query(0x31000000);
    EXPECT_EQ(m.base, 0x31000000u);
    EXPECT_EQ(m.allocation_base, 0u);
    EXPECT_EQ(m.allocation_protect, 0u);
    EXPECT_EQ(m.size, 0xCF000000u);
    EXPECT_EQ(m.state, 0x10000u);
    EXPECT_EQ(m.protect, 1u);
    EXPECT_EQ(m.type, 0u);
}

TEST_F(GuestVm, LogLinesAndTheStateAtExit) {
    FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    vm_log_use_for_tests(log);
    const uint32_t base = call_import("VirtualAlloc", {0, 0x10000, RESERVE | COMMIT, 4}).eax;
    call_import("VirtualFree", {base, 0, RELEASE});
    // Repeated on purpose, to get the line of a refused free with err=487.
    call_import("VirtualFree", {base, 0, RELEASE});
    query(0x31000000);
    vm_commit_logged(SCRATCH, 0x20);
    vm_log_finish();
    vm_log_finish();  // once only
    call_import("VirtualAlloc", {0, 1, RESERVE, 4});  // nothing after the state at exit
    // Detached before the stream is read and closed, so that no later call logs to a closed
    // stream.
    vm_log_use_for_tests(nullptr);
    const std::string text = stream_text(log);
    std::fclose(log);
    // The released region still counts, and next stays past it at 0x1010000. The runs join edge to
    // edge from 0 to 0x610000 + 0x309F0000 = 0x31000000; the released pages are part of the last
    // one.
    EXPECT_EQ(text,
              "alloc 00000000 0x10000 type=0x3000 prot=0x4 -> 01000000\n"
              "free 01000000 0x0 type=0x8000 -> 1 err=0\n"
              "free 01000000 0x0 type=0x8000 -> 0 err=487\n"
              "query 31000000 -> 28 base=31000000 alloc=00000000 aprot=0x0 size=0xCF000000 state=0x10000 "
              "prot=0x1 type=0x0\n"
              "commit 00600000 0x20\n"
              "--- state at exit\n"
              "regions 1 next 01010000\n"
              "  #0 01000000+10000 prot=4 released\n"
              "  00000000+10000 reserved\n"
              "  00010000+1000 committed\n"
              "  00011000+EF000 reserved\n"
              "  00100000+200000 committed\n"
              "  00300000+19C000 reserved\n"
              "  0049C000+1000 committed\n"  // the import slots
              "  0049D000+163000 reserved\n"
              "  00600000+10000 committed\n"  // the scratch area
              "  00610000+309F0000 reserved\n");
}

TEST_F(GuestVm, MemoryDumpHoldsEveryCommittedRun) {
    write_u32(SCRATCH + 0x10, 0xFEEDF00D);
    const std::string path = ::testing::TempDir() + "guest-vm-dump.bin";
    // A link planted at the name is replaced, not written through.
    const std::string outside = ::testing::TempDir() + "guest-vm-outside";
    std::ofstream(outside) << "keep";
    // symlink fails where the name exists, so a leftover of an earlier run has to go first.
    std::remove(path.c_str());
    symlink(outside.c_str(), path.c_str());
    uint32_t runs = 0;
    uint64_t bytes = 0;
    ASSERT_EQ(write_memory_dump(path.c_str(), 0x11223344, &runs, &bytes), 1);
    {
        std::ifstream kept(outside);
        std::stringstream text;
        text << kept.rdbuf();
        EXPECT_EQ(text.str(), "keep");
    }
    std::remove(outside.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string file = content.str();
    std::remove(path.c_str());
    // Main TEB, main stack, import slots, scratch: ascending, from 0x10000.
    const uint32_t expected[][2] = {{0x10000, 0x1000}, {0x100000, 0x200000}, {0x49C000, 0x1000}, {SCRATCH, 0x10000}};
    EXPECT_EQ(runs, 4u);
    EXPECT_EQ(bytes, 0x1000u + 0x200000 + 0x1000 + 0x10000);
    // An 8-byte header, then for each of the four runs an 8-byte record (address, size) followed
    // by its bytes: 8 + 32 + 0x212000.
    ASSERT_EQ(file.size(), 8 + 4 * 8 + bytes);
    EXPECT_EQ(file.substr(0, 4), "TSM2");
    uint32_t tag;
    std::memcpy(&tag, file.data() + 4, 4);
    EXPECT_EQ(tag, 0x11223344u);
    size_t at = 8;
    for (const auto& run : expected) {
        uint32_t record[2];
        std::memcpy(record, file.data() + at, 8);
        EXPECT_EQ(record[0], run[0]);
        EXPECT_EQ(record[1], run[1]);
        EXPECT_EQ(std::memcmp(file.data() + at + 8, guest_ptr(run[0]), run[1]), 0);
        at += 8 + run[1];
    }
    // A file that cannot be created gives 0.
    EXPECT_EQ(write_memory_dump("/nonexistent/dir/dump.bin", 1, nullptr, nullptr), 0);
}
