// The slot screen's drawing: geometry, the rows of every list, the closing
// flash and the name-entry cursor.
#include "game/frontend/slots/tests/slots_fixture.h"

namespace {

// Plants guest state, calls the slot screen's drawing routine and checks what it printed, played
// and changed. The expected calls come from tables of format, mode, x position and call site,
// picked by the conditions a row depends on: used, kept, selected and tenth. SlotList runs them
// over the load and save lists and the closing flash of each, while SlotCursor follows the
// underscore that a save drawing adds to the selected name or takes off it. Expected rows are read
// from guest memory after the call, so a name edited by the drawing has to be checked before it is
// put back.
constexpr uint32_t DRAW = 0x437C01;

// The rows' cases as the lists give them: format, mode, shifted x, call site.
struct RowCase {
    uint32_t format, mode;
    bool shifted;
    uint32_t site;
};
// Entries 0 to 7 are the used rows, at used_case less 1. The empty rows follow as selected,
// selected tenth, other and other tenth. Mode 0 goes with the selected row and mode 1 with the
// rest.
constexpr RowCase LOAD_CASES[12] = {
    {0x4C538B, 0, false, 0x437D0C}, {0x4C5393, 0, false, 0x437D6A}, {0x4C538B, 1, false, 0x437DD1},
    {0x4C5393, 1, false, 0x437E2F}, {0x4C539A, 0, true, 0x437EBC},  {0x4C53A3, 0, true, 0x437F31},
    {0x4C539A, 1, true, 0x437FAF},  {0x4C53A3, 1, true, 0x438024},  {0x4C53AB, 0, false, 0x43808C},
    {0x4C53B6, 0, false, 0x4380DC}, {0x4C53AB, 1, false, 0x438135}, {0x4C53B6, 1, false, 0x438185}};
constexpr RowCase SAVE_USED_CASES[8] = {
    {0x4C53C2, 0, false, 0x4382D1}, {0x4C53CB, 0, false, 0x43832F}, {0x4C53C2, 1, false, 0x438396},
    {0x4C53CB, 1, false, 0x4383F4}, {0x4C53D3, 0, true, 0x438481},  {0x4C53DD, 0, true, 0x4384F6},
    {0x4C53D3, 1, true, 0x438574},  {0x4C53DD, 1, true, 0x4385E9}};
// Entries 0 and 1 are the unselected rows, where the keep flag makes no difference. Entries 2 and
// 3 are the selected row without and with the flag, and there the tenth row has no format of its
// own.
constexpr RowCase SAVE_EMPTY_CASES[4] = {
    {0x4C53AB, 1, false, 0x438709}, {0x4C53B6, 1, false, 0x438759}, {0x4C53E6, 0, false, 0x4387CA},
    {0x4C53F0, 0, true, 0x43888F}};
// Selection makes no difference to an empty row during the flash, so two empty entries are enough
// here, one of them for the tenth row.
constexpr RowCase LOAD_FLASH_CASES[10] = {
    {0x4C538B, 0, false, 0x438A25}, {0x4C5393, 0, false, 0x438A83}, {0x4C538B, 1, false, 0x438AEA},
    {0x4C5393, 1, false, 0x438B48}, {0x4C539A, 0, true, 0x438BEF},  {0x4C53A3, 0, true, 0x438C64},
    {0x4C539A, 1, true, 0x438CE2},  {0x4C53A3, 1, true, 0x438D57},  {0x4C53AB, 1, false, 0x438DB0},
    {0x4C53B6, 1, false, 0x438E00}};
// The save flash prints with the load list's formats and modes, so only the call sites differ from
// the table above.
constexpr RowCase SAVE_FLASH_CASES[10] = {
    {0x4C538B, 0, false, 0x438ED0}, {0x4C5393, 0, false, 0x438F2E}, {0x4C538B, 1, false, 0x438F95},
    {0x4C5393, 1, false, 0x438FF3}, {0x4C539A, 0, true, 0x43909A},  {0x4C53A3, 0, true, 0x43910F},
    {0x4C539A, 1, true, 0x43918D},  {0x4C53A3, 1, true, 0x439202},  {0x4C53AB, 1, false, 0x43925B},
    {0x4C53B6, 1, false, 0x4392AB}};

enum class List { LOAD, SAVE, LOAD_FLASH, SAVE_FLASH };

// A used row's case number (1..8): keep flag, then bright, then row 10.
int used_case(bool kept, bool bright, bool tenth) { return 1 + (kept ? 4 : 0) + (bright ? 0 : 2) + (tenth ? 1 : 0); }

// The case that the lists' tables select for row i.
RowCase expected_row(List list, uint32_t i, int32_t selected, int32_t frames) {
    // This is the cell as the drawing left it. An empty selected slot that has just received the
    // cursor therefore counts as used here, as it does for the drawing.
    const bool used = read_u8(cell(i)) != 0, kept = read_u32(SAVE_SLOT_KEEP + 4 * i) != 0;
    const bool sel = static_cast<int32_t>(i) == selected, tenth = i == 9;
    switch (list) {
    case List::LOAD:
        // For example, slot 10 used, kept and not selected gives 1 + 4 + 2 + 1 = 8, so entry 7:
        // format 0x4C53A3, mode 1, shifted x.
        return used ? LOAD_CASES[used_case(kept, sel, tenth) - 1] : LOAD_CASES[(sel ? 8 : 10) + (tenth ? 1 : 0)];
    case List::SAVE:
        if (used) return SAVE_USED_CASES[used_case(kept, sel, tenth) - 1];
        return sel ? SAVE_EMPTY_CASES[kept ? 3 : 2] : SAVE_EMPTY_CASES[tenth ? 1 : 0];
    case List::LOAD_FLASH:
    case List::SAVE_FLASH: {
        const RowCase* cases = list == List::LOAD_FLASH ? LOAD_FLASH_CASES : SAVE_FLASH_CASES;
        // The count is the one after this drawing's own increment, and the selected row is bright
        // on even counts. Comparing with 0 also holds for negative counts, where -1 % 2 is -1 and
        // -2 % 2 is 0.
        const bool flash = sel && frames % 2 == 0;
        return used ? cases[used_case(kept, flash, tenth) - 1] : cases[tenth ? 9 : 8];
    }
    }
    return {};
}

class SlotList : public SlotTest {
  protected:
    void SetUp() override {
        SlotTest::SetUp();
        // Used, empty, used and kept, empty and kept, ..., slot 10 used and kept.
        set_slot(0, {"alpha", 0, 3, 0});
        set_slot(2, {"beta", 1, 2, 1});
        write_u32(SAVE_SLOT_KEEP + 4 * 3, 1);
        set_slot(4, {"gamma", 7, 4, 2});  // any non-zero flag keeps
        set_slot(5, {"delta", 0, 1, 3});
        write_u32(SAVE_SLOT_KEEP + 4 * 6, 0);
        set_slot(7, {"eps", 0, 5, 4});
        set_slot(9, {"omega", 1, 6, 5});
    }
    // The ten calls against the tables, at the layout's geometry.
    void expect_rows(List list, int32_t selected, int32_t frames, uint32_t x, uint32_t shifted_x, uint32_t y0,
                     uint32_t pitch) const {
        ASSERT_EQ(slot_log.printed.size(), 10u);
        // Each recorded esp points at the return address with the arguments above it, so adding 4
        // and the arguments' size gives the caller's esp before the pushes. Row 0 sets the
        // reference for the other rows, and a call whose arguments were not removed would shift
        // all the rows after it.
        const uint32_t frame_esp = slot_log.printed[0].esp + 4 + 4 * (read_u8(cell(0)) ? 7 : 6);
        for (uint32_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(::testing::Message() << "row " << i);
            const Printed& p = slot_log.printed[i];
            const RowCase want = expected_row(list, i, selected, frames);
            // The name is a seventh argument, passed for used rows alone. The selected empty rows
            // of the save list have formats of their own but still take six.
            const bool name = read_u8(cell(i)) != 0 && want.format != 0x4C53AB && want.format != 0x4C53B6;
            EXPECT_EQ(p.site, want.site);
            EXPECT_EQ(p.format, want.format);
            EXPECT_EQ(p.mode, want.mode);
            EXPECT_EQ(p.font, 1u);
            EXPECT_EQ(p.x, want.shifted ? shifted_x : x);
            EXPECT_EQ(p.y, y0 + pitch * i);
            EXPECT_EQ(p.number, i + 1);
            if (name) {
                EXPECT_EQ(p.name, cell(i));
            }
            // Each row's arguments were removed: 28 bytes with the name, 24 without.
            EXPECT_EQ(p.esp + 4 + 4 * (name ? 7 : 6), frame_esp);
        }
    }
    // Snapshots two ranges: 0x50 bytes that span the screen's state words from slot_screen_done to
    // slot_screen_cancelled, and 0x13C bytes from the keep flags on. Comparing two snapshots finds
    // a stray write that no single check names.
    std::vector<uint8_t> state() const {
        std::vector<uint8_t> b(guest_ptr(0x4A2F11), guest_ptr(0x4A2F11) + 0x50);
        b.insert(b.end(), guest_ptr(SAVE_SLOT_KEEP), guest_ptr(SAVE_SLOT_KEEP) + 0x13C);
        return b;
    }
};

// The divisions are made on the parts, not on the finished coordinate. With sx = 2 the shifted x
// is 191, while halving 381 as a whole would give 190. A zero divisor gives a zero quotient
// instead of a division error, so sx = 0 puts both x positions at 0 and sy = 0 puts all rows at y
// = 0.
TEST_F(SlotList, GeometryTakesEachQuotientApart) {
    struct Layout {
        uint32_t width, sx, sy, x, shifted, y0, pitch;
    };
    for (const Layout& k : {Layout{640, 1, 1, 390, 381, 100, 20}, Layout{800, 1, 1, 550, 541, 100, 20},
                            Layout{640, 2, 2, 195, 191, 50, 10}, Layout{800, 2, 2, 275, 271, 50, 10},
                            Layout{640, 1, 3, 390, 381, 32, 6},  // 2 x (50 / 3), not 100 / 3
                            Layout{640, 0, 1, 0, 0, 100, 20}, Layout{640, 1, 0, 390, 381, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << k.width << " " << k.sx << " " << k.sy);
        layout(k.width, k.sx, k.sy);
        slot_log.printed.clear();
        current_save_slot.set(0);
        EXPECT_EQ(call(DRAW, 0), 0u);
        expect_rows(List::LOAD, 0, 0, k.x, k.shifted, k.y0, k.pitch);
    }
}

TEST_F(SlotList, EveryListPrintsItsTenRowsAndChangesNothing) {
    struct Draw {
        List list;
        uint32_t mode, done, skip;
        int32_t frames_before;
        uint32_t phase;
    };
    const Draw draws[] = {
        {List::LOAD, 0, 0, 0, 0, 0},        {List::SAVE, 1, 0, 0, 0, 0},        {List::SAVE, 1, 0, 0, 0, 1},
        {List::LOAD_FLASH, 0, 1, 1, 0, 0},  {List::LOAD_FLASH, 0, 1, 1, 1, 0},  {List::LOAD_FLASH, 0, 1, 1, -2, 0},
        {List::LOAD_FLASH, 0, 1, 1, -3, 0}, {List::SAVE_FLASH, 1, 1, 1, 0, 1},  {List::SAVE_FLASH, 1, 1, 1, 1, 1},
        {List::SAVE_FLASH, 1, 1, 1, -2, 0}, {List::SAVE_FLASH, 1, 1, 1, -3, 0}};
    for (const Draw& d : draws) {
        for (const uint32_t layout_case : {0u, 1u}) {
            // Slot 0 is used, 1 is empty, 3 is empty but kept, and 9 is the tenth row, used and
            // kept. Slot 12 lies outside the list, so no row is selected, yet the drawing still
            // returns 12.
            for (const int32_t selected : {0, 1, 3, 9, 12}) {
                SCOPED_TRACE(::testing::Message() << "list " << static_cast<int>(d.list) << " frames "
                                                  << d.frames_before << " phase " << d.phase << " slot " << selected);
                SetUp();
                if (layout_case == 1) layout(800, 2, 2);
                slot_screen_done.set(d.done);
                skip_next_flip.set(d.skip);
                slot_flash_frames.set(static_cast<uint32_t>(d.frames_before));
                slot_cursor_phase.set(d.phase);
                current_save_slot.set(static_cast<uint32_t>(selected));
                // Only an open save list with a real slot selected runs the cursor step. The save
                // flashes start with phase 1 as well, and the snapshot comparison below shows that
                // they leave phase and name alone.
                const bool editing = d.list == List::SAVE && selected < 10;
                const std::string name = cell_text(cell(editing ? selected : 0));
                // The drawing stores its mode argument here. Setting the same value first keeps
                // that store out of the snapshot comparison.
                slot_screen_mode.set(d.mode);
                const std::vector<uint8_t> before = state();
                // The rows are checked against frames_before + 1 because a flash drawing counts
                // itself before it picks the bright row. Entered at 1 it draws count 2, which is
                // bright; entered at -2 it draws -1, which is not.
                EXPECT_EQ(call(DRAW, d.mode), static_cast<uint32_t>(selected));
                if (layout_case == 0)
                    expect_rows(d.list, selected, d.frames_before + 1, 390, 381, 100, 20);
                else
                    expect_rows(d.list, selected, d.frames_before + 1, 275, 271, 50, 10);
                if (editing) {
                    // The cursor step ran first: the list printed the name as it left it.
                    EXPECT_EQ(cell_text(cell(selected)), d.phase == 1 ? name + "_" : name);
                    EXPECT_EQ(slot_cursor_phase.get(), d.phase ^ 1u);
                    // Undoes the two changes the cursor step is allowed to make, so that the
                    // comparison covers the rest. The rows and the name have been checked by now.
                    put_guest_string(cell(selected), name);
                    slot_cursor_phase.set(d.phase);
                }
                // The flash counter is the one word a flash drawing below 31 may change.
                if (d.done != 0) slot_flash_frames.set(static_cast<uint32_t>(d.frames_before));
                if (d.list == List::SAVE && selected >= 10) slot_cursor_phase.set(d.phase);  // no cell to edit
                EXPECT_EQ(state(), before);
                EXPECT_TRUE(slot_log.heard.empty());
            }
        }
    }
}

// Counts 1 to 31 print the rows. Drawing 31 also plays the sound and clears skip_next_flip, which
// closes the flash: drawing 32 finds done set and skip clear, prints nothing and leaves the count
// at 31. The sound log is not cleared between drawings, so its size of 1 at drawing 32 means that
// the sound was not repeated.
TEST_F(SlotList, TheFlashRunsThirtyOneDrawingsAndEndsWithTheSound) {
    for (const uint32_t mode : {0u, 1u}) {
        SetUp();
        current_save_slot.set(2);
        slot_screen_done.set(1);
        skip_next_flip.set(1);
        slot_flash_frames.set(0);
        for (int n = 1; n <= 32; ++n) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " drawing " << n);
            slot_log.printed.clear();
            EXPECT_EQ(call(DRAW, mode), 2u);
            EXPECT_EQ(slot_log.printed.size(), n <= 31 ? 10u : 0u);
            EXPECT_EQ(slot_log.heard.size(), n < 31 ? 0u : 1u);
            EXPECT_EQ(skip_next_flip.get(), n < 31 ? 1u : 0u);
            EXPECT_EQ(slot_flash_frames.get(), static_cast<uint32_t>(n <= 31 ? n : 31));
        }
        ASSERT_EQ(slot_log.heard.size(), 1u);
        const Heard& h = slot_log.heard[0];
        EXPECT_EQ(h.number, 10u);
        EXPECT_EQ(h.kind, 1u);
        EXPECT_EQ(h.flags, 0x20u);
        EXPECT_EQ(h.site, 0x43893Cu);
        EXPECT_TRUE(h.fields_only);
        EXPECT_EQ(slot_cursor_phase.get(), 0u);  // no cursor step while flashing
    }
}

