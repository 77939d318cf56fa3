// List A's frame: every active record's velocity change (by the location's
// surface level), its unscaled move, its count-down and its node placed and
// turned like the camera; then the oldest expired record retires, one per
// frame. Also the location's cache id for the loading screen.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

UnitState unit;

uint32_t list_a(uint32_t i) { return PARTICLE_LIST_A + MODEL_PARTICLE_SIZE * i; }
void store_f32(uint32_t va, double v) { write_f32(va, static_cast<float>(v)); }
double field(uint32_t va) { return static_cast<double>(read_f32(va)); }

}  // namespace

// 0x41A48D retire_oldest_particle_a: eax = the record at the oldest index.
// The index moves on; a record not yet hidden is hidden. eax not kept.
void sub_0041A48D() {
    LiftedFrame f = lifted_enter(0x41A48D);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    particle_list_a_tail.set((particle_list_a_tail.get() + 1) & MODEL_PARTICLE_LIST_A_MASK);
    if ((read_u8(g.esi + MP_FLAGS) & MP_HIDDEN) == 0) {
        write_u8(g.esi + MP_FLAGS, read_u8(g.esi + MP_FLAGS) | MP_HIDDEN);
        g.eax = read_u32(g.esi + MP_NODE);
        if (call_direct(f, 0x41A4CC, node_hide)) return;
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A48D, sub_0041A48D);

// 0x41A4D8 update_particles_a: the records from the oldest index up to the
// write index (both read once) change their velocity unless they keep it,
// move by it, count down by frame_delta (held at 0.0) and place and turn
// their nodes; then the oldest record retires when its life is not above
// 0.0. eax not kept.
void sub_0041A4D8() {
    LiftedFrame f = lifted_enter(0x41A4D8);
    if (stack_check(f, 72)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 48;
    constexpr uint32_t POSITION = 12, ORIENTATION = 48;  // below ebp: Vec3, Mat3
    g.ebx = particle_list_a_tail.get();
    g.edi = particle_list_a_head.get();
    while (g.ebx != g.edi) {
        g.esi = list_a(g.ebx);
        const uint32_t vx = g.esi + MP_VELOCITY, vy = vx + 4, vz = vx + 8;
        if ((read_u8(g.esi + MP_FLAGS) & MP_CONSTANT_VELOCITY) == 0) {
            if (read_u32(current_project.get() + PROJECT_SURFACE_LEVEL) != 0) {
                store_f32(vx, (field(vx) + frame_delta.get() * read_f64(SURFACE_RATE_X)) * read_f64(SURFACE_FACTOR_XZ));
                store_f32(vy, (field(vy) - frame_delta.get() * read_f64(SURFACE_RATE_Y)) * read_f64(SURFACE_FACTOR_Y));
                store_f32(vz, field(vz) * read_f64(SURFACE_FACTOR_XZ));
            } else {
                store_f32(vx, field(vx) * read_f64(OPEN_FACTOR_XZ));
                store_f32(vy, field(vy) - frame_delta.get() * read_f64(OPEN_RATE_Y));
                store_f32(vz, field(vz) * read_f64(OPEN_FACTOR_XZ));
            }
        }
        for (uint32_t k = 0; k < 3; ++k)
            store_f32(g.esi + MP_POSITION + 4 * k, field(g.esi + MP_POSITION + 4 * k) + field(vx + 4 * k));
        store_f32(g.esi + MP_LIFE, field(g.esi + MP_LIFE) - frame_delta.get());
        if (above_ordered(0.0, field(g.esi + MP_LIFE))) write_u32(g.esi + MP_LIFE, 0);
        if (x87::store_chopped(f, 0x41A5F6, unit, field(g.esi + MP_POSITION), g.ebp - POSITION)) return;
        if (x87::store_chopped(f, 0x41A60C, unit, field(g.esi + MP_POSITION + 4), g.ebp - POSITION + 4)) return;
        if (x87::store_chopped(f, 0x41A622, unit, field(g.esi + MP_POSITION + 8), g.ebp - POSITION + 8)) return;
        g.eax = read_u32(g.esi + MP_NODE);
        g.edx = g.ebp - POSITION;
        if (call_direct(f, 0x41A635, node_set_position)) return;
        g.eax = 0;  // the root camera node
        g.edx = g.ebp - ORIENTATION;
        if (call_direct(f, 0x41A644, node_get_orientation)) return;
        g.eax = read_u32(g.esi + MP_NODE);
        g.edx = g.ebp - ORIENTATION;
        if (call_direct(f, 0x41A653, node_set_orientation)) return;
        g.ebx = (g.ebx + 1) & MODEL_PARTICLE_LIST_A_MASK;
    }
    if (particle_list_a_tail.get() != particle_list_a_head.get()) {
        g.eax = list_a(particle_list_a_tail.get());
        if (at_least_or_unordered(0.0, field(g.eax + MP_LIFE))) {
            if (call_direct(f, 0x41A6AE, retire_oldest_particle_a)) return;
        }
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A4D8, sub_0041A4D8);

// 0x41AD5A get_project_field_1fc: eax = the current location's cache id
// (0: no cached files); every other register kept.
void sub_0041AD5A() {
    LiftedFrame f = lifted_enter(0x41AD5A);
    if (stack_check(f, 32)) return;
    GuestContext& g = guest();
    g.eax = read_u32(current_project.get() + PROJECT_CACHE_ID);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AD5A, sub_0041AD5A);
