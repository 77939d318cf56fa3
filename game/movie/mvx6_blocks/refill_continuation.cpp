// The one body of the refill continuations: the next word of stream 1 (read
// within the chunk's body, 0 past it; the pointer moves on by 4 all the
// same), then the jump back to the resume entry. It pushes nothing, so the
// resumed routine's ret goes to that routine's caller, and it stores no
// flags: the add of the refill stays in this frame.
#include "game/movie/mvx6_blocks/blocks_core.h"

void mvx6_refill_continuation(uint32_t slot, uint32_t resume) {
    LiftedFrame f = lifted_enter_fragment(slot);
    mvx6_blocks::refill(f, guest());
    jump_fragment(f, resume);
}
