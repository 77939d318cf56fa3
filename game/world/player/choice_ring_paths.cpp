// The choice ring's paths: every entry's model moved along its cubic path by
// curve_t, the approach paths from object_a to a column beside object_b, and
// the closed loops beside object_b with the current entry nearer.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t ONE = 0x3F800000;          // f32 1.0
inline constexpr uint32_t CURVE_WEIGHT = 0x4C56A8;   // f32 K of the two middle weights

// The approach paths' literals (f64 each).
inline constexpr uint32_t APPROACH_P0_Y = 0x4C56B0;
inline constexpr uint32_t APPROACH_P1_XZ = 0x4C56B8;
inline constexpr uint32_t APPROACH_P1_Y = 0x4C56C0;
inline constexpr uint32_t APPROACH_P2_X = 0x4C56C8;
inline constexpr uint32_t APPROACH_P23_Y = 0x4C56D0;
inline constexpr uint32_t APPROACH_P2_Z = 0x4C56D8;
inline constexpr uint32_t APPROACH_ANGLE_BASE = 0x4C56E0;
inline constexpr uint32_t APPROACH_ANGLE_FACTOR_1 = 0x4C56E8;
inline constexpr uint32_t APPROACH_ANGLE_FACTOR_2 = 0x4C56F0;
inline constexpr uint32_t APPROACH_P3_RADIUS = 0x4C56F8;

// The ring paths' literals (f64 each).
inline constexpr uint32_t LOOP_ANGLE_BASE = 0x4C5720;
inline constexpr uint32_t LOOP_ANGLE_FACTOR_1 = 0x4C5728;
inline constexpr uint32_t LOOP_ANGLE_FACTOR_2 = 0x4C5730;
inline constexpr uint32_t LOOP_P03_Y = 0x4C5738;
inline constexpr uint32_t LOOP_P1_Y = 0x4C5740;
inline constexpr uint32_t LOOP_P2_Y = 0x4C5748;
inline constexpr int32_t LOOP_REACH = 200, LOOP_RADIUS = 150, LOOP_RADIUS_CURRENT = 130;
inline constexpr uint32_t YAW_TURN = 0xA00, YAW_MASK = 0xFFF;

// place_ring_entries' frame, from ebp: t, u, q, t x t and the weights as
// f32, the position as three i32, the orientation's nine.
inline constexpr uint32_t PLACE_SAVES = SAVE_EBX_TO_EBP;
inline constexpr uint32_t PLACE_LOCALS = 0x50;
inline constexpr uint32_t P_T = 4, P_U = 8, P_Q = 0xC, P_S = 0x10, P_W0 = 0x14, P_W1 = 0x18, P_W2 = 0x1C, P_W3 = 0x20;
inline constexpr uint32_t P_POSITION = 0x2C, P_ORIENTATION = 0x50;

double widen(uint32_t va) { return static_cast<double>(read_f32(va)); }
double as_double(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }

// The turned yaw of an object as the angle cos and sin take.
double yaw_angle(uint32_t object, uint32_t base, uint32_t factor_1, uint32_t factor_2) {
    const uint32_t s = (read_u32(object + OBJECT_YAW) + YAW_TURN) & YAW_MASK;
    return ((read_f64(base) - as_double(s)) * read_f64(factor_1)) * read_f64(factor_2);
}

// cos or sin of the f64 at va, taken off the x87 stack into out; the routine
// removes its argument.
[[nodiscard]] bool trig(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, uint32_t va, double& out) {
    const double x = read_f64(va);
    g.esp -= 8;
    write_f64(g.esp, x);
    if (call_direct(f, site, routine)) return true;
    out = fpu_unload();
    return false;
}

}  // namespace

