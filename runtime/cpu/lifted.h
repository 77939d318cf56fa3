// The protocol every lifted function follows.
//
// A lifted function is a host function without parameters or result that
// performs one guest function's instructions on the calling thread's
// GuestContext. It opens a `LiftedFrame`, works on registers and guest
// memory, makes its calls through the helpers below and ends with
// `lifted_return` (or a tail jump). See docs/lifted-functions.md for a worked
// example.
//
//     void sub_0043B31A() {
//         LiftedFrame f = lifted_enter(0x43B31A);
//         GuestContext& g = guest();
//         if (stack_check(f, 40)) return;
//         ...
//         if (call_direct(f, 0x43B32F, pool_alloc)) return;  // frame unwound
//         ...
//         lifted_return(f);
//     }
//     LIFTED_FUNCTION(0x43B31A, sub_0043B31A);
//
// Thread-safety: everything works on the calling thread's own state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/cpu/dispatch.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/x86_routines.h"
#include "runtime/memory/guest_memory.h"

// x87 results are host doubles rounded once per guest operation: a fused
// multiply-add or a reassociated sum gives other bits than the guest's.
#if defined(__FAST_MATH__)
#error "lifted code must not be built with fast-math flags"
#endif

// One declaration per guest function, in its group's header: the sub_
// function (the name reports and the crash reporter's symbols use) and the
// readable alias that call sites name.
//     GUEST_FUNCTION(sub_0043A6BB, poll_input);  // eax ... -> al
#define GUEST_FUNCTION(sub, alias) \
    void sub();                    \
    inline constexpr LiftedFn alias = &sub

// A guest return address: the address after a call instruction. It is the
// second argument of every call helper, and only a constant makes one, so a
// computed target cannot stand in its place.
struct ReturnVa {
    consteval ReturnVa(uint32_t address) : va(address) {}
    // A return address worked out from the code's layout (the prologue).
    static constexpr ReturnVa at(uint32_t address) { return ReturnVa(address, 0); }
    uint32_t va;

  private:
    constexpr ReturnVa(uint32_t address, int) : va(address) {}
};

// The locals every lifted function keeps: its entry esp, whether the
// fragment trampoline entered it, its own copy of the lazy flags and the
// direction flag.
struct LiftedFrame {
    uint32_t entry_va;
    uint32_t entry_esp;
    uint32_t entered_by_trampoline;
    uint32_t flags_kind;
    uint32_t flags_a;
    uint32_t flags_b;
    uint32_t flags_carry;
    int32_t direction;  // +1 after cld, -1 after std

    // Flag-setting operations record their operands; conditions are
    // evaluated only when a branch asks.
    uint32_t sub(uint32_t a, uint32_t b) { return set(FLAGS_SUB, a, b), a - b; }
    void cmp(uint32_t a, uint32_t b) { set(FLAGS_SUB, a, b); }
    uint32_t add(uint32_t a, uint32_t b) { return set(FLAGS_ADD, a, b), a + b; }
    void test(uint32_t a, uint32_t b) { set(FLAGS_LOGIC, a, b), flags_carry = 0; }
    uint32_t logic(uint32_t r) { return set(FLAGS_LOGIC, r, r), flags_carry = 0, r; }  // or, xor, and's result
    // inc and dec leave CF as the previous operation left it.
    uint32_t inc(uint32_t a) { return flags_carry = carry(), set(FLAGS_INC, a, 1), a + 1; }
    uint32_t dec(uint32_t a) { return flags_carry = carry(), set(FLAGS_DEC, a, 1), a - 1; }
    void word(uint32_t eflags, uint32_t carry) { set(FLAGS_WORD, eflags, 0), flags_carry = carry & 1u; }
    // Byte and word forms (cmp al, ..; test ax, ..): the flags of the narrow
    // width, PF and AF included, recorded as an explicit EFLAGS word. The
    // operands' upper bits are ignored; sub answers the narrow result.
    uint32_t sub8(uint32_t a, uint32_t b) { return narrow(narrow_sub_eflags(a, b, 8)), (a - b) & 0xFFu; }
    uint32_t sub16(uint32_t a, uint32_t b) { return narrow(narrow_sub_eflags(a, b, 16)), (a - b) & 0xFFFFu; }
    void cmp8(uint32_t a, uint32_t b) { narrow(narrow_sub_eflags(a, b, 8)); }
    void cmp16(uint32_t a, uint32_t b) { narrow(narrow_sub_eflags(a, b, 16)); }
    void test8(uint32_t a, uint32_t b) { narrow(narrow_logic_eflags(a & b, 8)); }
    void test16(uint32_t a, uint32_t b) { narrow(narrow_logic_eflags(a & b, 16)); }

