// The stream routines over the runtime's stream table (20 FILE records of
// 26 bytes from 0x4AA7AC; 0 stdin, 1 stdout, 2 stderr). Streams are
// unbuffered: every transfer goes straight to read() or write(), so fflush
// has nothing to write out; one pushed-back character serves fscanf.
#include <cstdlib>
#include <string>

#include "game/crt/crt.h"
#include "game/crt/write_calls.h"

namespace {

// The -1 of the lower calls as it stands in a guest register; results are compared with it
// unsigned.
inline constexpr uint32_t FAIL = 0xFFFFFFFF;
// Slots 0 to 2 belong to the standard streams, so the free-slot search of fopen starts past them.
inline constexpr uint32_t FIRST_USER_STREAM = 3;
inline constexpr uint32_t PERMISSION_READ_WRITE = 0x180;

using crt_detail::set_flags;
using crt_detail::stream_flags;
using crt_detail::stream_handle;
using crt_detail::stream_open;
using crt_detail::stream_valid;

// One character of the stream, or -1 at its end.
int32_t stream_getc(LiftedFrame& f, uint32_t s) {
    const uint32_t flags = stream_flags(s);
    // A pushed-back character is served without a read, and clearing the mark makes it good for
    // one call only. While the mark is set, the handle already stands past that character; fseek
    // and ftell correct for this.
    if (flags & STREAM_UNGET) {
        set_flags(s, flags & ~STREAM_UNGET);
        return read_u8(s + STREAM_UNGOTTEN);
    }
    // The read routine takes a guest address, so the byte lands in four bytes of guest stack and
    // is fetched before they are released.
    const uint32_t byte = crt_stack_alloc(4);
    const uint32_t n = crt_call(f, 0x477D10, crt_read, stream_handle(s), byte, 1);
    const uint8_t c = read_u8(byte);
    crt_stack_release(4);
    // The byte goes out unsigned: 0xFF is returned as 255 and cannot be taken for the -1 that
    // marks the end.
    if (n == 1) return c;
    // A count of 0 marks end of file; any other count, -1 included, marks an error. The caller
    // sees -1 for both and must look at the flags to tell them apart.
    set_flags(s, stream_flags(s) | (n == 0 ? STREAM_EOF : STREAM_ERR));
    return -1;
}

// There is one slot, so a second push before the next read would overwrite the first. The scanner
// keeps to this by reading at most one character ahead. A negative c, meaning end of input, is
// ignored, so callers can pass on whatever they last read.
void stream_ungetc(uint32_t s, int32_t c) {
    if (c < 0) return;
    write_u8(s + STREAM_UNGOTTEN, static_cast<uint8_t>(c));
    set_flags(s, stream_flags(s) | STREAM_UNGET);
}

bool is_space(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// size counts the length modifiers: -2 for hh, -1 for h, 0 and up for a full dword. Narrow targets
// get the low bits only, so the bytes beside them stay untouched.
void store_int(uint32_t target, int size, uint32_t v) {
    if (size == -2) write_u8(target, static_cast<uint8_t>(v));
    else if (size == -1) write_u16(target, static_cast<uint16_t>(v));
    else write_u32(target, v);
}

// The value in the largest base used, 16. Anything else, -1 included, gives 99, which is above
// every base, so one comparison with the base rejects it.
int digit_value(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The scanner behind fscanf: items assigned, or -1 when the input ends
// before the first conversion.
int32_t scan_stream(LiftedFrame& f, uint32_t s, uint32_t fmt, uint32_t args) {
    // consumed feeds %n and counts characters net of those pushed back. converted also becomes
    // true for suppressed conversions, which assigned leaves out: after "%*d" has matched, an end
    // of input answers 0, not -1.
    int32_t assigned = 0, consumed = 0;
    bool converted = false;
    auto getc = [&]() {
        const int32_t c = stream_getc(f, s);
        if (c >= 0) ++consumed;
        return c;
    };
    auto ungetc = [&](int32_t c) {
        if (c >= 0) {
            stream_ungetc(s, c);
            --consumed;
        }
    };
    auto input_end = [&]() { return converted ? assigned : -1; };
    auto skip = [&]() {
        int32_t c;
        do c = getc();
        while (is_space(c));
        return c;
    };
    for (uint32_t p = fmt;;) {
        uint8_t fc = read_u8(p++);
        if (fc == 0) return assigned;
        if (is_space(fc)) {
            int32_t c;
            // White space in the format matches any run in the input, even an empty one. End of
            // input is no failure here; the next item that needs a character finds it.
            do c = getc();
            while (is_space(c));
            ungetc(c);
            continue;
        }
        // A literal must match exactly. "%%" is handled here too and, unlike other literals, first
        // skips white space in the input.
        if (fc != '%' || read_u8(p) == '%') {
            if (fc == '%') ++p;
            int32_t c = getc();
            if (fc == '%')
                while (is_space(c)) c = getc();
            if (c < 0) return input_end();
            if (c != fc) {
                // The character that did not match stays available to the next read of the stream.
                ungetc(c);
                return assigned;
            }
            continue;
        }
        bool suppress = false;
        if (read_u8(p) == '*') suppress = true, ++p;
        uint32_t width = 0;
        while (read_u8(p) >= '0' && read_u8(p) <= '9') width = width * 10 + (read_u8(p++) - '0');
        int size = 0;
        // N and F are passed over without effect, so an F never arrives as a conversion letter.
        for (;; ++p) {
            const uint8_t m = read_u8(p);
            if (m == 'h') size = size == -1 ? -2 : -1;
            else if (m == 'l') size = size == 1 ? 2 : 1;
            else if (m == 'L') size = 2;
            else if (m != 'N' && m != 'F') break;
        }
        const uint8_t conv = read_u8(p++);
        // The format ended inside a conversion; going on would read past its terminator.
        if (conv == 0) return assigned;
        if (conv == 'n') {
            // %n reads no input and counts neither as assigned nor as converted.
            if (!suppress) write_u32(read_u32(args), static_cast<uint32_t>(consumed)), args += 4;
            continue;
        }
        // A target of 0 means that the input is matched but not stored. A suppressed conversion
        // takes no address, so args stays on the one for the next conversion.
        const uint32_t target = suppress ? 0 : read_u32(args);
        if (!suppress) args += 4;
        const uint32_t limit = width ? width : 0xFFFFFFFF;
        // %c takes exactly n characters, white space included, and adds no terminator. If the
        // input ends partway, the characters stored so far remain but the item is not counted.
        if (conv == 'c') {
            const uint32_t n = width ? width : 1;
            for (uint32_t i = 0; i < n; ++i) {
                const int32_t c = getc();
                if (c < 0) return input_end();
                if (target) write_u8(target + i, static_cast<uint8_t>(c));
            }
            converted = true;
            if (target) ++assigned;
            continue;
        }
        if (conv == 's' || conv == '[') {
            bool set[256] = {};
            bool negate = false;
            if (conv == '[') {
                if (read_u8(p) == '^') negate = true, ++p;
                // A ']' directly after '[' or '[^' is a member of the set, not its end.
                if (read_u8(p) == ']') set[']'] = true, ++p;
                while (read_u8(p) && read_u8(p) != ']') {
                    const uint8_t a = read_u8(p);
                    // A '-' makes a range only with a character after it other than ']': "[a-c]"
                    // holds a, b and c, while "[a-]" holds a and '-'.
                    if (read_u8(p + 1) == '-' && read_u8(p + 2) && read_u8(p + 2) != ']') {
                        // The counter is wider than a byte, so a range that ends at 255 still
                        // terminates.
                        for (uint32_t ch = a; ch <= read_u8(p + 2); ++ch) set[ch] = true;
                        p += 3;
                    } else {
                        set[a] = true;
                        ++p;
                    }
                }
                if (read_u8(p) == ']') ++p;
            }
            int32_t c = conv == 's' ? skip() : getc();
            if (c < 0) return input_end();
            uint32_t n = 0;
            // The test for c >= 0 must come first, since c then indexes the set. The limit counts
            // characters without the terminator, so "%5s" can write six bytes.
            while (c >= 0 && n < limit && (conv == 's' ? !is_space(c) : set[c] != negate)) {
                if (target) write_u8(target + n, static_cast<uint8_t>(c));
                ++n;
                // At the width limit no further character is read; -2 records that there is
                // nothing to push back. With "%3s" on "abcdef", "abc" is stored and the next read
                // gives 'd'.
                c = n < limit ? getc() : -2;
            }
            if (c != -2) ungetc(c);
            // Only '[' can get here with nothing taken, because skip() has already given %s a
            // character that is not white space.
            if (n == 0) return assigned;
            if (target) write_u8(target + n, 0), ++assigned;
            converted = true;
            continue;
        }
        // Numbers.
        int32_t c = skip();
        if (c < 0) return input_end();
        std::string text;
        const bool floating = conv == 'e' || conv == 'f' || conv == 'g' || conv == 'E' || conv == 'G';
        if ((c == '-' || c == '+') && text.size() < limit) text.push_back(static_cast<char>(c)), c = getc();
        int base = conv == 'x' || conv == 'X' ? 16 : conv == 'o' ? 8 : 10;
        // A leading 0 may open a prefix. %i takes its base from it: "0x1F" is 31, "017" is 15,
        // "17" stays decimal. %x accepts "0x" but does not need it. Each step respects the width.
        if (!floating && (conv == 'i' || base == 16) && c == '0' && text.size() < limit) {
            text.push_back('0');
            c = getc();
            if ((c == 'x' || c == 'X') && text.size() < limit) {
                base = 16;
                text.push_back(static_cast<char>(c));
                c = getc();
            } else if (conv == 'i') {
                base = 8;
            }
        }
        // A 0 taken as a possible prefix is already a digit, so a lone "0" is a complete number.
        bool digits = text.find('0') != std::string::npos;
        // A number has one point, before its exponent, and one exponent
        // after a digit: "1.2.3" is 1.2 followed by ".3".
        bool point = false, exponent = false;
        while (c >= 0 && text.size() < limit) {
            bool take;
            if (!floating) {
                take = digit_value(c) < base;
            } else if (digit_value(c) < 10) {
                take = true;
            } else if (c == '.') {
                take = !point && !exponent;
                point = true;
            } else if (c == 'e' || c == 'E') {
                // An exponent needs a digit before it, so "e5" is refused at once. In "1e-3" the
                // sign is accepted because the 'e' is the last character taken.
                take = digits && !exponent;
                exponent = true;
            } else {
                take = (c == '-' || c == '+') && (text.back() == 'e' || text.back() == 'E');
            }
            if (!take) break;
            // In a floating number only 0 to 9 count; a sign, point or exponent letter alone does
            // not make a number.
            digits |= digit_value(c) < 10 || !floating;
            text.push_back(static_cast<char>(c));
            c = getc();
        }
        ungetc(c);
        // No digit was found, as in "-x": the x has been pushed back, but the sign stays consumed.
        if (!digits) return assigned;
        converted = true;
        if (!target) continue;
        if (floating) {
            const double v = std::strtod(text.c_str(), nullptr);
            // The modifiers l and L select an eight-byte target; without them four bytes are
            // written.
            if (size >= 1) write_f64(target, v);
            else write_f32(target, static_cast<float>(v));
        } else {
            // Unsigned conversions wrap a negative number, as strtoul does.
            store_int(target, size, static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, base)));
        }
        ++assigned;
    }
}

}  // namespace

