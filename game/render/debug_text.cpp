// Debug text in the image's 8x16 glyphs: the set bits of each glyph in one
// colour, nothing else touched, every character one cell to the right.
#include "game/render/render.h"

namespace {

// Stack arguments above the return address, and the saved registers.
inline constexpr uint32_t ARG_Y = 4, ARG_TEXT = 8, ARG_COLOUR = 12, ARG_BOLD = 20, ARG_BYTES = 20;
inline constexpr uint32_t SAVED_BYTES = 12;  // esi, edi, ebp

}  // namespace

// 0x4655B0 draw_text_8x16: eax = target, edx = cell width w (also the pen
// advance), ebx = rows drawn h, ecx = pen x; stack: y, text, colour, an
// unused word, bold (low byte 1). Bit b of a row byte lands in column
// pen + w - b, so a glyph sits against its cell's right edge; bold adds the
// row shifted left by one. The counters are 8 bits wide, as the callers
// keep w < 255, h <= 16 and at most 255 characters. Pixels that would fall
// off the surface are dropped. esi, edi, ebp kept; ret 20.
void sub_004655B0() {
    LiftedFrame f = lifted_enter(0x4655B0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t args = g.esp + SAVED_BYTES;
    const uint32_t text = read_u32(args + ARG_TEXT);
    uint32_t length = 0;
    while (read_u8(text + length) != 0) ++length;
    const auto count = static_cast<uint8_t>(length);
    const auto width = static_cast<uint8_t>(g.edx), rows = static_cast<uint8_t>(g.ebx);
    const auto top = static_cast<int32_t>(read_u32(args + ARG_Y));
    const auto colour = static_cast<uint16_t>(read_u32(args + ARG_COLOUR));
    const bool bold = read_u8(args + ARG_BOLD) == 1;
    uint32_t pen = g.ecx;
    for (uint8_t i = 0; i != count; ++i) {
        const uint32_t glyph = GLYPH_TABLE_8X16 + GLYPH_BYTES * read_u8(text + i);
        for (uint8_t r = 0; r != rows; ++r) {
            uint32_t bits = read_u8(glyph + r);
            if (bold) bits |= bits << 1;
            for (uint8_t k = 0; k != width; ++k) {
                if (k >= 9 || ((bits >> k) & 1u) == 0) continue;
                const auto x = static_cast<int32_t>(pen + width - k);
                const auto y = static_cast<int32_t>(static_cast<uint32_t>(top) + r);
                const int32_t w = view_surface_width.get(), h = view_surface_height.get();
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                write_u16(g.eax + 2 * (static_cast<uint32_t>(y) * static_cast<uint32_t>(w) + static_cast<uint32_t>(x)),
                          colour);
            }
        }
        pen += width;
    }
    g.ecx = pen;
    g.edx = width;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, ARG_BYTES);
}
LIFTED_FUNCTION(0x4655B0, sub_004655B0);
