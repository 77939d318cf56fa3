// The tinted palette builder and the scroll layer routines.
#include "game/draw2d/pending_palette_neighbours.h"

// 0x4031C3 build_tinted_palette: five stack words (red, green, blue offset,
// source colours, destination row), removed by the caller. PLACEHOLDER:
// writes no row; every register unchanged.
void sub_004031C3() {
    LiftedFrame f = lifted_enter(0x4031C3);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4031C3, sub_004031C3);

// 0x403F3B init_scroll_layers: [esp+4] image, removed by the caller.
// PLACEHOLDER: copies nothing; every register unchanged.
void sub_00403F3B() {
    LiftedFrame f = lifted_enter(0x403F3B);
    lifted_return(f);
}
LIFTED_FUNCTION(0x403F3B, sub_00403F3B);

// 0x403F68 blend_scroll_layers: [esp+4] destination, removed by the caller.
// PLACEHOLDER: moves and writes nothing; every register unchanged.
void sub_00403F68() {
    LiftedFrame f = lifted_enter(0x403F68);
    lifted_return(f);
}
LIFTED_FUNCTION(0x403F68, sub_00403F68);

// 0x403FB9 scroll_texture_up: [esp+4] image, removed by the caller.
// PLACEHOLDER: moves nothing; every register unchanged.
void sub_00403FB9() {
    LiftedFrame f = lifted_enter(0x403FB9);
    lifted_return(f);
}
LIFTED_FUNCTION(0x403FB9, sub_00403FB9);
