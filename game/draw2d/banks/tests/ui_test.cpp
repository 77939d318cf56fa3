// The UI banks and names, the memory bank, the UI sprite routines, the
// gauge panel and the masked thumbnail.
#include <cmath>
#include <cstring>
#include <limits>

#include "game/draw2d/banks/tests/bank_fixture.h"
#include "game/platform/platform.h"
#include "tests/stand_ins.h"

namespace {

// Runs the lifted UI routines on tables planted in guest memory and checks what they store, return
// or pass on. The bank and name tests read the tables back, and the memory-bank tests follow the
// top of a small pool to see that blocks are taken and given back. The sprite and gauge tests put
// recording functions in place of the blit, copy and marker routines, so their results are lists
// of calls that have to be emptied before use. The masked blit and the fire columns write real
// pixels, which are read back. The fixed scratch addresses below are shared, so a test may combine
// only areas that do not overlap.
constexpr uint32_t UI_LOAD = 0x426C46, UI_FREE_ALL = 0x426F6F, LOOKUP = 0x427217, INDEX_OF = 0x4272B1;
constexpr uint32_t MEMORY_LOAD = 0x427020, MEMORY_FREE = 0x426FAD;
// POOL is the pool's descriptor and POOL_MEMORY the bytes it hands out. A pool of 0x10000 bytes
// ends exactly where RECORDS begins, so a larger one would run into the record tables.
constexpr uint32_t POOL = TEST_SCRATCH + 0xE0000, POOL_MEMORY = TEST_SCRATCH + 0x10000;
constexpr uint32_t IMAGE = TEST_SCRATCH + 0x40000;

BankFile::Record image(int32_t w, int32_t h, std::vector<uint8_t> pixels) {
    BankFile::Record r;
    r.width = w, r.height = h, r.image = true, r.pixels = std::move(pixels);
    return r;
}

using UiBanks = BankTest;

TEST_F(UiBanks, LoadsFiveTwoByteBanksAndReleasesThemWhole) {
    pixel_depth.set(16);
    // The file names lie 13 bytes apart, enough for eight characters, a dot, three more and the
    // terminator. The five entries name the same served file.
    for (uint32_t b = 0; b < 5; ++b) put_guest_string(UI_BANK_FILE_NAMES + 13 * b, FILE_NAME);
    BankFile file;
    file.palette[1] = 0x7FFF;
    file.records[0].palette = 0x55;  // no image
    file.records[2] = image(2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // An image without pixels still gets a block, because two-byte pixel blocks are 1024 bytes
    // longer than their pixels.
    file.records[3] = image(0, 5, {});
    serve(file.bytes());
    const std::vector<uint32_t> before = held();
    call_lifted(UI_LOAD, GuestCall{});
    call_lifted(UI_LOAD, GuestCall{});  // a reload frees the old banks
    ASSERT_TRUE(fake.exits.empty());
    // A bank holds four blocks: the palette, the records and the pixels of records 2 and 3. Twenty
    // after two loads means that the first set was released.
    EXPECT_EQ(held().size(), before.size() + 5 * 4);
    for (uint32_t b = 0; b < 5; ++b) {
        const uint32_t records = read_u32(UI_BANK_RECORDS + 4 * b);
        EXPECT_EQ(read_u32(records + SPRITE_PALETTE), 0x55u);
        const uint32_t r = records + 2 * SPRITE_RECORD_SIZE;
        EXPECT_EQ(read_u16(read_u32(r + SPRITE_PALETTE) + 2), 0xFFDF);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u8(read_u32(r + SPRITE_PIXELS) + i), i + 1);
        EXPECT_NE(read_u32(records + 3 * SPRITE_RECORD_SIZE + SPRITE_PIXELS), 0u);
    }
    call_lifted(UI_FREE_ALL, GuestCall{});
    call_lifted(UI_FREE_ALL, GuestCall{});  // every bank empty: nothing more
    EXPECT_EQ(held(), before);
    for (uint32_t b = 0; b < 5; ++b) EXPECT_EQ(read_u32(UI_BANK_RECORDS + 4 * b), 0u);
}

TEST_F(UiBanks, NamesAreFoundWithoutRegardToCase) {
    const char* names[4] = {"Health", "HEALTH", "\x80x", ""};
    for (uint32_t i = 0; i < 4; ++i) {
        // Names take 9 bytes and references 8, the bank first and then the sprite. Entries 0 and 1
        // differ only in case, so a search for either must stop at entry 0.
        put_guest_string(UI_SPRITE_NAMES + 9 * i, names[i]);
        write_u32(UI_SPRITE_REFS + 8 * i, 10 + i);
        write_u32(UI_SPRITE_REFS + 8 * i + 4, 20 + i);
    }
    for (uint32_t i = 4; i < 72; ++i) put_guest_string(UI_SPRITE_NAMES + 9 * i, "zz");
    constexpr uint32_t NAME = TEST_NAME, BANK = NAME + 0x40, SPRITE = NAME + 0x44;
    struct Case {
        const char* name;
        uint32_t index, bank, sprite;
    };
    // Case is ignored for letters only: 0x80 and 0xA0 differ in the same bit as an upper-case and
    // a lower-case letter but must not match. A name that is not found gives 0xFFFFFFFF as index,
    // bank and sprite, so the caller's two words are overwritten in that case too.
    for (const Case k : {Case{"hEALTH", 0, 10, 20}, Case{"\x80x", 2, 12, 22}, Case{"\x80X", 2, 12, 22},
                         Case{"", 3, 13, 23}, Case{"\xA0x", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}) {
        put_guest_string(NAME, k.name);
        const GuestCall c{.eax = NAME, .edx = BANK, .ebx = SPRITE, .ecx = 9};
        const GuestCall r = call_lifted(LOOKUP, c);
        EXPECT_EQ(r.eax, k.index) << k.name;
        EXPECT_EQ(read_u32(BANK), k.bank);
        EXPECT_EQ(read_u32(SPRITE), k.sprite);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(call_lifted(INDEX_OF, GuestCall{.eax = NAME}).eax, k.index);
    }
    put_guest_string(NAME, "health");
    // With one address for both results the bank, 10, is stored first and then replaced by the
    // sprite, 20.
    call_lifted(LOOKUP, GuestCall{.eax = NAME, .edx = BANK, .ebx = BANK});
    EXPECT_EQ(read_u32(BANK), 20u);  // the sprite is written last
}

// --- the memory bank ---------------------------------------------------------
class MemoryBank : public BankTest {
  protected:
    void SetUp() override {
        BankTest::SetUp();
        make_pool(0x10000);
    }
    // Base and top start equal, which makes the pool empty. Calling this again drops whatever was
    // taken before, so a test can go on with a pool of another size.
    void make_pool(uint32_t size) {
        write_u32(POOL + POOL_BASE, POOL_MEMORY);
        write_u32(POOL + POOL_TOP, POOL_MEMORY);
        write_u32(POOL + POOL_SIZE, size);
        application_pool.set(POOL);
    }
    uint32_t top() const { return read_u32(POOL + POOL_TOP); }
    // Places the whole file at IMAGE and passes its address and length. The result is 0 when the
    // bank was built and 0xFFFFFFFF when it was refused. The parameter is not const because
    // bytes() records the pixel positions in it.
    uint32_t load(BankFile& b) {
        const std::vector<uint8_t> bytes = b.bytes();
        std::memcpy(guest_ptr(IMAGE), bytes.data(), bytes.size());
        return call_lifted(MEMORY_LOAD, GuestCall{.eax = IMAGE, .edx = static_cast<uint32_t>(bytes.size())}).eax;
    }
};

TEST_F(MemoryBank, BuildsSpriteZeroInThreePoolBlocksAndReleasesThemNewestFirst) {
    pixel_depth.set(16);
    BankFile b;
    b.palette[0] = 0x7FFF, b.palette[1] = 0x0020, b.palette[2] = 0x001F, b.palette[3] = 0x8000;
    b.records[0] = image(2, 1, {1, 2, 3, 4});
    b.records[0].x_origin = 6;
    EXPECT_EQ(load(b), 0u);
    const uint32_t r = memory_bank.get();
    // The palette takes 512 bytes, one record 28, and two pixels of two bytes 4 + 1024. With 12
    // bytes on top of those sizes the pool's top moves by 1580. Only sprite 0 is kept, or the
    // records alone would take 7168.
    EXPECT_EQ(top(), POOL_MEMORY + 512 + 28 + (4 + 1024) + 12);
    EXPECT_EQ(read_u32(r + SPRITE_PALETTE), POOL_MEMORY);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(read_u16(POOL_MEMORY + 2 * i), (std::vector<uint16_t>{0xFFDF, 0x0040, 0x001F, 0x0000}[i]));
    EXPECT_EQ(read_u32(r + SPRITE_HOT_X), 6u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(read_u32(r + SPRITE_PIXELS) + i), i + 1);
    EXPECT_EQ(load(b), 0u);  // the first bank goes first: the same blocks again
    EXPECT_EQ(memory_bank.get(), r);
    call_lifted(MEMORY_FREE, GuestCall{});
    // The top is back at the base, so the three blocks were given back and none was left below
    // another.
    EXPECT_EQ(top(), POOL_MEMORY);
    EXPECT_EQ(memory_bank.get(), 0u);
}

TEST_F(MemoryBank, RefusesWhatCannotBeDrawnOrDoesNotFit) {
    struct Case {
        BankFile::Record record;
        uint32_t pool;
    };
    BankFile::Record outside = image(2, 1, {1, 2, 3, 4});
    const std::vector<Case> cases = {
        {BankFile::Record{.width = 2, .height = 2}, 0x10000},  // no image
        {image(-1, 2, {1}), 0x10000},
        {image(0x10000, 0x8000, {1}), 0x10000},  // 2n + 1024 past 32 bits
        {image(2, 2, {1, 2}), 512 + 28 + 8 + 1024 + 12 - 1},  // the pixel block alone does not fit
    };
    for (const Case& k : cases) {
        make_pool(k.pool);
        BankFile b;
        b.records[0] = k.record;
        EXPECT_EQ(load(b), 0xFFFFFFFFu) << k.record.width;
        EXPECT_EQ(top(), POOL_MEMORY);
        EXPECT_EQ(memory_bank.get(), 0u);
    }
    // A pixel run past the image's end, and an image shorter than its tail.
    make_pool(0x10000);
    BankFile b;
    b.records[0] = outside;
    const std::vector<uint8_t> bytes = b.bytes();
    std::memcpy(guest_ptr(IMAGE), bytes.data(), bytes.size());
    // Record 0 opens the last 7172 bytes of the file. Its two pixels need four bytes, but from
    // three bytes before the end only three are left, so the run passes the end by one.
    write_u32(IMAGE + bytes.size() - 7172 + SPRITE_PIXELS, static_cast<uint32_t>(bytes.size()) - 3);
    EXPECT_EQ(call_lifted(MEMORY_LOAD, GuestCall{.eax = IMAGE, .edx = static_cast<uint32_t>(bytes.size())}).eax,
              0xFFFFFFFFu);
    EXPECT_EQ(call_lifted(MEMORY_LOAD, GuestCall{.eax = IMAGE, .edx = 7171}).eax, 0xFFFFFFFFu);
    EXPECT_EQ(top(), POOL_MEMORY);
}

// --- UI sprites, the gauge panel ----------------------------------------------
constexpr uint32_t RECORDS = TEST_SCRATCH + 0x20000;

struct BlitCall {
    uint32_t eax, ebx, ecx, x, y, mode, record;
};
std::vector<BlitCall> blits;
// Copies the registers and the four words of the argument block at esi before returning, because
// the block belongs to the caller.
void record_blit() {
    const GuestContext& g = guest();
    blits.push_back({g.eax, g.ebx, g.ecx, read_u32(g.esi), read_u32(g.esi + 4), read_u32(g.esi + 8),
                     read_u32(g.esi + 12)});
    stand_in_return();
}

using UiSprites = BankTest;

TEST_F(UiSprites, RoutinesPassModeBrightnessAndHalvingFlags) {
    const StandIn blit(sprite_blit, record_blit);
    write_u32(UI_BANK_RECORDS + 4, RECORDS);
    // A grouped bank numbers its sprites in rows of 16, so the record is sprite x 16 + row;
    // without the flag the row is ignored.
    write_u8(UI_BANK_GROUP_FLAGS + 1, 1);
    struct Case {
        uint32_t va, mode, brightness, pops;
    };
    // The columns are the routine, the mode and brightness it must pass to the blit, and the stack
    // bytes it removes. The routine that removes 8 takes one more argument, the 7, and hands it on
    // in eax; the others pass 0 there.
    const Case routines[] = {{0x4274B0, 0x10, 0, 4}, {0x42756A, 0, 0, 4}, {0x427624, 0, 1, 4},
                             {0x4276E1, 8, 0, 8}, {0x42779C, 0x10, 1, 4}};
    for (const Case k : routines) {
        blits.clear();
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 5, .ecx = 30, .esi = 0x51, .edi = 0x52, .ebp = 0x53,
                          .stack = {40, 7}};
        const GuestCall r = call_lifted(k.va, c);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].mode, k.mode);
        EXPECT_EQ(blits[0].ecx, k.brightness);
        EXPECT_EQ(blits[0].eax, k.pops == 8 ? 7u : 0u);
        EXPECT_EQ(blits[0].record, RECORDS + 37 * SPRITE_RECORD_SIZE);  // 2 x 16 + 5
        EXPECT_EQ(blits[0].x, 30u);
        EXPECT_EQ(blits[0].y, 40u);
        EXPECT_EQ(r.esp, r.call_esp + k.pops);
        EXPECT_EQ(r.esi, 0x51u);
        EXPECT_EQ(r.edi, 0x52u);
        EXPECT_EQ(r.ebp, 0x53u);
    }
    struct Screen {
        uint32_t w, h, flags;
    };
    write_u32(UI_BANK_RECORDS, RECORDS + 0x2000);
    // Bit 0 halves across and bit 8 halves down. At 400 x 400 only the width counts as small, so
    // the flags are 1, while 320 x 200 sets both bits.
    for (const Screen s : {Screen{640, 480, 0}, Screen{320, 200, 0x101}, Screen{400, 400, 1}}) {
        blits.clear();
        screen_width.set(s.w), screen_height.set(s.h);
        call_lifted(0x4274B0, GuestCall{.eax = 0, .edx = 2, .ebx = 9, .stack = {0}});  // ungrouped: record 2
        // This routine takes neither a bank nor a record, but it must derive the same halving
        // flags from the screen size and use mode 0x10.
        call_lifted(0x427432, GuestCall{.eax = 16, .edx = 64});
        ASSERT_EQ(blits.size(), 2u);
        EXPECT_EQ(blits[0].ebx, s.flags);
        EXPECT_EQ(blits[0].record, read_u32(UI_BANK_RECORDS) + 2 * SPRITE_RECORD_SIZE);
        EXPECT_EQ(blits[1].ebx, s.flags);
        EXPECT_EQ(blits[1].mode, 0x10u);
    }
}

