// The LZ unpacker of the archive blocks: flag words between the data bytes
// choose literals, near copies (one-byte distance) and far copies (13-bit
// distance), a far copy with a zero length byte ends the stream.
#include "game/loading/loading.h"

namespace {

// Bounds of the next call on this thread; the resource archive's readers
// and the stream archive's set them. 64-bit so that no end wraps.
struct LzBounds {
    uint64_t source_end = UINT64_MAX;
    uint64_t destination_end = UINT64_MAX;
};
thread_local LzBounds next_bounds;

}  // namespace

void lz_bound_next_call(uint64_t source_end, uint64_t destination_end) {
    next_bounds = {source_end, destination_end};
}

// 0x49AFD1 lz_decompress: [esp+4] source, [esp+8] destination, removed by
// the caller; eax = bytes written, also in lz_unpacked_size. No stack
// check; keeps every register but eax. A copy reaching before the
// destination's start, a read past the bounded source or a write past the
// bounded destination stops with 0.
void sub_0049AFD1() {
    LiftedFrame f = lifted_enter(0x49AFD1);
    GuestContext& g = guest();
    const LzBounds bounds = next_bounds;
    next_bounds = {};
    guest_push_registers(SAVE_EBX_TO_EBP);
    uint32_t src = read_u32(g.esp + 24 + 4);
    uint32_t dst = read_u32(g.esp + 24 + 8);
    guest_push32(dst);  // the start, the only value kept in the frame
    uint32_t bits = 0;  // empty: the first flag fetches the first word
    uint32_t length = 0, distance = 0;
    bool failed = false;

    // One flag; false on a flag word past the source's end.
    auto flag = [&](uint32_t& out) {
        out = bits >> 31;
        bits <<= 1;
        if (bits != 0) return true;
        if (uint64_t{src} + 4 > bounds.source_end) return false;
        const uint32_t w = read_u32(src);
        src += 4;
        out = w >> 31;
        bits = (w << 1) | 1;
        return true;
    };
    auto source_byte = [&](uint32_t& out) {
        if (uint64_t{src} + 1 > bounds.source_end) return false;
        out = read_u8(src++);
        return true;
    };

    for (;;) {
        uint32_t a = 0, b = 0;
        if (!flag(a)) goto fail;
        if (a) {
            if (uint64_t{dst} + 1 > bounds.destination_end || !source_byte(b)) goto fail;
            write_u8(dst++, static_cast<uint8_t>(b));
            continue;
        }
        if (!flag(a)) goto fail;
        if (!a) {
            uint32_t h = 0, l = 0, d = 0;
            if (!flag(h) || !flag(l) || !source_byte(d)) goto fail;
            distance = 256 - d;
            length = 2 * h + l + 2;
        } else {
            uint32_t lo = 0, hi = 0;
            if (!source_byte(lo) || !source_byte(hi)) goto fail;
            const uint32_t w = lo | (hi << 8);
            distance = 8192 - (w >> 3);
            if (w & 7) {
                length = (w & 7) + 2;
            } else {
                uint32_t e = 0;
                if (!source_byte(e)) goto fail;
                if (e == 0) break;
                length = e + 2;
            }
        }
        if (dst - read_u32(g.esp) < distance || uint64_t{dst} + length > bounds.destination_end) goto fail;
        for (; length != 0; --length, ++dst) write_u8(dst, read_u8(dst - distance));
    }
    goto done;
fail:
    failed = true;
done:
    g.eax = failed ? 0 : dst - read_u32(g.esp);
    lz_unpacked_size.set(g.eax);
    g.esp += 4;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x49AFD1, sub_0049AFD1);
