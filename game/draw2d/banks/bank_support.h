// What the bank loaders share: the file-error report, the palette
// conversion, the size of a pixel block, a bank file's read and a bank's
// release.
#pragma once

#include <initializer_list>

#include "game/draw2d/draw2d.h"
#include "game/system/system_globals.h"

namespace banks {

inline constexpr uint32_t FROM_START = 0, FROM_END = 2;  // the seek origins

// report_file_error(1, text, values...): pushed right to left, removed after
// the call. It ends the game; true when the frame was discarded.
[[nodiscard]] inline bool report(LiftedFrame& f, ReturnVa return_va, uint32_t text,
                                 std::initializer_list<uint32_t> values) {
    GuestContext& g = guest();
    for (auto it = values.end(); it != values.begin();) guest_push32(*--it);
    guest_push32(text);
    guest_push32(1);
    if (call_direct(f, return_va, report_file_error)) return true;
    g.esp += 4 * static_cast<uint32_t>(values.size() + 2);
    return false;
}

// The banks' 5-5-5 colours as 5-6-5 when pixel_depth is 16: red and green up
// one bit, the low green bit 0, bit 15 dropped.
inline void convert_palette(uint32_t block) {
    if (pixel_depth.get() != 16) return;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = read_u16(block + 2 * i);
        write_u16(block + 2 * i, static_cast<uint16_t>(((c & 0x7FE0u) << 1) | (c & 0x1Fu)));
    }
}

// The bytes to read and to take for an image of width x height: n bytes
// (one-byte pixels) or 2n read into 2n + 1024. False when a dimension is
// negative or the block would not fit 32 bits: the loaders refuse those
// instead of taking a wrapped size.
inline bool pixel_block_size(uint32_t width, uint32_t height, bool two_byte, uint32_t& read, uint32_t& take) {
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (w < 0 || h < 0) return false;
    const uint64_t n = uint64_t(uint32_t(w)) * uint64_t(uint32_t(h));
    const uint64_t r = two_byte ? 2 * n : n;
    const uint64_t t = two_byte ? r + BANK_PIXEL_SLACK : r;
    if (t > 0xFFFFFFFFull) return false;
    read = static_cast<uint32_t>(r);
    take = static_cast<uint32_t>(t);
    return true;
}

// Where a bank's palette block is found at its release: the palette field
// of its first record with an image (record 0's may hold file bytes), else
// the address the load kept for a bank without images.
inline uint32_t bank_palette(uint32_t records, uint32_t kept) {
    for (uint32_t i = 0; i < BANK_SPRITES; ++i) {
        const uint32_t r = records + SPRITE_RECORD_SIZE * i;
        if (read_u32(r + SPRITE_PIXELS) != 0) return read_u32(r + SPRITE_PALETTE);
    }
    return kept;
}

// How a loader reads its banks and where it keeps them: the file routines
// (the checked ones or the sub-file layer's), the table of record arrays (4
// bytes a bank, EDI the bank), the loader's locals below EBP, the texts of
// its failures and the return address of each call.
struct BankReader {
    LiftedFn read_fn, seek_fn, close_fn;
    uint32_t records;
    uint32_t palette, handle, index;  // the loader's locals below ebp
    uint32_t two_byte;                // the local flag for two-byte pixels; 0: always two bytes
    uint32_t trailers;                // the trailer words, 4 bytes a bank; 0: into `trailer`
    uint32_t trailer;                 // the local the trailer word is read into
    uint32_t records_text, pixels_text;
    ReturnVa read_palette, seek_tail, take_records, records_report, read_records, read_trailer, close;
    ReturnVa image_seek, image_take, image_report, image_read;
};

enum class BankStep { next, unwound, ended };

// Record i of bank EDI: its palette field set to the bank's palette and, when
// it has an image, its pixels read into a block of their own.
inline BankStep load_bank_image(LiftedFrame& f, GuestContext& g, const BankReader& k, uint32_t i) {
    const uint32_t r = read_u32(k.records + 4 * g.edi) + SPRITE_RECORD_SIZE * i;
    if (read_u32(r + SPRITE_PIXELS) == 0) return BankStep::next;
    write_u32(r + SPRITE_PALETTE, read_u32(g.ebp - k.palette));
    g.eax = read_u32(g.ebp - k.handle);
    g.edx = read_u32(r + SPRITE_PIXELS);
    g.ebx = FROM_START;
    if (call_direct(f, k.image_seek, k.seek_fn)) return BankStep::unwound;
    uint32_t read = 0, take = 0;
    const uint32_t w = read_u32(r + SPRITE_WIDTH), h = read_u32(r + SPRITE_HEIGHT);
    const bool two_byte = k.two_byte == 0 || read_u32(g.ebp - k.two_byte) != 0;
    if (pixel_block_size(w, h, two_byte, read, take)) {
        g.eax = take;
        if (call_direct(f, k.image_take, checked_malloc)) return BankStep::unwound;
        take = g.eax;
    } else {
        take = 0;  // the pixel-block failure below
    }
    if (take == 0) {
        if (report(f, k.image_report, k.pixels_text, {w, h, g.edi, i})) return BankStep::unwound;
        return BankStep::ended;
    }
    g.esi = take;
    g.eax = read_u32(g.ebp - k.handle);
    g.edx = g.esi;
    g.ebx = read;
    if (call_direct(f, k.image_read, k.read_fn)) return BankStep::unwound;
    write_u32(read_u32(k.records + 4 * g.edi) + SPRITE_RECORD_SIZE * i + SPRITE_PIXELS, g.esi);
    return BankStep::next;
}

