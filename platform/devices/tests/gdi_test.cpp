/*
 * Drives the GDI bridges the way a guest program draws a frame: a DIB section is made, selected
 * into a memory DC and stretched to the window. The fixture's dib, dc_with and stretch are those
 * three steps, and the handle each returns feeds the next. The presenting tests call user_init and
 * then open_window before the first stretch. What a present leaves behind is checked through its
 * count, its log lines and the snapshot files, whose names carry the count and time. Settings come
 * from environment variables, which tests share with the device state and the scratch records in
 * guest memory.
 */
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <cstdlib>
#include <fstream>

#include "gpu/surface_registry.h"
#include "platform/devices/gdi.h"
#include "platform/devices/tests/devices_fixture.h"
#include "platform/devices/window.h"
#include "runtime/cpu/bridges.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_vm.h"

namespace {

// The header and masks take 52 bytes from here, well short of BITS_OUT 0x100 further on.
constexpr uint32_t BMI = TEST_DATA + 0x800;
constexpr uint32_t BITS_OUT = TEST_DATA + 0x900;

class Gdi : public DevicesTest {
  protected:
    // A BITMAPINFOHEADER (40 bytes) and, for BI_BITFIELDS, its three masks.
    uint32_t dib(int32_t width, int32_t height, uint16_t bpp, uint32_t compression = 0, uint32_t green = 0x7E0,
                 uint32_t header_size = 40) {
        // Clears the 40-byte header and the three 4-byte masks behind it, so that no field of an
        // earlier layout remains.
        std::memset(guest_ptr(BMI), 0, 52);
        write_u32(BMI, header_size);
        write_i32(BMI + 4, width);
        write_i32(BMI + 8, height);
        write_u16(BMI + 12, 1);
        write_u16(BMI + 14, bpp);
        write_u32(BMI + 16, compression);
        // The masks are written for every layout but matter with compression 3. Red stays 0xF800
        // even when green is 0x3E0, so the green mask alone decides between the 565 and 1555
        // layouts tested below.
        write_u32(BMI + 40, 0xF800);
        write_u32(BMI + 44, green);
        write_u32(BMI + 48, 0x1F);
        // A filled out word lets tests see that a failed creation writes 0 there.
        write_u32(BITS_OUT, 0xCCCCCCCC);
        return call_bridge(imp_CreateDIBSection, {0, BMI, 0, BITS_OUT, 0, 0});
    }
    // A memory DC with the DIB selected.
    uint32_t dc_with(uint32_t dib_handle) {
        const uint32_t dc = call_bridge(imp_CreateCompatibleDC, {0});
        call_bridge(imp_SelectObject, {dc, dib_handle});
        return dc;
    }
    // The destination is a fixed 1280x960 and 0xCC0020 is SRCCOPY. A source size of 0 by 0, the
    // default, stands for the whole DIB.
    uint32_t stretch(uint32_t dest, uint32_t source, int32_t w = 0, int32_t h = 0) {
        return call_bridge(imp_StretchBlt, {dest, 0, 0, 1280, 960, source, 0, 0, static_cast<uint32_t>(w),
                                            static_cast<uint32_t>(h), 0xCC0020});
    }
    // The present counts and times of the snapshots written so far.
    std::vector<std::pair<uint32_t, uint32_t>> snapshot_stamps() {
        std::vector<std::pair<uint32_t, uint32_t>> stamps;
        for (const std::string& name : files_starting("snap_")) {
            unsigned count = 0, ms = 0;
            // The name holds the count in five digits and the milliseconds in six:
            // snap_00003_000120ms.bmp gives {3, 120}. Callers index the result by present, so the
            // names have to come in sorted order.
            EXPECT_EQ(std::sscanf(name.c_str(), "snap_%5u_%6ums.bmp", &count, &ms), 2) << name;
            stamps.push_back({count, ms});
        }
        return stamps;
    }
};

TEST_F(Gdi, DibSectionLayouts) {
    struct Case {
        int32_t width, height;
        uint16_t bpp;
        uint32_t compression, green;
        uint32_t pitch, format;
        int32_t registry_format;  // -1: not registered
        const char* line;
    };
    // Rows are padded to a multiple of 4 bytes: 63 pixels of 16 bits are 126 bytes and get a pitch
    // of 128, 3 pixels of 24 bits are 9 and get 12. In these layouts the 16-bit ones enter the
    // surface registry and the others do not.
    const Case cases[] = {
        {640, -480, 16, 3, 0x7E0, 1280, SDL_PIXELFORMAT_RGB565, 0, "640x-480 16 bpp bitfields -> bits 0x"},
        {640, 480, 16, 0, 0, 1280, SDL_PIXELFORMAT_XRGB1555, 1, "640x480 16 bpp -> bits 0x"},
        {63, 2, 16, 3, 0x3E0, 128, SDL_PIXELFORMAT_XRGB1555, 1, "63x2 16 bpp bitfields"},
        {3, 5, 24, 0, 0, 12, SDL_PIXELFORMAT_BGR24, -1, "(SDL_PIXELFORMAT_BGR24)"},
        {5, 1, 32, 0, 0, 20, SDL_PIXELFORMAT_XRGB8888, -1, "5x1 32 bpp"},
        {9, 1, 8, 0, 0, 12, 0, -1, "9x1 8 bpp"},
    };
    for (const Case& c : cases) {
        capture_stderr_begin();
        const uint32_t h = dib(c.width, c.height, c.bpp, c.compression, c.green);
        const std::string err = capture_stderr_end();
        ASSERT_NE(h, 0u) << c.line;
        const DibSlot* d = gdi_dib_from_handle(h);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(read_u32(BITS_OUT), d->bits);
        EXPECT_EQ(d->pitch, c.pitch) << c.line;
        EXPECT_EQ(d->size, c.pitch * static_cast<uint32_t>(std::abs(c.height)));
        EXPECT_EQ(d->format, c.format) << c.line;
        EXPECT_EQ(d->top_down, c.height < 0 ? 1u : 0u);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        SurfaceDesc desc{};
        // A section that was not registered has id 0, and a lookup of that id must fail.
        EXPECT_EQ(surface_get_desc(d->registry_id, &desc), c.registry_format >= 0) << c.line;
        if (c.registry_format >= 0) {
            EXPECT_EQ(desc.format, c.registry_format);
            EXPECT_EQ(desc.base, d->bits);
            EXPECT_EQ(desc.size, d->size);
        }
        // The game writes the pixels directly: committed guest memory.
        write_u8(d->bits + d->size - 1, 0x5A);
        // DeleteObject clears the slot: keep what it held.
        const uint32_t bits = d->bits, size = d->size;
        // The id is copied for the same reason: it is looked up once more after the deletion, when
        // it must no longer name a surface.
        const uint64_t registry_id = d->registry_id;
        EXPECT_EQ(registry_id != 0, c.registry_format >= 0) << c.line;
        EXPECT_TRUE(arena_range_committed(bits, size));
        EXPECT_GE(vm_find_region(bits), 0);
        EXPECT_EQ(call_bridge(imp_DeleteObject, {h}), 1u);
        EXPECT_EQ(gdi_dib_from_handle(h), nullptr);
        // The pixels are given back and the surface entry is gone.
        EXPECT_FALSE(arena_range_committed(bits, 1)) << c.line;
        // The region entry must go along with the committed pages; a stale one would still claim
        // the address range.
        EXPECT_EQ(vm_find_region(bits), -1) << c.line;
        EXPECT_EQ(surface_find_range(bits, size), 0u) << c.line;
        if (registry_id) {
            EXPECT_FALSE(surface_get_desc(registry_id, &desc)) << c.line;
        }
    }
}

TEST_F(Gdi, DibSectionsThatCannotBeMade) {
    // Layouts no buffer can hold, and the 17th section.
    struct Case {
        int32_t width, height;
        uint16_t bpp;
    };
    // A zero or negative width, no rows and no depth are refused first. 65535 x 65535 at 32 bits
    // needs about 17 GB, and INT32_MIN has no positive 32-bit counterpart to use as a row count.
    const Case bad[] = {{0, 480, 16}, {-640, 480, 16}, {640, 0, 16}, {640, 480, 0}, {65535, 65535, 32},
                        {64, INT32_MIN, 16},
                        // pitch x rows passes 64 bits: wrapped, it would be a 27 KB buffer
                        {2147456893, 1431673602, 48}, {INT32_MAX, INT32_MAX, 65535}};
    for (const Case& c : bad) {
        EXPECT_EQ(dib(c.width, c.height, c.bpp), 0u) << c.width << "x" << c.height;
        EXPECT_EQ(read_u32(BITS_OUT), 0u);
    }
    // With BI_BITFIELDS the masks are read after the header: a header size
    // no version of it has is refused before that read.
    for (uint32_t header_size : {0u, 39u, 125u, 0x80000000u, 0xFFFFFFF0u}) {
        // 39 is one short of the smallest header accepted here and 125 one past the 124-byte
        // BITMAPV5HEADER. The largest value, added to the record's address, would wrap to just
        // below it.
        EXPECT_EQ(dib(640, 480, 16, 3, 0x7E0, header_size), 0u) << header_size;
        EXPECT_EQ(read_u32(BITS_OUT), 0u);
    }
    EXPECT_NE(dib(640, 480, 16, 0, 0x7E0, 0xFFFFFFF0u), 0u);  // BI_RGB reads no masks
    // The BI_RGB section above took slot 0, whose handle is the base itself. Freeing it empties
    // the table for the count below, which also shows that the refusals took no slot.
    call_bridge(imp_DeleteObject, {DIB_HANDLE_BASE});

    uint32_t handles[GDI_SLOTS];
    // A handle is the base plus the slot index, so a full table gives consecutive handles and the
    // next creation fails.
    for (int i = 0; i < GDI_SLOTS; ++i) {
        handles[i] = dib(8, 8, 16);
        EXPECT_EQ(handles[i], DIB_HANDLE_BASE + static_cast<uint32_t>(i));
    }
    EXPECT_EQ(dib(8, 8, 16), 0u);
    EXPECT_EQ(read_u32(BITS_OUT), 0u);
    call_bridge(imp_DeleteObject, {handles[3]});
    EXPECT_EQ(dib(8, 8, 16), handles[3]);  // the lowest free slot
    // A handle that names no section is still answered with success.
    EXPECT_EQ(call_bridge(imp_DeleteObject, {0x12345678}), 1u);
}

TEST_F(Gdi, DeviceContextsAndSmallBridges) {
    uint32_t dcs[GDI_SLOTS];
    // Sixteen memory DCs fill the table, numbered like the sections, and the next request gets 0.
    for (int i = 0; i < GDI_SLOTS; ++i) dcs[i] = call_bridge(imp_CreateCompatibleDC, {WINDOW_DC});
    EXPECT_EQ(dcs[0], MEMORY_DC_BASE);
    EXPECT_EQ(dcs[15], MEMORY_DC_BASE + 15);
    EXPECT_EQ(call_bridge(imp_CreateCompatibleDC, {0}), 0u);
    // SelectObject returns what was selected before, DEFAULT_BITMAP in a fresh DC. This test makes
    // no section, so the handle is evidently stored without a check; a DC can name a bitmap that
    // does not exist.
    EXPECT_EQ(call_bridge(imp_SelectObject, {dcs[2], 0x7E200001}), DEFAULT_BITMAP);
    EXPECT_EQ(call_bridge(imp_SelectObject, {dcs[2], DEFAULT_BITMAP}), 0x7E200001u);
    EXPECT_EQ(call_bridge(imp_SelectObject, {dcs[2], 0x99}), DEFAULT_BITMAP);
    EXPECT_EQ(call_bridge(imp_SelectObject, {WINDOW_DC, 0x99}), DEFAULT_BITMAP);   // not a memory DC
    EXPECT_EQ(call_bridge(imp_SelectObject, {0x7E100010, 0x99}), DEFAULT_BITMAP);  // slot 16
    // A deleted DC answers like a handle that was no memory DC, and its slot is the next one given
    // out.
    EXPECT_EQ(call_bridge(imp_DeleteDC, {dcs[4]}), 1u);
    EXPECT_EQ(call_bridge(imp_SelectObject, {dcs[4], 0x99}), DEFAULT_BITMAP);
    EXPECT_EQ(call_bridge(imp_CreateCompatibleDC, {0}), dcs[4]);
    EXPECT_EQ(call_bridge(imp_DeleteDC, {0x5555}), 1u);

    EXPECT_EQ(call_bridge(imp_GetDC, {GAME_HWND}), WINDOW_DC);
    EXPECT_EQ(call_bridge(imp_GetDC, {0}), WINDOW_DC);
    EXPECT_EQ(call_bridge(imp_ReleaseDC, {GAME_HWND, WINDOW_DC}), 1u);
    // The high bit of 0x104 is dropped, so the handle is built from 4 and stays within its own
    // range.
    EXPECT_EQ(call_bridge(imp_GetStockObject, {0x104}), 0x7E400004u);
    // The answer is the previous mode, 2 for OPAQUE, which is the default of a device context.
    EXPECT_EQ(call_bridge(imp_SetBkMode, {WINDOW_DC, 1}), 2u);
    write_u32(BITS_OUT, 0xCCCCCCCC);
    capture_stderr_begin();
    // 0x80004005 is E_FAIL. The out pointer is cleared on failure, and the last call shows that a
    // null one is tolerated.
    EXPECT_EQ(call_bridge(imp_DirectDrawCreate, {0, BITS_OUT, 0}), 0x80004005u);
    EXPECT_EQ(capture_stderr_end(), "[ddraw] DirectDrawCreate: not emulated (use the GDI build)\n");
    EXPECT_EQ(read_u32(BITS_OUT), 0u);
    EXPECT_EQ(call_bridge(imp_DirectDrawCreate, {0, 0, 0}), 0x80004005u);
}

TEST_F(Gdi, OnlyDibToWindowIsPresentedAndSaidOnce) {
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    const uint32_t dc = dc_with(dib(64, 64, 16));
    const uint32_t empty_dc = call_bridge(imp_CreateCompatibleDC, {0});
    capture_stderr_begin();
    // Three kinds of refusal follow: a destination that is not the window, a source DC without a
    // DIB, and the window as source. The first is logged with its two handles and the others stay
    // quiet.
    EXPECT_EQ(stretch(dc, dc), 0u);
    EXPECT_EQ(stretch(WINDOW_DC, empty_dc), 0u);
    EXPECT_EQ(stretch(WINDOW_DC, WINDOW_DC), 0u);
    const std::string err = capture_stderr_end();
    EXPECT_EQ(err, "[gdi] StretchBlt 0x7E100000 -> 0x7E100000: only DIB to window is emulated\n");
    // A rate of 0 turns pacing off, so the presents do not wait.
    SDL_setenv_unsafe("TS_FPS", "0", 1);
    EXPECT_EQ(stretch(WINDOW_DC, dc), 1u);
    // The three refused blits did not count as presents.
    EXPECT_EQ(present_count(), 1u);

    // The source rectangle is the letterboxed logical size; an empty one is
    // the whole DIB.
    int w = 0, h = 0;
    SDL_RendererLogicalPresentation mode;
    SDL_GetRenderLogicalPresentation(sdl_renderer(), &w, &h, &mode);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(64, 64));
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    // The logical size follows the source rectangle from one present to the next; the 1280x960
    // destination has no part in it.
    EXPECT_EQ(stretch(WINDOW_DC, dc, 40, 30), 1u);
    SDL_GetRenderLogicalPresentation(sdl_renderer(), &w, &h, &mode);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(40, 30));
}

