// The walk over the records, the dispatch through the image's table, and
// the frame.
#include "game/raster/rows/tests/rows_fixture.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Written by sub_E0000000 and read by the tail jump test after its run.
uint32_t seen_return = 0, seen_row = 0;

// A table entry outside the function: it finds the caller's return address
// and arguments, as after draw_row_spans' own frame is gone.
void sub_E0000000() {
    LiftedFrame f = lifted_enter(0xE0000000);
    GuestContext& g = guest();
    // The return address is at esp and the row argument above it only if the function has already
    // popped its saved registers and locals.
    seen_return = read_u32(g.esp);
    seen_row = read_u32(g.esp + 4);
    // A mark for the test: the value must reach the caller, with no later restore over it.
    g.ecx = 0x777;
    lifted_return(f);
}

}  // namespace
// Ties the address to the function, so that a table entry holding 0xE0000000 can be dispatched to
// it.
LIFTED_FUNCTION(0xE0000000, sub_E0000000);

TEST_F(RowsTest, EndRecordFirstReturnsAtOnce) {
    end();
    const GuestCall r = run();
    // eax keeps the table index of the last record, which is how the tests tell that the walk got
    // to the end record.
    EXPECT_EQ(r.eax, 14u);  // kind -1 + 15
    EXPECT_EQ(r.esp, r.call_esp);
    expect_registers_kept(call(), r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.fpu, call().fpu);
    for (int32_t x = 0; x < 2048; ++x) ASSERT_EQ(pixel(x), ROW_FILL);
}

TEST_F(RowsTest, KindsOutsideTheTableAreSkipped) {
    // Their surfaces lie in no committed page: reading one would fault.
    add(0, 4, 31, 0xF0000000);
    // Index -16 + 15 = -1, just below the table. A signed check of the upper bound alone would let
    // it through.
    add(0, 4, -16, 0xF0000000);
    affine(0, 0, 0, 0, 0, 0);
    write_u16(surface(0) + EDGE_COLOUR, 0x1234);
    // Drawn only if the walk goes on past both skipped records.
    add_body(row_labels::span_flat, 1, 3, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(0), ROW_FILL);
    EXPECT_EQ(pixel(1), 0x1234);
    EXPECT_EQ(pixel(2), 0x1234);
    EXPECT_EQ(pixel(3), ROW_FILL);
}

TEST_F(RowsTest, EmptySpansDrawNothingInEveryBody) {
    current_depth_image.set(DEPTH);
    backdrop_picture.set(BACKDROP);
    for (uint32_t body : BODIES) {
        SCOPED_TRACE(body);
        uint32_t texture = TEXELS;
        if (body == row_labels::span_textured_levels) texture = LEVELS;
        if (body == row_labels::persp_span_direct) texture = TEXELS16;
        // One surface serves the affine bodies too, as the fields lie at shared offsets and no
        // pixel is to be drawn.
        persp(0, 5 << 12, 0.04f, 0.0f, 4000.0f, 3000.0f, 0.0f, 0.0f, texture);
        write_u8(surface(0) + SURFACE_TEXTURE_LEVEL, 0);
        restart();
        add_body(body, 5, 5, surface(0));
        // A length of -2. Testing only for equal ends would let a loop run on past it.
        add_body(body, 6, 4, surface(0));
        end();
        const GuestCall r = run();
        EXPECT_EQ(r.eax, 14u);
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(pixel(x), ROW_FILL) << x;
    }
}

// Records are laid out downwards, so the second one added has the lower address. It covers the
// same pixels, and its colour must be the one left.
TEST_F(RowsTest, LowerRecordsAreDrawnLater) {
    affine(0, 0, 0, 0, 0, 0);
    affine(1, 0, 0, 0, 0, 0);
    write_u16(surface(0) + EDGE_COLOUR, 0x1111);
    write_u16(surface(1) + EDGE_COLOUR, 0x2222);
    add_body(row_labels::span_flat, 5, 8, surface(0));
    add_body(row_labels::span_flat, 5, 8, surface(1));
    end();
    run();
    EXPECT_EQ(pixel(4), ROW_FILL);
    EXPECT_EQ(pixel(5), 0x2222);
    EXPECT_EQ(pixel(7), 0x2222);
    EXPECT_EQ(pixel(8), ROW_FILL);  // row + 16 stays
}

