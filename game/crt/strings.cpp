// The string routines and itoa.
#include "game/crt/crt.h"

namespace {

uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

}  // namespace

// 0x45505E strcpy: eax = destination, edx = source; copies up to and with
// the terminator; eax = destination. No stack check; ecx kept, edx left
// past the source's terminator.
void sub_0045505E() {
    LiftedFrame f = lifted_enter(CRT_STRCPY);
    GuestContext& g = guest();
    uint32_t d = g.eax;
    uint8_t c;
    do {
        c = read_u8(g.edx++);
        write_u8(d++, c);
    } while (c);
    f.test(c, c);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRCPY, sub_0045505E);

// 0x45507D strcat: eax = destination, edx = source appended at the
// destination's terminator; eax = destination.
void sub_0045507D() {
    LiftedFrame f = lifted_enter(CRT_STRCAT);
    GuestContext& g = guest();
    uint32_t d = g.eax + crt_host_strlen(g.eax), s = g.edx;
    uint8_t c;
    do {
        c = read_u8(s++);
        write_u8(d++, c);
    } while (c);
    f.test(c, c);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRCAT, sub_0045507D);

// 0x45FD4E strlen: eax = string; eax = its length.
void sub_0045FD4E() {
    LiftedFrame f = lifted_enter(CRT_STRLEN);
    GuestContext& g = guest();
    g.eax = crt_host_strlen(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRLEN, sub_0045FD4E);

// 0x45FC20 strcmp: eax, edx = strings; eax = 0 when equal, else the
// difference of the first differing bytes. Keeps ebx, ecx, esi, edi, ebp;
// edx comes back at the byte where the strings differ.
void sub_0045FC20() {
    LiftedFrame f = lifted_enter(CRT_STRCMP);
    GuestContext& g = guest();
    uint32_t a = g.eax;
    int32_t r;
    for (;; ++a, ++g.edx) {
        const uint8_t x = read_u8(a), y = read_u8(g.edx);
        r = x - y;
        if (r != 0 || x == 0) break;
    }
    g.eax = static_cast<uint32_t>(r);
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRCMP, sub_0045FC20);

// 0x45FD67 strncmp: eax, edx = strings, ebx = most characters compared;
// eax = 0 when they agree over that many or up to a common terminator.
void sub_0045FD67() {
    LiftedFrame f = lifted_enter(CRT_STRNCMP);
    GuestContext& g = guest();
    int32_t r = 0;
    for (uint32_t i = 0; i < g.ebx; ++i) {
        const uint8_t x = read_u8(g.eax + i), y = read_u8(g.edx + i);
        r = x - y;
        if (r != 0 || x == 0) break;
    }
    g.eax = static_cast<uint32_t>(r);
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRNCMP, sub_0045FD67);

// 0x477918 stricmp: eax, edx = strings; eax = 0 when equal after folding
// A..Z to a..z, else the difference of the first differing folded bytes.
void sub_00477918() {
    LiftedFrame f = lifted_enter(CRT_STRICMP);
    GuestContext& g = guest();
    int32_t r;
    for (uint32_t i = 0;; ++i) {
        const uint8_t x = lower(read_u8(g.eax + i)), y = lower(read_u8(g.edx + i));
        r = x - y;
        if (r != 0 || x == 0) break;
    }
    g.eax = static_cast<uint32_t>(r);
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRICMP, sub_00477918);

// 0x45FBFB strupr: eax = string; a..z become A..Z in place, nothing else
// changes; eax = the string. Keeps edx.
void sub_0045FBFB() {
    LiftedFrame f = lifted_enter(CRT_STRUPR);
    GuestContext& g = guest();
    for (uint32_t p = g.eax;; ++p) {
        const uint8_t c = read_u8(p);
        if (c == 0) break;
        if (c >= 'a' && c <= 'z') write_u8(p, static_cast<uint8_t>(c - 32));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRUPR, sub_0045FBFB);

// 0x4777D7 strstr: eax = text, edx = text sought; eax = address of its first
// occurrence, or 0. An empty text sought is found at the start.
void sub_004777D7() {
    LiftedFrame f = lifted_enter(CRT_STRSTR);
    GuestContext& g = guest();
    uint32_t found = 0;
    for (uint32_t p = g.eax;; ++p) {
        uint32_t i = 0;
        while (read_u8(g.edx + i) && read_u8(p + i) == read_u8(g.edx + i)) ++i;
        if (read_u8(g.edx + i) == 0) {
            found = p;
            break;
        }
        if (read_u8(p) == 0) break;
    }
    g.eax = found;
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_STRSTR, sub_004777D7);

// 0x46551D itoa: eax = value, edx = buffer, ebx = radix. Radix 10 writes a
// '-' and the negated value for a negative value; every other radix writes
// the value as unsigned. Digits come from the runtime's digit table, no
// leading zeros, then a terminator; eax = buffer. A radix outside 2..36
// writes an empty string (it would divide by zero or never end).
void sub_0046551D() {
    LiftedFrame f = lifted_enter(CRT_ITOA);
    GuestContext& g = guest();
    const uint32_t buffer = g.edx, radix = g.ebx;
    uint32_t value = g.eax, p = buffer;
    if (radix >= 2 && radix <= 36) {
        if (radix == 10 && static_cast<int32_t>(value) < 0) {
            write_u8(p++, '-');
            value = 0u - value;
        }
        uint8_t digits[32];
        uint32_t n = 0;
        do {
            digits[n++] = read_u8(CRT_DIGITS + value % radix);
            value /= radix;
        } while (value);
        while (n) write_u8(p++, digits[--n]);
    }
    write_u8(p, 0);
    g.eax = buffer;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_ITOA, sub_0046551D);
