// The stack check every compiled guest function makes at entry, and its
// overflow report.
#include "game/crt/crt.h"

namespace {
inline constexpr uint32_t PROBE_STEP = 4096;
inline constexpr uint32_t STD_ERROR_HANDLE = 0xFFFFFFF4;  // -12
const char overflow_text[] = "Stack Overflow!\r\n";
}  // namespace

// 0x45501A crt_stack_overflow: reports the overflow on standard error and
// ends the process with status 1.
void sub_0045501A() {
    LiftedFrame f = lifted_enter(CRT_STACK_OVERFLOW);
    GuestContext& g = guest();
    const uint32_t n = sizeof overflow_text - 1;
    const uint32_t text = crt_stack_alloc(n + 4);
    const uint32_t written = text + n;
    for (uint32_t i = 0; i < n; ++i) write_u8(text + i, static_cast<uint8_t>(overflow_text[i]));
    const uint32_t handle = crt_import(f, SLOT_GetStdHandle, 0x455022, {STD_ERROR_HANDLE});
    crt_import(f, SLOT_WriteFile, 0x455024, {handle, text, n, written, 0});
    crt_import(f, SLOT_ExitProcess, 0x455028, {1});
    crt_stack_release(n + 4);
    g.eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STACK_OVERFLOW, sub_0045501A);

// 0x454FFB crt_stack_check: eax = frame size. Overflows when the size is not
// below esp or when esp - size reaches the thread's stack bottom; otherwise
// touches one word in every page of the new area (the probe at 0x45502A).
void sub_00454FFB() {
    LiftedFrame f = lifted_enter(CRT_STACK_CHECK);
    GuestContext& g = guest();
    const uint32_t size = g.eax;
    const uint32_t bottom = read_u32(crt_thread_data() + THREAD_STACK_BOTTOM);
    f.cmp(size, g.esp);
    if (f.cond(COND_AE) || g.esp - size <= bottom) {
        tail_jump(f, CRT_STACK_OVERFLOW);
        return;
    }
    for (uint32_t off = PROBE_STEP; off < size; off += PROBE_STEP) {
        const uint32_t va = g.esp - off;
        write_u32(va, read_u32(va));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STACK_CHECK, sub_00454FFB);

// The prologue's in-place check (stack_check_frame) reads the same words.
static_assert(lifted_detail::CHK_TEB_USER_POINTER == TEB_USER_POINTER);
static_assert(lifted_detail::CHK_THREAD_STACK_BOTTOM == THREAD_STACK_BOTTOM);
static_assert(lifted_detail::CHK_PROBE_STEP == PROBE_STEP);

// 0x454FEB __CHK: [esp+4] = frame size pushed by the caller. Swaps it with
// eax, runs the check, restores eax and returns over the size. A check that
// passes on a thread whose data exists is done in place with every effect
// of the call (its return address below esp, the probes, the compare's
// flags handed back), here and, without the call, in every prologue
// (stack_check_frame); any other goes through crt_stack_check, which makes
// the data or reports.
void sub_00454FEB() {
    LiftedFrame f = lifted_enter(CRT_CHK);
    GuestContext& g = guest();
    const uint32_t size = read_u32(g.esp + 4);
    write_u32(g.esp + 4, g.eax);
    g.eax = size;
    const uint32_t check_esp = g.esp - 4;
    const uint32_t data = read_u32(g.fs_base + TEB_USER_POINTER);
    if (data != 0 && size < check_esp && check_esp - size > read_u32(data + THREAD_STACK_BOTTOM)) {
        write_u32(check_esp, lifted_detail::CHK_CHECK_RETURN);
        for (uint32_t off = PROBE_STEP; off < size; off += PROBE_STEP) {
            const uint32_t va = check_esp - off;
            write_u32(va, read_u32(va));
        }
        f.cmp(size, check_esp);
    } else if (call_direct(f, 0x454FF5, crt_stack_check)) {
        return;
    }
    g.eax = read_u32(g.esp + 4);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(CRT_CHK, sub_00454FEB);
