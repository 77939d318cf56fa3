// The formatter and the formatted-output routines.
#include "game/crt/format.h"

#include <cstdio>

#include "game/crt/crt.h"
#include "runtime/memory/arena.h"

namespace {

// Turns a guest printf-style format and its arguments in guest memory into host text, then
// delivers that text to a guest buffer or a guest stream. crt_format scans the format, rebuilds
// each directive in a form the host accepts, and lets the host's snprintf convert one value at a
// time. Args is the cursor over the arguments: it only moves forward, so every conversion must
// take exactly the bytes the guest caller supplied or all later values shift. The routines below
// differ in where they find the format and values, and in where the text goes.
struct Args {
    uint32_t va;
    uint32_t next32() {
        const uint32_t v = read_u32(va);
        va += 4;
        return v;
    }
    uint64_t next64() {
        // The low dword comes first in memory. It is read in its own statement because the
        // operands of | have no fixed evaluation order. Dwords 1, 2 give 0x200000001.
        const uint64_t lo = next32();
        return lo | uint64_t{next32()} << 32;
    }
    double next_double() {
        const double v = read_f64(va);
        va += 8;
        return v;
    }
};

// T must be the type the directive expects, since snprintf cannot check it. A result of up to 255
// characters needs one pass; for a longer one, n already tells the exact length for a second pass
// straight into out.
template <typename T>
void append_formatted(std::string& out, const char* directive, T value) {
    char small[256];
    const int n = std::snprintf(small, sizeof small, directive, value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    const size_t at = out.size();
    // The extra byte is for the terminator snprintf writes; the last resize drops it again.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, directive, value);
    out.resize(at + static_cast<size_t>(n));
}

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#'; }

}  // namespace

std::string crt_format(uint32_t fmt_va, uint32_t args_va) {
    std::string out;
    Args args{args_va};
    uint32_t p = fmt_va;
    for (;;) {
        char c = static_cast<char>(read_u8(p++));
        if (c == 0) break;
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // The directive, rebuilt for the host: flags, width, precision.
        std::string directive = "%";
        while (is_flag(c = static_cast<char>(read_u8(p))) ) {
            directive.push_back(c);
            ++p;
        }
        // A starred width takes its dword before the precision and the value do. A negative one
        // means left-justify: -5 becomes the flag '-' and width 5. INT32_MIN has no positive
        // counterpart, hence the clamp.
        if (read_u8(p) == '*') {
            ++p;
            int32_t w = static_cast<int32_t>(args.next32());
            if (w < 0) {
                directive.push_back('-');
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            directive += std::to_string(w);
        } else {
            while ((c = static_cast<char>(read_u8(p))) >= '0' && c <= '9') directive.push_back(c), ++p;
        }
        // -1 means no precision, which differs from 0: "%.s" prints nothing, "%s" the whole
        // string.
        int32_t precision = -1;
        if (read_u8(p) == '.') {
            ++p;
            precision = 0;
            if (read_u8(p) == '*') {
                ++p;
                precision = static_cast<int32_t>(args.next32());
                if (precision < 0) precision = -1;  // as if none was given
            } else {
                while ((c = static_cast<char>(read_u8(p))) >= '0' && c <= '9') {
                    // The limit is tested before multiplying, so the value stays at or below
                    // 999999 and cannot overflow; further digits are still skipped.
                    if (precision < 100000) precision = precision * 10 + (c - '0');
                    ++p;
                }
            }
            if (precision >= 0) directive += "." + std::to_string(precision);
        }
        // Length: h, hh, l, ll, L, I64; the near and far modifiers N and F
        // mean nothing in a flat address space.
        int size = 0;  // -2 hh, -1 h, 0 int, 1 long, 2 64-bit
        // Prefixes accumulate over the passes: the first h gives -1, a second -2; l then l gives
        // 2. None is copied into directive, because the host's own length is added per conversion.
        for (;;) {
            c = static_cast<char>(read_u8(p));
            if (c == 'h') size = size == -1 ? -2 : -1;
            else if (c == 'l') size = size == 1 ? 2 : 1;
            else if (c == 'L') size = 2;
            else if (c == 'N' || c == 'F' || c == 'j' || c == 'z' || c == 't') {
            } else if (c == 'I' && read_u8(p + 1) == '6' && read_u8(p + 2) == '4') {
                size = 2;
                p += 2;
            } else {
                break;
            }
            ++p;
        }
        const char conv = static_cast<char>(read_u8(p));
        // The format ended inside a directive: the partial directive is dropped, and p must not
        // step past the terminator.
        if (conv == 0) break;
        ++p;
        switch (conv) {
        case 'd':
        case 'i': {
            if (size == 2) {
                append_formatted(out, (directive + "lld").c_str(), static_cast<long long>(args.next64()));
                break;
            }
            int32_t v = static_cast<int32_t>(args.next32());
            // The guest passes a full dword even for a short, so only the low half counts: 0xFFFF
            // prints as -1.
            if (size == -1) v = static_cast<int16_t>(v);
            if (size == -2) v = static_cast<int8_t>(v);
            append_formatted(out, (directive + "d").c_str(), v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            // One host form serves both sizes, as 32-bit values are zero-extended: 0xFFFFFFFF
            // under %x stays eight digits.
            const std::string host = directive + "ll" + conv;
            if (size == 2) {
                append_formatted(out, host.c_str(), static_cast<unsigned long long>(args.next64()));
                break;
            }
            uint32_t v = args.next32();
            if (size == -1) v &= 0xFFFF;
            if (size == -2) v &= 0xFF;
            append_formatted(out, host.c_str(), static_cast<unsigned long long>(v));
            break;
        }
        case 'c': {
            std::string host = directive;
            // Precision has no defined meaning for %c. It was appended last, so erasing from the
            // dot leaves flags and width.
            if (precision >= 0) host.erase(host.find('.'));
            append_formatted(out, (host + "c").c_str(), static_cast<int>(static_cast<uint8_t>(args.next32())));
            break;
        }
        case 's': {
            const uint32_t s = args.next32();
            std::string text;
            if (s == 0) {
                text = "(null)";
            } else {
                // The precision bounds the reading too, so a text without terminator is fine when
                // one is given. Commitment is checked at the first byte and at each page start, as
                // it can only change there.
                for (uint32_t i = 0; precision < 0 || i < static_cast<uint32_t>(precision); ++i) {
                    // A string from damaged data may run into memory that was
                    // never committed: it ends there rather than faulting.
                    if ((i == 0 || (s + i) % GUEST_PAGE == 0) && !arena_range_committed(s + i, 1)) break;
                    const char ch = static_cast<char>(read_u8(s + i));
                    if (ch == 0) break;
                    text.push_back(ch);
                }
            }
            // The precision still in directive also cuts "(null)": "%.3s" gives "(nu".
            append_formatted(out, (directive + "s").c_str(), text.c_str());
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            append_formatted(out, (directive + conv).c_str(), args.next_double());
            break;
        case 'p':
            // Flags, width and precision are ignored: always at least eight uppercase digits.
            append_formatted(out, "%08X", args.next32());
            break;
        case 'n': {
            const uint32_t target = args.next32();
            if (target) write_u32(target, static_cast<uint32_t>(out.size()));
            break;
        }
        default:  // %% and anything unknown: the character itself
            out.push_back(conv);
            break;
        }
    }
    return out;
}

namespace {

// Writes text.size() + 1 bytes, so dest needs that much room. Zero bytes produced by %c are copied
// like the rest.
void write_guest_text(uint32_t dest, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) write_u8(dest + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    write_u8(dest + static_cast<uint32_t>(text.size()), 0);
}

}  // namespace

// 0x45941D sprintf: stack = buffer, format, values (the caller removes them);
// writes the text and a terminator; eax = characters written without the
// terminator. Keeps every register but eax.
void sub_0045941D() {
    LiftedFrame f = lifted_enter(CRT_SPRINTF);
    GuestContext& g = guest();
    const uint32_t dest = read_u32(g.esp + 4);
    const std::string text = crt_format(read_u32(g.esp + 8), g.esp + 12);
    write_guest_text(dest, text);
    g.eax = static_cast<uint32_t>(text.size());
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_SPRINTF, sub_0045941D);

// 0x4778A8 vsprintf: eax = buffer, edx = format, ebx = address of the word
// that holds the address of the first value; eax as sprintf.
void sub_004778A8() {
    LiftedFrame f = lifted_enter(CRT_VSPRINTF);
    GuestContext& g = guest();
    const std::string text = crt_format(g.edx, read_u32(g.ebx));
    write_guest_text(g.eax, text);
    g.eax = static_cast<uint32_t>(text.size());
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_VSPRINTF, sub_004778A8);

// eax = buffer, ecx = its size with the terminator, edx = format, ebx as in vsprintf. eax returns
// the characters kept, not the length the full text would have had.
void crt_vsnprintf() {
    LiftedFrame f = lifted_enter(guest().current_va);
    GuestContext& g = guest();
    std::string text = crt_format(g.edx, read_u32(g.ebx));
    // Tested first because ecx - 1 would wrap for 0; nothing is written then. With ecx = 8, a text
    // of 10 is cut to 7 plus terminator.
    if (g.ecx == 0) {
        g.eax = 0;
    } else {
        if (text.size() > g.ecx - 1) text.resize(g.ecx - 1);
        write_guest_text(g.eax, text);
        g.eax = static_cast<uint32_t>(text.size());
    }
    lifted_return(f);
}

// 0x460D5F printf: stack = format, values (the caller removes them); writes
// to stdout; eax = characters written, or -1 when the write fails. Keeps
// every register but eax.
void sub_00460D5F() {
    LiftedFrame f = lifted_enter(CRT_PRINTF);
    GuestContext& g = guest();
    // Formatted before the registers are pushed, since the offsets from esp hold only at entry.
    const std::string text = crt_format(read_u32(g.esp + 4), g.esp + 8);
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = static_cast<uint32_t>(crt_stream_write_host(f, 0x460D78, CRT_STDOUT, text.data(),
                                                        static_cast<uint32_t>(text.size())));
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_PRINTF, sub_00460D5F);

// 0x45CC8B fprintf: stack = stream, format, values (the caller removes
// them); eax as printf.
void sub_0045CC8B() {
    LiftedFrame f = lifted_enter(CRT_FPRINTF);
    GuestContext& g = guest();
    const uint32_t stream = read_u32(g.esp + 4);
    const std::string text = crt_format(read_u32(g.esp + 8), g.esp + 12);
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = static_cast<uint32_t>(
        crt_stream_write_host(f, 0x45CCA4, stream, text.data(), static_cast<uint32_t>(text.size())));
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_FPRINTF, sub_0045CC8B);