TEST_F(Gdi, SnapshotsHoldThePresentedPixelsUpright) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    SDL_setenv_unsafe("TS_FPS", "0", 1);
    SDL_setenv_unsafe("TS_SNAP", "1,3", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    constexpr int W = 24, H = 10;
    const SDL_PixelFormatDetails* rgb565 = SDL_GetPixelFormatDetails(SDL_PIXELFORMAT_RGB565);
    // A negative height stores the top row first and a positive one the bottom row first. Both
    // must give the same upright picture.
    for (const int32_t height : {-H, H}) {
        // Starts the present count again, so that the second pass also writes snapshots 1 and 3.
        reset_devices();
        user_init();
        ASSERT_EQ(open_window(), GAME_HWND);
        const uint32_t h = dib(W, height, 16, 3);
        const DibSlot* d = gdi_dib_from_handle(h);
        // Memory row r, column c holds a colour that names its image row.
        auto image_row = [&](int memory_row) { return height < 0 ? memory_row : H - 1 - memory_row; };
        // Row 3, column 5 gives red 7, green 10 and blue 3, that is 0x3943. The largest values,
        // red 19, green 46 and blue 9, fit their 5, 6 and 5 bits, so no field spills into another.
        auto colour = [&](int row, int col) { return static_cast<uint16_t>((row * 2 + 1) << 11 | (col * 2) << 5 | row); };
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) write_u16(d->bits + r * d->pitch + c * 2, colour(image_row(r), c));
        const uint32_t dc = dc_with(h);
        // With snapshots asked for at 1 and 3, the second present must leave no file.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(stretch(WINDOW_DC, dc), 1u);

        const auto stamps = snapshot_stamps();
        ASSERT_EQ(stamps.size(), 2u);
        EXPECT_EQ(stamps[0].first, 1u);
        EXPECT_EQ(stamps[1].first, 3u);
        const std::string name = files_starting("snap_00003_")[0];
        std::ifstream file(dir / name, std::ios::binary);
        char header[30];
        file.read(header, sizeof header);
        // Byte 28 is the low byte of the bit count: 14 bytes of file header and 14 into the info
        // header.
        EXPECT_EQ(header[28], 24) << "a 24-bit BMP";
        // The bare name is looked up in the current directory, so this needs dir to be the current
        // one.
        SDL_Surface* loaded = SDL_LoadBMP(name.c_str());
        ASSERT_NE(loaded, nullptr) << SDL_GetError();
        // The conversion fixes the byte order at red, green, blue, whatever layout the loader
        // chose.
        SDL_Surface* s = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGB24);
        ASSERT_EQ(s->w, W);
        ASSERT_EQ(s->h, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t er, eg, eb;
                // SDL widens the 5 and 6 bit fields to 8 bits here as well, so the comparison can
                // be exact.
                SDL_GetRGB(colour(y, x), rgb565, nullptr, &er, &eg, &eb);
                const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 3;
                ASSERT_EQ(p[0], er) << "height " << height << " at " << x << "," << y;
                ASSERT_EQ(p[1], eg);
                ASSERT_EQ(p[2], eb);
            }
        SDL_DestroySurface(s);
        SDL_DestroySurface(loaded);
        // Removes the files so that the next pass counts only its own.
        for (const std::string& f : files_starting("snap_")) std::filesystem::remove(dir / f);
    }
}

