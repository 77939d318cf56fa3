// The consequence of one effect hit on one object, chosen by the effect
// type: damage with pushes, tints, gauges, time modifiers, a change of side,
// possession, revival, and travel to another location with its movie.
#include <algorithm>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/loading/accessories/accessories.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/loading/items/items.h"
#include "game/frontend/frontend.h"
#include "game/world/world.h"

namespace {

// Handed to fistp32 with the address of the preceding chop call when attack_power takes its
// integer off the FPU stack.
static UnitState unit;

// The frame: the movie path, then a sound request.
inline constexpr uint32_t LOCAL_PATH = 0x00, LOCAL_REQUEST = 0x20;
// 0x20 bytes of path, then 0x14 for the request. Both are addressed from esp, so esp must be back
// at the base of the frame whenever travel uses them.
inline constexpr uint32_t FRAME = 0x34;
// eax and edx are not in the set, so the caller gets them back changed.
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// These are guest addresses whose floats are read through f32_at at each use, unlike the F32_
// constants below, which are the bit patterns themselves.
inline constexpr uint32_t SACRIFICE_ENERGY = 0x4C5984;  // f32
inline constexpr uint32_t HEAL_SELF_A = 0x4C5988, HEAL_SELF_B = 0x4C598C, HEAL_SELF_C = 0x4C5990;
inline constexpr uint32_t HEAL_ALLY_HEALTH = 0x4C5994, ALLY_ENERGY = 0x4C5998, FOE_ENERGY = 0x4C599C;
// Raw f32 patterns, stored with write_u32 or pushed as they are, without conversion: 0x44FA0000 is
// 2000.0, 0x3E99999A is 0.3 and 0x3C23D70A is 0.01.
inline constexpr uint32_t F32_TWENTY = 0x41A00000, F32_2000 = 0x44FA0000, F32_1000 = 0x447A0000,
                          F32_POINT3 = 0x3E99999A, F32_POINT01 = 0x3C23D70A, F32_TWO = 0x40000000,
                          F32_HUNDRED = 0x42C80000, F32_FADE_START = 0x41700000;
// A plain integer, not a float pattern; possess stores it as such.
inline constexpr uint32_t HOLD_TIME = 2000;
inline constexpr uint8_t CAMERA_FOLLOW = 0x2B;
inline constexpr uint8_t REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18;
inline constexpr uint32_t ITEM_DROP = 2, ITEM_VALUE = 30;

// Relies on esi still holding the slot after the calls made before it. The zero word is also the
// pattern of 0.0f.
void set_life_zero(GuestContext& g) { write_u32(g.esi + EFFECT_LIFE, 0); }

// The sum is formed in double and rounded once to float. No limit is applied, so the whole amount
// is added whatever the field held.
void add_f32(uint32_t va, double amount) {
    write_f32(va, static_cast<float>(static_cast<double>(read_f32(va)) + amount));
}
double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }

bool side_of(uint32_t object) { return (read_u32(object + OBJ_FLAGS_A8) & OBJ_SIDE) != 0; }

// Only the channels of the object's side are written: red alone when the side bit is set, green
// and blue otherwise. The remaining channels keep an earlier tint.
void hit_tint(uint32_t t) {
    if (side_of(t)) {
        write_i32(t + GO_TINT_RED, 64);
    } else {
        write_i32(t + GO_TINT_GREEN, 16);
        write_i32(t + GO_TINT_BLUE, 64);
    }
}
void tint(uint32_t t, int32_t red, int32_t green, int32_t blue) {
    write_i32(t + GO_TINT_RED, red);
    write_i32(t + GO_TINT_GREEN, green);
    write_i32(t + GO_TINT_BLUE, blue);
}
// The two sides get mirrored colours: red and blue change places, so the side with the bit set
// leans to red and the other to blue.
void cone_tint(uint32_t t) { side_of(t) ? tint(t, -8, -64, -64) : tint(t, -64, -64, -8); }
void side_tint(uint32_t t) { side_of(t) ? tint(t, 112, 92, 92) : tint(t, 92, 92, 112); }
void flash(int32_t red, int32_t green, int32_t blue) {
    palette_offset_red.set(static_cast<uint32_t>(red));
    palette_offset_green.set(static_cast<uint32_t>(green));
    palette_offset_blue.set(static_cast<uint32_t>(blue));
}