// Also a bank in range whose file was never loaded (no records): banks 0
// and 3 here.
TEST_F(UiSprites, PicturesOutsideTheTablesDrawNothing) {
    const StandIn blit(sprite_blit, record_blit);
    // Banks 1, 2 and 4 get record tables 0x2000 bytes apart, more than the 7168 bytes that 256
    // records take.
    write_u32(UI_BANK_RECORDS + 4, RECORDS);
    write_u32(UI_BANK_RECORDS + 8, RECORDS + 0x2000);
    write_u32(UI_BANK_RECORDS + 16, RECORDS + 0x4000);
    write_u8(UI_BANK_GROUP_FLAGS + 1, 1);
    struct Case {
        uint32_t bank, sprite, row;
        bool drawn;
    } cases[] = {
        {7, 1, 0, false},  {0x10000000, 1, 0, false}, {0xFFFFFFFF, 1, 0, false}, {5, 0, 0, false},
        {4, 255, 0, true}, {4, 256, 0, false},        {1, 15, 15, true},         {1, 16, 0, false},
        {1, 15, 16, false}, {1, 0x10000000, 0, false}, {2, 0, 0, true},          {0, 0, 0, false},
        {3, 1, 0, false},  {0, 255, 0, false},
    };
    for (const Case k : cases) {
        for (const uint32_t va : {0x4274B0u, 0x42756Au, 0x427624u, 0x4276E1u, 0x42779Cu}) {
            blits.clear();
            const GuestCall c{.eax = k.bank, .edx = k.sprite, .ebx = k.row, .ecx = 30, .esi = 0x51, .edi = 0x52,
                              .ebp = 0x53, .stack = {40, 7}};
            const GuestCall r = call_lifted(va, c);
            EXPECT_EQ(blits.size(), k.drawn ? 1u : 0u) << k.bank << " " << k.sprite << " " << k.row;
            // The stack arguments are removed even when nothing is drawn; otherwise the caller's
            // stack would be off after a refused picture.
            EXPECT_EQ(r.esp, r.call_esp + (va == 0x4276E1u ? 8 : 4));
            EXPECT_EQ(r.esi, 0x51u);
            EXPECT_EQ(r.edi, 0x52u);
            EXPECT_EQ(r.ebp, 0x53u);
        }
    }
}

