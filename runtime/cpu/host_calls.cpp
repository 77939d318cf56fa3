// Calls from the host into the guest, the fragment trampoline, thread state
// and block moves.
#include <atomic>
#include <cstring>

#include "runtime/cpu/block_moves.h"
#include "runtime/cpu/lifted.h"
#include "runtime/startup/fatal.h"

// The call helpers compare each callee with float_to_int_chop. Programs
// built without the game (the runtime's own tests) have no definition of it;
// this one stands there and is never called, and the game's takes its place.
[[gnu::weak]] void sub_0045943E() { runtime_fatal("float_to_int_chop was called without the game's definition"); }

void lifted_frame_lost(const LiftedFrame& f) {
    runtime_fatal("the frame of the guest function at 0x%08X was discarded by a call that never unwinds", f.entry_va);
}

void jump_fragment(LiftedFrame& f, uint32_t fragment) {
    GuestContext& g = guest();
    if (f.entered_by_trampoline) {
        g.pending_tail_va = fragment;
        return;
    }
    // current_va is not restored between rounds: each record and message
    // names the fragment that handed the next one back.
    while (fragment != 0) {
        record_indirect(fragment, g.current_va);
        LiftedFn fn = lookup_lifted_function(fragment);
        if (!fn) {
            std::fprintf(stderr, "ITAIL: fragment 0x%08X is not lifted (from 0x%08X)\n", fragment, g.current_va);
            break;
        }
        g.pending_tail_va = 0;
        g.in_trampoline = 1;
        fn();
        g.in_trampoline = 0;
        fragment = g.pending_tail_va;
    }
    g.pending_tail_va = 0;
}

uint32_t call_guest_stdcall(uint32_t va, uint32_t n, const uint32_t* args) {
    LiftedFn fn = lookup_lifted_function(va);
    if (!fn) {
        std::fprintf(stderr, "[callback] no lifted function at 0x%08X\n", va);
        return 0;
    }
    GuestContext& g = guest();
    const uint32_t esp = g.esp, ebx = g.ebx, ecx = g.ecx, edx = g.edx, esi = g.esi, edi = g.edi, ebp = g.ebp;
    for (uint32_t i = n; i > 0; --i) guest_push32(args[i - 1]);
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
    const uint32_t result = g.eax;
    // Restoring esp makes stdcall and cdecl callees alike.
    g.esp = esp, g.ebx = ebx, g.ecx = ecx, g.edx = edx, g.esi = esi, g.edi = edi, g.ebp = ebp;
    return result;
}

uint32_t call_guest_registers(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx) {
    LiftedFn fn = lookup_lifted_function(va);
    if (!fn) {
        std::fprintf(stderr, "[callback] no lifted function at 0x%08X\n", va);
        return 0;
    }
    GuestContext& g = guest();
    const uint32_t s_eax = g.eax, s_esp = g.esp, s_ebx = g.ebx, s_ecx = g.ecx, s_edx = g.edx, s_esi = g.esi,
                   s_edi = g.edi, s_ebp = g.ebp;
    g.eax = eax, g.edx = edx, g.ebx = ebx, g.ecx = ecx;
    guest_push32(DUMMY_RETURN_ADDRESS);
    fn();
    const uint32_t result = g.eax;
    g.eax = s_eax, g.esp = s_esp, g.ebx = s_ebx, g.ecx = s_ecx, g.edx = s_edx, g.esi = s_esi, g.edi = s_edi,
    g.ebp = s_ebp;
    return result;
}

void init_guest_thread_state(uint32_t teb, uint32_t stack_base, uint32_t stack_size) {
    GuestContext& g = guest();
    g.fpu_control = FPU_CONTROL_DEFAULT;
    g.fpu_depth = 0;
    g.fs_base = teb;
    write_u32(teb + 0x00, 0xFFFFFFFFu);  // end of the exception-handler chain
    write_u32(teb + 0x04, stack_base + stack_size);
    write_u32(teb + 0x08, stack_base);
    write_u32(teb + 0x18, teb);
    g.esp = stack_base + stack_size - 64;
}

namespace block_moves {
std::atomic<BlockCopyHook> copy_hook{nullptr};
}  // namespace block_moves
namespace {
std::atomic<BlockFillHook> block_fill_hook{nullptr};
}  // namespace

void set_block_copy_hook(BlockCopyHook hook) { block_moves::copy_hook.store(hook); }
void set_block_fill_hook(BlockFillHook hook) { block_fill_hook.store(hook); }

void rep_movs(LiftedFrame& f, uint32_t site, uint32_t element_size) {
    GuestContext& g = guest();
    const BlockCopyHook copy = block_moves::copy_hook.load(std::memory_order_relaxed);
    rep_movs_finish(f, element_size, copy && copy(site, g.esi, g.edi, g.ecx, element_size, f.direction));
}

void rep_stos(LiftedFrame& f, uint32_t site, uint32_t element_size) {
    GuestContext& g = guest();
    const uint32_t count = g.ecx;
    const uint32_t bytes = count * element_size;
    const uint32_t value = element_size == 1 ? (g.eax & 0xFF) : element_size == 2 ? (g.eax & 0xFFFF) : g.eax;
    const BlockFillHook fill = block_fill_hook.load(std::memory_order_relaxed);
    if (!fill || !fill(site, g.edi, g.eax, count, element_size, f.direction)) {
        const uint32_t low = f.direction > 0 ? g.edi : g.edi - bytes + element_size;
        // A value of equal bytes (a clear, above all) is one memset; the
        // element loops stay scalar.
        if ((value & 0xFFu) * (element_size == 4 ? 0x01010101u : element_size == 2 ? 0x0101u : 1u) == value)
            std::memset(guest_ptr(low), static_cast<int>(value & 0xFFu), static_cast<size_t>(count) * element_size);
        else if (element_size == 4)
            fill_dwords(guest_ptr(low), value, count);
        else if (element_size == 2)
            fill_words(guest_ptr(low), static_cast<uint16_t>(value), count);
        else
            std::memset(guest_ptr(low), static_cast<int>(value), count);
    }
    if (f.direction > 0)
        g.edi += bytes;
    else
        g.edi -= bytes;
    g.ecx = 0;
}