    bool cond(ConditionCode cc) const {
        return lazy_condition_carry(flags_kind, flags_a, flags_b, cc, flags_carry);
    }
    uint32_t carry() const { return lazy_carry(flags_kind, flags_a, flags_b, flags_carry); }
    uint32_t eflags() const { return lazy_eflags(flags_kind, flags_a, flags_b, flags_carry, direction); }

  private:
    void narrow(uint32_t eflags) { word(eflags, eflags & 1u); }
    void set(uint32_t kind, uint32_t a, uint32_t b) {
        flags_kind = kind;
        flags_a = a;
        flags_b = b;
    }
};

inline LiftedFrame lifted_enter(uint32_t va) {
    GuestContext& g = guest();
    LiftedFrame f{va, g.esp, 0, FLAGS_NONE, 0, 0, 0, +1};
    g.current_va = va;
    return f;
}

// Entry of a trampoline-capable function (every fragment is one): its
// unwound-frame test never fires, and it remembers whether the trampoline
// called it.
inline LiftedFrame lifted_enter_fragment(uint32_t va) {
    GuestContext& g = guest();
    LiftedFrame f{va, 0xFFFFFFFFu, g.in_trampoline, FLAGS_NONE, 0, 0, 0, +1};
    g.in_trampoline = 0;
    g.current_va = va;
    return f;
}

inline void guest_push32(uint32_t v) {
    GuestContext& g = guest();
    g.esp -= 4;
    write_u32(g.esp, v);
}

// Saved registers, pushed on the guest stack in this order and popped in the
// reverse one, as a routine's prologue and epilogue do.
enum SavedRegisters : uint32_t {
    SAVE_EBX = 1,
    SAVE_ECX = 2,
    SAVE_EDX = 4,
    SAVE_ESI = 8,
    SAVE_EDI = 16,
    SAVE_EBP = 32,
    SAVE_EBX_TO_EBP = 63,
};

// The bytes the registers of a mask take on the stack. Straight-line: GCC
// at -O2 keeps a loop over the bits as a loop even for a constant mask.
constexpr uint32_t saved_registers_bytes(uint32_t mask) {
    return 4 * ((mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1) + ((mask >> 4) & 1) +
                ((mask >> 5) & 1));
}

// The registers are read and esp kept in locals before the first store: a
// guest store may alias the context as far as the compiler knows, and would
// otherwise make it reload esp and the next register after every push.
// Where esp cannot wrap, the words go through one host pointer (one store
// each); near address 0 each guest store wraps on its own. Always inline:
// with its constant mask a call is a few stores.
[[gnu::always_inline]] inline void guest_push_registers(uint32_t mask) {
    GuestContext& g = guest();
    const uint32_t ebx = g.ebx, ecx = g.ecx, edx = g.edx, esi = g.esi, edi = g.edi, ebp = g.ebp;
    uint32_t sp = g.esp;
    const uint32_t bytes = saved_registers_bytes(mask);
    if (sp >= bytes) [[likely]] {
        uint8_t* p = guest_ptr(sp);
        const auto put = [&p](uint32_t v) { std::memcpy(p -= 4, &v, 4); };
        if (mask & SAVE_EBX) put(ebx);
        if (mask & SAVE_ECX) put(ecx);
        if (mask & SAVE_EDX) put(edx);
        if (mask & SAVE_ESI) put(esi);
        if (mask & SAVE_EDI) put(edi);
        if (mask & SAVE_EBP) put(ebp);
        g.esp = sp - bytes;
        return;
    }
    if (mask & SAVE_EBX) write_u32(sp -= 4, ebx);
    if (mask & SAVE_ECX) write_u32(sp -= 4, ecx);
    if (mask & SAVE_EDX) write_u32(sp -= 4, edx);
    if (mask & SAVE_ESI) write_u32(sp -= 4, esi);
    if (mask & SAVE_EDI) write_u32(sp -= 4, edi);
    if (mask & SAVE_EBP) write_u32(sp -= 4, ebp);
    g.esp = sp;
}

