// The DirectDraw path with guest COM objects whose method tables hold host
// callbacks: a display that reports chosen modes and pixel format, and
// surfaces that lock onto guest memory. The host's own DirectDrawCreate
// refuses, which is the one path the game takes here.
#include <cstring>
#include <array>
#include <map>

#include "game/platform/tests/platform_fixture.h"
#include "runtime/cpu/bridges.h"

namespace {

// These values index OBJECT and pick each object's method table, so OBJECT, install and method
// depend on this order. The two surfaces must stay last, because kind >= PRIMARY is the test for a
// surface throughout.
enum Kind : uint32_t { DD, DD2, PRIMARY, BACK };
constexpr uint32_t OBJECT[4] = {0x7C0000, 0x7C0100, 0x7C0200, 0x7C0300};
// A table has room for 64 four-byte entries. The highest position installed is 32, at offset 128,
// so neighbouring tables cannot overlap.
constexpr uint32_t VTABLE = 0x7C1000;  // 0x100 bytes each
// One descriptor is rewritten for each reported mode, so a callback has to take what it needs
// before it returns.
constexpr uint32_t MODE_DESC = 0x7C2000;
// A 640x480 frame of 16-bit pixels takes 0x96000 bytes, so the one at SOURCE ends at 0x896000,
// below SURFACE. The widest surface used, 1536 * 480 bytes, ends at 0x954000, still inside the
// range SetUp commits.
constexpr uint32_t SOURCE = 0x800000, SURFACE = 0x8A0000;
constexpr uint32_t DDERR_SURFACELOST = 0x887601C2, DDERR_WASSTILLDRAWING = 0x8876021C;

struct ComCall {
    uint32_t kind, position;
    std::vector<uint32_t> args;  // after the object
};
struct Mode {
    uint32_t width, height, rate;
};
struct Display {
    std::vector<ComCall> calls;
    // Results to hand out, keyed by kind and position, one taken per call. A missing or used-up
    // queue means 0, which is success.
    std::map<std::pair<uint32_t, uint32_t>, std::deque<uint32_t>> answers;
    std::vector<Mode> modes;
    // The pixel format the display claims to be in, RGB565 by default. It does not follow
    // SetDisplayMode, so a test can make a mode switch succeed and still disagree with the entry
    // that asked for it.
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::vector<std::array<uint32_t, 3>> enum_masks;  // asked for, per enumeration
    // Bytes from one locked row to the next; 1280 is 640 pixels of two bytes, with no gap.
    int32_t pitch = 1280;
} display;

// The count must match the real method's signature, because method uses it both to read the
// arguments and to tell bridge_return how many to take off the guest stack. Release is tested
// first since it sits at position 2 for every kind.
uint32_t argument_count(uint32_t kind, uint32_t position) {
    if (position == 2 || (kind >= PRIMARY && position == 27)) return 0;  // Release, Restore
    if (kind == DD) return 2;                                           // QueryInterface
    if (kind == DD2) {
        switch (position) {
        case 6: return 3;
        case 8: return 4;
        case 12: return 1;
        case 20: return 2;
        default: return 5;  // SetDisplayMode
        }
    }
    switch (position) {
    case 25: return 4;   // Lock
    case 32: return 1;   // Unlock
    default: return 2;   // Flip, GetAttachedSurface
    }
}

// Each table entry gets its own instantiation, so K and P tell the shared body which method was
// called. It records the call, takes the scripted result, plays the method's effect on guest
// memory and returns to the guest.
template <uint32_t K, uint32_t P>
void method() {
    ComCall call{K, P, {}};
    const uint32_t n = argument_count(K, P);
    // Argument 0 is the object itself, so the recorded list starts at bridge argument 1 and a[0]
    // below is the first declared parameter.
    for (uint32_t i = 0; i < n; ++i) call.args.push_back(bridge_arg(i + 1));
    display.calls.push_back(call);
    uint32_t result = 0;
    if (auto& q = display.answers[{K, P}]; !q.empty()) result = q.front(), q.pop_front();
    const std::vector<uint32_t>& a = call.args;
    // Here and in the surface methods below, output is written only on success, so a refused call
    // leaves the guest's pointer as it was.
    if (K == DD && P == 0 && result == 0) write_u32(a[1], OBJECT[DD2]);
    if (K == DD2 && P == 8) {
        // The pixel format lies at offset 72 of the surface descriptor, and its red, green and
        // blue masks at 16, 20 and 24 within it.
        const uint32_t asked = a[1] + 72;
        display.enum_masks.push_back({read_u32(asked + 16), read_u32(asked + 20), read_u32(asked + 24)});
        // Every mode is reported whatever masks were asked for, so matching a mode to a table
        // entry is left to the guest callback.
        for (const Mode& m : display.modes) {
            std::memset(guest_ptr(MODE_DESC), 0, 108);
            write_u32(MODE_DESC + 0, 108);
            write_u32(MODE_DESC + 8, m.height);
            write_u32(MODE_DESC + 12, m.width);
            write_u32(MODE_DESC + 24, m.rate);
            const uint32_t args[2] = {MODE_DESC, a[2]};
            // The callback has to return 1, the value that keeps an enumeration going. The loop
            // itself does not stop on another value; the test fails instead.
            EXPECT_EQ(call_guest_stdcall(a[3], 2, args), 1u);
        }
    }
    if (K == DD2 && P == 12)
        for (uint32_t i = 0; i < 3; ++i) write_u32(a[0] + 72 + 16 + 4 * i, display.masks[i]);
    if (K == DD2 && P == 6 && result == 0) write_u32(a[1], OBJECT[PRIMARY]);
    if (K >= PRIMARY && P == 12 && result == 0) write_u32(a[1], OBJECT[BACK]);
    if (K >= PRIMARY && P == 25 && result == 0) {
        // Offsets 16 and 36 of the descriptor are the pitch and the pixel pointer, the two fields
        // a caller needs to write rows.
        write_u32(a[1] + 16, static_cast<uint32_t>(display.pitch));
        write_u32(a[1] + 36, SURFACE);
    }
    // The extra one is the object pointer, which the guest pushed along with the n arguments.
    bridge_return(result, n + 1);
}

// Points the object's first word at its table and fills just the listed positions. For BACK and
// position 25 the table is at 0x7C1300 and the entry at 0x7C1364. A test that reaches another
// method needs its position added to the list in SetUp and its argument count checked in
// argument_count.
template <uint32_t K, uint32_t... P>
void install(std::integer_sequence<uint32_t, P...>) {
    write_u32(OBJECT[K], VTABLE + 0x100 * K);
    (fake_import_at(VTABLE + 0x100 * K + 4 * P, &method<K, P>), ...);
}

class DirectDraw : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        commit(0x800000, 0x200000);
        // The display is shared by the whole file, so recorded calls and unused answers would
        // otherwise leak into the next test.
        display = Display{};
        install<DD>(std::integer_sequence<uint32_t, 0, 2>{});
        install<DD2>(std::integer_sequence<uint32_t, 2, 6, 8, 12, 20, 21>{});
        install<PRIMARY>(std::integer_sequence<uint32_t, 2, 11, 12, 25, 27, 32>{});
        install<BACK>(std::integer_sequence<uint32_t, 2, 11, 12, 25, 27, 32>{});
        video_use_gdi.set(0);
        video_surface_width.set(640);
        video_surface_height.set(480);
        main_window.set(MAIN_WINDOW);
        put_guest_string(0x4C5A26, "create failed");
        put_guest_string(0x4C5A76, "start mode failed");
        put_guest_string(0x4C59F8, "primary failed");
        put_guest_string(0x4C5A90, "Video");
        // Clears the ten mode entries of 20 bytes each. Entries a test does not fill keep size 0
        // and match no reported mode.
        std::memset(guest_ptr(0x4A4544), 0, 200);
        // The host's DirectDrawCreate refuses; these tests make one that works.
        win.effects["DirectDrawCreate"] = [](const std::vector<uint32_t>& a, uint32_t result) {
            // The object is handed over only when the scripted result is 0, so a test has to queue
            // answer("DirectDrawCreate", {0}) to get past creation.
            if (a[1]) write_u32(a[1], result == 0 ? OBJECT[DD] : 0);
        };
    }
    // Fills one mode entry: availability, width, height, bits and refresh rate, four bytes each.
    // Availability and rate default to 0 because the enumeration callback is what sets them during
    // start-up.
    static void mode(uint32_t i, uint32_t width, uint32_t height, uint32_t bits, uint32_t available = 0,
                     uint32_t rate = 0) {
        const uint32_t e = 0x4A4544 + 20 * i;
        write_u32(e + 0, available);
        write_u32(e + 4, width);
        write_u32(e + 8, height);
        write_u32(e + 12, bits);
        write_u32(e + 16, rate);
    }
    static uint32_t entry(uint32_t i, uint32_t offset) { return read_u32(0x4A4544 + 20 * i + offset); }
    // Returns copies in call order, so a result stays valid after display.calls is cleared.
    static std::vector<ComCall> calls(uint32_t kind, uint32_t position) {
        std::vector<ComCall> out;
        for (const ComCall& c : display.calls)
            if (c.kind == kind && c.position == position) out.push_back(c);
        return out;
    }
    // Runs guest code with marker values in the registers and checks that only those named in
    // changes were altered. The stack pointer must come back level, so this suits functions that
    // take their arguments in registers; the mode callback, which pops its own, is called
    // directly.
    uint32_t call(uint32_t va, uint32_t eax = 0, uint32_t edx = 0, uint32_t changes = CHANGES_EAX) {
        const GuestCall c{.eax = eax, .edx = edx, .ebx = 0xB0B, .ecx = 0xC0C, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, changes);
        EXPECT_EQ(r.esp, r.call_esp);
        return r.eax;
    }
    // The state a finished set-up leaves, for the mode changes.
    void objects_ready() {
        ddraw_object.set(OBJECT[DD]);
        ddraw2_object.set(OBJECT[DD2]);
        primary_surface.set(OBJECT[PRIMARY]);
        back_surface.set(OBJECT[BACK]);
        current_draw_target.set(SOURCE);
    }
};

