// The ripple module's driver, set-up, picture, drawing and wave step.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/frontend/ripple/tests/ripple_fixture.h"
#include "game/platform/platform.h"

namespace {

uint32_t pixel(uint32_t row, uint32_t col) { return (row * 7919u + col * 104729u) & 0xFFFF; }

class RippleDraw : public RippleTest {
  protected:
    // The picture gets the position pattern and the target a fixed marker, so a pixel that was
    // never drawn can be told from a copied one. Both use rows of 1280 bytes, which is 640 pixels
    // of two bytes.
    void SetUp() override {
        RippleTest::SetUp();
        screen_width.set(640), screen_height.set(480);
        current_draw_target.set(TARGET);
        for (uint32_t r = 0; r < 480; ++r)
            for (uint32_t c = 0; c < 640; ++c) {
                write_u16(PICTURE + 1280 * r + 2 * c, static_cast<uint16_t>(pixel(r, c)));
                write_u16(TARGET + 1280 * r + 2 * c, 0xCDCD);
            }
        lock_ = std::make_unique<StandIn>(lock_draw_target, [] { ripple_log().push_back("lock"), stand_in_return(); });
        unlock_ =
            std::make_unique<StandIn>(unlock_draw_target, [] { ripple_log().push_back("unlock"), stand_in_return(); });
    }
    void draw() { call(0x4396B8, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX); }
    // The two words the cell (x, y) drew, as picture cell (cx, cy)'s.
    void expect_cell_from(uint32_t x, uint32_t y, uint32_t cx, uint32_t cy) {
        for (uint32_t dr = 0; dr < 2; ++dr)
            for (uint32_t dc = 0; dc < 2; ++dc)
                EXPECT_EQ(read_u16(TARGET + 1280 * (2 * y + dr) + 2 * (2 * x + dc)), pixel(2 * cy + dr, 2 * cx + dc))
                    << x << "," << y;
    }
    std::unique_ptr<StandIn> lock_, unlock_;
};

// With flat water no source cell is shifted, so the drawn area is an exact copy, made between one
// lock and one unlock.
TEST_F(RippleDraw, StillWaterCopiesThePicture) {
    draw();
    EXPECT_EQ(ripple_log(), (std::vector<std::string>{"lock", "unlock"}));
    for (uint32_t r = 0; r < 480; ++r)
        for (uint32_t c = 0; c < 640; ++c) {
            // The drawing covers 200 rows of 319 cells, each 2 x 2 pixels: 400 pixel rows and 638
            // columns. The last cell column and the 80 rows below keep the marker.
            const uint16_t want = (r < 400 && c < 638) ? static_cast<uint16_t>(pixel(r, c)) : 0xCDCD;
            ASSERT_EQ(read_u16(TARGET + 1280 * r + 2 * c), want) << r << "," << c;
        }
    // The output pointer ends on cell (319, 199), just after the last drawn cell: 2560 bytes are
    // two pixel rows and 4 bytes are two pixels.
    EXPECT_EQ(ripple_out.get(), TARGET + 199 * 2560 + 319 * 4);
}

// The shift is the height difference divided by 8 and rounded down, as an arithmetic shift right
// by 3 does. So -1 already moves the source one cell back, where a division that truncates would
// give 0, while 7 still moves nothing and 15 moves one.
TEST_F(RippleDraw, SlopesMoveTheSourceCell) {
    // dx = dy = the cell's height (its right and lower neighbours are 0).
    for (const auto& [h, shift] : {std::pair{-8, -1}, {-1, -1}, {0, 0}, {7, 0}, {8, 1}, {15, 1}}) {
        set_cell(HEIGHTS_0, 10, 10, h);
        draw();
        expect_cell_from(10, 10, static_cast<uint32_t>(10 + shift), static_cast<uint32_t>(10 + shift));
    }
    // Row 199 takes its vertical difference against (x + 1, 0).
    set_cell(HEIGHTS_0, 10, 10, 0);
    // For cell (20, 199) the vertical difference is 0 - 8 = -8, one cell up, so its source is row
    // 198. Its right neighbour is 0, so the column stays 20.
    set_cell(HEIGHTS_0, 21, 0, 8);
    draw();
    expect_cell_from(20, 199, 20, 198);
    // Far slopes are clamped to the picture.
    set_cell(HEIGHTS_0, 0, 0, -800);
    // Here 100000 / 8 asks for a source 12500 cells away, which is held at (319, 199). Column 319
    // can therefore be a source although it is not drawn itself.
    set_cell(HEIGHTS_0, 318, 5, 100000);
    draw();
    expect_cell_from(0, 0, 0, 0);
    expect_cell_from(318, 5, 319, 199);
}

// The limit is a byte count, 320 * 200 * 2 = 128000, while rows stay 1280 bytes apart, so it is
// reached after 100 pixel rows. The last check looks at row 102.
TEST_F(RippleDraw, ASmallTargetIsNotOverrun) {
    screen_width.set(320), screen_height.set(200);
    draw();
    // Only the first 320 x 200 x 2 bytes: columns below 320 of 1280-byte rows
    // up to the target's size.
    EXPECT_EQ(read_u16(TARGET), pixel(0, 0));
    EXPECT_EQ(read_u16(TARGET + 2 * 320), 0xCDCD);          // column 320 of row 0
    EXPECT_EQ(read_u16(TARGET + 128000 + 1280 * 2), 0xCDCD);  // past the size
}


class RippleUpdate : public RippleTest {};

// The new height is half the neighbours' sum minus the cell's old value N, and then loses itself
// shifted right by the damping. For (6, 5) with damping 1: 500 + 7 = 507, and 507 - 253 = 254. For
// (5, 6): 500 - 509 = -9, and -9 + 5 = -4, since the shift rounds down. Only the low five bits of
// the damping count: 33 acts as 1, 0xFFFFFFFF as 31, and 32 as 0, which leaves nothing.
TEST_F(RippleUpdate, TheDampedWaveRule) {
    struct Case {
        uint32_t damping;
        int32_t at_6_5, at_5_5, at_5_6, at_1_1;
    };
    // s = 1000 for (6, 5) and (5, 6), 0 for (5, 5); N before: -7, -7, 509.
    for (const Case k : {Case{1, 254, 4, -4, 250}, Case{33, 254, 4, -4, 250}, Case{0xFFFFFFFF, 507, 7, -8, 499},
                         Case{0, 0, 0, 0, 0}, Case{32, 0, 0, 0, 0}}) {
        // Each case overwrites the second buffer, so both generations of 320 x 200 cells are
        // cleared before the next one.
        for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0), write_u32(HEIGHTS_1 + 4 * i, 0);
        ripple_page.set(0);
        set_cell(HEIGHTS_0, 5, 5, 1000);
        set_cell(HEIGHTS_0, 1, 0, 999);  // a border cell of the current buffer
        set_cell(HEIGHTS_1, 6, 5, -7), set_cell(HEIGHTS_1, 5, 5, -7), set_cell(HEIGHTS_1, 5, 6, 509);
        // These lie on the left, right and bottom edges. The update must leave edge cells alone,
        // though it reads them as neighbours.
        set_cell(HEIGHTS_1, 0, 5, 77), set_cell(HEIGHTS_1, 319, 5, 78), set_cell(HEIGHTS_1, 8, 199, 79);
        ripple_damping.set(k.damping);
        call(0x4397D2, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(cell(HEIGHTS_1, 6, 5), k.at_6_5) << k.damping;
        EXPECT_EQ(cell(HEIGHTS_1, 5, 5), k.at_5_5) << k.damping;
        EXPECT_EQ(cell(HEIGHTS_1, 5, 6), k.at_5_6) << k.damping;
        EXPECT_EQ(cell(HEIGHTS_1, 0, 5), 77);
        EXPECT_EQ(cell(HEIGHTS_1, 319, 5), 78);
        EXPECT_EQ(cell(HEIGHTS_1, 8, 199), 79);
        EXPECT_EQ(cell(HEIGHTS_1, 1, 1), k.at_1_1) << k.damping;  // (1, 0) of the border as a neighbour
        EXPECT_EQ(cell(HEIGHTS_0, 5, 5), 1000);  // the current generation stays
    }
}

// The neighbours' sum wraps 32 bits before the halving: four of 0x40000003
// sum to 12, four of -0x40000003 to -12.
TEST_F(RippleUpdate, TheNeighbourSumWraps) {
    for (uint32_t i = 0; i < 64000; ++i) write_u32(HEIGHTS_0 + 4 * i, 0), write_u32(HEIGHTS_1 + 4 * i, 0);
    ripple_page.set(0);
    const auto around = [](uint32_t x, uint32_t y, int32_t v) {
        set_cell(HEIGHTS_0, x - 1, y, v), set_cell(HEIGHTS_0, x + 1, y, v);
        set_cell(HEIGHTS_0, x, y - 1, v), set_cell(HEIGHTS_0, x, y + 1, v);
    };
    around(20, 20, 0x40000003);
    around(40, 40, -0x40000003);
    // An old value of 5 turns the halved sum -6 into -11, which is no multiple of 4, so the
    // damping shift's rounding of negative numbers shows in the result.
    set_cell(HEIGHTS_1, 40, 40, 5);
    ripple_damping.set(2);
    call(0x4397D2, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(cell(HEIGHTS_1, 20, 20), 6 - (6 >> 2));
    EXPECT_EQ(cell(HEIGHTS_1, 40, 40), -11 - (-11 >> 2));  // -11 - -3
}

TEST_F(RippleUpdate, AStepDrawsUpdatesAndTurnsThePage) {
    const StandIn d(ripple_draw, [] { ripple_log().push_back("draw"), stand_in_return(); });
    const StandIn u(ripple_update, [] { ripple_log().push_back("update"), stand_in_return(); });
    // Starting above 0xFF shows that the higher bits survive the turn and that only bit 0 chooses
    // the buffer.
    ripple_page.set(0x100);
    const GuestCall r = call(0x439FE1, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(ripple_page.get(), 0x101u);
    EXPECT_EQ(ripple_log(), (std::vector<std::string>{"draw", "update"}));
    // Bit 0 selects: 0x101 takes the second buffer.
    EXPECT_EQ(ripple_buffer(ripple_page.get()), HEIGHTS_1);
}

// --- set-up, picture, driver --------------------------------------------------------------

uint32_t malloc_answers[3];
int malloc_calls = 0;

class RippleRun : public RippleTest {
  protected:
    void SetUp() override {
        RippleTest::SetUp();
        malloc_calls = 0;
        // The answers follow the order in which set-up allocates: two height buffers, then the
        // picture.
        malloc_answers[0] = HEIGHTS_0, malloc_answers[1] = HEIGHTS_1, malloc_answers[2] = PICTURE;
        keep_.push_back(std::make_unique<StandIn>(crt_malloc, [] {
            ripple_log().push_back("malloc " + std::to_string(guest().eax));
            guest().eax = malloc_answers[malloc_calls++];
            stand_in_return();
        }));
        // The format's address is read from the stack, just above the return address, whereas
        // malloc and free take their argument in eax.
        keep_.push_back(std::make_unique<StandIn>(crt_printf, [] {
            ripple_log().push_back("printf " + std::to_string(read_u32(guest().esp + 4)));
            stand_in_return();
        }));
        keep_.push_back(std::make_unique<StandIn>(crt_free, [] {
            ripple_log().push_back("free " + std::to_string(guest().eax));
            stand_in_return();
        }));
        screen_width.set(640), screen_height.set(480);
        current_draw_target.set(TARGET);
        // Each target dword holds its own offset, so a copied dword names its source. The picture
        // starts with another value, and the dword after its 614400 bytes is a guard against
        // writing too far.
        for (uint32_t i = 0; i < 614400; i += 4) write_u32(TARGET + i, i), write_u32(PICTURE + i, 0xEEEEEEEE);
        write_u32(PICTURE + 614400, 0x12345678);
        // The second dword of one height buffer and the last of the other are made nonzero, so
        // that clearing can be seen to reach them.
        write_u32(HEIGHTS_0 + 4, 9), write_u32(HEIGHTS_1 + 255996, 9);
    }
    std::vector<std::unique_ptr<StandIn>> keep_;
};

TEST_F(RippleRun, SetUpClearsAndCopiesTheScreenCutToTheBuffer) {
    call(0x4395BE, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(ripple_log(), (std::vector<std::string>{"malloc 256000", "malloc 256000", "malloc 614400"}));
    EXPECT_EQ(read_u32(HEIGHTS_0 + 4), 0u);
    EXPECT_EQ(read_u32(HEIGHTS_1 + 255996), 0u);
    EXPECT_EQ(read_u32(PICTURE + 614396), 614396u);
    EXPECT_EQ(read_u32(PICTURE + 614400), 0x12345678u);  // 640 x 480 fits exactly
    // This screen has 800 * 600 * 2 = 960000 bytes, more than the picture buffer's 614400.
    screen_width.set(800), screen_height.set(600);
    malloc_calls = 0;
    write_u32(PICTURE + 614400, 0x12345678);
    call(0x4395BE, {.eax = 1, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(read_u32(PICTURE + 614400), 0x12345678u);  // a larger screen is cut
}

TEST_F(RippleRun, AFailedAllocationTouchesNothingAndEndsTheModule) {
    malloc_answers[1] = 0;
    const StandIn flip(flip_page, [] { ripple_log().push_back("flip"), stand_in_return(); });
    const GuestCall r = call(0x43A0D8, {.eax = 9, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, 1u);
    // The three allocations are tried before any result is acted on, so the failed second one does
    // not stop the third. No flip is logged, so the main loop was not entered.
    EXPECT_EQ(ripple_log(), (std::vector<std::string>{"malloc 256000", "malloc 256000", "malloc 614400",
                                                      "printf " + std::to_string(RIPPLE_NO_MEMORY_TEXT)}));
    EXPECT_EQ(read_u32(HEIGHTS_0 + 4), 0u);  // the buffers it got are still set up
    EXPECT_EQ(read_u32(PICTURE + 4), 4u);
}

TEST_F(RippleRun, TheDriverRunsUntilAStepAnswersMinusOne) {
    static int steps = 0;
    steps = 0;
    const StandIn flip(flip_page, [] { ripple_log().push_back("flip"), stand_in_return(); });
    // Answers 0, as the real loader does when the file cannot be opened. The driver goes on to its
    // loop all the same.
    const StandIn load(ripple_load_picture, [] {
        ripple_log().push_back("load " + std::to_string(guest().eax) + " " + std::to_string(guest().edx));
        guest().eax = 0;
        stand_in_return();
    });
    const StandIn step(ripple_step, [] {
        ripple_log().push_back("step " + std::to_string(static_cast<int32_t>(guest().eax)));
        // The first two calls leave eax at the 1 they were given, which keeps the loop running;
        // the third answers -1 and ends it.
        if (++steps == 3) guest().eax = 0xFFFFFFFF;
        stand_in_return();
    });
    const GuestCall r = call(0x43A0D8, {.eax = 9, .edx = 2, .ebx = 3, .ecx = 4}, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.eax, 1u);
    // A flip comes before each step and none follows the last one. The buffers are then freed in
    // the order they were allocated.
    const std::vector<std::string> want{"malloc 256000", "malloc 256000", "malloc 614400",
                                        "load " + std::to_string(RIPPLE_PICTURE_NAME) + " " + std::to_string(PICTURE),
                                        "flip", "step 1", "flip", "step 1", "flip", "step 1",
                                        "free " + std::to_string(HEIGHTS_0), "free " + std::to_string(HEIGHTS_1),
                                        "free " + std::to_string(PICTURE)};
    EXPECT_EQ(ripple_log(), want);
}

TEST_F(RippleRun, ThePictureFileConvertedInPlace) {
    static uint32_t reads = 0;
    reads = 0;
    const StandIn open(crt_open, [] {
        const std::string name = guest_string(read_u32(guest().esp + 4));
        ripple_log().push_back("open " + name + " " + std::to_string(read_u32(guest().esp + 8)));
        guest().eax = name == "PIC" ? 5 : 0xFFFFFFFF;
        stand_in_return();
    });
    const StandIn read(crt_read, [] {
        const GuestContext& g = guest();
        ripple_log().push_back("read " + std::to_string(g.eax) + " " + std::to_string(g.ebx));
        // The first read fetches the 18 bytes ahead of the pixels and is left unfilled; only the
        // second delivers pixel data.
        if (reads++ == 1) {
            const uint16_t px[] = {0x7FFF, 0x7C00, 0x03E0, 0x0020, 0x001F, 0x8000};
            for (uint32_t i = 0; i < 6; ++i) write_u16(g.edx + 2 * i, px[i]);
        }
        guest().eax = g.ebx;
        stand_in_return();
    });
    const StandIn close(crt_close, [] { ripple_log().push_back("close"), stand_in_return(); });
    put_guest_string(0x4C0000, "PIC");
    put_guest_string(0x4C0010, "NONE");
    // The name that cannot be opened comes first: the answer is 0 and the picture buffer keeps its
    // old contents.
    GuestCall r = call(0x43A01F, {.eax = 0x4C0010, .edx = PICTURE, .ebx = 3, .ecx = 4}, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(read_u32(PICTURE), 0xEEEEEEEEu);  // unconverted
    ripple_log().clear();
    r = call(0x43A01F, {.eax = 0x4C0000, .edx = PICTURE, .ebx = 3, .ecx = 4}, CHANGES_EAX | CHANGES_EDX);
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(ripple_log(), (std::vector<std::string>{"open PIC 512", "read 5 18", "read 5 614400", "close"}));
    // Pixels go from 5-5-5 to 5-6-5: the upper two fields move up one bit, blue stays, and green's
    // new low bit is 0. So 0x7FFF becomes 0xFFC0 + 0x1F = 0xFFDF, and the top bit of 0x8000 drops
    // out.
    const uint16_t want[] = {0xFFDF, 0xF800, 0x07C0, 0x0040, 0x001F, 0x0000};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u16(PICTURE + 2 * i), want[i]) << i;
    EXPECT_EQ(read_u16(PICTURE + 614398), 0xDDCEu);  // 0xEEEE converted too
    EXPECT_EQ(read_u32(PICTURE + 614400), 0x12345678u);
}

}  // namespace
