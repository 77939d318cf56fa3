// The game's event queues: fixed-capacity rings of 12-byte entries. Producers
// append with post_event; each queue's reader drains it inline, oldest
// first. A full queue drops what is posted to it.
#include "game/system/system_globals.h"

// 0x43B23E create_event_queue: eax = capacity in entries; returns eax = a
// new empty queue, or 0 with nothing held when either block is missing.
// Preserves every register but eax.
void sub_0043B23E() {
    LiftedFrame f = lifted_enter(0x43B23E);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;  // capacity
    g.eax = QUEUE_HEADER_SIZE;
    if (call_direct(f, 0x43B25A, crt_malloc)) return;
    g.ebx = g.eax;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    g.eax = g.esi * ENTRY_SIZE;  // 32-bit product
    if (call_direct(f, 0x43B26E, crt_malloc)) return;
    write_u32(g.ebx + QUEUE_BASE, g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        // Give the header back: a failed creation holds no memory.
        g.eax = g.ebx;
        if (call_direct(f, 0x43B27F, crt_free)) return;
        g.eax = 0;
        goto done;
    }
    write_u32(g.ebx + QUEUE_READ, g.eax);
    write_u32(g.ebx + QUEUE_WRITE, g.eax);
    write_u32(g.ebx + QUEUE_END, g.eax + g.esi * ENTRY_SIZE);
    write_u32(g.ebx + QUEUE_COUNT, 0);
    write_u32(g.ebx + QUEUE_CAPACITY, g.esi);
    g.eax = g.ebx;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B23E, sub_0043B23E);

// 0x43B2E4 destroy_event_queue: eax = queue. Frees the entries, then the
// header; neither is tested for 0 and the caller's variable keeps the
// address. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0043B2E4() {
    LiftedFrame f = lifted_enter(0x43B2E4);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebx = g.eax;
    g.eax = read_u32(g.ebx + QUEUE_BASE);
    if (call_direct(f, 0x43B2FE, crt_free)) return;
    g.eax = g.ebx;
    if (call_direct(f, 0x43B305, crt_free)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B2E4, sub_0043B2E4);

// 0x43B31A post_event: eax = queue, dl = code, ebx = a, ecx = b. Appends the
// entry, or drops it when the queue is full. A queue of 0 (one not made
// yet) drops it the same way rather than reading a header at 0. eax and edx
// are not preserved; ebx, ecx, esi, edi, ebp are.
void sub_0043B31A() {
    LiftedFrame f = lifted_enter(0x43B31A);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push32(g.esi);
    g.esi = g.eax;
    if (g.esi == 0) goto done;
    f.cmp(read_u32(g.esi + QUEUE_COUNT), read_u32(g.esi + QUEUE_CAPACITY));
    if (!f.cond(COND_AE)) {
        g.eax = read_u32(g.esi + QUEUE_WRITE);
        write_u8(g.eax + ENTRY_CODE, static_cast<uint8_t>(g.edx));
        write_u32(g.eax + ENTRY_A, g.ebx);
        write_u32(g.eax + ENTRY_B, g.ecx);
        g.eax += ENTRY_SIZE;
        f.cmp(g.eax, read_u32(g.esi + QUEUE_END));
        if (f.cond(COND_E)) g.eax = read_u32(g.esi + QUEUE_BASE);
        write_u32(g.esi + QUEUE_WRITE, g.eax);
        write_u32(g.esi + QUEUE_COUNT, f.inc(read_u32(g.esi + QUEUE_COUNT)));
    }
done:
    g.esi = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B31A, sub_0043B31A);
