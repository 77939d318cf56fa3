// The 3D view pass and the timed message: the letterbox bars, the message's
// place and time, its replacement and the cut of a text too long for its
// buffer.
#include "game/world/player/tests/frame_fixture.h"

#include <bit>

#include "game/frontend/frontend.h"
#include "game/platform/platform.h"
#include "game/render/render.h"

namespace {

std::vector<std::string> printed;

// The text address arrives in eax, the column in edx, the row in ebx and a fourth argument on the
// stack above the return address, hence esp + 4. That single stack argument is the 4 given to
// stand_in_return. An entry reads like "HELLO 320 48 0".
void fake_print() {
    GuestContext& g = guest();
    printed.push_back(guest_string(g.eax) + " " + std::to_string(g.edx) + " " + std::to_string(g.ebx) + " " +
                      std::to_string(read_u32(g.esp + 4)));
    calls.push_back("print_plain_text");
    stand_in_return(4);
}
// The frame: every byte of the target becomes 0x5A.
void fake_render() {
    calls.push_back("render_frame " + hex(guest().eax));
    const uint32_t n = screen_width.get() * screen_height.get() * 2;
    // The fill must not be zero: the letterbox test counts zero bytes to measure the bars.
    for (uint32_t i = 0; i < n; ++i) write_u8(guest().eax + i, 0x5A);
    stand_in_return();
}

class WorldView : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        printed.clear();
        current_draw_target.set(PAGE);
        timed_message_time.set(0.0f);
        stub(resolve_object_collisions, record<"resolve_object_collisions">);
        stub(lock_draw_target, record<"lock_draw_target">);
        stub(unlock_draw_target, record<"unlock_draw_target">);
        stub(render_frame, fake_render);
        stub(print_plain_text, fake_print);
    }
    void view() {
        // The values all differ, so a swapped or lost register shows up in the check; only eax may
        // change.
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x423F60, c);
        expect_registers_kept(c, r, CHANGES_EAX);
    }
    void show(const std::string& text, float time) {
        put_guest_string(TEXTS, text);
        // The time travels as raw float bits in one stack slot, which the routine removes itself:
        // esp must end 4 above its value at the call.
        const GuestCall c{.eax = TEXTS, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7,
                          .stack = {std::bit_cast<uint32_t>(time)}};
        const GuestCall r = call_lifted(0x42407F, c);
        expect_registers_kept(c, r, CHANGES_EAX);
        EXPECT_EQ(r.esp, r.call_esp + 4);
    }
    static constexpr uint32_t PAGE = TEST_SCRATCH + 0x60000;  // 640 x 480 x 2 bytes fit
};

TEST_F(WorldView, LetterboxBarsAreClearedAfterTheFrame) {
    // A bar is an eighth of the height: 480 / 8 = 60 rows, 200 / 8 = 25. The value 2 also turns
    // the bars on; 0 leaves the frame whole.
    const struct {
        uint32_t w, h, letterbox, bar_rows;
    } cases[] = {{640, 480, 1, 60}, {640, 400, 2, 50}, {320, 200, 1, 25}, {640, 480, 0, 0}};
    for (const auto& k : cases) {
        screen_width.set(k.w), screen_height.set(k.h), letterbox_view.set(k.letterbox);
        calls.clear();
        view();
        EXPECT_EQ(calls, (std::vector<std::string>{"resolve_object_collisions", "lock_draw_target",
                                                   "render_frame " + hex(PAGE), "unlock_draw_target"}));
        const uint32_t row = k.w * 2;
        uint32_t zeros = 0;
        for (uint32_t y = 0; y < k.h; ++y) {
            const bool bar = y < k.bar_rows || y >= k.h - k.bar_rows;
            EXPECT_EQ(read_u8(PAGE + y * row), bar ? 0 : 0x5A) << k.w << "x" << k.h << " row " << y;
            EXPECT_EQ(read_u8(PAGE + y * row + row - 1), bar ? 0 : 0x5A) << k.w << "x" << k.h << " row " << y;
        }
        // The row checks look only at the first and last byte of a row; this count finds gaps or
        // stray clears in between.
        for (uint32_t i = 0; i < k.h * row; ++i) zeros += read_u8(PAGE + i) == 0;
        EXPECT_EQ(zeros, 2 * k.bar_rows * row);  // 76,800 bytes a bar at 640 x 480
    }
}

TEST_F(WorldView, MessageLineSitsAtTheMiddleColumnATenthDown) {
    // x = w / 2 and y = h / 10, so 640 x 400 gives 320 and 40.
    const struct {
        uint32_t w, h, x, y;
    } cases[] = {{640, 480, 320, 48}, {640, 400, 320, 40}, {320, 200, 160, 20}};
    for (const auto& k : cases) {
        screen_width.set(k.w), screen_height.set(k.h);
        printed.clear();
        show("HELLO", 2.0f);
        view();
        EXPECT_EQ(printed, (std::vector<std::string>{"HELLO " + std::to_string(k.x) + " " + std::to_string(k.y) + " 0"}));
    }
    // Drawn before the unlock, after the frame.
    EXPECT_EQ(calls[calls.size() - 2], "print_plain_text");
}

TEST_F(WorldView, MessageTimeCountsDownByTheFrameStepWithoutAClamp) {
    show("NINETY", 90.0f);
    int frames = 0;
    for (int i = 0; i < 100; ++i) {
        const size_t before = printed.size();
        view();
        frames += printed.size() > before;
    }
    // With a step of 1.0 a frame, 90.0 is drawn in 90 of the 100 views, and the last ten leave the
    // time at zero.
    EXPECT_EQ(frames, 90);
    EXPECT_EQ(timed_message_time.get(), 0.0f);

    printed.clear();
    show("HALF", 0.5f);
    // The first view draws and takes 0.5 to -0.5; the other two find no time left, so they neither
    // draw nor subtract.
    for (int i = 0; i < 3; ++i) view();
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(timed_message_time.get(), -0.5f);

    // A step not exact in f32: the time is narrowed once per frame.
    show("STEP", 1.7f);
    frame_delta.set(0.3);
    view();
    EXPECT_EQ(timed_message_time.get(), static_cast<float>(static_cast<double>(1.7f) - 0.3));
}

TEST_F(WorldView, SecondMessageReplacesTheFirst) {
    show("FIRST MESSAGE", 60.0f);
    show("SECOND", 10.0f);
    EXPECT_EQ(timed_message_time.get(), 10.0f);
    view();
    ASSERT_EQ(printed.size(), 1u);
    // The space after the word proves that the shorter text was terminated: leftovers of the first
    // would read "SECONDMESSAGE".
    EXPECT_EQ(printed[0].substr(0, 7), "SECOND ");
}

TEST_F(WorldView, LongTextIsCutToSeventyNineCharacters) {
    write_u32(0x5E2448, 0x12345678);  // the wave table after the buffer
    const std::string exact(79, 'A');
    // 79 characters and the terminating zero take 80 bytes, the longest text kept whole.
    show(exact, 5.0f);
    EXPECT_EQ(guest_string(TIMED_MESSAGE_TEXT), exact);
    show(std::string(120, 'B'), 5.0f);
    EXPECT_EQ(guest_string(TIMED_MESSAGE_TEXT), std::string(79, 'B'));
    EXPECT_EQ(read_u32(0x5E2448), 0x12345678u);
}

}  // namespace
