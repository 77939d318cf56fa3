// The current location's region entries acting on the controlled object:
// camera zones send the camera to their nearest path point, health zones
// step its health.
#include <bit>

#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

static UnitState unit;

namespace {
// The box test's chopped coordinate, in the frame.
inline constexpr uint32_t LOCAL_COORDINATE = 0;
inline constexpr uint32_t LOCALS = 4;
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;  // not edx
inline constexpr double NO_POINT_NEARER = 100000000.0;
inline constexpr uint32_t HOLD_TIME = 20;
inline constexpr float HEALTH_HIT = 10.0f;
inline constexpr double HEALTH_FLOOR = 1.0;
inline constexpr double HEALTH_CAP = 120.0;

struct BoxSites {
    ReturnVa x, y, z;
};
inline constexpr BoxSites CAMERA_BOX{ReturnVa::at(0x42078C), ReturnVa::at(0x4207B2), ReturnVa::at(0x4207D8)};
inline constexpr BoxSites HEALTH_BOX{ReturnVa::at(0x4208A1), ReturnVa::at(0x4208CA), ReturnVa::at(0x4208F3)};

struct Divisors {
    uint32_t test, step;
};
inline constexpr Divisors WITHOUT_BOX{0x4C4774, 0x4C477C};
inline constexpr Divisors WITH_BOX{0x4C4784, 0x4C478C};

bool has_no_box(uint32_t entry) {
    return read_u32(entry + REGION_BOX_MIN_X) + read_u32(entry + REGION_BOX_MAX_X) +
               read_u32(entry + REGION_BOX_MIN_Z) ==
           0;
}

// One axis: the coordinate chopped toward zero strictly between the bounds.
// Answers true when the chop unwound the frame; `inside` keeps the answer.
[[nodiscard]] bool axis(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t position, uint32_t lower,
                        uint32_t upper, bool& inside) {
    if (x87::store_chopped(f, site, unit, read_f64(g.esi + position), g.esp + LOCAL_COORDINATE)) return true;
    const int32_t c = read_i32(g.esp + LOCAL_COORDINATE);
    inside = read_i32(g.ebx + lower) < c && c < read_i32(g.ebx + upper);
    return false;
}

// The box test of entry ebx against object esi: x, then y, then z, stopping
// at the first axis that fails.
[[nodiscard]] bool box_test(LiftedFrame& f, GuestContext& g, const BoxSites& sites, bool& inside) {
    if (axis(f, g, sites.x, OBJ_POSITION_X, REGION_BOX_MIN_X, REGION_BOX_MAX_X, inside)) return true;
    if (!inside) return false;
    if (axis(f, g, sites.y, OBJ_POSITION_Y, REGION_BOX_MIN_Y, REGION_BOX_MAX_Y, inside)) return true;
    if (!inside) return false;
    return axis(f, g, sites.z, OBJ_POSITION_Z, REGION_BOX_MIN_Z, REGION_BOX_MAX_Z, inside);
}

[[nodiscard]] bool camera_zone(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = g.ebx;
    g.edx = g.esi;
    return call_direct(f, site, post_region_camera_command);
}

// The health step of object esi by entry ebx's speed; a step that would
// leave 1.0 or less is a hit of 10.0 instead. The 120.0 cap follows both.
[[nodiscard]] bool health_step(LiftedFrame& f, GuestContext& g, const Divisors& d, ReturnVa hit_site) {
    const double speed = x87::int_at(g.ebx + REGION_PARAM);
    const double t = static_cast<double>(read_f32(g.esi + OBJECT_HEALTH)) - speed / read_f64(d.test);
    if (!(HEALTH_FLOOR < t)) {
        guest_push32(std::bit_cast<uint32_t>(HEALTH_HIT));
        g.eax = g.esi;
        if (call_direct(f, hit_site, damage_object)) return true;
    } else {
        const double step = x87::int_at(g.ebx + REGION_PARAM) / read_f64(d.step);
        write_f32(g.esi + OBJECT_HEALTH,
                  static_cast<float>(static_cast<double>(read_f32(g.esi + OBJECT_HEALTH)) - step));
    }
    if (static_cast<double>(read_f32(g.esi + OBJECT_HEALTH)) > HEALTH_CAP)
        write_f32(g.esi + OBJECT_HEALTH, static_cast<float>(HEALTH_CAP));
    return false;
}
}  // namespace

