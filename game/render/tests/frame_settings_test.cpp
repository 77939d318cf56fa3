// The frame settings: the fill pair in both halves, the plain setters, and
// the release of the span buffers in its order.
#include "game/render/tests/render_fixture.h"

namespace {

using FrameSettings = RenderTest;

void free_in() { see("free"), stand_in_return(); }

TEST_F(FrameSettings, FillColourGoesIntoBothHalves) {
    const struct {
        uint32_t eax, pair;
    } cases[] = {{0x1234F800, 0xF800F800}, {0x00007BEF, 0x7BEF7BEF}, {0xFFFF0000, 0}};
    for (const auto& k : cases) {
        const GuestCall c{.eax = k.eax, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51};
        const GuestCall r = call_lifted(0x4583C0, c);
        EXPECT_EQ(fill_colour_pair.get(), k.pair) << std::hex << k.eax;
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    // A fill span's two kinds of store, a 16-bit one at an address that is
    // 2 modulo 4 and 32-bit ones of the pair, give every pixel the colour.
    call_lifted(0x4583C0, {.eax = 0x1234F800});
    const uint32_t span = SURFACE + 2;
    write_u16(span, static_cast<uint16_t>(fill_colour_pair.get()));
    write_u32(span + 2, fill_colour_pair.get());
    write_u32(span + 6, fill_colour_pair.get());
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read_u16(span + 2 * i), 0xF800) << i;
}

TEST_F(FrameSettings, SettersStoreAndKeepEveryRegister) {
    const GuestCall c{.eax = 0x00812340, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1};
    GuestCall r = call_lifted(0x4583D4, c);
    EXPECT_EQ(backdrop_picture.get(), 0x00812340u);
    expect_registers_kept(c, r, KEEP_ALL);
    r = call_lifted(0x45842C, c);
    EXPECT_EQ(post_scene_hook.get(), 0x00812340u);
    expect_registers_kept(c, r, KEEP_ALL);
    call_lifted(0x45842C, {.eax = 0});
    EXPECT_EQ(post_scene_hook.get(), 0u);
}

TEST_F(FrameSettings, ResetShadeBuffersFreesTheTableThenThePoolOnce) {
    const StandIn s(crt_free, free_in);
    row_pixel_buffer.set(0x810000);
    span_buffer.set(0x820000);
    const GuestCall c{.edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1};
    const GuestCall r = call_lifted(0x4583DC, c);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].eax, 0x810000u);
    EXPECT_EQ(seen()[1].eax, 0x820000u);
    EXPECT_EQ(row_pixel_buffer.get(), 0u);
    EXPECT_EQ(span_buffer.get(), 0u);
    expect_registers_kept(c, r, CHANGES_EAX);

    seen().clear();
    call_lifted(0x4583DC, c);
    EXPECT_TRUE(seen().empty());

    span_buffer.set(0x820000);
    call_lifted(0x4583DC, c);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].eax, 0x820000u);
}

}  // namespace
