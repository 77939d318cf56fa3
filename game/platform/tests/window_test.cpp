// Platform start-up, the game window's creation and its procedure against
// recording imports.
#include <array>
#include <cstring>

#include "game/platform/tests/platform_fixture.h"

namespace {

constexpr uint32_t INSTANCE = 0x400000;
constexpr uint32_t MARKER_NAME = 0x445F9F;
constexpr uint32_t WINDOW_NAME = 0x4A460C;

// Drives start-up through init and the window procedure through proc, both with sentinels in the
// registers that must survive. Guest memory is first given the two names that start-up reads from
// the image.
class Window : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Eighteen different bytes, 0x41 to 0x52, with no terminator among them, so the copy has
        // to go by length and each position can be checked.
        for (uint32_t i = 0; i < 18; ++i) write_u8(MARKER_NAME + i, static_cast<uint8_t>(0x41 + i));
        write_u8(MARKER_NAME + 18, 0x99);  // the routine after it: not part of the name
        put_guest_string(WINDOW_NAME, "MorvaneWindow");
        win.next_bits = 0x710000;
    }
    // eax carries the instance and edx the show command that later reaches ShowWindow.
    GuestCall init(uint32_t show = 5) {
        const GuestCall c{.eax = INSTANCE, .edx = show, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1,
                          .ebp = 0xEB};
        const GuestCall r = call_lifted(0x446019, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // Enters the procedure as Windows would, with window, message, wparam and lparam on the stack.
    // ecx may change here as well, which init does not allow.
    GuestCall proc(uint32_t msg, uint32_t wparam, uint32_t lparam = 0x1A2B) {
        const GuestCall c{.edx = 0xED, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB,
                          .stack = {MAIN_WINDOW, msg, wparam, lparam}};
        const GuestCall r = call_lifted(0x44627B, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_ECX | CHANGES_EDX);
        // Four arguments of four bytes each are taken off by the procedure itself, hence 16.
        EXPECT_EQ(r.esp, r.call_esp + 16) << "the host enters it with four arguments: ret 16";
        return r;
    }
};

TEST_F(Window, InitSizesTheFramedWindowForTheGdiPath) {
    // Whatever the five globals held, the window is made for the GDI path at 640 x 480.
    video_use_gdi.set(0);
    // Wrong values that all differ from each other and from the expected ones, so each global must
    // really be written before the window is made.
    screen_width.set(1);
    screen_height.set(2);
    video_surface_width.set(3);
    video_surface_height.set(4);
    std::array<uint32_t, 5> at_create{};
    std::array<uint8_t, 19> name{};
    uint32_t name_va = 0;
    std::array<uint32_t, 10> wndclass{};
    std::array<uint32_t, 4> rect{};
    // The name pointer leads into the caller's stack frame, so the bytes are copied during the
    // call; afterwards that memory may hold something else. The class and the rectangle are
    // captured the same way.
    win.effects["CreateFileMappingA"] = [&](const std::vector<uint32_t>& a, uint32_t) {
        name_va = a[5];
        std::memcpy(name.data(), guest_ptr(a[5]), name.size());
    };
    win.effects["RegisterClassA"] = [&](const std::vector<uint32_t>& a, uint32_t) {
        std::memcpy(wndclass.data(), guest_ptr(a[0]), sizeof wndclass);
    };
    // This replaces no default effect: the fake never enlarges the rectangle, so it stays 640 x
    // 480 and the size given to CreateWindowExA is just that plus one.
    win.effects["AdjustWindowRectEx"] = [&](const std::vector<uint32_t>& a, uint32_t) {
        std::memcpy(rect.data(), guest_ptr(a[0]), sizeof rect);
    };
    // Reads the globals at the moment of creation, since their values after start-up would not
    // prove that they were set in time.
    win.effects["CreateWindowExA"] = [&](const std::vector<uint32_t>&, uint32_t) {
        at_create = {video_use_gdi.get(), screen_width.get(), screen_height.get(), video_surface_width.get(),
                     video_surface_height.get()};
    };
    // 7 instead of the default 5, so the value found at ShowWindow must have come from this call.
    EXPECT_EQ(init(7).eax, 1u);

    // The window is complete before any video call. DeleteObject and DeleteDC come from
    // video_init, which releases before it creates, even on the first run.
    EXPECT_EQ(call_names(),
              (std::vector<std::string>{"CreateFileMappingA", "LoadIconA", "LoadCursorA", "GetStockObject",
                                        "RegisterClassA", "AdjustWindowRectEx", "CreateWindowExA", "ShowWindow",
                                        "UpdateWindow", "ShowCursor", "DeleteObject", "DeleteDC",
                                        "CreateCompatibleDC", "CreateDIBSection", "SelectObject"}));
    EXPECT_EQ(at_create, (std::array<uint32_t, 5>{1, 640, 480, 640, 480}));
    // The instance marker: the frame copy of exactly 18 bytes of the image.
    const std::vector<uint32_t> mapping = calls_of("CreateFileMappingA")[0].args;
    // The last argument is left out because it is a frame address, which name_va covers below.
    EXPECT_EQ(std::vector<uint32_t>(mapping.begin(), mapping.end() - 1),
              (std::vector<uint32_t>{0xFFFFFFFF, 0, 2, 0, 32}));
    EXPECT_NE(name_va, MARKER_NAME);
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(name[i], 0x41 + i);

    EXPECT_EQ(calls_of("LoadIconA")[0].args, (std::vector<uint32_t>{INSTANCE, 100}));
    EXPECT_EQ(calls_of("LoadCursorA")[0].args, (std::vector<uint32_t>{0, 0x7F00}));
    EXPECT_EQ(calls_of("GetStockObject")[0].args, (std::vector<uint32_t>{4}));
    // The second dword is the window procedure that proc enters. The three 0x7D and 0x7E values
    // are the fakes' answers for icon, cursor and stock object, and the last dword points at the
    // class name.
    EXPECT_EQ(wndclass, (std::array<uint32_t, 10>{0x1020, 0x44627B, 0, 0, INSTANCE, 0x7D000200, 0x7D000300,
                                                  0x7E400004, 0, WINDOW_NAME}));
    EXPECT_EQ(rect, (std::array<uint32_t, 4>{0, 0, 640, 480}));
    // The style and extended style given here must be the ones CreateWindowExA gets, or the frame
    // would be measured for a different kind of window.
    EXPECT_EQ(calls_of("AdjustWindowRectEx")[0].args[1], 0xCF0000u);
    EXPECT_EQ(calls_of("AdjustWindowRectEx")[0].args[2], 0u);
    EXPECT_EQ(calls_of("AdjustWindowRectEx")[0].args[3], 0x100u);
    // 641 x 481: one more than the client rectangle, which the host takes off again.
    EXPECT_EQ(calls_of("CreateWindowExA")[0].args,
              (std::vector<uint32_t>{0x100, WINDOW_NAME, WINDOW_NAME, 0xCF0000, 0x80000000, 0x80000000, 641, 481, 0, 0,
                                     INSTANCE, 0}));
    EXPECT_EQ(main_window.get(), MAIN_WINDOW);
    EXPECT_EQ(calls_of("ShowWindow")[0].args, (std::vector<uint32_t>{MAIN_WINDOW, 7}));
    EXPECT_EQ(calls_of("UpdateWindow")[0].args, (std::vector<uint32_t>{MAIN_WINDOW}));
    EXPECT_EQ(calls_of("ShowCursor")[0].args, (std::vector<uint32_t>{0}));
    EXPECT_EQ(video_use_gdi.get(), 1u);
    // The pixels handed out in SetUp have reached the movie target, so start-up ran video_init to
    // its end.
    EXPECT_EQ(movie_output_target.get(), 0x710000u);
}

// Fails one import at a time and checks how far start-up gets. Window and video failures give 0,
// while a failed CreateFileMappingA is ignored and start-up still answers 1.
TEST_F(Window, InitEarlyExits) {
    struct Case {
        const char* import;
        uint32_t answer;
        uint32_t result;
        bool window_shown, video_set_up;
        uint32_t main_window_after;
    };
    // RegisterClassA returns a 16-bit atom, so only the low half counts: 0xFFFF0000 is a failure
    // although it is not zero, and 0x00010001 is a success.
    const Case cases[] = {
        {"RegisterClassA", 0xFFFF0000, 0, false, false, 0x5555},  // the atom is 0: main_window unwritten
        {"RegisterClassA", 0x00010001, 1, true, true, MAIN_WINDOW},
        {"CreateWindowExA", 0, 0, false, false, 0},
        {"CreateCompatibleDC", 0, 0, true, true, MAIN_WINDOW},  // the window stays
        {"CreateDIBSection", 0, 0, true, true, MAIN_WINDOW},
        {"CreateFileMappingA", 0, 1, true, true, MAIN_WINDOW},
    };
    for (const Case& c : cases) {
        win.calls.clear();
        // A marker that separates a main_window never written, still 0x5555, from one that was
        // given the 0 of a failed creation.
        main_window.set(0x5555);
        // One queued answer is used up by this case's single call, so the next case starts from
        // the defaults again.
        answer(c.import, {c.answer});
        EXPECT_EQ(init().eax, c.result) << c.import;
        EXPECT_EQ(main_window.get(), c.main_window_after) << c.import;
        EXPECT_EQ(!calls_of("ShowWindow").empty(), c.window_shown) << c.import;
        EXPECT_EQ(!calls_of("CreateCompatibleDC").empty(), c.video_set_up) << c.import;
        // Only the failed registration stops before CreateWindowExA; in every other case the call
        // is made, even when it returns 0.
        EXPECT_EQ(calls_of("CreateWindowExA").empty(), c.answer == 0xFFFF0000) << c.import;
    }
}

TEST_F(Window, PopUpForTheDirectDrawPath) {
    video_use_gdi.set(0);
    // Answers are handed out in call order, and the height is asked for first: 768 goes to index 1
    // and 1024 to index 0, which makes the window 1024 x 768.
    answer("GetSystemMetrics", {768, 1024});
    const GuestCall c{.eax = INSTANCE, .edx = 3, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
    // Called directly, because start-up sets video_use_gdi to 1 and would never reach this branch.
    const GuestCall r = call_lifted(0x4460CF, c);  // create_game_window
    EXPECT_EQ(r.eax, 1u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // The pop-up takes the screen size as it is, so no frame is added to a client rectangle.
    EXPECT_TRUE(calls_of("AdjustWindowRectEx").empty());
    const auto metrics = calls_of("GetSystemMetrics");
    ASSERT_EQ(metrics.size(), 2u);
    EXPECT_EQ(metrics[0].args[0], 1u);  // the height first
    EXPECT_EQ(metrics[1].args[0], 0u);
    EXPECT_EQ(calls_of("CreateWindowExA")[0].args,
              (std::vector<uint32_t>{0x8, WINDOW_NAME, WINDOW_NAME, 0x80000000, 0, 0, 1024, 768, 0, 0, INSTANCE, 0}));
    EXPECT_EQ(calls_of("ShowWindow")[0].args, (std::vector<uint32_t>{MAIN_WINDOW, 3}));
}

// The routine must leave even eax and the two stack words alone, so a caller can rely on
// everything it held before the call.
TEST_F(Window, NoopKeepsEverything) {
    const GuestCall c{.eax = 0xEA, .edx = 0xED, .ebx = 0xEB, .ecx = 0xEC, .esi = 0x51, .edi = 0xD1, .ebp = 0xBB,
                      .stack = {7, 8}};
    const GuestCall r = call_lifted(0x445FB1, c);
    expect_registers_kept(c, r, KEEP_ALL);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(read_u32(r.call_esp), 7u);
    EXPECT_EQ(read_u32(r.call_esp + 4), 8u);
}

TEST_F(Window, ProcedureAnswers) {
    constexpr uint32_t WM_SYSKEYDOWN = 0x104, WM_SYSKEYUP = 0x105, WM_SYSCOMMAND = 0x112;
    struct Case {
        uint32_t msg, wparam;
        bool to_default;
    };
    // For the key messages the whole wparam is compared, so 0x10012 is not taken for 0x12. For
    // WM_SYSCOMMAND only bits 4 to 15 count: 0xF102 and 0x1F100 both reduce to 0xF100 and are
    // swallowed. The final case has wparam 0x12 under another message and goes to the default.
    const Case cases[] = {
        {WM_SYSKEYDOWN, 0x12, false},   {WM_SYSKEYUP, 0x12, false},     {WM_SYSKEYDOWN, 0x79, true},
        {WM_SYSKEYUP, 0x10012, true},   {WM_SYSCOMMAND, 0xF100, false}, {WM_SYSCOMMAND, 0xF102, false},
        {WM_SYSCOMMAND, 0xF140, false}, {WM_SYSCOMMAND, 0x1F100, false}, {WM_SYSCOMMAND, 0xF060, true},
        {0, 0, true},                   {WM_CLOSE, 0, true},            {0x0200, 0x12, true},
    };
    // Not zero, so an answer passed on from DefWindowProcA differs from the 0 the procedure gives
    // for a message it swallows.
    win.defaults["DefWindowProcA"] = 0x77;
    for (const Case& c : cases) {
        win.calls.clear();
        const GuestCall r = proc(c.msg, c.wparam);
        EXPECT_EQ(r.eax, c.to_default ? 0x77u : 0u) << std::hex << c.msg << " " << c.wparam;
        if (c.to_default)
            EXPECT_EQ(calls_of("DefWindowProcA").at(0).args,
                      (std::vector<uint32_t>{MAIN_WINDOW, c.msg, c.wparam, 0x1A2B}));
        else
            EXPECT_TRUE(win.calls.empty());
    }
}

TEST_F(Window, CreateResetsInputAndDestroyPostsTheQuit) {
    // The second round dirties the state again, which shows that the reset happens on each
    // WM_CREATE and not just on the first.
    for (int round = 0; round < 2; ++round) {
        write_u8(KEY_STATES + 0x41, 0x07);
        joystick_count.set(2);
        win.calls.clear();
        EXPECT_EQ(proc(1, 0).eax, 0u);  // WM_CREATE
        EXPECT_EQ(read_u8(KEY_STATES + 0x41), 0);
        EXPECT_EQ(joystick_count.get(), 0u);
        // The fake DefWindowProcA answers 0 by default, so eax alone could not show that the
        // procedure handled the message itself.
        EXPECT_TRUE(calls_of("DefWindowProcA").empty());
        EXPECT_EQ(proc(2, 0).eax, 0u);  // WM_DESTROY
        // The argument is the exit code, 0, that the quit message will carry.
        EXPECT_EQ(calls_of("PostQuitMessage").at(0).args, (std::vector<uint32_t>{0}));
    }
}

}  // namespace
