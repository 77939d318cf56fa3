// 0x44E676 mvx4_decode_blocks: the block codes of an 'IU' frame against the
// frame decoded last and the one before it (still in the current buffer).
#include <cstdint>

#include "game/movie/mvx4/mvx4.h"
#include "game/movie/player/payload.h"
#include "runtime/cpu/dispatch.h"

namespace {

// The sixteen copy handlers, in their order inside the routine: bit 0 of the
// place selects the previous frame, bit 1 the odd rows, bit 2 the mirrored
// order, bit 3 the flipped rows.
constexpr uint32_t COPY_HANDLERS[16] = {0x44E6EB, 0x44E729, 0x44E758, 0x44E77B, 0x44E7B0, 0x44E7CE,
                                        0x44E7FE, 0x44E821, 0x44E856, 0x44E871, 0x44E8A5, 0x44E8C8,
                                        0x44E8FD, 0x44E91B, 0x44E952, 0x44E975};

int handler_place(uint32_t target) {
    for (int i = 0; i < 16; ++i)
        if (COPY_HANDLERS[i] == target) return i;
    return -1;
}

// One copy code of n column words by handler `place`. Answers false when a
// write or a read would leave its 64 KB buffer, which ends the frame.
bool copy_columns(int place, uint32_t n, uint32_t d) {
    GuestContext& g = guest();
    const bool previous = place & 1, odd = place & 2, mirrored = place & 4, flipped = place & 8;
    const uint32_t p = g.edi - g.ebp;
    const int64_t row_pair = -static_cast<int64_t>(static_cast<int32_t>(g.edx));  // R
    const int64_t first = static_cast<int64_t>(p) + 2 * static_cast<int64_t>(d) - 32768;
    const int64_t last = mirrored ? first - 2 * int64_t(n - 1) : first + 2 * int64_t(n - 1);
    const int64_t low = (first < last ? first : last) - (odd ? row_pair - 1 : 0);
    const int64_t high = (first < last ? last : first) + 1;
    if (uint64_t{p} + 2 * n > MVX4_FRAME_BUFFER_SIZE || low < 0 || high >= MVX4_FRAME_BUFFER_SIZE) return false;
    const uint32_t source = previous ? mvx4_previous_frame.get() : g.ebp;
    const uint32_t dest = previous ? mvx4_current_frame.get() + p : g.edi;
    const uint32_t r = static_cast<uint32_t>(row_pair);
    // Word by word: a current-frame source may be the words just written.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t s = source + static_cast<uint32_t>(first) + (mirrored ? 0u - 2 * k : 2 * k);
        const uint32_t above = s + 1 - r;  // the lower pixel one row pair up
        uint8_t upper, lower;
        if (odd) {
            upper = read_u8(flipped ? s : above);
            lower = read_u8(flipped ? above : s);
        } else {
            upper = read_u8(flipped ? s + 1 : s);
            lower = read_u8(flipped ? s : s + 1);
        }
        write_u16(dest + 2 * k, static_cast<uint16_t>(upper | lower << 8));
    }
    g.edi = g.ebp + p + 2 * n;
    g.ecx = 0;
    return true;
}

}  // namespace

// ESI = codes, EDI = current frame (= mvx4_current_frame), EDX = width.
// Returns at the end code: ESI at it, EAX = EBX = its four bytes, ECX = 0,
// EDX = -2 x width, EBP = the frame's start. The guest tests no limit: a code
// that would write outside the current buffer, read outside its source
// buffer or past the body, and a fill of count 0, end the frame here.
void sub_0044E676() {
    LiftedFrame f = lifted_enter(0x44E676);
    GuestContext& g = guest();
    g.ebp = g.edi;
    g.edx = 0u - 2 * g.edx;
    for (;;) {
        g.eax = payload_u32(g.esi);
        g.ebx = g.eax;
        g.ecx = f.logic(g.eax & 0x1F);
        const uint32_t p = g.edi - g.ebp;
        const uint32_t b0 = g.eax & 0xFF;
        if (g.ecx != 0) {  // copy
            if (!payload_holds(g.esi, 3)) break;
            const uint32_t n = g.ecx;
            g.eax = (g.eax >> 5) & 0xF;
            g.ebx = (g.ebx >> 9) & 0x7FFF;
            const uint32_t jump_target = read_u32(MVX4_COPY_HANDLERS + 4 * g.eax);
            const int place = handler_place(jump_target);
            if (place < 0) {
                tail_jump(f, jump_target);
                return;
            }
            if (!copy_columns(place, n, g.ebx)) {
                g.eax = g.ebx = payload_u32(g.esi);
                break;
            }
            g.esi += 3;
            continue;
        }
        f.cmp8(b0, 0x20);
        if (f.cond(COND_B)) {  // literal
            if (!payload_holds(g.esi, 3) || p + 2 > MVX4_FRAME_BUFFER_SIZE) break;
            g.eax >>= 8;
            g.esi += 3;
            write_u16(g.edi, static_cast<uint16_t>(g.eax));
            g.edi += 2;
            continue;
        }
        if (f.cond(COND_E)) {  // short skip
            const uint32_t skip = (g.eax >> 7) & 0x1FE;
            if (!payload_holds(g.esi, 2) || p + skip > MVX4_FRAME_BUFFER_SIZE) break;
            g.eax = skip;
            g.esi += 2;
            g.edi += g.eax;
            continue;
        }
        f.cmp8(b0, 0x60);
        if (f.cond(COND_B)) {  // long skip
            const uint32_t skip = (g.eax >> 7) & 0x1FFFE;
            if (!payload_holds(g.esi, 3) || p + skip > MVX4_FRAME_BUFFER_SIZE) break;
            g.eax = skip;
            g.esi += 3;
            g.edi += g.eax;
            continue;
        }
        if (f.cond(COND_E)) {  // fill
            const uint32_t count = (g.eax >> 8) & 0xFF;
            if (!payload_holds(g.esi, 3) || count == 0 || p + 2 * count > MVX4_FRAME_BUFFER_SIZE) break;
            g.ecx = count;
            g.eax >>= 8;
            g.eax = (g.eax & 0xFFFFFF00u) | ((g.eax >> 8) & 0xFF);  // al := ah: both pixels b2
            do {
                write_u16(g.edi, static_cast<uint16_t>(g.eax));
                g.edi += 2;
                g.ecx -= 1;
            } while (g.ecx != 0);
            g.esi += 3;
            continue;
        }
        break;  // end code
    }
    g.ecx = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x44E676, sub_0044E676);
