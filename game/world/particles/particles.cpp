// The particle field's pool: start-up, the stack of free records and the
// doubly linked list of live ones.
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

inline constexpr int32_t PARKED = -40000;
inline constexpr int32_t LAST_PARKED_INDEX = 127;

uint32_t record(uint32_t i) { return particle_pool.get() + PARTICLE_SIZE * i; }

}  // namespace

// 0x43BC2B init_particles: eax = capacity, edx = motion mode, ebx = emit
// shift. Allocates capacity + 20 records (only the managed ones cleared) and
// the slot stack, resets the stack and makes record 0 the list of one.
// Returns eax = 1, or 0 when an allocation fails (the pool is given back when
// the stack cannot be had). A capacity whose sizes do not fit in 32 bits, or
// a negative one, answers 0 before any allocation: the products would wrap
// and the clearing run over the address space. Keeps ecx, esi, edi, ebp.
void sub_0043BC2B() {
    LiftedFrame f = lifted_enter(0x43BC2B);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    particle_capacity.set(g.eax);
    particle_motion_mode.set(g.edx);
    particle_emit_shift.set(g.ebx);
    const uint64_t pool_bytes = (static_cast<uint64_t>(g.eax) + PARTICLE_SPARE_RECORDS) * PARTICLE_SIZE;
    if (static_cast<int32_t>(g.eax) < 0 || pool_bytes > 0xFFFFFFFFu) {
        g.eax = 0;
        lifted_return(f);
        return;
    }
    g.eax = static_cast<uint32_t>(pool_bytes);
    if (call_direct(f, 0x43BC5E, crt_malloc)) return;
    particle_pool.set(g.eax);
    if (g.eax == 0) {
        lifted_return(f);
        return;
    }
    particle_pool_base.set(g.eax);
    g.edx = 0;
    g.ebx = particle_capacity.get() * PARTICLE_SIZE;
    if (call_direct(f, 0x43BC85, crt_memset)) return;
    g.eax = particle_capacity.get() * 4;
    if (call_direct(f, 0x43BC94, crt_malloc)) return;
    particle_slots.set(g.eax);
    if (g.eax == 0) {
        g.eax = particle_pool.get();
        if (call_direct(f, 0x43BCA8, crt_free)) return;
        g.eax = 0;
        lifted_return(f);
        return;
    }
    if (call_direct(f, 0x43BCB4, reset_particle_slots)) return;
    if (call_direct(f, 0x43BCB9, init_particle_head)) return;
    particle_used.set(1);
    particle_head.set(particle_pool.get());
    g.eax = 1;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43BC2B, sub_0043BC2B);

// 0x43BD03 reset_particle_slots: particle_pool = particle_pool_base, the head
// = record 0, and for i below the capacity (signed) record i gets index i and
// slot i its address. Nothing else changes; particle_used is the caller's.
// Keeps every register but eax.
void sub_0043BD03() {
    LiftedFrame f = lifted_enter(0x43BD03);
    if (stack_check(f, 8)) return;
    particle_pool.set(particle_pool_base.get());
    particle_head.set(particle_pool.get());
    const int32_t capacity = static_cast<int32_t>(particle_capacity.get());
    for (int32_t i = 0; i < capacity; ++i) {
        const uint32_t p = record(static_cast<uint32_t>(i));
        write_u32(p + PARTICLE_INDEX, static_cast<uint32_t>(i));
        write_u32(particle_slots.get() + 4 * static_cast<uint32_t>(i), p);
    }
    lifted_return(f);
}
LIFTED_FUNCTION(0x43BD03, sub_0043BD03);

