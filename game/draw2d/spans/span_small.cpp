// The small routines beside the span rasterizer: pixel marks, a dword copy,
// the frame fill and its timed benchmark, two cycle-count timer slots and the
// pair-table conversions.
#include "game/draw2d/spans/span_support.h"
#include "runtime/cpu/time_stamp.h"

namespace {
constexpr uint32_t FILL_VALUE = 0x7F7F7F7F;

void start_slot(LiftedFrame& f, GuestContext& g, uint32_t slot) {
    draw2d_push_all();
    guest_rdtsc(g);
    write_u32(slot, g.eax);
    write_u32(slot + 4, g.edx);
    draw2d_pop_all();
    lifted_return(f);
}

// slot = counter - slot; eax its low dword; the flags of the high sbb.
void stop_slot(LiftedFrame& f, GuestContext& g, uint32_t slot) {
    guest_push32(g.edx);
    guest_rdtsc(g);
    const uint32_t low = read_u32(slot), high = read_u32(slot + 4);
    const uint32_t borrow = g.eax < low;
    g.eax -= low;
    const uint32_t flags = sbb_flags(g.edx, high, borrow);
    g.edx = g.edx - high - borrow;
    f.word(flags, flags & 1u);
    write_u32(slot, g.eax);
    write_u32(slot + 4, g.edx);
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}

// push ebp; mov ebp, esp; pushad; push es, and its reverse.
void enter_with_es(GuestContext& g) {
    draw2d_enter_frame();
    guest_push32(g.segments[SEG_ES]);
}
void leave_with_es(GuestContext& g) {
    g.segments[SEG_ES] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_leave_frame();
}
}  // namespace

// 0x403E93 draw_red_marks: eax columns of a ten-row red bar at the draw
// target's top left; the body runs before the count is tested.
void sub_00403E93() {
    LiftedFrame f = lifted_enter(0x403E93);
    GuestContext& g = guest();
    g.ebx = screen_width.get() << 1;
    g.edi = current_draw_target.get();
    do {
        guest_push32(g.edi);
        for (int pair = 0; pair < 5; ++pair) {
            write_u16(g.edi, 0xF800);
            write_u16(g.edi + g.ebx, 0xF800);
            if (pair < 4) g.edi += 2 * g.ebx;
        }
        g.edi = guest_pop32(&g.esp);
        g.edi += 2;
        g.eax = f.dec(g.eax);
    } while (f.cond(COND_G));
    lifted_return(f);
}
LIFTED_FUNCTION(0x403E93, sub_00403E93);

