// Questions the location rules ask of the listed objects (which object an
// actor entry made, closeness, opponents standing, how many are hidden), and
// two of their actions: bringing the hidden objects back and moving one
// object onto another.
#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t GO_GROUPED = 0x200, GO_SIDE = 0x2000;
constexpr float WITHIN_400 = 160000.0f, WITHIN_550 = 302500.0f;
constexpr int32_t LARGE_SIZE = 200;
constexpr uint32_t MOVE_OFFSET = 0x4C4DF4;  // f64 of the image

uint32_t listed(uint32_t i) { return read_u32(ACTIVE_OBJECT_LIST + 4 * i); }
bool in_list(uint32_t i) { return static_cast<int32_t>(i) < static_cast<int32_t>(active_object_count.get()); }
bool hidden(uint32_t o) { return (read_u32(o + GO_FLAGS) & GO_NODE_HIDDEN) != 0; }

// d2 with A's coordinates narrowed first, summed y, x, z.
float squared_distance(uint32_t a, uint32_t b) {
    const float ax = static_cast<float>(read_f64(a + GO_X)), ay = static_cast<float>(read_f64(a + GO_Y)),
                az = static_cast<float>(read_f64(a + GO_Z));
    const double dx = static_cast<float>(static_cast<double>(ax) - read_f64(b + GO_X));
    const double dy = static_cast<float>(static_cast<double>(ay) - read_f64(b + GO_Y));
    const double dz = static_cast<float>(static_cast<double>(az) - read_f64(b + GO_Z));
    const double yy = dy * dy, xx = dx * dx, zz = dz * dz;
    const double sum = yy + xx;
    return static_cast<float>(sum + zz);
}
// An x87 "below": an unordered compare counts as below.
bool below(float v, float limit) { return !(v >= limit); }

uint32_t hidden_at_most(int32_t limit) {
    int32_t n = 0;
    for (uint32_t i = 0; in_list(i); ++i)
        if (hidden(listed(i))) ++n;
    return n <= limit ? 1 : 0;
}

}  // namespace

// 0x428BCA find_object_by_entry: eax = an actor entry; eax = the first listed
// object made from it, or 0. Keeps the rest.
void sub_00428BCA() {
    LiftedFrame f = lifted_enter(0x428BCA);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    uint32_t found = 0;
    for (uint32_t i = 0; in_list(i); ++i)
        if (read_u32(listed(i) + OBJ_ACTOR_ENTRY) == g.eax) {
            found = listed(i);
            break;
        }
    g.eax = found;
    lifted_return(f);
}
LIFTED_FUNCTION(0x428BCA, sub_00428BCA);

// 0x428C3E objects_within_400: eax = A, edx = B; eax = 1 when the squared
// distance is below 160000. Keeps the rest.
void sub_00428C3E() {
    LiftedFrame f = lifted_enter(0x428C3E);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    g.eax = below(squared_distance(g.eax, g.edx), WITHIN_400) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x428C3E, sub_00428C3E);

// 0x428CD5 objects_within_400_or_550: as objects_within_400, with 302500 as
// the limit when either size is above 200.
void sub_00428CD5() {
    LiftedFrame f = lifted_enter(0x428CD5);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    float limit = WITHIN_400;
    if (read_i32(g.edx + GO_SIZE) > LARGE_SIZE) limit = WITHIN_550;
    if (read_i32(g.eax + GO_SIZE) > LARGE_SIZE) limit = WITHIN_550;
    g.eax = below(squared_distance(g.eax, g.edx), limit) ? 1 : 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x428CD5, sub_00428CD5);

// 0x428DA1 no_live_opponents: eax = subject; eax = 0 while a listed, shown,
// grouped object of the other side has health above 0, else 1.
void sub_00428DA1() {
    LiftedFrame f = lifted_enter(0x428DA1);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    const uint32_t side = read_u32(g.eax + GO_FLAGS) & GO_SIDE;
    uint32_t result = 1;
    for (uint32_t i = 0; in_list(i); ++i) {
        const uint32_t o = listed(i), flags = read_u32(o + GO_FLAGS);
        if ((flags & GO_NODE_HIDDEN) || !(flags & GO_GROUPED) || (flags & GO_SIDE) == side) continue;
        if (static_cast<double>(read_f32(o + OBJECT_HEALTH)) > 0.0) {
            result = 0;
            break;
        }
    }
    g.eax = result;
    lifted_return(f);
}
LIFTED_FUNCTION(0x428DA1, sub_00428DA1);

// 0x428E57 at_most_two_hidden: eax = 1 when at most two listed objects are
// hidden.
void sub_00428E57() {
    LiftedFrame f = lifted_enter(0x428E57);
    if (stack_check(f, 8)) return;
    guest().eax = hidden_at_most(2);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428E57, sub_00428E57);

// 0x428EDA at_most_one_hidden: eax = 1 when at most one listed object is
// hidden.
void sub_00428EDA() {
    LiftedFrame f = lifted_enter(0x428EDA);
    if (stack_check(f, 8)) return;
    guest().eax = hidden_at_most(1);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428EDA, sub_00428EDA);

// 0x428F5D restore_hidden_objects: each hidden listed object is shown, its
// flag cleared and only then placed again from its actor entry, which resets
// the health of a shown object. Keeps every register but eax.
void sub_00428F5D() {
    LiftedFrame f = lifted_enter(0x428F5D);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    for (g.esi = 0; in_list(g.esi); ++g.esi) {
        g.edi = listed(g.esi);
        if (!hidden(g.edi)) continue;
        g.eax = read_u32(g.edi + GO_NODE);
        if (call_direct(f, 0x428F98, node_show)) return;
        write_u8(g.edi + GO_FLAGS + 3, read_u8(g.edi + GO_FLAGS + 3) & ~static_cast<uint8_t>(GO_NODE_HIDDEN >> 24));
        g.eax = g.edi;
        if (call_direct(f, 0x428FB0, place_object_from_entry)) return;
    }
    guest_pop_registers(SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428F5D, sub_00428F5D);

// 0x428FD7 move_object_to_object: eax = M, edx = R. M's position becomes R's
// shifted by the image's offset in x and z; M's node goes to R's position
// read again and truncated. edx is not kept.
void sub_00428FD7() {
    LiftedFrame f = lifted_enter(0x428FD7);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esp -= 12;  // the node's position vector
    g.esi = g.eax;
    g.edi = g.edx;
    const double d = read_f64(MOVE_OFFSET);
    write_f64(g.esi + GO_X, read_f64(g.edi + GO_X) + d);
    write_f64(g.esi + GO_Y, read_f64(g.edi + GO_Y));
    write_f64(g.esi + GO_Z, read_f64(g.edi + GO_Z) + d);
    if (x87::store_chopped(f, 0x42900F, unit, read_f64(g.edi + GO_X), g.esp + 0)) return;
    if (x87::store_chopped(f, 0x429022, unit, read_f64(g.edi + GO_Y), g.esp + 4)) return;
    if (x87::store_chopped(f, 0x429035, unit, read_f64(g.edi + GO_Z), g.esp + 8)) return;
    g.eax = read_u32(g.esi + GO_NODE);
    g.edx = g.esp;
    if (call_direct(f, 0x42904C, node_set_position)) return;
    g.esp += 12;
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x428FD7, sub_00428FD7);
