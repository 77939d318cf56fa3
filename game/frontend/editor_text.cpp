// The developer tools' lookup blocks and text printing.
#include "game/frontend/frontend.h"

// 0x44D57E load_lookup_blocks: builds the clamp table and loads the block
// file. PLACEHOLDER: nothing is loaded.
void sub_0044D57E() {
    LiftedFrame f = lifted_enter(0x44D57E);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D57E, sub_0044D57E);

// 0x44D5C7 print_plain_text: eax = text, edx = x, ebx = y, one stack word =
// font, which it removes. Preserves esi, edi, ebp. PLACEHOLDER: prints
// nothing; the stack word removed.
void sub_0044D5C7() {
    LiftedFrame f = lifted_enter(0x44D5C7);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x44D5C7, sub_0044D5C7);
