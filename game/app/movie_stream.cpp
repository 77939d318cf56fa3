// The movie stream: a buffered reader for files read front to back. Fills
// read one granule at a time into a ring; a reader peeks at the next n bytes
// as one contiguous block (the part that wraps past the ring's end is copied
// into the overflow area behind it), uses them in place and advances.
#include "game/app/app_globals.h"

namespace {
inline constexpr uint32_t O_BINARY = 0x200;
inline constexpr uint32_t FAILED = 0xFFFFFFFF;
inline constexpr uint32_t BLOCK_TOO_LONG_TEXT = 0x4C3C9C;

void set_al(uint32_t value) {
    GuestContext& g = guest();
    g.eax = (g.eax & 0xFFFFFF00u) | value;
}
}  // namespace

// 0x415201 movie_stream_create: eax = buffer size, edx = block limit, ebx =
// granule (a power of two); both sizes are raised to a multiple of the
// granule. Returns eax = the closed, empty record, or 0. Preserves ecx, esi,
// edi, ebp.
void sub_00415201() {
    LiftedFrame f = lifted_enter(0x415201);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.ebx;
    g.esi = (g.eax + g.ebp - 1) & ~(g.ebp - 1);
    g.edi = (g.edx + g.ebp - 1) & ~(g.ebp - 1);
    g.eax = STREAM_RECORD_SIZE;
    if (call_direct(f, 0x415236, crt_malloc)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        write_u32(g.eax + STREAM_SIZE, g.esi);
        write_u32(g.eax + STREAM_BLOCK_LIMIT, g.edi);
        write_u32(g.eax + STREAM_GRANULE, g.ebp);
        write_u32(g.eax + STREAM_WRITE_OFFSET, 0);
        write_u32(g.eax + STREAM_READ_OFFSET, 0);
        write_u32(g.eax + STREAM_FILLED, 0);
        write_u32(g.eax + STREAM_FREE, g.esi);
        write_u8(g.eax + STREAM_FLAGS, 0);
    }
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x415201, sub_00415201);

// 0x4152BE movie_stream_destroy: eax = record; closes its file and frees
// it. The ring block stays in the application pool.
void sub_004152BE() {
    LiftedFrame f = lifted_enter(0x4152BE);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebx = g.eax;
    if (call_direct(f, 0x4152D5, movie_stream_close)) return;
    g.eax = g.ebx;
    if (call_direct(f, 0x4152DC, crt_free)) return;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4152BE, sub_004152BE);

// 0x4152F2 movie_stream_open: eax = record, edx = file name; closes a file
// still open, opens the name and takes a new ring block from the
// application pool. Returns al = 1, or 0 with the stream closed when the
// file does not open or the pool has no room. Preserves ebx, ecx, esi, edi,
// ebp.
void sub_004152F2() {
    LiftedFrame f = lifted_enter(0x4152F2);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebx = g.eax;  // record
    g.esi = g.edx;  // name
    if (read_u8(g.ebx + STREAM_FLAGS) & MOVIE_STREAM_OPEN) {
        g.eax = read_u32(g.ebx + STREAM_FILE);
        if (call_direct(f, 0x41531B, crt_close)) return;
    }
    guest_push32(O_BINARY);
    guest_push32(g.esi);
    if (call_direct(f, 0x41532A, crt_open)) return;
    g.esp += 8;
    write_u32(g.ebx + STREAM_FILE, g.eax);
    if (g.eax == FAILED) {
        write_u8(g.ebx + STREAM_FLAGS, 0);
        set_al(0);
        goto done;
    }
    write_u32(g.ebx + STREAM_WRITE_OFFSET, 0);
    write_u32(g.ebx + STREAM_READ_OFFSET, 0);
    write_u32(g.ebx + STREAM_FILLED, 0);
    write_u32(g.ebx + STREAM_FREE, read_u32(g.ebx + STREAM_SIZE));
    write_u8(g.ebx + STREAM_FLAGS, MOVIE_STREAM_OPEN);
    g.eax = application_pool.get();
    g.edx = 2 * read_u32(g.ebx + STREAM_SIZE);
    if (call_direct(f, 0x415384, pool_alloc)) return;
    write_u32(g.ebx + STREAM_BUFFER, g.eax);
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        // No ring to read into: the file goes, so that no fill reads to 0.
        g.eax = read_u32(g.ebx + STREAM_FILE);
        if (call_direct(f, 0x41539F, crt_close)) return;
        write_u8(g.ebx + STREAM_FLAGS, 0);
        set_al(0);
        goto done;
    }
    set_al(1);
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4152F2, sub_004152F2);

// 0x4153BF movie_stream_close: eax = record; closes the file when open.
// What the ring holds can still be peeked and consumed.
void sub_004153BF() {
    LiftedFrame f = lifted_enter(0x4153BF);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebx = g.eax;
    if (read_u8(g.ebx + STREAM_FLAGS) & MOVIE_STREAM_OPEN) {
        g.eax = read_u32(g.ebx + STREAM_FILE);
        if (call_direct(f, 0x4153E2, crt_close)) return;
    }
    write_u8(g.ebx + STREAM_FLAGS, read_u8(g.ebx + STREAM_FLAGS) & 0xFE);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4153BF, sub_004153BF);

