// The zoom blit of streamed pictures: 32 x 32 byte samples, each repeated
// over a w x h block of its 8 x 8 cell in a picture of 256-byte rows.
#include "game/draw2d/pixels/pixel_support.h"

namespace {
constexpr uint32_t ZOOM_BLIT_TABLE = 0x40148A;  // 16 code addresses, guest data
constexpr uint32_t PICTURE_ROW = 256, CELL = 8, SAMPLES_PER_ROW = 32, BLOCK_ROWS = 32;
constexpr uint32_t ROW_END_STEP = 0x700;  // with the row's 32 cells: eight picture rows

enum class ZoomEntry { Head, Body, Exit };

// The head, body and exit labels of the sixteen variants, in address order:
// variant k is 2^(k mod 4) bytes wide and 2^(k div 4) rows high.
struct ZoomVariant {
    uint32_t head, body, exit;
};
constexpr ZoomVariant ZOOM_VARIANTS[16] = {
    {0x4010C4, 0x4010CC, 0x4010E1}, {0x4010E4, 0x4010EC, 0x401104}, {0x401108, 0x401110, 0x401130},
    {0x401133, 0x40113B, 0x40115E}, {0x401161, 0x401169, 0x401184}, {0x401187, 0x40118F, 0x4011AE},
    {0x4011B1, 0x4011B9, 0x4011DF}, {0x4011E2, 0x4011EA, 0x401219}, {0x40121C, 0x401224, 0x40124B},
    {0x40124E, 0x401256, 0x401283}, {0x401286, 0x40128E, 0x4012C0}, {0x4012C3, 0x4012CB, 0x401312},
    {0x401315, 0x40131D, 0x40135C}, {0x40135F, 0x401367, 0x4013B0}, {0x4013B3, 0x4013BB, 0x401405},
    {0x401408, 0x401410, 0x401487},
};

// Runs variant k from `entry` with the registers the dispatch left.
void run_variant(LiftedFrame& f, uint32_t k, ZoomEntry entry) {
    GuestContext& g = guest();
    const uint32_t w = 1u << (k % 4), h = 1u << (k / 4);
    if (entry == ZoomEntry::Head) goto head;
    if (entry == ZoomEntry::Body) goto body;
    goto exit;
head:
    g.ecx = SAMPLES_PER_ROW;
    g.ebx = f.dec(g.ebx);
    if (g.ebx == 0) goto exit;
body:
    do {
        g.eax = (g.eax & 0xFFFFFF00u) | read_u8(g.esi);
        if (w >= 2) g.eax = (g.eax & 0xFFFF00FFu) | (g.eax & 0xFFu) << 8;
        if (w >= 4) {
            g.edx = (g.edx & 0xFFFF0000u) | (g.eax & 0xFFFFu);
            g.eax = (g.eax << 16) | (g.edx & 0xFFFFu);
        }
        for (uint32_t j = 0; j < h; ++j) {
            const uint32_t at = g.edi + PICTURE_ROW * j;
            if (w == 1) write_u8(at, static_cast<uint8_t>(g.eax));
            if (w == 2) write_u16(at, static_cast<uint16_t>(g.eax));
            if (w >= 4) write_u32(at, g.eax);
            if (w == 8) write_u32(at + 4, g.eax);
        }
        g.esi += 1;
        g.edi += CELL;
        g.ecx = f.dec(g.ecx);
    } while (g.ecx != 0);
    g.edi = f.add(g.edi, ROW_END_STEP);
    goto head;
exit:
    g.edx = guest_pop32(&g.esp);
    g.eax = guest_pop32(&g.esp);
}
}  // namespace

// 0x401090 zoom_blit: esi = 1,024 samples, edi = picture address of the first
// block, ebx and ecx = block-size selectors (1, 2, 4 or 8). Continues where
// the table entry 4 * (ebx >> 1) + (ecx >> 1) names (4 counting as 3): a
// variant's head draws 31 block rows, its body 32. Leaves ebx 0, ecx 32 and
// esi, edi past what was drawn; eax and edx are kept.
void sub_00401090() {
    LiftedFrame f = lifted_enter(0x401090);
    GuestContext& g = guest();
    guest_push32(g.eax);
    guest_push32(g.edx);
    uint32_t b = g.ebx >> 1;
    f.cmp(b, 4);
    if (b == 4) b = 3;
    uint32_t c = g.ecx >> 1;
    f.cmp(c, 4);
    if (c == 4) c = 3;
    g.eax = f.add(16 * b, 4 * c);
    g.ebx = BLOCK_ROWS;
    g.ecx = SAMPLES_PER_ROW;
    const uint32_t jump_target = read_u32(ZOOM_BLIT_TABLE + g.eax);
    for (uint32_t k = 0; k < 16; ++k) {
        const ZoomVariant& v = ZOOM_VARIANTS[k];
        const ZoomEntry entry = jump_target == v.head   ? ZoomEntry::Head
                                : jump_target == v.body ? ZoomEntry::Body
                                                        : ZoomEntry::Exit;
        if (entry == ZoomEntry::Exit && jump_target != v.exit) continue;
        run_variant(f, k, entry);
        lifted_return(f);
        return;
    }
    tail_jump(f, jump_target);
}
LIFTED_FUNCTION(0x401090, sub_00401090);
