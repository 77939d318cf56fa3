// editor_overlay: the frame's steps in order.
#include <algorithm>

#include "game/app/app_globals.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/frontend/frontend.h"
#include "game/loading/paths/paths.h"

namespace {

uint32_t window_ran = 0;

class Overlay : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        window_ran = 0;
        keep(write_screenshot_tga, [] { record_call("screenshot"), stand_in_return(); });
        keep(editor_draw_region_boxes, [] { record_call("region"), stand_in_return(); });
        keep(editor_draw_zone_boxes, [] { record_call("zones"), stand_in_return(); });
        keep(draw_bank_sprite, [] { record_call("cursor"), stand_in_return(); });
        keep(editor_window_dispatch, [] {
            // Keeps the pointer height seen at this moment, because the overlay changes mouse_y
            // just for this call and restores it afterwards.
            record_call("dispatch", 0, mouse_y.get());
            guest().eax = window_ran;
            stand_in_return();
        });
        keep(print_plain_text, [] { record_call("print", 1), stand_in_return(4); });
        keep(editor_draw_menu_tree, [] { record_call("tree"), stand_in_return(); });
    }
    GuestCall run() {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x44D46D, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
};

TEST_F(Overlay, ScreenshotsOnRequest) {
    struct Case {
        uint32_t fixed_step, once;
        size_t shots;
    };
    // A shot needs one of the two globals to be exactly 1; a 2 in either does nothing. With both
    // at 1 there is still a single shot.
    for (const Case k : {Case{1, 1, 1}, Case{2, 0, 0}, Case{0, 1, 1}, Case{1, 0, 1}, Case{0, 2, 0}}) {
        editor_calls().clear();
        fixed_step_debug.set(k.fixed_step), screenshot_once.set(k.once);
        editor_active.set(0);
        run();
        const std::vector<std::string> names = editor_call_names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "screenshot"), static_cast<long>(k.shots));
        // A shot clears the one-time request, while a value that took no shot, such as 2, is left
        // as it was.
        EXPECT_EQ(screenshot_once.get(), k.shots ? 0u : k.once);
        EXPECT_EQ(names.back(), "region");  // after the screenshot
    }
}

TEST_F(Overlay, EditorOffDrawsOnlyTheEditedRegion) {
    editor_active.set(0);
    // With the editor off, neither the player's health nor the pointer may be written, so both get
    // values that a change would show.
    write_f32(PLAYER_OBJECT + OBJECT_HEALTH, 3.5f);
    mouse_y.set(100);
    run();
    EXPECT_EQ(editor_call_names(), std::vector<std::string>{"region"});
    EXPECT_EQ(read_f32(PLAYER_OBJECT + OBJECT_HEALTH), 3.5f);
    EXPECT_EQ(mouse_y.get(), 100u);
}

TEST_F(Overlay, AnEditorFrame) {
    editor_active.set(7);  // any non-zero value
    // The upper halves are filled so that the checks can tell a full 32-bit pass from a cut to 16
    // bits.
    mouse_x.set(0x12345), mouse_y.set(0xFFFE0021);
    write_f32(PLAYER_OBJECT + 0x38, 1.0f), write_f32(PLAYER_OBJECT + 0x3C, 2.0f), write_f32(PLAYER_OBJECT + 0x40, 3.0f);
    run();
    EXPECT_EQ(editor_call_names(),
              (std::vector<std::string>{"region", "region", "zones", "cursor", "dispatch", "print", "tree"}));
    // 0x42C80000 is 100.0 as a float: an editor frame refills all three values.
    for (uint32_t gauge : {0x38u, 0x3Cu, 0x40u}) EXPECT_EQ(read_u32(PLAYER_OBJECT + gauge), 0x42C80000u);
    const EditorCall& cursor = editor_calls()[3];
    EXPECT_EQ(cursor.eax, 10u);
    EXPECT_EQ(cursor.edx, 1u);
    EXPECT_EQ(cursor.ebx, 0x12345u);      // the pointer as stored
    EXPECT_EQ(cursor.ecx, 0xFFFE0021u);
    // 0x21 + 6 = 0x27 while the windows run, and mouse_y is back at its old value by the end of
    // the frame.
    EXPECT_EQ(editor_calls()[4].seen, 0xFFFE0027u);  // 6 lower for the windows
    EXPECT_EQ(mouse_y.get(), 0xFFFE0021u);
    const EditorCall& title = editor_calls()[5];
    // The root's address serves twice: as the text of the title here and as the node handed to the
    // tree walk below.
    EXPECT_EQ(title.eax, EDITOR_MENU_ROOT);
    EXPECT_EQ(title.edx, 20u);
    EXPECT_EQ(title.ebx, 20u);
    EXPECT_EQ(title.ecx, 256u);
    EXPECT_EQ(title.args[0], 0u);  // font 0
    const EditorCall& tree = editor_calls()[6];
    EXPECT_EQ(tree.eax, EDITOR_MENU_ROOT);
    EXPECT_EQ(tree.edx, 10u);
    EXPECT_EQ(tree.ebx, 30u);
    // The draw parameters hold 16-bit positions, so 0x12345 is stored as 0x2345, while the cursor
    // call above got the full value.
    EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_X), 0x2345u);
    EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_Y), 0x0021u);
    EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_WORD), 1u);
    EXPECT_EQ(read_u32(EDITOR_DRAW_PARAMS + DP_FLAGS), 0x4000u);
    EXPECT_EQ(read_u16(EDITOR_DRAW_PARAMS + DP_SELECTOR), 0x9000u);
}

TEST_F(Overlay, AWindowThatRanHidesTheMenu) {
    editor_active.set(1);
    window_ran = 1;
    mouse_y.set(50);
    run();
    // The title print and the tree walk are both left out, and mouse_y must still be restored on
    // this shorter path.
    EXPECT_EQ(editor_call_names(), (std::vector<std::string>{"region", "region", "zones", "cursor", "dispatch"}));
    EXPECT_EQ(mouse_y.get(), 50u);
}

}  // namespace
