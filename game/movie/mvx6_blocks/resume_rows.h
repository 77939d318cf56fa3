// The resume rows of the routines below the inter half and of the intra
// path: each performs its routine from its own address to the routine's
// return. Refill continuations and the trampoline find them by address.
#pragma once

#include "runtime/cpu/lifted.h"

// mvx6_decode_inter_subblock4, from its copy code on and after its bit a = 1.
GUEST_FUNCTION(sub_00480E82, mvx6_decode_inter_subblock4_code);
GUEST_FUNCTION(sub_00480EEB, mvx6_decode_inter_subblock4_bit_b1);
GUEST_FUNCTION(sub_00480EFA, mvx6_decode_inter_subblock4_bit_c10);
GUEST_FUNCTION(sub_00480F05, mvx6_decode_inter_subblock4_keep);
GUEST_FUNCTION(sub_00480F77, mvx6_decode_inter_subblock4_split4x2);
GUEST_FUNCTION(sub_00480F8F, mvx6_decode_inter_subblock4_bit_c11);
GUEST_FUNCTION(sub_00480F9A, mvx6_decode_inter_subblock4_split2x4);
// Rows named `count` lie seven bytes before the row after them, as 0x480FAC does before 0x480FB3.
// The same spacing at 0x4807AC and 0x4807B3 is run in blocks_test.cpp: entered with a count of 9
// and a 1 bit to read, the first ends at 7 and the second at 8, because the first also counts the
// bit taken before it. In such a pair the address has to match whether that earlier bit is already
// counted.
GUEST_FUNCTION(sub_00480FAC, mvx6_decode_inter_subblock4_count_c);
GUEST_FUNCTION(sub_00480FB3, mvx6_decode_inter_subblock4_split2x2);

// mvx6_decode_inter_subblock4x2 and its 2x4 twin.
GUEST_FUNCTION(sub_00480FE3, mvx6_decode_inter_subblock4x2_motion);
GUEST_FUNCTION(sub_00481070, mvx6_decode_inter_subblock4x2_count_a);
GUEST_FUNCTION(sub_00481077, mvx6_decode_inter_subblock4x2_bit_b);
GUEST_FUNCTION(sub_00481082, mvx6_decode_inter_subblock4x2_code);
GUEST_FUNCTION(sub_004810D4, mvx6_decode_inter_subblock4x2_count_b);
GUEST_FUNCTION(sub_004810DB, mvx6_decode_inter_subblock4x2_bit_c);
GUEST_FUNCTION(sub_004810E6, mvx6_decode_inter_subblock4x2_keep);
GUEST_FUNCTION(sub_00481127, mvx6_decode_inter_subblock4x2_split);
// The 2x4 rows repeat the eight suffixes of the 4x2 rows in the same order. From count_a to keep,
// both sets also have the same spacing, 0x76 bytes in all, while the motion parts differ in
// length: 0x8D bytes for 4x2, 0x95 for 2x4.
GUEST_FUNCTION(sub_00481147, mvx6_decode_inter_subblock2x4_motion);
GUEST_FUNCTION(sub_004811DC, mvx6_decode_inter_subblock2x4_count_a);
GUEST_FUNCTION(sub_004811E3, mvx6_decode_inter_subblock2x4_bit_b);
GUEST_FUNCTION(sub_004811EE, mvx6_decode_inter_subblock2x4_code);
GUEST_FUNCTION(sub_00481240, mvx6_decode_inter_subblock2x4_count_b);
GUEST_FUNCTION(sub_00481247, mvx6_decode_inter_subblock2x4_bit_c);
GUEST_FUNCTION(sub_00481252, mvx6_decode_inter_subblock2x4_keep);
GUEST_FUNCTION(sub_0048129B, mvx6_decode_inter_subblock2x4_split);

// mvx6_decode_inter_subblock2.
GUEST_FUNCTION(sub_004812C7, mvx6_decode_inter_subblock2_motion);
GUEST_FUNCTION(sub_00481347, mvx6_decode_inter_subblock2_bit_b);
GUEST_FUNCTION(sub_00481352, mvx6_decode_inter_subblock2_code);
GUEST_FUNCTION(sub_004813A4, mvx6_decode_inter_subblock2_count_b);
GUEST_FUNCTION(sub_004813AB, mvx6_decode_inter_subblock2_keep);

