/*
 * Checks how guest block copies and fills are carried over to GPU surfaces. Both calls take the
 * guest code address of the move, then the addresses or the fill value, a count, the unit's size
 * in bytes and a direction. They return 1 when the GPU did the work and 0 when it is left to the
 * CPU. The tests start the renderer, make surfaces at DIB_A and DIB_B, and read the result back in
 * the guest's 640-pixel rows. Unsupported moves must stop the program, which the death tests match
 * by message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "gpu/front/tests/fatal_folder.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/screen_ops.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/surface_registry.h"
#include "gpu/surfaces/gpu_surfaces.h"
#include "runtime/memory/guest_memory.h"

namespace {

using BlockMoves = DirectTest;

// A byte range becomes at most three rectangles here: the rest of its first row, the whole rows,
// and the start of the last. In the last case byte 2480 is column 600 of row 1, and 2760 bytes are
// 1380 pixels: 40 to the row's end, two full rows of 640, then 60.
TEST(SurfaceTransfer, SplitsRangesIntoRowRectangles) {
    GpuSurface s;
    s.base = DIB_A;
    s.width = 640;
    s.height = 480;
    s.pitch = 1280;
    const struct {
        uint32_t offset, length;
        std::vector<TransferRect> rects;
    } cases[] = {
        {(3 * 640 + 320) * 2, 1280, {{320, 3, 320, 1}, {0, 4, 320, 1}}},
        {7 * 1280, 10 * 1280, {{0, 7, 640, 10}}},
        {2, 6, {{1, 0, 3, 1}}},
        {(640 + 600) * 2, 1280 * 2 + 200, {{600, 1, 40, 1}, {0, 2, 640, 2}, {0, 4, 60, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(check_surface_transfer(s, DIB_A + c.offset, c.length), c.rects) << c.offset;
}

TEST_F(BlockMoves, UploadsPlainMemoryAndCopiesWholeSurfaces) {
    start();
    make_dib(DIB_A);
    make_dib(DIB_B);
    commit(PLAIN, 4096);
    // The values run from 0x1000 to 0x2179 without a repeat, so a pixel that lands one place off
    // shows.
    for (uint32_t i = 0; i < 640; ++i) write_u16(PLAIN + 2 * i, uint16_t(0x1000 + i * 7));
    // The 640 pixels start in the middle of row 3 and run on to the middle of row 4, hence two
    // uploads.
    EXPECT_EQ(gpu_copy(0x401000, PLAIN, DIB_A + (3 * 640 + 320) * 2, 640, 2, 1), 1);
    EXPECT_EQ(renderer_front().uploads, 2u);  // two rectangles
    std::vector<uint16_t> a = read_guest_pixels(DIB_A);
    for (uint32_t i = 0; i < 640; ++i) ASSERT_EQ(a[3 * 640 + 320 + i], uint16_t(0x1000 + i * 7)) << i;
    // The pixel just before the range must stay untouched.
    EXPECT_EQ(a[3 * 640 + 319], 0);
    // Surface onto surface: one kind-4 operation.
    EXPECT_EQ(gpu_copy(0x401000, DIB_A, DIB_B, 640 * 480 / 2, 4, 1), 1);
    EXPECT_EQ(renderer_front().copies, 1u);
    EXPECT_EQ(read_guest_pixels(DIB_B), a);
    // Plain memory on both sides: the CPU does it.
    EXPECT_EQ(gpu_copy(0x401000, PLAIN, PLAIN + 2048, 256, 4, 1), 0);
    // A count of zero returns 0 even though the destination is a surface.
    EXPECT_EQ(gpu_copy(0x401000, PLAIN, DIB_A, 0, 4, 1), 0);
}

TEST_F(BlockMoves, FillsRectanglesWithTheBytePattern) {
    start();
    make_dib(DIB_A);
    // Byte 4 of row 2 is pixel 2, and six bytes cover pixels 2 to 4; the byte 0x5A fills both
    // halves of each pixel.
    EXPECT_EQ(gpu_fill(0x401000, DIB_A + 1280 * 2 + 4, 0x5A, 6, 1, 1), 1);
    // A backward fill names its last unit: the dword at byte 12 and the one below it cover bytes 8
    // to 15, which are pixels 4 to 7.
    EXPECT_EQ(gpu_fill(0x401000, DIB_A + 1280 * 3 + 8 + 8 - 4, 0x12341234, 2, 4, -1), 1);  // backward
    EXPECT_EQ(gpu_fill(0x401000, PLAIN, 0, 16, 1, 1), 0);
    const std::vector<uint16_t> a = read_guest_pixels(DIB_A);
    for (int x = 2; x < 5; ++x) EXPECT_EQ(a[2 * 640 + x], 0x5A5A) << x;
    EXPECT_EQ(a[2 * 640 + 5], 0);
    for (int x = 4; x < 8; ++x) EXPECT_EQ(a[3 * 640 + x], 0x1234) << x;
}

TEST_F(BlockMoves, BackgroundBufferBecomesASurface) {
    start();
    make_dib(DIB_A);
    commit(DIB_B, 640 * 480 * 2);
    // DIB_B is plain committed memory here. Only this control word marks it as the background
    // buffer, and the copy itself must then register it as a surface.
    write_u32(0x5E1090, DIB_B);
    EXPECT_EQ(gpu_copy(0x401000, DIB_A, DIB_B, 640 * 480 / 2, 4, 1), 1);
    EXPECT_EQ(renderer_front().surfaces.count(DIB_B), 1u);
    EXPECT_EQ(renderer_front().copies, 1u);
}

TEST_F(BlockMoves, RefusalsStop) {
    start();
    make_dib(DIB_A);
    make_dib(DIB_B);
    commit(PLAIN, 0x100000);
    FatalFolder folder;
    // The stack word at esp + 20 holds the caller of the guest's memcpy. The messages below show
    // it for the copy at 0x45C28C, while the one at 0x401000 reports a caller of zero.
    write_u32(guest().esp + 20, 0x401234);
    char consumer[120];
    std::snprintf(consumer, sizeof consumer, "CPU consumer at 0045c28c caller 00401234: %08x -> %08x, 64 bytes",
                  DIB_A, PLAIN);
    char plain_consumer[120];
    std::snprintf(plain_consumer, sizeof plain_consumer,
                  "CPU consumer at 00401000 caller 00000000: %08x -> %08x, 64 bytes", DIB_A, PLAIN);
    // Shifted by one pixel.
    EXPECT_DEATH(gpu_copy(0x401000, DIB_A + 2, DIB_B + 2, 640 * 480 / 2 - 1, 4, 1), "partial GPU copy is not implemented");
    EXPECT_DEATH(gpu_copy(0x45C28C, DIB_A, PLAIN, 16, 4, 1), consumer);
    EXPECT_DEATH(gpu_copy(0x401000, DIB_A, PLAIN, 16, 4, 1), plain_consumer);
    // An odd address and, on the next line, an odd length of 3 bytes would each split a 16-bit
    // pixel.
    EXPECT_DEATH(gpu_fill(0x45FD36, DIB_A + 1, 0, 6, 1, 1), "byte-granular GPU surface transfer is not implemented");
    EXPECT_DEATH(gpu_fill(0x45FD36, DIB_A, 0, 3, 1, 1), "byte-granular GPU surface transfer is not implemented");
    // The two halves of 0x12345678 differ, so neighbouring pixels would need different colours;
    // 0x12341234 has equal halves and is accepted above.
    EXPECT_DEATH(gpu_fill(0x401000, DIB_A, 0x12345678, 4, 4, 1), "alternating-word GPU fill is not implemented");
    // Sixteen bytes downward from address 5 would pass below address zero.
    EXPECT_DEATH(gpu_copy(0x401000, PLAIN, 0x5, 16, 1, -1), "backward GPU copy overflow");
}

TEST_F(BlockMoves, AWindowResizeBetweenTwoOperationsKeepsThePicture) {
    start();
    make_dib(DIB_A);
    EXPECT_EQ(gpu_fill(0x401000, DIB_A, 0x21, 1280 * 2, 1, 1), 1);  // rows 0 and 1
    SDL_SetWindowSize(window, 800, 600);
    SDL_SyncWindow(window);
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    if (w != 800 || h != 600) GTEST_SKIP() << "the video driver kept the window size";
    // No test code resizes the surface: this fill has to notice the new window size, carry the old
    // picture over and then draw row 1 on top.
    EXPECT_EQ(gpu_fill(0x401000, DIB_A + 1280, 0x43, 1280, 1, 1), 1);  // row 1 after the resize
    const GpuSurface& s = renderer_front().surfaces.at(DIB_A);
    EXPECT_EQ(s.target_width, 800);
    EXPECT_EQ(s.target_height, 600);
    // The guest's size stays as it was; only the target follows the window.
    EXPECT_EQ(s.width, 640);
    // The texture made, not only the size recorded.
    const GpuResource* row = gpu_lookup_handle(renderer_front().gpu_layer, s.target);
    EXPECT_EQ(row->width, 800);
    EXPECT_EQ(row->height, 600);
    const std::vector<uint16_t> a = read_guest_pixels(DIB_A);
    for (int x : {0, 317, 639}) {
        EXPECT_EQ(a[x], 0x2121) << x;  // carried into the new target
        EXPECT_EQ(a[640 + x], 0x4343) << x;
        EXPECT_EQ(a[2 * 640 + x], 0) << x;
    }
}

TEST_F(BlockMoves, CaptionMemcpyMirrorsTheSurfaceForItsScopeOnly) {
    start();
    make_dib(DIB_A);
    commit(PLAIN, 640 * 480 * 2);
    // The whole surface gets one value, so the last pixel of the mirror proves that the copy
    // reached the end.
    EXPECT_EQ(gpu_fill(0x401000, DIB_A, 0x5C, 640 * 480 * 2, 1, 1), 1);
    write_u32(guest().esp + 20, 0x436E84);  // memcpy's caller
    ::testing::internal::CaptureStderr();
    begin_caption_scope();
    begin_caption_scope();  // nested: the mirror belongs to the inner scope
    EXPECT_EQ(gpu_copy(0x45C28C, DIB_A, PLAIN, 640 * 480 / 2, 4, 1), 1);
    EXPECT_EQ(renderer_front().surfaces.count(PLAIN), 1u);
    EXPECT_EQ(renderer_front().copies, 1u);
    EXPECT_EQ(read_guest_pixels(PLAIN)[640 * 479 + 639], 0x5C5C);
    // Ending the inner scope removes the mirror at PLAIN but leaves DIB_A, which was registered
    // outside any scope.
    end_caption_scope();
    EXPECT_EQ(renderer_front().surfaces.count(PLAIN), 0u);
    EXPECT_EQ(renderer_front().surfaces.count(DIB_A), 1u);
    end_caption_scope();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(renderer_front().caption_scopes.empty());
    FatalFolder folder;
    // Outside a scope, or from another caller inside one, the copy is a CPU consumer.
    EXPECT_DEATH(gpu_copy(0x45C28C, DIB_A, PLAIN, 640 * 480 / 2, 4, 1), "CPU consumer at 0045c28c caller 00436e84");
    // The body of a death test runs in a child process, so the scope opened and the caller written
    // here don't reach the parent or the next check.
    EXPECT_DEATH(
        {
            begin_caption_scope();
            write_u32(guest().esp + 20, 0x436E80);
            gpu_copy(0x45C28C, DIB_A, PLAIN, 640 * 480 / 2, 4, 1);
        },
        "CPU consumer at 0045c28c caller 00436e80");
    EXPECT_DEATH(
        {
            begin_caption_scope();
            gpu_copy(0x401000, DIB_A, PLAIN, 640 * 480 / 2, 4, 1);  // not a memcpy site
        },
        "CPU consumer at 00401000 caller 00000000");
}

using ThreadedBlockMoves = DirectTest;

// Off the main thread, moves between plain memory must be refused without touching the renderer's
// state, even while the main thread draws. The results start at -1, so a 0 proves that the call
// ran and returned.
TEST_F(ThreadedBlockMoves, GuestThreadMovesStayOnTheCpu) {
    start();
    make_dib(DIB_A);
    commit(PLAIN, 8192);
    int copied = -1, filled = -1;
    std::thread guest_thread([&] {
        copied = gpu_copy(0x401000, PLAIN, PLAIN + 4096, 1024, 4, 1);
        filled = gpu_fill(0x401000, PLAIN, 0, 4096, 1, 1);
    });
    // The main thread draws meanwhile.
    for (int i = 0; i < 20; ++i) gpu_fill(0x401000, DIB_A, 0x11, 1280, 1, 1);
    guest_thread.join();
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(filled, 0);
    // Read after the join, the depth shows that neither thread left an operation open.
    EXPECT_EQ(renderer_front().operation_depth, 0);
}

TEST_F(ThreadedBlockMoves, GuestThreadMoveOntoAWatchedSurfaceStops) {
    start();
    make_dib(DIB_A);
    commit(PLAIN, 8192);
    FatalFolder folder;
    // The thread starts inside the death statement so that it lives in the child process, where
    // the stop has to happen.
    EXPECT_DEATH(
        {
            std::thread t([] { gpu_copy(0x401000, PLAIN, DIB_A, 16, 4, 1); });
            t.join();
        },
        "unclassified CPU write at 00401000");
}

}  // namespace

// On a window of another aspect than the surface's, a fill lands where the
// guest asked and a resize carries the picture into the new letterbox.
TEST_F(BlockMoves, FillsAndResizesKeepTheirPlaceAtEveryAspect) {
    // The first window is exactly twice the guest's size. Of the later ones 1920 by 1080 shows the
    // picture 1440 wide and 1366 by 768 shows it 1024 wide, so guest columns start after a bar and
    // not at the window's edge.
    start(1280, 960);
    make_dib(DIB_A);
    // Guest x 100..199 of rows 10 and 11, then each aspect in turn.
    EXPECT_EQ(gpu_fill(0x401000, DIB_A + (10 * 640 + 100) * 2, 0x21, 200, 1, 1), 1);
    const struct {
        int width, height;
        uint8_t byte;
    } windows[] = {{1920, 1080, 0x43}, {1280, 800, 0x65}, {1024, 768, 0x17}, {1366, 768, 0x39}};
    int row = 11;
    std::vector<std::pair<int, uint16_t>> rows = {{10, 0x2121}};
    for (const auto& w : windows) {
        SDL_SetWindowSize(window, w.width, w.height);
        SDL_SyncWindow(window);
        int pw = 0, ph = 0;
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        if (pw != w.width || ph != w.height) GTEST_SKIP() << "the video driver kept the window size";
        EXPECT_EQ(gpu_fill(0x401000, DIB_A + (row * 640 + 100) * 2, w.byte, 200, 1, 1), 1);
        // Multiplying by 0x101 repeats the byte in both halves of the pixel: 0x43 gives 0x4343.
        rows.push_back({row, uint16_t(w.byte * 0x101)});
        const GpuSurface& s = renderer_front().surfaces.at(DIB_A);
        ASSERT_EQ(s.target_width, w.width);
        const std::vector<uint16_t> a = read_guest_pixels(DIB_A);
        // Rows from earlier windows are checked again at each size, so row 10 has to survive every
        // resize in turn.
        for (const auto& [y, value] : rows) {
            for (int x : {100, 150, 199}) EXPECT_EQ(a[y * 640 + x], value) << w.width << "x" << w.height << " " << x << "," << y;
            // Columns 99 and 200 border the fill and catch an edge that moved or widened by one
            // pixel.
            for (int x : {0, 99, 200, 639}) EXPECT_EQ(a[y * 640 + x], 0) << w.width << "x" << w.height << " " << x << "," << y;
        }
        EXPECT_EQ(a[(row + 1) * 640 + 150], 0);
        ++row;
    }
}

namespace {

// Packed words whose drawn columns lie far apart (a sprite wrapped at the
// right edge into the next row) go as operations on those columns alone; the
// picture is that of the one operation, blends included.
TEST_F(BlockMoves, FarApartColumnsOfPackedWordsGoAsTheirOwnOperations) {
    start();
    make_dib(DIB_A);
    RendererFront& front = renderer_front();
    // Two rows of the screen's width: columns 600..639 of the first and 0..2
    // of the second drawn, some of them blended over the old pixels.
    std::vector<uint32_t> words(640 * 2, 0);
    // A word holds the colour in its low half and the level above it; words left at zero are not
    // drawn. Every third column gets level 31, the others 64.
    for (int x = 600; x < 640; ++x) words[size_t(x)] = uint32_t(0x1234 + x) | uint32_t(x % 3 == 0 ? 31 : 64) << 16;
    for (int x = 0; x < 3; ++x) words[size_t(640 + x)] = 0xF81Fu | 64u << 16;
    EXPECT_EQ(gpu_fill(0x401000, DIB_A + 1280 * 10, 0x21, 1280 * 2, 1, 1), 1);
    {
        RendererOperation scope;
        upload_op_pixels(require_gpu_surface(DIB_A), {0, 10, 640, 2}, words.data(), 1, 0, nullptr);
        // The fill's rectangle, then one for each group of columns.
        std::vector<std::array<int32_t, 4>> rects;
        // The rectangles are left, top, right and bottom, with the last two exclusive. They are
        // sorted because the test doesn't depend on which pending level holds which one.
        for (const PendingLevel& level : front.gpu_layer->pending.levels)
            rects.insert(rects.end(), level.rects.begin(), level.rects.end());
        std::sort(rects.begin(), rects.end());
        EXPECT_EQ(rects, (std::vector<std::array<int32_t, 4>>{{0, 10, 640, 12}, {0, 11, 3, 12}, {600, 10, 640, 11}}));
    }
    const std::vector<uint16_t> a = read_guest_pixels(DIB_A);
    for (int x = 0; x < 640; ++x) {
        const uint16_t s = uint16_t(0x1234 + x), d = 0x2121;
        uint16_t want = d;
        if (x >= 600) {
            // Level 31 (h 15) blends each channel, 64 takes the colour.
            const auto ch = [&](int shift) { return ((((d >> shift) & 31) * 16 + ((s >> shift) & 31) * 15) >> 5) << shift; };
            // At x 600 the colour is 0x148C over 0x2121. Red gives (4 * 16 + 2 * 15) >> 5 = 2,
            // green 10 and blue 6, so 0x1286 is expected. Green is taken as five bits from bit 6,
            // so its lowest bit comes out as zero.
            want = x % 3 == 0 ? uint16_t(ch(11) | ch(6) | ch(0)) : s;
        }
        EXPECT_EQ(a[10 * 640 + x], want) << x;
        EXPECT_EQ(a[11 * 640 + x], x < 3 ? 0xF81F : d) << x;
    }
}

}  // namespace
