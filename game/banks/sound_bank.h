// The sound bank (register calls).
#pragma once

void sub_00426143();  // load_sound_bank: eax file name
void sub_00426340();  // free_sound_bank
