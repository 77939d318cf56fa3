// print_plain_text and load_lookup_blocks.
#include <cstring>

#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/frontend/frontend.h"
#include "game/loading/accessories/accessories.h"
#include "game/platform/platform.h"
#include "runtime/cpu/bridges.h"

namespace {

// Checks two lifted routines: the plain text printer, which picks one of two printers and a format
// string, and the loader of the lookup blocks, which builds a clamp table and loads one record
// three times. The text tests record the arguments handed on to the replaced printers; one test
// lets the real scaled printer run to see where it places its band. The block tests use first a
// fake loader that registers records in two tables, then the real one with a file it can't find.
constexpr uint32_t TEXT = 0x700100;

void band_scaled() {
    // Five arguments are recorded because the text itself is the fifth when the format is "%s";
    // the tests read that one in no other case.
    record_call("scaled", 5);
    stand_in_return();
}

class PlainText : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        scratch();
        keep(print_text_on_band, [] {
            record_call("band", 5);
            stand_in_return();
        });
        keep(print_text_on_band_scaled, band_scaled);
    }
    GuestCall print(const std::string& text, uint32_t x, uint32_t y, uint32_t font, uint32_t ecx = 256) {
        put_guest_string(TEXT, text);
        // Text, x and y travel in eax, edx and ebx, and the font is the one stack argument, which
        // the routine removes itself.
        const GuestCall c{.eax = TEXT, .edx = x, .ebx = y, .ecx = ecx, .esi = 5, .edi = 6, .ebp = 7, .stack = {font}};
        const GuestCall r = call_lifted(0x44D5C7, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp + 4);  // ret 4
        return r;
    }
};

TEST_F(PlainText, FontBit0x80ChoosesTheScaledPrinter) {
    struct Case {
        uint32_t font, ecx;
        const char* printer;
        uint32_t font_passed;
    };
    // Bit 0x80 picks the printer and is taken out before the font is passed on: 0x81 arrives as 1
    // and 0x180 as 0x100. The changing ecx has no effect on what is expected.
    const Case cases[] = {
        {0x80, 256, "scaled", 0},   {1, 300, "band", 1},        {0x81, 12345, "scaled", 1},
        {0x180, 256, "scaled", 0x100}, {0x100, 256, "band", 0x100},
    };
    for (const Case& k : cases) {
        editor_calls().clear();
        print("12%%", 320, 200, k.font, k.ecx);
        ASSERT_EQ(editor_calls().size(), 1u) << k.font;
        const EditorCall& c = editor_calls()[0];
        EXPECT_EQ(c.what, k.printer) << k.font;
        EXPECT_EQ(c.args[0], 320u);
        EXPECT_EQ(c.args[1], 200u);
        EXPECT_EQ(c.args[2], k.font_passed) << k.font;
        EXPECT_EQ(c.args[3], TEXT);  // "%%" is the printer's to format
        // The return address shows which of the routine's two call sites was used.
        EXPECT_EQ(c.return_va, (c.what == "scaled" ? 0x44D606u : 0x44D61Eu));
    }
}

TEST_F(PlainText, ALonePercentSignIsPrintedThroughPercentS) {
    // Used as a format, this text would make the printer fetch an argument that was never passed.
    // Passing it as the argument of "%s" prints it literally.
    print("a%sb", 20, 40, 1);
    ASSERT_EQ(editor_calls().size(), 1u);
    const EditorCall& c = editor_calls()[0];
    EXPECT_EQ(guest_string(c.args[3]), "%s");
    EXPECT_EQ(c.args[4], TEXT);
    print("100%", 20, 40, 0x80);  // a trailing '%' too
    // The call list wasn't cleared, so the second print is at index 1.
    EXPECT_EQ(guest_string(editor_calls()[1].args[3]), "%s");
}

TEST_F(PlainText, TheScaledPrinterPlacesDesignUnits) {
    // Through the real scaled printer with no font loaded: nothing drawn,
    // the text formatted; the stand-in goes for this test.
    stand_ins_.clear();
    write_u32(0x49D9FC, 640), write_u32(0x49DA00, 480);
    // Locking and unlocking do nothing here, so the real printer can run without a drawing
    // surface.
    const StandIn lock(lock_draw_target, [] { stand_in_return(); });
    const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
    const StandIn dark(darken_band, [] {
        record_call("darken", 1);
        stand_in_return();
    });
    print("x", 320, 200, 0x80);
    ASSERT_EQ(editor_calls().size(), 1u);  // font 0 darkens its band at y - 13
    EXPECT_EQ(editor_calls()[0].what, "darken");
    // 200 becomes 240, a factor of 480 / 400. The 13 is taken off after scaling, giving 227;
    // scaling 187 instead would give about 224.
    EXPECT_EQ(editor_calls()[0].args[0], 240u - 13);  // design row 200 on 480 rows
}

