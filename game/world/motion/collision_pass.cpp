// The per-frame object collision pass: the wireframe while Backspace is
// held, each live object's step against the scene, every registered pair
// pushed apart, and the attached zones applied, all behind the collision
// gate.
//
// Return addresses are not known from the routine's code: they are chosen,
// inside it in call order.
#include "game/app/app_globals.h"
#include "game/collision/collider_calls.h"
#include "game/collision/collision.h"
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/crt/leaves_in_place.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/engine3d/nodes/node_set_calls.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

static UnitState unit;
using x87::store_chopped;

// The frame below ebp.
inline constexpr uint32_t C_DX = 0xC, C_DY = 0x8, C_DZ = 0x4, C_INNER = 0x10, C_OUTER = 0x14, C_COUNT = 0x18,
                          C_CURSOR = 0x1C, C_LIVE = 0x20, C_A = 0x28, C_PA = 0x34, C_B = 0x38, C_PB = 0x44,
                          C_WHOLE = 0x48, C_ZONE_OBJECT = 0x4C, C_ZONE_RESULT = 0x50, C_V = 0x5C, C_P = 0x68;
inline constexpr uint32_t PASS_LOCALS = 0x68;
inline constexpr uint32_t BACKSPACE = 8;
inline constexpr uint32_t WIREFRAME_COLOUR = 1;

struct CommitSites {
    ReturnVa restore, node, collider;
};
inline constexpr CommitSites COMMIT_B{0x40C22F, 0x40C23E, 0x40C24D};
inline constexpr CommitSites COMMIT_A{0x40C2A3, 0x40C2B2, 0x40C2C1};
inline constexpr CommitSites COMMIT_ZONE{0x40C3E0, 0x40C3EF, 0x40C3FE};

uint32_t camera_object() { return read_u32(LIVE_OBJECT_LIST); }
bool left_out(uint32_t object) {
    return (read_u8(object + OBJ_FLAGS_AB) & OBJECT_HIDDEN) != 0 || object == camera_object();
}
uint32_t registered_object(uint32_t i) { return read_u32(registry_entry(i) + ENTRY_OBJECT); }

// The point at `point` becomes the object's previous position and position,
// and its scene node's and collider's.
[[nodiscard]] bool commit(LiftedFrame& f, GuestContext& g, const CommitSites& s, uint32_t object_slot,
                          uint32_t point) {
    const uint32_t o = read_u32(g.ebp - object_slot);
    for (uint32_t k = 0; k < 3; ++k)
        write_f64(o + OBJ_MOTION_POSITION + 8 * k, static_cast<double>(read_i32(point + 4 * k)));
    g.eax = o;
    if (call_direct(f, s.restore, object_restore_previous_position)) return true;
    g.eax = read_u32(read_u32(g.ebp - object_slot) + OBJ_MODEL_NODE);
    g.edx = point;
    if (call_node_set_position(f, g, s.node)) return true;
    g.eax = read_u32(read_u32(g.ebp - object_slot) + OBJ_COLLIDER);
    g.edx = point;
    return call_collider_set_position(f, g, s.collider);
}

// +0x2B8 := the distance from the frame-start position, of f32 differences.
[[nodiscard]] bool update_distance(LiftedFrame& f, GuestContext& g, ReturnVa sqrt_site, uint32_t object_slot) {
    const uint32_t o = read_u32(g.ebp - object_slot);
    static constexpr uint32_t slots[3] = {C_DX, C_DY, C_DZ};
    for (uint32_t k = 0; k < 3; ++k)
        write_f32(g.ebp - slots[k], static_cast<float>(read_f64(o + OBJ_POSITION + 8 * k) -
                                                       static_cast<double>(read_i32(o + OBJ_WHOLE_POSITION + 4 * k))));
    const double x = read_f32(g.ebp - C_DX), y = read_f32(g.ebp - C_DY), z = read_f32(g.ebp - C_DZ);
    g.esp -= 8;
    write_f64(g.esp, (x * x + y * y) + z * z);
    if (crt_leaves::call_sqrt(f, sqrt_site)) return true;
    write_f64(read_u32(g.ebp - object_slot) + OBJ_STEP_LENGTH, fpu_unload());
    return false;
}

