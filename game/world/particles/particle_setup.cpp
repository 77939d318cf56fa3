// The field at location entry: the location's settings, the particle model's
// nodes, the hiding of every particle node, and the field's anchor.
#include <bit>

#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

inline constexpr int32_t PARKED = -40000;
inline constexpr uint32_t NO_MODEL = 0xFFFFFFFF;

// prepare_particle_model's frame: the turn, the loaded orientation, their
// product and the parked position.
inline constexpr uint32_t LOCAL_TURN = 0;
inline constexpr uint32_t LOCAL_LOADED = 36;
inline constexpr uint32_t LOCAL_TURNED = 72;
inline constexpr uint32_t LOCAL_PARKED = 108;
inline constexpr uint32_t PREPARE_FRAME = 120;
inline constexpr uint32_t PREPARE_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI;

void copy_fields(uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) write_u32(to + 4 * k, read_u32(from + 4 * k));
}

}  // namespace

// 0x43B398 setup_particle_field: copies the current location's settings into
// the parameter block (the strength bounds and the spawn count only when
// non-zero, 16 passes otherwise; attraction point 3 cleared), resets the slot
// stack to record 0 alone and fills the field. Returns eax = 1. Keeps every
// other register.
void sub_0043B398() {
    LiftedFrame f = lifted_enter(0x43B398);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    const uint32_t p = current_project.get();
    if (read_u32(p + PROJECT_PARTICLE_STRENGTH_MIN) != 0)
        write_u32(PARTICLE_MIN + PARTICLE_STRENGTH, read_u32(p + PROJECT_PARTICLE_STRENGTH_MIN));
    if (read_u32(p + PROJECT_PARTICLE_STRENGTH_MAX) != 0)
        write_u32(PARTICLE_MAX + PARTICLE_STRENGTH, read_u32(p + PROJECT_PARTICLE_STRENGTH_MAX));
    particle_spawn_count.set(16);
    if (read_u32(p + PROJECT_PARTICLE_SPAWN_COUNT) != 0)
        particle_spawn_count.set(read_u32(p + PROJECT_PARTICLE_SPAWN_COUNT));
    particle_spread_shift.set(read_u32(p + PROJECT_PARTICLE_SPREAD_SHIFT));
    particle_emit_shift.set(read_u32(p + PROJECT_PARTICLE_EMIT_SHIFT));
    particle_decay.set(read_u32(p + PROJECT_PARTICLE_DECAY));
    particle_child_decay_shift.set(read_u32(p + PROJECT_PARTICLE_CHILD_DECAY_SHIFT));
    particle_motion_mode.set(read_u32(p + PROJECT_PARTICLE_MOTION_MODE));
    copy_fields(PARTICLE_MIN + PARTICLE_X, p + PROJECT_PARTICLE_BOX_MIN, 3);
    copy_fields(PARTICLE_MAX + PARTICLE_X, p + PROJECT_PARTICLE_BOX_MAX, 3);
    copy_fields(PARTICLE_MIN + PARTICLE_VX, p + PROJECT_PARTICLE_VELOCITY_MIN, 3);
    copy_fields(PARTICLE_MAX + PARTICLE_VX, p + PROJECT_PARTICLE_VELOCITY_MAX, 3);
    copy_fields(PARTICLE_ACCELERATION, p + PROJECT_PARTICLE_ACCELERATION, 3);
    const uint32_t sources[2] = {PROJECT_PARTICLE_ATTRACTOR_1, PROJECT_PARTICLE_ATTRACTOR_2};
    for (uint32_t n = 1; n <= 2; ++n) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        copy_fields(a + PARTICLE_X, p + sources[n - 1], 3);
        write_u32(a + PARTICLE_STRENGTH, read_u32(p + sources[n - 1] + 12));
    }
    const uint32_t last = PARTICLE_ATTRACTORS + PARTICLE_SIZE * 3;
    for (uint32_t field : {PARTICLE_X, PARTICLE_Y, PARTICLE_Z, PARTICLE_STRENGTH}) write_u32(last + field, 0);
    const double gain = static_cast<double>(read_i32(p + PROJECT_PARTICLE_GAIN)) * read_f64(PARTICLE_GAIN_UNIT);
    particle_gain.set(static_cast<float>(gain));
    if (call_direct(f, 0x43B5F9, reset_particle_slots)) return;
    particle_used.set(1);
    particle_head.set(particle_pool.get());
    if (call_direct(f, 0x43B618, fill_particle_field)) return;
    particle_field_ready.set(1);
    g.eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B398, sub_0043B398);

