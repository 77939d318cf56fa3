// The 2D line and the pixel: single-colour marks in a 16-bit buffer laid out
// like the view surface, pixel (x, y) at target + 2 (y W + x). The game's
// debug graphics all draw through these two.
#include "game/render/render.h"

#include <utility>

namespace {

// draw_line's frame: its working copies of x0, y0 and x1; the caller's y1
// slot is the fourth.
inline constexpr uint32_t COPY_X0 = 0, COPY_Y0 = 4, COPY_X1 = 8, COPY_SIZE = 12;
inline constexpr uint32_t SAVED_BYTES = 12;  // esi, edi, ebp

void plot(uint32_t target, int32_t x, int32_t y, uint16_t colour) {
    const auto w = static_cast<uint32_t>(view_surface_width.get());
    write_u16(target + 2 * (static_cast<uint32_t>(y) * w + static_cast<uint32_t>(x)), colour);
}

int32_t magnitude(int32_t a, int32_t b) {
    const uint32_t d = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
    return static_cast<int32_t>(static_cast<int32_t>(d) < 0 ? 0u - d : d);
}

}  // namespace

bool line_ends_on_surface(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t last_x = static_cast<int32_t>(static_cast<uint32_t>(view_surface_width.get()) - 1);
    const int32_t last_y = static_cast<int32_t>(static_cast<uint32_t>(view_surface_height.get()) - 1);
    return x0 >= 0 && x0 <= last_x && x1 >= 0 && x1 <= last_x && y0 >= 0 && y0 <= last_y && y1 >= 0 &&
           y1 <= last_y;
}

bool line_ends_exchanged(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return magnitude(x1, x0) < magnitude(y1, y0) ? y0 > y1 : x0 > x1;
}

// 0x465C80 draw_line's own body: eax = target, edx = x0, ebx = y0, ecx =
// x1, [esp+4] = y1, [esp+8] = colour (low 16 bits). The ends are clipped in
// place (y1 in the caller's slot), checked against the surface, then
// plotted by the midpoint method from the lower end of the major axis, both
// ends included; a line that fails either step draws nothing at all. The
// exchange leaves the other end's y in the y1 slot. esi, edi, ebp kept;
// ret 8.
void sub_00465C80_body() {
    LiftedFrame f = lifted_enter(DRAW_LINE_VA);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= COPY_SIZE;
    g.esi = g.eax;
    write_u32(g.esp + COPY_X0, g.edx);
    write_u32(g.esp + COPY_Y0, g.ebx);
    write_u32(g.esp + COPY_X1, g.ecx);
    const uint32_t y1_slot = g.esp + COPY_SIZE + SAVED_BYTES + 4;
    g.eax = g.esp + COPY_X0;
    g.edx = g.esp + COPY_Y0;
    g.ebx = g.esp + COPY_X1;
    g.ecx = y1_slot;
    if (call_direct(f, 0x465CAA, draw_line_core)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_NE)) {
        int32_t x0 = read_i32(g.esp + COPY_X0), y0 = read_i32(g.esp + COPY_Y0);
        int32_t x1 = read_i32(g.esp + COPY_X1), y1 = read_i32(g.esp + COPY_SIZE + SAVED_BYTES + 4);
        if (line_ends_on_surface(x0, y0, x1, y1)) {
            const auto colour = static_cast<uint16_t>(read_u32(g.esp + COPY_SIZE + SAVED_BYTES + 8));
            const int32_t dx = magnitude(x1, x0), dy = magnitude(y1, y0);
            if (line_ends_exchanged(x0, y0, x1, y1)) {
                std::swap(x0, x1);
                std::swap(y0, y1);
                write_i32(g.esp + COPY_X0, x0);
                write_i32(g.esp + COPY_Y0, y0);
                write_i32(g.esp + COPY_X1, x1);
                write_i32(g.esp + COPY_SIZE + SAVED_BYTES + 4, y1);
            }
            // Coordinates are on the surface here, so nothing below can wrap.
            int32_t x = x0, y = y0;
            plot(g.esi, x, y, colour);
            if (dx < dy) {
                const int32_t sx = x1 > x0 ? 1 : -1;
                int32_t d = 2 * dx - dy;
                for (y = y0 + 1; y <= y1; ++y) {
                    if (d >= 0) {
                        x += sx;
                        d += 2 * (dx - dy);
                    } else {
                        d += 2 * dx;
                    }
                    plot(g.esi, x, y, colour);
                }
            } else {
                const int32_t sy = y1 > y0 ? 1 : -1;
                int32_t d = 2 * dy - dx;
                for (x = x0 + 1; x <= x1; ++x) {
                    if (d >= 0) {
                        y += sy;
                        d += 2 * (dy - dx);
                    } else {
                        d += 2 * dy;
                    }
                    plot(g.esi, x, y, colour);
                }
            }
            g.eax = g.esi;
            g.edx = static_cast<uint32_t>(x);
            g.ebx = static_cast<uint32_t>(y);
            g.ecx = colour;
        }
    }
    g.esp += COPY_SIZE;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_REPLACEABLE(DRAW_LINE_VA, sub_00465C80_body);

// 0x465EA4 put_pixel: eax = target, edx = x, ebx = y, cx = colour; written
// only on the surface (signed tests, W and H read now). On a write ebx =
// y W and edx = x + y W; eax, ecx, esi kept.
void sub_00465EA4() {
    LiftedFrame f = lifted_enter(0x465EA4);
    GuestContext& g = guest();
    guest_push32(g.esi);
    const auto x = static_cast<int32_t>(g.edx), y = static_cast<int32_t>(g.ebx);
    const int32_t w = view_surface_width.get(), h = view_surface_height.get();
    if (x >= 0 && y >= 0 && x <= static_cast<int32_t>(static_cast<uint32_t>(w) - 1) &&
        y <= static_cast<int32_t>(static_cast<uint32_t>(h) - 1)) {
        g.ebx = g.ebx * static_cast<uint32_t>(w);
        g.edx = g.edx + g.ebx;
        write_u16(g.eax + 2 * g.edx, static_cast<uint16_t>(g.ecx));
    }
    g.esi = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x465EA4, sub_00465EA4);
