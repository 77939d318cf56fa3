// The sub-file layer: one kind of handle for real files and for catalogued
// slices of catalogue files. A handle of 0 or more is the C runtime's; a
// handle -(i + 1) is record i of the file catalogue, whose slice is read
// through its parent handle (itself possibly a sub-file). Every failure ends
// the game through the file error box, so no caller tests a result.
#include "game/movie/movie.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t OPEN_FAILED_TEXT = 0x4C3598;
inline constexpr uint32_t READ_FAILED_TEXT = 0x4C35C0;
inline constexpr uint32_t WRITE_FAILED_TEXT = 0x4C35E8;
inline constexpr uint32_t SEEK_FAILED_TEXT = 0x4C3611;
inline constexpr uint32_t CLOSE_FAILED_TEXT = 0x4C3639;
inline constexpr uint32_t MODE_WRITE = 0x01;
inline constexpr uint32_t MODE_CREATE = 0x20;
inline constexpr uint32_t FAILED = 0xFFFFFFFF;
inline constexpr uint32_t FROM_START = 0, FROM_CURRENT = 1, FROM_END = 2;

bool is_subfile(uint32_t handle) { return static_cast<int32_t>(handle) < 0; }
uint32_t index_of(uint32_t handle) { return 0u - handle - 1; }
uint32_t record_va(uint32_t index) { return file_catalog.get() + index * SUBFILE_RECORD_SIZE; }

// Whether the parent chain from record `index` names records of the table
// only and reaches a runtime handle within file_catalog_count levels: a
// catalogue that lists its own container would otherwise recurse forever.
bool in_table(uint32_t index) {
    const uint32_t count = file_catalog_count.get();
    return static_cast<int32_t>(count) > 0 && index < count;
}

bool chain_is_sound(uint32_t index) {
    const uint32_t count = file_catalog_count.get();
    uint32_t handle = 0u - index - 1;
    for (uint32_t levels = 0; is_subfile(handle); ++levels) {
        const uint32_t i = index_of(handle);
        if (!in_table(i) || levels >= count) return false;
        handle = read_u32(record_va(i) + SUBFILE_PARENT);
    }
    return true;
}

// report_file_error(1, text, values...): ends the game. The caller removes
// the words. True: return at once.
bool report(LiftedFrame& f, ReturnVa return_va, uint32_t text, std::initializer_list<uint32_t> values) {
    GuestContext& g = guest();
    for (auto v = values.end(); v != values.begin();) guest_push32(*--v);
    guest_push32(text);
    guest_push32(1);
    if (call_direct(f, return_va, report_file_error)) return true;
    g.esp += 8 + 4 * static_cast<uint32_t>(values.size());
    return false;
}
}  // namespace

