// The linked node network: commands, the life cycle from opening to closing,
// the layouts' arguments, the flight step and the texts.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/engine3d/nodes/tests/node_fixture.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"
#include "tests/stand_ins.h"

namespace {

// The tests write this as an f64. It scales the step along a path: t changes by rate times this
// value, so SetUp's 1.0 makes one call advance t by exactly the rate.
constexpr uint32_t FRAME_DELTA = 0x5E5388;
constexpr uint32_t OBJECT = TEST_SCRATCH + 0x800;
uint32_t node(uint32_t i) { return NETWORK_ROOT + NET_SIZE * i; }

// One captured print call. The text, x and y come from eax, edx and ebx; the font is the one stack
// argument.
struct Print {
    std::string text;
    uint32_t x, y, font;
};
std::vector<Print> prints;
// At entry the return address is at esp, so the font is at esp + 4. Returning with 4 also drops
// that argument, which keeps the caller's stack balanced.
void see_print() {
    const GuestContext& g = guest();
    prints.push_back({guest_string(g.eax), g.edx, g.ebx, read_u32(g.esp + 4)});
    stand_in_return(4);
}
std::vector<float> drops;
// Records the drop, then hands on to the layout itself so that the paths are still written. The
// read has to come first, because the callee's return moves esp.
void see_arc_layout() {
    drops.push_back(read_f32(guest().esp + 12));
    sub_0042AC1E();
}
// Calls in the order they happened. The attach and unload hooks and the flight step's position
// hook all write here, so a test clears it before checking a new phase.
std::vector<std::string> events;
void see_attach() {
    events.push_back("attach");
    sub_0042A57C();
}
void see_unload() {
    events.push_back("unload");
    sub_00456F68();
}

}  // namespace

class NetworkTest : public NodeTest {
  protected:
    // The base fixture goes first, since the writes below need its guest memory. The vectors are
    // globals and would otherwise carry one test's records into the next.
    void SetUp() override {
        NodeTest::SetUp();
        prints.clear(), drops.clear(), events.clear();
        write_f64(FRAME_DELTA, 1.0);
        // The flight step reads this 3 for the two inner weights of its cubic, 3u²t and 3ut².
        write_f32(0x4C4F0C, 3.0f);  // the middle weight
        menu_open_pending.set(0);
        network_command.set(0);
        for (uint32_t i = 0; i < NETWORK_NODE_COUNT; ++i)
            for (uint32_t off = 0; off < NET_SIZE; off += 4) write_u32(node(i) + off, 0);
    }
    // The root with groups 1..3 in slots 0..2; group 1 holds choices 4 and 5,
    // group 2 choice 6, group 3 none. Values are 0x100 + node number.
    static void plant_tree() {
        // The guest is little-endian and the flags are the low byte, so this sets bytes 1 and 2
        // and leaves the flags clear. The groups' word below does the same.
        write_u32(node(0), 0x00010200);
        for (uint32_t gr = 1; gr <= 3; ++gr) {
            write_u32(node(gr), 0x00020100);
            write_u32(node(0) + NET_LINKS + 4 * (gr - 1), node(gr));
            write_u32(node(gr) + NET_PARENT, node(0));
        }
        // A 0 marks an empty slot. That is unambiguous because node 0 is the root and cannot be a
        // choice.
        const uint32_t choices[3][2] = {{4, 5}, {6, 0}, {0, 0}};
        for (uint32_t gr = 1; gr <= 3; ++gr)
            for (uint32_t k = 0; k < 2; ++k)
                if (choices[gr - 1][k]) write_u32(node(gr) + NET_LINKS + 4 * k, node(choices[gr - 1][k]));
        for (uint32_t i = 0; i < NETWORK_NODE_COUNT; ++i) write_u32(node(i) + NET_VALUE, 0x100 + i);
    }
    // Overwrites every register but eax with a distinct pattern, so a clobbered one shows up. A
    // caller can therefore pass arguments in eax alone.
    GuestCall run(uint32_t va, GuestCall c = {}) {
        c.ebx = 0xB0B, c.ecx = 0xC0C, c.edx = 0xD0D, c.esi = 0x5E5E, c.edi = 0xD1D1, c.ebp = 0xBEB;
        const GuestCall r = call_lifted(va, c);
        expect_registers_kept(c, r, KEEP_ALL_BUT_EAX);
        EXPECT_EQ(r.esp, r.call_esp);
        return r;
    }
    static uint8_t flags(uint32_t i) { return read_u8(node(i) + NET_FLAGS); }
    void frame() { EXPECT_EQ(run(0x42B9B4, {.eax = OBJECT}).eax, OBJECT); }
};