// 0x4153FE movie_stream_fill: eax = record; reads one granule when one is
// free, else marks the ring full. A read that returns less (end of file or
// an error) closes the file and keeps what it did return.
void sub_004153FE() {
    LiftedFrame f = lifted_enter(0x4153FE);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;  // record
    if (!(read_u8(g.esi + STREAM_FLAGS) & MOVIE_STREAM_OPEN) || (read_u8(g.esi + STREAM_FLAGS) & MOVIE_STREAM_FULL))
        goto done;
    f.cmp(read_u32(g.esi + STREAM_GRANULE), read_u32(g.esi + STREAM_FREE));
    if (f.cond(COND_A)) {
        write_u8(g.esi + STREAM_FLAGS, read_u8(g.esi + STREAM_FLAGS) | MOVIE_STREAM_FULL);
        goto done;
    }
    g.edi = read_u32(g.esi + STREAM_GRANULE);  // count
    g.eax = read_u32(g.esi + STREAM_FILE);
    g.edx = read_u32(g.esi + STREAM_BUFFER) + read_u32(g.esi + STREAM_WRITE_OFFSET);
    g.ebx = g.edi;
    if (call_direct(f, 0x415455, crt_read)) return;
    if (g.eax == FAILED) g.eax = 0;
    {
        uint32_t write = read_u32(g.esi + STREAM_WRITE_OFFSET) + g.eax;
        if (write >= read_u32(g.esi + STREAM_SIZE)) write -= read_u32(g.esi + STREAM_SIZE);
        write_u32(g.esi + STREAM_WRITE_OFFSET, write);
    }
    write_u32(g.esi + STREAM_FREE, read_u32(g.esi + STREAM_FREE) - g.eax);
    write_u32(g.esi + STREAM_FILLED, read_u32(g.esi + STREAM_FILLED) + g.eax);
    if (g.eax != g.edi || g.edi == 0) {
        g.eax = g.esi;
        if (call_direct(f, 0x4154C6, movie_stream_close)) return;
    }
done:
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4153FE, sub_004153FE);

// 0x4154DB movie_stream_peek: eax = record, edx = n; returns eax = the
// address of the next n bytes as one block, or 0 while fewer are buffered.
// A wrapped block reaching more than the block limit past the ring ends the
// game. Preserves ebx, ecx, esi, edi, ebp; edx is not preserved.
void sub_004154DB() {
    LiftedFrame f = lifted_enter(0x4154DB);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // record
    g.edi = g.edx;  // n
    f.cmp(g.edi, read_u32(g.esi + STREAM_FILLED));
    if (f.cond(COND_A)) {
        g.eax = 0;
        goto done;
    }
    {
        const uint32_t read = read_u32(g.esi + STREAM_READ_OFFSET);
        const uint32_t size = read_u32(g.esi + STREAM_SIZE);
        if (read + g.edi > size) {
            if (read + g.edi <= size + read_u32(g.esi + STREAM_BLOCK_LIMIT)) {
                g.eax = read_u32(g.esi + STREAM_BUFFER) + size;
                g.edx = read_u32(g.esi + STREAM_BUFFER);
                g.ebx = g.edi - (size - read);
                if (call_direct(f, 0x41554A, crt_memmove)) return;
            } else {
                guest_push32(BLOCK_TOO_LONG_TEXT);
                if (call_direct(f, 0x41555B, crt_printf)) return;
                g.esp += 4;
                g.eax = 1;
                if (call_direct(f, 0x415568, crt_exit)) return;
            }
        }
    }
    write_u32(g.esi + STREAM_PEEK_SIZE, g.edi);
    g.eax = read_u32(g.esi + STREAM_BUFFER) + read_u32(g.esi + STREAM_READ_OFFSET);
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4154DB, sub_004154DB);

// 0x4155A2 movie_stream_advance: eax = record; consumes the block the last
// peek handed out and clears the full mark.
void sub_004155A2() {
    LiftedFrame f = lifted_enter(0x4155A2);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebx = g.eax;
    {
        const uint32_t read = read_u32(g.ebx + STREAM_READ_OFFSET);
        const uint32_t size = read_u32(g.ebx + STREAM_SIZE);
        const uint32_t peek = read_u32(g.ebx + STREAM_PEEK_SIZE);
        write_u32(g.ebx + STREAM_READ_OFFSET, read + peek <= size ? read + peek : peek - (size - read));
        write_u32(g.ebx + STREAM_FILLED, read_u32(g.ebx + STREAM_FILLED) - peek);
        write_u32(g.ebx + STREAM_FREE, read_u32(g.ebx + STREAM_FREE) + peek);
    }
    write_u8(g.ebx + STREAM_FLAGS, read_u8(g.ebx + STREAM_FLAGS) & 0xFD);
    write_u32(g.ebx + STREAM_PEEK_SIZE, 0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4155A2, sub_004155A2);
