// The same call on both paths: each replaced 2D routine runs once through
// its lifted body into the DIB in guest memory and once through the GPU
// replacement into the DIB's GPU surface, which starts from the same
// picture; the pictures and the globals they leave must be equal.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "game/draw2d/pixels/tests/pixel_fixture.h"
#include "gpu/layer/tests/gpu_fixture.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/screen_ops.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/present/frame_present.h"
#include "gpu/present/presenter.h"
#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/replacements.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t PICTURE_COPY = TEST_SCRATCH + 0x100000;  // a copy of the start picture, for the upload
constexpr uint32_t EXTRA_COPY = TEST_SCRATCH + 0x400000;
constexpr uint32_t GLOBALS = 0x49D0E8, GLOBALS_END = 0x49D166;
constexpr uint32_t LAST_LEVEL = 0x5ECDFC;

// The background buffer at BUFFER with a picture of its own, and the dim's
// level table and the menu layout of the screen that level 3 counts.
constexpr uint32_t BUFFER = TEST_SCRATCH + 0x200000, ALLOCATION = TEST_SCRATCH + 0x300000;
void plant_background() {
    for (uint32_t i = 0; i < 640 * 480; ++i) write_u16(BUFFER + 2 * i, uint16_t(i * 91 + 5));
    write_u32(0x5E1090, BUFFER);
    write_u32(0x5E1094, ALLOCATION);
    write_u32(0x5E1098, 0);
    const uint32_t targets[4] = {0x4180F8, 0x41815C, 0x4181D0, 0x418244};
    for (uint32_t l = 0; l < 4; ++l) write_u32(0x418050 + 4 * l, targets[l]);
    layout_width.set(640);
    layout_height.set(480);
    ui_scale_x.set(1);
    ui_scale_y.set(1);
}

struct Outcome {
    std::vector<uint16_t> picture;
    std::vector<uint8_t> globals;
    uint8_t last = 0;
    uint32_t background[3] = {};
};

class BothPaths : public PixelTest {
  protected:
    void SetUp() override {
        if (!test_gpu_device()) GTEST_SKIP() << "no Vulkan device";
        PixelTest::SetUp();
        commit(PICTURE_COPY, 0x100000);
        commit(EXTRA_COPY, 0x100000);
        commit(0x640000, 0x50000);
        SDL_setenv_unsafe("TS_QUIET", "1", 1);
        clear_surface_registry();
    }
    void TearDown() override {
        if (!test_gpu_device()) return;
        set_block_copy_hook(nullptr);
        set_block_fill_hook(nullptr);
        clear_surface_registry();
        PixelTest::TearDown();
    }

    Outcome observe(uint32_t w, uint32_t h, bool gpu) {
        Outcome o;
        if (gpu)
            o.picture = read_surface_pixels(TARGET);
        else
            for (uint32_t i = 0; i < w * h; ++i) o.picture.push_back(read_u16(TARGET + 2 * i));
        for (uint32_t va = GLOBALS; va < GLOBALS_END; ++va) o.globals.push_back(read_u8(va));
        o.last = read_u8(LAST_LEVEL);
        for (int i = 0; i < 3; ++i) o.background[i] = read_u32(0x5E1090 + 4 * i);
        return o;
    }

