// The colour tables, the scroll layers, the marks, the copies and fills, the
// timers and the pair tables.
#include <cstring>

#include "game/draw2d/spans/tests/span_fixture.h"
#include "runtime/cpu/time_stamp.h"

namespace {
// Takes components of 0 to 255, as a larger one would run into the next field. Blue 0x10, green
// 0x20, red 0x30 pack to 2 + 0x100 + 0x3000 = 0x3102.
uint16_t rgb565(uint32_t b, uint32_t g, uint32_t r) { return static_cast<uint16_t>((b >> 3) | (g >> 2) << 5 | (r >> 3) << 11); }
uint32_t saturate(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// Guest time stands still until a test assigns this, which makes tick differences exact.
uint64_t fake_counter = 0;
uint64_t fake_time_stamp() { return fake_counter; }

// The time source is a global, so the destructor puts the host's back when the test's scope ends,
// even after a failed ASSERT returns early.
struct FakeCounter {
    FakeCounter() { time_stamp_source = &fake_time_stamp; }
    ~FakeCounter() { time_stamp_source = &host_time_stamp; }
};

// TEXTURE and DESTINATION lie inside the drawing target's memory, which runs from 0xA00 to 0x26200
// in the scratch area. SetUp's clear therefore zeroes the start of both, and a test that fills 64
// KiB at either can't also rely on pixel or guards_intact.
constexpr uint32_t TEXTURE = TEST_SCRATCH + 0x10000;
constexpr uint32_t DESTINATION = TEST_SCRATCH + 0x20000;
std::vector<uint8_t> guest_bytes(uint32_t va, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = read_u8(va + i);
    return v;
}
}  // namespace

// Plants white at the sprite's own pixel, 8 pixels to its right (16 bytes) and 8 rows below
// (0x2800 bytes), then expects the palette entry to be pushed toward that colour. An offset of 127
// adds 254 through the clamp table, so 0x10, 0x20 and 0x30 all reach 255.
TEST_F(SpanTest, ColourTableTintsTowardTheScreenUnderTheSprite) {
    write_u32(FRAME_SET, 0x00302010);  // blue 0x10, green 0x20, red 0x30
    span_frame_set.set(FRAME_SET);
    span_sprite.set(SPRITE);
    const uint32_t screen = frame_640x480.get();
    const int32_t x = 100, y = 50;
    for (uint32_t p : {0u, 16u, 0x2800u}) write_u16(screen + (y * 640 + x) * 2 + p, 0xFFFF);
    sprite(x, y, 0);
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x402F83, c);
    expect_registers_kept(c, r, KEEP_ALL);
    // White samples give 248, 240, 232 against references 0: offsets 127.
    EXPECT_EQ(tint_offset_blue.get(), 127);
    EXPECT_EQ(tint_offset_red.get(), 127);
    EXPECT_EQ(read_u32(SPAN_COLOUR_TABLE), rgb565(saturate(0x10 + 254), saturate(0x20 + 254), saturate(0x30 + 254)));
    EXPECT_EQ(colour_table_counter.get(), 0u);

    // References 128 over black: (3 x -128) >> 2 = -96.
    tint_reference_red.set(128);
    tint_reference_green.set(128);
    tint_reference_blue.set(128);
    sprite(300, 300, 0);
    call_lifted(0x402F83, {});
    EXPECT_EQ(tint_offset_green.get(), static_cast<uint16_t>(-96));
    EXPECT_EQ(read_u32(SPAN_COLOUR_TABLE), 0u);

    // Out of range, or a translucent sprite: the plain conversion.
    for (auto [sx, sy, flags] : {std::tuple{632, 0, 0u}, std::tuple{-1, 10, 0u}, std::tuple{100, 50, RS_TRANSLUCENT}}) {
        // The references are still 128, so a tint applied by mistake would not give 0x3102. At x =
        // 632 the sample 8 pixels to the right would fall on column 640, past the row's end. The
        // 0xAA in the unused top byte must not reach the entry.
        write_u32(FRAME_SET, 0xAA302010);
        sprite(static_cast<int16_t>(sx), static_cast<int16_t>(sy), flags);
        call_lifted(0x402F83, {});
        EXPECT_EQ(read_u32(SPAN_COLOUR_TABLE), 0x3102u);
    }
}

