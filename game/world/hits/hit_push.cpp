// What a hit does to the motion of other objects: the time-scale modifiers
// on every other object in use, the push (and turn) of a struck object, and
// the per-frame push that the motion steps add to the velocity.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

// eax = object left out; the time and factor are stack arguments.
void walk_modifiers(uint32_t entry, uint32_t frame, bool set) {
    LiftedFrame f = lifted_enter(entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    const uint32_t args = g.esp + 8 + 4;
    for (g.ecx = 0; static_cast<int32_t>(g.ecx) < static_cast<int32_t>(active_object_count.get()); ++g.ecx) {
        g.ebx = read_u32(ACTIVE_OBJECT_LIST + 4 * g.ecx);
        if (g.ebx == g.eax) continue;
        if (set) {
            write_u32(g.ebx + OBJ_MODIFIER_TIME, read_u32(args));
            write_u32(g.ebx + OBJ_MODIFIER_FACTOR, read_u32(args + 4));
        } else {
            write_u32(g.ebx + OBJ_MODIFIER_TIME, 0);
        }
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f, 8);
}

}  // namespace

// 0x443A01 set_modifier_on_other_objects: eax = object left out; [esp+4]
// time, [esp+8] factor (f32 patterns, popped). Every listed object but that
// one takes the pair.
void sub_00443A01() { walk_modifiers(0x443A01, LIFTED_FRAME(8), true); }
LIFTED_FUNCTION(0x443A01, sub_00443A01);

// 0x443A77 clear_modifier_on_other_objects: the same arguments (not read);
// every listed object but the one left out has its modifier time cleared.
void sub_00443A77() { walk_modifiers(0x443A77, LIFTED_FRAME(8), false); }
LIFTED_FUNCTION(0x443A77, sub_00443A77);

namespace {

struct HitPush {
    uint32_t entry;
    bool turn;
    uint32_t mass_constant, guarded_factor, damping;  // f64
    ReturnVa particle_site;
};
inline constexpr HitPush PUSH_AND_TURN{0x443AE2, true, 0x4C58E4, 0x4C58EC, 0x4C58F4, 0x443B0C};
inline constexpr HitPush PUSH_ONLY{0x443E17, false, 0x4C594C, 0x4C5954, 0x4C5964, 0x443E3C};
inline constexpr uint32_t STRONG_STRENGTH = 0x4C58DC;  // f32
inline constexpr uint32_t PUSH_SCALE_CAP = 0x4C595C;   // f64
inline constexpr uint32_t PUSH_LOWER_X = 0x4C58FC, PUSH_LOWER_Z = 0x4C5904;  // f32
inline constexpr uint32_t BIG_OBJECT_FACTOR = 0x4C590C, BIG_SLOT_FACTOR = 0x4C5914;  // f64
inline constexpr uint32_t RISE_ABOVE = 0x4C591C, RISE_OBJECT = 0x4C5924, RISE_PLAYER = 0x4C592C;
inline constexpr uint32_t FALL_BELOW = 0x4C5934, FALL_OBJECT = 0x4C593C, FALL_PLAYER = 0x4C5944;
inline constexpr int32_t STRENGTH_LIMIT_BITS = 0x41C80000;  // 25.0
inline constexpr int32_t PUSH_LIMIT_BITS = 0x43070000;      // 135.0
inline constexpr uint32_t PUSH_MINUS_LIMIT_BITS = 0xC3070000;
inline constexpr int32_t BIG_SIZE = 140;
inline constexpr uint32_t BEARING_ARGS = 20;

double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }

void blend_push(uint32_t object, uint32_t push, uint32_t velocity_va, float s, double damping) {
    const double gain = static_cast<double>(s) * f32_at(velocity_va);
    const double kept = f32_at(object + push) * damping;
    write_f32(object + push, static_cast<float>(gain + kept));
}

void limit_push(uint32_t object, uint32_t push, uint32_t lower) {
    if (read_i32(object + push) > PUSH_LIMIT_BITS) write_u32(object + push, static_cast<uint32_t>(PUSH_LIMIT_BITS));
    if (below_or_unordered(f32_at(object + push), f32_at(lower))) write_u32(object + push, PUSH_MINUS_LIMIT_BITS);
}

