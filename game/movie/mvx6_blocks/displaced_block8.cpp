// mvx6_decode_displaced_block8, block code 0 1: bit A = 1 a transform block;
// A = 0 three orientation bits and a stream-2 code: the 8x8 area the code
// places, in the reference frame or the frame being decoded, copied by the
// copy routine of that orientation. The source is passed as computed: the
// copy routine alone knows the area's shape.
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/blocks_core.h"

using namespace mvx6_blocks;

namespace {
enum class From { count_mode_bit, bit_a, b1, b2, b3, code, transform };

// The code; the bit reader, counted, waits on the stack over the copy.
// The smaller leaves' tail does not fit: here the code is masked before bit
// 15 is tested, its address is stored after the row and column are worked
// out, and the copy goes to the block's own top-left pixel.
void oriented_copy_8x8(LiftedFrame& f, GuestContext& g) {
    load_code_and_save_reader(g, g.edx);
    g.edx = f.add(g.edx, 2);
    g.ecx = f.logic(g.ecx & 0x7Fu);
    const bool decoded_frame = code_bit15(f, g);
    // The intra twin's tail: the frame being decoded, no row bias.
    displaced_row_and_column(f, g, decoded_frame ? 0 : 0x40);
    mvx6_code_stream.set(g.edx);
    g.eax = read_u32(MVX6_ORIENTED_COPY_TABLE_8X8 + 4 * g.eax);
    g.esi = f.add(g.esi, decoded_frame ? mvx6_destination_frame.get() : mvx6_ref_frame.get());
    g.edi = mvx6_destination_block.get();
    if (decoded_frame) {
        if (call_indirect(f, 0x481560, g.eax)) return;
    } else {
        if (call_indirect(f, 0x4805BD, g.eax)) return;
    }
    restore_reader_and_return(f, g);
}

void displaced_block8(LiftedFrame& f, GuestContext& g, From from) {
    switch (from) {
        case From::count_mode_bit:
            count_bit(f, g);
            [[fallthrough]];
        case From::bit_a:
            if (read_bit(f, g)) goto transform_block;
            count_bit(f, g);
            [[fallthrough]];
        case From::b1:
            orientation_bits<3, &GuestContext::edx>(f, g, OrientationBit::b1);
            break;
        case From::b2:
            orientation_bits<3, &GuestContext::edx>(f, g, OrientationBit::b2);
            break;
        case From::b3:
            orientation_bits<3, &GuestContext::edx>(f, g, OrientationBit::b3);
            break;
        case From::code:
            break;
        case From::transform:
            goto transform_call;
    }
    oriented_copy_8x8(f, g);
    return;

transform_block:
    count_bit(f, g);
transform_call:
    g.eax = mvx6_destination_block.get();
    if (call_direct(f, 0x4805D1, mvx6_decode_transform_block)) return;
    lifted_return(f);
}

void run(uint32_t va, From from) {
    LiftedFrame f = lifted_enter_fragment(va);
    displaced_block8(f, guest(), from);
}
}  // namespace

void sub_00480520() { run(0x480520, From::count_mode_bit); }
void sub_00480527() { run(0x480527, From::bit_a); }
void sub_00480536() { run(0x480536, From::b1); }
void sub_00480549() { run(0x480549, From::b2); }
void sub_0048055A() { run(0x48055A, From::b3); }
void sub_00480565() { run(0x480565, From::code); }
void sub_004805C7() { run(0x4805C7, From::transform); }
LIFTED_FUNCTION(0x480520, sub_00480520);
LIFTED_FUNCTION(0x480527, sub_00480527);
LIFTED_FUNCTION(0x480536, sub_00480536);
LIFTED_FUNCTION(0x480549, sub_00480549);
LIFTED_FUNCTION(0x48055A, sub_0048055A);
LIFTED_FUNCTION(0x480565, sub_00480565);
LIFTED_FUNCTION(0x4805C7, sub_004805C7);