TEST_F(NetworkTest, Commands) {
    const uint32_t n = node(7), parent = node(8);
    struct Case {
        uint8_t mode;
        int32_t selected;
        uint32_t command;
        int32_t after;
        uint32_t command_after;
    };
    // Command 1 steps down and 2 steps up, and each checks only the end it moves towards: from 7,
    // down gives 6 but up wraps to 0; from -3, up gives -2 but down wraps to 2. Mode 3 takes a
    // three-way step and then a six-way one, so up from 2 goes to 0 and then 1. The command is
    // compared as a whole word: 0x11 is neither 1 nor 0x10 and stays pending.
    const Case cases[] = {
        {MODE_THREE, 0, 1, 2, 1},    {MODE_THREE, 2, 2, 0, 2},     {MODE_SIX, 0, 1, 5, 1},
        {MODE_SIX, 5, 2, 0, 2},      {MODE_SIX, 3, 2, 4, 2},       {MODE_THREE, 7, 1, 6, 1},
        {MODE_THREE, 7, 2, 0, 2},    {MODE_THREE, -3, 2, -2, 2},   {MODE_THREE, -3, 1, 2, 1},
        {3, 2, 2, 1, 2},             {3, 0, 1, 1, 1},              {3, 1, 0x10, 1, 0},
        {MODE_THREE, 1, 0x20, 1, 0},  // slot 1 empty
        {MODE_THREE, 3, 0x20, 3, 0}, {MODE_THREE, -1, 0x20, -1, 0}, {0, 1, 1, 1, 1},
        {MODE_SIX, 1, 3, 1, 3},      {MODE_SIX, 1, 0x11, 1, 0x11}, {MODE_THREE, 1, 0x30, 1, 0x30},
        {MODE_SIX, 1, 0x80000000u, 1, 0x80000000u},
    };
    for (const Case& c : cases) {
        write_u32(n, 0), write_u8(n + NET_MODE, c.mode);
        write_i32(n + NET_SELECTED, c.selected);
        write_u32(n + NET_PARENT, 0);
        menu_open_pending.set(1);
        network_command.set(c.command);
        EXPECT_EQ(run(0x42A5BF, {.eax = n}).eax, 0u);
        EXPECT_EQ(read_i32(n + NET_SELECTED), c.after) << int(c.mode) << " " << c.selected << " " << c.command;
        EXPECT_EQ(network_command.get(), c.command_after) << int(c.mode) << " " << c.command;
        // The step commands, and 0x20 on an empty or out-of-range slot, leave the menu open. Among
        // these cases only 0x10 on a node with the three-way bit closes it.
        EXPECT_EQ(menu_open_pending.get(), (c.mode & MODE_THREE) && c.command == 0x10 ? 0u : 1u);
    }
    // Back with no parent writes nothing; with one, the parent's links come
    // back out and its first three lose the selection.
    write_u32(n, NET_CURRENT), write_u8(n + NET_MODE, MODE_SIX);
    network_command.set(0x20);
    run(0x42A5BF, {.eax = n});
    EXPECT_EQ(read_u8(n), NET_CURRENT);
    write_u32(n + NET_PARENT, parent);
    // Slot 1 is among the first three, so this node loses the selection. Node 9 goes in slot 4 to
    // show that the links beyond the third fly out as well.
    write_u32(parent + NET_LINKS + 4, n);
    write_u32(parent + NET_LINKS + 4 * 4, node(9));
    network_command.set(0x10);
    run(0x42A5BF, {.eax = n});
    EXPECT_EQ(read_u8(n) & NET_CURRENT, 0);
    EXPECT_EQ(read_u8(parent) & NET_CURRENT, NET_CURRENT);
    // f32 -0.03. A negative rate takes t from 1 down to 0, which is the outward flight.
    EXPECT_EQ(read_u32(n + NET_PATH_RATE), 0xBCF5C28Fu);
    EXPECT_EQ(read_u32(node(9) + NET_PATH_RATE), 0xBCF5C28Fu);
}

