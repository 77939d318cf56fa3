// List A's spawners: a particle thrown along an object's launch vector,
// trail particles behind a fast object, and the surface particle or the
// mirrored pair of a splash. The number and order of the rand calls are
// behaviour: every later random value of the game depends on them.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

uint32_t list_a(uint32_t i) { return PARTICLE_LIST_A + MODEL_PARTICLE_SIZE * i; }

// The ring step: esi = the record at the write index; a full ring drops its
// oldest record, which stays shown where it was.
void take_record_a(GuestContext& g) {
    g.esi = list_a(particle_list_a_head.get());
    particle_list_a_head.set((particle_list_a_head.get() + 1) & MODEL_PARTICLE_LIST_A_MASK);
    if (particle_list_a_head.get() == particle_list_a_tail.get())
        particle_list_a_tail.set((particle_list_a_tail.get() + 1) & MODEL_PARTICLE_LIST_A_MASK);
}

// A record taken while hidden is shown and gets the spawner's
// constant-velocity bit; one pushed out of a full ring keeps its flags.
[[nodiscard]] bool show_taken_a(LiftedFrame& f, GuestContext& g, ReturnVa site, bool constant_velocity) {
    if ((read_u8(g.esi + MP_FLAGS) & MP_HIDDEN) == 0) return false;
    g.eax = read_u32(g.esi + MP_NODE);
    if (call_direct(f, site, node_show)) return true;
    uint8_t flags = read_u8(g.esi + MP_FLAGS) & static_cast<uint8_t>(~MP_HIDDEN);
    flags = constant_velocity ? static_cast<uint8_t>(flags | MP_CONSTANT_VELOCITY)
                              : static_cast<uint8_t>(flags & ~MP_CONSTANT_VELOCITY);
    write_u8(g.esi + MP_FLAGS, flags);
    return false;
}

void store_f32(uint32_t va, double v) { write_f32(va, static_cast<float>(v)); }
double field(uint32_t va) { return static_cast<double>(read_f32(va)); }
double rand_value(const GuestContext& g) { return static_cast<double>(static_cast<int32_t>(g.eax)); }

}  // namespace

