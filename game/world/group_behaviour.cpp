// Group behaviour: the state machine over the transition tables, the group
// step, the neighbour search and the distance between two objects.
#include <cmath>

#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {
static UnitState unit;
}

// 0x41208F advance_group_states: eax = top group. PLACEHOLDER: returns at
// once; no group changes state.
void sub_0041208F() {
    LiftedFrame f = lifted_enter(0x41208F);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41208F, sub_0041208F);

// 0x413B3B step_group: eax = first-level group. PLACEHOLDER: returns at
// once; no member's state, target or goal point changes.
void sub_00413B3B() {
    LiftedFrame f = lifted_enter(0x413B3B);
    lifted_return(f);
}
LIFTED_FUNCTION(0x413B3B, sub_00413B3B);

// 0x4131A4 gather_object_neighbours: eax = object. PLACEHOLDER: the foe and
// ally lists and their counts stay as they stand.
void sub_004131A4() {
    LiftedFrame f = lifted_enter(0x4131A4);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4131A4, sub_004131A4);

// 0x413602 object_distance: eax = a, edx = b -> eax = the distance of their
// f64 positions, truncated toward zero. PLACEHOLDER: the formula, without
// the guest's own call sites.
void sub_00413602() {
    LiftedFrame f = lifted_enter(0x413602);
    GuestContext& g = guest();
    const double dx = read_f64(g.edx + GO_X) - read_f64(g.eax + GO_X);
    const double dy = read_f64(g.edx + GO_Y) - read_f64(g.eax + GO_Y);
    const double dz = read_f64(g.edx + GO_Z) - read_f64(g.eax + GO_Z);
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    g.eax = static_cast<uint32_t>(fpu_to_int32(unit, std::trunc(d), g.fpu_control, 0x413602));
    lifted_return(f);
}
LIFTED_FUNCTION(0x413602, sub_00413602);
