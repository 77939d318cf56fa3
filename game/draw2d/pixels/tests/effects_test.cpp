// Meter bars, the darken band, the frame mixes, the fire, the zoom blit,
// the clamp table, the hooks and the span clip window.
#include <string>

#include "game/draw2d/pixels/tests/pixel_fixture.h"

namespace {

class EffectsTest : public PixelTest {
  protected:
    GuestCall run(uint32_t va, std::vector<uint32_t> stack = {}, uint32_t eax = 0x0A0A, uint32_t esi = 0x5151) {
        const GuestCall c{.eax = eax, .edx = 0xD0D0, .ebx = 0xB0B0, .ecx = 0xC0C0, .esi = esi, .edi = 0xE0E0,
                          .ebp = 0xBEBE, .stack = stack};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(r.esp, r.call_esp);  // the arguments stay for the caller
        return r;
    }
};

// --- meter bars ---------------------------------------------------------------

TEST_F(EffectsTest, MeterBarMixesBothRowsTwoPixelsAtATime) {
    screen(640, 400, 0xFFFF);
    for (uint32_t x = 0; x < 640; ++x) set_pixel(x, 371, 0x0000);
    run(0x40175E, {101});
    EXPECT_EQ(pixel(20, 370), 0xF3EF);
    EXPECT_EQ(pixel(119, 370), 0xF3EF);
    EXPECT_EQ(pixel(120, 370), 0xFFFF);  // length 101 draws what 100 draws
    EXPECT_EQ(pixel(19, 370), 0xFFFF);
    EXPECT_EQ(pixel(20, 371), 0x7800);
    EXPECT_EQ(pixel(20, 369), 0xFFFF);

    screen(640, 400, 0x001F);
    run(0x4017E0, {4});
    EXPECT_EQ(pixel(20, 374), 0x03FF);  // even column towards blue 31
    EXPECT_EQ(pixel(21, 375), 0x03FE);  // odd column towards 30
}

TEST_F(EffectsTest, MeterBarRowsAndLengthsByScreenHeight) {
    screen(320, 200, 0);
    run(0x40175E, {100});  // n = 51: 25 pairs
    EXPECT_EQ(pixel(69, 185), 0x7800);
    EXPECT_EQ(pixel(70, 185), 0);
    EXPECT_EQ(pixel(20, 186), 0x7800);
    screen(320, 200, 0);
    run(0x40175E, {1});  // n = 2: one pair
    EXPECT_EQ(pixel(21, 185), 0x7800);
    EXPECT_EQ(pixel(22, 185), 0);
    screen(400, 300, 0);
    run(0x401862, {100});
    EXPECT_EQ(pixel(119, 286), 0x7BEF);
    EXPECT_EQ(pixel(120, 285), 0);
}

TEST_F(EffectsTest, MeterBarWithoutAPairOrPastTheFrame) {
    screen(640, 400, 0);
    run(0x40175E, {1});  // no pair: nothing, and no 2^32 loop
    EXPECT_TRUE(target_all(0));
    run(0x40175E, {0});
    EXPECT_TRUE(target_all(0));
    run(0x40175E, {0x80000000u});  // a huge gauge: runs on to the frame's end only
    // Both rows run on into the rows below, so row 399 is mixed twice.
    EXPECT_EQ(pixel(19, 370), 0);
    EXPECT_EQ(pixel(20, 370), 0x7800);
    EXPECT_EQ(pixel(0, 399), 0xB000);
    EXPECT_EQ(pixel(639, 399), 0xB000);
    EXPECT_TRUE(behind_target_untouched());
    screen(320, 240, 0);  // rows 370 and 371 lie outside a 240-line frame
    run(0x401862, {100});
    EXPECT_TRUE(target_all(0));
    EXPECT_TRUE(behind_target_untouched());
}

// --- darken band ----------------------------------------------------------------

TEST_F(EffectsTest, DarkenBandHalvesWholeRows) {
    screen(640, 480, 0xFFFF);
    run(0x4018E4, {100});
    EXPECT_EQ(pixel(0, 100), 0x7BEF);
    EXPECT_EQ(pixel(639, 115), 0x7BEF);
    EXPECT_EQ(pixel(0, 116), 0xFFFF);
    EXPECT_EQ(pixel(639, 99), 0xFFFF);
    run(0x4018E4, {100});
    EXPECT_EQ(pixel(5, 105), 0x39E7);
    screen(320, 200, 0x0821);
    run(0x4018E4, {10});
    EXPECT_EQ(pixel(0, 18), 0);
    EXPECT_EQ(pixel(0, 19), 0x0821);
}

TEST_F(EffectsTest, DarkenBandStaysInsideTheFrame) {
    screen(320, 200, 0xFFFF);
    run(0x4018E4, {static_cast<uint32_t>(-4)});  // rows 0..4 of -4..4
    EXPECT_EQ(pixel(0, 0), 0x7BEF);
    EXPECT_EQ(pixel(319, 4), 0x7BEF);
    EXPECT_EQ(pixel(0, 5), 0xFFFF);
    run(0x4018E4, {195});
    EXPECT_EQ(pixel(319, 199), 0x7BEF);
    EXPECT_TRUE(behind_target_untouched());
    screen(321, 20, 0xFFFF);  // an odd width ends each row all the same
    run(0x4018E4, {15});
    EXPECT_EQ(pixel(0, 15), 0x7BEF);
    EXPECT_TRUE(behind_target_untouched());
}

// Each row runs (width + 1) / 2 dwords on from where the last one ended, so
// an odd width reaches one pixel further a row; the flags handed back are
// the last row's decrement, its carry the last count's subtraction (1 - 2
// at an odd width, 2 - 2 at an even one).
TEST_F(EffectsTest, DarkenBandRowsRunOnAndHandBackTheLastCount) {
    for (const uint32_t w : {321u, 320u}) {
        SCOPED_TRACE(w);
        screen(w, 40, 0xFFFF);
        run(0x4018E4, {4});  // 9 rows below 640
        const uint32_t reach = w % 2 ? 9 : 0;  // pixels of row 13 reached
        for (uint32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(x, 13), x < reach ? 0x7BEF : 0xFFFF) << x;
        EXPECT_EQ(pixel(w - 1, 12), 0x7BEF);
        EXPECT_EQ(pixel(w - 1, 3), 0xFFFF);
        const GuestContext& g = guest();
        EXPECT_EQ(g.flags_kind, FLAGS_DEC);
        EXPECT_EQ(g.flags_a, 1u);
        EXPECT_EQ(g.flags_carry, w % 2 ? 1u : 0u);
    }
}

// --- last-frame mix and smear --------------------------------------------------

TEST_F(EffectsTest, MixAndSmear) {
    screen(3, 1, 0x0000);
    last_finished_target.set(OTHER_TARGET);
    for (uint32_t i = 0; i < 3; ++i) write_u16(OTHER_TARGET + 2 * i, 0xFFFF);
    run(0x4016E3);
    EXPECT_EQ(pixel(0, 0), 0x7BEF);
    EXPECT_EQ(pixel(1, 0), 0x7BEF);
    EXPECT_EQ(pixel(2, 0), 0x0000);  // the odd last pixel stays

    screen(7, 1, 0x0000);
    set_pixel(0, 0, 0xFFFF);
    run(0x401723);
    const uint16_t trail[7] = {0xF7DF, 0x7BEF, 0x39E7, 0x18E3, 0x0861, 0x0020, 0x0000};
    for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(pixel(x, 0), trail[x]) << x;

    screen(0, 0);  // nothing to mix: both return at once
    run(0x4016E3);
    run(0x401723);
    EXPECT_TRUE(behind_target_untouched());
}

// --- fire ------------------------------------------------------------------------

TEST_F(EffectsTest, FireSeedsAndAverages) {
    for (uint32_t i = 0; i < 64 * 84; ++i) write_u8(FIRE_BUFFER + i, 0);
    fire_random_state.set(1);
    run(0x403B60, {}, 0, FIRE_BUFFER);
    const uint8_t seeds[8] = {0xA9, 0xA2, 0xAF, 0xAF, 0x8A, 0x2A, 0x0F, 0x0F};
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(read_u8(FIRE_BUFFER + 83 * 64 + c), seeds[c]) << c;
    for (uint32_t c = 0; c < 64; ++c) EXPECT_EQ(read_u8(FIRE_BUFFER + 83 * 64 + c) & 0x50, 0);
    // Row 82, column 1: (0 + 0 + seed 0 + seed 1) >> 2.
    EXPECT_EQ(read_u8(FIRE_BUFFER + 82 * 64 + 1), (0xA9 + 0xA2) >> 2);
    bool quiet_above = true;
    for (uint32_t i = 0; i < 76 * 64; ++i) quiet_above &= read_u8(FIRE_BUFFER + i) == 0;
    EXPECT_TRUE(quiet_above);

    for (uint32_t i = 0; i < 64 * 84; ++i) write_u8(FIRE_BUFFER + i, 0);
    fire_random_state.set(0);
    run(0x403B60, {}, 0, FIRE_BUFFER);
    EXPECT_EQ(fire_random_state.get(), 0u);
    EXPECT_EQ(read_u32(FIRE_BUFFER + 83 * 64), 0u);
}

// --- zoom blit -------------------------------------------------------------------

class ZoomTest : public EffectsTest {
  protected:
    static constexpr uint32_t TABLE = 0x40148A;
    void SetUp() override {
        EffectsTest::SetUp();
        for (uint32_t i = 0; i < 1024; ++i) write_u8(SAMPLES + i, static_cast<uint8_t>(i % 251 + 1));
        for (uint32_t i = 0; i < 0x10000; ++i) write_u8(PICTURE + i, 0);
    }
    GuestCall zoom(uint32_t ebx, uint32_t ecx) {
        const GuestCall c{.eax = 0xAAAA, .edx = 0xDDDD, .ebx = ebx, .ecx = ecx, .esi = SAMPLES, .edi = PICTURE,
                          .ebp = 0x1234};
        return call_lifted(0x401090, c);
    }
};

TEST_F(ZoomTest, BodyEntryDrawsThirtyTwoBlockRows) {
    write_u32(TABLE + 4 * 15, 0x401410);  // variant 15 (8 x 8) at its body
    const GuestCall r = zoom(8, 8);
    EXPECT_EQ(r.eax, 0xAAAAu);
    EXPECT_EQ(r.edx, 0xDDDDu);
    EXPECT_EQ(r.ebx, 0u);
    EXPECT_EQ(r.ecx, 32u);
    EXPECT_EQ(r.esi, SAMPLES + 1024);
    EXPECT_EQ(r.edi, PICTURE + 65536);
    EXPECT_EQ(r.esp, r.call_esp);
    // Each sample fills its 8 x 8 cell.
    EXPECT_EQ(read_u8(PICTURE + 255 * 256 + 255), read_u8(SAMPLES + 1023));
    EXPECT_EQ(read_u8(PICTURE + 2048 * 3 + 8 * 5 + 256 * 7 + 6), read_u8(SAMPLES + 3 * 32 + 5));
}

TEST_F(ZoomTest, HeadEntryDrawsThirtyOneAndSelectorsMapIntoTheTable) {
    write_u32(TABLE + 4 * 0, 0x4010C4);  // variant 0 (1 x 1) at its head
    GuestCall r = zoom(0, 1);             // selectors 0 and 1 both give entry 0
    EXPECT_EQ(r.esi, SAMPLES + 992);
    EXPECT_EQ(r.edi, PICTURE + 63488);
    EXPECT_EQ(read_u8(PICTURE + 2048 * 30 + 8 * 31), read_u8(SAMPLES + 30 * 32 + 31));
    EXPECT_EQ(read_u8(PICTURE + 2048 * 31), 0);  // the last row of cells is not written
    EXPECT_EQ(read_u8(PICTURE + 1), 0);           // one byte a cell

    write_u32(TABLE + 4 * 9, 0x401256);  // entry 4 * 2 + 1: ebx 5 (as 4), ecx 3 (as 2)
    r = zoom(5, 3);
    EXPECT_EQ(r.esi, SAMPLES + 1024);
    EXPECT_EQ(read_u16(PICTURE + 256 * 3), 0x0101);  // 2 wide, 4 high
    EXPECT_EQ(read_u8(PICTURE + 256 * 4), 0);
}

TEST_F(ZoomTest, OtherTargetsAreTailJumps) {
    write_u32(TABLE + 4 * 5, 0x401191);  // inside variant 5, but not one of its labels
    capture_stderr_begin();
    const GuestCall r = zoom(2, 2);
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("ITAIL: unresolved VA 0x00401191 from 0x00401090"), std::string::npos) << err;
    EXPECT_EQ(r.eax, 20u);
    EXPECT_EQ(r.esp, r.call_esp - 12);  // the return address and the two saves stay
    write_u32(TABLE + 4 * 5, 0x4011AE);  // the exit label: pops and returns, draws nothing
    const GuestCall e = zoom(2, 2);
    EXPECT_EQ(e.eax, 0xAAAAu);
    EXPECT_EQ(e.esp, e.call_esp);
    EXPECT_EQ(read_u8(PICTURE), 0);
}

