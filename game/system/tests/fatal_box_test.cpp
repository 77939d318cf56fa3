// The fatal error box and the checked wrappers.
#include "game/system/tests/system_fixture.h"

namespace {

class FatalBox : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        write_text(0x4C54FC, "Morvane");
        write_text(0x600000, "Cannot go on");
    }
};

TEST_F(FatalBox, ShowsTheBoxThenExitsWithTheCode) {
    NEEDS_RUNTIME_STAND_INS();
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

TEST_F(FatalBox, FileErrorShowsOnlyItsText) {
    NEEDS_RUNTIME_STAND_INS();
    GuestCall c{.stack = {7, 0x600000, 0x600000, 42}};
    call_lifted(0x424DDA, c);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "Cannot go on");
    EXPECT_EQ(fake.exits, std::vector<uint32_t>{999});
}

TEST_F(FatalBox, FileWrappersEndTheGameOnlyOnMinusOne) {
    NEEDS_RUNTIME_STAND_INS();
    write_text(0x4C49B8, "read failed");
    struct Case {
        uint32_t va;
        uint32_t result;
        bool fatal;
    };
    const Case cases[] = {
        {0x424E68, 0, false}, {0x424E68, 0xFFFFFFFF, true}, {0x424ECA, 1234, false},
        {0x424F2C, 0, false}, {0x424E0D, 5, false},          {0x424F2C, 0xFFFFFFFF, true},
    };
    for (const Case& k : cases) {
        fake.exits.clear();
        fake.boxes.clear();
        fake.file_result = k.result;
        GuestCall c{.eax = 5, .edx = 0x600000, .ebx = 16, .ecx = 0xC};
        const GuestCall r = call_lifted(k.va, c);
        if (!k.fatal) {
            EXPECT_EQ(r.eax, k.result);  // after a fatal one only the fake exit came back
        }
        EXPECT_EQ(r.ecx, 0xCu);
        EXPECT_EQ(r.esp, c.esp);
        EXPECT_EQ(fake.exits.size(), k.fatal ? 1u : 0u) << std::hex << k.va;
    }
    fake.file_result = 0xFFFFFFFF;
    fake.boxes.clear();
    GuestCall c{.eax = 5};
    call_lifted(0x424E68, c);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "read failed");
}

TEST_F(FatalBox, CheckedFreeAndHeapTotal) {
    NEEDS_RUNTIME_STAND_INS();
    write_u32(0x600100, 0);
    GuestCall c{.eax = 0x600100};
    call_lifted(0x424D37, c);
    EXPECT_TRUE(fake.freed.empty());
    EXPECT_EQ(fake.heapmin_calls, 0u);
    write_u32(0x600100, 0x712300);
    call_lifted(0x424D37, c);
    EXPECT_EQ(fake.freed, std::vector<uint32_t>{0x712300});
    EXPECT_EQ(fake.heapmin_calls, 1u);
    EXPECT_EQ(read_u32(0x600100), 0u);

    GuestCall t{.ebx = 0xB};
    EXPECT_EQ(call_lifted(0x424D7B, t).eax, 0u);  // no segments
    fake.heap = {{32, 0}, {64, 1}, {16, 0}};
    const GuestCall r = call_lifted(0x424D7B, t);
    EXPECT_EQ(r.eax, 48u);  // free blocks never count
    EXPECT_EQ(r.ebx, 0xBu);
}

}  // namespace