TEST_F(NetworkTest, OpeningSettlingAndClosing) {
    const StandIn text(print_plain_text, [] { stand_in_return(4); });  // the labels are another test's
    plant_tree();
    write_f64(0x4C4F2C, 1024.0), write_f64(0x4C4F34, 0.5), write_f64(0x4C4F3C, 0.25);
    write_f64(PLAYER_OBJECT, 100.25), write_f64(PLAYER_OBJECT + 8, -7.5), write_f64(PLAYER_OBJECT + 16, 3.1);
    write_i32(PLAYER_OBJECT + OBJECT_YAW, 0x3FF);  // a = 0x7FF
    write_i32(node(1) + NET_SELECTED, 1);          // choice 5
    write_i32(node(2) + NET_SELECTED, 1);          // an empty slot: left alone
    write_i32(node(3) + NET_SELECTED, 9);          // outside the slots: left alone
    // Groups 2 and 3 select nothing usable, so these marks must survive the frame.
    write_u32(OBJECT + OBJ_ATTACK_2_TYPE, 0xAAAA);
    write_u32(OBJECT + OBJ_ATTACK_3_TYPE, 0xBBBB);

    // Closed and idle: only the choices and the command word.
    network_command.set(2);
    frame();
    // Group 1's slot 1 holds node 5, whose value is 0x100 + 5.
    EXPECT_EQ(read_u32(OBJECT + OBJ_ATTACK_1_TYPE), 0x105u);
    EXPECT_EQ(read_u32(OBJECT + OBJ_ATTACK_2_TYPE), 0xAAAAu);
    EXPECT_EQ(read_u32(OBJECT + OBJ_ATTACK_3_TYPE), 0xBBBBu);
    EXPECT_EQ(network_command.get(), 0u);
    // The pending step command was dropped, not carried out, because the network is closed.
    EXPECT_EQ(read_i32(node(1) + NET_SELECTED), 1);
    EXPECT_EQ(flags(0), 0);

    // Opening at the player: the groups fly out and take a first step.
    node_model.set(0xFFFFFFFFu);  // no shared model loaded: the copies fail
    menu_open_pending.set(1);
    labels_drawn.set(1);
    write_f64(FRAME_DELTA, 10.0);
    frame();
    EXPECT_EQ(flags(0), NET_BUSY | NET_CURRENT);
    EXPECT_EQ(read_f32(node(0) + NET_PATH), 100.25f);
    EXPECT_EQ(read_f32(node(0) + NET_PATH + 4), -7.5f);
    EXPECT_EQ(read_f32(node(0) + NET_PATH + 8), static_cast<float>(3.1));
    // (1024 - 2047) * 0.5 * 0.25 = -127.875.
    EXPECT_EQ(read_f32(node(0) + NET_HEADING), static_cast<float>(((1024.0 - 2047.0) * 0.5) * 0.25));
    EXPECT_EQ(labels_drawn.get(), 1u);
    for (uint32_t gr = 1; gr <= 3; ++gr) {
        EXPECT_EQ(flags(gr), NET_DEPLOYED) << gr;
        // A failed clone does not stop the flight: the group is still deployed and still steps.
        EXPECT_EQ(read_u32(node(gr) + NET_MODEL), 0xFFFFFFFFu);  // the clone failed
        // t starts at 1 and the opening frame already takes a step: 1 - 0.015 * 10 is about 0.85,
        // computed in double and rounded once to f32.
        EXPECT_EQ(read_f32(node(gr) + NET_PATH_T), static_cast<float>(-0.015f * 10.0 + 1.0));
    }
    // Settling: a long frame carries them to their rest points.
    write_f64(FRAME_DELTA, 1000.0);
    // The step would take t to about 0.85 - 15 = -14.15. It is held at exactly 0, and the node
    // settles in the same call.
    frame();
    for (uint32_t gr = 1; gr <= 3; ++gr) {
        EXPECT_EQ(flags(gr), NET_DEPLOYED | NET_SETTLED) << gr;
        EXPECT_EQ(read_u32(node(gr) + NET_PATH_T), 0u);
        EXPECT_EQ(read_u32(node(gr) + NET_PATH_RATE), 0u);
    }
    EXPECT_EQ(flags(0), NET_BUSY | NET_CURRENT);

    // Closing: the groups fly back; in the call in which they arrive the far
    // end flips their rate, and the root is idle again in that same call.
    menu_open_pending.set(0);
    frame();
    for (uint32_t gr = 1; gr <= 3; ++gr) {
        // The step marks a node at its far end NET_RETURNED, as TheFlightStep shows. By the end of
        // the whole frame that mark is gone, and NET_DEPLOYED with it.
        EXPECT_EQ(flags(gr), NET_SETTLED) << gr;
        EXPECT_EQ(read_u32(node(gr) + NET_PATH_T), 0x3F800000u);
        EXPECT_EQ(read_u32(node(gr) + NET_PATH_RATE), 0xBBA3D70Au);  // -0.005
    }
    EXPECT_EQ(flags(0), NET_CURRENT);
    EXPECT_EQ(read_u32(OBJECT + OBJ_ATTACK_1_TYPE), 0x105u);
}

