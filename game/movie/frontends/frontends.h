// The movie decoder front ends: per-family frame buffers, colour tables and
// presentation (compiled routines: stack check, six saves).
#pragma once

#include "runtime/cpu/lifted.h"

GUEST_FUNCTION(sub_004263D9, mvx4_decoder_init);  // eax MovieHeader
GUEST_FUNCTION(sub_00426423, mvx4_decoder_close);
GUEST_FUNCTION(sub_00426449, mvx5_decoder_init);   // -> eax 1 or 0
GUEST_FUNCTION(sub_004264E9, mvx5_decoder_close);
GUEST_FUNCTION(sub_0042652A, mvx5_palette_chunk);  // eax 'PL' body
GUEST_FUNCTION(sub_00426751, mvx5_swap_frames);

// The MVX5 and MVX6 frame pair (shared) and the MVX5 blocks.
inline constexpr GuestGlobal<uint32_t> mvx5_pool_block{0x60CE10};
inline constexpr GuestGlobal<uint32_t> movie_frame_current{0x60CE14};
inline constexpr GuestGlobal<uint32_t> movie_frame_previous{0x60CE18};
inline constexpr GuestGlobal<uint32_t> mvx5_colour_table{0x60CE1C};
inline constexpr uint32_t MVX5_FRAMES_SIZE = 0x5F000;  // two 640 x 304 frames
inline constexpr uint32_t MVX5_FRAME_SIZE = 0x2F800;
inline constexpr uint32_t MVX5_TABLE_SIZE = 0x40000;   // 65,536 pixel pairs

#include "runtime/startup/replacements.h"

// Replaceable: the GPU path runs the body into a staging draw target.
void sub_0042665A_body();
inline constexpr LiftedFn mvx5_present_frame = &replaceable_wrapper<0x42665A, sub_0042665A_body>;
GUEST_FUNCTION(sub_00454DE3, movie_frame_output);  // stack: frame, target, table, layout
GUEST_FUNCTION(sub_00454FEA, frame_output_empty_routine);

inline constexpr GuestGlobal<uint32_t> movie_output_rows_left{0x4A4B70};

// The MVX6 front end: colour tables for the display's layout, the frame
// pair (movie_frame_current / previous, as MVX5) in one pool block.
GUEST_FUNCTION(sub_0042678C, mvx6_decoder_init);  // -> eax 1 or 0
GUEST_FUNCTION(sub_0042687B, mvx6_decoder_close);  // -> eax pool_release's answer
GUEST_FUNCTION(sub_00426C0B, mvx6_swap_frames);   // -> eax the new previous frame
// Replaceable; nothing registers a replacement, but the body is a unit.
void sub_004268AC_body();
inline constexpr LiftedFn mvx6_decode_frame_and_present = &replaceable_wrapper<0x4268AC, sub_004268AC_body>;  // eax 'IX' body

inline constexpr GuestGlobal<uint32_t> mvx6_table_depth{0x49DAC8};  // 16 RGB565, 15 RGB555, 0 not built
inline constexpr GuestGlobal<uint32_t> mvx6_pool_block{0x60CE24};
inline constexpr uint32_t MVX6_FRAMES_SIZE = 0xBE000;  // two 640 x 304 16-bit frames
