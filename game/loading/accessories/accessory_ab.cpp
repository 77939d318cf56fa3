// Accessories A and B: two models mounted hidden on a named node of the
// player's 3D object at every location entry, switched on by effects (each
// switching the other off), grown from a fifth of their size by rewriting
// their root's vertices from a saved copy, drained of energy and switched
// off at low energy or on Escape. The two are twins: one record says what
// differs, and the call sites lie at the same offsets in both.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/world/world.h"

namespace {

UnitState unit;

inline constexpr float START_SCALE = 0.2f;  // 0x3E4CCCCD
inline constexpr double SWITCH_OFF_ENERGY = 10.0;
inline constexpr double FULL_SCALE = 1.0;
inline constexpr uint8_t ESCAPE_HELD = 0x01, ESCAPE_CHANGED = 0x04;

struct Accessory {
    GuestGlobal<uint32_t> model;
    GuestGlobal<float> scale;
    uint32_t vertices, room;
    uint8_t mounted, active;         // bits of +0xAE
    uint32_t hidden_byte;            // +0xAE or +0xAF
    uint8_t hidden;
    uint32_t model_name, prefix_1, prefix_2;
    bool hide_test;                  // A's, while the alternative player model is chosen
    GuestGlobal<uint32_t> was_active;
    int32_t placement[3];
    uint32_t growth, drain;
    double low_energy;
    bool scale_from_energy;          // A's
    LiftedFn deactivate_self, deactivate_other;
    // The routines' entries, for their call sites' return addresses.
    uint32_t load_va, activate_va, deactivate_va, update_va;
};

constexpr Accessory A{accessory_a_model,  accessory_a_scale,    ACCESSORY_A_VERTICES,  ACCESSORY_A_VERTEX_ROOM,
                      ACCESSORY_A_MOUNTED, ACCESSORY_A_ACTIVE,  OBJ_FLAGS_AE,          ACCESSORY_A_HIDDEN,
                      ACCESSORY_A_MODEL_NAME, ACCESSORY_A_PREFIX_1, ACCESSORY_A_PREFIX_2, true,
                      kept_list_a_bit, {92, 7, -12},     ACCESSORY_A_GROWTH,    ACCESSORY_A_DRAIN,
                      20.0,                true,                deactivate_accessory_a, deactivate_accessory_b,
                      0x440F15,            0x4411BE,            0x4412B6,              0x441310};
constexpr Accessory B{accessory_b_model,  accessory_b_scale,    ACCESSORY_B_VERTICES,  ACCESSORY_B_VERTEX_ROOM,
                      ACCESSORY_B_MOUNTED, ACCESSORY_B_ACTIVE,  OBJ_FLAGS_AF,          ACCESSORY_B_HIDDEN,
                      ACCESSORY_B_MODEL_NAME, ACCESSORY_B_PREFIX_1, ACCESSORY_B_PREFIX_2, false,
                      kept_list_b_bit, {0, 8, 10},       ACCESSORY_B_GROWTH,    ACCESSORY_B_DRAIN,
                      15.0,                false,               deactivate_accessory_b, deactivate_accessory_a,
                      0x441506,            0x441784,            0x44187C,              0x4418D6};

ReturnVa at(uint32_t entry, uint32_t offset) { return ReturnVa::at(entry + offset); }

uint8_t flags(uint32_t object, uint32_t byte) { return read_u8(object + byte); }
void set_bits(uint32_t object, uint32_t byte, uint8_t bits) { write_u8(object + byte, flags(object, byte) | bits); }
void clear_bits(uint32_t object, uint32_t byte, uint8_t bits) {
    write_u8(object + byte, flags(object, byte) & static_cast<uint8_t>(~bits));
}

// The vertex count of the model from eax, held to the records the save area
// has room for: a model with more vertices saves and rewrites only those.
uint32_t saved_count(uint32_t count, uint32_t room) {
    const int32_t n = static_cast<int32_t>(count);
    return n <= 0 ? 0 : n > static_cast<int32_t>(room) ? room : static_cast<uint32_t>(n);
}

// Vertices 0 .. edi - 1 of the model from the saved records times the
// scale (read back as f32), each coordinate chopped, built in the Vec3 at
// vec. esi is the index. True: the frame was unwound.
bool rewrite_vertices(LiftedFrame& f, GuestContext& g, const Accessory& a, uint32_t vec, uint32_t entry,
                      uint32_t offset) {
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(g.edi); ++g.esi) {
        const uint32_t saved = a.vertices + ACCESSORY_VEC3_SIZE * g.esi;
        for (uint32_t k = 0; k < 3; ++k) {
            const double v = x87::int_at(saved + 4 * k) * static_cast<double>(a.scale.get());
            if (x87::store_chopped(f, at(entry, offset + 0x0E + 0x12 * k), unit, v, vec + 4 * k)) return true;
        }
        g.eax = a.model.get();
        g.edx = g.esi;
        g.ebx = vec;
        if (call_direct(f, at(entry, offset + 0x4A), node_set_vertex)) return true;
    }
    return false;
}

