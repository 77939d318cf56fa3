// The choice ring's choice step (Up, Down and Ctrl over the lines, the page
// links and the history) and its drawing (the lines, the sliding title and
// the loops).
#include "game/world/player/tests/ring_fixture.h"

namespace {

// PRESS and RELEASE both carry the changed bit, so they stand for the one frame in which a key
// moves. A bare CONTROL_HELD or CONTROL_RELEASED is a key that stays as it was, which the choice
// step ignores.
constexpr uint8_t PRESS = CONTROL_HELD | CONTROL_CHANGED, RELEASE = CONTROL_RELEASED | CONTROL_CHANGED;
std::vector<Seen> approaches, choosings, refreshes;

}  // namespace

// Opens the ring in its choosing phase, so that a test needs just show() for a page and step() for
// one frame of keys. The lists of recorded calls live outside the fixture and would carry over
// from test to test, hence the clearing in SetUp.
class ChoiceTest : public RingTest {
  protected:
    void SetUp() override {
        RingTest::SetUp();
        approaches.clear(), choosings.clear(), refreshes.clear();
        open();
        // Phase 1 is where keys move the choice. Phase 0 is the flight, where they can just cut it
        // short, and phase 2 makes the step answer 0.
        write_u32(RING + RING_PHASE, 1);
        // The base for the lines' heights: the expected y values in the drawing tests are 240 plus
        // an offset.
        write_i32(RING + RING_TEXT_Y, 240);
    }
    // A page of the given codes on show, each entry with a model.
    void show(uint32_t page, const std::vector<uint8_t>& codes, int32_t current) {
        write_u32(RING + RING_MENU_RECORD, page);
        write_u8(RING + RING_ENTRY_COUNT, static_cast<uint8_t>(codes.size()));
        for (uint32_t i = 0; i < codes.size(); ++i) {
            write_u8(RING + RING_ENTRY_CODES + i, codes[i]);
            write_u32(RING + RING_ENTRY_NODES + 4 * i, model(1));
        }
        // A 255 goes behind the last code, so the list ends there even when an earlier page in the
        // same test had more codes.
        write_u8(RING + RING_ENTRY_CODES + codes.size(), 255);
        write_i32(RING + RING_CURRENT_ENTRY, current);
    }
    // Runs one choice step for OBJ_B and returns its eax. All three controls are written on each
    // call, so no key is left over from the step before.
    uint32_t step(uint8_t down, uint8_t up, uint8_t ctrl) {
        write_u32(CONTROL_DOWN, down), write_u32(CONTROL_UP, up), write_u32(CONTROL_CTRL, ctrl);
        return run(0x4403BB, {.eax = OBJ_B}).eax;
    }
    static int32_t current() { return read_i32(RING + RING_CURRENT_ENTRY); }
};

