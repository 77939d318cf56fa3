// The path group's frame: each member in use steers towards its target
// (a new one on arrival), then, with the player within 600 units, draws a
// target around the player and is marked near within 500.
#include <bit>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/groups/groups.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t RAND_DIVISOR = 0x7FFF;
constexpr int32_t RADIUS_SQUARED = 0x48AFC800;       // 360000.0f
constexpr int32_t NEAR_RADIUS_SQUARED = 0x48742400;  // 250000.0f

// update_path_group's ebp frame.
constexpr uint32_t LOCALS = 0x1E0;
constexpr uint32_t PROBE = 0x1E0;  // below ebp: a GameObject the angle routines read
constexpr uint32_t PROBE_X = 0x00, PROBE_YAW = 0x5C, PROBE_PITCH = 0x6C, PROBE_YAW_OFFSET = 0x154;
constexpr uint32_t BEARING = 0x80, PITCH_TO = 0x78, VEC = 0x70, MAT = 0x60, STEP = 0x3C, K = 0x38, LEVELLED = 0x34,
                   COS_E = 0x30, SIN_E = 0x28, COS_A = 0x20, SIN_A = 0x18, ANGLE_A = 0x10, ANGLE_E = 0x08;

double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }
double narrow(double v) { return static_cast<double>(static_cast<float>(v)); }

// One of the angle routines: eax = probe; pushed the result's address, then
// the second and the first coordinate (the callee removes the 20 bytes).
bool angle_to(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, double first, double second,
              uint32_t out) {
    g.esp -= 20;
    write_f64(g.esp, first);
    write_f64(g.esp + 8, second);
    write_u32(g.esp + 16, out);
    g.eax = g.ebp - PROBE;
    return call_direct(f, site, fn);
}

// sin or cos of x, kept in a double slot of the frame.
bool math_into(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, double x, uint32_t out) {
    g.esp -= 8;
    write_f64(g.esp, x);
    if (call_direct(f, site, fn)) return true;
    write_f64(out, fpu_unload());
    return false;
}

}  // namespace

