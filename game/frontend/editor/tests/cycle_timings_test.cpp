// The cycle timing requests.
#include "game/draw2d/draw2d.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/platform/platform.h"
#include "runtime/cpu/time_stamp.h"

namespace {

struct Request {
    uint32_t scale, flags, x, selector;
    std::vector<uint32_t> args;
};
std::vector<Request> requests;
uint64_t ticks = 0;

class CycleTimings : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        requests.clear();
        keep(lock_draw_target, [] { stand_in_return(); });
        keep(unlock_draw_target, [] { stand_in_return(); });
        keep(empty_background_hook, [] {
            std::vector<uint32_t> args;
            // The arguments start 4 bytes above esp, behind the return address.
            for (uint32_t i = 0; i < 10; ++i) args.push_back(read_u32(guest().esp + 4 + 4 * i));
            requests.push_back({args[2], read_u32(EDITOR_DRAW_PARAMS + DP_FLAGS), read_u16(EDITOR_DRAW_PARAMS + DP_X),
                                read_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR), args});
            stand_in_return();
        });
        // The clock source is global to the process, so it is saved here and put back in TearDown
        // for the tests that follow.
        saved_ = time_stamp_source;
        time_stamp_source = [] { return ticks; };
        current_draw_target.set(0x750000);
        draw_target_selector.set(0x00030000);
        background_block_data.set(0xB10C);
    }
    void TearDown() override {
        time_stamp_source = saved_;
        OverlayTest::TearDown();
    }
    void run(uint32_t elapsed, uint32_t e1, uint32_t e2, uint32_t e3, uint32_t flags = 0xFFFFFFFF) {
        requests.clear();
        // Element 0 is not planted: the routine writes the elapsed ticks there itself.
        write_u32(CYCLE_TIMINGS + 4, e1), write_u32(CYCLE_TIMINGS + 8, e2), write_u32(CYCLE_TIMINGS + 12, e3);
        write_u32(EDITOR_DRAW_PARAMS + DP_FLAGS, flags);
        // The counter started at 1000; the run happens elapsed ticks later.
        write_u32(CYCLE_TIMER_A, 1000), write_u32(CYCLE_TIMER_A + 4, 0);
        ticks = 1000 + uint64_t{elapsed};
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x44D632, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_EQ(read_u32(CYCLE_TIMINGS), elapsed);
        EXPECT_EQ(read_u32(CYCLE_TIMINGS + 4), e1);  // never written
        EXPECT_EQ(read_u32(CYCLE_TIMINGS + 8), e2);
        EXPECT_EQ(read_u32(CYCLE_TIMINGS + 12), e3);
        EXPECT_EQ(read_u32(CYCLE_TIMER_A), 1000 + elapsed);  // the next interval starts now
        ASSERT_EQ(requests.size(), 4u);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(requests[k].x, 64 * (k + 1));
            EXPECT_EQ(requests[k].selector, 0x0500u + 0x100 * k);
            const std::vector<uint32_t> rest(requests[k].args.begin() + 3, requests[k].args.end());
            // The 3 is the high half of draw_target_selector, planted as 0x00030000.
            EXPECT_EQ(rest, (std::vector<uint32_t>{0, 0, 639, 479, 0, 3, 0x750000}));
            EXPECT_EQ(requests[k].args[0], EDITOR_DRAW_PARAMS);
            EXPECT_EQ(requests[k].args[1], 0xB10Cu);
        }
        EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_Y), 440u);
    }
    TimeStampSource saved_ = nullptr;
};

TEST_F(CycleTimings, ScalesAndSaturation) {
    // Element 0 below 48 << 14, t = 48, 256 and 131071.
    run(786431, 48 << 14, 256 << 14, 0x7FFFFFFF, 0xFFFFFFFF);
    // 786431 >> 14 is 47, which is raised to 48: 0x1000000 / 48 is 349525, shifted right by 8
    // gives 1365, and the first request alone doubles it. The second, at exactly 48, shows 1365
    // with bit 13 clear, so the limit itself does not saturate.
    EXPECT_EQ(requests[0].scale, 2730u);
    EXPECT_EQ(requests[0].flags, 0x2000u);
    EXPECT_EQ(requests[1].scale, 1365u);
    EXPECT_EQ(requests[1].flags, 0x2000u & 0xFFFFDFFF);  // bit 13 cleared, the rest as request 1 left them
    EXPECT_EQ(requests[2].scale, 256u);
    // 0x1000000 / 131071 is 128, and the shift by 8 leaves 0.
    EXPECT_EQ(requests[3].scale, 0u);
    // 0 and a count with its top bit both saturate; request 4 keeps a
    // saturated request 3's flags.
    run(0, 0x80000000, 5, 256 << 14, 0xFFFFFFFF);
    EXPECT_EQ(requests[0].flags, 0x2000u);
    EXPECT_EQ(requests[1].scale, 1365u);
    EXPECT_EQ(requests[1].flags, 0x2000u);
    EXPECT_EQ(requests[2].flags, 0x2000u);
    EXPECT_EQ(requests[3].flags, 0x2000u);
    EXPECT_EQ(requests[3].scale, 256u);
    run(200u << 14, 200u << 14, 200u << 14, 200u << 14, 0xFFFFFFFF);
    EXPECT_EQ(requests[0].flags, 0xFFFFDFFFu);  // bit 13 alone cleared
    EXPECT_EQ(requests[3].flags, 0xFFFFDFFFu);
    // 0x1000000 / 200 is 83886, shifted to 327 and doubled to 654.
    EXPECT_EQ(requests[0].scale, 2 * ((0x1000000 / 200) >> 8));
}

}  // namespace
