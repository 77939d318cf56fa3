// The prefixed object: the first shown actor of a location whose name
// begins with the image's prefix, the player's take-over meter that decides
// when the player is swapped into it, and the two swaps.
#include <cmath>
#include <cstdint>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t GAME_OBJECTS_END = GAME_OBJECTS + 32 * GAME_OBJECT_SIZE;
constexpr uint32_t PREFIX_LENGTH = 3;
constexpr uint32_t RAND_SPAN = 140, RAND_MAX_VALUE = 32767, RAND_HALF_SPAN = 70;
constexpr int32_t ENERGY_LIMIT_BITS = 0x41200000;  // 10.0
constexpr float TAKEOVER_START = 200.0f;
constexpr float PREFIXED_STRENGTH = 400.0f;
constexpr int32_t PREFIXED_SIZE = 220, PREFIXED_OFFSET = 160;
constexpr uint32_t F32_SWAP_DAMAGE = 0x42200000;  // 40.0
constexpr int32_t PITCHING_ACTION = 6;

void copy_u64(uint32_t to, uint32_t from) { guest_write(to, guest_read<uint64_t>(from)); }

double meter() { return read_f32(PLAYER_OBJECT + OBJ_TAKEOVER_METER); }
void set_meter(double m) { write_f32(PLAYER_OBJECT + OBJ_TAKEOVER_METER, static_cast<float>(m)); }
double fd() { return frame_delta.get(); }
double constant(uint32_t va) { return read_f64(va); }

bool in_range(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// The object that becomes visible takes the other's place and angles.
void take_place(uint32_t to, uint32_t from) {
    for (uint32_t axis = 0; axis < 3; ++axis) copy_u64(to + OBJ_POSITION + 8 * axis, from + OBJ_POSITION + 8 * axis);
    write_u32(to + OBJ_ROLL, read_u32(from + OBJ_ROLL));
    write_u32(to + OBJECT_YAW, read_u32(from + OBJECT_YAW));
    write_u32(to + OBJ_PITCH, read_u32(from + OBJ_PITCH));
}

void set_tint() {
    palette_offset_red.set(static_cast<uint32_t>(TAKEOVER_TINT[0]));
    palette_offset_green.set(static_cast<uint32_t>(TAKEOVER_TINT[1]));
    palette_offset_blue.set(static_cast<uint32_t>(TAKEOVER_TINT[2]));
}

bool show(LiftedFrame& f, GuestContext& g, uint32_t object, uint32_t site) {
    g.eax = read_u32(object + OBJ_MODEL_NODE);
    if (call_direct(f, ReturnVa::at(site), node_show)) return true;
    write_u8(object + OBJ_FLAGS_AB, read_u8(object + OBJ_FLAGS_AB) & ~OBJECT_HIDDEN);
    return false;
}
bool hide(LiftedFrame& f, GuestContext& g, uint32_t object, uint32_t site) {
    g.eax = read_u32(object + OBJ_MODEL_NODE);
    if (call_direct(f, ReturnVa::at(site), node_hide)) return true;
    write_u8(object + OBJ_FLAGS_AB, read_u8(object + OBJ_FLAGS_AB) | OBJECT_HIDDEN);
    return false;
}

// The object's node at its position truncated toward zero; the Vec3 lies
// at esp.
bool place_node(LiftedFrame& f, GuestContext& g, uint32_t object, uint32_t site) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        if (x87::store_chopped(f, ReturnVa::at(site + 0x0E * axis), unit, read_f64(object + OBJ_POSITION + 8 * axis),
                               g.esp + 4 * axis))
            return true;
    g.eax = read_u32(object + OBJ_MODEL_NODE);
    g.edx = g.esp;
    return call_direct(f, ReturnVa::at(site + 0x31), node_set_position);
}

bool drop_item_at_player(LiftedFrame& f, GuestContext& g, uint32_t site) {
    g.eax = 2;
    g.edx = PLAYER_OBJECT;
    g.ebx = 0;
    g.ecx = static_cast<uint32_t>(TAKEOVER_ITEM_LIFETIME);
    return call_direct(f, ReturnVa::at(site), drop_item_at_object);
}

bool post_follow(LiftedFrame& f, GuestContext& g, uint32_t site) {
    g.eax = (g.eax & 0xFFFFFF00u) | CAMERA_FOLLOW;
    g.edx = 0;
    g.ebx = 0;
    return call_direct(f, ReturnVa::at(site), post_camera_command);
}

// A turn rate plus an amount, truncated toward zero into the rate.
bool add_to_rate(LiftedFrame& f, uint32_t rate, double amount, uint32_t site) {
    return x87::store_chopped(f, ReturnVa::at(site), unit, x87::int_at(rate) + amount, rate);
}

}  // namespace

