// editor_activate_item: toggles, sliders, drags and the '0' capture.
#include <cmath>
#include <functional>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/spans/draw2d_spans.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/frontend/frontend.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/objects/objects.h"
#include "tests/differential.h"

namespace {

constexpr uint32_t ITEM = 0x700000, VARIABLE = 0x700100, RECORD = 0x700200;
constexpr uint32_t X0 = 200, Y0 = 40;

class ActivateItem : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        scratch();
        // With a range of 1000 either scale gives 7.8 units per pixel, the divisor behind the
        // expected knob and drag numbers below.
        write_f64(TRACK_SCALE, 0.0078);
        write_f64(DRAG_SCALE, 0.0078);
        write_u32(BLOCK_TABLE_B + 12, RECORD);
        write_u32(RECORD + 0x2C, 0x00B10C00);
        current_draw_target.set(0x750000);
        // The halves differ so that the test sees which one is passed on: the high half arrives
        // sign-extended, as 0xFFFFFFFE.
        draw_target_selector.set(0xFFFE1234);
        keep(crt_delay, [] { record_call("delay"), stand_in_return(); });
        keep(lock_draw_target, [] { record_call("lock"), stand_in_return(); });
        keep(unlock_draw_target, [] { record_call("unlock"), stand_in_return(); });
        // Position and selector are read during the call, because every piece is drawn through the
        // same parameter block and the next one overwrites it. They are packed into one word, x in
        // the low half.
        keep(empty_background_hook, [] {
            const uint32_t x = read_u16(EDITOR_DRAW_PARAMS + DP_X);
            const uint32_t selector = read_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR);
            record_call("hook", 10, x | selector << 16);
            stand_in_return();
        });
        keep(print_plain_text, [] {
            record_call("print", 1);
            // The text is parsed back into a number, so the tests compare values; std::stoi throws
            // if the text does not begin with one.
            editor_calls().back().seen = static_cast<uint32_t>(std::stoi(guest_string(guest().eax)));
            stand_in_return(4);
        });
        keep(capture_player_offset, [] {
            record_call("capture");
            // Four different values, so the number found in the variable tells which capture was
            // stored.
            captured_offset_x.set(-3), captured_offset_y.set(7), captured_offset_z.set(11);
            captured_heading.set(0x1234);
            stand_in_return();
        });
        put_guest_string(CRT_DIGITS, "0123456789abcdefghijklmnopqrstuvwxyz");
        mouse_buttons.set(0);
        last_key_code.set(0);
    }
    void item(int32_t min, int32_t max, uint32_t flags, uint32_t variable, uint32_t mask = 0) {
        write_u32(ITEM + MN_VARIABLE, VARIABLE);
        write_u32(ITEM + MN_RANGE_MIN, static_cast<uint32_t>(min));
        write_u32(ITEM + MN_RANGE_MAX, static_cast<uint32_t>(max));
        write_u32(ITEM + MN_BIT_MASK, mask);
        write_u16(ITEM + MN_FLAGS, static_cast<uint16_t>(flags));
        write_u32(VARIABLE, variable);
    }
    void run() {
        editor_calls().clear();
        const GuestCall c{.eax = ITEM, .edx = X0, .ebx = Y0, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        // The registers hold distinct values so that a lost or swapped one shows; only eax, ebx
        // and edx may change. The stack pointer must balance and the FPU stack must end empty, on
        // every path the tests take.
        const GuestCall r = call_lifted(0x44CD62, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_TRUE(r.fpu.empty());
    }
    // The default y lies inside the band that accepts a drag, which excludes both Y0 and Y0 + 10.
    // The button stays down afterwards, so a later run drags too unless the test clears it.
    void drag(int32_t x, int32_t y = Y0 + 5) {
        mouse_buttons.set(1);
        mouse_x.set(static_cast<uint32_t>(x));
        mouse_y.set(static_cast<uint32_t>(y));
        run();
    }
    const EditorCall& last(const char* what) {
        for (auto it = editor_calls().rbegin(); it != editor_calls().rend(); ++it)
            if (it->what == what) return *it;
        // A missing call is recorded as a failure, but the test goes on, so a reference to an
        // empty entry that outlives the call is returned.
        static EditorCall none;
        ADD_FAILURE() << "no " << what;
        return none;
    }
    // Valid because the knob is drawn after the eight track pieces, which makes it the last hook
    // call.
    uint32_t knob() { return last("hook").seen & 0xFFFF; }
    int32_t readout() { return static_cast<int32_t>(last("print").seen); }
    int32_t variable() { return read_i32(VARIABLE); }
};

TEST_F(ActivateItem, TogglesFlipCloseAndPause) {
    // The new value is the inverse of bit 0 alone: 2 becomes 1, where a logical not would give 0.
    for (const auto& [before, after] : {std::pair{2u, 1u}, {0xFFFFFFFFu, 0u}, {0u, 1u}, {1u, 0u}}) {
        item(0, 10, MN_TOGGLE_ITEM | MN_ITEM_OPEN | MN_CAPTURE_X | 0x100, before);
        last_key_code.set(KEY_ZERO);
        run();
        EXPECT_EQ(read_u32(VARIABLE), after);
        EXPECT_EQ(read_u16(ITEM + MN_FLAGS), MN_TOGGLE_ITEM | MN_CAPTURE_X | 0x100);
        // The zero key is down and a capture flag is set, yet only the delay is called: a toggle
        // neither draws nor captures.
        EXPECT_EQ(editor_call_names(), std::vector<std::string>{"delay"});
        EXPECT_EQ(editor_calls()[0].eax, 50u);
    }
}

TEST_F(ActivateItem, TheTrackTheKnobAndTheReadout) {
    item(0, 1000, 0, 300);
    run();
    EXPECT_EQ(editor_call_names(),
              (std::vector<std::string>{"lock", "hook", "hook", "hook", "hook", "hook", "hook", "hook", "hook",
                                        "unlock", "lock", "hook", "print", "unlock"}));
    // Eight pieces 16 pixels apart make a track of 128 pixels, the same width a drag is clamped
    // to.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(editor_calls()[1 + i].seen, (X0 + 16 * i) | 0x9400u << 16);
    EXPECT_EQ(last("hook").seen, (X0 + 38) | 0x9800u << 16);  // 300 / 7.8 = 38.46
    const std::vector<uint32_t> args{EDITOR_DRAW_PARAMS, 0x00B10C00, 256, 0, 0, 639, 479, 0, 0xFFFFFFFE, 0x750000};
    EXPECT_EQ(last("hook").args, args);
    EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_Y), Y0);
    EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_WORD), 1u);
    const EditorCall& p = last("print");
    EXPECT_EQ(p.edx, X0 + 200);
    EXPECT_EQ(p.ebx, Y0);
    EXPECT_EQ(p.ecx, 300u);
    EXPECT_EQ(p.args[0], 1u);
    EXPECT_EQ(readout(), 300);
    // No block record at slot 3: argument 2 is 0.
    write_u32(BLOCK_TABLE_B + 12, 0);
    run();
    EXPECT_EQ(last("hook").args[1], 0u);
}

