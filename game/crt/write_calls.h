// fwrite and write as bodies the compiler sees, and their calls run in place.
//
// A stream written a few bytes a call (a screenshot's pixels) pays the calls
// several times over what the write costs. A call of fwrite or write made
// through `crt_fwrite_call` / `crt_write_call` runs the routine's own body
// here, with every effect the call has: the return address and the saved
// registers below esp, the registers as its pops leave them, current_va as
// after the call, the flags it hands back. A test's stand-in for the routine
// is called as any callee. The bodies are the routines' only definition
// (sub_004779A2 and sub_0045C933 run them), so both ways stay one code.
//
// Everything here depends on the build's call helpers (the stand-in step),
// so it lives in their namespace, as lifted.h's helpers do.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "game/crt/crt.h"
#include "runtime/cpu/in_place_calls.h"
#include "runtime/memory/arena.h"

namespace crt_runtime_data {
// The process record's address (0 before it is made); runtime_data.cpp keeps it.
extern std::atomic<uint32_t> process_data_va;
inline constexpr uint32_t PROCESS_MAGIC = 0x44545243;  // "CRTD"
}  // namespace crt_runtime_data

inline namespace MORVANE_CALL_HELPERS {
namespace crt_detail {

using ::crt_runtime_data::PROCESS_MAGIC;
inline constexpr uint32_t CRT_FAIL = 0xFFFFFFFF;
inline constexpr uint32_t CRT_SEEK_END = 2;

// The process record, as crt_process_data answers it: the record in use is
// taken without a call (every file call asks).
[[gnu::always_inline]] inline uint32_t process_data() {
    const uint32_t va = ::crt_runtime_data::process_data_va.load(std::memory_order_acquire);
    if (va != 0 && arena_range_committed(va, 1) && read_u32(va + PROC_MAGIC) == PROCESS_MAGIC) return va;
    return crt_process_data();
}

inline uint32_t file_row(uint32_t h) { return process_data() + PROC_FILES + 8 * h; }

// A standard handle's system handle, asked on its first use; the row's
// flags after it.
uint32_t ask_std_handle(LiftedFrame& f, uint32_t h, uint32_t row, uint32_t flags);
// SetFilePointer through the import (files.cpp).
uint32_t set_file_pointer(LiftedFrame& f, uint32_t os, uint32_t distance, uint32_t method);
// write's text mode: LF goes out as CR LF (files.cpp).
uint32_t write_text(LiftedFrame& f, uint32_t os, uint32_t buffer, uint32_t n);

// The system handle behind a runtime handle, or INVALID_HANDLE; the row's
// flags as they stand after it go to `flags_after` (when given).
[[gnu::always_inline]] inline uint32_t system_handle(LiftedFrame& f, uint32_t h, uint32_t* flags_after = nullptr) {
    if (h >= CRT_FILE_COUNT) return INVALID_HANDLE;
    const uint32_t row = file_row(h);
    uint32_t flags = read_u32(row + 4);
    if (!(flags & FH_OPEN)) return INVALID_HANDLE;
    if (flags & FH_STD) [[unlikely]]
        flags = ask_std_handle(f, h, row, flags);
    if (flags_after) *flags_after = flags;
    return read_u32(row);
}

// crt_import with its argument count known here: the words are stored
// straight below esp (near address 0 each store wraps on its own, as the
// guest's pushes do).
template <typename... Words>
[[gnu::always_inline]] inline uint32_t import_call(LiftedFrame& f, uint32_t slot, ReturnVa return_va, Words... words) {
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    constexpr uint32_t n = sizeof...(Words);
    if (esp >= 4 * n) [[likely]] {
        uint8_t* p = guest_ptr(esp - 4 * n);  // no wrap: one host pointer
        const auto put = [&p](uint32_t v) {
            std::memcpy(p, &v, 4);
            p += 4;
        };
        (put(static_cast<uint32_t>(words)), ...);
    } else {
        uint32_t at = esp - 4 * n;
        const auto put = [&at](uint32_t v) {
            write_u32(at, v);
            at += 4;
        };
        (put(static_cast<uint32_t>(words)), ...);
    }
    g.esp = esp - 4 * n;
    // Bridges remove their own arguments; an unresolved slot removes
    // nothing, so esp is put back as stdcall leaves it.
    call_indirect_leaf(f, return_va, read_u32(slot));
    g.esp = esp;
    return g.eax;
}

// WriteFile of n bytes of guest memory; the count written, or CRT_FAIL.
[[gnu::always_inline]] inline uint32_t write_system(LiftedFrame& f, uint32_t os, uint32_t buffer, uint32_t n) {
    const uint32_t put = crt_stack_alloc(4);
    write_u32(put, 0);
    const uint32_t ok = import_call(f, SLOT_WriteFile, 0x45C9A0, os, buffer, n, put, 0u);
    const uint32_t count = read_u32(put);
    crt_stack_release(4);
    return ok ? count : CRT_FAIL;
}

[[gnu::always_inline]] inline uint32_t do_write(LiftedFrame& f, uint32_t h, uint32_t buffer, uint32_t n) {
    uint32_t flags = 0;
    const uint32_t os = system_handle(f, h, &flags);
    if (os == INVALID_HANDLE) return CRT_FAIL;
    if (flags & FH_APPEND) set_file_pointer(f, os, 0, CRT_SEEK_END);
    if (n == 0) return 0;
    if (!(flags & FH_TEXT)) return write_system(f, os, buffer, n);
    return write_text(f, os, buffer, n);
}

// 0x45C933 write: eax = handle, edx = bytes, ebx = count; eax = bytes
// written or -1. Keeps every register but eax.
// The arguments are the registers at entry (eax, edx, ebx), passed in so
// that an in-place call's constants reach the body: the guest stores in
// between would make the compiler read them again from the context.
[[gnu::always_inline]] inline void write_routine(uint32_t h, uint32_t buffer, uint32_t n) {
    LiftedFrame f = lifted_enter(CRT_WRITE);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = do_write(f, h, buffer, n);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// call_direct_leaf's effects around a body run here: a callee that
// discarded the frame is a fault.
template <typename Body>
[[gnu::always_inline]] inline void call_in_place(LiftedFrame& f, ReturnVa return_va, Body body) {
    if (call_body_in_place(f, return_va, body)) lifted_frame_lost(f);
}

// STREAM records.
inline bool stream_valid(uint32_t s) {
    if (s < CRT_STREAM_TABLE) return false;
    const uint32_t off = s - CRT_STREAM_TABLE;
    return off % CRT_STREAM_SIZE == 0 && off / CRT_STREAM_SIZE < CRT_STREAM_COUNT;
}
inline uint32_t stream_flags(uint32_t s) { return read_u32(s + STREAM_FLAG); }
inline void set_flags(uint32_t s, uint32_t v) { write_u32(s + STREAM_FLAG, v); }
inline bool stream_open(uint32_t s) { return stream_valid(s) && (stream_flags(s) & (STREAM_READ | STREAM_WRITE)); }
inline uint32_t stream_handle(uint32_t s) { return read_u32(s + STREAM_HANDLE); }

}  // namespace crt_detail

// A register call of write (as crt_call(f, return_va, crt_write, h, buffer,
// n) makes it), its body run in place; answers eax.
[[gnu::always_inline]] inline uint32_t crt_write_call(LiftedFrame& f, ReturnVa return_va, uint32_t h, uint32_t buffer,
                                                      uint32_t n) {
    if (stands_in(crt_write)) return crt_call(f, return_va, crt_write, h, buffer, n);
    GuestContext& g = guest();
    g.eax = h, g.edx = buffer, g.ebx = n, g.ecx = 0;
    crt_detail::call_in_place(f, return_va, [=] { crt_detail::write_routine(h, buffer, n); });
    return g.eax;
}

namespace crt_detail {
// 0x4779A2 fwrite: eax = buffer, edx = element size, ebx = count, ecx =
// stream; eax = whole elements written. Keeps every register but eax.
// The registers at entry (eax, edx, ebx, ecx) are passed in, as write_routine's.
[[gnu::always_inline]] inline void fwrite_routine(uint32_t buffer, uint32_t size, uint32_t count, uint32_t s) {
    LiftedFrame f = lifted_enter(CRT_FWRITE);
    GuestContext& g = guest();
    const uint64_t total64 = uint64_t{size} * count;
    guest_push_registers(SAVE_EBX_TO_EBP);
    uint32_t put = 0;
    if (total64 && total64 <= 0x7FFFFFFF && stream_open(s) && (stream_flags(s) & STREAM_WRITE)) {
        const uint32_t n = crt_write_call(f, 0x4779D0, stream_handle(s), buffer, static_cast<uint32_t>(total64));
        if (n == CRT_FAIL) set_flags(s, stream_flags(s) | STREAM_ERR);
        else put = n;
    }
    g.eax = divide_u64_by_u32(0, put, size).quotient;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
}  // namespace crt_detail

// A register call of fwrite (as crt_call(f, return_va, crt_fwrite, buffer,
// size, count, stream) makes it), its body run in place; answers eax.
[[gnu::always_inline]] inline uint32_t crt_fwrite_call(LiftedFrame& f, ReturnVa return_va, uint32_t buffer,
                                                       uint32_t size, uint32_t count, uint32_t stream) {
    if (stands_in(crt_fwrite)) return crt_call(f, return_va, crt_fwrite, buffer, size, count, stream);
    GuestContext& g = guest();
    g.eax = buffer, g.edx = size, g.ebx = count, g.ecx = stream;
    crt_detail::call_in_place(f, return_va, [=] { crt_detail::fwrite_routine(buffer, size, count, stream); });
    return g.eax;
}

}  // namespace MORVANE_CALL_HELPERS