    // Plants the start picture and the case's inputs, runs the call on one
    // path and answers what it left.
    Outcome run(uint32_t w, uint32_t h, const std::function<void()>& plant, const std::function<void()>& call,
                bool gpu) {
        const std::function<void()>& gpu_call = gpu && gpu_call_ ? gpu_call_ : call;
        screen(w, h);
        for (uint32_t i = 0; i < w * h; ++i) write_u16(TARGET + 2 * i, uint16_t(i * 37 + (i >> 7)));
        for (uint32_t va = GLOBALS; va < GLOBALS_END; ++va) write_u8(va, 0xC1);
        write_u8(LAST_LEVEL, 0xC2);
        plant();
        if (!gpu) {
            call();
            return observe(w, h, false);
        }
        SDL_setenv_unsafe("TS_RENDERER", "direct", 1);
        renderer_mode_reset_for_tests();
        SDL_Window* window = start_direct_renderer(window_width_, window_height_);
        std::memcpy(guest_ptr(PICTURE_COPY), guest_ptr(TARGET), w * h * 2);
        register_gpu_surface(TARGET, w * h * 2, w, h, w * 2, 0, 1);
        // Extra surfaces the case needs (the background buffer of a dim).
        EXPECT_EQ(gpu_copy(0x401000, PICTURE_COPY, TARGET, w * h / 2, 4, 1), 1);
        for (uint32_t base : extra_surfaces) {
            std::memcpy(guest_ptr(EXTRA_COPY), guest_ptr(base), w * h * 2);
            register_gpu_surface(base, w * h * 2, w, h, w * 2, 0, 1);
            EXPECT_EQ(gpu_copy(0x401000, EXTRA_COPY, base, w * h / 2, 4, 1), 1);
        }
        replacements_clear();
        install_replacements();
        if (before_gpu_call_) before_gpu_call_(window);
        gpu_call();
        if (after_gpu_call_) after_gpu_call_(window);
        Outcome o = observe(w, h, true);
        replacements_clear();
        set_block_copy_hook(nullptr);
        set_block_fill_hook(nullptr);
        stop_direct_renderer(window);
        clear_surface_registry();
        return o;
    }

    void expect_same(const char* name, uint32_t w, uint32_t h, const std::function<void()>& plant,
                     const std::function<void()>& call) {
        SCOPED_TRACE(name);
        const Outcome software = run(w, h, plant, call, false);
        const Outcome gpu = run(w, h, plant, call, true);
        ASSERT_EQ(software.picture.size(), gpu.picture.size());
        int wrong = 0;
        for (size_t i = 0; i < software.picture.size(); ++i)
            if (software.picture[i] != gpu.picture[i] && wrong++ < 4)
                ADD_FAILURE() << "pixel " << i % w << "," << i / w << ": software " << std::hex
                              << software.picture[i] << " gpu " << gpu.picture[i];
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(software.globals, gpu.globals);
        EXPECT_EQ(software.last, gpu.last);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(software.background[i], gpu.background[i]) << i;
    }

    void blit(uint32_t va, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx = 0, uint32_t edi = 0) {
        call_lifted(va, {.eax = eax, .edx = edx, .ebx = ebx, .ecx = ecx, .esi = REQUEST, .edi = edi});
    }

    static void colours() {
        palette(0, 0x1111);
        palette(1, 0xF800);
        palette(2, 0x07E0);
        palette(3, 0xFFFF);
    }

    std::vector<uint32_t> extra_surfaces;
    // When set, the GPU path's call (the dim's replacement locks the real
    // DirectDraw surface, which a test has not got).
    std::function<void()> gpu_call_;
    // The window the GPU path's window-sized targets follow.
    int window_width_ = 640, window_height_ = 480;
    // When set, runs on the GPU path's window after the surfaces got their
    // pictures and before the call.
    std::function<void(SDL_Window*)> before_gpu_call_;
    // When set, runs on the GPU path's window after the call.
    std::function<void(SDL_Window*)> after_gpu_call_;
};

// Whether the video driver gives a window the size in pixels it is asked for.
bool resize_window(SDL_Window* window, int width, int height) {
    SDL_SetWindowSize(window, width, height);
    SDL_SyncWindow(window);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    return w == width && h == height;
}

// Whether the video driver gives windows other sizes at all.
bool windows_resize() {
    SDL_Window* probe = SDL_CreateWindow("probe", 640, 480, SDL_WINDOW_HIDDEN);
    EXPECT_NE(probe, nullptr) << SDL_GetError();
    const bool resizes = probe && resize_window(probe, 1920, 1080);
    if (probe) SDL_DestroyWindow(probe);
    return resizes;
}