// 0x43F33F place_ring_entries: eax = ring record. Puts every entry's model at
// its path's point for curve_t (truncated), turned like the root camera
// node, then advances curve_t by curve_speed x frame_delta, held at 1.0 (a
// NaN becomes 1.0 too). eax changes; every other register and the x87 stack
// are kept.
void sub_0043F33F() {
    LiftedFrame f = lifted_enter(0x43F33F);
    GuestContext& g = guest();
    if (stack_check(f, 0x68)) return;
    guest_push_registers(PLACE_SAVES);
    g.ebp = g.esp;
    g.esp -= PLACE_LOCALS;
    g.esi = g.eax;
    const double k = widen(CURVE_WEIGHT);
    write_f32(g.ebp - P_T, read_f32(g.esi + RING_CURVE_T));
    const double t = widen(g.ebp - P_T);
    write_f32(g.ebp - P_U, static_cast<float>(1.0 - t));
    const double u = widen(g.ebp - P_U);
    write_f32(g.ebp - P_Q, static_cast<float>(u * u));
    write_f32(g.ebp - P_W0, static_cast<float>(widen(g.ebp - P_Q) * u));
    write_f32(g.ebp - P_W1, static_cast<float>((widen(g.ebp - P_Q) * k) * t));
    write_f32(g.ebp - P_S, static_cast<float>(t * t));
    write_f32(g.ebp - P_W2, static_cast<float>((u * k) * widen(g.ebp - P_S)));
    write_f32(g.ebp - P_W3, static_cast<float>(widen(g.ebp - P_S) * t));
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(read_u8(g.esi + RING_ENTRY_COUNT)); ++g.edi) {
        const uint32_t path = g.esi + RING_ENTRY_PATHS + RING_PATH_SIZE * g.edi;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const uint32_t p = path + 8 * axis;
            const double point = ((widen(g.ebp - P_W1) * read_f64(p + 24) + widen(g.ebp - P_W0) * read_f64(p)) +
                                  widen(g.ebp - P_W2) * read_f64(p + 48)) +
                                 widen(g.ebp - P_W3) * read_f64(p + 72);
            write_f64(g.esi + RING_CURVE_POINT + 8 * axis, point);
        }
        for (uint32_t axis = 0; axis < 3; ++axis) {
            if (x87::store_chopped(f, ReturnVa::at(0x43F4A3 + 0x11 * axis), unit,
                                   read_f64(g.esi + RING_CURVE_POINT + 8 * axis), g.ebp - P_POSITION + 4 * axis))
                return;
        }
        g.eax = read_u32(g.esi + RING_ENTRY_NODES + 4 * g.edi);
        g.edx = g.ebp - P_POSITION;
        if (call_direct(f, 0x43F4DA, node_set_position)) return;
        g.eax = 0;
        g.edx = g.ebp - P_ORIENTATION;
        if (call_direct(f, 0x43F4EA, node_get_orientation)) return;
        g.eax = read_u32(g.esi + RING_ENTRY_NODES + 4 * g.edi);
        g.edx = g.ebp - P_ORIENTATION;
        if (call_direct(f, 0x43F4FF, node_set_orientation)) return;
    }
    write_f32(g.esi + RING_CURVE_T,
              static_cast<float>(widen(g.esi + RING_CURVE_SPEED) * frame_delta.get() + widen(g.ebp - P_T)));
    if (!(1.0 > widen(g.esi + RING_CURVE_T))) write_u32(g.esi + RING_CURVE_T, ONE);
    g.esp = g.ebp;
    guest_pop_registers(PLACE_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F33F, sub_0043F33F);

// 0x43F56E set_approach_paths: eax = object_a, edx = object_b, ebx = ring
// record. Each entry's path runs from beside object_a (entries 50 apart in
// y, spread diagonally in x and z) to a column on object_b's turned bearing.
// Keeps every register but eax.
void sub_0043F56E() {
    LiftedFrame f = lifted_enter(0x43F56E);
    GuestContext& g = guest();
    if (stack_check(f, 0x1C)) return;
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    g.edi = g.edx;
    g.esp -= 8;  // the angle, f64
    const uint32_t angle = g.esp;
    for (g.ecx = 0; static_cast<int32_t>(g.ecx) < static_cast<int32_t>(read_u8(g.ebx + RING_ENTRY_COUNT)); ++g.ecx) {
        const uint32_t b = g.ebx + RING_ENTRY_PATHS + RING_PATH_SIZE * g.ecx;
        const double i30 = as_double(30 * g.ecx), i50 = as_double(50 * g.ecx);
        const double i70 = as_double(70 * g.ecx), i100 = as_double(100 * g.ecx);
        const uint32_t a = g.esi, o = g.edi;
        write_f64(b + 0, i30 + read_f64(a + GO_X));
        write_f64(b + 8, (read_f64(a + GO_Y) + read_f64(APPROACH_P0_Y)) + i50);
        write_f64(b + 16, read_f64(a + GO_Z) - i30);
        write_f64(b + 24, (read_f64(a + GO_X) + read_f64(APPROACH_P1_XZ)) - i100);
        write_f64(b + 32, (read_f64(a + GO_Y) + read_f64(APPROACH_P1_Y)) + i50);
        write_f64(b + 40, (read_f64(a + GO_Z) + read_f64(APPROACH_P1_XZ)) - i70);
        write_f64(b + 48, (read_f64(o + GO_X) + read_f64(APPROACH_P2_X)) + i100);
        write_f64(b + 56, (read_f64(o + GO_Y) + read_f64(APPROACH_P23_Y)) + i50);
        write_f64(b + 64, (read_f64(o + GO_Z) + read_f64(APPROACH_P2_Z)) + i100);
        write_f64(angle, yaw_angle(o, APPROACH_ANGLE_BASE, APPROACH_ANGLE_FACTOR_1, APPROACH_ANGLE_FACTOR_2));
        double c = 0, s = 0;
        if (trig(f, g, 0x43F70A, crt_cos, angle, c)) return;
        write_f64(g.ebx + RING_ENTRY_PATHS + RING_PATH_SIZE * g.ecx + 72,
                  c * read_f64(APPROACH_P3_RADIUS) + read_f64(g.edi + GO_X));
        const double y3 = (read_f64(g.edi + GO_Y) + read_f64(APPROACH_P23_Y)) + as_double(50 * g.ecx);
        write_f64(g.ebx + RING_ENTRY_PATHS + RING_PATH_SIZE * g.ecx + 80, y3);
        if (trig(f, g, 0x43F74C, crt_sin, angle, s)) return;
        write_f64(g.ebx + RING_ENTRY_PATHS + RING_PATH_SIZE * g.ecx + 88,
                  s * read_f64(APPROACH_P3_RADIUS) + read_f64(g.edi + GO_Z));
    }
    g.esp += 8;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F56E, sub_0043F56E);

