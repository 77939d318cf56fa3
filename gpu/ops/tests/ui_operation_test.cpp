// The UI blits' own rules, on planted guest records without a GPU: the clip
// writes, the divided levels, the gauge thresholds; and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/ops/ui_operation.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Four areas on one planted page range: the palette's 512 bytes end at PLAIN + 0x400, well short
// of PIXELS, so planting one record does not disturb another.
constexpr uint32_t RECORD = PLAIN, HEADER = PLAIN + 0x100, PALETTE = PLAIN + 0x200, PIXELS = PLAIN + 0x1000;

// Plants one sprite record at a time and runs blit_sprite on it directly, so the tests see the
// queued writes and packed pixels before run_ui_operation would apply them.
class UiBlits : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        // The low range holds the screen size, the layout flag and the mask at 0x49FD1A; the next
        // holds the draw target pointer and the 0x7000-byte table read at 0x5E64BC.
        commit(0x490000, 0x20000);
        commit(0x5E0000, 0x10000);
        commit(PLAIN, 0x20000);
        write_u32(0x49D9FC, 640);
        write_u32(0x49DA00, 480);
        write_u32(0x49DA1C, 0);
        write_u32(0x5E549C, DIB_A);
        // Colour i is 0x100 + i, so an expected word names its index: index 2 at level 64 packs to
        // 0x400102.
        for (uint32_t i = 0; i < 256; ++i) write_u16(PALETTE + 2 * i, uint16_t(0x100 + i));
    }
    // Texels left by a longer earlier sprite stay behind a shorter one, so a test must plant each
    // byte it reads. For flags 8 and 0x10 the bytes are index and level in turn, two per texel.
    void sprite(int32_t x, int32_t y, uint32_t flags, int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
        write_i32(RECORD, x);
        write_i32(RECORD + 4, y);
        write_u32(RECORD + 8, flags);
        write_u32(RECORD + 12, HEADER);
        write_u32(HEADER, PALETTE);
        write_i32(HEADER + 4, w);
        write_i32(HEADER + 8, h);
        write_i32(HEADER + 12, 0);
        write_i32(HEADER + 16, 0);
        write_u32(HEADER + 24, PIXELS);
        for (size_t i = 0; i < pixels.size(); ++i) write_u8(PIXELS + uint32_t(i), pixels[i]);
    }
    // The fifth register slot is esi, which points at the record; the low byte of eax is the level
    // divisor. The other registers stay 0, so neither axis is halved.
    bool run_sprite(uint32_t eax, UiOperation& op, bool variant = false) {
        UiSourceReader reader{0x401935, read_guest_memory, nullptr, &message};
        return blit_sprite(reader, {eax, 0, 0, 0, RECORD, 0, 0, 0}, variant, op);
    }
    // The last write to an address wins, as it would when the queue is applied in order;
    // 0xFFFFFFFF means the address was not queued.
    static uint32_t written(const UiOperation& op, uint32_t address) {
        uint32_t value = 0xFFFFFFFF;
        for (const UiMetadataWrite& w : op.writes)
            if (w.address == address) value = w.value;
        return value;
    }
    // The blits append to this and do not clear it, so a test that refuses more than once has to
    // empty it in between.
    std::string message;
};

