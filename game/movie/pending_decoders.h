// The decoder routines the movie player calls that their own issues build.
#pragma once

#include "game/movie/frontends/frontends.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/mvx5/mvx5.h"
#include "runtime/lifted.h"
#include "runtime/replacements.h"

GUEST_FUNCTION(sub_0042678C, mvx6_decoder_init);  // -> eax
GUEST_FUNCTION(sub_0042687B, mvx6_decoder_close);
GUEST_FUNCTION(sub_00426C0B, mvx6_swap_frames);
void sub_004268AC_body();
// eax body
inline constexpr LiftedFn mvx6_decode_frame_and_present = &replaceable_wrapper<0x4268AC, sub_004268AC_body>;