// esi = slot, edi = object hit, ebx = owner.
[[nodiscard]] bool damage_by(LiftedFrame& f, GuestContext& g, uint32_t amount, ReturnVa site) {
    // ebx carries both the owner and the third argument, so the owner is copied out before the
    // amount replaces it.
    const uint32_t owner = g.ebx;
    g.eax = g.edi;
    g.edx = owner;
    g.ebx = amount;
    // True means that the guest call is unwinding, not that damage was done. Every caller must
    // return at once without touching the guest state further.
    if (call_direct(f, site, damage_object_by_attacker)) return true;
    // The amount overwrote ebx; the reload lets callers go on using it as the owner.
    g.ebx = read_u32(g.esi + EFFECT_OWNER);
    return false;
}
// The push routines take the slot in eax and the object in edx, and save ebx, esi and edi, so no
// reload is needed afterwards.
[[nodiscard]] bool push_with(LiftedFrame& f, GuestContext& g, LiftedFn routine, ReturnVa site) {
    g.eax = g.esi;
    g.edx = g.edi;
    return call_direct(f, site, routine);
}
[[nodiscard]] bool set_modifier(LiftedFrame& f, GuestContext& g, uint32_t time, uint32_t factor, ReturnVa site) {
    // The factor goes first so that the time ends up at [esp+4] in the callee. The callee pops
    // both words, so esp is not corrected here.
    guest_push32(factor);
    guest_push32(time);
    g.eax = g.edi;
    return call_direct(f, site, set_modifier_on_other_objects);
}
[[nodiscard]] bool camera_follow(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = (g.eax & 0xFFFFFF00u) | CAMERA_FOLLOW;
    g.edx = 0;
    g.ebx = 0;
    const bool unwound = call_direct(f, site, post_camera_command);
    // ebx was cleared as an argument and must be the owner again, since possess goes on after this
    // call.
    g.ebx = read_u32(g.esi + EFFECT_OWNER);
    return unwound;
}
// Leaves b in ebx and does not reload the owner; travel, its caller, no longer needs it.
[[nodiscard]] bool system_call(LiftedFrame& f, GuestContext& g, uint8_t selector, uint32_t a, uint32_t b, ReturnVa site) {
    g.eax = (g.eax & 0xFFFFFF00u) | selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, site, system_request);
}

// trunc(owner's attack power) through float_to_int_chop.
[[nodiscard]] bool attack_power(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t& out) {
    // The strength waits on the FPU stack across the chop call, and fistp32 then takes it off as
    // an integer: 12.7 becomes 12.
    fpu_load(f32_at(g.ebx + OBJ_STRENGTH));
    if (call_direct(f, site, float_to_int_chop)) return true;
    out = static_cast<uint32_t>(fistp32(unit, site.va));
    return false;
}

// Extra passes of a hit by a level held in a global: a damaged save can
// hold any count, so the passes stop at the limit.
int32_t passes(int32_t level) { return std::min(level, EXTRA_PASS_LIMIT); }

// The player's strike damage by its current action.
uint32_t player_strike_amount(uint32_t action) {
    switch (action) {
    case 0x10: case 0x11: case 0x14: case 0x38: return 30;
    case 0x12: case 0x15: return 25;
    case 0x36: return 40;
    default: return 20;
    }
}

