// A network link's flight: the four control points of its path in the ring
// and the arc layout, and the step that carries its clone along the curve.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t FRAME_DELTA = 0x5E5388;  // f64, frame_delta
inline constexpr uint32_t ONE = 0x3F800000;        // f32 1.0
inline constexpr uint32_t RING_RATE = 0xBC75C28F;  // f32 -0.015
inline constexpr uint32_t ARC_RATE = 0xBCCCCCCD;   // f32 -0.025
inline constexpr uint32_t MIDDLE_WEIGHT = 0x4C4F0C;  // f32

// The ring layout's constants: the first wrap, then step, wrap limit and
// addend of points 1..3 (f64 each).
inline constexpr uint32_t RING_WRAP_LIMIT = 0x4C4E44, RING_WRAP_ADD = 0x4C4E4C;
inline constexpr uint32_t RING_POINTS = 0x4C4E54;  // three of {step, limit, addend}
// The arc layout's: the radius factor, then point 1's wrap, then step, limit
// and addend of points 2 and 3.
inline constexpr uint32_t ARC_RADIUS = 0x4C4E9C;
inline constexpr uint32_t ARC_WRAP_LIMIT = 0x4C4EA4, ARC_WRAP_ADD = 0x4C4EAC;
inline constexpr uint32_t ARC_POINTS = 0x4C4EB4;  // two of {step, limit, addend}

// The layouts save five registers; from ebp the locals are the link, the
// anchor and the working integers, above it the saves, the return address
// and the arguments (the working angle is the first).
inline constexpr uint32_t LAYOUT_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t LAYOUT_LOCALS = 32;
inline constexpr uint32_t L_LINK = 4, L_ANCHOR = 8, L_WX = 12, L_WY = 16, L_WZ = 20;
inline constexpr uint32_t ARG_ANGLE = 24, ARG_ARC = 28, ARG_DROP = 32;

uint32_t link_of(const GuestContext& g) { return read_u32(g.ebp - L_LINK); }
uint32_t anchor_of(const GuestContext& g) { return read_u32(g.ebp - L_ANCHOR); }
uint32_t angle_at(const GuestContext& g) { return g.ebp + ARG_ANGLE; }

void wrap(const GuestContext& g, uint32_t limit, uint32_t addend) {
    const double a = static_cast<double>(read_f32(angle_at(g)));
    if (a > read_f64(limit)) write_f32(angle_at(g), static_cast<float>(a + read_f64(addend)));
}
void step(const GuestContext& g, uint32_t by) {
    write_f32(angle_at(g), static_cast<float>(static_cast<double>(read_f32(angle_at(g))) + read_f64(by)));
}
void grow(const GuestContext& g) {
    for (uint32_t w : {L_WX, L_WY, L_WZ}) {
        const uint32_t factor = static_cast<uint32_t>(static_cast<int32_t>(path_growth.get()) >> 8);
        write_u32(g.ebp - w, read_u32(g.ebp - w) * factor);
    }
}

// cos or sin of the f64 `x`, left in ST0 and taken off here.
[[nodiscard]] bool trig(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, double x, double& out) {
    g.esp -= 8;
    write_f64(g.esp, x);
    if (call_direct(f, site, routine)) return true;
    out = fpu_unload();
    return false;
}

double widen(uint32_t va) { return static_cast<double>(read_f32(va)); }
double widen_i32(uint32_t va) { return static_cast<double>(read_i32(va)); }

// Ellipse point k at the working angle; the cos and sin calls return at
// site and site + 0x30. True: unwound.
[[nodiscard]] bool ellipse_point(LiftedFrame& f, GuestContext& g, uint32_t k, uint32_t site) {
    const uint32_t point = NET_PATH + 12 * k;
    double c = 0, s = 0;
    if (trig(f, g, ReturnVa::at(site), crt_cos, widen(angle_at(g)), c)) return true;
    write_f32(link_of(g) + point, static_cast<float>(c * widen_i32(g.ebp - L_WX) + widen(anchor_of(g) + NET_PATH)));
    write_f32(link_of(g) + point + 4,
              static_cast<float>(widen(anchor_of(g) + NET_PATH + 4) - widen_i32(g.ebp - L_WY)));
    if (trig(f, g, ReturnVa::at(site + 0x30), crt_sin, widen(angle_at(g)), s)) return true;
    write_f32(link_of(g) + point + 8,
              static_cast<float>(s * widen_i32(g.ebp - L_WZ) + widen(anchor_of(g) + NET_PATH + 8)));
    return false;
}

