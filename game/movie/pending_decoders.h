// The decoder routines the movie player calls that their own issues build.
#pragma once

#include "game/movie/frontends/frontends.h"
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/mvx5/mvx5.h"
#include "runtime/lifted.h"
#include "runtime/replacements.h"

GUEST_FUNCTION(sub_0047EB70, mvx6_build_tables);
GUEST_FUNCTION(sub_0047EC48, mvx6_build_rgb565_tables);
GUEST_FUNCTION(sub_0047ECEC, mvx6_build_rgb555_tables);
GUEST_FUNCTION(sub_0047ED94, mvx6_set_quality);  // eax quality
GUEST_FUNCTION(sub_004801C0, mvx6_build_motion_tables);
GUEST_FUNCTION(sub_0047EECC, mvx6_unpack_nibbles);
GUEST_FUNCTION(sub_004802C4, mvx6_decode_inter_frame);
GUEST_FUNCTION(sub_004813D4, mvx6_decode_intra_frame);
