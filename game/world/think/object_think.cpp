// The per-frame object pass, one object's think (rates, levelling, the
// action-effect blocks and the animation tail) and the ground pitch.
#include <cmath>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/sound/sound.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

// Cut-off factors that object_think reads from guest memory and passes to cut_off, where
// frame_delta scales them.
inline constexpr GuestGlobal<double> yaw_rate_floor{0x4C3548};
inline constexpr GuestGlobal<double> roll_rate_floor{0x4C3550};
inline constexpr GuestGlobal<double> pitch_rate_floor{0x4C3558};
inline constexpr uint32_t K_ACTION_19 = 0x4C3560, K_ACTION_57 = 0x4C3568, K_ACTIONS_20 = 0x4C3570,
                          K_ACTION_23 = 0x4C3578, K_ACTION_58 = 0x4C3580, K_ACTION_35 = 0x4C3588,
                          K_ACTION_24 = 0x4C3590;  // f64 fractions of frame_count

// object_think's frame: 356 bytes of locals below ebp.
inline constexpr uint32_t THINK_LOCALS = 356;
// The helpers below reach these slots through g.ebp, so they work only while object_think's frame
// is current. Sound descriptors use the rest of the frame at places 36, 56, and so on to 356,
// twenty bytes apart; the last starts at the very bottom of the locals.
inline constexpr uint32_t L_RESULT = 4, L_OBJECT = 8, L_TRIGGER = 12, L_ABS_RATE = 16;
// SoundDescriptor fields.
inline constexpr uint32_t SD_SOURCE = 0, SD_SOUND = 4, SD_FLAGS = 8, SD_OBJECT = 12;

bool has_bits(uint32_t va, uint8_t bits) { return (read_u8(va) & bits) != 0; }
// Expects 0..4095 and answers -2048..2047, so 4000 becomes -96 and shifts then pull toward 0 along
// the short way.
int32_t signed_angle(int32_t a) { return a > 2047 ? a - 4096 : a; }
// The inverse of signed_angle: -96 becomes 4000, and sums past a full turn wrap, 4100 becoming 4.
uint32_t angle_mask(int32_t a) { return static_cast<uint32_t>(a) & 0xFFF; }
int32_t i32_at(uint32_t va) { return read_i32(va); }


// The rate at va is dropped when frame_delta x floor exceeds |rate|.
[[nodiscard]] bool cut_off(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t rate, double floor) {
    // The integer rate goes through crt_abs and is then compared as a double. With frame_delta 2
    // and floor 1.5 the threshold is 3, so a rate of -2 is zeroed while 3 stays, because equality
    // does not cut.
    g.eax = read_u32(rate);
    if (call_direct(f, site, crt_abs)) return true;
    write_u32(g.ebp - L_ABS_RATE, g.eax);
    const double a = static_cast<double>(read_i32(g.ebp - L_ABS_RATE));
    if (frame_delta.get() * floor > a) write_u32(rate, 0);
    return false;
}

// trunc(frame_count x c) into the trigger slot, c an f64 or the widened f32.
[[nodiscard]] bool trigger_of(LiftedFrame& f, GuestContext& g, ReturnVa site, double c) {
    // The trigger is a whole frame number, cut toward zero: 25 frames at a fraction of 0.5 give
    // 12.5, stored as 12. trigger_passed reads the slot afterwards, so this must run first.
    const uint32_t o = read_u32(g.ebp - L_OBJECT);
    fpu_load(static_cast<double>(i32_at(o + OBJ_CURRENT_FRAME_COUNT)) * c);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(g.ebp - L_TRIGGER, fistp32(unit, site.va));
    return false;
}

// The attack fraction when its bits without the sign are not zero, else
// the block's default fraction.
[[nodiscard]] bool fraction_or(LiftedFrame& f, GuestContext& g, ReturnVa factor_site, ReturnVa default_site,
                               uint32_t constant) {
    const uint32_t o = read_u32(g.ebp - L_OBJECT);
    // Masking off the sign bit makes both +0 and -0 mean "no fraction set". Each branch passes its
    // own return site.
    if (read_u32(o + OBJ_ATTACK_FRACTION) & 0x7FFFFFFFu)
        return trigger_of(f, g, factor_site, static_cast<double>(read_f32(o + OBJ_ATTACK_FRACTION)));
    return trigger_of(f, g, default_site, read_f64(constant));
}

