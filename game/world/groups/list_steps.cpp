// The per-frame step of the update lists and its list-C and list-B steps:
// the behaviours by state bit, the condition bits of objects and groups,
// and the small tests beside them.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t FACING_LOW = 0x4C3C7C, FACING_HIGH = 0x4C3C84;
inline constexpr uint32_t GOAL_MARGIN = 0x4C3C8C, RUNNING_MARGIN = 0x4C3C94;
inline constexpr uint32_t ACT_RUN = 4;
inline constexpr int32_t RING_PARTNER_RANGE = 600;

bool state_has(uint32_t object, uint8_t bit) { return (read_u8(object + OBJ_GROUP_STATE) & bit) != 0; }

// Condition bits are set by OR on the byte that holds them.
void set_condition(uint32_t record, uint32_t bit) {
    const uint32_t byte = record + OBJ_CONDITION_BITS + (bit >= 0x100 ? 1 : 0);
    write_u8(byte, read_u8(byte) | static_cast<uint8_t>(bit >= 0x100 ? bit >> 8 : bit));
}

[[nodiscard]] bool call_on(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, uint32_t object) {
    g.eax = object;
    return call_direct(f, site, fn);
}

// |chop(goal - position)| through the guest's chop and abs, widened back.
[[nodiscard]] bool axis_distance(LiftedFrame& f, GuestContext& g, ReturnVa chop_site, ReturnVa abs_site,
                                 double difference, uint32_t slot) {
    fpu_load(difference);
    if (call_direct(f, chop_site, float_to_int_chop)) return true;
    g.eax = static_cast<uint32_t>(fistp32(unit, chop_site.va));
    if (call_direct(f, abs_site, crt_abs)) return true;
    write_u32(slot, g.eax);
    return false;
}

}  // namespace

