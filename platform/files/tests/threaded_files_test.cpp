// File and find-list handles shared by guest threads: rows are handed out
// once each, and reads on one file from two threads keep the stream whole.
#include <gtest/gtest.h>

#include "platform/files/tests/file_bridge_fixture.h"
#include "runtime/cpu/lifted.h"
#include "runtime/kernel/threads.h"

using namespace disc_test;
using namespace file_test;

namespace {

constexpr uint32_t NEXT_PROC = 0xE0003000;
constexpr uint32_t READ_PROC = 0xE0003100;
constexpr uint32_t CALL_RETURN_VA = 0xE0003FF0;
constexpr int FILE_COUNT = 200;

// stdcall proc(record {handle, find data, marks}): FindNextFileA until it
// fails, counting each "Fnnn.DAT" in marks[nnn].
void sub_E0003000()
{
    LiftedFrame f = lifted_enter(NEXT_PROC);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    const uint32_t data = read_u32(record + 4);
    const uint32_t marks = read_u32(record + 8);
    for (;;) {
        guest_push32(data);
        guest_push32(read_u32(record));
        if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("FindNextFileA")))) return;
        if (g.eax == 0) break;
        const int n = SDL_atoi(read_guest_text(data + 45).c_str());
        write_u8(marks + n, static_cast<uint8_t>(read_u8(marks + n) + 1));
    }
    lifted_return(f, 4);
}
LIFTED_FUNCTION(NEXT_PROC, sub_E0003000);

// stdcall proc(record {handle, buffer, marks}): 4-byte ReadFiles until the
// end, marking the block number each one holds.
void sub_E0003100()
{
    LiftedFrame f = lifted_enter(READ_PROC);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    const uint32_t buffer = read_u32(record + 4);
    const uint32_t marks = read_u32(record + 8);
    for (;;) {
        guest_push32(0);
        guest_push32(buffer + 4);
        guest_push32(4);
        guest_push32(buffer);
        guest_push32(read_u32(record));
        if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("ReadFile")))) return;
        if (g.eax == 0 || read_u32(buffer + 4) != 4) break;
        const uint32_t block = read_u32(buffer);
        if (block < FILE_COUNT) write_u8(marks + block, static_cast<uint8_t>(read_u8(marks + block) + 1));
    }
    lifted_return(f, 4);
}
LIFTED_FUNCTION(READ_PROC, sub_E0003100);

constexpr uint32_t WRITE_PROC = 0xE0003200;

// stdcall proc(record {handle, buffer}): 4-byte WriteFiles of every second
// number from the thread's own (0 for the first record, 1 for the second).
void sub_E0003200()
{
    LiftedFrame f = lifted_enter(WRITE_PROC);
    GuestContext& g = guest();
    const uint32_t record = read_u32(g.esp + 4);
    const uint32_t buffer = read_u32(record + 4);
    for (uint32_t n = (record - (SCRATCH + 0x2000)) / 0x1000; n < FILE_COUNT; n += 2) {
        write_u32(buffer, n);
        guest_push32(0);
        guest_push32(buffer + 4);
        guest_push32(4);
        guest_push32(buffer);
        guest_push32(read_u32(record));
        if (call_indirect(f, CALL_RETURN_VA, read_u32(import_slot("WriteFile")))) return;
        if (g.eax == 0 || read_u32(buffer + 4) != 4) break;
    }
    lifted_return(f, 4);
}
LIFTED_FUNCTION(WRITE_PROC, sub_E0003200);

class ThreadedFiles : public FileBridgeTest {
protected:
    void SetUp() override
    {
        FileBridgeTest::SetUp();
        use_read_root();
    }
    // Runs `proc` on two guest threads over one handle; answers how often
    // each of the FILE_COUNT items was seen by either.
    std::vector<int> run_two(uint32_t proc, uint32_t handle)
    {
        uint32_t threads[2];
        capture_stderr_begin();
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t record = SCRATCH + 0x2000 + 0x1000 * i;
            std::memset(guest_ptr(record), 0, 0x1000);
            write_u32(record, handle);
            write_u32(record + 4, record + 0x100);
            write_u32(record + 8, record + 0x400);
            threads[i] = call_import("CreateThread", {0, 0, proc, record, 0, 0}).eax;
        }
        for (uint32_t t : threads) EXPECT_EQ(call_import("WaitForSingleObject", {t, INFINITE}).eax, WAIT_OBJECT_0);
        capture_stderr_end();
        std::vector<int> seen(FILE_COUNT);
        for (uint32_t i = 0; i < 2; ++i)
            for (int n = 0; n < FILE_COUNT; ++n) seen[n] += read_u8(SCRATCH + 0x2000 + 0x1000 * i + 0x400 + n);
        for (uint32_t t : threads) close(t);
        return seen;
    }
};

}  // namespace

TEST_F(ThreadedFiles, TwoThreadsNeverReceiveTheSameRow)
{
    make_dirs(dir / "sandbox/LIST");
    for (int n = 0; n < FILE_COUNT; ++n) {
        char name[16];
        SDL_snprintf(name, sizeof name, "F%03d.DAT", n);
        write_file(dir / "sandbox/LIST/" + name, "");
    }
    write_guest_bytes(NAME_VA, "LIST\\*.DAT");
    capture_stderr_begin();
    const uint32_t handle = call_import("FindFirstFileA", {NAME_VA, DATA_VA}).eax;
    capture_stderr_end();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_guest_text(DATA_VA + 44), "F000.DAT");
    std::vector<int> seen = run_two(NEXT_PROC, handle);
    seen[0] += 1;  // the first row came with FindFirstFileA
    for (int n = 0; n < FILE_COUNT; ++n) EXPECT_EQ(seen[n], 1) << n;
    call_import("FindClose", {handle});
}

TEST_F(ThreadedFiles, ReadsFromTwoThreadsShareOnePosition)
{
    std::string bytes;
    for (uint32_t n = 0; n < FILE_COUNT; ++n) bytes.append(reinterpret_cast<const char*>(&n), 4);
    write_file(dir / "sandbox/BLOCKS.DAT", bytes);
    const uint32_t handle = open_ok("BLOCKS.DAT", GENERIC_READ, OPEN_EXISTING);
    for (int seen : run_two(READ_PROC, handle)) EXPECT_EQ(seen, 1);
    close(handle);
}

// Each thread finds the file through its own cached entry; the main thread's
// entry still holds the object at the close, which finishes the file at once.
TEST_F(ThreadedFiles, WritesFromTwoThreadsKeepEveryRecordWhole)
{
    const uint32_t handle = open_ok("RECORDS.DAT", GENERIC_WRITE, CREATE_ALWAYS);
    run_two(WRITE_PROC, handle);
    write_u32(DATA_VA, FILE_COUNT);
    EXPECT_EQ(call_import("WriteFile", {handle, DATA_VA, 4, OUT_VA, 0}).eax, 1u);
    close(handle);
    const std::string bytes = read_host_file(dir / "sandbox/RECORDS.DAT");
    ASSERT_EQ(bytes.size(), 4u * (FILE_COUNT + 1));
    std::vector<int> seen(FILE_COUNT + 1);
    for (size_t at = 0; at < bytes.size(); at += 4) {
        uint32_t n;
        std::memcpy(&n, bytes.data() + at, 4);
        if (n <= FILE_COUNT) ++seen[n];
    }
    for (uint32_t n = 0; n <= FILE_COUNT; ++n) EXPECT_EQ(seen[n], 1) << n;
    EXPECT_EQ(call_import("WriteFile", {handle, DATA_VA, 4, OUT_VA, 0}).eax, 0u);  // the handle is gone
}