// 0x43B69F hide_particle_objects: the head = record 0; hides nodes 1..127 of
// the particle model and marks the records hidden, but only the records the
// pool manages: a smaller capacity must not mark records beyond it. Keeps
// every register but eax.
void sub_0043B69F() {
    LiftedFrame f = lifted_enter(0x43B69F);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX);
    particle_head.set(particle_pool.get());
    for (g.ebx = 0; static_cast<int32_t>(g.ebx) < static_cast<int32_t>(PARTICLE_NODES); ++g.ebx) {
        g.eax = particle_model.get() + 1 + g.ebx;
        if (call_direct(f, 0x43B6D3, node_hide)) return;
        if (static_cast<int32_t>(g.ebx) < static_cast<int32_t>(particle_capacity.get()))
            write_u32(particle_pool.get() + PARTICLE_SIZE * g.ebx + PARTICLE_HIDDEN, 1);
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B69F, sub_0043B69F);

// 0x43B6FF prepare_particle_model: at location entry. particles_enabled = 0;
// for a location with a field it is 1, the anchor is cleared, the particle
// model is loaded and hung under the scene root, nodes 1..126 are turned by
// ((i x 16384) / 127) & 4095 on all three axes, parked and scaled by
// ((i & 3) + 3) scale units, then the field is set up and every particle node
// hidden. A model that does not load leaves the field off and touches no
// node: handle -1 + i would name the camera and the first file's nodes.
// Keeps every register but eax.
void sub_0043B6FF() {
    LiftedFrame f = lifted_enter(0x43B6FF);
    GuestContext& g = guest();
    if (stack_check(f, PREPARE_FRAME)) return;
    guest_push_registers(PREPARE_SAVES);
    g.esp -= PREPARE_FRAME;
    particles_enabled.set(0);
    if (read_u32(current_project.get() + PROJECT_HAS_PARTICLES) != 0) {
        particles_enabled.set(1);
        particle_anchor.set(0);
        g.eax = PARTICLE_MODEL_NAME;
        if (call_direct(f, 0x43B73F, load_file_by_name)) return;
        particle_model.set(g.eax);
        if (g.eax == NO_MODEL) {
            particles_enabled.set(0);
        } else {
            g.edx = 0;
            if (call_direct(f, 0x43B74E, node_attach)) return;
            for (uint32_t k = 0; k < 3; ++k) write_i32(g.esp + LOCAL_PARKED + 4 * k, PARKED);
            for (g.esi = 1; static_cast<int32_t>(g.esi) < static_cast<int32_t>(PARTICLE_NODES); ++g.esi) {
                const uint32_t a = divide_i64_by_i32(0, g.esi * 16384u, 127).quotient & 0xFFF;
                g.eax = g.edx = g.ebx = a;
                g.ecx = g.esp + LOCAL_TURN;
                if (call_direct(f, 0x43B78F, euler_to_matrix)) return;
                g.eax = particle_model.get() + g.esi;
                g.edx = g.esp + LOCAL_LOADED;
                if (call_direct(f, 0x43B7A2, node_get_orientation)) return;
                g.eax = g.esp + LOCAL_TURN;
                g.edx = g.esp + LOCAL_LOADED;
                g.ebx = g.esp + LOCAL_TURNED;
                if (call_direct(f, 0x43B7B7, matrix_product)) return;
                g.eax = particle_model.get() + g.esi;
                g.edx = g.esp + LOCAL_TURNED;
                if (call_direct(f, 0x43B7CA, node_set_orientation)) return;
                g.eax = particle_model.get() + g.esi;
                g.edx = g.esp + LOCAL_PARKED;
                if (call_direct(f, 0x43B7DD, node_set_position)) return;
                const double factor = static_cast<double>((g.esi & 3) + 3) * read_f64(PARTICLE_SCALE_UNIT);
                const uint32_t s = std::bit_cast<uint32_t>(static_cast<float>(factor));
                guest_push32(s);  // z
                guest_push32(s);  // y
                guest_push32(s);  // x
                g.eax = particle_model.get() + g.esi;
                if (call_direct(f, 0x43B81B, scale_model)) return;
            }
            if (call_direct(f, 0x43B82C, setup_particle_field)) return;
            if (call_direct(f, 0x43B831, hide_particle_objects)) return;
        }
    }
    g.esp += PREPARE_FRAME;
    guest_pop_registers(PREPARE_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B6FF, sub_0043B6FF);

// 0x43B8AA set_particle_anchor: eax = the object the spawn box follows, or 0.
// Keeps every register.
void sub_0043B8AA() {
    LiftedFrame f = lifted_enter(0x43B8AA);
    if (stack_check(f, 8)) return;
    particle_anchor.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43B8AA, sub_0043B8AA);