// Runs a depth-tested span and a perspective span of 20 pixels, two full runs and a last run of 4.
// Between them they use integer registers and the x87 stack heavily, and the caller's values in
// both must come back.
TEST_F(RowsTest, SavedRegistersAndX87AreRestored) {
    current_depth_image.set(DEPTH);
    write_i32(DEPTH + DEPTH_BUFFER_ROW_LENGTH, 64);
    write_u8(DEPTH + DEPTH_BUFFER_SHIFT, 0);
    affine(0, 0, 0, 0, 0x10000, 0);
    write_f32(surface(0) + EDGE_VALUE, 9.7f);
    write_f32(surface(0) + EDGE_PIXEL_STEP, 0.3f);
    persp(1, 0, 0.04f, 0.0001f, 4000.0f, 3000.0f, 10.0f, 5.0f);
    write_u32(surface(1) + EDGE_EXTRA_D, 0x00050000);
    write_u32(surface(1) + SURFACE_PERSP_SHADE_DX, 0x100);
    add_body(row_labels::span_textured_depth, 0, 4, surface(0));
    add_body(row_labels::persp_span_gouraud, 0, 20, surface(1));
    end();
    const GuestCall r = run();
    expect_registers_kept(call(), r, KEEP_ALL_BUT_EAX);
    EXPECT_EQ(r.fpu, call().fpu);
    EXPECT_EQ(r.esp, r.call_esp);
    EXPECT_EQ(r.eax, 14u);
}

TEST_F(RowsTest, AnEntryOutsideTheFunctionIsATailJumpWithoutTheFrame) {
    // Kind 20 is index 35, the value eax still holds at the end.
    write_u32(ROW_SPAN_KIND_TABLE + 4 * (20 + 15), 0xE0000000);
    add(0, 4, 20, 0);
    add_body(row_labels::span_flat, 0, 4, 0xF0000000);  // never reached
    // No end record is needed, since the jump leaves the walk for good.
    const GuestCall r = run();
    EXPECT_EQ(seen_return, 0xDEAD0000u);
    EXPECT_EQ(seen_row, ROW);
    EXPECT_EQ(r.ecx, 0x777u);
    EXPECT_EQ(r.esp, r.call_esp);
    // ecx may change here because the entry sets it; the other registers must already be restored
    // when it is entered.
    expect_registers_kept(call(), r, CHANGES_EAX | CHANGES_ECX);
    EXPECT_EQ(r.eax, 35u);
}

// Puts each address in the table as if it were a body. Each must simply go on to the next record,
// without reading the surface or drawing.
TEST_F(RowsTest, EveryStepCopyIsNextSpan) {
    affine(0, 0, 0, 0, 0, 0);
    write_u16(surface(0) + EDGE_COLOUR, 0x4321);
    const uint32_t steps[] = {0x4734A2, 0x4735A3, 0x4735E3, 0x473623, 0x473685, 0x47601A,
                              0x473732, 0x473824, 0x4738F9, 0x473B00, row_labels::next_span};
    // Indices 21 to 31 are kinds 6 to 16, replacing the bodies SetUp put there. span_flat is kind
    // 1 and still works for the closing record.
    for (uint32_t i = 0; i < std::size(steps); ++i) write_u32(ROW_SPAN_KIND_TABLE + 4 * (21 + i), steps[i]);
    for (uint32_t i = 0; i < std::size(steps); ++i) add(0, 4, static_cast<int32_t>(6 + i), 0xF0000000);
    add_body(row_labels::span_flat, 2, 3, surface(0));
    end();
    run();
    EXPECT_EQ(pixel(1), ROW_FILL);
    EXPECT_EQ(pixel(2), 0x4321);
}
