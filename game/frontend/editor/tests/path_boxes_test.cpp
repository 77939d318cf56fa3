// Path points of the edited region and the box outlines.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/loading/objects/objects.h"

namespace {

// Calls lifted routines at fixed guest addresses and judges them by guest memory and by what their
// replaced callees receive. For path points, a fake capture supplies numbered offsets, so the
// stored words show which capture filled which slot, and the recorded delays show when the routine
// paused. For outlines, two recorders take the place of the drawing calls and collect the corners
// and the path arguments. Both fixtures pass a different number in each register and require every
// one but eax back, with the stack pointer where it was.
constexpr uint32_t REGION = ENTRY256_EDIT_BUFFER;
constexpr uint32_t LAST = REGION + ENTRY256_LAST_POINT;
constexpr uint32_t OBJECT_2 = 0x4FBD48;
uint32_t captures = 0;

class PathPoints : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        captures = 0;
        keep(crt_delay, [] { record_call("delay"), stand_in_return(); });
        // Each capture gives values that tell both its number and the axis: the third sets x to
        // 300, y to -3 and z to 10.
        keep(capture_player_offset, [] {
            ++captures;
            captured_offset_x.set(static_cast<int32_t>(100 * captures));
            captured_offset_y.set(-static_cast<int32_t>(captures));
            captured_offset_z.set(static_cast<int32_t>(7 + captures));
            stand_in_return();
        });
    }
    void call(uint32_t va) {
        editor_calls().clear();
        // Both request flags are raised, but only the one belonging to the called routine is
        // checked for having been cleared.
        editor_win_add_path_point.set(1), editor_win_remove_path_point.set(1);
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        // Any address other than the add routine's is taken as the remove routine, so a third
        // routine would need its own case here.
        EXPECT_EQ(read_u32(va == 0x44C11B ? editor_win_add_path_point.va : editor_win_remove_path_point.va), 0u);
    }
    int32_t last() { return read_i32(LAST); }
};

TEST_F(PathPoints, AddsFillSixteenSlotsAndStopThere) {
    // -1 stands for an empty path; the first add moves the index to 0 and fills that slot.
    write_i32(LAST, -1);
    write_i32(REGION + 0xE8, 0x5A5A);  // the word behind slot 15
    for (int32_t n = 0; n < 16; ++n) {
        call(0x44C11B);
        EXPECT_EQ(last(), n);
        EXPECT_EQ(editor_call_names(), std::vector<std::string>{"delay"});
        EXPECT_EQ(editor_calls()[0].eax, 50u);
        // Points lie 12 bytes apart, three words each. For n = 2 the third capture must be at
        // offset 24 as 300, -3 and 10.
        EXPECT_EQ(read_i32(REGION + ENTRY256_POINTS + 12 * n), 100 * (n + 1));
        EXPECT_EQ(read_i32(REGION + ENTRY256_POINTS + 12 * n + 4), -(n + 1));
        EXPECT_EQ(read_i32(REGION + ENTRY256_POINTS + 12 * n + 8), 8 + n);
    }
    call(0x44C11B);  // a 17th: nothing captured, no pause
    EXPECT_EQ(last(), 15);
    EXPECT_EQ(captures, 16u);
    EXPECT_TRUE(editor_calls().empty());
    EXPECT_EQ(read_i32(REGION + 0xE8), 0x5A5A);
    // A damaged index below -1 adds at slot 0.
    write_i32(LAST, -9);
    call(0x44C11B);
    EXPECT_EQ(last(), 0);
    // The refused add made no capture, so this is number 17 and x is 1700.
    EXPECT_EQ(read_i32(REGION + ENTRY256_POINTS), 1700);
}

TEST_F(PathPoints, RemovesPauseOnlyAtTheBottom) {
    // The pause depends on the index after the removal: 1 to 0 has none, while 0 to -1 has one,
    // and so does a removal from an already empty path, which stays at -1.
    for (const auto& [before, after, pause] : {std::tuple{1, 0, false}, {0, -1, true}, {-1, -1, true}, {9, 8, false}}) {
        write_i32(LAST, before);
        call(0x44C1A9);
        EXPECT_EQ(last(), after);
        EXPECT_EQ(editor_calls().size(), pause ? 1u : 0u) << before;
    }
}

