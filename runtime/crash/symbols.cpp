/*
 * Turns a guest code address into a short text for crash reports. The describer tries import slots
 * first, then the host-callback range, and last the nearest symbol at or below the address, but
 * only inside the guest image's first code section. The symbol table and the section bounds are
 * each worked out on first need and then kept in file-level state. Loading allocates and reads
 * files, so it must happen before a fault; with loading forbidden, an unloaded table just yields
 * an empty text.
 */
#include "runtime/crash/symbols.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/dispatch.h"
#include "runtime/crash/crash_format.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/setting_notes.h"
#include "runtime/startup/startup.h"

namespace {

constexpr uint32_t DEFAULT_IMAGE_BASE = 0x400000;
constexpr uint32_t FIRST_CAPACITY = 4096;
constexpr uint32_t NEAREST_SYMBOL_REACH = 0x10000;
constexpr uint32_t CODE_OR_EXECUTE = 0x20000020;
constexpr int FOLDER_TRIES = 8;

SymbolRow* rows;
// 0 means a load was tried and gave no rows, so it is not tried again.
int32_t count = -1;
bool forbid_loading;

bool section_known;
// Equal bounds make an empty range, so no address passes the section test until a section is
// found.
uint32_t section_start = 1, section_end = 1;

char descriptions[2][80];
int last_description;

}  // namespace

// A null file still empties the table and sets the count to 0, which marks it as loaded.
void read_symbol_rows(FILE* f) {
    std::free(rows);
    rows = nullptr;
    uint32_t capacity = 0, n = 0;
    uint32_t base = DEFAULT_IMAGE_BASE;
    char line[1024];
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "#imagebase", 10) == 0) {
            unsigned v;
            if (std::sscanf(line + 10, "%x", &v) == 1) base = v;
            continue;
        }
        if (std::strncmp(line, "FUNC\t", 5) != 0) continue;
        unsigned offset;
        char name[48];
        if (std::sscanf(line + 5, "%x\t%47[^\t\n]", &offset, name) != 2) continue;
        if (n == capacity) {
            const uint32_t grown = capacity ? capacity * 2 : FIRST_CAPACITY;
            auto* bigger = static_cast<SymbolRow*>(std::realloc(rows, grown * sizeof(SymbolRow)));
            if (!bigger) break;  // keep the rows read so far
            rows = bigger;
            capacity = grown;
        }
        // With the default base, "FUNC\t1000\tfoo" gives 0x401000.
        rows[n].va = base + offset;
        std::memcpy(rows[n].name, name, sizeof name);
        ++n;
    }
    // The binary search in describe_code_address needs this order.
    if (rows) std::sort(rows, rows + n, [](const SymbolRow& a, const SymbolRow& b) { return a.va < b.va; });
    count = static_cast<int32_t>(n);
}

FILE* find_symbol_file() {
    const char* syms = SDL_getenv("TS_SYMS");
    if (syms && *syms) {
        FILE* f = std::fopen(syms, "r");
        // A bad TS_SYMS ends the search here, with no fallback to the folders.
        if (!f) note_unreadable_setting("TS_SYMS", syms, "a symbol file that can be read", "no function names");
        return f;
    }
    if (!guest_program_path) return nullptr;
    const char* leaf = guest_program_path;
    for (const char* p = guest_program_path; *p; ++p)
        if (*p == '\\' || *p == '/') leaf = p + 1;
    char name[64];
    size_t k = 0;
    // Only A-Z is lowered and the extension stays: "C:\X\Foo.EXE" looks for "foo.exe.tsv".
    for (; leaf[k] && k < sizeof name - 1; ++k)
        name[k] = leaf[k] >= 'A' && leaf[k] <= 'Z' ? static_cast<char>(leaf[k] - 'A' + 'a') : leaf[k];
    name[k] = '\0';
    const char* base = SDL_GetBasePath();
    if (!base) return nullptr;
    char folder[1024];
    std::snprintf(folder, sizeof folder, "%s", base);
    // The base path ends in a separator, so the first cut only strips that and tries the program's
    // own folder; each later cut goes one folder up. "/a/b/" tries "/a/b", "/a", then the root.
    for (int i = 0; i < FOLDER_TRIES; ++i) {
        char* cut = nullptr;
        for (char* p = folder; *p; ++p)
            if (*p == '\\' || *p == '/') cut = p;
        if (!cut) break;
        *cut = '\0';
        char path[1200];
        std::snprintf(path, sizeof path, "%s/re/symbols/%s.tsv", folder, name);
        if (FILE* f = std::fopen(path, "r")) return f;
    }
    return nullptr;
}