// --- clamp table -----------------------------------------------------------------

TEST_F(EffectsTest, ClampTableSaturatesTwiceTheOffset) {
    write_u8(CLAMP_TABLE + 0x10000, 0x5A);
    run(0x4021E1);
    const struct {
        uint32_t index, value;
    } cases[] = {{0x0000, 0},   {0x00FF, 255}, {0x0100, 2},   {0x01FE, 255}, {0x7F00, 254}, {0x7F01, 255},
                 {0x4000, 128}, {0x0180, 130}, {0x8000, 0},   {0x80FF, 0},   {0xC0FF, 127}, {0xFF01, 0},
                 {0xFF02, 0},   {0xFF03, 1},   {0xFFFF, 253}};
    for (const auto& k : cases) EXPECT_EQ(read_u8(CLAMP_TABLE + k.index), k.value) << std::hex << k.index;
    EXPECT_EQ(read_u8(CLAMP_TABLE + 0x10000), 0x5A);
}

// --- hooks and pixel routines ----------------------------------------------------

TEST_F(EffectsTest, EmptyHooksKeepEveryRegister) {
    for (uint32_t va : {0x4020A8u, 0x4020CEu, 0x40224Du}) {
        const GuestCall r = run(va, {1, 2, 3, 4}, 0x1234);
        EXPECT_EQ(r.eax, 0x1234u);
        EXPECT_EQ(read_u32(r.esp), 1u);
    }
}

