// The MVX6 decode and presentation: the codec call, the lock around the
// drawing, the five layouts with a planted frame, and the call sites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/crt/crt.h"
#include "game/movie/frontends/frontends.h"
#include "game/movie/player/player.h"
#include "game/platform/platform.h"
#include "runtime/startup/replacements.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

constexpr uint32_t CURRENT = 0x1000000, PREVIOUS = 0x1060000, TARGET = 0x1200000, BODY = 0x1300000;
// Bytes of the largest screen tried: 800 x 600 x 2 = 960000.
constexpr uint32_t TARGET_SIZE = 960000;

struct Call {
    std::string what;
    uint32_t return_va, eax, edx, ebx;
};
std::vector<Call> calls;
std::vector<uint32_t> decode_args;

void note(const char* what) {
    const GuestContext& g = guest();
    calls.push_back({what, read_u32(g.esp), g.eax, g.edx, g.ebx});
}

class Mvx6Present : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x49D000, 0x1000), commit(0x5E5000, 0x1000), commit(0x60C000, 0x1000);
        commit(CURRENT, 0x5F000), commit(PREVIOUS, 0x5F000), commit(TARGET, 0xEB000), commit(BODY, 0x1000);
        // 0x5F000 bytes is 304 rows of 1280. The i >> 11 term adds a slow drift to the i * 13
        // ramp, and the value wraps at 16 bits.
        for (uint32_t i = 0; i < 0x5F000; i += 2) write_u16(PREVIOUS + i, static_cast<uint16_t>(i * 13 + (i >> 11)));
        // A constant unlike the planted pattern, so pixels taken from this buffer instead of the
        // previous one would show up.
        for (uint32_t i = 0; i < 0x5F000; i += 4) write_u32(CURRENT + i, 0xC0C0C0C0u);
        movie_frame_current.set(CURRENT);
        movie_frame_previous.set(PREVIOUS);
        current_draw_target.set(TARGET);
        calls.clear();
        decode_args.clear();
    }
    static uint32_t frame_px(uint32_t x, uint32_t y) { return read_u16(PREVIOUS + 1280 * y + 2 * x); }
    // Rows are packed with no padding, so the pitch is the screen width itself.
    static uint32_t screen(uint32_t w, uint32_t x, uint32_t y) { return read_u16(TARGET + 2 * (w * y + x)); }
    // One call with the codec, the lock and the library routines recorded
    // (the memset and memcpy still do their work).
    void present(uint32_t w, uint32_t h) {
        screen_width.set(w), screen_height.set(h);
        // The whole target is refilled whatever the screen size, so a pixel still reading 0xEEEE
        // was not drawn, as distinct from one cleared to 0.
        for (uint32_t i = 0; i < TARGET_SIZE; i += 4) write_u32(TARGET + i, 0xEEEEEEEEu);
        const StandIn decode(mvx6_decode_frame, [] {
            note("decode");
            // The arguments are on the stack above the return address, at esp + 4 to esp + 16.
            for (uint32_t i = 1; i <= 4; ++i) decode_args.push_back(read_u32(guest().esp + 4 * i));
            stand_in_return();
        });
        const StandIn lock(lock_draw_target, [] { note("lock"), stand_in_return(); });
        const StandIn unlock(unlock_draw_target, [] { note("unlock"), stand_in_return(); });
        const StandIn set(crt_memset, [] { note("memset"), sub_0045FD36_body(); });
        const StandIn copy(crt_memcpy, [] { note("memcpy"), sub_0045C278_body(); });
        const GuestCall c{.eax = BODY, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x4268AC, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    std::string order() const {
        std::string s;
        for (const Call& k : calls) s += k.what + " ";
        return s;
    }
};

TEST_F(Mvx6Present, DecodesIntoThePreviousFrameUnderTheLock) {
    const StackChecks checks;
    present(640, 480);
    ASSERT_EQ(checks.seen().size(), 1u);
    EXPECT_EQ(checks.seen()[0].frame, 0x58u);
    EXPECT_EQ(checks.seen()[0].return_va, 0x4268B6u);
    // The codec call comes before the lock is taken; only the memset and memcpy calls fall between
    // lock and unlock.
    EXPECT_EQ(order(), "decode lock memset memcpy memset unlock ");
    EXPECT_EQ(decode_args, (std::vector<uint32_t>{BODY, CURRENT, PREVIOUS, 0}));
    EXPECT_EQ(calls[0].return_va, 0x4268DEu);
    EXPECT_EQ(calls[1].return_va, 0x4268E6u);
    EXPECT_EQ(calls.back().return_va, 0x426C02u);
    // The two frame pointers are not swapped by a present.
    EXPECT_EQ(movie_frame_current.get(), CURRENT);
    EXPECT_EQ(movie_frame_previous.get(), PREVIOUS);
    EXPECT_EQ(read_u32(CURRENT + 0x1234), 0xC0C0C0C0u);
}

TEST_F(Mvx6Present, WideScreensCopyTheWholeFrame) {
    // The 304 rows are centred between two black bands of top rows: 48 + 304 + 48 = 400 and 88 +
    // 304 + 88 = 480.
    struct Case {
        uint32_t h, top;
        uint32_t sites[3];
    };
    for (const Case k : {Case{400, 48, {0x426916, 0x42692E, 0x426945}}, Case{480, 88, {0x426975, 0x42698D, 0x4269A4}}}) {
        present(640, k.h);
        ASSERT_EQ(calls.size(), 6u);
        const uint32_t band = 1280 * k.top;
        const Call want[3] = {{"memset", k.sites[0], TARGET, 0, band},
                              {"memcpy", k.sites[1], TARGET + band, PREVIOUS, 0x5F000},
                              {"memset", k.sites[2], TARGET + band + 0x5F000, 0, band}};
        // Entries 0 and 1 are the decode and the lock, so drawing starts at index 2.
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(calls[2 + i].what, want[i].what);
            EXPECT_EQ(calls[2 + i].return_va, want[i].return_va) << k.h << " " << i;
            EXPECT_EQ(calls[2 + i].eax, want[i].eax);
            // Only the low byte is compared because memset fills with a byte; the pixel loop below
            // settles where the memcpy read from.
            EXPECT_EQ(calls[2 + i].edx & 0xFF, want[i].edx & 0xFF);
            EXPECT_EQ(calls[2 + i].ebx, want[i].ebx);
        }
        for (uint32_t y = 0; y < k.h; ++y) {
            const bool picture = y >= k.top && y < k.top + 304;
            for (uint32_t x = 0; x < 640; x += 9)
                ASSERT_EQ(screen(640, x, y), picture ? frame_px(x, y - k.top) : 0u) << k.h << " (" << x << ", " << y << ")";
        }
        // The first dword past the last visible row must keep its fill.
        EXPECT_EQ(read_u32(TARGET + 1280 * k.h), 0xEEEEEEEEu);
        calls.clear();
    }
}