// Each offset counts double before the sum is held to 0..255. With 100, -20 and 127 the first
// entry gets red 48 + 200 = 248, green 32 - 40 held at 0, and blue 255, packed as 0xF81F. Format 1
// packs 5-5-5, giving 0x7C1F; formats 0 and 2 pack 5-6-5. An offset of 200 must still brighten,
// though its low byte read as signed would be -56.
TEST_F(SpanTest, TintedPaletteRowsFollowTheDisplayLayout) {
    constexpr uint32_t SOURCE = TEST_SCRATCH + 0x30000, ROW = TEST_SCRATCH + 0x31000;
    write_u32(SOURCE, 0xAA302010);
    write_u32(SOURCE + 4, 0x00010101);
    struct Case {
        uint32_t red, green, blue, format, first, second;
    };
    // The second entry {1, 1, 1}: red 1 + 200 = 201, green 1 - 40 -> 0, blue 255.
    for (const Case k : {Case{0, 0, 0, 0, 0x3102, 0}, Case{0, 0, 0, 1, 0x1882, 0},
                         Case{100, 0xFFFFFFECu, 127, 0, 0xF81F, 0xC81F}, Case{100, 0xFFFFFFECu, 127, 2, 0xF81F, 0xC81F},
                         Case{100, 0xFFFFFFECu, 127, 1, 0x7C1F, 0x641F},
                         Case{200, 200, 200, 0, 0xFFFF, 0xFFFF}, Case{0xFFFFFED4u, 0, 0, 0, 0x0102, 0}}) {
        palette_format_flag.set(k.format);
        const GuestCall c{.eax = 9, .ebp = 8, .stack = {k.red, k.green, k.blue, SOURCE, ROW}};
        const GuestCall r = call_lifted(0x4031C3, c);
        expect_registers_kept(c, r, KEEP_ALL);
        // The colour belongs in the high word of the dword, with the low word zero.
        EXPECT_EQ(read_u32(ROW), k.first << 16) << k.red << " " << k.format;
        EXPECT_EQ(read_u32(ROW + 4), k.second << 16) << k.red << " " << k.format;
    }
    EXPECT_EQ(tint_source.get(), SOURCE);
    EXPECT_EQ(tint_destination.get(), ROW);
    // Only the offset's low byte is written.
    tint_offset_red.set(0xFFFF);
    call_lifted(0x4031C3, {.stack = {5, 0, 0, SOURCE, ROW}});
    EXPECT_EQ(tint_offset_red.get(), 0xFF05);
}

