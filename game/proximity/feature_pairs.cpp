// The neighbour-plane tests of the feature walk: a point against the first
// n planes of a feature's region, in table order. The test moves the
// feature index across the first plane the point lies strictly beyond; the
// check only answers. A point on a plane, or a NaN plane value, is inside.
#include "game/crt/x87.h"
#include "game/proximity/proximity.h"

namespace {

// The plane value (V[h] - V[t]) . (P - V[o]), y and x terms first, in double.
double plane_value(uint32_t point, uint32_t part, uint32_t h, uint32_t t, uint32_t o) {
    const auto c = [&](uint32_t v, uint32_t i) { return static_cast<double>(read_f32(prox_corner(part, v) + i)); };
    const auto p = [&](uint32_t i) { return static_cast<double>(read_f32(point + i)); };
    const double y = (c(h, 4) - c(t, 4)) * (p(4) - c(o, 4));
    const double x = (c(h, 0) - c(t, 0)) * (p(0) - c(o, 0));
    return (y + x) + (c(h, 8) - c(t, 8)) * (p(8) - c(o, 8));
}

// Both routines: eax = point, edx = part, ebx = address of the feature
// index, ecx = n. Answers the entry the point lies beyond, or n. ebx and
// ecx come back as 12 times the plane's corners (swapped in the check) and
// after a full pass as the last head and n. The index is read once; `crossed`
// receives the crossed plane's entry.
uint32_t first_plane_beyond(GuestContext& g, uint32_t n_slot, bool moves, uint32_t& crossed) {
    const int32_t n = static_cast<int32_t>(read_u32(n_slot));
    const uint32_t index = read_u32(g.ebx);
    uint32_t head = 0, tail = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t plane = prox_plane(index, static_cast<uint32_t>(k));
        const uint32_t h = read_u32(plane + PROX_PLANE_NORMAL_HEAD);
        const uint32_t t = read_u32(plane + PROX_PLANE_NORMAL_TAIL);
        head = 12u * h;
        tail = 12u * t;
        const double d = plane_value(g.eax, g.edx, h, t, read_u32(plane + PROX_PLANE_ORIGIN));
        if (above_ordered(0.0, d)) {
            g.ebx = moves ? head : tail;
            g.ecx = moves ? tail : head;
            crossed = plane;
            return static_cast<uint32_t>(k);
        }
    }
    g.ebx = moves ? head : static_cast<uint32_t>(n);
    g.ecx = moves ? static_cast<uint32_t>(n) : head;
    return static_cast<uint32_t>(n);
}

}  // namespace

// 0x462620 prox_feature_neighbour_test: eax = point, edx = part, ebx =
// address of the feature index, ecx = n; eax = edx = 1 when the point lies
// beyond none of the first n planes (n <= 0: nothing read), else 0 with the
// index moved to that plane's neighbour.
void sub_00462620() {
    LiftedFrame f = lifted_enter(0x462620);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 8;
    write_u32(g.esp, g.ebx);
    write_u32(g.esp + 4, g.ecx);
    uint32_t result = 1;
    f.cmp(g.ecx, 0);
    if (!f.cond(COND_LE)) {
        const uint32_t index_va = read_u32(g.esp);
        const uint32_t n = read_u32(g.esp + 4);
        uint32_t plane = 0;
        if (first_plane_beyond(g, g.esp + 4, true, plane) != n) {
            write_u32(index_va, read_u32(plane + PROX_PLANE_NEIGHBOUR));
            result = 0;
        }
    }
    g.eax = g.edx = result;
    g.esp = f.add(g.esp, 8);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x462620, sub_00462620);

// 0x4626E8 prox_feature_neighbour_check: the test's arguments and answer;
// it never writes the feature index.
void sub_004626E8() {
    LiftedFrame f = lifted_enter(0x4626E8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 4;
    write_u32(g.esp, g.ecx);
    uint32_t result = 1;
    f.cmp(g.ecx, 0);
    uint32_t plane = 0;
    if (!f.cond(COND_LE) && first_plane_beyond(g, g.esp, false, plane) != read_u32(g.esp)) result = 0;
    g.eax = g.edx = result;
    g.esp = f.add(g.esp, 4);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4626E8, sub_004626E8);
