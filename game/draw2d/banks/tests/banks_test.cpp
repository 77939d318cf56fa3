// Sprite bank files, the bank table, the fonts and the blend tables.
#include <algorithm>

#include "game/draw2d/banks/tests/bank_fixture.h"
#include "game/platform/platform.h"
#include "tests/stand_ins.h"

namespace {

// Drives the lifted bank, font and blend routines by address through call_lifted and compares the
// guest memory and registers they leave with fixed numbers. A test builds a bank file in host
// memory, hands it to serve(), loads it into a slot and then follows the slot's record table to
// palettes and pixels. Heap tests take held() before and after, so that a leaked or doubly
// released block shows as a difference. The blit test puts host functions in place of the lock and
// blit routines, and these write to counters shared by the whole namespace, which the test must
// reset first.
constexpr uint32_t LOAD_FONT = 0x425C61, FREE_FONT = 0x425D77, FREE_BANK = 0x425630, BANK_RECORD = 0x425593,
                   TRAILER = 0x4256C7;

// Reads a loaded record as its seven 32-bit words in memory order: palette, width, height, the two
// origins, the reserved word and the pixels.
std::vector<uint32_t> fields(uint32_t r) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < 7; ++k) out.push_back(read_u32(r + 4 * k));
    return out;
}

// Nothing ties the length of pixels to w x h: the tests pass twice as many bytes for two-byte
// pixels, and a single byte for sizes that must be refused.
BankFile::Record image(int32_t w, int32_t h, std::vector<uint8_t> pixels, int32_t x_origin = 0) {
    BankFile::Record r;
    r.width = w, r.height = h, r.x_origin = x_origin, r.image = true, r.pixels = std::move(pixels);
    return r;
}

using SpriteBanks = BankTest;

TEST_F(SpriteBanks, LoadsPaletteRecordsPixelsAndTrailer) {
    const uint16_t file[7] = {0x7FFF, 0xFFFF, 0x8000, 0x03E0, 0x7C00, 0x001F, 0x1234};
    // At depth 16 red and green move up one bit, blue stays and the file's top bit is lost: 0x1234
    // gives (0x1220 << 1) + 0x14 = 0x2454, and 0x8000 gives 0. Green's new low bit stays 0, so
    // white is 0xFFDF and not 0xFFFF. At depth 15 the words are kept as they are, top bit
    // included.
    const uint16_t rgb565[7] = {0xFFDF, 0xFFDF, 0x0000, 0x07C0, 0xF800, 0x001F, 0x2454};
    for (const uint32_t depth : {16u, 15u}) {
        pixel_depth.set(depth);
        BankFile b;
        std::copy(file, file + 7, b.palette.begin());
        b.records[0] = {.palette = 0xDEADBEEF, .width = 5, .height = 6, .x_origin = 7, .y_origin = 8, .reserved = 9};
        b.records[1] = image(3, 2, {1, 2, 3, 4, 5, 6});
        b.trailer = 0xCAFEF00D;
        serve(b.bytes());
        load_bank("scene.dat", 4);
        EXPECT_TRUE(fake.exits.empty());
        // Without an image the record comes through unchanged; with one, as in record 1 below, the
        // palette and pixels words are replaced by guest addresses.
        EXPECT_EQ(fields(record(4, 0)), (std::vector<uint32_t>{0xDEADBEEF, 5, 6, 7, 8, 9, 0}));
        const uint32_t palette = read_u32(record(4, 1) + SPRITE_PALETTE);
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(read_u16(palette + 2 * i), depth == 16 ? rgb565[i] : file[i]) << i;
        const uint32_t pixels = read_u32(record(4, 1) + SPRITE_PIXELS);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u8(pixels + i), i + 1);
        EXPECT_EQ(call_lifted(TRAILER, GuestCall{.eax = 4}).eax, 0xCAFEF00Du);
        // A record takes 28 bytes, so the last one, 255, lies 255 x 28 = 7140 bytes after record
        // 0.
        EXPECT_EQ(call_lifted(BANK_RECORD, GuestCall{.eax = 4, .edx = 255}).eax, record(4, 0) + 7140);
    }
}