// The presented frame's guest pixels that differ from the software
// picture: each guest pixel's centre through the letterbox of the output,
// after the output gamma (a 5- or 6-bit channel widened by shifting or by
// replicating its high bits, within 1), and every pixel of the bars black.
int wrong_output_pixels(const std::vector<uint16_t>& software, int gw, int gh) {
    RendererFront& front = renderer_front();
    const int ow = front.presenter->width, oh = front.presenter->height;
    std::vector<uint8_t> bgra;
    EXPECT_TRUE(gpu_download_texture(front.gpu_layer, front.presenter->output, 0, 0, uint32_t(ow), uint32_t(oh), bgra));
    if (bgra.size() != size_t(ow) * size_t(oh) * 4) return gw * gh;
    const LetterboxRect r = fit_letterbox_rect(ow, oh, gw, gh);
    const auto gamma = [](int v) { return int(std::lround(255.0 * std::pow(v / 255.0, 1.25))); };
    const auto near = [&](int shown, int value, int bits) {
        const int shifted = value << (8 - bits), replicated = shifted | value >> (2 * bits - 8);
        return std::abs(shown - gamma(shifted)) <= 1 || std::abs(shown - gamma(replicated)) <= 1;
    };
    int wrong = 0;
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            const int tx = r.x + int(std::floor((x + 0.5) * r.width / gw));
            const int ty = r.y + int(std::floor((y + 0.5) * r.height / gh));
            const uint8_t* p = &bgra[(size_t(ty) * ow + tx) * 4];
            const uint16_t s = software[size_t(y) * gw + x];
            if (!(near(p[2], s >> 11, 5) && near(p[1], (s >> 5) & 63, 6) && near(p[0], s & 31, 5)) && wrong++ < 4)
                ADD_FAILURE() << "pixel " << x << "," << y << ": software " << std::hex << s << " shown " << int(p[2])
                              << "," << int(p[1]) << "," << int(p[0]);
        }
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) continue;
            const uint8_t* p = &bgra[(size_t(y) * ow + x) * 4];
            if ((p[0] | p[1] | p[2]) != 0 && wrong++ < 4) ADD_FAILURE() << "bar pixel " << x << "," << y << " lit";
        }
    return wrong;
}


TEST_F(BothPaths, SpriteBlits) {
    constexpr uint32_t SPRITE = 0x401935, VARIANT = 0x403BCD;
    const struct {
        const char* name;
        uint32_t va;
        int32_t x, y;
        uint32_t flags, w, h;
        std::vector<uint8_t> pixels;
        uint32_t eax, ebx, ecx;
    } cases[] = {
        {"one opaque pixel", SPRITE, 10, 5, 0, 1, 1, {1}, 0, 0, 0},
        {"a run and a gap", SPRITE, 20, 7, 0, 6, 2, {1, 2, 3, 0, 2, 0, 0, 1, 1, 1, 0, 3}, 0, 0, 0},
        {"neighbour with a parameter", SPRITE, 20, 7, 0, 3, 1, {1, 2, 3}, 0, 0, 1},
        {"right edge widens", SPRITE, 636, 9, 0, 4, 2, {1, 2, 3, 1, 0, 2, 3, 1}, 0, 0, 0},
        {"clipped left and top", SPRITE, -2, -1, 0, 5, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 0, 0, 0},
        {"index 0 drawn", SPRITE, 30, 30, 1, 3, 1, {0, 1, 0}, 0, 0, 0},
        {"averaged", SPRITE, 40, 40, 2, 3, 2, {1, 2, 3, 3, 0, 1}, 0, 0, 0},
        {"halved", SPRITE, 50, 50, 0, 4, 4, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, 0, 0x0101, 0},
        {"variant at divisor 1", VARIANT, 60, 60, 0, 3, 2, {1, 0, 2, 3, 3, 0}, 1, 0, 0},
        {"variant at divisor 5", VARIANT, 60, 60, 0, 3, 2, {1, 0, 2, 3, 3, 0}, 5, 0, 0},
        {"variant at divisor 0", VARIANT, 60, 60, 0, 3, 2, {1, 0, 2, 3, 3, 0}, 0, 0, 0},
        {"flag 4 of two rows", SPRITE, 100, 100, 4, 3, 2, {1, 2, 3, 3, 0, 1}, 0, 0, 0},
        {"flag 4 of only index 0", SPRITE, 100, 100, 4, 2, 2, {0, 0, 0, 0}, 0, 0, 0},
        {"wholly outside", SPRITE, 700, 10, 0, 2, 1, {1, 1}, 0, 0, 0},
    };
    for (const auto& c : cases)
        expect_same(
            c.name, 640, 480,
            [&] {
                colours();
                sprite(c.w, c.h);
                request(c.x, c.y, c.flags);
                pixels8(c.pixels);
            },
            [&] { blit(c.va, c.eax, c.ebx, c.ecx); });
}