TEST_F(ActivateItem, Drags) {
    // The initializers below are positional, so a field must not be moved without reordering every
    // row.
    struct Case {
        int32_t min, max, mouse_x, mouse_y;
        int32_t variable;  // after; 5 = unchanged
        uint32_t knob;
        uint32_t mouse_x_after;
    };
    // In the second row -499 / 7.8 chops to -63, and the 64 added for a negative minimum puts the
    // knob at X0 + 1, one pixel off the clamped mouse. The clamp on the left is written back to
    // mouse_x, while the one on the right is not: X0 + 900 stays.
    const Case cases[] = {
        {0, 1000, X0 - 5, Y0 + 5, 0, X0, X0},                 // clamped to x0, offset 0
        {-500, 500, X0 - 5, Y0 + 5, -499, X0 + 1, X0},        // offset -64: trunc(-499.2)
        {0, 1000, X0 - 11, Y0 + 5, 5, X0 + 0, X0 - 11},       // no drag (5 / 7.8 = 0)
        {0, 1000, X0 + 900, Y0 + 5, 998, X0 + 127, X0 + 900},  // offset 128: trunc(998.4)
        {-500, 500, X0 + 900, Y0 + 5, 499, X0 + 127, X0 + 900},
        {0, 1000, X0 + 50, Y0, 5, X0, X0 + 50},       // on y0: no drag
        {0, 1000, X0 + 50, Y0 + 10, 5, X0, X0 + 50},  // on y0 + 10: none
        {7, 7, X0 + 50, Y0 + 5, 5, X0 + 50, X0 + 50},  // zero range: the variable stays
        {-7, -7, X0 + 50, Y0 + 5, 5, X0 + 114, X0 + 50},
        {100, 1100, X0 + 900, Y0 + 5, 1098, X0 + 127, X0 + 900},  // range_min added
    };
    for (const Case& k : cases) {
        item(k.min, k.max, 0, 5);
        drag(k.mouse_x, k.mouse_y);
        EXPECT_EQ(variable(), k.variable) << k.min << " " << k.mouse_x;
        EXPECT_EQ(knob(), k.knob) << k.min << " " << k.mouse_x;
        EXPECT_EQ(mouse_x.get(), k.mouse_x_after);
    }
    // This is the last row: the variable holds 1098, but the readout omits the 100 of the minimum.
    EXPECT_EQ(readout(), 998);  // the value without range_min while dragging
    // Without this the next run would still count as a drag and overwrite the planted 5.
    mouse_buttons.set(0);
    item(100, 1100, 0, 5);
    run();
    EXPECT_EQ(readout(), 5);
    // Zero range without a drag: the knob at the right end (+64 below zero).
    item(7, 7, 0, 5);
    run();
    EXPECT_EQ(knob(), X0 + 128);
    item(-7, -7, 0, 5);
    run();
    EXPECT_EQ(knob(), X0 + 192);
    // A right button alone does not drag.
    item(0, 1000, 0, 5);
    mouse_buttons.set(2);
    mouse_x.set(X0 + 900), mouse_y.set(Y0 + 5);
    run();
    EXPECT_EQ(variable(), 5);
}