TEST_F(DirectDraw, TheHostsRefusalEndsInTheFirstBox) {
    write_u32(SLOT_DirectDrawCreate, SLOT_DirectDrawCreate);
    // A snapshot of the held blocks, compared at the end to show that the refusal came before a
    // frame was allocated.
    const std::vector<uint32_t> blocks = held();
    capture_stderr_begin();
    EXPECT_EQ(call(0x445398), 0u);  // video_init
    const std::string err = capture_stderr_end();
    EXPECT_NE(err.find("[ddraw] DirectDrawCreate: not emulated"), std::string::npos) << err;
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].hwnd, 0u);
    EXPECT_EQ(fake.boxes[0].text, "create failed");
    EXPECT_EQ(fake.boxes[0].caption, "Video");
    EXPECT_EQ(fake.boxes[0].type, 0x30u);
    EXPECT_EQ(ddraw_object.get(), 0u);
    EXPECT_TRUE(display.calls.empty());
    EXPECT_EQ(held(), blocks);  // no frame allocated
}

TEST_F(DirectDraw, StartChoosesTheModeThePixelFormatAgreesWith) {
    mode(0, 640, 480, 16);
    mode(1, 640, 480, 15);
    mode(2, 320, 200, 16);
    mode(3, 512, 384, 8);
    display.modes = {{640, 480, 60}, {640, 480, 75}, {320, 200, 70}};
    // GetDisplayMode now reports RGB555 after every switch, so the 16-bit entry fails the
    // comparison and the 15-bit one passes it.
    display.masks[0] = 0x7C00, display.masks[1] = 0x03E0;  // an RGB555 display
    answer("DirectDrawCreate", {0});
    // Both flags start at 0 so that the 1 expected later can only come from the start-up code.
    pixel_format_flag.set(0);
    palette_format_flag.set(0);
    EXPECT_EQ(call(0x445955), 1u);  // ddraw_init

    EXPECT_EQ(calls_of("DirectDrawCreate")[0].args, (std::vector<uint32_t>{0, 0x4A4534, 0}));
    EXPECT_EQ(calls(DD, 0)[0].args, (std::vector<uint32_t>{0x445328, 0x4A4538}));
    EXPECT_EQ(calls(DD2, 20)[0].args, (std::vector<uint32_t>{MAIN_WINDOW, 0x11}));
    const auto enums = calls(DD2, 8);
    // One enumeration runs per table entry, empty ones included, and passes the entry's index as
    // the context the callback gets back.
    ASSERT_EQ(enums.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(enums[i].args[0], 1u);
        EXPECT_EQ(enums[i].args[2], i);
        EXPECT_EQ(enums[i].args[3], 0x445E20u);
    }
    EXPECT_EQ(display.enum_masks[0], (std::array<uint32_t, 3>{0xF800, 0x07E0, 0x001F}));
    EXPECT_EQ(display.enum_masks[1], (std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}));
    EXPECT_EQ(display.enum_masks[3], (std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}));  // neither 15 nor 16
    EXPECT_EQ(entry(0, 0), 1u);
    // Both 640x480 modes match entry 0, first at 60 and then at 75, and each match overwrites the
    // rate.
    EXPECT_EQ(entry(0, 16), 75u);  // the rate reported last
    EXPECT_EQ(entry(2, 16), 70u);
    // No reported mode is 512x384, so entry 3 never becomes available.
    EXPECT_EQ(entry(3, 0), 0u);

    // The RGB565 entry is tried first and kept by nothing; the RGB555 one wins.
    const auto set = calls(DD2, 21);
    ASSERT_EQ(set.size(), 2u);
    // Both entries ask for a depth of 16, so the arguments are identical; only the format read
    // back afterwards tells them apart.
    EXPECT_EQ(set[0].args, (std::vector<uint32_t>{640, 480, 16, 75, 0}));
    EXPECT_EQ(set[1].args, (std::vector<uint32_t>{640, 480, 16, 75, 0}));
    EXPECT_EQ(pixel_format_flag.get(), 1u);
    EXPECT_EQ(palette_format_flag.get(), 1u);
    EXPECT_EQ(primary_surface.get(), OBJECT[PRIMARY]);
    EXPECT_EQ(back_surface.get(), OBJECT[BACK]);
    EXPECT_EQ(calls(PRIMARY, 12)[0].args[1], 0x4A4540u);
    const uint32_t frame = current_draw_target.get();
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(frame_bits.get(), frame);
    EXPECT_EQ(last_finished_target.get(), frame);
    // 614400 is 640 * 480 * 2. The odd step samples both low and high bytes of the pixels.
    for (uint32_t i = 0; i < 614400; i += 97) ASSERT_EQ(read_u8(frame + i), 0) << i;
    EXPECT_EQ(calls(BACK, 25)[0].args[2], 0x21u);
    // Unlock gets the address of the frame in system memory, not the SURFACE address that Lock
    // gave out.
    EXPECT_EQ(calls(BACK, 32)[0].args, (std::vector<uint32_t>{frame}));
    EXPECT_EQ(video_surface_width.get(), 640u);
    EXPECT_TRUE(fake.boxes.empty());
}