// A window-sized target larger than the game's screen, letterboxed or not,
// holds the same guest picture.
TEST_F(BothPaths, LargerWindowsGiveTheSameGuestPicture) {
    const struct {
        const char* name;
        int32_t x, y;
        uint32_t flags, w, h;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"plain run", 20, 7, 0, 6, 2, {1, 2, 3, 0, 2, 0, 0, 1, 1, 1, 0, 3}},
        {"right edge widens", 636, 9, 0, 4, 2, {1, 2, 3, 1, 0, 2, 3, 1}},
        {"averaged", 40, 40, 2, 3, 2, {1, 2, 3, 3, 0, 1}},
    };
    for (const auto& [w, h] : {std::pair{1280, 960}, std::pair{1920, 1080}}) {
        window_width_ = w;
        window_height_ = h;
        for (const auto& c : cases)
            expect_same(
                (std::string(c.name) + " at " + std::to_string(w) + "x" + std::to_string(h)).c_str(), 640, 480,
                [&] {
                    colours();
                    sprite(c.w, c.h);
                    request(c.x, c.y, c.flags);
                    pixels8(c.pixels);
                },
                [&] { blit(0x401935, 0, 0, 0); });
        expect_same(("caption band at " + std::to_string(w)).c_str(), 640, 480, [] { write_u32(0x4A2F1D, 2); },
                    [&] {
                        const StandIn lock(lock_draw_target, [] { stand_in_return(); });
                        const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
                        const StackChecks checks;
                        call_lifted(0x4368A1, {});
                    });
    }
}

TEST_F(BothPaths, LevelledSprites) {
    constexpr uint32_t SPRITE = 0x401935;
    // {index, level} pairs.
    const struct {
        const char* name;
        uint32_t flags, w, h;
        std::vector<uint8_t> pixels;
        uint32_t divisor;
    } cases[] = {
        {"levelled 0x10 opaque", 0x10, 3, 1, {1, 64, 2, 100, 3, 63}, 1},
        {"levelled 0x10 blends", 0x10, 4, 1, {1, 10, 2, 31, 3, 62, 1, 1}, 1},
        {"levelled 0x10 level 200", 0x10, 3, 1, {1, 200, 2, 201, 3, 64}, 1},
        {"divided by 4", 8, 3, 1, {1, 160, 2, 100, 3, 40}, 4},
        {"divided past levels in 63..127", 8, 5, 1, {1, 252, 2, 100, 3, 160, 1, 127, 2, 42}, 2},
        {"divided past level 63 by 3", 8, 4, 1, {1, 189, 2, 63, 3, 100, 1, 200}, 3},
        {"divisor 0 without drawn pixels", 8, 2, 1, {0, 10, 0, 20}, 0},
        {"divisor 0 leaves the levels", 8, 4, 1, {1, 10, 2, 100, 3, 200, 1, 40}, 0},
    };
    for (const auto& c : cases)
        expect_same(
            c.name, 640, 480,
            [&] {
                colours();
                sprite(c.w, c.h);
                request(33, 44, c.flags);
                pixels8(c.pixels);
            },
            [&] { blit(SPRITE, c.divisor, 0, 0); });
}

