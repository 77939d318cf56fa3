// The nearest-object lists of an effect slot: the up to five nearest live
// level objects of the other side and of its own side, nearest first, each
// accepted object's distance left at its +0xC0.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t WORK_PLACES = 32;  // one per ActiveObjectList entry
inline constexpr uint32_t WORK_FRAME = 4 * WORK_PLACES;
inline constexpr uint32_t GATHER_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

struct Gathering {
    uint32_t entry;
    bool same_side;
    uint32_t list, count;
    ReturnVa sqrt_site, sort_site;
};
inline constexpr Gathering OTHER_SIDE{0x4432BF, false, OBJ_OTHER_SIDE_LIST, OBJ_OTHER_SIDE_COUNT, 0x443389, 0x4433DB};
inline constexpr Gathering SAME_SIDE{0x44346C, true, OBJ_SAME_SIDE_LIST, OBJ_SAME_SIDE_COUNT, 0x443536, 0x443588};

bool accepted(uint32_t subject, uint32_t candidate, bool same_side) {
    const uint32_t flags = read_u32(candidate + OBJ_FLAGS_A8);
    if (!(flags & OBJ_MOVES_BY_MODE)) return false;
    if (read_u32(candidate + OBJ_FLAGS_AC) & OBJ_UNLISTED) return false;
    if (candidate == read_u32(subject + EFFECT_OWNER)) return false;
    const bool same = (read_u32(subject + OBJ_FLAGS_A8) & OBJ_SIDE) == (flags & OBJ_SIDE);
    if (same != same_side) return false;
    return !(flags & OBJ_SKIPPED);
}

// esi = subject, edi = accepted count, ecx = list index, ebp = the working
// array; eax = the count on return.
void gather(const Gathering& k, uint32_t frame) {
    LiftedFrame f = lifted_enter(k.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(GATHER_SAVES);
    g.esi = g.eax;
    g.esp -= WORK_FRAME;
    g.ebp = g.esp;
    g.edi = 0;
    // The array has a place for each list entry; a damaged count stops at
    // its end instead of running over the frame.
    for (g.ecx = 0; static_cast<int32_t>(g.ecx) < static_cast<int32_t>(active_object_count.get()) &&
                    g.edi < WORK_PLACES;
         ++g.ecx) {
        g.ebx = read_u32(ACTIVE_OBJECT_LIST + 4 * g.ecx);
        if (!accepted(g.esi, g.ebx, k.same_side)) continue;
        const double dx = read_f64(g.ebx + GO_X) - read_f64(g.esi + GO_X);
        const double dy = read_f64(g.ebx + GO_Y) - read_f64(g.esi + GO_Y);
        const double dz = read_f64(g.ebx + GO_Z) - read_f64(g.esi + GO_Z);
        g.esp -= 8;
        write_f64(g.esp, (dx * dx + dy * dy) + dz * dz);
        if (call_direct(f, k.sqrt_site, crt_sqrt)) return;
        write_f32(g.ebx + OBJ_NEIGHBOUR_DISTANCE, static_cast<float>(fpu_unload()));
        write_u32(g.ebp + 4 * g.edi, g.ebx);
        ++g.edi;
    }
    if (static_cast<int32_t>(g.edi) > 1) {
        g.eax = g.ebp;
        g.edx = g.edi;
        g.ebx = 4;
        g.ecx = 0x443279;  // compare_neighbour_distance
        if (call_direct(f, k.sort_site, crt_qsort)) return;
    }
    if (static_cast<int32_t>(g.edi) > static_cast<int32_t>(NEIGHBOUR_LIST_LENGTH)) g.edi = NEIGHBOUR_LIST_LENGTH;
    for (uint32_t i = 0; i < g.edi; ++i) write_u32(g.esi + k.list + 4 * i, read_u32(g.ebp + 4 * i));
    write_u32(g.esi + k.count, g.edi);
    g.eax = g.edi;
    g.esp += WORK_FRAME;
    guest_pop_registers(GATHER_SAVES);
    lifted_return(f);
}

}  // namespace

// 0x443279 compare_neighbour_distance: eax, edx = two elements, each the
// address of a GameObject; eax = their +0xC0 distances' difference rounded
// toward zero. edx is not kept.
void sub_00443279() {
    LiftedFrame f = lifted_enter(0x443279);
    GuestContext& g = guest();
    const double a = static_cast<double>(read_f32(read_u32(g.eax) + OBJ_NEIGHBOUR_DISTANCE));
    const double b = static_cast<double>(read_f32(read_u32(g.edx) + OBJ_NEIGHBOUR_DISTANCE));
    g.edx = read_u32(g.edx);
    fpu_load(a - b);
    if (call_direct(f, 0x4432A6, float_to_int_chop)) return;
    g.eax = static_cast<uint32_t>(fistp32(unit, 0x4432A6));
    lifted_return(f);
}
LIFTED_FUNCTION(0x443279, sub_00443279);

// 0x4432BF gather_nearest_other_side: eax = subject. Its +0x1DC list and
// +0x204 count: the up to five nearest objects of the other side, never its
// +0x1CC object. eax = the count; every other register kept.
void sub_004432BF() { gather(OTHER_SIDE, LIFTED_FRAME(WORK_FRAME + 8)); }
LIFTED_FUNCTION(0x4432BF, sub_004432BF);

// 0x44346C gather_nearest_same_side: the same for objects of the subject's
// side, into +0x1F0 and +0x208.
void sub_0044346C() { gather(SAME_SIDE, LIFTED_FRAME(WORK_FRAME + 8)); }
LIFTED_FUNCTION(0x44346C, sub_0044346C);
