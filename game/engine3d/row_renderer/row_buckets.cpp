// The row tables that the edge set-up fills during the scene pass and the
// end-of-frame routines empty row by row, their reset at every view layout,
// and the two small settings that live beside them.
#include "game/engine3d/engine3d.h"

// 0x4665C0 set_render_flip_rows: eax = the flag, kept as given; the view
// set-up lays the 3D view out bottom-up while it is not 0. Changes nothing
// else. Reached only through guest data.
void sub_004665C0() {
    LiftedFrame f = lifted_enter(0x4665C0);
    render_flip_rows.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4665C0, sub_004665C0);

// 0x4665C8 build_half_power_scales: entry i = 1 / (1 << i), all exact in f32.
// Returns eax = 10; keeps the rest and the x87 stack.
void sub_004665C8() {
    LiftedFrame f = lifted_enter(0x4665C8);
    GuestContext& g = guest();
    for (g.eax = 0; static_cast<int32_t>(g.eax) < static_cast<int32_t>(HALF_POWER_COUNT); ++g.eax) {
        const double quotient = 1.0 / static_cast<double>(1u << g.eax);
        write_f32(HALF_POWER_SCALES + 4 * g.eax, static_cast<float>(quotient));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x4665C8, sub_004665C8);

// 0x4665FC reset_row_buckets: empties all three row tables, writes the span
// buffer's row terminator {x_end 1, x_start 0, kind -1} and points the span
// cursor at it, and rebuilds the scale table. Without a span buffer (none
// made yet, or released) there is no terminator to write. Returns eax = 10;
// keeps every other register.
void sub_004665FC() {
    LiftedFrame f = lifted_enter(0x4665FC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.ebx = ROW_TABLE_BYTES;
    g.edx = 0;
    g.eax = ROW_START_HEADS;
    if (call_direct(f, 0x46660F, crt_memset)) return;
    g.edx = 0;
    g.eax = ROW_END_HEADS;
    if (call_direct(f, 0x46661E, crt_memset)) return;
    g.edx = 0;
    g.eax = ROW_JOIN_HEADS;
    if (call_direct(f, 0x46662D, crt_memset)) return;
    const uint32_t p = span_buffer.get();
    if (p != 0) {
        write_u32(p + RECORD_KIND, static_cast<uint32_t>(SPAN_KIND_TERMINATOR));
        write_u32(p + RECORD_X_START, 0);
    }
    span_cursor.set(p);
    if (p != 0) write_u32(p + RECORD_X_END, 1);
    if (call_direct(f, 0x466650, build_half_power_scales)) return;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4665FC, sub_004665FC);