// 0x404078 copy_dwords: [esp+4] -, destination, source, count.
void sub_00404078() {
    LiftedFrame f = lifted_enter(0x404078);
    GuestContext& g = guest();
    enter_with_es(g);
    g.eax = read_u32(g.ebp + 8);
    g.edi = read_u32(g.ebp + 12);
    g.esi = read_u32(g.ebp + 16);
    g.ecx = read_u32(g.ebp + 20);
    rep_movs(f, 0x40408B, 4);
    leave_with_es(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404078, sub_00404078);

// 0x404091 plot_white_pixel: [esp+4] x, y, -, buffer (the caller removes
// them); 0xFFFF at 2 (640 y + x) when x <= 639 and y <= 399 unsigned.
void sub_00404091() {
    LiftedFrame f = lifted_enter(0x404091);
    GuestContext& g = guest();
    enter_with_es(g);
    g.eax = read_u32(g.ebp + 8);
    g.edx = read_u32(g.ebp + 12);
    g.ebx = read_u32(g.ebp + 16);
    g.esi = read_u32(g.ebp + 20);
    f.cmp(g.eax, 639);
    if (!f.cond(COND_A)) {
        f.cmp(g.edx, 399);
        if (!f.cond(COND_A)) {
            g.edx *= 640;
            g.eax = (g.eax + g.edx) << 1;
            write_u16(g.esi + g.eax, 0xFFFF);
        }
    }
    leave_with_es(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404091, sub_00404091);

// 0x4040C8 benchmark_copy_fill: one frame-sized copy and fill timed with
// slot B into benchmark_cycles.
void sub_004040C8() {
    LiftedFrame f = lifted_enter(0x4040C8);
    GuestContext& g = guest();
    draw2d_push_all();
    if (call_direct(f, 0x4040CE, start_cycle_count_b)) return;
    guest_push32(g.segments[SEG_ES]);
    guest_push32(g.segments[SEG_DS]);
    g.segments[SEG_ES] = static_cast<uint16_t>(guest_pop32(&g.esp));
    g.esi = frame_640x480.get();
    g.edi = 0;
    g.ecx = BENCHMARK_DWORDS;
    // The copy's destination is guest address 0, where nothing is mapped:
    // it is skipped, leaving the registers as the move would.
    g.esi += 4 * g.ecx;
    g.edi += 4 * g.ecx;
    g.ecx = 0;
    g.segments[SEG_ES] = static_cast<uint16_t>(guest_pop32(&g.esp));
    g.eax = FILL_VALUE;
    g.edi = BENCHMARK_FILL_AREA + 1;
    g.ecx = BENCHMARK_DWORDS;
    rep_stos(f, 0x4040F1, 4);
    if (call_direct(f, 0x4040F8, stop_cycle_count_b)) return;
    benchmark_cycles.set(g.eax);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4040C8, sub_004040C8);

// 0x404100 fill_benchmark_area: 0x96000 bytes of 0x7F from 0x4F7710.
void sub_00404100() {
    LiftedFrame f = lifted_enter(0x404100);
    GuestContext& g = guest();
    draw2d_push_all();
    g.eax = FILL_VALUE;
    g.edi = BENCHMARK_FILL_AREA;
    g.ecx = BENCHMARK_DWORDS;
    rep_stos(f, 0x404111, 4);
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x404100, sub_00404100);

// 0x404115 pair_table_convert: [esp+4] source, destination, table; each
// source word becomes the table's dword for it (128,000 of them).
void sub_00404115() {
    LiftedFrame f = lifted_enter(0x404115);
    GuestContext& g = guest();
    draw2d_enter_frame();
    g.esi = read_u32(g.ebp + 8);
    g.edi = read_u32(g.ebp + 12);
    g.ebx = read_u32(g.ebp + 16);
    g.eax = 0;
    g.ecx = 0;
    g.ebp = 64000;
    do {
        g.eax = read_u16(g.esi);
        g.ecx = read_u16(g.esi + 2);
        write_u32(g.edi, read_u32(g.ebx + 4 * g.eax));
        write_u32(g.edi + 4, read_u32(g.ebx + 4 * g.ecx));
        g.esi += 4;
        g.edi += 8;
        g.ebp = f.dec(g.ebp);
    } while (g.ebp != 0);
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x404115, sub_00404115);

// 0x40414C pair_table_convert_half: [esp+4] source, destination, table, -;
// the even bytes of each source group, at half width (32,000 dwords).
void sub_0040414C() {
    LiftedFrame f = lifted_enter(0x40414C);
    GuestContext& g = guest();
    draw2d_enter_frame();
    guest_push32(g.segments[SEG_FS]);
    g.esi = read_u32(g.ebp + 8);
    g.edi = read_u32(g.ebp + 12);
    g.ebx = read_u32(g.ebp + 16);
    g.edx = read_u32(g.ebp + 20);
    g.eax = 0;
    g.ecx = 0;
    g.ebp = 16000;
    do {
        g.eax = read_u8(g.esi) | uint32_t{read_u8(g.esi + 2)} << 8;
        g.ecx = read_u8(g.esi + 4) | uint32_t{read_u8(g.esi + 6)} << 8;
        write_u32(g.edi, read_u32(g.ebx + 4 * g.eax));
        write_u32(g.edi + 4, read_u32(g.ebx + 4 * g.ecx));
        g.esi += 8;
        g.edi += 8;
        g.ebp = f.dec(g.ebp);
    } while (g.ebp != 0);
    g.segments[SEG_FS] = static_cast<uint16_t>(guest_pop32(&g.esp));
    draw2d_leave_frame();
    lifted_return(f);
}
LIFTED_FUNCTION(0x40414C, sub_0040414C);

// The cycle-count timer slots: a start stores the counter, a stop leaves
// the ticks since in the slot and its low dword in eax.
void sub_00404220() {
    LiftedFrame f = lifted_enter(0x404220);
    start_slot(f, guest(), CYCLE_TIMER_B);
}
LIFTED_FUNCTION(0x404220, sub_00404220);

void sub_00404230() {
    LiftedFrame f = lifted_enter(0x404230);
    start_slot(f, guest(), CYCLE_TIMER_A);
}
LIFTED_FUNCTION(0x404230, sub_00404230);

void sub_00404240() {
    LiftedFrame f = lifted_enter(0x404240);
    stop_slot(f, guest(), CYCLE_TIMER_B);
}
LIFTED_FUNCTION(0x404240, sub_00404240);

void sub_0040425C() {
    LiftedFrame f = lifted_enter(0x40425C);
    stop_slot(f, guest(), CYCLE_TIMER_A);
}
LIFTED_FUNCTION(0x40425C, sub_0040425C);
