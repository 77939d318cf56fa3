// The path group: up to 16 clones of one model placed on the points of the
// location's path-group entry, member 0 leading with random targets in the
// entry's box and member i following member (i - 1) >> 1 around its target.
#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/groups/group_behaviour.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t RAND_DIVISOR = 0x7FFF;
constexpr uint32_t POINT_RAISE = 100;  // members float above their points

uint32_t member(uint32_t i) { return PATH_GROUP_MEMBERS + PATH_MEMBER_SIZE * i; }

// An unsigned 32-bit quotient widened with a zero high half and loaded as a
// double, then stored as f32.
float unsigned_to_f32(uint32_t q) { return static_cast<float>(static_cast<double>(q)); }

}  // namespace

// 0x418735 spawn_path_group: clears the 16 members, then places one on each
// point but the last of the first path-group entry in use (at most 16): a
// clone of one of the two group models (the model chosen by one draw, a
// failed load ending the game with 999), stretched in height by
// ((k & 3) + 3) x the factor, 100 units above its point, speed param / 10;
// then gives member 0 a target in the box and every other record its leader
// and a target around the leader's. eax not kept.
void sub_00418735() {
    LiftedFrame f = lifted_enter(0x418735);
    if (stack_check(f, 0x48)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x20;
    const uint32_t vec = g.ebp - 0x0C;  // Vec3 for node_set_position
    for (g.ebx = 0; g.ebx < PATH_MEMBER_COUNT; ++g.ebx) {
        write_u32(member(g.ebx) + MEMBER_FLAGS, 0);
        write_u32(member(g.ebx) + MEMBER_LEADER, 0);
        write_u32(member(g.ebx) + MEMBER_RESERVED_A, 0);
        write_u32(member(g.ebx) + MEMBER_RESERVED_B, 0);
    }
    for (g.ebx = 0; g.ebx < REGION_COUNT; ++g.ebx) {
        g.esi = current_project.get() + PROJECT_REGIONS + (g.ebx << 8);
        if ((read_u8(g.esi + REGION_IN_USE) & 1) != 0 &&
            read_i32(g.esi + REGION_TYPE) == REGION_KIND_PATH_GROUP)
            break;
    }
    if (g.ebx >= REGION_COUNT) goto done;
    if (call_direct(f, 0x4187CE, crt_rand)) return;
    g.eax = g.eax < 0x4000 ? PATH_GROUP_MODEL_B : PATH_GROUP_MODEL_A;
    if (call_direct(f, 0x4187E9, load_file_by_name)) return;
    path_group_file.set(g.eax);
    if (g.eax == 0xFFFFFFFFu) {
        g.eax = MODEL_MISSING_MESSAGE;
        if (call_direct(f, 0x418801, fatal_error_999)) return;
        goto done;  // the exit came back (a test's fake)
    }
    // A damaged record's last point above 16 would place members past the
    // table: at most 16.
    for (g.ebx = 0; static_cast<int32_t>(g.ebx) < read_i32(g.esi + REGION_LAST_POINT) &&
                    g.ebx < PATH_MEMBER_COUNT;
         ++g.ebx) {
        g.edi = member(g.ebx);
        g.eax = path_group_file.get();
        if (call_direct(f, 0x41882C, clone_model)) return;
        write_u32(g.edi + MEMBER_NODE, g.eax);
        g.edx = 0;
        if (call_direct(f, 0x41883B, node_attach)) return;
        {
            const double factor = static_cast<double>((g.ebx & 3) + 3) * read_f64(PATH_GROUP_HEIGHT_FACTOR);
            write_f32(g.ebp - 0x10, static_cast<float>(factor));
        }
        guest_push32(F32_ONE);
        guest_push32(read_u32(g.ebp - 0x10));
        guest_push32(F32_ONE);
        g.eax = read_u32(g.edi + MEMBER_NODE);
        if (call_direct(f, 0x418870, scale_model)) return;
        {
            const uint32_t point = g.esi + REGION_POINTS + REGION_POINT_SIZE * g.ebx;
            write_f32(g.edi + MEMBER_POSITION, static_cast<float>(read_i32(point)));
            write_f32(g.edi + MEMBER_POSITION + 4,
                      static_cast<float>(static_cast<int32_t>(read_u32(point + 4) + POINT_RAISE)));
            write_f32(g.edi + MEMBER_POSITION + 8, static_cast<float>(read_i32(point + 8)));
        }
        if (x87::store_chopped(f, 0x418899, unit, read_f32(g.edi + MEMBER_POSITION), vec)) return;
        if (x87::store_chopped(f, 0x4188A7, unit, read_f32(g.edi + MEMBER_POSITION + 4), vec + 4)) return;
        if (x87::store_chopped(f, 0x4188B5, unit, read_f32(g.edi + MEMBER_POSITION + 8), vec + 8)) return;
        g.eax = read_u32(g.edi + MEMBER_NODE);
        g.edx = vec;
        if (call_direct(f, 0x4188C6, node_set_position)) return;
        write_u32(g.edi + MEMBER_FLAGS, MEMBER_IN_USE);
        const Division speed = divide_i64_by_i32(read_i32(g.esi + REGION_PARAM) < 0 ? 0xFFFFFFFFu : 0,
                                                 read_u32(g.esi + REGION_PARAM), 10);
        write_f32(g.edi + MEMBER_SPEED, static_cast<float>(static_cast<int32_t>(speed.quotient)));
    }
    path_group_entry.set(g.esi);
    write_u32(member(0) + MEMBER_LEADER, 0);
    g.eax = member(0);
    if (call_direct(f, 0x418920, pick_path_group_target)) return;
    for (g.ebx = 1; g.ebx < PATH_MEMBER_COUNT; ++g.ebx) {
        g.eax = g.ebx;
        if (call_direct(f, 0x418933, link_path_group_leader)) return;
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x418735, sub_00418735);

// 0x418513 pick_path_group_target: eax = member; a random target in the
// box of path_group_entry, axis by axis (x, y, z), one draw each:
// min + (rand x (max - min)) / 32767, unsigned. eax kept.
void sub_00418513() {
    LiftedFrame f = lifted_enter(0x418513);
    if (stack_check(f, 0x2C)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x10;
    g.esi = g.eax;  // member
    static constexpr uint32_t MINS[3] = {REGION_BOX_MIN_X, REGION_BOX_MIN_Y, REGION_BOX_MIN_Z};
    static constexpr uint32_t MAXS[3] = {REGION_BOX_MAX_X, REGION_BOX_MAX_Y, REGION_BOX_MAX_Z};
    static constexpr uint32_t DRAWS[3] = {0x418542, 0x418587, 0x4185CC};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (call_direct(f, ReturnVa::at(DRAWS[axis]), crt_rand)) return;
        const uint32_t entry = path_group_entry.get();
        const uint32_t w = read_u32(entry + MAXS[axis]) - read_u32(entry + MINS[axis]);
        const Division q = divide_u64_by_u32(0, g.eax * w, RAND_DIVISOR);
        g.edx = q.remainder;
        const float t = unsigned_to_f32(q.quotient);
        write_f32(g.esi + MEMBER_TARGET + 4 * axis,
                  static_cast<float>(static_cast<double>(read_i32(entry + MINS[axis])) + t));
    }
    g.eax = g.esi;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x418513, sub_00418513);

// 0x41860F pick_leader_target: eax = member with a leader; a target around
// the leader's current target, axis by axis (x, y, z), one draw each:
// (leader's + offset) + (rand << 8) / 32767. eax kept.
void sub_0041860F() {
    LiftedFrame f = lifted_enter(0x41860F);
    if (stack_check(f, 0x2C)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x10;
    g.esi = g.eax;
    static constexpr uint32_t DRAWS[3] = {0x41862E, 0x418668, 0x4186A2};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (call_direct(f, ReturnVa::at(DRAWS[axis]), crt_rand)) return;
        const Division q = divide_u64_by_u32(0, g.eax << 8, RAND_DIVISOR);
        g.edx = q.remainder;
        const float t = unsigned_to_f32(q.quotient);
        const uint32_t leader = read_u32(g.esi + MEMBER_LEADER);
        const double around = static_cast<double>(read_f32(leader + MEMBER_TARGET + 4 * axis)) +
                              static_cast<double>(read_f32(PATH_LEADER_OFFSET));
        write_f32(g.esi + MEMBER_TARGET + 4 * axis, static_cast<float>(around + t));
    }
    g.eax = g.esi;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41860F, sub_0041860F);

// 0x4186E7 link_path_group_leader: eax = index i (1..15); member i follows
// member (i - 1) >> 1 and draws its first target around that one's. eax =
// member i.
void sub_004186E7() {
    LiftedFrame f = lifted_enter(0x4186E7);
    if (stack_check(f, 0x24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    const uint32_t j = static_cast<uint32_t>(static_cast<int32_t>(g.eax - 1) >> 1);
    g.eax = member(g.eax);
    write_u32(g.eax + MEMBER_LEADER, member(j));
    if (call_direct(f, 0x418722, pick_leader_target)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4186E7, sub_004186E7);
