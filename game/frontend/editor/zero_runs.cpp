// The zero-run packing of the database's records: a non-zero byte stands for
// itself, a 0 and a count n for n zeros.
#include "game/frontend/editor/editor_project.h"

namespace {

inline constexpr uint32_t MAX_RUN = 255;

// The packed length of a source, as pack_zero_runs counts it.
uint32_t packed_length(uint32_t source, int32_t length) {
    uint32_t out = 0;
    for (int32_t i = 0; i < length;) {
        if (read_u8(source + i) != 0) {
            ++i, ++out;
            continue;
        }
        for (uint32_t n = 0; i < length && read_u8(source + i) == 0 && n < MAX_RUN; ++i, ++n) {
        }
        out += 2;
    }
    return out;
}

}  // namespace

// 0x448D58 pack_zero_runs: eax = destination, edx = source, ebx = length
// (signed); eax = bytes written. A run longer than 255 zeros goes on in the
// next pair, and a source ending in a 0 still ends in its pair.
void sub_00448D58() {
    LiftedFrame f = lifted_enter(0x448D58);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    const uint32_t destination = g.eax, source = g.edx;
    const int32_t length = static_cast<int32_t>(g.ebx);
    int32_t in = 0;
    uint32_t out = 0;
    while (in < length) {
        const uint8_t b = read_u8(source + in);
        if (b != 0) {
            write_u8(destination + out++, b);
            ++in;
            continue;
        }
        uint32_t n = 0;
        while (in < length && read_u8(source + in) == 0 && n < MAX_RUN) ++in, ++n;
        write_u8(destination + out, 0);
        write_u8(destination + out + 1, static_cast<uint8_t>(n));
        out += 2;
    }
    g.eax = out;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448D58, sub_00448D58);

// 0x448E25 unpack_zero_runs: eax = destination, edx = packed bytes, ebx =
// packed length (signed). Every caller unpacks one record, so nothing is
// written past PROJECT_BYTES, and a 0 as the last packed byte ends the record
// (its count would lie behind it).
void sub_00448E25() {
    LiftedFrame f = lifted_enter(0x448E25);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    const uint32_t destination = g.eax, packed = g.edx;
    const int32_t length = static_cast<int32_t>(g.ebx);
    int32_t in = 0;
    uint32_t out = 0;
    while (in < length && out < PROJECT_BYTES) {
        const uint8_t b = read_u8(packed + in);
        if (b != 0) {
            write_u8(destination + out++, b);
            ++in;
            continue;
        }
        if (in + 1 >= length) break;
        const uint32_t n = read_u8(packed + in + 1);
        for (uint32_t k = 0; k < n && out < PROJECT_BYTES; ++k) write_u8(destination + out++, 0);
        in += 2;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448E25, sub_00448E25);

// 0x448EC9 pack_project_table: packs the 150 records of project_table into
// project_blob behind offset[0..150]; eax = 0x400 + the blob's length. No
// guest code calls it. The blob is never overrun: a record that would end
// past it gets length 0, and so does every later one.
void sub_00448EC9() {
    LiftedFrame f = lifted_enter(0x448EC9);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.edi = 0;  // the running total
    g.ebp = 0;  // 1 once a record did not fit
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(PROJECT_COUNT); ++g.esi) {
        write_u32(PROJECT_OFFSET_TABLE + 4 * g.esi, g.edi);
        if (g.ebp != 0) continue;
        const uint32_t record = project_table_record(g.esi);
        if (g.edi + packed_length(record, PROJECT_BYTES) > PROJECT_BLOB_SIZE) {
            g.ebp = 1;
            continue;
        }
        g.eax = PROJECT_BLOB + g.edi;
        g.edx = record;
        g.ebx = PROJECT_BYTES;
        if (call_direct(f, 0x448EFA, pack_zero_runs)) return;
        g.edi += g.eax;
    }
    write_u32(PROJECT_OFFSET_TABLE + 4 * PROJECT_COUNT, g.edi);
    g.eax = g.edi + 0x400;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x448EC9, sub_00448EC9);
