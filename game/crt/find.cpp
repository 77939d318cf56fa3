// The directory search: _dos_findfirst, _dos_findnext and _dos_findclose over
// FindFirstFileA / FindNextFileA, into the runtime's 286-byte find_t.
#include "game/crt/crt.h"

namespace {

// find_t.
inline constexpr uint32_t FIND_HANDLE = 0;   // kept by the runtime
inline constexpr uint32_t FIND_MASK = 4;     // kept by the runtime
inline constexpr uint32_t FIND_ATTRIB = 21;
inline constexpr uint32_t FIND_TIME = 22;
inline constexpr uint32_t FIND_DATE = 24;
inline constexpr uint32_t FIND_SIZE = 26;
inline constexpr uint32_t FIND_NAME = 30;
inline constexpr uint32_t FIND_NAME_SIZE = 256;

// WIN32_FIND_DATAA.
inline constexpr uint32_t WFD_SIZE = 320;
inline constexpr uint32_t WFD_ATTRIBUTES = 0;
inline constexpr uint32_t WFD_LAST_WRITE = 20;
inline constexpr uint32_t WFD_SIZE_LOW = 32;
inline constexpr uint32_t WFD_NAME = 44;

inline constexpr uint32_t DOS_ATTRIBUTES = 0x3F;
inline constexpr uint32_t ATTR_VOLUME = 0x08;
inline constexpr uint32_t ATTR_DIRECTORY = 0x10;
inline constexpr uint32_t FAIL = 0xFFFFFFFF;

// An entry matches when its attributes share a bit with the mask; one
// without attributes is a normal file and always matches. Mask 0 is every
// attribute but directory and volume label.
bool matches(uint32_t attributes, uint32_t mask) {
    const uint32_t dos = attributes & DOS_ATTRIBUTES;
    const uint32_t wanted = mask ? mask : DOS_ATTRIBUTES & ~(ATTR_DIRECTORY | ATTR_VOLUME);
    return dos == 0 || (dos & wanted) != 0;
}

void copy_entry(LiftedFrame& f, uint32_t data, uint32_t find) {
    write_u8(find + FIND_ATTRIB, static_cast<uint8_t>(read_u32(data + WFD_ATTRIBUTES) & DOS_ATTRIBUTES));
    const uint32_t scratch = crt_stack_alloc(12);  // local FILETIME, date, time
    write_u32(scratch + 8, 0);
    crt_import(f, SLOT_FileTimeToLocalFileTime, 0x455090, {data + WFD_LAST_WRITE, scratch});
    crt_import(f, SLOT_FileTimeToDosDateTime, 0x4550A0, {scratch, scratch + 8, scratch + 10});
    write_u16(find + FIND_DATE, read_u16(scratch + 8));
    write_u16(find + FIND_TIME, read_u16(scratch + 10));
    crt_stack_release(12);
    write_u32(find + FIND_SIZE, read_u32(data + WFD_SIZE_LOW));
    uint32_t i = 0;
    for (; i + 1 < FIND_NAME_SIZE; ++i) {
        const uint8_t c = read_u8(data + WFD_NAME + i);
        if (c == 0) break;
        write_u8(find + FIND_NAME + i, c);
    }
    write_u8(find + FIND_NAME + i, 0);
}

// Steps the search until an entry matches; 0 when one was copied.
uint32_t next_match(LiftedFrame& f, uint32_t handle, uint32_t data, uint32_t find, bool have_entry) {
    const uint32_t mask = read_u32(find + FIND_MASK);
    for (;;) {
        if (!have_entry && !crt_import(f, SLOT_FindNextFileA, 0x455140, {handle, data})) return FAIL;
        have_entry = false;
        if (matches(read_u32(data + WFD_ATTRIBUTES), mask)) {
            copy_entry(f, data, find);
            return 0;
        }
    }
}

}  // namespace

// 0x4550B0 _dos_findfirst: eax = pattern, edx = attribute mask, ebx =
// find_t; eax = 0 with the first matching entry copied, else -1. When
// entries are found but none matches, the search is ended first.
void sub_004550B0() {
    LiftedFrame f = lifted_enter(CRT_DOS_FINDFIRST);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t pattern = g.eax, mask = g.edx, find = g.ebx;
    const uint32_t data = crt_stack_alloc(WFD_SIZE);
    uint32_t result = FAIL;
    const uint32_t handle = crt_import(f, SLOT_FindFirstFileA, 0x4550D0, {pattern, data});
    if (handle != INVALID_HANDLE && handle != 0) {
        write_u32(find + FIND_HANDLE, handle);
        write_u32(find + FIND_MASK, mask);
        result = next_match(f, handle, data, find, true);
        if (result != 0) crt_import(f, SLOT_FindClose, 0x455110, {handle});
    }
    crt_stack_release(WFD_SIZE);
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_DOS_FINDFIRST, sub_004550B0);

// 0x455124 _dos_findnext: eax = find_t of a search begun by _dos_findfirst;
// eax = 0 with the next matching entry copied, else -1. The search stays
// open after its end.
void sub_00455124() {
    LiftedFrame f = lifted_enter(CRT_DOS_FINDNEXT);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t find = g.eax;
    const uint32_t data = crt_stack_alloc(WFD_SIZE);
    g.eax = next_match(f, read_u32(find + FIND_HANDLE), data, find, false);
    crt_stack_release(WFD_SIZE);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_DOS_FINDNEXT, sub_00455124);

// 0x45516E _dos_findclose: eax = find_t; ends its search; eax = 0, or -1.
void sub_0045516E() {
    LiftedFrame f = lifted_enter(CRT_DOS_FINDCLOSE);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = crt_import(f, SLOT_FindClose, 0x455180, {read_u32(g.eax + FIND_HANDLE)}) ? 0 : FAIL;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_DOS_FINDCLOSE, sub_0045516E);