// fild [trigger]; fcomp frame_pos; fnstsw ax; sahf; jae skip.
bool trigger_passed(LiftedFrame& f, GuestContext& g) {
    // The comparison is strict: with trigger 12, position 12.0 does not pass and 12.5 does.
    // Nothing is latched here, so it stays true for later positions; object_think's test of
    // OBJ_CLIP_EVENTS_ARMED decides whether the blocks run at all.
    const uint32_t o = read_u32(g.ebp - L_OBJECT);
    const double k = static_cast<double>(read_i32(g.ebp - L_TRIGGER));
    fnstsw_ax(x87_order(k, static_cast<double>(read_f32(o + OBJ_FRAME_POSITION))));
    sahf(f);
    return f.cond(COND_B);
}

// Fills the descriptor at ebp - place and plays it.
[[nodiscard]] bool sound(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t place, uint8_t source, uint32_t id,
                         uint8_t flags, bool with_object = true) {
    // The descriptor is built in the guest frame because play_sound receives its address in eax.
    // With with_object false the SD_OBJECT field is not written.
    const uint32_t d = g.ebp - place;
    write_u8(d + SD_SOURCE, source);
    write_u32(d + SD_SOUND, id);
    write_u8(d + SD_FLAGS, flags);
    if (with_object) write_u32(d + SD_OBJECT, read_u32(g.ebp - L_OBJECT));
    g.eax = d;
    return call_direct(f, site, play_sound);
}

[[nodiscard]] bool effect(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = read_u32(g.ebp - L_OBJECT);
    return call_direct(f, site, spawn_effect);
}

[[nodiscard]] bool drop(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.ecx = 50;
    g.ebx = 0;
    g.edx = read_u32(g.ebp - L_OBJECT);
    g.eax = 2;
    return call_direct(f, site, drop_item_at_object);
}

// (m x frame_count) / d, the product in 32 bits, idiv's quotient.
int32_t share(uint32_t o, uint32_t m, uint32_t d) {
    // Multiplying first keeps the precision: 22 frames at 3/5 give 66 / 5 = 13, while dividing
    // first would give 12. The high dword copies the product's sign, as the 64-bit dividend of a
    // signed division needs.
    const uint32_t p = m * read_u32(o + OBJ_CURRENT_FRAME_COUNT);
    const uint32_t high = static_cast<int32_t>(p) < 0 ? 0xFFFFFFFFu : 0;
    return static_cast<int32_t>(divide_i64_by_i32(high, p, d).quotient);
}

