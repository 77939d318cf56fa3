/*
 * Converts guest text between single-byte code pages and UTF-16 for the two guest calls at the
 * end. Each call first rejects bad arguments, then measures the source with guest_text_length and
 * checks that the guest ranges it will touch are committed, and only then converts one unit at a
 * time. One source unit gives exactly one output unit, so the measured length is also the size the
 * caller needs. Failures go through fail, which sets the calling guest context's last error and
 * yields the 0 that the call returns.
 */
#include "runtime/kernel/code_pages.h"

#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint8_t DEFAULT_CHAR = '?';

uint32_t fail(uint32_t error) {
    guest().last_error = error;
    return 0;
}

}  // namespace

uint32_t normalize_code_page(uint32_t code_page) {
    switch (code_page) {
    case 0:
    case 3:
    case 1252: return 1252;
    case 1:
    case 437: return 437;
    default: return 0;
    }
}

// An explicit count comes back unchecked, so callers must still test the whole range. A negative
// count walks to the NUL and includes it: "AB" gives 3.
int32_t guest_text_length(uint32_t va, int32_t count, uint32_t unit_size) {
    if (count >= 0) return count;
    // The walk stops at the first page that is not committed, so a string
    // without its NUL cannot run off the end of guest memory.
    uint64_t at = va;
    // The position is 64-bit so that a walk near the top of the 32-bit range reaches the
    // ARENA_SIZE test instead of wrapping to 0.
    int32_t units = 0;
    // This start value is not page-aligned, so it matches no page and the first page is always
    // looked up.
    uint32_t checked_page = 0xFFFFFFFF;
    for (;;) {
        const uint64_t unit_end = at + unit_size;
        // A two-byte unit at an odd address can straddle two pages. The loop then runs twice, so
        // both pages are checked before the read.
        for (uint64_t b = at & ~uint64_t{GUEST_PAGE - 1}; b < unit_end; b += GUEST_PAGE) {
            if (b >= ARENA_SIZE) return -1;
            if (static_cast<uint32_t>(b) == checked_page) continue;
            if (arena_page_state(static_cast<uint32_t>(b), nullptr, nullptr) != MEM_COMMIT) return -1;
            checked_page = static_cast<uint32_t>(b);
        }
        const uint32_t unit = unit_size == 2 ? read_u16(static_cast<uint32_t>(at)) : read_u8(static_cast<uint32_t>(at));
        if (units == INT32_MAX) return -1;
        ++units;
        if (unit == 0) return units;
        at = unit_end;
    }
}

// Bytes 0xA0 to 0xFF of 1252 equal their UTF-16 units, so its table holds only 0x80 to 0x9F: byte
// 0x85 reads entry 5.
uint16_t code_page_to_utf16(uint32_t code_page, uint8_t byte) {
    if (byte < 0x80) return byte;
    if (code_page == 437) return CODE_PAGE_437_UPPER[byte - 0x80];
    if (byte >= 0xA0) return byte;
    return CODE_PAGE_1252_UPPER[byte - 0x80];
}

int utf16_to_code_page(uint32_t code_page, uint16_t unit, uint8_t* out) {
    if (unit < 0x80 || (code_page == 1252 && unit >= 0xA0 && unit <= 0xFF)) {
        *out = static_cast<uint8_t>(unit);
        return 1;
    }
    // Searches the table backwards, from unit to byte: a match at entry 5 gives byte 0x85. Without
    // a match `*out` stays unset, so the caller must supply a byte.
    const uint16_t* table = code_page == 437 ? CODE_PAGE_437_UPPER : CODE_PAGE_1252_UPPER;
    const uint32_t n = code_page == 437 ? 128 : 32;
    for (uint32_t i = 0; i < n; ++i) {
        if (table[i] == unit) {
            *out = static_cast<uint8_t>(0x80 + i);
            return 1;
        }
    }
    return 0;
}