void load_symbol_file() {
    if (count >= 0) return;
    FILE* f = find_symbol_file();
    read_symbol_rows(f);
    if (f) std::fclose(f);
}

int32_t symbol_count() { return count; }
const SymbolRow* symbol_rows() { return rows; }

void symbols_reset_for_tests() {
    std::free(rows);
    rows = nullptr;
    count = -1;
    section_known = false;
    section_start = section_end = 1;
}

void symbols_forbid_loading(bool forbid) { forbid_loading = forbid; }

// The first test keeps the subtraction from wrapping below zero.
bool in_guest_image(uint32_t va) { return va >= IMAGE_BASE && va - IMAGE_BASE < guest_image_span(); }

bool guest_range_committed(uint32_t va, uint32_t length) {
    uint32_t page = 0, run = 0;
    if (arena_page_state(va, &page, &run) != MEM_COMMIT) return false;
    // Summed in 64 bits, as a range near the top of the address space would wrap in 32.
    return uint64_t{page} + run >= uint64_t{va} + length;
}

void guest_code_section(uint32_t* start, uint32_t* end) {
    // Computed from the image once it is in guest memory; every header read
    // is checked against the image, as this also runs inside the fault
    // handler.
    if (!section_known && guest_image_span() && guest_range_committed(IMAGE_BASE, 0x40)) {
        // Set before parsing, so a malformed header is not parsed again and the bounds stay 1, 1.
        // Before the image is committed the flag stays false and a later call retries.
        section_known = true;
        const uint32_t header = IMAGE_BASE + read_u32(IMAGE_BASE + 0x3C);
        if (header >= IMAGE_BASE && in_guest_image(header + 24) && guest_range_committed(header, 24)) {
            const uint32_t sections = read_u16(header + 6);
            // The section table follows the 24 bytes of PE signature and file header and the
            // optional header, whose size is at offset 20.
            const uint32_t table = header + 24 + read_u16(header + 20);
            for (uint32_t i = 0; i < sections; ++i) {
                const uint32_t s = table + 40 * i;
                if (!in_guest_image(s) || !guest_range_committed(s, 40)) break;
                if ((read_u32(s + 36) & CODE_OR_EXECUTE) == 0) continue;
                // A zero virtual size falls back to the raw data size.
                const uint32_t size = read_u32(s + 8) ? read_u32(s + 8) : read_u32(s + 16);
                section_start = IMAGE_BASE + read_u32(s + 12);
                section_end = section_start + size;
                break;
            }
        }
    }
    *start = section_start;
    *end = section_end;
}

const char* describe_code_address(uint32_t va) {
    // Flips between buffers 0 and 1, so the previous text survives this call.
    last_description ^= 1;
    char* out = descriptions[last_description];
    out[0] = '\0';
    for (uint32_t i = 0; i < BRIDGE_COUNT; ++i) {
        if (bridge_table[i].slot == va) {
            crash_format(out, sizeof descriptions[0], "[IAT %s]", bridge_names[i]);
            return out;
        }
    }
    if (va >= HOST_CALLBACK_BASE && va < HOST_CALLBACK_BASE + 0x100000) {
        crash_format(out, sizeof descriptions[0], "[COM method]");
        return out;
    }
    uint32_t start, end;
    guest_code_section(&start, &end);
    if (va < start || va >= end) return out;
    if (!forbid_loading) load_symbol_file();
    if (count <= 0) return out;
    // Finds the last row at or below va. With rows at 0x401000 and 0x401200, 0x401210 takes row 0,
    // then row 1, and prints as the second name "+0x10". The indexes are signed because hi reaches
    // -1 when va lies below every row.
    int32_t lo = 0, hi = count - 1, found = -1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (rows[mid].va <= va) found = mid, lo = mid + 1;
        else hi = mid - 1;
    }
    // A distance of exactly 0x10000 still gets a name; one byte more gives the empty text.
    if (found < 0 || va - rows[found].va > NEAREST_SYMBOL_REACH) return out;
    if (va == rows[found].va) crash_format(out, sizeof descriptions[0], "%s", rows[found].name);
    else crash_format(out, sizeof descriptions[0], "%s+0x%X", rows[found].name, va - rows[found].va);
    return out;
}
