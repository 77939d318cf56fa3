// The speech track: a header, a block of entry offsets and one entry per
// spoken line. The track is disc data, so every read of an entry stays
// inside the body that was read for it.
#include "game/crt/crt.h"
#include "game/crt/format.h"
#include "game/frontend/frontend.h"
#include "game/loading/loading.h"

namespace {

static UnitState unit;

// The entry buffer's size from the header: the bound of every entry body.
uint32_t entry_buffer_size = 0;

inline constexpr uint32_t FAILED = 0xFFFFFFFFu;

// open's frame: the path, the header, the table's block header.
inline constexpr uint32_t OPEN_PATH = 0;
inline constexpr uint32_t OPEN_HEADER = OPEN_PATH + SPEECH_PATH_SIZE;
inline constexpr uint32_t OPEN_BLOCK = OPEN_HEADER + TRACK_HEADER_SIZE;
inline constexpr uint32_t OPEN_LOCALS = OPEN_BLOCK + 8;
inline constexpr uint32_t OPEN_SAVED = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// load's frame: the entry header.
inline constexpr uint32_t LOAD_HEADER = 0;
inline constexpr uint32_t LOAD_LOCALS = 12;
inline constexpr uint32_t LOAD_SAVED = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

void open_return(LiftedFrame& f, GuestContext& g, uint32_t result) {
    g.eax = result;
    g.esp += OPEN_LOCALS;
    guest_pop_registers(OPEN_SAVED);
    lifted_return(f);
}

// The duration from the WAVE image's header: data bytes / (block align x
// bytes per second) x scale, chopped and stored as 64 bits; the low half.
bool entry_duration(LiftedFrame& f, uint32_t image) {
    const int32_t align = static_cast<int16_t>(read_u16(image + WAVE_BLOCK_ALIGN));
    const uint32_t d = static_cast<uint32_t>(align) * read_u32(image + WAVE_BYTES_PER_SECOND);
    const double q = static_cast<double>(read_i32(image + WAVE_DATA_BYTES)) / static_cast<double>(static_cast<int32_t>(d));
    fpu_load(q * static_cast<double>(speech_duration_scale.get()));
    if (call_direct(f, 0x410A1E, float_to_int_chop)) return true;
    speech_entry_duration.set(static_cast<uint32_t>(fistp64(unit, 0x410A23)));
    return false;
}

}  // namespace