struct Box {
    int32_t a[3], b[3];
};
std::vector<Box> boxes;
std::vector<std::pair<uint32_t, uint32_t>> paths;

class Boxes : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        boxes.clear(), paths.clear();
        keep(draw_box_outline, [] {
            const GuestContext& g = guest();
            Box b{};
            // eax and edx each point to three words. They are copied during the call, so later
            // writes to that guest memory can't change the record.
            for (int i = 0; i < 3; ++i) b.a[i] = read_i32(g.eax + 4 * i), b.b[i] = read_i32(g.edx + 4 * i);
            boxes.push_back(b);
            stand_in_return();
        });
        keep(draw_box_outline_b, [] {
            paths.push_back({guest().eax, guest().edx});
            stand_in_return();
        });
        // The fractions tell truncation from other roundings: flooring would turn -0.75 into -1,
        // and rounding to nearest would turn 2.9 into 3.
        write_f64(OBJECT_2, -0.75), write_f64(OBJECT_2 + 8, 2.9), write_f64(OBJECT_2 + 16, -1000000.5);
    }
    void call(uint32_t va) {
        const GuestCall c{.eax = 1, .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        EXPECT_TRUE(r.fpu.empty());
    }
};

TEST_F(Boxes, TheEditedRegionAndItsPath) {
    const int32_t a[3] = {10, 20, 30}, b[3] = {-5, 0x7FFFFFFF, 40};
    for (int i = 0; i < 3; ++i) write_i32(REGION + 0x0C + 4 * i, a[i]), write_i32(REGION + 0x18 + 4 * i, b[i]);
    write_i32(LAST, 4);
    write_u16(REGION + ENTRY256_IN_USE, 0xFFFE);  // only bit 0 of the first byte counts
    call(0x44C440);
    EXPECT_TRUE(boxes.empty() && paths.empty());
    write_u16(REGION + ENTRY256_IN_USE, 0x0001);
    call(0x44C440);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].a[0], 10);  // -0.75 truncates to 0
    EXPECT_EQ(boxes[0].a[1], 22);  // 2.9 to 2
    EXPECT_EQ(boxes[0].a[2], 30 - 1000000);
    EXPECT_EQ(boxes[0].b[0], -5);
    // 0x7FFFFFFF plus the truncated 2 gives 0x80000001, so the addition must wrap and not
    // saturate.
    EXPECT_EQ(boxes[0].b[1], static_cast<int32_t>(0x80000001u));  // the sum wraps
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], std::make_pair(REGION + ENTRY256_POINTS, 4u));
    write_i32(LAST, 20);  // from a damaged stored entry
    call(0x44C440);
    // The recorder still holds the first path, so index 1 is this call; the stored 20 is passed on
    // as 15, the last slot.
    EXPECT_EQ(paths[1].second, 15u);
}

TEST_F(Boxes, TheStoredZonesInUse) {
    const uint32_t project = 0x660000;
    current_project.set(project);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t e = project + 0x200 + 128 * i;
        // Zones 1 and 7 alone have bit 0 set; the others have every other bit set instead. Zone 7
        // also shows that the walk reaches the last zone.
        write_u8(e + 0x18, (i == 1 || i == 7) ? 0x01 : 0xFE);
        for (uint32_t k = 0; k < 6; ++k) write_i32(e + 0x24 + 4 * k, static_cast<int32_t>(100 * i + k));
    }
    call(0x44C51F);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].a[0], 100);
    // Zone 1 holds 100 to 105. Its second word 101 plus the offset 2 gives 103.
    EXPECT_EQ(boxes[0].a[1], 103);
    EXPECT_EQ(boxes[0].b[2], 105 - 1000000);
    EXPECT_EQ(boxes[1].a[0], 700);
    // No current project yet: nothing drawn.
    boxes.clear();
    current_project.set(0);
    call(0x44C51F);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
