// The ten save slots' index: sorted oldest first, packed and renumbered at
// every write, read back whole at start-up.
#include "game/crt/crt.h"
#include "game/loading/loading.h"

namespace {

// Keeps the save slots' index as four parallel guest tables (names, keep words, sequence numbers,
// file numbers) in which one position means one slot. A sequence number above 0 marks a slot as
// occupied and a higher one as newer. Writing first sorts and renumbers the tables in memory, then
// puts them out in a fixed order; reading takes them back in that same order. The name, slot and
// path helpers at the top also serve the save and load of a slot's own file.
inline constexpr uint32_t FAILED = 0xFFFFFFFFu, SHORT = 0xFFFFFFFEu;
inline constexpr uint32_t TABLE_BYTES = 4 * SAVE_SLOT_COUNT;
inline constexpr uint32_t NAMES_BYTES = SAVE_SLOT_NAME_SIZE * SAVE_SLOT_COUNT;

// The sort's scratch tables in its frame.
inline constexpr uint32_t SCRATCH_SEQUENCE = 0;
// With ten slots each word table takes 40 bytes, so the scratch tables start at 0, 40, 80 and 120,
// the names last.
inline constexpr uint32_t SCRATCH_KEEP = SCRATCH_SEQUENCE + TABLE_BYTES;
inline constexpr uint32_t SCRATCH_FILE = SCRATCH_KEEP + TABLE_BYTES;
inline constexpr uint32_t SCRATCH_NAMES = SCRATCH_FILE + TABLE_BYTES;
inline constexpr uint32_t SORT_LOCALS = SCRATCH_NAMES + NAMES_BYTES;

void copy_name(LiftedFrame& f, ReturnVa site, uint32_t to, uint32_t from) {
    copy_text_within(f, site, to, from, SAVE_SLOT_NAME_SIZE);
}

}  // namespace

// Copies at most size - 1 characters and ends the copy with a 0. The scan stops after size bytes,
// so a source without a terminator is not read further. With size 4, "abc" gives n = 3 and is
// copied whole; "abcd" gives n = 4 and arrives as "abc".
void copy_text_within(LiftedFrame& f, ReturnVa site, uint32_t to, uint32_t from, uint32_t size) {
    uint32_t n = 0;
    while (n < size && read_u8(from + n) != 0) ++n;
    if (n < size) {
        crt_call(f, site, crt_strcpy, to, from);
        return;
    }
    GuestContext& g = guest();
    // crt_strncpy takes its arguments in registers here: target, source and count. It adds no
    // terminator when the source fills the count, hence the byte written after it.
    g.eax = to, g.edx = from, g.ebx = size - 1;
    call_direct_leaf(f, site, crt_strncpy);
    write_u8(to + size - 1, 0);
}

// Returns the slot's index, or -1 when no name matches. With newest set, the highest sequence
// number among equal names wins, and the lower index on a tie; without it, the first match wins.
int32_t find_save_slot(LiftedFrame& f, ReturnVa site, uint32_t name, bool newest) {
    // A pointer to the exact start of a name field selects that slot without comparing text, so
    // slots that share a name can still be told apart. A pointer into the middle of a field is
    // treated as ordinary text.
    if (!newest && name >= SAVE_SLOT_NAMES && name < SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * SAVE_SLOT_COUNT &&
        (name - SAVE_SLOT_NAMES) % SAVE_SLOT_NAME_SIZE == 0)
        return static_cast<int32_t>((name - SAVE_SLOT_NAMES) / SAVE_SLOT_NAME_SIZE);
    int32_t found = -1;
    for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) {
        if (crt_call(f, site, crt_strcmp, SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * i, name) != 0) continue;
        if (!newest) return static_cast<int32_t>(i);
        if (found < 0 || read_i32(SAVE_SLOT_SEQUENCE + 4 * i) > read_i32(SAVE_SLOT_SEQUENCE + 4 * static_cast<uint32_t>(found)))
            found = static_cast<int32_t>(i);
    }
    return found;
}

