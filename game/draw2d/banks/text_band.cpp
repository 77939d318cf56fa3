// The plain-glyph printers: on a darkened band, in 640 x 400 design units
// with line breaks, centred; and the measurer.
#include "game/draw2d/banks/text_support.h"

// 0x4257A0 draw_plain_glyph: al = code, edx = &pen x, ebx = &pen y, ecx =
// font. The glyph in the blit's plain mode (skipped for a record without an
// image), then pen x += its advance. Keeps esi, edi, ebp.
void sub_004257A0() {
    LiftedFrame f = lifted_enter(0x4257A0);
    GuestContext& g = guest();
    if (stack_check(f, 0x34)) return;
    guest_push_registers(SAVE_ESI);
    g.esp -= 16 + 12;  // the block; the code, &pen x and the font
    g.esi = g.esp + 12;
    write_u32(g.esp, g.eax & 0xFFu);
    write_u32(g.esp + 4, g.edx);
    write_u32(g.esp + 8, g.ecx);
    write_u32(g.esi + REQUEST_X, read_u32(g.edx));
    write_u32(g.esi + REQUEST_Y, read_u32(g.ebx));
    write_u32(g.esi + REQUEST_FLAGS, 0);
    g.eax = read_u32(font_record(g.ecx) + FONT_BANK);
    g.edx = read_u32(g.esp);
    if (call_direct(f, 0x4257D4, sprite_bank_record)) return;
    write_u32(g.esi + REQUEST_SPRITE, g.eax);
    if (text::drawn(read_u32(g.esp)) && read_u32(g.eax + SPRITE_PIXELS) != 0) {
        g.eax = g.ebx = g.ecx = 0;
        if (call_direct(f, 0x42580B, sprite_blit)) return;
    }
    const uint32_t pen = read_u32(g.esp + 4), font = read_u32(g.esp + 8);
    write_u32(pen, read_u32(pen) + read_u32(font_record(font) + FONT_ADVANCE + 4 * read_u32(g.esp)));
    g.ecx = font;
    g.esp += 16 + 12;
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4257A0, sub_004257A0);

// 0x425838 measure_print_text: stack font, format, values; eax = the width
// the printers move the pen over the formatted text (no font change, no
// test of loaded). Keeps every other register.
void sub_00425838() {
    LiftedFrame f = lifted_enter(0x425838);
    GuestContext& g = guest();
    if (stack_check(f, 0x220)) return;
    text::enter(500 + 20);
    // The argument pointer sits below the 500-byte buffer here.
    write_u32(g.ebp - 504, g.ebp + text::ARGS + 8);
    g.eax = g.ebp - 500;
    g.edx = text::arg(1);
    g.ebx = g.ebp - 504;
    g.ecx = 500;
    if (call_direct(f, 0x42585F, crt_vsnprintf)) return;
    const uint32_t width = text::measure(g.ebp - 500, text::arg(0));
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    g.eax = width;
    lifted_return(f);
}
LIFTED_FUNCTION(0x425838, sub_00425838);

namespace {
// print_text_on_band and its scaled twin once the position is in pixels:
// the font change, the band, the glyphs (with the scaled printer's breaks).
bool band_glyphs(LiftedFrame& f, GuestContext& g, uint32_t va, uint32_t x, uint32_t y, bool breaks) {
    g.edi = text::arg(2);
    if (text::narrow_screen()) g.edi += 2;
    if (text::band(f, ReturnVa::at(va + 0x60), g.edi, y)) return true;
    write_u32(g.ebp - text::PEN_X, x);
    write_u32(g.ebp - text::PEN_Y, y);
    write_u32(g.ebp - text::LINE_START, x);
    if (!text::font_ready(g.edi)) return false;
    for (g.esi = g.ebp - text::BUFFER; read_u8(g.esi) != 0;) {
        const bool space = read_u8(g.esi) == text::SPACE;
        if (text::plain_glyph(f, ReturnVa::at(va + 0xA0))) return true;
        if (!breaks || !space) continue;
        const int32_t limit = static_cast<int32_t>(screen_width.get() - 40);
        if (static_cast<int32_t>(read_u32(g.ebp - text::PEN_X)) <= limit) continue;
        write_u32(g.ebp - text::PEN_X, read_u32(g.ebp - text::LINE_START));
        const uint32_t line = text::idiv(16 * screen_height.get(), 400);
        write_u32(g.ebp - text::PEN_Y, read_u32(g.ebp - text::PEN_Y) + line);
        if (text::band(f, ReturnVa::at(va + 0x130), g.edi, read_u32(g.ebp - text::PEN_Y))) return true;
    }
    return false;
}
}  // namespace

// 0x4258D4 print_text_on_band: stack x, y, font, format, values; fonts 0
// and 2 (after the change below 640 pixels) darken a band first. The band
// touches only rows inside the draw target. Keeps every register.
void sub_004258D4() {
    LiftedFrame f = lifted_enter(0x4258D4);
    GuestContext& g = guest();
    if (stack_check(f, 0x228)) return;
    text::enter();
    if (call_direct(f, 0x4258EA, lock_draw_target)) return;
    if (text::format(f, 0x425905, 3)) return;
    if (band_glyphs(f, g, 0x4258D4, text::arg(0), text::arg(1), false)) return;
    if (call_direct(f, 0x4259B1, unlock_draw_target)) return;
    text::leave(f);
}
LIFTED_FUNCTION(0x4258D4, sub_004258D4);

// 0x4259BF print_text_on_band_scaled: as print_text_on_band with x, y in
// 640 x 400 design units; a space that leaves the pen past screen_width - 40
// starts a new line (16 design rows down, with its own band).
void sub_004259BF() {
    LiftedFrame f = lifted_enter(0x4259BF);
    GuestContext& g = guest();
    if (stack_check(f, 0x228)) return;
    text::enter();
    if (call_direct(f, 0x4259D5, lock_draw_target)) return;
    if (text::format(f, 0x4259F0, 3)) return;
    const uint32_t y = text::idiv(text::arg(1) * screen_height.get(), 400);
    const uint32_t x = text::idiv(text::arg(0) * screen_width.get(), 640);
    if (band_glyphs(f, g, 0x4259BF, x, y, true)) return;
    if (call_direct(f, 0x425B3E, unlock_draw_target)) return;
    text::leave(f);
}
LIFTED_FUNCTION(0x4259BF, sub_004259BF);

// 0x425B4C print_text_centred: stack centre x, y, font, format, values; the
// font as asked, no band. The formatted text is measured as it stands (a
// '%' in it is a character, not a conversion).
void sub_00425B4C() {
    LiftedFrame f = lifted_enter(0x425B4C);
    GuestContext& g = guest();
    if (stack_check(f, 0x22C)) return;
    text::enter();
    if (call_direct(f, 0x425B67, lock_draw_target)) return;
    if (text::format(f, 0x425B82, 3)) return;
    g.edi = text::arg(2);
    const uint32_t width = text::measure(g.ebp - text::BUFFER, g.edi);
    write_u32(g.ebp - text::PEN_X, text::arg(0) - text::idiv(width, 2));
    write_u32(g.ebp - text::PEN_Y, text::arg(1));
    if (text::font_ready(g.edi)) {
        for (g.esi = g.ebp - text::BUFFER; read_u8(g.esi) != 0;)
            if (text::plain_glyph(f, 0x425C00)) return;
    }
    if (call_direct(f, 0x425C10, unlock_draw_target)) return;
    text::leave(f);
}
LIFTED_FUNCTION(0x425B4C, sub_00425B4C);