TEST_F(Mvx6Present, ReducedAndWindowedScreens) {
    // Screen pixel (x, y) inside the picture shows frame pixel (x0 + x * x_step, y0 + (y - top) *
    // y_step). At 320x200, pixel (7, 26) shows frame pixel (14, 2). bottom_end is the row where
    // the lower black band stops: at 400x300 the band covers rows 262 to 298, 37 rows or 29600
    // bytes, and row 299 keeps its fill.
    struct Case {
        uint32_t w, h, top, rows, x_step, y_step, x0, y0, bottom_end;
        uint32_t sites[2];
    };
    for (const Case k : {Case{320, 200, 25, 150, 2, 2, 0, 0, 200, {0x4269D9, 0x426A6E}},
                         Case{320, 400, 50, 300, 2, 1, 0, 0, 400, {0x426AA3, 0x426B37}},
                         Case{400, 300, 37, 225, 1, 1, 120, 56, 299, {0x426B6C, 0x426BFD}}}) {
        present(k.w, k.h);
        // No memcpy appears here: the picture rows are written without the library routine, and
        // only the two bands go through memset.
        EXPECT_EQ(order(), "decode lock memset memset unlock ");
        EXPECT_EQ(calls[2].return_va, k.sites[0]);
        EXPECT_EQ(calls[2].eax, TARGET);
        EXPECT_EQ(calls[2].ebx, 2 * k.w * k.top);
        EXPECT_EQ(calls[3].return_va, k.sites[1]);
        EXPECT_EQ(calls[3].eax, TARGET + 2 * k.w * (k.top + k.rows));
        EXPECT_EQ(calls[3].ebx, 2 * k.w * (k.bottom_end - k.top - k.rows));
        for (uint32_t y = 0; y < k.h; ++y) {
            const bool picture = y >= k.top && y < k.top + k.rows;
            for (uint32_t x = 0; x < k.w; x += 7) {
                const uint32_t want = y >= k.bottom_end ? 0xEEEEu
                                      : picture ? frame_px(k.x0 + x * k.x_step, k.y0 + (y - k.top) * k.y_step)
                                                : 0u;
                ASSERT_EQ(screen(k.w, x, y), want) << k.w << "x" << k.h << " (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(read_u32(TARGET + 2 * k.w * k.h), 0xEEEEEEEEu);
        calls.clear();
    }
}

// 800x600 and other sizes: decoded, locked and unlocked, nothing drawn.
TEST_F(Mvx6Present, OtherSizesDrawNothing) {
    // Width and height must both match a layout: 640x350 and 400x301 each share a width with a
    // drawn size, yet leave the target untouched.
    for (const auto [w, h] : {std::pair{800u, 600u}, std::pair{640u, 350u}, std::pair{400u, 301u}}) {
        present(w, h);
        EXPECT_EQ(order(), "decode lock unlock ");
        for (uint32_t i = 0; i < TARGET_SIZE; i += 4) ASSERT_EQ(read_u32(TARGET + i), 0xEEEEEEEEu) << w << "x" << h;
        calls.clear();
    }
}

TEST_F(Mvx6Present, RegisteredReplacementRunsAlone) {
    // Static because the replacement lambda captures nothing; it is reset below so that a repeated
    // run in one process starts from zero.
    static int ran = 0;
    ran = 0;
    ASSERT_EQ(replacement_install(0x4268AC, [] {
                  LiftedFrame f = lifted_enter(0x4268AC);
                  ++ran;
                  lifted_return(f);
              }),
              1);
    present(640, 480);
    // Cleared ahead of the expectations so the replacement does not stay installed for later
    // tests.
    replacements_clear();
    EXPECT_EQ(ran, 1);
    // The replacement calls none of the recorded routines, so an empty list shows that the lifted
    // body did not run as well.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(read_u32(TARGET), 0xEEEEEEEEu);
    EXPECT_EQ(original_body_for(0x4268AC), &sub_004268AC_body);
}

}  // namespace