TEST_F(EffectsTest, PixelPairsThroughTheFsOverride) {
    screen(8, 4, 0);
    const uint32_t offset = TARGET - guest().fs_base;  // FS base + offset is the target
    set_pixel(3, 2, 0x1111);
    set_pixel(4, 2, 0x2222);
    const GuestCall c{.eax = 7, .ebx = 1, .stack = {0x3B, offset, 3, 2}};
    GuestCall r = call_lifted(0x4020A9, c);
    EXPECT_EQ(r.eax, 0x22221111u);
    expect_registers_kept(c, r, CHANGES_EAX);

    const uint16_t fs = guest().segments[2];
    set_pixel(0, 2, 0x5555);
    r = call_lifted(0x4020CF, {.stack = {0x3B, offset, 7, 1}});
    EXPECT_EQ(r.eax, 7u);
    EXPECT_EQ(pixel(7, 1), 0xFFFF);
    EXPECT_EQ(pixel(0, 2), 0);  // the pair's second half: the next row's first pixel
    EXPECT_EQ(guest().segments[2], fs);
    for (uint32_t x : {0xFFFFFFFFu, 8u}) {
        r = call_lifted(0x4020CF, {.stack = {0x3B, offset, x, 0}});
        EXPECT_EQ(r.eax, x);
    }
    call_lifted(0x4020CF, {.stack = {0x3B, offset, 0, 4}});
    call_lifted(0x4020CF, {.stack = {0x3B, offset, 7, 3}});  // the last pixel: 16 bits only
    EXPECT_EQ(pixel(7, 3), 0xFFFF);
    EXPECT_TRUE(behind_target_untouched());
    uint32_t whites = 0;
    for (uint32_t i = 0; i < 32; ++i) whites += read_u16(TARGET + 2 * i) == 0xFFFF;
    EXPECT_EQ(whites, 2u);
}

