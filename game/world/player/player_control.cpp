// The steered object on foot (motion mode 1): one chain of rows from the
// control words and the object's state to its action request for the frame,
// with the landing damage, the name events of the object within reach, the
// attack keys, the take of an item, the jumps, the take-off into flight and
// the attack chains of the ready stance. The sections are helpers over the
// routine's own guest frame; every one of them leaves through its one exit.
#include <bit>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/particles/particles.h"
#include "game/world/world.h"

namespace {
// The frame below ebp (0x50 bytes under the four saves).
inline constexpr uint32_t LOCALS = 0x50;
// Offsets count down from ebp: local() subtracts them, so a larger number lies lower in the frame.
inline constexpr uint32_t L_IN_NEITHER_LIST = 0x04, L_TAKE_OFF = 0x08, L_NAMED_FLAG = 0x0C,
                          L_PROXIMITY_FLAG = 0x10, L_OBJECT = 0x14, L_NEARBY = 0x18;
inline constexpr uint32_t L_TAKE_POINT = 0x1C, L_LANDING_A = 0x20, L_LANDING_B = 0x24, L_LIST_A_WINDOW = 0x28,
                          L_BARE_WINDOW = 0x2C, L_CTRL_WINDOW = 0x30;  // f32 position marks
// Eight bytes, covering ebp-0x38 up to ebp-0x30, where the mark L_CTRL_WINDOW begins. Moving
// either one makes drain_energy overwrite a chain mark.
inline constexpr uint32_t L_SCRATCH = 0x38;                            // f64
// Starts at the very bottom of the frame, since 0x50 equals LOCALS. Its 0x14 bytes end at
// ebp-0x3C, four bytes below the scratch f64.
inline constexpr uint32_t L_SOUND = 0x50;                              // sound request, 0x14 bytes
// One mask serves both the push and the pop in the routine, so the two cannot fall out of step.
inline constexpr uint32_t SAVES = SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

// GameObject fields and bits the rows read (byte, bit).
inline constexpr uint32_t OBJ_MOTION_SCALE_ON_FOOT = 0x104;  // f32
// An offset into the current project, not into the object. Zero leaves the object's scale field
// and its bit as they stand.
inline constexpr uint32_t PROJECT_MOTION_SCALE = 0xA0;      // i32, 0 none
inline constexpr uint8_t PLAYER_BODY = 0x04, CLIP_CHANGING = 0x80;  // +0xA8
inline constexpr uint8_t FLIGHT_POSE = 0x04, MOTION_SCALE_ON = 0x08;  // +0xAA; the lock is ANIMATION_LOCKED
inline constexpr uint8_t TAKEN = 0x04;                                // +0xAB; MAY_FLY beside it
inline constexpr uint8_t JUMP_SETTING = 0x01, READY_STANCE = 0x20;   // +0xAC
inline constexpr uint8_t LOCATION_VARIANT = 0x20;                     // +0xAD
inline constexpr uint8_t TAKE_OFF_FROM_JUMP = 0x10, JUMP_IN_PLACE = 0x40, JUMP_FORWARD = 0x80;  // +0xAF
inline constexpr uint8_t LIST_C_CAPABLE = 0x08, FLIGHT_TRAIL = 0x40;                          // +0xB0
inline constexpr uint8_t AIRBORNE = 0x01, TAKE_OFF_PENDING = 0x04;                            // +0x278

inline constexpr uint32_t HOLD_TIME_ENDED = 0xFFFFFFFFu;
inline constexpr uint32_t EVENT_NAME_IN_REACH = 0x42, EVENT_NOTHING_IN_REACH = 0x43, EVENT_ATTACK_ARMED = 0x44,
                          EVENT_ENERGY_SHORT = 0x45;
inline constexpr uint32_t TAKE_SOUND = 17;
inline constexpr float FULL_GAUGE = 100.0f, FULL_HEALTH = 100.0f;
// The bit pattern of 100.0f, compared as a signed integer. Positive floats keep their order that
// way, and a negative float becomes a negative integer, so it never exceeds the limit.
inline constexpr int32_t RAW_FALL_LIMIT_BITS = 0x42C80000;  // 100.0
// Bounds for the object's impact count. A row needs a count strictly above LANDING, EXIT or
// JUMP_END, CAP is matched exactly, and ALT_IN_AIR still belongs to the lower side.
inline constexpr uint32_t IMPACT_LANDING = 1, IMPACT_EXIT = 0x40, IMPACT_CAP = 0x7F, IMPACT_JUMP_END = 4,
                          IMPACT_ALT_IN_AIR = 16;
inline constexpr uint32_t FLIGHT_MODE = 3;
inline constexpr int32_t FLIGHT_UP_LOCK_AT_TAKE_OFF = 45;

// Result of a section. With unwound the guest frame is already gone and nothing may touch it
// again; exit goes straight to the epilogue; on lets the next row or section try.
enum class Next { unwound, exit, on };

uint32_t local(GuestContext& g, uint32_t offset) { return g.ebp - offset; }
// Read from the frame at each use, because calls are free to overwrite the registers that brought
// the pointer in.
uint32_t object(GuestContext& g) { return read_u32(local(g, L_OBJECT)); }
uint32_t nearby(GuestContext& g) { return read_u32(local(g, L_NEARBY)); }
int32_t current_action(GuestContext& g) { return read_i32(object(g) + OBJ_CURRENT_ACTION); }
bool has(GuestContext& g, uint32_t byte, uint8_t bit) { return (read_u8(object(g) + byte) & bit) != 0; }
// Takes an address instead of the context, so the same helper can mark the nearby object as well
// as the steered one.
void set(uint32_t o, uint32_t byte, uint8_t bit) { write_u8(o + byte, read_u8(o + byte) | bit); }
// The complement is computed as an int, hence the cast back to one byte before the mask is
// applied.
void clear(uint32_t o, uint32_t byte, uint8_t bit) { write_u8(o + byte, read_u8(o + byte) & static_cast<uint8_t>(~bit)); }
bool airborne(GuestContext& g) { return has(g, OBJ_FLAGS_278, AIRBORNE); }
bool player_body(GuestContext& g) { return has(g, OBJ_FLAGS_A8, PLAYER_BODY); }
uint32_t impact(GuestContext& g) { return read_u32(object(g) + OBJ_IMPACT); }
double energy(GuestContext& g) { return static_cast<double>(read_f32(object(g) + OBJECT_ENERGY)); }

bool held(uint32_t word) { return (read_u8(word) & CONTROL_HELD) != 0; }
// Tests a bit of its own and not the absence of the held bit; a word with neither bit set is
// neither held nor up.
bool up(uint32_t word) { return (read_u8(word) & CONTROL_RELEASED) != 0; }
bool changed(uint32_t word) { return (read_u8(word) & CONTROL_CHANGED) != 0; }
// Both bits are needed: held alone is a key kept down, changed alone could equally be a release.
bool pressed(uint32_t word) { return (read_u8(word) & (CONTROL_HELD | CONTROL_CHANGED)) == (CONTROL_HELD | CONTROL_CHANGED); }
bool released(uint32_t word) {
    return (read_u8(word) & (CONTROL_RELEASED | CONTROL_CHANGED)) == (CONTROL_RELEASED | CONTROL_CHANGED);
}

// Wraps the last call of a path: whether or not it unwound, no further row runs.
Next done(bool unwound) { return unwound ? Next::unwound : Next::exit; }

// True means that the call unwound the frame, not that the action was accepted. Callers have to
// leave at once on true.
[[nodiscard]] bool request(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t action) {
    g.eax = object(g);
    g.edx = action;
    return call_direct(f, site, object_apply_action);
}
// A call with the object in eax; its answer is eax.
[[nodiscard]] bool with_object(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine) {
    // The answer stays in g.eax and the next call may replace it, so callers test or store it
    // directly afterwards.
    g.eax = object(g);
    return call_direct(f, site, routine);
}
// The amount goes over the guest stack as raw float bits while the object goes in eax. Locals are
// addressed from ebp, so the push does not shift them.
[[nodiscard]] bool damage(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, float amount) {
    guest_push32(std::bit_cast<uint32_t>(amount));
    return with_object(f, g, site, routine);
}
// Overwrites eax, edx, ebx and ecx. An answer still needed from an earlier call must be in the
// frame before this runs.
[[nodiscard]] bool post(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t code, uint32_t a) {
    g.eax = game_event_queue.get();
    g.edx = code;
    g.ebx = a;
    g.ecx = 0;
    return call_direct(f, site, post_event);
}

// A chain or landing point: f32(frame count x fraction) in the frame; the
// window is open from it on (a NaN keeps it closed).
bool at_or_past(GuestContext& g, uint32_t slot, double fraction) {
    // With 20 frames and a fraction of 0.5 the mark is 10.0: position 9.9 answers false, 10.0
    // answers true. The mark is narrowed to f32 first, so both sides are compared at the same
    // precision, and it is written even when the answer is false.
    const double count = x87::int_at(object(g) + OBJ_CURRENT_FRAME_COUNT);
    write_f32(local(g, slot), static_cast<float>(count * fraction));
    return at_least_ordered(read_f32(object(g) + OBJ_FRAME_POSITION), read_f32(local(g, slot)));
}
// An open window clears the lock at once, whatever follows.
bool chain_window(GuestContext& g, uint32_t slot, double fraction) {
    // The unlock comes before the caller checks which action is running. A press during action
    // 0x38 with the list A window open therefore drops the lock although that row requests
    // nothing.
    if (!at_or_past(g, slot, fraction)) return false;
    clear(object(g), OBJ_FLAGS_AA, ANIMATION_LOCKED);
    return true;
}

// The list-C model's energy use: through the scratch f64, stored as f32,
// kept at 0.0 from below.
void drain_energy(GuestContext& g, double per_delta) {
    // With energy 1.0, a rate of 2.0 and a frame delta of 0.25, the result is 0.5. A result of
    // -0.3 is raised to 0.0, while a NaN fails the ordered test and stays.
    write_f64(local(g, L_SCRATCH), energy(g) - frame_delta.get() * per_delta);
    write_f32(object(g) + OBJECT_ENERGY, static_cast<float>(read_f64(local(g, L_SCRATCH))));
    if (at_least_ordered(0.0, energy(g))) write_f32(object(g) + OBJECT_ENERGY, 0.0f);
}

// --- entry steps ------------------------------------------------------------------

struct Landing {
    // One tier of landing damage. Its index in LANDINGS is also the index of its threshold, so the
    // two tables must keep the same order.
    ReturnVa site;
    LiftedFn routine;
    float amount;
};
// The tiers add up, because the loop does not stop at the first match. A speed above the first
// three thresholds costs 5 + 10 + 15 = 30, and one above all five asks for 170 in total. The first
// two go through damage_object_b, the others through damage_object.
inline constexpr Landing LANDINGS[5] = {{ReturnVa::at(0x4217C9), damage_object_b, 5.0f},
                                        {ReturnVa::at(0x4217ED), damage_object_b, 10.0f},
                                        {ReturnVa::at(0x421811), damage_object, 15.0f},
                                        {ReturnVa::at(0x421835), damage_object, 40.0f},
                                        {ReturnVa::at(0x421859), damage_object, 100.0f}};

bool faster_than(uint32_t threshold) {
    // Dividing by the frame delta turns the stored per-frame speed into a rate, so the thresholds
    // do not depend on the frame length. They are doubles, hence the stride of 8; index 5 reads a
    // sixth entry, which has no damage tier.
    return above_ordered(static_cast<double>(last_vertical_speed.get()) / frame_delta.get(),
                         read_f64(LANDING_THRESHOLDS + 8 * threshold));
}

// The landing damage by the speed of the previous call; a hard landing
// with health left ends the routine before the speed is recorded.
[[nodiscard]] Next landing(LiftedFrame& f, GuestContext& g) {
    // The location variant skips the tiers and takes the flat 2.0 further down instead.
    if (impact(g) > IMPACT_LANDING && !has(g, OBJ_FLAGS_AD, LOCATION_VARIANT)) {
        for (uint32_t t = 0; t < 5; ++t)
            if (faster_than(t) && damage(f, g, LANDINGS[t].site, LANDINGS[t].routine, LANDINGS[t].amount))
                return Next::unwound;
        // The sixth threshold adds no damage but requests action 0x27, provided the tiers above
        // left some health. At exactly 0.0 the test fails and the routine carries on.
        if (faster_than(5) && above_or_unordered(read_f32(object(g) + OBJECT_HEALTH), 0.0))
            return done(request(f, g, 0x42188A, 0x27));
    }
    // Reads the float as raw bits, without dividing by the frame delta, unlike the tiers: 100.0
    // itself does not pass, the next larger float does.
    if (impact(g) > IMPACT_LANDING && has(g, OBJ_FLAGS_AD, LOCATION_VARIANT) &&
        std::bit_cast<int32_t>(last_vertical_speed.get()) > RAW_FALL_LIMIT_BITS &&
        damage(f, g, 0x4218C2, damage_object, 2.0f))
        return Next::unwound;
    // Must follow the tests above: they need the speed from before the contact, and this replaces
    // it with the current one for the next call.
    last_vertical_speed.set(static_cast<float>(read_f64(object(g) + OBJ_MOTION_SPEED)));
    return Next::on;
}

[[nodiscard]] Next entry_steps(LiftedFrame& f, GuestContext& g) {
    // Dropped at the start of each call, so the bit stands after a call only if a take-off out of
    // a jump sets it again below.
    clear(object(g), OBJ_FLAGS_B0, FLIGHT_TRAIL);
    if (player_body(g)) {
        const int32_t scale = read_i32(current_project.get() + PROJECT_MOTION_SCALE);
        if (scale != 0) {
            set(object(g), OBJ_FLAGS_AA, MOTION_SCALE_ON);
            write_f32(object(g) + OBJ_MOTION_SCALE_ON_FOOT, static_cast<float>(scale));
        }
    }
    // The stored speed is one global. Limiting this step to the player's body keeps other steered
    // bodies from overwriting it or taking landing damage.
    if (player_body(g)) {
        const Next n = landing(f, g);
        if (n != Next::on) return n;
    }
    // A count of 0x41 ends the routine here, while exactly 0x7F lets the controls continue. Under
    // the location variant both cost 1.0 health first.
    if (impact(g) > IMPACT_EXIT) {
        if (has(g, OBJ_FLAGS_AD, LOCATION_VARIANT) && damage(f, g, 0x4218F6, damage_object, 1.0f))
            return Next::unwound;
        if (impact(g) != IMPACT_CAP) return Next::exit;
    }
    if (with_object(f, g, 0x42190F, offset_nearby_object_nodes)) return Next::unwound;
    // Kept in the frame because posting the event replaces eax.
    write_u32(local(g, L_NEARBY), g.eax);
    if (nearby(g) != 0) {
        // The event carries the guest address of the name inside the nearby object, not a copy of
        // the text.
        if (post(f, g, 0x421932, EVENT_NAME_IN_REACH, nearby(g) + OBJ_NAME)) return Next::unwound;
    } else if (post(f, g, 0x42194E, EVENT_NOTHING_IN_REACH, 0)) {
        return Next::unwound;
    }
    if (with_object(f, g, 0x421956, step_ring_choice)) return Next::unwound;
    // An answer of 1 ends the frame's work here, before the attack keys and all movement rows.
    if (g.eax == 1) return Next::exit;
    // Refilled on each call that gets this far, so the second gauge stays full while the object is
    // steered on foot.
    write_f32(object(g) + OBJ_SECOND_GAUGE, FULL_GAUGE);
    clear(object(g), OBJ_FLAGS_AA, FLIGHT_POSE);
    if (editor_active.get() != 0 || !pressed(CONTROL_ESCAPE)) return Next::on;
    // While the player is taken over, Escape ends the hold time of the fixed player object, which
    // need not be the steered one, and the remaining rows still run.
    if (player_taken_over.get() != 0) {
        write_u32(PLAYER_OBJECT + OBJ_HOLD_TIME, HOLD_TIME_ENDED);
        return Next::on;
    }
    // Becomes 1 only when both the list A and the list B test answer 0. With either model active,
    // Escape requests nothing and the rows go on.
    write_u32(local(g, L_IN_NEITHER_LIST), 0);
    if (with_object(f, g, 0x4219B4, accessory_a_is_active)) return Next::unwound;
    if (g.eax == 0) {
        if (with_object(f, g, 0x4219C0, accessory_b_is_active)) return Next::unwound;
        if (g.eax == 0) write_u32(local(g, L_IN_NEITHER_LIST), 1);
    }
    if (read_u32(local(g, L_IN_NEITHER_LIST)) == 0) return Next::on;
    // Action 0x18 serves both this and the taking of an item. The pending flag tells them apart: 1
    // here, 0 when Ctrl starts a take.
    menu_open_pending.set(1);
    return done(request(f, g, 0x4219F3, 0x18));
}

// --- attack keys ------------------------------------------------------------------

struct AttackKey {
    // The type fields are offsets into the object: the key's own and the two that a press empties.
    // The slot number travels with the armed event.
    uint32_t word, own_type, cleared[2], slot;
    ReturnVa press, energy, short_of_energy;
    // Rows and actions run parallel to ATTACK_TYPES: entry i holds the call site and the action
    // for type i.
    ReturnVa rows[12];
    uint32_t actions[12];
};
// The position in this list selects the action. Inserting or reordering a type means changing both
// arrays of all three keys as well.
inline constexpr uint32_t ATTACK_TYPES[12] = {0x12,     0x13,      0x100003, 0x1000004, 0x1000002, 0x1000010,
                                              0x100001, 0x100002,  0x1000009, 0x11,     0x1,       0x10004};
// Type 0x100003 is row 2 and gives action 0x21 on each key. The second key differs from the others
// in two rows: type 0x100001 gives 0x1C instead of 0x1E, and type 0x11 gives 0x20 instead of 0x1C.
inline constexpr AttackKey ATTACK_KEYS[3] = {
    {CONTROL_KEY1, OBJ_ATTACK_1_TYPE, {OBJ_ATTACK_2_TYPE, OBJ_ATTACK_3_TYPE}, 0, ReturnVa::at(0x421A39),
     ReturnVa::at(0x421AE0), ReturnVa::at(0x421AF7),
     {ReturnVa::at(0x421B15), ReturnVa::at(0x421B2E), ReturnVa::at(0x421B4A), ReturnVa::at(0x421B66),
      ReturnVa::at(0x421B82), ReturnVa::at(0x421B9E), ReturnVa::at(0x421BBA), ReturnVa::at(0x421BD6),
      ReturnVa::at(0x421BF2), ReturnVa::at(0x421C0B), ReturnVa::at(0x421C24), ReturnVa::at(0x421C40)},
     {0x1C, 0x1C, 0x21, 0x1C, 0x1F, 0x1C, 0x1E, 0x1E, 0x1F, 0x1C, 0x20, 0x20}},
    {CONTROL_KEY2, OBJ_ATTACK_2_TYPE, {OBJ_ATTACK_1_TYPE, OBJ_ATTACK_3_TYPE}, 1, ReturnVa::at(0x421A7D),
     ReturnVa::at(0x421C64), ReturnVa::at(0x421C7B),
     {ReturnVa::at(0x421C99), ReturnVa::at(0x421CB2), ReturnVa::at(0x421CCE), ReturnVa::at(0x421CEA),
      ReturnVa::at(0x421D06), ReturnVa::at(0x421D22), ReturnVa::at(0x421D3E), ReturnVa::at(0x421D5A),
      ReturnVa::at(0x421D76), ReturnVa::at(0x421D8F), ReturnVa::at(0x421DA8), ReturnVa::at(0x421DC4)},
     {0x1C, 0x1C, 0x21, 0x1C, 0x1F, 0x1C, 0x1C, 0x1E, 0x1F, 0x20, 0x20, 0x20}},
    {CONTROL_KEY3, OBJ_ATTACK_3_TYPE, {OBJ_ATTACK_1_TYPE, OBJ_ATTACK_2_TYPE}, 2, ReturnVa::at(0x421AC1),
     ReturnVa::at(0x421DE8), ReturnVa::at(0x421DFF),
     {ReturnVa::at(0x421E1D), ReturnVa::at(0x421E36), ReturnVa::at(0x421E52), ReturnVa::at(0x421E6E),
      ReturnVa::at(0x421E8A), ReturnVa::at(0x421EA6), ReturnVa::at(0x421EC2), ReturnVa::at(0x421EDE),
      ReturnVa::at(0x421EFA), ReturnVa::at(0x421F13), ReturnVa::at(0x421F2C), ReturnVa::at(0x421F48)},
     {0x1C, 0x1C, 0x21, 0x1C, 0x1F, 0x1C, 0x1E, 0x1E, 0x1F, 0x1C, 0x20, 0x20}},
};

// A press arms the key's slot (the two others emptied, event 0x44); the
// first release fires it when the energy covers it, and ends the routine.
[[nodiscard]] Next attack_keys(LiftedFrame& f, GuestContext& g) {
    // Presses are handled before releases and do not end the routine, so movement rows can still
    // run in the frame that arms an attack.
    for (const AttackKey& k : ATTACK_KEYS) {
        if (!pressed(k.word)) continue;
        // Zero matches no entry of ATTACK_TYPES, so an emptied slot fires nothing when its key is
        // released.
        write_u32(object(g) + k.cleared[0], 0);
        write_u32(object(g) + k.cleared[1], 0);
        if (post(f, g, k.press, EVENT_ATTACK_ARMED, k.slot)) return Next::unwound;
    }
    for (const AttackKey& k : ATTACK_KEYS) {
        if (!released(k.word)) continue;
        if (with_object(f, g, k.energy, energy_after_attack)) return Next::unwound;
        // The answer is read as signed: a negative value means too little energy, while exactly 0
        // still lets the attack go ahead.
        if (static_cast<int32_t>(g.eax) < 0) return done(post(f, g, k.short_of_energy, EVENT_ENERGY_SHORT, 0));
        const uint32_t type = read_u32(object(g) + k.own_type);
        for (uint32_t row = 0; row < 12; ++row)
            if (type == ATTACK_TYPES[row]) return done(request(f, g, k.rows[row], k.actions[row]));
        // A type outside the table requests nothing, yet the release still uses up the frame:
        // turning and movement are skipped.
        return Next::exit;
    }
    return Next::on;
}

// --- turning and the take -----------------------------------------------------------

[[nodiscard]] bool turn(LiftedFrame& f, GuestContext& g, ReturnVa left, ReturnVa right) {
    // The two sides are independent: with both keys held, 0x3D is requested first and 0x3C after
    // it. True reports an unwound call, not a turn.
    if (held(CONTROL_LEFT) && request(f, g, left, 0x3D)) return true;
    return held(CONTROL_RIGHT) && request(f, g, right, 0x3C);
}

// The object within reach, taken once action 0x18 is past its take point.
[[nodiscard]] Next take(LiftedFrame& f, GuestContext& g) {
    // Only the first three characters count, so any name that begins with the prefix is treated as
    // a health item.
    const uint32_t name = nearby(g) + OBJ_NAME;
    g.eax = name;
    g.edx = HEALTH_ITEM_PREFIX;
    g.ebx = 3;
    if (call_direct(f, 0x422042, crt_strncmp)) return Next::unwound;
    if (g.eax == 0) {
        // Sets health to the full 100 instead of adding to it, and the item does not enter the
        // inventory.
        write_f32(object(g) + OBJECT_HEALTH, FULL_HEALTH);
    } else {
        g.eax = object(g);
        g.edx = nearby(g) + OBJ_NAME;
        if (call_direct(f, 0x422063, inventory_add_item)) return Next::unwound;
    }
    if (request(f, g, 0x422070, 0x18)) return Next::unwound;
    // The taken object is not freed here: its health goes to 0, its node is hidden and it is
    // marked as taken. This comes after the name was used for the inventory.
    write_f32(nearby(g) + OBJECT_HEALTH, 0.0f);
    g.eax = read_u32(nearby(g) + OBJECT_NODE);
    if (call_direct(f, 0x422085, node_hide)) return Next::unwound;
    set(nearby(g), OBJ_FLAGS_AB, TAKEN);
    // The request is built in the frame, so its address is good only until the epilogue releases
    // the locals.
    const uint32_t sound = local(g, L_SOUND);
    write_u8(sound + SOUND_KIND, SOUND_KIND_BANK);
    write_u32(sound + SOUND_NUMBER, TAKE_SOUND);
    write_u8(sound + SOUND_FLAGS, 0);
    g.eax = sound;
    return done(call_direct(f, 0x4220A6, play_sound));
}

[[nodiscard]] Next turning_and_take(LiftedFrame& f, GuestContext& g) {
    // Turning does not end the routine; a walk, jump or attack row can follow in the same frame.
    if (turn(f, g, 0x421F63, 0x421F79)) return Next::unwound;
    // A boost of exactly 1 repeats the turn requests, giving two per held key in one frame.
    if (turn_boost.get() == 1 && turn(f, g, 0x421F98, 0x421FAE)) return Next::unwound;
    // Looks again after the turns, so the take works on this answer and not on the one stored at
    // entry.
    if (with_object(f, g, 0x421FB6, offset_nearby_object_nodes)) return Next::unwound;
    write_u32(local(g, L_NEARBY), g.eax);
    if (nearby(g) == 0) return Next::on;
    // The take spans several calls: a fresh Ctrl press starts action 0x18, later calls find it
    // running and wait for the take point, and then take() hands over the item.
    if (current_action(g) != 0x18) {
        if (!pressed(CONTROL_CTRL)) return Next::on;
        menu_open_pending.set(0);
        return done(request(f, g, 0x421FFA, 0x18));
    }
    if (!at_or_past(g, L_TAKE_POINT, take_point_fraction.get())) return Next::on;
    return take(f, g);
}

// --- on foot: jumps and Ctrl rows ---------------------------------------------------

bool is_jump(int32_t a) { return a == 9 || (static_cast<uint32_t>(a) & ~1u) == 0xA; }
// Drops bit 0 and the upper half of the word, so 0xA and 0xB match. Action 9 does not, although
// is_jump counts it as a jump.
bool out_of_a_jump(GuestContext& g) { return (static_cast<uint32_t>(current_action(g)) & 0xFFFEu) == 0xA; }

// The list-C action under the location variant: a particle while the
// model is not in hand, action 5, an effect on a slow tick.
[[nodiscard]] bool list_c_action(LiftedFrame& f, GuestContext& g, ReturnVa test, ReturnVa particle, ReturnVa act,
                                 ReturnVa effect) {
    // A true result means unwound, as with request. The answer must be exactly 1 for the particle
    // to be skipped.
    if (with_object(f, g, test, accessory_c_is_active)) return true;
    if (g.eax != 1 && with_object(f, g, particle, spawn_particles_a)) return true;
    if (request(f, g, act, 5)) return true;
    return slow_tick.get() != 0 && with_object(f, g, effect, spawn_effect);
}

[[nodiscard]] Next ctrl_rows_on_foot(LiftedFrame& f, GuestContext& g) {
    if (is_jump(current_action(g))) {
        // Both marks are computed before the impact test. With fractions 0.5 and 0.8 of 20 frames
        // they are 10 and 16, so the lock can drop from position 16 on, and then only with an
        // impact count of 5 or more.
        const bool past_a = at_or_past(g, L_LANDING_A, jump_landing_fraction_a.get());
        const bool past_b = at_or_past(g, L_LANDING_B, jump_landing_fraction_b.get());
        if (impact(g) > IMPACT_JUMP_END && past_a && past_b) clear(object(g), OBJ_FLAGS_AA, ANIMATION_LOCKED);
        set(object(g), OBJ_FLAGS_AF, JUMP_IN_PLACE);
        // With Up held the jump is marked as forward in place of the in-place mark set just above.
        if (held(CONTROL_UP)) {
            clear(object(g), OBJ_FLAGS_AF, JUMP_IN_PLACE);
            set(object(g), OBJ_FLAGS_AF, JUMP_FORWARD);
        }
    }
    const bool ground = !airborne(g);
    // The three-key row has to come first, as Ctrl with Down alone would otherwise catch it and
    // request 0x2E.
    if (held(CONTROL_ALT) && held(CONTROL_CTRL) && held(CONTROL_DOWN) && ground)
        return done(request(f, g, 0x4221B0, 0x30));
    // Here the named flag is enough; the stance rows also require the proximity flag to be zero.
    if (held(CONTROL_CTRL) && ground && read_u32(local(g, L_NAMED_FLAG)) != 0)
        return done(request(f, g, 0x4221DD, 0x23));
    if (held(CONTROL_CTRL) && ground && held(CONTROL_DOWN)) return done(request(f, g, 0x4221F8, 0x2E));
    // Has no ground test, so under the location variant this row also answers in the air.
    if (held(CONTROL_CTRL) && has(g, OBJ_FLAGS_AD, LOCATION_VARIANT) && has(g, OBJ_FLAGS_B0, LIST_C_CAPABLE))
        return done(list_c_action(f, g, 0x422226, 0x422233, 0x422240, 0x422251));
    // The rows above repeat while Ctrl is held, but a jump needs a fresh press, so keeping the key
    // down does not start another one.
    if (!player_body(g) || !pressed(CONTROL_CTRL) || airborne(g)) return Next::on;
    const int32_t a = current_action(g);
    // Actions 4, 0x2C and 0x2D are the ones forward_rows requests. A press during one of them,
    // with Up held and no clip change under way, gives the jump 0xB; otherwise the jump setting
    // picks 0xA or 9.
    if ((a == 4 || (static_cast<uint32_t>(a) & ~1u) == 0x2C) && !has(g, OBJ_FLAGS_A8, CLIP_CHANGING) &&
        held(CONTROL_UP))
        return done(request(f, g, 0x4222D2, 0xB));
    if (has(g, OBJ_FLAGS_AC, JUMP_SETTING)) return done(request(f, g, 0x4222F0, 0xA));
    return done(request(f, g, 0x4222FF, 9));
}

// --- the take-off into flight ----------------------------------------------------------

enum class TakeOff { a, b, c };

[[nodiscard]] Next take_off(LiftedFrame& f, GuestContext& g, TakeOff form, ReturnVa site) {
    // Forms a and b come from the rows on foot and may start in mid-jump. The jump's lock has to
    // go before action 8 is requested; form c, from the ready stance, skips this.
    if (form != TakeOff::c && out_of_a_jump(g)) {
        clear(object(g), OBJ_FLAGS_AA, ANIMATION_LOCKED);
        set(object(g), OBJ_FLAGS_AF, TAKE_OFF_FROM_JUMP);
        if (held(CONTROL_DOWN)) set(object(g), OBJ_FLAGS_B0, FLIGHT_TRAIL);
    }
    set(object(g), OBJ_FLAGS_278, TAKE_OFF_PENDING);
    // The pending bit is set ahead of this request, so it is already up while action 8 is applied.
    if (request(f, g, site, 8)) return Next::unwound;
    // Leaves motion mode 1, the mode this routine serves, for flight.
    write_u32(object(g) + OBJ_MOTION_MODE, FLIGHT_MODE);
    if (form != TakeOff::a || !player_body(g) || airborne(g)) return Next::exit;
    // Judges the action as the request for 8 left it. Outside a jump 0xC is requested too; the
    // upward lock of 45 is set in both cases.
    write_u32(local(g, L_TAKE_OFF), out_of_a_jump(g) ? 0 : 1);
    if (read_u32(local(g, L_TAKE_OFF)) != 0 && request(f, g, 0x4224CE, 0xC)) return Next::unwound;
    flight_up_lock.set(FLIGHT_UP_LOCK_AT_TAKE_OFF);
    return Next::exit;
}

// --- on foot: Alt rows ---------------------------------------------------------------

// Alt by the hand-held model: list A 0x36, list B 0x3A, else 2.
[[nodiscard]] Next alt_action(LiftedFrame& f, GuestContext& g) {
    if (with_object(f, g, 0x422583, accessory_a_is_active)) return Next::unwound;
    if (g.eax != 0) return done(request(f, g, 0x422594, 0x36));
    if (with_object(f, g, 0x4225A1, accessory_b_is_active)) return Next::unwound;
    if (g.eax != 0) return done(request(f, g, 0x4225B2, 0x3A));
    return done(request(f, g, 0x4225C4, 2));
}

[[nodiscard]] Next alt_rows_on_foot(LiftedFrame& f, GuestContext& g) {
    // Asks for Ctrl to be up, so a frame with both keys down does not reach the Alt actions here.
    if (!held(CONTROL_ALT) || !up(CONTROL_CTRL)) return Next::on;
    if (with_object(f, g, 0x422326, accessory_c_is_active)) return Next::unwound;
    // Outside the location variant an active list C model claims Alt completely: either 5 or 0x39
    // is requested and no take-off is tried.
    if (g.eax != 0 && !has(g, OBJ_FLAGS_AD, LOCATION_VARIANT)) {
        const int32_t a = current_action(g);
        // Works only from action 4 or 5 and with energy above 0. Once the drain reaches 0.0 this
        // test fails and Alt gives 0x39 instead.
        if (held(CONTROL_UP) && above_or_unordered(energy(g), 0.0) && (a == 4 || a == 5)) {
            drain_energy(g, list_c_drain_on_foot.get());
            if (request(f, g, 0x4223BC, 5)) return Next::unwound;
            return done(slow_tick.get() != 0 && with_object(f, g, 0x4223CD, spawn_effect));
        }
        return done(request(f, g, 0x4223DF, 0x39));
    }
    if (above_ordered(energy(g), take_off_energy.get())) {
        // Cleared before either form is tried, so that after a take-off the bit tells whether this
        // one came out of a jump.
        clear(object(g), OBJ_FLAGS_AF, TAKE_OFF_FROM_JUMP);
        // Up is tested first, so an airborne object with Up held uses form a; form b is left with
        // the airborne case without Up.
        if (has(g, OBJ_FLAGS_AB, MAY_FLY) && held(CONTROL_UP)) return take_off(f, g, TakeOff::a, 0x422471);
        if (has(g, OBJ_FLAGS_AB, MAY_FLY) && airborne(g)) return take_off(f, g, TakeOff::b, 0x422546);
    }
    // In the air outside the variant, a count of 16 still passes to the forward rows, while 17
    // lets the Alt action through.
    if (airborne(g) && !has(g, OBJ_FLAGS_AD, LOCATION_VARIANT) && impact(g) <= IMPACT_ALT_IN_AIR) return Next::on;
    return alt_action(f, g);
}

// --- on foot: forward and Down ---------------------------------------------------------

[[nodiscard]] Next forward_rows(LiftedFrame& f, GuestContext& g) {
    // An airborne object may still move forward under the location variant or once its impact
    // count is above 1. The Down row below grants no such exception.
    if ((!airborne(g) || has(g, OBJ_FLAGS_AD, LOCATION_VARIANT) || impact(g) > IMPACT_LANDING) &&
        held(CONTROL_UP)) {
        if (with_object(f, g, 0x422600, accessory_a_is_active)) return Next::unwound;
        if (g.eax != 0) return done(request(f, g, 0x422611, 0x2C));
        if (with_object(f, g, 0x42261E, accessory_b_is_active)) return Next::unwound;
        if (g.eax != 0) return done(request(f, g, 0x42262F, 0x2D));
        return done(request(f, g, 0x422641, 4));
    }
    if (!airborne(g) && held(CONTROL_DOWN)) return done(request(f, g, 0x422668, 0x1A));
    return Next::on;
}

// --- the ready stance -----------------------------------------------------------------

bool named_without_opponent(GuestContext& g) {
    return read_u32(local(g, L_NAMED_FLAG)) != 0 && read_u32(local(g, L_PROXIMITY_FLAG)) == 0;
}
bool between(int32_t a, int32_t lo, int32_t hi) { return lo <= a && a <= hi; }

// Alt by the hand-held model with its chains; `on` hands over to the Ctrl rows.
[[nodiscard]] Next alt_rows_in_stance(LiftedFrame& f, GuestContext& g) {
    if (with_object(f, g, 0x422701, accessory_c_is_active)) return Next::unwound;
    if (g.eax != 0) {
        const int32_t a = current_action(g);
        // The same drain row as on foot but with its own rate. It is tested before the variant
        // check, so it also works under the location variant.
        if (held(CONTROL_UP) && above_or_unordered(energy(g), 0.0) && (a == 4 || a == 5)) {
            drain_energy(g, list_c_drain_in_stance.get());
            if (request(f, g, 0x422787, 5)) return Next::unwound;
            return done(slow_tick.get() != 0 && with_object(f, g, 0x422798, spawn_effect));
        }
        if (!has(g, OBJ_FLAGS_AD, LOCATION_VARIANT)) return done(request(f, g, 0x4227B6, 0x39));
        // Under the location variant an active list C model that cannot use the row above ends the
        // routine without any action.
        return Next::exit;
    }
    if (with_object(f, g, 0x4227C8, accessory_a_is_active)) return Next::unwound;
    if (g.eax != 0) {
        // Alt is held whenever this runs, so a changed bit means a fresh press. Without one, or
        // outside 0x36 to 0x39, the opening action 0x37 is requested.
        if (!between(current_action(g), 0x36, 0x39) || !changed(CONTROL_ALT))
            return done(request(f, g, 0x42284F, 0x37));
        // A well-timed press in 0x37 leads to 0x36. Any other case falls through to the list B
        // test.
        if (chain_window(g, L_LIST_A_WINDOW, list_a_chain_fraction.get()) && current_action(g) == 0x37)
            return done(request(f, g, 0x42283B, 0x36));
    }
    if (with_object(f, g, 0x42285C, accessory_b_is_active)) return Next::unwound;
    if (g.eax != 0) return done(request(f, g, 0x42286D, 0x3A));
    // Timed presses lead from 0x10 to 0x12 and then 0x14. That last one is outside this range, so
    // the next Alt starts again at 0x10. Action 0x11, which ends the Ctrl chain, continues here
    // with 0x13.
    if (!between(current_action(g), 0x10, 0x13) || !changed(CONTROL_ALT)) return done(request(f, g, 0x422930, 0x10));
    if (chain_window(g, L_BARE_WINDOW, bare_chain_fraction.get())) {
        switch (current_action(g)) {
            case 0x10: return done(request(f, g, 0x4228E0, 0x12));
            case 0x11: return done(request(f, g, 0x4228FE, 0x13));
            case 0x12: return done(request(f, g, 0x42291C, 0x14));
            default: break;
        }
    }
    return Next::on;
}

// Ctrl with its chain, then Down and Up; always the last rows.
[[nodiscard]] Next ctrl_rows_in_stance(LiftedFrame& f, GuestContext& g) {
    if (held(CONTROL_CTRL)) {
        if (named_without_opponent(g)) return done(request(f, g, 0x42295D, 0x23));
        if (has(g, OBJ_FLAGS_AD, LOCATION_VARIANT) && has(g, OBJ_FLAGS_B0, LIST_C_CAPABLE))
            return done(list_c_action(f, g, 0x422982, 0x42298F, 0x42299C, 0x4229AD));
        // Up is tested before Down, so with both held Ctrl gives 0x17.
        if (held(CONTROL_UP)) return done(request(f, g, 0x4229C8, 0x17));
        if (held(CONTROL_DOWN)) return done(request(f, g, 0x4229E3, 0x2E));
        // Timed presses lead from 0x16 to 0x15 and then 0x11. Since 0x11 lies outside this range,
        // another Ctrl starts again at 0x16.
        if (!between(current_action(g), 0x14, 0x17) || !changed(CONTROL_CTRL))
            return done(request(f, g, 0x422A85, 0x16));
        if (chain_window(g, L_CTRL_WINDOW, ctrl_chain_fraction.get())) {
            if (current_action(g) == 0x16) return done(request(f, g, 0x422A53, 0x15));
            if (current_action(g) == 0x15) return done(request(f, g, 0x422A71, 0x11));
        }
    }
    if (held(CONTROL_DOWN)) return done(request(f, g, 0x422A9D, 0x2B));
    // Reached with Ctrl held only when the chain requested nothing. Ctrl with Up or Down has
    // already left above, so such a frame ends here without an action.
    if (!held(CONTROL_UP)) return Next::exit;
    if (with_object(f, g, 0x422AB0, accessory_a_is_active)) return Next::unwound;
    if (g.eax != 0) return done(request(f, g, 0x422AC1, 0x2C));
    if (with_object(f, g, 0x422ACB, accessory_b_is_active)) return Next::unwound;
    if (g.eax != 0) return done(request(f, g, 0x422ADC, 0x2D));
    return done(request(f, g, 0x422AEB, 4));
}

// The stance gate, the first two Alt rows of the stance, then its Alt and
// Ctrl rows.
[[nodiscard]] Next stance_rows(LiftedFrame& f, GuestContext& g) {
    // The same bit keeps the on-foot rows from running in body(). An object without it that found
    // no row on foot ends here.
    if (!has(g, OBJ_FLAGS_AC, READY_STANCE)) return Next::exit;
    if (held(CONTROL_ALT)) {
        if (named_without_opponent(g)) return done(request(f, g, 0x4226A5, 0x23));
        // Needs no Up, unlike form a, and stands before the model rows, so an airborne object able
        // to fly takes off instead of attacking.
        if (airborne(g) && above_ordered(energy(g), stance_take_off_energy.get()) && has(g, OBJ_FLAGS_AB, MAY_FLY))
            return take_off(f, g, TakeOff::c, 0x4226EA);
        const Next n = alt_rows_in_stance(f, g);
        if (n != Next::on) return n;
    }
    return ctrl_rows_in_stance(f, g);
}

// The sections in their order; answers true when a callee unwound the frame.
[[nodiscard]] bool body(LiftedFrame& f, GuestContext& g) {
    // Each section runs only while the one before answered on, so their order is the priority of
    // the controls: attack keys beat turning, and turning comes before movement.
    Next n = entry_steps(f, g);
    if (n == Next::on) n = attack_keys(f, g);
    if (n == Next::on) n = turning_and_take(f, g);
    if (n == Next::on && !has(g, OBJ_FLAGS_AC, READY_STANCE)) {
        n = ctrl_rows_on_foot(f, g);
        if (n == Next::on) n = alt_rows_on_foot(f, g);
        if (n == Next::on) n = forward_rows(f, g);
    }
    if (n == Next::on) n = stance_rows(f, g);
    // Both exit and on mean the frame is intact and the epilogue has to run.
    return n == Next::unwound;
}
}  // namespace

// 0x421717 player_control_mode1: eax = the steered object, edx = the
// proximity flag, ebx = the named-opponent flag. Requests the object's action
// of the frame from the controls. eax is what the last call left; preserves
// ecx, esi, edi, ebp (not ebx, edx).
void sub_00421717() {
    LiftedFrame f = lifted_enter(0x421717);
    GuestContext& g = guest();
    if (stack_check_wide(f, 0x68)) return;
    guest_push_registers(SAVES);
    // Set after the saves are pushed, so ebp points at them: the locals lie below it and the
    // epilogue can pop from it.
    g.ebp = g.esp;
    g.esp -= LOCALS;
    // The three arguments go into the frame before any call can overwrite their registers;
    // object() and the flag tests depend on these slots.
    write_u32(local(g, L_OBJECT), g.eax);
    write_u32(local(g, L_PROXIMITY_FLAG), g.edx);
    write_u32(local(g, L_NAMED_FLAG), g.ebx);
    // After an unwind, the stack and registers are no longer this routine's to restore, so the
    // epilogue is skipped.
    if (body(f, g)) return;
    // Drops the locals and anything still pushed below them, whichever path was taken, so the pops
    // find the saved registers.
    g.esp = g.ebp;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x421717, sub_00421717);
