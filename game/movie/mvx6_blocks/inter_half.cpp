// The half routines of a split block, 8x4 and its 4x8 twin, EDX = h: bits
// 0 0 a motion copy, 0 1 a displaced copy, 1 0 two 4x4 sub-blocks, 1 1 the
// half kept from the reference frame; the two routines differ only in the
// record below. And mvx6_keep_inter_half8x4, the 8x4 half's 1 1 case.
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
struct HalfKind {
    uint32_t offsets;          // the half-offset table
    uint32_t rows, width;      // the half's shape in rows and bytes
    uint32_t displaced, kept;  // tail targets for bits 0 1 and 1 1
    bool split_side_by_side;   // 8x4: sub-blocks 2h, 2h + 1; 4x8: h, h + 2
    ReturnVa first_subblock, second_subblock;
};

constexpr HalfKind HALF_8X4{MVX6_SUBBLOCK_OFFSETS_8X4, 4, 16, 0x480920, 0x4809DC, true, 0x4809D2, 0x4809D9};
constexpr HalfKind HALF_4X8{MVX6_SUBBLOCK_OFFSETS_4X8, 8, 8, 0x480BE0, 0x480C9C, false, 0x480C90, 0x480C99};

void inter_half(LiftedFrame& f, GuestContext& g, const HalfKind& k, Mvx6HalfStep from) {
    switch (from) {
        case Mvx6HalfStep::bit_a:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto bit_b_after_1;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6HalfStep::bit_b_after_0:
            if (read_bit(f, g)) {
                jump_fragment(f, k.displaced);  // count pending, EDX = h
                return;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Mvx6HalfStep::motion_copy:
            take_motion_index(f, g);
            displacement_bytes(f, g);
            g.esi = mvx6_ref_block_ptr.get();
            g.eax = read_u32(k.offsets + 4 * g.edx);
            g.esi = f.add(g.esi, g.ecx);
            g.edi = mvx6_destination_block.get();
            g.esi = f.add(g.esi, g.eax);
            g.edi = f.add(g.edi, g.eax);
            confine_motion_source(g, k.rows, k.width);
            copy_rows(g, k.rows, k.width / 8);
            lifted_return(f);
            return;
        case Mvx6HalfStep::bit_b_after_1:
            goto bit_b_after_1;
        case Mvx6HalfStep::split:
            goto split;
    }
    return;

bit_b_after_1:
    if (read_bit(f, g)) {
        jump_fragment(f, k.kept);  // count pending, EDX = h
        return;
    }
    count_bit(f, g);
split:
    if (k.split_side_by_side) g.edx = f.add(g.edx, g.edx);
    guest_push32(g.edx);
    if (call_direct(f, k.first_subblock, mvx6_decode_inter_subblock4)) return;
    g.edx = guest_pop32(&g.esp);
    g.edx = k.split_side_by_side ? f.inc(g.edx) : f.add(g.edx, 2);
    if (call_direct(f, k.second_subblock, mvx6_decode_inter_subblock4)) return;
    lifted_return(f);
}

void run_8x4(uint32_t va, Mvx6HalfStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    inter_half(f, guest(), HALF_8X4, from);
}

enum class KeepFrom { count_mode_bit, copy };

void keep_half8x4(LiftedFrame& f, GuestContext& g, KeepFrom from) {
    if (from == KeepFrom::count_mode_bit) count_bit(f, g);
    g.eax = read_u32(MVX6_SUBBLOCK_OFFSETS_8X4 + 4 * g.edx);
    g.esi = mvx6_ref_block_ptr.get();
    g.edi = mvx6_destination_block.get();
    g.esi = f.add(g.esi, g.eax);
    g.edi = f.add(g.edi, g.eax);
    copy_rows(g, 4, 2);
    lifted_return(f);
}
}  // namespace

void mvx6_inter_half4x8_from(LiftedFrame& f, GuestContext& g, Mvx6HalfStep step) {
    inter_half(f, g, HALF_4X8, step);
}

// The two starts are called, so they are ordinary functions.
void sub_004807F0() {
    LiftedFrame f = lifted_enter(0x4807F0);
    inter_half(f, guest(), HALF_8X4, Mvx6HalfStep::bit_a);
}
void sub_00480AA4() {
    LiftedFrame f = lifted_enter(0x480AA4);
    inter_half(f, guest(), HALF_4X8, Mvx6HalfStep::bit_a);
}
void sub_004807FF() { run_8x4(0x4807FF, Mvx6HalfStep::bit_b_after_0); }
void sub_0048080E() { run_8x4(0x48080E, Mvx6HalfStep::motion_copy); }
void sub_004809BF() { run_8x4(0x4809BF, Mvx6HalfStep::bit_b_after_1); }
void sub_004809CA() { run_8x4(0x4809CA, Mvx6HalfStep::split); }
LIFTED_FUNCTION(0x4807F0, sub_004807F0);
LIFTED_FUNCTION(0x4807FF, sub_004807FF);
LIFTED_FUNCTION(0x48080E, sub_0048080E);
LIFTED_FUNCTION(0x4809BF, sub_004809BF);
LIFTED_FUNCTION(0x4809CA, sub_004809CA);
LIFTED_FUNCTION(0x480AA4, sub_00480AA4);

void sub_004809DC() {
    LiftedFrame f = lifted_enter_fragment(0x4809DC);
    keep_half8x4(f, guest(), KeepFrom::count_mode_bit);
}
void sub_004809E3() {
    LiftedFrame f = lifted_enter_fragment(0x4809E3);
    keep_half8x4(f, guest(), KeepFrom::copy);
}
LIFTED_FUNCTION(0x4809DC, sub_004809DC);
LIFTED_FUNCTION(0x4809E3, sub_004809E3);
