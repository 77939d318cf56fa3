// The developer tools' lookup blocks and the plain text printer.
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/loading/accessories/accessories.h"

// 0x44D57E load_lookup_blocks: builds the clamp table, clears both block
// tables and loads the image's block record three times (the first two
// blocks stay allocated, unreferenced). eax = the last load's answer; keeps
// every other register.
void sub_0044D57E() {
    LiftedFrame f = lifted_enter(0x44D57E);
    GuestContext& g = guest();
    if (stack_check(f, 32)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;  // one local, never used
    if (call_direct(f, 0x44D592, build_clamp_table)) return;
    if (call_direct(f, 0x44D597, clear_block_tables)) return;
    g.eax = BLOCK_FILE_DESCRIPTOR;
    if (call_direct(f, 0x44D5A1, load_block_file)) return;
    g.eax = BLOCK_FILE_DESCRIPTOR;
    if (call_direct(f, 0x44D5AB, load_block_file)) return;
    g.eax = BLOCK_FILE_DESCRIPTOR;
    if (call_direct(f, 0x44D5B5, load_block_file)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D57E, sub_0044D57E);

namespace {

// A '%' that is not one of a "%%" pair would make the printer's vsprintf
// read values nobody pushed (names found on disc reach here).
bool holds_conversion(uint32_t text) {
    for (uint8_t c; (c = read_u8(text)) != 0; ++text) {
        if (c != '%') continue;
        if (read_u8(text + 1) != '%') return true;
        ++text;
    }
    return false;
}

}  // namespace

// 0x44D5C7 print_plain_text: eax = text, edx = x, ebx = y, one stack word =
// font, which it removes (ret 4). Font bit 0x80: x and y are 640 x 400
// design units and the scaled band printer runs with the bit cleared. A text
// with a lone '%' is printed through "%s" (written on the frame) so that it
// shows as it stands. ecx is stored and never read. Keeps every register
// but eax.
void sub_0044D5C7() {
    LiftedFrame f = lifted_enter(0x44D5C7);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 16;
    write_u32(g.ebp - 4, g.eax);
    write_u32(g.ebp - 8, g.edx);
    write_u32(g.ebp - 12, g.ebx);
    write_u32(g.ebp - 16, g.ecx);
    const uint32_t font_arg = g.ebp + 16;
    const uint32_t text = read_u32(g.ebp - 4);
    const bool literal = holds_conversion(text);
    uint32_t pushed = 16;
    if (literal) {
        guest_push32('%' | 's' << 8);  // "%s\0\0"
        const uint32_t format = g.esp;
        guest_push32(text);
        guest_push32(format);
        pushed = 24;
    } else {
        guest_push32(text);
    }
    f.test(read_u32(font_arg), 0x80);
    const bool scaled = !f.cond(COND_E);
    guest_push32(scaled ? read_u32(font_arg) & ~0x80u : read_u32(font_arg));
    guest_push32(read_u32(g.ebp - 12));
    guest_push32(read_u32(g.ebp - 8));
    if (scaled) {
        if (call_direct(f, 0x44D606, print_text_on_band_scaled)) return;
    } else {
        if (call_direct(f, 0x44D61E, print_text_on_band)) return;
    }
    g.esp += pushed;  // the printers keep ebx, ecx and edx
    g.esp = g.ebp;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x44D5C7, sub_0044D5C7);