// 0x43C1B0 init_particle_head: record 0 takes the template's strength,
// position and velocity and no links; index and hidden stay. Keeps every
// register but eax.
void sub_0043C1B0() {
    LiftedFrame f = lifted_enter(0x43C1B0);
    if (stack_check(f, 8)) return;
    const uint32_t p = particle_pool.get();
    write_u32(p + PARTICLE_STRENGTH, read_u32(PARTICLE_TEMPLATE + PARTICLE_STRENGTH));
    for (uint32_t field = PARTICLE_X; field <= PARTICLE_VZ; field += 4)
        write_u32(p + field, read_u32(PARTICLE_TEMPLATE + field));
    write_u32(p + PARTICLE_PREV, 0);
    write_u32(p + PARTICLE_NEXT, 0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C1B0, sub_0043C1B0);

// 0x43C3B9 insert_particle_after: eax = a live record. Takes the next free
// record from the slot stack, links it directly behind the record and shows
// its node when the field had hidden it. Returns eax = 1, or 0 with nothing
// changed when every record is taken. Keeps every other register.
void sub_0043C3B9() {
    LiftedFrame f = lifted_enter(0x43C3B9);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    g.edx = g.eax;
    if (particle_used.get() == particle_capacity.get()) {
        g.eax = 0;
    } else {
        g.ebx = read_u32(particle_slots.get() + 4 * particle_used.get());
        particle_used.set(particle_used.get() + 1);
        const uint32_t next = read_u32(g.edx + PARTICLE_NEXT);
        write_u32(g.edx + PARTICLE_NEXT, g.ebx);
        write_u32(g.ebx + PARTICLE_PREV, g.edx);
        write_u32(g.ebx + PARTICLE_NEXT, next);
        if (next != 0) write_u32(next + PARTICLE_PREV, g.ebx);
        if (read_u32(g.ebx + PARTICLE_HIDDEN) != 0) {
            g.eax = particle_model.get() + 1 + read_u32(g.ebx + PARTICLE_INDEX);
            if (call_direct(f, 0x43C44C, node_show)) return;
            write_u32(g.ebx + PARTICLE_HIDDEN, 0);
        }
        g.eax = 1;
    }
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C3B9, sub_0043C3B9);

// 0x43C2B6 release_particle: eax = a live record, edx = the index whose node
// is parked (clamped to 127). Hides the record's node unless the field has
// already, pushes the record back on the slot stack, unlinks it from its
// neighbours (its own links stay, so a walk goes on from it), moves the head
// on when the head goes, and parks node particle_model + 1 + index at
// (-40000, -40000, -40000). Returns eax = 1, or 0 with nothing changed when
// no record is taken. Keeps ebx, ecx, esi, edi, ebp.
void sub_0043C2B6() {
    LiftedFrame f = lifted_enter(0x43C2B6);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.esp -= 12;
    g.ebx = g.eax;
    g.ecx = g.edx;
    write_i32(g.esp + 0, PARKED);
    write_i32(g.esp + 4, PARKED);
    write_i32(g.esp + 8, PARKED);
    if (particle_used.get() == 0) {
        g.eax = 0;
    } else {
        if (read_u32(g.ebx + PARTICLE_HIDDEN) == 0) {
            g.eax = particle_model.get() + 1 + read_u32(g.ebx + PARTICLE_INDEX);
            if (call_direct(f, 0x43C2F7, node_hide)) return;
            write_u32(g.ebx + PARTICLE_HIDDEN, 1);
        }
        particle_used.set(particle_used.get() - 1);
        write_u32(particle_slots.get() + 4 * particle_used.get(), g.ebx);
        const uint32_t prev = read_u32(g.ebx + PARTICLE_PREV), next = read_u32(g.ebx + PARTICLE_NEXT);
        if (prev != 0) write_u32(prev + PARTICLE_NEXT, next);
        if (next != 0) write_u32(next + PARTICLE_PREV, prev);
        if (g.ebx == particle_head.get() && next != 0) particle_head.set(next);
        if (static_cast<int32_t>(g.ecx) > LAST_PARKED_INDEX) g.ecx = LAST_PARKED_INDEX;
        g.eax = particle_model.get() + 1 + g.ecx;
        g.edx = g.esp;
        if (call_direct(f, 0x43C3A2, node_set_position)) return;
        g.eax = 1;
    }
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43C2B6, sub_0043C2B6);
