// The per-frame pass over the location's rules: timers, the eleven
// conditions against the controlled object and the rule's two actors, and
// the fixed sequence of actions of a rule that fires.
#include <cmath>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/system/system_globals.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"

namespace {

UnitState unit;

constexpr uint32_t NONE = 0xFFFFFFFFu;
// The frame below the saved registers: [ebp-4] subject, [ebp-8] verdict,
// [ebp-0x28] movie path, [ebp-0x2F8] the launch direction's scratch record.
constexpr uint32_t L_SUBJECT = 0x4, L_VERDICT = 0x8, L_PATH = 0x28, L_SCRATCH = 0x2F8;
// The scratch record starts at the frame's lowest address, so L_SCRATCH and LOCALS must stay
// equal. Its room ends where the movie path begins: 0x2F8 - 0x28 = 0x2D0, or 720 bytes.
constexpr uint32_t LOCALS = 0x2F8;
// The path buffer fills [ebp-0x28] up to [ebp-8], so the verdict's slot follows it directly. A
// path one byte too long would change the verdict.
constexpr uint32_t PATH_SIZE = 32;
constexpr uint32_t ACTOR_COUNT = 16, REGION_COUNT = 12;
constexpr uint32_t MAX_REGION_POINTS = 16;
constexpr uint32_t REGION_POINT_COUNT = REGION_LAST_POINT;  // i32 at +0xE4
constexpr uint32_t REGION_LAST_OBSTACLE = 0xF8;             // i32 index of its last obstacle
constexpr uint32_t ENTRY_NAME = 0x0C;           // ProjectEntry192's model base name
constexpr uint32_t OBJ_FLAGS_AC_NO_COLLECT = 0x08;  // byte +0xAC
constexpr uint32_t OBJ_HIT_VALUE = 0x114, OBJ_NEIGHBOUR_RANGE = 0x118;
constexpr uint32_t ACTION_DYING = 50;
constexpr uint8_t GAME_EVENT_RULE = 0x40;
constexpr uint8_t CAMERA_WATCH = 45;
constexpr uint32_t RULE_CAMERA_BLOCK = 0x6155C4;  // rule_camera_block: x, y, z, object, 90
constexpr uint32_t RULE_MOVIE_PATH_TEMPLATE = 0x4288A6;
constexpr uint32_t TIMER_RELOAD_FACTOR = 0x4C4DFC, BOOST_HEALTH = 0x4C4E00;
constexpr uint32_t SHOT_K_STILL = 0x4C4E04, SHOT_H_STILL = 0x4C4E0C, SHOT_K_MOVING = 0x4C4E14, SHOT_H_MOVING = 0x4C4E1C;
constexpr uint32_t VIEW_K_XZ = 0x4C4E24, VIEW_C_XZ = 0x4C4E2C, VIEW_K_Y = 0x4C4E34, VIEW_C_Y = 0x4C4E3C;
constexpr uint32_t LAUNCH_VECTOR = 0x18;  // f32 x3 of set_launch_direction's record

// These floats are kept as bit patterns because they are pushed as stack arguments or stored as
// raw 32-bit words.
constexpr uint32_t F32_120 = 0x42F00000u, F32_2000 = 0x44FA0000u, F32_0_3 = 0x3E99999Au;
constexpr uint32_t F32_100 = 0x42C80000u, F32_450 = 0x43E10000u, F32_0_2 = 0x3E4CCCCDu, F32_60 = 0x42700000u;

// The helpers below find the rule through g.esi and the locals through g.ebp, so both registers
// must hold the rule index and the frame base whenever one is called. Conditions and actions are
// read again at each test, so a change made by a called routine is seen by the next one.
uint32_t rule_of(const GuestContext& g) { return RULE_TABLE + RULE_SIZE * g.esi; }
uint32_t conditions(const GuestContext& g) { return read_u32(rule_of(g) + RULE_CONDITIONS); }
uint32_t actions(const GuestContext& g) { return read_u32(rule_of(g) + RULE_ACTIONS); }
uint32_t subject(const GuestContext& g) { return read_u32(g.ebp - L_SUBJECT); }
uint32_t verdict(const GuestContext& g) { return read_u32(g.ebp - L_VERDICT); }
void set_verdict(const GuestContext& g, uint32_t v) { write_u32(g.ebp - L_VERDICT, v); }
// Clears bit 0 alone; the other seven flag bits keep their values.
void disarm(const GuestContext& g) { write_u8(rule_of(g) + RULE_FLAGS, read_u8(rule_of(g) + RULE_FLAGS) & 0xFE); }
bool hidden(uint32_t o) { return (read_u32(o + GO_FLAGS) & GO_NODE_HIDDEN) != 0; }
// Bit 2 of the fourth byte is 0x04000000 of the flags word. This only records the state, so
// callers also hide the node itself through node_hide.
void set_hidden(uint32_t o) { write_u8(o + GO_FLAGS + 3, read_u8(o + GO_FLAGS + 3) | 0x04); }
// Dropping the sign bit makes -0.0 count as zero like +0.0; a NaN does not count as zero.
bool zero_bits(uint32_t bits) { return (bits & 0x7FFFFFFFu) == 0; }
// The rules' tests count a NaN as greater than 0.0 (a NaN timer blocks).
bool above_zero_or_nan(float v) { return std::isnan(v) || static_cast<double>(v) > 0.0; }

// The actor index of a rule field, or false for none: -1, and any index
// outside the 16 entries (damaged data), count as none.
bool actor_entry(const GuestContext& g, uint32_t field, uint32_t& entry) {
    const uint32_t n = read_u32(rule_of(g) + field);
    if (n >= ACTOR_COUNT) return false;
    entry = current_project.get() + PROJECT_ACTORS + PROJECT_ACTOR_SIZE * n;
    return true;
}
// eax = the object of the rule's actor, 0 when none. True: unwound.
bool find_actor(LiftedFrame& f, GuestContext& g, uint32_t field, ReturnVa ret) {
    uint32_t entry;
    // Clearing eax first lets callers test g.eax alone: an unusable index leaves 0 and still
    // returns false, which means that nothing unwound.
    g.eax = 0;
    if (!actor_entry(g, field, entry)) return false;
    g.eax = entry;
    return call_direct(f, ret, find_object_by_entry);
}
// The unsigned comparison rejects -1 as well as 12 and above. entry is written only when the
// result is true.
bool region_entry(const GuestContext& g, uint32_t& entry) {
    const uint32_t n = read_u32(rule_of(g) + RULE_REGION_B);
    if (n >= REGION_COUNT) return false;
    entry = current_project.get() + PROJECT_REGIONS + PROJECT_REGION_SIZE * n;
    return true;
}

// The timer steps and the conditions; the verdict is left in its slot.
bool evaluate(LiftedFrame& f, GuestContext& g) {
    // The returned bool reports unwinding, not the outcome, which stays in the verdict slot. The
    // verdict starts at 1 and the numbered conditions can only lower it. The timer steps can set
    // it back to 1, so they have to come before those conditions.
    set_verdict(g, 1);
    // A timer of zero skips both timer steps, so a rule with bit 0x10 or 0x80 is not held back by
    // it. A running timer with neither bit set still counts down, but blocks nothing.
    if (!zero_bits(read_u32(rule_of(g) + RULE_TIMER))) {
        const uint32_t r = rule_of(g);
        write_f32(r + RULE_TIMER, static_cast<float>(static_cast<double>(read_f32(r + RULE_TIMER)) - frame_delta.get()));
        // One-shot delay. With a timer of 5 and a frame delta of 2, the passes leave 3, 1 and -1;
        // the first two set the verdict to 0, the third sets it to 1, zeroes the timer and
        // disarms. The disarming comes before the other conditions, so if one of them fails in
        // that same pass the rule stays disarmed without having acted.
        if (conditions(g) & 0x10) {
            if (above_zero_or_nan(read_f32(r + RULE_TIMER))) {
                set_verdict(g, 0);
            } else {
                set_verdict(g, 1);
                write_f32(r + RULE_TIMER, 0.0f);
                disarm(g);
            }
        }
        // Repeating delay: on expiry the timer is loaded again from the rule's seconds and the
        // rule stays armed. If bit 0x10 has just expired too, this step finds 0.0, keeps the
        // verdict at 1 and starts the timer anew.
        if (conditions(g) & 0x80) {
            if (above_zero_or_nan(read_f32(r + RULE_TIMER))) {
                set_verdict(g, 0);
            } else {
                set_verdict(g, 1);
                write_f32(r + RULE_TIMER, static_cast<float>(static_cast<double>(read_f32(r + RULE_SECONDS)) *
                                                             static_cast<double>(read_f32(TIMER_RELOAD_FACTOR))));
            }
        }
    }
    uint32_t entry;
    // 1: object A near the subject, collected on the way.
    if (conditions(g) & 0x1) {
        if (find_actor(f, g, RULE_ACTOR_A, 0x4290F4)) return true;
        // A rule whose actor has no object passes this condition: the verdict is left as it was.
        // The other conditions that look up an actor's object treat a missing one the same way.
        if (g.eax) {
            g.edi = g.eax;
            if (hidden(g.edi)) {
                set_verdict(g, 0);
            } else {
                g.eax = subject(g);
                g.edx = g.edi;
                if (call_direct(f, 0x42910C, objects_within_400)) return true;
                set_verdict(g, verdict(g) & g.eax);
            }
            // The verdict here covers only the timers and this condition. A is therefore collected
            // before conditions 2 to 11 are tested, even if one of them then keeps the rule from
            // firing.
            if (verdict(g) == 1 && !(read_u8(g.edi + OBJ_FLAGS_AC) & OBJ_FLAGS_AC_NO_COLLECT) && !hidden(g.edi)) {
                g.eax = read_u32(g.edi + GO_NODE);
                if (call_direct(f, 0x42914A, node_hide)) return true;
                set_hidden(g.edi);
                write_f32(g.edi + OBJECT_HEALTH, 0.0f);
            }
        }
    }
    // 2: object B near the subject.
    if (conditions(g) & 0x40) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x429175)) return true;
        if (g.eax) {
            g.edi = g.eax;
            // Unlike condition 1, a hidden object fails here only when its 0x08 flag is clear.
            // With the flag set, a hidden B still goes through the distance test.
            if (!(read_u8(g.edi + OBJ_FLAGS_AC) & OBJ_FLAGS_AC_NO_COLLECT) && hidden(g.edi)) {
                set_verdict(g, 0);
            } else {
                g.eax = subject(g);
                g.edx = g.edi;
                if (call_direct(f, 0x4291A8, objects_within_400_or_550)) return true;
                set_verdict(g, verdict(g) & g.eax);
            }
        }
    }
    // 3: A and B near each other.
    if (conditions(g) & 0x1000) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x4291D0)) return true;
        if (g.eax) {
            // B is kept in edi because the second lookup overwrites eax. Both objects must be
            // found for the distance to count.
            g.edi = g.eax;
            if (find_actor(f, g, RULE_ACTOR_A, 0x4291EC)) return true;
            if (g.eax) {
                g.edx = g.edi;
                if (call_direct(f, 0x4291F8, objects_within_400_or_550)) return true;
                set_verdict(g, verdict(g) & g.eax);
            }
        }
    }
    // 4-6: the subject's items.
    if ((conditions(g) & 0x20) && actor_entry(g, RULE_ACTOR_A, entry)) {
        // The three item tests need only the actor's project entry, whose model base name is
        // looked up, so the actor need not exist as an object. Bit 0x20 demands A's item, 0x200
        // forbids A's and 0x2000 forbids B's. A result other than 1 counts as not carried.
        g.eax = subject(g);
        g.edx = entry + ENTRY_NAME;
        if (call_direct(f, 0x42922E, inventory_has_item)) return true;
        if (g.eax != 1) set_verdict(g, 0);
    }
    if ((conditions(g) & 0x200) && actor_entry(g, RULE_ACTOR_A, entry)) {
        g.eax = subject(g);
        g.edx = entry + ENTRY_NAME;
        if (call_direct(f, 0x429264, inventory_has_item)) return true;
        if (g.eax == 1) set_verdict(g, 0);
    }
    if ((conditions(g) & 0x2000) && actor_entry(g, RULE_ACTOR_B, entry)) {
        g.eax = subject(g);
        g.edx = entry + ENTRY_NAME;
        if (call_direct(f, 0x42929A, inventory_has_item)) return true;
        if (g.eax == 1) set_verdict(g, 0);
    }
    // 7: object A down.
    if (conditions(g) & 0x4) {
        if (find_actor(f, g, RULE_ACTOR_A, 0x4292C2)) return true;
        // Health 0 or below passes, 0.5 or a NaN fails. A hidden A also fails, whatever its
        // health.
        if (g.eax && (hidden(g.eax) || above_zero_or_nan(read_f32(g.eax + OBJECT_HEALTH)))) set_verdict(g, 0);
    }
    // 8-10: opponents and hidden counts.
    if (conditions(g) & 0x8) {
        g.eax = subject(g);
        if (call_direct(f, 0x429300, no_live_opponents)) return true;
        if (g.eax != 1) set_verdict(g, 0);
    }
    if (conditions(g) & 0x400) {
        if (call_direct(f, 0x42931C, at_most_two_hidden)) return true;
        // The AND is bitwise, so only bit 0 of the answer matters to a verdict of 1.
        set_verdict(g, verdict(g) & g.eax);
    }
    if (conditions(g) & 0x800) {
        if (call_direct(f, 0x429338, at_most_one_hidden)) return true;
        set_verdict(g, verdict(g) & g.eax);
    }
    // 11: object A unhurt; a NaN health passes.
    if (conditions(g) & 0x100) {
        if (find_actor(f, g, RULE_ACTOR_A, 0x429360)) return true;
        if (g.eax && !hidden(g.eax)) {
            const double health = read_f32(g.eax + OBJECT_HEALTH);
            const double start = static_cast<double>(read_i32(read_u32(g.eax + OBJ_ACTOR_ENTRY) + ACTOR_HEALTH));
            // The match must be exact: with a starting health of 100, both 99 and 150 fail. A
            // hidden A is not tested and so passes.
            if (!(health == start || std::isnan(health))) set_verdict(g, 0);
        }
    }
    return false;
}