TEST_F(DirectDraw, ARefusedPrimaryAtTheStartShowsTwoBoxes) {
    mode(0, 640, 480, 16);
    display.modes = {{640, 480, 60}};
    answer("DirectDrawCreate", {0});
    // Only the first CreateSurface is refused. The surface code shows its own box and the start-up
    // code then adds a second one.
    display.answers[{DD2, 6}] = {1};
    EXPECT_EQ(call(0x445955), 0u);
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[0].text, "primary failed");
    EXPECT_EQ(fake.boxes[1].text, "start mode failed");
    EXPECT_EQ(ddraw_object.get(), 0u);
    EXPECT_EQ(video_surface_width.get(), 640u);
}

TEST_F(DirectDraw, ModeChangeRefusals) {
    objects_ready();
    mode(0, 640, 480, 16, 1, 60);
    mode(1, 320, 200, 15, 1, 70);
    struct Case {
        uint32_t width, height;
        uint32_t set_display_answer;
        uint32_t set_display_calls;
    };
    // Too large, no entry of the size, a display format no entry agrees with,
    // and a refused SetDisplayMode.
    const Case cases[] = {{641, 480, 0, 0}, {640, 481, 0, 0}, {400, 300, 0, 0}, {320, 200, 0, 1}, {640, 480, 1, 1}};
    for (const Case& c : cases) {
        display.calls.clear();
        // 7 is a marker: a refused change must leave the current format alone, just as it must
        // leave the primary surface in place.
        pixel_format_flag.set(7);
        display.answers[{DD2, 21}] = {c.set_display_answer};
        EXPECT_EQ(call(0x4455AD, c.width, c.height, CHANGES_EAX | CHANGES_EDX), 0u) << c.width << "x" << c.height;
        EXPECT_EQ(calls(DD2, 21).size(), c.set_display_calls);
        EXPECT_TRUE(calls(DD2, 6).empty());
        EXPECT_EQ(pixel_format_flag.get(), 7u);
        EXPECT_EQ(primary_surface.get(), OBJECT[PRIMARY]);
    }
    EXPECT_TRUE(fake.boxes.empty());

    // A refused primary surface: its box, and every object released.
    display.calls.clear();
    // The switch now succeeds and the failure comes later, after the old primary has been
    // released. That is why this refusal cannot fall back to the old surfaces and ends with all
    // three pointers at 0.
    display.answers[{DD2, 6}] = {1};
    EXPECT_EQ(call(0x4455AD, 640, 480, CHANGES_EAX | CHANGES_EDX), 0u);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "primary failed");
    EXPECT_EQ(calls(PRIMARY, 2).size(), 1u);  // before the new one, not again
    EXPECT_EQ(calls(DD2, 2).size(), 1u);
    EXPECT_EQ(calls(DD, 2).size(), 1u);
    EXPECT_EQ(primary_surface.get(), 0u);
    EXPECT_EQ(ddraw2_object.get(), 0u);
    EXPECT_EQ(ddraw_object.get(), 0u);

    // A refused back buffer: no box, the new primary stays.
    objects_ready();
    // With no old primary, the pointer checked below can only be the newly created one.
    primary_surface.set(0);
    display.answers[{PRIMARY, 12}] = {1};
    EXPECT_EQ(call(0x4455AD, 640, 480, CHANGES_EAX | CHANGES_EDX), 0u);
    // Still the one box from the refused primary above; this failure adds none.
    EXPECT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(primary_surface.get(), OBJECT[PRIMARY]);
}