void imp_MultiByteToWideChar() {
    const uint32_t cp = normalize_code_page(bridge_arg(0));
    const uint32_t source = bridge_arg(2);
    const int32_t source_count = static_cast<int32_t>(bridge_arg(3));
    const uint32_t dest = bridge_arg(4);
    const int32_t dest_count = static_cast<int32_t>(bridge_arg(5));
    uint32_t result;
    // Argument 1, the flags, is not read. A destination of 0 is accepted only with a count of 0,
    // which asks for the size.
    if (cp == 0 || source_count == 0 || dest_count < 0 || (dest_count > 0 && (dest == 0 || dest == source))) {
        result = fail(ERROR_INVALID_PARAMETER);
    } else {
        // A source outside committed guest memory is refused, not read.
        const int32_t n = guest_text_length(source, source_count, 1);
        // A failed length of -1 turns into a huge value here, so n < 0 has to be tested before
        // units is used.
        const uint32_t units = static_cast<uint32_t>(n);
        if (n < 0 || !arena_range_committed(source, units)) {
            result = fail(ERROR_INVALID_PARAMETER);
        } else if (dest_count == 0) {
            result = units;
        } else if (units > static_cast<uint32_t>(dest_count)) {
            // Nothing is written when the result does not fit: 5 units into room for 4 leave the
            // destination untouched.
            result = fail(ERROR_INSUFFICIENT_BUFFER);
        } else if (!arena_range_committed(dest, uint64_t{units} * 2)) {
            result = fail(ERROR_INVALID_PARAMETER);
        } else {
            // A NUL is written only if the source count covered one; an explicit count of 3 gives
            // 3 units and no terminator.
            for (uint32_t i = 0; i < units; ++i) write_u16(dest + 2 * i, code_page_to_utf16(cp, read_u8(source + i)));
            result = units;
        }
    }
    bridge_return(result, 6);
}

void imp_WideCharToMultiByte() {
    const uint32_t cp = normalize_code_page(bridge_arg(0));
    const uint32_t source = bridge_arg(2);
    const int32_t source_count = static_cast<int32_t>(bridge_arg(3));
    const uint32_t dest = bridge_arg(4);
    const int32_t dest_count = static_cast<int32_t>(bridge_arg(5));
    const uint32_t default_char = bridge_arg(6);
    const uint32_t used_default_out = bridge_arg(7);
    uint32_t result;
    if (cp == 0 || source_count == 0 || dest_count < 0 || (dest_count > 0 && (dest == 0 || dest == source))) {
        result = fail(ERROR_INVALID_PARAMETER);
    } else {
        const int32_t n = guest_text_length(source, source_count, 2);
        const uint32_t units = static_cast<uint32_t>(n);
        if (n < 0 || !arena_range_committed(source, uint64_t{units} * 2)) {
            result = fail(ERROR_INVALID_PARAMETER);
        } else if (dest_count != 0 && units > static_cast<uint32_t>(dest_count)) {
            // Every output pointer is checked before the first write, so a refused call leaves no
            // partial result.
            result = fail(ERROR_INSUFFICIENT_BUFFER);
        } else if ((dest_count != 0 && !arena_range_committed(dest, units)) ||
                   (default_char != 0 && !arena_range_committed(default_char, 1)) ||
                   (used_default_out != 0 && !arena_range_committed(used_default_out, 4))) {
            result = fail(ERROR_INVALID_PARAMETER);
        } else {
            const uint8_t fallback = default_char != 0 ? read_u8(default_char) : DEFAULT_CHAR;
            bool used_default = false;
            for (uint32_t i = 0; i < units; ++i) {
                uint8_t byte;
                // Units are looked up singly, so a surrogate pair becomes two fallback bytes.
                if (!utf16_to_code_page(cp, read_u16(source + 2 * i), &byte)) {
                    byte = fallback;
                    used_default = true;
                }
                // A size query still runs the conversion, for the flag.
                if (dest_count != 0) write_u8(dest + i, byte);
            }
            if (used_default_out != 0) write_u32(used_default_out, used_default ? 1 : 0);
            result = units;
        }
    }
    bridge_return(result, 8);
}
