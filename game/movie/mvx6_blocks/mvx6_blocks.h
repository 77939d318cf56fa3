// MVX6 inter block routines: the register routines that finish one 8x8 block
// of an inter frame after its first mode bits. EBP holds the unread bits of
// stream 1 left-aligned and EBX counts them; EDX numbers a half (0, 1) or a
// 4x4 sub-block (0..3). Each routine has one row per entry: its start and a
// resume entry after every count that may refill, each finishing the routine
// from its point.
#pragma once

#include "game/movie/mvx6/mvx6_data.h"
#include "runtime/cpu/lifted.h"

// Byte offsets of the parts inside a block, data of the image read at each
// use: 4x8 halves, 8x4 halves, 4x4 sub-blocks.
inline constexpr uint32_t MVX6_SUBBLOCK_OFFSETS_4X8 = 0x4B4618;  // 2 x u32
inline constexpr uint32_t MVX6_SUBBLOCK_OFFSETS_8X4 = 0x4B4620;  // 2 x u32
inline constexpr uint32_t MVX6_SUBBLOCK_OFFSETS_4X4 = 0x4B4628;  // 4 x u32

// Copy tables of the image: eight routine addresses each, by orientation
// 4*b1 + 2*b2 + b3. Seven such tables lie back to back from 0x4C06B8.
inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_8X8 = 0x4C06B8;
inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_4X8 = 0x4C06D8;
inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_8X4 = 0x4C06F8;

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

// --- The parts below the half: quarters, 4x2, 2x4 and 2x2 parts, and the
// intra block's halves and quarters. ---

// Byte offsets of the smaller parts inside a block, image data: 4x2 and
// 2x4 parts 2q, 2q + 1 of quarter q, 2x2 parts 4q .. 4q + 3.
inline constexpr uint32_t MVX6_SUBBLOCK_OFFSETS_4X2 = 0x4B4638;  // 8 x u32
inline constexpr uint32_t MVX6_SUBBLOCK_OFFSETS_2X4 = 0x4B4658;  // 8 x u32
inline constexpr uint32_t MVX6_SUBBLOCK_OFFSETS_2X2 = 0x4B4678;  // 16 x u32

inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_4X4 = 0x4C0718;
inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_2X4 = 0x4C0738;
inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_4X2 = 0x4C0758;
inline constexpr uint32_t MVX6_ORIENTED_COPY_TABLE_2X2 = 0x4C0778;

// The 4x8 half's later entries.
void sub_00480AB3();  // bit B after A = 0
void sub_00480AC2();  // the motion copy
void sub_00480C7F();  // bit B after A = 1
void sub_00480C8A();  // the split into sub-blocks h, h + 2
// 4x8 half coded 1 1: kept from the reference frame. Count pending.
GUEST_FUNCTION(sub_00480C9C, mvx6_keep_inter_half4x8);
void sub_00480CA3();  // the copy

// Oriented copies of a 4x8 half and a 4x4 sub-block coded 0 1: three
// orientation bits and a stream-2 code. Entered count pending, EDX = part.
GUEST_FUNCTION(sub_00480BE0, mvx6_oriented_copy_leaf_4x8);
void sub_00480BE7();  // b1
void sub_00480BFA();  // b2: eax = b1, edi = code pointer
void sub_00480C0B();  // b3: eax = 2 b1 + b2, edi, esi = block line
void sub_00480C16();  // the code: eax = orientation, edi, esi
GUEST_FUNCTION(sub_00480E4C, mvx6_oriented_copy_leaf_4x4);
void sub_00480E53();
void sub_00480E66();
void sub_00480E77();

// Where an oriented-copy leaf starts or resumes.
enum class Mvx6LeafStep { count_selecting_bit, b1, b2, b3, code };
void mvx6_oriented_copy_leaf_4x4_from(LiftedFrame& f, GuestContext& g, Mvx6LeafStep step);