TEST_F(DirectDraw, ASmallerModeClearsOnlyItsOwnExtent) {
    objects_ready();
    mode(0, 320, 200, 16, 1, 70);
    // Fills a whole 640x480 frame, so bytes beyond the smaller mode show whether the clear ran too
    // far. 320 * 200 * 2 is 128000, which makes byte 127999 the last one cleared.
    std::memset(guest_ptr(SOURCE), 0xAB, 614400);
    EXPECT_EQ(call(0x4454D1, 320, 200, CHANGES_EAX | CHANGES_EDX), 1u);  // set_video_mode
    EXPECT_EQ(video_surface_width.get(), 320u);
    EXPECT_EQ(video_surface_height.get(), 200u);
    EXPECT_EQ(pixel_format_flag.get(), 0u);
    for (uint32_t i = 0; i < 128000; i += 31) ASSERT_EQ(read_u8(SOURCE + i), 0) << i;
    EXPECT_EQ(read_u8(SOURCE + 127999), 0);
    EXPECT_EQ(read_u8(SOURCE + 128000), 0xAB);
}

TEST_F(DirectDraw, AFrameTheHeapCannotGiveFailsTheStart) {
    answer("DirectDrawCreate", {0});
    mode(0, 640, 480, 16);
    display.modes = {{640, 480, 60}};
    exhaust_heap();
    EXPECT_EQ(call(0x445955), 0u);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, "start mode failed");
    // The frame is allocated before the first switch, so running out of memory leaves the screen
    // mode unchanged.
    EXPECT_TRUE(calls(DD2, 21).empty());
    EXPECT_EQ(ddraw_object.get(), 0u);
    EXPECT_EQ(ddraw2_object.get(), 0u);
}