// yaw rate +/- frame_delta * c, through float_to_int_chop.
[[nodiscard]] bool turn(LiftedFrame& f, uint32_t object, double sign, uint32_t rate, ReturnVa site) {
    const double step = frame_delta.get() * read_f64(rate);
    fpu_load(sign > 0 ? static_cast<double>(read_i32(object + OBJ_YAW_RATE)) + step
                      : static_cast<double>(read_i32(object + OBJ_YAW_RATE)) - step);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(object + OBJ_YAW_RATE, fistp32(unit, site.va));
    return false;
}

// esi = slot, edi = object hit, ebx = owner; the bearing at esp.
void hit_push(const HitPush& k, uint32_t frame) {
    LiftedFrame f = lifted_enter(k.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;
    guest_push_registers(SAVES);
    g.esp -= 8;
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebx = read_u32(g.esi + EFFECT_OWNER);
    if (!(read_u32(g.edi + OBJ_FLAGS_AC) & OBJ_PINNED)) {
        for (uint32_t i = 0; i < 8; ++i) {
            g.eax = g.edi;
            if (call_direct(f, ReturnVa::at(k.particle_site.va + 7 * i), spawn_hit_effect)) return;
        }
        float k_strength = read_f32(g.ebx + OBJ_STRENGTH);
        if (k.turn && !(read_i32(g.ebx + OBJ_STRENGTH) < STRENGTH_LIMIT_BITS)) k_strength = read_f32(STRONG_STRENGTH);
        float s = static_cast<float>(0.125 * static_cast<double>(k_strength));
        s = static_cast<float>((read_f64(k.mass_constant) / read_f64(g.edi + OBJ_MASS)) * static_cast<double>(s));
        if (read_u32(g.edi + OBJ_CURRENT_ACTION) == 43)
            s = static_cast<float>(static_cast<double>(s) * read_f64(k.guarded_factor));
        if (!k.turn && static_cast<double>(s) > read_f64(PUSH_SCALE_CAP)) s = 0.5f;
        const double damping = read_f64(k.damping);
        blend_push(g.edi, OBJ_PUSH_X, g.esi + OBJ_VELOCITY_X, s, damping);
        blend_push(g.edi, OBJ_PUSH_Z, g.esi + OBJ_VELOCITY_Z, s, damping);
        if (k.turn) {
            limit_push(g.edi, OBJ_PUSH_X, PUSH_LOWER_X);
            limit_push(g.edi, OBJ_PUSH_Z, PUSH_LOWER_Z);
            const uint32_t result = g.esp;
            g.esp -= BEARING_ARGS;
            write_f64(g.esp, read_f64(g.edi + GO_X));
            write_f64(g.esp + 8, read_f64(g.edi + GO_Z));
            write_u32(g.esp + 16, result);
            g.eax = g.ebx;
            if (call_direct(f, 0x443C9E, object_bearing_to_point)) return;
            double b = read_f64(g.esp);
            if (read_i32(g.edi + GO_SIZE) > BIG_SIZE) b = b * read_f64(BIG_OBJECT_FACTOR);
            if (read_i32(g.esi + GO_SIZE) > BIG_SIZE) b = b * read_f64(BIG_SLOT_FACTOR);
            write_f64(g.esp, b);
            const bool player = (read_u32(g.edi + OBJ_FLAGS_A8) & OBJ_PLAYER) != 0;
            if (read_f64(g.esp) > read_f64(RISE_ABOVE) &&
                turn(f, g.edi, 1.0, player ? RISE_PLAYER : RISE_OBJECT, 0x443D2E))
                return;
            if (!(read_f64(g.esp) >= read_f64(FALL_BELOW)) &&
                turn(f, g.edi, -1.0, player ? FALL_PLAYER : FALL_OBJECT, 0x443DB1))
                return;
        }
        write_u32(g.edi + OBJ_PUSH_Y, 0);
    }
    g.esp += 8;
    guest_pop_registers(SAVES);
    lifted_return(f);
}

}  // namespace