// Shows a mounted accessory that is off, marks it on and starts it at a
// fifth of its saved size. True: the frame was unwound.
bool switch_on(LiftedFrame& f, GuestContext& g, const Accessory& a, uint32_t vec, uint32_t entry, uint32_t offset) {
    const uint8_t bits = flags(g.ebp, OBJ_FLAGS_AE);
    if ((bits & a.mounted) == 0 || (bits & a.active) != 0) return false;
    g.eax = a.model.get();
    if (call_direct(f, at(entry, offset), node_show)) return true;
    set_bits(g.ebp, OBJ_FLAGS_AE, a.active);
    clear_bits(g.ebp, a.hidden_byte, a.hidden);
    a.scale.set(START_SCALE);
    g.eax = a.model.get();
    if (call_direct(f, at(entry, offset + 0x2A), node_vertex_count)) return true;
    g.edi = saved_count(g.eax, a.room);
    return rewrite_vertices(f, g, a, vec, entry, offset + 0x30);
}

// The loader's frame: the Vec3 of the resume step and the visited node's
// name.
inline constexpr uint32_t LOAD_VEC = 0, LOAD_NAME = 12, LOAD_LOCALS = 16;

void load_accessory(uint32_t va, uint32_t frame, const Accessory& a) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= LOAD_LOCALS;
    g.ebp = g.eax;  // the object
    g.eax = a.model_name;
    if (call_direct(f, at(va, 0x1D), load_file_by_name)) return;
    a.model.set(g.eax);
    if (g.eax == FAILED) {
        g.eax = ACCESSORY_MODEL_MISSING;
        if (call_direct(f, at(va, 0x31), fatal_error_999)) return;
        goto done;  // the exit came back (a test's fake)
    }
    g.eax = a.model.get();
    if (call_direct(f, at(va, 0x3C), node_vertex_count)) return;
    g.edi = saved_count(g.eax, a.room);
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(g.edi); ++g.esi) {
        g.eax = a.model.get();
        g.edx = g.esi;
        g.ebx = a.vertices + ACCESSORY_VEC3_SIZE * g.esi;
        if (call_direct(f, at(va, 0x5B), node_get_vertex)) return;
    }
    g.eax = read_u32(g.ebp + OBJ_MODEL_NODE);
    if (call_direct(f, at(va, 0x72), file_node_count)) return;
    g.edi = g.eax;
    for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(g.edi); ++g.esi) {
        g.eax = read_u32(g.ebp + OBJ_MODEL_NODE) + g.esi;
        if (call_direct(f, at(va, 0x8A), node_or_default)) return;
        write_u32(g.esp + LOAD_NAME, g.eax);
        crt_call(f, at(va, 0x94), crt_strupr, read_u32(g.esp + LOAD_NAME));
        if (a.hide_test && alternate_player_model.get() != 0 &&
            crt_call(f, at(va, 0xB0), crt_strncmp, read_u32(g.esp + LOAD_NAME), ACCESSORY_A_HIDE_PREFIX,
                     ACCESSORY_HIDE_PREFIX_LENGTH) == 0) {
            g.eax = read_u32(g.ebp + OBJ_MODEL_NODE) + g.esi;
            if (call_direct(f, at(va, 0xC0), node_hide)) return;
        }
        g.ebx = crt_call(f, at(va, 0xCA), crt_strlen, ACCESSORY_A_PREFIX_1);
        if (crt_call(f, at(va, 0xD8), crt_strncmp, read_u32(g.esp + LOAD_NAME), a.prefix_1, g.ebx) == 0) goto mount;
        g.ebx = crt_call(f, at(va, 0xE2), crt_strlen, ACCESSORY_A_PREFIX_1);
        if (crt_call(f, at(va, 0xF0), crt_strncmp, read_u32(g.esp + LOAD_NAME), a.prefix_2, g.ebx) == 0) goto mount;
    }
    goto done;
mount:
    g.eax = a.model.get();
    g.edx = read_u32(g.ebp + OBJ_MODEL_NODE) + g.esi;
    if (call_direct(f, at(va, 0x10C), node_attach)) return;
    g.eax = a.model.get();
    if (call_direct(f, at(va, 0x116), node_hide)) return;
    set_bits(g.ebp, OBJ_FLAGS_AE, a.mounted);
    clear_bits(g.ebp, OBJ_FLAGS_AE, a.active);
    set_bits(g.ebp, a.hidden_byte, a.hidden);
    if (a.was_active.get() != 0 && switch_on(f, g, a, g.esp + LOAD_VEC, va, 0x140)) return;
