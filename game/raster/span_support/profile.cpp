// The eight profile records: start, stop, next, reset, colour and current
// index. An index of 8 or more (unsigned) names no record: it would reach
// raster_profile_current and the globals behind it, so those routines touch
// no memory for it and leave the counter unread.
#include "game/crt/crt.h"
#include "game/raster/span_support/span_support.h"

namespace {

uint32_t record_at(uint32_t index) { return RASTER_PROFILE_RECORDS + index * PROFILE_RECORD_SIZE; }

}  // namespace

// 0x49960C raster_profile_set: eax = index, dx = colour; eax = index x 16.
void sub_0049960C() {
    LiftedFrame f = lifted_enter(0x49960C);
    GuestContext& g = guest();
    const uint32_t index = g.eax;
    g.eax = index << 4;
    if (index < RASTER_PROFILE_COUNT) write_u16(record_at(index) + PROFILE_COLOUR, static_cast<uint16_t>(g.edx));
    lifted_return(f);
}
LIFTED_FUNCTION(0x49960C, sub_0049960C);

// 0x499618 raster_profile_select: raster_profile_current = eax.
void sub_00499618() {
    LiftedFrame f = lifted_enter(0x499618);
    raster_profile_current.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x499618, sub_00499618);

// 0x499634 raster_profile_reset: every record's counters to 0, colours kept;
// current 0; eax = 128.
void sub_00499634() {
    LiftedFrame f = lifted_enter(0x499634);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    raster_profile_current.set(0);
    g.eax = 0;
    do {
        const uint32_t record = RASTER_PROFILE_RECORDS + g.eax;
        g.eax += PROFILE_RECORD_SIZE;
        write_u32(record + PROFILE_TOTAL_CYCLES, 0);
        write_u32(record + PROFILE_RUN_CYCLES, 0);
        write_u32(record + PROFILE_START_COUNT, 0);
        write_u16(record + PROFILE_RUNNING, 0);
        f.cmp(g.eax, RASTER_PROFILE_COUNT * PROFILE_RECORD_SIZE);
    } while (f.cond(COND_NE));
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x499634, sub_00499634);

// 0x49966C raster_profile_start: eax = index. A record already running waits
// for a console key first; then run_cycles = f32(counter), start_count + 1.
// eax = index x 16.
void sub_0049966C() {
    LiftedFrame f = lifted_enter(0x49966C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    g.edx = g.eax;
    g.eax <<= 4;
    if (g.edx < RASTER_PROFILE_COUNT) {
        f.cmp16(read_u16(record_at(g.edx) + PROFILE_RUNNING), 1);
        if (f.cond(COND_E)) {
            if (call_direct(f, 0x499683, crt_getch)) return;
        }
        if (call_direct(f, 0x499688, raster_read_cycle_counter)) return;
        g.eax = g.edx << 4;
        g.ecx = 1;
        const uint32_t record = RASTER_PROFILE_RECORDS + g.eax;
        write_f32(record + PROFILE_RUN_CYCLES, static_cast<float>(fpu_unload()));
        const double count = 1.0 + static_cast<double>(read_f32(record + PROFILE_START_COUNT));
        write_u16(record + PROFILE_RUNNING, static_cast<uint16_t>(g.ecx));
        write_f32(record + PROFILE_START_COUNT, static_cast<float>(count));
    }
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x49966C, sub_0049966C);

// 0x4996B4 raster_profile_stop: eax = index; run = counter - run_cycles,
// total += run (from the unrounded run); idle. Every register kept.
void sub_004996B4() {
    LiftedFrame f = lifted_enter(0x4996B4);
    GuestContext& g = guest();
    guest_push32(g.ebx);
    guest_push32(g.edx);
    g.edx = g.eax << 4;
    if (g.eax < RASTER_PROFILE_COUNT) {
        if (call_direct(f, 0x4996C0, raster_read_cycle_counter)) return;
        const uint32_t record = RASTER_PROFILE_RECORDS + g.edx;
        const double run = fpu_unload() - static_cast<double>(read_f32(record + PROFILE_RUN_CYCLES));
        g.ebx = 0;
        write_f32(record + PROFILE_RUN_CYCLES, static_cast<float>(run));
        const double total = run + static_cast<double>(read_f32(record + PROFILE_TOTAL_CYCLES));
        write_u16(record + PROFILE_RUNNING, static_cast<uint16_t>(g.ebx));
        write_f32(record + PROFILE_TOTAL_CYCLES, static_cast<float>(total));
    }
    g.edx = guest_pop32(&g.esp);
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4996B4, sub_004996B4);

// 0x4996E4 raster_profile_next: stops the current record, makes the next
// index current and starts it; eax = new index x 16.
void sub_004996E4() {
    LiftedFrame f = lifted_enter(0x4996E4);
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.eax = raster_profile_current.get();
    if (call_direct(f, 0x4996EF, raster_profile_stop)) return;
    g.edx = raster_profile_current.get() + 1;
    g.eax = g.edx;
    raster_profile_current.set(g.edx);
    if (call_direct(f, 0x499703, raster_profile_start)) return;
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4996E4, sub_004996E4);
