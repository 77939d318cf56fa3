// Targets for a group's members: the members' targets shared out nearest
// first, and each member's own choice between approaching, attacking,
// carrying on and rejoining its route.
#include <algorithm>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

// Both routines keep loop state in ebx, esi and edi, so these are pushed on entry and popped
// before the normal return. eax is outside the set, because it carries arguments and results.
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
inline constexpr uint32_t ENGAGE_ALWAYS = 0x4C3BD4;  // f64

// assign_group_targets' frame at esp.
inline constexpr uint32_t LOCAL_CANDIDATES = 0, LOCAL_CLAIMS = 4 * CANDIDATE_SLOTS,
                          LOCAL_N = LOCAL_CLAIMS + 4 * CANDIDATE_SLOTS, LOCAL_COUNT = LOCAL_N + 4,
                          LOCAL_CHOSEN = LOCAL_COUNT + 4, LOCAL_POSITION = LOCAL_CHOSEN + 4,
                          LOCAL_LIMIT = LOCAL_POSITION + 4, LOCAL_LEVEL = LOCAL_LIMIT + 4, LOCAL_GROUP = LOCAL_LEVEL + 4,
                          ASSIGN_FRAME = LOCAL_GROUP + 4;

// Does no bounds check: i must stay below the group's member count.
uint32_t member(uint32_t group, uint32_t i) { return read_u32(group + OBJ_MEMBERS + 4 * i); }
// Valid only while esp sits at the base of assign_group_targets' frame; the same holds for claims,
// whose slots run parallel to the candidates.
uint32_t candidate(GuestContext& g, uint32_t k) { return read_u32(g.esp + LOCAL_CANDIDATES + 4 * k); }
int32_t claims(GuestContext& g, uint32_t k) { return read_i32(g.esp + LOCAL_CLAIMS + 4 * k); }

// A true result means the caller must return at once, without popping registers or releasing its
// frame. eax and edx are overwritten, so anything still needed has to live in another register or
// on the guest stack.
[[nodiscard]] bool call_with(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn fn, uint32_t eax,
                             uint32_t edx = 0) {
    g.eax = eax;
    g.edx = edx;
    return call_direct(f, site, fn);
}

}  // namespace