// 0x419A3E spawn_particles_a: eax = object. One particle at the object plus
// a jitter plus q1 times its launch vector L, moving with q2 times L, where
// q1 = N / rand and q2 = (N / rand) x speed; life 5.0. Five rand calls. eax
// not kept.
void sub_00419A3E() {
    LiftedFrame f = lifted_enter(0x419A3E);
    if (stack_check(f, 0x31C)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 0x31C - 24;
    // Below ebp; the scratch GameObject that takes the launch vector lies
    // at the bottom of the frame.
    constexpr uint32_t Q1 = 8, JX = 12, JY = 16, JZ = 20, SCRATCH = 0x31C - 24;
    g.edi = g.eax;
    take_record_a(g);
    if (show_taken_a(f, g, 0x419A8F, true)) return;
    write_f32(g.esi + MP_LIFE, 5.0f);
    if (call_direct(f, 0x419AAB, crt_rand)) return;
    write_f64(g.ebp - Q1, read_f64(LAUNCH_RANDOM_NUMERATOR) / rand_value(g));
    g.eax = g.edi;
    g.edx = g.ebp - SCRATCH;
    if (call_direct(f, 0x419ACB, set_launch_direction)) return;
    if (call_direct(f, 0x419AD6, crt_rand)) return;
    write_u32(g.ebp - JX, g.eax);
    if (call_direct(f, 0x419AE1, crt_rand)) return;
    write_u32(g.ebp - JY, g.eax);
    if (call_direct(f, 0x419AEC, crt_rand)) return;
    write_u32(g.ebp - JZ, g.eax);
    {
        const uint32_t scratch = g.ebp - SCRATCH;
        const double offset = read_f64(LAUNCH_JITTER_OFFSET);
        const double jx = (x87::int_at(g.ebp - JX) + offset) * read_f64(LAUNCH_JITTER_SCALE_XZ);
        const double jy = (x87::int_at(g.ebp - JY) + offset) * read_f64(LAUNCH_JITTER_SCALE_Y);
        const double jz = (x87::int_at(g.ebp - JZ) + offset) * read_f64(LAUNCH_JITTER_SCALE_XZ);
        const double q1 = read_f64(g.ebp - Q1);
        store_f32(g.esi + MP_POSITION, (jx + read_f64(g.edi + OBJ_POSITION)) + field(scratch + OBJ_VELOCITY_X) * q1);
        store_f32(g.esi + MP_POSITION + 4,
                  (jy + read_f64(g.edi + OBJ_POSITION + 8)) + field(scratch + OBJ_VELOCITY_X + 4) * q1);
        store_f32(g.esi + MP_POSITION + 8,
                  (jz + read_f64(g.edi + OBJ_POSITION + 16)) + field(scratch + OBJ_VELOCITY_X + 8) * q1);
    }
    if (call_direct(f, 0x419BA9, crt_rand)) return;
    {
        const uint32_t scratch = g.ebp - SCRATCH;
        const double q2 = (read_f64(LAUNCH_RANDOM_NUMERATOR) / rand_value(g)) * read_f64(LAUNCH_SPEED_FACTOR);
        for (uint32_t k = 0; k < 3; ++k)
            store_f32(g.esi + MP_VELOCITY + 4 * k, field(scratch + OBJ_VELOCITY_X + 4 * k) * q2);
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419A3E, sub_00419A3E);

// 0x419C1D spawn_trail_particle: eax = object. One particle behind the
// object (its position less lag x its motion in this frame, plus a jitter),
// moving with speed x its motion_velocity; life 100.0. Three rand calls.
// eax not kept.
void sub_00419C1D() {
    LiftedFrame f = lifted_enter(0x419C1D);
    if (stack_check(f, 36)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 12;
    g.edi = g.eax;
    take_record_a(g);
    if (show_taken_a(f, g, 0x419C6E, true)) return;
    write_f32(g.esi + MP_LIFE, 100.0f);
    constexpr ReturnVa DRAWS[3] = {ReturnVa::at(0x419C84), ReturnVa::at(0x419C8F), ReturnVa::at(0x419C9A)};
    for (uint32_t k = 0; k < 3; ++k) {
        if (call_direct(f, DRAWS[k], crt_rand)) return;
        write_u32(g.ebp - 4 - 4 * k, g.eax);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const double j = (x87::int_at(g.ebp - 4 - 4 * k) + read_f64(TRAIL_JITTER_OFFSET)) * read_f64(TRAIL_JITTER_SCALE);
        const double v = read_f64(g.edi + OBJ_MOTION_VELOCITY + 8 * k);
        store_f32(g.esi + MP_POSITION + 4 * k,
                  (read_f64(g.edi + OBJ_POSITION + 8 * k) - (v * frame_delta.get()) * read_f64(TRAIL_LAG_FACTOR)) + j);
    }
    for (uint32_t k = 0; k < 3; ++k)
        store_f32(g.esi + MP_VELOCITY + 4 * k,
                  read_f64(g.edi + OBJ_MOTION_VELOCITY + 8 * k) * read_f64(TRAIL_SPEED_FACTOR));
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419C1D, sub_00419C1D);

// 0x419DC0 spawn_particle_burst: eax = object. Nothing in motion mode 1
// with an action, nor below the surface level + 150; otherwise up to three
// chances of a trail particle, each open when the squared motion of this
// frame is above its threshold (a rand call only then) and taken when rand
// is below 0xFFF, 0xFFF or 0x1FFF. The first chance is mode 1's only. eax
// not kept.
void sub_00419DC0() {
    LiftedFrame f = lifted_enter(0x419DC0);
    if (stack_check(f, 32)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 8;
    constexpr uint32_t D = 8;  // below ebp, f64
    g.edi = g.eax;
    struct Chance {
        uint32_t threshold, limit;
        ReturnVa draw, spawn;
    };
    constexpr Chance CHANCES[3] = {
        {BURST_THRESHOLD_1, 0xFFF, ReturnVa::at(0x419E7B), ReturnVa::at(0x419E8E)},
        {BURST_THRESHOLD_2, 0xFFF, ReturnVa::at(0x419EAA), ReturnVa::at(0x419EBD)},
        {BURST_THRESHOLD_3, 0x1FFF, ReturnVa::at(0x419ED9), ReturnVa::at(0x419EEC)},
    };
    if (read_u32(g.edi + OBJ_MOTION_MODE) == 1 && read_u32(g.edi + OBJ_CURRENT_ACTION) != 0) goto done;
    {
        const uint32_t level = read_u32(current_project.get() + PROJECT_SURFACE_LEVEL);
        if (level != 0 && above_ordered(x87::as_double(level + 150), read_f64(g.edi + OBJ_POSITION + 8))) goto done;
    }
    {
        const double fd = frame_delta.get();
        const double vx = read_f64(g.edi + OBJ_MOTION_VELOCITY), vy = read_f64(g.edi + OBJ_MOTION_VELOCITY + 8),
                     vz = read_f64(g.edi + OBJ_MOTION_VELOCITY + 16);
        write_f64(g.ebp - D, (((fd * fd) * vx) * vx + ((fd * fd) * vy) * vy) + ((fd * fd) * vz) * vz);
    }
    for (uint32_t k = read_u32(g.edi + OBJ_MOTION_MODE) == 1 ? 0 : 1; k < 3; ++k) {
        const Chance& c = CHANCES[k];
        if (!above_ordered(read_f64(g.ebp - D), read_f64(c.threshold))) continue;
        if (call_direct(f, c.draw, crt_rand)) return;
        if (g.eax >= c.limit) continue;
        g.eax = g.edi;
        if (call_direct(f, c.spawn, spawn_trail_particle)) return;
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419DC0, sub_00419DC0);

namespace {

constexpr uint32_t MATRIX = 36;  // below ebp: the working Mat3 of the pair

// S = (rand x 64) / 32767 - 32 in unsigned division: -32..32.
int32_t scatter(const GuestContext& g) {
    return static_cast<int32_t>(divide_u64_by_u32(0, g.eax * 64u, 0x7FFF).quotient) - 32;
}

// pos += sign x (column c >> shift), one add and f32 store per axis.
void add_column(const GuestContext& g, uint32_t c, int shift, int sign) {
    for (uint32_t r = 0; r < 3; ++r) {
        const int32_t v = read_i32(g.ebp - MATRIX + 4 * (3 * r + c)) >> shift;
        const uint32_t at = g.esi + MP_POSITION + 4 * r;
        store_f32(at, sign > 0 ? field(at) + static_cast<double>(v) : field(at) - static_cast<double>(v));
    }
}

// The record at the object's position (esi record, edi object).
void at_object(const GuestContext& g) {
    for (uint32_t k = 0; k < 3; ++k) store_f32(g.esi + MP_POSITION + 4 * k, read_f64(g.edi + OBJ_POSITION + 8 * k));
}

// One record of the pair: the scatter (two rand calls at its sites), the
// offsets along the node's axes (C2 with the sign given) and the velocity.
// True: return at once.
[[nodiscard]] bool place_pair_record(LiftedFrame& f, GuestContext& g, int side, ReturnVa draw_x, ReturnVa draw_z,
                                     uint32_t factor) {
    at_object(g);
    if ((read_u8(g.edi + OBJ_FLAGS_AD) & MOTION_VARIANT) != 0) {
        if (call_direct(f, draw_x, crt_rand)) return true;
        store_f32(g.esi + MP_POSITION, field(g.esi + MP_POSITION) + static_cast<double>(scatter(g)));
        if (call_direct(f, draw_z, crt_rand)) return true;
        store_f32(g.esi + MP_POSITION + 8, field(g.esi + MP_POSITION + 8) + static_cast<double>(scatter(g)));
        add_column(g, 2, 11, side);
        add_column(g, 0, 10, -1);
        add_column(g, 1, 8, +1);
        for (uint32_t r = 0; r < 3; ++r) {
            const uint32_t negated = 0u - read_u32(g.ebp - MATRIX + 4 * (3 * r));
            store_f32(g.esi + MP_VELOCITY + 4 * r, static_cast<double>(static_cast<int32_t>(negated) >> 10));
        }
    } else {
        add_column(g, 2, 8, side);
        for (uint32_t k = 0; k < 3; ++k)
            store_f32(g.esi + MP_VELOCITY + 4 * k, read_f64(g.edi + OBJ_MOTION_VELOCITY + 8 * k) * read_f64(factor));
    }
    return false;
}

// Life 1000.0; a record taken while hidden is shown with both bits clear.
[[nodiscard]] bool finish_splash_record(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    write_u32(g.esi + MP_LIFE, 0x447A0000);
    return show_taken_a(f, g, site, false);
}

}  // namespace

// 0x419F02 spawn_splash_particles: eax = object. With a surface level one
// record above the object drifting with part of its motion; without, a
// mirrored pair along the axes of the object's node (scattered, with two
// rand calls each, for a motion_variant object). Life 1000.0. The working
// matrix starts as the identity, so an object without a node gives the
// identity layout instead of stale stack. eax not kept.
void sub_00419F02() {
    LiftedFrame f = lifted_enter(0x419F02);
    if (stack_check(f, 60)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= MATRIX;
    g.edi = g.eax;
    take_record_a(g);
    if (read_u32(current_project.get() + PROJECT_SURFACE_LEVEL) != 0) {
        store_f32(g.esi + MP_POSITION, read_f64(g.edi + OBJ_POSITION));
        store_f32(g.esi + MP_POSITION + 4, read_f64(g.edi + OBJ_POSITION + 8) + read_f64(SURFACE_SPAWN_HEIGHT));
        store_f32(g.esi + MP_POSITION + 8, read_f64(g.edi + OBJ_POSITION + 16));
        store_f32(g.esi + MP_VELOCITY, read_f64(g.edi + OBJ_MOTION_VELOCITY) * read_f64(SURFACE_SPAWN_FACTOR_XZ));
        store_f32(g.esi + MP_VELOCITY + 4,
                  read_f64(g.edi + OBJ_MOTION_VELOCITY + 8) * read_f64(SURFACE_SPAWN_FACTOR_Y));
        store_f32(g.esi + MP_VELOCITY + 8,
                  read_f64(g.edi + OBJ_MOTION_VELOCITY + 16) * read_f64(SURFACE_SPAWN_FACTOR_XZ));
    } else {
        for (uint32_t i = 0; i < 9; ++i) write_u32(g.ebp - MATRIX + 4 * i, i % 4 == 0 ? 0x8000 : 0);
        g.eax = read_u32(g.edi + OBJ_MODEL_NODE);
        g.edx = g.ebp - MATRIX;
        if (call_direct(f, 0x41A03D, node_get_orientation)) return;
        if (place_pair_record(f, g, +1, 0x41A05C, 0x41A0A1, PAIR_FACTOR_FIRST)) return;
    }
    if (finish_splash_record(f, g, 0x41A2A0)) return;
    if (read_u32(current_project.get() + PROJECT_SURFACE_LEVEL) == 0) {
        take_record_a(g);
        if (place_pair_record(f, g, -1, 0x41A31E, 0x41A363, PAIR_FACTOR_SECOND)) return;
        if (finish_splash_record(f, g, 0x41A470)) return;
    }
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x419F02, sub_00419F02);