// The action-effect blocks, in their order. True: unwound.
[[nodiscard]] bool action_effects(LiftedFrame& f, GuestContext& g) {
    // Each block reads the current action afresh from the object, so a change made by a call in
    // one block is seen by the blocks after it. Within a block the sound comes before the effect,
    // and the effect before any drop.
    const auto o = [&] { return read_u32(g.ebp - L_OBJECT); };
    const auto action = [&] { return read_i32(o() + OBJ_CURRENT_ACTION); };
    if (action() >= 16 && action() <= 18) {
        if (read_u32(o() + OBJ_ATTACK_FRACTION) & 0x7FFFFFFFu) {
            if (trigger_of(f, g, 0x407E3E, static_cast<double>(read_f32(o() + OBJ_ATTACK_FRACTION)))) return true;
        } else {
            const uint32_t c = read_u32(o() + OBJ_CURRENT_FRAME_COUNT);
            // Halves with rounding toward zero: the logical shift adds 1 to a negative count
            // before the arithmetic shift, so 25 gives 12 and -5 gives -2.
            write_i32(g.ebp - L_TRIGGER, static_cast<int32_t>(c + (c >> 31)) >> 1);
        }
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x407E8D, 36, 1, 22, 0x01)) return true;
            if (effect(f, g, 0x407E95)) return true;
        }
    }
    if (action() == 19) {
        if (fraction_or(f, g, 0x407EC1, 0x407EDA, K_ACTION_19)) return true;
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x407F0B, 56, 1, 8, 0x01)) return true;
            if (effect(f, g, 0x407F13)) return true;
        }
    }
    if (action() == 57) {
        const double health = static_cast<double>(read_f32(o() + OBJECT_HEALTH));
        // The flags come from comparing 0.0 with health, so COND_B holds when health is above
        // zero; at exactly zero the block is skipped.
        fnstsw_ax(x87_order(0.0, health));
        sahf(f);
        if (f.cond(COND_B)) {
            if (trigger_of(f, g, 0x407F40, read_f64(K_ACTION_57))) return true;
            if (trigger_passed(f, g)) {
                if (sound(f, g, 0x407F71, 76, 1, 0, 0x00)) return true;
                if (effect(f, g, 0x407F79)) return true;
            }
        }
    }
    if (action() >= 20 && action() <= 22) {
        if (fraction_or(f, g, 0x407FB3, 0x407FCC, K_ACTIONS_20)) return true;
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x407FFD, 96, 1, 22, 0x21)) return true;
            if (effect(f, g, 0x408005)) return true;
        }
    }
    if (action() == 23) {
        if (fraction_or(f, g, 0x408031, 0x40804A, K_ACTION_23)) return true;
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x40807B, 116, 1, 22, 0x21)) return true;
            if (effect(f, g, 0x408083)) return true;
        }
    }
    if (action() >= 54 && action() <= 56) {
        const uint32_t c = read_u32(o() + OBJ_CURRENT_FRAME_COUNT);
        // The same halving as for actions 16 to 18, but here the object's attack fraction is not
        // consulted.
        write_i32(g.ebp - L_TRIGGER, static_cast<int32_t>(c + (c >> 31)) >> 1);
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x4080F0, 136, 1, 21, 0x11)) return true;
            if (effect(f, g, 0x4080F8)) return true;
        }
    }
    if (action() == 58) {
        if (trigger_of(f, g, 0x408118, read_f64(K_ACTION_58))) return true;
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x408158, 156, 1, 5, 0x11)) return true;
            if (effect(f, g, 0x408160)) return true;
        }
    }
    if (action() == 35) {
        if (trigger_of(f, g, 0x408180, read_f64(K_ACTION_35))) return true;
        if (trigger_passed(f, g)) {
            if (sound(f, g, 0x4081C0, 176, 1, 5, 0x11)) return true;
            if (effect(f, g, 0x4081C8)) return true;
        }
    }
    // One row per pair of actions that also drops an item. The trigger is m/d of the frame count,
    // place is the sound descriptor's slot, and the three sites are the return addresses of the
    // sound, effect and drop calls.
    struct Drop {
        uint32_t pair, m, d, place, id;
        uint8_t flags;
        uint32_t sound_site, effect_site, drop_site;
    };
    static constexpr Drop DROPS[] = {
        {28, 3, 5, 196, 19, 0x11, 0x408233, 0x40823B, 0x40824F},
        {30, 2, 3, 216, 18, 0x11, 0x4082B9, 0x4082C1, 0x4082D5},
        {32, 2, 3, 236, 19, 0x00, 0x408336, 0x40833E, 0x408352},
    };
    for (const Drop& d : DROPS) {
        // Clearing the low bit lets one row serve an even action and the odd one after it: 29 &
        // 0xFFFE is 28, so 28 and 29 both match the first row. The mask also discards the upper 16
        // bits.
        if ((read_u32(o() + OBJ_CURRENT_ACTION) & 0xFFFE) != d.pair) continue;
        write_i32(g.ebp - L_TRIGGER, share(o(), d.m, d.d));
        if (!trigger_passed(f, g)) continue;
        // A row without flags also plays its sound without an object, which is the case for the
        // 32/33 row.
        if (sound(f, g, ReturnVa::at(d.sound_site), d.place, 1, d.id, d.flags, d.flags != 0)) return true;
        if (effect(f, g, ReturnVa::at(d.effect_site))) return true;
        if (drop(f, g, ReturnVa::at(d.drop_site))) return true;
    }
    // The request is cleared only after run_menu returns normally, so it opens the menu once;
    // before the trigger frame it stays pending.
    if (action() == 24 && menu_open_pending.get() != 0) {
        if (trigger_of(f, g, 0x40837B, read_f64(K_ACTION_24))) return true;
        if (trigger_passed(f, g)) {
            if (call_direct(f, 0x408394, run_menu)) return true;
            menu_open_pending.set(0);
        }
    }
    return false;
}