TEST_F(DirectDraw, PresentCopiesAndFlips) {
    objects_ready();
    // 1280 * 7 is a multiple of 256, so without i / 1280 every row would hold the same bytes and a
    // copy from the wrong row would pass. With it, row 1 starts at 1 where row 0 starts at 0.
    for (uint32_t i = 0; i < 614400; ++i) write_u8(SOURCE + i, static_cast<uint8_t>(i * 7 + i / 1280));
    struct Case {
        int32_t pitch;
        uint32_t height;
        std::deque<uint32_t> lock, flips, restores;
        uint32_t flip_calls, restore_calls, unlock_calls, result;
    };
    // Flip is repeated while the surface is still drawing, so two such answers and a 0 make three
    // calls. A lost surface is restored once, without another Flip, and the Restore result is
    // returned. Other errors are returned as they are. A refused Lock skips the copy and the
    // Unlock, but the Flip still happens.
    const Case cases[] = {
        {1280, 480, {0}, {0}, {}, 1, 0, 1, 0},
        {1536, 480, {0}, {0}, {}, 1, 0, 1, 0},
        {1280, 0, {0}, {0}, {}, 1, 0, 1, 0},
        {1280, 480, {0}, {DDERR_WASSTILLDRAWING, DDERR_WASSTILLDRAWING, 0}, {}, 3, 0, 1, 0},
        {1280, 480, {0}, {DDERR_SURFACELOST}, {0}, 1, 1, 1, 0},
        {1280, 480, {0}, {DDERR_SURFACELOST}, {5}, 1, 1, 1, 5},
        {1280, 480, {0}, {9}, {}, 1, 0, 1, 9},
        {1280, 480, {1}, {0}, {}, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        display.calls.clear();
        display.pitch = c.pitch;
        display.answers[{BACK, 25}] = c.lock;
        display.answers[{PRIMARY, 11}] = c.flips;
        display.answers[{PRIMARY, 27}] = c.restores;
        video_surface_height.set(c.height);
        // Sized for the widest pitch so that the gap after each row is covered as well.
        std::memset(guest_ptr(SURFACE), 0xCD, 1536 * 480);
        EXPECT_EQ(call(0x44549B), c.result);  // present_page
        EXPECT_EQ(calls(PRIMARY, 11).size(), c.flip_calls);
        EXPECT_EQ(calls(PRIMARY, 27).size(), c.restore_calls);
        ASSERT_EQ(calls(BACK, 32).size(), c.unlock_calls);
        if (c.unlock_calls) { EXPECT_EQ(calls(BACK, 32)[0].args, (std::vector<uint32_t>{0})); }
        EXPECT_EQ(calls(BACK, 25)[0].args[2], 0u);  // flags 0
        const bool copied = c.lock.front() == 0;
        for (uint32_t row = 0; row < 480; row += 13) {
            const uint32_t dest = SURFACE + row * static_cast<uint32_t>(c.pitch);
            // The copy runs for the current surface height, so the case with height 0 locks,
            // unlocks and flips but must leave every row at 0xCD.
            const bool row_copied = copied && row < c.height;
            for (uint32_t x = 0; x < 1280; x += 61)
                ASSERT_EQ(read_u8(dest + x), row_copied ? read_u8(SOURCE + row * 1280 + x) : 0xCD)
                    << "pitch " << c.pitch << " row " << row << " x " << x;
            // Byte 1380 lies between the 1280 copied bytes and the 1536-byte pitch.
            if (c.pitch == 1536) { ASSERT_EQ(read_u8(dest + 1280 + 100), 0xCD); }  // the gap keeps its bytes
        }
    }
}

TEST_F(DirectDraw, ReleaseLockUnlockAndTheModeCallback) {
    objects_ready();
    EXPECT_EQ(call(0x445BF2), 0u);  // lock_draw_target: the Lock result
    const auto lock = calls(BACK, 25);
    ASSERT_EQ(lock.size(), 1u);
    EXPECT_EQ(lock[0].args[0], 0u);
    EXPECT_EQ(lock[0].args[2], 0x21u);
    EXPECT_EQ(read_u32(lock[0].args[1]), 108u);
    // An arbitrary value, to show that the Unlock result is passed through unchanged.
    display.answers[{BACK, 32}] = {0x44};
    EXPECT_EQ(call(0x445C3F), 0x44u);  // unlock_draw_target
    EXPECT_EQ(calls(BACK, 32)[0].args, (std::vector<uint32_t>{SOURCE}));

    // Only the first interface: one Release, all three pointers 0.
    display.calls.clear();
    // With these two pointers at 0, the release code has to skip them and not call through a null
    // object.
    primary_surface.set(0);
    ddraw2_object.set(0);
    call(0x4453EC);
    EXPECT_EQ(display.calls.size(), 1u);
    EXPECT_EQ(calls(DD, 2).size(), 1u);
    EXPECT_EQ(ddraw_object.get(), 0u);
    EXPECT_EQ(back_surface.get(), OBJECT[BACK]);  // it goes with the primary's chain

    // The callback: the context picks the entry; another size changes nothing.
    mode(4, 800, 600, 16, 0, 5);
    write_u32(MODE_DESC + 8, 480);
    write_u32(MODE_DESC + 12, 640);
    write_u32(MODE_DESC + 24, 60);
    // The callback takes its two arguments, the descriptor and the entry index, on the stack and
    // removes them itself, hence the 8 bytes checked below.
    const GuestCall c{.ebx = 0xB0B, .esi = 0x51, .edi = 0xD1, .ebp = 0xEB, .stack = {MODE_DESC, 4}};
    GuestCall r = call_lifted(0x445E20, c);
    // It returns 1 even for a size that does not match, so the enumeration goes on to later modes.
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.esp, r.call_esp + 8);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_ECX | CHANGES_EDX);
    EXPECT_EQ(entry(4, 0), 0u);
    EXPECT_EQ(entry(4, 16), 5u);
    write_u32(MODE_DESC + 8, 600);
    write_u32(MODE_DESC + 12, 800);
    r = call_lifted(0x445E20, c);
    EXPECT_EQ(entry(4, 0), 1u);
    EXPECT_EQ(entry(4, 16), 60u);
}

}  // namespace
