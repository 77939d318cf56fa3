// An object's target and ally lists, nearest first, their sort order, and
// the whole distance between two objects.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t BEARING_HIGH = 0x4C3BC4, BEARING_LOW = 0x4C3BCC;
inline constexpr uint32_t COMPARE_GROUP_NEIGHBOUR_DISTANCE = 0x41315E;
inline constexpr double TWO_31 = 2147483648.0;

// The work arrays and locals at esp: the ally array follows the target
// array, so a 34th target lands in ally slot 0 of a call without allies.
inline constexpr uint32_t WORK_TARGETS = 0, WORK_ALLIES = 4 * TARGET_WORK_SLOTS;
inline constexpr uint32_t LOCAL_BEARING = WORK_ALLIES + 4 * ALLY_WORK_SLOTS, LOCAL_R2 = LOCAL_BEARING + 8,
                          LOCAL_NT = LOCAL_R2 + 8, LOCAL_NA = LOCAL_NT + 4, GATHER_FRAME = LOCAL_NA + 4;

bool never_gathered(uint32_t object) { return (read_u32(object + OBJ_FLAGS_AC) & OBJ_UNLISTED) != 0; }
bool same_side(uint32_t a, uint32_t b) {
    return ((read_u32(a + GO_FLAGS) ^ read_u32(b + GO_FLAGS)) & OBJ_SIDE) == 0;
}

void append(GuestContext& g, uint32_t array, uint32_t count_slot, uint32_t object) {
    const uint32_t n = read_u32(g.esp + count_slot);
    write_u32(g.esp + array + 4 * n, object);
    write_u32(g.esp + count_slot, n + 1);
}

// The key of t seen from self: f32((dx^2 + dy^2) + dz^2).
void measure(uint32_t self, uint32_t t) {
    const double dx = read_f64(t + GO_X) - read_f64(self + GO_X);
    const double dy = read_f64(t + GO_Y) - read_f64(self + GO_Y);
    const double dz = read_f64(t + GO_Z) - read_f64(self + GO_Z);
    write_f32(t + OBJ_NEIGHBOUR_DISTANCE, static_cast<float>((dx * dx + dy * dy) + dz * dz));
}

[[nodiscard]] bool sort(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t array, uint32_t count) {
    g.eax = array;
    g.edx = count;
    g.ebx = 4;
    g.ecx = COMPARE_GROUP_NEIGHBOUR_DISTANCE;
    return call_direct(f, site, crt_qsort);
}

void store(uint32_t self, uint32_t from, uint32_t n, uint32_t list, uint32_t count) {
    if (static_cast<int32_t>(n) > static_cast<int32_t>(NEIGHBOUR_LIST_LENGTH)) n = NEIGHBOUR_LIST_LENGTH;
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(n); ++k)
        write_u32(self + list + 4 * k, read_u32(from + 4 * k));
    write_u32(self + count, n);
}

}  // namespace