// A sound for the start of a clip. The predicate receives the current action and whether
// BANKS_WHEN_TURNING is set; place is the descriptor's offset below ebp.
struct PoseSound {
    uint32_t place, id, site;
    bool (*when)(int32_t action, bool variant);
};
// Rows are independent and more than one can match: action 5 without the variant flag passes both
// the third row, since 5 & 0xFFFE is 4, and the fourth, so two sounds play. Separate places keep
// their descriptors apart.
inline constexpr PoseSound POSE_SOUNDS[] = {
    {276, 14, 0x408470, [](int32_t a, bool v) { return (a & 0xFFFE) == 2 && !v; }},
    {296, 3, 0x4084B0, [](int32_t a, bool) { return (a & 0xFFFE) == 10 || a == 9; }},
    {316, 15, 0x4084F8, [](int32_t a, bool v) { return ((a & 0xFFFE) == 4 || (a & 0xFFFE) == 44) && !v; }},
    {336, 0, 0x408528, [](int32_t a, bool) { return a == 5; }},
    {356, 1, 0x408560, [](int32_t a, bool) { return surface_level.get() != 0 && a == 6; }},
};

// The animation tail. True: unwound.
[[nodiscard]] bool animation_tail(LiftedFrame& f, GuestContext& g) {
    const auto o = [&] { return read_u32(g.ebp - L_OBJECT); };
    g.eax = o();
    // The animation must advance first, because the flags tested below are read after this call
    // and choose the path.
    if (call_direct(f, 0x4083A8, object_update_animation)) return true;
    if (has_bits(o() + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING)) {
        g.eax = o();
        // While a clip switch is pending, one of two moves runs and the pose and start sounds are
        // skipped. eax is loaded before the test and serves whichever call is taken.
        if (has_bits(o() + OBJ_FLAGS_AA, PAIR_SWITCH)) {
            if (call_direct(f, 0x4083C6, object_animated_move_b)) return true;
        } else {
            if (call_direct(f, 0x4083D3, object_animated_move_a)) return true;
        }
        // Steering follows the move on both paths and needs a mount node A, since object_steer
        // turns that node without checking it.
        if (read_u32(o() + OBJ_MOUNT_NODE_A) != 0) {
            g.eax = o();
            if (call_direct(f, 0x4083EA, object_steer)) return true;
        }
        return false;
    }
    // The sound call sits inside the condition: it runs for action 8 alone, and the return is
    // taken only if it unwound. It does not depend on CLIP_RESTART, unlike the sounds below.
    if (read_i32(o() + OBJ_CURRENT_ACTION) == 8 && sound(f, g, 0x408420, 256, 1, 23, 0x11)) return true;
    if (has_bits(o() + OBJ_FLAGS_A8, CLIP_RESTART)) {
        g.eax = o();
        if (call_direct(f, 0x408436, object_pose_frame)) return true;
        for (const PoseSound& s : POSE_SOUNDS) {
            // Flag and action are read again for every row, since play_sound runs between rows.
            const bool variant = has_bits(o() + OBJ_FLAGS_AD, BANKS_WHEN_TURNING);
            if (!s.when(read_i32(o() + OBJ_CURRENT_ACTION), variant)) continue;
            if (sound(f, g, ReturnVa::at(s.site), s.place, 1, s.id, 0x11)) return true;
        }
    }
    g.eax = o();
    if (call_direct(f, 0x40856E, object_animated_move_c)) return true;
    if (read_u32(o() + OBJ_MOUNT_NODE_A) != 0) {
        g.eax = o();
        if (call_direct(f, 0x408585, object_steer)) return true;
    }
    return false;
}

}  // namespace

