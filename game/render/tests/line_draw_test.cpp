// The line entry and the pixel: the midpoint examples in both directions,
// the exchange's write of the y1 slot, the surface check after clipping,
// the call of the clipping core, and the GPU path's way of calling it
// through a fake replacement.
#include <algorithm>

#include "game/render/tests/render_fixture.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

class LineDraw : public RenderTest {
  protected:
    // draw_line(x0, y0, x1, y1) in colour 0x1234; answers the call.
    GuestCall line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour = 0x1234) {
        const GuestCall c{.eax = SURFACE, .edx = static_cast<uint32_t>(x0), .ebx = static_cast<uint32_t>(y0),
                          .ecx = static_cast<uint32_t>(x1), .esi = 0x51, .edi = 0xD1, .ebp = 0xE1,
                          .stack = {static_cast<uint32_t>(y1), colour}};
        const GuestCall r = call_lifted(DRAW_LINE_VA, c);
        expect_registers_kept(c, r, CHANGES_EAX | CHANGES_EDX | CHANGES_EBX | CHANGES_ECX);
        EXPECT_EQ(r.esp, r.call_esp + 8);
        return r;
    }
    void clear() {
        for (int32_t i = 0; i < W * H; ++i) write_u16(SURFACE + 2 * i, 0);
    }
};

// The clipping core's stand-in: records its arguments and accepts the ends
// as they are, or moves the second end to (core_x1, core_y1).
bool core_moves = false;
int32_t core_x1 = 0, core_y1 = 0;
void core_in() {
    see("core");
    GuestContext& g = guest();
    if (core_moves) {
        write_i32(g.ebx, core_x1);
        write_i32(g.ecx, core_y1);
    }
    g.eax = 1;
    stand_in_return();
}