TEST_F(Gdi, PacingShowsInTheSnapshotStamps) {
    struct Case {
        const char* fps;  // null: the default of 25
        uint32_t period_ms;
    };
    // A stamp is taken some time after its paced present, longer on a busy
    // machine, so the gap between two stamps can be short of the period; the
    // i-th present is never paced earlier than i periods after the first
    // could begin. A rate that cannot be read is said and the default 25
    // applies (it was once read as 0, unpaced).
    for (const Case c : {Case{nullptr, 40}, Case{"10", 100}, Case{"fast", 40}}) {
        reset_devices();
        SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
        SDL_setenv_unsafe("TS_SNAP", "1,2,3,4", 1);
        // The row with a null rate leaves TS_FPS as it finds it, so it belongs before the rows
        // that set it.
        if (c.fps) SDL_setenv_unsafe("TS_FPS", c.fps, 1);
        user_init();
        ASSERT_EQ(open_window(), GAME_HWND);
        const uint32_t dc = dc_with(dib(32, 32, 16));
        // Taken before the first present, this is the fixed point the bounds count from; gaps
        // between stamps would be unreliable.
        const uint32_t before = ticks_since_start();
        for (int i = 0; i < 4; ++i) ASSERT_EQ(stretch(WINDOW_DC, dc), 1u);
        // At 25 a second the period is 40 ms, so the fourth stamp may be no earlier than before +
        // 3 * 40 - 1, or before + 119.
        const auto stamps = snapshot_stamps();
        ASSERT_EQ(stamps.size(), 4u);
        // Whole milliseconds on both sides: allow the one a truncation loses.
        for (size_t i = 1; i < stamps.size(); ++i)
            EXPECT_GE(stamps[i].second + 1, before + i * c.period_ms) << (c.fps ? c.fps : "default") << " frame " << i;
        for (const std::string& f : files_starting("snap_")) std::filesystem::remove(dir / f);
    }
}