TEST_F(UiSprites, MaskedBlitTakesEveryOtherPixelOnSmallScreens) {
    for (uint32_t r = 0; r < 64; ++r) {
        // The value of a source pixel names its place, row in the high byte and column in the low
        // one, so a pixel on the screen tells where it came from.
        for (uint32_t c = 0; c < 64; ++c) write_u16(IMAGE + 128 * r + 2 * c, static_cast<uint16_t>(0x100 * r + c));
        write_u32(MASKED_BLIT_MASK + 8 * r, 0xFFFFFFFF);
        // A mask row is two words with the leftmost column in the lowest bit, so clearing bit 0 of
        // the second word masks out column 32.
        write_u32(MASKED_BLIT_MASK + 8 * r + 4, 0xFFFFFFFE);  // column 32 stays
    }
    struct Screen {
        uint32_t w, h, sx, sy;
    };
    for (const Screen s : {Screen{640, 480, 1, 1}, Screen{320, 400, 2, 1}, Screen{320, 200, 2, 2}, Screen{640, 200, 1, 2}}) {
        small_screen(s.w, 64);
        // Set after small_screen(): the target keeps its 64 rows, while the choice to halve
        // depends on this height alone.
        screen_height.set(s.h);
        // Planted on the spot where column 32 would land: 3 + 32 at full width, 3 + 16 when
        // halved. It has to survive the blit.
        write_u16(SCREEN + 2 * (s.w * 1 + 32 / s.sx + 3), 0xBEEF);
        const GuestCall r = call_lifted(0x427B8C, GuestCall{.eax = IMAGE, .edx = 3, .ebx = 1, .ecx = 8});
        EXPECT_EQ(r.ecx, 8u);
        EXPECT_EQ(pixel(3, 1), 0);
        // One step right and down on the screen is sx columns and sy rows in the source, so 0x0202
        // when both directions are halved.
        EXPECT_EQ(pixel(4, 2), static_cast<uint16_t>(0x100 * s.sy + s.sx));
        EXPECT_EQ(pixel(3 + 32 / s.sx, 1), 0xBEEF);  // mask bit 0
        EXPECT_EQ(pixel(3 + 64 / s.sx, 1), 0);        // past the drawn width
    }
}

