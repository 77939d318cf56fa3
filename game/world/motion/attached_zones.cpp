// The attached zones: boxes under the carrier object's 3D object that carry
// the objects standing in them. Loaded from the carrier's model, moved with
// the carrier every frame, asked for their movement and carry height.
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using x87::store_chopped;

inline constexpr uint32_t TOO_MANY_ZONES_TEXT = 0x4C561C;
inline constexpr uint32_t ZONE_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// The loader's frame: the inner node's position v, a vertex w, and the
// minimum and maximum of x, y, z.
inline constexpr uint32_t LOCAL_V = 0, LOCAL_VERTEX = 12, LOCAL_MIN = 24, LOCAL_MAX = 36, LOAD_LOCALS = 48;
// The update's frame: the carrier position c and the work vector t.
inline constexpr uint32_t LOCAL_C = 0, LOCAL_T = 12, UPDATE_LOCALS = 24;

int32_t half(int32_t max, int32_t min) {
    const uint32_t d = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
    return static_cast<int32_t>(divide_i64_by_i32(static_cast<int32_t>(d) < 0 ? 0xFFFFFFFFu : 0, d, 2).quotient);
}

}  // namespace

// 0x43DEC5 clear_attached_zones: every record, the count, the enable flag and
// both carrier globals zero. Keeps every register but eax.
void sub_0043DEC5() {
    LiftedFrame f = lifted_enter(0x43DEC5);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.eax = ATTACHED_ZONES;
    g.edx = 0;
    g.ebx = ZONE_CAPACITY * ZONE_SIZE;
    if (call_direct(f, 0x43DEE4, crt_memset)) return;
    attached_zone_count.set(0);
    attached_zones_enabled.set(0);
    zone_carrier_node.set(0);
    zone_carrier_object.set(0);
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43DEC5, sub_0043DEC5);

