// The caption presentation over a scripted pump, with spies on its callees;
// and the caption band.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/frontend/hud/hud.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/player/player.h"
#include "tests/guest_fixture.h"
#include "tests/stand_ins.h"

namespace {

inline constexpr uint32_t DRAW_CAPTION = 0x436AB6, BAND = 0x4368A1;
inline constexpr uint32_t BUFFER = 0x800000, TARGET = 0x880000, LAST = 0x900000, PICTURE = 0x5DC100;
inline constexpr uint32_t TEXTS = 0x5DC000;
inline constexpr uint8_t PRESSED = CONTROL_HELD | CONTROL_CHANGED;

// A default pass is one tick with no key and the window open, so an empty initializer in a script
// advances the presentation by one step.
struct Pass {
    bool tick = true;
    uint32_t key = 0;  // a control word pressed in this pass
    bool close = false;
};
struct Print {
    int32_t x, y, shade;
    uint32_t format, text;
};

std::vector<Pass> script;
size_t pass_index;
uint32_t pool_answer, bank_answer;
std::vector<std::string> calls;
std::vector<std::vector<Print>> frames;  // prints, one list per flip
std::vector<Print> pending;
// Return addresses tell apart the call sites that share one memcpy; the destination at the same
// index belongs to the same call.
std::vector<uint32_t> copy_returns, copy_destinations;
int32_t sprite_x, sprite_y;

uint32_t arg(uint32_t i) { return read_u32(guest().esp + 4 + 4 * i); }

void log_call(const char* name) {
    calls.push_back(name);
    stand_in_return();
}
void fake_pool_alloc() {
    calls.push_back("alloc");
    guest().eax = pool_answer;
    stand_in_return();
}
// The block to release arrives in edx; naming it in the log lets a test tell the backdrop buffer
// from another block.
void fake_release() {
    calls.push_back(guest().edx == BUFFER ? "release buffer" : "release other");
    guest().eax = 1;
    stand_in_return();
}
void fake_enter() { log_call("enter"); }
void fake_leave() { log_call("leave"); }
void fake_save_mode() { log_call("save mode"); }
// Only the low byte of eax is the mode, so the upper bits are masked off before logging.
void fake_set_mode() { calls.push_back("set mode " + std::to_string(guest().eax & 0xFF)); stand_in_return(); }
void fake_restore_mode() { log_call("restore mode"); }
void fake_bank_load() {
    calls.push_back("bank load");
    guest().eax = bank_answer;
    stand_in_return();
}
void fake_bank_free() { log_call("bank free"); }
void fake_nothing() { stand_in_return(); }
void fake_band() { log_call("band"); }
void fake_picture() {
    calls.push_back("picture " + std::to_string(guest().eax) + "," + std::to_string(guest().edx));
    stand_in_return();
}
void fake_start() { log_call("start"); }
void fake_stop() { log_call("stop"); }
// Moves no bytes. The word at esp is the return address and eax the destination, both read before
// the return.
void fake_copy() {
    copy_returns.push_back(read_u32(guest().esp));
    copy_destinations.push_back(guest().eax);
    stand_in_return();
}
void fake_pump() {
    GuestContext& g = guest();
    // Releases the four keys first, so a scripted press lasts for exactly one pass.
    for (uint32_t w : {CONTROL_SPACE, CONTROL_ESCAPE, CONTROL_ALT, CONTROL_CTRL}) write_u8(w, CONTROL_RELEASED);
    // Ends a loop that outruns its script instead of letting it spin. This path logs no pump and
    // leaves pass_index alone, so such a run shows as a quit.
    if (pass_index >= script.size()) {  // off the script: the window closes
        g.eax = 0;
        stand_in_return();
        return;
    }
    const Pass& p = script[pass_index++];
    calls.push_back("pump");
    front_end_tick.set(p.tick ? 1 : 0);
    if (p.key) write_u8(p.key, PRESSED);
    g.eax = p.close ? 0 : 1;
    stand_in_return();
}
void fake_clock() {
    // Advances by 7 for each pass taken: 1000 before the first, 1007 after it. The tests expect
    // steps to follow the ticks instead: a speech of 30 finishes after 30 ticks, when this clock
    // has moved by 210.
    guest().eax = 1000 + 7 * static_cast<uint32_t>(pass_index);
    stand_in_return();
}
void fake_print() {
    // Argument 2 is left out of the record; shade, format and text are arguments 3, 4 and 5.
    pending.push_back({static_cast<int32_t>(arg(0)), static_cast<int32_t>(arg(1)), static_cast<int32_t>(arg(3)), arg(4),
                       arg(5)});
    stand_in_return();
}
void fake_sprite() {
    calls.push_back("sprite");
    sprite_x = static_cast<int32_t>(guest().ecx);
    sprite_y = static_cast<int32_t>(arg(0));
    stand_in_return(4);
}
void fake_flip() {
    // A flip without prints still adds an empty frame, so the index counts flips: frames[i] is
    // step i + 1 while every step flips.
    frames.push_back(pending);
    pending.clear();
    calls.push_back("flip");
    stand_in_return();
}

class CaptionLoopTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        for (uint32_t va : {0x49D000u, 0x4A1000u, 0x4A2000u, 0x4C5000u, 0x5DA000u, 0x5DB000u, 0x5DC000u, 0x5DF000u,
                            0x5E5000u, 0x626000u})
            commit(va, 0x1000);
        screen_width.set(640);
        screen_height.set(480);
        ui_scale_x.set(1);
        ui_scale_y.set(1);
        layout_width.set(640);
        current_draw_target.set(TARGET);
        last_finished_target.set(LAST);
        write_u32(CAPTION_PROMPT_SPRITE, 3);
        write_u32(CAPTION_PROMPT_SPRITE + 4, 17);
        script.clear();
        pass_index = 0;
        pool_answer = BUFFER;
        bank_answer = 0;
        calls.clear();
        frames.clear();
        pending.clear();
        copy_returns.clear();
        copy_destinations.clear();
        // No picture unless a test calls picture().
        speech_extra_block.set(0);
        speech_extra_size.set(0);
    }
    // Captions starting at `starts` (texts TEXTS + 16 i), the entry's duration.
    void entry(std::vector<uint32_t> starts, uint32_t duration) {
        speech_caption_total.set(static_cast<uint32_t>(starts.size()));
        for (uint32_t i = 0; i < starts.size(); ++i) {
            // The row layout is spelled out: 8 bytes, text address first, start time at offset 4.
            write_u32(SPEECH_CAPTION_TABLE + 8 * i, TEXTS + 16 * i);
            write_u32(SPEECH_CAPTION_TABLE + 8 * i + 4, starts[i]);
        }
        speech_entry_duration.set(duration);
    }
    void picture() {
        speech_extra_block.set(PICTURE);
        speech_extra_size.set(99);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) script.push_back({});
    }
    void run() {
        const StandIn s[] = {
            {pool_alloc, fake_pool_alloc}, {pool_release, fake_release},     {update_ui_scale, fake_nothing},
            {enter_front_end_input, fake_enter}, {leave_front_end_input, fake_leave},
            {save_control_mode, fake_save_mode}, {set_control_mode, fake_set_mode},
            {restore_control_mode, fake_restore_mode}, {memory_bank_load, fake_bank_load},
            {memory_bank_free, fake_bank_free}, {lock_draw_target, fake_nothing}, {unlock_draw_target, fake_nothing},
            {crt_memcpy, fake_copy},           {darken_caption_band, fake_band}, {draw_memory_bank_image, fake_picture},
            {start_speech, fake_start},        {stop_speech, fake_stop},         {pump_messages, fake_pump},
            {system_request, fake_clock},      {print_text_variant1, fake_print}, {draw_ui_sprite_mode0, fake_sprite},
            {flip_page, fake_flip},
        };
        // Distinct values in the registers make a lost or swapped one show up in the check after
        // the call.
        const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(DRAW_CAPTION, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    size_t count(const std::string& name) { return static_cast<size_t>(std::count(calls.begin(), calls.end(), name)); }
    // Gives the first match, or calls.size() for a name that was not logged, so comparing with
    // calls.size() tests presence.
    size_t position(const std::string& name) {
        return static_cast<size_t>(std::find(calls.begin(), calls.end(), name) - calls.begin());
    }
};

TEST_F(CaptionLoopTest, OneCaptionPlaysThenTheFinishedScreenWaitsForEscape) {
    entry({0}, 30);
    picture();
    ticks(30);                             // steps 1..30: the speech finishes at 30
    script.push_back({});                  // the finished screen
    script.push_back({false, CONTROL_ESCAPE});  // ends it; the next pass cleans up
    run();
    EXPECT_EQ(quit_request.get(), 0u);
    // Set-up: the mode, the picture into the band, the backdrop saved
    // through the memcpy that returns to 0x436E84, then the sound.
    EXPECT_EQ(calls[0], "alloc");
    EXPECT_LT(position("set mode 5"), position("bank load"));
    EXPECT_LT(position("band"), position("picture 16,64"));
    // Two copies during set-up, one for each of the 30 steps and one for the finished screen: 33
    // in all.
    ASSERT_EQ(copy_returns.size(), 2u + 30u + 1u);
    EXPECT_EQ(copy_destinations[0], TARGET);
    EXPECT_EQ(copy_destinations[1], BUFFER);
    EXPECT_EQ(copy_returns[1], 0x436E84u);
    EXPECT_LT(position("picture 16,64"), position("start"));
    // Every step draws the caption at full strength at (150, 90).
    ASSERT_EQ(frames.size(), 31u);
    for (size_t i = 0; i < 30; ++i) {
        ASSERT_EQ(frames[i].size(), 1u) << i;
        EXPECT_EQ(frames[i][0].x, 150);
        EXPECT_EQ(frames[i][0].y, 90);
        EXPECT_EQ(frames[i][0].shade, 1);
        EXPECT_EQ(frames[i][0].format, CAPTION_TEXT_FORMAT);
        EXPECT_EQ(frames[i][0].text, TEXTS);
    }
    // The finished screen: prompt, sprite, the caption still there.
    // The page's four rows, the three without a caption printing nothing.
    ASSERT_EQ(frames[30].size(), 5u);
    // The label is printed before the four rows, so row k of the page is print k + 1.
    EXPECT_EQ(frames[30][0].x, 535);
    EXPECT_EQ(frames[30][0].y, 181);
    EXPECT_EQ(frames[30][0].format, CAPTION_LABEL);
    EXPECT_EQ(frames[30][1].text, TEXTS);
    EXPECT_EQ(frames[30][4].text, 0u);
    EXPECT_EQ(frames[30][4].shade, 20);
    EXPECT_EQ(sprite_x, 600);
    EXPECT_EQ(sprite_y, 165);
    // Escape: the sound stops; the bank goes back before the buffer.
    EXPECT_EQ(count("start"), 1u);
    EXPECT_EQ(count("stop"), 1u);
    EXPECT_LT(position("stop"), position("bank free"));
    EXPECT_LT(position("bank free"), position("release buffer"));
    EXPECT_LT(position("release buffer"), position("leave"));
    EXPECT_EQ(calls.back(), "leave");
    EXPECT_EQ(caption_loop_done.get(), 0u);
}

TEST_F(CaptionLoopTest, APageChangeClearsTheOldRowsAndTheNewCaptionFadesIn) {
    entry({0, 10, 20, 30, 40, 50}, 100);
    ticks(43);
    // Ctrl ends the presentation while the speech is still running, at step 43 of 100, and in a
    // pass without a tick.
    script.push_back({false, CONTROL_CTRL});
    run();
    // Step 40 makes caption 4 current (page 4); step 41 shows no row, step
    // 42 shows caption 4 at shade 10 in the page's first row, then 5.
    ASSERT_GE(frames.size(), 43u);
    EXPECT_EQ(frames[39].size(), 4u);
    EXPECT_TRUE(frames[40].empty());
    ASSERT_EQ(frames[41].size(), 1u);
    EXPECT_EQ(frames[41][0].text, TEXTS + 16 * 4);
    EXPECT_EQ(frames[41][0].shade, 10);
    EXPECT_EQ(frames[41][0].y, 90);
    EXPECT_EQ(frames[42][0].shade, 5);
    // Rows 1..3 of the first page were first shown two steps after they
    // became current: caption 1 at step 12, shade 10.
    ASSERT_EQ(frames[11].size(), 2u);
    EXPECT_EQ(frames[11][1].shade, 10);
    EXPECT_EQ(frames[11][1].y, 110);
    EXPECT_EQ(count("stop"), 1u);
}

TEST_F(CaptionLoopTest, FinishedScreenEndsAfter51StepsAndSpaceReplays) {
    entry({}, 0);  // no captions, finished at the first step
    ticks(1);
    ticks(3);
    script.push_back({false, CONTROL_SPACE});  // replay
    ticks(1);                                  // finished again at once
    ticks(51);
    run();
    EXPECT_EQ(count("start"), 2u);
    EXPECT_EQ(count("stop"), 1u);
    // The pass that reaches 51 steps ends it; the next cleans up unpumped.
    EXPECT_EQ(pass_index, script.size());
    EXPECT_EQ(count("pump"), script.size());
    EXPECT_EQ(calls.back(), "leave");
    EXPECT_EQ(count("sprite"), 2u);  // each finished screen drawn once
}

TEST_F(CaptionLoopTest, PassesWithoutATickDrawNothing) {
    entry({0}, 30);
    // Escape is scripted without a tick, so keys must be read in every pass and not only when a
    // step is drawn.
    script = {{false}, {false}, {false}, {false, CONTROL_ESCAPE}};
    run();
    EXPECT_EQ(frames.size(), 1u);  // step 0, the first pass's
    EXPECT_EQ(count("stop"), 1u);
    EXPECT_EQ(calls.back(), "leave");
}

TEST_F(CaptionLoopTest, NoRoomAndARefusedPictureEndAtOnce) {
    pool_answer = 0;
    run();
    // Without the buffer nothing has been entered yet, so nothing is undone, not even the input
    // mode.
    EXPECT_EQ(calls, std::vector<std::string>{"alloc"});

    // Both halves share one SetUp, so the log has to be emptied by hand before the second run.
    calls.clear();
    pool_answer = BUFFER;
    bank_answer = 0xFFFFFFFF;
    picture();
    run();
    EXPECT_EQ(calls, (std::vector<std::string>{"alloc", "enter", "save mode", "set mode 5", "bank load",
                                               "release buffer", "restore mode", "leave"}));
}

TEST_F(CaptionLoopTest, AClosingWindowQuitsWithoutCleanUp) {
    entry({0}, 30);
    picture();
    // The second pass has a tick, no key and a closing window, so the pump answers 0 in
    // mid-speech.
    script = {{}, {true, 0, true}};
    run();
    EXPECT_EQ(quit_request.get(), 1u);
    EXPECT_EQ(count("bank free"), 0u);
    EXPECT_EQ(count("leave"), 0u);
    EXPECT_EQ(count("stop"), 0u);
}

TEST_F(CaptionLoopTest, HalvedLayout) {
    for (uint32_t width : {640u, 800u}) {
        SCOPED_TRACE(width);
        // Run again for each width, because the script and the logs of the previous round would
        // otherwise carry over.
        SetUp();
        ui_scale_x.set(2);
        ui_scale_y.set(2);
        layout_width.set(width);
        // Caption 3 becomes current at step 3 and appears two steps later, so frames[5], the last
        // step before the end at 6, holds all four rows; frames[6] is the finished screen.
        entry({0, 1, 2, 3}, 6);
        picture();
        ticks(8);
        script.push_back({false, CONTROL_ESCAPE});
        run();
        EXPECT_LT(position("picture 8,32"), calls.size());
        ASSERT_GE(frames.size(), 7u);
        ASSERT_EQ(frames[5].size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(frames[5][i].x, 75);
            EXPECT_EQ(frames[5][i].y, 45 + 10 * i);
        }
        // 535 / 2 gives 267. The 160 extra units of layout width move the prompt and its sprite
        // right by 80, while the captions stay at 75.
        EXPECT_EQ(frames[6][0].x, width == 640 ? 267 : 347);
        EXPECT_EQ(frames[6][0].y, 90);
        EXPECT_EQ(sprite_x, width == 640 ? 300 : 380);
        EXPECT_EQ(sprite_y, 82);
    }
}

// --- the band ---------------------------------------------------------------------

class CaptionBandTest : public GuestTest {
  protected:
    void SetUp() override {
        GuestTest::SetUp();
        commit(0x49D000, 0x1000);
        commit(0x4A2000, 0x1000);
        commit(0x5E5000, 0x1000);
        commit(0x633000, 0x1000);
        write_u32(0x633B18, 1);  // video_use_gdi: the lock does nothing
        commit(TARGET, 640 * 480 * 2);
        screen_width.set(640);
        screen_height.set(480);
        current_draw_target.set(TARGET);
    }
    uint16_t& px(uint32_t row, uint32_t column = 0) {
        return *reinterpret_cast<uint16_t*>(guest_ptr(TARGET + 2 * (640 * row + column)));
    }
    void fill(uint16_t v) {
        // Covers all 480 rows whatever screen_height says, so a write past a shortened target is
        // visible.
        for (uint32_t i = 0; i < 640 * 480; ++i) write_u16(TARGET + 2 * i, v);
    }
    void band() {
        const GuestCall c{.eax = 0xA, .edx = 0xD, .ebx = 0xB, .ecx = 0xC, .esi = 5, .edi = 6, .ebp = 7};
        expect_registers_kept(c, call_lifted(BAND, c), KEEP_ALL_BUT_EAX);
    }
};

TEST_F(CaptionBandTest, RowsHalvedAndABlackRow) {
    for (uint32_t dy : {1u, 2u}) {
        SCOPED_TRACE(dy);
        ui_scale_y.set(dy);
        pixel_format_flag.set(0);
        fill(0xFFFF);
        band();
        // At scale 1 the band is rows 64 to 195 with the black row at 195; at scale 2 it is rows
        // 32 to 97 with the black row at 97.
        const uint32_t first = 64 / dy, black = first + 132 / dy - 1;
        EXPECT_EQ(px(first - 1, 639), 0xFFFF);
        EXPECT_EQ(px(first), 0x7BEF);
        EXPECT_EQ(px(black - 1, 639), 0x7BEF);
        EXPECT_EQ(px(black), 0);
        EXPECT_EQ(px(black, 639), 0);
        EXPECT_EQ(px(black + 1), 0xFFFF);
        band();  // again: halved once more, the black row kept
        EXPECT_EQ(px(first), 0x39E7);  // (0x7BEF >> 1) & 0x7BEF
        EXPECT_EQ(px(black), 0);
    }
}

TEST_F(CaptionBandTest, ChannelsByLayout) {
    ui_scale_y.set(1);
    struct Case {
        uint32_t layout;
        uint16_t in, out;
    };
    // Each channel is halved and the mask drops the bit that would slide into its neighbour:
    // 0x0842 >> 1 is 0x0421, and 0x7BEF leaves 0x0021. Layout 1 uses 0x3DEF in the same way;
    // layout 2 leaves the pixels alone.
    const Case cases[] = {{0, 0xFFFF, 0x7BEF}, {0, 0x0001, 0}, {0, 0x0842, 0x0021},
                          {1, 0x7FFF, 0x3DEF}, {1, 0x8000, 0},  {2, 0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        pixel_format_flag.set(c.layout);
        px(100) = c.in;
        // Row 195 is the black row at scale 1; a non-zero seed shows whether it was written.
        px(195) = 0x1234;
        band();
        EXPECT_EQ(px(100), c.out) << c.layout << " " << c.in;
        EXPECT_EQ(px(195), c.layout == 2 ? 0x1234 : 0);
    }
}

TEST_F(CaptionBandTest, AShortTargetIsClipped) {
    ui_scale_y.set(1);
    pixel_format_flag.set(0);
    screen_height.set(100);
    fill(0xFFFF);
    band();
    EXPECT_EQ(px(99), 0x7BEF);
    EXPECT_EQ(px(100), 0xFFFF);  // past the target: untouched
    screen_height.set(195);
    // The band darkens in place, so the rows halved by the first call must be refilled before the
    // second.
    fill(0xFFFF);
    band();
    EXPECT_EQ(px(194), 0x7BEF);
    EXPECT_EQ(px(195), 0xFFFF);  // the black row would fall outside
}

}  // namespace
