// The movie player's entries used by the system layer.
#include "game/movie/movie.h"

#include "runtime/lifted.h"

namespace {
inline constexpr GuestGlobal<uint32_t> movie_type{0x49D1C0};
}

// 0x4085DC movie_open: eax = file name; returns eax = 2 (its sound plays),
// 1 (without sound) or 0 (not opened). PLACEHOLDER: no player yet; every
// movie fails to open, eax = 0, type word 0.
void sub_004085DC() {
    LiftedFrame f = lifted_enter(0x4085DC);
    movie_type.set(0);
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4085DC, sub_004085DC);

// 0x40887B movie_close: closes the open movie; the type word becomes 0.
// PLACEHOLDER: nothing is ever open.
void sub_0040887B() {
    LiftedFrame f = lifted_enter(0x40887B);
    movie_type.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40887B, sub_0040887B);

// 0x40910A movie_frame_due: returns al = 1 when the next frame is due.
// PLACEHOLDER: no movie plays; al = 0.
void sub_0040910A() {
    LiftedFrame f = lifted_enter(0x40910A);
    GuestContext& g = guest();
    g.eax &= 0xFFFFFF00u;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40910A, sub_0040910A);

// 0x409184 movie_pump_stream: refills the open movie's stream.
// PLACEHOLDER: no stream.
void sub_00409184() {
    LiftedFrame f = lifted_enter(0x409184);
    lifted_return(f);
}
LIFTED_FUNCTION(0x409184, sub_00409184);

// 0x408816 movie_step: steps the open movie by one frame; at its end closes
// it and posts the end notification. Preserves ebx, ecx, edx, esi, edi, ebp.
// PLACEHOLDER: no movie is ever open, so there is nothing to step.
void sub_00408816() {
    LiftedFrame f = lifted_enter(0x408816);
    lifted_return(f);
}
LIFTED_FUNCTION(0x408816, sub_00408816);
