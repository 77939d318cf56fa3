// A node's vertex positions, its bounding sphere, and one node taking over
// another's geometry. The vertex calls touch only the position (+4..+15) of
// each 40-byte vertex record.
#include "game/engine3d/engine3d.h"

namespace {
uint32_t vertex_position(uint32_t node, uint32_t index) {
    return read_u32(node + NODE_VERTICES) + VERTEX_SIZE * index + VERTEX_POSITION;
}

// eax = handle, edx = index, ebx = the caller's Vec3. eax = 0 or -1; edx =
// the z copied, or 0. An index outside the node's vertices would reach past
// its records: -1, nothing copied.
void one_vertex(LiftedFrame& f, ReturnVa lookup, ReturnVa copy, bool into_vertex) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    g.ecx = g.edx;
    if (call_direct(f, lookup, node_from_handle)) return;
    g.edx = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) goto failed;
    f.cmp(g.ecx, read_u32(g.edx + NODE_VERTEX_COUNT));
    if (static_cast<int32_t>(g.ecx) < 0 || !f.cond(COND_L)) {
        g.edx = 0;
        goto failed;
    }
    g.eax = vertex_position(g.edx, g.ecx);
    if (into_vertex) {
        g.edx = g.ebx;
    } else {
        g.edx = g.eax;
        g.eax = g.ebx;
    }
    if (call_direct(f, copy, vector_copy)) return;
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}