TEST_F(LineDraw, MidpointExamplesPlotTheSamePixelsEitherWay) {
    const struct {
        int32_t x0, y0, x1, y1;
        Points pixels;
    } cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {0, 4, 2, 0, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
        {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {6, 3, 6, 3, {{6, 3}}},
        {2, 5, 5, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        {7, 1, 7, 3, {{7, 1}, {7, 2}, {7, 3}}},
    };
    for (const auto& k : cases) {
        clear();
        line(k.x0, k.y0, k.x1, k.y1);
        Points expected = k.pixels;
        std::sort(expected.begin(), expected.end(),
                  [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        EXPECT_EQ(lit(), expected) << k.x0 << "," << k.y0 << "-" << k.x1 << "," << k.y1;
    }
    EXPECT_EQ(pixel(7, 2), 0x1234);
}

TEST_F(LineDraw, TheExchangeLeavesTheOtherYInTheY1Slot) {
    GuestCall r = line(0, 4, 2, 0);  // steep, exchanged
    EXPECT_EQ(read_i32(r.call_esp), 4);
    r = line(4, 2, 0, 0);  // flat, exchanged
    EXPECT_EQ(read_i32(r.call_esp), 2);
    r = line(0, 0, 2, 4);  // not exchanged
    EXPECT_EQ(read_i32(r.call_esp), 4);
    r = line(2, 5, 25, 5);  // clipped in place to (18, 5)
    EXPECT_EQ(read_i32(r.call_esp), 5);
    EXPECT_EQ(pixel(18, 5), 0x1234);
    EXPECT_EQ(pixel(19, 5), 0);
}

TEST_F(LineDraw, OnlyTheLowHalfOfTheColourIsStored) {
    line(1, 1, 3, 1, 0xABCD8421);
    EXPECT_EQ(pixel(1, 1), 0x8421);
    EXPECT_EQ(pixel(3, 1), 0x8421);
}

TEST_F(LineDraw, TheCoreGetsTheFrameCopiesAndTheCallersSlot) {
    const StandIn s(draw_line_core, core_in);
    core_moves = false;
    const GuestCall r = line(1, 2, 3, 4);
    ASSERT_EQ(seen().size(), 1u);
    const SeenCall& c = seen()[0];
    EXPECT_EQ(c.return_va, 0x465CAAu);
    EXPECT_EQ(c.ecx, r.call_esp);  // the y1 argument itself
    EXPECT_EQ(c.edx, c.eax + 4);
    EXPECT_EQ(c.ebx, c.eax + 8);
    EXPECT_EQ(c.arg0, 1u);  // [esp+4] there is the copy of x0
}

TEST_F(LineDraw, AnEndTheCoreLeavesOffTheSurfaceDropsTheWholeLine) {
    const StandIn s(draw_line_core, core_in);
    core_moves = true;
    const struct {
        int32_t x1, y1;
        bool drawn;
    } cases[] = {{W, 3, false}, {3, H, false}, {-1, 3, false}, {3, -1, false}, {W - 1, H - 1, true}};
    for (const auto& k : cases) {
        clear();
        core_x1 = k.x1, core_y1 = k.y1;
        line(2, 2, 5, 5);
        EXPECT_EQ(!lit().empty(), k.drawn) << k.x1 << "," << k.y1;
    }
    EXPECT_EQ(pixel(W - 1, H - 1), 0x1234);
}

// The GPU path's line in outline: the clipping core called as guest code
// with the body's return address, the stack balanced after it, and the y1
// slot written as the body would leave it.
uint32_t fake_core_esp = 0, fake_stack_after = 0;
void gpu_line_fake() {
    LiftedFrame f = lifted_enter(DRAW_LINE_VA);
    GuestContext& g = guest();
    g.esp -= 12;
    write_u32(g.esp + 0, g.edx);
    write_u32(g.esp + 4, g.ebx);
    write_u32(g.esp + 8, g.ecx);
    const uint32_t y1_slot = f.entry_esp + 4;
    g.eax = g.esp;
    g.edx = g.esp + 4;
    g.ebx = g.esp + 8;
    g.ecx = y1_slot;
    fake_core_esp = g.esp;
    if (call_direct(f, 0x465CAA, draw_line_core)) return;
    fake_stack_after = g.esp;
    if (g.eax == 1) {
        const int32_t x0 = read_i32(g.esp), y0 = read_i32(g.esp + 4), x1 = read_i32(g.esp + 8);
        const int32_t y1 = read_i32(f.entry_esp + 4);
        if (line_ends_on_surface(x0, y0, x1, y1) && line_ends_exchanged(x0, y0, x1, y1))
            write_i32(f.entry_esp + 4, y0);
    }
    g.esp += 12;
    lifted_return(f, 8);
}

TEST_F(LineDraw, AReplacementRunsInsteadAndCanCallTheCoreAsGuestCode) {
    ASSERT_NE(original_body_for(DRAW_LINE_VA), nullptr);
    ASSERT_EQ(replacement_install(DRAW_LINE_VA, gpu_line_fake), 1);
    GuestCall r = line(0, 4, 2, 0);
    EXPECT_TRUE(lit().empty());  // nothing on the CPU
    EXPECT_EQ(fake_stack_after, fake_core_esp);  // a plain ret
    EXPECT_EQ(read_i32(r.call_esp), 4);          // as the body leaves it
    // Direct callers enter through the same wrapper.
    EXPECT_EQ(lookup_lifted_function(DRAW_LINE_VA), draw_line);

    // The body itself, through a reference call.
    GuestContext& g = guest();
    g.eax = SURFACE, g.edx = 0, g.ebx = 4, g.ecx = 2;
    guest_push32(0x1234);
    guest_push32(0);
    guest_push32(0xDEAD0000);
    reference_call(original_body_for(DRAW_LINE_VA));
    EXPECT_EQ(lit().size(), 5u);
}

TEST_F(LineDraw, PutPixelWritesOnTheSurfaceOnly) {
    const struct {
        int32_t x, y;
        bool written;
    } cases[] = {{0, 0, true}, {W - 1, H - 1, true}, {W, 0, false}, {0, H, false}, {-1, 0, false}, {0, -1, false}};
    for (const auto& k : cases) {
        const GuestCall c{.eax = SURFACE, .edx = static_cast<uint32_t>(k.x), .ebx = static_cast<uint32_t>(k.y),
                          .ecx = 0xFFFF7E57, .esi = 0x51, .edi = 0xD1, .ebp = 0xE1};
        const GuestCall r = call_lifted(0x465EA4, c);
        if (k.written) {
            EXPECT_EQ(pixel(k.x, k.y), 0x7E57);
            EXPECT_EQ(r.ebx, static_cast<uint32_t>(k.y * W));
            EXPECT_EQ(r.edx, static_cast<uint32_t>(k.x + k.y * W));
            expect_registers_kept(c, r, CHANGES_EDX | CHANGES_EBX);
        } else {
            expect_registers_kept(c, r, KEEP_ALL);
        }
        EXPECT_EQ(r.esp, r.call_esp);
    }
    EXPECT_EQ(lit().size(), 2u);
    EXPECT_EQ(read_u16(SURFACE), 0x7E57);
    EXPECT_EQ(read_u16(SURFACE + 2 * (W * H - 1)), 0x7E57);
}

}  // namespace
