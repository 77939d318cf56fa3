// Fuzzed streams 1, 3 and 4 through the frame entry with fixed test tables,
// the frames and the payload bracketed by pages left uncommitted; then
// transform-coded blocks from what stream 4 left. The walk ends after its
// 3,040 blocks, the registers come back, and only the destination frame
// and the codec's own data change.
#include <cstring>
#include <vector>

#include "game/movie/mvx6/mvx6.h"
#include "game/movie/mvx6_blocks/tests/plant_tables.h"
#include "game/movie/player/payload.h"
#include "game/movie/player/player.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {
constexpr uint32_t FRAMES = 0x1001000;  // the pages before and after stay uncommitted
constexpr uint32_t REF = FRAMES, DEST = FRAMES + MVX6_FRAME_BYTES;
constexpr uint32_t PAYLOAD_PAGES = 0x1101000, PAYLOAD_ROOM = 0x11000;

void run(LiftedFn fn) {
    guest_push32(0xDEAD0000u);
    fn();
}

void plant_tables() {
    mvx6_test::commit_codec_data();
    mvx6_test::plant_coefficient_tables();
    run(mvx6_build_tables);
    run(mvx6_build_rgb565_tables);
    run(mvx6_build_motion_tables);
}

// Guest data the codec only reads, and the block routines' own words.
std::vector<uint8_t> untouched_areas() {
    std::vector<uint8_t> out;
    for (auto [from, to] : {std::pair{0x4ADEA8u, 0x4AE4C8u}, {0x4B4618u, 0x4B46B8u}, {0x4C06B8u, 0x4C0798u},
                            {0x4AD9A8u, 0x4ADBA8u}, {0x4ADCA8u, 0x4ADEA8u}})
        for (uint32_t a = from; a < to; ++a) out.push_back(read_u8(a));
    return out;
}

bool registers_are(const GuestContext& g, uint32_t esp) {
    return g.ebx == 3 && g.ecx == 4 && g.edx == 2 && g.esi == 5 && g.edi == 6 && g.ebp == 7 && g.esp == esp;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > PAYLOAD_ROOM - 0x100) return 0;
    fuzz_guest_reset();
    plant_tables();
    arena_commit(FRAMES, 2 * MVX6_FRAME_BYTES);
    for (uint32_t i = 0; i < 2 * MVX6_FRAME_BYTES; i += 2) write_u16(FRAMES + i, static_cast<uint16_t>(i * 40503u));
    // The chunk ends at the last committed byte: header, then streams 1, 3, 4.
    const uint32_t body = static_cast<uint32_t>(size - 3);
    const uint32_t len1 = body * data[1] / 255, len3 = (body - len1) * data[2] / 255, len4 = body - len1 - len3;
    const uint32_t total = MVX6_CHUNK_HEADER_SIZE + body;
    arena_commit(PAYLOAD_PAGES, PAYLOAD_ROOM);
    const uint32_t chunk = PAYLOAD_PAGES + PAYLOAD_ROOM - total;
    const uint32_t fields[6] = {data[0], 24, 24, 24 + len1, 24 + len1 + len3, 24 + len1 + len3 + len4};
    for (uint32_t i = 0; i < 6; ++i) write_u32(chunk + 4 * i, fields[i]);
    for (uint32_t i = 0; i < body; ++i) write_u8(chunk + 24 + i, data[3 + i]);
    payload_set_extent(chunk, chunk + total);
    std::vector<uint8_t> ref_before(MVX6_FRAME_BYTES);
    std::memcpy(ref_before.data(), guest_ptr(REF), MVX6_FRAME_BYTES);
    const std::vector<uint8_t> areas = untouched_areas();

    GuestContext& g = guest();
    g.ebx = 3, g.ecx = 4, g.edx = 2, g.esi = 5, g.edi = 6, g.ebp = 7;
    const uint32_t esp = g.esp;
    for (uint32_t arg : {0u, DEST, REF, chunk}) guest_push32(arg);
    run(mvx6_decode_frame);
    fuzz_require(registers_are(g, esp - 16), "frame entry: registers and stack");
    fuzz_require(mvx6_ref_block_ptr.get() == REF + MVX6_FRAME_BYTES, "the walk covers 3040 blocks");
    fuzz_require(mvx6_destination_block.get() == DEST + MVX6_FRAME_BYTES, "the walk covers 3040 blocks");
    g.esp = esp;

    // Transform-coded blocks from stream 4, across the frame.
    for (uint32_t i = 0; i < 120; ++i) {
        g.eax = DEST + (i * 37 % 38) * 8 * MVX6_ROW_BYTES + 16 * (i * 11 % 80);
        run(mvx6_decode_transform_block);
        fuzz_require(registers_are(g, esp), "transform block: registers and stack");
        const uint32_t read = mvx6_nibble_read.get();
        fuzz_require(read >= MVX6_NIBBLE_BUFFER && read < MVX6_NIBBLE_BUFFER + MVX6_NIBBLE_BUFFER_SIZE,
                     "read position inside the nibble buffer");
    }
    fuzz_require(std::memcmp(ref_before.data(), guest_ptr(REF), MVX6_FRAME_BYTES) == 0, "reference unchanged");
    fuzz_require(untouched_areas() == areas, "image tables and neighbours' data unchanged");
    for (uint32_t i = 0; i < body; ++i) fuzz_require(read_u8(chunk + 24 + i) == data[3 + i], "chunk unchanged");
    return 0;
}
