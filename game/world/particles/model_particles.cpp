// Model particles of list A: 64 hidden clones of one model in four sizes,
// taken in turn as a ring, and the ring of particles spawned around a point.
#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

uint32_t list_a(uint32_t i) { return PARTICLE_LIST_A + MODEL_PARTICLE_SIZE * i; }

}  // namespace

// 0x41971A load_particle_models: empties list A, loads its model (by the
// location's surface level and the player's flag; a failure ends the game
// with 999) and makes the 64 hidden clones, record i scaled by
// ((i & 3) + 3) x K on all axes. eax not kept.
void sub_0041971A() {
    LiftedFrame f = lifted_enter(0x41971A);
    if (stack_check(f, 0x34)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    particle_list_a_tail.set(0);
    particle_list_a_head.set(0);
    if (read_i32(current_project.get() + PROJECT_SURFACE_LEVEL) != 0)
        g.eax = PARTICLE_MODEL_SURFACE;
    else if ((read_u8(PLAYER_FLAGS_AD) & PLAYER_PARTICLE_VARIANT) != 0)
        g.eax = PARTICLE_MODEL_FLAGGED;
    else
        g.eax = PARTICLE_MODEL_PLAIN;
    if (call_direct(f, 0x419769, load_file_by_name)) return;
    particle_list_a_file.set(g.eax);
    if (g.eax == 0xFFFFFFFFu) {
        g.eax = MODEL_MISSING_MESSAGE;
        if (call_direct(f, 0x41977E, fatal_error_999)) return;
        goto done;  // the exit came back (a test's fake)
    }
    for (g.ebx = 0; static_cast<int32_t>(g.ebx) < static_cast<int32_t>(PARTICLE_LIST_A_COUNT); ++g.ebx) {
        g.esi = list_a(g.ebx);
        g.eax = particle_list_a_file.get();
        if (call_direct(f, 0x4197A3, clone_model)) return;
        write_u32(g.esi + MP_NODE, g.eax);
        g.edx = 0;
        if (call_direct(f, 0x4197B2, node_attach)) return;
        {
            const uint32_t k = (read_u8(PLAYER_FLAGS_AD) & PLAYER_PARTICLE_VARIANT) != 0 ? PARTICLE_SIZE_FLAGGED
                                                                                       : PARTICLE_SIZE_PLAIN;
            write_f32(g.ebp - 4, static_cast<float>(static_cast<double>((g.ebx & 3) + 3) * read_f64(k)));
        }
        for (int n = 0; n < 3; ++n) guest_push32(read_u32(g.ebp - 4));
        g.eax = read_u32(g.esi + MP_NODE);
        if (call_direct(f, 0x419800, scale_model)) return;
        write_u32(g.esi + MP_FLAGS, MP_HIDDEN);
        g.eax = read_u32(g.esi + MP_NODE);
        if (call_direct(f, 0x419814, node_hide)) return;
        write_f32(g.esi + MP_LIFE, 0.0f);
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41971A, sub_0041971A);

// 0x419907 spawn_particle_ring: eax = centre (three f64). For the angles 0,
// S, 2S, ... below L, takes list A's next slot (a full list drops its
// oldest) and sends a particle outward from radius R at speed V in the
// horizontal plane, life 2.0. eax not kept.
void sub_00419907() {
    LiftedFrame f = lifted_enter(0x419907);
    if (stack_check(f, 0x48)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x20;
    g.edi = g.eax;  // centre
    constexpr uint32_t ANGLE = 0x08, CO = 0x10, SI = 0x18;  // below ebp
    write_f64(g.ebp - ANGLE, 0.0);
    while (read_f64(g.ebp - ANGLE) < read_f64(RING_ANGLE_LIMIT)) {
        g.esi = list_a(particle_list_a_head.get());
        particle_list_a_head.set((particle_list_a_head.get() + 1) & (PARTICLE_LIST_A_COUNT - 1));
        if (particle_list_a_head.get() == particle_list_a_tail.get())
            particle_list_a_tail.set((particle_list_a_tail.get() + 1) & (PARTICLE_LIST_A_COUNT - 1));
        if ((read_u8(g.esi + MP_FLAGS) & MP_HIDDEN) != 0) {
            g.eax = read_u32(g.esi + MP_NODE);
            if (call_direct(f, 0x41999A, node_show)) return;
            write_u8(g.esi + MP_FLAGS,
                     static_cast<uint8_t>((read_u8(g.esi + MP_FLAGS) & ~MP_HIDDEN) | MP_CONSTANT_VELOCITY));
        }
        write_f32(g.esi + MP_LIFE, 2.0f);
        g.esp -= 8;
        write_f64(g.esp, read_f64(g.ebp - ANGLE));
        if (call_direct(f, 0x4199C9, crt_cos)) return;
        write_f64(g.ebp - CO, fpu_unload());
        g.esp -= 8;
        write_f64(g.esp, read_f64(g.ebp - ANGLE));
        if (call_direct(f, 0x4199DE, crt_sin)) return;
        write_f64(g.ebp - SI, fpu_unload());
        const double co = read_f64(g.ebp - CO), si = read_f64(g.ebp - SI);
        write_f32(g.esi + MP_POSITION, static_cast<float>(co * read_f64(RING_RADIUS) + read_f64(g.edi)));
        write_f32(g.esi + MP_POSITION + 4, static_cast<float>(read_f64(g.edi + 8)));
        write_f32(g.esi + MP_POSITION + 8, static_cast<float>(si * read_f64(RING_RADIUS) + read_f64(g.edi + 16)));
        write_f32(g.esi + MP_VELOCITY, static_cast<float>(co * read_f64(RING_SPEED)));
        write_f32(g.esi + MP_VELOCITY + 4, 0.0f);
        write_f32(g.esi + MP_VELOCITY + 8, static_cast<float>(si * read_f64(RING_SPEED)));
        write_f64(g.ebp - ANGLE, read_f64(g.ebp - ANGLE) + read_f64(RING_ANGLE_STEP));
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419907, sub_00419907);
