// The MVX6 decode and presentation: one 'IX' chunk decoded into the previous
// frame, then that frame put into the draw target for the screen size.
#include "game/crt/crt.h"
#include "game/movie/frontends/frontends.h"
#include "game/movie/player/player.h"
#include "game/platform/platform.h"
#include "runtime/cpu/dispatch.h"

namespace {

constexpr uint32_t FRAME_ROW_BYTES = 1280;
constexpr uint32_t FRAME_BYTES = 0x5F000;
constexpr uint32_t PAYLOAD_SLOT = 4;  // [ebp-4]

// A band of zero bytes through the guest memset (the GPU path replaces it).
bool band(LiftedFrame& f, GuestContext& g, uint32_t destination, uint32_t bytes, ReturnVa site) {
    g.eax = destination;
    g.edx = 0;
    g.ebx = bytes;
    return call_direct(f, site, crt_memset);
}

// A 640-wide screen: the frame's rows have the screen's stride, so bands
// around one memcpy of the whole frame.
struct Wide {
    uint32_t height, band_bytes;
    ReturnVa top, picture, bottom;
};
constexpr Wide WIDE[] = {{400, 0xF000, ReturnVa(0x426916), ReturnVa(0x42692E), ReturnVa(0x426945)},
                         {480, 0x1B800, ReturnVa(0x426975), ReturnVa(0x42698D), ReturnVa(0x4269A4)}};

// The reduced and cut screens: bands of 2 B bytes around a pixel copy. A
// source row is `row_widths` x r x screen_width x 2 bytes down, or, for the
// window, `origin` + r frame rows.
struct Copied {
    uint32_t width, height, band_pixels, rows, columns, bottom_offset;
    uint32_t origin, row_widths, column_step;
    ReturnVa top, bottom;
};
constexpr Copied COPIED[] = {
    {320, 200, 0x1F40, 150, 320, 0x1B580, 0, 4, 4, ReturnVa(0x4269D9), ReturnVa(0x426A6E)},
    {320, 400, 0x3E80, 300, 320, 0x36B00, 0, 2, 4, ReturnVa(0x426AA3), ReturnVa(0x426B37)},
    {400, 300, 0x39D0, 225, 400, 0x332C0, 0x118F0, 0, 2, ReturnVa(0x426B6C), ReturnVa(0x426BFD)},  // from (120, 56)
};

bool screen_is(uint32_t w, uint32_t h) { return screen_width.get() == w && screen_height.get() == h; }

// Rows top to bottom, each left to right; the row addresses come from the
// screen width as the guest computes them (signed products, wrapping).
void copy_pixels(const Copied& k) {
    const uint32_t frame = movie_frame_previous.get(), target = current_draw_target.get();
    const uint32_t w = screen_width.get();
    for (uint32_t r = 0; r < k.rows; ++r) {
        const uint32_t source = frame + k.origin + (k.row_widths != 0 ? k.row_widths * r * w * 2 : r * FRAME_ROW_BYTES);
        const uint32_t dest = target + 2 * (k.band_pixels + r * w);
        for (uint32_t c = 0; c < k.columns; ++c) write_u16(dest + 2 * c, read_u16(source + k.column_step * c));
    }
}

}  // namespace

// The body of 0x4268AC mvx6_decode_frame_and_present: eax = 'IX' body. The
// frame is decoded at every size; at sizes other than the five nothing is
// drawn. Preserves all but eax.
void sub_004268AC_body() {
    LiftedFrame f = lifted_enter(0x4268AC);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x58)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x3C;
    write_u32(g.ebp - PAYLOAD_SLOT, g.eax);
    guest_push32(0);
    guest_push32(movie_frame_previous.get());
    guest_push32(movie_frame_current.get());
    guest_push32(read_u32(g.ebp - PAYLOAD_SLOT));
    if (call_direct(f, 0x4268DE, mvx6_decode_frame)) return;
    g.esp += 16;
    if (call_direct(f, 0x4268E6, lock_draw_target)) return;
    for (const Wide& k : WIDE) {
        if (!screen_is(640, k.height)) continue;
        if (band(f, g, current_draw_target.get(), k.band_bytes, k.top)) return;
        g.eax = current_draw_target.get() + k.band_bytes;
        g.edx = movie_frame_previous.get();
        g.ebx = FRAME_BYTES;
        if (call_direct(f, k.picture, crt_memcpy)) return;
        if (band(f, g, current_draw_target.get() + k.band_bytes + FRAME_BYTES, k.band_bytes, k.bottom)) return;
    }
    for (const Copied& k : COPIED) {
        if (!screen_is(k.width, k.height)) continue;
        if (band(f, g, current_draw_target.get(), 2 * k.band_pixels, k.top)) return;
        copy_pixels(k);
        if (band(f, g, current_draw_target.get() + k.bottom_offset, 2 * k.band_pixels, k.bottom)) return;
    }
    if (call_direct(f, 0x426C02, unlock_draw_target)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x4268AC, sub_004268AC_body);