TEST_F(ActivateItem, MaskItems) {
    write_f64(DRAG_SCALE, 1.0 / 128);  // range 2: one value per 64 pixels
    item(0, 2, MN_MASK_ITEM, 0x10 | 0x101, 0x30);
    run();
    // The masked bits are brought down to bit 0 for display: 0x111 & 0x30 is 0x10, shown as 1.
    EXPECT_EQ(readout(), 1);
    for (const auto& [x, after] : {std::pair{X0, 0x101u}, {X0 + 64, 0x131u}, {X0 + 128, 0x161u}}) {
        // Planted again for each position, since the drag before it changed the variable.
        item(0, 2, MN_MASK_ITEM, 0x10 | 0x101, 0x30);
        drag(static_cast<int32_t>(x));
        EXPECT_EQ(read_u32(VARIABLE), after) << x;
    }
}

TEST_F(ActivateItem, KeyZeroCaptures) {
    last_key_code.set(KEY_ZERO);
    item(0, 1000, MN_CAPTURE_X | MN_CAPTURE_HEADING, 5);
    run();
    // With both flags set the heading wins over x, which would have stored -3.
    EXPECT_EQ(read_u32(VARIABLE), 0x1234u);
    EXPECT_EQ(editor_call_names().back(), "capture");
    item(0, 1000, MN_CAPTURE_X_FIXED << 8, 5);
    run();
    // The fixed variant stores the offset times 256: -3 becomes -768.
    EXPECT_EQ(variable(), -768);
    item(0, 1000, MN_CAPTURE_Y | MN_CAPTURE_Z_FIXED << 8, 5);
    run();
    // The shift binds tighter than the or, so only the z flag moves to the high byte. The fixed z
    // wins over the plain y of 7.
    EXPECT_EQ(variable(), 11 << 8);
    item(0, 1000, 0, 5);
    run();
    // Without a capture flag the routine is still called, but its results are dropped. The key
    // code is left set as well.
    EXPECT_EQ(variable(), 5);
    EXPECT_EQ(editor_call_names().back(), "capture");
    EXPECT_EQ(last_key_code.get(), KEY_ZERO);
}

// The slider's knob and drag against the formula, bit for bit.
struct SliderIn {
    // The maximum is given as min + span, so it never falls below the minimum; offset is the mouse
    // position relative to X0.
    int32_t min, span, offset, variable;
    double track, drag;
};