// Whether [va, va + size) lies clear of the words a chop leaves below esp.
bool clear_of_chop_words(uint32_t va, uint32_t size, uint32_t esp) {
    return uint64_t{va} + size <= esp - 12 || va >= esp;
}

// The previous position of the object, truncated into the point.
[[nodiscard]] bool whole_point(LiftedFrame& f, GuestContext& g, const ReturnVa (&sites)[3], uint32_t object_slot,
                               uint32_t point) {
    // With the runtime's chop in place, the words each chop leaves below esp
    // (its return address, the two control words) are stored once, with the
    // last chop's values, where everything the steps read and write lies
    // clear of them: nothing reads those words before the next chop
    // overwrites them.
    const uint32_t esp = g.esp, bp = g.ebp;
    if (lifted_detail::chop_is_in_place() && esp <= f.entry_esp && esp >= 12 &&
        clear_of_chop_words(bp - object_slot, 4, esp) && clear_of_chop_words(bp - C_WHOLE, 4, esp) &&
        clear_of_chop_words(point, 12, esp) &&
        clear_of_chop_words(read_u32(bp - object_slot) + OBJ_MOTION_POSITION, 24, esp)) {
        for (uint32_t k = 0; k < 3; ++k) {
            const double v = read_f64(read_u32(bp - object_slot) + OBJ_MOTION_POSITION + 8 * k);
            write_i32(bp - C_WHOLE, x87::whole_int32(unit, v, sites[k].va));
            write_u32(point + 4 * k, read_u32(bp - C_WHOLE));
        }
        lifted_detail::chop_effects(f, sites[2]);
        g.fpu_stack.slot[(g.fpu_stack.top - 1u) & 7u] = 0.0;  // the slot the fld and fistp used
        return false;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const double v = read_f64(read_u32(g.ebp - object_slot) + OBJ_MOTION_POSITION + 8 * k);
        if (store_chopped(f, sites[k], unit, v, g.ebp - C_WHOLE)) return true;
        write_u32(point + 4 * k, read_u32(g.ebp - C_WHOLE));
    }
    return false;
}

}  // namespace

