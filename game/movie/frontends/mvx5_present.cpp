// The MVX5 presentation: the frame through the pair table into the draw
// target, in the layout of the screen size.
#include "game/draw2d/pixels/pixel_support.h"
#include "game/movie/frontends/frontends.h"
#include "game/platform/platform.h"
#include "runtime/cpu/dispatch.h"

// The body of 0x42665A mvx5_present_frame. It reads current_draw_target at
// every call and takes no lock: the GPU path points it at a staging buffer
// around this body.
void sub_0042665A_body() {
    LiftedFrame f = lifted_enter(0x42665A);
    GuestContext& g = guest();
    if (stack_check(f, 60)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = movie_frame_current.get();
    g.edi = current_draw_target.get();
    g.eax = 0xFFFFFFFFu;
    struct Size {
        uint32_t w, h, layout;
    };
    for (const Size s : {Size{800, 600, 0}, Size{640, 400, 1}, Size{320, 400, 2}, Size{320, 200, 4}, Size{640, 480, 5}})
        if (screen_width.get() == s.w && screen_height.get() == s.h) g.eax = s.layout;
    guest_push32(g.eax);
    guest_push32(mvx5_colour_table.get());
    guest_push32(g.edi);
    guest_push32(g.esi);
    if (call_direct(f, 0x42673F, movie_frame_output)) return;
    g.esp += 16;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x42665A, sub_0042665A_body);

namespace {

// One step: four screen pixels from two pair indices.
void step_full() {
    GuestContext& g = guest();
    g.eax = read_u16(g.esi);
    g.ecx = read_u16(g.esi + 2);
    g.edx = read_u32(g.ebx + 4 * g.eax);
    write_u32(g.edi, g.edx);
    g.edx = read_u32(g.ebx + 4 * g.ecx);
    write_u32(g.edi + 4, g.edx);
    g.esi += 4;
    g.edi += 8;
}
void step_half() {
    GuestContext& g = guest();
    g.eax = read_u8(g.esi) | uint32_t{read_u8(g.esi + 2)} << 8;
    g.ecx = read_u8(g.esi + 4) | uint32_t{read_u8(g.esi + 6)} << 8;
    g.edx = read_u32(g.ebx + 4 * g.eax);
    write_u32(g.edi, g.edx);
    g.edx = read_u32(g.ebx + 4 * g.ecx);
    write_u32(g.edi + 4, g.edx);
    g.esi += 8;
    g.edi += 8;
}

struct Banded {
    uint32_t picture_offset, band_dwords, picture_bytes, top_site, bottom_site;
};

void fill_band(LiftedFrame& f, uint32_t dwords, uint32_t site) {
    GuestContext& g = guest();
    g.eax = 0;
    g.ecx = dwords;
    f.direction = +1;
    rep_stos(f, site, 4);
}

}  // namespace

// 0x454DE3 movie_frame_output: stack frame, target, table, layout (low 16
// bits). Keeps every register; writes only the target and the row counter.
void sub_00454DE3() {
    LiftedFrame f = lifted_enter(0x454DE3);
    GuestContext& g = guest();
    const uint32_t args = g.esp + 4;
    draw2d_push_all();
    const uint32_t frame = read_u32(args), target = read_u32(args + 4);
    const uint32_t layout = read_u32(args + 12) & 0xFFFF;
    g.ebx = read_u32(args + 8);
    g.esi = frame;
    g.eax = g.ecx = 0;
    if (layout == 0) {
        // The window is 640 x 480 from (80, 60); the frame has 304 rows, so
        // window rows 304..479 stay as they are.
        g.edi = target + 96160;
        movie_output_rows_left.set(304);
        do {
            for (g.ebp = 160; g.ebp != 0; --g.ebp) step_full();
            g.edi += 320;
            movie_output_rows_left.set(movie_output_rows_left.get() - 1);
        } while (movie_output_rows_left.get() != 0);
    } else if (layout == 1 || layout == 2 || layout == 4 || layout == 5) {
        static constexpr Banded BANDS[6] = {{}, {64000, 16000, 384000, 0x454EA7, 0x454EB9},
                                            {32000, 8000, 192000, 0x454F11, 0x454F23}, {},
                                            {16000, 4000, 96000, 0x454F81, 0x454F93},
                                            {115200, 28800, 384000, 0x454FD0, 0x454FE2}};
        const Banded& b = BANDS[layout];
        g.edi = target + b.picture_offset;
        if (layout == 1 || layout == 5) {
            for (g.ebp = 48000; g.ebp != 0; --g.ebp) step_full();
        } else {
            movie_output_rows_left.set(layout == 2 ? 300 : 150);
            do {
                for (g.ebp = 80; g.ebp != 0; --g.ebp) step_half();
                if (layout == 4) g.esi += 640;
                movie_output_rows_left.set(movie_output_rows_left.get() - 1);
            } while (movie_output_rows_left.get() != 0);
        }
        g.edi = target;
        fill_band(f, b.band_dwords, b.top_site);
        g.edi += b.picture_bytes;
        fill_band(f, b.band_dwords, b.bottom_site);
    }
    draw2d_pop_all();
    lifted_return(f);
}
LIFTED_FUNCTION(0x454DE3, sub_00454DE3);

// 0x454FEA frame_output_empty_routine: no caller.
void sub_00454FEA() {
    LiftedFrame f = lifted_enter(0x454FEA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x454FEA, sub_00454FEA);