// Extra passes while accessory A is active come first, then one regular push and damage. With
// level 3, action 0x36 and a limit of at least 3, the player asks for 3 x 10 and then 40, 70 in
// all.
[[nodiscard]] bool strike(LiftedFrame& f, GuestContext& g) {
    g.eax = g.ebx;
    if (call_direct(f, 0x444204, accessory_a_is_active)) return true;
    if (g.eax == 1) {
        // A zero or negative level gives no pass. The level is read again before each one, and the
        // counter lives in guest ebp, which the entry routine saves.
        for (g.ebp = 0; static_cast<int32_t>(g.ebp) < passes(node_list_a_level.get()); ++g.ebp) {
            const int32_t action = read_i32(g.ebx + OBJ_CURRENT_ACTION);
            // Outside actions 0x36 to 0x38 a pass only pushes.
            if (action >= 0x36 && action <= 0x38 && damage_by(f, g, 10, 0x444236)) return true;
            if (push_with(f, g, push_and_turn_hit_object, 0x444244)) return true;
        }
    }
    if (push_with(f, g, push_and_turn_hit_object, 0x444262)) return true;
    uint32_t amount;
    if (g.ebx == PLAYER_OBJECT) {
        const uint32_t action = read_u32(g.ebx + OBJ_CURRENT_ACTION);
        // Action 0x13 deals this 50 on top of the regular amount, which is the default 20, so 70
        // is asked for in two calls.
        if (action == 0x13 && damage_by(f, g, 50, 0x4442E0)) return true;
        amount = player_strike_amount(action);
    } else if (attack_power(f, g, 0x44432A, amount)) {
        return true;
    }
    if (damage_by(f, g, amount, 0x44434A)) return true;
    set_life_zero(g);
    hit_tint(g.edi);
    return false;
}

// While accessory B is active, both the number of passes and their damage grow with the level.
// Level 2, if the limit allows it, gives two passes of 30 and then the regular 10, 70 in all.
[[nodiscard]] bool projectile(LiftedFrame& f, GuestContext& g) {
    g.eax = g.ebx;
    if (call_direct(f, 0x44437C, accessory_b_is_active)) return true;
    if (g.eax == 1) {
        for (g.ebp = 0; static_cast<int32_t>(g.ebp) < passes(node_list_b_level.get()); ++g.ebp) {
            // 10 x (level + 1), held at the i32 range.
            const int64_t product = 10 * (static_cast<int64_t>(node_list_b_level.get()) + 1);
            // Only the pass count is limited, not the level used here. A level of 300000000 would
            // give 3000000010, past the i32 range, so the product is formed in 64 bits and cut to
            // 2147483647.
            const int64_t amount = std::clamp<int64_t>(product, INT32_MIN, INT32_MAX);
            if (damage_by(f, g, static_cast<uint32_t>(amount), 0x4443B0)) return true;
            if (push_with(f, g, push_hit_object, 0x4443BE)) return true;
        }
    }
    if (push_with(f, g, push_hit_object, 0x4443DC)) return true;
    if (damage_by(f, g, 10, 0x4443EC)) return true;
    set_life_zero(g);
    hit_tint(g.edi);
    return false;
}

