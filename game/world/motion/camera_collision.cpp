// The camera kept out of the scene geometry: the camera object's collider
// moved from where the camera stood to where it is wanted, and the eye
// pulled back by the push of a contact close to the wanted place.
//
// The frame's layout, its stack check and the return addresses are not known
// from the routine's code: all are chosen, the addresses in call order.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

// The frame below ebp.
inline constexpr uint32_t K_POSITION = 0x4, K_OBJECT = 0x8, K_WANTED = 0x14, K_NORMAL = 0x20, K_PUSH = 0x2C,
                          K_DX = 0x38, K_DY = 0x34, K_DZ = 0x30, K_RESULT = 0x3C;
inline constexpr uint32_t CAMERA_LOCALS = 0x40;
inline constexpr uint32_t ROOT_CAMERA_NODE = 0;

void copy_vec(uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < 3; ++k) write_u32(to + 4 * k, read_u32(from + 4 * k));
}

}  // namespace

// 0x40D5E4 resolve_camera_collision: eax = the wanted eye position, i32[3];
// corrected in place. eax = 1 when a contact pulled the eye back and the
// root camera node was moved, else 0. Keeps every other register.
void sub_0040D5E4() {
    LiftedFrame f = lifted_enter(0x40D5E4);
    GuestContext& g = guest();
    if (stack_check(f, 88)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= CAMERA_LOCALS;
    const auto at = [&](uint32_t offset) { return g.ebp - offset; };
    const auto leave = [&] {
        g.eax = read_u32(at(K_RESULT));
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
    };
    write_u32(at(K_POSITION), g.eax);
    write_u32(at(K_RESULT), 0);
    if (collision_mesh_loaded.get() == 0 || editor_active.get() != 0) return leave();
    // No live object, no camera object: nothing to move.
    if (live_object_count.get() == 0) return leave();
    write_u32(at(K_OBJECT), read_u32(LIVE_OBJECT_LIST));
    const auto object = [&] { return read_u32(at(K_OBJECT)); };
    const auto position = [&] { return read_u32(at(K_POSITION)); };

    if (read_u32(object() + OBJ_COLLIDER) == 0) {
        g.eax = 7;
        if (call_direct(f, 0x40D61C, collision_add_collider)) return;
        write_u32(object() + OBJ_COLLIDER, g.eax);
        if (read_u32(object() + OBJ_COLLIDER) == 0) {
            guest_push32(1);
            guest_push32(999);
            guest_push32(COLLIDER_REFUSED_TEXT);
            if (call_direct(f, 0x40D63A, fatal_error_box)) return;
            g.esp += 12;
            return leave();
        }
        g.eax = read_u32(object() + OBJ_COLLIDER);
        g.edx = object();
        if (call_direct(f, 0x40D64A, register_collider)) return;
        write_u32(object() + OBJ_SIZE, camera_collider_radius.get());
        g.eax = read_u32(object() + OBJ_COLLIDER);
        g.edx = position();
        if (call_direct(f, 0x40D663, collider_set_position)) return;
        g.eax = read_u32(object() + OBJ_COLLIDER);
        g.edx = camera_collider_radius.get();
        if (call_direct(f, 0x40D674, collider_set_radius)) return;
        g.eax = object() + OBJ_WHOLE_POSITION;
        g.edx = position();
        if (call_direct(f, 0x40D685, vector_copy)) return;
    }
    g.eax = at(K_WANTED);
    g.edx = position();
    if (call_direct(f, 0x40D693, vector_copy)) return;
    g.eax = object();
    g.edx = position();
    g.ebx = at(K_NORMAL);
    g.ecx = at(K_PUSH);
    if (call_direct(f, 0x40D6A7, move_collider_in_steps)) return;
    if (static_cast<uint8_t>(g.eax) != 0) {
        static constexpr uint32_t slots[3] = {K_DX, K_DY, K_DZ};
        for (uint32_t k = 0; k < 3; ++k)
            write_f32(at(slots[k]), static_cast<float>(static_cast<int32_t>(read_u32(at(K_WANTED) + 4 * k) -
                                                                            read_u32(position() + 4 * k))));
        const double x = read_f32(at(K_DX)), y = read_f32(at(K_DY)), z = read_f32(at(K_DZ));
        const double sum = (x * x + y * y) + z * z;
        // Below the limit, or unordered.
        if (!(sum >= static_cast<double>(camera_collision_limit.get()))) {
            g.eax = g.ebx = position();
            g.edx = at(K_PUSH);
            if (call_direct(f, 0x40D72B, vector_sub)) return;
            g.eax = ROOT_CAMERA_NODE;
            g.edx = position();
            if (call_direct(f, 0x40D737, node_set_position)) return;
            g.eax = read_u32(object() + OBJ_COLLIDER);
            g.edx = position();
            if (call_direct(f, 0x40D746, collider_set_position)) return;
            copy_vec(object() + OBJ_WHOLE_POSITION, position());
            write_u32(at(K_RESULT), 1);
            return leave();
        }
        g.eax = position();
        g.edx = at(K_WANTED);
        if (call_direct(f, 0x40D772, vector_copy)) return;
    }
    g.eax = object() + OBJ_WHOLE_POSITION;
    g.edx = position();
    if (call_direct(f, 0x40D784, vector_copy)) return;
    leave();
}
LIFTED_FUNCTION(0x40D5E4, sub_0040D5E4);