done:
    g.esp += LOAD_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// Activity test: the object is not 0 and both its MOUNTED and ACTIVE bits
// are set; HIDDEN (a blink frame) plays no part.
void accessory_is_active(uint32_t va, uint32_t frame, uint8_t mounted, uint8_t active) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    if (g.eax != 0) {
        const uint8_t bits = read_u8(g.eax + OBJ_FLAGS_AE);
        g.eax = (bits & mounted) != 0 && (bits & active) != 0 ? 1 : 0;
    }
    f.test(g.eax, g.eax);
    lifted_return(f);
}

inline constexpr uint32_t ACTIVATE_VEC = 0, ACTIVATE_LOCALS = 12;

void activate_accessory(uint32_t frame, const Accessory& a) {
    const uint32_t va = a.activate_va;
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= ACTIVATE_LOCALS;
    g.ebp = g.eax;
    if (call_direct(f, at(va, 0x14), a.deactivate_other)) return;
    g.eax = g.ebp;
    if (call_direct(f, at(va, 0x1B), deactivate_accessory_c)) return;
    if (switch_on(f, g, a, g.esp + ACTIVATE_VEC, va, 0x34)) return;
    g.esp += ACTIVATE_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

void deactivate_accessory(uint32_t frame, const Accessory& a) {
    const uint32_t va = a.deactivate_va;
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.eax;
    clear_bits(g.ebp, OBJ_FLAGS_AE, a.active);
    if ((flags(g.ebp, a.hidden_byte) & a.hidden) == 0) {
        g.eax = a.model.get();
        if (call_direct(f, at(va, 0x3C), node_hide)) return;
        set_bits(g.ebp, a.hidden_byte, a.hidden);
    }
    g.eax = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

inline constexpr uint32_t UPDATE_VEC = 0, UPDATE_LOCALS = 12;

void update_accessory(uint32_t frame, const Accessory& a) {
    const uint32_t va = a.update_va;
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= UPDATE_LOCALS;
    g.ebp = g.eax;  // the controlled object
    const uint32_t vec = g.esp + UPDATE_VEC;
    if (at_most_or_unordered(static_cast<double>(read_f32(g.ebp + OBJ_ENERGY)), SWITCH_OFF_ENERGY)) {
        g.eax = g.ebp;
        if (call_direct(f, at(va, 0x2C), a.deactivate_self)) return;
    }
    if ((escape_control_word.as<uint8_t>().get() & (ESCAPE_HELD | ESCAPE_CHANGED)) == (ESCAPE_HELD | ESCAPE_CHANGED)) {
        g.eax = g.ebp;
        if (call_direct(f, at(va, 0x42), a.deactivate_self)) return;
    }
    if ((flags(g.ebp, OBJ_FLAGS_AE) & a.active) == 0) goto done;
    for (uint32_t k = 0; k < 3; ++k) write_i32(vec + 4 * k, a.placement[k]);
    g.eax = a.model.get();
    g.edx = vec;
    if (call_direct(f, at(va, 0x7A), node_set_position)) return;
    if (at_most_or_unordered(static_cast<double>(a.scale.get()), FULL_SCALE)) {
        a.scale.set(static_cast<float>(static_cast<double>(a.scale.get()) * read_f64(a.growth)));
        if (above_ordered(static_cast<double>(a.scale.get()), FULL_SCALE)) a.scale.set(1.0f);
        g.eax = a.model.get();
        if (call_direct(f, at(va, 0xB2), node_vertex_count)) return;
        g.edi = saved_count(g.eax, a.room);
        if (rewrite_vertices(f, g, a, vec, va, 0xB8)) return;
    }
    write_f32(g.ebp + OBJ_ENERGY, static_cast<float>(static_cast<double>(read_f32(g.ebp + OBJ_ENERGY)) -
                                                     frame_delta.get() * read_f64(a.drain)));
    if ((flags(g.ebp, a.hidden_byte) & a.hidden) != 0) {
        g.eax = a.model.get();
        if (call_direct(f, at(va, 0x136), node_show)) return;
        clear_bits(g.ebp, a.hidden_byte, a.hidden);
    }
    if (!at_most_or_unordered(static_cast<double>(read_f32(g.ebp + OBJ_ENERGY)), a.low_energy)) goto done;
    if (slow_tick.get() != 0 && (flags(g.ebp, a.hidden_byte) & a.hidden) == 0) {
        g.eax = a.model.get();
        if (call_direct(f, at(va, 0x16A), node_hide)) return;
        set_bits(g.ebp, a.hidden_byte, a.hidden);
    }
    if (a.scale_from_energy) {
        a.scale.set(static_cast<float>((static_cast<double>(read_f32(g.ebp + OBJ_ENERGY)) +
                                        read_f64(ACCESSORY_A_ENERGY_OFFSET)) /
                                       read_f64(ACCESSORY_A_ENERGY_DIVISOR)));
        if (below_or_unordered(static_cast<double>(a.scale.get()), read_f64(ACCESSORY_A_SCALE_FLOOR)))
            a.scale.set(START_SCALE);
    }
done:
    g.esp += UPDATE_LOCALS;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

// 0x440F15 load_accessory_a: eax = the player object. Loads model A (a
// failure ends the game with 999), saves its root's vertices (at most the
// 32 records of the area), upper-cases the names of the object's nodes in
// order, hides those with the hide prefix while the alternative player model
// is chosen, and mounts the model hidden as the first child of the first
// node that begins with either mount prefix; it is switched on again at a
// fifth of its size when it was on at the last fade's end.
void sub_00440F15() { load_accessory(0x440F15, LIFTED_FRAME(LOAD_LOCALS + 24), A); }
LIFTED_FUNCTION(0x440F15, sub_00440F15);

// 0x441506 load_accessory_b: as load_accessory_a with B's model, prefixes
// (compared over the length of A's first) and 48 records; no hide test.
void sub_00441506() { load_accessory(0x441506, LIFTED_FRAME(LOAD_LOCALS + 24), B); }
LIFTED_FUNCTION(0x441506, sub_00441506);

// 0x441160 accessory_a_is_active: eax = object or 0 -> eax 1 when A is
// mounted and on, else 0.
void sub_00441160() { accessory_is_active(0x441160, LIFTED_FRAME(0x24), ACCESSORY_A_MOUNTED, ACCESSORY_A_ACTIVE); }
LIFTED_FUNCTION(0x441160, sub_00441160);

// 0x441726 accessory_b_is_active: the same for B.
void sub_00441726() { accessory_is_active(0x441726, LIFTED_FRAME(0x24), ACCESSORY_B_MOUNTED, ACCESSORY_B_ACTIVE); }
LIFTED_FUNCTION(0x441726, sub_00441726);

// 0x4411BE activate_accessory_a: eax = object. Switches B off (and calls
// C's empty switch-off), then a mounted A that is off is shown, marked on and
// started at scale 0.2.
void sub_004411BE() { activate_accessory(LIFTED_FRAME(ACTIVATE_LOCALS + 24), A); }
LIFTED_FUNCTION(0x4411BE, sub_004411BE);

// 0x441784 activate_accessory_b: the same for B, switching A off first.
void sub_00441784() { activate_accessory(LIFTED_FRAME(ACTIVATE_LOCALS + 24), B); }
LIFTED_FUNCTION(0x441784, sub_00441784);

// 0x4412B6 deactivate_accessory_a: eax = object (kept). Clears A's ACTIVE
// bit and, unless HIDDEN is set, hides model A and sets it.
void sub_004412B6() { deactivate_accessory(LIFTED_FRAME(24), A); }
LIFTED_FUNCTION(0x4412B6, sub_004412B6);

// 0x44187C deactivate_accessory_b: the same for B.
void sub_0044187C() { deactivate_accessory(LIFTED_FRAME(24), B); }
LIFTED_FUNCTION(0x44187C, sub_0044187C);

// 0x441310 update_accessory_a: eax = the frame's controlled object. Switches
// A off at 10.0 energy or less and when Escape went down; while on it places
// the model, grows it toward full size, drains energy, shows it again after a
// blink frame and, at 20.0 energy or less, blinks it in slow-tick frames and
// takes its scale from the energy.
void sub_00441310() { update_accessory(LIFTED_FRAME(UPDATE_LOCALS + 24), A); }
LIFTED_FUNCTION(0x441310, sub_00441310);

// 0x4418D6 update_accessory_b: the same for B, blinking at 15.0 or less and
// without the scale from energy.
void sub_004418D6() { update_accessory(LIFTED_FRAME(UPDATE_LOCALS + 24), B); }
LIFTED_FUNCTION(0x4418D6, sub_004418D6);

// 0x441D7A deactivate_accessory_c: eax = object; does nothing, so switching
// A or B on leaves C as it is.
void sub_00441D7A() {
    LiftedFrame f = lifted_enter(0x441D7A);
    if (stack_check(f, 4)) return;
    lifted_return(f);
}
LIFTED_FUNCTION(0x441D7A, sub_00441D7A);