TEST_F(SlotList, StatesThatDrawNothing) {
    // A flash entered at 31 or above ends at once.
    for (const uint32_t frames : {31u, 40u}) {
        // The count goes to 32 or 41, past the end value, so the end test has to be "31 or more".
        // An equality test would let the flash run on. The rows are still printed in this last
        // drawing.
        SetUp();
        slot_screen_done.set(1);
        skip_next_flip.set(1);
        slot_flash_frames.set(frames);
        current_save_slot.set(12);
        EXPECT_EQ(call(DRAW, 0), 12u);
        EXPECT_EQ(slot_log.heard.size(), 1u);
        EXPECT_EQ(skip_next_flip.get(), 0u);
        EXPECT_EQ(slot_log.printed.size(), 10u);
    }
    // Closed: nothing printed, nothing counted.
    SetUp();
    // Done without skip_next_flip is the closed state. The mode is stored even so, ahead of the
    // test that ends the drawing.
    slot_screen_done.set(1);
    slot_flash_frames.set(5);
    current_save_slot.set(4);
    EXPECT_EQ(call(DRAW, 1), 4u);
    EXPECT_TRUE(slot_log.printed.empty());
    EXPECT_TRUE(slot_log.heard.empty());
    EXPECT_EQ(slot_flash_frames.get(), 5u);
    EXPECT_EQ(slot_screen_mode.get(), 1u);
    // Other modes are stored and draw nothing, with no cursor step.
    for (const uint32_t mode : {2u, 0xFFFFFFFFu}) {
        // The drawing knows modes 0 and 1 alone, unlike the selection routine, for which any
        // non-zero mode means save.
        SetUp();
        slot_cursor_phase.set(1);
        current_save_slot.set(0);
        EXPECT_EQ(call(DRAW, mode), 0u);
        EXPECT_EQ(slot_screen_mode.get(), mode);
        EXPECT_TRUE(slot_log.printed.empty());
        EXPECT_EQ(slot_cursor_phase.get(), 1u);
        EXPECT_EQ(cell_text(cell(0)), "alpha");
    }
}