TEST_F(SpanTest, BlendStepsRotateScrollAndAverage) {
    // The row term matters: i * 7 alone repeats every 256 bytes, which would make all rows alike
    // and hide the vertical scroll. With it, row r starts at 13 r modulo 256.
    for (uint32_t i = 0; i < LAYER_BYTES; ++i) write_u8(TEXTURE + i, static_cast<uint8_t>(i * 7 + (i >> 8) * 13));
    call_lifted(0x403F3B, {.stack = {TEXTURE}});
    const std::vector<uint8_t> start = guest_bytes(TEXTURE, LAYER_BYTES);
    EXPECT_EQ(guest_bytes(SCROLL_LAYER_A, LAYER_BYTES), start);
    EXPECT_EQ(guest_bytes(SCROLL_LAYER_B, LAYER_BYTES), start);

    // Expected: a rotated left one texel, b up one row, packed averages.
    std::vector<uint8_t> a(LAYER_BYTES), b(LAYER_BYTES), blend(LAYER_BYTES);
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t x = 0; x < 256; ++x) {
            // The column wraps within its own row, while layer b below takes its last row from the
            // first. Both shifts come before the average.
            a[r * 256 + x] = start[r * 256 + (x + 1) % 256];
            b[r * 256 + x] = start[((r + 1) % 256) * 256 + x];
        }
    for (uint32_t k = 0; k < LAYER_BYTES; k += 4) {
        uint32_t wa, wb;
        std::memcpy(&wa, &a[k], 4);
        std::memcpy(&wb, &b[k], 4);
        // This is one dword add, so carries cross from byte to byte: 0xFF and 0x03 in the lowest
        // bytes give 0x01 and carry into the next. The mask drops each byte's low bit, so the
        // shift moves nothing into the byte below.
        const uint32_t w = ((wa + wb) & 0xFEFEFEFEu) >> 1;
        std::memcpy(&blend[k], &w, 4);
    }
    for (uint32_t entry : {0x403F68u, 0x403FEFu, 0x40403Au}) {
        // A step shifts both layers in place, so they are loaded afresh for each of the three
        // entries, which must agree.
        call_lifted(0x403F3B, {.stack = {TEXTURE}});
        const GuestCall c{.eax = 1, .ecx = 2, .esi = 3, .ebp = 4, .stack = {DESTINATION}};
        const GuestCall r = call_lifted(entry, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(guest_bytes(SCROLL_LAYER_A, LAYER_BYTES), a) << entry;
        EXPECT_EQ(guest_bytes(SCROLL_LAYER_B, LAYER_BYTES), b) << entry;
        EXPECT_EQ(guest_bytes(DESTINATION, LAYER_BYTES), blend) << entry;
    }
    // Blended onto layer b itself: each word of b is read before it is
    // overwritten, so b ends as the blend.
    for (uint32_t entry : {0x403F68u, 0x403FEFu, 0x40403Au}) {
        call_lifted(0x403F3B, {.stack = {TEXTURE}});
        call_lifted(entry, {.stack = {SCROLL_LAYER_B}});
        EXPECT_EQ(guest_bytes(SCROLL_LAYER_A, LAYER_BYTES), a) << entry;
        EXPECT_EQ(guest_bytes(SCROLL_LAYER_B, LAYER_BYTES), blend) << entry;
    }
}

// Each row holds its own number, so one step shows the distance moved: row 0 then reads 2, and
// rows 254 and 255 read 0 and 1. Two rows a step bring the 256 rows round after 128 steps.
TEST_F(SpanTest, ScrolledTextureReturnsAfter128Steps) {
    for (uint32_t i = 0; i < LAYER_BYTES; ++i) write_u8(TEXTURE + i, static_cast<uint8_t>(i >> 8));
    call_lifted(0x403FB9, {.stack = {TEXTURE}});
    EXPECT_EQ(read_u8(TEXTURE), 2);
    EXPECT_EQ(read_u8(TEXTURE + 253 * 256), 255);
    EXPECT_EQ(read_u8(TEXTURE + 254 * 256), 0);
    EXPECT_EQ(read_u8(TEXTURE + 255 * 256 + 255), 1);
    // Starts at 1 because the call above was the first step.
    for (int i = 1; i < 128; ++i) call_lifted(0x403FB9, {.stack = {TEXTURE}});
    for (uint32_t i = 0; i < LAYER_BYTES; i += 97) ASSERT_EQ(read_u8(TEXTURE + i), static_cast<uint8_t>(i >> 8)) << i;
}

TEST_F(SpanTest, RedMarksAndWhitePixel) {
    current_draw_target.set(TARGET);
    screen_width.set(640);
    GuestCall r = call_lifted(0x403E93, {.eax = 1});
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edi, TARGET + 2);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(pixel(0, y), 0xF800) << y;
    EXPECT_EQ(pixel(0, 10), 0);
    EXPECT_EQ(pixel(1, 0), 0);
    // The count is tested as signed after the body, so -2 still draws one column and comes back as
    // -3.
    r = call_lifted(0x403E93, {.eax = 0xFFFFFFFEu});
    EXPECT_EQ(r.eax, 0xFFFFFFFDu);

    fill_target(0);
    for (auto [x, y] : {std::pair{640u, 0u}, std::pair{0u, 400u}, std::pair{0xFFFFFFFFu, 1u}}) {
        // Without the unsigned column check, x = 640 would land on the next row's first pixel, and
        // x = -1 with y = 1 on the last pixel of row 0. The scan below covers both.
        const GuestCall c{.ebx = 5, .stack = {x, y, 0, TARGET}};
        expect_registers_kept(c, call_lifted(0x404091, c), KEEP_ALL);
    }
    for (int i = 0; i < 640 * 100; ++i) ASSERT_EQ(read_u16(TARGET + 2 * i), 0) << i;
    call_lifted(0x404091, {.stack = {639, 99, 0, TARGET}});
    EXPECT_EQ(pixel(639, 99), 0xFFFF);
}