// 0x43DF1F load_attached_zones: eax = carrier object. Each child of its 3D
// object becomes a zone, sized by the vertices of the node after it; the
// nodes are no longer drawn. A 65th zone ends the program. Keeps every
// register but eax.
void sub_0043DF1F() {
    LiftedFrame f = lifted_enter(0x43DF1F);
    GuestContext& g = guest();
    if (stack_check(f, 72)) return;
    guest_push_registers(ZONE_SAVES);
    g.esp -= LOAD_LOCALS;
    const auto leave = [&] {
        g.esp += LOAD_LOCALS;
        guest_pop_registers(ZONE_SAVES);
        lifted_return(f);
    };
    g.edi = g.eax;
    if (call_direct(f, 0x43DF3A, clear_attached_zones)) return;
    zone_carrier_node.set(read_u32(g.edi + OBJ_MODEL_NODE));
    zone_carrier_object.set(g.edi);
    attached_zone_count.set(0);
    g.esi = ATTACHED_ZONES;
    g.eax = zone_carrier_node.get();
    if (call_direct(f, 0x43DF63, node_first_child_handle)) return;
    g.ecx = g.eax;
    while (g.ecx != 0xFFFFFFFFu) {
        f.cmp(attached_zone_count.get(), ZONE_CAPACITY);
        if (f.cond(COND_AE)) {
            guest_push32(1);
            guest_push32(999);
            guest_push32(TOO_MANY_ZONES_TEXT);
            if (call_direct(f, 0x43DF8B, fatal_error_box)) return;
            g.esp += 12;
            return leave();
        }
        write_u32(g.esi + ZONE_NODE, g.ecx);
        write_u32(g.esi + ZONE_INNER_NODE, g.ecx + 1);
        // A zone node that ends its file has no inner node: it measures as
        // a point at the zone node (no position, no vertices).
        for (uint32_t k = 0; k < 3; ++k) write_u32(g.esp + LOCAL_V + 4 * k, 0);
        g.eax = read_u32(g.esi + ZONE_INNER_NODE);
        g.edx = g.esp + LOCAL_V;
        if (call_direct(f, 0x43DFB6, node_get_position)) return;
        g.eax = read_u32(g.esp + LOCAL_V + 4);
        if (call_direct(f, 0x43DFC1, crt_abs)) return;
        write_u32(g.esi + ZONE_REACH, g.eax);
        for (uint32_t k = 0; k < 3; ++k) {
            write_u32(g.esp + LOCAL_MIN + 4 * k, 0);
            write_u32(g.esp + LOCAL_MAX + 4 * k, 0);
        }
        g.eax = read_u32(g.esi + ZONE_INNER_NODE);
        if (call_direct(f, 0x43DFF4, node_vertex_count)) return;
        g.ebx = g.eax == 0xFFFFFFFFu ? 0 : g.eax;
        guest_push32(0);  // the vertex index
        for (;;) {
            const uint32_t i = read_u32(g.esp);
            f.cmp(i, g.ebx);
            if (!f.cond(COND_B)) break;
            guest_push32(g.ebx);
            g.eax = read_u32(g.esi + ZONE_INNER_NODE);
            g.edx = i;
            g.ebx = g.esp + 8 + LOCAL_VERTEX;
            if (call_direct(f, 0x43E01E, node_get_vertex)) return;
            g.ebx = guest_pop32(&g.esp);
            const uint32_t frame = g.esp + 4;
            for (uint32_t k = 0; k < 3; ++k) {
                const int32_t w = read_i32(frame + LOCAL_VERTEX + 4 * k);
                if (w < read_i32(frame + LOCAL_MIN + 4 * k)) write_i32(frame + LOCAL_MIN + 4 * k, w);
                if (w > read_i32(frame + LOCAL_MAX + 4 * k)) write_i32(frame + LOCAL_MAX + 4 * k, w);
            }
            write_u32(g.esp, read_u32(g.esp) + 1);
        }
        g.esp += 4;
        for (uint32_t k = 0; k < 3; ++k)
            write_i32(g.esi + ZONE_HALF_SIZE + 4 * k,
                      half(read_i32(g.esp + LOCAL_MAX + 4 * k), read_i32(g.esp + LOCAL_MIN + 4 * k)));
        write_u32(g.esi + ZONE_REACH, read_u32(g.esi + ZONE_REACH) + read_u32(g.esi + ZONE_HALF_SIZE + 4));
        g.eax = read_u32(g.esi + ZONE_NODE);
        if (call_direct(f, 0x43E0B8, node_disable_draw)) return;
        g.eax = read_u32(g.esi + ZONE_INNER_NODE);
        if (call_direct(f, 0x43E0C2, node_disable_draw)) return;
        attached_zone_count.set(attached_zone_count.get() + 1);
        g.esi += ZONE_SIZE;
        g.eax = g.ecx;
        if (call_direct(f, 0x43E0DC, node_next_sibling_handle)) return;
        g.ecx = g.eax;
    }
    g.eax = zone_carrier_node.get();
    if (call_direct(f, 0x43E0F3, node_disable_draw)) return;
    attached_zones_enabled.set(1);
    leave();
}
LIFTED_FUNCTION(0x43DF1F, sub_0043DF1F);