// Joins the install path and the name as they are, with no separator put between them. Returns
// false before writing anything to path when the result and its terminator would not fit in
// SAVE_PATH_SIZE.
bool build_save_path(LiftedFrame& f, ReturnVa site, uint32_t path, uint32_t name) {
    const uint32_t install = crt_call(f, site, get_install_path, 0);
    // The sum is taken in 64 bits so that it cannot wrap and pass the test.
    if (uint64_t{crt_host_strlen(install)} + crt_host_strlen(name) > SAVE_PATH_SIZE - 1) return false;
    crt_call(f, site, crt_strcpy, path, install);
    crt_call(f, site, crt_strcat, path, name);
    return true;
}

// 0x40EF1F sort_save_slots: collects the occupied slots newest first into
// scratch tables, moves them to the front oldest first, frees the rest and
// renumbers 1..n. With nothing occupied the tables stay as they are.
void sub_0040EF1F() {
    LiftedFrame f = lifted_enter(0x40EF1F);
    GuestContext& g = guest();
    if (stack_check(f, SORT_LOCALS + 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= SORT_LOCALS;
    crt_call(f, ReturnVa::at(0x40EF3D), crt_memset, g.esp + SCRATCH_SEQUENCE, 0, TABLE_BYTES);
    crt_call(f, ReturnVa::at(0x40EF4E), crt_memset, g.esp + SCRATCH_KEEP, 0, TABLE_BYTES);
    crt_call(f, ReturnVa::at(0x40EF5F), crt_memset, g.esp + SCRATCH_FILE, 0, TABLE_BYTES);
    crt_call(f, ReturnVa::at(0x40EF70), crt_memset, g.esp + SCRATCH_NAMES, 0, NAMES_BYTES);
    g.ebp = SAVE_SEQUENCE_BOUND;  // bound
    g.edi = SAVE_SLOT_COUNT - 1;  // back position
    // Each pass takes the highest sequence number below the previous one and fills the scratch
    // tables from the back. Sequences 0, 7, 3 put 7 at position 9 and 3 at position 8, leaving edi
    // at 7. Because the bound is strict, a second slot with an equal number is not collected.
    for (;;) {
        int32_t best = 0;
        g.esi = FAILED;  // best slot
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) {
            const int32_t s = read_i32(SAVE_SLOT_SEQUENCE + 4 * i);
            if (s > best && s < static_cast<int32_t>(g.ebp)) best = s, g.esi = i;
        }
        if (g.esi == FAILED) break;
        g.ebp = static_cast<uint32_t>(best);
        copy_name(f, ReturnVa::at(0x40F023), g.esp + SCRATCH_NAMES + SAVE_SLOT_NAME_SIZE * g.edi,
                  SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * g.esi);
        write_u32(g.esp + SCRATCH_SEQUENCE + 4 * g.edi, read_u32(SAVE_SLOT_SEQUENCE + 4 * g.esi));
        write_u32(g.esp + SCRATCH_KEEP + 4 * g.edi, read_u32(SAVE_SLOT_KEEP + 4 * g.esi));
        write_u32(g.esp + SCRATCH_FILE + 4 * g.edi, read_u32(SAVE_SLOT_FILE_NUMBER + 4 * g.esi));
        --g.edi;
    }
    if (g.edi != SAVE_SLOT_COUNT - 1) {
        // The count of collected slots. After all ten, edi has wrapped to 0xFFFFFFFF, and the
        // unsigned arithmetic still gives n = 10 and a first source of 0.
        const uint32_t n = SAVE_SLOT_COUNT - 1 - g.edi;
        // Moves the entries to the front. The source is never below the target, so going upwards
        // overwrites no entry that is still to be read.
        for (g.esi = 0; g.esi < n; ++g.esi) {
            const uint32_t from = g.edi + 1 + g.esi;
            write_u32(g.esp + SCRATCH_SEQUENCE + 4 * g.esi, read_u32(g.esp + SCRATCH_SEQUENCE + 4 * from));
            write_u32(g.esp + SCRATCH_KEEP + 4 * g.esi, read_u32(g.esp + SCRATCH_KEEP + 4 * from));
            write_u32(g.esp + SCRATCH_FILE + 4 * g.esi, read_u32(g.esp + SCRATCH_FILE + 4 * from));
            copy_name(f, ReturnVa::at(0x40F0D9), g.esp + SCRATCH_NAMES + SAVE_SLOT_NAME_SIZE * g.esi,
                      g.esp + SCRATCH_NAMES + SAVE_SLOT_NAME_SIZE * (g.edi + 1 + g.esi));
        }
        // Positions from n on may still hold the entries just moved, so they are made free:
        // sequence 0 and file number -1, which file_number_for_save takes as having no file yet.
        for (g.esi = n; g.esi < SAVE_SLOT_COUNT; ++g.esi) {
            write_u32(g.esp + SCRATCH_SEQUENCE + 4 * g.esi, 0);
            write_u32(g.esp + SCRATCH_KEEP + 4 * g.esi, 0);
            write_u32(g.esp + SCRATCH_FILE + 4 * g.esi, FAILED);
            crt_call(f, ReturnVa::at(0x40F14F), crt_strcpy, g.esp + SCRATCH_NAMES + SAVE_SLOT_NAME_SIZE * g.esi,
                     EMPTY_TEXT);
        }
        // Only order matters, so 3 and 7 become 1 and 2. Zeros stay, since they mark free slots.
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i)
            if (read_u32(g.esp + SCRATCH_SEQUENCE + 4 * i) != 0) write_u32(g.esp + SCRATCH_SEQUENCE + 4 * i, i + 1);
        crt_call(f, ReturnVa::at(0x40F1AE), crt_memcpy, SAVE_SLOT_SEQUENCE, g.esp + SCRATCH_SEQUENCE, TABLE_BYTES);
        crt_call(f, ReturnVa::at(0x40F1C2), crt_memcpy, SAVE_SLOT_KEEP, g.esp + SCRATCH_KEEP, TABLE_BYTES);
        crt_call(f, ReturnVa::at(0x40F1D6), crt_memcpy, SAVE_SLOT_FILE_NUMBER, g.esp + SCRATCH_FILE, TABLE_BYTES);
        crt_call(f, ReturnVa::at(0x40F1EA), crt_memcpy, SAVE_SLOT_NAMES, g.esp + SCRATCH_NAMES, NAMES_BYTES);
    }
    g.esp += SORT_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40EF1F, sub_0040EF1F);