TEST_F(ChoiceTest, DownAndUpCycleTheLines) {
    const StandIn s(set_ring_paths, spy<ring_path_calls, sub_0043FB15>);
    struct Case {
        uint32_t page, count;
        int32_t from;
        bool down;
        int32_t to;
    };
    // The lines behind the entries have no codes, just indices. With n entries, leave is n on page
    // 0; on a later page back is n and leave n + 1. Three entries on page 2 thus give 0 to 4: Down
    // from 4 wraps to 0, Up from 0 wraps to 4. With leave alone, both keys stay on 0.
    const Case cases[] = {
        {0, 3, 3, true, 0}, {0, 3, 0, false, 3}, {0, 3, 1, true, 2},   // first page: leave is 3
        {2, 3, 4, true, 0}, {2, 3, 0, false, 4}, {2, 3, 2, true, 3},   // later page: back 3, leave 4
        {0, 0, 0, true, 0}, {0, 0, 0, false, 0},                       // only leave
        {2, 0, 0, true, 1}, {2, 0, 1, true, 0}, {2, 0, 0, false, 1},   // back and leave
    };
    for (const Case& c : cases) {
        show(c.page, std::vector<uint8_t>(c.count, 4), c.from);
        ring_path_calls.clear();
        EXPECT_EQ(step(c.down ? PRESS : 0, c.down ? 0 : PRESS, 0), 1u);
        EXPECT_EQ(current(), c.to) << c.page << " " << c.count << " " << c.from;
        // A move lays the loops out anew, because the chosen entry's loop has another radius. This
        // holds even where the index stays the same, as with leave alone. The call site tells
        // Down's call from Up's.
        ASSERT_EQ(ring_path_calls.size(), 1u);
        EXPECT_EQ(ring_path_calls[0].eax, OBJ_B);
        EXPECT_EQ(ring_path_calls[0].edx, RING);
        EXPECT_EQ(ring_path_calls[0].site, c.down ? 0x440496u : 0x440508u);
    }
    // Both in one frame: back where it began, the loops laid out twice.
    show(0, {4, 4}, 1);
    ring_path_calls.clear();
    // Two entries put leave at 2, so 1 goes to 2 and back to 1. The count of two layouts shows
    // that both moves were really made and did not cancel each other beforehand.
    step(PRESS, PRESS, 0);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(ring_path_calls.size(), 2u);
    // Held without a change, or released: no move.
    step(CONTROL_HELD, RELEASE, 0);
    EXPECT_EQ(current(), 1);
}

TEST_F(ChoiceTest, LeaveDisablesTheOwnerOnly) {
    const StandIn d(disable_object_ring, spy<disables, sub_0043F12A>);
    // Leave is index 2 here, one below the current line. The last step therefore proves that Down
    // moves the choice before Ctrl's release is looked at: the other order would follow entry 1
    // instead.
    show(0, {4, 5}, 1);
    // Ctrl pressed and held: nothing; Down with Ctrl's release: leave chosen.
    EXPECT_EQ(step(0, 0, PRESS), 1u);
    EXPECT_EQ(step(0, 0, CONTROL_HELD), 1u);
    EXPECT_TRUE(disables.empty());
    EXPECT_EQ(step(PRESS, 0, RELEASE), 1u);
    ASSERT_EQ(disables.size(), 1u);
    EXPECT_EQ(disables[0].eax, OBJ_A);
    EXPECT_EQ(disables[0].site, 0x44054Fu);
    EXPECT_EQ(read_u8(OBJ_A + OBJ_FLAGS_A9) & RING_ENABLED, 0u);
    // Leaving just clears the owner's enabled flag. The ring keeps its owner, its entries and its
    // phase, and the next step still answers 1.
    EXPECT_EQ(read_u32(RING + RING_OBJECT_A), OBJ_A);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(read_u32(RING + RING_PHASE), 1u);
    EXPECT_EQ(step(0, 0, 0), 1u);
    // A later page's leave line.
    show(3, {4}, 2);
    // With one entry on page 3, back is 1 and leave 2. The later page reaches the same disabling
    // through its own call site.
    step(0, 0, RELEASE);
    ASSERT_EQ(disables.size(), 2u);
    EXPECT_EQ(disables[1].site, 0x440581u);
}

