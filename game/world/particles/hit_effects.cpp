// List B, the debris of hits: 16 hidden clones of the hit-effect model in
// four sizes, one piece thrown per spawn with six rand calls, and the frame
// that moves, accelerates and counts them down, retires the expired run at
// the oldest end and hides the record at the write index.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

UnitState unit;

uint32_t list_b(uint32_t i) { return PARTICLE_LIST_B + MODEL_PARTICLE_SIZE * i; }
void store_f32(uint32_t va, double v) { write_f32(va, static_cast<float>(v)); }
double field(uint32_t va) { return static_cast<double>(read_f32(va)); }

// esi = the record: sets its hidden bit and hides its node unless the bit is
// set already. True: return at once.
[[nodiscard]] bool hide_record(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    if ((read_u8(g.esi + MP_FLAGS) & MP_HIDDEN) != 0) return false;
    write_u8(g.esi + MP_FLAGS, read_u8(g.esi + MP_FLAGS) | MP_HIDDEN);
    g.eax = read_u32(g.esi + MP_NODE);
    return call_direct(f, site, node_hide);
}

}  // namespace

// 0x41A6C3 load_hit_effect_model: empties list B, loads the hit-effect
// model (a failure ends the game with 999) and makes the 16 hidden clones
// under the root camera node, record i scaled by ((i & 3) + 1) x the step.
// A clone that fails keeps -1, which every node routine refuses. eax not
// kept.
void sub_0041A6C3() {
    LiftedFrame f = lifted_enter(0x41A6C3);
    if (stack_check(f, 28)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 4;
    constexpr uint32_t SCALE = 4;  // below ebp, f32
    particle_list_b_tail.set(0);
    particle_list_b_head.set(0);
    g.eax = HIT_EFFECT_MODEL_NAME;
    if (call_direct(f, 0x41A6EA, load_file_by_name)) return;
    particle_list_b_file.set(g.eax);
    if (g.eax == 0xFFFFFFFFu) {
        g.eax = MODEL_MISSING_MESSAGE;
        if (call_direct(f, 0x41A6FF, fatal_error_999)) return;
        goto done;  // the exit came back (a test's fake)
    }
    for (g.ebx = 0; g.ebx < PARTICLE_LIST_B_COUNT; ++g.ebx) {
        g.esi = list_b(g.ebx);
        g.eax = particle_list_b_file.get();
        if (call_direct(f, 0x41A724, clone_model)) return;
        write_u32(g.esi + MP_NODE, g.eax);
        g.edx = 0;
        if (call_direct(f, 0x41A733, node_attach)) return;
        store_f32(g.ebp - SCALE, static_cast<double>((g.ebx & 3) + 1) * read_f64(HIT_EFFECT_SCALE_STEP));
        for (int n = 0; n < 3; ++n) guest_push32(read_u32(g.ebp - SCALE));
        g.eax = read_u32(g.esi + MP_NODE);
        if (call_direct(f, 0x41A77F, scale_model)) return;
        write_u32(g.esi + MP_FLAGS, MP_HIDDEN);
        g.eax = read_u32(g.esi + MP_NODE);
        if (call_direct(f, 0x41A793, node_hide)) return;
        write_f32(g.esi + MP_LIFE, 0.0f);
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A6C3, sub_0041A6C3);

// 0x41A7E0 spawn_hit_effect: eax = the struck object. Takes list B's record
// at the write index (a full ring drops its oldest, still shown) and throws
// it from a random point about the object with a random velocity, both
// scaled by the object's size: six rand calls, k = rand - 16383 each. Life
// 16.0. The node is placed by the next frame. eax not kept.
void sub_0041A7E0() {
    LiftedFrame f = lifted_enter(0x41A7E0);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.edi = g.eax;
    g.esi = list_b(particle_list_b_head.get());
    particle_list_b_head.set((particle_list_b_head.get() + 1) & MODEL_PARTICLE_LIST_B_MASK);
    if (particle_list_b_head.get() == particle_list_b_tail.get())
        particle_list_b_tail.set((particle_list_b_tail.get() + 1) & MODEL_PARTICLE_LIST_B_MASK);
    constexpr ReturnVa DRAWS[6] = {ReturnVa::at(0x41A836), ReturnVa::at(0x41A857), ReturnVa::at(0x41A878),
                                   ReturnVa::at(0x41A899), ReturnVa::at(0x41A8BA), ReturnVa::at(0x41A8DB)};
    for (uint32_t k = 0; k < 6; ++k) {
        if (call_direct(f, DRAWS[k], crt_rand)) return;
        const double spread =
            static_cast<double>(static_cast<int32_t>(g.eax - 0x3FFF)) * x87::int_at(g.edi + OBJ_SIZE);
        if (k < 3)
            store_f32(g.esi + MP_POSITION + 4 * k, spread / static_cast<double>(read_f32(HIT_EFFECT_SPREAD_DIVISOR)) +
                                                       read_f64(g.edi + OBJ_POSITION + 8 * k));
        else
            store_f32(g.esi + MP_VELOCITY + 4 * (k - 3),
                      spread / static_cast<double>(read_f32(HIT_EFFECT_SPEED_DIVISOR)));
    }
    write_f32(g.esi + MP_LIFE, 16.0f);
    if ((read_u8(g.esi + MP_FLAGS) & MP_HIDDEN) != 0) {
        g.eax = read_u32(g.esi + MP_NODE);
        if (call_direct(f, 0x41A93A, node_show)) return;
        write_u8(g.esi + MP_FLAGS, read_u8(g.esi + MP_FLAGS) & static_cast<uint8_t>(~MP_HIDDEN));
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A7E0, sub_0041A7E0);

// 0x41A95B retire_expired_particle_b: eax = the record at the oldest index.
// When its life is 0.0 or below (NaN is not): the index moves on, the record
// is hidden unless it is already, eax = 1; else nothing and eax = 0.
void sub_0041A95B() {
    LiftedFrame f = lifted_enter(0x41A95B);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    g.edi = 0;
    if (at_least_ordered(0.0, field(g.esi + MP_LIFE))) {
        particle_list_b_tail.set((particle_list_b_tail.get() + 1) & MODEL_PARTICLE_LIST_B_MASK);
        if (hide_record(f, g, 0x41A9B0)) return;
        g.edi = 1;
    }
    g.eax = g.edi;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A95B, sub_0041A95B);

// 0x41A9C6 hide_particle_b: eax = record. Life 0 and the record hidden
// (once); the indices are not touched. eax = 1.
void sub_0041A9C6() {
    LiftedFrame f = lifted_enter(0x41A9C6);
    if (stack_check(f, 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    write_u32(g.esi + MP_LIFE, 0);
    if (hide_record(f, g, 0x41AA07)) return;
    g.eax = 1;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A9C6, sub_0041A9C6);

// 0x41AA18 update_particles_b: the records from the oldest index up to the
// write index (both read once) move by velocity x frame_delta, then
// accelerate along y, count down (held at 0.0) and place and turn their
// nodes; then the expired run at the oldest end retires and the record at
// the write index is hidden. eax not kept.
void sub_0041AA18() {
    LiftedFrame f = lifted_enter(0x41AA18);
    if (stack_check(f, 72)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 48;
    constexpr uint32_t POSITION = 12, ORIENTATION = 48;  // below ebp: Vec3, Mat3
    g.ebx = particle_list_b_tail.get();
    g.edi = particle_list_b_head.get();
    while (g.ebx != g.edi) {
        g.esi = list_b(g.ebx);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t at = g.esi + MP_POSITION + 4 * k;
            store_f32(at, field(at) + field(g.esi + MP_VELOCITY + 4 * k) * frame_delta.get());
        }
        store_f32(g.esi + MP_VELOCITY + 4,
                  field(g.esi + MP_VELOCITY + 4) + frame_delta.get() * read_f64(HIT_EFFECT_ACCELERATION));
        store_f32(g.esi + MP_LIFE, field(g.esi + MP_LIFE) - frame_delta.get());
        if (above_ordered(0.0, field(g.esi + MP_LIFE))) write_u32(g.esi + MP_LIFE, 0);
        if (x87::store_chopped(f, 0x41AB9A, unit, field(g.esi + MP_POSITION), g.ebp - POSITION)) return;
        if (x87::store_chopped(f, 0x41ABB0, unit, field(g.esi + MP_POSITION + 4), g.ebp - POSITION + 4)) return;
        if (x87::store_chopped(f, 0x41ABC6, unit, field(g.esi + MP_POSITION + 8), g.ebp - POSITION + 8)) return;
        g.eax = read_u32(g.esi + MP_NODE);
        g.edx = g.ebp - POSITION;
        if (call_direct(f, 0x41ABD9, node_set_position)) return;
        g.eax = 0;  // the root camera node
        g.edx = g.ebp - ORIENTATION;
        if (call_direct(f, 0x41ABE8, node_get_orientation)) return;
        g.eax = read_u32(g.esi + MP_NODE);
        g.edx = g.ebp - ORIENTATION;
        if (call_direct(f, 0x41ABF7, node_set_orientation)) return;
        g.ebx = (g.ebx + 1) & MODEL_PARTICLE_LIST_B_MASK;
    }
    if (particle_list_b_tail.get() != particle_list_b_head.get()) {
        for (g.ebx = particle_list_b_tail.get(); g.ebx != particle_list_b_head.get();
             g.ebx = (g.ebx + 1) & MODEL_PARTICLE_LIST_B_MASK) {
            g.eax = list_b(g.ebx);
            if (call_direct(f, 0x41AC63, retire_expired_particle_b)) return;
            if (g.eax == 0) break;
        }
    }
    g.eax = list_b(particle_list_b_head.get());
    if (call_direct(f, 0x41AD3F, hide_particle_b)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AA18, sub_0041AA18);