// 0x4189C7 update_path_group: eax = member. Levels the pitch by a quarter;
// within the arrival radius (x-z distance, NaN counting as arrived) draws a
// new target and stands; otherwise turns heading and pitch towards the
// target, blends the velocity towards the direction, moves, and places and
// orients the member's node. eax not kept.
void sub_004189C7() {
    LiftedFrame f = lifted_enter(0x4189C7);
    if (stack_check(f, 0x3BC)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    g.esi = g.eax;  // member
    const uint32_t m = g.esi;
    {
        const double dx = f32_at(m + MEMBER_TARGET) - f32_at(m + MEMBER_POSITION);
        const double dz = f32_at(m + MEMBER_TARGET + 8) - f32_at(m + MEMBER_POSITION + 8);
        uint32_t p = read_u32(m + MEMBER_PITCH);
        if (static_cast<int32_t>(p) >= 2048) p -= 4096;
        p -= static_cast<uint32_t>(static_cast<int32_t>(p) >> 2);
        write_u32(m + MEMBER_PITCH, p & 0xFFF);
        write_u32(g.ebp - LEVELLED, p);
        g.esp -= 8;
        write_f64(g.esp, dz * dz + dx * dx);
    }
    if (call_direct(f, 0x418A4A, crt_sqrt)) return;
    if (!(fpu_unload() >= read_f64(PATH_ARRIVAL_RADIUS))) {
        if (read_u32(g.esi + MEMBER_LEADER) == 0) {
            g.eax = g.esi;
            if (call_direct(f, 0x418A71, pick_path_group_target)) return;
        }
        if (read_u32(g.esi + MEMBER_LEADER) != 0) {
            g.eax = g.esi;
            if (call_direct(f, 0x418A83, pick_leader_target)) return;
        }
        goto done;
    }
    {
        const uint32_t probe = g.ebp - PROBE;
        write_f64(probe + PROBE_X, f32_at(g.esi + MEMBER_POSITION));
        write_f64(probe + PROBE_X + 8, f32_at(g.esi + MEMBER_POSITION + 4));
        write_f64(probe + PROBE_X + 16, f32_at(g.esi + MEMBER_POSITION + 8));
        write_u32(probe + PROBE_YAW, read_u32(g.esi + MEMBER_HEADING));
        write_u32(probe + PROBE_PITCH, read_u32(g.esi + MEMBER_PITCH));
        write_u32(probe + PROBE_YAW_OFFSET, 0);
    }
    if (angle_to(f, g, 0x418B1A, object_bearing_to_point, f32_at(g.esi + MEMBER_TARGET),
                 f32_at(g.esi + MEMBER_TARGET + 8), g.ebp - BEARING))
        return;
    if ((read_u8(g.esi + MEMBER_FLAGS) & MEMBER_NEAR_PLAYER) != 0)
        write_f32(g.ebp - K, static_cast<float>(frame_delta.get() * read_f64(PATH_NEAR_DELTA_FACTOR)));
    else
        write_f32(g.ebp - K, static_cast<float>(frame_delta.get()));
    // Turn up when the bearing is above its threshold, down when below its
    // own (a NaN bearing turns down only); both may hold.
    if (read_f64(g.ebp - BEARING) > read_f64(PATH_TURN_UP_ABOVE)) {
        const double turn = (f32_at(g.esi + MEMBER_SPEED) * f32_at(PATH_TURN_UP_RATE)) * f32_at(g.ebp - K);
        const double v = narrow(turn + narrow(x87::int_at(g.esi + MEMBER_HEADING)));
        if (x87::store_chopped(f, 0x418B8E, unit, v, g.esi + MEMBER_HEADING)) return;
    }
    if (!(read_f64(g.ebp - BEARING) >= read_f64(PATH_TURN_DOWN_BELOW))) {
        const double turn = (f32_at(g.esi + MEMBER_SPEED) * f32_at(PATH_TURN_DOWN_RATE)) * f32_at(g.ebp - K);
        const double v = narrow(narrow(x87::int_at(g.esi + MEMBER_HEADING)) - turn);
        if (x87::store_chopped(f, 0x418BD9, unit, v, g.esi + MEMBER_HEADING)) return;
    }
    if (angle_to(f, g, 0x418C0A, object_pitch_to_point, f32_at(g.esi + MEMBER_TARGET),
                 f32_at(g.esi + MEMBER_TARGET + 4), g.ebp - PITCH_TO))
        return;
    // The limits test the levelled pitch, not what the raise made of it.
    if (read_f64(g.ebp - PITCH_TO) > read_f64(PATH_PITCH_UP_ABOVE) && read_i32(g.ebp - LEVELLED) < 512) {
        const double turn = (f32_at(g.esi + MEMBER_SPEED) * f32_at(PATH_PITCH_UP_RATE)) * f32_at(g.ebp - K);
        const double v = narrow(turn + narrow(x87::int_at(g.esi + MEMBER_PITCH)));
        if (x87::store_chopped(f, 0x418C5E, unit, v, g.esi + MEMBER_PITCH)) return;
    }
    if (!(read_f64(g.ebp - PITCH_TO) >= read_f64(PATH_PITCH_DOWN_BELOW)) && read_i32(g.ebp - LEVELLED) > -512) {
        const double turn = (f32_at(g.esi + MEMBER_SPEED) * f32_at(PATH_PITCH_DOWN_RATE)) * f32_at(g.ebp - K);
        const double v = narrow(narrow(x87::int_at(g.esi + MEMBER_PITCH)) - turn);
        if (x87::store_chopped(f, 0x418CAE, unit, v, g.esi + MEMBER_PITCH)) return;
    }
    // The direction from the angles as they stand, before their masking.
    write_f64(g.ebp - ANGLE_A, ((read_f64(PATH_YAW_OFFSET) - x87::int_at(g.esi + MEMBER_HEADING)) *
                                read_f64(PATH_ANGLE_FACTOR_1)) *
                                   read_f64(PATH_ANGLE_FACTOR_2));
    write_f64(g.ebp - ANGLE_E, (x87::int_at(g.esi + MEMBER_PITCH) * read_f64(PATH_ANGLE_FACTOR_1)) *
                                   read_f64(PATH_ANGLE_FACTOR_2));
    if (x87::store_chopped(f, 0x418CF2, unit, f32_at(g.esi + MEMBER_SPEED) * f32_at(g.ebp - K), g.ebp - STEP))
        return;
    if (math_into(f, g, 0x418D05, crt_cos, read_f64(g.ebp - ANGLE_E), g.ebp - COS_E)) return;
    if (math_into(f, g, 0x418D17, crt_sin, read_f64(g.ebp - ANGLE_E), g.ebp - SIN_E)) return;
    if (math_into(f, g, 0x418D29, crt_cos, read_f64(g.ebp - ANGLE_A), g.ebp - COS_A)) return;
    if (math_into(f, g, 0x418D3B, crt_sin, read_f64(g.ebp - ANGLE_A), g.ebp - SIN_A)) return;
    {
        const double s = x87::int_at(g.ebp - STEP);
        const double cos_e = read_f64(g.ebp - COS_E);
        const double want[3] = {(cos_e * read_f64(g.ebp - COS_A)) * s, read_f64(g.ebp - SIN_E) * s,
                                (cos_e * read_f64(g.ebp - SIN_A)) * s};
        const double blend = read_f64(PATH_VELOCITY_BLEND);
        static constexpr uint32_t ORDER[3] = {0, 2, 1};  // x, z, y
        for (const uint32_t axis : ORDER) {
            const uint32_t v = g.esi + MEMBER_VELOCITY + 4 * axis;
            write_f32(v, static_cast<float>(((want[axis] - f32_at(v)) * blend) + f32_at(v)));
        }
        for (const uint32_t axis : ORDER) {
            const uint32_t p = g.esi + MEMBER_POSITION + 4 * axis;
            write_f32(p, static_cast<float>(f32_at(g.esi + MEMBER_VELOCITY + 4 * axis) + f32_at(p)));
        }
    }
    if (x87::store_chopped(f, 0x418E4A, unit, f32_at(g.esi + MEMBER_POSITION), g.ebp - VEC)) return;
    if (x87::store_chopped(f, 0x418E58, unit, f32_at(g.esi + MEMBER_POSITION + 4), g.ebp - VEC + 4)) return;
    if (x87::store_chopped(f, 0x418E66, unit, f32_at(g.esi + MEMBER_POSITION + 8), g.ebp - VEC + 8)) return;
    g.eax = read_u32(g.esi + MEMBER_NODE);
    g.edx = g.ebp - VEC;
    if (call_direct(f, 0x418E77, node_set_position)) return;
    write_u32(g.esi + MEMBER_HEADING, read_u32(g.esi + MEMBER_HEADING) & 0xFFF);
    write_u32(g.esi + MEMBER_PITCH, read_u32(g.esi + MEMBER_PITCH) & 0xFFF);
    g.eax = 0;
    g.edx = read_u32(g.esi + MEMBER_HEADING);
    g.ebx = 0;
    g.ecx = g.ebp - MAT;
    if (call_direct(f, 0x418EC3, euler_to_matrix)) return;
    g.eax = read_u32(g.esi + MEMBER_NODE);
    g.edx = g.ebp - MAT;
    if (call_direct(f, 0x418ED2, node_set_orientation)) return;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4189C7, sub_004189C7);

// 0x418F17 update_path_group_random: eax = member, edx = the player's
// position (three f64). Clears near_player; with the squared distance below
// 360000.0 draws a target around the player (x, y, z, one draw each:
// (rand << 9, 7, 9) / 32767 plus the axis's offsets), and below 250000.0
// sets near_player. eax and edx not kept.
void sub_00418F17() {
    LiftedFrame f = lifted_enter(0x418F17);
    if (stack_check(f, 0x3C)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= 0x10;
    g.esi = g.eax;  // member
    g.edi = g.edx;  // player position
    {
        const float dx = static_cast<float>(read_f64(g.edi) - f32_at(g.esi + MEMBER_POSITION));
        const float dy = static_cast<float>(read_f64(g.edi + 8) - f32_at(g.esi + MEMBER_POSITION + 4));
        const float dz = static_cast<float>(read_f64(g.edi + 16) - f32_at(g.esi + MEMBER_POSITION + 8));
        const double sum = (static_cast<double>(dy) * dy + static_cast<double>(dx) * dx) + static_cast<double>(dz) * dz;
        write_f32(g.ebp - 4, static_cast<float>(sum));  // d2
    }
    write_u8(g.esi + MEMBER_FLAGS, read_u8(g.esi + MEMBER_FLAGS) & 0xFD);
    if (read_i32(g.ebp - 4) >= RADIUS_SQUARED) goto done;
    {
        static constexpr uint32_t SHIFTS[3] = {9, 7, 9};
        static constexpr uint32_t DRAWS[3] = {0x418FB5, 0x419025, 0x419095};
        for (uint32_t axis = 0; axis < 3; ++axis) {
            if (call_direct(f, ReturnVa::at(DRAWS[axis]), crt_rand)) return;
            const Division q = divide_u64_by_u32(0, g.eax << SHIFTS[axis], RAND_DIVISOR);
            g.edx = q.remainder;
            const uint32_t t = g.esi + MEMBER_TARGET + 4 * axis;
            write_f32(t, static_cast<float>(static_cast<double>(q.quotient)));
            write_f32(t, static_cast<float>(f32_at(t) + f32_at(PATH_PLAYER_DRAW_OFFSET[axis])));
            const uint32_t shift = f32_at(t) > 0.0 ? PATH_PLAYER_ABOVE[axis] : PATH_PLAYER_NOT_ABOVE[axis];
            write_f32(t, static_cast<float>((read_f64(g.edi + 8 * axis) + read_f64(shift)) + f32_at(t)));
        }
    }
    if (read_i32(g.ebp - 4) < NEAR_RADIUS_SQUARED)
        write_u8(g.esi + MEMBER_FLAGS, read_u8(g.esi + MEMBER_FLAGS) | MEMBER_NEAR_PLAYER);
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x418F17, sub_00418F17);

// 0x419141 step_path_group: eax = the player's position; steers and then
// measures each member in use, in index order. eax not kept.
void sub_00419141() {
    LiftedFrame f = lifted_enter(0x419141);
    if (stack_check(f, 0x28)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.edi = g.eax;
    for (g.ebx = 0; static_cast<int32_t>(g.ebx) < static_cast<int32_t>(PATH_MEMBER_COUNT); ++g.ebx) {
        g.esi = PATH_GROUP_MEMBERS + PATH_MEMBER_SIZE * g.ebx;
        if ((read_u8(g.esi + MEMBER_FLAGS) & MEMBER_IN_USE) == 0) continue;
        g.eax = g.esi;
        if (call_direct(f, 0x419170, update_path_group)) return;
        g.eax = g.esi;
        g.edx = g.edi;
        if (call_direct(f, 0x419179, update_path_group_random)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419141, sub_00419141);