void layout_enter(GuestContext& g) {
    guest_push_registers(LAYOUT_SAVES);
    g.ebp = g.esp;
    g.esp -= LAYOUT_LOCALS;
    write_u32(g.ebp - L_LINK, g.eax);
    write_u32(g.ebp - L_ANCHOR, g.edx);
    write_u32(g.eax + NET_HEADING, read_u32(g.edx + NET_HEADING));
}
void layout_leave(GuestContext& g, uint32_t rate) {
    write_u32(link_of(g) + NET_PATH_T, ONE);
    write_u32(link_of(g) + NET_PATH_RATE, rate);
    g.esp = g.ebp;
    guest_pop_registers(LAYOUT_SAVES);
}

// The flight step's frame, from ebp.
inline constexpr uint32_t F_NODE = 4, F_T2 = 8, F_T = 0xC, F_W0 = 0x10, F_W1 = 0x14, F_W2 = 0x18, F_W3 = 0x1C;
inline constexpr uint32_t F_POSITION = 0x2C, F_ORIENTATION = 0x50;

}  // namespace

// 0x42A912 lay_out_spiral_path: eax = link, edx = anchor, one f32 angle on
// the stack (removed). The link takes the anchor's heading and four points
// on ellipses around the anchor's rest point, each further round and grown
// by path_growth's whole part; it starts at point 3 flying out. Keeps ebx,
// ecx, esi, edi, ebp.
void sub_0042A912() {
    LiftedFrame f = lifted_enter(0x42A912);
    GuestContext& g = guest();
    if (stack_check(f, 0x40)) return;
    layout_enter(g);
    wrap(g, RING_WRAP_LIMIT, RING_WRAP_ADD);
    write_u32(g.ebp - L_WX, path_radius_x.get());
    write_u32(g.ebp - L_WY, path_drop.get());
    write_u32(g.ebp - L_WZ, path_radius_z.get());
    if (ellipse_point(f, g, 0, 0x42A990)) return;
    for (uint32_t k = 1; k <= 3; ++k) {
        const uint32_t constants = RING_POINTS + 24 * (k - 1);
        grow(g);
        step(g, constants);
        wrap(g, constants + 8, constants + 16);
        if (ellipse_point(f, g, k, 0x42A990 + 0x90 * k)) return;
    }
    layout_leave(g, RING_RATE);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x42A912, sub_0042A912);

// 0x42AC1E lay_out_arc_spiral_path: eax = link, edx = anchor, on the stack
// f32 angle, arc angle and extra drop (removed). Point 0 lies on an upright
// arc round the anchor's rest point, points 1..3 on the ellipses with the
// drop increased; the link starts at point 3 flying out. Keeps ebx, ecx,
// esi, edi, ebp.
void sub_0042AC1E() {
    LiftedFrame f = lifted_enter(0x42AC1E);
    GuestContext& g = guest();
    if (stack_check(f, 0x40)) return;
    layout_enter(g);
    write_u32(g.ebp - L_WX, path_radius_x.get());
    fpu_load(static_cast<double>(static_cast<int32_t>(path_drop.get())) + widen(g.ebp + ARG_DROP));
    if (call_direct(f, 0x42AC4E, float_to_int_chop)) return;
    write_i32(g.ebp - L_WY, fistp32(unit, 0x42AC4E));
    write_u32(g.ebp - L_WZ, path_radius_z.get());
    double c = 0, s = 0;
    if (trig(f, g, 0x42AC68, crt_cos, widen(g.ebp + ARG_ARC), c)) return;
    write_f32(link_of(g) + NET_PATH, static_cast<float>((c * read_f64(ARC_RADIUS)) * widen_i32(g.ebp - L_WX) +
                                                        widen(anchor_of(g) + NET_PATH)));
    if (trig(f, g, 0x42AC8E, crt_sin, widen(g.ebp + ARG_ARC), s)) return;
    write_f32(link_of(g) + NET_PATH + 4, static_cast<float>(widen(anchor_of(g) + NET_PATH + 4) -
                                                            (s * read_f64(ARC_RADIUS)) * widen_i32(g.ebp - L_WX)));
    write_u32(link_of(g) + NET_PATH + 8, read_u32(anchor_of(g) + NET_PATH + 8));
    grow(g);
    wrap(g, ARC_WRAP_LIMIT, ARC_WRAP_ADD);
    if (ellipse_point(f, g, 1, 0x42ACD0)) return;
    for (uint32_t k = 2; k <= 3; ++k) {
        const uint32_t constants = ARC_POINTS + 24 * (k - 2);
        grow(g);
        step(g, constants);
        wrap(g, constants + 8, constants + 16);
        if (ellipse_point(f, g, k, 0x42ACD0 + 0x90 * (k - 1))) return;
    }
    layout_leave(g, ARC_RATE);
    lifted_return(f, 12);
}
LIFTED_FUNCTION(0x42AC1E, sub_0042AC1E);