// The marker is searched in the upper-cased name, which the caller keeps.
TEST_F(SpriteBanks, PixelWidthFollowsTheNameAndEmptyImagesDifferByKind) {
    put_guest_string(0x4C4A31, "NE");  // in SCENE.DAT only once upper-cased
    BankFile b;
    b.records[3] = image(2, 1, {1, 2, 3, 4});
    b.records[4] = image(0, 7, {});
    serve(b.bytes());
    load_bank("scene.dat", 1);
    EXPECT_EQ(guest_string(TEST_NAME), "SCENE.DAT");
    const uint32_t pixels = read_u32(record(1, 3) + SPRITE_PIXELS);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(pixels + i), i + 1);  // two bytes a pixel
    EXPECT_NE(read_u32(record(1, 4) + SPRITE_PIXELS), 0u);                    // 1024 bytes, nothing read
    EXPECT_TRUE(fake.exits.empty());
    // This marker does not occur in the name, so the same file is now read with one byte a pixel,
    // and the 0 x 7 image asks for a block of 0 bytes, which ends the load.
    put_guest_string(0x4C4A31, "@2");
    load_bank("scene.dat", 2);  // one byte a pixel: no block for 0 bytes
    EXPECT_TRUE(ended(999, "message 4999751"));
}

TEST_F(SpriteBanks, SizesThatWrapOrGoNegativeEndTheLoad) {
    struct Case {
        const char* marker;
        int32_t w, h;
    };
    uint32_t slot = 0;  // a load that ended leaves its slot half built: one slot each
    // As 32-bit numbers the sizes are -1 x 2 = 0xFFFFFFFE, 0x10000 x 0x10000 = 2^32, which wraps
    // to 0, and for two-byte pixels 2 x 0x8000 x 0x10000, which is 2^32 again.
    for (const Case k : {Case{"@2", -1, 2}, Case{"@2", 0x10000, 0x10000}, Case{"NE", 0x8000, 0x10000}}) {
        fake.exits.clear(), fake.boxes.clear();
        BankFile b;
        b.records[0] = image(k.w, k.h, {9});
        serve(b.bytes());
        put_guest_string(0x4C4A31, k.marker);
        load_bank("scene.dat", slot++);
        EXPECT_TRUE(ended(999, "message 4999751")) << k.w << " x " << k.h;
    }
}

TEST_F(SpriteBanks, AcceptsAFileOfExactlyTheTailAndRefusesOneByteLess) {
    // 7172 is the directory of 256 x 28 = 7168 bytes plus the trailer's four. Such a file has no
    // 512 bytes of its own for a palette and is still accepted.
    std::vector<uint8_t> tail(7172, 0);
    tail[0] = 0x44, tail[1] = 0x33, tail[2] = 0x22, tail[3] = 0x11;
    tail[7171] = 0xAB;
    serve(tail);
    const std::vector<uint32_t> before = held();
    load_bank("scene.dat", 5);
    EXPECT_TRUE(fake.exits.empty());
    EXPECT_EQ(read_u32(record(5, 0) + SPRITE_PALETTE), 0x11223344u);
    // The trailer is the last four bytes, low byte first, so the 0xAB at offset 7171 becomes its
    // top byte.
    EXPECT_EQ(read_u32(SPRITE_BANK_TRAILERS + 4 * 5), 0xAB000000u);
    call_lifted(FREE_BANK, GuestCall{.eax = 5});  // a bank without images: its palette still goes
    EXPECT_EQ(held(), before);
    tail.pop_back();
    serve(tail);
    load_bank("scene.dat", 5);
    EXPECT_TRUE(ended(999, "message 4999648"));
}

// Record 0 without an image holds file bytes where the palette's address
// would be: the release finds the block through the first image instead.
TEST_F(SpriteBanks, ReloadAndFreeReleaseEveryBlockOnce) {
    BankFile b;
    b.records[0].palette = 0x12345678;
    b.records[1] = image(2, 2, {1, 2, 3, 4});
    // A second image shares the palette block with the first; the release must free that block
    // once, not once for each image.
    b.records[9] = image(1, 1, {5});
    serve(b.bytes());
    const std::vector<uint32_t> before = held();
    load_bank("scene.dat", 7);
    load_bank("scene.dat", 7);  // the old bank goes first
    EXPECT_EQ(held().size(), before.size() + 4);  // palette, records, two images
    call_lifted(FREE_BANK, GuestCall{.eax = 7});
    EXPECT_EQ(held(), before);
    EXPECT_EQ(read_u32(SPRITE_BANK_RECORDS + 4 * 7), 0u);
    EXPECT_EQ(read_u32(SPRITE_BANK_TRAILERS + 4 * 7), 0u);
    call_lifted(FREE_BANK, GuestCall{.eax = 7});  // empty: nothing happens
    EXPECT_EQ(held(), before);
    EXPECT_TRUE(fake.exits.empty());
}

// With the heap used up the load stops with a message of its own, different from the one for a
// pixel block.
TEST_F(SpriteBanks, AnUntakenPaletteBlockEndsTheLoad) {
    serve(BankFile{}.bytes());
    exhaust_heap();
    load_bank("scene.dat", 0);
    EXPECT_TRUE(ended(999, "message 4999734"));
}

