// The group state machine: each first-level group moves one transition
// through its location's table per frame, and its state becomes orders for
// its members.
#include "game/app/app_globals.h"
#include "runtime/memory/arena.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// The rows of table t, or 0 when the table is not readable guest memory.
int32_t table_rows(uint32_t t) {
    if (t == 0 || !arena_range_committed(t, TRANSITION_ROWS)) return 0;
    const int32_t rows = read_i32(t);
    if (rows <= 0 || !arena_range_committed(t + TRANSITION_ROWS, uint64_t{TRANSITION_ROW_SIZE} * rows)) return 0;
    return rows;
}

uint32_t member(uint32_t group, uint32_t i) { return read_u32(group + OBJ_MEMBERS + 4 * i); }

bool below_count(uint32_t group, uint32_t i) {
    return static_cast<int32_t>(i) < read_i32(group + OBJ_MEMBER_COUNT);
}

[[nodiscard]] bool call_with(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, uint32_t eax,
                             uint32_t edx = 0) {
    g.eax = eax;
    g.edx = edx;
    return call_direct(f, site, fn);
}

}  // namespace

// 0x41208F advance_group_states: eax = top group. Each member group's state
// is kept as its previous state, then set by the last table row that applies
// to the state it started with.
void sub_0041208F() {
    LiftedFrame f = lifted_enter(0x41208F);
    GuestContext& g = guest();
    if (stack_check(f, 0x44)) return;
    guest_push_registers(SAVES);
    g.esi = g.eax;
    const uint32_t entry = STATE_TRANSITION_TABLES +
                           4 * read_u32(current_project.get() + PROJECT_STATE_TABLE_INDEX);
    // An index outside the table array, or a table that is not there, has no rows.
    const uint32_t table = arena_range_committed(entry, 4) ? read_u32(entry) : 0;
    const int32_t n = read_i32(g.esi + OBJ_MEMBER_COUNT);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = member(g.esi, static_cast<uint32_t>(i));
        const uint32_t s = read_u32(m + OBJ_GROUP_STATE);
        write_u32(m + OBJ_PREVIOUS_STATE, s);
        const int32_t rows = table_rows(table);
        for (int32_t j = 0; j < rows; ++j) {
            const uint32_t row = table + TRANSITION_ROWS + TRANSITION_ROW_SIZE * static_cast<uint32_t>(j);
            const uint32_t from = read_u32(row + ROW_FROM), mask = read_u32(row + ROW_MASK);
            if (from == s && (read_u32(m + OBJ_CONDITION_BITS) & mask) == mask)
                write_u32(m + OBJ_GROUP_STATE, read_u32(row + ROW_TO));
            if (from == STATE_ANY) write_u32(m + OBJ_GROUP_STATE, read_u32(row + ROW_TO));
        }
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41208F, sub_0041208F);