// The gauge: seven pairs in bank 0, fills of 64 x 84 two-byte pixels.
constexpr uint32_t FILLS = TEST_SCRATCH + 0x30000, FILL_BLOCK = 2 * 64 * 84 + 1024;
constexpr uint32_t K = 0x4C4BD4;  // the nine constants

struct CopyCall {
    uint32_t eax, ebx, ecx, edx, edi, first_fill, second_fill;
};
std::vector<CopyCall> copies;
std::vector<std::array<uint32_t, 5>> markers;
// Notes which two fills the block at esi holds during the copy. The panel restores them
// afterwards, so reading the block after the call would miss a swap.
void record_copy() {
    const GuestContext& g = guest();
    copies.push_back({g.eax, g.ebx, g.ecx, g.edx, g.edi, read_u32(g.esi + UI_OVERLAY_A), read_u32(g.esi + UI_OVERLAY_B)});
    stand_in_return();
}
void record_marker() {
    const GuestContext& g = guest();
    markers.push_back({g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4)});
    stand_in_return(4);
}

class Gauge : public BankTest {
  protected:
    // Seven pictures sit in records 1 to 7 of bank 0, and pair i refers to record i + 1. Records 2
    // and 3 are the resting fills, 5 and 6 their substitutes and 7 the marker.
    void SetUp() override {
        BankTest::SetUp();
        copies.clear(), markers.clear();
        write_u32(UI_BANK_RECORDS, RECORDS);
        for (uint32_t i = 0; i < 7; ++i) {
            const uint32_t r = RECORDS + SPRITE_RECORD_SIZE * (i + 1);
            write_u32(r + SPRITE_WIDTH, 64), write_u32(r + SPRITE_HEIGHT, 84);
            // The seven fills take 7 x 11776 = 0x14200 bytes and so reach beyond IMAGE, which a
            // gauge test therefore cannot use as well.
            write_u32(r + SPRITE_PIXELS, FILLS + FILL_BLOCK * i);
            write_u32(GAUGE_PAIR_BANK[i], 0);
            write_u32(GAUGE_PAIR_INDEX[i], i + 1);
        }
        for (uint32_t i = 0; i < 4; ++i) write_u32(GAUGE_IMAGE_BLOCK + 8 + 4 * i, record(i + 1));
        const double k[9] = {49.0, 49.0, 2.0, 90.0, 10.0, 100.0, 200.0, 60.0, 30.0};
        for (uint32_t i = 0; i < 9; ++i) write_f64(K + 8 * i, k[i]);
        ui_scale_x.set(1), ui_scale_y.set(1);
        screen_height.set(480);  // full size: no halving flags
        // Both remembered values start at 50, the level from which the tests count a fall or a
        // rise.
        gauge1_previous.set(50.0f), gauge2_previous.set(50.0f);
    }
    static uint32_t record(uint32_t pair) { return RECORDS + SPRITE_RECORD_SIZE * pair; }
    // Gives the bits of the float unchanged, because the routine takes its four values as raw
    // 32-bit stack words.
    static uint32_t bits(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    }
    // Passes the four values and the position 20, 390 on the stack; the routine must remove these
    // 24 bytes and keep the registers other than eax.
    void draw(float health, float energy, float third, float indicator) {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6,
                          .stack = {bits(health), bits(energy), bits(third), bits(indicator), 20, 390}};
        const GuestCall r = call_lifted(0x427859, c);
        EXPECT_EQ(r.esp, r.call_esp + 24);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
};