TEST_F(BothPaths, UiImagesWithGauges) {
    constexpr uint32_t OVERLAY_RECORDS = RECORD + 0x20;
    const struct {
        const char* name;
        uint32_t eax, ebx, ecx, edx, edi;
    } cases[] = {
        {"gauge 0 at its threshold", 2, 0, 0, 0, 0},
        {"gauge 0 one row further", 1, 0, 0, 0, 0},
        {"halved height", 3, 5, 0, 0, 0x0100},
        {"two-colour bar", 0, 0, 4, 1, 0},
        {"two-colour bar hidden", 0, 0, 4, 1, 0x010000},
        {"halved width", 30, 30, 30, 0, 0x0001},
    };
    for (const auto& c : cases)
        expect_same(
            c.name, 640, 480,
            [&] {
                colours();
                for (uint32_t i = 0; i < 3; ++i) {
                    write_u32(REQUEST + UI_OVERLAY_A + 4 * i, OVERLAY_RECORDS + 0x20 * i);
                    write_u32(OVERLAY_RECORDS + 0x20 * i + SPRITE_PIXELS, OVERLAYS + 0x4000 * i);
                    for (uint32_t p = 0; p < 0x2000; ++p) write_u16(OVERLAYS + 0x4000 * i + 2 * p, uint16_t((p % 3 + 1) | 64 << 8));
                }
                write_u32(REQUEST + UI_BASE, RECORD);
                write_i32(REQUEST + UI_X, 50);
                write_i32(REQUEST + UI_Y, 60);
                sprite(8, 24);
                // Rows of plain pixels, then a level of 100, then the three gauges.
                for (uint32_t y = 0; y < 24; ++y)
                    for (uint32_t x = 0; x < 8; ++x)
                        pixels16(8, x, y, uint8_t(1 + (x + y) % 3), uint8_t(x < 2 ? 64 : x < 3 ? 100 : 255 - (x - 3) % 3));
                write_u32(0x49D126, 0);
            },
            [&] { blit(0x40368B, c.eax, c.ebx, c.ecx, c.edx, c.edi); });
}

TEST_F(BothPaths, MaskedImages) {
    const struct {
        uint32_t w, h;
        int32_t x, y;
    } cases[] = {{320, 200, 10, 20}, {640, 400, 100, 50}, {400, 400, 30, 40}, {640, 480, 630, 8}};
    for (const auto& c : cases)
        expect_same(
            (std::to_string(c.w) + "x" + std::to_string(c.h)).c_str(), c.w, c.h,
            [&] {
                for (uint32_t m = 0; m < 4096; ++m) write_u16(PICTURE + 2 * m, uint16_t(0x8000 | m * 13));
                for (uint32_t b = 0; b < 512; ++b) write_u8(0x49FD1A + b, uint8_t(b * 29 + 7));
            },
            [&] { call_lifted(0x427B8C, {.eax = PICTURE, .edx = uint32_t(c.x), .ebx = uint32_t(c.y)}); });
}

TEST_F(BothPaths, ScreenOperations) {
    const StandIn lock(lock_draw_target, [] { stand_in_return(); });
    const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
    const StackChecks checks;
    for (uint32_t w : {639u, 640u})
        expect_same(
            ("darken_band " + std::to_string(w)).c_str(), w, 480, [] {},
            [&] {
                GuestCall k{.stack = {7}};
                call_lifted(0x4018E4, k);
            });
    // The background buffer, drawn with its own picture and mirrored.
    commit(BUFFER, 0x100000);
    extra_surfaces = {BUFFER};
    for (uint32_t level = 0; level < 4; ++level) {
        gpu_call_ = [level] { dim_background(level); };
        expect_same(("dim " + std::to_string(level)).c_str(), 640, 480, plant_background,
                    [&] { call_lifted(0x418060, {.eax = level}); });
    }
    gpu_call_ = nullptr;
    extra_surfaces.clear();
    for (uint32_t s : {2u, 3u})
        expect_same(
            ("caption band " + std::to_string(s)).c_str(), 640, 480, [&] { write_u32(0x4A2F1D, s); },
            [&] { call_lifted(0x4368A1, {}); });
}