// 0x41072C open_speech_track: eax = the track's name under the install
// path; reads the header and the offset table and allocates the entry
// buffer; eax = 1, or 0 (no file, a short read, a wrong magic or table, no
// memory, a path of 260 or more). A track of no entries opens. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_0041072C() {
    LiftedFrame f = lifted_enter(0x41072C);
    GuestContext& g = guest();
    if (stack_check(f, OPEN_LOCALS + 20)) return;
    guest_push_registers(OPEN_SAVED);
    g.esp -= OPEN_LOCALS;
    g.esi = g.eax;  // name
    if (call_direct(f, 0x41074A, get_install_path)) return;
    guest_push32(g.esi);
    guest_push32(g.eax);
    guest_push32(SPEECH_TRACK_NAME_FORMAT);
    const bool fits = crt_format(SPEECH_TRACK_NAME_FORMAT, g.esp + 4).size() < SPEECH_PATH_SIZE;
    guest_push32(g.esp + 12 + OPEN_PATH);
    if (fits && call_direct(f, 0x410762, crt_sprintf)) return;
    g.esp += 16;
    if (!fits) return open_return(f, g, 0);
    speech_file.set(crt_call(f, ReturnVa::at(0x410775), crt_fopen, g.esp + OPEN_PATH, SPEECH_TRACK_OPEN_MODE));
    if (speech_file.get() == 0) return open_return(f, g, 0);
    if (crt_call(f, ReturnVa::at(0x410796), crt_fread, g.esp + OPEN_HEADER, 1, TRACK_HEADER_SIZE, speech_file.get()) <
        TRACK_HEADER_SIZE)
        return open_return(f, g, 0);
    if (crt_call(f, ReturnVa::at(0x4107B0), crt_strncmp, g.esp + OPEN_HEADER, SPEECH_TRACK_MAGIC, 4) != 0)
        return open_return(f, g, 0);
    speech_entry_total.set(read_u32(g.esp + OPEN_HEADER + TRACK_ENTRY_COUNT));
    if (crt_call(f, ReturnVa::at(0x4107D6), crt_fread, g.esp + OPEN_BLOCK, 1, BLOCK_HEADER_SIZE, speech_file.get()) <
        BLOCK_HEADER_SIZE)
        return open_return(f, g, 0);
    if (read_u8(g.esp + OPEN_BLOCK) != BLOCK_OFFSETS) return open_return(f, g, 0);
    g.edi = read_u32(g.esp + OPEN_BLOCK + BLOCK_LENGTH) - BLOCK_HEADER_SIZE;  // table bytes
    // In 64 bits: 4 x N wraps in 32, so a huge count with a tiny table would
    // pass and a later load read far outside the table.
    if (int64_t{read_u32(g.esp + OPEN_BLOCK + BLOCK_LENGTH)} - BLOCK_HEADER_SIZE !=
        int64_t{speech_entry_total.get()} * 4)
        return open_return(f, g, 0);
    speech_offset_table.set(crt_call(f, ReturnVa::at(0x410812), crt_malloc, g.edi));
    // malloc answers 0 for 0 bytes: an empty table is no failure.
    if (speech_offset_table.get() == 0 && g.edi != 0) return open_return(f, g, 0);
    if (crt_call(f, ReturnVa::at(0x41083A), crt_fread, speech_offset_table.get(), 1, g.edi, speech_file.get()) != g.edi)
        return open_return(f, g, 0);
    entry_buffer_size = read_u32(g.esp + OPEN_HEADER + TRACK_BUFFER_SIZE);
    speech_entry_buffer.set(crt_call(f, ReturnVa::at(0x410860), crt_malloc, entry_buffer_size));
    if (speech_entry_buffer.get() == 0 && entry_buffer_size != 0) return open_return(f, g, 0);
    speech_loaded_index.set(FAILED);
    open_return(f, g, 1);
}
LIFTED_FUNCTION(0x41072C, sub_0041072C);

