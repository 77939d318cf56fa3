// The feature-pair steps that hold a vertex: against a vertex, an edge, a
// face and the other part's solid. Each writes both out points first, then
// tests the points against the other side's neighbour planes: the first
// plane crossed moves that side's index (0), no crossing makes the pair
// final (1). The vertex side comes in eax, edx, ebx in both call orders.
#include "game/proximity/proximity.h"

namespace {

// A float32 through fld and fstp: the same bits, a signalling NaN quiet.
uint32_t through_x87(uint32_t bits) {
    const bool nan = (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
    return nan ? bits | 0x00400000u : bits;
}

// Copies the vertex of the feature whose index stands at index_va into out:
// x and y as words, z through the x87 stack (all three with `all_x87`). The
// index and its vertex field are read again for each component.
void copy_vertex(uint32_t out, uint32_t part, uint32_t index_va, bool all_x87) {
    for (uint32_t i = 0; i < 12; i += 4) {
        const uint32_t v = read_u32(prox_feature(read_u32(index_va)) + PROX_FEATURE_VERTEX0);
        const uint32_t word = read_u32(prox_corner(part, v) + i);
        write_u32(out + i, all_x87 || i == 8 ? through_x87(word) : word);
    }
}

}  // namespace

// 0x4627A4 prox_pair_vertex_vertex: both vertices become the out points;
// vertex 2 against vertex 1's three planes, then vertex 1 against vertex 2's.
// edx = eax; ebx and ecx as the last test left them; ret 8.
void sub_004627A4() {
    LiftedFrame f = lifted_enter(0x4627A4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.ecx;  // second part
    g.edi = g.edx;  // out point 1
    g.ebp = g.eax;  // first part
    copy_vertex(g.edi, g.ebp, g.ebx, false);
    copy_vertex(read_u32(g.esp + 16), g.esi, read_u32(g.esp + 20), true);

    g.eax = read_u32(g.esp + 16);
    g.edx = g.ebp;
    g.ecx = 3;
    if (call_direct(f, 0x4628AD, prox_feature_neighbour_test)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        g.eax = g.edi;
        g.edx = g.esi;
        g.ebx = read_u32(g.esp + 20);
        g.ecx = 3;
        if (call_direct(f, 0x4628CB, prox_feature_neighbour_test)) return;
        f.test(g.eax, g.eax);
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x4627A4, sub_004627A4);

// 0x4628DC prox_pair_vertex_edge: eax, edx, ebx the vertex side, ecx and the
// stack arguments the edge side. The vertex P and its unclamped foot Q on
// the edge's line become the out points; P against the edge's four planes,
// then Q against the vertex's three. ret 8.
void sub_004628DC() {
    LiftedFrame f = lifted_enter(0x4628DC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 8;
    write_u32(g.esp + 4, g.ecx);  // edge part
    g.esi = g.eax;                // vertex part
    g.edi = g.edx;                // vertex out point
    g.ebp = g.ebx;                // vertex index address
    constexpr uint32_t EDGE_OUT = 24, EDGE_INDEX = 28;
    copy_vertex(g.edi, g.esi, g.ebp, false);

    const uint32_t edge = prox_feature(read_u32(read_u32(g.esp + EDGE_INDEX)));
    write_u32(g.esp, read_u32(edge + PROX_FEATURE_VERTEX0));
    const uint32_t edge_part = read_u32(g.esp + 4);
    g.eax = g.edi;
    g.edx = prox_corner(edge_part, read_u32(g.esp));
    g.ebx = prox_corner(edge_part, read_u32(edge + PROX_FEATURE_VERTEX1));
    g.ecx = read_u32(g.esp + EDGE_OUT);
    if (call_direct(f, 0x4629AD, prox_geom_nearest_on_line)) return;

    g.eax = g.edi;
    g.edx = read_u32(g.esp + 4);
    g.ebx = read_u32(g.esp + EDGE_INDEX);
    g.ecx = 4;
    if (call_direct(f, 0x4629C1, prox_feature_neighbour_test)) return;
    f.test(g.eax, g.eax);
    if (!f.cond(COND_E)) {
        g.eax = read_u32(g.esp + EDGE_OUT);
        g.edx = g.esi;
        g.ebx = g.ebp;
        g.ecx = 3;
        if (call_direct(f, 0x4629E2, prox_feature_neighbour_test)) return;
        f.test(g.eax, g.eax);
    }
    g.esp += 8;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x4628DC, sub_004628DC);

// 0x4629F4 prox_pair_vertex_face: eax, edx, ebx the vertex side, ecx and the
// stack arguments the face side. The vertex P and its foot Q on the face's
// plane (normal V[vertex0] - V[vertex1] in the frame) become the out points;
// P against the face's five planes, then Q against the vertex's three.
// ret 8.
void sub_004629F4() {
    LiftedFrame f = lifted_enter(0x4629F4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp = f.sub(g.esp, 16);
    constexpr uint32_t NORMAL = 0, VERTEX_INDEX = 12, FACE_OUT = 32, FACE_INDEX = 36;
    write_u32(g.esp + VERTEX_INDEX, g.ebx);
    g.esi = g.eax;  // vertex part
    g.edi = g.edx;  // vertex out point
    g.ebp = g.ecx;  // face part
    copy_vertex(g.edi, g.esi, g.ebx, false);

    for (uint32_t i = 0; i < 12; i += 4) {
        const uint32_t face = prox_feature(read_u32(read_u32(g.esp + FACE_INDEX)));
        const double p = read_f32(prox_corner(g.ebp, read_u32(face + PROX_FEATURE_VERTEX0)) + i);
        const double q = read_f32(prox_corner(g.ebp, read_u32(face + PROX_FEATURE_VERTEX1)) + i);
        write_f32(g.esp + NORMAL + i, static_cast<float>(p - q));
    }
    const uint32_t face = prox_feature(read_u32(read_u32(g.esp + FACE_INDEX)));
    g.eax = g.edi;
    g.edx = prox_corner(g.ebp, read_u32(face + PROX_FEATURE_VERTEX0));
    g.ebx = g.esp + NORMAL;
    g.ecx = read_u32(g.esp + FACE_OUT);
    if (call_direct(f, 0x462B79, prox_geom_nearest_on_plane)) return;

    g.eax = g.edi;
    g.edx = g.ebp;
    g.ebx = read_u32(g.esp + FACE_INDEX);
    g.ecx = 5;
    if (call_direct(f, 0x462B8B, prox_feature_neighbour_test)) return;
    f.test(g.eax, g.eax);
    uint32_t result = 0;
    if (!f.cond(COND_E)) {
        g.eax = read_u32(g.esp + FACE_OUT);
        g.edx = g.esi;
        g.ebx = read_u32(g.esp + VERTEX_INDEX);
        g.ecx = 3;
        if (call_direct(f, 0x462BAE, prox_feature_neighbour_test)) return;
        f.test(g.eax, g.eax);
        result = f.cond(COND_E) ? 0 : 1;
    }
    g.eax = result;
    g.esp += 16;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x4629F4, sub_004629F4);

// 0x462BC0 prox_pair_vertex_inside: the vertex becomes both out points and is
// tested against the solid's six face planes; the vertex side's index is
// only read. ret 8.
void sub_00462BC0() {
    LiftedFrame f = lifted_enter(0x462BC0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    constexpr uint32_t SOLID_OUT = 16, SOLID_INDEX = 20;
    copy_vertex(g.edx, g.eax, g.ebx, false);
    const uint32_t solid_out = read_u32(g.esp + SOLID_OUT);
    for (uint32_t i = 0; i < 12; i += 4) write_u32(solid_out + i, read_u32(g.edx + i));
    g.eax = g.edx;
    g.edx = g.ecx;
    g.ebx = read_u32(g.esp + SOLID_INDEX);
    g.ecx = 6;
    if (call_direct(f, 0x462C5C, prox_feature_neighbour_test)) return;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x462BC0, sub_00462BC0);