TEST_F(ChoiceTest, AnEntryLeadsToThePageAfterItsLinkPageAndBackReturns) {
    const StandIn u(unload_model, spy<unloads, sub_00456F68>), fl(follow_ring_entry, spy<follows, sub_00440263>);
    // The search looks through the codes of pages planted with a 0 as first argument, and a match
    // leads to the page right after. Code 5 is found on page 0, so page 1 is shown.
    plant_menus({menu(0, {5, 1, 9}, "Top"), menu(1, {5, 9}, "Sub"), menu(0, {9}, "Nine"), menu(1, {}, "Last")});
    show(0, {5, 9}, 0);
    // Taken before the step, which sets the count to 0 once the models are unloaded.
    const uint32_t nodes[2] = {read_u32(RING + RING_ENTRY_NODES), read_u32(RING + RING_ENTRY_NODES + 4)};
    EXPECT_EQ(step(0, 0, RELEASE), 1u);
    ASSERT_EQ(follows.size(), 1u);
    EXPECT_EQ(follows[0].eax, RING);
    EXPECT_EQ(follows[0].site, 0x440626u);
    EXPECT_EQ(read_u32(RING + RING_MENU_RECORD), 1u);
    // The page that was left, 0, goes into the first history slot and the depth rises to 1.
    EXPECT_EQ(read_u32(RING + RING_MENU_STACK), 0u);
    EXPECT_EQ(read_i32(RING + RING_MENU_DEPTH), 1);
    ASSERT_EQ(unloads.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(unloads[i].eax, nodes[i]);
        EXPECT_EQ(unloads[i].site, 0x440659u);
    }
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(read_u32(RING + RING_CURVE_T), 0u);
    // Phase 0 with curve_t at 0 starts the flight over for the new page's entries.
    EXPECT_EQ(read_u32(RING + RING_PHASE), 0u);

    // Back on page 1: page 0 again, the history empty, the flight restarted.
    write_u32(RING + RING_PHASE, 1);
    // Two entries on a later page make index 2 the back line.
    show(1, {5, 9}, 2);
    unloads.clear();
    step(0, 0, RELEASE);
    EXPECT_EQ(read_u32(RING + RING_MENU_RECORD), 0u);
    EXPECT_EQ(read_i32(RING + RING_MENU_DEPTH), 0);
    ASSERT_EQ(unloads.size(), 2u);
    EXPECT_EQ(unloads[0].site, 0x4405E9u);
    EXPECT_EQ(read_u32(RING + RING_PHASE), 0u);
    // Back from an empty history shows menu_stack[0].
    write_u32(RING + RING_PHASE, 1);
    // The depth is 0 here, so back has nothing to pop. It reads slot 0 and leaves the depth at 0
    // instead of taking it to -1. Without entries, back is index 0.
    write_u32(RING + RING_MENU_STACK, 2);
    show(1, {}, 0);
    step(0, 0, RELEASE);
    EXPECT_EQ(read_u32(RING + RING_MENU_RECORD), 2u);
    EXPECT_EQ(read_i32(RING + RING_MENU_DEPTH), 0);

    // Code 9: page 0's 1 ends the search before it, though page 2 lists 9.
    write_u32(RING + RING_PHASE, 1);
    // A search that finds nothing changes nothing: page, entries, choice and phase stay, and no
    // model is unloaded. The step still answers 1.
    show(0, {5, 9}, 1);
    unloads.clear();
    EXPECT_EQ(step(0, 0, RELEASE), 1u);
    EXPECT_EQ(read_u32(RING + RING_MENU_RECORD), 0u);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(read_u32(RING + RING_PHASE), 1u);
    EXPECT_TRUE(unloads.empty());
}

