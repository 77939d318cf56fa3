// The collision pass's test of an object against the attached zones: in a
// zone's box (walking objects), or within its reach.
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

// The frame: p, q, d, n (three i32 each), d as f32, the limit r, the
// allowance, dist.
inline constexpr uint32_t LOCAL_P = 0, LOCAL_Q = 12, LOCAL_D = 24, LOCAL_N = 36, LOCAL_DF = 48, LOCAL_R = 60,
                          LOCAL_DIST = 64, TEST_LOCALS = 68;
inline constexpr uint32_t TEST_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI;

// ST0 through float_to_int_chop and a fistp qword: the low 32 bits.
[[nodiscard]] bool chop_low32(LiftedFrame& f, ReturnVa site, double v, uint32_t dest) {
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_u32(dest, static_cast<uint32_t>(fistp64(unit, site.va)));
    return false;
}

bool in_box(uint32_t q, uint32_t z) {
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t v = read_i32(q + 4 * k);
        if (v < read_i32(z + ZONE_BOX_X + 8 * k) || v > read_i32(z + ZONE_BOX_X + 8 * k + 4)) return false;
    }
    return true;
}

}  // namespace

// 0x43E32E object_test_attached_zones: eax = object, edx = reach vector out.
// eax = 1 in a zone's box (in-zone bit, zone index stored), 2 within a
// zone's reach (reach bit, vector written), 0 otherwise. Keeps ebx, ecx,
// esi, edi, ebp.
void sub_0043E32E() {
    LiftedFrame f = lifted_enter(0x43E32E);
    GuestContext& g = guest();
    if (stack_check(f, 100)) return;
    guest_push_registers(TEST_SAVES);
    g.esp -= TEST_LOCALS;
    g.esi = g.eax;
    g.ecx = g.edx;
    const auto leave = [&](uint32_t result) {
        g.eax = result;
        g.esp += TEST_LOCALS;
        guest_pop_registers(TEST_SAVES);
        lifted_return(f);
    };
    // A node that names nothing leaves its point at the origin.
    for (uint32_t k = 0; k < 6; ++k) write_u32(g.esp + LOCAL_P + 4 * k, 0);
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = g.esp + LOCAL_P;
    if (call_direct(f, 0x43E35C, node_get_position)) return;
    g.eax = read_u32(g.esi + OBJ_NAMED_PART);
    g.edx = g.esp + LOCAL_Q;
    if (call_direct(f, 0x43E36A, node_get_position)) return;
    g.eax = g.esp + LOCAL_P;
    g.edx = g.esp + LOCAL_Q;
    g.ebx = g.esp + LOCAL_Q;
    if (call_direct(f, 0x43E379, vector_add)) return;
    write_u16(g.esi + OBJ_FLAGS_278, read_u16(g.esi + OBJ_FLAGS_278) & 0xFDBF);

    for (g.edi = 0;; ++g.edi) {
        f.cmp(g.edi, attached_zone_count.get());
        if (!f.cond(COND_B)) break;
        const uint32_t z = attached_zone(g.edi);
        if (read_u32(g.esi + OBJ_MOTION_MODE) == 1 && in_box(g.esp + LOCAL_Q, z)) {
            write_u8(g.esi + OBJ_FLAGS_278, read_u8(g.esi + OBJ_FLAGS_278) | MOTION_IN_ZONE);
            write_u32(g.esi + OBJ_ZONE_INDEX, g.edi);
            return leave(1);
        }
        const uint32_t radius = read_u32(g.esi + OBJ_COLLISION_RADIUS);
        const double step = read_f64(g.esi + OBJ_STEP_LENGTH);
        if (static_cast<double>(radius) > step) {
            write_u32(g.esp + LOCAL_R, radius);
        } else if (chop_low32(f, 0x43E431, step, g.esp + LOCAL_R)) {
            return;
        }
        g.ebx = attached_zone(g.edi);
        write_u32(g.esp + LOCAL_R, read_u32(g.ebx + ZONE_REACH) + read_u32(g.esp + LOCAL_R));
        g.eax = g.esp + LOCAL_P;
        g.edx = g.ebx + ZONE_POSITION;
        g.ebx = g.esp + LOCAL_D;
        if (call_direct(f, 0x43E45D, vector_sub)) return;
        for (uint32_t k = 0; k < 3; ++k)
            write_f32(g.esp + LOCAL_DF + 4 * k, static_cast<float>(read_i32(g.esp + LOCAL_D + 4 * k)));
        const double dx = read_f32(g.esp + LOCAL_DF), dy = read_f32(g.esp + LOCAL_DF + 4),
                     dz = read_f32(g.esp + LOCAL_DF + 8);
        g.esp -= 8;
        write_f64(g.esp, (dx * dx + dy * dy) + dz * dz);
        if (call_direct(f, 0x43E4A6, crt_sqrt)) return;
        if (chop_low32(f, 0x43E4AB, fpu_unload(), g.esp + LOCAL_DIST)) return;
        f.cmp(read_u32(g.esp + LOCAL_DIST), read_u32(g.esp + LOCAL_R));
        if (!f.cond(COND_B)) continue;
        // An object at the zone's very position has no direction to go: the
        // zero vector would normalise to 0x80000000 and throw it 65536 units.
        for (uint32_t k = 0; k < 3; ++k) write_u32(g.esp + LOCAL_N + 4 * k, 0);
        if ((read_u32(g.esp + LOCAL_D) | read_u32(g.esp + LOCAL_D + 4) | read_u32(g.esp + LOCAL_D + 8)) != 0) {
            g.eax = g.esp + LOCAL_D;
            g.edx = g.esp + LOCAL_N;
            if (call_direct(f, 0x43E4DE, vector_normalize)) return;
        }
        const uint32_t amount = read_u32(g.esp + LOCAL_R) - read_u32(g.esp + LOCAL_DIST) + 5;
        for (uint32_t k = 0; k < 3; ++k)
            write_i32(g.ecx + 4 * k, static_cast<int32_t>(read_u32(g.esp + LOCAL_N + 4 * k) * amount) >> 15);
        write_u8(g.esi + OBJ_FLAGS_278 + 1, read_u8(g.esi + OBJ_FLAGS_278 + 1) | (MOTION_REACH >> 8));
        g.edx = g.ecx;
        return leave(2);
    }
    leave(0);
}
LIFTED_FUNCTION(0x43E32E, sub_0043E32E);