TEST_F(NetworkTest, TheFlightStep) {
    const uint32_t n = node(5);
    // Four points of x, y, z for a cubic Bezier curve. Point 0 is the rest point at t = 0, and
    // point 3 is where the flight starts at t = 1.
    const float path[12] = {10.75f, -3.9f, 0.5f, 1, 2, 3, 4, 5, 6, 20, 30, 40};
    for (uint32_t i = 0; i < 12; ++i) write_f32(n + NET_PATH + 4 * i, path[i]);
    write_u32(n, NET_DEPLOYED);
    write_u32(n + NET_MODEL, 0x70000);
    // At t = 0 the node stands on point 0 and settles.
    write_f32(n + NET_PATH_T, 0.0f), write_f32(n + NET_PATH_RATE, -0.5f);
    {
        // Captures the three integers that edx points at, which are what the model's node would be
        // given.
        const StandIn s(node_set_position, [] {
            const uint32_t v = guest().edx;
            events.push_back(std::to_string(read_i32(v)) + "," + std::to_string(read_i32(v + 4)) + "," +
                             std::to_string(read_i32(v + 8)));
            guest().eax = 0;
            stand_in_return();
        });
        run(0x42B086, {.eax = n});
    }
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(read_f32(n + NET_POSITION + 4 * k), path[k]);
    ASSERT_EQ(events.size(), 1u);
    // The coordinates are cut toward zero for the model: -3.9 becomes -3, where a floor would give
    // -4. NET_POSITION keeps the full floats.
    EXPECT_EQ(events[0], "10,-3,0");
    EXPECT_EQ(flags(5), NET_DEPLOYED | NET_SETTLED);
    EXPECT_EQ(read_u32(n + NET_PATH_RATE), 0u);
    // A middle point: the weights rounded to f32 at their stores.
    write_f32(n + NET_PATH_T, 0.25f), write_f32(n + NET_PATH_RATE, 0.125f);
    run(0x42B086, {.eax = n});
    const double t = 0.25, k = 3.0;
    // With t = 0.25 the weights are 0.421875, 0.421875, 0.140625 and 0.015625, which add up to 1.
    // On the x axis that gives 5.83203125. The grouping of the products and sums matters, because
    // the comparison is exact.
    const float u = static_cast<float>(1.0 - t), a = static_cast<float>(double{u} * u);
    const float w0 = static_cast<float>(double{a} * u), w1 = static_cast<float>((double{a} * k) * t);
    const float c = static_cast<float>(t * t), w2 = static_cast<float>((double{u} * k) * c);
    const float w3 = static_cast<float>(double{c} * t);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const double x = ((double{w0} * path[axis] + double{w1} * path[3 + axis]) + double{w2} * path[6 + axis]) +
                         double{w3} * path[9 + axis];
        EXPECT_EQ(read_f32(n + NET_POSITION + 4 * axis), static_cast<float>(x)) << axis;
    }
    // The position above was taken at the old t; only afterwards does t advance, by 0.125 * 1.0.
    EXPECT_EQ(read_f32(n + NET_PATH_T), 0.375f);
    // The far end: the clone goes, the rate's sign byte flips, returned.
    write_f32(n + NET_PATH_T, 1.0f), write_u32(n + NET_PATH_RATE, 0);
    {
        const StandIn s(unload_model, see_unload);
        events.clear();
        run(0x42B086, {.eax = n});
    }
    EXPECT_EQ(events, std::vector<std::string>{"unload"});
    // The sign bit is flipped even on a zero rate, giving -0.0. The bits are compared because as
    // floats -0.0 equals 0.0.
    EXPECT_EQ(read_u32(n + NET_PATH_RATE), 0x80000000u);
    EXPECT_EQ(read_f32(n + NET_PATH_T), 1.0f);
    // NET_SETTLED is still there from the first step at t = 0; neither later step clears it.
    EXPECT_EQ(flags(5), NET_DEPLOYED | NET_SETTLED | NET_RETURNED);
}

