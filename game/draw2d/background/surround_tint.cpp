// An object's palette tint from colour samples taken on screen around it.
#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/platform/platform.h"
#include "runtime/memory/guest_memory.h"

using namespace x87;

namespace {
UnitState unit;

inline constexpr uint32_t CAMERA_NODE = 0;
inline constexpr uint32_t NODE_FAILED = 0xFFFFFFFFu;
inline constexpr uint32_t CENTRE_MARK = 0x1542, LAST_SIDE_MARK = 0xFFFF;
inline constexpr uint32_t CHANNELS_BUT_LOW_BIT = 0xFEFEFE;

// The frame: view rotation and translation, the point, its screen x and y,
// the four samples, the size, its half and the shift.
inline constexpr uint32_t VIEW_M = 0, VIEW_T = 36, POINT = 48, SCREEN_X = 60, SCREEN_Y = 64, SAMPLES = 68,
                          SIZE = 84, HALF = 88, SHIFT = 92, LOCALS = 0x6C;
inline constexpr uint32_t SAVES = SAVE_EBX_TO_EBP;

// The five points: offsets in sizes (x, z) and half sizes (y).
struct Around {
    int8_t x, half_y, z;
};
inline constexpr Around POINTS[5] = {{0, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {0, 1, 1}, {0, 1, -1}};

// The call sites of point k lie at POINT_SITES + POINT_STRIDE * k.
inline constexpr uint32_t POINT_SITES = 0x41C0E0, POINT_STRIDE = 0xA0;
enum : uint32_t { AT_CHOP = 0x0A, AT_PROJECT = 0x3A, AT_LOCK = 0x58, AT_READ = 0x6A, AT_WIDEN = 0x78,
                  AT_PLOT = 0x8E, AT_UNLOCK = 0x98 };

// The hooks' four arguments, the selector lowest. The selector goes through
// eax, which the empty read hook hands back as its sample.
void push_hook_arguments(GuestContext& g) {
    const uint32_t y = read_u32(g.esp + SCREEN_Y), x = read_u32(g.esp + SCREEN_X);
    guest_push32(y);
    guest_push32(x);
    guest_push32(current_draw_target.get());
    g.eax = static_cast<uint32_t>(static_cast<int32_t>(draw_target_selector.get()) >> 16);
    guest_push32(g.eax);
}

// Point k: projected, marked when visible, sampled when a side point.
[[nodiscard]] bool visit(LiftedFrame& f, GuestContext& g, uint32_t k) {
    const uint32_t base = POINT_SITES + POINT_STRIDE * k;
    for (uint32_t i = 0; i < 3; ++i) {
        if (store_chopped(f, ReturnVa::at(base + AT_CHOP + 0xC * i), unit, read_f64(g.esi + GO_X + 8 * i),
                          g.esp + POINT + 4 * i)) {
            return true;
        }
    }
    const uint32_t size = read_u32(g.esp + SIZE), half = read_u32(g.esp + HALF);
    write_u32(g.esp + POINT, read_u32(g.esp + POINT) + static_cast<uint32_t>(POINTS[k].x) * size);
    write_u32(g.esp + POINT + 4, read_u32(g.esp + POINT + 4) + static_cast<uint32_t>(POINTS[k].half_y) * half);
    write_u32(g.esp + POINT + 8, read_u32(g.esp + POINT + 8) + static_cast<uint32_t>(POINTS[k].z) * size);
    g.eax = g.esp + VIEW_T;
    g.edx = g.esp + VIEW_M;
    g.ebx = g.esp + POINT;
    g.ecx = g.esp + SCREEN_X;
    guest_push32(g.esp + SCREEN_Y);
    if (call_direct(f, ReturnVa::at(base + AT_PROJECT), project_point_640x400)) return true;
    f.cmp(g.eax, 1);
    if (!f.cond(COND_E)) return false;
    marker_colour.set(k == 4 ? LAST_SIDE_MARK : CENTRE_MARK);
    marker_y.set(read_u32(g.esp + SCREEN_Y));
    marker_x.set(read_u32(g.esp + SCREEN_X));
    if (call_direct(f, ReturnVa::at(base + AT_LOCK), lock_draw_target)) return true;
    if (k != 0) {
        push_hook_arguments(g);
        if (call_direct(f, ReturnVa::at(base + AT_READ), empty_draw_hook_a)) return true;
        g.esp += 16;
        const uint32_t sample = g.esp + SAMPLES + 4 * (k - 1);
        write_u32(sample, g.eax);
        g.eax = sample;
        if (call_direct(f, ReturnVa::at(base + AT_WIDEN), rgb565_to_rgb888)) return true;
    }
    if (editor_active.get() != 0) {
        push_hook_arguments(g);
        if (call_direct(f, ReturnVa::at(base + AT_PLOT), empty_draw_hook_b)) return true;
        g.esp += 16;
    }
    return call_direct(f, ReturnVa::at(base + AT_UNLOCK), unlock_draw_target);
}

// (a AND 0xfefefe) + (b AND 0xfefefe), halved: no carry crosses a channel.
uint32_t mean(uint32_t a, uint32_t b) { return ((a & CHANNELS_BUT_LOW_BIT) + (b & CHANNELS_BUT_LOW_BIT)) >> 1; }

uint32_t tint_step(uint32_t channel, uint32_t offset, uint32_t shift, uint32_t tint) {
    const uint32_t t = static_cast<uint32_t>(static_cast<int32_t>(channel - offset) >> shift);
    return static_cast<uint32_t>(static_cast<int32_t>(t + tint) >> 1);
}
}  // namespace

// 0x41C0A6 sample_surround_tint: eax = object. Its surround colour from the
// samples at four points around it, and its three tints halfway toward that
// colour against the location's offsets. A camera node that does not
// resolve samples nothing (the frame would hold no view), so the tints step
// toward the stored colour. Keeps every register; eax = the object.
void sub_0041C0A6() {
    LiftedFrame f = lifted_enter(0x41C0A6);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= LOCALS;
    g.esi = g.eax;
    write_u32(g.esp + SIZE, read_u32(g.esi + GO_SIZE));
    write_u32(g.esp + HALF, static_cast<uint32_t>(read_i32(g.esi + GO_SIZE) >> 1));
    for (uint32_t i = 0; i < 4; ++i) write_u32(g.esp + SAMPLES + 4 * i, 0);
    {
        g.eax = CAMERA_NODE;
        g.edx = g.esp + VIEW_M;
        if (call_direct(f, 0x41C0C4, node_get_world_orientation)) return;
        bool ok = g.eax != NODE_FAILED;
        g.eax = CAMERA_NODE;
        g.edx = g.esp + VIEW_T;
        if (call_direct(f, 0x41C0D2, node_get_world_position)) return;
        ok = ok && g.eax != NODE_FAILED;
        for (uint32_t k = 0; ok && k < 5; ++k) {
            if (visit(f, g, k)) return;
        }
    }
    {
        const uint32_t s1 = read_u32(g.esp + SAMPLES), s2 = read_u32(g.esp + SAMPLES + 4),
                       s3 = read_u32(g.esp + SAMPLES + 8), s4 = read_u32(g.esp + SAMPLES + 12);
        uint32_t colour = read_u32(g.esi + GO_SURROUND);
        if (s1 != 0 && s2 != 0 && s3 != 0 && s4 != 0) colour = mean(mean(s1, s2), mean(s3, s4));
        write_u32(g.esi + GO_SURROUND, colour);
        const uint32_t project = current_project.get();
        write_u32(g.esp + SHIFT, 8);
        if (read_u32(project + PROJECT_TINT_SWITCH_A) != 0 || read_u32(project + PROJECT_TINT_SWITCH_B) != 0) {
            colour = 0;
            write_u32(g.esp + SHIFT, 2);
        }
        // Only a level of 0.0 or below leaves the shift: NaN halves the step too.
        if (above_or_unordered(fade_level.get(), 0.0)) write_u32(g.esp + SHIFT, 1);
        const uint32_t shift = read_u32(g.esp + SHIFT);
        write_u32(g.esi + GO_TINT_RED, tint_step(colour >> 16 & 0xFF, colour_offset_red.get(), shift,
                                                     read_u32(g.esi + GO_TINT_RED)));
        write_u32(g.esi + GO_TINT_GREEN, tint_step(colour >> 8 & 0xFF, colour_offset_green.get(), shift,
                                                       read_u32(g.esi + GO_TINT_GREEN)));
        write_u32(g.esi + GO_TINT_BLUE,
                  tint_step(colour & 0xFF, colour_offset_blue.get(), shift, read_u32(g.esi + GO_TINT_BLUE)));
    }
    g.eax = g.esi;
    g.esp += LOCALS;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41C0A6, sub_0041C0A6);
