// The collision API: the game's calls on its one world. Set-up and release,
// meshes entering and leaving, colliders made, placed and read back, the
// sweep of one collider, the two contact iterators and the triangle query
// wrappers.
#include "game/collision/collider_calls.h"
#include "game/collision/collision.h"

namespace {
// eax = the world, the rest as the routine's caller left them; edx kept
// around the call.
bool on_world(LiftedFrame& f, ReturnVa site, LiftedFn routine) {
    GuestContext& g = guest();
    g.eax = COLLISION_WORLD;
    return call_direct(f, site, routine);
}

// Both mesh calls: the world routine on the file's mesh, then every
// collider reset, since their indices no longer fit the arrays.
void mesh_call(uint32_t va, ReturnVa table_site, ReturnVa routine_site, ReturnVa reset_site, LiftedFn routine) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    guest_push32(g.edx);
    if (call_direct(f, table_site, file_node_table)) return;
    g.edx = g.eax;
    if (on_world(f, routine_site, routine)) return;
    if (on_world(f, reset_site, world_reset_colliders)) return;
    g.edx = guest_pop32(&g.esp);
    g.eax = 0;
    lifted_return(f);
}

// The two iterators share one shape: a list head of the collider given when
// an iteration starts, a cursor, and a byte that says one is under way.
void next_triangle(uint32_t va, uint32_t head, GuestGlobal<uint32_t> cursor, GuestGlobal<uint8_t> iterating) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    if (iterating.get() == 0) {
        iterating.set(1);
        cursor.set(read_u32(g.eax + head));
    }
    const uint32_t link = cursor.get();
    f.test(link, link);
    if (f.cond(COND_E)) {
        iterating.set(0);
        cursor.set(0);
        g.eax = 0;
    } else {
        cursor.set(read_u32(link + LINK_NEXT));
        g.eax = read_u32(read_u32(link + LINK_PAIR) + PAIR_KEY);
    }
    lifted_return(f);
}

// The query wrappers: eax = triangle, edx = collider, ebx = radius, ecx =
// point and the kind on the stack, which the query removes.
void query(uint32_t va, ReturnVa site, LiftedFn routine) {
    LiftedFrame f = lifted_enter(va);
    GuestContext& g = guest();
    guest_push32(g.ecx);
    const uint32_t collider = g.eax;
    guest_push32(read_u8(collider + COLL_KIND));
    g.ecx = g.ebx;
    g.ebx = read_u32(collider + COLL_RADIUS);
    g.eax = g.edx;
    g.edx = collider;
    if (call_direct(f, site, routine)) return;
    g.ecx = guest_pop32(&g.esp);
    lifted_return(f);
}
}  // namespace

// 0x45F430 collision_init: the world empty; eax = 0. Changes only eax.
void sub_0045F430() {
    LiftedFrame f = lifted_enter(0x45F430);
    if (on_world(f, 0x45F43A, world_init)) return;
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F430, sub_0045F430);

// 0x45F440 collision_clear: every collider and the three arrays freed;
// eax = 0. The world needs collision_init before it is used again.
void sub_0045F440() {
    LiftedFrame f = lifted_enter(0x45F440);
    if (on_world(f, 0x45F44A, world_clear)) return;
    guest().eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F440, sub_0045F440);

// 0x45F450 collision_add_mesh: eax = handle of a loaded collision file.
void sub_0045F450() { mesh_call(0x45F450, 0x45F456, 0x45F462, 0x45F46A, world_add_triangles); }
LIFTED_FUNCTION(0x45F450, sub_0045F450);

// 0x45F470 collision_remove_mesh: eax = handle of a collision file.
void sub_0045F470() { mesh_call(0x45F470, 0x45F476, 0x45F482, 0x45F48A, world_remove_triangles); }
LIFTED_FUNCTION(0x45F470, sub_0045F470);

// 0x45F490 collision_add_collider: al = kind; eax = the new collider, or 0
// when the world is full or the heap has no room. Changes only eax.
void sub_0045F490() {
    LiftedFrame f = lifted_enter(0x45F490);
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.edx = g.eax & 0xFFu;
    if (on_world(f, 0x45F49E, world_add_collider)) return;
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F490, sub_0045F490);

// 0x45F4A4 collision_remove_collider: eax = collider; eax = 0.
void sub_0045F4A4() {
    LiftedFrame f = lifted_enter(0x45F4A4);
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.edx = g.eax;
    if (on_world(f, 0x45F4B1, world_remove_collider)) return;
    g.edx = guest_pop32(&g.esp);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F4A4, sub_0045F4A4);

