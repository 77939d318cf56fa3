/*
 * Builds the guest memory the span walk runs over and records how the walk enters each routine it
 * calls. SetUp points the span table at a recording routine and plants a terminator node; tests
 * then stack nodes above it with append and start the walk from the newest one, or call one span
 * routine directly through span. The recording routines push what they see into span_entries, a
 * vector shared by the whole program, so SetUp must empty it before each test. Guard words around
 * the pixel row show writes outside a span.
 */
#include "game/raster/span_walk/tests/span_fixture.h"

#include <cstring>

std::vector<SpanEntry> span_entries;

namespace {

void record_entry() {
    // This must run before the calling routine touches a register or the stack: the return address
    // is read at esp and the next node at esp + 4. With an empty x87 stack 0.0 is recorded, so a
    // stale slot is not mistaken for a value.
    GuestContext& g = guest();
    span_entries.push_back({g.eax, g.ebx, g.ecx, g.edx, g.esi, g.edi, g.ebp, read_u32(g.esp), read_u32(g.esp + 4),
                            g.fpu_depth > 0 ? g.fpu_stack[0] : 0.0, g.fpu_depth});
}

}  // namespace

void sub_E0001000() {
    LiftedFrame f = lifted_enter(RECORDING_ROUTINE);
    record_entry();
    GuestContext& g = guest();
    g.eax = g.ebx = g.ecx = g.edx = g.esi = g.edi = g.ebp = 0xBADBAD;  // the walk must reload everything
    lifted_return(f);
}
LIFTED_FUNCTION(0xE0001000, sub_E0001000);

// Leaves a dword pushed and two values on the x87 stack, and returns
// without popping its return address (as an unfinished routine does).
void sub_E0001010() {
    lifted_enter(UNBALANCED_ROUTINE);
    record_entry();
    GuestContext& g = guest();
    guest_push32(0x1234);
    fpu_push(g.fpu_stack, &g.fpu_depth, 1.5);
    fpu_push(g.fpu_stack, &g.fpu_depth, 2.5);
}
LIFTED_FUNCTION(0xE0001010, sub_E0001010);

void SpanTest::SetUp() {
    GuestTest::SetUp();
    commit(0x4C2000, 0x2000);
    commit(0x680000, 0x1000);
    scratch();
    commit(0x800000, 0x10000);
    span_entries.clear();
    raster_x87_constant.set(BIAS);
    raster_colour_index.set(0x00000000);
    // Negative kinds wrap in unsigned arithmetic to addresses below the table, so k = -1 lands at
    // table - 4. The next write replaces that entry and has to come after this loop.
    for (int32_t k = -16; k < 48; ++k) write_u32(RASTER_SPAN_TABLE + 4 * static_cast<uint32_t>(k), RECORDING_ROUTINE);
    write_u32(RASTER_SPAN_TABLE - 4, 0x486A09);
    // The 0x2000 entries end exactly at PAGE. The colours run from 0x1000 to 0xEFF9 without
    // wrapping, so each index has its own, and none equals ROW_GUARD.
    for (uint32_t n = 0; n < 0x2000; ++n) write_u32(COLOURS + 4 * n, static_cast<uint32_t>(colour_for(n)) << 16);
    static constexpr uint32_t members[16] = {0x48CB16, 0x48CDCC, 0x48CD8D, 0x48CD5D, 0x48CD1E, 0x48CCEE,
                                             0x48CCBE, 0x48CC9D, 0x48CC5D, 0x48CC2C, 0x48CBFB, 0x48CBD9,
                                             0x48CBA8, 0x48CB86, 0x48CB64, 0x48CB51};
    for (uint32_t m = 0; m < 16; ++m) write_u32(RASTER_PATTERN_A_TABLE + 4 * m, members[m]);
    write_u32(RASTER_PATTERN_A_TABLE + 4 * EXIT_INDEX, 0x48CE0B);
    write_u32(RASTER_GROUP_EXIT_INDEX, EXIT_INDEX);
    // The terminator, as the view's reset writes it.
    write_u32(SPAN_LIST + 0, 1);
    // Start 0 and end 1 make a count of 1, so the terminator is not skipped as an empty span. Its
    // kind of -1 then selects the entry at table - 4.
    write_u32(SPAN_LIST + 4, 0);
    write_u32(SPAN_LIST + 8, 0xFFFFFFFFu);
    write_u32(SPAN_LIST + 12, 0xCCCCCCCCu);
    top = SPAN_LIST;
    next_surface = SURFACES;
    // Starts 8 pixels left of ROW. As fill_row adds 8 words of its own, the guards reach 16 pixels
    // past the end of the row.
    fill_row(ROW_GUARD, ROW - 16, ROW_PIXELS + 16);
}

uint32_t SpanTest::surface(int32_t reference_column, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t palette,
                           uint32_t flat) {
    // Nothing checks the room left: 341 records of 0x60 bytes fit between SURFACES and ROW.
    const uint32_t r = next_surface;
    next_surface += 0x60;
    std::memset(guest_ptr(r), 0, 0x60);
    write_u32(r + SURFACE_REFERENCE_COLUMN, static_cast<uint32_t>(reference_column) << 12);
    write_u32(r + SURFACE_FLAT_COLOUR, flat);
    write_u8(r + SURFACE_PALETTE_ROW, palette);
    write_u32(r + SURFACE_U, static_cast<uint32_t>(u));
    write_u32(r + SURFACE_V, static_cast<uint32_t>(v));
    write_u32(r + SURFACE_DU, static_cast<uint32_t>(du));
    write_u32(r + SURFACE_DV, static_cast<uint32_t>(dv));
    write_u32(r + SURFACE_TEXTURE_PAGE, PAGE);
    return r;
}

uint32_t SpanTest::append(int32_t start, int32_t end, int32_t kind, uint32_t surface_va) {
    // Moving up before writing keeps the terminator at SPAN_LIST intact.
    top += 16;
    write_u32(top + 0, static_cast<uint32_t>(end));
    write_u32(top + 4, static_cast<uint32_t>(start));
    write_u32(top + 8, static_cast<uint32_t>(kind));
    write_u32(top + 12, surface_va);
    return top;
}

GuestCall SpanTest::walk(const GuestCall& regs) {
    GuestCall c = regs;
    // Whatever stack the caller gave is replaced, since the walk takes the row and the newest node
    // there.
    c.stack = {ROW, top};
    return call_lifted(0x4869C0, c);
}

GuestCall SpanTest::span(uint32_t va, uint32_t record, int32_t start, int32_t count, uint32_t row) {
    // The next node is given both in esi and on the stack, and the bias lies on the x87 stack, as
    // the walk leaves them for a routine.
    GuestCall c{.eax = va,
                .edx = 0x77,
                .ebx = static_cast<uint32_t>(start),
                .ecx = static_cast<uint32_t>(count),
                .esi = SPAN_LIST,
                .edi = row + 2 * static_cast<uint32_t>(start),
                .ebp = record,
                .stack = {SPAN_LIST},
                .fpu = {static_cast<double>(BIAS)}};
    return call_lifted(va, c, RASTER_SPAN_RETURN);
}

void SpanTest::fill_row(uint16_t value, uint32_t row, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels + 8; ++i) write_u16(row + 2 * i, value);
}

bool SpanTest::row_guards_kept(int32_t start, int32_t count, uint32_t row) {
    // Only the nearest word on each side is compared, so the row must still hold ROW_GUARD there
    // before the span is drawn.
    return pixel(start - 1, row) == ROW_GUARD && pixel(start + count, row) == ROW_GUARD;
}
