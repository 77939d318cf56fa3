// The ten fonts over bank slots 0..9: loading, the pen-advance tables, the
// spacing, and forgetting or releasing the banks.
#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"

namespace {
bool valid_font(uint32_t n) { return static_cast<int32_t>(n) >= 0 && static_cast<int32_t>(n) <= 9; }
inline constexpr uint32_t SPACE = 0x20, DIGIT_ZERO = 0x30;
}  // namespace

// 0x425C61 load_font: eax = bank file name, edx = font n, ebx = extra
// spacing. A loaded font is freed first; the advance of c is width -
// x_origin of glyph c (the space takes the digit 0's). Keeps ebx, ecx, esi,
// edi, ebp.
void sub_00425C61() {
    LiftedFrame f = lifted_enter(0x425C61);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    g.edi = g.edx;
    if (valid_font(g.edi)) {
        const uint32_t font = font_record(g.edi);
        if (read_u32(font + FONT_LOADED) != 0) {
            g.eax = g.edi;
            if (call_direct(f, 0x425C9A, free_font)) return;
        }
        write_u32(font_record(g.edi) + FONT_LOADED, 1);
        write_u32(font_record(g.edi) + FONT_EXTRA_SPACING, g.ebx);
        write_u32(font_record(g.edi) + FONT_BANK, g.edi);
        g.eax = g.esi;
        g.edx = g.edi;
        if (call_direct(f, 0x425CCA, load_sprite_bank)) return;
        for (g.ecx = 0; g.ecx < BANK_SPRITES; ++g.ecx) {
            g.eax = g.edi;
            g.edx = g.ecx == SPACE ? DIGIT_ZERO : g.ecx;
            if (call_direct(f, 0x425CF0, sprite_bank_record)) return;
            const uint32_t advance = read_u32(g.eax + SPRITE_WIDTH) - read_u32(g.eax + SPRITE_HOT_X);
            write_u32(font_record(g.edi) + FONT_ADVANCE + 4 * g.ecx, advance);
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425C61, sub_00425C61);

// 0x425D77 free_font: eax = font; a loaded font becomes free and its bank is
// released (a slot already empty is left alone). Keeps all but eax.
void sub_00425D77() {
    LiftedFrame f = lifted_enter(0x425D77);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EDX);
    g.edx = g.eax;
    if (valid_font(g.edx) && read_u32(font_record(g.edx) + FONT_LOADED) != 0) {
        write_u32(font_record(g.edx) + FONT_LOADED, 0);
        g.eax = read_u32(font_record(g.edx) + FONT_BANK);
        if (call_direct(f, 0x425DBE, free_sprite_bank)) return;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425D77, sub_00425D77);

// 0x425C1E set_font_spacing: eax = font, edx = spacing; loaded or not.
void sub_00425C1E() {
    LiftedFrame f = lifted_enter(0x425C1E);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    if (valid_font(g.eax)) write_u32(font_record(g.eax) + FONT_EXTRA_SPACING, g.edx);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425C1E, sub_00425C1E);

// 0x425DDC clear_font_table: every font free; nothing is released.
void sub_00425DDC() {
    LiftedFrame f = lifted_enter(0x425DDC);
    if (stack_check(f, 0x24)) return;
    for (uint32_t n = 0; n < FONT_COUNT; ++n) write_u32(font_record(n) + FONT_LOADED, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425DDC, sub_00425DDC);

// 0x425E23 clear_sprite_banks_and_fonts: the bank table and the fonts
// forgotten, once at start-up.
void sub_00425E23() {
    LiftedFrame f = lifted_enter(0x425E23);
    if (stack_check(f, 0x20)) return;
    if (call_direct(f, 0x425E36, clear_sprite_bank_table)) return;
    if (call_direct(f, 0x425E3B, clear_font_table)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x425E23, sub_00425E23);

// 0x425E4E release_sprite_banks: every loaded slot freed; the fonts stay
// marked loaded.
void sub_00425E4E() {
    LiftedFrame f = lifted_enter(0x425E4E);
    if (stack_check(f, 0x20)) return;
    if (call_direct(f, 0x425E61, free_all_sprite_banks)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x425E4E, sub_00425E4E);

// 0x4255D0 draw_bank_sprite: eax = slot, edx = sprite, ebx = x, ecx = y;
// the sprite's two-byte pixels under the draw lock. A record without an
// image is not handed to the blit. Keeps esi, edi, ebp.
void sub_004255D0() {
    LiftedFrame f = lifted_enter(0x4255D0);
    GuestContext& g = guest();
    if (stack_check(f, 0x34)) return;
    guest_push_registers(SAVE_ESI);
    g.esp -= 16;
    g.esi = g.esp;
    write_u32(g.esi + REQUEST_X, g.ebx);
    write_u32(g.esi + REQUEST_Y, g.ecx);
    if (call_direct(f, 0x4255EE, sprite_bank_record)) return;
    write_u32(g.esi + REQUEST_FLAGS, SPRITE_FLAG_WEIGHTED);
    write_u32(g.esi + REQUEST_SPRITE, g.eax);
    if (call_direct(f, 0x425603, lock_draw_target)) return;
    if (read_u32(read_u32(g.esi + REQUEST_SPRITE) + SPRITE_PIXELS) != 0) {
        g.eax = g.ebx = g.ecx = 0;
        if (call_direct(f, 0x425612, sprite_blit)) return;
    }
    if (call_direct(f, 0x425617, unlock_draw_target)) return;
    g.esp += 16;
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4255D0, sub_004255D0);