// 0x413684 assign_group_targets: eax = first-level group. Merges the
// members' target lists, sorts them by key and gives each member in turn the
// nearest target within 1500 that no earlier member took, else the nearest
// taken by at most one (then two, three) earlier members at any distance.
// ebx = group, esi = member index, edi = candidate position.
void sub_00413684() {
    LiftedFrame f = lifted_enter(0x413684);
    GuestContext& g = guest();
    if (stack_check(f, 0xD8)) return;
    guest_push_registers(SAVES);
    g.esp -= ASSIGN_FRAME;
    g.ebx = g.eax;
    // The work arrays hold three members of five targets each.
    write_i32(g.esp + LOCAL_COUNT, std::min(read_i32(g.ebx + OBJ_MEMBER_COUNT), static_cast<int32_t>(GROUP_CAPACITY)));
    uint32_t n = 0;
    // Builds one list without duplicates: member lists A, B and B, C give A, B, C and n = 3. The
    // stored foe count is clamped, so a bad count cannot run past the member's own list.
    for (int32_t i = 0; i < read_i32(g.esp + LOCAL_COUNT); ++i) {
        const uint32_t m = member(g.ebx, static_cast<uint32_t>(i));
        const int32_t targets = std::clamp(read_i32(m + OBJ_NEAR_FOE_COUNT), 0, static_cast<int32_t>(NEIGHBOUR_LIST_LENGTH));
        for (int32_t j = 0; j < targets; ++j) {
            const uint32_t t = read_u32(m + OBJ_NEAR_FOES + 4 * static_cast<uint32_t>(j));
            uint32_t k = 0;
            while (k < n && candidate(g, k) != t) ++k;
            if (k == n) write_u32(g.esp + LOCAL_CANDIDATES + 4 * n++, t);
        }
    }
    write_u32(g.esp + LOCAL_N, n);
    // Zero or one candidate needs no sorting. crt_qsort takes the array in eax, the count in edx,
    // the element size in ebx and the comparator in ecx, so the group pointer is parked in
    // LOCAL_GROUP while ebx holds 4.
    if (static_cast<int32_t>(n) > 1) {
        g.eax = g.esp + LOCAL_CANDIDATES;
        g.edx = n;
        g.ecx = 0x41315E;  // compare_group_neighbour_distance
        write_u32(g.esp + LOCAL_GROUP, g.ebx);
        g.ebx = 4;
        if (call_direct(f, 0x4137A0, crt_qsort)) return;
        g.ebx = read_u32(g.esp + LOCAL_GROUP);
    }
    // Cleared after the sort because claims are counted by sorted position; the sort moves
    // candidates only.
    for (uint32_t k = 0; k < read_u32(g.esp + LOCAL_N); ++k) write_u32(g.esp + LOCAL_CLAIMS + 4 * k, 0);

    for (g.esi = 0; static_cast<int32_t>(g.esi) < read_i32(g.esp + LOCAL_COUNT); ++g.esi) {
        // The first sorted candidate is the default. With a single candidate no search runs, so
        // each member gets it whatever the distance or the number of claims.
        write_u32(g.esp + LOCAL_CHOSEN, candidate(g, 0));
        write_u32(g.esp + LOCAL_POSITION, 0);
        if (read_i32(g.esp + LOCAL_N) > 1) {
            // Each level admits candidates with at most that many claims; only level 0 also limits
            // distance. Say A is 400 away and already claimed once, and B is unclaimed at 2000.
            // Level 0 skips A and finds B too far; level 1 admits both and picks A, whose claims
            // become 2.
            for (write_i32(g.esp + LOCAL_LEVEL, 0); read_i32(g.esp + LOCAL_LEVEL) <= 3;
                 write_i32(g.esp + LOCAL_LEVEL, read_i32(g.esp + LOCAL_LEVEL) + 1)) {
                const int32_t start = read_i32(g.esp + LOCAL_LEVEL) == 0 ? ASSIGN_NEAR_LIMIT : 0x7FFFFFFF;
                write_i32(g.esp + LOCAL_LIMIT, start);
                for (g.edi = 0; static_cast<int32_t>(g.edi) < read_i32(g.esp + LOCAL_N); ++g.edi) {
                    if (claims(g, g.edi) > read_i32(g.esp + LOCAL_LEVEL)) continue;
                    if (call_with(f, g, 0x41381A, object_distance, member(g.ebx, g.esi), candidate(g, g.edi))) return;
                    // The comparison is strict, so on equal distances the candidate earlier in
                    // sorted order wins, and one exactly at the starting limit is not taken.
                    if (static_cast<int32_t>(g.eax) < read_i32(g.esp + LOCAL_LIMIT)) {
                        write_u32(g.esp + LOCAL_CHOSEN, candidate(g, g.edi));
                        write_u32(g.esp + LOCAL_POSITION, g.edi);
                        write_u32(g.esp + LOCAL_LIMIT, g.eax);
                    }
                }
                // The limit drops below its start only when a candidate was chosen, so this ends
                // the search at the first level that yields one.
                if (read_i32(g.esp + LOCAL_LIMIT) < start) break;
            }
        }
        // With no candidates the member keeps its old target, state and goal.
        if (read_u32(g.esp + LOCAL_N) != 0) {
            // The claim is recorded before the next member searches, which makes the result depend
            // on member order.
            const uint32_t claim = g.esp + LOCAL_CLAIMS + 4 * read_u32(g.esp + LOCAL_POSITION);
            write_u32(claim, read_u32(claim) + 1);
            const uint32_t m = member(g.ebx, g.esi);
            write_u32(m + OBJ_GROUP_TARGET, read_u32(g.esp + LOCAL_CHOSEN));
            write_u32(m + OBJ_GROUP_STATE, STATE_ATTACK);
            if (call_with(f, g, 0x4138D6, object_set_goal_to_object, m, read_u32(g.esp + LOCAL_CHOSEN))) return;
        }
    }
    g.esp += ASSIGN_FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x413684, sub_00413684);