// Clip-ended set, animation unlocked, action 0 and the animation updated:
// a dying object stands again.
bool stand_again(LiftedFrame& f, GuestContext& g, ReturnVa ret) {
    // Works on the object in edi and leaves its health alone; a caller that wants it alive must
    // set that itself.
    write_u8(g.edi + GO_FLAGS, read_u8(g.edi + GO_FLAGS) | 0x40);
    write_u8(g.edi + GO_FLAGS + 2, read_u8(g.edi + GO_FLAGS + 2) & 0xFD);
    write_u32(g.edi + OBJ_CURRENT_ACTION, 0);
    g.eax = g.edi;
    return call_direct(f, ret, object_update_animation);
}
bool drop_item(LiftedFrame& f, GuestContext& g, ReturnVa ret) {
    // The object is expected in edi, since eax, edx, ebx and ecx are all taken by the arguments.
    g.eax = 2;
    g.edx = g.edi;
    g.ebx = 0;
    g.ecx = 10;
    return call_direct(f, ret, drop_item_at_object);
}
// The camera block's point, chopped one coordinate at a time.
bool store_point(LiftedFrame& f, GuestContext& g, double x, double y, double z, ReturnVa rx, ReturnVa ry, ReturnVa rz) {
    if (x87::store_chopped(f, rx, unit, x, RULE_CAMERA_BLOCK + 0)) return true;
    if (x87::store_chopped(f, ry, unit, y, RULE_CAMERA_BLOCK + 4)) return true;
    return x87::store_chopped(f, rz, unit, z, RULE_CAMERA_BLOCK + 8);
}
bool watch(LiftedFrame& f, GuestContext& g, ReturnVa ret) {
    // store_point must have filled the first three words before this call. The block is one fixed
    // area, so a second shot in the same pass overwrites the values of the first.
    write_u32(RULE_CAMERA_BLOCK + 0x0C, g.edi);
    write_u32(RULE_CAMERA_BLOCK + 0x10, 90);
    g.eax = CAMERA_WATCH;
    g.edx = RULE_CAMERA_BLOCK;
    g.ebx = 0;
    return call_direct(f, ret, post_camera_command);
}
// Component k runs from 0 to 2 and is valid only after set_launch_direction has filled the record.
// The first lies at ebp - 0x2F8 + 0x18, that is ebp - 0x2E0.
double launch(const GuestContext& g, uint32_t k) { return read_f32(g.ebp - L_SCRATCH + LAUNCH_VECTOR + 4 * k); }