// 0x42B086 step_node_flight: eax = a deployed node. Puts its clone at the
// curve's point for path_t, turned like the camera, then moves path_t by
// rate x frame_delta: at 1 (or NaN) the clone is unloaded, the rate's sign
// flips and the node is returned; at 0 it settles with rate 0. Returns eax =
// the new path_t's bits. Keeps every other register.
void sub_0042B086() {
    LiftedFrame f = lifted_enter(0x42B086);
    GuestContext& g = guest();
    if (stack_check(f, 0x74)) return;
    network_enter_frame(g, 0x58);
    write_u32(g.ebp - F_NODE, g.eax);
    const uint32_t node = g.eax;
    const double k = static_cast<double>(read_f32(MIDDLE_WEIGHT));
    write_f32(g.ebp - F_T, read_f32(node + NET_PATH_T));
    const double t = widen(g.ebp - F_T);
    write_f32(g.ebp - F_W2, static_cast<float>(1.0 - t));  // u
    const double u = widen(g.ebp - F_W2);
    write_f32(g.ebp - F_W1, static_cast<float>(u * u));  // a
    write_f32(g.ebp - F_W0, static_cast<float>(widen(g.ebp - F_W1) * u));
    write_f32(g.ebp - F_W1, static_cast<float>((widen(g.ebp - F_W1) * k) * t));
    write_f32(g.ebp - F_T2, static_cast<float>(t * t));  // c
    write_f32(g.ebp - F_W2, static_cast<float>((u * k) * widen(g.ebp - F_T2)));
    write_f32(g.ebp - F_W3, static_cast<float>(widen(g.ebp - F_T2) * t));
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const uint32_t p = node + NET_PATH + 4 * axis;
        const double sum = ((widen(g.ebp - F_W0) * widen(p) + widen(g.ebp - F_W1) * widen(p + 12)) +
                            widen(g.ebp - F_W2) * widen(p + 24)) +
                           widen(g.ebp - F_W3) * widen(p + 36);
        write_f32(node + NET_POSITION + 4 * axis, static_cast<float>(sum));
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
        fpu_load(widen(read_u32(g.ebp - F_NODE) + NET_POSITION + 4 * axis));
        const uint32_t site = 0x42B1A6 + 0x0F * axis;
        if (call_direct(f, ReturnVa::at(site), float_to_int_chop)) return;
        write_i32(g.ebp - F_POSITION + 4 * axis, fistp32(unit, site));
    }
    g.eax = read_u32(read_u32(g.ebp - F_NODE) + NET_MODEL);
    g.edx = g.ebp - F_POSITION;
    if (call_direct(f, 0x42B1E5, node_set_position)) return;
    g.eax = 0;
    g.edx = g.ebp - F_ORIENTATION;
    if (call_direct(f, 0x42B1F3, node_get_orientation)) return;
    g.eax = read_u32(read_u32(g.ebp - F_NODE) + NET_MODEL);
    g.edx = g.ebp - F_ORIENTATION;
    if (call_direct(f, 0x42B204, node_set_orientation)) return;
    const uint32_t n = read_u32(g.ebp - F_NODE);
    write_f32(g.ebp - F_T, static_cast<float>(widen(n + NET_PATH_RATE) * read_f64(FRAME_DELTA) + widen(g.ebp - F_T)));
    if (at_most_or_unordered(1.0, widen(g.ebp - F_T))) {
        write_u32(g.ebp - F_T, ONE);
        g.eax = read_u32(n + NET_MODEL);
        if (call_direct(f, 0x42B238, unload_model)) return;
        const uint32_t m = read_u32(g.ebp - F_NODE);
        write_u8(m + NET_PATH_RATE + 3, static_cast<uint8_t>(read_u8(m + NET_PATH_RATE + 3) + 0x80));
        network_set_flags(m, NET_RETURNED);
    }
    if (at_least_or_unordered(0.0, widen(g.ebp - F_T))) {
        write_u32(g.ebp - F_T, 0);
        write_u32(read_u32(g.ebp - F_NODE) + NET_PATH_RATE, 0);
        network_set_flags(read_u32(g.ebp - F_NODE), NET_SETTLED);
    }
    g.eax = read_u32(g.ebp - F_T);
    write_u32(read_u32(g.ebp - F_NODE) + NET_PATH_T, g.eax);
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B086, sub_0042B086);