// A whole-surface copy or a dim whose source was last drawn before the window
// changed its size, to another aspect or the same: the source's picture is
// where the guest has it, whichever window it was drawn at.
TEST_F(BothPaths, CopiesAndDimsFromASourceDrawnBeforeAResize) {
    if (!windows_resize()) GTEST_SKIP() << "the video driver kept the window size";
    const StandIn lock(lock_draw_target, [] { stand_in_return(); });
    const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
    const StackChecks checks;
    commit(BUFFER, 0x100000);
    extra_surfaces = {BUFFER};
    const struct {
        int from_width, from_height, to_width, to_height;
    } windows[] = {
        {1280, 960, 1920, 1080}, {1920, 1080, 1280, 960},  // 4:3 to 16:9 and back
        {1280, 960, 1280, 800},  {1280, 800, 1280, 960},   // 4:3 to 16:10 and back
        {1920, 1080, 1024, 768}, {1024, 768, 1920, 1080},  // 16:9 to another 4:3 and back
        {1280, 800, 1920, 1080}, {1280, 960, 1024, 768},   // 16:10 to 16:9; 4:3 to 4:3
    };
    for (const auto& w : windows) {
        const std::string name = std::to_string(w.from_width) + "x" + std::to_string(w.from_height) + " to " +
                                 std::to_string(w.to_width) + "x" + std::to_string(w.to_height);
        window_width_ = w.from_width;
        window_height_ = w.from_height;
        before_gpu_call_ = [&](SDL_Window* window) {
            EXPECT_TRUE(resize_window(window, w.to_width, w.to_height)) << name;
        };
        // The background buffer restored onto the screen: a memcpy on the
        // software path, one whole-surface copy on the GPU.
        gpu_call_ = [] { EXPECT_EQ(gpu_copy(0x401000, BUFFER, TARGET, 640 * 480 / 2, 4, 1), 1); };
        expect_same(("copy " + name).c_str(), 640, 480, plant_background,
                    [] { std::memcpy(guest_ptr(TARGET), guest_ptr(BUFFER), 640 * 480 * 2); });
        for (uint32_t level : {0u, 3u}) {
            gpu_call_ = [level] { dim_background(level); };
            expect_same(("dim " + std::to_string(level) + " " + name).c_str(), 640, 480, plant_background,
                        [&] { call_lifted(0x418060, {.eax = level}); });
        }
    }
    before_gpu_call_ = nullptr;
    gpu_call_ = nullptr;
    extra_surfaces.clear();
}

// The game draws, then takes its messages (where a new window size comes),
// then presents, and may present the same picture again without drawing:
// the first frame after an aspect change and each held one after it show
// the picture where the software path letterboxes it, a square a square.
TEST_F(BothPaths, HeldFramesAfterAnAspectChangeShowTheSoftwarePicture) {
    if (!windows_resize()) GTEST_SKIP() << "the video driver kept the window size";
    const struct {
        int from_width, from_height, to_width, to_height;
    } windows[] = {
        {1280, 960, 1920, 1080}, {1920, 1080, 1280, 960},  // 4:3 to 16:9 and back
        {1280, 800, 1024, 768},  {1024, 768, 1280, 800},   // 16:10 to 4:3 and back
    };
    const std::vector<uint8_t> square(56 * 56, 1);
    const auto plant = [&] {
        colours();
        sprite(56, 56);
        request(300, 200, 0);
        pixels8(square);
    };
    const auto call = [&] { blit(0x401935, 0, 0, 0); };
    for (const auto& w : windows) {
        const std::string name = std::to_string(w.from_width) + "x" + std::to_string(w.from_height) + " to " +
                                 std::to_string(w.to_width) + "x" + std::to_string(w.to_height);
        SCOPED_TRACE(name);
        const Outcome software = run(640, 480, plant, call, false);
        window_width_ = w.from_width;
        window_height_ = w.from_height;
        after_gpu_call_ = [&](SDL_Window* window) {
            ASSERT_TRUE(resize_window(window, w.to_width, w.to_height));
            for (int frame = 0; frame < 3; ++frame) {
                capture_stderr_begin();
                present_direct_frame(TARGET);
                present_swapchain();
                capture_stderr_end();
                EXPECT_EQ(renderer_front().presenter->width, w.to_width);
                EXPECT_EQ(wrong_output_pixels(software.picture, 640, 480), 0) << "frame " << frame;
            }
        };
        run(640, 480, plant, call, true);
    }
    after_gpu_call_ = nullptr;
}