TEST_F(EffectsTest, DotTwoByTwoRowsAre640PixelsApart) {
    screen(800, 4, 0);
    guest().segments[0] = 0x2B;
    for (const auto& [c, colour] : {std::pair{0x107u, 0x001Fu}, std::pair{0x08u, 0x041Fu}}) {
        run(0x40210A, {2, 0, 9, 9, c, 0x3B, TARGET});
        EXPECT_EQ(read_u16(TARGET + 4), colour);
        EXPECT_EQ(read_u16(TARGET + 6), colour);
        EXPECT_EQ(read_u16(TARGET + 1280 + 4), colour);
        EXPECT_EQ(read_u16(TARGET + 1280 + 6), colour);
        EXPECT_EQ(guest().segments[0], 0x2B);
    }
}

TEST_F(EffectsTest, SizedTailRestoresTheDotFrame) {
    // plot_dot_2x2's frame, planted: ebp its frame pointer, a push-all and DS below.
    constexpr uint32_t frame = TEST_SCRATCH + 0xF0000;
    write_u32(frame + 4, DUMMY_RETURN_ADDRESS);
    write_u32(frame, 0x0BEB);  // the caller's ebp
    const uint32_t saves[8] = {0xED1, 0xE51, 0xEB0, 0, 0xEB2, 0xED2, 0xEC2, 0xEA2};  // edi .. eax
    for (uint32_t i = 0; i < 8; ++i) write_u32(frame - 32 + 4 * i, saves[i]);
    write_u32(frame - 36, 0x23);
    const GuestCall r = call_lifted(0x40214C, {.ebp = frame});
    EXPECT_EQ(r.esp, frame + 8);
    EXPECT_EQ(r.ebp, 0x0BEBu);
    EXPECT_EQ(r.edi, 0xED1u);
    EXPECT_EQ(r.ebx, 0xEB2u);
    EXPECT_EQ(r.eax, 0xEA2u);
    EXPECT_EQ(guest().segments[0], 0x23);
}

TEST_F(EffectsTest, SpanClipWindowTakesItsSixArguments) {
    write_u32(0x49D0BC, 0x77777777);
    run(0x402215, {0, 0, 640, 480, 0x12345678, 0x00500000});
    EXPECT_EQ(span_clip_left.get(), 0u);
    EXPECT_EQ(span_clip_top.get(), 0u);
    EXPECT_EQ(span_clip_right.get(), 640u);
    EXPECT_EQ(span_clip_bottom.get(), 480u);
    EXPECT_EQ(span_target_selector.get(), 0x5678);
    EXPECT_EQ(span_target_base.get(), 0x00500000u);
    run(0x402215, {static_cast<uint32_t>(-5), static_cast<uint32_t>(-6), 1, 2, 3, 4});
    EXPECT_EQ(static_cast<int32_t>(span_clip_left.get()), -5);
    EXPECT_EQ(static_cast<int32_t>(span_clip_top.get()), -6);
}

}  // namespace