bool movie(LiftedFrame& f, GuestContext& g) {
    // The music stops before the path is checked, so it stops even when no movie opens. Returning
    // false covers both outcomes, and the caller then disarms the rule either way.
    g.eax = 0x1F;  // stop the CD music
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x429782, system_request)) return true;
    const uint32_t path = g.ebp - L_PATH;
    for (uint32_t k = 0; k < PATH_SIZE; k += 4) write_u32(path + k, read_u32(RULE_MOVIE_PATH_TEMPLATE + k));
    // A template and name that do not fit the buffer open no movie.
    if (crt_host_strlen(path) + crt_host_strlen(rule_of(g) + RULE_MOVIE) >= PATH_SIZE) return false;
    // At most 31 characters get this far, which leaves a byte for the terminator: a template of 20
    // and a name of 11 fit, a name of 12 does not.
    g.eax = path;
    g.edx = rule_of(g) + RULE_MOVIE;
    if (call_direct(f, 0x4297BE, crt_strcat)) return true;
    g.eax = 0x17;
    g.edx = g.ebp - L_PATH;
    g.ebx = 5;
    if (call_direct(f, 0x4297D4, system_request)) return true;
    // An answer of 0 ends the attempt before the second request, and the wait flags keep their
    // values, so nothing waits for a movie that did not start.
    if (g.eax == 0) return false;
    g.eax = 0x18;
    g.edx = 0;
    g.ebx = 0;
    if (call_direct(f, 0x4297EA, system_request)) return true;
    movie_wait_deferred.set(0);
    movie_wait.set(1);
    return false;
}

