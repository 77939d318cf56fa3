// Goals at or beside another object: its position, a wing slot around a
// reference member, and a point ahead of an object that is attacking.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI;

struct Wing {
    uint32_t entry, yaw_offset;
    uint32_t zero_yaw, factor_1, factor_2, distance;  // f64 constants
    ReturnVa cos_site, sin_site;
};
inline constexpr Wing WING_A{0x412A0F, 0xA00, 0x4C3B74, 0x4C3B7C, 0x4C3B84, 0x4C3B8C, 0x412A84, 0x412AAA};
inline constexpr Wing WING_B{0x412AD5, 0x600, 0x4C3B94, 0x4C3B9C, 0x4C3BA4, 0x4C3BAC, 0x412B4A, 0x412B70};

inline constexpr uint32_t NEAR_FACTOR_1 = 0x4C3BB4, NEAR_FACTOR_2 = 0x4C3BBC;
inline constexpr float NEAR_DISTANCE = 350.0f;

uint32_t pair_radius(uint32_t a, uint32_t b) {
    const uint32_t sum = read_u32(a + GO_SIZE) + read_u32(b + GO_SIZE);
    return static_cast<uint32_t>(static_cast<int32_t>(sum) >> 1) + 100;
}

// cos or sin of t, pushed as the routine's one argument; the result in ST0.
[[nodiscard]] bool trig(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, double t) {
    g.esp -= 8;
    write_f64(g.esp, t);
    return call_direct(f, site, routine);
}

// ebx = member, esi = reference; the angle in the frame at esp.
void wing_slot(const Wing& w, uint32_t frame) {
    LiftedFrame f = lifted_enter(w.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVES);
    g.esp -= 8;
    g.ebx = g.eax;
    g.esi = g.edx;
    write_u32(g.ebx + OBJ_GOAL_RADIUS, pair_radius(g.ebx, g.esi));
    const uint32_t a = (read_u32(g.esi + OBJECT_YAW) + w.yaw_offset) & 0xFFF;
    write_f64(g.esp, ((read_f64(w.zero_yaw) - static_cast<double>(a)) * read_f64(w.factor_1)) * read_f64(w.factor_2));
    if (trig(f, g, w.cos_site, crt_cos, read_f64(g.esp))) return;
    write_f32(g.ebx + OBJ_GOAL_X, static_cast<float>(fpu_unload() * read_f64(w.distance) + read_f64(g.esi + GO_X)));
    write_f32(g.ebx + OBJ_GOAL_Y, static_cast<float>(read_f64(g.esi + GO_Y)));
    if (trig(f, g, w.sin_site, crt_sin, read_f64(g.esp))) return;
    write_f32(g.ebx + OBJ_GOAL_Z, static_cast<float>(fpu_unload() * read_f64(w.distance) + read_f64(g.esi + GO_Z)));
    g.esp += 8;
    guest_pop_registers(SAVES);
    lifted_return(f);
}

}  // namespace

// 0x41299C object_set_goal_to_object: eax = object, edx = other. The goal is
// the other's position, the radius half the two sizes plus 100. Without an
// other object nothing changes.
void sub_0041299C() {
    LiftedFrame f = lifted_enter(0x41299C);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    if (g.edx != 0) {  // a target cleared in this frame
        write_u32(g.eax + OBJ_GOAL_RADIUS, pair_radius(g.eax, g.edx));
        write_f32(g.eax + OBJ_GOAL_X, static_cast<float>(read_f64(g.edx + GO_X)));
        write_f32(g.eax + OBJ_GOAL_Y, static_cast<float>(read_f64(g.edx + GO_Y)));
        write_f32(g.eax + OBJ_GOAL_Z, static_cast<float>(read_f64(g.edx + GO_Z)));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x41299C, sub_0041299C);

// 0x412A0F object_set_goal_wing_a: eax = member, edx = reference. The goal on
// the circle around the reference, at its yaw plus 0xA00 steps.
void sub_00412A0F() { wing_slot(WING_A, LIFTED_FRAME(0x38)); }
LIFTED_FUNCTION(0x412A0F, sub_00412A0F);

// 0x412AD5 object_set_goal_wing_b: the same at the yaw plus 0x600 steps.
void sub_00412AD5() { wing_slot(WING_B, LIFTED_FRAME(0x38)); }
LIFTED_FUNCTION(0x412AD5, sub_00412AD5);

// 0x412B9B object_set_goal_near_object: eax = object, edx = other. The goal is
// the other's position, or 350 units off it along its yaw while it performs
// action 4, 0x2C or 0x2D.
void sub_00412B9B() {
    LiftedFrame f = lifted_enter(0x412B9B);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVES);
    g.esp -= 12;  // the angle (f64) and the distance (f32)
    g.ebx = g.eax;
    g.esi = g.edx;
    write_u32(g.ebx + OBJ_GOAL_RADIUS, pair_radius(g.ebx, g.esi));
    const uint32_t k = (0x1000u - read_u32(g.esi + OBJECT_YAW)) & 0xFFF;
    write_f64(g.esp, (static_cast<double>(k) * read_f64(NEAR_FACTOR_1)) * read_f64(NEAR_FACTOR_2));
    const uint32_t action = read_u32(g.esi + OBJ_CURRENT_ACTION);
    write_f32(g.esp + 8, action == 4 || action == 0x2C || action == 0x2D ? NEAR_DISTANCE : 0.0f);
    if (trig(f, g, 0x412C2E, crt_cos, read_f64(g.esp))) return;
    const double d = read_f32(g.esp + 8);
    write_f32(g.ebx + OBJ_GOAL_X, static_cast<float>((fpu_unload() * d) + read_f64(g.esi + GO_X)));
    write_f32(g.ebx + OBJ_GOAL_Y, static_cast<float>(read_f64(g.esi + GO_Y)));
    if (trig(f, g, 0x412C62, crt_sin, read_f64(g.esp))) return;
    const double dz = read_f32(g.esp + 8);
    write_f32(g.ebx + OBJ_GOAL_Z, static_cast<float>((fpu_unload() * dz) + read_f64(g.esi + GO_Z)));
    g.esp += 12;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x412B9B, sub_00412B9B);
