// An actor's stream archive: a directory of up to 32 entries whose images
// the file loader takes while the actor loads, two LZ-packed files, and 32
// frames of picture data streamed into the entries' picture buffers and
// frame sheets, one frame per world frame. Everything is read through the
// application's MovieStream, which the movie player shares.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t BLOCK_HEADER = 5;    // type byte, u32 length with the header
constexpr uint32_t ARCHIVE_HEADER = 9;  // magic, u32 at 5
constexpr uint32_t GRANULE_SHIFT = 15;  // the stream's 0x8000-byte fill unit
constexpr uint32_t GRANULE_ROUND = 0x8000;

// Fills the archive's stream k times (ecx counts); keeps the other registers.
bool fill_times(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t k) {
    g.ebx = k;
    for (g.ecx = 0; g.ecx < g.ebx; ++g.ecx) {
        g.eax = stream_archive_stream.get();
        if (call_direct(f, site, movie_stream_fill)) return true;
    }
    return false;
}

// A peek of n bytes of the archive's stream: eax = the block or 0.
bool peek(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t n) {
    g.eax = stream_archive_stream.get();
    g.edx = n;
    return call_direct(f, site, movie_stream_peek);
}

bool advance(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = stream_archive_stream.get();
    return call_direct(f, site, movie_stream_advance);
}

}  // namespace