TEST_F(NetworkTest, LayoutsAtThePlayer) {
    const uint32_t n = node(1);
    for (uint32_t i = 0; i < 6; ++i) write_u32(n + NET_LINKS + 4 * i, node(4 + i));
    write_u8(n + NET_LAYOUT, LAYOUT_AT_PLAYER);
    path_drop.set(101);
    write_f64(PLAYER_OBJECT, 1.0), write_f64(PLAYER_OBJECT + 8, 2.0), write_f64(PLAYER_OBJECT + 16, 3.0);
    {
        const StandIn s(lay_out_arc_spiral_path, see_arc_layout);
        run(0x42AF08, {.eax = n});
    }
    // Slot i gets i * path_drop / 2, cut to a whole number: 101 / 2 gives 50 and 303 / 2 gives
    // 151.
    EXPECT_EQ(drops, (std::vector<float>{0, 50, 101, 151, 202, 252}));
    EXPECT_EQ(read_f32(n + NET_PATH + 4), 2.0f);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(flags(4 + i), NET_DEPLOYED);
        EXPECT_EQ(read_u32(node(4 + i) + NET_PATH_RATE), 0xBCCCCCCDu);
    }
    // Deployed links stay as they are.
    drops.clear();
    path_drop.set(static_cast<uint32_t>(-101));
    // Starts at 1 so that link 0 stays deployed and is passed over, which leaves five drops below
    // instead of six.
    for (uint32_t i = 1; i < 6; ++i) write_u32(node(4 + i), 0);
    {
        const StandIn s(lay_out_arc_spiral_path, see_arc_layout);
        run(0x42AF08, {.eax = n});
    }
    // Negative drops are also cut toward zero: -50.5 becomes -50, where an arithmetic shift would
    // give -51.
    EXPECT_EQ(drops, (std::vector<float>{-50, -101, -151, -202, -252}));
    // Both layouts: the ring's clone is given back before the second.
    for (uint32_t i = 0; i < 6; ++i) write_u32(node(4 + i), 0);
    // Five links remain, and each one attaches, unloads and attaches again, hence the 15 events.
    write_u32(n + NET_LINKS + 4, 0);
    write_u8(n + NET_LAYOUT, LAYOUT_AT_PLAYER | LAYOUT_RING);
    {
        const StandIn a(attach_shared_model, see_attach), u(unload_model, see_unload);
        run(0x42AF08, {.eax = n});
    }
    ASSERT_EQ(events.size(), 15u);
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(events[i], i % 3 == 1 ? "unload" : "attach") << i;
    // f32 -0.025, the rate of the layout at the player, which runs second and so has the last
    // word.
    EXPECT_EQ(read_u32(node(4) + NET_PATH_RATE), 0xBCCCCCCDu);
}