// One 4x4 sub-block of an inter block, EDX = 0..3; called counted.
GUEST_FUNCTION(sub_00480D70, mvx6_decode_inter_subblock4);
void sub_00480D7F();  // bit 2 after bit 1 = 0
void sub_00480D8E();  // the motion copy
enum class Mvx6QuarterStep {
    bit1, bit2_after_0, motion_copy, bit2_after_1, bit3_after_10, keep, split4x2, bit3_after_11, split2x4,
    split2x2_count, split2x2
};
void mvx6_inter_quarter_from(LiftedFrame& f, GuestContext& g, Mvx6QuarterStep step);

// The inter 4x2, 2x4 and 2x2 parts, EDX = part; called counted.
GUEST_FUNCTION(sub_00480FD4, mvx6_decode_inter_subblock4x2);
GUEST_FUNCTION(sub_00481138, mvx6_decode_inter_subblock2x4);
GUEST_FUNCTION(sub_004812B8, mvx6_decode_inter_subblock2);
enum class Mvx6PartStep {
    bit_a, motion_copy, count_a, bit_b, code_copy, count_b, bit_c, keep, split
};
enum class Mvx6PartShape { part4x2, part2x4, part2x2 };
void mvx6_inter_part_from(LiftedFrame& f, GuestContext& g, Mvx6PartShape shape, Mvx6PartStep step);

// An intra block: two 8x4 or 4x8 halves, or on in its second part.
GUEST_FUNCTION(sub_00481448, mvx6_decode_intra_block);
enum class Mvx6IntraBlockStep { bit1, bit2, halves8x4, halves4x8 };
void mvx6_intra_block_from(LiftedFrame& f, GuestContext& g, Mvx6IntraBlockStep step);

// An intra half, EDX = h: two quarters or one oriented copy.
GUEST_FUNCTION(sub_00481564, mvx6_decode_intra_half_h);
GUEST_FUNCTION(sub_0048160C, mvx6_decode_intra_half_v);
enum class Mvx6IntraHalfStep { split_bit, split, o1, o2, code };
void mvx6_intra_half_from(LiftedFrame& f, GuestContext& g, bool side_by_side, Mvx6IntraHalfStep step);

// An intra quarter, EDX = q: one oriented copy, two 4x2 or 2x4 parts, or
// four 2x2 displacement copies.
GUEST_FUNCTION(sub_004816B4, mvx6_decode_intra_quarter);
enum class Mvx6IntraQuarterStep { bit_a, bit_b_after_0, o1, o2, code, split4x2, bit_b_after_1, split2x4,
                                  split2x2_count, split2x2 };
void mvx6_intra_quarter_from(LiftedFrame& f, GuestContext& g, Mvx6IntraQuarterStep step);

// An intra 4x2 part, EDX = part: one displacement copy or two 2x2 ones.
GUEST_FUNCTION(sub_004818A0, mvx6_copy_oriented_block_a);
enum class Mvx6IntraPartStep { split_bit, whole, halves };
void mvx6_copy_oriented_block_a_from(LiftedFrame& f, GuestContext& g, Mvx6IntraPartStep step);

// The intra 2x4 part, EDX = part; called counted.
GUEST_FUNCTION(sub_00481978, mvx6_copy_oriented_block_b);
void mvx6_copy_oriented_block_b_from(LiftedFrame& f, GuestContext& g, Mvx6IntraPartStep step);

#include "game/movie/mvx6_blocks/resume_rows.h"

// The bit reader's refill continuations (the family mvx6_refill_stubs): one
// row per used slot of the stub area at 0x481EF4 + 28k, each reloading
// stream 1 (ECX, EBX, EBP and mvx6_bit_stream only) and going on at its
// routine's resume entry by a fragment jump. Every read refills in line, so
// no lifted code reaches them; they serve look-ups by address.
void mvx6_refill_continuation(uint32_t slot, uint32_t resume);