// 0x414B24 run_state_behaviours: eax = list-C object. Runs the behaviour of
// each state bit set, in the order 0x10, 0x02, 0x04, reading the bits anew
// before each.
void sub_00414B24() {
    LiftedFrame f = lifted_enter(0x414B24);
    GuestContext& g = guest();
    if (stack_check(f, 0x0C)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.ebx = g.eax;
    if (state_has(g.ebx, STATE_GO_AND_OPEN_RING) && call_on(f, g, 0x414B47, go_to_point_and_open_ring, g.ebx)) return;
    if (state_has(g.ebx, STATE_GO_AND_STOP) && call_on(f, g, 0x414B5C, go_to_point_and_stop, g.ebx)) return;
    if (state_has(g.ebx, STATE_ATTACK)) {
        g.edx = read_u32(g.ebx + OBJ_GROUP_TARGET);
        if (call_on(f, g, 0x414B7A, go_to_point_and_attack, g.ebx)) return;
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x414B24, sub_00414B24);

// 0x414B8D object_faces_object: eax = object, edx = other -> eax 1 when the
// bearing toward the other lies strictly inside the facing window.
void sub_00414B8D() {
    LiftedFrame f = lifted_enter(0x414B8D);
    GuestContext& g = guest();
    if (stack_check(f, 0x10)) return;
    g.esp -= 8;
    const uint32_t out = g.esp;
    g.esp -= 20;
    write_f64(g.esp, read_f64(g.edx + GO_X));
    write_f64(g.esp + 8, read_f64(g.edx + GO_Z));
    write_u32(g.esp + 0x10, out);
    if (call_direct(f, 0x414BC1, object_bearing_to_point)) return;
    const double b = read_f64(g.esp);
    g.eax = (b > read_f64(FACING_LOW) && b < read_f64(FACING_HIGH)) ? 1u : 0u;
    g.esp += 8;
    lifted_return(f);
}
LIFTED_FUNCTION(0x414B8D, sub_00414B8D);

// 0x414C06 object_pair_stub_a, 0x414C35 object_pair_stub_b: eax, edx = two
// objects, kept in the frame and not read -> eax 0.
static void pair_stub(uint32_t va, uint32_t frame) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    g.esp -= 8;
    write_u32(g.esp, g.eax);
    write_u32(g.esp + 4, g.edx);
    g.eax = 0;
    g.esp += 8;
    lifted_return(f);
}
void sub_00414C06() { pair_stub(0x414C06, LIFTED_FRAME(0x10)); }
LIFTED_FUNCTION(0x414C06, sub_00414C06);
void sub_00414C35() { pair_stub(0x414C35, LIFTED_FRAME(0x10)); }
LIFTED_FUNCTION(0x414C35, sub_00414C35);

// 0x414C64 object_near_goal_point: eax = object -> eax 1 when its chopped x
// and z distances to the goal point lie within goal_radius plus the margins
// (the second one while running), edge included; else 0.
void sub_00414C64() {
    LiftedFrame f = lifted_enter(0x414C64);
    GuestContext& g = guest();
    if (stack_check(f, 0x18)) return;
    constexpr uint32_t LOCAL_AX = 0, LOCAL_AZ = 4, LOCAL_OBJECT = 8, FRAME = 0x0C;
    g.esp -= FRAME;
    write_u32(g.esp + LOCAL_OBJECT, g.eax);
    if (axis_distance(f, g, 0x414C8E, 0x414C9B,
                      static_cast<double>(read_f32(g.eax + OBJ_GOAL_X)) - read_f64(g.eax + GO_X), g.esp + LOCAL_AX))
        return;
    const uint32_t o = read_u32(g.esp + LOCAL_OBJECT);
    if (axis_distance(f, g, 0x414CB7, 0x414CC4, static_cast<double>(read_f32(o + OBJ_GOAL_Z)) - read_f64(o + GO_Z),
                      g.esp + LOCAL_AZ))
        return;
    const uint32_t object = read_u32(g.esp + LOCAL_OBJECT);
    const double ax = static_cast<double>(read_i32(g.esp + LOCAL_AX));
    const double az = static_cast<double>(read_i32(g.esp + LOCAL_AZ));
    const double d2 = az * az + ax * ax;
    double r = static_cast<double>(read_i32(object + OBJ_GOAL_RADIUS)) + read_f64(GOAL_MARGIN);
    if (read_u32(object + OBJ_CURRENT_ACTION) == ACT_RUN) r = r + read_f64(RUNNING_MARGIN);
    const double r2 = r * r;
    g.eax = d2 > r2 ? 0u : 1u;
    g.esp += FRAME;
    lifted_return(f);
}
LIFTED_FUNCTION(0x414C64, sub_00414C64);

// 0x414D61 update_object_conditions: eax = list-C object. Clears its
// condition bits, refreshes its neighbours and sets the bits afresh: ring
// partner, arrival, target down, ring closed, foes against allies.
void sub_00414D61() {
    LiftedFrame f = lifted_enter(0x414D61);
    GuestContext& g = guest();
    if (stack_check(f, 0x10)) return;
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_EDX | SAVE_ESI;
    guest_push_registers(SAVES);
    g.ebx = g.eax;
    write_u32(g.ebx + OBJ_CONDITION_BITS, 0);
    if (call_on(f, g, 0x414D84, gather_object_neighbours, g.ebx)) return;
    if (call_on(f, g, 0x414D8E, object_ring_enabled, g.ebx)) return;
    if (g.eax == 1) {
        for (g.esi = 0; static_cast<int32_t>(g.esi) < read_i32(g.ebx + OBJ_NEAR_ALLY_COUNT) && g.esi < 5; ++g.esi) {
            const uint32_t q = read_u32(g.ebx + OBJ_NEAR_ALLIES + 4 * g.esi);
            if (!(read_u8(q + OBJ_FLAGS_A9) & RING_PARTNER)) continue;
            if (call_on(f, g, 0x414DC7, object_in_ring, q)) return;
            if (g.eax != 0) continue;
            g.edx = read_u32(g.ebx + OBJ_NEAR_ALLIES + 4 * g.esi);
            if (call_on(f, g, 0x414DE5, object_distance, g.ebx)) return;
            if (static_cast<int32_t>(g.eax) >= RING_PARTNER_RANGE) continue;
            write_u32(g.ebx + OBJ_GROUP_TARGET, read_u32(g.ebx + OBJ_NEAR_ALLIES + 4 * g.esi));
            set_condition(g.ebx, COND_RING_PARTNER);
        }
    }
    if (state_has(g.ebx, STATE_GO_AND_STOP)) {
        if (call_on(f, g, 0x414E3A, object_near_goal_point, g.ebx)) return;
        if (g.eax != 0) {
            set_condition(g.ebx, COND_ARRIVED);
            set_condition(g.ebx, COND_NEW_TARGET);
        }
    }
    if (state_has(g.ebx, STATE_ATTACK)) {
        const uint32_t t = read_u32(g.ebx + OBJ_GROUP_TARGET);
        if (t != 0 && !(static_cast<double>(read_f32(t + OBJECT_HEALTH)) > 0.0)) set_condition(g.ebx, COND_TARGET_DOWN);
    }
    if (state_has(g.ebx, STATE_GO_AND_OPEN_RING)) {
        if (call_on(f, g, 0x414E9B, object_near_goal_point, g.ebx)) return;
        if (g.eax == 0) {
            if (call_on(f, g, 0x414EA9, object_in_ring, g.ebx)) return;
            if (g.eax == 1) {
                if (call_on(f, g, 0x414EB7, close_ring, g.ebx)) return;
                set_condition(g.ebx, COND_RING_CLOSED);
                write_u32(g.ebx + OBJ_GROUP_TARGET, 0);
            }
        }
        if (call_on(f, g, 0x414ED5, object_in_ring, g.ebx)) return;
        if (g.eax == 1) {
            if (call_on(f, g, 0x414EE3, object_ring_enabled, g.ebx)) return;
            if (g.eax == 0) {
                if (call_on(f, g, 0x414EF1, close_ring, g.ebx)) return;
                set_condition(g.ebx, COND_RING_CLOSED);
                write_u32(g.ebx + OBJ_GROUP_TARGET, 0);
            }
        }
    }
    const int32_t foes = read_i32(g.ebx + OBJ_NEAR_FOE_COUNT), allies = read_i32(g.ebx + OBJ_NEAR_ALLY_COUNT);
    if (foes > 0) set_condition(g.ebx, COND_HAS_FOE);
    if (allies > 0) set_condition(g.ebx, COND_HAS_ALLY);
    if (foes > allies) set_condition(g.ebx, COND_MORE_FOES);
    if (allies > foes) set_condition(g.ebx, COND_MORE_ALLIES);
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x414D61, sub_00414D61);

// 0x414F6D update_group_conditions: eax = first-level group. Sets the
// group's condition bits from its members', summarising after every member
// (so 0x04 and 0x400, or 0x10 and 0x20, can both stand). At most the three
// member slots are walked.
void sub_00414F6D() {
    LiftedFrame f = lifted_enter(0x414F6D);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    const uint32_t group = g.eax;
    write_u32(group + OBJ_CONDITION_BITS, 0);
    bool foe = false, ally = false, partner = false;
    int32_t more_foes = 0, more_allies = 0;
    int32_t n = read_i32(group + OBJ_MEMBER_COUNT);
    if (n > static_cast<int32_t>(GROUP_CAPACITY)) n = static_cast<int32_t>(GROUP_CAPACITY);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = read_u32(group + OBJ_MEMBERS + 4 * static_cast<uint32_t>(i));
        if (m != 0) {
            const uint32_t s = read_u32(m + OBJ_GROUP_STATE), c = read_u32(m + OBJ_CONDITION_BITS);
            if (c & COND_HAS_FOE) foe = true;
            if (c & COND_HAS_ALLY) ally = true;
            if (c & COND_RING_PARTNER) partner = true;
            if (c & COND_MORE_FOES) ++more_foes;
            if (c & COND_MORE_ALLIES) ++more_allies;
            if ((s & STATE_GO_AND_STOP) && (c & COND_ARRIVED) && i == 0) set_condition(group, COND_ARRIVED);
            if ((s & STATE_GO_AND_OPEN_RING) && (c & COND_RING_CLOSED)) set_condition(group, COND_RING_CLOSED);
        }
        set_condition(group, foe ? COND_HAS_FOE : COND_TARGET_DOWN);
        if (ally) set_condition(group, COND_HAS_ALLY);
        if (more_foes > more_allies) set_condition(group, COND_MORE_FOES);
        if (more_allies > more_foes) set_condition(group, COND_MORE_ALLIES);
        if (partner) set_condition(group, COND_RING_PARTNER);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x414F6D, sub_00414F6D);

// 0x415109 step_update_lists: the five passes over the lists, each over its
// whole list with the count and entry read anew at every step: list A
// state machine, list B group step, list C behaviours, list C conditions,
// list B conditions. A pass walks at most the list's 16 entries.
void sub_00415109() {
    LiftedFrame f = lifted_enter(0x415109);
    GuestContext& g = guest();
    if (stack_check(f, 0x0C)) return;
    guest_push_registers(SAVE_ESI);
    struct Pass {
        uint32_t base;
        GuestGlobal<uint32_t> count;
        LiftedFn routine;
        ReturnVa site;
    };
    const Pass passes[5] = {{LIST_A, list_a_count, advance_group_states, 0x41513E},
                            {LIST_B, list_b_count, step_group, 0x415180},
                            {LIST_C, list_c_count, run_state_behaviours, 0x4151C2},
                            {LIST_C, list_c_count, update_object_conditions, 0x415204},
                            {LIST_B, list_b_count, update_group_conditions, 0x415246}};
    for (const Pass& p : passes) {
        for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(p.count.get()) && g.esi < LIST_CAPACITY;
             ++g.esi) {
            if (call_on(f, g, p.site, p.routine, read_u32(p.base + 4 * g.esi))) return;
        }
    }
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x415109, sub_00415109);
