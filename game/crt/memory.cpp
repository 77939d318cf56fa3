// memcpy, memset, memmove and memcmp. memcpy and memset are replaceable
// entries; their block moves and fills go through rep_movs / rep_stos, which
// ask the GPU path first.
#include <cstring>

#include "game/crt/crt.h"
#include "runtime/startup/replacements.h"

namespace {
inline constexpr uint32_t MEMCPY_DWORDS_SITE = 0x45C28C;
inline constexpr uint32_t MEMCPY_BYTES_SITE = 0x45C293;
inline constexpr uint32_t MEMSET_DWORDS_SITE = 0x45FD44;
inline constexpr uint32_t MEMSET_BYTES_SITE = 0x45FD4A;
}  // namespace

// 0x45C278 memcpy: eax = destination, edx = source, ebx = count. Copies
// count / 4 dwords, then the 0..3 remaining bytes, ascending; eax = the
// destination. Five dwords are pushed before the moves, so that at both
// sites [esp+20] is memcpy's return address.
void sub_0045C278_body() {
    LiftedFrame f = lifted_enter(CRT_MEMCPY);
    GuestContext& g = guest();
    guest_push32(g.edi);
    guest_push32(g.esi);
    guest_push32(g.ecx);
    guest_push32(g.ebx);
    guest_push32(g.eax);
    g.edi = g.eax;
    g.esi = g.edx;
    g.ecx = g.ebx >> 2;
    rep_movs(f, MEMCPY_DWORDS_SITE, 4);
    g.ecx = f.logic(g.ebx & 3);
    rep_movs(f, MEMCPY_BYTES_SITE, 1);
    g.eax = guest_pop32(&g.esp);
    g.ebx = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_REPLACEABLE(CRT_MEMCPY, sub_0045C278_body);

// 0x45FD36 memset: eax = destination, dl = fill byte, ebx = count; eax = the
// destination, edx = byte x 0x01010101, ecx kept. Bytes up to a dword
// boundary, then dwords, then the tail; the flags are those of its last step.
void sub_0045FD36_body() {
    LiftedFrame f = lifted_enter(CRT_MEMSET);
    GuestContext& g = guest();
    const uint32_t dest = g.eax, count = g.ebx;
    g.edx = (g.edx & 0xFFu) * 0x01010101u;
    guest_push32(g.edi);
    guest_push32(g.ecx);
    guest_push32(g.eax);
    g.edi = dest;
    uint32_t head = (4 - (dest & 3)) & 3;
    if (head > count) head = count;
    for (uint32_t i = 0; i < head; ++i) write_u8(g.edi++, static_cast<uint8_t>(g.edx));
    const uint32_t rest = count - head;
    g.eax = g.edx;
    g.ecx = rest >> 2;
    rep_stos(f, MEMSET_DWORDS_SITE, 4);
    g.ecx = rest & 3;
    rep_stos(f, MEMSET_BYTES_SITE, 1);
    f.word((rest & 3) == 3 ? 0x02u : 0x46u, 0);
    g.eax = guest_pop32(&g.esp);
    g.ecx = guest_pop32(&g.esp);
    g.edi = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_REPLACEABLE(CRT_MEMSET, sub_0045FD36_body);

// 0x460D12 memmove: eax = destination, edx = source, ebx = count; correct
// for overlapping ranges; eax = the destination. Keeps ebx, ecx, esi, edi;
// edx comes back past the source.
void sub_00460D12() {
    LiftedFrame f = lifted_enter(CRT_MEMMOVE);
    GuestContext& g = guest();
    std::memmove(guest_ptr(g.eax), guest_ptr(g.edx), g.ebx);
    g.edx += g.ebx;
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_MEMMOVE, sub_00460D12);

// 0x45FCC1 memcmp: eax, edx = blocks, ebx = count; eax = 0 when equal, else
// the difference of the first differing bytes (unsigned).
void sub_0045FCC1() {
    LiftedFrame f = lifted_enter(CRT_MEMCMP);
    GuestContext& g = guest();
    int32_t result = 0;
    for (uint32_t i = 0; i < g.ebx; ++i) {
        const int32_t a = read_u8(g.eax + i), b = read_u8(g.edx + i);
        if (a != b) {
            result = a - b;
            break;
        }
    }
    g.eax = static_cast<uint32_t>(result);
    f.test(g.eax, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(CRT_MEMCMP, sub_0045FCC1);