TEST_F(ChoiceTest, TheWalkStaysInsideTheDataAndTheHistoryInItsSlots) {
    std::vector<uint8_t> zero = menu(1, {}, "Z");
    // The first byte is the page's size, by which the walk gets to the next page. Adding 0 would
    // keep it on the same page for ever, so it must give up, although the page behind lists 5.
    zero[0] = 0;
    struct Case {
        std::vector<std::vector<uint8_t>> pages;
        uint32_t top_cut;
    };
    const Case cases[] = {
        {{menu(1, {5}, "A"), menu(0, {6, 7}, "B")}, 0},  // no page lists 5 or 1
        {{zero, menu(0, {5}, "B")}, 0},                  // a size byte of 0
        {{menu(1, {}, "A"), menu(0, {6, 5}, "B")}, 3},    // the codes pass the top
    };
    show(0, {5}, 0);
    for (const Case& k : cases) {
        plant_menus(k.pages);
        // Lowered after planting, so that the bytes of the last page stay in memory but lie behind
        // the top. The 5 sought is the last code of that page and must not be found there.
        object_data_top.set(object_data_top.get() - k.top_cut);
        EXPECT_EQ(run(0x440263, {.eax = RING}).eax, 0u);
        EXPECT_EQ(read_u32(RING + RING_MENU_RECORD), 0u);
        EXPECT_EQ(read_i32(RING + RING_MENU_DEPTH), 0);
    }
    // A push at depth 16 drops the oldest page.
    plant_menus({menu(1, {}, "A"), menu(0, {5}, "B"), menu(1, {}, "C")});
    // Slots hold 100 to 115 and the current page is 7. After the push they hold 101 to 115 and
    // then 7, in slot 15 at byte 60. The depth stays 16, and the marker word behind it must
    // survive.
    for (uint32_t i = 0; i < 16; ++i) write_u32(RING + RING_MENU_STACK + 4 * i, 100 + i);
    write_i32(RING + RING_MENU_DEPTH, 16);
    write_u32(RING + RING_MENU_RECORD, 7);
    write_u32(RING + RING_MENU_DEPTH + 4, 0xC0FFEE);  // curve_point's first word, behind the slots
    EXPECT_EQ(run(0x440263, {.eax = RING}).eax, 1u);
    EXPECT_EQ(read_u32(RING + RING_MENU_RECORD), 2u);
    EXPECT_EQ(read_i32(RING + RING_MENU_DEPTH), 16);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(read_u32(RING + RING_MENU_STACK + 4 * i), 101 + i);
    EXPECT_EQ(read_u32(RING + RING_MENU_STACK + 60), 7u);
    EXPECT_EQ(read_u32(RING + RING_MENU_DEPTH + 4), 0xC0FFEEu);
}

TEST_F(ChoiceTest, TheFlightEndsEarlyOnAnyKeyChange) {
    // Fails the test if the loops are laid out, since in flight the entries still follow their
    // approach paths. It returns in place of the real routine.
    const StandIn s(set_ring_paths, [] { ADD_FAILURE() << "no paths in flight"; stand_in_return(); });
    write_u32(RING + RING_PHASE, 0);
    show(0, {4, 4}, 0);
    struct Case {
        uint8_t down, up, ctrl;
        bool cut;
    };
    // Down cuts the flight on press and on release, Ctrl on its release but not on its press. Bits
    // without the changed bit do nothing.
    const Case cases[] = {
        {0, RELEASE, 0, true}, {PRESS, 0, 0, true}, {RELEASE, 0, 0, true}, {0, 0, RELEASE, true},
        {0, 0, PRESS, false}, {CONTROL_HELD, CONTROL_RELEASED, CONTROL_HELD, false},
    };
    for (const Case& c : cases) {
        // Planted for each case, because a cut overwrites it.
        write_f32(RING + RING_CURVE_T, 0.3f);
        EXPECT_EQ(step(c.down, c.up, c.ctrl), 1u);
        // 0x3F7D70A4 is 0.99f. The cut stops short of 1, so the drawing still runs the flight's
        // end and turns the phase to 1 itself. The key is used up by this: Down does not move the
        // choice as well.
        EXPECT_EQ(read_u32(RING + RING_CURVE_T), c.cut ? 0x3F7D70A4u : f32_bits_of(0.3f));
        EXPECT_EQ(current(), 0);
    }
    // Out of the ring, or in another phase: 0.
    write_u32(RING + RING_PHASE, 2);
    EXPECT_EQ(step(0, 0, RELEASE), 0u);
    write_u32(RING + RING_PHASE, 1);
    EXPECT_EQ(run(0x4403BB, {.eax = OBJ_C}).eax, 0u);
}

