// The update lists and the group links: clearing a record's group part,
// adding a member, the two groupings of the object table by side, and the
// removal of a record from its group and from the lists.
#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t OBJECT_TABLE_SIZE = 32;
// At most this many objects are grouped; the rest would overrun list C.
inline constexpr uint32_t MAX_GROUPED = LIST_CAPACITY;
// The leaders' grouping holds three records under its top record.
inline constexpr uint32_t MAX_PER_SIDE_LEADERS = 12;

// Appends to a list, refusing an entry beyond its capacity.
void append(uint32_t list, GuestGlobal<uint32_t> count, uint32_t record) {
    const uint32_t n = count.get();
    if (static_cast<int32_t>(n) < 0 || n >= LIST_CAPACITY) return;
    count.set(n + 1);
    write_u32(list + 4 * n, record);
}

// Frames of the groupings: the two side arrays and their counts, and for
// the leaders' grouping its two rows.
inline constexpr uint32_t SIDE_ARRAY = 0x80;  // 32 addresses
inline constexpr uint32_t LOCAL_SIDE0 = 0x000, LOCAL_SIDE1 = 0x080, LOCAL_N0 = 0x100, LOCAL_N1 = 0x104;
inline constexpr uint32_t LOCAL_ROW0 = 0x108, LOCAL_ROW1 = 0x118;  // 3 addresses and a count each
inline constexpr uint32_t ROW_COUNT = 0x0C;
inline constexpr uint32_t GROUPING_FRAME = 0x128;
inline constexpr uint32_t GROUPING_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

bool has(uint32_t object, uint32_t byte, uint8_t bit) { return (read_u8(object + byte) & bit) != 0; }

// Guest calls in a walk: eax and edx as the callee takes them.
[[nodiscard]] bool clear(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t record) {
    g.eax = record;
    return call_direct(f, site, object_clear_group);
}
[[nodiscard]] bool add(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t group, uint32_t member) {
    g.eax = group;
    g.edx = member;
    return call_direct(f, site, group_add_member);
}

// The selection of both groupings: every object in play with a model set
// (and, for the rebuild, not the player's taken-over one) is cleared; those
// that may be grouped go into the array of their side. At most MAX_GROUPED
// objects are taken, in table order.
[[nodiscard]] bool select(LiftedFrame& f, GuestContext& g, ReturnVa site, bool rebuild) {
    write_u32(g.esp + LOCAL_N0, 0);
    write_u32(g.esp + LOCAL_N1, 0);
    for (g.esi = 0; g.esi < OBJECT_TABLE_SIZE; ++g.esi) {
        g.edi = GAME_OBJECTS + GAME_OBJECT_SIZE * g.esi;
        if (has(g.edi, OBJ_FLAGS_AB, OUT_OF_PLAY)) continue;
        if (!has(g.edi, OBJ_FLAGS_A9, DYNAMIC_ACTOR)) continue;
        if (rebuild && g.edi == player_taken_over.get()) continue;
        if (clear(f, g, site, g.edi)) return true;
        if (has(g.edi, OBJ_FLAGS_A9, NO_GROUP)) continue;
        const uint32_t n0 = read_u32(g.esp + LOCAL_N0), n1 = read_u32(g.esp + LOCAL_N1);
        if (n0 + n1 >= MAX_GROUPED) continue;
        if (has(g.edi, OBJ_FLAGS_A9, SIDE_ONE)) {
            write_u32(g.esp + LOCAL_SIDE1 + 4 * n1, g.edi);
            write_u32(g.esp + LOCAL_N1, n1 + 1);
        } else {
            write_u32(g.esp + LOCAL_SIDE0 + 4 * n0, g.edi);
            write_u32(g.esp + LOCAL_N0, n0 + 1);
        }
    }
    return false;
}

void reset_counts() {
    list_a_count.set(0);
    list_b_count.set(list_a_count.get());
    list_c_count.set(list_b_count.get());
}

// (n + 2) / 3, signed: the groups of at most three.
int32_t groups_of_three(int32_t n) {
    const uint32_t v = static_cast<uint32_t>(n) + 2;
    const uint32_t high = static_cast<int32_t>(v) < 0 ? 0xFFFFFFFFu : 0;
    return static_cast<int32_t>(divide_i64_by_i32(high, v, 3).quotient);
}

