// The damage routines: a fixed amount (with or without hit particles), and
// an attacker's hit with its passed-back damage and death sounds.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t REQUEST_SIZE = 0x10;
inline constexpr uint32_t RANGE_ON_DAMAGE = 50000;
inline constexpr uint32_t NEIGHBOUR_RANGE_ON_DAMAGE = 2000;

// Used up: an ordered <= 0.0, so -0.0 counts and NaN does not.
bool used_up(uint32_t object) { return static_cast<double>(read_f32(object + OBJECT_HEALTH)) <= 0.0; }

void fill_request(uint32_t request, uint32_t object) {
    write_u8(request + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(request + SOUND_NUMBER, SOUND_HIT);
    write_u8(request + SOUND_FLAGS, SOUND_POSITIONAL);
    write_u32(request + SOUND_SOURCE, object);
}

void lower_health(uint32_t object, double amount) {
    const double health = static_cast<double>(read_f32(object + OBJECT_HEALTH));
    write_f32(object + OBJECT_HEALTH, static_cast<float>(health - amount));
}

struct FixedDamage {
    uint32_t entry;
    uint32_t guard_factor;  // f32 for action 0x2B
    bool particles;         // four hit particles
    bool mode2_death;       // action 0x33 in motion mode 2
    ReturnVa particle_site, sound_site, death_site;
};
inline constexpr FixedDamage DAMAGE{0x443853, 0x4C58D4, true, true, 0x4438A0, 0x4438C7, 0x443930};
inline constexpr FixedDamage DAMAGE_B{0x443948, 0x4C58D8, false, false, 0, 0x443995, 0x4439F6};

// ebx = object, the request at esp, the amount in its argument slot.
void fixed_damage(const FixedDamage& k, uint32_t frame) {
    LiftedFrame f = lifted_enter(k.entry);
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_EDX;
    constexpr uint32_t AMOUNT = REQUEST_SIZE + 8 + 4;  // above the saves and the return address
    guest_push_registers(SAVES);
    g.esp -= REQUEST_SIZE;
    g.ebx = g.eax;
    fill_request(g.esp, g.ebx);
    if (read_u32(g.ebx + OBJ_CURRENT_ACTION) == DAMAGE_ACTION_GUARDED) {
        const double scaled = static_cast<double>(read_f32(g.esp + AMOUNT)) * static_cast<double>(read_f32(k.guard_factor));
        write_f32(g.esp + AMOUNT, static_cast<float>(scaled));
    }
    if (!used_up(g.ebx)) {
        if (k.particles) {
            for (uint32_t i = 0; i < 4; ++i) {
                g.eax = g.ebx;
                if (call_direct(f, ReturnVa::at(k.particle_site.va + 7 * i), spawn_hit_effect)) return;
            }
        }
        g.eax = g.esp;
        if (call_direct(f, k.sound_site, play_sound)) return;
        lower_health(g.ebx, static_cast<double>(read_f32(g.esp + AMOUNT)));
        write_u32(g.ebx + OBJ_STEERING_RANGE, RANGE_ON_DAMAGE);
        if (used_up(g.ebx)) {
            write_u32(g.ebx + OBJ_MODIFIER_TIME, 0);
            write_u32(g.ebx + OBJECT_HEALTH, 0);
            write_u32(g.esp + SOUND_NUMBER, SOUND_DEATH);  // written after the request was played
            const bool mode2 = k.mode2_death && read_u32(g.ebx + OBJ_MOTION_MODE) == 2;
            g.eax = g.ebx;
            g.edx = mode2 ? DAMAGE_ACTION_DEATH_MODE2 : DAMAGE_ACTION_DEATH;
            if (call_direct(f, k.death_site, object_apply_action)) return;
        }
    }
    g.esp += REQUEST_SIZE;
    guest_pop_registers(SAVES);
    lifted_return(f, 4);
}

}  // namespace

// 0x443853 damage_object: eax = object, [esp+4] = f32 amount (popped).
// Four hit particles, the hit sound, health lowered; at 0.0 or below the
// health becomes 0.0, the modifier ends and death is requested.
void sub_00443853() { fixed_damage(DAMAGE, LIFTED_FRAME(0x18)); }
LIFTED_FUNCTION(0x443853, sub_00443853);

// 0x443948 damage_object_b: as damage_object without particles; death is
// always action 0x32.
void sub_00443948() { fixed_damage(DAMAGE_B, LIFTED_FRAME(0x18)); }
LIFTED_FUNCTION(0x443948, sub_00443948);

