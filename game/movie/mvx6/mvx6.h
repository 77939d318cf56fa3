// The MVX6 codec's table builders, per-chunk set-up, inter-frame walk and
// transform-coded blocks.
#pragma once

#include <cstdint>

#include "game/movie/mvx6/mvx6_data.h"
#include "runtime/cpu/lifted.h"

// Decoder initialisation: all keep ebx..ebp (the motion tables all eight).
GUEST_FUNCTION(sub_0047EB70, mvx6_build_tables);
GUEST_FUNCTION(sub_0047EC48, mvx6_build_rgb565_tables);
GUEST_FUNCTION(sub_0047ECEC, mvx6_build_rgb555_tables);
GUEST_FUNCTION(sub_004801C0, mvx6_build_motion_tables);

// Every chunk.
GUEST_FUNCTION(sub_0047ED94, mvx6_set_quality);  // eax quality; keeps ebx..ebp
GUEST_FUNCTION(sub_0047EECC, mvx6_unpack_nibbles);
GUEST_FUNCTION(sub_004802C4, mvx6_decode_inter_frame);
GUEST_FUNCTION(sub_0048033C, mvx6_decode_inter_block);  // bit reader in ebp/ebx

// Transform-coded blocks.
GUEST_FUNCTION(sub_0047EF83, mvx6_decode_coefficients);       // keeps all eight
GUEST_FUNCTION(sub_0047FB20, mvx6_inverse_transform);         // eax mask, esi block
GUEST_FUNCTION(sub_0047F814, mvx6_colour_convert_block);      // edi destination -> esi
GUEST_FUNCTION(sub_0047FA10, mvx6_colour_convert_block_wide);  // edi destination, rows 4096 apart
GUEST_FUNCTION(sub_0047FA94, mvx6_decode_transform_block);       // eax destination; keeps ebx..ebp
GUEST_FUNCTION(sub_0047FADA, mvx6_decode_transform_block_wide);  // eax destination; keeps ebx..ebp

// The block routines the inter walk continues in (fragment rows).
inline constexpr uint32_t MVX6_INTER_HALVES = 0x4805D4;        // first mode bit 1
inline constexpr uint32_t MVX6_DISPLACED_BLOCK8 = 0x480520;    // mode bits 0 1

// Entry points inside mvx6_decode_coefficients that its code tables name.
namespace mvx6_coef_labels {
inline constexpr uint32_t skip1 = 0x47F0EE, skip5 = 0x47F0FB;
inline constexpr uint32_t run1_plus = 0x47F108, run1_minus = 0x47F139, run2_plus = 0x47F16A,
                          run2_minus = 0x47F19B, run3_plus = 0x47F1CC, run3_minus = 0x47F1FD;
inline constexpr uint32_t escape_a = 0x47F22E;
inline constexpr uint32_t escape_a_members[4] = {0x47F25D, 0x47F2AD, 0x47F322, 0x47F3BB};
inline constexpr uint32_t level_pair = 0x47F479, escape_b = 0x47F4DF;
inline constexpr uint32_t escape_b_members[4] = {0x47F503, 0x47F538, 0x47F594, 0x47F617};
inline constexpr uint32_t level1 = 0x47F6BD, level2 = 0x47F6FD, level3 = 0x47F764;
inline constexpr uint32_t end_give_back = 0x47F7EC, end_code = 0x47F7ED;
}  // namespace mvx6_coef_labels

// Host helper of the nibble spreading and the decoder's refill: n groups of
// 8 packed bytes from `source` (read within the chunk's payload, 0 outside)
// to 16 buffer bytes each at `to`. Answers the source after the last group.
uint32_t mvx6_spread_groups(uint32_t source, uint32_t to, uint32_t n);