ResultBits slider_reference(const SliderIn& k, bool truncate_value) {
    const int32_t x0 = static_cast<int32_t>(X0);
    const int32_t max = k.min + k.span;
    // Subtracted unsigned, so that a wide range wraps instead of overflowing a signed integer.
    const uint32_t difference = static_cast<uint32_t>(max) - static_cast<uint32_t>(k.min);
    const double range = static_cast<double>(static_cast<int32_t>(difference));
    // Kept only when the range or scale is zero and there is no drag; otherwise a division or the
    // mouse replaces it.
    int32_t knob = x0 + 128;
    double value = static_cast<double>(k.variable);
    const double s = range * k.track;
    if (s != 0.0) knob = x0 + chop_i32(value / s);
    int32_t variable = k.variable;
    const int32_t mouse = x0 + k.offset;
    // The drag reaches 10 pixels left of the track. The vertical band is not modelled, because
    // every case is planted at Y0 + 5.
    if (mouse >= x0 - 10) {
        const int32_t d = mouse < x0 ? x0 : mouse < x0 + 128 ? mouse : x0 + 128;
        knob = d;
        // For a negative minimum the offset counts from the middle of the track, so it runs from
        // -64 to 64.
        const int32_t offset = k.min < 0 ? d - x0 - 64 : d - x0;
        const double s2 = range * k.drag;
        if (s2 != 0.0) {
            const double product = static_cast<double>(offset) * s2;
            // The knob is computed from the truncated value, so it can sit a pixel left of the
            // mouse: offset 128 gives 998.4, cut to 998, and 998 / 7.8 chops to 127. Untruncated,
            // the division would return 128.
            value = truncate_value ? std::trunc(product) : product;
            knob = x0 + chop_i32(value / s2);
            // Only a positive minimum is added; a negative one is already covered by the centred
            // offset.
            variable = chop_i32(value) + (k.min > 0 ? k.min : 0);
        }
    }
    if (k.min < 0) knob += 64;
    return ResultBits().i32(variable).u32(static_cast<uint32_t>(knob) & 0xFFFF).i32(chop_i32(value));
}

TEST_F(ActivateItem, TheSliderAgainstItsFormula) {
    const Differential<SliderIn> d{
        .edges = {{0, 0, 50, 5, 0.0078, 0.0078}, {-7, 0, 50, 5, 0.0078, 0.0078}, {0, 1000, -5, 5, 0.0078, 0.0078},
                  {-500, 1000, 300, 5, 0.0078, 0.0078}, {100, 1000, 128, 5, 0.0078, 0.0078},
                  {0, 1000, -11, 300, 0.0078, 0.0078}},
        .random =
            [](Seeded& s) {
                // Offsets from -12 to 200 cover all the mouse cases: left of the margin, clamped
                // on either side and on the track.
                return SliderIn{s.i32_in(-1000, 1000), s.i32_in(0, 5000), s.i32_in(-12, 200), s.i32_in(-5000, 5000),
                                s.f64_in(0.0001, 0.1), s.f64_in(0.0001, 0.1)};
            },
        .plant =
            [this](const SliderIn& k) {
                item(k.min, k.min + k.span, 0, static_cast<uint32_t>(k.variable));
                write_f64(TRACK_SCALE, k.track);
                write_f64(DRAG_SCALE, k.drag);
                mouse_buttons.set(1);
                // A negative offset wraps in the conversion and the sum comes out right: -5 gives
                // 195.
                mouse_x.set(X0 + static_cast<uint32_t>(k.offset));
                mouse_y.set(Y0 + 5);
            },
        .lifted =
            [this](const SliderIn&) {
                run();
                // Same order as in slider_reference: variable, knob, readout.
                return ResultBits().i32(variable()).u32(knob()).i32(readout());
            },
        .reference = [](const SliderIn& k) { return slider_reference(k, true); },
        .random_count = 1500,
    };
    EXPECT_DIFFERENTIAL(d);
    // Control: a value not truncated before the knob's division shows.
    EXPECT_NE(differing(d, std::function<ResultBits(const SliderIn&)>(
                               [](const SliderIn& k) { return slider_reference(k, false); })),
              0);
}

}  // namespace