// 0x4206F9 apply_region_entries: eax = the controlled object. Entries in use
// of type 8 aim the camera, type 9 step the health; the others are left.
// Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004206F9() {
    LiftedFrame f = lifted_enter(0x4206F9);
    GuestContext& g = guest();
    if (stack_check(f, 0x3C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= LOCALS;
    g.esi = g.eax;
    for (g.edi = 0; g.edi < REGION_COUNT; ++g.edi) {
        g.ebx = current_project.get() + PROJECT_REGIONS + PROJECT_REGION_SIZE * g.edi;
        if ((read_u8(g.ebx + REGION_IN_USE) & 0x01) == 0) continue;
        bool inside = false;
        if (read_u32(g.ebx + REGION_TYPE) == REGION_CAMERA_ZONE) {
            if (has_no_box(g.ebx)) {
                if (camera_zone(f, g, ReturnVa::at(0x42077D))) return;
            } else {
                if (box_test(f, g, CAMERA_BOX, inside)) return;
                if (inside && camera_zone(f, g, ReturnVa::at(0x4207FE))) return;
            }
        }
        if (read_u32(g.ebx + REGION_TYPE) == REGION_HEALTH_ZONE) {
            if (has_no_box(g.ebx)) {
                if (health_step(f, g, WITHOUT_BOX, ReturnVa::at(0x420853))) return;
            } else {
                if (box_test(f, g, HEALTH_BOX, inside)) return;
                if (inside && health_step(f, g, WITH_BOX, ReturnVa::at(0x42093B))) return;
            }
        }
    }
    g.eax = g.edi;
    g.esp += LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4206F9, sub_004206F9);

// 0x4205E1 post_region_camera_command: eax = region entry, edx = object.
// Fills region_camera_block with the path point nearest to the object
// (point 0 when none is nearer than 10000 units), the object and 20, and
// posts camera command 0x2D on it. At most the sixteen stored points are
// walked, whatever the last index says. Preserves ebx, ecx, esi, edi, ebp.
void sub_004205E1() {
    LiftedFrame f = lifted_enter(0x4205E1);
    GuestContext& g = guest();
    if (stack_check(f, 0x54)) return;
    guest_push_registers(SAVES);
    g.ebx = g.eax;
    g.esi = g.edx;
    double best = NO_POINT_NEARER;
    uint32_t best_index = 0;
    const int32_t last = read_i32(g.ebx + REGION_LAST_POINT);
    for (int32_t k = 0; k <= last && k <= ROUTE_LAST_SLOT; ++k) {
        const uint32_t point = g.ebx + REGION_POINTS + ROUTE_POINT_SIZE * static_cast<uint32_t>(k);
        const double dx = read_f64(g.esi + OBJ_POSITION_X) - x87::int_at(point);
        const double dy = read_f64(g.esi + OBJ_POSITION_Y) - x87::int_at(point + 4);
        const double dz = read_f64(g.esi + OBJ_POSITION_Z) - x87::int_at(point + 8);
        const double d2 = (dx * dx + dy * dy) + dz * dz;
        if (d2 < best) {
            best = d2;
            best_index = static_cast<uint32_t>(k);
        }
    }
    const uint32_t chosen = g.ebx + REGION_POINTS + ROUTE_POINT_SIZE * best_index;
    write_u32(REGION_CAMERA_BLOCK, read_u32(chosen));
    write_u32(REGION_CAMERA_BLOCK + 4, read_u32(chosen + 4));
    write_u32(REGION_CAMERA_BLOCK + 8, read_u32(chosen + 8));
    write_u32(REGION_CAMERA_BLOCK + 12, g.esi);
    write_u32(REGION_CAMERA_BLOCK + 16, HOLD_TIME);
    g.eax = CAMERA_TRACKING_SHOT;
    g.edx = REGION_CAMERA_BLOCK;
    g.ebx = 0;
    if (call_direct(f, 0x4206F1, post_camera_command)) return;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4205E1, sub_004205E1);
