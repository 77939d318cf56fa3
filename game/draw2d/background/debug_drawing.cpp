// The developer overlay's 640 x 400 projection, its marker pixel, its locked
// lines and the 5-6-5 widening of a colour sample.
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "runtime/memory/guest_memory.h"

namespace {
// project_point_640x400's frame: the rotated point, then the view point.
inline constexpr uint32_t ROTATED = 0, VIEW = 12, POINT_LOCALS = 24;
// The design screen, whatever the window: column 0 and row 0 are outside.
inline constexpr int32_t DESIGN_WIDTH = 640, DESIGN_HEIGHT = 400;
}  // namespace

// 0x41B987 draw_object_marker: one white pixel at the last visible marker,
// between a lock and an unlock. Keeps every register but eax.
void sub_0041B987() {
    LiftedFrame f = lifted_enter(0x41B987);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    if (call_direct(f, 0x41B993, lock_draw_target)) return;
    guest_push32(current_draw_target.get());
    guest_push32(static_cast<uint32_t>(static_cast<int32_t>(draw_target_selector.get()) >> 16));
    guest_push32(marker_y.get());
    guest_push32(marker_x.get());
    if (call_direct(f, 0x41B9BD, plot_white_pixel)) return;
    g.esp += 16;
    if (call_direct(f, 0x41B9C5, unlock_draw_target)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x41B987, sub_0041B987);

// 0x41B9D5 draw_locked_line: eax x0, edx y0, ebx x1, ecx y1, [esp+4] colour
// (only its low byte reaches the surface); one draw_line between a lock and
// an unlock. ret 4; keeps esi, edi, ebp.
void sub_0041B9D5() {
    LiftedFrame f = lifted_enter(0x41B9D5);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = g.ebx;
    guest_push32(g.ecx);  // y1
    if (call_direct(f, 0x41B9F0, lock_draw_target)) return;
    g.eax = read_u8(g.esp + 4 + 12 + 4);  // the colour, past y1 and the saves
    guest_push32(g.eax);
    guest_push32(read_u32(g.esp + 4));  // y1
    g.edx = g.esi;
    g.ebx = g.edi;
    g.ecx = g.ebp;
    g.eax = current_draw_target.get();
    if (call_direct(f, 0x41BA12, draw_line)) return;
    if (call_direct(f, 0x41BA17, unlock_draw_target)) return;
    g.esp += 4;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x41B9D5, sub_0041B9D5);

// 0x41BA2A project_point_640x400: eax translation, edx rotation, ebx point,
// ecx &x, [esp+4] &y. The point in view space, projected; eax = 1 when it
// lies in front (z > 1) and strictly inside 640 x 400. Behind the camera
// neither output is written. ret 4; keeps esi, edi, ebp.
void sub_0041BA2A() {
    LiftedFrame f = lifted_enter(0x41BA2A);
    GuestContext& g = guest();
    if (stack_check(f, 60)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= POINT_LOCALS;
    g.esi = g.eax;
    g.edi = g.ecx;
    g.ebp = read_u32(g.esp + POINT_LOCALS + 12 + 4);  // &y
    g.eax = g.edx;
    g.edx = g.ebx;
    g.ebx = g.esp + ROTATED;
    if (call_direct(f, 0x41BA4C, matrix_transform_vector)) return;
    g.eax = g.esp + ROTATED;
    g.edx = g.esi;
    g.ebx = g.esp + VIEW;
    if (call_direct(f, 0x41BA5B, vector_add)) return;
    f.cmp(read_u32(g.esp + VIEW + 8), 1);
    if (!f.cond(COND_G)) {
        g.eax = 0;
        goto done;
    }
    g.eax = g.esp + VIEW;
    g.edx = g.edi;
    g.ebx = g.ebp;
    if (call_direct(f, 0x41BA73, project_point)) return;
    {
        const int32_t x = read_i32(g.edi), y = read_i32(g.ebp);
        g.eax = x > 0 && x < DESIGN_WIDTH && y > 0 && y < DESIGN_HEIGHT ? 1 : 0;
    }
done:
    g.esp += POINT_LOCALS;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x41BA2A, sub_0041BA2A);

// 0x41C039 rgb565_to_rgb888: eax = &u32; its low half widened in place to
// 0x00RRGGBB (the low bits of each channel stay 0). Keeps every register.
void sub_0041C039() {
    LiftedFrame f = lifted_enter(0x41C039);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    const uint32_t v = read_u32(g.eax) & 0xFFFFu;
    const uint32_t red = (v & 0xF800u) >> 8, green = (v & 0x07E0u) >> 3, blue = (v & 0x001Fu) << 3;
    write_u32(g.eax, red << 16 | green << 8 | blue);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C039, sub_0041C039);
