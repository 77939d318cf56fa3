// The menu tree walk: layout, presses, open bits.
#include "game/app/app_globals.h"
#include "game/frontend/editor/tests/overlay_fixture.h"
#include "game/frontend/frontend.h"

namespace {

constexpr uint32_t NODES = 0x700000, NODE_STRIDE = 0x40 + 4;

struct Printed {
    uint32_t node, x, y;
    bool operator==(const Printed&) const = default;
};

class MenuTree : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        scratch();
        keep(print_plain_text, [] {
            record_call("print", 1);
            EXPECT_EQ(editor_calls().back().args[0], 1u);  // font 1
            EXPECT_EQ(guest().ecx, 256u);
            // The 4 accounts for the one stack argument recorded above; the stack pointer check in
            // tree() depends on it.
            stand_in_return(4);
        });
        keep(editor_activate_item, [] { record_call("activate"), stand_in_return(); });
    }
    // Node n of the scratch area, with a label of its own.
    static uint32_t node(uint32_t n) { return NODES + NODE_STRIDE * n; }
    // Variable and flags are replaced whole, but a child slot not named here keeps the pointer an
    // earlier make wrote. Making a node again without flags therefore closes it and leaves its
    // other children linked.
    void make(uint32_t n, std::vector<std::pair<uint32_t, uint32_t>> children, uint32_t variable = 0,
              uint32_t flags = 0) {
        put_guest_string(node(n), "node " + std::to_string(n));
        for (const auto& [slot, c] : children) write_u32(node(n) + MN_CHILDREN + 4 * slot, node(c));
        write_u32(node(n) + MN_VARIABLE, variable);
        write_u16(node(n) + MN_FLAGS, static_cast<uint16_t>(flags));
    }
    bool open(uint32_t n) { return read_u8(node(n) + MN_FLAGS) & MN_ITEM_OPEN; }
    // mouse_left_held is a press still waiting to be used, apart from the button being down. A
    // pending value of 0 gives a held button whose press is already spent.
    void press_at(int32_t y, uint32_t pending = 1) {
        mouse_y.set(static_cast<uint32_t>(y));
        mouse_buttons.set(1);
        mouse_left_held.set(pending);
    }
    // x and y are the node's own position; its children are listed from 10 right and 10 below it.
    // Earlier records are cleared so that `of` sees a single walk.
    void tree(uint32_t n, uint32_t x, uint32_t y) {
        editor_calls().clear();
        const GuestCall c{.eax = node(n), .edx = x, .ebx = y, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
        const GuestCall r = call_lifted(0x44D346, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
        EXPECT_EQ(r.esp, r.call_esp);
    }
    std::vector<Printed> of(const char* what) {
        std::vector<Printed> out;
        for (const EditorCall& c : editor_calls())
            if (c.what == what) out.push_back({c.eax, c.edx, c.ebx});
        return out;
    }
};

TEST_F(MenuTree, TheRootsListAndItsHighestSlot) {
    make(0, {{0, 1}, {1, 2}, {2, 3}});
    make(1, {}), make(2, {}), make(3, {});
    // With the root at 10, 30, slot k lands at x 20, y 40 + 10 * k. The walk does not print the
    // root's own label.
    tree(0, 10, 30);
    EXPECT_EQ(of("print"), (std::vector<Printed>{{node(1), 20, 40}, {node(2), 20, 50}, {node(3), 20, 60}}));
    // This routine takes the position of the first row, 20, 40, and not the node's. It returns the
    // highest slot in use, 2 here.
    const GuestCall c{.eax = node(0), .edx = 20, .ebx = 40, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x44D1A6, c);
    EXPECT_EQ(r.eax, 2u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EBX | CHANGES_EDX);
}

TEST_F(MenuTree, APressOpensItsRowInTheSameFrame) {
    make(0, {{0, 1}, {1, 2}, {2, 3}});
    make(1, {}, 0, MN_ITEM_OPEN), make(2, {{0, 4}}), make(3, {}, 0, MN_ITEM_OPEN), make(4, {});
    // (52 - 40) / 10 = 1, so the press falls on slot 1, node 2. Opening it closes its open
    // siblings 1 and 3 and uses the press.
    press_at(52);
    tree(0, 10, 30);
    EXPECT_FALSE(open(1));
    EXPECT_TRUE(open(2));
    EXPECT_FALSE(open(3));
    EXPECT_EQ(mouse_left_held.get(), 0u);
    // The open node's label is printed a second time one pixel to the right. Its children start
    // below the last row of the list, at 60 + 10 = 70, and 10 further right.
    EXPECT_EQ(of("print"), (std::vector<Printed>{{node(1), 20, 40},
                                                 {node(2), 20, 50},
                                                 {node(3), 20, 60},
                                                 {node(2), 21, 50},  // bold
                                                 {node(4), 30, 70}}));
    // Row 5 and an empty row open nothing and keep the press.
    make(2, {{0, 4}});
    press_at(90);
    tree(0, 10, 30);
    EXPECT_EQ(mouse_left_held.get(), 1u);
    EXPECT_FALSE(open(2));
    // A used press: the button alone does nothing.
    press_at(52, 0);
    tree(0, 10, 30);
    EXPECT_FALSE(open(2));
}

TEST_F(MenuTree, GapsInTheSlotsAndTwoOpenChildren) {
    // The slot number sets the row, so slot 3 stays at 40 + 30 = 70 and the two empty slots leave
    // blank rows.
    make(0, {{0, 1}, {3, 2}});
    make(1, {{0, 3}}, 0, MN_ITEM_OPEN), make(2, {{0, 4}}, 0, MN_ITEM_OPEN), make(3, {}), make(4, {});
    press_at(55);  // an empty row
    tree(0, 10, 30);
    // A press on an empty row is kept and also closes nothing, so both siblings are still open for
    // the list below.
    EXPECT_EQ(mouse_left_held.get(), 1u);
    // Both open children below the last row (70), at one place.
    EXPECT_EQ(of("print"), (std::vector<Printed>{{node(1), 20, 40},
                                                 {node(2), 20, 70},
                                                 {node(1), 21, 40},
                                                 {node(3), 30, 80},
                                                 {node(2), 21, 70},
                                                 {node(4), 30, 80}}));
}

TEST_F(MenuTree, ValueItemsInlineAndInPanels) {
    commit(0x710000, 0x1000);
    make(0, {{0, 1}, {1, 2}});
    make(1, {}, 0x710000);                 // inline: beside its label, never opened
    make(2, {{0, 3}}, 0x710004, MN_PANEL_ITEM);  // a panel item with a child it never lists
    make(3, {});
    press_at(45);
    tree(0, 10, 30);
    EXPECT_FALSE(open(1));
    EXPECT_EQ(mouse_left_held.get(), 1u);
    // The inline item is activated in each walk here, wherever the press lies. Node 2 is absent
    // because a panel item is activated only once it is open.
    EXPECT_EQ(of("activate"), (std::vector<Printed>{{node(1), 200, 40}}));
    press_at(55);
    tree(0, 10, 30);
    EXPECT_TRUE(open(2));
    // The panel's editor in the editor column of the last row; no list.
    EXPECT_EQ(of("activate"), (std::vector<Printed>{{node(1), 200, 40}, {node(2), 200, 50}}));
    EXPECT_EQ(of("print").size(), 3u);  // two labels and the bold one
}

TEST_F(MenuTree, TogglesNeitherCloseNorUseThePress) {
    commit(0x710000, 0x1000);
    make(0, {{0, 1}, {1, 2}, {2, 3}});
    make(1, {}, 0, MN_ITEM_OPEN), make(2, {}, 0x710000, MN_TOGGLE_ITEM | MN_PANEL_ITEM), make(3, {});
    // y 50 is the first line of row 1, so a row includes its top edge. The toggle opens while node
    // 1 stays open beside it.
    press_at(50);
    tree(0, 10, 30);
    EXPECT_TRUE(open(1));
    EXPECT_TRUE(open(2));
    EXPECT_EQ(mouse_left_held.get(), 1u);
    // A press on a node's own row closes its children (one level) unless it
    // is a toggle.
    make(0, {{0, 1}, {1, 2}}, 0, MN_ITEM_OPEN);
    make(1, {{0, 4}}, 0, MN_ITEM_OPEN), make(4, {}, 0, MN_ITEM_OPEN);
    // The root's own row starts at y 30, so 35 hits it. Node 1 closes, but its child 4 keeps its
    // open bit.
    press_at(35);
    tree(0, 10, 30);
    EXPECT_FALSE(open(1));
    EXPECT_TRUE(open(4));
    EXPECT_EQ(mouse_left_held.get(), 0u);
    make(0, {{0, 1}}, 0, MN_TOGGLE_ITEM);
    make(1, {}, 0, MN_ITEM_OPEN);
    press_at(35);
    tree(0, 10, 30);
    EXPECT_TRUE(open(1));
}

TEST_F(MenuTree, ClosingANodeKeepsEveryRegister) {
    make(0, {{0, 1}, {4, 2}});
    // The gap before slot 4 checks that closing passes over empty slots. Node 1 must end with just
    // its toggle bit, so no other flag is lost.
    make(1, {}, 0, MN_ITEM_OPEN | MN_TOGGLE_ITEM), make(2, {}, 0, MN_ITEM_OPEN);
    mouse_left_held.set(1);
    const GuestCall c{.eax = node(0), .edx = 2, .ebx = 3, .ecx = 4, .esi = 5, .edi = 6, .ebp = 7};
    const GuestCall r = call_lifted(0x44CD00, c);
    expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(read_u8(node(1) + MN_FLAGS), MN_TOGGLE_ITEM);
    EXPECT_FALSE(open(2));
    EXPECT_EQ(mouse_left_held.get(), 0u);
}

}  // namespace