bool event_lets_through(const GuestContext& g) {
    // The player's state matters only in motion mode 1, and only for rules without condition bits
    // 0x10 or 0x1 and action bits 0x4000, 0x20 or 0x1. For those, the player's action must be 0 or
    // 1 (the mask drops the lowest bit) and flag 0x80 must be clear.
    if (read_u32(PLAYER_OBJECT + OBJ_MOTION_MODE) != 1) return true;
    if (conditions(g) & 0x11) return true;
    if (actions(g) & 0x4021) return true;
    return (read_u16(PLAYER_OBJECT + OBJ_CURRENT_ACTION) & 0xFFFE) == 0 && !(read_u8(PLAYER_OBJECT + GO_FLAGS) & 0x80);
}

bool act(LiftedFrame& f, GuestContext& g) {
    uint32_t entry;
    // 1-3: damage the subject, the others' modifiers.
    if (actions(g) & 0x40000) {
        g.eax = subject(g);
        guest_push32(F32_120);
        if (call_direct(f, 0x4293B6, damage_object)) return true;
        disarm(g);
    }
    if (actions(g) & 0x200) {
        g.eax = 0;
        // The factor is pushed first, so 2000.0 ends up on top of the stack. Bit 0x800 below
        // passes the same pair in the same order.
        guest_push32(F32_0_3);
        guest_push32(F32_2000);
        if (call_direct(f, 0x4293E0, set_modifier_on_other_objects)) return true;
        disarm(g);
    }
    if (actions(g) & 0x800) {
        g.eax = 0;
        guest_push32(F32_0_3);
        guest_push32(F32_2000);
        if (call_direct(f, 0x42940A, clear_modifier_on_other_objects)) return true;
        disarm(g);
    }
    // 4: revive and convert B.
    if (actions(g) & 0x80) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x429428)) return true;
        if (g.eax) {
            g.edi = g.eax;
            // Only a B in its dying action gets health 100 and stands again; otherwise its health
            // and action stay as they are.
            if (read_u32(g.edi + OBJ_CURRENT_ACTION) == ACTION_DYING) {
                write_u32(g.edi + OBJECT_HEALTH, F32_100);
                if (stand_again(f, g, 0x429470)) return true;
            }
            // Clearing 0x20 in the second byte clears 0x2000 of the flags word, the bit then taken
            // from the subject. The OR alone could set the bit but not clear it when the subject
            // lacks it.
            write_u8(g.edi + GO_FLAGS + 1, read_u8(g.edi + GO_FLAGS + 1) & 0xDF);
            write_u32(g.edi + GO_FLAGS, read_u32(g.edi + GO_FLAGS) | (read_u32(subject(g) + GO_FLAGS) & 0x2000));
            if (call_direct(f, 0x429492, rebuild_update_lists)) return true;
        }
        disarm(g);
    }
    // 5: boost B; never disarms.
    if (actions(g) & 0x100) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x4294AE)) return true;
        if (g.eax) {
            write_u32(g.eax + OBJ_MODIFIER_TIME, F32_450);
            write_u32(g.eax + OBJ_MODIFIER_FACTOR, F32_0_2);
            // The amount is added to the current health, so it accumulates with each pass in which
            // the rule fires again.
            write_f32(g.eax + OBJECT_HEALTH, static_cast<float>(static_cast<double>(read_f32(g.eax + OBJECT_HEALTH)) +
                                                                static_cast<double>(read_f32(BOOST_HEALTH))));
        }
    }
    // 6-7: bring B back, with the region's obstacles.
    if (actions(g) & 0x1) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x4294F0)) return true;
        if (g.eax) {
            g.edi = g.eax;
            // A hidden B is shown, unmarked, placed and given an item drop. A dying one stands
            // again and is placed; any other is just placed. The update lists are rebuilt only in
            // the first case, after the hidden bit has been cleared.
            if (hidden(g.edi)) {
                g.eax = read_u32(g.edi + GO_NODE);
                if (call_direct(f, 0x42950E, node_show)) return true;
                write_u8(g.edi + GO_FLAGS + 3, read_u8(g.edi + GO_FLAGS + 3) & 0xFB);
                g.eax = g.edi;
                if (call_direct(f, 0x429528, place_object_from_entry)) return true;
                if (call_direct(f, 0x42952D, rebuild_update_lists)) return true;
                if (drop_item(f, g, 0x429542)) return true;
            } else if (read_u32(g.edi + OBJ_CURRENT_ACTION) == ACTION_DYING) {
                if (stand_again(f, g, 0x42957A)) return true;
                g.eax = g.edi;
                if (call_direct(f, 0x429581, place_object_from_entry)) return true;
            } else {
                g.eax = g.edi;
                if (call_direct(f, 0x42958D, place_object_from_entry)) return true;
            }
        }
        // Bit 0x80 keeps the rule armed for its reloaded timer. A usable region index below
        // disarms it all the same, so such a rule does not repeat.
        if (!(conditions(g) & 0x80)) disarm(g);
        if (region_entry(g, entry)) {
            g.eax = entry;
            if (call_direct(f, 0x4295C0, add_rule_obstacle)) return true;
            disarm(g);
        }
    }
    // 8-9: remove the region's obstacles, hide B with an item drop.
    if (actions(g) & 0x4) {
        if (region_entry(g, entry)) {
            if ((read_u8(entry + REGION_IN_USE) & 1) && read_i32(entry + REGION_TYPE) == 1) {
                for (g.ebx = 0;; ++g.ebx) {
                    region_entry(g, entry);
                    int32_t points = read_i32(entry + REGION_POINT_COUNT);
                    // Damaged data: no region has more than 16 points.
                    if (points > static_cast<int32_t>(MAX_REGION_POINTS)) points = MAX_REGION_POINTS;
                    // A region of n points gives n - 1 removals, from the last obstacle downwards:
                    // 5 points and a last index of 12 remove 12, 11, 10 and 9. The comparison is
                    // signed so that 0 points give a limit of -1 and end the loop at once.
                    if (static_cast<int32_t>(g.ebx) >= points - 1) break;
                    g.eax = read_u32(entry + REGION_LAST_OBSTACLE) - g.ebx;
                    if (call_direct(f, 0x429626, remove_obstacle)) return true;
                }
            }
            disarm(g);
        }
        if (find_actor(f, g, RULE_ACTOR_B, 0x429648)) return true;
        // This part disarms only if B exists and was visible. With no usable region either, the
        // step leaves the rule armed.
        if (g.eax && !hidden(g.eax)) {
            g.edi = g.eax;
            if (drop_item(f, g, 0x429668)) return true;
            g.eax = read_u32(g.edi + GO_NODE);
            if (call_direct(f, 0x429674, node_hide)) return true;
            set_hidden(g.edi);
            if (call_direct(f, 0x429685, rebuild_update_lists)) return true;
            disarm(g);
        }
    }
    // 10: the rule movie.
    if (read_u8(rule_of(g) + RULE_MOVIE)) {
        if (movie(f, g)) return true;
        disarm(g);
    }
    // 11-14: B's fields and the player's item.
    if (actions(g) & 0x20) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x429818)) return true;
        if (g.eax) write_u32(g.eax + OBJ_HIT_VALUE, 50000);
        disarm(g);
    }
    if (actions(g) & 0x40) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x429848)) return true;
        if (g.eax) {
            write_u32(g.eax + OBJ_NEIGHBOUR_RANGE, 40000);
            write_u8(g.eax + OBJ_FLAGS_AC, read_u8(g.eax + OBJ_FLAGS_AC) | 0x04);
        }
        disarm(g);
    }
    if (actions(g) & 0x8000) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x429880)) return true;
        if (g.eax) write_u8(g.eax + OBJ_FLAGS_AC + 1, read_u8(g.eax + OBJ_FLAGS_AC + 1) | 0x10);
        disarm(g);
    }
    if (actions(g) & 0x10000) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x4298AC)) return true;
        if (g.eax) {
            // The name's address must be taken before eax is overwritten. The item goes to the
            // fixed player object, not to the subject passed in.
            g.edx = g.eax + OBJ_NAME;
            g.eax = PLAYER_OBJECT;
            if (call_direct(f, 0x4298C2, inventory_add_item)) return true;
        }
        disarm(g);
    }
    // 15: move B onto A.
    if (actions(g) & 0x400) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x4298E2)) return true;
        if (g.eax) {
            g.edi = g.eax;
            if (find_actor(f, g, RULE_ACTOR_A, 0x4298FE)) return true;
            // The rule is disarmed only once the move is made; if either object is missing, it
            // stays armed by this step.
            if (g.eax) {
                g.edx = g.eax;
                g.eax = g.edi;
                if (call_direct(f, 0x42990C, move_object_to_object)) return true;
                disarm(g);
            }
        }
    }
    // 16-18: everything hidden back, rule_state, the palette.
    if (actions(g) & 0x2) {
        if (call_direct(f, 0x429924, restore_hidden_objects)) return true;
        disarm(g);
    }
    if (actions(g) & 0x4000) {
        rule_state.set(1);
        disarm(g);
    }
    if (actions(g) & 0x20000) {
        palette_level_red.set(palette_level_red.get() + 64);
        palette_level_green.set(palette_level_green.get() + 64);
        palette_level_blue.set(palette_level_blue.get() + 64);
        disarm(g);
    }
    // 19: the rule's game event.
    const uint32_t event = read_u32(rule_of(g) + RULE_EVENT);
    // The event is stored one higher than it is posted, with 0 meaning none: a stored 5 posts 4.
    // It also needs a fade level of zero and neither camera action (0x1000, 0x2000). If a test
    // fails, this step does not disarm, so a rule still armed can try again on a later pass.
    if (zero_bits(fade_level.as<uint32_t>().get()) && event != 0 && !(actions(g) & 0x3000) && event_lets_through(g)) {
        // No queue exists before the game's UI is set up: the event is dropped.
        if (game_event_queue.get() != 0) {
            g.eax = game_event_queue.get();
            g.edx = GAME_EVENT_RULE;
            g.ebx = event - 1;
            g.ecx = 0;
            if (call_direct(f, 0x4299F0, post_event)) return true;
        }
        disarm(g);
    }
    // 20: the camera shot at B.
    if (actions(g) & 0x2000) {
        if (find_actor(f, g, RULE_ACTOR_B, 0x429A1A)) return true;
        if (g.eax) {
            g.edi = g.eax;
            g.edx = g.ebp - L_SCRATCH;
            if (call_direct(f, 0x429A2C, set_launch_direction)) return true;
            // The object's action selects a pair of constants: one for action 0, another for the
            // rest. The point lies k along the launch direction, raised by h: at x 1000 with a
            // direction of 0.5, a k of 200 would give 1100.
            const bool still = read_u32(g.edi + OBJ_CURRENT_ACTION) == 0;
            const double k = read_f32(still ? SHOT_K_STILL : SHOT_K_MOVING);
            const double h = read_f64(still ? SHOT_H_STILL : SHOT_H_MOVING);
            const double x = read_f64(g.edi + GO_X) + launch(g, 0) * k;
            const double y = (launch(g, 1) * k + read_f64(g.edi + GO_Y)) + h;
            const double z = read_f64(g.edi + GO_Z) + launch(g, 2) * k;
            if (store_point(f, g, x, y, z, 0x429A8A, 0x429AA6, 0x429AC2)) return true;
            if (watch(f, g, 0x429AEA)) return true;
        }
        disarm(g);
    }
    // 21: the camera view of B, or the re-arm.
    if (actions(g) & 0x1000) {
        // While this player flag is set, the view is put off. As the last step, arming here undoes
        // any disarming done earlier in the pass. The 60.0 holds the rule back only if it has
        // condition bit 0x10 or 0x80; without them it may fire on the next pass.
        if (read_u8(PLAYER_OBJECT + OBJ_FLAGS_AC) & 0x20) {
            write_u32(rule_of(g) + RULE_TIMER, F32_60);
            write_u8(rule_of(g) + RULE_FLAGS, read_u8(rule_of(g) + RULE_FLAGS) | RULE_ARMED);
        } else {
            if (find_actor(f, g, RULE_ACTOR_B, 0x429B30)) return true;
            if (g.eax) {
                g.edi = g.eax;
                g.edx = g.ebp - L_SCRATCH;
                if (call_direct(f, 0x429B42, set_launch_direction)) return true;
                const double kxz = read_f32(VIEW_K_XZ), cxz = read_f64(VIEW_C_XZ);
                const double ky = read_f32(VIEW_K_Y), cy = read_f64(VIEW_C_Y);
                // One offset, cxz, is added to both x and z, while y has its own factor and
                // offset.
                const double x = (launch(g, 0) * kxz + read_f64(g.edi + GO_X)) + cxz;
                const double y = (launch(g, 1) * ky + read_f64(g.edi + GO_Y)) + cy;
                const double z = (launch(g, 2) * kxz + read_f64(g.edi + GO_Z)) + cxz;
                if (store_point(f, g, x, y, z, 0x429BA6, 0x429BC2, 0x429BDE)) return true;
                if (watch(f, g, 0x429C06)) return true;
            }
            disarm(g);
        }
    }
    return false;
}

}  // namespace

// 0x429061 run_location_rules: eax = the object the player controls. Each
// armed rule counts its timer down, tests its conditions and, when they all
// hold, runs its actions. Keeps every register but eax.
void sub_00429061() {
    LiftedFrame f = lifted_enter(0x429061);
    GuestContext& g = guest();
    if (stack_check(f, 24 + LOCALS)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    // The subject is saved in the frame because eax carries the arguments and results of the calls
    // that follow.
    write_u32(g.ebp - L_SUBJECT, g.eax);
    // Rules run in table order, and one rule's actions finish before the next is evaluated, so
    // later rules see their effects in the same pass.
    for (g.esi = 0; g.esi < RULE_COUNT; ++g.esi) {
        if (!(read_u8(rule_of(g) + RULE_FLAGS) & RULE_ARMED)) continue;
        // When a call unwinds, the routine leaves at once, without restoring registers or calling
        // lifted_return.
        if (evaluate(f, g)) return;
        if (verdict(g) == 1 && act(f, g)) return;
    }
    // Taking esp back from ebp drops the locals, so the pops that follow find the saved registers.
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x429061, sub_00429061);
