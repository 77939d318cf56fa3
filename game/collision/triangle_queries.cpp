// The two triangle queries behind the collision API's query wrappers: the
// height of a triangle's plane under a collider, and the sphere contact.
#include <cmath>

#include "game/collision/edge_distance.h"
#include "game/crt/x87.h"

using namespace x87;

namespace {
static UnitState unit;

// triangle_height_at_collider's frame above esp: the plane value and the
// three x-z edge values (float32).
inline constexpr uint32_t HEIGHT_FRAME = 0x34;
inline constexpr uint32_t HEIGHT_SIDE = 0x00;
inline constexpr uint32_t HEIGHT_EDGES = 0x04;  // + 4 x edge

// fcomp of 0.0 with a kept value, fnstsw ax, sahf.
void compare_zero_with(LiftedFrame& f, double v) {
    fnstsw_ax(x87_order(0.0, v));
    sahf(f);
}

// The x-z cross product of a - b and c - b, from int32 differences.
double edge_value(uint32_t a, uint32_t b, uint32_t c) {
    const double e = as_double(read_u32(a) - read_u32(b)) * as_double(read_u32(c + 8) - read_u32(b + 8)) +
                     as_double(read_u32(b + 8) - read_u32(a + 8)) * as_double(read_u32(c) - read_u32(b));
    return e;
}

// collider_triangle_contact's frame above esp.
enum : uint32_t {
    CONTACT_DIFFERENCE = 0x00, CONTACT_PARTIAL = 0x0C, CONTACT_SIDE = 0x10, CONTACT_UPPER = 0x14,
    CONTACT_LOWER = 0x18, CONTACT_OUT = 0x1C, CONTACT_EDGE = 0x20,
};
inline constexpr uint32_t CONTACT_FRAME = 0x24;
// The instructions the case table may name: the seven blocks by edge mask
// and the final distance test they end in.
enum ContactLabel : uint32_t {
    FACE = 0x45E814,
    EDGE_01 = 0x45E858,
    FINAL_TEST = 0x45E868,
    EDGE_12 = 0x45E8A1,
    VERTEX_1 = 0x45E8AF,
    EDGE_20 = 0x45E8BD,
    VERTEX_0 = 0x45E8CA,
    VERTEX_2 = 0x45E8D7,
};
}  // namespace

// 0x45E458 triangle_height_at_collider: eax = triangle, edx = collider, ecx
// = out, [esp+4] = side mask (low byte; ebx, the radius, is not read). When
// the collider's centre seen from above lies inside the triangle or on its
// border, out = (c.x, the plane's y there, c.z) and eax = 1 (on or in front
// of the plane) or -1; else eax = 0 and out is untouched. ebx = out on
// return; esi, edi, ebp kept; ret 4.
void sub_0045E458() {
    LiftedFrame f = lifted_enter(0x45E458);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= HEIGHT_FRAME;
    const uint32_t frame = g.esp;
    g.ebx = g.ecx;
    g.esi = g.eax;  // the triangle
    g.edi = g.edx;  // the collider: its centre
    const uint32_t mask = read_u8(frame + HEIGHT_FRAME + 16);
    const uint32_t normal = read_u32(g.esi + TRI_NORMAL);
    write_u32(frame + HEIGHT_SIDE, plane_value(g.edi, normal, read_u32(g.esi + TRI_PLANE_DISTANCE)));
    const int32_t s = read_i32(frame + HEIGHT_SIDE);
    if ((mask & 3) != 3) {
        if ((mask & 1) && s > 0) goto rejected;
        if ((mask & 2) && s < 0) goto rejected;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t a = read_u32(g.esi + 4 * i), b = read_u32(g.esi + 4 * ((i + 1) % 3));
        write_f32(frame + HEIGHT_EDGES + 4 * i, static_cast<float>(edge_value(a, b, g.edi)));
    }
    // Inside when the three values are all >= 0 or all <= 0: the first
    // negative one sends the test to the second pass.
    for (uint32_t i = 0; i < 3; ++i) {
        compare_zero_with(f, read_f32(frame + HEIGHT_EDGES + 4 * i));
        if (f.cond(COND_A)) goto second_pass;
    }
    goto inside;
second_pass:
    compare_zero_with(f, read_f32(frame + HEIGHT_EDGES));
    if (f.cond(COND_B)) goto rejected;
    compare_zero_with(f, read_f32(frame + HEIGHT_EDGES + 4));
    if (f.cond(COND_B)) goto rejected;
    compare_zero_with(f, read_f32(frame + HEIGHT_EDGES + 8));
    if (!f.cond(COND_AE)) goto rejected;
inside:
    g.edx = read_u32(g.esi + TRI_NORMAL);
    f.test(read_u32(g.edx + 4), read_u32(g.edx + 4));
    if (f.cond(COND_E)) goto rejected;  // a vertical plane
    {
        const uint32_t p0 = read_u32(g.esi + TRI_VERTEX0);
        const double nx = int_at(g.edx), ny = int_at(g.edx + 4), nz = int_at(g.edx + 8);
        const double across = (-nx * int_at(g.edi)) + (-nz * int_at(g.edi + 8));
        const double on_plane = ((nx * int_at(p0)) + (ny * int_at(p0 + 4))) + (nz * int_at(p0 + 8));
        write_u32(g.ebx, read_u32(g.edi));
        if (store_chopped(f, 0x45E686, unit, (across + on_plane) / ny, g.ebx + 4)) return;
        write_u32(g.ebx + 8, read_u32(g.edi + 8));
    }
    g.eax = read_i32(frame + HEIGHT_SIDE) >= 0 ? 1u : 0xFFFFFFFFu;
    goto done;
rejected:
    g.eax = 0;
done:
    g.esp = f.add(g.esp, HEIGHT_FRAME);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x45E458, sub_0045E458);

