// The collider registry and the objects' colliders: up to 30 colliders with
// their objects in registration order, the two creators that give an object
// its collider, and the release at every scene set-up that takes them and the
// extra collision meshes out of the collision world again.
//
// Return addresses and frame sizes: the routines' own layout is not known, so
// both are chosen, the addresses inside each routine in call order.
#include <cstdio>

#include "game/collision/collision.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

// Extra meshes given before the latest one, which the image's slot holds: a
// location whose actors bring several meshes gets them all removed again
// before the scene arena is cleared under them. The table is empty whenever
// the slot is.
constexpr uint32_t EARLIER_MESH_CAPACITY = 32;
uint32_t earlier_meshes[EARLIER_MESH_CAPACITY];
uint32_t earlier_mesh_count;

// The box of a routine that cannot go on: flag 1, code 999, the message.
[[nodiscard]] bool fatal_999(LiftedFrame& f, ReturnVa site, uint32_t message) {
    GuestContext& g = guest();
    guest_push32(1);
    guest_push32(999);
    guest_push32(message);
    if (call_direct(f, site, fatal_error_box)) return true;
    g.esp += 12;
    return false;
}

// Both creators' frame above their saves: the object, the model handle, the
// node count and index, P and the node in hand.
inline constexpr uint32_t LOCAL_OBJECT = 4, LOCAL_MODEL = 8, LOCAL_COUNT = 12, LOCAL_INDEX = 16, LOCAL_P = 28,
                          LOCAL_NODE = 32;
inline constexpr uint32_t CREATE_LOCALS = 32;

struct Creator {
    uint32_t entry, frame;
    uint8_t kind;
    ReturnVa add, fatal, enter, position, place, radius;
};
inline constexpr Creator PLAIN{0x40BE46, 40, 7, 0x40BE5A, 0x40BE77, 0x40BE87, 0x40BE98, 0x40BEA9, 0x40BEBA};
inline constexpr Creator SIZED{0x40BEDB, 44, 15, 0x40BEEF, 0x40BF0C, 0x40BF1C, 0x40BF2D, 0x40BF3E, 0x40BF51};

// Steps 1 to 5 of both creators: a collider of the kind at +0x78, entered in
// the registry and placed at the model's position. True: return at once; a
// refused collider ends the game in its box, and a test's box returns with
// `stopped` set.
[[nodiscard]] bool add_and_place(LiftedFrame& f, GuestContext& g, const Creator& c, bool* stopped) {
    const uint32_t o = read_u32(g.ebp - LOCAL_OBJECT);
    g.eax = c.kind;
    if (call_direct(f, c.add, collision_add_collider)) return true;
    write_u32(o + OBJ_COLLIDER, g.eax);
    if (read_u32(o + OBJ_COLLIDER) == 0) {
        if (fatal_999(f, c.fatal, COLLIDER_REFUSED_TEXT)) return true;
        *stopped = true;
        return false;
    }
    g.eax = read_u32(o + OBJ_COLLIDER);
    g.edx = o;
    if (call_direct(f, c.enter, register_collider)) return true;
    // A handle that names no node writes nothing: the collider then stands at
    // the origin rather than at whatever the frame held.
    for (uint32_t k = 0; k < 3; ++k) write_u32(g.ebp - LOCAL_P + 4 * k, 0);
    g.eax = read_u32(g.ebp - LOCAL_MODEL);
    g.edx = g.ebp - LOCAL_P;
    if (call_direct(f, c.position, node_get_position)) return true;
    g.eax = read_u32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_COLLIDER);
    g.edx = g.ebp - LOCAL_P;
    return call_direct(f, c.place, collider_set_position);
}

// The prologue with the frame its routine registered (LIFTED_FRAME).
[[nodiscard]] bool open_creator(LiftedFrame& f, GuestContext& g, uint32_t frame) {
    if (stack_check_frame(f, frame)) return true;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= CREATE_LOCALS;
    write_u32(g.ebp - LOCAL_OBJECT, g.eax);
    write_u32(g.ebp - LOCAL_MODEL, read_u32(g.eax + OBJ_MODEL_NODE));
    return false;
}