TEST_F(SpanTest, CopyAndFills) {
    for (uint32_t i = 0; i < 64; ++i) write_u8(TEXTURE + i, static_cast<uint8_t>(i + 1));
    // The first argument, 77, is not used. Three dwords cover DESTINATION + 4 to + 15, and the
    // zero dwords on either side show an overrun.
    const GuestCall c{.eax = 1, .ecx = 2, .esi = 3, .edi = 4, .ebp = 5, .stack = {77, DESTINATION + 4, TEXTURE, 3}};
    expect_registers_kept(c, call_lifted(0x404078, c), KEEP_ALL);
    EXPECT_EQ(read_u32(DESTINATION), 0u);
    EXPECT_EQ(read_u32(DESTINATION + 4), 0x04030201u);
    EXPECT_EQ(read_u32(DESTINATION + 12), 0x0C0B0A09u);
    EXPECT_EQ(read_u32(DESTINATION + 16), 0u);

    // Sentinels on the two bytes next to the area: 0x4F7710 + 0x96000 = 0x58D710 is the first byte
    // past it.
    write_u8(0x4F770F, 0x11);
    write_u8(0x58D710, 0x22);
    call_lifted(0x404100, {});
    EXPECT_EQ(read_u8(0x4F770F), 0x11);
    EXPECT_EQ(read_u8(0x4F7710), 0x7F);
    EXPECT_EQ(read_u8(0x58D70F), 0x7F);
    EXPECT_EQ(read_u8(0x58D710), 0x22);

    // The benchmark's fill runs one byte further on; its copy to address 0
    // is skipped.
    const FakeCounter counter;
    // Planted again because the fill above left 0x7F here. The benchmark's fill starts one byte
    // later and must leave it alone.
    write_u8(0x4F7710, 0x33);
    fake_counter = 1000;
    const GuestCall d{.eax = 0xABC, .edi = 9};
    const GuestCall r = call_lifted(0x4040C8, d);
    expect_registers_kept(d, r, KEEP_ALL);
    EXPECT_EQ(read_u8(0x4F7710), 0x33);
    EXPECT_EQ(read_u8(0x58D710), 0x7F);
    EXPECT_EQ(benchmark_cycles.get(), 0u);  // the fake counter stands still
}

TEST_F(SpanTest, TimerSlotsCountTicks) {
    const FakeCounter counter;
    write_u32(CYCLE_TIMER_B, 0x5555);
    // The low dwords borrow: 8 - 0x10 gives 0xFFFFFFF8, and the high part is 2 - 1 - 1 = 0, so the
    // carry ends clear. Slot B's planted value shows that only slot A is touched.
    fake_counter = 0x1'0000'0010ull;
    const GuestCall c{.eax = 1, .edx = 2, .ebx = 3};
    expect_registers_kept(c, call_lifted(0x404230, c), KEEP_ALL);
    fake_counter = 0x2'0000'0008ull;
    GuestCall r = call_lifted(0x40425C, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, 0xFFFFFFF8u);
    EXPECT_EQ(read_u32(CYCLE_TIMER_A + 4), 0u);
    EXPECT_EQ(r.flags & 1u, 0u);
    EXPECT_EQ(read_u32(CYCLE_TIMER_B), 0x5555u);
    // A counter below the slot wraps and sets the carry.
    fake_counter = 5;
    // The first stop left its difference in the slot, so this one subtracts 0xFFFFFFF8 from 5.
    r = call_lifted(0x40425C, c);
    EXPECT_EQ(r.flags & 1u, 1u);
    EXPECT_EQ(read_u32(CYCLE_TIMER_A) | uint64_t{read_u32(CYCLE_TIMER_A + 4)} << 32,
              5 - 0xFFFFFFF8ull);
}