[[gnu::always_inline]] inline void guest_pop_registers(uint32_t mask) {
    GuestContext& g = guest();
    uint32_t sp = g.esp;
    const uint32_t bytes = saved_registers_bytes(mask);
    if (uint64_t{sp} + bytes <= 0x100000000u) [[likely]] {
        const uint8_t* p = guest_ptr(sp);
        const auto take = [&p] {
            uint32_t v;
            std::memcpy(&v, p, 4);
            p += 4;
            return v;
        };
        if (mask & SAVE_EBP) g.ebp = take();
        if (mask & SAVE_EDI) g.edi = take();
        if (mask & SAVE_ESI) g.esi = take();
        if (mask & SAVE_EDX) g.edx = take();
        if (mask & SAVE_ECX) g.ecx = take();
        if (mask & SAVE_EBX) g.ebx = take();
        g.esp = sp + bytes;
        return;
    }
    const auto pop = [&sp] {
        const uint32_t v = read_u32(sp);
        sp += 4;
        return v;
    };
    if (mask & SAVE_EBP) g.ebp = pop();
    if (mask & SAVE_EDI) g.edi = pop();
    if (mask & SAVE_ESI) g.esi = pop();
    if (mask & SAVE_EDX) g.edx = pop();
    if (mask & SAVE_ECX) g.ecx = pop();
    if (mask & SAVE_EBX) g.ebx = pop();
    g.esp = sp;
}

#ifdef MORVANE_STAND_INS
// Test builds only: the function a test put in place of fn, or fn itself.
LiftedFn stand_in_for(LiftedFn fn);
#endif

// __CHK, the guest C runtime's stack check: declared here because the
// prologue below calls it; crt.h names the rest of the runtime.
GUEST_FUNCTION(sub_00454FEB, crt_chk);
// float_to_int_chop, the runtime's ST0-toward-zero routine, likewise: the
// call helpers do its work in place (see below).
GUEST_FUNCTION(sub_0045943E, float_to_int_chop);
[[noreturn]] void lifted_frame_lost(const LiftedFrame& f);

// Where a prologue's __CHK call returns, counted from the routine's entry:
// `push imm8` (2 bytes) below 128, `push imm32` (5) from 128 up, then the
// 5-byte call; the wide form pushes a 32-bit immediate whatever the size.
constexpr uint32_t stack_check_return_offset(uint32_t frame_size) { return (frame_size < 128 ? 2u : 5u) + 5u; }
inline constexpr uint32_t STACK_CHECK_WIDE_RETURN = 10;
// A frame pushed in the wide form. Only LIFTED_FRAME_WIDE makes one, so a
// routine's registered form is the one its prologue pushes, and a helper
// that runs the wide prologue takes this type, never a plain size.
struct WideFrame {
    uint32_t size;
};
#ifdef MORVANE_STAND_INS
// Tests' build: a prologue whose return offset is not the form its routine
// registered (a helper that took the short push for a wide frame's size)
// fails the running test.
void lifted_prologue_checked(const LiftedFrame& f, uint32_t return_offset);
#define LIFTED_PROLOGUE_CHECK_(f, offset) lifted_prologue_checked((f), (offset))
#else
#define LIFTED_PROLOGUE_CHECK_(f, offset) (void)0
#endif

