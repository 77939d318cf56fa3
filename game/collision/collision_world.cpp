// The world record and its colliders: creation, reset and release, and the
// allocators of pair nodes and contact links with their byte counters.
#include "game/collision/collision.h"

namespace {
uint32_t slot_address(uint32_t world, uint32_t i) { return world + WORLD_SLOTS + 4 * i; }

// One link list released block by block, counter first, as the guest does.
bool free_link_list(LiftedFrame& f, ReturnVa free_site, uint32_t head) {
    GuestContext& g = guest();
    g.ebx = head;
    while (g.ebx != 0) {
        g.eax = g.ebx;
        g.ebx = read_u32(g.ebx + LINK_NEXT);
        collision_link_bytes.set(f.sub(collision_link_bytes.get(), LINK_SIZE));
        if (call_direct(f, free_site, crt_free)) return true;
    }
    return false;
}
}  // namespace

// 0x45CCC0 coll_pair_alloc: eax = a new 24-byte block or 0. The counter
// rises even when malloc fails. Keeps every register but eax.
void sub_0045CCC0() {
    LiftedFrame f = lifted_enter(0x45CCC0);
    GuestContext& g = guest();
    g.eax = PAIR_SIZE;
    if (call_direct(f, 0x45CCCA, crt_malloc)) return;
    collision_pair_bytes.set(f.add(collision_pair_bytes.get(), PAIR_SIZE));
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CCC0, sub_0045CCC0);

// 0x45CCD4 coll_pair_free: eax = block. Lowers the counter, then ends in
// free, which returns to our caller.
void sub_0045CCD4() {
    LiftedFrame f = lifted_enter(0x45CCD4);
    collision_pair_bytes.set(f.sub(collision_pair_bytes.get(), PAIR_SIZE));
    tail_jump(f, 0x460589);
}
LIFTED_FUNCTION(0x45CCD4, sub_0045CCD4);

// 0x45CCE0 coll_link_alloc: eax = a new 12-byte block or 0.
void sub_0045CCE0() {
    LiftedFrame f = lifted_enter(0x45CCE0);
    GuestContext& g = guest();
    g.eax = LINK_SIZE;
    if (call_direct(f, 0x45CCEA, crt_malloc)) return;
    collision_link_bytes.set(f.add(collision_link_bytes.get(), LINK_SIZE));
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CCE0, sub_0045CCE0);

// 0x45CCF4 coll_link_free: eax = block.
void sub_0045CCF4() {
    LiftedFrame f = lifted_enter(0x45CCF4);
    collision_link_bytes.set(f.sub(collision_link_bytes.get(), LINK_SIZE));
    tail_jump(f, 0x460589);
}
LIFTED_FUNCTION(0x45CCF4, sub_0045CCF4);

// 0x45CD00 free_collision_mesh_lists: eax = CollisionMesh; frees its three
// tables. Keeps ebx, ecx, edx, esi.
void sub_0045CD00() {
    LiftedFrame f = lifted_enter(0x45CD00);
    GuestContext& g = guest();
    guest_push32(g.ebx);
    g.ebx = g.eax;
    g.eax = read_u32(g.ebx + CMESH_TABLE_A);
    if (call_direct(f, 0x45CD08, crt_free)) return;
    g.eax = read_u32(g.ebx + CMESH_TRIANGLES);
    if (call_direct(f, 0x45CD10, crt_free)) return;
    g.eax = read_u32(g.ebx + CMESH_TABLE_B);
    if (call_direct(f, 0x45CD18, crt_free)) return;
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CD00, sub_0045CD00);

// 0x45CD20 world_init: eax = world; an empty world. Blocks the record still
// names are not freed. Keeps every register but eax.
void sub_0045CD20() {
    LiftedFrame f = lifted_enter(0x45CD20);
    GuestContext& g = guest();
    const uint32_t world = g.eax;
    write_u32(world + WORLD_TRIANGLES, 0);
    for (uint32_t a = 0; a < 3; ++a) write_u32(world + WORLD_ARRAYS + 4 * a, 0);
    write_u32(world + WORLD_COLLIDERS, 0);
    for (uint32_t i = 0; i < WORLD_SLOT_COUNT; ++i) write_u32(slot_address(world, i), 0);
    g.eax = 0;
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CD20, sub_0045CD20);