TEST_F(UiBlits, ClipWritesTheEightValuesInOrder) {
    // Ten of the 40 columns lie left of the target, leaving 30. Flag 1 keeps one byte per texel,
    // so the skip is not queued a second time in doubled form and each clip address appears once.
    sprite(-10, 5, 1, 40, 2, std::vector<uint8_t>(80, 1));
    UiOperation op;
    ASSERT_TRUE(run_sprite(0, op)) << message;
    EXPECT_EQ(written(op, 0x49D0F0), 10u);  // skip_x
    EXPECT_EQ(written(op, 0x49D0F4), 0u);
    EXPECT_EQ(written(op, 0x49D100), 30u);  // visible width
    EXPECT_EQ(op.width, 30);
    std::vector<uint32_t> order;
    for (const UiMetadataWrite& w : op.writes)
        if (w.address >= 0x49D0E8 && w.address <= 0x49D104) order.push_back(w.address);
    EXPECT_EQ(order, (std::vector<uint32_t>{0x49D0E8, 0x49D0EC, 0x49D0F0, 0x49D0F4, 0x49D0F8, 0x49D0FC, 0x49D100,
                                            0x49D104}));
    // 8 pixels past the right edge.
    sprite(608, 0, 1, 40, 1, std::vector<uint8_t>(40, 1));
    // The right end is 608 + 40 = 648, so 8 source columns remain after each row, 32 are visible
    // and nothing is left of the target row.
    UiOperation right;
    ASSERT_TRUE(run_sprite(0, right)) << message;
    EXPECT_EQ(written(right, 0x49D0FC), 0u);
    EXPECT_EQ(written(right, 0x49D0F8), 8u);
    EXPECT_EQ(written(right, 0x49D100), 32u);
}

// As the game's routine: every level is divided, past one in 63..127 too,
// and a divisor of 0 leaves the levels as they stand.
TEST_F(UiBlits, DividedLevelsEveryOneAndDivisorZeroUndivided) {
    // With divisor 4 the levels 160, 252, 160, 42 become 40, 63, 40, 10. The byte at 0x5ECDFC ends
    // as 10, the last result outside 0 and 63..127.
    sprite(3, 4, 8, 4, 1, {1, 160, 2, 252, 3, 160, 1, 42});
    UiOperation op;
    ASSERT_TRUE(run_sprite(4, op)) << message;
    ASSERT_EQ(op.pixels.size(), 4u);
    EXPECT_EQ(op.pixels[0] >> 16, 40u);
    EXPECT_EQ(op.pixels[1] >> 16, 63u);
    EXPECT_EQ(op.pixels[2] >> 16, 40u);  // still divided
    EXPECT_EQ(op.pixels[3] >> 16, 10u);
    EXPECT_EQ(op.kind, 1);
    EXPECT_TRUE(op.lookup.empty());
    EXPECT_EQ(written(op, 0x5ECDFC), 10u);
    // Index 0 is not drawn under flag 8, so the second texel alone decides the kind and the
    // remembered level.
    sprite(3, 4, 8, 2, 1, {0, 10, 1, 200});
    UiOperation undivided;
    ASSERT_TRUE(run_sprite(0, undivided)) << message;
    EXPECT_EQ(undivided.pixels[1] >> 16, 200u);
    EXPECT_EQ(undivided.kind, 10);  // level 200 reads the blend table
    EXPECT_EQ(written(undivided, 0x5ECDFC), 200u);
    // The variant's 64 at divisor 0: opaque.
    sprite(3, 4, 0, 2, 1, {0, 1});
    UiOperation variant;
    ASSERT_TRUE(run_sprite(0, variant, true)) << message;
    EXPECT_EQ(variant.pixels[1] >> 16, 64u);
}

TEST_F(UiBlits, PlainSpriteNeighbourAndFlag4Rows) {
    sprite(10, 5, 0, 1, 1, {1});
    UiOperation op;
    ASSERT_TRUE(run_sprite(0, op));
    // A plain sprite one texel wide yields two words, the texel and the neighbour to its right.
    EXPECT_EQ(op.pixels, (std::vector<uint32_t>{0x400101, 0x4019E7}));
    write_u32(0x49DA1C, 1);
    UiOperation layout;
    ASSERT_TRUE(run_sprite(0, layout));
    // Colour 0 at level 64 is still a nonzero word, so it counts as drawn.
    EXPECT_EQ(layout.pixels[1], 0x400000u);
    write_u32(0x49DA1C, 0);
    // Two rows of a flag-4 sprite land 1640 pixels apart.
    sprite(0, 0, 4, 1, 2, {1, 2});
    // The second row starts at pixel 1640 = 2 * 640 + 360, in target row 2, so the operation spans
    // three rows although the sprite has two.
    UiOperation f4;
    ASSERT_TRUE(run_sprite(0, f4));
    EXPECT_EQ(f4.kind, 9);
    EXPECT_EQ(f4.y, 0);
    EXPECT_EQ(f4.height, 3);
    EXPECT_EQ(f4.pixels[0], 0x400101u);
    EXPECT_EQ(f4.pixels[1640], 0x400102u);
    // Widening past the last row is refused.
    sprite(639, 479, 0, 1, 1, {1});
    UiOperation edge;
    EXPECT_FALSE(run_sprite(0, edge));
    EXPECT_EQ(message, "sprite neighbour writes past the target allocation");
}