TEST_F(Gauge, FallsAndRisesSwapTheFillsForOneCall) {
    const StandIn copy(ui_image_copy, record_copy);
    draw(48.5f, 50.0f, 1.0f, 0.0f);
    draw(48.5f, 51.5f, 1.0f, 0.0f);
    // 48.5 was a fall of 1.5 from 50 and 51.5 a rise of 1.5, and both swapped a fill. A change of
    // 0.5 is too small: the resting fill is used and 51.5 stays remembered, so small steps add up
    // until they count.
    draw(48.5f, 52.0f, 1.0f, 0.0f);  // a rise of 0.5 since the remembered 51.5
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].first_fill, record(5));
    EXPECT_EQ(copies[0].second_fill, record(3));
    EXPECT_EQ(copies[1].first_fill, record(2));
    EXPECT_EQ(copies[1].second_fill, record(6));
    EXPECT_EQ(copies[2].second_fill, record(3));
    EXPECT_EQ(gauge1_previous.get(), 48.5f);
    EXPECT_EQ(gauge2_previous.get(), 51.5f);
    EXPECT_EQ(read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_A), record(2));
    // Bar mode: value / 49 x scale, chopped; 1.0 / 49 x 49 falls short of 1.
    EXPECT_EQ(copies[0].ecx, 0u);
    // 48.5 / 49 x 2 is about 1.98, which is chopped to 1 and not rounded to 2.
    EXPECT_EQ(copies[0].eax, static_cast<uint32_t>(48.5 / 49.0 * 2.0));
    EXPECT_EQ(copies[0].edx, 0u);
    EXPECT_EQ(copies[0].edi, 0u);
    // Health at or below 0 after a fall: both remembered values reset.
    draw(-3.0f, 10.0f, 1.0f, 0.0f);
    EXPECT_EQ(gauge1_previous.get(), 100.0f);
    EXPECT_EQ(gauge2_previous.get(), 10.0f);  // energy falls below the reset 100
}

