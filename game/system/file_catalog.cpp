// The file catalogue: one table of named sub-files, byte ranges of catalogue
// files that stay open for the whole run. The loader reads a catalogue's
// header and directory through the sub-file layer and merges the entries
// into the table; look-ups by name turn a name into a record index, which
// the sub-file layer turns into a handle.
//
// Catalogue file: tag (4 bytes), reserved (4), u32 directory offset, u32
// entry count; then packed 267-byte entries (259-byte name, u32 base, u32
// length).
#include "game/movie/movie.h"
#include "game/system/system_globals.h"

namespace {
inline constexpr uint32_t PREFIX_TEXT = 0x4C550D;      // put before a name that does not open
inline constexpr uint32_t CATALOG_TAG = 0x4C5511;      // four characters
inline constexpr uint32_t BAD_CATALOG_TEXT = 0x4C5516;  // also for a short or oversized catalogue
inline constexpr uint32_t FIRST_NAMES_FORMAT = 0x4C5504;
inline constexpr uint32_t LIST_FORMAT = 0x4C552D;
inline constexpr uint32_t O_BINARY = 0x200;
inline constexpr uint32_t NOT_FOUND = 0xFFFFFFFF;

inline constexpr uint32_t HEADER_SIZE = 16;
inline constexpr uint32_t HEADER_DIRECTORY = 8;
inline constexpr uint32_t HEADER_COUNT = 12;
inline constexpr uint32_t ENTRY_NAME_SIZE = 259;
inline constexpr uint32_t COMPARED_CHARACTERS = 259;

// load_file_catalog's frame, from esp after the locals are taken.
inline constexpr uint32_t LOCAL_PREFIXED = 0;  // 260 bytes
inline constexpr uint32_t LOCAL_PATH = 260;    // 260 bytes
inline constexpr uint32_t LOCAL_HEADER = 520;  // 16 bytes
inline constexpr uint32_t LOCAL_NAME = 536;
inline constexpr uint32_t LOCAL_PREFIX_FLAG = 540;
inline constexpr uint32_t LOCAL_HANDLE = 544;
inline constexpr uint32_t LOCAL_BATCH = 548;
inline constexpr uint32_t LOCAL_INDEX = 552;
inline constexpr uint32_t LOADER_LOCALS = 556;

// The largest entry count whose batch of records has a 32-bit size.
inline constexpr uint32_t MAX_RECORDS = 0xFFFFFFFFu / SUBFILE_RECORD_SIZE;

uint32_t record_va(uint32_t index) { return file_catalog.get() + index * SUBFILE_RECORD_SIZE; }

// report_file_error(1, text, value): ends the game. True: return at once.
bool report(LiftedFrame& f, ReturnVa return_va, uint32_t text, uint32_t value) {
    GuestContext& g = guest();
    guest_push32(value);
    guest_push32(text);
    guest_push32(1);
    if (call_direct(f, return_va, report_file_error)) return true;
    g.esp += 12;
    return false;
}

// printf(format, name), the caller removing both words.
bool print_name(LiftedFrame& f, ReturnVa return_va, uint32_t format, uint32_t name) {
    GuestContext& g = guest();
    guest_push32(name);
    guest_push32(format);
    if (call_direct(f, return_va, crt_printf)) return true;
    g.esp += 8;
    return false;
}
}  // namespace

