// The material paths: the data path, a file base name and a suffix, joined
// with nothing between them. A text with no terminator inside its field,
// or a path that does not fit its buffer, is refused whole.
#include "game/engine3d/engine3d.h"

uint32_t bounded_text_length(uint32_t va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && read_u8(va + n) != 0) ++n;
    return n;
}

bool join_guest_texts(uint32_t dest, uint32_t dest_size, std::initializer_list<GuestText> parts) {
    uint32_t total = 0;
    for (const GuestText& part : parts) {
        const uint32_t n = bounded_text_length(part.va, part.field_size);
        if (n == part.field_size) return false;
        total += n;
    }
    if (total + 1 > dest_size) return false;
    uint32_t at = dest;
    for (const GuestText& part : parts)
        for (uint32_t i = 0, n = bounded_text_length(part.va, part.field_size); i < n; ++i) write_u8(at++, read_u8(part.va + i));
    write_u8(at, 0);
    return true;
}