// 0x43E115 update_attached_zones: the carrier's 3D object at the carrier in
// whole units with the fixed orientation, then every zone's position,
// movement, centre, carry height and box. Keeps every register but eax.
void sub_0043E115() {
    LiftedFrame f = lifted_enter(0x43E115);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(ZONE_SAVES);
    g.esp -= UPDATE_LOCALS;
    if (attached_zones_enabled.get() != 0) {
        static constexpr ReturnVa chops[3] = {0x43E150, 0x43E16C, 0x43E188};
        for (uint32_t k = 0; k < 3; ++k)
            if (store_chopped(f, chops[k], unit, read_f64(zone_carrier_object.get() + OBJ_POSITION + 8 * k),
                              g.esp + LOCAL_C + 4 * k))
                return;
        g.eax = zone_carrier_node.get();
        g.edx = g.esp + LOCAL_C;
        if (call_direct(f, 0x43E19D, node_set_position)) return;
        g.eax = zone_carrier_node.get();
        g.edx = ZONE_CARRIER_ORIENTATION;
        if (call_direct(f, 0x43E1AC, node_set_orientation)) return;
        // A zone node that names nothing finds t as it was: zero at first.
        for (uint32_t k = 0; k < 3; ++k) write_u32(g.esp + LOCAL_T + 4 * k, 0);
        for (g.edi = 0;; ++g.edi) {
            f.cmp(g.edi, attached_zone_count.get());
            if (!f.cond(COND_B)) break;
            g.esi = attached_zone(g.edi);
            const uint32_t t = g.esp + LOCAL_T;
            g.eax = read_u32(g.esi + ZONE_NODE);
            g.edx = t;
            if (call_direct(f, 0x43E1D5, node_get_position)) return;
            g.eax = g.esp + LOCAL_T;
            g.edx = g.esp + LOCAL_C;
            g.ebx = g.esp + LOCAL_T;
            if (call_direct(f, 0x43E1E4, vector_add)) return;
            g.eax = g.esp + LOCAL_T;
            g.edx = g.esi + ZONE_POSITION;
            g.ebx = g.esi + ZONE_MOVEMENT;
            if (call_direct(f, 0x43E1F5, vector_sub)) return;
            g.eax = g.esi + ZONE_POSITION;
            g.edx = g.esp + LOCAL_T;
            if (call_direct(f, 0x43E202, vector_copy)) return;
            g.eax = read_u32(g.esi + ZONE_INNER_NODE);
            g.edx = g.esp + LOCAL_T;
            if (call_direct(f, 0x43E20E, node_get_position)) return;
            g.eax = g.esp + LOCAL_T;
            g.edx = g.esi + ZONE_POSITION;
            g.ebx = g.esi + ZONE_CENTRE;
            if (call_direct(f, 0x43E21F, vector_add)) return;
            const uint32_t z = g.esi;
            const uint32_t height = read_u32(z + ZONE_CARRY_HEIGHT) - read_u32(z + ZONE_HALF_SIZE + 4);
            write_u32(z + ZONE_CARRY_HEIGHT, height);
            const uint32_t cx = read_u32(z + ZONE_CENTRE), cz = read_u32(z + ZONE_CENTRE + 8);
            const uint32_t hx = read_u32(z + ZONE_HALF_SIZE), hz = read_u32(z + ZONE_HALF_SIZE + 8);
            write_u32(z + ZONE_BOX_X, cx - hx);
            write_u32(z + ZONE_BOX_X + 4, cx + hx);
            write_u32(z + ZONE_BOX_Y, height - 200);
            write_u32(z + ZONE_BOX_Y + 4, height + 200);
            write_u32(z + ZONE_BOX_Z, cz - hz);
            write_u32(z + ZONE_BOX_Z + 4, cz + hz);
        }
    }
    g.esp += UPDATE_LOCALS;
    guest_pop_registers(ZONE_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E115, sub_0043E115);

// 0x43E293 attached_zone_carrier: eax = the carrier object, 0 when none.
void sub_0043E293() {
    LiftedFrame f = lifted_enter(0x43E293);
    if (stack_check(f, 4)) return;
    guest().eax = zone_carrier_object.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E293, sub_0043E293);

// 0x43E2BF attached_zone_movement: eax = zone index, edx = destination; the
// zone's movement copied there. eax = destination, edx = its z.
void sub_0043E2BF() {
    LiftedFrame f = lifted_enter(0x43E2BF);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint32_t zone = ATTACHED_ZONES + g.eax * ZONE_SIZE + ZONE_MOVEMENT;
    g.eax = g.edx;
    g.edx = zone;
    if (call_direct(f, 0x43E2E8, vector_copy)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E2BF, sub_0043E2BF);

// 0x43E2FA attached_zone_carry_height: eax = zone index -> eax its carry height.
void sub_0043E2FA() {
    LiftedFrame f = lifted_enter(0x43E2FA);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    g.eax = read_u32(ATTACHED_ZONES + g.eax * ZONE_SIZE + ZONE_CARRY_HEIGHT);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E2FA, sub_0043E2FA);