// 0x45F4B8 sweep_collider: eax = collider; the counters cleared, the sweep
// on x, y and z, both iterators idle again; eax = 0. Keeps ebx, ecx, edx.
void sub_0045F4B8() {
    LiftedFrame f = lifted_enter(0x45F4B8);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    sweep_add_count.set(0);
    sweep_remove_count.set(0);
    sweep_balance.set(0);
    static constexpr ReturnVa sites[3] = {0x45F4E0, 0x45F4F0, 0x45F500};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        g.edx = g.esi;
        g.ebx = axis;
        if (on_world(f, sites[axis], sweep_axis)) return;
    }
    contact_iterating.set(0);
    column_iterating.set(0);
    g.eax = 0;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F4B8, sub_0045F4B8);

// 0x45F518 collider_set_position: eax = collider, edx = Vec3; eax = 0, edx
// = the copied z. The overlaps follow at the next sweep.
void sub_0045F518() {
    LiftedFrame f = lifted_enter(0x45F518);
    collider_set_position_from(f, guest());
}
LIFTED_FUNCTION(0x45F518, sub_0045F518);

// 0x45F520 collider_set_radius: eax = collider, edx = radius, taken only
// when above 0; eax = 0.
void sub_0045F520() {
    LiftedFrame f = lifted_enter(0x45F520);
    GuestContext& g = guest();
    f.cmp(g.edx, 0);
    if (f.cond(COND_G)) write_u32(g.eax + COLL_RADIUS, g.edx);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F520, sub_0045F520);

// 0x45F52C collider_set_kind: eax = collider, dl = kind; the kind stored,
// then the collider reset, so its lists follow the new kind; eax = 0.
void sub_0045F52C() {
    LiftedFrame f = lifted_enter(0x45F52C);
    GuestContext& g = guest();
    write_u8(g.eax + COLL_KIND, static_cast<uint8_t>(g.edx));
    if (call_direct(f, 0x45F534, collider_reset)) return;
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F52C, sub_0045F52C);

// 0x45F538 next_contact_triangle: eax = collider (read when an iteration
// starts); eax = the next triangle of its floor list, newest first, or 0 at
// the end, after which the next call starts again. Keeps ebx, ecx, edx.
void sub_0045F538() { next_triangle(0x45F538, COLL_FLOOR, contact_cursor, contact_iterating); }
LIFTED_FUNCTION(0x45F538, sub_0045F538);

// 0x45F580 next_column_triangle: the same over the wall list.
void sub_0045F580() { next_triangle(0x45F580, COLL_WALL, column_cursor, column_iterating); }
LIFTED_FUNCTION(0x45F580, sub_0045F580);

// 0x45F5C8 collider_query_a: eax = collider, edx = triangle, ebx = point;
// eax = the contact test's answer (-2..2). Keeps ecx, esi.
void sub_0045F5C8() { query(0x45F5C8, 0x45F5DE, collider_triangle_contact); }
LIFTED_FUNCTION(0x45F5C8, sub_0045F5C8);

// 0x45F5E4 collider_query_b: the same with the height query (-1..1).
void sub_0045F5E4() { query(0x45F5E4, 0x45F5FA, triangle_height_at_collider); }
LIFTED_FUNCTION(0x45F5E4, sub_0045F5E4);

// 0x45F600 triangle_get_corners: eax = triangle; edx, ebx, ecx receive its
// corners and [esp+4] its normal (later copies win where they share an
// address); eax = the handle of the file that holds it; ret 4. Keeps esi,
// ebx, ecx; edx = the normal's z.
void sub_0045F600() {
    LiftedFrame f = lifted_enter(0x45F600);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.esi = g.eax;
    const uint32_t normal_out = read_u32(g.esp + 16);
    struct Copy {
        uint32_t destination, field;
    };
    const Copy copies[4] = {{g.edx, TRI_VERTEX0}, {g.ebx, TRI_VERTEX0 + 4}, {g.ecx, TRI_VERTEX0 + 8},
                            {normal_out, TRI_NORMAL}};
    static constexpr ReturnVa sites[4] = {0x45F613, 0x45F61D, 0x45F627, 0x45F631};
    for (uint32_t i = 0; i < 4; ++i) {
        g.eax = copies[i].destination;
        g.edx = read_u32(g.esi + copies[i].field);
        if (call_direct(f, sites[i], vector_copy)) return;
    }
    g.eax = read_u32(read_u32(g.esi + TRI_OWNER) + CMESH_HANDLE);
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x45F600, sub_0045F600);

// 0x45F638 collider_get: eax = collider; edx receives its position, [ebx]
// its radius, [ecx] its kind as a u32; eax = 0, edx = the z copied. Keeps esi.
void sub_0045F638() {
    LiftedFrame f = lifted_enter(0x45F638);
    collider_get_from(f, guest());
}
LIFTED_FUNCTION(0x45F638, sub_0045F638);