// 0x4092AE file_exists: eax = name; returns eax = 1 when it opens as a real
// file (closed again at once), else 0. Preserves all but eax.
void sub_004092AE() {
    LiftedFrame f = lifted_enter(0x4092AE);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    guest_push32(0);
    guest_push32(g.eax);
    if (call_direct(f, 0x4092C5, crt_open)) return;
    g.esp += 8;
    if (g.eax == FAILED) {
        g.eax = 0;
    } else {
        if (call_direct(f, 0x4092D6, crt_close)) return;
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4092AE, sub_004092AE);

// 0x409304 vfile_open: eax = name, edx = open mode; returns eax = the real
// file's handle, or the sub-file handle of the catalogued name with its
// parent positioned at the slice's start. A name found nowhere, or a
// catalogued one asked for writing or creating, ends the game. Preserves
// ebx, ecx, esi, edi, ebp; edx is not preserved.
void sub_00409304() {
    LiftedFrame f = lifted_enter(0x409304);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // name
    g.edi = g.edx;  // mode
    guest_push32(g.edi);
    guest_push32(g.esi);
    if (call_direct(f, 0x40931F, crt_open)) return;
    g.esp += 8;
    if (g.eax != FAILED) goto done;

    g.eax = g.esi;
    if (call_direct(f, 0x40932B, find_catalog_entry)) return;
    g.ebp = g.eax;  // index
    if (g.ebp == FAILED || (g.edi & (MODE_WRITE | MODE_CREATE))) {
        if (report(f, 0x409354, OPEN_FAILED_TEXT, {g.esi})) return;
        g.eax = FAILED;
        goto done;
    }
    g.eax = read_u32(record_va(g.ebp) + SUBFILE_PARENT);
    g.edx = read_u32(record_va(g.ebp) + SUBFILE_POSITION) + read_u32(record_va(g.ebp) + SUBFILE_BASE);
    g.ebx = FROM_START;
    if (call_direct(f, 0x40938F, vfile_seek)) return;
    positioned_subfile.set(g.ebp);
    g.eax = 0u - g.ebp - 1;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409304, sub_00409304);

// 0x4093F0 vfile_read: eax = handle, edx = buffer, ebx = count; returns eax
// = the bytes read. A sub-file reads through its parent within its slice and
// moves its position; a position outside the slice reads nothing. Preserves
// ecx, esi, edi, ebp; ebx and edx are not preserved.
void sub_004093F0() {
    LiftedFrame f = lifted_enter(0x4093F0);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    if (!is_subfile(g.eax)) {
        g.esi = g.eax, g.edi = g.edx, g.ebp = g.ebx;
        if (call_direct(f, 0x40941B, crt_read)) return;
        if (g.eax == FAILED) {
            if (report(f, 0x409440, READ_FAILED_TEXT, {g.esi, g.edi, g.ebp})) return;
            g.eax = 0;
        }
        goto done;
    }
    g.esi = index_of(g.eax);
    g.edi = g.edx;  // buffer
    g.ebp = g.ebx;  // count
    if (!chain_is_sound(g.esi) || read_u32(record_va(g.esi) + SUBFILE_OPEN) == 0) {
        const uint32_t what = chain_is_sound(g.esi) ? record_va(g.esi) : 0u - g.esi - 1;
        if (report(f, 0x409494, READ_FAILED_TEXT, {what, g.edi, g.ebp})) return;
        g.eax = 0;
        goto done;
    }
    if (positioned_subfile.get() != g.esi) {
        g.eax = read_u32(record_va(g.esi) + SUBFILE_PARENT);
        g.edx = read_u32(record_va(g.esi) + SUBFILE_BASE) + read_u32(record_va(g.esi) + SUBFILE_POSITION);
        g.ebx = FROM_START;
        if (call_direct(f, 0x4094D4, vfile_seek)) return;
    }
    positioned_subfile.set(g.esi);
    {
        // Nothing is read from outside 0..length, and the count is cut to
        // what the slice holds without wrapping.
        const uint32_t position = read_u32(record_va(g.esi) + SUBFILE_POSITION);
        const uint32_t length = read_u32(record_va(g.esi) + SUBFILE_LENGTH);
        if (static_cast<int32_t>(position) < 0 || position > length) {
            g.eax = 0;
            goto done;
        }
        if (g.ebp > length - position) g.ebp = length - position;
    }
    g.eax = read_u32(record_va(g.esi) + SUBFILE_PARENT);
    g.edx = g.edi;
    g.ebx = g.ebp;
    if (call_direct(f, 0x409562, vfile_read)) return;
    write_u32(record_va(g.esi) + SUBFILE_POSITION, read_u32(record_va(g.esi) + SUBFILE_POSITION) + g.eax);
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4093F0, sub_004093F0);

// 0x4095A9 vfile_write: eax = handle, edx = data, ebx = count; returns eax
// = the bytes written. Sub-files cannot be written; a short write ends the
// game. Preserves ecx, esi, edi, ebp; edx and ebx are not preserved.
void sub_004095A9() {
    LiftedFrame f = lifted_enter(0x4095A9);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    if (is_subfile(g.eax)) {
        if (report(f, 0x4095CE, WRITE_FAILED_TEXT, {})) return;
        g.eax = 0;
        goto done;
    }
    g.esi = g.eax, g.edi = g.edx, g.ebp = g.ebx;
    if (call_direct(f, 0x4095E5, crt_write)) return;
    if (g.eax != g.ebp) {
        guest_push32(g.eax);  // n, across the report
        if (report(f, 0x409612, WRITE_FAILED_TEXT, {g.esi, g.edi, g.ebp})) return;
        g.eax = guest_pop32(&g.esp);
    }
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4095A9, sub_004095A9);

// 0x409634 vfile_seek: eax = handle, edx = offset, ebx = origin (0 start,
// 1 current, 2 end); returns eax = the new offset. A sub-file's position is
// kept within 0..length - 1 and its parent positioned there. Preserves ecx,
// esi, edi, ebp; ebx and edx are not preserved.
void sub_00409634() {
    LiftedFrame f = lifted_enter(0x409634);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.edi = g.edx;  // offset
    g.ebp = g.ebx;  // origin
    if (!is_subfile(g.eax)) {
        g.esi = g.eax;
        if (call_direct(f, 0x40965E, crt_lseek)) return;
        if (g.eax == FAILED) {
            if (report(f, 0x409683, SEEK_FAILED_TEXT, {g.esi, g.edi, g.ebp})) return;
        }
        goto done;
    }
    g.esi = index_of(g.eax);
    if (!chain_is_sound(g.esi) || read_u32(record_va(g.esi) + SUBFILE_OPEN) == 0) {
        const uint32_t what = chain_is_sound(g.esi) ? record_va(g.esi) : 0u - g.esi - 1;
        if (report(f, 0x4096D5, SEEK_FAILED_TEXT, {what, g.edi, g.ebp})) return;
        g.eax = FAILED;
        goto done;
    }
    {
        const uint32_t record = record_va(g.esi);
        uint32_t position = read_u32(record + SUBFILE_POSITION);
        const uint32_t length = read_u32(record + SUBFILE_LENGTH);
        if (g.ebp == FROM_START) position = g.edi;
        else if (g.ebp == FROM_CURRENT) position += g.edi;
        else if (g.ebp == FROM_END) position = length + g.edi;
        if (static_cast<int32_t>(position) < 0) position = 0;
        if (static_cast<int32_t>(position) >= static_cast<int32_t>(length)) position = length - 1;
        write_u32(record + SUBFILE_POSITION, position);
        g.eax = read_u32(record + SUBFILE_PARENT);
        g.edx = read_u32(record + SUBFILE_BASE) + position;
    }
    g.ebx = FROM_START;
    if (call_direct(f, 0x409791, vfile_seek)) return;
    positioned_subfile.set(g.esi);
    g.eax = read_u32(record_va(g.esi) + SUBFILE_POSITION);
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409634, sub_00409634);

// 0x40985E vfile_close: eax = handle; returns eax = 0. A sub-file only has
// to have been opened: it and its parent stay as they are. A sub-file handle
// past the table ends the game as one never opened does, reported by its
// handle. Preserves all but eax.
void sub_0040985E() {
    LiftedFrame f = lifted_enter(0x40985E);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    if (is_subfile(g.esi)) {
        if (!in_table(index_of(g.esi))) {
            if (report(f, 0x4098A0, CLOSE_FAILED_TEXT, {g.esi})) return;
            g.eax = 0;
            goto done;
        }
        g.edi = record_va(index_of(g.esi));
        if (read_u32(g.edi + SUBFILE_OPEN) == 0) {
            if (report(f, 0x4098A0, CLOSE_FAILED_TEXT, {g.edi})) return;
        }
        g.eax = 0;
        goto done;
    }
    if (call_direct(f, 0x4098B9, crt_close)) return;
    if (g.eax == FAILED) {
        if (report(f, 0x4098D4, CLOSE_FAILED_TEXT, {g.esi})) return;
    }
done:
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40985E, sub_0040985E);
