// The whole-file loader over the real C runtime and file bridges.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/tests/app_fixture.h"
#include "game/crt/crt.h"
#include "game/raster/span_support/span_support.h"
#include "tests/stand_ins.h"

namespace {

// Runs the guest's whole-file loader on files written by the tests and checks the block it
// answers, or 0 when there is none. load() plants the name and makes the call, while a spy on
// crt_close counts closes and still runs the real one, so the tests can see that the handle is
// released on the empty-file and refused-block paths too.
uint32_t closes = 0;
void counting_close() {
    ++closes;
    sub_0045C674();
}

class LoadEntireFile : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        use_read_root();
        put_guest_string(LOAD_FILE_FAILED_FORMAT, "Unable to open %s\n");
        closes = 0;
    }
    // Passes the name's address in eax, which is also where the block's address or 0 comes back;
    // the other registers must survive.
    GuestCall load(const std::string& name) {
        put_guest_string(NAMES, name);
        const GuestCall c{.eax = NAMES, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xB9};
        const GuestCall r = call_lifted(0x486740, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    const StandIn close_spy{crt_close, counting_close};
};

TEST_F(LoadEntireFile, MissingFileEndsTheGameWithStatusOne) {
    const GuestCall r = load("MISSING.DAT");
    EXPECT_EQ(app_fake.out, "Unable to open MISSING.DAT\r\n");
    // The exit is recorded and the call still returns here, which is why an answer in eax can be
    // checked.
    EXPECT_EQ(app_fake.exits, std::vector<uint32_t>{1});
    EXPECT_EQ(r.eax, 0u);
}

TEST_F(LoadEntireFile, EmptyFileAnswersZero) {
    write_file("EMPTY.DAT", {});
    EXPECT_EQ(load("EMPTY.DAT").eax, 0u);
    EXPECT_EQ(closes, 1u);
    EXPECT_TRUE(app_fake.exits.empty());
}

TEST_F(LoadEntireFile, BinaryFileBytes) {
    crt_fmode.set(0x200);
    // Bytes that text mode would alter: a CR LF pair, and 0x1A, which ends a text file.
    const std::vector<uint8_t> bytes = {'a', '\r', '\n', 0x1A, 0, 0xFF, 'z'};
    write_file("DEPTH.BIN", bytes);
    const uint32_t block = load("DEPTH.BIN").eax;
    ASSERT_NE(block, 0u);
    for (uint32_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(read_u8(block + i), bytes[i]) << i;
    EXPECT_EQ(closes, 1u);
}

TEST_F(LoadEntireFile, TextModeTranslatesLineEnds) {
    crt_fmode.set(0);
    // Seven bytes on disk become five in memory, as each CR LF pair is read as one LF.
    write_file("TEXT.TXT", {'a', '\r', '\n', 'b', '\r', '\n', 'c'});
    const uint32_t block = load("TEXT.TXT").eax;
    ASSERT_NE(block, 0u);
    EXPECT_EQ(read_u8(block + 0), 'a');
    EXPECT_EQ(read_u8(block + 1), '\n');
    EXPECT_EQ(read_u8(block + 2), 'b');
    EXPECT_EQ(read_u8(block + 3), '\n');
    EXPECT_EQ(read_u8(block + 4), 'c');
}

TEST_F(LoadEntireFile, RefusedBlockIsNotReadInto) {
    write_file("BIG.BIN", std::vector<uint8_t>(0x300000, 0x5A));
    // Page zero is made accessible so that reading the file to a null block would leave 0x5A bytes
    // there.
    commit(0, 0x1000);
    exhaust_heap();
    const GuestCall r = load("BIG.BIN");
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(closes, 1u);
    for (uint32_t i = 0; i < 0x1000; ++i) ASSERT_EQ(read_u8(i), 0u) << i;
    EXPECT_TRUE(app_fake.exits.empty());
}

}  // namespace