// 0x407089 update_all_objects. Advances the live effect slots by their
// flags, thinks the attached-zone carrier, then every table object with a
// model set that is in play and thinks; an object out of play goes back to
// its actor entry. eax = 1; keeps ebx, ecx, edx, esi, edi, ebp.
void sub_00407089() {
    LiftedFrame f = lifted_enter(0x407089);
    GuestContext& g = guest();
    // As in the other functions here, a true answer from stack_check or a call ends the function
    // without restoring the frame.
    if (stack_check(f, 40)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 12;
    constexpr uint32_t L_RECORD = 12, L_INDEX = 8, L_PASS_RESULT = 4;
    const auto record = [&] { return read_u32(g.ebp - L_RECORD); };
    // The index and record live in the guest frame, not in host variables, so both are read back
    // from memory at each use.
    for (write_u32(g.ebp - L_INDEX, 0); read_u32(g.ebp - L_INDEX) < EFFECT_SLOT_COUNT;
         write_u32(g.ebp - L_INDEX, read_u32(g.ebp - L_INDEX) + 1)) {
        write_u32(g.ebp - L_RECORD, EFFECT_SLOTS + GAME_OBJECT_SIZE * read_u32(g.ebp - L_INDEX));
        if (has_bits(record() + OBJ_FLAGS_AB, OUT_OF_PLAY)) continue;
        if (!has_bits(record() + OBJ_FLAGS_A8, SET_IN_USE)) continue;
        // Fading and active are separate flags, and a slot with both gets all four calls. The
        // active flag is read after effect_fade, so a change made there counts in the same pass.
        if (has_bits(record() + OBJ_FLAGS_A9, EFFECT_FADING)) {
            g.eax = record();
            if (call_direct(f, 0x4070F0, effect_motion)) return;
            g.eax = record();
            if (call_direct(f, 0x4070FB, effect_fade)) return;
        }
        if (has_bits(record() + OBJ_FLAGS_AA, EFFECT_ACTIVE)) {
            g.eax = record();
            if (call_direct(f, 0x407118, update_effect)) return;
            g.eax = record();
            if (call_direct(f, 0x407123, resolve_effect_hits)) return;
        }
    }
    if (call_direct(f, 0x407142, attached_zone_carrier)) return;
    write_u32(g.ebp - L_RECORD, g.eax);
    // The carrier address comes back in eax and may be 0. The zones are updated after the carrier
    // has thought, and not at all when there is no carrier or it is out of play.
    if (record() != 0 && !has_bits(record() + OBJ_FLAGS_AB, OUT_OF_PLAY)) {
        g.eax = record();
        if (call_direct(f, 0x40715A, object_think)) return;
        if (call_direct(f, 0x40715F, update_attached_zones)) return;
    }
    for (write_u32(g.ebp - L_INDEX, 0); read_u32(g.ebp - L_INDEX) < THINK_OBJECT_COUNT;
         write_u32(g.ebp - L_INDEX, read_u32(g.ebp - L_INDEX) + 1)) {
        write_u32(g.ebp - L_RECORD, GAME_OBJECTS + GAME_OBJECT_SIZE * read_u32(g.ebp - L_INDEX));
        // Thinking takes all three conditions: in play, a model set, and no NO_THINK flag.
        if (!has_bits(record() + OBJ_FLAGS_AB, OUT_OF_PLAY) && has_bits(record() + OBJ_FLAGS_A9, HAS_MODEL_SET) &&
            !has_bits(record() + OBJ_FLAGS_AD, NO_THINK)) {
            g.eax = record();
            if (call_direct(f, 0x40718D, object_think)) return;
        }
        // The flag is tested again rather than with an else, so an object that leaves play during
        // its own think is placed in the same pass. Objects that do not think are covered too.
        if (has_bits(record() + OBJ_FLAGS_AB, OUT_OF_PLAY)) {
            g.eax = record();
            if (call_direct(f, 0x4071A6, place_object_from_entry)) return;
        }
    }
    write_u32(g.ebp - L_PASS_RESULT, 1);
    g.eax = 1;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x407089, sub_00407089);

// 0x407B51 object_think: eax = object. The surface state, the turn, roll
// and pitch rates with their decay and cut-off, the ground pitch and the
// levelling; for an object with a model set the action effects, the
// animation, one animated move, the start-of-action sounds and steering.
// eax = 1, or 0 without a model set; keeps ebx, ecx, edx, esi, edi, ebp.
void sub_00407B51() {
    LiftedFrame f = lifted_enter(0x407B51);
    GuestContext& g = guest();
    if (stack_check(f, 384)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= THINK_LOCALS;
    write_u32(g.ebp - L_OBJECT, g.eax);
    const auto o = [&] { return read_u32(g.ebp - L_OBJECT); };
    // The result is passed in and the frame released in one place; eax is outside the set of
    // registers popped afterwards.
    const auto leave = [&](uint32_t result) {
        write_u32(g.ebp - L_RESULT, result);
        g.eax = result;
        g.esp = g.ebp;
        guest_pop_registers(SAVE_EBX_TO_EBP);
        lifted_return(f);
    };
    // eax still holds the object from entry, which is why it is not loaded again before this call.
    if (call_direct(f, 0x407B6F, update_surface_state)) return;
    // The angles take the full rates before the decay below reduces them. The sum wraps, so a yaw
    // of 4090 with a rate of 10 becomes 4.
    write_u32(o() + OBJECT_YAW, angle_mask(static_cast<int32_t>(read_u32(o() + OBJECT_YAW) + read_u32(o() + OBJ_YAW_RATE))));
    write_u32(o() + OBJ_ROLL, angle_mask(static_cast<int32_t>(read_u32(o() + OBJ_ROLL) + read_u32(o() + OBJ_ROLL_RATE))));
    write_u32(o() + OBJ_PITCH,
              angle_mask(static_cast<int32_t>(read_u32(o() + OBJ_PITCH) + read_u32(o() + OBJ_PITCH_RATE))));
    // Takes off the rate's own shifted part: 100 becomes 50 with shift 1 and 75 with shift 2.
    // Rounding is downward, so -1 reaches 0 but a rate of 1 stays 1; cut_off is what removes such
    // small leftovers.
    const auto decay = [&](uint32_t field, int shift) {
        const uint32_t r = read_u32(field);
        write_u32(field, r - static_cast<uint32_t>(static_cast<int32_t>(r) >> shift));
    };
    decay(o() + OBJ_YAW_RATE, 1);
    decay(o() + OBJ_ROLL_RATE, 2);
    decay(o() + OBJ_PITCH_RATE, 2);
    if (cut_off(f, g, 0x407BD8, o() + OBJ_YAW_RATE, yaw_rate_floor.get())) return;
    if (cut_off(f, g, 0x407C06, o() + OBJ_ROLL_RATE, roll_rate_floor.get())) return;
    if (cut_off(f, g, 0x407C34, o() + OBJ_PITCH_RATE, pitch_rate_floor.get())) return;
    g.eax = o();
    // Must precede the levelling, which then pulls the aligned pitch back toward 0. With a pitch
    // target of 400 and shifts of 1 here and 2 there, a pitch of 0 goes to 200 and then 150, and
    // it comes to rest at 240, where the gain and loss are both 80.
    if (call_direct(f, 0x407C62, object_align_pitch_to_ground)) return;
    // Moves an angle toward 0 by its own shifted part: 4000 is -96, loses -24 and is stored as
    // -72, or 4024. Without the signed step it would sink through the long side of the circle.
    const auto level = [&](uint32_t field, int shift) {
        const int32_t a = signed_angle(read_i32(field));
        write_u32(field, angle_mask(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(a >> shift))));
    };
    // In motion mode 1 roll and pitch both level and their rates are cleared, so object_steer, run
    // later in this think, reads a pitch rate of 0 for mount B. In other modes pitch and the rates
    // carry on and only roll levels.
    if (read_u32(o() + OBJ_MOTION_MODE) == 1) {
        // Action 4 levels by a sixteenth per think instead of a quarter.
        const int shift = read_i32(o() + OBJ_CURRENT_ACTION) == 4 ? 4 : 2;
        level(o() + OBJ_ROLL, shift);
        level(o() + OBJ_PITCH, shift);
        write_u32(o() + OBJ_ROLL_RATE, 0);
        write_u32(o() + OBJ_PITCH_RATE, 0);
    } else {
        level(o() + OBJ_ROLL, 2);
    }
    // A model set of -1 ends the think here; the angles and rates have already been updated.
    if (read_u32(o() + OBJ_MODEL_SET) == 0xFFFFFFFFu) {
        leave(0);
        return;
    }
    // The effects run before animation_tail, so triggers are compared with the frame position as
    // it stood before this think's animation update.
    if (read_u32(o() + OBJ_CLIP_EVENTS_ARMED) != 0 && !has_bits(o() + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING)) {
        if (action_effects(f, g)) return;
    }
    if (animation_tail(f, g)) return;
    leave(1);
}
LIFTED_FUNCTION(0x407B51, sub_00407B51);

// 0x4079F3 object_align_pitch_to_ground: eax = object. In motion mode 1
// the pitch eases one step toward the ground's slope (half the way, or an
// eighth upward for a motion variant). eax = the object; keeps the rest.
void sub_004079F3() {
    LiftedFrame f = lifted_enter(0x4079F3);
    GuestContext& g = guest();
    if (stack_check(f, 44)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= 16;
    constexpr uint32_t L_ALIGN_OBJECT = 16, L_TARGET = 8, L_STEP = 4;
    write_u32(g.ebp - L_ALIGN_OBJECT, g.eax);
    const uint32_t o = g.eax;
    if (read_u32(o + OBJ_MOTION_MODE) == 1) {
        const int32_t slope = read_i32(o + OBJ_GROUND_SLOPE);
        const bool variant = has_bits(o + OBJ_FLAGS_AD, BANKS_WHEN_TURNING);
        // The target is the negated slope, except that MODIFIER_EXEMPT without the variant flag
        // gives a sixteenth of the slope with its sign kept. A slope of 160 gives -160, or 10 in
        // the exempt case; the variant flag is tested first and wins.
        int32_t target;
        if (variant)
            target = static_cast<int32_t>(0u - static_cast<uint32_t>(slope));
        else if (has_bits(o + OBJ_FLAGS_A8, MODIFIER_EXEMPT))
            target = slope >> 4;
        else
            target = static_cast<int32_t>(0u - static_cast<uint32_t>(slope));
        write_i32(g.ebp - L_TARGET, target);
        // The field briefly holds a signed pitch, so the difference below is taken between signed
        // values; the final mask restores 0..4095.
        if (read_i32(o + OBJ_PITCH) > 2047) write_u32(o + OBJ_PITCH, read_u32(o + OBJ_PITCH) - 4096);
        const int32_t pitch = read_i32(o + OBJ_PITCH);
        const int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(target) - static_cast<uint32_t>(pitch));
        // Only a variant whose target is not below its pitch gets the slow shift. From pitch 0, a
        // target of 80 moves it by 10, while a target of -80 moves it by -40, stored as 4056.
        const int shift = variant && !(target < pitch) ? 3 : 1;
        // The shift rounds down, so with shift 3 a gap of 1 to 7 gives no step and the pitch can
        // rest just below its target.
        write_i32(g.ebp - L_STEP, diff >> shift);
        write_u32(o + OBJ_PITCH, (static_cast<uint32_t>(pitch) + read_u32(g.ebp - L_STEP)) & 0xFFF);
    }
    g.eax = read_u32(g.ebp - L_ALIGN_OBJECT);
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4079F3, sub_004079F3);