TEST_F(Gdi, IntervalSnapshotsRearm) {
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    SDL_setenv_unsafe("TS_FPS", "20", 1);
    SDL_setenv_unsafe("TS_SNAP_MS", "30", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    // Moves the start of the clock to this moment, so that the time spent opening the window does
    // not count towards the first interval.
    user_state().start_tick = SDL_GetTicks();
    const uint32_t dc = dc_with(dib(16, 16, 16));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(stretch(WINDOW_DC, dc), 1u);
    // Presents 50 ms apart: every one from the second on is due.
    const auto stamps = snapshot_stamps();
    // The first present can come before 30 ms have passed, so four of the five is the least to
    // expect.
    ASSERT_GE(stamps.size(), 4u);
    for (size_t i = 1; i < stamps.size(); ++i) {
        // Consecutive counts show that the interval is armed again after each snapshot and no
        // later present is skipped.
        EXPECT_EQ(stamps[i].first, stamps[i - 1].first + 1);
        EXPECT_GE(stamps[i].second, stamps[i - 1].second + 25);  // the name's clock reads a little later
    }
}

TEST_F(Gdi, SnapshotOfADepthWithoutFormatSaysWhy) {
    SDL_setenv_unsafe("TS_FPS", "0", 1);
    SDL_setenv_unsafe("TS_SNAP", "1", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    // An 8-bit section has no SDL pixel format, so there is nothing to make a texture or an image
    // from.
    const uint32_t dc = dc_with(dib(16, 16, 8));
    capture_stderr_begin();
    EXPECT_EQ(stretch(WINDOW_DC, dc), 1u);  // nothing shown, the hooks still run
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[gdi] first present at "), std::string::npos) << err;
    // The snapshot line appears although no file does; the present itself still returns 1.
    EXPECT_NE(err.find("[gdi] snapshot snap_00001_"), std::string::npos) << err;
    EXPECT_TRUE(files_starting("snap_").empty());
}

TEST_F(Gdi, FilterModes) {
    struct Case {
        const char* value;
        int mode;
    };
    // Names are matched without regard to case. An unset variable and an unknown name both give
    // pixelart, but the unknown one is logged.
    const Case cases[] = {{nullptr, SDL_SCALEMODE_PIXELART}, {"LINEAR", SDL_SCALEMODE_LINEAR},
                          {"nearest", SDL_SCALEMODE_NEAREST}, {"pixelart", SDL_SCALEMODE_PIXELART},
                          {"bilinear", SDL_SCALEMODE_PIXELART}};
    for (const Case& c : cases) {
        // The environment keeps its value from row to row, so a null row has to remove the
        // variable.
        if (c.value)
            SDL_setenv_unsafe("TS_FILTER", c.value, 1);
        else
            SDL_unsetenv_unsafe("TS_FILTER");
        capture_stderr_begin();
        // The rows differ without a device reset in between, so the variable has to be read anew
        // at every call.
        EXPECT_EQ(texture_filter_mode(), c.mode) << (c.value ? c.value : "unset");
        const std::string said = capture_stderr_end();
        if (c.value && std::string(c.value) == "bilinear")
            EXPECT_EQ(said, "[settings] TS_FILTER=\"bilinear\" not understood (expected linear, nearest or pixelart); "
                            "the default applies\n");
        else
            EXPECT_EQ(said, "");
    }
}

TEST_F(Gdi, CrashAtTheChosenFrame) {
    SDL_setenv_unsafe("TS_FPS", "0", 1);
    SDL_setenv_unsafe("TS_HEADLESS", "1", 1);
    SDL_setenv_unsafe("TS_CRASH_AT", "2", 1);
    user_init();
    ASSERT_EQ(open_window(), GAME_HWND);
    const uint32_t dc = dc_with(dib(16, 16, 16));
    // The first present must pass. EXPECT_DEATH then runs the second in a child process, so the
    // crash does not end this one, and the empty pattern accepts whatever was printed.
    ASSERT_EQ(stretch(WINDOW_DC, dc), 1u);
    EXPECT_DEATH(stretch(WINDOW_DC, dc), "");
}

}  // namespace
