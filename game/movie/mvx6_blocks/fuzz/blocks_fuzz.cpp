// Fuzzed streams 1 to 3 of an inter frame through mvx6_decode_frame, with
// the test tables and the frames and payload bracketed by uncommitted
// pages: the walk ends after 3040 blocks with the guest stack balanced, and
// only the destination frame changes.
#include <cstring>
#include <vector>

#include "game/movie/mvx6_blocks/tests/plant_tables.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {
constexpr uint32_t REF = 0x1001000, DST = REF + 0x61000;  // the pages around each stay uncommitted
constexpr uint32_t CHUNK = 0x1201000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x8000) return 0;
    fuzz_guest_reset();
    mvx6_test::plant_codec_tables();
    mvx6_test::plant_coefficient_tables();
    for (LiftedFn builder : {mvx6_build_tables, mvx6_build_rgb565_tables}) {
        guest_push32(0xDEAD0000u);
        builder();
    }
    arena_commit(REF, MVX6_FRAME_BYTES);
    arena_commit(DST, MVX6_FRAME_BYTES);
    const uint32_t body = 24 + static_cast<uint32_t>(size);
    arena_commit(CHUNK, (body + 0xFFF) & ~0xFFFu);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) write_u8(REF + i, static_cast<uint8_t>(i * 7));
    // The three streams split the input in thirds; stream 2 and 3 start
    // where the input's first bytes say, kept inside the body.
    const uint32_t third = static_cast<uint32_t>(size / 3);
    write_u32(CHUNK + MX_MODE, 0);
    write_u32(CHUNK + MX_BIT_STREAM, 24);
    write_u32(CHUNK + MX_CODE_STREAM, 24 + third);
    write_u32(CHUNK + MX_MOTION_STREAM, 24 + 2 * third);
    write_u32(CHUNK + MX_NIBBLE_STREAM, body);
    write_u32(CHUNK + MX_NIBBLE_END, body);
    for (size_t i = 0; i < size; ++i) write_u8(CHUNK + 24 + static_cast<uint32_t>(i), data[i]);
    payload_set_extent(CHUNK, CHUNK + body);
    std::vector<uint8_t> ref(MVX6_FRAME_BYTES);
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) ref[i] = read_u8(REF + i);

    GuestContext& g = guest();
    g.ebx = 3, g.ecx = 4, g.edx = 2, g.esi = 5, g.edi = 6, g.ebp = 7;
    const uint32_t esp = g.esp;
    for (uint32_t a : {0u, DST, REF, CHUNK}) guest_push32(a);
    guest_push32(0xDEAD0000u);
    mvx6_decode_frame();
    fuzz_require(g.esp == esp - 16, "guest stack balanced");
    fuzz_require(g.ebx == 3 && g.ecx == 4 && g.edx == 2 && g.esi == 5 && g.edi == 6 && g.ebp == 7,
                 "registers restored");
    fuzz_require(mvx6_ref_block_ptr.get() == REF + MVX6_FRAME_BYTES, "the walk covers 3040 blocks");
    fuzz_require(mvx6_destination_block.get() == DST + MVX6_FRAME_BYTES, "the walk ended past the frame");
    for (uint32_t i = 0; i < MVX6_FRAME_BYTES; ++i) fuzz_require(read_u8(REF + i) == ref[i], "reference unchanged");
    return 0;
}
