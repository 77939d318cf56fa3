// Code page 1252: to UTF-8, and its upper case.
#include <cstddef>
#include <cstdint>

#include "platform/devices/window.h"

namespace {

// 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr uint16_t CP1252_HIGH_CONTROLS[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr size_t UTF8_RESERVE = 5;  // the longest character and the terminator

}  // namespace

// The result is always terminated unless size is 0, when nothing is written.
void cp1252_to_utf8(const char* text, char* buffer, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Stops between characters, never inside one, so shortened text stays valid UTF-8. With
        // size 5 one character is written and the next is refused; a size below 5 gives an empty
        // string.
        if (size - n < UTF8_RESERVE) break;
        uint32_t cp = *p;
        // Bytes from 0xA0 up need no table, because there the code page and Unicode share their
        // numbers.
        if (cp >= 0x80 && cp <= 0x9F) cp = CP1252_HIGH_CONTROLS[cp - 0x80] ? CP1252_HIGH_CONTROLS[cp - 0x80] : '?';
        if (cp < 0x80) {
            buffer[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Two bytes: 0xE9 becomes C3 A9.
            buffer[n++] = static_cast<char>(0xC0 | (cp >> 6));
            buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Three bytes: 0x80 maps to 0x20AC and becomes E2 82 AC. The table's 16-bit entries
            // never need a fourth.
            buffer[n++] = static_cast<char>(0xE0 | (cp >> 12));
            buffer[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    buffer[n] = 0;
}

uint8_t char_upper_1252(uint8_t c) {
    // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<uint8_t>(c - 0x20);
    switch (c) {
        // These letters have their capitals outside the 0x20 distance: three lie 0x10 lower, and
        // 0xFF goes to 0x9F.
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}
