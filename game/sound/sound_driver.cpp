// The game's sound driver over DirectSound.
#include "game/sound/sound.h"

#include "runtime/lifted.h"

namespace {
inline constexpr GuestGlobal<uint8_t> sound_ready{0x633BF0};
}

// 0x4463E9 sound_init: eax = channel buffers wanted; returns al = 1 once the
// driver runs, al = 0 with the ready byte 0 at the first failure.
// PLACEHOLDER: no driver yet; answers the failure, eax = 0.
void sub_004463E9() {
    LiftedFrame f = lifted_enter(0x4463E9);
    sound_ready.set(0);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4463E9, sub_004463E9);

// 0x4464D4 sound_shutdown: releases what exists and clears the ready byte;
// harmless when nothing was started. PLACEHOLDER: nothing to release.
void sub_004464D4() {
    LiftedFrame f = lifted_enter(0x4464D4);
    sound_ready.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4464D4, sub_004464D4);

// 0x446C07 sound_update: stops channels that played past their end.
// PLACEHOLDER: no channels yet.
void sub_00446C07() {
    LiftedFrame f = lifted_enter(0x446C07);
    lifted_return(f);
}
LIFTED_FUNCTION(0x446C07, sub_00446C07);
