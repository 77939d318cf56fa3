// A fuzzed payload against fixed tables, the frames bracketed by pages left
// uncommitted: the call returns, the registers come back and only the
// target frame changes.
#include <cstring>
#include <vector>

#include "game/movie/mvx5/mvx5.h"
#include "runtime/arena.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "tests/fuzz_guest.h"

namespace {
constexpr uint32_t FRAMES = 0x1001000;  // the pages before and after stay uncommitted
constexpr uint32_t CHUNK = 0x1101000;
constexpr uint32_t OP_TABLES[6] = {MVX5_OP_TABLE_F1, MVX5_OP_TABLE_F2, MVX5_OP_TABLE_F3,
                                   MVX5_OP_TABLE_F4, MVX5_OP_TABLE_F5, MVX5_OP_TABLE_F6};

void plant_tables() {
    arena_commit(0x4A4000, 0x7000);
    arena_commit(0x60C000, 0x1000);
    using namespace mvx5_labels;
    const uint32_t entries[] = {frame_exit, f1_target, f1_reference, f2_target, f2_reference, f3_entry};
    for (uint32_t m = 0; m < MVX5_MODE_COUNT; ++m) {
        uint32_t t = m < 6 ? entries[m] : m < 22 ? f4_header[m - 6] : m < 38 ? f5_header[m - 22] : f6_header[(m - 38) % 9];
        write_u32(MVX5_MODE_TABLE + 4 * m, t);
    }
    for (uint32_t fam = 0; fam < 6; ++fam) {
        const uint32_t basics[] = {ref_run[fam], literal_column[fam], literal_run[fam], group_end[fam]};
        for (uint32_t op = 0; op < 256; ++op) {
            uint32_t t = basics[op & 3];
            if (op >= 0x80) t = fam % 3 == 0 ? 0x44EAF2 + 16 * (op & 7) : fam % 3 == 1 ? 0x44FD4D : 0x4511E6;
            if (op >= 0x80 && fam >= 3) t += fam == 3 ? F4_TWIN : fam == 4 ? F5_TWIN : F6_TWIN;
            if (op == 0xFF) t = 0x44FFF6;  // no label
            write_u32(OP_TABLES[fam] + 4 * op, t);
        }
    }
    for (uint32_t i = 0; i < 32; ++i)
        for (uint32_t t : {MVX5_COUNT_TABLE_2ROW, MVX5_COUNT_TABLE_3ROW, MVX5_COUNT_TABLE_4ROW})
            write_u32(t + 4 * i, i * 3);
    for (uint32_t k = 0; k < 16; ++k)
        for (uint32_t i = 0; i < 256; ++i) write_u32(mvx5_disp_table_at(k) + 4 * i, (i - 128) * 641);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_guest_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    fuzz_guest_reset();
    plant_tables();
    arena_commit(FRAMES, 2 * MVX5_FRAME_BYTES);
    arena_commit(CHUNK - 0x1000, 0x12000);
    const uint32_t ref = FRAMES, target = FRAMES + MVX5_FRAME_BYTES;
    for (uint32_t i = 0; i < 2 * MVX5_FRAME_BYTES; ++i) write_u8(FRAMES + i, static_cast<uint8_t>(i * 7));
    movie_frame_current.set(ref);
    movie_frame_previous.set(target);
    write_u32(CHUNK, static_cast<uint32_t>(size + 8));
    for (size_t i = 0; i < size; ++i) write_u8(CHUNK + 8 + static_cast<uint32_t>(i), data[i]);
    std::vector<uint8_t> before(MVX5_FRAME_BYTES);
    for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i) before[i] = read_u8(ref + i);

    GuestContext& g = guest();
    g.ebx = 3, g.ecx = 4, g.edx = 2, g.esi = 5, g.edi = 6, g.ebp = 7;
    const uint32_t esp = g.esp;
    g.esp -= 4;
    write_u32(g.esp, CHUNK + 8);
    g.esp -= 4;
    write_u32(g.esp, 0xDEAD0000u);
    sub_0044E9B0();
    fuzz_require(g.esp == esp - 4, "plain return");
    fuzz_require(g.ebx == 3 && g.ecx == 4 && g.edx == 2 && g.esi == 5 && g.edi == 6 && g.ebp == 7,
                 "registers restored");
    for (uint32_t i = 0; i < MVX5_FRAME_BYTES; ++i)
        fuzz_require(read_u8(ref + i) == before[i], "reference frame unchanged");
    return 0;
}