// 0x4131A4 gather_object_neighbours: eax = self. Its target list (group
// target, last attacker, seen objects of the other side within sight) and
// ally list (its side, any distance), five each, nearest first; each measured
// object's key left at its +0xC0. eax = the ally count.
// esi = self, edi = list index, ebx = candidate.
void sub_004131A4() {
    LiftedFrame f = lifted_enter(0x4131A4);
    GuestContext& g = guest();
    if (stack_check(f, 0x1A0)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.esp -= GATHER_FRAME;
    const double sight = static_cast<double>(read_i32(g.esi + OBJ_RANGE));
    write_f64(g.esp + LOCAL_R2, sight * sight);
    write_u32(g.esp + LOCAL_NT, 0);
    write_u32(g.esp + LOCAL_NA, 0);

    const uint32_t target = read_u32(g.esi + OBJ_GROUP_TARGET);
    if (target != 0 && object_alive(target) && !never_gathered(target) &&
        (!same_side(target, g.esi) || read_u32(current_project.get() + PROJECT_STATE_TABLE_INDEX) == 0) &&
        !(read_u32(target + GO_FLAGS) & OBJ_SKIPPED))
        append(g, WORK_TARGETS, LOCAL_NT, target);
    const uint32_t attacker = read_u32(g.esi + OBJ_PROVOKER);
    if (attacker != 0 && object_alive(attacker) && !never_gathered(attacker)) {
        append(g, WORK_TARGETS, LOCAL_NT, attacker);
        write_u32(g.esi + OBJ_PROVOKER, 0);
    }

    // The list holds 32 entries; a damaged count stops at its end.
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(active_object_count.get()) &&
                    g.edi < ALLY_WORK_SLOTS;
         ++g.edi) {
        g.ebx = read_u32(ACTIVE_OBJECT_LIST + 4 * g.edi);
        const uint32_t flags = read_u32(g.ebx + GO_FLAGS);
        if (!(flags & OBJ_MOVES_BY_MODE) || !object_alive(g.ebx) || never_gathered(g.ebx) || (flags & OBJ_SKIPPED) ||
            g.ebx == g.esi)
            continue;
        if (same_side(g.ebx, g.esi)) {
            measure(g.esi, g.ebx);
            append(g, WORK_ALLIES, LOCAL_NA, g.ebx);
            continue;
        }
        const uint32_t out = g.esp + LOCAL_BEARING;
        g.esp -= 20;
        write_f64(g.esp, read_f64(g.ebx + GO_X));
        write_f64(g.esp + 8, read_f64(g.ebx + GO_Z));
        write_u32(g.esp + 0x10, out);
        g.eax = g.esi;
        if (call_direct(f, 0x4132FA, object_bearing_to_point)) return;
        double b = read_f64(g.esp + LOCAL_BEARING);
        if (read_u32(g.esi + OBJ_FLAGS_AC) & ALL_AROUND_VIEW) b = 0.0;
        if (!(!(b >= read_f64(BEARING_HIGH)) && b > read_f64(BEARING_LOW))) continue;
        measure(g.esi, g.ebx);
        if (static_cast<double>(read_f32(g.ebx + OBJ_NEIGHBOUR_DISTANCE)) >= read_f64(g.esp + LOCAL_R2)) continue;
        if (read_u32(g.esi + OBJ_FLAGS_AC) & SIGHT_RESTORES_STEERING_RANGE)
            write_u32(g.esi + OBJ_STEERING_RANGE, STEERING_RANGE_RESET);
        append(g, WORK_TARGETS, LOCAL_NT, g.ebx);
    }

    if (read_i32(g.esp + LOCAL_NA) > 1 && sort(f, g, 0x413502, g.esp + WORK_ALLIES, read_u32(g.esp + LOCAL_NA)))
        return;
    if (read_i32(g.esp + LOCAL_NT) > 1 && sort(f, g, 0x413529, g.esp + WORK_TARGETS, read_u32(g.esp + LOCAL_NT)))
        return;
    store(g.esi, g.esp + WORK_TARGETS, read_u32(g.esp + LOCAL_NT), OBJ_NEAR_FOES, OBJ_NEAR_FOE_COUNT);
    store(g.esi, g.esp + WORK_ALLIES, read_u32(g.esp + LOCAL_NA), OBJ_NEAR_ALLIES, OBJ_NEAR_ALLY_COUNT);
    g.eax = read_u32(g.esi + OBJ_NEAR_ALLY_COUNT);
    g.esp += GATHER_FRAME;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4131A4, sub_004131A4);

// 0x41315E compare_group_neighbour_distance: eax, edx = two slots, each
// holding a GameObject -> eax = the difference of their keys rounded toward
// zero; edx = a's object. A difference beyond the i32 range gives
// +-0x7FFFFFFF by its sign, so the order stays transitive; NaN gives 0.
void sub_0041315E() {
    LiftedFrame f = lifted_enter(0x41315E);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    g.edx = read_u32(g.edx);
    const uint32_t a = read_u32(g.eax);
    const double d = static_cast<double>(read_f32(a + OBJ_NEIGHBOUR_DISTANCE)) -
                     static_cast<double>(read_f32(g.edx + OBJ_NEIGHBOUR_DISTANCE));
    g.edx = a;
    fpu_load(d);
    if (call_direct(f, 0x413195, float_to_int_chop)) return;
    const double chopped = fpu_st(0);
    if (chopped != chopped) {
        fpu_unload();
        g.eax = 0;
    } else if (chopped >= TWO_31) {
        fpu_unload();
        g.eax = 0x7FFFFFFF;
    } else if (chopped < -TWO_31) {
        fpu_unload();
        g.eax = static_cast<uint32_t>(-0x7FFFFFFF);
    } else {
        g.eax = static_cast<uint32_t>(fistp32(unit, 0x413195));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x41315E, sub_0041315E);

// 0x413602 object_distance: eax = a, edx = b -> eax = the distance of their
// positions, truncated toward zero; 2^31 and beyond, or NaN, give
// 0x7FFFFFFF, farther than every limit.
void sub_00413602() {
    LiftedFrame f = lifted_enter(0x413602);
    GuestContext& g = guest();
    if (stack_check(f, 0x4C)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    const double dx = read_f64(g.eax + GO_X) - read_f64(g.edx + GO_X);
    const double dy = read_f64(g.eax + GO_Y) - read_f64(g.edx + GO_Y);
    const double dz = read_f64(g.eax + GO_Z) - read_f64(g.edx + GO_Z);
    double s = dx * dx + dy * dy;
    s = s + dz * dz;
    g.esp -= 8;
    write_f64(g.esp, s);
    if (call_direct(f, 0x41366A, crt_sqrt)) return;
    if (call_direct(f, 0x413674, float_to_int_chop)) return;
    const double root = fpu_st(0);
    if (at_least_or_unordered(root, TWO_31)) {
        fpu_unload();
        g.eax = 0x7FFFFFFF;
    } else {
        g.eax = static_cast<uint32_t>(fistp32(unit, 0x413674));
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x413602, sub_00413602);
