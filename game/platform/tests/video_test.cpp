// The video front and its GDI path against recording GDI imports.
#include <cstring>

#include "game/platform/tests/platform_fixture.h"

namespace {

constexpr uint32_t BITS_A = 0x710000;  // 614400 bytes of the scratch area
// BITS_A ends at 0x710000 + 0x96000 = 0x7A6000, so the two sections never overlap.
constexpr uint32_t BITS_B = 0x7B0000;  // a smaller second section

// Starts on the GDI path with a memory DC already in place, so a test can make a section without
// running video_init first.
class Video : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        video_use_gdi.set(1);
        dib_dc.set(FAKE_MEMORY_DC);
    }
    // A register call with sentinels in the registers it must keep.
    GuestCall call(uint32_t va, uint32_t eax = 0, uint32_t edx = 0, uint32_t changes = CHANGES_EAX) {
        const GuestCall c{.eax = eax, .edx = edx, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        // Arguments travel in eax and edx, so the stack pointer must come back exactly where it
        // was at the call.
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    // Width goes in eax and height in edx. Unlike the default of call, edx may come back changed
    // here.
    uint32_t make_section(uint32_t width, uint32_t height) {
        return call(0x445C84, width, height, CHANGES_EAX | CHANGES_EDX).eax;
    }
    static bool all_zero(uint32_t va, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            if (read_u8(va + i) != 0) return false;
        return true;
    }
};

TEST_F(Video, FirstSectionHeaderMasksAndClearedPixels) {
    // Dirties the section and four bytes past it, so that zeros afterwards can only come from the
    // routine's own clearing and an overrun would show.
    std::memset(guest_ptr(BITS_A), 0xAB, 614400 + 4);
    win.next_bits = BITS_A;
    ASSERT_EQ(make_section(640, 480), 1u);

    // No selection or deletion before the first section.
    EXPECT_EQ(call_names(), (std::vector<std::string>{"CreateDIBSection", "SelectObject"}));
    const std::vector<uint32_t> create = calls_of("CreateDIBSection")[0].args;
    EXPECT_EQ(create[0], FAKE_MEMORY_DC);
    EXPECT_EQ(create[1], DIB_INFO);
    EXPECT_EQ(create[2], 0u);  // DIB_RGB_COLORS
    EXPECT_EQ(create[4], 0u);
    EXPECT_EQ(create[5], 0u);
    // Ten header dwords and three colour masks. The negative height makes the rows run from the
    // top down, 0x00100001 holds 16 bits per pixel over one plane, and 614400 is 640 * 480 * 2.
    // The masks give 5, 6 and 5 bits.
    const uint32_t header[] = {40, 640, static_cast<uint32_t>(-480), 0x00100001, 3, 614400, 1, 2, 0, 0,
                               0xF800, 0x07E0, 0x001F};
    for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(read_u32(DIB_INFO + 4 * i), header[i]) << "dword " << i;
    EXPECT_EQ(calls_of("SelectObject")[0].args, (std::vector<uint32_t>{FAKE_MEMORY_DC, FAKE_DIB}));

    EXPECT_EQ(dib_bitmap.get(), FAKE_DIB);
    // What SelectObject returned for the first section is kept, because it has to go back into the
    // DC before that section can be deleted.
    EXPECT_EQ(dib_old_bitmap.get(), FAKE_FIRST_OBJECT);
    EXPECT_EQ(frame_bits.get(), BITS_A);
    EXPECT_EQ(current_draw_target.get(), BITS_A);
    EXPECT_EQ(last_finished_target.get(), BITS_A);
    EXPECT_EQ(video_surface_width.get(), 640u);
    EXPECT_EQ(video_surface_height.get(), 480u);
    EXPECT_TRUE(all_zero(BITS_A, 614400));
    EXPECT_EQ(read_u8(BITS_A + 614400), 0xAB);  // exactly the section
}

// GDI does not delete a bitmap properly while a DC still holds it, so the order of the calls
// matters here as much as their arguments.
TEST_F(Video, SecondSectionPutsTheFirstObjectBackBeforeTheDelete) {
    win.next_bits = BITS_A;
    ASSERT_EQ(make_section(640, 480), 1u);
    win.calls.clear();
    win.next_bits = BITS_B;
    answer("CreateDIBSection", {FAKE_DIB + 1});
    // The first SelectObject takes the old section out and returns it; the second puts the new one
    // in and returns the first object. Storing that second answer leaves dib_old_bitmap at
    // FAKE_FIRST_OBJECT again, ready for the next change.
    answer("SelectObject", {FAKE_DIB, FAKE_FIRST_OBJECT});  // what the DC held each time
    std::memset(guest_ptr(BITS_B), 0xAB, 320 * 200 * 2);
    ASSERT_EQ(make_section(320, 200), 1u);

    EXPECT_EQ(call_names(),
              (std::vector<std::string>{"CreateDIBSection", "SelectObject", "DeleteObject", "SelectObject"}));
    EXPECT_EQ(win.calls[1].args, (std::vector<uint32_t>{FAKE_MEMORY_DC, FAKE_FIRST_OBJECT}));
    EXPECT_EQ(win.calls[2].args, (std::vector<uint32_t>{FAKE_DIB}));
    EXPECT_EQ(win.calls[3].args, (std::vector<uint32_t>{FAKE_MEMORY_DC, FAKE_DIB + 1}));
    EXPECT_EQ(dib_old_bitmap.get(), FAKE_FIRST_OBJECT);
    EXPECT_EQ(dib_bitmap.get(), FAKE_DIB + 1);
    EXPECT_EQ(frame_bits.get(), BITS_B);
    EXPECT_EQ(current_draw_target.get(), BITS_B);
    EXPECT_EQ(last_finished_target.get(), BITS_B);
    EXPECT_EQ(read_u32(DIB_INFO + BI_HEIGHT), static_cast<uint32_t>(-200));
    EXPECT_TRUE(all_zero(BITS_B, 320 * 200 * 2));
}

// The new section is asked for before the old one is touched, so a refusal leaves a working frame
// behind.
TEST_F(Video, RefusedSectionKeepsTheOldOneAndEveryPointer) {
    win.next_bits = BITS_A;
    ASSERT_EQ(make_section(640, 480), 1u);
    write_u16(BITS_A + 100, 0x1234);  // a drawn pixel
    // Differs from BITS_A on purpose: had the routine reset this pointer to the frame, the check
    // below would see it.
    last_finished_target.set(0x720000);
    win.calls.clear();
    answer("CreateDIBSection", {0});
    GuestCall r = call(0x4454D1, 320, 200, CHANGES_EAX | CHANGES_EDX);  // set_video_mode
    EXPECT_EQ(r.eax, 0u);
    // Neither SelectObject nor DeleteObject may appear, since the old section must stay selected.
    EXPECT_EQ(call_names(), (std::vector<std::string>{"CreateDIBSection"}));
    EXPECT_EQ(dib_bitmap.get(), FAKE_DIB);
    EXPECT_EQ(frame_bits.get(), BITS_A);
    EXPECT_EQ(current_draw_target.get(), BITS_A);
    EXPECT_EQ(last_finished_target.get(), 0x720000u);
    EXPECT_EQ(video_surface_width.get(), 640u);
    EXPECT_EQ(video_surface_height.get(), 480u);
    // The pixel survives, so the clearing is also skipped on a refusal.
    EXPECT_EQ(read_u16(BITS_A + 100), 0x1234);
}

TEST_F(Video, ModeSizesOnTheGdiPath) {
    struct Case {
        uint32_t width, height, result, surface_w, surface_h;
    };
    // 641 and 481 are each one past the limit. 0x80000000 is negative when read as signed and
    // would then pass a plain upper limit of 640, so it checks that such a width is refused too.
    const Case cases[] = {
        {641, 480, 0, 600, 400}, {640, 481, 0, 600, 400}, {0x80000000, 480, 0, 600, 400},
        {640, 480, 1, 640, 480}, {320, 400, 1, 320, 400},
    };
    for (const Case& c : cases) {
        win.calls.clear();
        // With no section in place, every accepted case runs as a first creation and leaves
        // nothing to the next one.
        dib_bitmap.set(0);
        // 600 x 400 matches no requested size, so an untouched surface size can be told from a
        // stored one.
        video_surface_width.set(600);
        video_surface_height.set(400);
        screen_width.set(640);
        screen_height.set(480);
        win.next_bits = BITS_A;
        const GuestCall r = call(0x43A9B9, c.width, c.height, CHANGES_EAX | CHANGES_EDX);  // video_mode_request
        EXPECT_EQ(r.eax, c.result) << c.width << "x" << c.height;
        EXPECT_EQ(video_surface_width.get(), c.surface_w);
        EXPECT_EQ(video_surface_height.get(), c.surface_h);
        EXPECT_EQ(screen_width.get(), 640u);  // the display-mode code's to store
        EXPECT_EQ(screen_height.get(), 480u);
        // A refused size reaches no Windows function.
        EXPECT_EQ(win.calls.empty(), c.result == 0) << c.width << "x" << c.height;
    }
}

TEST_F(Video, PresentStretchesTheWholeSectionOntoTheClientArea) {
    video_surface_width.set(640);
    video_surface_height.set(480);
    // Twice the surface in both directions, so source and destination sizes cannot be swapped
    // unnoticed in the StretchBlt arguments.
    win.client_w = 1280;
    win.client_h = 960;
    call(0x44549B);  // present_page
    EXPECT_EQ(call_names(),
              (std::vector<std::string>{"GetDC", "SetBkMode", "GetClientRect", "StretchBlt", "ReleaseDC"}));
    EXPECT_EQ(win.calls[0].args, (std::vector<uint32_t>{MAIN_WINDOW}));
    EXPECT_EQ(win.calls[1].args, (std::vector<uint32_t>{FAKE_WINDOW_DC, 2}));
    // Only the window is compared; the other argument is the address where the rectangle is
    // written.
    EXPECT_EQ(win.calls[2].args[0], MAIN_WINDOW);
    EXPECT_EQ(win.calls[3].args, (std::vector<uint32_t>{FAKE_WINDOW_DC, 0, 0, 1280, 960, FAKE_MEMORY_DC, 0, 0, 640,
                                                        480, 0x00CC0020}));
    // The window DC goes back with the same window it was taken from.
    EXPECT_EQ(win.calls[4].args, (std::vector<uint32_t>{MAIN_WINDOW, FAKE_WINDOW_DC}));
}

TEST_F(Video, InitReleasesFirstAndPointsTheMovieAtTheFrame) {
    // Zero handles do not stop the release: video_release tests neither on the GDI path, so
    // DeleteObject and DeleteDC are still called, each with 0.
    dib_dc.set(0);
    dib_bitmap.set(0);
    video_surface_width.set(640);
    video_surface_height.set(480);
    win.next_bits = BITS_A;
    EXPECT_EQ(call(0x445398).eax, 1u);  // video_init
    EXPECT_EQ(call_names(), (std::vector<std::string>{"DeleteObject", "DeleteDC", "CreateCompatibleDC",
                                                      "CreateDIBSection", "SelectObject"}));
    EXPECT_EQ(win.calls[0].args[0], 0u);
    EXPECT_EQ(win.calls[1].args[0], 0u);
    EXPECT_EQ(movie_output_target.get(), BITS_A);

    // No memory DC: no section, and the movie target follows frame_bits all the same.
    win.calls.clear();
    answer("CreateCompatibleDC", {0});
    // A value no section was given, so finding it in movie_output_target shows that the copy is
    // made even after a failed set-up.
    frame_bits.set(0x7A0000);
    EXPECT_EQ(call(0x445398).eax, 0u);
    EXPECT_TRUE(calls_of("CreateDIBSection").empty());
    EXPECT_EQ(movie_output_target.get(), 0x7A0000u);

    win.calls.clear();
    call(0x4460A9);  // platform_shutdown
    EXPECT_EQ(call_names(), (std::vector<std::string>{"DeleteObject", "DeleteDC"}));
}

TEST_F(Video, LockAndUnlockDoNothingOnTheGdiPath) {
    // Both routines get the same check: no register, stack word or Windows call may differ.
    for (uint32_t va : {0x445BF2u, 0x445C3Fu}) {
        const GuestCall c{.eax = 0xEA, .edx = 0xED, .ebx = 0xEB, .ecx = 0xEC, .esi = 0x51, .edi = 0xD1, .ebp = 0xBB,
                          .stack = {0x11, 0x22, 0x33, 0x44}};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL);
        EXPECT_EQ(r.eax, 0xEAu);
        EXPECT_EQ(r.esp, r.call_esp);
        // The four words were 0x11 to 0x44, so word i must still read 0x11 * (i + 1); for i = 2
        // that is 0x33.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u32(r.call_esp + 4 * i), 0x11u * (i + 1));
        EXPECT_TRUE(win.calls.empty());
    }
}

}  // namespace