// The location change: the effect is spent; a project other than the
// current one fades in, with its movie when the path holds it.
[[nodiscard]] bool travel(LiftedFrame& f, GuestContext& g) {
    // Done first, so the effect is spent on every early return below as well.
    set_life_zero(g);
    g.eax = TRAVEL_PROJECT_NAME;
    if (call_direct(f, 0x4447A9, select_project_by_name)) return true;
    g.ebp = g.eax;
    // An unknown name or the location already current ends here, before any sound or fade.
    if (g.ebp == 0 || g.ebp == current_project.get()) return false;
    const uint32_t request = g.esp + LOCAL_REQUEST;
    write_u8(request + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(request + SOUND_NUMBER, SOUND_TRAVEL);
    write_u8(request + SOUND_FLAGS, 0);
    g.eax = request;
    if (call_direct(f, 0x4447F6, play_sound)) return true;
    fade_level.set(15.0f);
    next_project.set(g.ebp);
    // Cleared before the movie is tried; only a movie that opens and starts sets it to 1. The next
    // project is already set, so the change of location stands without a movie.
    movie_wait_deferred.set(0);
    const uint32_t name = g.ebp + PROJECT_MOVIE_NAME;
    if (read_u8(name) == 0) return false;
    // The name is read within its 16 bytes; prefix, name and the zero must
    // fit the path, or no movie starts.
    uint32_t name_length = 0;
    while (name_length < MOVIE_NAME_SIZE && read_u8(name + name_length) != 0) ++name_length;
    // The frame already holds the prefix, copied in by sub_004440AA; the name is appended to it.
    const uint32_t path = g.esp + LOCAL_PATH;
    uint32_t prefix_length = 0;
    while (prefix_length < MOVIE_PATH_SIZE && read_u8(path + prefix_length) != 0) ++prefix_length;
    // One byte is kept for the zero: a prefix of 10 and a name of 16 need 27. A prefix without a
    // zero counts as the full path size and fails here too.
    if (prefix_length + name_length > MOVIE_PATH_SIZE - 1) return false;
    // crt_strcat needs a terminated name. One that fills all its bytes has no zero, so it is
    // copied by count and terminated by hand.
    if (name_length < MOVIE_NAME_SIZE) {
        g.eax = path;
        g.edx = name;
        if (call_direct(f, 0x44484C, crt_strcat)) return true;
    } else {
        for (uint32_t i = 0; i < name_length; ++i) write_u8(path + prefix_length + i, read_u8(name + i));
        write_u8(path + prefix_length + name_length, 0);
    }
    if (system_call(f, g, REQUEST_MOVIE_OPEN, g.esp + LOCAL_PATH, 5, 0x444864)) return true;
    // A zero answer to the open request means no start request, and the wait flag stays 0.
    if (g.eax == 0) return false;
    if (system_call(f, g, REQUEST_MOVIE_START, 0, 0, 0x444878)) return true;
    movie_wait_deferred.set(1);
    return false;
}

[[nodiscard]] bool convert(LiftedFrame& f, GuestContext& g) {
    // The object's side bit is replaced by the slot's, not the owner's; the other flags are kept.
    const uint32_t flags = read_u32(g.edi + OBJ_FLAGS_A8) & ~OBJ_SIDE;
    write_u32(g.edi + OBJ_FLAGS_A8, flags | (read_u32(g.esi + OBJ_FLAGS_A8) & OBJ_SIDE));
    if (call_direct(f, 0x4448C0, rebuild_update_lists)) return true;
    set_life_zero(g);
    // Runs after the flag change, so the tint is that of the new side.
    side_tint(g.edi);
    return false;
}

// If the struck object already holds the owner, the hit frees the owner. Otherwise the owner takes
// hold of the object, provided every test passes; a refusal leaves the effect's life untouched.
[[nodiscard]] bool possess(LiftedFrame& f, GuestContext& g) {
    g.eax = ITEM_DROP;
    g.edx = g.edi;
    g.ebx = 0;
    g.ecx = ITEM_VALUE;
    if (call_direct(f, 0x444902, drop_item_at_object)) return true;
    g.ebx = read_u32(g.esi + EFFECT_OWNER);
    if (read_u32(g.edi + OBJ_HELD_OBJECT) == g.ebx) {
        write_u32(g.edi + OBJ_HELD_OBJECT, 0);
        set_life_zero(g);
        if (camera_follow(f, g, 0x44493A)) return true;
        return call_direct(f, 0x44493F, rebuild_update_lists);
    }
    // Equal energies pass: an owner with 40 can take an object with 40, but not one with 40.5. An
    // unordered comparison (NaN) also refuses.
    if (below_or_unordered(f32_at(g.ebx + OBJECT_ENERGY), f32_at(g.edi + OBJECT_ENERGY))) return false;
    g.eax = g.edi;
    if (call_direct(f, 0x444978, object_ring_enabled)) return true;
    if (g.eax == 1) return false;
    if (read_u32(g.edi + OBJ_FLAGS_AC) & OBJ_PINNED) return false;
    // An owner holds one object at a time.
    if (read_u32(g.ebx + OBJ_HELD_OBJECT) != 0) return false;
    write_u32(g.ebx + OBJ_HELD_OBJECT, g.edi);
    write_u32(g.ebx + OBJ_HOLD_TIME, HOLD_TIME);
    if (camera_follow(f, g, 0x4449C8)) return true;
    g.eax = g.edi;
    if (call_direct(f, 0x4449D0, remove_object_from_update_lists)) return true;
    set_life_zero(g);
    return false;
}

// Shared by two effect types, which differ only in the call address passed as site. An object not
// in its death action is left alone and the effect is not spent.
[[nodiscard]] bool revive(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    if (read_u32(g.edi + OBJ_CURRENT_ACTION) != DAMAGE_ACTION_DEATH) return false;
    write_u32(g.edi + OBJECT_HEALTH, F32_HUNDRED);
    // Restart is set and hold is cleared, and the action goes back to 0, before the animation
    // update sees the object.
    write_u32(g.edi + OBJ_FLAGS_A8, (read_u32(g.edi + OBJ_FLAGS_A8) | OBJ_ANIM_RESTART) & ~OBJ_ANIM_HOLD);
    write_u32(g.edi + OBJ_CURRENT_ACTION, 0);
    g.eax = g.edi;
    if (call_direct(f, site, object_update_animation)) return true;
    side_tint(g.edi);
    set_life_zero(g);
    return false;
}

// Runs the branch for the effect type with esi as slot, edi as object and ebx as owner. The result
// is true only while unwinding; false says nothing about whether the hit had a result.
[[nodiscard]] bool consequence(LiftedFrame& f, GuestContext& g) {
    uint32_t amount;
    switch (read_u32(g.esi + EFFECT_TYPE)) {
    case EFFECT_SACRIFICE:
        // damage_object takes its amount as an f32 pattern on the stack. Nothing here removes it,
        // so the callee has to, or the frame release at the end would be off by four bytes.
        guest_push32(F32_TWENTY);
        g.eax = g.edi;
        if (call_direct(f, 0x44413A, damage_object)) return true;
        add_f32(g.edi + OBJECT_ENERGY, f32_at(SACRIFICE_ENERGY));
        set_life_zero(g);
        return false;
    case EFFECT_DATA_STRIKE:
    case EFFECT_CLOSE_RANGE:
        return strike(f, g);
    case EFFECT_PROJECTILE:
        return projectile(f, g);
    case EFFECT_STANDING:
        if (push_with(f, g, push_and_turn_hit_object, 0x44442C)) return true;
        if (damage_by(f, g, 100, 0x44443E)) return true;
        set_life_zero(g);
        hit_tint(g.edi);
        return false;
    case EFFECT_DEFAULT:
        if (push_with(f, g, push_and_turn_hit_object, 0x44448E)) return true;
        // Here the owner's strength counts for the player too, unlike in strike, where the
        // player's action decides.
        if (attack_power(f, g, 0x44449A, amount)) return true;
        if (damage_by(f, g, amount, 0x4444B2)) return true;
        set_life_zero(g);
        g.eax = g.edi;
        if (call_direct(f, 0x4444C8, spawn_hit_effect)) return true;
        cone_tint(g.edi);
        return false;
    case EFFECT_MODE3_GRANT:
        write_u32(g.edi + OBJ_FLAGS_A8, read_u32(g.edi + OBJ_FLAGS_A8) | OBJ_MODE3_ABILITY);
        set_life_zero(g);
        flash(21, 127, 127);
        return false;
    case EFFECT_HEAL_SELF: {
        // The gain is C - (A - parameter) x B. With made-up values A 10, B 2, C 50 and a parameter
        // of 7, health rises by 50 - 3 x 2 = 44.
        const double missing = f32_at(HEAL_SELF_A) - f32_at(g.esi + EFFECT_PARAMETER);
        add_f32(g.edi + OBJECT_HEALTH, f32_at(HEAL_SELF_C) - missing * f32_at(HEAL_SELF_B));
        set_life_zero(g);
        return false;
    }
    case EFFECT_HEAL_ALLY:
        hit_tint(g.edi);
        add_f32(g.edi + OBJECT_HEALTH, f32_at(HEAL_ALLY_HEALTH));
        set_life_zero(g);
        return false;
    case EFFECT_ENERGY_ALLY:
        add_f32(g.edi + OBJECT_ENERGY, f32_at(ALLY_ENERGY));
        set_life_zero(g);
        return false;
    case EFFECT_ENERGY_FOE:
        add_f32(g.edi + OBJECT_ENERGY, f32_at(FOE_ENERGY));
        set_life_zero(g);
        return false;
    case EFFECT_FREEZE:
        // Written to the struck object alone. EFFECT_FREEZE_OTHERS uses the same pair but gives it
        // to every listed object except the struck one.
        write_u32(g.edi + OBJ_MODIFIER_TIME, F32_2000);
        write_u32(g.edi + OBJ_MODIFIER_FACTOR, F32_POINT01);
        set_life_zero(g);
        hit_tint(g.edi);
        return false;
    case EFFECT_SLOW_OTHERS:
        if (set_modifier(f, g, F32_2000, F32_POINT3, 0x4446B6)) return true;
        flash(8, 8, 8);
        set_life_zero(g);
        return false;
    case EFFECT_HASTE:
        write_u32(g.edi + OBJ_MODIFIER_TIME, F32_1000);
        write_u32(g.edi + OBJ_MODIFIER_FACTOR, F32_TWO);
        set_life_zero(g);
        return false;
    case EFFECT_FREEZE_OTHERS:
        flash(16, 16, 16);
        if (set_modifier(f, g, F32_2000, F32_POINT01, 0x444776)) return true;
        set_life_zero(g);
        return false;
    case EFFECT_TRAVEL:
        return travel(f, g);
    case EFFECT_CONVERT:
        return convert(f, g);
    case EFFECT_ANCHORED_1:
        return possess(f, g);
    case EFFECT_REVIVE:
        return revive(f, g, 0x444A2A);
    case EFFECT_REVIVE_ALLY:
        return revive(f, g, 0x444AB2);
    default:
        // An unlisted type changes nothing and keeps its life.
        return false;
    }
}

}  // namespace

// 0x4440AA apply_effect_hit: eax = slot, edx = object hit. The effect type
// chooses the consequence; nearly every one spends the effect (life 0.0).
void sub_004440AA() {
    LiftedFrame f = lifted_enter(0x4440AA);
    GuestContext& g = guest();
    if (stack_check(f, 0x40)) return;
    // Saved before esp is lowered, so the end must release the frame first and pop second.
    guest_push_registers(SAVES);
    g.esp -= FRAME;
    // The helpers read the slot, object and owner from these registers, not from parameters, so
    // they must hold across every call.
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebx = read_u32(g.esi + EFFECT_OWNER);
    // Copied word by word for every effect type, though only travel reads it.
    for (uint32_t i = 0; i < MOVIE_PATH_SIZE; i += 4) write_u32(g.esp + LOCAL_PATH + i, read_u32(MOVIE_PATH_PREFIX + i));
    // On unwinding, the frame and the saved registers are left as they are.
    if (consequence(f, g)) return;
    g.esp += FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4440AA, sub_004440AA);