// 0x413B3B step_group: eax = first-level group. Keeps each member's route
// region current, then gives the members the orders of the group's state.
// ebx = group, edi = member index, esi = member.
void sub_00413B3B() {
    LiftedFrame f = lifted_enter(0x413B3B);
    GuestContext& g = guest();
    if (stack_check(f, 0x34)) return;
    guest_push_registers(SAVES);
    g.ebx = g.eax;
    for (g.edi = 0; below_count(g.ebx, g.edi); ++g.edi) {
        g.esi = member(g.ebx, g.edi);
        if (call_with(f, g, 0x413B6E, find_object_region, g.esi)) return;
        if (g.eax != 0 && g.eax != read_u32(g.esi + OBJ_PATH_ENTRY)) {
            write_u32(g.esi + OBJ_PATH_ENTRY, g.eax);
            write_u32(g.esi + OBJ_PATH_POINT, 0);
            write_u32(g.esi + OBJ_PATH_STEP, 1);
        }
    }
    const uint32_t state = read_u32(g.ebx + OBJ_GROUP_STATE);
    const bool entered = state != read_u32(g.ebx + OBJ_PREVIOUS_STATE);
    if ((state == GROUP_FILE || state == GROUP_WINGS) && entered) {
        // Route entry: every member joins its route at its nearest point.
        for (g.edi = 0; below_count(g.ebx, g.edi); ++g.edi) {
            g.esi = member(g.ebx, g.edi);
            write_u32(g.esi + OBJ_GROUP_STATE, STATE_GO_AND_STOP);
            write_u32(g.esi + OBJ_GROUP_TARGET, read_u32(g.ebx + OBJ_GROUP_TARGET));
            if (call_with(f, g, state == GROUP_FILE ? ReturnVa(0x413C1A) : ReturnVa(0x413D02), nearest_route_point, g.esi)) return;
            write_u32(g.esi + OBJ_PATH_POINT, g.eax);
            write_u8(g.esi + OBJ_CONDITION_BITS, read_u8(g.esi + OBJ_CONDITION_BITS) | COND_NEW_TARGET);
            if (call_with(f, g, state == GROUP_FILE ? ReturnVa(0x413C33) : ReturnVa(0x413D1B), leader_update_goal, g.esi)) return;
        }
    } else if (state == GROUP_FILE || state == GROUP_WINGS || state == GROUP_STAGGER) {
        for (g.edi = 0; below_count(g.ebx, g.edi); ++g.edi) {
            g.esi = member(g.ebx, g.edi);
            write_u32(g.esi + OBJ_GROUP_STATE, STATE_GO_AND_STOP);
            write_u32(g.esi + OBJ_GROUP_TARGET, 0);
            const uint32_t m0 = member(g.ebx, 0), m1 = member(g.ebx, 1);
            bool unwound = false;
            if (state == GROUP_FILE) {
                if (g.edi == 0) unwound = call_with(f, g, 0x413C7D, leader_update_goal, g.esi);
                if (g.edi == 1) unwound = call_with(f, g, 0x413C93, follow_route_behind, g.esi, m0);
                if (g.edi == 2) unwound = call_with(f, g, 0x413CAB, follow_route_behind, g.esi, m1);
            } else if (state == GROUP_WINGS) {
                if (g.edi == 0) unwound = call_with(f, g, 0x413D65, leader_update_goal, g.esi);
                if (g.edi == 1) unwound = call_with(f, g, 0x413D7B, object_set_goal_wing_a, g.esi, m0);
                if (g.edi == 2) unwound = call_with(f, g, 0x413D93, object_set_goal_wing_b, g.esi, m0);
            } else {
                if (g.edi == 1) unwound = call_with(f, g, 0x413E03, object_set_goal_wing_a, g.esi, m0);
                if (g.edi == 2) unwound = call_with(f, g, 0x413E1B, object_set_goal_wing_b, g.esi, m1);
            }
            if (unwound) return;
        }
    } else if (state == GROUP_ASSIGN_TARGETS) {
        if (call_with(f, g, 0x413E3A, assign_group_targets, g.ebx)) return;
    } else if (state == GROUP_MEMBER_CHOICE) {
        if (call_with(f, g, 0x413E52, choose_member_actions, g.ebx)) return;
    } else if (state == GROUP_CHASE && !entered) {
        for (g.edi = 0; below_count(g.ebx, g.edi); ++g.edi) {
            g.esi = member(g.ebx, g.edi);
            write_u32(g.esi + OBJ_GROUP_STATE, STATE_GO_AND_OPEN_RING);
            const ReturnVa site = g.edi == 0 ? ReturnVa(0x413E9A) : g.edi == 1 ? ReturnVa(0x413ECA) : ReturnVa(0x413EFA);
            if (call_with(f, g, site, object_set_goal_to_object, g.esi, read_u32(g.esi + OBJ_GROUP_TARGET))) return;
        }
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x413B3B, sub_00413B3B);