// A NaN health counts as a fall (the compare is unordered) and its level
// is the integer indefinite, with the unit's warning line.
TEST_F(Gauge, NanHealthSwapsAndStoresTheIndefiniteLevel) {
    const StandIn copy(ui_image_copy, record_copy);
    // Capture has to start before the draw, since the warning is written during the call.
    testing::internal::CaptureStderr();
    draw(std::numeric_limits<float>::quiet_NaN(), 50.0f, 1.0f, 0.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first_fill, record(5));
    // 0x80000000 is what the x86 conversion to a 32-bit integer stores for a NaN.
    EXPECT_EQ(copies[0].eax, 0x80000000u);
    EXPECT_TRUE(std::isnan(gauge1_previous.get()));
    EXPECT_NE(err.find("integer indefinite"), std::string::npos) << err;
    EXPECT_NE(err.find("0x004279BF"), std::string::npos) << err;
}

TEST_F(Gauge, ThirdValueZeroShowsTheBlinkingIndicatorAndItsMarker) {
    const StandIn copy(ui_image_copy, record_copy);
    const StandIn marker(draw_ui_sprite, record_marker);
    indicator_blink.set(0);
    draw(49.0f, 49.0f, 0.0f, 95.0f);  // at or above 90: blinks
    // Negative zero compares equal to zero, so this call shows the indicator as well, and the
    // blink flag turns from on to off.
    draw(49.0f, 49.0f, -0.0f, 95.0f);
    // After on and off, another blink would turn the flag on again; the 0 expected here shows that
    // a value inside the limits clears it.
    draw(49.0f, 49.0f, 0.0f, 50.0f);  // inside: cleared
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].edx, 1u);
    EXPECT_EQ(copies[0].edi, 0x10000u);
    EXPECT_EQ(copies[1].edi, 0u);
    EXPECT_EQ(copies[2].edi, 0u);
    // (95 + 100) / 200 x 60 = 58.5 -> 58; 49 / 100 x 30 = 14.7 -> 14.
    EXPECT_EQ(copies[0].ecx, 58u);
    EXPECT_EQ(copies[0].eax, 14u);
    ASSERT_EQ(markers.size(), 3u);
    // The marker is sprite 7 of bank 0, drawn 30 to the right of the panel's 20. It rises with the
    // level: 390 + 77 - 58 = 409.
    EXPECT_EQ(markers[0], (std::array<uint32_t, 5>{0, 7, 0, 50, 390 + 77 - 58}));
}

