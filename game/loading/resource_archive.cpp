// The resource archive's open, close and directory queries: one archive is
// open at a time, its directory read into archive_state and its blocks
// served from a work buffer taken from the application pool.
#include "game/crt/crt.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/location/location.h"

namespace {

inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
inline constexpr uint32_t PATH_SIZE = 260;
inline constexpr uint32_t FAILED = 0xFFFFFFFFu;

// archive_open's frame: the path copy, then the 9 header bytes.
inline constexpr uint32_t OPEN_PATH = 0;
inline constexpr uint32_t OPEN_HEADER = PATH_SIZE;
inline constexpr uint32_t OPEN_LOCALS = PATH_SIZE + 12;

// read(handle, buffer, n) == n.
bool read_exactly(LiftedFrame& f, ReturnVa site, uint32_t buffer, uint32_t n) {
    return crt_call(f, site, crt_read, archive_file_handle.get(), buffer, n) == n;
}

}  // namespace

// 0x40FF55 archive_init: clears the record without closing anything;
// eax = 1. No caller.
void sub_0040FF55() {
    LiftedFrame f = lifted_enter(0x40FF55);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    crt_call(f, ReturnVa::at(0x40FF77), crt_memset, ARCHIVE_STATE, 0, ARCHIVE_STATE_SIZE);
    g.eax = 1;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40FF55, sub_0040FF55);