// 0x40BFF8 resolve_object_collisions: the frame's collision pass. eax is
// not kept (the registry count after a full pass); ebx, ecx, edx, esi,
// edi, ebp are.
void sub_0040BFF8() {
    LiftedFrame f = lifted_enter(0x40BFF8);
    GuestContext& g = guest();
    if (stack_check(f, 140)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= PASS_LOCALS;
    const auto leave = [&] {
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
    };
    if (collision_mesh_loaded.get() == 0 || editor_active.get() != 0) return leave();

    if ((read_u8(KEY_STATES + BACKSPACE) & KEY_DOWN) != 0) {
        if (call_direct(f, 0x40C03A, lock_draw_target)) return;
        g.eax = current_draw_target.get();
        g.edx = read_u32(WIREFRAME_MESH);
        g.ebx = WIREFRAME_COLOUR;
        if (call_direct(f, 0x40C053, draw_collision_wireframe)) return;
        if (call_direct(f, 0x40C058, unlock_draw_target)) return;
    }
    if (call_direct(f, 0x40C05D, collect_live_objects)) return;

    write_u32(g.ebp - C_COUNT, live_object_count.get());
    for (write_u32(g.ebp - C_CURSOR, 0); read_u32(g.ebp - C_CURSOR) < read_u32(g.ebp - C_COUNT);
         write_u32(g.ebp - C_CURSOR, read_u32(g.ebp - C_CURSOR) + 1)) {
        write_u32(g.ebp - C_LIVE, read_u32(LIVE_OBJECT_LIST + 4 * read_u32(g.ebp - C_CURSOR)));
        const uint32_t o = read_u32(g.ebp - C_LIVE);
        if ((read_u8(o + OBJ_FLAGS_AB) & OBJECT_HIDDEN) == 0) {
            const uint8_t kinds = read_u8(o + OBJ_FLAGS_A9);
            g.eax = o;
            if ((kinds & SIZED_COLLIDER) != 0) {
                if (call_direct(f, 0x40C0A1, resolve_sized_object_collision)) return;
            } else if ((kinds & PLAIN_COLLIDER) != 0) {
                if (call_direct(f, 0x40C0B5, resolve_bouncing_object_collision)) return;
            }
        }
        const uint32_t flags = read_u32(g.ebp - C_LIVE) + OBJ_FLAGS_278;
        write_u8(flags, read_u8(flags) & static_cast<uint8_t>(~CONTACT_OBJECT));
    }

    static constexpr ReturnVa chops_a[3] = {0x40C12E, 0x40C141, 0x40C154};
    static constexpr ReturnVa chops_b[3] = {0x40C1AA, 0x40C1BD, 0x40C1D0};
    for (write_u32(g.ebp - C_OUTER, 0); read_u32(g.ebp - C_OUTER) + 1 < collider_registry_count.get();
         write_u32(g.ebp - C_OUTER, read_u32(g.ebp - C_OUTER) + 1)) {
        write_u32(g.ebp - C_A, registered_object(read_u32(g.ebp - C_OUTER)));
        if (left_out(read_u32(g.ebp - C_A))) continue;
        if (whole_point(f, g, chops_a, C_A, g.ebp - C_PA)) return;
        for (write_u32(g.ebp - C_INNER, read_u32(g.ebp - C_OUTER) + 1);
             read_u32(g.ebp - C_INNER) < collider_registry_count.get();
             write_u32(g.ebp - C_INNER, read_u32(g.ebp - C_INNER) + 1)) {
            write_u32(g.ebp - C_B, registered_object(read_u32(g.ebp - C_INNER)));
            if (left_out(read_u32(g.ebp - C_B))) continue;
            if (whole_point(f, g, chops_b, C_B, g.ebp - C_PB)) return;
            g.eax = read_u32(g.ebp - C_A);
            g.edx = g.ebp - C_PA;
            g.ebx = read_u32(g.ebp - C_B);
            g.ecx = g.ebp - C_PB;
            if (call_direct(f, 0x40C1F0, push_objects_apart)) return;
            if (commit(f, g, COMMIT_B, C_B, g.ebp - C_PB)) return;
        }
        if (commit(f, g, COMMIT_A, C_A, g.ebp - C_PA)) return;
        if (update_distance(f, g, 0x40C31B, C_A)) return;
    }

    // The zone loop counts in the outer index's slot.
    for (write_u32(g.ebp - C_OUTER, 0);; write_u32(g.ebp - C_OUTER, read_u32(g.ebp - C_OUTER) + 1)) {
        g.eax = read_u32(g.ebp - C_OUTER);
        if (g.eax >= collider_registry_count.get()) break;
        write_u32(g.ebp - C_ZONE_OBJECT, registered_object(read_u32(g.ebp - C_OUTER)));
        if (left_out(read_u32(g.ebp - C_ZONE_OBJECT))) continue;
        g.eax = read_u32(g.ebp - C_ZONE_OBJECT);
        g.edx = g.ebp - C_V;
        if (call_direct(f, 0x40C364, object_test_attached_zones)) return;
        write_u32(g.ebp - C_ZONE_RESULT, g.eax);
        const uint32_t r = read_u32(g.ebp - C_ZONE_RESULT);
        if (r == 0 || r > 2) continue;
        g.eax = read_u32(read_u32(g.ebp - C_ZONE_OBJECT) + OBJ_MODEL_NODE);
        g.edx = g.ebp - C_P;
        if (call_direct(f, r == 1 ? ReturnVa(0x40C38B) : ReturnVa(0x40C3A1), node_get_position)) return;
        // A node that is not there writes no P: the object keeps its place.
        if (g.eax != 0) continue;
        if (read_u32(g.ebp - C_ZONE_RESULT) == 2) {
            g.eax = g.ebx = g.ebp - C_P;
            g.edx = g.ebp - C_V;
            if (call_direct(f, 0x40C3B3, vector_sub)) return;
        }
        if (commit(f, g, COMMIT_ZONE, C_ZONE_OBJECT, g.ebp - C_P)) return;
        if (update_distance(f, g, 0x40C41C, C_ZONE_OBJECT)) return;
    }
    leave();
}
LIFTED_FUNCTION(0x40BFF8, sub_0040BFF8);