// One side of the rebuild: first-level groups of three objects, then top
// groups of three first-level groups.
[[nodiscard]] bool rebuild_side(LiftedFrame& f, GuestContext& g, uint32_t array, uint32_t count_slot,
                                uint32_t first_level, uint32_t top, const ReturnVa sites[4]) {
    // The numbers of groups come from the side's count in the frame, read
    // again after every call.
    auto groups = [&] { return groups_of_three(read_i32(g.esp + count_slot)); };
    for (g.esi = 0; static_cast<int32_t>(g.esi) < groups(); ++g.esi) {
        if (clear(f, g, sites[0], group_node(first_level + g.esi))) return true;
        for (g.edi = 3 * g.esi; g.edi < 3 * g.esi + 3; ++g.edi) {
            if (static_cast<int32_t>(g.edi) >= read_i32(g.esp + count_slot)) continue;
            append(LIST_C, list_c_count, read_u32(g.esp + array + 4 * g.edi));
            if (add(f, g, sites[1], group_node(first_level + g.esi), read_u32(g.esp + array + 4 * g.edi))) return true;
        }
    }
    for (g.esi = 0; static_cast<int32_t>(g.esi) < groups_of_three(groups()); ++g.esi) {
        if (clear(f, g, sites[2], group_node(top + g.esi))) return true;
        append(LIST_A, list_a_count, group_node(top + g.esi));
        for (g.edi = 3 * g.esi; g.edi < 3 * g.esi + 3; ++g.edi) {
            if (static_cast<int32_t>(g.edi) >= groups()) continue;
            append(LIST_B, list_b_count, group_node(first_level + g.edi));
            if (add(f, g, sites[3], group_node(top + g.esi), group_node(first_level + g.edi))) return true;
        }
    }
    return false;
}

// One side of the leaders' grouping: in each run of four the fourth leads
// the three before it; the rest go to the remainder record, and the top
// record holds the leaders and the remainder. At most twelve objects of a
// side are taken, which is what the top record's three slots can hold.
[[nodiscard]] bool build_side(LiftedFrame& f, GuestContext& g, uint32_t array, uint32_t count_slot,
                              uint32_t remainder, uint32_t top, const ReturnVa sites[3]) {
    write_u32(g.esp + LOCAL_ROW0 + ROW_COUNT, 0);
    write_u32(g.esp + LOCAL_ROW1 + ROW_COUNT, 0);
    g.ebx = 0;  // the row being filled
    int32_t n = read_i32(g.esp + count_slot);
    if (n > static_cast<int32_t>(MAX_PER_SIDE_LEADERS)) n = MAX_PER_SIDE_LEADERS;
    write_i32(g.esp + count_slot, n);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < read_i32(g.esp + count_slot); ++g.esi) {
        const uint32_t object = read_u32(g.esp + array + 4 * g.esi);
        if (g.ebx == 0) {
            const uint32_t k = read_u32(g.esp + LOCAL_ROW0 + ROW_COUNT);
            write_u32(g.esp + LOCAL_ROW0 + 4 * k, object);
            write_u32(g.esp + LOCAL_ROW0 + ROW_COUNT, k + 1);
            if (k + 1 == 3) g.ebx = 1;
            continue;
        }
        const uint32_t k = read_u32(g.esp + LOCAL_ROW1 + ROW_COUNT);
        write_u32(g.esp + LOCAL_ROW1 + 4 * k, object);
        write_u32(g.esp + LOCAL_ROW1 + ROW_COUNT, k + 1);
        append(LIST_B, list_b_count, object);
        for (g.edi = 0; g.edi < 3; ++g.edi) {
            append(LIST_C, list_c_count, read_u32(g.esp + LOCAL_ROW0 + 4 * g.edi));
            if (add(f, g, sites[0], read_u32(g.esp + array + 4 * g.esi), read_u32(g.esp + LOCAL_ROW0 + 4 * g.edi)))
                return true;
        }
        write_u32(g.esp + LOCAL_ROW0 + ROW_COUNT, 0);
        g.ebx = 0;
    }
    if (read_u32(g.esp + LOCAL_ROW0 + ROW_COUNT) != 0) {
        for (g.edi = 0; static_cast<int32_t>(g.edi) < read_i32(g.esp + LOCAL_ROW0 + ROW_COUNT); ++g.edi) {
            append(LIST_C, list_c_count, read_u32(g.esp + LOCAL_ROW0 + 4 * g.edi));
            if (add(f, g, sites[1], group_node(remainder), read_u32(g.esp + LOCAL_ROW0 + 4 * g.edi))) return true;
        }
        const uint32_t k = read_u32(g.esp + LOCAL_ROW1 + ROW_COUNT);
        write_u32(g.esp + LOCAL_ROW1 + 4 * k, group_node(remainder));
        write_u32(g.esp + LOCAL_ROW1 + ROW_COUNT, k + 1);
    }
    if (read_u32(g.esp + LOCAL_ROW1 + ROW_COUNT) != 0) {
        append(LIST_A, list_a_count, group_node(top));
        for (g.edi = 0; static_cast<int32_t>(g.edi) < read_i32(g.esp + LOCAL_ROW1 + ROW_COUNT); ++g.edi) {
            append(LIST_B, list_b_count, read_u32(g.esp + LOCAL_ROW1 + 4 * g.edi));
            if (add(f, g, sites[2], group_node(top), read_u32(g.esp + LOCAL_ROW1 + 4 * g.edi))) return true;
        }
    }
    return false;
}

