// The player's control in flight (motion mode 3) and beneath the surface
// (motion mode 2), and the two control-word updaters the guest reaches
// through its data.
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

static UnitState unit;

namespace {
// Below ebp, under ebx, ecx, esi, edi and ebp.
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr uint32_t LOCALS = 8;
inline constexpr uint32_t L_PROXIMITY = 0x04, L_LIMIT = 0x08;
inline constexpr uint32_t ACTION_FLIGHT_END = 14, ACTION_LANDING = 25, ACTION_DIVE = 13;
inline constexpr uint32_t ACTION_FLY_BOOSTED = 6, ACTION_FLY_TAKEOFF = 7, ACTION_FLY = 8;
inline constexpr uint32_t ACTION_TURN_LEFT = 0x3D, ACTION_TURN_RIGHT = 0x3C, ACTION_PITCH_UP = 0x24,
                          ACTION_PITCH_DOWN = 0x26;
inline constexpr uint32_t ACTION_SWIM_A = 6, ACTION_SWIM_B = 7;
inline constexpr uint32_t HARD_IMPACT = 64;
inline constexpr float ENDING_MOVE_SCALE = 32.0f;
inline constexpr uint32_t FULL_HEALTH_BITS = 0x42C80000;  // 100.0
inline constexpr uint32_t PREFIX_LENGTH = 3;

uint32_t local(GuestContext& g, uint32_t offset) { return g.ebp - offset; }
void set_bit(uint32_t va, uint8_t bit) { write_u8(va, read_u8(va) | bit); }
void clear_bit(uint32_t va, uint8_t bit) { write_u8(va, read_u8(va) & static_cast<uint8_t>(~bit)); }
bool held(uint32_t word) { return (read_u8(word) & CONTROL_HELD) != 0; }
bool player_own(uint32_t o) { return (read_u8(o + GOBJ_BYTE_A8) & GOBJ_A8_PLAYER) != 0; }

[[nodiscard]] bool apply(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t action) {
    g.eax = g.esi;
    g.edx = action;
    return call_direct(f, site, object_apply_action);
}

// Escape pressed during a target control ends it at the next frame.
void escape_ends_target() {
    if (editor_active.get() == 0 && (read_u8(CONTROL_ESCAPE) & (CONTROL_HELD | CONTROL_CHANGED)) ==
                                        (CONTROL_HELD | CONTROL_CHANGED) &&
        player_taken_over.get() != 0)
        write_u32(PLAYER_OBJECT + GOBJ_TARGET_COUNTDOWN, 0xFFFFFFFFu);
}

// The project's move scale of a mode, for the player's own object.
void project_move_scale(uint32_t o, uint32_t field) {
    const int32_t scale = read_i32(current_project.get() + field);
    if (scale == 0) return;
    set_bit(o + GOBJ_BYTE_AA, GOBJ_AA_MOVE_SCALE);
    write_f32(o + GOBJ_MOVE_SCALE, static_cast<float>(scale));
}

struct ArrowSites {
    ReturnVa left, right, up, down;
};

[[nodiscard]] bool arrows(LiftedFrame& f, GuestContext& g, const ArrowSites& s, bool up_allowed) {
    if (held(CONTROL_LEFT) && apply(f, g, s.left, ACTION_TURN_LEFT)) return true;
    if (held(CONTROL_RIGHT) && apply(f, g, s.right, ACTION_TURN_RIGHT)) return true;
    if (held(CONTROL_UP) && (up_allowed || flight_up_lock.get() <= 0) && apply(f, g, s.up, ACTION_PITCH_UP))
        return true;
    return held(CONTROL_DOWN) && apply(f, g, s.down, ACTION_PITCH_DOWN);
}

struct TakeSites {
    ReturnVa search, prefix, add, hide;
};

// Alt takes the first free object within reach; `restoring` tests its name
// for the prefix that restores health instead of adding an item.
[[nodiscard]] bool take_nearby(LiftedFrame& f, GuestContext& g, const TakeSites& s, bool restoring) {
    g.eax = g.esi;
    if (call_direct(f, s.search, offset_nearby_object_nodes)) return true;
    if (g.eax == 0) return false;
    g.edi = g.eax;
    bool restores = false;
    if (restoring) {
        g.eax = g.edi + GOBJ_NAME;
        g.edx = RESTORING_PREFIX;
        g.ebx = PREFIX_LENGTH;
        if (call_direct(f, s.prefix, crt_strncmp)) return true;
        restores = g.eax == 0;
    }
    if (restores) {
        write_u32(g.esi + GOBJ_HEALTH, FULL_HEALTH_BITS);
    } else {
        g.eax = g.esi;
        g.edx = g.edi + GOBJ_NAME;
        if (call_direct(f, s.add, inventory_add_item)) return true;
    }
    g.eax = read_u32(g.edi + GOBJ_NODE);
    if (call_direct(f, s.hide, node_hide)) return true;
    set_bit(g.edi + GOBJ_BYTE_AB, GOBJ_AB_REMOVED);
    return false;
}

// L = f32(frame count x fraction); the clip's position has reached it.
bool clip_past(GuestContext& g, double fraction) {
    write_f32(local(g, L_LIMIT), static_cast<float>(x87::int_at(g.esi + GOBJ_FRAME_COUNT) * fraction));
    return at_least_ordered(read_f32(g.esi + GOBJ_FRAME_POSITION), read_f32(local(g, L_LIMIT)));
}

// Back to motion mode 1, airborne, with the landing action and a fixed
// vertical velocity.
[[nodiscard]] bool leave_flight(LiftedFrame& f, GuestContext& g, ReturnVa site, double speed) {
    clear_bit(g.esi + GOBJ_BYTE_AA, GOBJ_AA_ACTION_LOCK);
    write_u32(g.esi + GOBJ_MOTION_MODE, MOTION_GROUND);
    set_bit(g.esi + GOBJ_MOTION_FLAGS, GOBJ_278_AIRBORNE);
    if (apply(f, g, site, ACTION_LANDING)) return true;
    write_f64(g.esi + GOBJ_VELOCITY_Y, speed / frame_delta.get());
    return false;
}

// Steps 6 to 10 of the flight: the ending clip, the take-off clip, the up
// lock and the energy. `done` when the call ends there.
[[nodiscard]] bool flight_state(LiftedFrame& f, GuestContext& g, bool& done) {
    const uint32_t o = g.esi;
    done = true;
    if (read_u32(o + GOBJ_ACTION) == ACTION_FLIGHT_END) {
        if (!player_own(o)) return leave_flight(f, g, 0x422DD6, flight_end_speed_other.get());
        if (clip_past(g, flight_end_fraction.get())) return leave_flight(f, g, 0x422E2A, flight_end_speed_player.get());
        set_bit(o + GOBJ_BYTE_AF, GOBJ_AF_NO_HORIZONTAL_STEP);
        write_f32(o + GOBJ_MOVE_SCALE, ENDING_MOVE_SCALE);
        if (read_u8(CONTROL_UP) & CONTROL_RELEASED) {
            clear_bit(o + GOBJ_BYTE_AF, GOBJ_AF_NO_HORIZONTAL_STEP);
            set_bit(o + GOBJ_BYTE_AF, GOBJ_AF_SCALED_STEP);
            project_move_scale(o, PROJ_MODE3_MOVE_SCALE);
        }
    }
    if ((read_u8(o + GOBJ_BYTE_AF) & GOBJ_AF_TAKEOFF_CLIP) && read_u32(o + GOBJ_ACTION) == ACTION_FLY_TAKEOFF &&
        clip_past(g, takeoff_clip_fraction.get()))
        clear_bit(o + GOBJ_BYTE_AF, GOBJ_AF_TAKEOFF_CLIP);
    if (flight_up_lock.get() >= 0) {
        const double left = static_cast<double>(flight_up_lock.get()) - frame_delta.get();
        if (x87::store_chopped(f, 0x422EE0, unit, left, flight_up_lock.va)) return true;
        if (flight_up_lock.get() < 0) flight_up_lock.set(0);
    }
    if (o == PLAYER_OBJECT) {
        write_f32(o + GOBJ_ENERGY, static_cast<float>(static_cast<double>(read_f32(o + GOBJ_ENERGY)) -
                                                      frame_delta.get() * flight_energy_drain.get()));
        if (read_u8(o + GOBJ_BYTE_AD) & GOBJ_AD_DEEP_ACTOR)
            write_f32(o + GOBJ_ENERGY,
                      static_cast<float>(static_cast<double>(read_f32(o + GOBJ_ENERGY)) - frame_delta.get()));
    }
    if (at_most_ordered(read_f32(o + GOBJ_ENERGY), 0.0)) {
        write_u32(o + GOBJ_ENERGY, 0);
        return apply(f, g, 0x422F7B, ACTION_FLIGHT_END);
    }
    done = false;
    return false;
}

[[nodiscard]] bool flight(LiftedFrame& f, GuestContext& g) {
    const uint32_t o = g.esi;
    if (player_own(o)) last_vertical_speed.set(static_cast<float>(read_f64(o + GOBJ_VELOCITY_Y)));
    if (read_i32(current_project.get() + PROJ_SURFACE_LEVEL) == 0 &&
        (read_u8(o + GOBJ_BYTE_B0) & GOBJ_B0_FLIGHT_TRAIL)) {
        g.eax = PLAYER_OBJECT;
        if (call_direct(f, 0x422D2B, spawn_splash_particles)) return true;
    }
    escape_ends_target();
    if (read_u32(o + GOBJ_IMPACT) > HARD_IMPACT && read_u32(o + GOBJ_ACTION) != ACTION_FLIGHT_END)
        return apply(f, g, 0x422D87, ACTION_FLIGHT_END);
    if (player_own(o)) project_move_scale(o, PROJ_MODE3_MOVE_SCALE);
    bool done;
    if (flight_state(f, g, done)) return true;
    if (done) return false;
    if (arrows(f, g, {0x422F8F, 0x422FA3, 0x422FC2, 0x422FD6}, false)) return true;
    clear_bit(o + GOBJ_BYTE_AA, GOBJ_AA_STEP_BOOST);
    if (held(CONTROL_ALT) && take_nearby(f, g, {0x422FF0, 0x422FF0, 0x42300E, 0x42301E}, false)) return true;
    if (held(CONTROL_ALT)) {
        if (held(CONTROL_DOWN) && held(CONTROL_CTRL)) return apply(f, g, 0x42305A, ACTION_DIVE);
        if (read_u8(o + GOBJ_BYTE_AC) & GOBJ_AC_ALT_CHOICE) {
            set_bit(o + GOBJ_BYTE_AA, GOBJ_AA_STEP_BOOST);
            if (apply(f, g, 0x423080, ACTION_FLY_BOOSTED)) return true;
        } else if (read_u8(o + GOBJ_BYTE_AF) & GOBJ_AF_TAKEOFF_CLIP) {
            set_bit(o + GOBJ_BYTE_AA, GOBJ_AA_STEP_BOOST);
            if (apply(f, g, 0x4230A6, ACTION_FLY_TAKEOFF)) return true;
        } else if (apply(f, g, 0x4230B4, ACTION_FLY)) {
            return true;
        }
    }
    return (read_u8(CONTROL_ALT) & CONTROL_RELEASED) && apply(f, g, 0x4230CE, ACTION_FLIGHT_END);
}

[[nodiscard]] bool beneath(LiftedFrame& f, GuestContext& g) {
    const uint32_t o = g.esi;
    clear_bit(o + GOBJ_BYTE_AA, GOBJ_AA_STEP_BOOST);
    if (o == PLAYER_OBJECT && read_u32(o + GOBJ_IMPACT) > HARD_IMPACT) {
        write_u32(o + GOBJ_IMPACT, 0);
        write_f32(o + GOBJ_GAUGE, static_cast<float>(static_cast<double>(read_f32(o + GOBJ_GAUGE)) +
                                                     static_cast<double>(impact_gauge_change.get())));
    }
    escape_ends_target();
    if (player_own(o)) project_move_scale(o, PROJ_MODE2_MOVE_SCALE);
    if (arrows(f, g, {0x422BB6, 0x422BCA, 0x422BDE, 0x422BF2}, true)) return true;
    if ((read_u8(o + GOBJ_BYTE_AD) & GOBJ_AD_DEEP_ACTOR) && held(CONTROL_CTRL)) {
        g.eax = o;
        if (call_direct(f, 0x422C14, spawn_particles_a)) return true;
        g.eax = g.esi;
        if (slow_tick.get() != 0 && call_direct(f, 0x422C26, spawn_effect)) return true;
    }
    if (held(CONTROL_ALT) && take_nearby(f, g, {0x422C3C, 0x422C5A, 0x422C83, 0x422C93}, true)) return true;
    if (held(CONTROL_ALT))
        return apply(f, g, 0x422CC5,
                     (read_u8(g.esi + GOBJ_BYTE_AC) & GOBJ_AC_ALT_CHOICE) ? ACTION_SWIM_B : ACTION_SWIM_A);
    return false;
}

template <bool (*Body)(LiftedFrame&, GuestContext&)>
void mode_routine(LiftedFrame& f, uint32_t frame) {
    GuestContext& g = guest();
    if (stack_check_frame(f, frame)) return;
    guest_push_registers(SAVES);
    g.esi = g.eax;
    g.ebp = g.esp;
    g.esp -= LOCALS;
    write_u32(local(g, L_PROXIMITY), g.edx);
    if (Body(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
}  // namespace

// 0x422CD7 player_control_mode3: eax = the controlled object, edx = the
// proximity flag (kept, never read). Flight: turns and pitch, the energy
// drain, the pick-up and the flight actions, and the end of the flight
// into motion mode 1. Preserves ebx, ecx, esi, edi, ebp.
void sub_00422CD7() {
    LiftedFrame f = lifted_enter(0x422CD7);
    mode_routine<flight>(f, LIFTED_FRAME(28));
}
LIFTED_FUNCTION(0x422CD7, sub_00422CD7);

// 0x422AF2 player_control_mode2: eax = the controlled object, edx = the
// proximity flag (kept, never read). Beneath the surface: hard collisions
// raise the second gauge, Ctrl fires, Alt takes and swims. Preserves ebx,
// ecx, esi, edi, ebp.
void sub_00422AF2() {
    LiftedFrame f = lifted_enter(0x422AF2);
    mode_routine<beneath>(f, LIFTED_FRAME(28));
}
LIFTED_FUNCTION(0x422AF2, sub_00422AF2);

// 0x42364A update_control_word_twin: eax = the word, edx = the input; the
// effect of update_control_word. Preserves ebx, ecx, esi, edi, ebp.
void sub_0042364A() {
    LiftedFrame f = lifted_enter(0x42364A);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint32_t word = g.eax;
    const bool down = g.edx != 0;
    write_u8(word, read_u8(word) & ~CONTROL_CHANGED);
    if (down && (read_u8(word) & CONTROL_RELEASED)) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    if (!down && (read_u8(word) & CONTROL_HELD)) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    if (down)
        write_u8(word, static_cast<uint8_t>((read_u8(word) | CONTROL_HELD) & ~CONTROL_RELEASED));
    else
        write_u8(word, static_cast<uint8_t>((read_u8(word) | CONTROL_RELEASED) & ~CONTROL_HELD));
    lifted_return(f);
}
LIFTED_FUNCTION(0x42364A, sub_0042364A);

// 0x4236C1 update_control_word_tick_repeat: eax = the word, edx = the input.
// Held and changed bits only (bit 1 is never touched); a held key changes
// again in every slow tick. Preserves ebx, ecx, esi, edi, ebp.
void sub_004236C1() {
    LiftedFrame f = lifted_enter(0x4236C1);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    const uint32_t word = g.eax;
    const bool down = g.edx != 0;
    write_u8(word, read_u8(word) & ~CONTROL_CHANGED);
    if (down && !(read_u8(word) & CONTROL_HELD)) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    if (!down && (read_u8(word) & CONTROL_HELD)) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    if (down)
        write_u8(word, read_u8(word) | CONTROL_HELD);
    else
        write_u8(word, read_u8(word) & ~CONTROL_HELD);
    if ((read_u8(word) & CONTROL_HELD) && slow_tick.get() == 1) write_u8(word, read_u8(word) | CONTROL_CHANGED);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4236C1, sub_004236C1);
