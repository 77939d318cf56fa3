// Node box outlines and queries: the 12 lines of a box in order with their
// return addresses, the flags and counts that stop them, the tree walk past
// the start node's subtree, and the handle queries with their scaled sums.
#include "game/render/box_edges_table.h"
#include "game/render/tests/render_fixture.h"

namespace {

// Runs see before returning, because see reads the return address and the stack arguments from the
// top of the stack. The 8 matches the two 4-byte arguments, which the log keeps as arg0 and arg1.
void line_in() { see("line"), stand_in_return(8); }
void box_edges_in() { see("box"), stand_in_return(); }

class NodeBoxes : public RenderTest {
  protected:
    // A node with n boxes whose corner k of box b sits at screen (10 b + k, 100 + k).
    uint32_t boxed(uint32_t n) {
        // Screen corners alone are filled in, so a test that needs placed corners writes them
        // itself. The x value names both box and corner: corner 3 of box 1 is at (13, 103), and
        // eight corners never reach the next box's tens.
        const uint32_t nd = node();
        const uint32_t boxes = block(n * NODE_BOX_SIZE + 4);
        write_i32(nd + NODE_ATTACHMENT_COUNT, static_cast<int32_t>(n));
        write_u32(nd + NODE_ATTACHMENTS, boxes);
        for (uint32_t b = 0; b < n; ++b)
            for (uint32_t k = 0; k < 8; ++k) {
                write_i32(boxes + b * NODE_BOX_SIZE + BOX_SCREEN_X + 4 * k, static_cast<int32_t>(10 * b + k));
                write_i32(boxes + b * NODE_BOX_SIZE + BOX_SCREEN_Y + 4 * k, static_cast<int32_t>(100 + k));
            }
        return nd;
    }
    // Checks twelve consecutive log rows from index first. Every edge has a call site of its own,
    // stride bytes after the one before: with site 0x4611B5 and stride 0x1F, edge 11 returns to
    // 0x46130A.
    static void expect_box_lines(size_t first, uint32_t box, uint32_t colour, uint32_t site, uint32_t stride) {
        for (uint32_t i = 0; i < 12; ++i) {
            const SeenCall& c = seen()[first + i];
            EXPECT_EQ(c.return_va, site + stride * i) << i;
            EXPECT_EQ(c.eax, SURFACE);
            // The start point travels in edx and ebx, the end point in ecx and the first stack
            // argument, the colour in the second.
            EXPECT_EQ(c.edx, 10 * box + BOX_EDGES[i].from) << i;
            EXPECT_EQ(c.ebx, 100u + BOX_EDGES[i].from) << i;
            EXPECT_EQ(c.ecx, 10 * box + BOX_EDGES[i].to) << i;
            EXPECT_EQ(c.arg0, 100u + BOX_EDGES[i].to) << i;
            EXPECT_EQ(c.arg1, colour) << i;
        }
    }
};

TEST_F(NodeBoxes, DrawBoxEdgesDrawsTwelveLinesPerBox) {
    const StandIn s(draw_line, line_in);
    const uint32_t nd = boxed(2);
    const GuestCall c{.eax = SURFACE, .edx = nd, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
    const GuestCall r = call_lifted(0x46115C, c);
    ASSERT_EQ(seen().size(), 24u);
    // Both boxes expect the same twelve return addresses, since the drawer loops over boxes around
    // one run of twelve calls.
    expect_box_lines(0, 0, 0xFF, 0x4611B5, 0x1F);
    expect_box_lines(12, 1, 0xFF, 0x4611B5, 0x1F);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    // Nothing is passed on the stack here, so esp must come back to its value at the call.
    EXPECT_EQ(r.esp, r.call_esp);
}

TEST_F(NodeBoxes, FlagsAndCountsThatStopTheDrawers) {
    const StandIn s(draw_line, line_in);
    const StandIn h(node_from_handle, fake_node_from_handle);
    // lines_a belongs to the drawer at 0x46115C and lines_b to the one at 0x461334. Flag 0x08
    // stops both and 0x40 only the second. A count of 0 or -3 stops only the first, because the
    // second draws the box it is asked for without regard to the count.
    const struct {
        uint8_t flags;
        int32_t count;
        size_t lines_a, lines_b;
    } cases[] = {{0x08, 1, 0, 0}, {0x40, 1, 12, 0}, {0x00, 0, 0, 12}, {0x00, -3, 0, 12}, {0x00, 1, 12, 12}};
    for (const auto& k : cases) {
        const uint32_t nd = boxed(1);
        write_u8(nd + NODE_FLAGS, k.flags);
        // The count is overwritten after one real box was built, so the second drawer still finds
        // valid corners when the count says 0 or -3.
        write_i32(nd + NODE_ATTACHMENT_COUNT, k.count);
        fake_handle_node = nd;
        seen().clear();
        call_lifted(0x46115C, {.eax = SURFACE, .edx = nd});
        EXPECT_EQ(seen().size(), k.lines_a) << int(k.flags) << " " << k.count;
        seen().clear();
        call_lifted(0x461334, {.eax = SURFACE, .edx = FAKE_HANDLE, .ebx = 0, .ecx = 0xFF});
        EXPECT_EQ(seen().size(), 1 + k.lines_b) << int(k.flags) << " " << k.count;  // and node_from_handle
    }
}

TEST_F(NodeBoxes, DrawBoxEdgesBDrawsOneBoxInTheLowHalfOfItsColour) {
    const StandIn s(draw_line, line_in);
    const StandIn h(node_from_handle, fake_node_from_handle);
    fake_handle_node = boxed(3);
    // ebx carries the box index, here the last of three, and ecx the colour, whose high half
    // 0x1234 must not reach the line calls.
    const GuestCall c{.eax = SURFACE, .edx = FAKE_HANDLE, .ebx = 2, .ecx = 0x12345678,
                      .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
    const GuestCall r = call_lifted(0x461334, c);
    ASSERT_EQ(seen().size(), 13u);
    EXPECT_EQ(seen()[0].return_va, 0x46133Fu);
    // Row 0 is the handle's look-up, so the lines start at row 1. The twelve sites lie 0x1B apart
    // in this routine.
    expect_box_lines(1, 2, 0x5678, 0x461380, 0x1B);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);

    seen().clear();
    call_lifted(0x461334, {.eax = SURFACE, .edx = 0xFFFFFFFF, .ecx = 0xFF});  // names no node
    EXPECT_EQ(seen().size(), 1u);
}

TEST_F(NodeBoxes, TheTreeWalkGoesOnPastTheStartNodesSubtree) {
    const StandIn s(draw_box_edges, box_edges_in);
    // top - p - (start - s1 - s11), (after - a1); top - q
    const uint32_t top = node(), p = node(), start = node(), s1 = node(), s11 = node(), after = node(), a1 = node(),
                   q = node();
    // The order of these calls fixes the order of siblings, because adopt appends: after follows
    // start, and q follows p.
    adopt(top, p), adopt(p, start), adopt(start, s1), adopt(s1, s11), adopt(p, after), adopt(after, a1), adopt(top, q);
    const GuestCall c{.eax = SURFACE, .edx = start, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
    const GuestCall r = call_lifted(0x4614B0, c);
    std::vector<uint32_t> drawn;
    for (const SeenCall& k : seen()) {
        drawn.push_back(k.edx);
        EXPECT_EQ(k.eax, SURFACE);
    }
    // The start node itself is not drawn, nor are p and top, which the walk only climbs through to
    // reach later siblings.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{s1, s11, after, a1, q}));
    // Two call sites tell how a node was reached: s1 as a first child returns to 0x4614F3, while
    // after, a next sibling found on the way up, returns to 0x461502.
    EXPECT_EQ(seen()[0].return_va, 0x4614F3u);
    EXPECT_EQ(seen()[2].return_va, 0x461502u);
    EXPECT_EQ(r.eax, 0u);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);

    seen().clear();
    EXPECT_EQ(call_lifted(0x4614B0, {.eax = SURFACE, .edx = s11}).eax, 0u);  // no children: up and on
    EXPECT_EQ(seen().size(), 3u);  // after, a1, q
    seen().clear();
    // A start of 0 ends the walk at once with answer 0 and no box drawn.
    EXPECT_EQ(call_lifted(0x4614B0, {.eax = SURFACE, .edx = 0}).eax, 0u);
    EXPECT_TRUE(seen().empty());
}

TEST_F(NodeBoxes, CountAndRecordByHandle) {
    const StandIn h(node_from_handle, fake_node_from_handle);
    fake_handle_node = boxed(3);
    const uint32_t boxes = read_u32(fake_handle_node + NODE_ATTACHMENTS);
    GuestCall c{.eax = FAKE_HANDLE, .edx = 0xD0, .ebx = 0xB0, .ecx = 0xC0, .esi = 0x51};
    GuestCall r = call_lifted(0x46151C, c);
    EXPECT_EQ(r.eax, 3u);
    EXPECT_EQ(seen().back().return_va, 0x461521u);
    expect_registers_kept(c, r, CHANGES_EAX);
    // edx now holds the box index; the count query before it ignored the register and had to leave
    // it as it was.
    c.edx = 2;
    r = call_lifted(0x461528, c);
    // The answer is the address of the record itself, the array's start plus index times
    // NODE_BOX_SIZE.
    EXPECT_EQ(r.eax, boxes + 2 * NODE_BOX_SIZE);
    EXPECT_EQ(seen().back().return_va, 0x46152Eu);
    expect_registers_kept(c, r, CHANGES_EAX);

    // With no node behind the handle both queries answer 0, as a count and as an address.
    EXPECT_EQ(call_lifted(0x46151C, {.eax = 0xFFFFFFFF}).eax, 0u);
    EXPECT_EQ(call_lifted(0x461528, {.eax = 0xFFFFFFFF, .edx = 1}).eax, 0u);
}

TEST_F(NodeBoxes, BoxPointsAreTruncatedScaledSumsWithCornerZero) {
    const StandIn h(node_from_handle, fake_node_from_handle);
    fake_handle_node = boxed(2);
    // Box 1 is used, so a routine that ignored the index would read the zeroed placed corners of
    // box 0.
    const uint32_t box = read_u32(fake_handle_node + NODE_ATTACHMENTS) + NODE_BOX_SIZE;
    box_point_scale.set(0.5f);
    const float p0[3] = {1.0f, -3.0f, 0.2f};
    const float pk[4][3] = {{4.0f, -2.0f, -2.0f}, {0.5f, 0.5f, 0.5f}, {-6.0f, 8.0f, 100.0f}, {-1.0f, 1.0f, -1.0f}};
    // The order in which the corners come out: the triple pk[o] is stored at corner corners[o] and
    // must appear as output o, after corner 0 is added to it.
    const uint32_t corners[4] = {6, 1, 4, 3};
    for (uint32_t a = 0; a < 3; ++a) write_f32(box + BOX_PLACED + 4 * a, p0[a]);
    for (uint32_t o = 0; o < 4; ++o)
        for (uint32_t a = 0; a < 3; ++a) write_f32(box + BOX_PLACED + 12 * corners[o] + 4 * a, pk[o][a]);
    const uint32_t out = TEST_SCRATCH + 0x9000;
    // Four output pointers, two in registers and two on the stack, are laid end to end so the
    // results read as one array of twelve. The 3.0 already on the FPU stack must survive the call.
    const GuestCall c{.eax = FAKE_HANDLE, .edx = 1, .ebx = out, .ecx = out + 12, .esi = 0x51, .edi = 0xD1,
                      .ebp = 0xE1, .stack = {out + 24, out + 36}, .fpu = {3.0}};
    const GuestCall r = call_lifted(0x461550, c);
    // (4 + 1) x 0.5 = 2.5 -> 2, (-2 - 3) x 0.5 = -2.5 -> -2, (-2 + 0.2) x 0.5 = -0.9 -> 0, ...
    const int32_t expected[12] = {2, -2, 0, 0, -1, 0, -2, 2, 50, 0, -1, 0};
    // The values tell truncation from other roundings: -2.5 gives -2 where rounding down gives -3,
    // and (0.5 + 1) x 0.5 = 0.75 gives 0 where rounding to nearest gives 1.
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_i32(out + 4 * i), expected[i]) << i;
    EXPECT_EQ(r.eax, 0u);
    // The routine takes its two stack arguments off itself, hence 8 bytes above the call's esp.
    EXPECT_EQ(r.esp, r.call_esp + 8);
    expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX);
    ASSERT_EQ(r.fpu.size(), 1u);
    EXPECT_EQ(r.fpu[0], 3.0);

    // A marker in the output shows that an unresolved handle writes nothing, while the two stack
    // arguments are still removed.
    write_i32(out, 0x77);
    const GuestCall n = call_lifted(0x461550, {.eax = 0xFFFFFFFF, .ebx = out, .stack = {out, out}});
    EXPECT_EQ(n.eax, 0xFFFFFFFFu);
    EXPECT_EQ(n.esp, n.call_esp + 8);
    EXPECT_EQ(read_i32(out), 0x77);
}

}  // namespace