// Works on slot 3, with a known text in the next cell that shows whether the cursor ran over the
// end of its own.
class SlotCursor : public SlotTest {
  protected:
    void draw_save(const std::string& name, uint32_t phase) {
        put_guest_string(cell(3), name);
        put_guest_string(cell(4), "next");
        current_save_slot.set(3);
        slot_cursor_phase.set(phase);
        // Emptied just before the call, so that the call-site lists hold this drawing's calls and
        // nothing earlier.
        slot_log = {};
        call(DRAW, 1);
    }
};

TEST_F(SlotCursor, BlinksByAppendingAndTakingOff) {
    draw_save("AB", 1);
    EXPECT_EQ(cell_text(cell(3)), "AB_");
    EXPECT_EQ(slot_cursor_phase.get(), 0u);
    EXPECT_EQ(slot_log.strcat_sites, (std::vector<uint32_t>{0x438227}));
    slot_log = {};
    // Goes on from the state the first drawing left, "AB_" with phase 0, so this one takes the
    // underscore off and turns the phase back to 1.
    call(DRAW, 1);
    EXPECT_EQ(cell_text(cell(3)), "AB");
    EXPECT_EQ(slot_cursor_phase.get(), 1u);
    EXPECT_EQ(slot_log.strlen_sites, (std::vector<uint32_t>{0x4381C9}));

    draw_save("", 0);
    EXPECT_EQ(cell_text(cell(3)), "");
    EXPECT_EQ(slot_cursor_phase.get(), 1u);
    draw_save("AB", 0);  // ends in another character
    EXPECT_EQ(cell_text(cell(3)), "AB");
    draw_save("", 1);  // an empty slot shows the cursor alone, as a used row
    EXPECT_EQ(cell_text(cell(3)), "_");
    EXPECT_EQ(slot_log.printed.at(3).format, SAVE_ROW_FORMAT);
    EXPECT_EQ(slot_log.printed.at(3).mode, 0u);
}

