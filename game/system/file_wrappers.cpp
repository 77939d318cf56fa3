// The game's checked wrappers around the C runtime: file calls that end the
// game through the file-error box when the runtime answers -1, the malloc
// wrapper, free-and-clear, and the heap total.
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t OPEN_FAILED_TEXT = 0x4C4990;
inline constexpr uint32_t READ_FAILED_TEXT = 0x4C49B8;
inline constexpr uint32_t SEEK_FAILED_TEXT = 0x4C49E0;
inline constexpr uint32_t CLOSE_FAILED_TEXT = 0x4C4A08;
inline constexpr uint32_t RUNTIME_FAILED = 0xFFFFFFFF;

// The heap-walk record handed to _heapwalk (14 bytes on the frame).
inline constexpr uint32_t WALK_OFFSET = 0;    // u32, 0 starts the walk
inline constexpr uint32_t WALK_SELECTOR = 4;  // u16
inline constexpr uint32_t WALK_SIZE = 6;      // u32, header included
inline constexpr uint32_t WALK_FREE = 10;     // u32, 0 for an allocated block
}  // namespace

// 0x424CFF checked_malloc: eax = size; returns the runtime's malloc result
// unchanged, 0 included. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00424CFF() {
    LiftedFrame f = lifted_enter(0x424CFF);
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x424D13, crt_malloc)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x424CFF, sub_00424CFF);

// 0x424D37 checked_free: eax = address of a pointer variable. A non-zero
// block is freed, the heap trimmed with _heapmin and the variable cleared.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00424D37() {
    LiftedFrame f = lifted_enter(0x424D37);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.eax = read_u32(g.esi);
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        if (call_direct(f, 0x424D58, crt_free)) return;
        if (call_direct(f, 0x424D5D, crt_heapmin)) return;
        write_u32(g.esi, 0);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x424D37, sub_00424D37);

// 0x424D7B heap_used_total: returns eax = the bytes of all allocated heap
// blocks, headers included, as the runtime's heap walk reports them.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00424D7B() {
    LiftedFrame f = lifted_enter(0x424D7B);
    GuestContext& g = guest();
    if (stack_check(f, 56)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 16;
    const uint32_t record = g.esp;
    g.esi = 0;  // total
    write_u32(record + WALK_OFFSET, 0);
    write_u16(record + WALK_SELECTOR, 0);
    for (;;) {
        g.eax = record;
        if (call_direct(f, 0x424DAA, crt_heapwalk)) return;
        f.test(g.eax, g.eax);
        if (!f.cond(COND_E)) break;
        f.test(read_u32(record + WALK_FREE), read_u32(record + WALK_FREE));
        if (f.cond(COND_E)) g.esi = f.add(g.esi, read_u32(record + WALK_SIZE));
    }
    g.eax = g.esi;
    g.esp += 16;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x424D7B, sub_00424D7B);

// 0x424DDA report_file_error: [esp+4] a number (always 1), [esp+8] the text,
// then any further words, removed by the caller. Shows the text unchanged
// through the fatal box with exit code 999; does not return.
void sub_00424DDA() {
    LiftedFrame f = lifted_enter(0x424DDA);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push32(1);
    guest_push32(FATAL_EXIT_CODE);
    guest_push32(read_u32(f.entry_esp + 8));
    if (call_direct(f, 0x424DF6, fatal_error_box)) return;
    g.esp += 12;
    lifted_return(f);
}
LIFTED_FUNCTION(0x424DDA, sub_00424DDA);

// 0x424E0D checked_open: eax = name, edx = access; returns the runtime's
// handle, or ends the game when open answers -1. edx is not preserved;
// ebx, ecx, esi, edi, ebp are.
void sub_00424E0D() {
    LiftedFrame f = lifted_enter(0x424E0D);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    guest_push32(g.edx);
    guest_push32(g.eax);
    if (call_direct(f, 0x424E2A, crt_open)) return;
    g.esp += 8;
    f.cmp(g.eax, RUNTIME_FAILED);
    if (f.cond(COND_E)) {
        guest_push32(g.esi);
        guest_push32(OPEN_FAILED_TEXT);
        guest_push32(1);
        if (call_direct(f, 0x424E44, report_file_error)) return;
        g.esp += 12;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x424E0D, sub_00424E0D);

namespace {
// checked_read and checked_seek: eax, edx and ebx go to the runtime routine
// as received; -1 reports (1, text, eax, edx, ebx). ecx, esi, edi and ebp
// are preserved; ebx and edx are not.
void checked_three_arguments(uint32_t va, uint32_t frame, LiftedFn runtime, uint32_t text) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = g.ebx;
    if (call_direct(f, ReturnVa::at(va + 0x1C), runtime)) return;
    f.cmp(g.eax, RUNTIME_FAILED);
    if (f.cond(COND_E)) {
        guest_push32(g.ebp);
        guest_push32(g.edi);
        guest_push32(g.esi);
        guest_push32(text);
        guest_push32(1);
        if (call_direct(f, ReturnVa::at(va + 0x34), report_file_error)) return;
        g.esp += 20;
    }
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
}  // namespace

// 0x424E68 checked_read: eax = handle, edx = buffer, ebx = count; returns
// the bytes read (fewer at the end of the file).
void sub_00424E68() { checked_three_arguments(0x424E68, LIFTED_FRAME(60), sub_0045C6BA, READ_FAILED_TEXT); }
LIFTED_FUNCTION(0x424E68, sub_00424E68);

// 0x424ECA checked_seek: eax = handle, edx = offset, ebx = origin; returns
// the new position.
void sub_00424ECA() { checked_three_arguments(0x424ECA, LIFTED_FRAME(60), sub_0045CC17, SEEK_FAILED_TEXT); }
LIFTED_FUNCTION(0x424ECA, sub_00424ECA);

// 0x424F2C checked_close: eax = handle; returns the runtime's 0.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00424F2C() {
    LiftedFrame f = lifted_enter(0x424F2C);
    GuestContext& g = guest();
    if (stack_check(f, 52)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    if (call_direct(f, 0x424F45, crt_close)) return;
    f.cmp(g.eax, RUNTIME_FAILED);
    if (f.cond(COND_E)) {
        guest_push32(g.esi);
        guest_push32(CLOSE_FAILED_TEXT);
        guest_push32(1);
        if (call_direct(f, 0x424F5C, report_file_error)) return;
        g.esp += 12;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x424F2C, sub_00424F2C);