// 0x43AB5A resize_block: eax = heap block, edx = new size; returns eax =
// what realloc gives. Preserves all but eax.
void sub_0043AB5A() {
    LiftedFrame f = lifted_enter(0x43AB5A);
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (call_direct(f, 0x43AB69, crt_realloc)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AB5A, sub_0043AB5A);

// 0x43AB96 locate_catalog_entry: eax = name; returns eax = the lowest index
// whose name equals the upper-cased name, or -1. Upper-cases the name in
// place at every record tried. Preserves all but eax.
void sub_0043AB96() {
    LiftedFrame f = lifted_enter(0x43AB96);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;  // name
    g.ebx = 0;      // index
    for (;;) {
        f.cmp(g.ebx, file_catalog_count.get());
        if (!f.cond(COND_L)) {
            g.eax = NOT_FOUND;
            break;
        }
        g.eax = g.esi;
        if (call_direct(f, 0x43ABB7, crt_strupr)) return;
        g.eax = record_va(g.ebx);
        g.edx = g.esi;
        if (call_direct(f, 0x43ABCA, crt_strcmp)) return;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) {
            g.eax = g.ebx;
            break;
        }
        g.ebx = f.inc(g.ebx);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AB96, sub_0043AB96);

// 0x43AC08 merge_catalog_entries: eax = batch of records, edx = their
// number. An empty table takes the batch whole and prints its names; else
// each record replaces the one of its name or is appended. A table that
// cannot be had or grown, or whose size would not fit 32 bits, ends the game
// instead of being written through. Preserves every register.
void sub_0043AC08() {
    LiftedFrame f = lifted_enter(0x43AC08);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;  // batch
    g.edi = g.edx;  // n
    if (file_catalog_count.get() == 0) {
        if (g.edi > MAX_RECORDS) {
            if (report(f, 0x43AC3A, BAD_CATALOG_TEXT, g.esi)) return;
            goto done;
        }
        file_catalog_count.set(g.edi);
        g.eax = g.edi * SUBFILE_RECORD_SIZE;
        if (call_direct(f, 0x43AC4E, checked_malloc)) return;
        if (g.eax == 0 && g.edi != 0) {
            file_catalog_count.set(0);
            if (report(f, 0x43AC5C, BAD_CATALOG_TEXT, g.esi)) return;
            goto done;
        }
        file_catalog.set(g.eax);
        for (g.ebx = 0;; g.ebx = f.inc(g.ebx)) {
            f.cmp(g.ebx, file_catalog_count.get());
            if (!f.cond(COND_L)) break;
            if (print_name(f, 0x43AC88, FIRST_NAMES_FORMAT, g.esi + g.ebx * SUBFILE_RECORD_SIZE)) return;
        }
        g.eax = file_catalog.get();
        g.edx = g.esi;
        g.ebx = g.edi * SUBFILE_RECORD_SIZE;
        if (call_direct(f, 0x43ACA6, crt_memcpy)) return;
        goto done;
    }
    for (g.ebx = 0;; g.ebx = f.inc(g.ebx)) {
        f.cmp(g.ebx, g.edi);
        if (!f.cond(COND_L)) break;
        g.ebp = g.esi + g.ebx * SUBFILE_RECORD_SIZE;  // the incoming record
        g.eax = g.ebp;
        if (call_direct(f, 0x43ACC6, locate_catalog_entry)) return;
        if (g.eax == NOT_FOUND) {
            const uint64_t grown = (uint64_t{file_catalog_count.get()} + 1) * SUBFILE_RECORD_SIZE;
            if (grown > 0xFFFFFFFFu) {
                if (report(f, 0x43ACD9, BAD_CATALOG_TEXT, g.ebp)) return;
                goto done;
            }
            g.eax = file_catalog.get();
            g.edx = static_cast<uint32_t>(grown);
            if (call_direct(f, 0x43ACF4, resize_block)) return;
            f.test(g.eax, g.eax);
            if (f.cond(COND_E)) {
                // realloc keeps the old table when it cannot grow it.
                if (report(f, 0x43AD02, BAD_CATALOG_TEXT, g.ebp)) return;
                goto done;
            }
            file_catalog.set(g.eax);
            file_catalog_count.set(file_catalog_count.get() + 1);
            g.eax = record_va(file_catalog_count.get() - 1);
        } else {
            g.eax = record_va(g.eax);
        }
        g.edx = g.ebp;
        guest_push32(g.ebx);  // the index, while ebx carries the count
        g.ebx = SUBFILE_RECORD_SIZE;
        if (call_direct(f, 0x43AD2A, crt_memcpy)) return;
        g.ebx = guest_pop32(&g.esp);
    }
done:
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AC08, sub_0043AC08);

// 0x43AD40 load_file_catalog: eax = the catalogue file's name. Opens it (or
// the prefixed name when the name alone is no real file), checks its tag,
// reads its directory into a batch and merges it; the file stays open as the
// parent of its records. A bad tag, a header or entry cut short, an entry
// count whose batch does not fit 32 bits and a batch that cannot be had end
// the game through the file error box. Preserves every register.
void sub_0043AD40() {
    LiftedFrame f = lifted_enter(0x43AD40);
    GuestContext& g = guest();
    if (stack_check(f, 0x24C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= LOADER_LOCALS;
    g.ebp = g.esp;
    write_u32(g.ebp + LOCAL_NAME, g.eax);
    write_u32(g.ebp + LOCAL_PREFIX_FLAG, 0);
    write_u32(g.ebp + LOCAL_BATCH, 0);

    g.eax = g.ebp + LOCAL_PREFIXED;
    g.edx = PREFIX_TEXT;
    if (call_direct(f, 0x43AD6E, crt_strcpy)) return;
    g.eax = g.ebp + LOCAL_PREFIXED;
    g.edx = read_u32(g.ebp + LOCAL_NAME);
    if (call_direct(f, 0x43AD7E, crt_strcat)) return;

    g.eax = read_u32(g.ebp + LOCAL_NAME);
    if (call_direct(f, 0x43AD8A, file_exists)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        g.edx = read_u32(g.ebp + LOCAL_NAME);
    } else {
        write_u32(g.ebp + LOCAL_PREFIX_FLAG, 1);
        g.edx = g.ebp + LOCAL_PREFIXED;
    }
    g.eax = g.ebp + LOCAL_PATH;
    if (call_direct(f, 0x43ADB2, crt_strcpy)) return;

    g.eax = g.ebp + LOCAL_PATH;
    g.edx = O_BINARY;
    if (call_direct(f, 0x43ADC3, vfile_open)) return;
    write_u32(g.ebp + LOCAL_HANDLE, g.eax);

    g.edx = g.ebp + LOCAL_HEADER;
    g.ebx = HEADER_SIZE;
    if (call_direct(f, 0x43ADD9, vfile_read)) return;
    if (g.eax != HEADER_SIZE) {
        if (report(f, 0x43ADE6, BAD_CATALOG_TEXT, read_u32(g.ebp + LOCAL_NAME))) return;
        goto done;
    }
    g.eax = g.ebp + LOCAL_HEADER;
    g.edx = CATALOG_TAG;
    g.ebx = 4;
    if (call_direct(f, 0x43ADFC, crt_strncmp)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        if (report(f, 0x43AE16, BAD_CATALOG_TEXT, read_u32(g.ebp + LOCAL_NAME))) return;
        goto done;
    }

    g.eax = read_u32(g.ebp + LOCAL_HANDLE);
    g.edx = read_u32(g.ebp + LOCAL_HEADER + HEADER_DIRECTORY);
    g.ebx = 0;
    if (call_direct(f, 0x43AE31, vfile_seek)) return;

    if (read_u32(g.ebp + LOCAL_HEADER + HEADER_COUNT) > MAX_RECORDS) {
        if (report(f, 0x43AE3E, BAD_CATALOG_TEXT, read_u32(g.ebp + LOCAL_NAME))) return;
        goto done;
    }
    g.eax = read_u32(g.ebp + LOCAL_HEADER + HEADER_COUNT) * SUBFILE_RECORD_SIZE;
    if (call_direct(f, 0x43AE4C, checked_malloc)) return;
    write_u32(g.ebp + LOCAL_BATCH, g.eax);
    if (g.eax == 0 && read_u32(g.ebp + LOCAL_HEADER + HEADER_COUNT) != 0) {
        if (report(f, 0x43AE5A, BAD_CATALOG_TEXT, read_u32(g.ebp + LOCAL_NAME))) return;
        goto done;
    }

    for (write_u32(g.ebp + LOCAL_INDEX, 0);; write_u32(g.ebp + LOCAL_INDEX, read_u32(g.ebp + LOCAL_INDEX) + 1)) {
        f.cmp(read_u32(g.ebp + LOCAL_INDEX), read_u32(g.ebp + LOCAL_HEADER + HEADER_COUNT));
        if (!f.cond(COND_B)) break;
        g.esi = read_u32(g.ebp + LOCAL_BATCH) + read_u32(g.ebp + LOCAL_INDEX) * SUBFILE_RECORD_SIZE;
        struct Field {
            uint32_t offset, size;
        };
        static constexpr Field fields[3] = {
            {SUBFILE_NAME, ENTRY_NAME_SIZE}, {SUBFILE_BASE, 4}, {SUBFILE_LENGTH, 4}};
        for (const Field& field : fields) {
            g.eax = read_u32(g.ebp + LOCAL_HANDLE);
            g.edx = g.esi + field.offset;
            g.ebx = field.size;
            if (call_direct(f, 0x43AE9A, vfile_read)) return;
            if (g.eax != field.size) {
                if (report(f, 0x43AEA7, BAD_CATALOG_TEXT, read_u32(g.ebp + LOCAL_NAME))) return;
                goto done;
            }
        }
        // The directory's names need not end within their 259 bytes.
        write_u8(g.esi + ENTRY_NAME_SIZE, 0);
        write_u32(g.esi + SUBFILE_VIA_PREFIX, read_u32(g.ebp + LOCAL_PREFIX_FLAG));
        write_u32(g.esi + SUBFILE_OPEN, 0);
        write_u32(g.esi + SUBFILE_POSITION, 0);
        write_u32(g.esi + SUBFILE_PARENT, read_u32(g.ebp + LOCAL_HANDLE));
    }

    g.eax = read_u32(g.ebp + LOCAL_BATCH);
    g.edx = read_u32(g.ebp + LOCAL_HEADER + HEADER_COUNT);
    if (call_direct(f, 0x43AEDE, merge_catalog_entries)) return;
done:
    g.eax = g.ebp + LOCAL_BATCH;
    if (call_direct(f, 0x43AEEA, checked_free)) return;
    g.esp += LOADER_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AD40, sub_0043AD40);

// 0x43AEFC free_file_catalog: frees the table through checked_free, which
// clears the pointer; the count keeps its value. Preserves all but eax.
void sub_0043AEFC() {
    LiftedFrame f = lifted_enter(0x43AEFC);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = file_catalog.va;
    if (call_direct(f, 0x43AF0A, checked_free)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AEFC, sub_0043AEFC);

// 0x43AF27 find_catalog_entry: eax = name; returns eax = the lowest index
// whose name matches the upper-cased name over at most 259 characters, and
// marks that record open and rewound; -1 when none. Upper-cases the name in
// place while the table holds records. Preserves all but eax.
void sub_0043AF27() {
    LiftedFrame f = lifted_enter(0x43AF27);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.edi = 0;
    for (;;) {
        f.cmp(g.edi, file_catalog_count.get());
        if (!f.cond(COND_L)) {
            g.eax = NOT_FOUND;
            break;
        }
        g.eax = g.esi;
        if (call_direct(f, 0x43AF4B, crt_strupr)) return;
        g.eax = g.esi;
        g.edx = record_va(g.edi);
        g.ebx = COMPARED_CHARACTERS;
        if (call_direct(f, 0x43AF66, crt_strncmp)) return;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) {
            write_u32(record_va(g.edi) + SUBFILE_OPEN, 1);
            write_u32(record_va(g.edi) + SUBFILE_POSITION, 0);
            g.eax = g.edi;
            break;
        }
        g.edi = f.inc(g.edi);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AF27, sub_0043AF27);

// 0x43AFCD print_file_catalog: prints every record's name in index order.
void sub_0043AFCD() {
    LiftedFrame f = lifted_enter(0x43AFCD);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    for (g.ebx = 0;; g.ebx = f.inc(g.ebx)) {
        f.cmp(g.ebx, file_catalog_count.get());
        if (!f.cond(COND_L)) break;
        if (print_name(f, 0x43AFF8, LIST_FORMAT, record_va(g.ebx))) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43AFCD, sub_0043AFCD);
