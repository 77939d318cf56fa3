// The platform layer through the host's real window and GDI bridges on
// SDL's offscreen driver: start-up makes the window, the section is the
// host's RGB565 guest surface, a present reaches the software presenter
// (its snapshot holds the section's pixels), and a close from the host
// comes back through the game's procedure as the quit.
#include <SDL3/SDL.h>
#include <unistd.h>

#include <filesystem>

#include "game/platform/platform.h"
#include "gpu/surface_registry.h"
#include "platform/devices/gdi.h"
#include "platform/devices/mouse.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/guest_vm.h"
#include "tests/guest_fixture.h"

namespace {

// The host reads these globals and handles at the game's own addresses.
static_assert(screen_width.va == SCREEN_WIDTH_VA && screen_height.va == SCREEN_HEIGHT_VA);

constexpr const char* SETTINGS[] = {"TS_HEADLESS", "TS_QUIET", "TS_FPS", "TS_SNAP", "TS_SNAP_MS", "TS_WIDTH",
                                    "TS_HEIGHT",   "TS_SCALE", "TS_FULLSCREEN", "TS_KEYS", "TS_KEYMAP"};

class PlatformBridges : public GuestTest {
  protected:
    void SetUp() override {
        for (const char* s : SETTINGS) SDL_unsetenv_unsafe(s);
        SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "offscreen", 1);
        SDL_setenv_unsafe("SDL_RENDER_DRIVER", "software", 1);
        SDL_setenv_unsafe("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        SDL_setenv_unsafe("TS_RENDERER", "software", 1);
        SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
        SDL_setenv_unsafe("TS_FPS", "0", 1);
        SDL_setenv_unsafe("TS_SNAP", "1", 1);
        reset_devices();
        GuestTest::SetUp();
        vm_reset_for_tests();
        commit(0x400000, 0x240000);  // image, data and bss of the game
        // As loaded: every import slot holds its own address, so the bridges answer.
        for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
        previous_dir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() / ("morvane-platform-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        user_init();
    }
    void TearDown() override {
        reset_devices();
        for (const char* s : SETTINGS) SDL_unsetenv_unsafe(s);
        std::filesystem::current_path(previous_dir);
        std::filesystem::remove_all(dir);
        GuestTest::TearDown();
    }
    std::filesystem::path dir, previous_dir;
};

uint16_t colour(int x, int y) { return static_cast<uint16_t>((y & 31) << 11 | (x & 63) << 5 | ((x + y) & 31)); }

TEST_F(PlatformBridges, StartUpMakesTheWindowAndAPresentShowsTheSection) {
    for (uint32_t i = 0; i < 18; ++i) write_u8(0x445F9F + i, i < 17 ? static_cast<uint8_t>('a' + i) : 0);
    put_guest_string(0x4A460C, "Morvane");
    capture_stderr_begin();
    const GuestCall r = call_lifted(0x446019, {.eax = 0x400000, .edx = 1});
    const std::string err = capture_stderr_end();
    ASSERT_EQ(r.eax, 1u) << err;
    EXPECT_EQ(main_window.get(), GAME_HWND);
    ASSERT_NE(sdl_window(), nullptr);
    EXPECT_EQ(user_state().window_proc, 0x44627Bu);
    EXPECT_LT(user_state().cursor_count, 0);
    EXPECT_NE(err.find("641x481) -> SDL window 640x480"), std::string::npos) << err;  // 640 x 480 taken

    // The host took the section as RGB565 from its green mask.
    const DibSlot* dib = gdi_dib_from_handle(dib_bitmap.get());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->format, SDL_PIXELFORMAT_RGB565);
    EXPECT_EQ(dib->width, 640);
    EXPECT_EQ(dib->height, 480u);
    EXPECT_EQ(dib->top_down, 1u);
    EXPECT_EQ(dib->bits, frame_bits.get());
    EXPECT_EQ(current_draw_target.get(), frame_bits.get());
    EXPECT_NE(surface_find_range(frame_bits.get(), 640 * 480 * 2), 0u);
    EXPECT_NE(gdi_dc_from_handle(dib_dc.get()), nullptr);
    EXPECT_EQ(gdi_dc_from_handle(dib_dc.get())->selected, dib_bitmap.get());

    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) write_u16(current_draw_target.get() + 2 * (y * 640 + x), colour(x, y));
    const uint32_t presents = present_count();
    call_lifted(0x44549B, {});  // present_page
    EXPECT_EQ(present_count(), presents + 1);

    std::vector<std::string> snaps;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("snap_00001_", 0) == 0) snaps.push_back(e.path().string());
    ASSERT_EQ(snaps.size(), 1u);
    SDL_Surface* loaded = SDL_LoadBMP(snaps[0].c_str());
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    SDL_Surface* s = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGB24);
    ASSERT_EQ(s->w, 640);
    ASSERT_EQ(s->h, 480);
    const SDL_PixelFormatDetails* rgb565 = SDL_GetPixelFormatDetails(SDL_PIXELFORMAT_RGB565);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5) {
            uint8_t er, eg, eb;
            SDL_GetRGB(colour(x, y), rgb565, nullptr, &er, &eg, &eb);
            const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 3;
            ASSERT_EQ(p[0], er) << x << "," << y;
            ASSERT_EQ(p[1], eg) << x << "," << y;
            ASSERT_EQ(p[2], eb) << x << "," << y;
        }
    SDL_DestroySurface(s);
    SDL_DestroySurface(loaded);

    // A second set-up after the release: the deleted section's handle comes
    // back for the new one, which must survive.
    EXPECT_EQ(call_lifted(0x445398, {}).eax, 1u);  // video_init
    ASSERT_NE(gdi_dib_from_handle(dib_bitmap.get()), nullptr);
    EXPECT_EQ(gdi_dc_from_handle(dib_dc.get())->selected, dib_bitmap.get());
    EXPECT_EQ(gdi_dib_from_handle(dib_bitmap.get())->bits, current_draw_target.get());

    // Closing from the host: WM_CLOSE to DefWindowProcA, WM_DESTROY back into
    // the procedure, which posts the quit with code 0.
    EXPECT_EQ(call_wnd_proc(WM_CLOSE, 0, 0), 0u);
    EXPECT_TRUE(user_state().quit_posted);
    EXPECT_EQ(user_state().quit_code, 0u);
    EXPECT_TRUE(user_state().window_destroyed);

    // platform_shutdown gives the section and the memory DC back.
    const uint32_t section = dib_bitmap.get(), dc = dib_dc.get();
    call_lifted(0x4460A9, {});
    EXPECT_EQ(gdi_dib_from_handle(section), nullptr);
    EXPECT_EQ(gdi_dc_from_handle(dc), nullptr);
    EXPECT_EQ(main_window.get(), GAME_HWND);
}

}  // namespace