TEST_F(Gauge, FireColumnsGoIntoTheFillsAlphaBytes) {
    for (uint32_t r = 0; r < 84; ++r)
        for (uint32_t c = 0; c < 64; ++c) write_u8(FIRE_BUFFER + 64 * r + c, static_cast<uint8_t>(3 * r + c));
    call_lifted(0x427AE9, GuestCall{});
    const uint32_t first = FILLS + FILL_BLOCK * 1, second = FILLS + FILL_BLOCK * 2;
    for (const uint32_t r : {0u, 83u}) {
        for (const uint32_t k : {0u, 31u}) {
            // The first fill takes 32 buffer columns from column 25 into its left half, the second
            // 32 from column 10 into its right half. Values are cut to a byte: row 83, k 31 gives
            // 249 + 25 + 31 = 305, stored as 49.
            EXPECT_EQ(read_u8(first + 128 * r + 2 * k + 1), static_cast<uint8_t>(3 * r + 25 + k));
            EXPECT_EQ(read_u8(second + 128 * r + 2 * (32 + k) + 1), static_cast<uint8_t>(3 * r + 10 + k));
            EXPECT_EQ(read_u8(first + 128 * r + 2 * k), 0);  // palette bytes untouched
        }
    }
    // A fill too small for 84 rows of 128 bytes is skipped.
    write_u32(record(2) + SPRITE_HEIGHT, 10);
    write_u8(first + 1, 0xEE);
    call_lifted(0x427AE9, GuestCall{});
    EXPECT_EQ(read_u8(first + 1), 0xEE);
}