// The call helpers differ between the program's build and the tests' build
// (which asks the stand-in table), and units of both kinds meet in one test
// program: each build's helpers have their own names, so the linker never
// takes one build's inline copy for the other's.
#ifdef MORVANE_STAND_INS
#define MORVANE_CALL_HELPERS call_helpers_with_stand_ins
#else
#define MORVANE_CALL_HELPERS call_helpers
#endif
inline namespace MORVANE_CALL_HELPERS {

namespace lifted_detail {
inline void reload_flags(LiftedFrame& f, const GuestContext& g) {
    f.flags_kind = g.flags_kind;
    f.flags_a = g.flags_a;
    f.flags_b = g.flags_b;
    f.flags_carry = g.flags_carry;
}

// A call of float_to_int_chop, done here with every effect the routine has:
// the return address and its two control words (the caller's, then the
// chopping one: the caller's low byte and high byte 0x1F) below esp, ST0
// rounded toward zero, esp and the control word as they were, and the lazy
// flags of a routine that sets none handed back. The call would cost more
// than the rounding.
// Its effects but the rounding itself (which rounds toward zero):
inline void chop_effects(LiftedFrame& f, ReturnVa return_va) {
    GuestContext& g = guest();
    const uint16_t caller = g.fpu_control;
    write_u32(g.esp - 4, return_va.va);
    write_u16(g.esp - 12, caller);
    write_u16(g.esp - 10, static_cast<uint16_t>((caller & 0x00FFu) | 0x1F00u));
    g.flags_kind = FLAGS_NONE;
    g.flags_a = g.flags_b = g.flags_carry = 0;
    reload_flags(f, g);
}
inline void chop_in_place(LiftedFrame& f, ReturnVa return_va) {
    chop_effects(f, return_va);
    GuestContext& g = guest();
    g.fpu_stack[0] = std::trunc(g.fpu_stack[0]);
}

// Whether a call of float_to_int_chop is the runtime's own chop (a test may
// stand another routine in): ST0 is then whole after it.
inline bool chop_is_in_place() {
#ifdef MORVANE_STAND_INS
    return stand_in_for(float_to_int_chop) == float_to_int_chop;
#else
    return true;
#endif
}

// Pushes the return address, runs the callee and takes its flags. True when
// the callee discarded this function's frame (a guest longjmp to an outer
// frame): the caller must then return at once.
inline bool call_and_check(LiftedFrame& f, ReturnVa return_va, LiftedFn fn) {
    GuestContext& g = guest();
#ifdef MORVANE_STAND_INS
    fn = stand_in_for(fn);  // a test's stand-in for the chop is called as it is
#endif
    if (fn == float_to_int_chop) {
        chop_in_place(f, return_va);
        return g.esp > f.entry_esp;
    }
    const uint32_t saved_va = g.current_va;
    guest_push32(return_va.va);
    fn();
    g.current_va = saved_va;
    reload_flags(f, g);
    return g.esp > f.entry_esp;
}
}  // namespace lifted_detail

// call T, with T known when the code was lifted. True: return at once. Every
// call site tests the answer: `if (call_direct(...)) return;`.
[[nodiscard]] inline bool call_direct(LiftedFrame& f, ReturnVa return_va, LiftedFn fn) {
    return lifted_detail::call_and_check(f, return_va, fn);
}

// call through a register or memory operand. An unresolved target prints the
// ICALL line, leaves eax = 0 and pushes nothing. True: return at once.
[[nodiscard]] inline bool call_indirect(LiftedFrame& f, ReturnVa return_va, uint32_t target) {
    GuestContext& g = guest();
    record_indirect(target, g.current_va);
    if (LiftedFn fn = resolve_guest_target(target)) return lifted_detail::call_and_check(f, return_va, fn);
    std::fprintf(stderr, "ICALL: unresolved VA 0x%08X from 0x%08X\n", target, g.current_va);
    g.eax = 0;
    return false;
}

// Calls from host helpers that answer a value and so cannot return early,
// to callees that never discard their caller's frame (bridges, the C
// runtime's file and stream routines). A callee that does is a fault: the
// program stops with a report instead of running on a lost frame.
inline void call_direct_leaf(LiftedFrame& f, ReturnVa return_va, LiftedFn fn) {
    if (call_direct(f, return_va, fn)) lifted_frame_lost(f);
}
inline void call_indirect_leaf(LiftedFrame& f, ReturnVa return_va, uint32_t target) {
    if (call_indirect(f, return_va, target)) lifted_frame_lost(f);
}

// The prologue nearly every game routine opens with, at its entry:
// `push <frame>; call __CHK` (the runtime's stack check removes its
// argument). The push is 2 bytes for frames below 128 and 5 from 128 up, so
// the call returns to entry + 7 or entry + 10. True: return at once.
// Routines write it as `if (stack_check(f, 56)) return;` (the macro below,
// which registers the frame); a helper shared by several routines calls
// this one with the frame its caller registered (LIFTED_FRAME).
namespace lifted_detail {
// Where __CHK finds the thread's stack bottom: the TEB's user pointer names
// the runtime's thread data, whose first word is the bottom.
inline constexpr uint32_t CHK_TEB_USER_POINTER = 0x14;
inline constexpr uint32_t CHK_THREAD_STACK_BOTTOM = 0;
// The address inside __CHK after its call of crt_stack_check, left below
// esp by the check's own call.
inline constexpr uint32_t CHK_CHECK_RETURN = 0x454FF5;
inline constexpr uint32_t CHK_PROBE_STEP = 4096;

// `push <frame>; call __CHK` done in place where the check passes on a
// thread whose data exists, with every effect the call has: the caller's eax
// over the pushed size and the return address below esp, the check's own
// return address below those, the probes, and the flags of its compare
// handed back; esp, eax and current_va as they were. Every prologue runs
// it, and the call costs more than the check. False: not done (no thread
// data, an overflow, or a test's stand-in): the caller makes the call.
inline bool chk_in_place(LiftedFrame& f, uint32_t frame_size, ReturnVa return_va) {
#ifdef MORVANE_STAND_INS
    if (stand_in_for(crt_chk) != crt_chk) return false;
#endif
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    const uint32_t check_esp = esp - 12;
    const uint32_t data = read_u32(g.fs_base + CHK_TEB_USER_POINTER);
    if (data == 0 || frame_size >= check_esp || check_esp - frame_size <= read_u32(data + CHK_THREAD_STACK_BOTTOM))
        return false;
    write_u32(esp - 4, g.eax);
    write_u32(esp - 8, return_va.va);
    write_u32(check_esp, CHK_CHECK_RETURN);
    for (uint32_t off = CHK_PROBE_STEP; off < frame_size; off += CHK_PROBE_STEP)
        write_u32(check_esp - off, read_u32(check_esp - off));
    g.flags_kind = FLAGS_SUB;
    g.flags_a = frame_size;
    g.flags_b = check_esp;
    g.flags_carry = 0;
    reload_flags(f, g);
    return true;
}
}  // namespace lifted_detail

[[nodiscard]] inline bool stack_check_frame(LiftedFrame& f, uint32_t frame_size) {
    LIFTED_PROLOGUE_CHECK_(f, stack_check_return_offset(frame_size));
    const ReturnVa return_va = ReturnVa::at(f.entry_va + stack_check_return_offset(frame_size));
    if (lifted_detail::chk_in_place(f, frame_size, return_va)) return false;
    guest_push32(frame_size);
    return call_direct(f, return_va, crt_chk);
}
// The same prologue where the compiler pushed the frame as a 32-bit
// immediate whatever its size (a 5-byte push): the call returns to entry + 10.
// The frame comes from LIFTED_FRAME_WIDE, which registers that form.
[[nodiscard]] inline bool stack_check_frame_wide(LiftedFrame& f, WideFrame frame) {
    LIFTED_PROLOGUE_CHECK_(f, STACK_CHECK_WIDE_RETURN);
    const ReturnVa return_va = ReturnVa::at(f.entry_va + STACK_CHECK_WIDE_RETURN);
    if (lifted_detail::chk_in_place(f, frame.size, return_va)) return false;
    guest_push32(frame.size);
    return call_direct(f, return_va, crt_chk);
}

}  // namespace MORVANE_CALL_HELPERS

