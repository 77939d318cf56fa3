// What the pixel routines share: the push-all and pop-all of their
// prologues, the RGB565 to RGB555 repacking, the target's extent and the
// blits' clip set-up.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "runtime/cpu/lifted.h"

// pushad: eax, ecx, edx, ebx, the esp before it, ebp, esi, edi. The
// registers are read before the first store: a guest store never reaches
// the context, but the compiler cannot know it and would reload each one.
inline void draw2d_push_all() {
    GuestContext& g = guest();
    const uint32_t esp = g.esp, eax = g.eax, ecx = g.ecx, edx = g.edx, ebx = g.ebx, ebp = g.ebp, esi = g.esi,
                   edi = g.edi;
    write_u32(esp - 4, eax);
    write_u32(esp - 8, ecx);
    write_u32(esp - 12, edx);
    write_u32(esp - 16, ebx);
    write_u32(esp - 20, esp);
    write_u32(esp - 24, ebp);
    write_u32(esp - 28, esi);
    write_u32(esp - 32, edi);
    g.esp = esp - 32;
}

// popad: the saved esp is skipped.
inline void draw2d_pop_all() {
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    const uint32_t edi = read_u32(esp), esi = read_u32(esp + 4), ebp = read_u32(esp + 8), ebx = read_u32(esp + 16),
                   edx = read_u32(esp + 20), ecx = read_u32(esp + 24), eax = read_u32(esp + 28);
    g.edi = edi, g.esi = esi, g.ebp = ebp, g.ebx = ebx, g.edx = edx, g.ecx = ecx, g.eax = eax;
    g.esp = esp + 32;
}

// push ebp; mov ebp, esp; pushad, and its reverse.
inline void draw2d_enter_frame() {
    GuestContext& g = guest();
    guest_push32(g.ebp);
    g.ebp = g.esp;
    draw2d_push_all();
}
inline void draw2d_leave_frame() {
    GuestContext& g = guest();
    draw2d_pop_all();
    g.ebp = guest_pop32(&g.esp);
}

// An RGB565 colour for an RGB555 target.
inline uint32_t rgb565_to_555(uint32_t c) { return ((c & 0xFFC0u) >> 1) | (c & 0x1Fu); }

// One past the last byte of the draw target.
inline uint64_t draw_target_end() {
    const int64_t pixels = static_cast<int64_t>(static_cast<int32_t>(screen_width.get())) *
                           static_cast<int32_t>(screen_height.get());
    return current_draw_target.get() + static_cast<uint64_t>(pixels > 0 ? 2 * pixels : 0);
}

// Whether the n bytes at va lie inside the draw target.
inline bool inside_draw_target(uint32_t va, uint32_t n) {
    return va >= current_draw_target.get() && uint64_t{va} + n <= draw_target_end();
}

enum class BlitClip { Rejected, Empty, Drawn };

// The clip set-up of the four blits: stores the eight clip fields of the
// block unless the area lies wholly off the tw x th target. Comparisons are
// signed; the flags are those of the deciding comparison.
BlitClip blit_clip(LiftedFrame& f, uint32_t left, uint32_t top, uint32_t width, uint32_t height, bool half_width,
                   bool half_height, uint32_t tw, uint32_t th);

// The row traversal of the blits after a drawn clip: esi walks the source by
// `step` bytes a pixel, edi the target by 2; each row adds the block's skips
// and gaps. `pixel()` handles the pixel at esi and edi and answers true when
// a call inside it lost this frame (the blit must then return at once).
template <typename Pixel>
bool walk_blit_rows(LiftedFrame& f, uint32_t step, Pixel pixel) {
    GuestContext& g = guest();
    g.edx = blit_draw_height.get();
    do {
        g.esi += blit_skip_left.get();
        g.edi += blit_dest_left.get();
        g.ecx = blit_draw_width.get();
        do {
            if (pixel()) return true;
            g.esi += step;
            g.edi += 2;
            g.ecx = f.dec(g.ecx);
        } while (g.ecx != 0);
        g.esi += blit_skip_right.get();
        g.edi += blit_dest_gap.get();
        g.edx = f.dec(g.edx);
    } while (g.edx != 0);
    return false;
}

// Mixes the colour in bx into the target pixel at edi by `weight` through
// blend_pixel and stores the result; true when the call lost the frame.
[[nodiscard]] inline bool blend_into_target(LiftedFrame& f, ReturnVa return_va, uint32_t colour, uint8_t weight) {
    GuestContext& g = guest();
    blend_weight.set(weight);
    g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.edi);
    g.ebx = (g.ebx & 0xFFFF0000u) | colour;
    if (call_direct(f, return_va, blend_pixel)) return true;
    write_u16(g.edi, static_cast<uint16_t>(g.ebx));
    return false;
}