// 0x443AE2 push_and_turn_hit_object: eax = slot, edx = object hit. Eight
// hit particles, a push along the slot's velocity limited to 135.0 per
// horizontal axis, and a turn by where the object stands from the owner.
// A pinned object is left alone.
void sub_00443AE2() { hit_push(PUSH_AND_TURN, LIFTED_FRAME(0x10)); }
LIFTED_FUNCTION(0x443AE2, sub_00443AE2);

// 0x443E17 push_hit_object: the particles and a push with a capped scale,
// no limits and no turn.
void sub_00443E17() { hit_push(PUSH_ONLY, LIFTED_FRAME(0x10)); }
LIFTED_FUNCTION(0x443E17, sub_00443E17);

namespace {

inline constexpr uint32_t PUSH_DECAY_RATE = 0x4C596C, PUSH_FLAG_THRESHOLD = 0x4C5974, PUSH_TURN_RATE = 0x4C597C;

void add_push(uint32_t object, uint32_t velocity, uint32_t push) {
    write_f32(object + velocity, static_cast<float>(f32_at(object + velocity) + f32_at(object + push)));
}

void decay_push(uint32_t object, uint32_t push) {
    const double p = f32_at(object + push);
    write_f32(object + push, static_cast<float>(p - (p * read_f64(PUSH_DECAY_RATE)) * frame_delta.get()));
}

// |trunc(push)| through float_to_int_chop and abs.
[[nodiscard]] bool push_size(LiftedFrame& f, GuestContext& g, uint32_t push, ReturnVa chop_site, ReturnVa abs_site) {
    fpu_load(f32_at(g.ebx + push));
    if (call_direct(f, chop_site, float_to_int_chop)) return true;
    g.eax = static_cast<uint32_t>(fistp32(unit, chop_site.va));
    return call_direct(f, abs_site, crt_abs);
}

}  // namespace

// 0x443F55 object_apply_push: eax = object. The push joins the velocity,
// the horizontal push decays with the frame time and the vertical one is
// dropped; a hard push (not the player's) sets OBJ_PUSHED and, in action
// 0x32, turns the object.
void sub_00443F55() {
    LiftedFrame f = lifted_enter(0x443F55);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX;
    guest_push_registers(SAVES);
    g.ebx = g.eax;
    add_push(g.ebx, OBJ_VELOCITY_X, OBJ_PUSH_X);
    add_push(g.ebx, OBJ_VELOCITY_Y, OBJ_PUSH_Y);
    add_push(g.ebx, OBJ_VELOCITY_Z, OBJ_PUSH_Z);
    decay_push(g.ebx, OBJ_PUSH_X);
    decay_push(g.ebx, OBJ_PUSH_Z);
    write_u32(g.ebx + OBJ_PUSH_Y, 0);
    write_u8(g.ebx + OBJ_FLAGS_B1, read_u8(g.ebx + OBJ_FLAGS_B1) & ~OBJ_PUSHED);
    if (!(read_u32(g.ebx + OBJ_FLAGS_A8) & OBJ_PLAYER)) {
        if (push_size(f, g, OBJ_PUSH_X, 0x443FDC, 0x443FE5)) return;
        g.ecx = g.eax;
        if (push_size(f, g, OBJ_PUSH_Z, 0x443FF6, 0x443FFF)) return;
        g.ecx += g.eax;
        if (static_cast<double>(static_cast<int32_t>(g.ecx)) > read_f64(PUSH_FLAG_THRESHOLD)) {
            if (read_u32(g.ebx + OBJ_CURRENT_ACTION) == DAMAGE_ACTION_DEATH) {
                fpu_load(frame_delta.get() * read_f64(PUSH_TURN_RATE) + static_cast<double>(read_i32(g.ebx + OBJECT_YAW)));
                if (call_direct(f, 0x444048, float_to_int_chop)) return;
                write_i32(g.ebx + OBJECT_YAW, fistp32(unit, 0x444048));
            }
            write_u8(g.ebx + OBJ_FLAGS_B1, read_u8(g.ebx + OBJ_FLAGS_B1) | OBJ_PUSHED);
        }
    }
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x443F55, sub_00443F55);