// Each prologue's frame size and form, gathered at compile time for the
// frame-table test: in the tests' build every registered frame puts its
// routine's (guest address, frame, return offset) into the section
// morvane_frames, which the test reads between __start_morvane_frames and
// __stop_morvane_frames. The program's build carries none of it, and
// nothing runs at start-up. The address is the one the enclosing sub_
// function's name gives, so the entry cannot name another routine, the size
// pushed is the registered constant itself, and the return offset is the
// one the prologue that takes the value pushes (entry + 7 or + 10).
struct alignas(8) LiftedFrameSize {
    uint32_t va;
    uint32_t frame;
    uint32_t return_offset;  // the __CHK call's return address minus va
};
#ifdef MORVANE_STAND_INS
#define LIFTED_FRAME_ENTRY_(va, frame_size, offset)                                                         \
    [[gnu::used, gnu::section("morvane_frames")]] static constexpr LiftedFrameSize lifted_frame_entry_ {    \
        (va), (frame_size), (offset)                                                                        \
    }
// Tests' build: a routine that enters under another address than its name's
// would register its frame for the wrong routine.
void lifted_frame_misnamed(const LiftedFrame& f, uint32_t named_va);
#define LIFTED_FRAME_CHECK_(f, va) ((f).entry_va == (va) ? (void)0 : lifted_frame_misnamed((f), (va)))
#else
#define LIFTED_FRAME_ENTRY_(va, frame_size, offset) static_assert((va) != 0)
#define LIFTED_FRAME_CHECK_(f, va) (void)0
#endif

