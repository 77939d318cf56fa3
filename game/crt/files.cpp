// The low-level file routines over the runtime's handle table: open, close,
// read, write, lseek, tell, filelength, remove, chdir and _dos_setdrive. A
// runtime handle (0..31) names a row {system handle, flags}; 0, 1 and 2 are
// the standard handles, asked from GetStdHandle on first use.
#include "game/crt/crt.h"
#include "game/crt/write_calls.h"

namespace {

inline constexpr uint32_t GENERIC_READ_ = 0x80000000;
inline constexpr uint32_t GENERIC_WRITE_ = 0x40000000;
inline constexpr uint32_t SHARE_READ_WRITE = 3;
inline constexpr uint32_t CREATE_NEW_ = 1;
inline constexpr uint32_t CREATE_ALWAYS_ = 2;
inline constexpr uint32_t OPEN_EXISTING_ = 3;
inline constexpr uint32_t OPEN_ALWAYS_ = 4;
inline constexpr uint32_t TRUNCATE_EXISTING_ = 5;
inline constexpr uint32_t ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t PERMISSION_WRITE = 0x80;
inline constexpr uint32_t STD_INPUT_HANDLE = 0xFFFFFFF6;  // -10; -11 and -12 follow downwards
inline constexpr uint32_t SEEK_BEGIN = 0, SEEK_CURRENT = 1, SEEK_END_ = 2;
inline constexpr uint32_t FAIL = 0xFFFFFFFF;
inline constexpr uint32_t TEXT_CHUNK = 256;
inline constexpr uint8_t CTRL_Z = 0x1A;

using crt_detail::file_row;
using crt_detail::set_file_pointer;
using crt_detail::system_handle;

uint32_t file_flags(uint32_t h) { return h < CRT_FILE_COUNT ? read_u32(file_row(h) + 4) : 0; }

// ReadFile of n bytes into guest memory; the count read, or FAIL.
uint32_t read_system(LiftedFrame& f, uint32_t os, uint32_t buffer, uint32_t n) {
    const uint32_t got = crt_stack_alloc(4);
    write_u32(got, 0);
    const uint32_t ok = crt_import(f, SLOT_ReadFile, 0x45C720, {os, buffer, n, got, 0});
    const uint32_t count = read_u32(got);
    crt_stack_release(4);
    return ok ? count : FAIL;
}

// Text mode: CR LF becomes LF and a Ctrl-Z ends the data (the file stays
// positioned at it, so that later reads find it again).
uint32_t translate_text_in(LiftedFrame& f, uint32_t os, uint32_t buffer, uint32_t got) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < got; ++i) {
        const uint8_t c = read_u8(buffer + i);
        if (c == CTRL_Z) {
            set_file_pointer(f, os, 0u - (got - i), SEEK_CURRENT);
            break;
        }
        if (c == '\r') {
            if (i + 1 < got) {
                if (read_u8(buffer + i + 1) == '\n') {
                    write_u8(buffer + out++, '\n');
                    ++i;
                    continue;
                }
            } else {
                // The CR ends the data read: look at the byte after it.
                const uint32_t peek = crt_stack_alloc(4);
                const uint32_t n = read_system(f, os, peek, 1);
                const uint8_t next = read_u8(peek);
                crt_stack_release(4);
                if (n == 1 && next == '\n') {
                    write_u8(buffer + out++, '\n');
                    continue;
                }
                if (n == 1) set_file_pointer(f, os, 0xFFFFFFFF, SEEK_CURRENT);
            }
        }
        write_u8(buffer + out++, c);
    }
    return out;
}

uint32_t do_read(LiftedFrame& f, uint32_t h, uint32_t buffer, uint32_t n) {
    const uint32_t os = system_handle(f, h);
    if (os == INVALID_HANDLE) return FAIL;
    if (n == 0) return 0;
    const uint32_t got = read_system(f, os, buffer, n);
    if (got == FAIL || !(file_flags(h) & FH_TEXT)) return got;
    return translate_text_in(f, os, buffer, got);
}

}  // namespace

inline namespace MORVANE_CALL_HELPERS {
namespace crt_detail {

uint32_t ask_std_handle(LiftedFrame& f, uint32_t h, uint32_t row, uint32_t flags) {
    write_u32(row, crt_import(f, SLOT_GetStdHandle, 0x45C6F0, {STD_INPUT_HANDLE - h}));
    write_u32(row + 4, flags &= ~FH_STD);
    return flags;
}

uint32_t set_file_pointer(LiftedFrame& f, uint32_t os, uint32_t distance, uint32_t method) {
    return crt_import(f, SLOT_SetFilePointer, 0x45CC40, {os, distance, 0, method});
}

// Text mode: LF goes out as CR LF, through a chunk on the guest stack.
uint32_t write_text(LiftedFrame& f, uint32_t os, uint32_t buffer, uint32_t n) {
    const uint32_t chunk = crt_stack_alloc(2 * TEXT_CHUNK);
    uint32_t done = 0, result = 0;
    while (done < n) {
        uint32_t len = 0, taken = 0;
        while (done + taken < n && len < 2 * TEXT_CHUNK - 1) {
            const uint8_t c = read_u8(buffer + done + taken++);
            if (c == '\n') write_u8(chunk + len++, '\r');
            write_u8(chunk + len++, c);
        }
        const uint32_t put = write_system(f, os, chunk, len);
        if (put == FAIL) {
            result = done ? done : FAIL;
            break;
        }
        if (put < len) {
            result = done;  // disc full: report what went out whole
            break;
        }
        done += taken;
        result = done;
    }
    crt_stack_release(2 * TEXT_CHUNK);
    return result;
}

}  // namespace crt_detail
}  // namespace MORVANE_CALL_HELPERS