TEST_F(UiBlits, RefusalsName) {
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* message;
    } cases[] = {
        {"width 0x4001", [] { write_u32(0x49D9FC, 0x4001); }, "invalid UI target layout"},
        {"layout 2", [] { write_u32(0x49DA1C, 2); }, "invalid UI target layout"},
        {"x = -0x1000001", [] { write_i32(RECORD, -0x1000001); }, "unsupported UI source dimensions/coordinates"},
        {"header past the end", [] { write_u32(RECORD + 12, 0xFFFFFFF0); }, "unmapped UI source fffffff0 + 28"},
    };
    // The sizes and the record are planted afresh before each case, so a case spoils one value and
    // cannot inherit the damage of the previous one.
    for (const auto& c : cases) {
        write_u32(0x49D9FC, 640);
        write_u32(0x49DA1C, 0);
        sprite(5, 5, 1, 2, 1, {1, 1});
        c.plant();
        message.clear();
        UiOperation op;
        EXPECT_FALSE(run_sprite(0, op)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    write_u32(0x49D9FC, 640);
    write_u32(0x49DA1C, 0);
    // The limit itself is accepted: the sprite is then wholly off the left side and comes back as
    // a successful, empty operation.
    sprite(-0x1000000, 5, 1, 2, 1, {1, 1});
    UiOperation far_left;
    EXPECT_TRUE(run_sprite(0, far_left)) << message;
}

TEST_F(UiBlits, MaskedImagesStayInsideTheTarget) {
    UiSourceReader reader{0x427B8C, read_guest_memory, nullptr, &message};
    UiOperation op;
    commit(0x490000, 0x20000);
    // Ending exactly at the last pixel is accepted; one row lower is not.
    EXPECT_TRUE(blit_masked_image(reader, {PLAIN, 640 - 64, 480 - 64, 0, 0, 0, 0, 0}, op)) << message;
    EXPECT_FALSE(blit_masked_image(reader, {PLAIN, 640 - 64, 480 - 63, 0, 0, 0, 0, 0}, op));
    EXPECT_EQ(message, "masked image writes outside target allocation");
}

using UiEntry = DirectTest;

TEST_F(UiEntry, StopsBeforeTheRendererAndCountsEmptyOperations) {
    FatalFolder folder;
    // The death test runs its statement in a child process, so this process is still without a
    // renderer when start() is called.
    EXPECT_DEATH(run_ui_operation({}, 0x401935), "UI before renderer initialization");
    start();
    make_dib(DIB_A);
    commit(PLAIN, 0x10000);
    write_u32(0x5E549C, DIB_A);
    write_u32(0x49DA1C, 0);
    write_i32(PLAIN, 700);  // wholly right of the target
    write_u32(PLAIN + 12, PLAIN + 0x100);
    write_i32(PLAIN + 0x104, 4);
    write_i32(PLAIN + 0x108, 4);
    run_ui_operation({0, 0, 0, 0, PLAIN, 0, 0, 0}, 0x401935);
    EXPECT_EQ(renderer_front().ui, 1u);
    EXPECT_EQ(renderer_front().uploads, 0u);
    EXPECT_EQ(read_u32(0x49D11A), 0xF7DFu);  // the entry writes still land
}

}  // namespace
