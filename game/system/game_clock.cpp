// The game clock: ticks of a fixed length counted from timeGetTime, and a
// timer flag raised at a slower rate. An update adds only the whole ticks
// since the last advance and drops the rest.
#include "game/system/system_globals.h"

// 0x440802 start_clock: eax = ticks per second, edx = timer events per
// second. eax and edx are not preserved; ebx, ecx, esi, edi, ebp are.
void sub_00440802() {
    LiftedFrame f = lifted_enter(0x440802);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax;
    g.ecx = g.edx;
    if (call_indirect(f, 0x440817, read_u32(SLOT_timeGetTime))) return;
    last_timer_time.set(g.eax);
    last_tick_time.set(last_timer_time.get());
    g.edx = 0;
    // A rate of 0 divides to 0: that period is 0.
    tick_period_ms.set(divide_u64_by_u32(g.edx, 1000, g.ebx).quotient);
    timer_period_ms.set(divide_u64_by_u32(g.edx, 1000, g.ecx).quotient);
    clock_timer_flag.set(0);
    game_clock.set(0);
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440802, sub_00440802);

// 0x44086F stop_clock: does nothing; stop_tick_timer does the stopping.
void sub_0044086F() {
    LiftedFrame f = lifted_enter(0x44086F);
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44086F, sub_0044086F);

// 0x440890 update_clock: raises the timer flag when a timer period has
// passed, and adds the whole ticks since the last advance. Both distances
// are the runtime's abs of the wrapping 32-bit difference. eax is not
// preserved.
void sub_00440890() {
    LiftedFrame f = lifted_enter(0x440890);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    if (call_indirect(f, 0x4408A2, read_u32(SLOT_timeGetTime))) return;
    g.esi = g.eax;  // now
    g.eax = g.esi - last_timer_time.get();
    if (call_direct(f, 0x4408AF, crt_abs)) return;
    f.cmp(g.eax, timer_period_ms.get());
    if (f.cond(COND_AE)) {
        clock_timer_flag.set(1);
        last_timer_time.set(g.esi);
    }
    g.eax = g.esi - last_tick_time.get();
    if (call_direct(f, 0x4408D4, crt_abs)) return;
    g.ebx = g.eax;
    f.cmp(g.ebx, tick_period_ms.get());
    if (f.cond(COND_AE)) {
        // A tick period of 0 divides to 0: no ticks are added.
        const Division ticks = divide_u64_by_u32(0, g.ebx, tick_period_ms.get());
        g.eax = ticks.quotient;
        g.edx = ticks.remainder;
        game_clock.set(f.add(game_clock.get(), g.eax));
        last_tick_time.set(g.esi);
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x440890, sub_00440890);
