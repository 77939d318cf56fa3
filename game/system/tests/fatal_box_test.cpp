// The fatal error box and the checked wrappers.
#include "game/system/tests/system_fixture.h"

namespace {

class FatalBox : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        put_guest_string(0x4C54FC, "Morvane");
        put_guest_string(0x600000, "Cannot go on");
    }
};

// The runtime's exit reaches ExitProcess, whose fake comes back.
TEST_F(FatalBox, ShowsTheBoxThenExitsWithTheCode) {
    struct Case {
        uint32_t code, flag, status;
    };
    for (const Case& k : {Case{999, 1, 999}, Case{1, 1, 1}, Case{999, 0, 999}, Case{0xABCD03E7, 1, 999}}) {
        fake.boxes.clear();
        fake.exits.clear();
        GuestCall c{.stack = {0x600000, k.code, k.flag}};
        call_lifted(0x43AB0F, c);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].hwnd, MAIN_WINDOW);
        EXPECT_EQ(fake.boxes[0].text, "Cannot go on");
        EXPECT_EQ(fake.boxes[0].caption, "Morvane");
        EXPECT_EQ(fake.boxes[0].type, 0x10u);
        EXPECT_EQ(fake.exits, std::vector<uint32_t>{k.status});
    }
}

// With the real ExitProcess the process ends with the code's low byte.
TEST_F(FatalBox, EndsTheProcessThroughTheRealExitProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write_u32(SLOT_ExitProcess, SLOT_ExitProcess);  // as loaded: the bridge answers
    GuestCall c{.stack = {0x600000, 999, 1}};
    EXPECT_EXIT(call_lifted(0x43AB0F, c), ::testing::ExitedWithCode(999 & 0xFF),
                "\\[kernel\\] ExitProcess\\(999\\) from sub_00460D82\n");
}

TEST_F(FatalBox, FileErrorShowsOnlyItsText) {
    GuestCall c{.stack = {7, 0x600000, 0x600000, 42}};
    call_lifted(0x424DDA, c);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot go on");
    EXPECT_EQ(fake.exits, std::vector<uint32_t>{999});
}

// In order on one file: open, read, seek and close, each once as it
// succeeds and once as the runtime answers -1.
TEST_F(FatalBox, FileWrappersEndTheGameOnlyOnMinusOne) {
    constexpr uint32_t NAME = 0x600200, MISSING = 0x600210, BUFFER = 0x600400;
    constexpr uint32_t OPEN = 0x424E0D, READ = 0x424E68, SEEK = 0x424ECA, CLOSE = 0x424F2C;
    constexpr uint32_t FAILED = 0xFFFFFFFF, HANDLE = 3;  // the first handle after the standard ones
    constexpr uint32_t RDONLY_BINARY = 0x200;
    put_guest_string(NAME, FILE_NAME);
    put_guest_string(MISSING, "NONE.DAT");
    put_guest_string(0x4C4990, "open failed");
    put_guest_string(0x4C49B8, "read failed");
    put_guest_string(0x4C49E0, "seek failed");
    put_guest_string(0x4C4A08, "close failed");
    fake.file.assign(20, 0x5A);
    struct Case {
        uint32_t va, eax, edx, ebx;
        bool read_fails, seek_fails;
        uint32_t result;
        const char* box;  // nullptr: not fatal
    };
    const Case cases[] = {
        {OPEN, MISSING, RDONLY_BINARY, 0, false, false, FAILED, "open failed"},
        {OPEN, NAME, RDONLY_BINARY, 0, false, false, HANDLE, nullptr},
        {READ, HANDLE, BUFFER, 16, false, false, 16, nullptr},
        {READ, HANDLE, BUFFER, 16, false, false, 4, nullptr},  // fewer at the end
        {READ, HANDLE, BUFFER, 16, false, false, 0, nullptr},  // none past it
        {READ, HANDLE, BUFFER, 16, true, false, FAILED, "read failed"},
        {READ, 9, BUFFER, 16, false, false, FAILED, "read failed"},  // not open
        {SEEK, HANDLE, 1234, 0, false, false, 1234, nullptr},
        {SEEK, HANDLE, 0, 0, false, true, FAILED, "seek failed"},
        {CLOSE, HANDLE, 0, 0, false, false, 0, nullptr},
        {CLOSE, HANDLE, 0, 0, false, false, FAILED, "close failed"},  // twice
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.va << " " << k.eax);
        fake.exits.clear();
        fake.boxes.clear();
        fake.read_fails = k.read_fails;
        fake.seek_fails = k.seek_fails;
        GuestCall c{.eax = k.eax, .edx = k.edx, .ebx = k.ebx, .ecx = 0xC};
        const GuestCall r = call_lifted(k.va, c);
        if (!k.box) {
            EXPECT_EQ(r.eax, k.result);  // after a fatal one only the fake exit came back
        }
        EXPECT_EQ(r.ecx, 0xCu);
        EXPECT_EQ(r.esp, c.esp);
        EXPECT_EQ(fake.exits, k.box ? std::vector<uint32_t>{999} : std::vector<uint32_t>{});
        ASSERT_EQ(fake.boxes.size(), k.box ? 1u : 0u);
        if (k.box) {
            EXPECT_EQ(fake.boxes[0].text, k.box);
        }
    }
    EXPECT_FALSE(fake.file_open);
}

// checked_free frees and trims the heap only for a pointer that is set.
TEST_F(FatalBox, CheckedFreeAndHeapTotal) {
    GuestCall t{.ebx = 0xB};
    EXPECT_EQ(call_lifted(0x424D7B, t).eax, 0u);  // no segments
    constexpr uint32_t VAR = 0x600100;
    guest_free(guest_malloc(100));  // a segment with nothing in use
    write_u32(VAR, 0);
    GuestCall c{.eax = VAR};
    call_lifted(0x424D37, c);
    EXPECT_TRUE(heap_has_pages());  // no _heapmin
    write_u32(VAR, guest_malloc(100));
    call_lifted(0x424D37, c);
    EXPECT_EQ(read_u32(VAR), 0u);
    EXPECT_FALSE(heap_has_pages());  // freed, then trimmed

    // Blocks of 32, 64 and 16 bytes with their headers; free ones never count.
    guest_malloc(28);
    const uint32_t freed = guest_malloc(60);
    guest_malloc(12);
    guest_free(freed);
    const GuestCall r = call_lifted(0x424D7B, t);
    EXPECT_EQ(r.eax, 48u);
    EXPECT_EQ(r.ebx, 0xBu);
}

}  // namespace
