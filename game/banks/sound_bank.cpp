// The game's sound bank: the sample blocks the sound driver plays from.
#include "game/banks/sound_bank.h"

#include "runtime/lifted.h"

// 0x426143 load_sound_bank: eax = the bank file's name; reads the bank into
// two heap blocks, or ends the game (999, or 1 when a block cannot be had).
// PLACEHOLDER: no bank is loaded; the count and the table stay as they
// are, so every effect finds no entry.
void sub_00426143() {
    LiftedFrame f = lifted_enter(0x426143);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426143, sub_00426143);

// 0x426340 free_sound_bank: frees both blocks when both are held; harmless
// twice. PLACEHOLDER: nothing is held.
void sub_00426340() {
    LiftedFrame f = lifted_enter(0x426340);
    lifted_return(f);
}
LIFTED_FUNCTION(0x426340, sub_00426340);

// 0x42639D sound_bank_entry: al = entry number (signed byte); eax = the
// guest address of that entry's WAVE image. Preserves all but eax.
// PLACEHOLDER: no bank is loaded; eax = 0, no image.
void sub_0042639D() {
    LiftedFrame f = lifted_enter(0x42639D);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x42639D, sub_0042639D);