// The open bank file EDI (EAX its handle) from its palette on: the palette
// read and converted, the record array and trailer word from the file's
// tail, every record's image, the file closed. ended: a failure was
// reported (the loader leaves).
inline BankStep read_bank(LiftedFrame& f, GuestContext& g, const BankReader& k) {
    g.edx = read_u32(g.ebp - k.palette);
    g.ebx = BANK_PALETTE_BYTES;
    if (call_direct(f, k.read_palette, k.read_fn)) return BankStep::unwound;
    convert_palette(read_u32(g.ebp - k.palette));
    g.eax = read_u32(g.ebp - k.handle);
    g.edx = 0u - BANK_TAIL_BYTES;
    g.ebx = FROM_END;
    if (call_direct(f, k.seek_tail, k.seek_fn)) return BankStep::unwound;
    g.eax = BANK_RECORDS_BYTES;
    if (call_direct(f, k.take_records, checked_malloc)) return BankStep::unwound;
    write_u32(k.records + 4 * g.edi, g.eax);
    if (g.eax == 0) {
        if (report(f, k.records_report, k.records_text, {g.edi})) return BankStep::unwound;
        return BankStep::ended;
    }
    g.eax = read_u32(g.ebp - k.handle);
    g.edx = read_u32(k.records + 4 * g.edi);
    g.ebx = BANK_RECORDS_BYTES;
    if (call_direct(f, k.read_records, k.read_fn)) return BankStep::unwound;
    g.eax = read_u32(g.ebp - k.handle);
    g.edx = k.trailers != 0 ? k.trailers + 4 * g.edi : g.ebp - k.trailer;
    g.ebx = 4;
    if (call_direct(f, k.read_trailer, k.read_fn)) return BankStep::unwound;
    for (write_u32(g.ebp - k.index, 0); read_u32(g.ebp - k.index) < BANK_SPRITES;
         write_u32(g.ebp - k.index, read_u32(g.ebp - k.index) + 1)) {
        const BankStep step = load_bank_image(f, g, k, read_u32(g.ebp - k.index));
        if (step != BankStep::next) return step;
    }
    g.eax = read_u32(g.ebp - k.handle);
    if (call_direct(f, k.close, k.close_fn)) return BankStep::unwound;
    return BankStep::next;
}

// A bank's release, EAX = the bank: its palette block, every pixel block and
// its record array freed, its trailer word (where the table keeps one) and
// its kept palette forgotten. An empty bank is left alone. Keeps every
// register but eax. `frame`: the caller's LIFTED_FRAME.
struct BankRelease {
    uint32_t records, trailers;  // trailers 0: none
    ReturnVa free_palette, free_pixels, free_records;
};
inline void release_bank(LiftedFrame& f, GuestContext& g, const BankRelease& k, uint32_t* kept_palettes,
                         uint32_t frame) {
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;  // [ebp-4] the block to free, [ebp-8] the index
    g.esi = g.eax;
    if (read_u32(k.records + 4 * g.esi) != 0) {
        write_u32(g.ebp - 4, bank_palette(read_u32(k.records + 4 * g.esi), kept_palettes[g.esi]));
        g.eax = g.ebp - 4;
        if (call_direct(f, k.free_palette, checked_free)) return;
        for (write_u32(g.ebp - 8, 0); read_u32(g.ebp - 8) < BANK_SPRITES; write_u32(g.ebp - 8, read_u32(g.ebp - 8) + 1)) {
            const uint32_t r = read_u32(k.records + 4 * g.esi) + SPRITE_RECORD_SIZE * read_u32(g.ebp - 8);
            write_u32(g.ebp - 4, read_u32(r + SPRITE_PIXELS));
            g.eax = g.ebp - 4;
            if (call_direct(f, k.free_pixels, checked_free)) return;
        }
        g.eax = k.records + 4 * g.esi;
        if (call_direct(f, k.free_records, checked_free)) return;
        if (k.trailers != 0) write_u32(k.trailers + 4 * g.esi, 0);
        kept_palettes[g.esi] = 0;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace banks
