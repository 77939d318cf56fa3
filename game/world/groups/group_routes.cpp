// Routes of group members: the region an object stands in, the nearest route
// point, the leader's goal (wander point, player point, next route point),
// the follower one point behind, and route tracking toward an object.
#include <algorithm>
#include <bit>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t FIXED_GOAL = 0x43FA0000;  // 500.0f
inline constexpr uint32_t NEAREST_START = 0x4CBEBC20;  // 100000000.0f

// Leader constants (f64).
inline constexpr uint32_t WANDER_DECAY = 0x4C3B34, GROWTH_THRESHOLD = 0x4C3B3C, GROWTH_FACTOR = 0x4C3B44,
                          WANDER_OFFSET = 0x4C3B4C, PLAYER_POINT_LIMIT = 0x4C3B54, PLAYER_YAW_ZERO = 0x4C3B5C,
                          STEP_FACTOR_1 = 0x4C3B64, STEP_FACTOR_2 = 0x4C3B6C;
inline constexpr uint32_t WANDER_THRESHOLD_BITS = 0x44000000;  // 512.0f
inline constexpr int32_t PLAYER_POINT_DISTANCE = 500;

inline uint32_t origin_axis(int axis) { return REFERENCE_OBJECT + 8 * static_cast<uint32_t>(axis); }

// A route's last point as the walkers use it: slot 16 would be the entry's
// own fields, which the editor can leave after a refused seventeenth point.
int32_t last_slot(uint32_t region) { return std::min(read_i32(region + REGION_LAST_POINT), ROUTE_LAST_SLOT); }

uint32_t route_slot(uint32_t region, uint32_t point) { return region + REGION_POINTS + ROUTE_POINT_SIZE * point; }

// value rounded toward zero by the guest's chop, stored as an i32.
[[nodiscard]] bool chop(LiftedFrame& f, ReturnVa site, double value, int32_t* out) {
    fpu_load(value);
    if (call_direct(f, site, float_to_int_chop)) return true;
    *out = fistp32(unit, site.va);
    return false;
}

// Goal of ebx = the point slot at esi: the origin truncated per axis plus
// the slot's coordinate, x, y, z in this order.
[[nodiscard]] bool goal_at_slot(LiftedFrame& f, GuestContext& g, const ReturnVa (&sites)[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        int32_t o;
        if (chop(f, sites[axis], read_f64(origin_axis(axis)), &o)) return true;
        const double sum = static_cast<double>(o) + static_cast<double>(read_i32(g.esi + 4 * axis));
        write_f32(g.ebx + OBJ_GOAL_X + 4 * static_cast<uint32_t>(axis), static_cast<float>(sum));
    }
    return false;
}

// The bounce at either end of the route.
void bounce(uint32_t object, uint32_t region) {
    const int32_t last = last_slot(region);
    if (read_i32(object + OBJ_PATH_POINT) > last) {
        write_i32(object + OBJ_PATH_POINT, last);
        write_u32(object + OBJ_PATH_STEP, 0u - read_u32(object + OBJ_PATH_STEP));
    }
    if (read_i32(object + OBJ_PATH_POINT) < 0) {
        write_i32(object + OBJ_PATH_POINT, 0);
        write_u32(object + OBJ_PATH_STEP, 0u - read_u32(object + OBJ_PATH_STEP));
    }
}

void fixed_goal(uint32_t object) {
    write_u32(object + OBJ_GOAL_X, FIXED_GOAL);
    write_u32(object + OBJ_GOAL_Y, 0);
    write_u32(object + OBJ_GOAL_Z, FIXED_GOAL);
}

uint32_t half_size_plus(uint32_t object, uint32_t margin) {
    return static_cast<uint32_t>(read_i32(object + GO_SIZE) >> 1) + margin;
}

}  // namespace