#define LIFTED_FRAME_AS_(n, offset, value)                                                                  \
    ({                                                                                                      \
        static_assert(lifted_name_address_of(__func__) != 0,                                               \
                      "a frame is registered for the sub_ function it is written in: a shared helper "      \
                      "takes its callers' LIFTED_FRAME and calls stack_check_frame");                       \
        static constexpr uint32_t lifted_frame_size_ = (n);                                                 \
        LIFTED_FRAME_ENTRY_(lifted_name_address_of(__func__), lifted_frame_size_, (offset));                \
        value;                                                                                              \
    })
// The constant frame size n, registered for the enclosing sub_ function. A
// routine whose prologue a shared helper runs hands its frame to the helper
// so: `void sub_00446492() { empty_routine(0x446492, LIFTED_FRAME(24)); }`.
#define LIFTED_FRAME(n) LIFTED_FRAME_AS_(n, stack_check_return_offset(lifted_frame_size_), lifted_frame_size_)
// The same for a helper that runs the wide prologue (stack_check_frame_wide).
#define LIFTED_FRAME_WIDE(n) LIFTED_FRAME_AS_(n, STACK_CHECK_WIDE_RETURN, WideFrame{lifted_frame_size_})
// The prologue of a routine: `if (stack_check(f, 56)) return;` (a call
// whose answer must be tested, as every call's).
#define stack_check(f, n) \
    stack_check_frame((LIFTED_FRAME_CHECK_((f), lifted_name_address_of(__func__)), (f)), LIFTED_FRAME(n))
// The prologue with a 5-byte push below 128 as well (`push dword <frame>`).
#define stack_check_wide(f, n) \
    stack_check_frame_wide((LIFTED_FRAME_CHECK_((f), lifted_name_address_of(__func__)), (f)), LIFTED_FRAME_WIDE(n))

// jmp through a register or memory operand (or to a fixed entry of another
// function) that leaves this function: the target returns straight to our
// caller. The caller returns right after this.
//     tail_jump(f, target); return;
inline void tail_jump(LiftedFrame&, uint32_t target) {
    GuestContext& g = guest();
    record_indirect(target, g.current_va);
    if (LiftedFn fn = resolve_guest_target(target)) {
        fn();
        return;
    }
    // The host entry routine that pushed the dummy address regains control.
    if (target == DUMMY_RETURN_ADDRESS) return;
    std::fprintf(stderr, "ITAIL: unresolved VA 0x%08X from 0x%08X\n", target, g.current_va);
}

