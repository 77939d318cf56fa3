// The game's last-in, first-out memory pool: one heap block from which
// pieces are taken in stack order. Each piece of n bytes is followed by a
// 4-byte back link holding its own start, so giving back the most recent
// piece is one comparison.
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t POOL_RELEASE_REFUSED_TEXT = 0x4C5534;
}  // namespace

// 0x43B026 pool_create: eax = size; returns eax = the pool, or 0 (with the
// header given back when the block cannot be had). Preserves all but eax.
void sub_0043B026() {
    LiftedFrame f = lifted_enter(0x43B026);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;  // size
    g.eax = POOL_HEADER_SIZE;
    if (call_direct(f, 0x43B03E, crt_malloc)) return;
    g.ebx = g.eax;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    g.eax = g.esi;
    if (call_direct(f, 0x43B04D, crt_malloc)) return;
    write_u32(g.ebx + POOL_BASE, g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = g.ebx;
        if (call_direct(f, 0x43B05E, crt_free)) return;
        g.eax = 0;
        goto done;
    }
    write_u32(g.ebx + POOL_SIZE, g.esi);
    write_u32(g.ebx + POOL_TOP, read_u32(g.ebx + POOL_BASE));
    g.eax = g.ebx;
done:
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B026, sub_0043B026);

// 0x43B0AC pool_destroy: eax = pool. Frees the block, then the header.
// Preserves all but eax.
void sub_0043B0AC() {
    LiftedFrame f = lifted_enter(0x43B0AC);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push32(g.ebx);
    g.ebx = g.eax;
    g.eax = read_u32(g.ebx + POOL_BASE);
    if (call_direct(f, 0x43B0C0, crt_free)) return;
    g.eax = g.ebx;
    if (call_direct(f, 0x43B0C7, crt_free)) return;
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B0AC, sub_0043B0AC);

// 0x43B0E2 pool_reset: eax = pool; top = base drops every piece at once.
void sub_0043B0E2() {
    LiftedFrame f = lifted_enter(0x43B0E2);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push32(g.edx);
    g.edx = read_u32(g.eax + POOL_BASE);
    write_u32(g.eax + POOL_TOP, g.edx);
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B0E2, sub_0043B0E2);

// 0x43B111 pool_alloc: eax = pool, edx = n; returns eax = the piece, or 0
// with the pool unchanged when fewer than n + 4 bytes are left. The room is
// tested as (left < 4 or left - 4 < n), which cannot wrap for any n.
// edx is not preserved; ebx, ecx, esi, edi, ebp are.
void sub_0043B111() {
    LiftedFrame f = lifted_enter(0x43B111);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // pool
    g.ebx = read_u32(g.esi + POOL_TOP);
    g.ecx = read_u32(g.esi + POOL_BASE) + read_u32(g.esi + POOL_SIZE) - g.ebx;  // bytes left
    f.cmp(g.ecx, 4);
    if (f.cond(COND_B)) goto refused;
    f.cmp(g.ecx - 4, g.edx);
    if (f.cond(COND_B)) goto refused;
    write_u32(g.ebx + g.edx, g.ebx);  // back link
    write_u32(g.esi + POOL_TOP, g.ebx + g.edx + 4);
    g.eax = g.ebx;
    goto done;
refused:
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B111, sub_0043B111);

// 0x43B192 pool_release: eax = pool, edx = piece; gives back the most recent
// piece (eax = 1), or prints the refusal and returns eax = 0 with the pool
// unchanged. edx is not preserved; ebx, ecx, esi, edi, ebp are.
void sub_0043B192() {
    LiftedFrame f = lifted_enter(0x43B192);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.ebx = read_u32(g.esi + POOL_TOP);
    f.cmp(g.ebx, read_u32(g.esi + POOL_BASE));
    if (!f.cond(COND_A)) goto refused;
    f.cmp(read_u32(g.ebx - 4), g.edx);
    if (!f.cond(COND_E)) goto refused;
    write_u32(g.esi + POOL_TOP, g.edx);
    g.eax = 1;
    goto done;
refused:
    guest_push32(POOL_RELEASE_REFUSED_TEXT);
    if (call_direct(f, 0x43B1D4, crt_printf)) return;
    g.esp += 4;
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B192, sub_0043B192);

// 0x43B1FD pool_free_bytes: eax = pool; returns eax = size - (top - base),
// the next piece's back link included. Preserves all but eax.
void sub_0043B1FD() {
    LiftedFrame f = lifted_enter(0x43B1FD);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push32(g.edx);
    g.edx = f.sub(read_u32(g.eax + POOL_TOP), read_u32(g.eax + POOL_BASE));
    g.eax = f.sub(read_u32(g.eax + POOL_SIZE), g.edx);
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B1FD, sub_0043B1FD);
