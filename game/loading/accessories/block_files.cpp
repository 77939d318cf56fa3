// Block files: data files read whole into the heap at start-up, their 256
// leading words multiplied by 4, registered by number in two tables.
#include "game/crt/crt.h"
#include "game/loading/accessories/accessories.h"

namespace {

inline constexpr uint32_t OPEN_READ_BINARY = 0x200;
inline constexpr uint32_t OPEN_FAILED = 0xFFFFFFFFu;
inline constexpr uint32_t LEADING_BYTES = 4 * BLOCK_LEADING_WORDS;

}  // namespace

// 0x43EDF8 clear_block_tables: every entry of both tables to 0, table B's
// before table A's at each index.
void sub_0043EDF8() {
    LiftedFrame f = lifted_enter(0x43EDF8);
    if (stack_check(f, 8)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    for (g.edx = 0; g.edx < BLOCK_TABLE_ENTRIES; ++g.edx) {
        write_u32(BLOCK_TABLE_B + 4 * g.edx, 0);
        write_u32(BLOCK_TABLE_A + 4 * g.edx, 0);
    }
    f.cmp(g.edx, BLOCK_TABLE_ENTRIES);
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EDF8, sub_0043EDF8);

// 0x43EE51 scale_block_table: eax = image; its first 256 words times 4
// (wrapping), whatever the image's length.
void sub_0043EE51() {
    LiftedFrame f = lifted_enter(0x43EE51);
    if (stack_check(f, 8)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    for (g.edx = 0; g.edx < BLOCK_LEADING_WORDS; ++g.edx) {
        const uint32_t word = g.eax + 4 * g.edx;
        write_u32(word, read_u32(word) << 2);
    }
    f.cmp(g.edx, BLOCK_LEADING_WORDS);
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EE51, sub_0043EE51);

// 0x43EEA0 load_block_file: eax = record; reads the named file whole into a
// heap buffer, scales it, stores it at +0x2C and registers the record in
// table A and, unless flagged, table B; eax = 1, or 0 with the record and
// the tables unchanged when the file does not open or the buffer cannot be
// had. A number outside the tables or a file shorter than its 256 words
// (the scaling would run past the buffer) is refused the same way.
void sub_0043EEA0() {
    LiftedFrame f = lifted_enter(0x43EEA0);
    if (stack_check(f, 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.edi = g.eax;  // the record
    uint32_t result = 0;
    if (read_u32(g.edi + BLOCK_NUMBER) >= BLOCK_TABLE_ENTRIES) goto done;
    guest_push32(OPEN_READ_BINARY);
    guest_push32(g.edi + BLOCK_FILE_NAME);
    call_direct_leaf(f, ReturnVa::at(0x43EED1), crt_open);
    g.esp += 8;
    if (g.eax == OPEN_FAILED) goto done;
    g.esi = g.eax;  // the handle
    g.ebx = crt_call(f, ReturnVa::at(0x43EEE5), crt_filelength, g.esi);
    if (static_cast<int32_t>(g.ebx) < static_cast<int32_t>(LEADING_BYTES)) goto close;
    guest_push32(g.ebx);  // the length, kept across the calls
    g.ecx = crt_call(f, ReturnVa::at(0x43EEF0), crt_malloc, read_u32(g.esp));
    if (g.ecx == 0) {
        g.esp += 4;
        goto close;
    }
    guest_push32(g.ecx);  // the buffer
    crt_call(f, ReturnVa::at(0x43EF0A), crt_read, g.esi, read_u32(g.esp), read_u32(g.esp + 4));
    crt_call(f, ReturnVa::at(0x43EF14), crt_close, g.esi);
    write_u32(g.edi + BLOCK_IMAGE, read_u32(g.esp));
    g.eax = read_u32(g.esp);
    g.esp += 8;
    if (call_direct(f, 0x43EF26, scale_block_table)) return;
    {
        const uint32_t index = read_u32(g.edi + BLOCK_NUMBER);
        if ((read_u8(g.edi + BLOCK_FLAGS) & BLOCK_TABLE_A_ONLY) == 0) write_u32(BLOCK_TABLE_B + 4 * index, g.edi);
        write_u32(BLOCK_TABLE_A + 4 * index, g.edi);
    }
    result = 1;
    goto done;
close:
    crt_call(f, ReturnVa::at(0x43EF6C), crt_close, g.esi);
done:
    g.eax = result;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EEA0, sub_0043EEA0);