// mvx6_decode_intra_block.
GUEST_FUNCTION(sub_00481453, mvx6_decode_intra_block_bit_b);
GUEST_FUNCTION(sub_0048145E, mvx6_decode_intra_block_halves_h);
GUEST_FUNCTION(sub_00481477, mvx6_decode_intra_block_halves_v);
GUEST_FUNCTION(sub_0048148C, mvx6_decode_intra_block_count_a);
GUEST_FUNCTION(sub_00481493, mvx6_decode_intra_block_bit_c);
GUEST_FUNCTION(sub_0048149E, mvx6_decode_intra_block_quarters);
GUEST_FUNCTION(sub_004814CB, mvx6_decode_intra_block_bit_d);
GUEST_FUNCTION(sub_004814D6, mvx6_decode_intra_block_transform);
GUEST_FUNCTION(sub_004814E4, mvx6_decode_intra_block_count_d);
GUEST_FUNCTION(sub_004814EB, mvx6_decode_intra_block_bit_e);
GUEST_FUNCTION(sub_004814FE, mvx6_decode_intra_block_bit_f);
// An inter displaced block whose code has bit 15 set calls its copy with return address 0x481560,
// which lies between this row and the next, so the inter path shares this stretch and a change
// here reaches it too.
GUEST_FUNCTION(sub_0048150F, mvx6_decode_intra_block_code);

// mvx6_decode_intra_half_h and _half_v.
GUEST_FUNCTION(sub_0048156F, mvx6_decode_intra_half_h_split);
GUEST_FUNCTION(sub_00481587, mvx6_decode_intra_half_h_o1);
GUEST_FUNCTION(sub_0048159A, mvx6_decode_intra_half_h_o2);
// The inter 8x4 half joins here in the same way: with bit 15 of its code set, its copy returns to
// 0x481606, past this row and before 0x481617.
GUEST_FUNCTION(sub_004815AB, mvx6_decode_intra_half_h_code);
// The four _half_v rows are the _half_h rows moved up by 0xA8: 0x48156F becomes 0x481617, and
// 0x4815AB becomes 0x481653.
GUEST_FUNCTION(sub_00481617, mvx6_decode_intra_half_v_split);
GUEST_FUNCTION(sub_0048162F, mvx6_decode_intra_half_v_o1);
GUEST_FUNCTION(sub_00481642, mvx6_decode_intra_half_v_o2);
GUEST_FUNCTION(sub_00481653, mvx6_decode_intra_half_v_code);

// mvx6_decode_intra_quarter.
GUEST_FUNCTION(sub_004816C3, mvx6_decode_intra_quarter_bit_b0);
GUEST_FUNCTION(sub_004816D2, mvx6_decode_intra_quarter_o1);
GUEST_FUNCTION(sub_004816E5, mvx6_decode_intra_quarter_o2);
GUEST_FUNCTION(sub_004816F6, mvx6_decode_intra_quarter_code);
GUEST_FUNCTION(sub_0048175B, mvx6_decode_intra_quarter_split4x2);
GUEST_FUNCTION(sub_00481773, mvx6_decode_intra_quarter_bit_b1);
GUEST_FUNCTION(sub_0048177E, mvx6_decode_intra_quarter_split2x4);
GUEST_FUNCTION(sub_00481790, mvx6_decode_intra_quarter_count_b);
GUEST_FUNCTION(sub_00481797, mvx6_decode_intra_quarter_split2x2);

// mvx6_copy_oriented_block_a and _b after their split bit.
GUEST_FUNCTION(sub_004818AB, mvx6_copy_oriented_block_a_whole);
GUEST_FUNCTION(sub_004818F3, mvx6_copy_oriented_block_a_halves);
// Both _b rows sit 0xD8 above their _a twins, as 0x4818AB and 0x481983 show.
GUEST_FUNCTION(sub_00481983, mvx6_copy_oriented_block_b_whole);
GUEST_FUNCTION(sub_004819CB, mvx6_copy_oriented_block_b_halves);

// The intra frame: every block of the destination frame in row order.
GUEST_FUNCTION(sub_004813D4, mvx6_decode_intra_frame);