// jmp to a fixed fragment. Inside a chain run by the trampoline the target is
// handed back; otherwise this function runs the trampoline itself, so a chain
// of any length runs in constant host stack. The caller returns right after.
//     jump_fragment(f, 0x40CCFF); return;
void jump_fragment(LiftedFrame& f, uint32_t fragment);

// ret n: hand the lazy flags to the caller and drop the return address and n
// bytes of arguments. The return address itself is not read.
inline void lifted_return(LiftedFrame& f, uint32_t pop_bytes = 0) {
    GuestContext& g = guest();
    g.flags_kind = f.flags_kind;
    g.flags_a = f.flags_a;
    g.flags_b = f.flags_b;
    g.flags_carry = f.flags_carry;
    g.esp += 4 + pop_bytes;
}

// Host-to-guest calls (the window procedure, guest hooks). Both restore the
// caller's registers; the result is the guest's eax.
uint32_t call_guest_stdcall(uint32_t va, uint32_t n, const uint32_t* args);
uint32_t call_guest_registers(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx);

// Sets up the calling thread's GuestContext and TEB for running guest code.
void init_guest_thread_state(uint32_t teb, uint32_t stack_base, uint32_t stack_size);

// rep movs / rep stos. A hook that is set is asked first and answers 1 when
// it moved the block itself; with none, or on 0, the CPU moves it. The GPU
// path sets them in direct mode, before guest code runs.
using BlockCopyHook = int (*)(uint32_t site, uint32_t source, uint32_t destination, uint32_t count,
                              uint32_t element_size, int32_t direction);
using BlockFillHook = int (*)(uint32_t site, uint32_t destination, uint32_t value, uint32_t count,
                              uint32_t element_size, int32_t direction);
void set_block_copy_hook(BlockCopyHook hook);
void set_block_fill_hook(BlockFillHook hook);
void rep_movs(LiftedFrame& f, uint32_t site, uint32_t element_size);
void rep_stos(LiftedFrame& f, uint32_t site, uint32_t element_size);

// The calling thread's x87 stack as the instructions see it: fld, fstp to a
// host value, ST(i), and fistp m32 / m64 at a guest address (ST0 popped and
// rounded by the control word; the unit's warnings for out-of-range values).
inline void fpu_load(double v) {
    GuestContext& g = guest();
    fpu_push(g.fpu_stack, &g.fpu_depth, v);
}
inline double fpu_unload() {
    GuestContext& g = guest();
    return fpu_pop(g.fpu_stack, &g.fpu_depth);
}
inline double& fpu_st(int i = 0) { return guest().fpu_stack[i]; }
inline int32_t fistp32(UnitState& unit, uint32_t site) {
    return fpu_to_int32(unit, fpu_unload(), guest().fpu_control, site);
}
inline int64_t fistp64(UnitState& unit, uint32_t site) {
    return fpu_to_int64(unit, fpu_unload(), guest().fpu_control, site);
}

// fnstsw ax from the outcome of an x87 compare (-1 below, 0 equal, 1 above,
// 2 unordered, or a status word already); sahf then loads the flags.
inline uint32_t fpu_status_word(int32_t compare) {
    if (compare >= 0x10000) return static_cast<uint32_t>(compare) & 0x4700u;
    if (compare == 2) return 0x4500u;
    if (compare < 0) return 0x0100u;
    if (compare == 0) return 0x4000u;
    return 0;
}
inline void fnstsw_ax(int32_t compare) {
    GuestContext& g = guest();
    g.eax = (g.eax & 0xFFFF0000u) | fpu_status_word(compare);
}
inline void sahf(LiftedFrame& f) {
    const uint32_t ah = (guest().eax >> 8) & 0xD5u;
    const uint32_t of = f.eflags() & 0x800u;
    f.word(ah | of, ah & 1u);
}