TEST_F(ChoiceTest, TheLinesOfAFirstPageWithoutEntries) {
    const StandIn p(print_plain_text, see_print);
    show(0, {}, 0);
    write_i32(RING + RING_TITLE_X, 41);
    put_guest_string(RING + RING_TITLE, "Who?");
    run(0x43FDD5, {.eax = OBJ_B});
    // The current line is printed in font 0, here leave at index 0. It stands at 240 + 65 + 18,
    // one empty line below where the entries would start.
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].text, "Leave");
    EXPECT_EQ(prints[0].y, 240u + 83u);
    EXPECT_EQ(prints[0].font, 0u);
    EXPECT_EQ(prints[0].site, 0x43FFFAu);
    EXPECT_EQ(prints[1].text, "Who?");  // settled: once, in design units
    EXPECT_EQ(prints[1].x, 40u);
    EXPECT_EQ(prints[1].y, 255u);
    EXPECT_EQ(prints[1].font, 0x80u);
    EXPECT_EQ(prints[1].site, 0x44011Au);
    EXPECT_EQ(read_i32(RING + RING_TITLE_X), 40);
}

TEST_F(ChoiceTest, TheLinesOfALaterPage) {
    const StandIn p(print_plain_text, see_print);
    show(4, {3, 7}, 1);
    // Names are 100 bytes apart, indexed by the entry's code and not by its place on the page,
    // with the text 4 bytes in.
    put_guest_string(RING_ENTRY_NAMES + 100 * 3 + 4, "Three");
    put_guest_string(RING_ENTRY_NAMES + 100 * 7 + 4, "Seven");
    put_guest_string(RING + RING_TITLE, "Ask");
    write_i32(RING + RING_TITLE_X, 50);
    run(0x43FDD5, {.eax = OBJ_B});
    // Entries start at 240 + 65 = 305, 18 apart. One line stays empty, then come back at 359 and
    // leave at 377. The title moves from 50 to 49 before it is drawn, and while it slides it is
    // printed twice, the second time 9 further right and 15 lower.
    const Print want[6] = {
        {"Three", 40, 305, 1, 0x43FF38}, {"Seven", 40, 323, 0, 0x43FEF5}, {"Back", 40, 359, 1, 0x43FFB2},
        {"Leave", 40, 377, 1, 0x440090}, {"Ask", 49, 240, 1, 0x4400DA},   {"Ask", 58, 255, 0, 0x44014D},
    };
    ASSERT_EQ(prints.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(prints[i].text, want[i].text) << i;
        EXPECT_EQ(prints[i].x, want[i].x) << i;
        EXPECT_EQ(prints[i].y, want[i].y) << i;
        EXPECT_EQ(prints[i].font, want[i].font) << i;
        EXPECT_EQ(prints[i].site, want[i].site) << i;
    }
    // Back or leave current: every entry line in font 1.
    for (const int32_t c : {2, 3}) {
        prints.clear();
        write_i32(RING + RING_CURRENT_ENTRY, c);
        run(0x43FDD5, {.eax = OBJ_B});
        EXPECT_EQ(prints[0].font, 1u);
        EXPECT_EQ(prints[1].font, 1u);
        EXPECT_EQ(prints[2].font, c == 2 ? 0u : 1u);
        EXPECT_EQ(prints[2].site, c == 2 ? 0x43FF85u : 0x43FFB2u);
        EXPECT_EQ(prints[3].font, c == 3 ? 0u : 1u);
        EXPECT_EQ(prints[3].site, c == 3 ? 0x440063u : 0x440090u);
    }
}

