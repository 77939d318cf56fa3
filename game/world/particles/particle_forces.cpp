// The forces on a moving particle (acceleration, the pull of the four
// attraction points, the floor) and a particle's child.
#include "game/crt/crt.h"
#include "game/crt/leaves_in_place.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t VELOCITY[3] = {PARTICLE_VX, PARTICLE_VY, PARTICLE_VZ};

// The forces of particle_motion_mode on the record in esi, each mode adding
// to the one before; the calls return at first, first + stride, ... True:
// unwound.
[[nodiscard]] bool apply_forces(LiftedFrame& f, GuestContext& g, uint32_t first, uint32_t stride) {
    const uint32_t mode = particle_motion_mode.get();
    if (mode < 1 || mode > 3) return false;
    g.eax = g.esi;
    if (call_direct(f, ReturnVa::at(first), particle_add_acceleration)) return true;
    if (mode == 1) return false;
    g.eax = g.esi;
    if (call_direct(f, ReturnVa::at(first + stride), particle_pull_to_attractors)) return true;
    if (mode == 2) return false;
    g.eax = g.esi;
    return call_direct(f, ReturnVa::at(first + 2 * stride), particle_bounce_floor);
}

}  // namespace

// 0x43C605 particle_spawn_child: eax = a live record P whose next record C
// was just inserted. C starts at P's position with P's velocity plus
// (rand() - 0x3FFF) >> spread shift per axis and P's strength less
// rand() >> (child decay shift + 7); then P feels the mode's forces. Nothing
// is drawn without a C. Keeps every register but eax.
void sub_0043C605() {
    LiftedFrame f = lifted_enter(0x43C605);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    g.edi = read_u32(g.esi + PARTICLE_NEXT);
    if (g.edi != 0) {
        for (uint32_t field : {PARTICLE_X, PARTICLE_Y, PARTICLE_Z}) write_u32(g.edi + field, read_u32(g.esi + field));
        for (uint32_t k = 0; k < 3; ++k) {
            if (crt_leaves::call_rand(f, ReturnVa::at(0x43C654 + 0x1F * k))) return;
            const int32_t spread = static_cast<int32_t>(g.eax - 0x3FFF) >> (particle_spread_shift.get() & 31);
            write_u32(g.edi + VELOCITY[k], read_u32(g.esi + VELOCITY[k]) + static_cast<uint32_t>(spread));
        }
        if (crt_leaves::call_rand(f, 0x43C6CE)) return;
        const uint32_t loss = g.eax >> ((particle_child_decay_shift.get() + 7) & 31);
        write_u32(g.edi + PARTICLE_STRENGTH, read_u32(g.esi + PARTICLE_STRENGTH) - loss);
        if (apply_forces(f, g, 0x43C70B, 0x0F)) return;
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C605, sub_0043C605);

// 0x43C476 particle_add_acceleration: eax = a record; its velocity gains
// particle_acceleration. Keeps every register.
void sub_0043C476() {
    LiftedFrame f = lifted_enter(0x43C476);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    for (uint32_t k = 0; k < 3; ++k)
        write_u32(g.eax + VELOCITY[k], read_u32(g.eax + VELOCITY[k]) + read_u32(PARTICLE_ACCELERATION + 4 * k));
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C476, sub_0043C476);

// 0x43C4BE particle_pull_to_attractors: eax = a record; for each attraction
// point in turn the offset to it, limited to at most L and then at least -L
// per axis (L its pull limit), is added to the velocity. Keeps every
// register.
void sub_0043C4BE() {
    LiftedFrame f = lifted_enter(0x43C4BE);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    const uint32_t p = g.eax;
    // A velocity outside the attraction points' records (every pool record's)
    // changes nothing the loop reads, so its sums stay in host registers until
    // the last; a record over those records takes the loop store by store.
    const uint64_t velocity = uint64_t{p} + PARTICLE_VX, points = PARTICLE_ATTRACTORS;
    if (velocity + 12 <= points || velocity >= points + PARTICLE_SIZE * PARTICLE_ATTRACTOR_COUNT) {
        // Three named sums, not an array the loop adds into through memory.
        uint32_t vx = read_u32(p + PARTICLE_VX), vy = read_u32(p + PARTICLE_VY), vz = read_u32(p + PARTICLE_VZ);
        const uint32_t x = read_u32(p + PARTICLE_X), y = read_u32(p + PARTICLE_Y), z = read_u32(p + PARTICLE_Z);
        for (uint32_t n = 0; n < PARTICLE_ATTRACTOR_COUNT; ++n) {
            const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
            const int32_t limit = read_i32(a + PARTICLE_STRENGTH);
            const uint32_t low = 0u - static_cast<uint32_t>(limit);
            const auto pull = [&](uint32_t d) {
                if (static_cast<int32_t>(d) > limit) d = static_cast<uint32_t>(limit);
                if (static_cast<int32_t>(d) < static_cast<int32_t>(low)) d = low;
                return d;
            };
            vx += pull(read_u32(a + PARTICLE_X) - x);
            vy += pull(read_u32(a + PARTICLE_Y) - y);
            vz += pull(read_u32(a + PARTICLE_Z) - z);
        }
        write_u32(p + PARTICLE_VX, vx);
        write_u32(p + PARTICLE_VY, vy);
        write_u32(p + PARTICLE_VZ, vz);
        lifted_return(f);
        return;
    }
    for (uint32_t n = 0; n < PARTICLE_ATTRACTOR_COUNT; ++n) {
        const uint32_t a = PARTICLE_ATTRACTORS + PARTICLE_SIZE * n;
        const int32_t limit = read_i32(a + PARTICLE_STRENGTH);
        const uint32_t low = 0u - static_cast<uint32_t>(limit);
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t d = read_u32(a + PARTICLE_X + 4 * k) - read_u32(p + PARTICLE_X + 4 * k);
            if (static_cast<int32_t>(d) > limit) d = static_cast<uint32_t>(limit);
            if (static_cast<int32_t>(d) < static_cast<int32_t>(low)) d = low;
            write_u32(p + VELOCITY[k], read_u32(p + VELOCITY[k]) + d);
        }
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C4BE, sub_0043C4BE);

// 0x43C5C1 particle_bounce_floor: eax = a record; above particle_floor_y it
// is put back on it and its vy negated. Keeps every register.
void sub_0043C5C1() {
    LiftedFrame f = lifted_enter(0x43C5C1);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    const int32_t floor = static_cast<int32_t>(particle_floor_y.get());
    if (read_i32(g.eax + PARTICLE_Y) > floor) {
        write_i32(g.eax + PARTICLE_Y, floor);
        write_u32(g.eax + PARTICLE_VY, 0u - read_u32(g.eax + PARTICLE_VY));
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C5C1, sub_0043C5C1);