// 0x45CD60 world_reset_colliders: eax = world; every live collider back to
// its reset state (the count read again after each). Keeps ebx, ecx, edx, esi.
void sub_0045CD60() {
    LiftedFrame f = lifted_enter(0x45CD60);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    g.edx = 0;
    for (;;) {
        f.cmp(g.edx, read_u32(g.esi + WORLD_COLLIDERS));
        if (!f.cond(COND_L)) break;
        g.eax = read_u32(slot_address(g.esi, g.edx));
        if (call_direct(f, 0x45CD7D, collider_reset)) return;
        g.edx += 1;
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CD60, sub_0045CD60);

// 0x45CD94 world_clear: eax = world; resets and frees every collider, then
// frees the three arrays. The record keeps its stale fields until the next
// world_init. Keeps ebx, ecx, edx, esi.
void sub_0045CD94() {
    LiftedFrame f = lifted_enter(0x45CD94);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    if (call_direct(f, 0x45CD9E, world_reset_colliders)) return;
    g.edx = 0;
    for (;;) {
        f.cmp(g.edx, read_u32(g.esi + WORLD_COLLIDERS));
        if (!f.cond(COND_L)) break;
        g.eax = read_u32(slot_address(g.esi, g.edx));
        if (call_direct(f, 0x45CDB2, crt_free)) return;
        g.edx += 1;
    }
    g.eax = read_u32(g.esi + WORLD_ARRAYS);
    if (call_direct(f, 0x45CDC3, crt_free)) return;
    g.eax = read_u32(g.esi + WORLD_ARRAYS + 4);
    if (call_direct(f, 0x45CDCB, crt_free)) return;
    g.eax = read_u32(g.esi + WORLD_ARRAYS + 8);
    if (call_direct(f, 0x45CDD3, crt_free)) return;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45CD94, sub_0045CD94);

// 0x45DC48 world_add_collider: eax = world, dl = kind; eax = a new collider
// in its reset state, or 0 when the world is full or the heap has no room.
// Keeps every register but eax and edx (edx = the kind when one is made).
void sub_0045DC48() {
    LiftedFrame f = lifted_enter(0x45DC48);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ESI);
    g.esi = g.eax;
    g.ebx = g.edx;  // the kind, in bl
    f.cmp(read_u32(g.esi + WORLD_COLLIDERS), WORLD_SLOT_COUNT);
    if (f.cond(COND_GE)) {
        g.eax = 0;
        goto done;
    }
    g.eax = COLLIDER_SIZE;
    if (call_direct(f, 0x45DC64, crt_malloc)) return;
    // A collider at address 0 would be written through; the caller gets none.
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) goto done;
    g.edx = g.ebx & 0xFFu;
    if (call_direct(f, 0x45DC72, collider_init)) return;
    {
        const uint32_t count = read_u32(g.esi + WORLD_COLLIDERS);
        write_u32(slot_address(g.esi, count), g.eax);
        write_u32(g.esi + WORLD_COLLIDERS, count + 1);
    }
done:
    guest_pop_registers(SAVE_EBX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DC48, sub_0045DC48);

// 0x45DC94 world_remove_collider: eax = world, edx = collider. A collider no
// live slot holds changes nothing; otherwise it is reset and freed and the
// last live slot's collider takes its slot. Keeps ebx, ecx, esi, edi, ebp.
void sub_0045DC94() {
    LiftedFrame f = lifted_enter(0x45DC94);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.esi = g.eax;
    g.ecx = g.edx;
    g.ebx = 0;
    for (;;) {
        f.cmp(g.ebx, read_u32(g.esi + WORLD_COLLIDERS));
        if (!f.cond(COND_L)) goto done;
        if (read_u32(slot_address(g.esi, g.ebx)) == g.ecx) break;
        g.ebx += 1;
    }
    g.eax = g.ecx;
    if (call_direct(f, 0x45DCBD, collider_reset)) return;
    g.eax = g.ecx;
    if (call_direct(f, 0x45DCC4, crt_free)) return;
    {
        const uint32_t last = read_u32(g.esi + WORLD_COLLIDERS) - 1;
        if (g.ebx != last) write_u32(slot_address(g.esi, g.ebx), read_u32(slot_address(g.esi, last)));
        write_u32(g.esi + WORLD_COLLIDERS, last);
    }
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DC94, sub_0045DC94);

// 0x45DCF8 collider_init: eax = collider, dl = kind; empty tree and lists,
// zero indices, the kind stored. Frees nothing. Keeps every register.
void sub_0045DCF8() {
    LiftedFrame f = lifted_enter(0x45DCF8);
    GuestContext& g = guest();
    const uint32_t c = g.eax;
    write_u32(c + COLL_PAIRS, 0);
    write_u32(c + COLL_FLOOR, 0);
    write_u32(c + COLL_WALL, 0);
    for (uint32_t at = COLL_LOW; at <= COLL_HIGH + 16; at += 4) write_u32(c + at, 0);
    write_u8(c + COLL_KIND, static_cast<uint8_t>(g.edx));
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DCF8, sub_0045DCF8);

// 0x45DD3C free_pair_tree: eax = a pair node or 0; frees the greater
// subtree, then the lesser, then the node. Keeps ebx, ecx, edx, esi.
void sub_0045DD3C() {
    LiftedFrame f = lifted_enter(0x45DD3C);
    GuestContext& g = guest();
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) return lifted_return(f);
    guest_push32(g.ebx);
    g.ebx = g.eax;
    g.eax = read_u32(g.ebx + PAIR_GREATER);
    if (g.eax != 0 && call_direct(f, 0x45DD50, free_pair_tree)) return;
    g.eax = read_u32(g.ebx + PAIR_LESSER);
    if (g.eax != 0 && call_direct(f, 0x45DD5C, free_pair_tree)) return;
    collision_pair_bytes.set(f.sub(collision_pair_bytes.get(), PAIR_SIZE));
    g.eax = g.ebx;
    if (call_direct(f, 0x45DD6C, crt_free)) return;
    g.ebx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DD3C, sub_0045DD3C);

// 0x45DD80 collider_reset: eax = collider; frees its tree and both lists
// and returns it to the reset state with position, radius and kind kept;
// eax = the collider. Keeps ebx, ecx, edx, esi.
void sub_0045DD80() {
    LiftedFrame f = lifted_enter(0x45DD80);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;
    g.eax = read_u32(g.esi + COLL_PAIRS);
    if (call_direct(f, 0x45DD8E, free_pair_tree)) return;
    if (free_link_list(f, 0x45DDAB, read_u32(g.esi + COLL_FLOOR))) return;
    if (free_link_list(f, 0x45DDC8, read_u32(g.esi + COLL_WALL))) return;
    g.eax = g.esi;
    g.edx = read_u8(g.esi + COLL_KIND);
    if (call_direct(f, 0x45DDDA, collider_init)) return;
    g.eax = g.esi;
    guest_pop_registers(SAVE_EBX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45DD80, sub_0045DD80);
