// The profile records drawn: a clipped bar row against a reference record,
// end-to-end runs against record 0, and the rate of one record as text.
#include <algorithm>

#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/raster/span_support/span_support.h"
#include "game/render/render.h"

namespace {

UnitState unit;

uint32_t record_at(uint32_t index) { return RASTER_PROFILE_RECORDS + index * PROFILE_RECORD_SIZE; }
float total_of(uint32_t index) { return read_f32(record_at(index) + PROFILE_TOTAL_CYCLES); }

// Writes colour at positions [from, to) of the pixels at base, in ascending order.
void fill_run(uint32_t base, int64_t from, int64_t to, uint16_t colour) {
    for (int64_t p = from; p < to; ++p) write_u16(base + 2 * static_cast<uint32_t>(p), colour);
}

}  // namespace

// 0x499708 raster_profile_draw_bar: eax = reference record A, edx = buffer,
// ebx = row. Every other record of a total not below 0.0 becomes a segment of
// view_width x total / total_A pixels, end to end from pixel 0; the rest of
// the row up to view_surface_width is cleared. Only pixels 0..W-1 of the row
// are written, also for a reference total of 0.0, NaN or below, whose lengths
// are 0x80000000.
void sub_00499708() {
    LiftedFrame f = lifted_enter(0x499708);
    GuestContext& g = guest();
    guest_push32(g.ecx);
    guest_push32(g.esi);
    guest_push32(g.edi);
    guest_push32(g.ebp);
    g.esp -= 28;
    // [esp] the length n
    g.ecx = static_cast<uint32_t>(view_surface_width.get());
    g.ebp = g.eax;
    g.ebx = g.edx + g.ebx * PROFILE_BAR_PITCH;
    g.esi = 0;  // x
    for (g.edi = 0; g.edi < RASTER_PROFILE_COUNT; ++g.edi) {
        const double total = static_cast<double>(total_of(g.edi));
        if (above_ordered(0.0, total)) continue;
        if (g.edi == g.ebp) continue;
        const double product = static_cast<double>(view_width.get()) * total;
        const double n = product / static_cast<double>(total_of(g.ebp));
        if (x87::store_chopped(f, 0x49977A, unit, n, g.esp)) return;
        const uint32_t end = g.esi + read_u32(g.esp);
        const int32_t x = static_cast<int32_t>(g.esi);
        const int64_t to = std::min<int64_t>(static_cast<int32_t>(end), static_cast<int32_t>(g.ecx));
        fill_run(g.ebx, std::max<int64_t>(x, 0), to, read_u16(record_at(g.edi) + PROFILE_COLOUR));
        g.esi = end;
    }
    const int32_t w = static_cast<int32_t>(g.ecx);
    const int64_t low = std::max<int64_t>(static_cast<int32_t>(g.esi), 0);
    for (int64_t p = int64_t{w} - 1; p >= low; --p) write_u16(g.ebx + 2 * static_cast<uint32_t>(p), 0);
    g.esp += 28;
    g.ebp = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x499708, sub_00499708);

// 0x4997F8 raster_profile_draw_segments: eax = destination. Record k's run of
// view_surface_width x total_k / total_0 pixels follows record k-1's (a
// negative length moves the position back); a running record waits for a
// console key first. Only positions 0..2W-1 are written: record 0's run and
// the others' shares of it. eax = record 7's length.
void sub_004997F8() {
    LiftedFrame f = lifted_enter(0x4997F8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 4;
    g.ebp = g.eax;
    g.esi = 0;  // position
    for (g.edi = 0; g.edi < RASTER_PROFILE_COUNT; ++g.edi) {
        f.cmp16(read_u16(record_at(g.edi) + PROFILE_RUNNING), 1);
        if (f.cond(COND_E)) {
            if (call_direct(f, 0x49986F, crt_getch)) return;
        }
        const int32_t w = view_surface_width.get();
        const double product = static_cast<double>(w) * static_cast<double>(total_of(g.edi));
        const double q = product / static_cast<double>(total_of(0));
        if (x87::store_chopped(f, 0x499828, unit, q, g.esp)) return;
        const int32_t n = read_i32(g.esp);
        const int64_t p = static_cast<int32_t>(g.esi);
        if (n > 0)
            fill_run(g.ebp, std::max<int64_t>(p, 0), std::min<int64_t>(p + n, 2 * int64_t{w}),
                     read_u16(record_at(g.edi) + PROFILE_COLOUR));
        g.esi += static_cast<uint32_t>(n);
    }
    g.eax = read_u32(g.esp);
    g.esp += 4;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4997F8, sub_004997F8);

// 0x499874 raster_profile_print_rate: eax = destination, edx = record; draws
// raster_cycle_rate / total as the image's format gives it at (50, 20).
// Removes the caller's one unread stack argument.
void sub_00499874() {
    LiftedFrame f = lifted_enter(0x499874);
    GuestContext& g = guest();
    guest_push32(g.esi);
    g.esp -= 256;
    const uint32_t buffer = g.esp;
    g.esi = g.eax;
    g.edx <<= 4;
    const double q = static_cast<double>(raster_cycle_rate.get()) /
                     static_cast<double>(read_f32(RASTER_PROFILE_RECORDS + g.edx + PROFILE_TOTAL_CYCLES));
    g.esp -= 8;
    write_f64(g.esp, q);
    guest_push32(RASTER_PROFILE_RATE_FORMAT);
    guest_push32(buffer);
    if (call_direct(f, 0x4998A1, crt_sprintf)) return;
    g.esp += 16;
    guest_push32(0);
    guest_push32(0);
    guest_push32(0xFFFF);
    guest_push32(buffer);
    guest_push32(20);
    g.eax = g.esi;
    g.edx = 10;
    g.ebx = 14;
    g.ecx = 50;
    if (call_direct(f, 0x4998CA, draw_text_8x16)) return;
    g.esp += 256;
    g.esi = guest_pop32(&g.esp);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x499874, sub_00499874);
