// Sprite banks and fonts.
#include "game/draw2d/draw2d.h"

// 0x425E23 clear_sprite_banks_and_fonts: empties the 24 bank slots and marks
// the ten fonts unloaded. PLACEHOLDER: nothing is held.
void sub_00425E23() {
    LiftedFrame f = lifted_enter(0x425E23);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425E23, sub_00425E23);

// 0x425C61 load_font: eax = sprite-bank file name, edx = font number, ebx =
// extra spacing; loads the font. PLACEHOLDER: nothing is loaded.
void sub_00425C61() {
    LiftedFrame f = lifted_enter(0x425C61);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425C61, sub_00425C61);

// 0x425254 load_sprite_bank: eax = file name, edx = bank slot; loads the bank.
// PLACEHOLDER: nothing is loaded.
void sub_00425254() {
    LiftedFrame f = lifted_enter(0x425254);
    lifted_return(f);
}
LIFTED_FUNCTION(0x425254, sub_00425254);
