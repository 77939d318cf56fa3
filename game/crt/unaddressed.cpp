// atoi, strncpy and _splitpath: runtime routines that the game's code calls
// but whose place in the executable is not known. They are reached only by
// direct calls from lifted code and have no row in the lifted table, so each
// runs under its caller's current_va.
#include "game/crt/crt.h"

namespace {

bool is_space(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Copies at most room - 1 bytes of [from, to) and a terminator; a null
// destination takes nothing.
void copy_part(uint32_t dest, uint32_t from, uint32_t to, uint32_t room) {
    if (!dest) return;
    uint32_t n = 0;
    for (; from + n < to && n + 1 < room; ++n) write_u8(dest + n, read_u8(from + n));
    write_u8(dest + n, 0);
}

inline constexpr uint32_t MAX_DRIVE = 3;
inline constexpr uint32_t MAX_PART = 256;

}  // namespace

// atoi: eax = text; skips leading white space, takes one sign and the
// decimal digits after it; eax = the value (wrapping past 32 bits). Keeps
// every other register.
void crt_atoi() {
    LiftedFrame f = lifted_enter(guest().current_va);
    GuestContext& g = guest();
    uint32_t p = g.eax;
    while (is_space(read_u8(p))) ++p;
    const uint8_t sign = read_u8(p);
    if (sign == '-' || sign == '+') ++p;
    uint32_t value = 0;
    for (uint8_t c; (c = read_u8(p)) >= '0' && c <= '9'; ++p) value = value * 10u + (c - '0');
    g.eax = sign == '-' ? 0u - value : value;
    f.test(g.eax, g.eax);
    lifted_return(f);
}

// strncpy: eax = destination, edx = source, ebx = count; copies up to count
// characters and pads the rest of count with zeros (no terminator when the
// source is count long or longer); eax = destination. Keeps every other
// register.
void crt_strncpy() {
    LiftedFrame f = lifted_enter(guest().current_va);
    GuestContext& g = guest();
    uint32_t i = 0;
    for (; i < g.ebx; ++i) {
        const uint8_t c = read_u8(g.edx + i);
        if (!c) break;
        write_u8(g.eax + i, c);
    }
    for (; i < g.ebx; ++i) write_u8(g.eax + i, 0);
    lifted_return(f);
}

// _splitpath: eax = path, edx = drive, ebx = directory, ecx = file name,
// [esp+4] = extension, which it removes. Each part goes to its buffer when
// that is not null: the drive with its colon, the directory up to and with
// its last slash or backslash, the name up to the last full stop after it,
// the extension from that full stop. Keeps every register but eax.
void crt_splitpath() {
    LiftedFrame f = lifted_enter(guest().current_va);
    GuestContext& g = guest();
    const uint32_t path = g.eax, ext = read_u32(g.esp + 4);
    uint32_t p = path;
    if (read_u8(p) && read_u8(p + 1) == ':') p += 2;
    copy_part(g.edx, path, p, MAX_DRIVE);
    uint32_t dir_end = p, dot = 0, end = p;
    for (uint8_t c; (c = read_u8(end)) != 0; ++end) {
        if (c == '/' || c == '\\') {
            dir_end = end + 1;
            dot = 0;
        } else if (c == '.') {
            dot = end;
        }
    }
    if (dot < dir_end) dot = end;
    copy_part(g.ebx, p, dir_end, MAX_PART);
    copy_part(g.ecx, dir_end, dot, MAX_PART);
    copy_part(ext, dot, end, MAX_PART);
    lifted_return(f, 4);
}