// 0x4108C7 close_speech_track: closes the file and frees the entry buffer.
// Preserves every register.
void sub_004108C7() {
    LiftedFrame f = lifted_enter(0x4108C7);
    if (stack_check(f, 24)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    crt_call(f, ReturnVa::at(0x4108E1), crt_fclose, speech_file.get());
    crt_call(f, ReturnVa::at(0x4108EC), crt_free, speech_entry_buffer.get());
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4108C7, sub_004108C7);

// 0x4108FC speech_entry_count: eax = the track's entry count.
void sub_004108FC() {
    LiftedFrame f = lifted_enter(0x4108FC);
    if (stack_check(f, 4)) return;
    guest().eax = speech_entry_total.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x4108FC, sub_004108FC);

// 0x410928 load_speech_entry: eax = entry index; reads the entry into the
// entry buffer and makes it current: the sound image and its duration, the
// captions, the picture block. eax = 1 (also at once for the loaded
// index), or 0: an index at or above the count (always), a short read, a
// wrong block type, a body too big for the buffer, more than 64 captions or anything
// that runs past the body; every failure leaves no entry loaded.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00410928() {
    LiftedFrame f = lifted_enter(0x410928);
    GuestContext& g = guest();
    if (stack_check(f, LOAD_LOCALS + 20)) return;
    guest_push_registers(LOAD_SAVED);
    g.esp -= LOAD_LOCALS;
    g.esi = g.eax;  // index
    uint32_t result = 0;
    // The bound first: the "nothing loaded" marker is itself an index (-1),
    // which must not answer as loaded.
    if (g.esi >= speech_entry_total.get()) goto failed;
    if (g.esi == speech_loaded_index.get()) {
        result = 1;
        goto done;
    }
    crt_call(f, ReturnVa::at(0x410962), crt_fseek, speech_file.get(), read_u32(speech_offset_table.get() + 4 * g.esi), 0);
    if (crt_call(f, ReturnVa::at(0x41097B), crt_fread, g.esp + LOAD_HEADER, 1, ENTRY_HEADER_SIZE, speech_file.get()) <
        ENTRY_HEADER_SIZE)
        goto failed;
    if (read_u8(g.esp + LOAD_HEADER) != BLOCK_ENTRY) goto failed;
    {
        const uint32_t length = read_u32(g.esp + LOAD_HEADER + ENTRY_LENGTH);
        if (length < ENTRY_HEADER_SIZE || length - ENTRY_HEADER_SIZE > entry_buffer_size) goto failed;
        g.edi = length - ENTRY_HEADER_SIZE;  // body bytes
    }
    if (crt_call(f, ReturnVa::at(0x4109BA), crt_fread, speech_entry_buffer.get(), 1, g.edi, speech_file.get()) != g.edi)
        goto failed;
    {
        const uint32_t start = speech_entry_buffer.get();
        const uint64_t end = uint64_t{start} + g.edi;
        // A block header and its whole length inside the body.
        auto block_fits = [&](uint32_t p, uint32_t length) {
            return length >= BLOCK_HEADER_SIZE && uint64_t{p} + length <= end;
        };
        uint32_t p = start;
        if (uint64_t{p} + BLOCK_HEADER_SIZE > end || read_u8(p) != BLOCK_SOUND) goto failed;
        const uint32_t sound = read_u32(p + BLOCK_LENGTH);
        if (!block_fits(p, sound) || sound - BLOCK_HEADER_SIZE < WAVE_DATA_BYTES + 4) goto failed;
        speech_sound_image.set(p + BLOCK_HEADER_SIZE);
        p += sound;
        if (entry_duration(f, speech_sound_image.get())) return;
        if (uint64_t{p} + BLOCK_HEADER_SIZE > end || read_u8(p) != BLOCK_CAPTIONS) goto failed;
        p += BLOCK_HEADER_SIZE;
        speech_caption_total.set(read_u32(g.esp + LOAD_HEADER + ENTRY_CAPTIONS));
        if (speech_caption_total.get() > SPEECH_CAPTION_ROWS) goto failed;
        for (uint32_t k = 0; k < speech_caption_total.get(); ++k) {
            if (uint64_t{p} + 5 > end) goto failed;
            const uint32_t row = SPEECH_CAPTION_TABLE + SPEECH_CAPTION_SIZE * k;
            write_u32(row + CAPTION_START, (read_u32(p) * 15u) / 100u);
            const uint32_t n = read_u8(p + 4);
            p += 5;
            write_u32(row + CAPTION_TEXT, p);
            p += n;
            if (p > end) goto failed;
        }
        if (p - start < g.edi) {
            if (uint64_t{p} + BLOCK_HEADER_SIZE > end || read_u8(p) != BLOCK_EXTRA) goto failed;
            const uint32_t extra = read_u32(p + BLOCK_LENGTH);
            if (!block_fits(p, extra)) goto failed;
            speech_extra_block.set(p + BLOCK_HEADER_SIZE);
            speech_extra_size.set(extra - BLOCK_HEADER_SIZE);
        } else {
            speech_extra_block.set(0);
            speech_extra_size.set(0);
        }
    }
    speech_loaded_index.set(g.esi);
    result = 1;
    goto done;
failed:
    speech_loaded_index.set(FAILED);
done:
    g.eax = result;
    g.esp += LOAD_LOCALS;
    guest_pop_registers(LOAD_SAVED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410928, sub_00410928);