// The presented frame's pixels, as the output drew them.
std::vector<uint8_t> shown_frame() {
    RendererFront& front = renderer_front();
    std::vector<uint8_t> bgra;
    EXPECT_TRUE(gpu_download_texture(front.gpu_layer, front.presenter->output, 0, 0,
                                     uint32_t(front.presenter->width), uint32_t(front.presenter->height), bgra));
    return bgra;
}

void present_frame() {
    capture_stderr_begin();
    present_direct_frame(TARGET);
    present_swapchain();
    capture_stderr_end();
}

// A window smaller than the screen shows the guest picture box-filtered into
// its letterbox: each window pixel the area-weighted mean of the guest pixels
// under it, through the output's gamma, black in the bars; each 5- or 6-bit
// channel widened by shifting or by replicating its high bits, within 2.
int wrong_small_output_pixels(const std::vector<uint16_t>& software, int gw, int gh) {
    RendererFront& front = renderer_front();
    const int ow = front.presenter->width, oh = front.presenter->height;
    const std::vector<uint8_t> bgra = shown_frame();
    if (bgra.size() != size_t(ow) * size_t(oh) * 4) return ow * oh;
    const LetterboxRect r = fit_letterbox_rect(ow, oh, gw, gh);
    const auto gamma = [](double v) { return int(std::lround(255.0 * std::pow(v / 255.0, 1.25))); };
    const double sx = double(gw) / r.width, sy = double(gh) / r.height;
    const int shifts[3] = {11, 5, 0}, bits[3] = {5, 6, 5};  // red, green, blue
    int wrong = 0;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            const uint8_t* p = &bgra[(size_t(y) * ow + x) * 4];
            const bool inside = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
            const double x0 = (x - r.x) * sx, x1 = x0 + sx, y0 = (y - r.y) * sy, y1 = y0 + sy;
            for (int c = 0; c < 3; ++c) {
                const int shown = p[2 - c];
                bool shows = !inside && shown == 0;
                for (const bool replicated : {false, true}) {
                    if (!inside) break;
                    double sum = 0;
                    for (int gy = int(std::floor(y0)); gy < std::min(gh, int(std::ceil(y1))); ++gy)
                        for (int gx = int(std::floor(x0)); gx < std::min(gw, int(std::ceil(x1))); ++gx) {
                            const int raw = (software[size_t(gy) * gw + gx] >> shifts[c]) & ((1 << bits[c]) - 1);
                            int v = raw << (8 - bits[c]);
                            if (replicated) v |= raw >> (2 * bits[c] - 8);
                            sum += v * (std::min(x1, gx + 1.0) - std::max(x0, double(gx))) *
                                   (std::min(y1, gy + 1.0) - std::max(y0, double(gy)));
                        }
                    shows = shows || std::abs(shown - gamma(sum / (sx * sy))) <= 2;
                }
                if (!shows && wrong++ < 4)
                    ADD_FAILURE() << "window pixel " << x << "," << y << " shown " << int(p[2]) << "," << int(p[1])
                                  << "," << int(p[0]);
            }
        }
    return wrong;
}