// 0x42CD33 find_prefixed_object: the jitter 0.0 and no prefixed object;
// then the first record that is shown and an actor, its name upper-cased in
// place, whose name begins with the image's three-character prefix becomes
// the prefixed object: hidden, out of the update groups, may fly, takes the
// alternative actions, strength 400.0, size 220, offset 160. Every register
// but eax kept.
void sub_0042CD33() {
    LiftedFrame f = lifted_enter(0x42CD33);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    prefixed_object_jitter.set(0.0f);
    prefixed_object.set(0);
    for (g.esi = GAME_OBJECTS; g.esi < GAME_OBJECTS_END; g.esi += GAME_OBJECT_SIZE) {
        if ((read_u8(g.esi + OBJ_FLAGS_AB) & OBJECT_HIDDEN) != 0) continue;
        if ((read_u8(g.esi + OBJ_FLAGS_A9) & DYNAMIC_ACTOR) == 0) continue;
        g.eax = g.esi + OBJ_NAME;
        if (call_direct(f, 0x42CD8E, crt_strupr)) return;
        g.eax = PREFIXED_NAME_PREFIX;
        g.edx = g.esi + OBJ_NAME;
        g.ebx = PREFIX_LENGTH;
        if (call_direct(f, 0x42CDA5, crt_strncmp)) return;
        if (g.eax != 0) continue;
        prefixed_object.set(g.esi);
        if (hide(f, g, g.esi, 0x42CDC2)) return;
        write_u8(g.esi + OBJ_FLAGS_A9, read_u8(g.esi + OBJ_FLAGS_A9) | DYNAMIC_ACTOR | NO_GROUP);
        write_u8(g.esi + OBJ_FLAGS_AB, read_u8(g.esi + OBJ_FLAGS_AB) | MAY_FLY);
        write_u8(g.esi + OBJ_FLAGS_AC, read_u8(g.esi + OBJ_FLAGS_AC) | ALTERNATIVE_ACTIONS);
        write_f32(g.esi + OBJ_STRENGTH, PREFIXED_STRENGTH);
        write_i32(g.esi + OBJ_SIZE, PREFIXED_SIZE);
        write_i32(g.esi + OBJ_HEIGHT_OFFSET, PREFIXED_OFFSET);
        break;
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CD33, sub_0042CD33);

// 0x42CE4A update_prefixed_object: while the location has a prefixed
// object, one rand draw moves the jitter; the player's take-over meter
// builds up from action starts and decays below the rest limit (jumping to
// 200.0 at the trigger level), and above it releases the player at the
// release level, holds above the upper level, and in between keeps the
// player in the object, jolts its turn rates and counts down. Every
// register but eax kept.
void sub_0042CE4A() {
    LiftedFrame f = lifted_enter(0x42CE4A);
    GuestContext& g = guest();
    if (stack_check(f, 20)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    if (prefixed_object.get() == 0) goto done;
    if (call_direct(f, 0x42CE6A, crt_rand)) return;
    {
        const uint32_t v = divide_u64_by_u32(0, g.eax * RAND_SPAN, RAND_MAX_VALUE).quotient - RAND_HALF_SPAN;
        const double j = prefixed_object_jitter.get();
        prefixed_object_jitter.set(static_cast<float>(j + (x87::as_double(v) - j) * constant(JITTER_SMOOTHING)));
    }
    g.esi = PLAYER_OBJECT;
    if (below_ordered(std::fabs(meter()), constant(METER_REST_LIMIT))) {
        if ((read_u8(g.esi + OBJ_FLAGS_A8) & CLIP_RESTART) != 0) {
            const int32_t action = read_i32(g.esi + OBJ_CURRENT_ACTION);
            if (in_range(action, 0x10, 0x17)) set_meter(meter() + read_f32(METER_INCREMENT_A));
            if (read_i32(g.esi + OBJECT_ENERGY) > ENERGY_LIMIT_BITS && in_range(action, 0x1C, 0x21))
                set_meter(meter() + read_f32(METER_INCREMENT_B));
        }
        if (above_ordered(meter(), fd() * constant(METER_UPPER_DEAD_BAND)))
            set_meter(meter() - fd() * constant(METER_DOWN_RATE));
        if (below_ordered(meter(), -(fd() * constant(METER_LOWER_DEAD_BAND))))
            set_meter(meter() + fd() * constant(METER_UP_RATE));
        if (at_least_ordered(std::fabs(meter()), constant(METER_TRIGGER))) set_meter(TAKEOVER_START);
        goto done;
    }
    if (at_most_or_unordered(std::fabs(meter()), constant(METER_RELEASE))) {
        if (call_direct(f, 0x42CF9B, leave_prefixed_object)) return;
        set_meter(0.0);
        goto done;
    }
    if (above_ordered(std::fabs(meter()), constant(METER_UPPER_TAKEOVER))) goto done;
    if (call_direct(f, 0x42CFD0, enter_prefixed_object)) return;
    g.edi = prefixed_object.get();
    if (read_i32(g.edi + OBJ_CURRENT_ACTION) != 0) {
        if (add_to_rate(f, g.edi + OBJ_YAW_RATE, static_cast<double>(prefixed_object_jitter.get()) * fd(), 0x42CFF5))
            return;
        if (read_i32(g.edi + OBJ_CURRENT_ACTION) == PITCHING_ACTION &&
            add_to_rate(f, g.edi + OBJ_PITCH_RATE,
                        static_cast<double>(prefixed_object_jitter.get()) * fd() * constant(PITCH_JITTER_FACTOR),
                        0x42D02B))
            return;
    }
    set_meter(meter() - fd() * constant(METER_COUNTDOWN_RATE));
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42CE4A, sub_0042CE4A);

// 0x42D0AE enter_prefixed_object: the prefixed object takes the player's
// health and energy on every call; while the player is outside (+0xD0 0)
// and the object hidden, the player is swapped into it: +0xD0 and the
// countdown 2000000, the object at the player's place and angles, shown,
// the player hidden, the player's action, the tint, an item at the player,
// the object's node placed and camera command 0x2B. Every register but eax
// kept.
void sub_0042D0AE() {
    LiftedFrame f = lifted_enter(0x42D0AE);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= 12;  // Vec3
    g.esi = prefixed_object.get();
    if (g.esi == 0) goto done;
    write_u32(g.esi + OBJECT_ENERGY, read_u32(PLAYER_OBJECT + OBJECT_ENERGY));
    write_u32(g.esi + OBJECT_HEALTH, read_u32(PLAYER_OBJECT + OBJECT_HEALTH));
    if (read_u32(PLAYER_OBJECT + OBJ_HELD_OBJECT) != 0) goto done;
    if ((read_u8(g.esi + OBJ_FLAGS_AB) & OBJECT_HIDDEN) == 0) goto done;
    write_u32(PLAYER_OBJECT + OBJ_HELD_OBJECT, g.esi);
    write_u32(PLAYER_OBJECT + OBJ_HOLD_TIME, TAKEOVER_COUNTDOWN);
    take_place(g.esi, PLAYER_OBJECT);
    if (show(f, g, g.esi, 0x42D14A)) return;
    if (hide(f, g, PLAYER_OBJECT, 0x42D15E)) return;
    g.eax = g.esi;
    g.edx = read_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION);
    if (call_direct(f, 0x42D17B, object_apply_action)) return;
    set_tint();
    if (drop_item_at_player(f, g, 0x42D1B5)) return;
    if (place_node(f, g, g.esi, 0x42D1C8)) return;
    if (post_follow(f, g, 0x42D220)) return;
done:
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D0AE, sub_0042D0AE);

// 0x42D239 leave_prefixed_object: while the player is hidden, the player is
// shown and the prefixed object hidden, +0xD0 and the countdown cleared,
// the player at the object's place and angles with its action, the tint,
// 40.0 damage to the player, the player's node placed, camera command 0x2B
// and an item at the player. Every register but eax kept.
void sub_0042D239() {
    LiftedFrame f = lifted_enter(0x42D239);
    GuestContext& g = guest();
    if (stack_check(f, 28)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= 12;  // Vec3
    g.esi = prefixed_object.get();
    if (g.esi == 0) goto done;
    if ((read_u8(PLAYER_OBJECT + OBJ_FLAGS_AB) & OBJECT_HIDDEN) == 0) goto done;
    if (show(f, g, PLAYER_OBJECT, 0x42D260)) return;
    if (hide(f, g, g.esi, 0x42D272)) return;
    write_u32(PLAYER_OBJECT + OBJ_HELD_OBJECT, 0);
    write_u32(PLAYER_OBJECT + OBJ_HOLD_TIME, 0);
    take_place(PLAYER_OBJECT, g.esi);
    g.eax = PLAYER_OBJECT;
    g.edx = read_u32(g.esi + OBJ_CURRENT_ACTION);
    if (call_direct(f, 0x42D2C8, object_apply_action)) return;
    set_tint();
    guest_push32(F32_SWAP_DAMAGE);
    g.eax = PLAYER_OBJECT;
    if (call_direct(f, 0x42D2E2, damage_object)) return;
    if (place_node(f, g, PLAYER_OBJECT, 0x42D2F0)) return;
    if (post_follow(f, g, 0x42D335)) return;
    if (drop_item_at_player(f, g, 0x42D350)) return;
done:
    g.esp += 12;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42D239, sub_0042D239);