namespace {

struct Part {
    uint32_t table, bytes;
};
// The file's layout, shared by the writer and the reader: a changed order or size would make
// existing index files load into the wrong tables.
inline constexpr Part INDEX_PARTS[4] = {{SAVE_SLOT_NAMES, NAMES_BYTES},
                                        {SAVE_SLOT_KEEP, TABLE_BYTES},
                                        {SAVE_SLOT_SEQUENCE, TABLE_BYTES},
                                        {SAVE_SLOT_FILE_NUMBER, TABLE_BYTES}};

}  // namespace

// 0x40F202 write_save_index: sorts, then writes the four tables whole;
// eax = 0, -1 (no open, a path too long, a write error) or -2 (a short
// write), the file closed in each case it opened.
void sub_0040F202() {
    LiftedFrame f = lifted_enter(0x40F202);
    GuestContext& g = guest();
    if (stack_check(f, SAVE_PATH_SIZE + 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= SAVE_PATH_SIZE;
    if (call_direct(f, ReturnVa::at(0x40F21C), sort_save_slots)) return;
    // Stays FAILED when the path is too long, so that case and a failed open share one exit.
    g.esi = FAILED;  // handle
    if (build_save_path(f, ReturnVa::at(0x40F221), g.esp, SAVE_INDEX_FILE_NAME)) {
        guest_push32(SAVE_FILE_PERMISSION);
        guest_push32(SAVE_FILE_WRITE_MODE);
        // The two pushes above moved esp down by 8, so this is still the path at the frame's
        // start.
        guest_push32(g.esp + 8);
        call_direct_leaf(f, ReturnVa::at(0x40F25C), crt_open);
        g.esp += 12;
        g.esi = g.eax;
    }
    g.eax = FAILED;
    if (g.esi != FAILED) {
        uint32_t result = 0;
        for (const Part& p : INDEX_PARTS) {
            const uint32_t n = crt_call(f, ReturnVa::at(0x40F27F), crt_write, g.esi, p.table, p.bytes);
            // FAILED is tested by itself because, as an unsigned number, it is larger than any
            // part's size and would not count as short.
            if (n == FAILED || n < p.bytes) {
                result = n == FAILED ? FAILED : SHORT;
                break;
            }
        }
        // Kept on the guest stack across the close, which would otherwise replace eax.
        guest_push32(result);
        crt_call(f, ReturnVa::at(0x40F39A), crt_close, g.esi);
        g.eax = guest_pop32(&g.esp);
    }
    g.esp += SAVE_PATH_SIZE;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40F202, sub_0040F202);

// 0x40F3AA read_save_index: the file numbers start at -1; without a file
// (or with a path too long) all ten slots are made free and eax = -1;
// otherwise the four parts are read as far as the file reaches, eax = 0,
// or -1 on a read error.
void sub_0040F3AA() {
    LiftedFrame f = lifted_enter(0x40F3AA);
    GuestContext& g = guest();
    constexpr uint32_t FILE_SCRATCH = SAVE_PATH_SIZE;
    if (stack_check(f, SAVE_PATH_SIZE + TABLE_BYTES + 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= SAVE_PATH_SIZE + TABLE_BYTES;
    // Done before the file is opened, so slots whose file numbers are not read keep -1.
    for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) write_u32(SAVE_SLOT_FILE_NUMBER + 4 * i, FAILED);
    g.esi = FAILED;
    if (build_save_path(f, ReturnVa::at(0x40F3DB), g.esp, SAVE_INDEX_FILE_NAME)) {
        guest_push32(SAVE_FILE_READ_MODE);
        guest_push32(g.esp + 4);
        call_direct_leaf(f, ReturnVa::at(0x40F412), crt_open);
        g.esp += 8;
        g.esi = g.eax;
    }
    if (g.esi == FAILED) {
        for (uint32_t i = 0; i < SAVE_SLOT_COUNT; ++i) {
            write_u8(SAVE_SLOT_NAMES + SAVE_SLOT_NAME_SIZE * i, 0);
            write_u32(SAVE_SLOT_KEEP + 4 * i, 0);
            write_u32(SAVE_SLOT_SEQUENCE + 4 * i, 0);
        }
        g.eax = FAILED;
    } else {
        uint32_t result = 0;
        for (const Part& p : INDEX_PARTS) {
            const bool files = p.table == SAVE_SLOT_FILE_NUMBER;
            const uint32_t into = files ? g.esp + FILE_SCRATCH : p.table;
            const uint32_t n = crt_call(f, ReturnVa::at(0x40F4A0), crt_read, g.esi, into, p.bytes);
            if (n == FAILED) {
                result = FAILED;
                break;
            }
            // Copies only the bytes that were read. An index that ends before this part gives n =
            // 0 and leaves every number at -1; 12 bytes would set the first three slots only.
            if (files && n != 0) crt_call(f, ReturnVa::at(0x40F514), crt_memcpy, SAVE_SLOT_FILE_NUMBER, into, n);
        }
        guest_push32(result);
        crt_call(f, ReturnVa::at(0x40F527), crt_close, g.esi);
        g.eax = guest_pop32(&g.esp);
    }
    g.esp += SAVE_PATH_SIZE + TABLE_BYTES;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40F3AA, sub_0040F3AA);