// 0x45E724 collider_triangle_contact: eax = triangle, edx = collider, ebx =
// radius, ecx = out, [esp+4] = kind (bit 1 admits the back, bit 2 the front).
// eax = 2 side with out on the face, side with out on an edge or a vertex
// nearer than the radius, or 0. The edge mask (ch, bit i: outside edge
// plane i by no more than the radius) picks the case block through the
// image's table at 0x45E708. esi, edi, ebp kept; ret 4. The return
// addresses of the edge pass, the face block and the final test are worked
// out from the blocks' layout.
void sub_0045E724() {
    LiftedFrame f = lifted_enter(0x45E724);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= CONTACT_FRAME;
    const uint32_t frame = g.esp;
    g.edi = g.eax;  // the triangle
    g.esi = g.edx;  // the collider: its centre
    g.ebp = g.ebx;  // the radius
    write_u32(frame + CONTACT_OUT, g.ecx);
    g.ecx = (g.ecx & 0xFFFFFF00u) | read_u8(frame + CONTACT_FRAME + 16);
    write_u32(frame + CONTACT_LOWER, 0);
    write_u32(frame + CONTACT_UPPER, 0);
    {
        const uint32_t normal = read_u32(g.edi + TRI_NORMAL);
        write_u32(frame + CONTACT_PARTIAL, q15_product(read_u32(g.esi + 4), read_u32(normal + 4)) +
                                               q15_product(read_u32(g.esi), read_u32(normal)));
        g.eax = read_u32(frame + CONTACT_PARTIAL) + q15_product(read_u32(g.esi + 8), read_u32(normal + 8)) -
                read_u32(g.edi + TRI_PLANE_DISTANCE);
    }
    g.ecx &= 0xFFFF00FFu;
    if (g.ecx & 1) write_u32(frame + CONTACT_LOWER, 0u - g.ebp);
    if (g.ecx & 2) write_u32(frame + CONTACT_UPPER, g.ebp);
    // The compares' flags are read only by their own jumps: a call or the
    // frame's add writes the flags on every path after them.
    if (static_cast<int32_t>(g.eax) <= read_i32(frame + CONTACT_LOWER)) goto no_contact;
    if (static_cast<int32_t>(g.eax) >= read_i32(frame + CONTACT_UPPER)) goto no_contact;
    write_u32(frame + CONTACT_SIDE, static_cast<int32_t>(g.eax) < 0 ? 0xFFFFFFFFu : 1u);

    for (write_u32(frame + CONTACT_EDGE, 0); read_i32(frame + CONTACT_EDGE) < 3;
         write_u32(frame + CONTACT_EDGE, read_u32(frame + CONTACT_EDGE) + 1)) {
        g.eax = g.edi;
        g.edx = read_u32(frame + CONTACT_EDGE);
        g.ebx = g.esi;
        if (call_triangle_edge_distance(f, g, 0x45E7C1)) return;
        if (static_cast<int32_t>(g.eax) < static_cast<int32_t>(0u - g.ebp)) goto no_contact;
        if (static_cast<int32_t>(g.eax) < 0) {
            const uint32_t cl = read_u32(frame + CONTACT_EDGE) & 0xFF;
            g.ecx = (g.ecx & 0xFFFFFF00u) | cl;
            g.eax = (g.eax & 0xFFFFFF00u) | ((1u << cl) & 0xFF);
            g.ecx |= (g.eax & 0xFF) << 8;
        }
    }
    g.eax = (g.ecx >> 8) & 0xFF;
    if (g.eax > 6) goto final_test;  // its flags reach only a jump out (below)
    {
        const uint32_t jump_target = read_u32(CONTACT_CASE_TABLE + 4 * g.eax);
        switch (jump_target) {
        case FACE:
            g.ebx = read_u32(frame + CONTACT_OUT);
            g.edx = g.esi;
            g.eax = g.edi;
            if (call_direct(f, 0x45E821, project_to_triangle_plane)) return;
            g.eax = read_u32(frame + CONTACT_SIDE) * 2;
            goto done;
        case EDGE_01:
            g.edx = read_u32(g.edi + TRI_VERTEX0);
            g.ebx = read_u32(g.edi + TRI_VERTEX0 + 4);
            goto nearest_on_edge;
        case EDGE_12:
            g.edx = read_u32(g.edi + TRI_VERTEX0 + 4);
            g.ebx = read_u32(g.edi + TRI_VERTEX0 + 8);
            goto nearest_on_edge;
        case EDGE_20:
            g.edx = read_u32(g.edi + TRI_VERTEX0 + 8);
            g.ebx = read_u32(g.edi + TRI_VERTEX0);
            goto nearest_on_edge;
        case VERTEX_1:
            g.eax = read_u32(frame + CONTACT_OUT);
            g.edx = read_u32(g.edi + TRI_VERTEX0 + 4);
            if (call_direct(f, 0x45E8BB, vector_copy)) return;
            goto final_test;
        case VERTEX_0:
            g.eax = read_u32(frame + CONTACT_OUT);
            g.edx = read_u32(g.edi + TRI_VERTEX0);
            if (call_direct(f, 0x45E8D5, vector_copy)) return;
            goto final_test;
        case VERTEX_2:
            g.eax = read_u32(frame + CONTACT_OUT);
            g.edx = read_u32(g.edi + TRI_VERTEX0 + 8);
            if (call_direct(f, 0x45E8E3, vector_copy)) return;
            goto final_test;
        case FINAL_TEST:
            goto final_test;
        default:
            f.cmp(g.eax, 6);
            tail_jump(f, jump_target);
            return;
        }
    }
nearest_on_edge:
    g.eax = g.esi;
    g.ecx = read_u32(frame + CONTACT_OUT);
    if (call_direct(f, 0x45E868, closest_point_on_segment)) return;
final_test:
    g.ebp *= g.ebp;
    g.eax = read_u32(frame + CONTACT_OUT);
    g.edx = g.esi;
    g.ebx = frame + CONTACT_DIFFERENCE;
    if (call_direct(f, 0x45E879, vector_sub)) return;
    {
        const uint32_t vx = read_u32(frame + CONTACT_DIFFERENCE), vy = read_u32(frame + CONTACT_DIFFERENCE + 4),
                       vz = read_u32(frame + CONTACT_DIFFERENCE + 8);
        g.eax = vy * vy + vx * vx + vz * vz;
    }
    if (static_cast<int32_t>(g.eax) >= static_cast<int32_t>(g.ebp)) goto no_contact;
    g.eax = read_u32(frame + CONTACT_SIDE);
    goto done;
no_contact:
    g.eax = 0;
done:
    g.esp = f.add(g.esp, CONTACT_FRAME);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x45E724, sub_0045E724);