// 0x41754E stream_archive_reset: zeroes the block but its stream; eax = the
// stream. Every other register kept.
void sub_0041754E() {
    LiftedFrame f = lifted_enter(0x41754E);
    if (stack_check(f, 0x24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    g.ecx = stream_archive_stream.get();
    g.eax = stream_archive_stream.va;
    g.edx = 0;
    g.ebx = STREAM_ARCHIVE_BLOCK_SIZE;
    if (call_direct(f, 0x417574, crt_memset)) return;
    stream_archive_stream.set(g.ecx);
    g.eax = g.ecx;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41754E, sub_0041754E);

// 0x417590 stream_archive_is_open: returns eax = the archive's open flag;
// every other register kept.
void sub_00417590() {
    LiftedFrame f = lifted_enter(0x417590);
    if (stack_check(f, 0x20)) return;
    guest().eax = stream_archive_open_flag.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x417590, sub_00417590);

// 0x4175BC stream_archive_open: eax = path of the ".DSN" file; eax = 1 when
// the header and directory were read, else 0. Resets the block and empties
// the application pool first. A path under 4 or over 259 characters, or a
// directory of more than 32 entries, is refused: the name buffers and the
// four tables have no room for them. Every register but eax kept.
void sub_004175BC() {
    LiftedFrame f = lifted_enter(0x4175BC);
    if (stack_check(f, 0x138)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    g.esp -= STREAM_PATH_SIZE;
    const uint32_t copy = g.esp;
    g.esi = g.eax;  // path
    uint32_t result = 0;
    if (call_direct(f, 0x4175D3, stream_archive_reset)) return;
    g.eax = application_pool.get();
    if (call_direct(f, 0x4175DD, pool_reset)) return;
    g.eax = g.esi;
    if (call_direct(f, 0x4175E4, crt_strlen)) return;
    g.edi = g.eax;  // length
    if (g.edi < 4 || g.edi >= STREAM_PATH_SIZE) goto done;
    g.eax = copy;
    g.edx = g.esi;
    if (call_direct(f, 0x4175F8, crt_strcpy)) return;
    g.eax = stream_archive_stream.get();
    g.edx = copy;
    if (call_direct(f, 0x417606, movie_stream_open)) return;
    if ((g.eax & 0xFF) == 0) goto done;
    g.eax = stream_archive_stream.get();
    if (call_direct(f, 0x417618, movie_stream_fill)) return;

    // The two block names: the path with its last four characters replaced.
    g.eax = STREAM_MAIN_BLOCK_NAME;
    g.edx = g.esi;
    if (call_direct(f, 0x417627, crt_strcpy)) return;
    g.eax = STREAM_MAIN_BLOCK_NAME + g.edi - 4;
    g.edx = STREAM_MAIN_SUFFIX;
    if (call_direct(f, 0x417636, crt_strcpy)) return;
    g.eax = STREAM_PACKED_BLOCK_NAME;
    g.edx = g.esi;
    if (call_direct(f, 0x417645, crt_strcpy)) return;
    g.eax = STREAM_PACKED_BLOCK_NAME + g.edi - 4;
    g.edx = STREAM_PACKED_SUFFIX;
    if (call_direct(f, 0x417654, crt_strcpy)) return;

    // Header: the magic over its own length, then the u32 at 5.
    if (peek(f, g, ReturnVa::at(0x417664), ARCHIVE_HEADER)) return;
    if (g.eax == 0) goto done;
    g.edi = g.eax;
    g.eax = STREAM_MAGIC;
    if (call_direct(f, 0x417676, crt_strlen)) return;
    g.ebx = g.eax;
    g.eax = g.edi;
    g.edx = STREAM_MAGIC;
    if (call_direct(f, 0x417684, crt_strncmp)) return;
    if (g.eax != 0) goto done;
    stream_archive_header_value.set(read_u32(g.edi + 5));
    if (advance(f, g, ReturnVa::at(0x41769E))) return;

    // The directory block: type 0; its length is not read.
    if (peek(f, g, ReturnVa::at(0x4176AE), BLOCK_HEADER)) return;
    if (g.eax == 0) goto done;
    if (read_u8(g.eax) != STREAM_BLOCK_DIRECTORY) goto done;
    if (advance(f, g, ReturnVa::at(0x4176CC))) return;

    if (peek(f, g, ReturnVa::at(0x4176DC), 2)) return;
    if (g.eax == 0) goto done;
    if (read_u16(g.eax) > STREAM_ARCHIVE_CAPACITY) goto done;
    stream_archive_entry_count.set(read_u16(g.eax));
    if (advance(f, g, ReturnVa::at(0x4176FB))) return;

    if (peek(f, g, ReturnVa::at(0x417713), STREAM_NAME_SIZE * stream_archive_entry_count.get())) return;
    if (g.eax == 0) goto done;
    g.edx = g.eax;
    g.eax = STREAM_ENTRY_NAMES;
    g.ebx = STREAM_NAME_SIZE * stream_archive_entry_count.get();
    if (call_direct(f, 0x417731, crt_memcpy)) return;
    if (advance(f, g, ReturnVa::at(0x41773D))) return;

    if (peek(f, g, ReturnVa::at(0x417759), STREAM_ENTRY_RECORD_SIZE * stream_archive_entry_count.get())) return;
    if (g.eax == 0) goto done;
    g.edx = g.eax;
    g.eax = STREAM_ENTRY_RECORDS;
    g.ebx = STREAM_ENTRY_RECORD_SIZE * stream_archive_entry_count.get();
    if (call_direct(f, 0x41777B, crt_memcpy)) return;
    if (advance(f, g, ReturnVa::at(0x417787))) return;
    stream_archive_open_flag.set(1);
    result = 1;
done:
    g.eax = result;
    g.esp += STREAM_PATH_SIZE;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4175BC, sub_004175BC);

namespace {

// The main and the packed read, one design at two addresses (their call
// sites lie at the same offsets from the entry): the next block, when it has
// the type, is brought whole into the ring and unpacked to the destination.
void read_block(uint32_t va, uint32_t frame, uint32_t stored_name, uint8_t type) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;  // base name
    g.edi = g.edx;  // destination
    // ebx holds the loader's room, which the unpacker is not given: it is
    // bounded by it and by the payload, so that a damaged block answers 0
    // instead of writing past the destination.
    const uint32_t room = g.ebx;
    uint32_t result = 0;
    if (call_direct(f, ReturnVa::at(va + 0x15), crt_strupr)) return;
    g.eax = g.esi;
    g.edx = stored_name;
    if (call_direct(f, ReturnVa::at(va + 0x21), crt_strcmp)) return;
    if (g.eax == 0) goto done;
    if (peek(f, g, ReturnVa::at(va + 0x33), BLOCK_HEADER)) return;
    if (g.eax == 0) goto done;
    if (read_u8(g.eax) != type) goto done;
    g.esi = read_u32(g.eax + 1) - BLOCK_HEADER;  // payload length; below 5 it wraps
    if (advance(f, g, ReturnVa::at(va + 0x56))) return;
    // One fill more than the whole granules in the payload.
    if (fill_times(f, g, ReturnVa::at(va + 0x7A), (g.esi + GRANULE_ROUND) >> GRANULE_SHIFT)) return;
    if (peek(f, g, ReturnVa::at(va + 0x91), g.esi)) return;
    if (g.eax == 0) goto done;
    lz_bound_next_call(uint64_t{g.eax} + g.esi, uint64_t{g.edi} + room);
    guest_push32(g.edi);
    guest_push32(g.eax);
    if (call_direct(f, ReturnVa::at(va + 0xA1), lz_decompress)) return;
    g.esp += 8;
    g.ebx = g.eax;
    if (advance(f, g, ReturnVa::at(va + 0xB1))) return;
    result = g.ebx;
done:
    g.eax = result;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}

}  // namespace

// 0x4177F5 stream_archive_read_main: eax = base name (upper-cased in place),
// edx = destination, ebx = its room; eax = the bytes unpacked from the next
// block when it is the main block (type 1), else 0. A name equal to the
// stored main-block name reads nothing. An unpack that would read past the
// payload or write past the room answers 0, the block consumed. Keeps ebx,
// ecx, esi, edi and ebp.
void sub_004177F5() { read_block(0x4177F5, LIFTED_FRAME(0x40), STREAM_MAIN_BLOCK_NAME, STREAM_BLOCK_MAIN); }
LIFTED_FUNCTION(0x4177F5, sub_004177F5);

// 0x4178FE stream_archive_read_packed: as the main read, for the packed block
// (type 2) and the stored packed-block name.
void sub_004178FE() { read_block(0x4178FE, LIFTED_FRAME(0x40), STREAM_PACKED_BLOCK_NAME, STREAM_BLOCK_PACKED); }
LIFTED_FUNCTION(0x4178FE, sub_004178FE);

// 0x417A07 stream_archive_read_entry: eax = base name (upper-cased in place
// before each comparison), edx = destination, ebx = the room there; builds
// the first matching entry's image (record, zeroed picture buffer and frame
// sheet), binds both buffers and answers 98324, or 0 when no entry has the
// name. The image never goes past the room: with less than 98324 bytes the
// answer is 0 and nothing is written. Keeps ebx, ecx, esi, edi and ebp.
void sub_00417A07() {
    LiftedFrame f = lifted_enter(0x417A07);
    if (stack_check(f, 0x28)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;  // name
    g.edi = g.edx;  // destination
    g.ebp = g.ebx;  // room
    uint32_t result = 0;
    for (g.ecx = 0; g.ecx < stream_archive_entry_count.get(); ++g.ecx) {
        g.eax = g.esi;
        if (call_direct(f, 0x417A33, crt_strupr)) return;
        g.eax = g.esi;
        g.edx = STREAM_ENTRY_NAMES + STREAM_NAME_SIZE * g.ecx;
        if (call_direct(f, 0x417A44, crt_strcmp)) return;
        if (g.eax == 0) break;
    }
    if (g.ecx >= stream_archive_entry_count.get()) goto done;
    if (g.ebp < STREAM_ENTRY_IMAGE_SIZE) goto done;
    g.eax = g.edi;
    g.edx = STREAM_ENTRY_RECORDS + STREAM_ENTRY_RECORD_SIZE * g.ecx;
    g.ebx = STREAM_ENTRY_RECORD_SIZE;
    if (call_direct(f, 0x417A77, crt_memcpy)) return;
    write_u32(STREAM_PICTURE_BUFFERS + 4 * g.ecx, g.edi + STREAM_ENTRY_RECORD_SIZE);
    g.eax = g.edi + STREAM_ENTRY_RECORD_SIZE;
    g.edx = 0;
    g.ebx = STREAM_PICTURE_SIZE;
    if (call_direct(f, 0x417A9E, crt_memset)) return;
    write_u32(STREAM_FRAME_SHEETS + 4 * g.ecx, g.edi + STREAM_ENTRY_RECORD_SIZE + STREAM_PICTURE_SIZE);
    g.eax = g.edi + STREAM_ENTRY_RECORD_SIZE + STREAM_PICTURE_SIZE;
    g.edx = 0;
    g.ebx = STREAM_SHEET_SIZE;
    if (call_direct(f, 0x417AD5, crt_memset)) return;
    result = STREAM_ENTRY_IMAGE_SIZE;
done:
    g.eax = result;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x417A07, sub_00417A07);

// 0x417AFD stream_archive_frame: takes the next of the 32 frames: frame 0
// first copies each loaded entry's slice of the type-3 block to offset
// 0x3C00 of its picture buffer; every frame then hands each loaded entry's
// slices of two type-4 blocks to stream_draw_frame as sub-frames 2f and
// 2f + 1. The 32nd frame resets the archive. eax = 1 when a frame was taken,
// else 0 (no archive, all frames taken, a wrong block type, a block not
// buffered). Keeps ebx, ecx, edx, esi, edi and ebp.
void sub_00417AFD() {
    LiftedFrame f = lifted_enter(0x417AFD);
    if (stack_check(f, 0x40)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    uint32_t result = 0;
    if (stream_archive_open_flag.get() == 0) goto done;
    if (stream_archive_frame_counter.get() >= STREAM_FRAMES) goto done;
    if (stream_archive_frame_counter.get() != 0) {
        const uint32_t k = ((stream_archive_entry_count.get() << 11) + GRANULE_ROUND) >> GRANULE_SHIFT;
        if (fill_times(f, g, ReturnVa::at(0x417B53), k)) return;
    } else {
        if (peek(f, g, ReturnVa::at(0x417B6A), BLOCK_HEADER)) return;
        if (g.eax == 0) goto done;
        if (read_u8(g.eax) != STREAM_BLOCK_PICTURES) goto done;
        g.esi = read_u32(g.eax + 1) - BLOCK_HEADER;
        g.ebx = (stream_archive_entry_count.get() * 3072 + GRANULE_ROUND) >> GRANULE_SHIFT;
        if (advance(f, g, ReturnVa::at(0x417BA1))) return;
        if (fill_times(f, g, ReturnVa::at(0x417BB8), g.ebx)) return;
        if (peek(f, g, ReturnVa::at(0x417BCF), g.esi)) return;
        if (g.eax == 0) goto done;
        g.edi = g.eax;  // the payload
        for (g.ebp = 0; g.ebp < stream_archive_entry_count.get(); ++g.ebp) {
            const uint32_t picture = read_u32(STREAM_PICTURE_BUFFERS + 4 * g.ebp);
            if (picture != 0) {
                g.eax = picture + STREAM_PICTURE_SLICE_OFFSET;
                g.edx = g.edi + STREAM_SLICE_SIZE * g.ebp;
                g.ebx = STREAM_SLICE_SIZE;
                if (call_direct(f, 0x417C0D, crt_memcpy)) return;
            } else {
                guest_push32(STREAM_ENTRY_NAMES + STREAM_NAME_SIZE * g.ebp);
                guest_push32(STREAM_NOT_LOADED_FORMAT);
                if (call_direct(f, 0x417C2A, crt_printf)) return;
                g.esp += 8;
            }
        }
        if (advance(f, g, ReturnVa::at(0x417C45))) return;
    }
    for (g.esi = 0; g.esi < 2; ++g.esi) {
        if (peek(f, g, ReturnVa::at(0x417C5D), BLOCK_HEADER)) return;
        if (g.eax == 0) goto done;
        if (read_u8(g.eax) != STREAM_BLOCK_SUB_FRAME) goto done;
        g.ebx = read_u32(g.eax + 1) - BLOCK_HEADER;
        if (advance(f, g, ReturnVa::at(0x417C8A))) return;
        if (peek(f, g, ReturnVa::at(0x417C9A), g.ebx)) return;
        if (g.eax == 0) goto done;
        g.edi = g.eax;
        for (g.ebp = 0; g.ebp < stream_archive_entry_count.get(); ++g.ebp) {
            if (read_u32(STREAM_PICTURE_BUFFERS + 4 * g.ebp) == 0) continue;
            g.eax = g.edi + STREAM_SLICE_SIZE * g.ebp;
            g.edx = g.ebp;
            g.ebx = 2 * stream_archive_frame_counter.get() + g.esi;
            if (call_direct(f, 0x417CEA, stream_draw_frame)) return;
        }
        if (advance(f, g, ReturnVa::at(0x417D0B))) return;
    }
    stream_archive_frame_counter.set(stream_archive_frame_counter.get() + 1);
    if (stream_archive_frame_counter.get() == STREAM_FRAMES) {
        if (call_direct(f, 0x417D36, stream_archive_reset)) return;
    }
    result = 1;
done:
    g.eax = result;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x417AFD, sub_00417AFD);

// 0x417D78 stream_draw_frame: eax = a 1 KB type-4 slice, edx = entry, ebx =
// sub-frame; zoom-blits the slice into the entry's frame sheet at the
// sub-frame's place in each 8 x 8 cell, with its block sizes (nothing when
// the entry has no sheet). Keeps ecx, edx, esi, edi and ebp.
void sub_00417D78() {
    LiftedFrame f = lifted_enter(0x417D78);
    if (stack_check(f, 0x38)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const uint32_t sheet = read_u32(STREAM_FRAME_SHEETS + 4 * g.edx);
    if (sheet != 0) {
        const uint32_t s = g.ebx;
        g.ecx = read_u32(SUB_FRAME_WIDTHS + 4 * s);
        g.ebx = read_u32(SUB_FRAME_HEIGHTS + 4 * s);
        const uint32_t row = read_u32(SUB_FRAME_OFFSETS + 8 * s);
        const uint32_t column = read_u32(SUB_FRAME_OFFSETS + 8 * s + 4);
        g.edi = sheet + (row << 8) + column;
        g.esi = g.eax;
        if (call_direct(f, 0x417DD8, zoom_blit)) return;
    }
    guest_pop_registers(SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x417D78, sub_00417D78);