// 0x40FF91 archive_shutdown: nothing. No caller.
void sub_0040FF91() {
    LiftedFrame f = lifted_enter(0x40FF91);
    if (stack_check(f, 4)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40FF91, sub_0040FF91);

// 0x40FFB2 archive_close: closes the file, if any, and clears the record;
// the work buffer's word and the pool stay. Keeps every register.
void sub_0040FFB2() {
    LiftedFrame f = lifted_enter(0x40FFB2);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    guest_push32(g.eax);
    if (archive_file_handle.get() != 0) crt_call(f, ReturnVa::at(0x40FFD3), crt_close, archive_file_handle.get());
    crt_call(f, ReturnVa::at(0x40FFE8), crt_memset, ARCHIVE_STATE, 0, ARCHIVE_STATE_SIZE);
    g.eax = guest_pop32(&g.esp);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40FFB2, sub_0040FFB2);

// 0x40FFF7 archive_open: eax = path; eax = 1 with the directory read and
// the work buffer taken, else 0 (a failed open leaves its file open and
// the fields read so far). A path outside 4..259 characters, or counts
// above the tables' 6 and 64, fail before they could overrun. Under an
// open stream archive the pool is not reset: the buffer is the pool's last
// 0x96000 bytes, which the stream's ring never reaches.
void sub_0040FFF7() {
    LiftedFrame f = lifted_enter(0x40FFF7);
    GuestContext& g = guest();
    if (stack_check(f, OPEN_LOCALS + 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;  // path
    g.esp -= OPEN_LOCALS;
    uint32_t n = 0;
    if (call_direct(f, ReturnVa::at(0x41000D), archive_close)) return;
    n = crt_call(f, ReturnVa::at(0x410016), crt_strlen, g.esi);
    if (n < 4 || n > PATH_SIZE - 1) goto failed;
    crt_call(f, ReturnVa::at(0x410024), crt_strcpy, g.esp + OPEN_PATH, g.esi);
    guest_push32(OPEN_READ_BINARY);
    guest_push32(g.esp + 4 + OPEN_PATH);
    call_direct_leaf(f, ReturnVa::at(0x410033), crt_open);
    g.esp += 8;
    archive_file_handle.set(g.eax);
    if (g.eax == FAILED) goto failed;
    crt_call(f, ReturnVa::at(0x41004B), crt_strcpy, ARCHIVE_MAIN_NAME, g.esi);
    n = crt_call(f, ReturnVa::at(0x410054), crt_strlen, g.esi);
    crt_call(f, ReturnVa::at(0x410067), crt_strcpy, ARCHIVE_MAIN_NAME + n - 4, ARCHIVE_MAIN_EXTENSION);
    if (!read_exactly(f, ReturnVa::at(0x41007D), g.esp + OPEN_HEADER, 9)) goto failed;
    if (crt_call(f, ReturnVa::at(0x410096), crt_strncmp, g.esp + OPEN_HEADER, ARCHIVE_MAGIC, 9) != 0) goto failed;
    archive_header_value.set(read_u32(g.esp + OPEN_HEADER + 5));
    if (!read_exactly(f, ReturnVa::at(0x4100BC), g.esp + OPEN_HEADER, ARCHIVE_BLOCK_HEADER)) goto failed;
    if (read_u8(g.esp + OPEN_HEADER) != 0) goto failed;
    if (!read_exactly(f, ReturnVa::at(0x4100E4), archive_packed_count.va, 2)) goto failed;
    archive_packed_count.set(archive_packed_count.get() & 0xFFFFu);
    if (archive_packed_count.get() > ARCHIVE_PACKED_MAX) goto failed;
    if (!read_exactly(f, ReturnVa::at(0x410112), ARCHIVE_PACKED_NAMES,
                      ARCHIVE_PACKED_NAME_SIZE * archive_packed_count.get()))
        goto failed;
    if (!read_exactly(f, ReturnVa::at(0x41012D), archive_entries.va, 2)) goto failed;
    archive_entries.set(archive_entries.get() & 0xFFFFu);
    if (archive_entries.get() > ARCHIVE_ENTRY_MAX) goto failed;
    if (!read_exactly(f, ReturnVa::at(0x41015B), ARCHIVE_ENTRY_NAMES,
                      ARCHIVE_ENTRY_NAME_SIZE * archive_entries.get()))
        goto failed;
    if (call_direct(f, ReturnVa::at(0x410165), stream_archive_is_open)) return;
    if (g.eax != 0) {
        const uint32_t pool = application_pool.get();
        archive_work_buffer.set(read_u32(pool + POOL_BASE) + read_u32(pool + POOL_SIZE) - ARCHIVE_WORK_SIZE);
    } else {
        g.eax = application_pool.get();
        if (call_direct(f, ReturnVa::at(0x410177), pool_reset)) return;
        g.eax = application_pool.get();
        g.edx = ARCHIVE_WORK_SIZE;
        if (call_direct(f, ReturnVa::at(0x410188), pool_alloc)) return;
        archive_work_buffer.set(g.eax);
        if (g.eax == 0) {
            guest_push32(ARCHIVE_NO_BUFFER_TEXT);
            guest_push32(CRT_STDOUT);
            call_direct_leaf(f, ReturnVa::at(0x4101A6), crt_fprintf);
            g.esp += 8;
            goto failed;
        }
    }
    archive_open_flag.set(1);
    g.eax = 1;
    goto done;
failed:
    g.eax = 0;
done:
    g.esp += OPEN_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40FFF7, sub_0040FFF7);

// 0x4103FB archive_close_if_no_entries: closes an open archive without
// entries; otherwise nothing (a failed open's file stays open).
void sub_004103FB() {
    LiftedFrame f = lifted_enter(0x4103FB);
    if (stack_check(f, 4)) return;
    if (archive_open_flag.get() != 0 && archive_entries.get() == 0) {
        if (call_direct(f, ReturnVa::at(0x41042B), archive_close)) return;
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x4103FB, sub_004103FB);

// 0x410518 archive_release: archive_close.
void sub_00410518() {
    LiftedFrame f = lifted_enter(0x410518);
    if (stack_check(f, 4)) return;
    if (call_direct(f, ReturnVa::at(0x410529), archive_close)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x410518, sub_00410518);

// 0x41069D archive_entry_count: eax = entry_count, open or not.
void sub_0041069D() {
    LiftedFrame f = lifted_enter(0x41069D);
    if (stack_check(f, 4)) return;
    guest().eax = archive_entries.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x41069D, sub_0041069D);

// 0x4106C9 archive_entry_name: eax = index; eax = the index's 13-byte name
// field, the index not checked.
void sub_004106C9() {
    LiftedFrame f = lifted_enter(0x4106C9);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    g.eax = ARCHIVE_ENTRY_NAMES + ARCHIVE_ENTRY_NAME_SIZE * g.eax;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4106C9, sub_004106C9);

// 0x4106FE archive_is_open: eax = is_open, zero-extended.
void sub_004106FE() {
    LiftedFrame f = lifted_enter(0x4106FE);
    if (stack_check(f, 4)) return;
    guest().eax = archive_open_flag.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4106FE, sub_004106FE);