// 0x4138F9 choose_member_actions: eax = first-level group. Each member in
// turn approaches its singled-out object, goes for its nearest target when
// its weight does not fall short of the target's, carries on with its
// leader goal, or rejoins its route. ebx = group, edi = index, esi = member.
void sub_004138F9() {
    LiftedFrame f = lifted_enter(0x4138F9);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    guest_push_registers(SAVES);
    g.esp -= 4;
    g.ebx = g.eax;
    // The count is read once into a stack slot, which bounds the loop even if the group's own
    // count changes during the calls.
    write_u32(g.esp, read_u32(g.ebx + OBJ_MEMBER_COUNT));
    for (g.edi = 0; static_cast<int32_t>(g.edi) < read_i32(g.esp); ++g.edi) {
        g.esi = member(g.ebx, g.edi);
        const uint32_t cond = read_u32(g.esi + OBJ_CONDITION_BITS);
        const uint32_t state = read_u32(g.esi + OBJ_GROUP_STATE);
        // Either the condition bit or the state left by an earlier pass keeps the member on this
        // branch, ahead of any foe.
        if ((cond & COND_RING_PARTNER) || (state & STATE_GO_AND_OPEN_RING)) {
            write_u32(g.esi + OBJ_GROUP_STATE, STATE_GO_AND_OPEN_RING);
            if (call_with(f, g, 0x413950, object_set_goal_to_object, g.esi, read_u32(g.esi + OBJ_GROUP_TARGET))) return;
            // The condition bits are read again after the call. Clearing the state lets the next
            // pass choose afresh, unless COND_RING_PARTNER is still set.
            if (read_u32(g.esi + OBJ_CONDITION_BITS) & COND_RING_CLOSED) write_u32(g.esi + OBJ_GROUP_STATE, 0);
            continue;
        }
        // Only the first entry of the foe list is weighed.
        if (read_i32(g.esi + OBJ_NEAR_FOE_COUNT) > 0) {
            const uint32_t o = read_u32(g.esi + OBJ_NEAR_FOES);
            const double engage = static_cast<double>(read_i32(g.esi + OBJ_ENGAGE_FACTOR));
            double s = 1.0;
            // A factor equal to the ENGAGE_ALWAYS constant skips the weighing and leaves s at 1.0,
            // which attacks. Otherwise damage 10, health 50 and factor 2 give 1000; against a foe
            // of health 80 and damage 15, worth 1200, s is -200 and the member does not attack.
            // Equal weights do attack.
            if (!(engage == read_f64(ENGAGE_ALWAYS))) {
                const double own = (static_cast<double>(read_f32(g.esi + OBJ_HIT_DAMAGE)) *
                                    static_cast<double>(read_f32(g.esi + OBJECT_HEALTH))) * engage;
                const double theirs = static_cast<double>(read_f32(o + OBJECT_HEALTH)) *
                                      static_cast<double>(read_f32(o + OBJ_HIT_DAMAGE));
                s = own - theirs;
            }
            if (at_most_or_unordered(0.0, s)) {
                write_u32(g.esi + OBJ_GROUP_TARGET, o);
                write_u32(g.esi + OBJ_GROUP_STATE, STATE_ATTACK);
                if (call_with(f, g, 0x413A2E, object_set_goal_near_object, g.esi, o)) return;
                continue;
            }
        }
        // A member already travelling its route, or one that has arrived, keeps its current path
        // point; only its target is cleared.
        if ((read_u32(g.esi + OBJ_CONDITION_BITS) & COND_ARRIVED) ||
            (read_u32(g.esi + OBJ_GROUP_STATE) & STATE_GO_AND_STOP)) {
            write_u32(g.esi + OBJ_GROUP_STATE, STATE_GO_AND_STOP);
            write_u32(g.esi + OBJ_GROUP_TARGET, 0);
            if (call_with(f, g, 0x413A7A, leader_update_goal, g.esi)) return;
            continue;
        }
        // Reached from other states, such as STATE_ATTACK once the foe is gone or too strong. The
        // member takes the group's target and restarts from the nearest route point; the state set
        // here sends the next pass through the branch above if nothing else intervenes.
        write_u32(g.esi + OBJ_GROUP_STATE, STATE_GO_AND_STOP);
        write_u32(g.esi + OBJ_GROUP_TARGET, read_u32(g.ebx + OBJ_GROUP_TARGET));
        if (call_with(f, g, 0x413AB4, nearest_route_point, g.esi)) return;
        // The new point and COND_NEW_TARGET are stored before leader_update_goal runs. The byte
        // write touches only the low condition bits.
        write_u32(g.esi + OBJ_PATH_POINT, g.eax);
        write_u8(g.esi + OBJ_CONDITION_BITS, read_u8(g.esi + OBJ_CONDITION_BITS) | COND_NEW_TARGET);
        if (call_with(f, g, 0x413AD6, leader_update_goal, g.esi)) return;
    }
    // The count slot lies below the saved registers, so it must be released before they are
    // popped.
    g.esp += 4;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4138F9, sub_004138F9);