// 0x41304C find_object_region: eax = object -> eax = the first in-use route
// region from its first_region_index on that has no box or holds its
// truncated x and z offsets strictly inside, else 0.
void sub_0041304C() {
    LiftedFrame f = lifted_enter(0x41304C);
    GuestContext& g = guest();
    if (stack_check(f, 0x34)) return;
    guest_push_registers(SAVES);
    g.ebx = g.eax;
    g.ecx = read_u32(g.ebx + OBJ_FIRST_REGION);
    if (static_cast<int32_t>(g.ecx) < 0) g.ecx = 0;  // before the table: start at its first entry
    g.eax = 0;
    for (; static_cast<int32_t>(g.ecx) < static_cast<int32_t>(REGION_COUNT); ++g.ecx) {
        g.esi = current_project.get() + PROJECT_REGIONS + PROJECT_REGION_SIZE * g.ecx;
        const bool route = (read_u8(g.esi + REGION_IN_USE) & 1) && read_u32(g.esi + REGION_TYPE) == 0;
        if (!route) continue;
        if (read_i32(g.esi + REGION_BOX_MIN_X) == 0 && read_i32(g.esi + REGION_BOX_MAX_X) == 0) {
            g.eax = g.esi;
            break;
        }
        int32_t dx, dz;
        if (chop(f, 0x4130D6, read_f64(g.ebx + GO_X) - read_f64(REFERENCE_OBJECT + GO_X), &dx)) return;
        if (!(dx > read_i32(g.esi + REGION_BOX_MIN_X) && dx < read_i32(g.esi + REGION_BOX_MAX_X))) continue;
        if (chop(f, 0x413113, read_f64(g.ebx + GO_Z) - read_f64(REFERENCE_OBJECT + GO_Z), &dz)) return;
        if (dz > read_i32(g.esi + REGION_BOX_MIN_Z) && dz < read_i32(g.esi + REGION_BOX_MAX_Z)) {
            g.eax = g.esi;
            break;
        }
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41304C, sub_0041304C);

// 0x4126EB nearest_route_point: eax = member -> eax = the index of the
// examined route point nearest to it (the last point is never examined), 0
// when none is nearer than 10^4 units. Without a route region the goal
// becomes (500, 0, 500).
void sub_004126EB() {
    LiftedFrame f = lifted_enter(0x4126EB);
    GuestContext& g = guest();
    if (stack_check(f, 0x48)) return;
    const uint32_t m = g.eax;
    const uint32_t r = read_u32(m + OBJ_PATH_ENTRY);
    if (r == 0) {
        fixed_goal(m);
        g.eax = 0;
        lifted_return(f);
        return;
    }
    float best = std::bit_cast<float>(NEAREST_START);
    uint32_t bi = 0;
    // Slot 16 and up lie beyond the point table.
    for (int32_t i = 0; i < std::min(read_i32(r + REGION_LAST_POINT), ROUTE_LAST_SLOT + 1); ++i) {
        const uint32_t p = route_slot(r, static_cast<uint32_t>(i));
        float d[3];
        for (int axis = 0; axis < 3; ++axis) {
            const double point = static_cast<double>(read_i32(p + 4 * axis)) + read_f64(origin_axis(axis));
            d[axis] = static_cast<float>(read_f64(m + 8 * static_cast<uint32_t>(axis)) - point);
        }
        const double dx = d[0], dy = d[1], dz = d[2];
        const float s = static_cast<float>(((dx * dx) + (dy * dy)) + (dz * dz));
        if (below_or_unordered(s, best)) {
            bi = static_cast<uint32_t>(i);
            best = s;
        }
    }
    g.eax = bi;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4126EB, sub_004126EB);

// 0x4121AA leader_update_goal: eax = member -> eax 1 when the goal is the
// player point or the next route point, else 0. Runs the wander timer and
// may pick a wander point; sets goal_radius every call.
void sub_004121AA() {
    LiftedFrame f = lifted_enter(0x4121AA);
    GuestContext& g = guest();
    if (stack_check(f, 0x78)) return;
    guest_push_registers(SAVES);
    constexpr uint32_t LOCAL_A = 0, LOCAL_B = 8, LOCAL_DX = 0x10, LOCAL_DY = 0x18, LOCAL_DZ = 0x20,
                       LOCAL_V = 0x28, FRAME = 0x34;
    g.esp -= FRAME;
    g.ebx = g.eax;
    const uint32_t timer = g.ebx + OBJ_WANDER_TIMER;
    auto wandering = [&g] { return (read_u8(g.ebx + OBJ_FLAGS_AE) & WANDERING) != 0; };

    write_f32(timer, static_cast<float>(static_cast<double>(read_f32(timer)) - frame_delta.get()));
    if (wandering()) write_f32(timer, static_cast<float>(static_cast<double>(read_f32(timer)) * read_f64(WANDER_DECAY)));
    if (static_cast<double>(read_f32(timer)) <= 0.0) {
        write_u32(timer, 0);
        write_u8(g.ebx + OBJ_FLAGS_AE, read_u8(g.ebx + OBJ_FLAGS_AE) & ~WANDERING);
    }
    const double strength = static_cast<double>(read_u32(g.ebx + OBJ_IMPACT));
    if (!(frame_delta.get() * read_f64(GROWTH_THRESHOLD) >= strength) && !wandering()) {
        write_f32(timer, static_cast<float>(((strength * read_f64(GROWTH_FACTOR)) * frame_delta.get()) +
                                            static_cast<double>(read_f32(timer))));
        if (read_i32(timer) > static_cast<int32_t>(WANDER_THRESHOLD_BITS)) {
            write_u32(g.ebx + OBJ_WANDER_TIMER, WANDER_THRESHOLD_BITS);
            const ReturnVa sites[3] = {0x412296, 0x4122C6, 0x4122F6};
            const uint32_t spans[3] = {1000, 200, 1000};
            for (int axis = 0; axis < 3; ++axis) {
                if (call_direct(f, sites[axis], crt_rand)) return;
                const Division q = divide_u64_by_u32(0, g.eax * spans[axis], 0x7FFF);
                const double qd = static_cast<double>(q.quotient);
                const double at = read_f64(g.ebx + 8 * static_cast<uint32_t>(axis));
                const double goal = axis == 1 ? at - qd : (qd + at) + read_f64(WANDER_OFFSET);
                write_f32(g.ebx + OBJ_GOAL_X + 4 * static_cast<uint32_t>(axis), static_cast<float>(goal));
            }
            write_u8(g.ebx + OBJ_FLAGS_AE, read_u8(g.ebx + OBJ_FLAGS_AE) | WANDERING);
            write_u8(g.ebx + OBJ_FLAGS_AD, read_u8(g.ebx + OBJ_FLAGS_AD) | ROUTE_HOLD);
        }
    }
    write_u32(g.ebx + OBJ_GOAL_RADIUS, half_size_plus(g.ebx, 100));

    g.eax = 0;
    if (read_u8(g.ebx + OBJ_FLAGS_AD) & PLAYER_POINT) {
        g.eax = g.ebx;
        g.edx = PLAYER_OBJECT;
        if (call_direct(f, 0x412350, object_distance)) return;
        if (!(static_cast<double>(static_cast<int32_t>(g.eax)) >= read_f64(PLAYER_POINT_LIMIT))) {
            const double k1 = read_f64(STEP_FACTOR_1), k2 = read_f64(STEP_FACTOR_2);
            write_f64(g.esp + LOCAL_A,
                      ((read_f64(PLAYER_YAW_ZERO) - static_cast<double>(read_i32(PLAYER_OBJECT + OBJECT_YAW))) * k1) * k2);
            write_f64(g.esp + LOCAL_B, (static_cast<double>(read_i32(PLAYER_OBJECT + OBJ_PITCH)) * k1) * k2);
            write_i32(g.esp + LOCAL_V, 0);
            write_i32(g.esp + LOCAL_V + 4, 0);
            write_i32(g.esp + LOCAL_V + 8, PLAYER_POINT_DISTANCE);
            // Ten calls in the guest's order; each pair's first result waits on the x87 stack.
            struct Pair {
                LiftedFn first;
                uint32_t first_angle;
                ReturnVa first_site;
                LiftedFn second;
                uint32_t second_angle;
                ReturnVa second_site;
            };
            const auto pair = [&](const Pair& p, double* first, double* second) {
                for (int k = 0; k < 2; ++k) {
                    const uint32_t angle = k == 0 ? p.first_angle : p.second_angle;
                    const double x = read_f64(g.esp + angle);
                    g.esp -= 8;
                    write_f64(g.esp, x);
                    if (call_direct(f, k == 0 ? p.first_site : p.second_site, k == 0 ? p.first : p.second))
                        return true;
                }
                *second = fpu_unload();
                *first = fpu_unload();
                return false;
            };
            const auto v = [&g](int axis) { return static_cast<double>(read_i32(g.esp + LOCAL_V + 4 * axis)); };
            double sa, sb, ca, cb;
            if (pair({crt_sin, LOCAL_A, 0x4123D8, crt_sin, LOCAL_B, 0x4123E6}, &sa, &sb)) return;
            write_f64(g.esp + LOCAL_DX, (sb * sa) * v(0));
            if (pair({crt_cos, LOCAL_A, 0x412400, crt_cos, LOCAL_B, 0x41240E}, &ca, &cb)) return;
            write_f64(g.esp + LOCAL_DX, ((cb * ca) * v(2)) - read_f64(g.esp + LOCAL_DX));
            if (pair({crt_cos, LOCAL_A, 0x41242E, crt_sin, LOCAL_B, 0x41243C}, &ca, &sb)) return;
            write_f64(g.esp + LOCAL_DZ, (sb * ca) * v(0));
            if (pair({crt_sin, LOCAL_A, 0x412456, crt_cos, LOCAL_B, 0x412464}, &sa, &cb)) return;
            write_f64(g.esp + LOCAL_DZ, ((cb * sa) * v(2)) + read_f64(g.esp + LOCAL_DZ));
            if (pair({crt_cos, LOCAL_B, 0x412484, crt_sin, LOCAL_B, 0x412492}, &cb, &sb)) return;
            // cos(b) x vy first, then sin(b) x vz added.
            write_f64(g.esp + LOCAL_DY, (sb * v(2)) + (cb * v(1)));
            write_u32(g.ebx + OBJ_GOAL_RADIUS, half_size_plus(g.ebx, 250));
            write_f32(g.ebx + OBJ_GOAL_X, static_cast<float>(read_f64(PLAYER_OBJECT + GO_X) + read_f64(g.esp + LOCAL_DX)));
            write_f32(g.ebx + OBJ_GOAL_Y, static_cast<float>(read_f64(PLAYER_OBJECT + GO_Y) + read_f64(g.esp + LOCAL_DY)));
            write_f32(g.ebx + OBJ_GOAL_Z, static_cast<float>(read_f64(PLAYER_OBJECT + GO_Z) + read_f64(g.esp + LOCAL_DZ)));
            g.eax = 1;
            g.esp += FRAME;
            guest_pop_registers(SAVES);
            lifted_return(f);
            return;
        }
        g.eax = 0;
    }
    if (read_u8(g.ebx + OBJ_CONDITION_BITS) & COND_NEW_TARGET) {
        const uint32_t r = read_u32(g.ebx + OBJ_PATH_ENTRY);
        if (r == 0) {
            fixed_goal(g.ebx);
            g.eax = 0;
        } else {
            if (read_u8(g.ebx + OBJ_FLAGS_AD) & ROUTE_HOLD)
                write_u8(g.ebx + OBJ_FLAGS_AD, read_u8(g.ebx + OBJ_FLAGS_AD) & ~ROUTE_HOLD);
            else
                write_u32(g.ebx + OBJ_PATH_POINT, read_u32(g.ebx + OBJ_PATH_POINT) + read_u32(g.ebx + OBJ_PATH_STEP));
            bounce(g.ebx, r);
            g.esi = route_slot(r, read_u32(g.ebx + OBJ_PATH_POINT));
            if (goal_at_slot(f, g, {0x41255A, 0x412584, 0x4125AE})) return;
            g.eax = 1;
        }
    }
    g.esp += FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4121AA, sub_004121AA);

// 0x412812 follow_route_behind: eax = follower, edx = the member before it
// -> eax 1 when that member has a route, else 0. The member before gets its
// own radius; the follower its route, one point behind it.
void sub_00412812() {
    LiftedFrame f = lifted_enter(0x412812);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.ebx = g.eax;
    write_u32(g.edx + OBJ_GOAL_RADIUS, half_size_plus(g.edx, 100));
    const uint32_t r = read_u32(g.edx + OBJ_PATH_ENTRY);
    g.eax = 0;
    if (r != 0) {
        write_u32(g.ebx + OBJ_PATH_ENTRY, r);
        write_u32(g.ebx + OBJ_PATH_POINT, read_u32(g.edx + OBJ_PATH_POINT));
        write_u32(g.ebx + OBJ_PATH_STEP, read_u32(g.edx + OBJ_PATH_STEP));
        write_u32(g.ebx + OBJ_PATH_POINT, read_u32(g.ebx + OBJ_PATH_POINT) - read_u32(g.ebx + OBJ_PATH_STEP));
        bounce(g.ebx, r);
        g.esi = route_slot(r, read_u32(g.ebx + OBJ_PATH_POINT));
        if (goal_at_slot(f, g, {0x4128EA, 0x412914, 0x41293E})) return;
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x412812, sub_00412812);

// 0x412C9B route_point_distance_sq: eax = object -> eax = the squared
// horizontal distance between its tracked object and its current route
// point, truncated coordinates; far distances saturate at 0x7FFFFFFF.
void sub_00412C9B() {
    LiftedFrame f = lifted_enter(0x412C9B);
    GuestContext& g = guest();
    if (stack_check(f, 0x3C)) return;
    guest_push_registers(SAVES);
    g.ebx = g.eax;
    int32_t ox, tx, oz, tz;
    if (chop(f, 0x412CC5, read_f64(REFERENCE_OBJECT + GO_X), &ox)) return;
    if (chop(f, 0x412CDC, read_f64(read_u32(g.ebx + OBJ_OWNER_OBJECT) + GO_X), &tx)) return;
    if (chop(f, 0x412D0B, read_f64(REFERENCE_OBJECT + GO_Z), &oz)) return;
    if (chop(f, 0x412D22, read_f64(read_u32(g.ebx + OBJ_OWNER_OBJECT) + GO_Z), &tz)) return;
    const uint32_t p = route_slot(read_u32(g.ebx + OBJ_PATH_ENTRY), read_u32(g.ebx + OBJ_PATH_POINT));
    // The guest's 32-bit squares wrap; these saturate instead.
    const int64_t dx = int64_t{tx} - (int64_t{read_i32(p)} + ox);
    const int64_t dz = int64_t{tz} - (int64_t{read_i32(p + 8)} + oz);
    constexpr int64_t LIMIT = 0x7FFFFFFF;
    const int64_t ax = dx < 0 ? -dx : dx, az = dz < 0 ? -dz : dz;
    const int64_t sum = (ax > 0xFFFF || az > 0xFFFF) ? LIMIT : std::min(ax * ax + az * az, LIMIT);
    g.eax = static_cast<uint32_t>(sum);
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x412C9B, sub_00412C9B);

// 0x412D6C object_track_along_route: eax = object -> eax 1. Moves its route
// point to whichever of it and its two neighbours lies strictly nearest to
// its tracked object and makes that point the goal. Without a tracked
// object or route, or with the point off the route, nothing changes.
void sub_00412D6C() {
    LiftedFrame f = lifted_enter(0x412D6C);
    GuestContext& g = guest();
    if (stack_check(f, 0x48)) return;
    guest_push_registers(SAVES);
    constexpr uint32_t LOCAL_C = 0, LOCAL_DC = 4, LOCAL_N = 8, LOCAL_DN = 12, LOCAL_P = 16, LOCAL_DP = 20, FRAME = 24;
    g.esp -= FRAME;
    g.ebx = g.eax;
    const uint32_t r = read_u32(g.ebx + OBJ_PATH_ENTRY);
    const int32_t c = read_i32(g.ebx + OBJ_PATH_POINT);
    if (read_u32(g.ebx + OBJ_OWNER_OBJECT) == 0 || r == 0 || c < 0 || c > last_slot(r)) {
        g.eax = 1;
        g.esp += FRAME;
        guest_pop_registers(SAVES);
        lifted_return(f);
        return;
    }
    write_i32(g.esp + LOCAL_C, c);
    g.eax = g.ebx;
    if (call_direct(f, 0x412DA1, route_point_distance_sq)) return;
    write_u32(g.esp + LOCAL_DC, g.eax);
    const uint32_t cur = read_u32(g.esp + LOCAL_C);
    write_u32(g.ebx + OBJ_PATH_POINT, cur + 1);
    write_u32(g.esp + LOCAL_N, cur);
    write_u32(g.esp + LOCAL_DN, read_u32(g.esp + LOCAL_DC));
    if (!(static_cast<int32_t>(cur + 1) > last_slot(read_u32(g.ebx + OBJ_PATH_ENTRY)))) {
        write_u32(g.esp + LOCAL_N, cur + 1);
        g.eax = g.ebx;
        if (call_direct(f, 0x412DEB, route_point_distance_sq)) return;
        write_u32(g.esp + LOCAL_DN, g.eax);
    }
    const uint32_t back = read_u32(g.esp + LOCAL_C);
    write_u32(g.ebx + OBJ_PATH_POINT, back);
    write_u32(g.ebx + OBJ_PATH_POINT, back - 1);
    write_u32(g.esp + LOCAL_P, back);
    write_u32(g.esp + LOCAL_DP, read_u32(g.esp + LOCAL_DC));
    if (!(static_cast<int32_t>(back - 1) < 0)) {
        write_u32(g.esp + LOCAL_P, back - 1);
        g.eax = g.ebx;
        if (call_direct(f, 0x412E2F, route_point_distance_sq)) return;
        write_u32(g.esp + LOCAL_DP, g.eax);
    }
    const int32_t dc = read_i32(g.esp + LOCAL_DC), dn = read_i32(g.esp + LOCAL_DN), dp = read_i32(g.esp + LOCAL_DP);
    uint32_t chosen = read_u32(g.esp + LOCAL_C);
    bool any = true;
    if (dc < dn && dc < dp) chosen = read_u32(g.esp + LOCAL_C);
    else if (dn < dc && dn < dp) chosen = read_u32(g.esp + LOCAL_N);
    else if (dp < dc && dp < dn) chosen = read_u32(g.esp + LOCAL_P);
    else any = false;
    write_u32(g.ebx + OBJ_PATH_POINT, chosen);
    if (any) {
        g.esi = route_slot(read_u32(g.ebx + OBJ_PATH_ENTRY), chosen);
        if (goal_at_slot(f, g, {0x412EC6, 0x412EF0, 0x412F1A})) return;
    }
    g.eax = 1;
    g.esp += FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x412D6C, sub_00412D6C);