// Writes host text to a guest stream; n on success, else -1. The stream is checked even for an
// empty text. A record that is valid but not writable gets its error mark, while an invalid
// address is never written to.
int32_t crt_stream_write_host(LiftedFrame& f, ReturnVa return_va, uint32_t stream, const char* text, uint32_t n) {
    if (!stream_valid(stream) || !(stream_flags(stream) & STREAM_WRITE)) {
        if (stream_valid(stream)) set_flags(stream, stream_flags(stream) | STREAM_ERR);
        return -1;
    }
    if (n == 0) return 0;
    const int32_t put = crt_write_host(f, return_va, stream_handle(stream), text, n);
    // A short write counts as a failure, although part of the text may already be out.
    if (put != static_cast<int32_t>(n)) {
        set_flags(stream, stream_flags(stream) | STREAM_ERR);
        return -1;
    }
    return put;
}

// 0x45FFD5 fopen: eax = name, edx = mode ("r", "w", "a", with "+", "b",
// "t"); eax = the stream, or 0. Keeps every register but eax.
void sub_0045FFD5() {
    LiftedFrame f = lifted_enter(CRT_FOPEN);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t name = g.eax, mode = g.edx;
    uint32_t result = 0;
    uint32_t open_mode = 0, flags = STREAM_UNBUFFERED;
    bool valid = true;
    switch (read_u8(mode)) {
    case 'r': flags |= STREAM_READ; break;
    case 'w': open_mode = O_WRONLY_ | O_CREAT_ | O_TRUNC_, flags |= STREAM_WRITE; break;
    case 'a': open_mode = O_WRONLY_ | O_CREAT_ | O_APPEND_, flags |= STREAM_WRITE | STREAM_APPEND; break;
    default: valid = false; break;
    }
    for (uint32_t i = 1; valid && read_u8(mode + i); ++i) {
        const uint8_t m = read_u8(mode + i);
        // '+' replaces write-only by read-write and keeps the other bits, so "w+" still creates
        // and truncates. Letters other than '+', 'b' and 't' are ignored.
        if (m == '+') open_mode = (open_mode & ~O_WRONLY_) | O_RDWR_, flags |= STREAM_READ | STREAM_WRITE;
        else if (m == 'b') open_mode |= O_BINARY_, flags |= STREAM_BINARY;
        else if (m == 't') open_mode |= O_TEXT_;
    }
    uint32_t s = 0;
    for (uint32_t i = FIRST_USER_STREAM; valid && i < CRT_STREAM_COUNT; ++i) {
        const uint32_t rec = CRT_STREAM_TABLE + i * CRT_STREAM_SIZE;
        // A slot is free when it has neither the read nor the write flag, which is the state
        // fclose leaves.
        if (!(stream_flags(rec) & (STREAM_READ | STREAM_WRITE))) {
            s = rec;
            break;
        }
    }
    // s stays 0 for a bad mode or a full table, and nothing is opened then.
    if (s) {
        guest_push32(PERMISSION_READ_WRITE);
        guest_push32(open_mode);
        guest_push32(name);
        // When the call reports an unwind, this frame is gone: the registers must not be popped
        // nor the arguments removed.
        if (call_direct(f, 0x460060, crt_open)) return;
        g.esp += 12;
        const uint32_t h = g.eax;
        // The record is filled only after the open succeeds, so a failed open leaves the slot
        // free.
        if (h != FAIL) {
            write_u32(s + STREAM_PTR, 0);
            write_u32(s + STREAM_CNT, 0);
            write_u32(s + STREAM_BASE, 0);
            write_u32(s + STREAM_FLAG, flags);
            write_u32(s + STREAM_HANDLE, h);
            write_u32(s + STREAM_BUFSIZE, 0);
            write_u16(s + STREAM_UNGOTTEN, 0);
            result = s;
        }
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FOPEN, sub_0045FFD5);

// 0x4603C2 fclose: eax = stream; closes it; eax = 0, or -1 when it is not
// among the open streams or its close fails.
void sub_004603C2() {
    LiftedFrame f = lifted_enter(CRT_FCLOSE);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t s = g.eax;
    uint32_t result = FAIL;
    if (stream_open(s)) {
        result = crt_call(f, 0x460400, crt_close, stream_handle(s)) == FAIL ? FAIL : 0;
        // The slot is freed even when the close fails, so the stream cannot be closed or used
        // again.
        set_flags(s, 0);
        write_u32(s + STREAM_HANDLE, 0);
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FCLOSE, sub_004603C2);

// 0x4600D0 fread: eax = buffer, edx = element size, ebx = count, ecx =
// stream; eax = whole elements read.
void sub_004600D0() {
    LiftedFrame f = lifted_enter(CRT_FREAD);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t buffer = g.eax, size = g.edx, s = g.ecx;
    // The product is formed in 64 bits because 0x10000 elements of 0x10000 bytes would wrap to 0
    // in 32. Totals above 0x7FFFFFFF read nothing and return 0.
    const uint64_t total64 = uint64_t{size} * g.ebx;
    uint32_t got = 0;
    if (total64 && total64 <= 0x7FFFFFFF && stream_open(s) && (stream_flags(s) & STREAM_READ)) {
        const uint32_t total = static_cast<uint32_t>(total64);
        // The pushed-back character comes first in the buffer and counts towards the total.
        if (stream_flags(s) & STREAM_UNGET) {
            write_u8(buffer, static_cast<uint8_t>(stream_getc(f, s)));
            got = 1;
        }
        // A read may deliver less than asked for, so it is repeated until the total is reached,
        // the input ends or an error occurs.
        while (got < total) {
            const uint32_t n = crt_call(f, 0x460150, crt_read, stream_handle(s), buffer + got, total - got);
            if (n == 0 || n == FAIL) {
                set_flags(s, stream_flags(s) | (n == 0 ? STREAM_EOF : STREAM_ERR));
                break;
            }
            got += n;
        }
    }
    // Bytes of an incomplete last element stay in the buffer and the stream has moved past them:
    // 10 bytes of 4-byte elements give 2.
    g.eax = divide_u64_by_u32(0, got, size).quotient;  // 0 for a size of 0
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FREAD, sub_004600D0);

// 0x4779A2 fwrite: eax = buffer, edx = element size, ebx = count, ecx =
// stream; eax = whole elements written. The body is
// crt_detail::fwrite_routine, which in-place calls run too.
void sub_004779A2() {
    const GuestContext& g = guest();
    crt_detail::fwrite_routine(g.eax, g.edx, g.ebx, g.ecx);
}
LIFTED_FUNCTION(CRT_FWRITE, sub_004779A2);

// 0x4606E2 fseek: eax = stream, edx = offset, ebx = origin (0, 1, 2); eax =
// 0 on success, else -1. Clears the end-of-file mark and a pushed-back
// character.
void sub_004606E2() {
    LiftedFrame f = lifted_enter(CRT_FSEEK);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t s = g.eax, origin = g.ebx;
    uint32_t offset = g.edx, result = FAIL;
    if (stream_open(s)) {
        const uint32_t flags = stream_flags(s);
        // With a character pushed back, the handle is one ahead of the position the caller knows.
        // At handle position 5, a relative seek by 0 becomes one by -1 and ends at 4. Absolute
        // origins need no correction.
        if (origin == 1 && (flags & STREAM_UNGET)) offset -= 1;
        // Both marks go even if the seek then fails; the error mark is kept.
        set_flags(s, flags & ~(STREAM_UNGET | STREAM_EOF));
        result = crt_call(f, 0x460710, crt_lseek, stream_handle(s), offset, origin) == FAIL ? FAIL : 0;
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FSEEK, sub_004606E2);

// 0x477C56 ftell: eax = stream; eax = its position, or -1.
void sub_00477C56() {
    LiftedFrame f = lifted_enter(CRT_FTELL);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t s = g.eax;
    uint32_t result = FAIL;
    if (stream_open(s)) {
        result = crt_call(f, 0x477C70, crt_lseek, stream_handle(s), 0, 1);
        // The failure test comes first, as -1 would otherwise turn into -2.
        if (result != FAIL && (stream_flags(s) & STREAM_UNGET)) result -= 1;
    }
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FTELL, sub_00477C56);

// 0x45CCAC fflush: eax = stream (0: every stream). Nothing waits in a
// buffer; an input stream drops its pushed-back character. eax = 0, or -1
// for a stream that is not open.
void sub_0045CCAC() {
    LiftedFrame f = lifted_enter(CRT_FFLUSH);
    GuestContext& g = guest();
    const uint32_t s = g.eax;
    uint32_t result = 0;
    // A stream of 0 answers 0 and touches no record, so pushed-back characters remain.
    if (s != 0) {
        if (stream_open(s)) set_flags(s, stream_flags(s) & ~STREAM_UNGET);
        else result = FAIL;
    }
    g.eax = result;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FFLUSH, sub_0045CCAC);

// 0x477C35 fscanf: stack = stream, format, addresses (the caller removes
// them); eax = items assigned, or -1 when the input ends before the first
// conversion. Keeps every register but eax.
void sub_00477C35() {
    LiftedFrame f = lifted_enter(CRT_FSCANF);
    GuestContext& g = guest();
    // The arguments are located before the registers are pushed, because the pushes move esp. args
    // points at the first address, and the scanner steps it by 4 for each one used.
    const uint32_t s = read_u32(g.esp + 4), fmt = read_u32(g.esp + 8), args = g.esp + 12;
    guest_push_registers(SAVE_EBX_TO_EBP);
    uint32_t result = FAIL;
    // A stream that is closed or not readable gives -1, the same answer as input that ends too
    // early.
    if (stream_open(s) && (stream_flags(s) & STREAM_READ)) result = static_cast<uint32_t>(scan_stream(f, s, fmt, args));
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FSCANF, sub_00477C35);