namespace {

// The death of one side of a hit: health and modifier cleared, the death
// sound chosen, the death action requested. esi = target, edi = attacker,
// the request at esp.
[[nodiscard]] bool die(LiftedFrame& f, GuestContext& g, uint32_t object, uint32_t action, ReturnVa site) {
    write_u32(object + OBJ_MODIFIER_TIME, 0);
    write_u32(object + OBJECT_HEALTH, 0);
    write_u32(g.esp + SOUND_NUMBER, SOUND_DEATH);
    g.eax = object;
    g.edx = action;
    return call_direct(f, site, object_apply_action);
}

// One side takes the amount (ebp): provoker, health, ranges, then the hit
// reaction or death.
void take_hit(GuestContext& g, uint32_t object, uint32_t provoker) {
    write_u32(object + OBJ_PROVOKER, provoker);
    lower_health(object, static_cast<double>(static_cast<int32_t>(g.ebp)));
    write_u32(object + OBJ_STEERING_RANGE, RANGE_ON_DAMAGE);
    write_u32(object + OBJ_RANGE, NEIGHBOUR_RANGE_ON_DAMAGE);
}

}  // namespace

// 0x443619 damage_object_by_attacker: eax = target, edx = attacker, ebx =
// amount (i32). Ends the attacker's modifier or, for the player, posts game
// event 0x45; an eighth of the amount in action 0x2B; damages the target,
// passes the damage back from a reflecting target, and plays the hit sound
// (or the death sound a death chose) at the target.
void sub_00443619() {
    LiftedFrame f = lifted_enter(0x443619);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    constexpr uint32_t SAVES = SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
    guest_push_registers(SAVES);
    g.esp -= REQUEST_SIZE;
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = g.ebx;
    fill_request(g.esp, g.esi);
    const bool player = (read_u32(g.edi + OBJ_FLAGS_A8) & OBJ_PLAYER) != 0;
    if ((read_u32(g.edi + OBJ_MODIFIER_TIME) & 0x7FFFFFFF) != 0 && !player) write_u32(g.edi + OBJ_MODIFIER_TIME, 0);
    if (player) {
        g.eax = game_event_queue.get();
        g.edx = (g.edx & 0xFFFFFF00u) | GAME_EVENT_PLAYER_HIT;
        g.ebx = 0;
        g.ecx = 0;
        if (call_direct(f, 0x443680, post_event)) return;
    }
    if (read_u32(g.esi + OBJ_CURRENT_ACTION) == DAMAGE_ACTION_GUARDED) {
        // cdq; shl edx, 3; sbb eax, edx; sar eax, 3: toward zero.
        const uint32_t sign = static_cast<int32_t>(g.ebp) < 0 ? 0xFFFFFFFFu : 0u;
        const uint32_t biased = g.ebp - (sign << 3) - (sign & 1u);
        g.ebp = static_cast<uint32_t>(static_cast<int32_t>(biased) >> 3);
    }
    if (!used_up(g.esi)) {
        write_u8(g.esi + OBJ_FLAGS_AA, read_u8(g.esi + OBJ_FLAGS_AA) & ~ANIMATION_LOCKED);
        take_hit(g, g.esi, g.edi);
        if (!used_up(g.esi)) {
            g.eax = g.esi;
            g.edx = DAMAGE_ACTION_HIT;
            if (call_direct(f, 0x4436F6, object_apply_action)) return;
        }
        if (used_up(g.esi)) {
            const bool mode2 = read_u32(g.esi + OBJ_MOTION_MODE) == 2;
            if (die(f, g, g.esi, mode2 ? DAMAGE_ACTION_DEATH_MODE2 : DAMAGE_ACTION_DEATH, 0x443744)) return;
            g.eax = g.esi + OBJ_NAME;
            g.edx = DEATH_SOUND_NAME_PREFIX;
            g.ebx = 3;
            if (call_direct(f, 0x443758, crt_strncmp)) return;
            if (g.eax == 0) write_u32(g.esp + SOUND_NUMBER, SOUND_DEATH_NAMED);
        }
    }
    if ((read_u8(g.esi + OBJ_FLAGS_AC) & OBJ_REFLECTS) && !used_up(g.edi)) {
        take_hit(g, g.edi, g.esi);
        if (!used_up(g.edi)) {
            g.eax = g.edi;
            g.edx = DAMAGE_ACTION_HIT;
            if (call_direct(f, 0x4437DE, object_apply_action)) return;
        }
        if (used_up(g.edi) && die(f, g, g.edi, DAMAGE_ACTION_DEATH, 0x44380C)) return;
    }
    g.eax = g.esp;
    if (call_direct(f, 0x443838, play_sound)) return;
    g.esp += REQUEST_SIZE;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x443619, sub_00443619);