TEST_F(ChoiceTest, LoopsOf201FramesStartAgainAtZero) {
    const StandIn p(print_plain_text, see_print), r(refresh_ring_paths, spy<refreshes, sub_0043FD80>);
    show(0, {4}, 0);
    // Close enough to the end for a single frame to finish the loop. As it does not start at 0,
    // this frame asks for no refresh, which the count below relies on.
    write_f32(RING + RING_CURVE_T, 0.998f);
    run(0x43FDD5, {.eax = OBJ_B});
    EXPECT_EQ(read_u32(RING + RING_CURVE_T), 0u);  // 1.0 reached is 0.0 the same frame
    uint32_t frames = 0;
    // The test comes after the step because curve_t is 0 at the start as well as at the end. The
    // limit of 1000 keeps a loop that never returns to 0 from hanging the test.
    do {
        run(0x440175, {.eax = OBJ_B});
        ++frames;
    } while (read_u32(RING + RING_CURVE_T) != 0 && frames < 1000);
    EXPECT_EQ(frames, 201u);
    EXPECT_EQ(refreshes.size(), 1u);  // at the loop's start only
    EXPECT_EQ(refreshes[0].site, 0x4401BEu);
    // Its bits are not 0 but it compares equal to 0.0, so the start must be found by a float
    // comparison.
    write_u32(RING + RING_CURVE_T, 0x80000000u);  // -0.0 starts a loop too
    run(0x440175, {.eax = OBJ_B});
    EXPECT_EQ(refreshes.size(), 2u);
}

TEST_F(ChoiceTest, TheFlightsLastFrameRunsTheFirstChoosingStep) {
    const StandIn p(print_plain_text, see_print);
    const StandIn a(draw_ring_approach, spy<approaches, sub_0043FABB>), c(draw_ring_choosing, spy<choosings, sub_00440175>);
    entry_models(1);
    plant_menus({menu(1, {4}, "Hi")});
    write_u32(RING + RING_PHASE, 0);
    show(0, {4}, 0);
    write_i32(RING + RING_TITLE_X, 41);
    put_guest_string(RING + RING_TITLE, "Hi");
    // This frame takes curve_t to 1. The approach is drawn first, for OBJ_A, then the phase
    // becomes 1 and the choosing frame follows at once for OBJ_B, so that no frame passes without
    // lines.
    write_f32(RING + RING_CURVE_T, 0.999f);
    EXPECT_EQ(run(0x4401CF, {}).eax, 1u);
    ASSERT_EQ(approaches.size(), 1u);
    EXPECT_EQ(approaches[0].eax, OBJ_A);
    EXPECT_EQ(approaches[0].site, 0x440226u);
    ASSERT_EQ(choosings.size(), 1u);
    EXPECT_EQ(choosings[0].eax, OBJ_B);
    EXPECT_EQ(choosings[0].site, 0x440248u);
    EXPECT_EQ(read_u32(RING + RING_PHASE), 1u);
    // One print from the approach, then the entry, leave and the title, which has reached 40 and
    // is printed once.
    ASSERT_EQ(prints.size(), 4u);  // the approach's title, then the line and the settled title
    EXPECT_EQ(prints[0].text, "Hi");
    EXPECT_EQ(prints[3].font, 0x80u);

    // No ring open: nothing.
    prints.clear();
    // A zero owner means that no ring is open. The routine still answers 1.
    write_u32(RING + RING_OBJECT_A, 0);
    EXPECT_EQ(run(0x4401CF, {}).eax, 1u);
    EXPECT_TRUE(prints.empty());
    EXPECT_EQ(choosings.size(), 1u);
}

TEST_F(ChoiceTest, EachRoutineChecksItsFrame) {
    const StandIn p(print_plain_text, see_print);
    struct Case {
        uint32_t va, eax, frame;
    };
    const Case cases[] = {
        {0x4403BB, OBJ_C, 0x2C}, {0x440263, RING, 0x48}, {0x4401CF, 0, 0x24},
        {0x440175, OBJ_B, 0x28}, {0x43FDD5, OBJ_B, 0x34},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that the first check seen is the routine's own and those of
        // the routines it calls come after it. That check must return 7 bytes into the routine.
        const StackChecks checks;
        call_lifted(c.va, {.eax = c.eax});
        ASSERT_FALSE(checks.seen().empty()) << std::hex << c.va;
        EXPECT_EQ(checks.seen()[0].frame, c.frame) << std::hex << c.va;
        EXPECT_EQ(checks.seen()[0].return_va, c.va + 7) << std::hex << c.va;
    }
}
