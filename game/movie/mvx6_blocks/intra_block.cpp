// The intra block's rows after its start, and its second part (first bit
// 1): C = 0 four quarters; C D = 1 0 a transform-coded block; 1 1 an 8x8
// copy from the frame being decoded by routine 4E + 2F + code bit 15.
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/parts_core.h"
#include "game/movie/mvx6_blocks/resume_rows.h"

using namespace mvx6_blocks;

namespace {
// Finishes one 8x8 intra block from whatever step an entry address stands for. The rows at the end
// enter a guest fragment and pass a step, three of them to the shared intra block routine and the
// rest to second_part. There the next bits pick four quarter calls, a transform call or
// block_copy. State between steps lives in the guest registers, so a late entry needs EAX, EDX and
// ESI as the earlier steps would have left them.
enum class Step { count_a, bit_c, quarters, bit_d, transform, count_d, bit_e, bit_f, code };

// The 8x8 copy from its code on: EAX = 2E + F, EDX = the code's address,
// ESI = the block line. The source is handed on as the guest computes it:
// the copy routine keeps its area inside the frame.
void block_copy(LiftedFrame& f, GuestContext& g) {
    g.ecx = (g.ecx & 0xFFFF0000u) | payload_u16(g.edx);
    guest_push32(g.ebp);
    g.ebp = g.ecx;
    // The low seven bits are the row distance. Mask them before the bit 15 step: this operation
    // sets flags, and adc_eax needs the carry that step leaves.
    g.ecx = f.logic(g.ecx & 0x7Fu);
    code_bit15(f, g);
    guest_push32(g.ebx);
    adc_eax(f, g);
    g.edx = f.add(g.edx, 2);
    // EBP holds the code doubled by now, so the shift and the mask 0x1FE leave twice code bits 7
    // to 14, a distance in bytes at two bytes a pixel. Code 0x0188 gives 0x310 >> 7 = 6, three
    // pixels back, and its low bits give eight rows up.
    g.ebp = shr(f, g.ebp, 7);
    g.esi = f.sub(g.esi, g.ecx);
    g.ebp = f.logic(g.ebp & 0x1FEu);
    // ESI * 256 + ESI * 1024 is ESI * 0x500, the byte offset of the source row.
    g.ebx = shl(f, g.esi, 8);
    g.edi = mvx6_block_column.get();
    g.esi = shl(f, g.esi, 10);
    g.edi = f.sub(g.edi, g.ebp);
    g.esi = f.add(g.esi, g.ebx);
    mvx6_code_stream.set(g.edx);
    // EDI is an even byte column, so twice EDI steps one dword per pixel. It can be negative,
    // which reads the table below its origin.
    g.esi = f.add(g.esi, read_u32(MVX6_COLUMN_WRAP_ORIGIN + 2 * g.edi));
    g.eax = read_u32(MVX6_ORIENTED_COPY_TABLE_8X8 + 4 * g.eax);
    g.esi = f.add(g.esi, mvx6_destination_frame.get());
    g.edi = mvx6_destination_block.get();
    // EBP and EBX are still pushed here. The normal path restores them below; a true result
    // returns at once.
    if (call_indirect(f, 0x481560, g.eax)) return;
    restore_reader_and_return(f, g);
}

// read_bit leaves its bit uncounted, so each branch counts it before going on, or jumps to an
// entry that does.
void second_part(LiftedFrame& f, GuestContext& g, Step from) {
    switch (from) {
        case Step::count_a:
            count_bit(f, g);
            [[fallthrough]];
        case Step::bit_c:
            if (read_bit(f, g)) {
                count_bit(f, g);
                goto bit_d;
            }
            count_bit(f, g);
            [[fallthrough]];
        case Step::quarters: {
            static constexpr ReturnVa RETURNS[4] = {0x4814A5, 0x4814AF, 0x4814B9, 0x4814C3};
            for (uint32_t q = 0; q < 4; ++q) {
                // EDX is set anew for each quarter, so the calls need not keep it.
                g.edx = q;
                if (call_direct(f, RETURNS[q], mvx6_decode_intra_quarter)) return;
            }
            lifted_return(f);
            return;
        }
        case Step::bit_d:
            goto bit_d;
        case Step::transform:
            goto transform;
        case Step::count_d:
            goto count_d;
        case Step::bit_e:
            goto bit_e;
        case Step::bit_f:
            goto bit_f;
        case Step::code:
            goto code;
    }
    return;

bit_d:
    if (read_bit(f, g)) {
        // The target is the count_d row, so counting D here as well would count it twice.
        jump_fragment(f, 0x4814E4);  // the copy, count pending
        return;
    }
    count_bit(f, g);
transform:
    g.eax = mvx6_destination_block.get();
    if (call_direct(f, 0x4814E0, mvx6_decode_transform_block)) return;
    lifted_return(f);
    return;

count_d:
    count_bit(f, g);
bit_e:
    // Both bits shift into EAX, so it must start at zero: E F = 1 0 gives 1, then 2, and a set
    // code bit 15 makes it 5.
    g.eax = f.logic(0);
    shift_bit_into_eax(f, g);
    g.edx = mvx6_code_stream.get();
    count_bit(f, g);
bit_f:
    shift_bit_into_eax(f, g);
    g.esi = mvx6_block_line.get();
    count_bit(f, g);
code:
    block_copy(f, g);
}

void block(uint32_t va, Mvx6IntraBlockStep from) {
    LiftedFrame f = lifted_enter_fragment(va);
    mvx6_intra_block_from(f, guest(), from);
}
void part2(uint32_t va, Step from) {
    LiftedFrame f = lifted_enter_fragment(va);
    second_part(f, guest(), from);
}
}  // namespace

void sub_00481453() { block(0x481453, Mvx6IntraBlockStep::bit2); }
void sub_0048145E() { block(0x48145E, Mvx6IntraBlockStep::halves8x4); }
void sub_00481477() { block(0x481477, Mvx6IntraBlockStep::halves4x8); }
void sub_0048148C() { part2(0x48148C, Step::count_a); }
void sub_00481493() { part2(0x481493, Step::bit_c); }
void sub_0048149E() { part2(0x48149E, Step::quarters); }
void sub_004814CB() { part2(0x4814CB, Step::bit_d); }
void sub_004814D6() { part2(0x4814D6, Step::transform); }
void sub_004814E4() { part2(0x4814E4, Step::count_d); }
void sub_004814EB() { part2(0x4814EB, Step::bit_e); }
void sub_004814FE() { part2(0x4814FE, Step::bit_f); }
void sub_0048150F() { part2(0x48150F, Step::code); }
LIFTED_FUNCTION(0x481453, sub_00481453);
LIFTED_FUNCTION(0x48145E, sub_0048145E);
LIFTED_FUNCTION(0x481477, sub_00481477);
LIFTED_FUNCTION(0x48148C, sub_0048148C);
LIFTED_FUNCTION(0x481493, sub_00481493);
LIFTED_FUNCTION(0x48149E, sub_0048149E);
LIFTED_FUNCTION(0x4814CB, sub_004814CB);
LIFTED_FUNCTION(0x4814D6, sub_004814D6);
LIFTED_FUNCTION(0x4814E4, sub_004814E4);
LIFTED_FUNCTION(0x4814EB, sub_004814EB);
LIFTED_FUNCTION(0x4814FE, sub_004814FE);
LIFTED_FUNCTION(0x48150F, sub_0048150F);
