// GuestContext: the guest CPU state of the calling host thread.
//
// Every host thread that runs guest code has its own copy in thread-local
// storage. It starts from a constant template (all zero, x87 control word
// 0x027F), so a thread that never ran guest code still sees a sane state.
// Thread-safety: each thread touches only its own context.
#pragma once

#include <cstdint>

struct GuestTlsSlot {
    uint32_t generation;
    uint32_t value;
};

// The x87 register stack as the hardware keeps it: eight slots and the slot
// of ST(0). A push or a pop moves the top, not the values; st[i] is ST(i).
struct FpuStack {
    double slot[8];
    uint32_t top;  // slot of ST(0)
    double& operator[](int i) { return slot[(top + static_cast<uint32_t>(i)) & 7u]; }
    const double& operator[](int i) const { return slot[(top + static_cast<uint32_t>(i)) & 7u]; }
};

struct GuestContext {
    uint16_t fpu_control;  // x87 control word; RC bits 10-11 steer rounding
    uint32_t esp;
    uint32_t ebx, ecx, edx, esi, edi, ebp, eax;
    FpuStack fpu_stack;
    int32_t fpu_depth;
    uint32_t flags_kind;  // FlagsKind handed from a returning function to its caller
    uint32_t flags_a, flags_b;
    uint32_t flags_carry;
    uint16_t segments[4];  // ds, es, fs, gs: moved around, never used for addressing
    uint32_t fs_base;      // guest address of the thread's TEB
    uint32_t current_va;   // the lifted function now running
    uint32_t in_trampoline;
    uint32_t pending_tail_va;
    void* exit_jump;  // host jump buffer of a guest thread's body; null on the main thread
    GuestTlsSlot tls_slots[64];
    uint32_t last_error;
    int32_t reference_depth;  // replacements are bypassed while above 0
    uint32_t commit_cache_end, commit_cache_start, commit_cache_enabled;
};

inline constexpr uint16_t FPU_CONTROL_DEFAULT = 0x027F;
constexpr GuestContext make_guest_context_template() {
    GuestContext c{};
    c.fpu_control = FPU_CONTROL_DEFAULT;
    return c;
}
inline constexpr GuestContext GUEST_CONTEXT_TEMPLATE = make_guest_context_template();

extern constinit thread_local GuestContext guest_context_tls;

// The calling thread's guest state.
inline GuestContext& guest() { return guest_context_tls; }