TEST_F(Gauge, NamesNotFoundGiveNoRecordsAndNothingIsDrawnWithThem) {
    const char* names[7] = {"panel", "fill1", "fill2", "fill3", "alt1", "alt2", "marker"};
    for (uint32_t i = 0; i < 7; ++i) put_guest_string(0x4C4B95 + 8 * i, names[i]);
    // Only the second of the seven names can be found, in another case and at index 3, whose
    // reference is bank 0, sprite 4.
    for (uint32_t i = 0; i < 72; ++i) put_guest_string(UI_SPRITE_NAMES + 9 * i, i == 3 ? "FILL1" : "zz");
    write_u32(UI_SPRITE_REFS + 8 * 3, 0);
    write_u32(UI_SPRITE_REFS + 8 * 3 + 4, 4);
    call_lifted(0x427315, GuestCall{});
    EXPECT_EQ(read_u32(GAUGE_IMAGE_BLOCK + UI_BASE), 0u);
    EXPECT_EQ(read_u32(GAUGE_IMAGE_BLOCK + UI_OVERLAY_A), record(4));
    // A name that was not found leaves 0xFFFFFFFF as the pair's bank and a null record in the
    // image block, and drawing has to test for both.
    EXPECT_EQ(read_u32(GAUGE_PAIR_BANK[4]), 0xFFFFFFFFu);
    const StandIn copy(ui_image_copy, record_copy);
    const StandIn marker(draw_ui_sprite, record_marker);
    // The third value is 0, which would normally add the marker, so this one call covers both the
    // missing panel and the missing marker.
    draw(50.0f, 50.0f, 0.0f, 0.0f);
    EXPECT_TRUE(copies.empty());
    EXPECT_TRUE(markers.empty());
}

}  // namespace
