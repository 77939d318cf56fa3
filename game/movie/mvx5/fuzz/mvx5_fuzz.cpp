// A fuzzed payload against fixed tables, the frames bracketed by pages left
// uncommitted: the call returns, the registers come back and only the
// target frame changes.
#include <cstring>
#include <vector>

#include "game/movie/mvx5/fuzz/mvx5_fuzz_tables.h"
#include "game/movie/mvx5/mvx5.h"
#include "game/movie/player/payload.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {
// Two frames take 0x5F000 bytes and end at 0x1060000, right where the uncommitted pages begin.
constexpr uint32_t FRAMES = 0x1001000;  // the pages before and after stay uncommitted
constexpr uint32_t CHUNK = 0x1101000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The largest payload ends at CHUNK + 0x10008, inside the range committed up to CHUNK +
    // 0x11000.
    if (size > 0x10000) return 0;
    fuzz_guest_reset();
    mvx5_plant_fuzz_tables();
    arena_commit(FRAMES, 2 * MVX5_FRAME_BYTES);
    arena_commit(CHUNK - 0x1000, 0x12000);
    const uint32_t ref = FRAMES, target = FRAMES + MVX5_FRAME_BYTES;
    for (uint32_t i = 0; i < 2 * MVX5_FRAME_BYTES; ++i) write_u8(FRAMES + i, static_cast<uint8_t>(i * 7));
    movie_frame_current.set(ref);
    movie_frame_previous.set(target);
    write_u32(CHUNK, static_cast<uint32_t>(size + 8));
    for (size_t i = 0; i < size; ++i) write_u8(CHUNK + 8 + static_cast<uint32_t>(i), data[i]);
    // The decoder takes its end from this extent; were the payload address outside it, no code
    // would run.
    payload_set_extent(CHUNK + 8, CHUNK + 8 + static_cast<uint32_t>(size));
    std::vector<uint8_t> before(MVX5_FRAME_BYTES);
    for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) before[i] = read_u8(ref + i);

    GuestContext& g = guest();
    // Distinct values, so registers popped in the wrong order fail the check; eax is not
    // preserved.
    g.ebx = 3, g.ecx = 4, g.edx = 2, g.esi = 5, g.edi = 6, g.ebp = 7;
    const uint32_t esp = g.esp;
    g.esp -= 4;
    write_u32(g.esp, CHUNK + 8);
    g.esp -= 4;
    write_u32(g.esp, 0xDEAD0000u);
    sub_0044E9B0();
    // The return address is popped, but the payload argument stays for the caller, hence 4 below
    // the starting esp.
    fuzz_require(g.esp == esp - 4, "plain return");
    fuzz_require(g.ebx == 3 && g.ecx == 4 && g.edx == 2 && g.esi == 5 && g.edi == 6 && g.ebp == 7,
                 "registers restored");
    // The reference lies directly below the target, so a write just under the target shows up
    // here.
    for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i)
        fuzz_require(read_u8(ref + i) == before[i], "reference frame unchanged");
    return 0;
}