TEST_F(SlotCursor, TheCellBoundsTheCursor) {
    const std::string twenty(20, 'n'), twenty_one(21, 'o');
    draw_save(twenty, 1);
    EXPECT_EQ(cell_text(cell(3)), twenty + "_");
    // 20 characters, the underscore and the zero make 22 bytes. This is why typing stops at 20.
    EXPECT_EQ(read_u8(cell(3) + 21), 0u);  // all 22 bytes
    EXPECT_EQ(cell_text(cell(4)), "next");

    // A name no typing makes: the cursor has no room and the phase still turns.
    draw_save(twenty_one, 1);
    EXPECT_EQ(cell_text(cell(3)), twenty_one);
    EXPECT_EQ(cell_text(cell(4)), "next");
    EXPECT_EQ(slot_cursor_phase.get(), 0u);
    // Without room strcat is not called at all, as its terminator would land on the first byte of
    // the next cell.
    EXPECT_TRUE(slot_log.strcat_sites.empty());

    // A cell without its terminator reads as its first 21 characters.
    for (const uint32_t phase : {1u, 0u}) {
        put_guest_string(cell(4), "next");
        // The underscore stands at index 20, the last of the 21 characters such a cell reads as,
        // so the take-off step can find it.
        for (uint32_t k = 0; k < 22; ++k) write_u8(cell(3) + k, k == 20 ? '_' : 'q');
        current_save_slot.set(3);
        slot_cursor_phase.set(phase);
        slot_log = {};
        call(DRAW, 1);
        // Phase 1 finds no room and leaves the cell as it is. Phase 0 sees the underscore as the
        // last character and puts a zero over it, which ends the name inside the cell at 20
        // characters.
        EXPECT_EQ(read_u8(cell(3) + 20), phase == 1 ? '_' : 0u);
        EXPECT_EQ(read_u8(cell(3) + 21), 'q');
        EXPECT_EQ(cell_text(cell(4)), "next");
        EXPECT_TRUE(slot_log.strcat_sites.empty());
    }
}

// A phase other than 0 or 1 neither adds nor takes off the cursor, and it does not turn.
TEST_F(SlotCursor, OtherPhasesAndTheUpperBytes) {
    draw_save("AB", 2);
    EXPECT_EQ(cell_text(cell(3)), "AB");
    EXPECT_EQ(slot_cursor_phase.get(), 2u);
    EXPECT_TRUE(slot_log.strcat_sites.empty() && slot_log.strlen_sites.empty());

    // Only the low byte turns: upper bytes a callee leaves there stay.
    const StandIn strcat_marks(crt_strcat, [] {
        // The word is 1 when strcat is called. The marks make it 0x55007701, and clearing the low
        // byte afterwards gives 0x55007700. Storing a whole word of 0 would lose them.
        write_u8(slot_cursor_phase.va + 1, 0x77);
        write_u8(slot_cursor_phase.va + 3, 0x55);
        sub_0045507D();  // its own return leaves
    });
    draw_save("AB", 1);
    EXPECT_EQ(slot_cursor_phase.get(), 0x55007700u);
    EXPECT_EQ(cell_text(cell(3)), "AB_");
}

}  // namespace
