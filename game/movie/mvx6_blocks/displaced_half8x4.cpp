// mvx6_decode_displaced_half8x4, an 8x4 half coded 0 1 (EDX = h): three
// orientation bits and a stream-2 code, the area the code places (measured
// from the block's top-left pixel) copied into the half by the 8x4 copy
// routine of that orientation. The source is passed as computed: the copy
// routine alone knows the area's shape.
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
enum class From { count_mode_bit, b1, b2, b3, code };

void displaced_half8x4(LiftedFrame& f, GuestContext& g, From from) {
    switch (from) {
        case From::count_mode_bit:
            count_bit(f, g);
            [[fallthrough]];
        case From::b1:
            g.eax = f.logic(0);
            shift_bit_into_eax(f, g);
            g.edi = mvx6_code_stream.get();
            count_bit(f, g);
            [[fallthrough]];
        case From::b2:
            shift_bit_into_eax(f, g);
            g.esi = mvx6_block_line.get();
            count_bit(f, g);
            [[fallthrough]];
        case From::b3:
            shift_bit_into_eax(f, g);
            count_bit(f, g);
            [[fallthrough]];
        case From::code:
            break;
    }
    load_code_and_save_reader(g, g.edi);
    const bool current_frame = code_bit15(f, g);
    g.ecx = f.logic(g.ecx & 0x7Fu);
    g.edi = f.add(g.edi, 2);
    mvx6_code_stream.set(g.edi);
    // The frame being decoded: the intra half's tail, row bias 4.
    displaced_row_and_column(f, g, current_frame ? 4 : 0x40);
    g.eax = read_u32(MVX6_ORIENTED_COPY_TABLE_8X4 + 4 * g.eax);
    g.esi = f.add(g.esi, current_frame ? mvx6_destination_frame.get() : mvx6_ref_frame.get());
    g.edi = f.add(mvx6_destination_block.get(), read_u32(MVX6_SUBBLOCK_OFFSETS_8X4 + 4 * g.edx));
    if (current_frame) {
        if (call_indirect(f, 0x481606, g.eax)) return;
    } else {
        if (call_indirect(f, 0x4809B5, g.eax)) return;
    }
    restore_reader_and_return(f, g);
}

void run(uint32_t va, From from) {
    LiftedFrame f = lifted_enter_fragment(va);
    displaced_half8x4(f, guest(), from);
}
}  // namespace

void sub_00480920() { run(0x480920, From::count_mode_bit); }
void sub_00480927() { run(0x480927, From::b1); }
void sub_0048093A() { run(0x48093A, From::b2); }
void sub_0048094B() { run(0x48094B, From::b3); }
void sub_00480956() { run(0x480956, From::code); }
LIFTED_FUNCTION(0x480920, sub_00480920);
LIFTED_FUNCTION(0x480927, sub_00480927);
LIFTED_FUNCTION(0x48093A, sub_0048093A);
LIFTED_FUNCTION(0x48094B, sub_0048094B);
LIFTED_FUNCTION(0x480956, sub_00480956);