// A window made smaller than the screen, down to the least size the game
// allows, and back: a picture held since it was drawn, and a background the
// game restores from its buffer each frame, keep every guest pixel, so each
// frame equals one drawn afresh at that size and shows the software picture.
TEST_F(BothPaths, WindowsSmallerThanTheScreenKeepEveryGuestPixel) {
    if (!windows_resize()) GTEST_SKIP() << "the video driver kept the window size";
    const StandIn lock(lock_draw_target, [] { stand_in_return(); });
    const StandIn unlock(unlock_draw_target, [] { stand_in_return(); });
    const StackChecks checks;
    commit(BUFFER, 0x100000);
    const struct {
        int width, height, small_width, small_height;
    } windows[] = {
        {640, 480, 639, 479}, {640, 480, 400, 300}, {640, 480, 160, 120}, {640, 480, 64, 64}, {1280, 960, 400, 300},
        {640, 480, 800, 200},  // the height sets the letterbox
    };
    const std::vector<uint8_t> square(56 * 56, 1);
    const auto held_plant = [&] {
        colours();
        sprite(56, 56);
        request(300, 200, 0);
        pixels8(square);
    };
    const auto held_draw = [&] { blit(0x401935, 0, 0, 0); };
    // The restore: a memcpy on the software path, one whole-surface copy on
    // the GPU, before every frame.
    const auto restore = [] { std::memcpy(guest_ptr(TARGET), guest_ptr(BUFFER), 640 * 480 * 2); };
    const auto gpu_restore = [] { EXPECT_EQ(gpu_copy(0x401000, BUFFER, TARGET, 640 * 480 / 2, 4, 1), 1); };
    const struct {
        const char* name;
        std::function<void()> plant, call, gpu_call, each_frame;
    } pictures[] = {
        {"held frame", held_plant, held_draw, nullptr, [] {}},
        {"restored background", plant_background, restore, gpu_restore, gpu_restore},
    };
    for (const auto& picture : pictures)
        for (const auto& w : windows) {
            const std::string name = std::string(picture.name) + " " + std::to_string(w.width) + "x" +
                                     std::to_string(w.height) + " to " + std::to_string(w.small_width) + "x" +
                                     std::to_string(w.small_height) + " and back";
            SCOPED_TRACE(name);
            extra_surfaces.clear();
            if (picture.gpu_call) extra_surfaces = {BUFFER};
            gpu_call_ = picture.gpu_call;
            const Outcome software = run(640, 480, picture.plant, picture.call, false);
            // Fresh frames at both sizes.
            std::vector<uint8_t> fresh_small, fresh;
            for (auto [fw, fh, frame] : {std::tuple{w.small_width, w.small_height, &fresh_small},
                                         std::tuple{w.width, w.height, &fresh}}) {
                window_width_ = fw;
                window_height_ = fh;
                after_gpu_call_ = [&, frame](SDL_Window*) {
                    present_frame();
                    *frame = shown_frame();
                };
                EXPECT_EQ(run(640, 480, picture.plant, picture.call, true).picture, software.picture) << fw << "x" << fh;
            }
            window_width_ = w.width;
            window_height_ = w.height;
            after_gpu_call_ = [&](SDL_Window* window) {
                present_frame();
                ASSERT_TRUE(resize_window(window, w.small_width, w.small_height));
                for (int frame = 0; frame < 2; ++frame) {
                    picture.each_frame();
                    present_frame();
                    EXPECT_EQ(read_surface_pixels(TARGET), software.picture) << "small frame " << frame;
                    EXPECT_TRUE(shown_frame() == fresh_small) << "small frame " << frame;
                    EXPECT_EQ(wrong_small_output_pixels(software.picture, 640, 480), 0) << "small frame " << frame;
                }
                ASSERT_TRUE(resize_window(window, w.width, w.height));
                picture.each_frame();
                present_frame();
                EXPECT_TRUE(shown_frame() == fresh) << "back";
                EXPECT_EQ(wrong_output_pixels(software.picture, 640, 480), 0) << "back";
            };
            EXPECT_EQ(run(640, 480, picture.plant, picture.call, true).picture, software.picture);
        }
    after_gpu_call_ = nullptr;
    gpu_call_ = nullptr;
    extra_surfaces.clear();
}

}  // namespace