// --- load_lookup_blocks -----------------------------------------------------------------

class LookupBlocks : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        fake_import("VirtualAlloc", imp_VirtualAlloc);
    }
};

TEST_F(LookupBlocks, TheClampTableAndThreeLoadsOfOneRecord) {
    static int loads = 0;
    // The static outlives the test body, so it is reset for a repeated run in the same process.
    loads = 0;
    const StandIn load(load_block_file, [] {
        ++loads;
        record_call("load", 0);
        const uint32_t record = guest().eax;
        const uint32_t slot = read_u32(record);
        // Each load leaves a different block address, so the last one can be recognized: 0x800003
        // after the first round and 0x800006 after the second.
        write_u32(record + 0x2C, 0x800000 + loads);
        write_u32(BLOCK_TABLE_A + 4 * slot, record);
        // The fake registers the record in table A each time, but in table B only while bit 1 of
        // its flags is clear.
        if ((read_u32(record + 0x28) & 2) == 0) write_u32(BLOCK_TABLE_B + 4 * slot, record);
        guest().eax = 1;
        stand_in_return();
    });
    for (uint32_t flags : {0u, 2u}) {
        editor_calls().clear();
        write_u32(BLOCK_TABLE_A + 4 * 9, 0x1234);  // cleared first
        // The record's first word is its slot, so it must turn up at byte 12 of the tables.
        write_u32(BLOCK_FILE_DESCRIPTOR, 3);
        write_u32(BLOCK_FILE_DESCRIPTOR + 0x28, flags);
        const GuestCall c{.eax = 9, .edx = 8, .ebx = 7, .ecx = 6, .esi = 5, .edi = 4, .ebp = 3};
        const GuestCall r = call_lifted(0x44D57E, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.eax, 1u);
        ASSERT_EQ(editor_calls().size(), 3u);
        for (const EditorCall& k : editor_calls()) EXPECT_EQ(k.eax, BLOCK_FILE_DESCRIPTOR);
        EXPECT_EQ(editor_calls()[2].return_va, 0x44D5B5u);
        EXPECT_EQ(read_u32(BLOCK_FILE_DESCRIPTOR + 0x2C), 0x800000u + loads);  // the last block
        EXPECT_EQ(read_u32(BLOCK_TABLE_A + 4 * 9), 0u);
        EXPECT_EQ(read_u32(BLOCK_TABLE_A + 12), BLOCK_FILE_DESCRIPTOR);
        // In the second round the fake skips table B, so a 0 here means the routine cleared the
        // entry left by the first round.
        EXPECT_EQ(read_u32(BLOCK_TABLE_B + 12), flags ? 0u : BLOCK_FILE_DESCRIPTOR);
    }
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0x0000), 0);
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0x030A), 16);
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0x7FFF), 255);
    // The two sampled indexes with the top bit set give 0, while 0x7FFF, the largest without it,
    // gives 255.
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0xFF00), 0);
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0x80FF), 0);
}

TEST_F(LookupBlocks, AMissingFileLeavesBothTablesEmpty) {
    // The real loader: the file named in the record is on no disc.
    write_u32(BLOCK_FILE_DESCRIPTOR, 1);
    put_guest_string(BLOCK_FILE_DESCRIPTOR + 4, "NOSUCH.BLK");
    write_u32(BLOCK_FILE_DESCRIPTOR + 0x2C, 0xABCD);
    // Starting at i + 1 leaves no entry 0, so each zero found later was written by the routine.
    for (uint32_t i = 0; i < 256; ++i) write_u32(BLOCK_TABLE_B + 4 * i, i + 1);
    const GuestCall r = call_lifted(0x44D57E, {});
    EXPECT_EQ(r.eax, 0u);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(read_u32(BLOCK_TABLE_A + 4 * i), 0u) << i;
        ASSERT_EQ(read_u32(BLOCK_TABLE_B + 4 * i), 0u) << i;
    }
    // A failed load must leave the record's block pointer as it was.
    EXPECT_EQ(read_u32(BLOCK_FILE_DESCRIPTOR + 0x2C), 0xABCDu);
    // The clamp table is expected even though the load failed and the result is 0.
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0x030A), 16);
}

}  // namespace
