// The cycle counter, the retrace wait, and the cycles of one refresh.
#include "game/raster/span_support/span_support.h"
#include "runtime/cpu/retrace.h"
#include "runtime/cpu/time_stamp.h"

// 0x48A617 raster_read_cycle_counter: the time stamp into raster_cycle_count
// and onto the x87 stack as a signed quadword; eax and edx kept.
void sub_0048A617() {
    LiftedFrame f = lifted_enter(0x48A617);
    GuestContext& g = guest();
    guest_push32(g.eax);
    guest_push32(g.edx);
    guest_rdtsc(g);
    raster_cycle_count.as<uint32_t>(4).set(g.edx);
    raster_cycle_count.as<uint32_t>().set(g.eax);
    fpu_load(static_cast<double>(static_cast<int64_t>(raster_cycle_count.get())));
    g.edx = guest_pop32(&g.esp);
    g.eax = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A617, sub_0048A617);

// 0x48A62F wait_vertical_retrace: pushad; waits out a retrace in progress,
// then for the next one to begin; popad. The flags are the last test's.
void sub_0048A62F() {
    LiftedFrame f = lifted_enter(0x48A62F);
    GuestContext& g = guest();
    {  // pushad
        const uint32_t esp = g.esp;
        guest_push32(g.eax);
        guest_push32(g.ecx);
        guest_push32(g.edx);
        guest_push32(g.ebx);
        guest_push32(esp);
        guest_push32(g.ebp);
        guest_push32(g.esi);
        guest_push32(g.edi);
    }
    g.edx = (g.edx & 0xFFFF0000u) | VGA_INPUT_STATUS_PORT;
    do {
        guest_in8(g);
        f.test8(g.eax, VGA_RETRACE_BIT);
    } while (!f.cond(COND_E));
    do {
        guest_in8(g);
        f.test8(g.eax, VGA_RETRACE_BIT);
    } while (f.cond(COND_E));
    g.edi = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.ebp = guest_pop32(&g.esp);
    g.esp += 4;
    g.ebx = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.eax = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x48A62F, sub_0048A62F);

// 0x4995E4 measure_frame_cycles: ST0 = t1 - f32(t0) between two retrace
// starts; the first reading waits in a float32 slot.
void sub_004995E4() {
    LiftedFrame f = lifted_enter(0x4995E4);
    GuestContext& g = guest();
    guest_push32(g.eax);
    g.esp -= 4;
    if (call_direct(f, 0x4995ED, wait_vertical_retrace)) return;
    if (call_direct(f, 0x4995F2, raster_read_cycle_counter)) return;
    write_f32(g.esp, static_cast<float>(fpu_unload()));
    if (call_direct(f, 0x4995FA, wait_vertical_retrace)) return;
    if (call_direct(f, 0x4995FF, raster_read_cycle_counter)) return;
    fpu_st(0) = fpu_st(0) - static_cast<double>(read_f32(g.esp));
    write_f32(g.esp, static_cast<float>(fpu_st(0)));
    g.esp += 4;
    g.eax = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4995E4, sub_004995E4);

// 0x499620 calibrate_cycle_rate: raster_cycle_rate = f32(cycles x scale).
void sub_00499620() {
    LiftedFrame f = lifted_enter(0x499620);
    if (call_direct(f, 0x499625, measure_frame_cycles)) return;
    const double product = fpu_unload() * static_cast<double>(raster_cycle_rate_scale.get());
    raster_cycle_rate.set(static_cast<float>(product));
    lifted_return(f);
}
LIFTED_FUNCTION(0x499620, sub_00499620);
