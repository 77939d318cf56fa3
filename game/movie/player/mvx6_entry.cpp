// The MVX6 frame entry: fills the decoder state from the chunk header and
// runs the codec's quantiser set-up, nibble unpacking and frame loop.
#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/mvx6_blocks.h"
#include "game/movie/decoders.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"

// 0x45C2C0 mvx6_decode_frame: [esp+4] header, [esp+8] reference frame,
// [esp+12] destination, [esp+16] copy frame or 0. Mode >= 0 an inter frame
// of that quality, else an intra frame of quality -mode. Header fields
// outside the body's extent read as 0. Preserves all but eax; the caller
// removes the arguments.
void sub_0045C2C0() {
    LiftedFrame f = lifted_enter(0x45C2C0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t args = g.esp + 24 + 4;
    const uint32_t header = read_u32(args), reference = read_u32(args + 4);
    const uint32_t destination = read_u32(args + 8), copy = read_u32(args + 12);
    mvx6_extra_frame.set(copy);
    mvx6_extra_frame_delta.set(copy - destination);
    const uint32_t mode = payload_u32(header + MX_MODE);
    mvx6_bit_stream.set(header + payload_u32(header + MX_BIT_STREAM));
    mvx6_code_stream.set(header + payload_u32(header + MX_CODE_STREAM));
    mvx6_motion_stream.set(header + payload_u32(header + MX_MOTION_STREAM));
    mvx6_nibble_stream.set(header + payload_u32(header + MX_NIBBLE_STREAM));
    mvx6_nibble_stream_end.set(header + payload_u32(header + MX_NIBBLE_END));
    mvx6_ref_frame.set(reference);
    mvx6_ref_block_ptr.set(reference);
    mvx6_destination_frame.set(destination);
    mvx6_destination_block.set(destination);
    mvx6_motion_count.set(0);
    mvx6_spare_word.set(0);
    mvx6_blocks_done.set(0);
    const bool inter = static_cast<int32_t>(mode) >= 0;
    g.eax = inter ? mode : 0u - mode;
    if (call_direct(f, 0x45C35A, mvx6_set_quality)) return;
    if (call_direct(f, 0x45C35F, mvx6_unpack_nibbles)) return;
    if (inter) {
        if (call_direct(f, 0x45C366, mvx6_decode_inter_frame)) return;
    } else {
        if (call_direct(f, 0x45C36D, mvx6_decode_intra_frame)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45C2C0, sub_0045C2C0);
