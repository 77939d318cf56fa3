// The region entry's path points and the wire-frame boxes of the edited
// region and the stored zones (offsets from object 2).
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/editor/editor_overlay.h"
#include "game/frontend/editor/editor_entries.h"
#include "game/loading/entry/entry.h"
#include "game/loading/objects/objects.h"

namespace {

UnitState unit;

constexpr uint32_t LAST_INDEX = ENTRY256_EDIT_BUFFER + ENTRY256_LAST_POINT;
constexpr uint32_t PATH = ENTRY256_EDIT_BUFFER + ENTRY256_POINTS;
constexpr uint32_t POINT_SIZE = 12;
constexpr int32_t LAST_SLOT = REGION_PATH_POINTS - 1;

int32_t last_index() { return read_i32(LAST_INDEX); }

}  // namespace

// 0x44C11B editor_add_path_point: the captured player offset becomes the
// next point of the region being edited, then a 50 ms pause. The index stays
// within -1..15: an add at 15 captures nothing (the next slot would be the
// entry's own fields), an index below -1 counts as -1. Clears its flag on
// every path. Keeps every register but eax.
void sub_0044C11B() {
    LiftedFrame f = lifted_enter(0x44C11B);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    if (last_index() < -1) write_i32(LAST_INDEX, -1);
    write_u32(LAST_INDEX, read_u32(LAST_INDEX) + 1);
    if (last_index() > LAST_SLOT) {
        write_i32(LAST_INDEX, LAST_SLOT);
    } else {
        if (call_direct(f, 0x44C150, capture_player_offset)) return;
        write_i32(PATH + POINT_SIZE * static_cast<uint32_t>(last_index()), captured_offset_x.get());
        write_i32(PATH + 4 + POINT_SIZE * static_cast<uint32_t>(last_index()), captured_offset_y.get());
        write_i32(PATH + 8 + POINT_SIZE * static_cast<uint32_t>(last_index()), captured_offset_z.get());
        g.eax = 50;
        if (call_direct(f, 0x44C190, crt_delay)) return;
    }
    editor_win_add_path_point.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C11B, sub_0044C11B);

// 0x44C1A9 editor_remove_path_point: lowers the last point index; at the
// bottom (-1) it stays -1 and pauses 50 ms. Clears its flag. Keeps every
// register but eax.
void sub_0044C1A9() {
    LiftedFrame f = lifted_enter(0x44C1A9);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    write_u32(LAST_INDEX, read_u32(LAST_INDEX) - 1);
    if (last_index() <= -1) {
        write_i32(LAST_INDEX, -1);
        g.eax = 50;
        if (call_direct(f, 0x44C1E5, crt_delay)) return;
    }
    editor_win_remove_path_point.set(0);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C1A9, sub_0044C1A9);

namespace {

// The box routines' frame: two corners of three i32 and the chopped value.
constexpr uint32_t CORNER_A = 12, CORNER_B = 24, CHOPPED = 28, BOX_LOCALS = 28;

// One corner: each stored offset plus object 2's coordinate, truncated
// afresh for every sum. site0 is the first of three chop sites 12 apart.
[[nodiscard]] bool build_corner(LiftedFrame& f, GuestContext& g, uint32_t site0, uint32_t source, uint32_t corner) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const double coordinate = read_f64(LOCATION_OBJECT_VA + 8 * axis);
        if (x87::store_chopped(f, ReturnVa::at(site0 + 12 * axis), unit, coordinate, g.ebp - CHOPPED)) return true;
        write_u32(g.ebp - corner + 4 * axis, read_u32(source + 4 * axis) + read_u32(g.ebp - CHOPPED));
    }
    return false;
}

}  // namespace

// 0x44C440 editor_draw_region_boxes: the box and the path of the region
// entry being edited, when its in-use bit is set. A stored index above 15 is
// drawn as 15, so the path never reads past the sixteen slots. Keeps every
// register but eax.
void sub_0044C440() {
    LiftedFrame f = lifted_enter(0x44C440);
    GuestContext& g = guest();
    if (stack_check(f, 0x3C)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= BOX_LOCALS;
    if (read_u8(ENTRY256_EDIT_BUFFER + ENTRY256_IN_USE) & 1) {
        if (build_corner(f, g, 0x44C468, ENTRY256_EDIT_BUFFER + ENTRY256_LOW, CORNER_A)) return;
        if (build_corner(f, g, 0x44C498, ENTRY256_EDIT_BUFFER + ENTRY256_HIGH, CORNER_B)) return;
        g.eax = g.ebp - CORNER_A;
        g.edx = g.ebp - CORNER_B;
        if (call_direct(f, 0x44C4F6, draw_box_outline)) return;
        g.eax = PATH;
        g.edx = last_index() > LAST_SLOT ? static_cast<uint32_t>(LAST_SLOT) : read_u32(LAST_INDEX);
        if (call_direct(f, 0x44C508, draw_box_outline_b)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C440, sub_0044C440);

// 0x44C51F editor_draw_zone_boxes: the boxes of the current project's eight
// zone entries in use, as stored. No current project (not loaded yet) draws
// nothing. Keeps every register but eax.
void sub_0044C51F() {
    LiftedFrame f = lifted_enter(0x44C51F);
    GuestContext& g = guest();
    if (stack_check(f, 0x44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= BOX_LOCALS;
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(PROJECT_ZONE_COUNT); ++g.esi) {
        if (current_project.get() == 0) break;
        const uint32_t e = current_project.get() + PROJECT_ZONES + PROJECT_ZONE_SIZE * g.esi;
        if ((read_u8(e + ENTRY128_FLAGS) & 1) == 0) continue;
        if (build_corner(f, g, 0x44C54E, e + ENTRY128_LOW, CORNER_A)) return;
        const uint32_t e2 = current_project.get() + PROJECT_ZONES + PROJECT_ZONE_SIZE * g.esi;
        if (build_corner(f, g, 0x44C57E, e2 + ENTRY128_HIGH, CORNER_B)) return;
        g.eax = g.ebp - CORNER_A;
        g.edx = g.ebp - CORNER_B;
        if (call_direct(f, 0x44C5D8, draw_box_outline)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x44C51F, sub_0044C51F);