TEST_F(SpriteBanks, ProductTablesAndBlends) {
    call_lifted(0x424F7E, GuestCall{});
    // An entry is the product of its row and column: row 31, column 30 holds 930, and row 63,
    // column 63 of the larger table holds 3969.
    EXPECT_EQ(read_u32(PRODUCT_TABLE_32 + 4 * (32 * 31 + 30)), 930u);
    EXPECT_EQ(read_u32(PRODUCT_TABLE_64 + 4 * (64 * 63 + 63)), 3969u);
    struct Channel {
        uint32_t va, a, b, w, out;
    };
    // The results fit weights that add up to one less than the divisor, so two equal full channels
    // lose one step: 31 x 31 / 32 = 30 and 63 x 63 / 64 = 62. For 20 and 10 at weight 32 the
    // halved weight is 16: (20 x 15 + 10 x 16) / 32 = 14, rounded down.
    for (const Channel k : {Channel{0x425023, 31, 31, 17, 30}, Channel{0x425023, 31, 0, 0, 30},
                            Channel{0x425023, 20, 10, 32, 14}, Channel{0x42507E, 63, 63, 40, 62}})
        EXPECT_EQ(call_lifted(k.va, GuestCall{.eax = k.a, .edx = k.b, .ebx = k.w}).eax, k.out);
    struct Pixel {
        uint32_t depth, a, b, w, out;
    };
    // White on white at depth 16 gives red and blue 30 but green 60, not the 62 of the six-bit
    // channel blend, so green's low bit does not survive. In the last case red is 31 x 16 / 32 =
    // 15, which is 0x7800 in place.
    for (const Pixel k : {Pixel{16, 0xFFFF, 0xFFFF, 9, 0xF79E}, Pixel{15, 0x7FFF, 0x7FFF, 9, 0x7BDE},
                          Pixel{16, 0x0020, 0x0020, 40, 0x0000}, Pixel{16, 0x0000, 0xF800, 32, 0x7800}}) {
        pixel_depth.set(k.depth);
        blend_weight.set(static_cast<uint8_t>(k.w));
        // The second pixel goes in and the result comes out in ebx; edx and ecx hold filler values
        // that the routine has to give back.
        const GuestCall c{.eax = k.a, .edx = 0x77, .ebx = k.b, .ecx = 0x88};
        const GuestCall r = call_lifted(0x4250D6, c);
        EXPECT_EQ(r.ebx, k.out);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX);
    }
}

int locks, unlocks;
std::vector<std::array<uint32_t, 7>> blits;  // eax, ebx, ecx and the block
void count_lock() {
    ++locks;
    stand_in_return();
}
void count_unlock() {
    ++unlocks;
    stand_in_return();
}
// Takes the registers and the four words at esi, which are x, y, mode and record, before
// stand_in_return() hands control back to the lifted caller.
void record_blit() {
    const GuestContext& g = guest();
    blits.push_back({g.eax, g.ebx, g.ecx, read_u32(g.esi), read_u32(g.esi + 4), read_u32(g.esi + 8), read_u32(g.esi + 12)});
    stand_in_return();
}

// The pointer of the editor: two-byte pixels under the draw lock; a record
// without an image is never handed to the blit.
TEST_F(SpriteBanks, BankSpritesDrawUnderTheLock) {
    put_guest_string(0x4C4A31, "NE");
    BankFile b;
    b.records[1] = image(1, 1, {1, 63});
    serve(b.bytes());
    load_bank("scene.dat", 10);
    const StandIn lock(lock_draw_target, count_lock), unlock(unlock_draw_target, count_unlock),
        blit(sprite_blit, record_blit);
    locks = unlocks = 0;
    blits.clear();
    // Sprite 1 has an image and sprite 2 has none. Both calls take and release the lock, but only
    // the first reaches the blit. The x of 0xFFFFFE0C is -500 and must arrive unclipped.
    for (const uint32_t sprite : {1u, 2u}) {
        const GuestCall c{.eax = 10, .edx = sprite, .ebx = 0xFFFFFE0C, .ecx = 7, .esi = 0x51, .edi = 0x52, .ebp = 0x53};
        const GuestCall r = call_lifted(0x4255D0, c);
        EXPECT_EQ(r.esi, 0x51u);
        EXPECT_EQ(r.edi, 0x52u);
        EXPECT_EQ(r.ebp, 0x53u);
    }
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(unlocks, 2);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0], (std::array<uint32_t, 7>{0, 0, 0, 0xFFFFFE0C, 7, 0x10, record(10, 1)}));
}