void close_creator(LiftedFrame& f, GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// The node walk's calls, each with its return address.
inline constexpr ReturnVa NODE_COUNT = 0x40BF5E, NODE_ADDRESS = 0x40BF79, UPPER = 0x40BF83, FIRST_COMPARE = 0x40BF92,
                          FIRST_HIDE = 0x40BFA5, SECOND_COMPARE = 0x40BFC3, SECOND_HIDE = 0x40BFD6;

}  // namespace

// 0x40BD2B register_collider: eax = collider, edx = object; a full registry
// ends the game in the box. Answers nothing; eax = the object, edx = the
// previous count x 8. Keeps ebx, ecx, esi, edi, ebp.
void sub_0040BD2B() {
    LiftedFrame f = lifted_enter(0x40BD2B);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    f.cmp(collider_registry_count.get(), REGISTRY_CAPACITY);
    if (f.cond(COND_E)) {
        guest_push32(g.eax);
        guest_push32(g.edx);
        if (fatal_999(f, 0x40BD5A, REGISTRY_FULL_TEXT)) return;
        g.edx = guest_pop32(&g.esp);
        g.eax = guest_pop32(&g.esp);
        lifted_return(f);
        return;
    }
    const uint32_t count = collider_registry_count.get();
    write_u32(registry_entry(count) + ENTRY_COLLIDER, g.eax);
    write_u32(registry_entry(count) + ENTRY_OBJECT, g.edx);
    collider_registry_count.set(count + 1);
    g.eax = g.edx;
    g.edx = count * REGISTRY_ENTRY_SIZE;
    lifted_return(f);
}
LIFTED_FUNCTION(0x40BD2B, sub_0040BD2B);

// 0x40BD9D release_colliders: every registered collider out of the collision
// world in registry order, then the extra meshes; the registry empty and the
// step height limit 100. eax = 0 when a mesh was removed, else the previous
// count. Keeps every other register.
void sub_0040BD9D() {
    LiftedFrame f = lifted_enter(0x40BD9D);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    const uint32_t index = g.ebp - 4;
    write_u32(index, 0);
    for (;;) {
        f.cmp(read_u32(index), collider_registry_count.get());
        if (!f.cond(COND_B)) break;
        const uint32_t entry = registry_entry(read_u32(index));
        g.eax = read_u32(entry + ENTRY_COLLIDER);
        if (call_direct(f, 0x40BDC4, collision_remove_collider)) return;
        // The object no longer names the freed collider: the camera collision
        // makes a new one instead of sweeping freed memory.
        const uint32_t object = read_u32(registry_entry(read_u32(index)) + ENTRY_OBJECT);
        if (object != 0 && read_u32(object + OBJ_COLLIDER) == read_u32(registry_entry(read_u32(index)) + ENTRY_COLLIDER))
            write_u32(object + OBJ_COLLIDER, 0);
        write_u32(index, read_u32(index) + 1);
    }
    g.eax = read_u32(index);
    collider_registry_count.set(0);
    if (extra_collision_mesh.get() != 0) {
        for (uint32_t i = 0; i < earlier_mesh_count; ++i) {
            g.eax = earlier_meshes[i];
            if (call_direct(f, 0x40BDEA, collision_remove_mesh)) return;
        }
        g.eax = extra_collision_mesh.get();
        if (call_direct(f, 0x40BDEA, collision_remove_mesh)) return;
    }
    earlier_mesh_count = 0;
    extra_collision_mesh.set(0);
    step_height_limit.set(100);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40BD9D, sub_0040BD9D);

// 0x40BE1A set_extra_collision_mesh: eax = the handle of a mesh file in the
// collision world, removed again by the next release. Keeps every register.
void sub_0040BE1A() {
    LiftedFrame f = lifted_enter(0x40BE1A);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint32_t latest = extra_collision_mesh.get();
    if (latest == 0) {
        earlier_mesh_count = 0;
    } else if (latest != g.eax) {
        if (earlier_mesh_count < EARLIER_MESH_CAPACITY)
            earlier_meshes[earlier_mesh_count++] = latest;
        else
            std::fprintf(stderr, "[world] extra collision mesh table full: mesh 0x%08X stays in the world\n", latest);
    }
    extra_collision_mesh.set(g.eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40BE1A, sub_0040BE1A);

// 0x40BE46 create_object_collider: eax = object; a collider of kind 7 and
// radius 50 at the model's position, registered. eax = 0; keeps every other
// register.
void sub_0040BE46() {
    LiftedFrame f = lifted_enter(0x40BE46);
    GuestContext& g = guest();
    if (open_creator(f, g, LIFTED_FRAME(PLAIN.frame))) return;
    bool stopped = false;
    if (add_and_place(f, g, PLAIN, &stopped)) return;
    if (!stopped) {
        g.eax = read_u32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_COLLIDER);
        g.edx = 50;
        if (call_direct(f, PLAIN.radius, collider_set_radius)) return;
    }
    close_creator(f, g);
}
LIFTED_FUNCTION(0x40BE46, sub_0040BE46);