namespace {

uint32_t do_lseek(LiftedFrame& f, uint32_t h, uint32_t offset, uint32_t origin) {
    const uint32_t os = system_handle(f, h);
    if (os == INVALID_HANDLE || origin > SEEK_END_) return FAIL;
    const uint32_t current = set_file_pointer(f, os, 0, SEEK_CURRENT);
    if (current == FAIL) return FAIL;
    int64_t base = 0;
    if (origin == SEEK_CURRENT) base = current;
    if (origin == SEEK_END_) {
        const uint32_t end = set_file_pointer(f, os, 0, SEEK_END_);
        if (end == FAIL) return FAIL;
        base = end;
    }
    const int64_t target = base + static_cast<int32_t>(offset);
    if (target < 0 || target > 0x7FFFFFFF) {
        // Before the start of the file (or beyond 2 GB): nothing moves.
        if (origin == SEEK_END_) set_file_pointer(f, os, current, SEEK_BEGIN);
        return FAIL;
    }
    return set_file_pointer(f, os, static_cast<uint32_t>(target), SEEK_BEGIN);
}

}  // namespace

// 0x45C420 open: stack = name, mode and, with O_CREAT, a permission word (the
// caller removes them). eax = a runtime handle, or -1. Text mode unless the
// mode or the default mode word says binary. Keeps every register but eax.
void sub_0045C420() {
    LiftedFrame f = lifted_enter(CRT_OPEN);
    GuestContext& g = guest();
    const uint32_t name = read_u32(g.esp + 4), mode = read_u32(g.esp + 8);
    const uint32_t permission = (mode & O_CREAT_) ? read_u32(g.esp + 12) : PERMISSION_WRITE;
    guest_push_registers(SAVE_EBX_TO_EBP);
    uint32_t result = FAIL;
    uint32_t h = 3;
    while (h < CRT_FILE_COUNT && (file_flags(h) & FH_OPEN)) ++h;
    if (h < CRT_FILE_COUNT) {
        const uint32_t rw = mode & 3;
        const uint32_t access = rw == O_RDWR_ ? (GENERIC_READ_ | GENERIC_WRITE_)
                                : rw == O_WRONLY_ ? GENERIC_WRITE_
                                                  : GENERIC_READ_;
        uint32_t disposition = OPEN_EXISTING_;
        if (mode & O_CREAT_) {
            disposition = (mode & O_EXCL_) ? CREATE_NEW_ : (mode & O_TRUNC_) ? CREATE_ALWAYS_ : OPEN_ALWAYS_;
        } else if (mode & O_TRUNC_) {
            disposition = TRUNCATE_EXISTING_;
        }
        const uint32_t attributes =
            (mode & O_CREAT_) && !(permission & PERMISSION_WRITE) ? ATTRIBUTE_READONLY : ATTRIBUTE_NORMAL;
        const uint32_t os = crt_import(f, SLOT_CreateFileA, 0x45C5A0,
                                       {name, access, SHARE_READ_WRITE, 0, disposition, attributes, 0});
        if (os != INVALID_HANDLE && os != 0) {
            bool text = !(crt_fmode.get() & O_BINARY_);
            if (mode & O_BINARY_) text = false;
            if (mode & O_TEXT_) text = true;
            uint32_t flags = FH_OPEN;
            if (text) flags |= FH_TEXT;
            if (mode & O_APPEND_) flags |= FH_APPEND;
            write_u32(file_row(h), os);
            write_u32(file_row(h) + 4, flags);
            result = h;
        }
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_OPEN, sub_0045C420);

// 0x45C674 close: eax = handle; eax = 0, or -1 for a handle not open or a
// failed close (the row is given up either way).
void sub_0045C674() {
    LiftedFrame f = lifted_enter(CRT_CLOSE);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t h = g.eax, flags = file_flags(h);
    uint32_t result = FAIL;
    if (flags & FH_OPEN) {
        const uint32_t row = file_row(h);
        result = 0;
        if (!(flags & FH_STD) && !crt_import(f, SLOT_CloseHandle, 0x45C6A0, {read_u32(row)})) result = FAIL;
        write_u32(row, 0);
        write_u32(row + 4, 0);
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_CLOSE, sub_0045C674);

// 0x45C6BA read: eax = handle, edx = buffer, ebx = count; eax = bytes read
// (fewer at the end, 0 past it) or -1. Text mode turns CR LF into LF and
// stops at Ctrl-Z. Keeps every register but eax.
void sub_0045C6BA() {
    LiftedFrame f = lifted_enter(CRT_READ);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = do_read(f, g.eax, g.edx, g.ebx);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_READ, sub_0045C6BA);

// 0x45C933 write: eax = handle, edx = bytes, ebx = count; eax = bytes
// written or -1. Text mode writes LF as CR LF. Keeps every register but eax.
// The body is crt_detail::write_routine, which in-place calls run too.
void sub_0045C933() {
    const GuestContext& g = guest();
    crt_detail::write_routine(g.eax, g.edx, g.ebx);
}
LIFTED_FUNCTION(CRT_WRITE, sub_0045C933);

// 0x45CC17 lseek: eax = handle, edx = signed offset, ebx = origin (0 start,
// 1 current, 2 end); eax = new offset, or -1. A position before the start
// fails and leaves the position alone; one past the end does not fail.
void sub_0045CC17() {
    LiftedFrame f = lifted_enter(CRT_LSEEK);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = do_lseek(f, g.eax, g.edx, g.ebx);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_LSEEK, sub_0045CC17);

// 0x4778BD tell: eax = handle; eax = the current position, or -1.
void sub_004778BD() {
    LiftedFrame f = lifted_enter(CRT_TELL);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t os = system_handle(f, g.eax);
    g.eax = os == INVALID_HANDLE ? FAIL : set_file_pointer(f, os, 0, SEEK_CURRENT);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_TELL, sub_004778BD);

// 0x465FBB filelength: eax = handle; eax = the length, or -1. The position
// is left where it was. Keeps every register but eax.
void sub_00465FBB() {
    LiftedFrame f = lifted_enter(CRT_FILELENGTH);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t os = system_handle(f, g.eax);
    uint32_t result = FAIL;
    if (os != INVALID_HANDLE) {
        const uint32_t current = set_file_pointer(f, os, 0, SEEK_CURRENT);
        if (current != FAIL) {
            result = set_file_pointer(f, os, 0, SEEK_END_);
            set_file_pointer(f, os, current, SEEK_BEGIN);
        }
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FILELENGTH, sub_00465FBB);

// 0x477BA8 remove: eax = name; eax = 0 when removed, else -1.
void sub_00477BA8() {
    LiftedFrame f = lifted_enter(CRT_REMOVE);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = crt_import(f, SLOT_DeleteFileA, 0x477BC0, {g.eax}) ? 0 : FAIL;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_REMOVE, sub_00477BA8);

// 0x477953 chdir: eax = path; eax = 0, or -1 when SetCurrentDirectoryA fails.
void sub_00477953() {
    LiftedFrame f = lifted_enter(CRT_CHDIR);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = crt_import(f, SLOT_SetCurrentDirectoryA, 0x477960, {g.eax}) ? 0 : FAIL;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_CHDIR, sub_00477953);

// 0x47796E _dos_setdrive: eax = drive (1 = A .. 26 = Z), edx = address of a
// u32 for the drive count, which gets 0xFFFFFFFF. Passes "<letter>:." in
// lower case to SetCurrentDirectoryA.
void sub_0047796E() {
    LiftedFrame f = lifted_enter(CRT_DOS_SETDRIVE);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t drive = g.eax;
    if (drive >= 1 && drive <= 26) {
        const uint32_t path = crt_stack_alloc(4);
        write_u8(path, static_cast<uint8_t>('a' + drive - 1));
        write_u8(path + 1, ':');
        write_u8(path + 2, '.');
        write_u8(path + 3, 0);
        crt_import(f, SLOT_SetCurrentDirectoryA, 0x477990, {path});
        crt_stack_release(4);
    }
    write_u32(g.edx, 0xFFFFFFFF);
    g.eax = 0;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_DOS_SETDRIVE, sub_0047796E);

int32_t crt_write_host(LiftedFrame& f, ReturnVa return_va, uint32_t handle, const char* text, uint32_t n) {
    const uint32_t chunk = crt_stack_alloc(TEXT_CHUNK);
    int32_t total = 0;
    for (uint32_t done = 0; done < n;) {
        const uint32_t len = n - done < TEXT_CHUNK ? n - done : TEXT_CHUNK;
        for (uint32_t i = 0; i < len; ++i) write_u8(chunk + i, static_cast<uint8_t>(text[done + i]));
        const uint32_t put = crt_call(f, return_va, crt_write, handle, chunk, len);
        if (put == FAIL) {
            total = -1;
            break;
        }
        total += static_cast<int32_t>(put);
        if (put < len) break;
        done += len;
    }
    crt_stack_release(TEXT_CHUNK);
    return total;
}
