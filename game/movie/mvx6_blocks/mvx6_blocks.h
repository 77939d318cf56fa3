// MVX6 inter block routines: the register routines that finish one 8x8 block
// of an inter frame after its first mode bits. EBP holds the unread bits of
// stream 1 left-aligned and EBX counts them; EDX numbers a half (0, 1) or a
// 4x4 sub-block (0..3). Each routine has one row per entry: its start and a
// resume entry after every count that may refill, each finishing the routine
// from its point.
#pragma once

#include "game/movie/mvx6/mvx6_data.h"
#include "runtime/lifted.h"

// Byte offsets of the parts inside a block, data of the image read at each
// use: 4x8 halves, 8x4 halves, 4x4 sub-blocks.
inline constexpr uint32_t MVX6_HALF4X8_OFFSETS = 0x4B4618;    // 2 x u32
inline constexpr uint32_t MVX6_HALF8X4_OFFSETS = 0x4B4620;    // 2 x u32
inline constexpr uint32_t MVX6_SUBBLOCK4_OFFSETS = 0x4B4628;  // 4 x u32

// Copy tables of the image: eight routine addresses each, by orientation
// 4*b1 + 2*b2 + b3. Seven such tables lie back to back from 0x4C06B8.
inline constexpr uint32_t MVX6_COPY_TABLE_8X8 = 0x4C06B8;
inline constexpr uint32_t MVX6_COPY_TABLE_4X8 = 0x4C06D8;
inline constexpr uint32_t MVX6_COPY_TABLE_8X4 = 0x4C06F8;

// 0x48033C's resume entries: the second mode bit, the motion copy.
GUEST_FUNCTION(sub_0048034B, mvx6_decode_inter_block_bit2);
GUEST_FUNCTION(sub_0048035A, mvx6_decode_inter_block_copy);

// Code 0 1: a transform block or a displaced 8x8 copy. Entered count pending.
GUEST_FUNCTION(sub_00480520, mvx6_decode_displaced_block8);
void sub_00480527();  // bit A
void sub_00480536();  // b1
void sub_00480549();  // b2: eax = b1, edx = code pointer
void sub_0048055A();  // b3: eax = 2 b1 + b2, edx, esi = block line
void sub_00480565();  // the code: eax = orientation, edx, esi
void sub_004805C7();  // the transform call

// Code 1: the half split, or on to the keep-or-split node. Count pending.
GUEST_FUNCTION(sub_004805D4, mvx6_decode_inter_halves);
void sub_004805DB();  // bit A
void sub_004805E6();  // bit B
void sub_004805F1();  // the two 8x4 halves
void sub_0048060B();  // the two 4x8 halves

// Code 1 1: keep the co-located block (0) or split it in four (1).
GUEST_FUNCTION(sub_00480620, mvx6_decode_inter_keep_or_split);
void sub_00480627();  // the bit
void sub_00480636();  // the copy

// Code 1 1 1: four 4x4 sub-blocks (0).
GUEST_FUNCTION(sub_004807AC, mvx6_decode_inter_quarters);
void sub_004807B3();  // the bit
void sub_004807BE();  // the four calls
void sub_004807EB();  // code 1 1 1 1

// One half of a split block, EDX = half number; called counted.
GUEST_FUNCTION(sub_004807F0, mvx6_decode_inter_half8x4);
void sub_004807FF();  // bit B after A = 0
void sub_0048080E();  // the motion copy
void sub_004809BF();  // bit B after A = 1
void sub_004809CA();  // the split into sub-blocks 2h, 2h + 1
GUEST_FUNCTION(sub_00480AA4, mvx6_decode_inter_half4x8);

// 8x4 half coded 0 1: displaced copy. Entered count pending, EDX = half.
GUEST_FUNCTION(sub_00480920, mvx6_decode_displaced_half8x4);
void sub_00480927();  // b1
void sub_0048093A();  // b2: eax = b1, edi = code pointer
void sub_0048094B();  // b3: eax = 2 b1 + b2, edi, esi = block line
void sub_00480956();  // the code: eax = orientation, edi, esi

// 8x4 half coded 1 1: kept from the reference frame. Count pending.
GUEST_FUNCTION(sub_004809DC, mvx6_keep_inter_half8x4);
void sub_004809E3();  // the copy

// Where a half routine starts or resumes: its first bit A, bit B on either
// branch, the motion copy, the split.
enum class Mvx6HalfStep { bit_a, bit_b_after_0, motion_copy, bit_b_after_1, split };

// The 4x8 half routine from `step`, up to its return or tail jump: the start
// runs it from bit_a, and the resume rows of the 4x8 half from their points.
void mvx6_inter_half4x8_from(LiftedFrame& f, GuestContext& g, Mvx6HalfStep step);