// Compacts the first `count` entries of a record list, dropping every entry
// equal to `record`; answers how many are kept.
uint32_t compact(uint32_t base, int32_t count, uint32_t limit, uint32_t record) {
    if (count > static_cast<int32_t>(limit)) count = static_cast<int32_t>(limit);
    uint32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t entry = read_u32(base + 4 * static_cast<uint32_t>(i));
        if (entry == record) continue;
        write_u32(base + 4 * kept, entry);
        ++kept;
    }
    return kept;
}

}  // namespace

// 0x410E5D object_clear_group: eax = record. Zeroes the group part's
// counts, state, target and path entry; members, parent_group, provoker,
// goal point and chances stay. eax comes back holding the record.
void sub_00410E5D() {
    LiftedFrame f = lifted_enter(0x410E5D);
    GuestContext& g = guest();
    if (stack_check(f, 0x0C)) return;
    for (const uint32_t field : {OBJ_MEMBER_COUNT, OBJ_OWNER_OBJECT, OBJ_GROUP_TARGET, OBJ_CONDITION_BITS,
                                 OBJ_STATE_SPARE, OBJ_GROUP_STATE, OBJ_PREVIOUS_STATE, OBJ_PATH_ENTRY,
                                 OBJ_NEAR_FOE_COUNT, OBJ_NEAR_ALLY_COUNT})
        write_u32(g.eax + field, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410E5D, sub_00410E5D);

// 0x410F03 group_add_member: eax = group, edx = member. The member takes the
// next slot and names the group as its parent. A group that already holds
// three (or a count out of range) takes nothing: slot 3 would be its own
// parent_group.
void sub_00410F03() {
    LiftedFrame f = lifted_enter(0x410F03);
    GuestContext& g = guest();
    if (stack_check(f, 0x0C)) return;
    const uint32_t n = read_u32(g.eax + OBJ_MEMBER_COUNT);
    if (n < GROUP_CAPACITY) {
        write_u32(g.eax + OBJ_MEMBER_COUNT, n + 1);
        write_u32(g.eax + OBJ_MEMBERS + 4 * n, g.edx);
        write_u32(g.edx + OBJ_PARENT_GROUP, g.eax);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x410F03, sub_00410F03);

// 0x411565 append_to_list_c: eax = object; refused when the list is full.
void sub_00411565() {
    LiftedFrame f = lifted_enter(0x411565);
    GuestContext& g = guest();
    if (stack_check(f, 0x08)) return;
    append(LIST_C, list_c_count, g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x411565, sub_00411565);

// 0x4115A1 rebuild_update_lists: groups the object table afresh, side 0
// then side 1, into first-level groups of three and top groups of three,
// all of them GroupNodes. The player's taken-over object stays out.
void sub_004115A1() {
    LiftedFrame f = lifted_enter(0x4115A1);
    GuestContext& g = guest();
    if (stack_check(f, GROUPING_FRAME + 0x10)) return;
    guest_push_registers(GROUPING_SAVES);
    g.esp -= GROUPING_FRAME;
    reset_counts();
    if (select(f, g, 0x411647, true)) return;
    static constexpr ReturnVa SIDE0[4] = {0x4116C8, 0x41173E, 0x41178A, 0x411801};
    static constexpr ReturnVa SIDE1[4] = {0x411858, 0x4118CE, 0x41191A, 0x411991};
    if (rebuild_side(f, g, LOCAL_SIDE0, LOCAL_N0, SIDE0_FIRST_LEVEL, SIDE0_TOP, SIDE0)) return;
    if (rebuild_side(f, g, LOCAL_SIDE1, LOCAL_N1, SIDE1_FIRST_LEVEL, SIDE1_TOP, SIDE1)) return;
    g.esp += GROUPING_FRAME;
    guest_pop_registers(GROUPING_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4115A1, sub_004115A1);

// 0x410F55 build_update_lists: the other grouping, side 1 then side 0: in
// each run of four objects the fourth leads the three before it (and so
// stands twice in list B); leftovers go to the side's remainder record.
void sub_00410F55() {
    LiftedFrame f = lifted_enter(0x410F55);
    GuestContext& g = guest();
    if (stack_check(f, GROUPING_FRAME + 0x10)) return;
    guest_push_registers(GROUPING_SAVES);
    g.esp -= GROUPING_FRAME;
    reset_counts();
    static constexpr ReturnVa CLEARS[4] = {0x410F89, 0x410F93, 0x410F9D, 0x410FA7};
    const uint32_t records[4] = {SIDE1_REMAINDER, SIDE1_LEADERS_TOP, SIDE0_REMAINDER, SIDE0_LEADERS_TOP};
    for (uint32_t i = 0; i < 4; ++i)
        if (clear(f, g, CLEARS[i], group_node(records[i]))) return;
    if (select(f, g, 0x411035, false)) return;
    static constexpr ReturnVa SIDE1[3] = {0x411190, 0x41120D, 0x4112A2};
    static constexpr ReturnVa SIDE0[3] = {0x411397, 0x411414, 0x4114A9};
    if (build_side(f, g, LOCAL_SIDE1, LOCAL_N1, SIDE1_REMAINDER, SIDE1_LEADERS_TOP, SIDE1)) return;
    if (build_side(f, g, LOCAL_SIDE0, LOCAL_N0, SIDE0_REMAINDER, SIDE0_LEADERS_TOP, SIDE0)) return;
    g.esp += GROUPING_FRAME;
    guest_pop_registers(GROUPING_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x410F55, sub_00410F55);

// 0x4119B0 remove_object_from_group: eax = record -> eax 1. Drops the record
// from its parent's members, keeping the others in order; the count is the
// number kept, so a record that was no member lowers nothing.
void sub_004119B0() {
    LiftedFrame f = lifted_enter(0x4119B0);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    const uint32_t group = read_u32(g.eax + OBJ_PARENT_GROUP);
    if (group != 0) {
        write_u32(group + OBJ_MEMBER_COUNT,
                  compact(group + OBJ_MEMBERS, read_i32(group + OBJ_MEMBER_COUNT), GROUP_CAPACITY, g.eax));
        write_u32(g.eax + OBJ_PARENT_GROUP, 0);
    }
    g.eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x4119B0, sub_004119B0);

// 0x411A6F remove_object_from_update_lists: eax = record -> eax 1. For lists
// A, B and C in turn: when the record stands in the list it leaves its group
// and the list (every copy of it; the count is the number kept).
void sub_00411A6F() {
    LiftedFrame f = lifted_enter(0x411A6F);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    struct List {
        uint32_t base;
        GuestGlobal<uint32_t> count;
        ReturnVa site;
    };
    static constexpr List LISTS[3] = {
        {LIST_A, list_a_count, 0x411AB3}, {LIST_B, list_b_count, 0x411B4A}, {LIST_C, list_c_count, 0x411BE1}};
    for (const List& list : LISTS) {
        for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(list.count.get()) && g.edi < LIST_CAPACITY;
             ++g.edi) {
            if (read_u32(list.base + 4 * g.edi) != g.esi) continue;
            g.eax = g.esi;
            if (call_direct(f, list.site, remove_object_from_group)) return;
            list.count.set(compact(list.base, static_cast<int32_t>(list.count.get()), LIST_CAPACITY, g.esi));
            break;
        }
    }
    g.eax = 1;
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x411A6F, sub_00411A6F);