TEST_F(SpanTest, PairTablesLookUpByteWords) {
    commit(0x800000, 0x100000);
    constexpr uint32_t SOURCE = 0x800000, OUT = 0x840000, TABLE = 0x8C0000;
    // Entry n holds n in both halves, so an output dword shows which index was looked up. The
    // table fills the committed range to its end at 0x900000.
    for (uint32_t n = 0; n < 65536; ++n) write_u32(TABLE + 4 * n, n * 65537u);
    for (uint32_t i = 0; i < 256000; ++i) write_u8(SOURCE + i, static_cast<uint8_t>(i * 31 + (i >> 9)));
    write_u32(OUT + 512000, 0x5A5A5A5A);
    const GuestCall c{.eax = 1, .ebx = 2, .ebp = 3, .stack = {SOURCE, OUT, TABLE}};
    expect_registers_kept(c, call_lifted(0x404115, c), KEEP_ALL);
    // The odd stride lands in turn on the first and second dword that a pass of the loop writes.
    for (uint32_t k = 0; k < 128000; k += 991) ASSERT_EQ(read_u32(OUT + 4 * k), read_u16(SOURCE + 2 * k) * 65537u) << k;
    EXPECT_EQ(read_u32(OUT + 512000), 0x5A5A5A5Au);

    // The full conversion wrote over this spot, so the marker is set anew just past the 32,000
    // dwords of the half-width output.
    write_u32(OUT + 128000, 0x5A5A5A5A);
    call_lifted(0x40414C, {.stack = {SOURCE, OUT, TABLE, 99}});
    for (uint32_t k = 0; k < 32000; k += 377) {
        const uint32_t g = SOURCE + 4 * k;
        ASSERT_EQ(read_u32(OUT + 4 * k), (read_u8(g) | read_u8(g + 2) << 8) * 65537u) << k;
    }
    EXPECT_EQ(read_u32(OUT + 128000), 0x5A5A5A5Au);
}

TEST_F(SpanTest, BlendedFrameAveragesIntoByteTarget) {
    constexpr uint32_t BYTES = TEST_SCRATCH + 0x40000;
    for (uint32_t i = 0; i < 0x10000; ++i) write_u8(BYTES + i, 0x40);
    // The sprite's frame word 0x8305 selects this frame by its high byte, 0x83, taken as it is
    // although SetUp turned the mirror flag on.
    frame(0x83, 4, 1, {0x20, 0x00, 0xFF, 0x41});
    sprite(10, 5, 0, 0x8305);
    // This routine gets only the sprite and frame set on the stack; the clip and target come from
    // these globals, and target rows are 256 bytes apart.
    span_clip_left.set(0);
    span_clip_top.set(0);
    span_clip_right.set(256);
    span_clip_bottom.set(256);
    span_target_base.set(BYTES);
    const GuestCall c{.eax = 1, .ecx = 2, .ebp = 3, .stack = {SPRITE, FRAME_SET}};
    expect_registers_kept(c, call_lifted(0x40224E, c), KEEP_ALL);
    // (0x20 + 0x40) >> 1 = 0x30, while texel 0 beside it leaves the target as it was. For 0xFF the
    // sum 0x13F keeps only 0x3F before the shift.
    EXPECT_EQ(read_u8(BYTES + 5 * 256 + 10), 0x30);
    EXPECT_EQ(read_u8(BYTES + 5 * 256 + 11), 0x40);
    EXPECT_EQ(read_u8(BYTES + 5 * 256 + 12), 0x1F);  // the carry is dropped
    EXPECT_EQ(read_u8(BYTES + 5 * 256 + 13), 0x40);
    EXPECT_EQ(span_visible_columns.get(), 4u);
    // At x = 254 only the first two columns land.
    sprite(254, 6, 0, 0x8305);
    call_lifted(0x40224E, {.stack = {SPRITE, FRAME_SET}});
    EXPECT_EQ(read_u8(BYTES + 6 * 256 + 254), 0x30);
    EXPECT_EQ(read_u8(BYTES + 6 * 256 + 255), 0x40);
    // The third texel, 0xFF, would have turned this byte into 0x1F had it run on into the next
    // row.
    EXPECT_EQ(read_u8(BYTES + 7 * 256), 0x40);
}