// eax = handle, edx = the caller's Vec3 array, one element per vertex. eax
// = 0 or -1; edx = the last z copied, or kept.
void all_vertices(LiftedFrame& f, ReturnVa lookup, ReturnVa copy, bool into_vertices) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.esi = g.edx;
    if (call_direct(f, lookup, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    g.ebx = g.eax;
    for (g.ecx = 0;; g.ecx = f.inc(g.ecx)) {
        f.cmp(g.ecx, read_u32(g.ebx + NODE_VERTEX_COUNT));
        if (!f.cond(COND_L)) break;
        const uint32_t vertex = vertex_position(g.ebx, g.ecx), element = g.esi + VEC3_SIZE * g.ecx;
        g.eax = into_vertices ? vertex : element;
        g.edx = into_vertices ? element : vertex;
        if (call_direct(f, copy, vector_copy)) return;
    }
    g.eax = 0;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
}  // namespace

// 0x4580D8 node_set_vertex: eax = handle, edx = index, ebx = Vec3.
void sub_004580D8() {
    LiftedFrame f = lifted_enter(0x4580D8);
    one_vertex(f, 0x4580E0, 0x458104, true);
}
LIFTED_FUNCTION(0x4580D8, sub_004580D8);

// 0x458110 node_get_vertex: eax = handle, edx = index, ebx = Vec3 out.
void sub_00458110() {
    LiftedFrame f = lifted_enter(0x458110);
    one_vertex(f, 0x458118, 0x45813E, false);
}
LIFTED_FUNCTION(0x458110, sub_00458110);

// 0x458148 node_vertex_count: eax = handle -> eax = the count, or -1. All
// but eax kept.
void sub_00458148() {
    LiftedFrame f = lifted_enter(0x458148);
    GuestContext& g = guest();
    if (call_direct(f, 0x45814D, node_from_handle)) return;
    f.test(g.eax, g.eax);
    g.eax = f.cond(COND_E) ? FAILED : read_u32(g.eax + NODE_VERTEX_COUNT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x458148, sub_00458148);

// 0x45815C node_set_vertices: eax = handle, edx = Vec3 array.
void sub_0045815C() {
    LiftedFrame f = lifted_enter(0x45815C);
    all_vertices(f, 0x458166, 0x45818C, true);
}
LIFTED_FUNCTION(0x45815C, sub_0045815C);

// 0x4581AC node_get_vertices: eax = handle, edx = Vec3 array out.
void sub_004581AC() {
    LiftedFrame f = lifted_enter(0x4581AC);
    all_vertices(f, 0x4581B6, 0x4581DC, false);
}
LIFTED_FUNCTION(0x4581AC, sub_004581AC);

// 0x4581FC node_get_bounds: eax = handle, edx = Vec3 out (the centre), ebx
// = i32 out (the radius). eax = 0 or -1; edx = the centre's z, or kept.
void sub_004581FC() {
    LiftedFrame f = lifted_enter(0x4581FC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX);
    if (call_direct(f, 0x458202, node_from_handle)) return;
    f.test(g.eax, g.eax);
    if (f.cond(COND_E)) {
        g.eax = FAILED;
        goto done;
    }
    g.ecx = g.eax;
    g.eax = g.edx;
    g.edx = g.ecx + NODE_BOUND_CENTRE;
    if (call_direct(f, 0x45821A, vector_copy)) return;
    write_u32(g.ebx, read_u32(g.ecx + NODE_BOUND_RADIUS));
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4581FC, sub_004581FC);

// 0x458230 node_copy_from: eax = destination handle, edx = source handle,
// ebx = flags (0x02 keeps the destination's position, 0x01 its
// orientation). The destination takes the source's name, geometry, bounds
// and lights and shares its records; its flags, links and world fields
// stay. eax = 0 or -1; ebx = the destination node (0 for none); edx = the
// source's centre z, 0 for no source, kept for no destination. A name that
// fills its 12 bytes without a terminator is copied as those 12 bytes, not
// on into the flags and links.
void sub_00458230() {
    LiftedFrame f = lifted_enter(0x458230);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.ecx = g.ebx;
    if (call_direct(f, 0x45823A, node_from_handle)) return;
    g.ebx = g.eax;
    f.test(g.ebx, g.ebx);
    if (f.cond(COND_E)) goto failed;
    g.eax = g.edx;
    if (call_direct(f, 0x458243, node_from_handle)) return;
    g.edx = g.eax;
    f.test(g.edx, g.edx);
    if (f.cond(COND_E)) goto failed;
    g.esi = g.edx;
    for (uint32_t i = 0; i < NODE_NAME_SIZE; ++i) {
        const uint8_t c = read_u8(g.esi + NODE_NAME + i);
        write_u8(g.ebx + NODE_NAME + i, c);
        if (c == 0) break;
    }
    if ((g.ecx & 0x02) == 0) {
        g.eax = g.ebx + NODE_POSITION;
        g.edx = g.esi + NODE_POSITION;
        if (call_direct(f, 0x458270, vector_copy)) return;
    }
    if ((g.ecx & 0x01) == 0) {
        g.eax = g.ebx + NODE_ORIENTATION;
        g.edx = g.esi + NODE_ORIENTATION;
        if (call_direct(f, 0x458285, matrix_copy)) return;
    }
    for (uint32_t field = NODE_VERTEX_COUNT; field <= NODE_EDGE_BLOCKS; field += 4) {
        g.eax = read_u32(g.esi + field);
        write_u32(g.ebx + field, g.eax);
    }
    g.eax = read_u32(g.esi + NODE_BOUND_RADIUS);
    write_u32(g.ebx + NODE_BOUND_RADIUS, g.eax);
    g.eax = g.ebx + NODE_BOUND_CENTRE;
    g.edx = g.esi + NODE_BOUND_CENTRE;
    if (call_direct(f, 0x4582F0, vector_copy)) return;
    g.eax = read_u32(g.esi + NODE_VERTEX_SIZE);
    write_u32(g.ebx + NODE_VERTEX_SIZE, g.eax);
    g.eax = read_u32(g.esi + NODE_LIGHT_COUNT);
    write_u32(g.ebx + NODE_LIGHT_COUNT, g.eax);
    g.esi += NODE_LIGHTS;
    g.edi = g.ebx + NODE_LIGHTS;
    g.ecx = 2;
    rep_movs(f, 0x458318, 4);
    g.eax = read_u32(g.esi);  // +0xD0, right after the lights
    write_u32(g.edi, g.eax);
    g.eax = 0;
    goto done;
failed:
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x458230, sub_00458230);