TEST_F(NetworkTest, LabelsAndThePanel) {
    const StandIn s(print_plain_text, see_print);
    const uint32_t n = node(0);
    for (uint32_t i : {1u, 2u, 5u}) {
        write_u32(n + NET_LINKS + 4 * i, node(10 + i));
        put_guest_string(node(10 + i) + NET_LABEL, "label " + std::to_string(i));
    }
    write_i32(n + NET_SELECTED, 2);
    // At 1 the labels are held back; at 2 they are printed and the counter drops to 1 again.
    labels_drawn.set(1);
    run(0x42B3E0, {.eax = n});
    EXPECT_TRUE(prints.empty());
    labels_drawn.set(2);
    run(0x42B3E0, {.eax = n});
    EXPECT_EQ(labels_drawn.get(), 1u);
    ASSERT_EQ(prints.size(), 3u);
    // A label's y is 280 + 15 * slot, so slots 1, 2 and 5 keep their places and empty slots leave
    // a gap. The selected slot, 2, prints in font 0 and the others in font 1.
    const uint32_t ys[3] = {295, 310, 355}, fonts[3] = {1, 0, 1};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(prints[k].x, 40u);
        EXPECT_EQ(prints[k].y, ys[k]);
        EXPECT_EQ(prints[k].font, fonts[k]);
    }
    EXPECT_EQ(prints[1].text, "label 2");

    prints.clear();
    const char* labels[4] = {"HP", "EN", "SEL", "POS"};
    // The closest addresses are 5 bytes apart, room for a three-letter label and its terminator.
    const uint32_t at[4] = {0x4C4F10, 0x4C4F15, 0x4C4F1A, 0x4C4F25};
    for (uint32_t k = 0; k < 4; ++k) put_guest_string(at[k], labels[k]);
    put_guest_string(CRT_DIGITS, "0123456789abcdefghijklmnopqrstuvwxyz");
    const uint32_t r = TEST_SCRATCH;
    write_f32(r + 0x38, 100.0f), write_f32(r + 0x3C, 99.99f), write_f32(r + 0x4C, -0.5f), write_f32(r + 0x54, -3.5f);
    run(0x42B79B, {.eax = r});
    ASSERT_EQ(prints.size(), 8u);
    // The values are cut toward zero before they become text: 99.99 shows as 99, -3.5 as -3, and
    // -0.5 as 0 without a sign.
    const char* numbers[4] = {"100", "99", "0", "-3"};
    for (uint32_t k = 0; k < 4; ++k) {
        // Each row prints its label and then its number, so row k takes prints 2k and 2k + 1. The
        // rows are 12 apart, at y = 20, 32, 44 and 56.
        EXPECT_EQ(prints[2 * k].text, labels[k]);
        EXPECT_EQ(prints[2 * k].x, 40u);
        EXPECT_EQ(prints[2 * k + 1].text, numbers[k]);
        EXPECT_EQ(prints[2 * k + 1].x, 190u);
        EXPECT_EQ(prints[2 * k + 1].y, 20u + 12 * k);
        EXPECT_EQ(prints[2 * k + 1].font, 1u);
    }
}
