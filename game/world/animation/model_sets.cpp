// The model sets: 16 rows of 64 clips by action code, their class bits, and
// how an object takes a set of its own or shares another's.
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/world/world.h"

namespace {

// The class bits of every action code, the same in every set.
constexpr uint8_t action_classes(uint32_t a) {
    constexpr uint8_t ADV = ADVANCE_WHILE_REQUESTED, UNI = UNINTERRUPTIBLE;
    constexpr uint8_t LEAVE = UNINTERRUPTIBLE | LEAVE_AT_ONCE, HOLD = UNINTERRUPTIBLE | HOLD_LAST_FRAME;
    if (a >= 2 && a <= 8) return ADV;
    if (a >= 9 && a <= 0xB) return LEAVE;
    if (a >= 0xC && a <= 0xE) return UNI;
    if (a >= 0x10 && a <= 0x13) return UNI;
    switch (a) {
    case 0x14: case 0x16: case 0x17: case 0x27: case 0x2E: return LEAVE;
    case 0x15: case 0x18: case 0x1C: case 0x23: case 0x28: case 0x2F: case 0x30: return UNI;
    case 0x19: case 0x1A: case 0x2C: case 0x2D: case 0x3C: case 0x3D: return ADV;
    case 0x32: case 0x33: return HOLD;
    case 0x3E: case 0x3F: return UNI;
    default: break;
    }
    if (a >= 0x1E && a <= 0x21) return UNI;
    if (a >= 0x34 && a <= 0x3B) return UNI;
    return 0;
}

// Texts of the image.
inline constexpr uint32_t MODEL_PATH_PREFIX = 0x4C32D0;
inline constexpr uint32_t MODEL_SEARCH_SUFFIX = 0x4C32DA;
inline constexpr uint32_t LOAD_FAILURE_FORMAT = 0x4C331D;
inline constexpr uint32_t LOAD_FAILURE_FIRST = 0x4C32F5;
inline constexpr uint32_t LOAD_FAILURE_SECOND = 0x4C32E4;

// load_model_set's frame.
inline constexpr uint32_t STEM_CHARS = 32;
inline constexpr uint32_t TEXT_SIZE = 32;      // pattern, index text, load path
inline constexpr uint32_t NAME_SIZE = 13;      // a candidate and its terminator
inline constexpr uint32_t MAX_CANDIDATES = 64;
inline constexpr uint32_t FIND_T_SIZE = 288;   // the runtime's find_t, rounded
inline constexpr uint32_t FIND_NAME = 30;
inline constexpr uint32_t LOCAL_OBJECT = 0;
inline constexpr uint32_t LOCAL_SET = 4;
inline constexpr uint32_t LOCAL_COUNT = 8;
inline constexpr uint32_t LOCAL_INDEX = 12;
inline constexpr uint32_t LOCAL_ACTION = 16;
inline constexpr uint32_t LOCAL_STEM = 20;
inline constexpr uint32_t LOCAL_TEXT = LOCAL_STEM + 36;
inline constexpr uint32_t LOCAL_FIND = LOCAL_TEXT + TEXT_SIZE;
inline constexpr uint32_t LOCAL_NAMES = LOCAL_FIND + FIND_T_SIZE;
inline constexpr uint32_t LOAD_FRAME = LOCAL_NAMES + MAX_CANDIDATES * NAME_SIZE;

inline constexpr uint32_t LOAD_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// Length of a guest text, looking at most limit + 1 bytes: limit + 1 means
// longer than limit.
uint32_t bounded_length(uint32_t va, uint32_t limit) {
    uint32_t n = 0;
    while (n <= limit && read_u8(va + n)) ++n;
    return n;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The action code at characters 6 and 7 of a name, or -1 when they are not
// two digits of a code of the row.
int32_t action_of(uint32_t name) {
    const uint8_t hi = read_u8(name + 6), lo = hi ? read_u8(name + 7) : 0;
    if (!is_digit(hi) || !is_digit(lo)) return -1;
    const int32_t a = (hi - '0') * 10 + (lo - '0');
    return a < static_cast<int32_t>(MAX_CANDIDATES) ? a : -1;
}

// The object's has_model_set and the answer, after model_set is final.
void finish_set(uint32_t object, bool has) {
    const uint8_t b = read_u8(object + OBJ_FLAGS_A9);
    write_u8(object + OBJ_FLAGS_A9, has ? b | HAS_MODEL_SET : b & ~HAS_MODEL_SET);
    if (!has) write_u32(object + OBJ_MODEL_SET, 0xFFFFFFFF);
    guest().eax = has ? 1 : 0;
}

bool list_full(GuestContext& g) { return read_u32(g.esp + LOCAL_COUNT) >= MAX_CANDIDATES; }

// Adds a found name to the candidates when it fits a slot; the caller
// checks that the list has room. True: unwound.
[[nodiscard]] bool add_candidate(LiftedFrame& f, GuestContext& g, uint32_t name) {
    if (bounded_length(name, NAME_SIZE - 1) >= NAME_SIZE) return false;
    const uint32_t count = read_u32(g.esp + LOCAL_COUNT);
    g.eax = g.esp + LOCAL_NAMES + NAME_SIZE * count;
    g.edx = name;
    if (call_direct(f, 0x404E62, crt_strcpy)) return true;
    write_u32(g.esp + LOCAL_COUNT, read_u32(g.esp + LOCAL_COUNT) + 1);
    return false;
}

// The candidates from the open archive's name table. True: unwound.
[[nodiscard]] bool list_archive(LiftedFrame& f, GuestContext& g) {
    if (call_direct(f, 0x404E1F, archive_entry_count)) return true;
    write_u32(g.esp + LOCAL_ACTION, g.eax);  // the count, while the list is made
    for (write_u32(g.esp + LOCAL_INDEX, 0); read_u32(g.esp + LOCAL_INDEX) < read_u32(g.esp + LOCAL_ACTION);
         write_u32(g.esp + LOCAL_INDEX, read_u32(g.esp + LOCAL_INDEX) + 1)) {
        g.eax = read_u32(g.esp + LOCAL_INDEX);
        if (call_direct(f, 0x404E47, archive_entry_name)) return true;
        if (list_full(g)) break;
        if (add_candidate(f, g, g.eax)) return true;
    }
    return false;
}

// The candidates that the directory search finds for the stem. True:
// unwound.
[[nodiscard]] bool list_directory(LiftedFrame& f, GuestContext& g) {
    const uint32_t text = g.esp + LOCAL_TEXT;
    const uint32_t length = bounded_length(MODEL_PATH_PREFIX, TEXT_SIZE) + crt_host_strlen(g.esp + LOCAL_STEM) +
                            bounded_length(MODEL_SEARCH_SUFFIX, TEXT_SIZE);
    if (length >= TEXT_SIZE) return false;  // the pattern would not fit: no search
    g.eax = text;
    g.edx = MODEL_PATH_PREFIX;
    if (call_direct(f, 0x404E8A, crt_strcpy)) return true;
    g.eax = g.esp + LOCAL_TEXT;
    g.edx = g.esp + LOCAL_STEM;
    if (call_direct(f, 0x404E96, crt_strcat)) return true;
    g.eax = g.esp + LOCAL_TEXT;
    g.edx = MODEL_SEARCH_SUFFIX;
    if (call_direct(f, 0x404EA2, crt_strcat)) return true;
    g.eax = g.esp + LOCAL_TEXT;
    g.edx = 0;
    g.ebx = g.esp + LOCAL_FIND;
    if (call_direct(f, 0x404EB3, crt_dos_findfirst)) return true;
    while (g.eax == 0) {
        if (list_full(g)) break;
        if (add_candidate(f, g, g.esp + LOCAL_FIND + FIND_NAME)) return true;
        g.eax = g.esp + LOCAL_FIND;
        if (call_direct(f, 0x404EE4, crt_dos_findnext)) return true;
    }
    return false;
}

// Ends the program with the load-failure message, formatted into room
// sized from its parts (the format takes the two texts with %s). True:
// unwound.
[[nodiscard]] bool report_load_failure(LiftedFrame& f, GuestContext& g) {
    const uint32_t room = crt_host_strlen(LOAD_FAILURE_FORMAT) + crt_host_strlen(LOAD_FAILURE_FIRST) +
                          crt_host_strlen(LOAD_FAILURE_SECOND) + 1;
    const uint32_t message = crt_stack_alloc(room);
    guest_push32(LOAD_FAILURE_SECOND);
    guest_push32(LOAD_FAILURE_FIRST);
    guest_push32(LOAD_FAILURE_FORMAT);
    guest_push32(message);
    if (call_direct(f, 0x404F8B, crt_sprintf)) return true;
    g.esp += 16;
    g.eax = message;
    if (call_direct(f, 0x404F95, fatal_error_999)) return true;
    crt_stack_release(room);
    return false;
}

// Loads every candidate into the entry its name gives. True: unwound.
[[nodiscard]] bool load_candidates(LiftedFrame& f, GuestContext& g) {
    for (write_u32(g.esp + LOCAL_INDEX, 0); read_u32(g.esp + LOCAL_INDEX) < read_u32(g.esp + LOCAL_COUNT);
         write_u32(g.esp + LOCAL_INDEX, read_u32(g.esp + LOCAL_INDEX) + 1)) {
        const uint32_t name = g.esp + LOCAL_NAMES + NAME_SIZE * read_u32(g.esp + LOCAL_INDEX);
        if (action_of(name) < 0) continue;  // no action code in the name
        g.eax = g.esp + LOCAL_TEXT;
        g.edx = name + 6;
        g.ebx = 2;
        if (call_direct(f, 0x404F1A, crt_strncpy)) return true;
        write_u8(g.esp + LOCAL_TEXT + 2, 0);
        g.eax = g.esp + LOCAL_TEXT;
        if (call_direct(f, 0x404F28, crt_atoi)) return true;
        write_u32(g.esp + LOCAL_ACTION, g.eax);
        const uint32_t path = bounded_length(MODEL_PATH_PREFIX, TEXT_SIZE) + crt_host_strlen(name);
        if (path >= TEXT_SIZE) continue;  // the load path would not fit
        g.eax = g.esp + LOCAL_TEXT;
        g.edx = MODEL_PATH_PREFIX;
        if (call_direct(f, 0x404F3F, crt_strcpy)) return true;
        g.eax = g.esp + LOCAL_TEXT;
        g.edx = g.esp + LOCAL_NAMES + NAME_SIZE * read_u32(g.esp + LOCAL_INDEX);
        if (call_direct(f, 0x404F55, crt_strcat)) return true;
        g.eax = g.esp + LOCAL_TEXT;
        if (call_direct(f, 0x404F5E, load_file_by_name)) return true;
        if (g.eax == 0xFFFFFFFF) {
            if (report_load_failure(f, g)) return true;
            continue;
        }
        write_u32(model_entry(read_u32(g.esp + LOCAL_SET), read_u32(g.esp + LOCAL_ACTION)) + ENTRY_CLIP, g.eax);
    }
    return false;
}

}  // namespace

// 0x40484D init_model_set_table: empties all 16 sets (every clip -1) and
// gives every entry the class bits of its action; the words at +4 and +8
// are left alone. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0040484D() {
    LiftedFrame f = lifted_enter(0x40484D);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    for (uint32_t s = 0; s < MODEL_SET_COUNT; ++s) {
        for (uint32_t a = 0; a < MODEL_SET_ACTIONS; ++a) {
            const uint32_t entry = model_entry(s, a);
            write_u32(entry + ENTRY_CLIP, NO_CLIP);
            write_u32(entry + ENTRY_FLAGS, 0);
            write_u8(entry + ENTRY_FLAGS, read_u8(entry + ENTRY_FLAGS) | action_classes(a));
            g.eax = entry;
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x40484D, sub_0040484D);

// 0x404D98 load_model_set: eax = object, edx = base name (what follows its
// first full stop is ignored). Takes the first free set, loads the object's
// animation files (the open archive's names, else the files the search
// finds) into the entries their names give at characters 6 and 7, lets each
// empty entry above the lowest loaded one play the clip below it, and marks
// the set. eax = 1, or 0 with model_set -1 when nothing was loaded or no set
// is free. A name that gives no code 00..63, or does not fit the storage, is
// passed over. Preserves ebx, ecx, esi, edi, ebp.
void sub_00404D98() {
    LiftedFrame f = lifted_enter(0x404D98);
    GuestContext& g = guest();
    if (stack_check(f, LOAD_FRAME)) return;
    guest_push_registers(LOAD_SAVES);
    g.esp -= LOAD_FRAME;
    write_u32(g.esp + LOCAL_OBJECT, g.eax);
    write_u32(g.esp + LOCAL_COUNT, 0);

    uint32_t set = 0;
    while (set < MODEL_SET_COUNT && (read_u8(model_entry(set, 0) + ENTRY_FLAGS) & SET_IN_USE)) ++set;
    if (set == MODEL_SET_COUNT) {  // every set is taken: nothing is loaded
        finish_set(read_u32(g.esp + LOCAL_OBJECT), false);
    } else {
        write_u32(g.esp + LOCAL_SET, set);
        write_u32(read_u32(g.esp + LOCAL_OBJECT) + OBJ_MODEL_SET, set);

        uint32_t n = 0;
        for (uint8_t c; n < STEM_CHARS && (c = read_u8(g.edx + n)) != 0 && c != '.'; ++n)
            write_u8(g.esp + LOCAL_STEM + n, c);
        write_u8(g.esp + LOCAL_STEM + n, 0);

        if (call_direct(f, 0x404E0D, archive_is_open)) return;
        if (g.eax != 0 ? list_archive(f, g) : list_directory(f, g)) return;
        if (load_candidates(f, g)) return;

        const uint32_t row = model_entry(read_u32(g.esp + LOCAL_SET), 0);
        for (uint32_t e = 0; e < MODEL_SET_ACTIONS; ++e) {
            const uint32_t entry = row + e * MODEL_ENTRY_SIZE;
            if (read_u32(entry + ENTRY_CLIP) != NO_CLIP)
                write_u8(row + ENTRY_FLAGS, read_u8(row + ENTRY_FLAGS) | SET_IN_USE);
            else if (e >= 1)
                write_u32(entry + ENTRY_CLIP, read_u32(entry - MODEL_ENTRY_SIZE + ENTRY_CLIP));
        }
        finish_set(read_u32(g.esp + LOCAL_OBJECT), (read_u8(row + ENTRY_FLAGS) & SET_IN_USE) != 0);
    }
    g.edx = read_u32(g.esp + LOCAL_OBJECT);
    g.esp += LOAD_FRAME;
    guest_pop_registers(LOAD_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x404D98, sub_00404D98);

// 0x4050AE share_model_set: eax = object, edx = the object whose set it
// takes; eax = 1 when the copied set is not -1, else 0, with has_model_set
// to match. The table is not touched. Preserves ebx, ecx, esi, edi, ebp.
void sub_004050AE() {
    LiftedFrame f = lifted_enter(0x4050AE);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    const uint32_t set = read_u32(g.edx + OBJ_MODEL_SET);
    write_u32(g.eax + OBJ_MODEL_SET, set);
    const uint8_t b = read_u8(g.eax + OBJ_FLAGS_A9);
    const bool has = set != 0xFFFFFFFF;
    write_u8(g.eax + OBJ_FLAGS_A9, has ? b | HAS_MODEL_SET : b & ~HAS_MODEL_SET);
    g.edx = set;
    g.eax = has ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4050AE, sub_004050AE);