// 0x40BEDB create_object_collider_sized: eax = object; a collider of kind 15
// sized by +0x10C at the model's position, registered; every node of the
// model named like the two parts hidden, the last of the first name in
// +0x84. eax = the model's node count; keeps every other register.
void sub_0040BEDB() {
    LiftedFrame f = lifted_enter(0x40BEDB);
    GuestContext& g = guest();
    if (open_creator(f, g, LIFTED_FRAME(SIZED.frame))) return;
    bool stopped = false;
    if (add_and_place(f, g, SIZED, &stopped)) return;
    if (stopped) return close_creator(f, g);
    g.eax = read_u32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_COLLIDER);
    g.edx = read_u32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_SIZE);
    if (call_direct(f, SIZED.radius, collider_set_radius)) return;
    // The world leaves a new collider's radius as malloc left it: a size of 0
    // or less gives radius 0.
    {
        const uint32_t collider = read_u32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_COLLIDER);
        if (read_i32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_SIZE) <= 0) write_u32(collider + COLL_RADIUS, 0);
    }
    g.eax = read_u32(g.ebp - LOCAL_MODEL);
    if (call_direct(f, NODE_COUNT, file_node_count)) return;
    write_u32(g.ebp - LOCAL_COUNT, g.eax);
    write_u32(g.ebp - LOCAL_INDEX, 0);
    for (;;) {
        // A handle that names no file counts -1: no nodes to walk.
        const uint32_t count = read_u32(g.ebp - LOCAL_COUNT);
        f.cmp(read_u32(g.ebp - LOCAL_INDEX), count == 0xFFFFFFFFu ? 0 : count);
        if (!f.cond(COND_B)) break;
        g.eax = read_u32(g.ebp - LOCAL_MODEL) + read_u32(g.ebp - LOCAL_INDEX);
        if (call_direct(f, NODE_ADDRESS, node_or_default)) return;
        write_u32(g.ebp - LOCAL_NODE, g.eax);
        if (call_direct(f, UPPER, crt_strupr)) return;
        g.eax = read_u32(g.ebp - LOCAL_NODE);
        g.edx = FIRST_PART_NAME;
        if (call_direct(f, FIRST_COMPARE, crt_strcmp)) return;
        if (g.eax == 0) {
            g.eax = read_u32(g.ebp - LOCAL_MODEL) + read_u32(g.ebp - LOCAL_INDEX);
            if (call_direct(f, FIRST_HIDE, node_disable_draw)) return;
            write_u32(read_u32(g.ebp - LOCAL_OBJECT) + OBJ_NAMED_PART,
                      read_u32(g.ebp - LOCAL_MODEL) + read_u32(g.ebp - LOCAL_INDEX));
        } else {
            g.eax = read_u32(g.ebp - LOCAL_NODE);
            g.edx = SECOND_PART_NAME;
            if (call_direct(f, SECOND_COMPARE, crt_strcmp)) return;
            if (g.eax == 0) {
                g.eax = read_u32(g.ebp - LOCAL_MODEL) + read_u32(g.ebp - LOCAL_INDEX);
                if (call_direct(f, SECOND_HIDE, node_disable_draw)) return;
            }
        }
        write_u32(g.ebp - LOCAL_INDEX, read_u32(g.ebp - LOCAL_INDEX) + 1);
    }
    g.eax = read_u32(g.ebp - LOCAL_COUNT);
    close_creator(f, g);
}
LIFTED_FUNCTION(0x40BEDB, sub_0040BEDB);
