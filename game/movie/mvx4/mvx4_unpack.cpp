// 0x44D9C1 mvx4_unpack: the LZ stream of an 'IZ' frame.
#include "game/movie/mvx4/mvx4.h"
#include "game/movie/player/payload.h"
#include "runtime/cpu/dispatch.h"

namespace {

// The bit register: EBP holds the undelivered bits over a sentinel 1, so one
// shift both delivers a bit and shows when the word is used up.
struct ControlBits {
    uint32_t& esi;
    uint32_t& ebp;
    bool load() {
        if (!payload_holds(esi, 4)) return false;
        const uint32_t x = read_u32(esi);
        esi += 4;
        ebp = (x << 1) | 1u;
        bit = x >> 31;
        return true;
    }
    bool take() {
        const uint32_t out = ebp >> 31;
        ebp <<= 1;
        if (ebp == 0) return load();
        bit = out;
        return true;
    }
    uint32_t bit = 0;
};

}  // namespace

// ESI = stream, EDI = first output byte. Returns ECX = bytes written, ESI
// after the end marker, EDI kept. The guest tests no limit: an item that
// would read past the body, write past 64 KB from the first output byte or
// reach before it ends the frame as the end marker does.
void sub_0044D9C1() {
    LiftedFrame f = lifted_enter(0x44D9C1);
    GuestContext& g = guest();
    guest_push32(g.edi);
    const uint32_t start = g.edi;
    ControlBits bits{g.esi, g.ebp};
    if (bits.load()) {
        for (;;) {
            if (bits.bit) {  // literal
                if (!payload_holds(g.esi, 1) || g.edi - start >= MVX4_FRAME_BUFFER_SIZE) break;
                g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi);
                g.esi += 1;
                write_u8(g.edi, static_cast<uint8_t>(g.eax));
                g.edi += 1;
                if (!bits.take()) break;
                continue;
            }
            g.ecx = 0;
            if (!bits.take()) break;
            if (!bits.bit) {  // near match
                if (!bits.take()) break;
                g.ecx = bits.bit;
                if (!bits.take()) break;
                g.ecx = (g.ecx << 1) | bits.bit;
                if (!payload_holds(g.esi, 1)) break;
                g.eax = 0xFFFFFF00u | read_u8(g.esi);
                g.esi += 1;
            } else {  // far match
                if (!payload_holds(g.esi, 2)) break;
                const uint32_t w = read_u16(g.esi);
                g.eax = 0xFFFF0000u | w;
                g.ecx = w & 0xFFu;
                g.esi += 2;
                g.eax = static_cast<uint32_t>(static_cast<int32_t>(g.eax) >> 3);
                g.ecx &= 7;
                if (g.ecx == 0) {
                    if (!payload_holds(g.esi, 1)) break;
                    g.ecx = read_u8(g.esi);
                    g.esi += 1;
                    if (g.ecx == 0) break;  // end marker
                }
            }
            const uint32_t distance = 0u - g.eax;
            const uint32_t written = g.edi - start;
            g.eax += g.edi;
            g.ecx += 2;
            if (distance > written || g.ecx > MVX4_FRAME_BUFFER_SIZE - written) break;
            // Forward, byte by byte: an overlap repeats what this copy wrote.
            while (g.ecx != 0) {
                g.ebx = (g.ebx & 0xFFFFFF00u) | read_u8(g.eax);
                write_u8(g.edi, static_cast<uint8_t>(g.ebx));
                g.eax += 1;
                g.edi += 1;
                g.ecx -= 1;
            }
            if (!bits.take()) break;
        }
    }
    g.ecx = g.edi;
    g.edi = guest_pop32(&g.esp);
    g.ecx = f.sub(g.ecx, g.edi);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44D9C1, sub_0044D9C1);