// --- fonts ------------------------------------------------------------------
using Fonts = BankTest;

TEST_F(Fonts, AdvancesComeFromWidthLessOriginAndTheSpaceFromTheDigitZero) {
    BankFile b;
    b.records[0x30] = image(9, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 2);
    // The space has a glyph 100 wide, yet its advance must be 7, the digit zero's 9 - 2.
    b.records[0x20] = image(100, 1, std::vector<uint8_t>(100, 1));
    b.records[0x41] = {.width = 3, .x_origin = 5};  // no image: its fields still count
    serve(b.bytes());
    for (const uint32_t n : {2u, 3u}) {
        // The load upper-cases the name in place, so the lower-case name is written again before
        // the next load.
        put_guest_string(TEST_NAME, "scene.dat");
        call_lifted(LOAD_FONT, GuestCall{.eax = TEST_NAME, .edx = n, .ebx = 4});
        const uint32_t font = font_record(n);
        EXPECT_EQ(read_u32(font + FONT_LOADED), 1u);
        EXPECT_EQ(read_u32(font + FONT_EXTRA_SPACING), 4u);
        // A font uses the bank slot of its own number, so loading font 2 or 3 also replaces the
        // sprite bank in that slot.
        EXPECT_EQ(read_u32(font + FONT_BANK), n);
        EXPECT_EQ(read_i32(font + FONT_ADVANCE + 4 * 0x20), 7);
        EXPECT_EQ(read_i32(font + FONT_ADVANCE + 4 * 0x30), 7);
        EXPECT_EQ(read_i32(font + FONT_ADVANCE + 4 * 0x41), -2);
        EXPECT_EQ(read_i32(font + FONT_ADVANCE + 4 * 0x42), 0);
    }
    EXPECT_NE(read_u32(SPRITE_BANK_RECORDS + 8), read_u32(SPRITE_BANK_RECORDS + 12));
    // Out of range: nothing read, nothing changed.
    for (const uint32_t n : {10u, 0xFFFFFFFFu}) call_lifted(LOAD_FONT, GuestCall{.eax = TEST_NAME, .edx = n});
    // Slot 10 is a valid bank slot but 10 is not a valid font number, so an empty slot here shows
    // that the font number is checked before the bank is loaded.
    EXPECT_EQ(read_u32(SPRITE_BANK_RECORDS + 4 * 10), 0u);
    // Free twice: the second finds the font free.
    const std::vector<uint32_t> loaded = held();
    call_lifted(FREE_FONT, GuestCall{.eax = 3});
    const std::vector<uint32_t> freed = held();
    EXPECT_LT(freed.size(), loaded.size());
    call_lifted(FREE_FONT, GuestCall{.eax = 3});
    EXPECT_EQ(held(), freed);
    EXPECT_EQ(read_u32(font_record(3) + FONT_LOADED), 0u);
}

TEST_F(Fonts, ClearingForgetsBanksAndFontsWithoutFreeing) {
    serve(BankFile{}.bytes());
    put_guest_string(TEST_NAME, "scene.dat");
    call_lifted(LOAD_FONT, GuestCall{.eax = TEST_NAME, .edx = 1});
    call_lifted(0x425C1E, GuestCall{.eax = 1, .edx = 0xFFFFFFFE});
    EXPECT_EQ(read_i32(font_record(1) + FONT_EXTRA_SPACING), -2);
    const std::vector<uint32_t> loaded = held();
    // A trailer is planted in a slot that has no bank, to show that clearing covers the trailers
    // of empty slots too.
    write_u32(SPRITE_BANK_TRAILERS + 4 * 20, 5);
    call_lifted(0x425E23, GuestCall{});
    EXPECT_EQ(read_u32(font_record(1) + FONT_LOADED), 0u);
    EXPECT_EQ(read_u32(SPRITE_BANK_RECORDS + 4), 0u);
    EXPECT_EQ(read_u32(SPRITE_BANK_TRAILERS + 4 * 20), 0u);
    // The blocks are still held though nothing points at them any more, so banks that are in use
    // must be released before this call.
    EXPECT_EQ(held(), loaded);
}

TEST_F(Fonts, ReleasingFreesEveryLoadedSlot) {
    serve(BankFile{}.bytes());
    const std::vector<uint32_t> before = held();
    load_bank("scene.dat", 0);
    // Slot 23 lies beyond the font numbers, so the release has to walk the bank table and not only
    // the fonts.
    load_bank("scene.dat", 23);
    call_lifted(0x425E4E, GuestCall{});
    EXPECT_EQ(held(), before);
    EXPECT_EQ(read_u32(SPRITE_BANK_RECORDS + 4 * 23), 0u);
}

}  // namespace
