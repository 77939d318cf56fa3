// print_text and print_text_variant1: formatted text glyph by glyph, plain
// or dimmed, or faded through the variant blit.
#include "game/draw2d/banks/text_support.h"

namespace {

// The glyph routines: al code, edx &pen x, ebx &pen y, ecx font; [esp+4]
// size flags, [esp+8] the drawing mode; they remove both. A record without
// an image is not handed to the blit; the pen moves all the same.
void glyph(uint32_t va, uint32_t frame, bool variant) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_ESI);
    g.esp -= 16 + 8;  // the block, then pen x's and the code's copies
    g.esi = g.esp + 8;
    const uint32_t code = g.eax & 0xFFu;
    write_u32(g.esp, code);
    write_u32(g.esp + 4, g.edx);
    write_u32(g.esi + REQUEST_X, read_u32(g.edx));
    write_u32(g.esi + REQUEST_Y, read_u32(g.ebx));
    write_u32(g.esi + REQUEST_FLAGS, 0);
    g.eax = read_u32(font_record(g.ecx) + FONT_BANK);
    g.edx = code;
    guest_push32(g.ecx);
    if (call_direct(f, ReturnVa::at(va + 0x2A), sprite_bank_record)) return;
    g.ecx = guest_pop32(&g.esp);
    write_u32(g.esi + REQUEST_SPRITE, g.eax);
    const uint32_t size_flags = read_u32(g.esi + 16 + 4 + 4), mode = read_u32(g.esi + 16 + 4 + 8);
    if (text::drawn(read_u32(g.esp)) && read_u32(g.eax + SPRITE_PIXELS) != 0) {
        guest_push32(g.ecx);
        g.ebx = size_flags;
        if (variant) {
            g.eax = mode;
            if (call_direct(f, ReturnVa::at(va + 0x6A), sprite_blit_variant1)) return;
        } else {
            g.eax = 0;
            g.ecx = mode;
            if (call_direct(f, ReturnVa::at(va + 0x6A), sprite_blit)) return;
        }
        g.ecx = guest_pop32(&g.esp);
    }
    const uint32_t pen = read_u32(g.esp + 4);
    write_u32(pen, read_u32(pen) + read_u32(font_record(g.ecx) + FONT_ADVANCE + 4 * read_u32(g.esp)));
    g.esp += 16 + 8;
    guest_pop_registers(SAVE_ESI);
    lifted_return(f, 8);
}

// The printers: stack x, y, font, mode, format, values (the caller removes
// them). The font is two higher below 640 pixels. Keeps every register.
void printer(uint32_t va, uint32_t frame, LiftedFn glyph_routine) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    text::enter();
    if (call_direct(f, ReturnVa::at(va + 0x16), lock_draw_target)) return;
    if (text::format(f, ReturnVa::at(va + 0x30), 4)) return;
    g.edi = text::arg(2);
    if (text::narrow_screen()) g.edi += 2;
    write_u32(g.ebp - text::PEN_X, text::arg(0));
    write_u32(g.ebp - text::PEN_Y, text::arg(1));
    write_u32(g.ebp - text::SIZE_FLAGS, 0);
    if (text::font_ready(g.edi)) {
        for (g.esi = g.ebp - text::BUFFER; read_u8(g.esi) != 0; ++g.esi) {
            guest_push32(text::arg(3));
            guest_push32(read_u32(g.ebp - text::SIZE_FLAGS));
            g.eax = read_u8(g.esi);
            g.edx = g.ebp - text::PEN_X;
            g.ebx = g.ebp - text::PEN_Y;
            g.ecx = g.edi;
            if (call_direct(f, ReturnVa::at(va + 0x9C), glyph_routine)) return;
            write_u32(g.ebp - text::PEN_X,
                      read_u32(g.ebp - text::PEN_X) + read_u32(font_record(g.edi) + FONT_EXTRA_SPACING));
        }
    }
    if (call_direct(f, ReturnVa::at(va + 0xC0), unlock_draw_target)) return;
    text::leave(f);
}

}  // namespace

// 0x425FD7 draw_glyph: the glyph in the blit's plain mode, ecx = dim.
void sub_00425FD7() { glyph(0x425FD7, LIFTED_FRAME(0x34), false); }
LIFTED_FUNCTION(0x425FD7, sub_00425FD7);

// 0x425E74 draw_glyph_variant1: the glyph through the variant blit, eax =
// the fade divisor.
void sub_00425E74() { glyph(0x425E74, LIFTED_FRAME(0x34), true); }
LIFTED_FUNCTION(0x425E74, sub_00425E74);

// 0x426073 print_text: stack x, y, font, dim, format, values.
void sub_00426073() { printer(0x426073, LIFTED_FRAME(0x230), draw_glyph); }
LIFTED_FUNCTION(0x426073, sub_00426073);

// 0x425F07 print_text_variant1: stack x, y, font, fade divisor, format,
// values.
void sub_00425F07() { printer(0x425F07, LIFTED_FRAME(0x230), draw_glyph_variant1); }
LIFTED_FUNCTION(0x425F07, sub_00425F07);
