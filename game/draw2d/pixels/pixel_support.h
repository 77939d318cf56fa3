// What the pixel routines share: the push-all and pop-all of their
// prologues, the RGB565 to RGB555 repacking, the target's extent and the
// blits' clip set-up.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include <cstdint>
#include <cstring>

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

// A call of blend_pixel from return_va, run here with every effect its code
// has, in its order: the return address, the pushad block, and for each of
// the three calls of blend_channel_5bit its return address and four pushes
// below esp; the six channel globals, the two shifted mixes and the result;
// ebx the mix, every other register as it was; the flags of its last add
// (the carry the blue channel's shift left) handed back. The four calls
// through the protocol cost more than the blend.
[[gnu::always_inline]] inline void blend_pixel_in_place(LiftedFrame& f, GuestContext& g, ReturnVa return_va) {
    const uint32_t eax = g.eax, ecx = g.ecx, edx = g.edx, ebx = g.ebx, ebp = g.ebp, esi = g.esi, edi = g.edi;
    // The 56 bytes below esp it writes; the caller has shown that they do not wrap.
    uint8_t* const top = guest_ptr(g.esp);
    auto put = [top](uint32_t below, uint32_t v) { std::memcpy(top - below, &v, 4); };
    auto get = [top](uint32_t below) {
        uint32_t v;
        std::memcpy(&v, top - below, 4);
        return v;
    };
    const uint32_t esp = g.esp - 4;  // after the call's push
    put(4, return_va.va);
    const bool rgb555 = pixel_format_flag.get() == 1;
    put(8, eax);
    put(12, ecx);
    put(16, edx);
    put(20, ebx);
    put(24, esp);
    put(28, ebp);
    put(32, esi);
    put(36, edi);  // saves: esp - 36 on
    const uint32_t red_mask = rgb555 ? 0x7C00u : 0xF800u, red_shift = rgb555 ? 10 : 11;
    const uint32_t green_mask = rgb555 ? 0x3E0u : 0x7E0u, green_shift = rgb555 ? 5 : 6;
    blend_a_red.set((eax & red_mask) >> red_shift);
    blend_a_green.set((eax & green_mask) >> green_shift);
    blend_a_blue.set(eax & 0x1Fu);
    blend_b_red.set((ebx & red_mask) >> red_shift);
    blend_b_green.set((ebx & green_mask) >> green_shift);
    blend_b_blue.set(ebx & 0x1Fu);
    uint32_t carry = 0;
    // blend_channel_5bit on its frame below the saves: answers edx.
    auto channel = [&](uint32_t site, uint32_t a, uint32_t b) {
        const uint32_t weight = blend_weight.get();
        put(40, site);
        put(44, weight);
        put(48, a);
        put(52, b);
        put(56, esi);
        const uint32_t w = weight >> 1;
        const uint32_t sum = read_u32(PRODUCT_TABLE_32 + 4 * ((31 - w) * 32 + a)) + read_u32(PRODUCT_TABLE_32 + 4 * (w * 32 + b));
        carry = (sum >> 4) & 1u;
        return sum >> 5;
    };
    uint32_t a = blend_a_red.get(), b = blend_b_red.get();
    blend_red.set(channel(rgb555 ? 0x40167D : 0x4015A4, a, b));
    a = blend_a_green.get(), b = blend_b_green.get();
    blend_green.set(channel(rgb555 ? 0x40169B : 0x4015C2, a, b));
    a = blend_a_blue.get(), b = blend_b_blue.get();
    const uint32_t blue = channel(rgb555 ? 0x4016B9 : 0x4015E0, a, b);
    blend_red.set(blend_red.get() << red_shift);
    blend_green.set(blend_green.get() << green_shift);
    const uint32_t with_red = blue + blend_red.get();
    const uint32_t green = blend_green.get();
    blend_result.set(with_red + green);
    g.edi = get(36), g.esi = get(32), g.ebp = get(28);
    g.edx = get(16), g.ecx = get(12), g.eax = get(8);
    g.ebx = blend_result.get();
    g.flags_kind = f.flags_kind = FLAGS_ADD;
    g.flags_a = f.flags_a = with_red;
    g.flags_b = f.flags_b = green;
    g.flags_carry = f.flags_carry = carry;
}

// Whether blend_pixel and its channel routine are the group's own (a test
// may stand others in): a call may then run in place.
inline bool blend_is_in_place() {
#ifdef MORVANE_STAND_INS
    return stand_in_for(blend_pixel) == blend_pixel && stand_in_for(blend_channel_5bit) == blend_channel_5bit;
#else
    return true;
#endif
}

// Mixes the colour in bx into the target pixel at edi by `weight` through
// blend_pixel and stores the result; true when the call lost the frame.
[[nodiscard]] inline bool blend_into_target(LiftedFrame& f, ReturnVa return_va, uint32_t colour, uint8_t weight) {
    GuestContext& g = guest();
    blend_weight.set(weight);
    g.eax = (g.eax & 0xFFFF0000u) | read_u16(g.edi);
    g.ebx = (g.ebx & 0xFFFF0000u) | colour;
    if (blend_is_in_place() && g.esp >= 56) {
        blend_pixel_in_place(f, g, return_va);
    } else if (call_direct(f, return_va, blend_pixel)) {
        return true;
    }
    write_u16(g.edi, static_cast<uint16_t>(g.ebx));
    return false;
}