namespace {

// set_ring_paths' frame: the angle (f64), r1 and r2 (i32).
inline constexpr uint32_t LOOP_LOCALS = 16;
inline constexpr uint32_t L_ANGLE = 0, L_REACH = 8, L_RADIUS = 12;

// One cos or sin of the loop's angle times r2.
[[nodiscard]] bool radial(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, double& out) {
    double v = 0;
    if (trig(f, g, site, routine, g.esp + L_ANGLE, v)) return true;
    out = v * x87::int_at(g.esp + L_RADIUS);
    return false;
}

}  // namespace

// 0x43FB15 set_ring_paths: eax = object, edx = ring record. Every entry's
// closed loop starts on the object's turned bearing, 150 from it (130 for the
// current entry) and 50 higher than the entry before, and swings 200 along
// +x and +z. On return eax = entry_count; every other register and the x87
// stack are kept.
void sub_0043FB15() {
    LiftedFrame f = lifted_enter(0x43FB15);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.ebx = g.eax;
    g.esi = g.edx;
    g.esp -= LOOP_LOCALS;
    for (g.ecx = 0;; ++g.ecx) {
        g.eax = read_u8(g.esi + RING_ENTRY_COUNT);
        if (!(static_cast<int32_t>(g.ecx) < static_cast<int32_t>(g.eax))) break;
        write_i32(g.esp + L_REACH, LOOP_REACH);
        write_i32(g.esp + L_RADIUS, read_u32(g.esi + RING_CURRENT_ENTRY) == g.ecx ? LOOP_RADIUS_CURRENT : LOOP_RADIUS);
        write_f64(g.esp + L_ANGLE, yaw_angle(g.ebx, LOOP_ANGLE_BASE, LOOP_ANGLE_FACTOR_1, LOOP_ANGLE_FACTOR_2));
        auto block = [&g] { return g.esi + RING_ENTRY_PATHS + RING_PATH_SIZE * g.ecx; };
        auto x = [&g] { return read_f64(g.ebx + GO_X); };
        auto y = [&g] { return read_f64(g.ebx + GO_Y); };
        auto z = [&g] { return read_f64(g.ebx + GO_Z); };
        auto reach = [&g] { return x87::int_at(g.esp + L_REACH); };
        double v = 0;
        // P0
        if (radial(f, g, 0x43FB9B, crt_cos, v)) return;
        write_f64(block() + 0, v + x());
        write_f64(block() + 8, (y() + read_f64(LOOP_P03_Y)) + as_double(50 * g.ecx));
        if (radial(f, g, 0x43FBD5, crt_sin, v)) return;
        write_f64(block() + 16, v + z());
        // P1
        if (radial(f, g, 0x43FC0A, crt_cos, v)) return;
        write_f64(block() + 24, v + (reach() + x()));
        write_f64(block() + 32, (y() + read_f64(LOOP_P1_Y)) + as_double(60 * g.ecx));
        if (radial(f, g, 0x43FC4B, crt_sin, v)) return;
        write_f64(block() + 40, v + z());
        // P2
        if (radial(f, g, 0x43FC80, crt_cos, v)) return;
        write_f64(block() + 48, v + x());
        write_f64(block() + 56, (y() + read_f64(LOOP_P2_Y)) + as_double(40 * g.ecx));
        if (radial(f, g, 0x43FCC1, crt_sin, v)) return;
        write_f64(block() + 64, v + (reach() + z()));
        // P3, the start again
        if (radial(f, g, 0x43FCF6, crt_cos, v)) return;
        write_f64(block() + 72, v + x());
        write_f64(block() + 80, (y() + read_f64(LOOP_P03_Y)) + as_double(50 * g.ecx));
        if (radial(f, g, 0x43FD37, crt_sin, v)) return;
        write_f64(block() + 88, v + z());
    }
    g.esp += LOOP_LOCALS;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43FB15, sub_0043FB15);

// 0x43FD80 refresh_ring_paths: eax = an object of the ring. Lays the loops
// out again around the ring's object_b when the ring has entries. eax
// changes; every other register is kept.
void sub_0043FD80() {
    LiftedFrame f = lifted_enter(0x43FD80);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EDX);
    g.edx = CHOICE_RING + read_u32(g.eax + OBJ_RING_INDEX) * CHOICE_RING_SIZE;
    if (read_u8(g.edx + RING_ENTRY_COUNT) != 0) {
        g.eax = read_u32(g.edx + RING_OBJECT_B);
        if (call_direct(f, 0x43FDC6, set_ring_paths)) return;
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43FD80, sub_0043FD80);
