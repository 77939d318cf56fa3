// The real window under an X server (run by run_under_xvfb.sh); skipped in
// the ordinary runs over the offscreen driver.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <cstdlib>

#include "platform/devices/gdi.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Needs a real X server. Without MORVANE_XVFB in the environment, GTEST_SKIP returns from SetUp
// before the device setup starts.
class X11Window : public DevicesTest {
  protected:
    void SetUp() override {
        if (!std::getenv("MORVANE_XVFB")) GTEST_SKIP() << "runs under Xvfb (run_under_xvfb.sh)";
        DevicesTest::SetUp();
    }
};

TEST_F(X11Window, ShowsTheDibAndSnapshotsIt) {
    // Set before user_init and the window, so neither can have read an older value.
    SDL_setenv_unsafe("TS_FPS", "0", 1);
    SDL_setenv_unsafe("TS_SNAP", "2", 1);
    SDL_setenv_unsafe("TS_FILTER", "linear", 1);
    user_init();
    // One more than the 320 by 240 picture each way, as the game passes it.
    ASSERT_EQ(open_window(321, 241, WS_VISIBLE), GAME_HWND);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    EXPECT_FALSE(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_HIDDEN);

    // A 320 by 240 bottom-up RGB565 DIB: red left half, blue right half,
    // and a green top row.
    const uint32_t bmi = TEST_DATA + 0x800;
    // 52 bytes are the 40-byte header and three 4-byte colour masks behind it.
    std::memset(guest_ptr(bmi), 0, 52);
    write_u32(bmi, 40);
    write_i32(bmi + 4, 320);
    // A positive height means bottom-up: the first row in memory is the lowest on the screen.
    write_i32(bmi + 8, 240);
    write_u16(bmi + 14, 16);
    // 3 is BI_BITFIELDS: the masks after the header give the colour layout.
    write_u32(bmi + 16, 3);
    // The second mask, green, with the six bits of RGB565.
    write_u32(bmi + 44, 0x7E0);
    const uint32_t h = call_bridge(imp_CreateDIBSection, {0, bmi, 0, 0, 0, 0});
    ASSERT_NE(h, 0u);
    const DibSlot* d = gdi_dib_from_handle(h);
    // Row 239 is the last in memory and so the top of the picture.
    for (uint32_t r = 0; r < 240; ++r)
        for (uint32_t c = 0; c < 320; ++c)
            write_u16(d->bits + r * d->pitch + c * 2, r == 239 ? 0x07E0 : c < 160 ? 0xF800 : 0x001F);
    const uint32_t dc = call_bridge(imp_CreateCompatibleDC, {0});
    call_bridge(imp_SelectObject, {dc, h});
    // Two blits, because the snapshot looked for below is that of the second frame, as TS_SNAP
    // asks.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(call_bridge(imp_StretchBlt, {WINDOW_DC, 0, 0, 640, 480, dc, 0, 0, 320, 240, 0xCC0020}), 1u);

    const auto names = files_starting("snap_00002_");
    ASSERT_EQ(names.size(), 1u);
    SDL_Surface* loaded = SDL_LoadBMP(names[0].c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // In RGB24 the bytes lie as red, green, blue whatever layout the BMP loaded with, which pixel
    // relies on.
    SDL_Surface* s = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGB24);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 3;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    EXPECT_EQ(pixel(5, 0), 0x00FF00u);  // upright: the green row on top
    EXPECT_EQ(pixel(5, 100), 0xFF0000u);
    // Blue at x = 300 also shows that the snapshot has the DIB's own size: stretched to 640 wide,
    // that column would still be red.
    EXPECT_EQ(pixel(300, 239), 0x0000FFu);
    SDL_DestroySurface(s);
    SDL_DestroySurface(loaded);

    // The X server's close request reaches the game as WM_CLOSE.
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    // The event names the window by its SDL id, as a real close request does.
    e.window.windowID = SDL_GetWindowID(sdl_window());
    ASSERT_TRUE(SDL_PushEvent(&e));
    const uint32_t msg = TEST_DATA + 0x400;
    ASSERT_EQ(call_bridge(imp_PeekMessageA, {msg, 0, 0, 0, PM_REMOVE}), 1u);
    EXPECT_EQ(read_u32(msg + 4), WM_CLOSE);
}

}  // namespace
