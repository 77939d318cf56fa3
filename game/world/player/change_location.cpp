// Leaving the current location: the restart after the player's death and
// the location's eight transition entries. The routine picks the
// destination and starts the fade; the world frame does the rest.
#include <bit>

#include "game/app/app_globals.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/frontend/frontend.h"
#include "game/sound/sound.h"
#include "game/system/system_globals.h"
#include "game/world/world.h"

// Runs against guest memory and registers: the entry point builds a frame below ebp, stores the
// controlled object there, and body() tries the restart first and then the transition entries in
// index order. Stages pass the current entry, the destination and the relative coordinates to each
// other through those frame slots, not through arguments. A helper that answers true reports that
// a call unwound the frame, so each caller must return at once without touching the stack;
// ordinary results come back in eax or an out parameter. A non-zero fade_level stops any further
// start, so it doubles as the lock on a change in progress.
static UnitState unit;

namespace {
// The frame below ebp (0x98 bytes under the six saves).
inline constexpr uint32_t LOCALS = 0x98;
// The slots are distances down from ebp, so a larger number is a lower address. The four sound
// records lie end to end, 16 bytes apart.
inline constexpr uint32_t L_SOUND_OUTSIDE = 0x98, L_SOUND_INSIDE = 0x88, L_SOUND_IMMEDIATE = 0x78,
                          L_SOUND_RESTART = 0x68;  // 16 bytes each
// The buffer ends exactly at L_THRESHOLD (0x58 - 32 = 0x38), so a longer path would run into the
// threshold, the object and the slots after them.
inline constexpr uint32_t L_PATH = 0x58;            // 32 bytes
inline constexpr uint32_t L_THRESHOLD = 0x38, L_OBJECT = 0x34, L_DESTINATION = 0x30, L_ENTRY = 0x2C,
                          L_REL_X = 0x28, L_REL_Y = 0x24, L_REL_Z = 0x20, L_RESTART = 0x1C, L_INDEX = 0x18;
inline constexpr uint32_t PATH_SIZE = 32;

// Offsets into a project record: entry 3, for example, starts at 0x200 + 3 * 0x80 = 0x380.
inline constexpr uint32_t TRANSITION_ENTRIES = 0x200, TRANSITION_ENTRY_SIZE = 0x80, TRANSITION_COUNT = 8;
// Each box bound is three i32 in x, y, z order, so the minimum fills 0x24 to 0x2F, the maximum
// 0x30 to 0x3B, and the item field follows directly.
inline constexpr uint32_t ENTRY_DESTINATION = 0x0C, ENTRY_FLAGS = 0x18, ENTRY_BOX_MIN = 0x24, ENTRY_BOX_MAX = 0x30,
                          ENTRY_ITEM = 0x3C;
inline constexpr uint32_t ENTRY_IN_USE = 0x01, ENTRY_OPPONENTS = 0x02, ENTRY_ATTACKER = 0x04,
                          ENTRY_ITEM_ABSENT = 0x08, ENTRY_RULE = 0x10, ENTRY_CTRL = 0x20, ENTRY_OUTSIDE = 0x40,
                          ENTRY_ANY_OBJECT = 0x80;
inline constexpr uint32_t OBJ_NAME = 0x8C;
inline constexpr uint32_t OBJECT_2 = 0x4FBD48;

inline constexpr uint32_t MOVIE_PATH_PREFIX = 0x41AD3A;
inline constexpr uint32_t RESTART_LOCATION_LITERAL = 0x4C4794;
inline constexpr uint32_t EQUIPPED_SLOT_BANKS = 0x626F14;  // 3 x i32, -1 for an empty slot
inline constexpr uint8_t REQUEST_CD_STOP = 0x1F, REQUEST_MOVIE_OPEN = 0x17, REQUEST_MOVIE_START = 0x18;
inline constexpr uint32_t MOVIE_MODE = 5;
inline constexpr uint32_t EVENT_TRANSITION_BOX = 0x42;
inline constexpr uint32_t TRANSITION_SOUND = 13;
inline constexpr uint32_t ACTION_DYING = 0x32, ACTION_DYING_B = 0x33;
inline constexpr uint8_t OBJ_AA_CLEARED_AT_DEATH = 0x02;
inline constexpr float RESTART_HEALTH = 100.0f, RESTART_FADE = 18.0f, TRANSITION_FADE = 15.0f;
// Kept as the bit pattern of the float because restart() compares energy as an integer.
inline constexpr int32_t RESTART_ENERGY_BITS = 0x42200000;  // 40.0

// Valid only while ebp holds this routine's frame base, so calls made from here must leave ebp as
// they found it.
uint32_t local(GuestContext& g, uint32_t offset) { return g.ebp - offset; }
uint32_t object(GuestContext& g) { return read_u32(local(g, L_OBJECT)); }
uint32_t entry(GuestContext& g) { return read_u32(local(g, L_ENTRY)); }
// Masks the sign bit, so +0.0 and -0.0 both count as no fade; any other pattern counts as running.
bool fade_running() { return (std::bit_cast<uint32_t>(fade_level.get()) & 0x7FFFFFFFu) != 0; }

// Loads the request's three register arguments; the request's own answer is left in eax for the
// caller to read.
[[nodiscard]] bool request(LiftedFrame& f, GuestContext& g, ReturnVa site, uint8_t selector, uint32_t a, uint32_t b) {
    g.eax = selector;
    g.edx = a;
    g.ebx = b;
    return call_direct(f, site, system_request);
}

// Fills only bytes 0 and 8 and the dword at 4 of the record in the given slot; the other bytes
// keep whatever the stack held.
[[nodiscard]] bool sound_13(LiftedFrame& f, GuestContext& g, uint32_t slot, ReturnVa site) {
    const uint32_t record = local(g, slot);
    write_u8(record, 1);
    write_u32(record + 4, TRANSITION_SOUND);
    write_u8(record + 8, 0);
    g.eax = record;
    return call_direct(f, site, play_sound);
}

// Return addresses for one copy of the movie sequence. The start request has its site elsewhere
// because callers do other work between opening and starting.
struct MovieSites {
    ReturnVa cd_stop, append, open;
};

// Stops the CD music and opens project p's movie: the path is the prefix and
// the name built afresh in the 32-byte buffer; a name that does not fit is a
// movie that does not open. `opened` answers request 0x17.
[[nodiscard]] bool open_movie(LiftedFrame& f, GuestContext& g, uint32_t project, const MovieSites& s, bool& opened) {
    opened = false;
    // The CD is stopped before the path is checked, so it stays stopped even when the movie then
    // fails to open.
    if (request(f, g, s.cd_stop, REQUEST_CD_STOP, 0, 0)) return true;
    const uint32_t path = local(g, L_PATH);
    for (uint32_t i = 0; i < PATH_SIZE; i += 4) write_u32(path + i, read_u32(MOVIE_PATH_PREFIX + i));
    // Forces a terminator into the last byte, which bounds the strlen below to 31 whatever the
    // prefix bytes are.
    write_u8(path + PATH_SIZE - 1, 0);
    const uint32_t name = project + PROJECT_MOVIE_NAME;
    // Leaves room for the terminator: after a 10-character prefix a 21-character name fits (31 + 1
    // = 32), while 22 characters are refused before crt_strcat can overrun the buffer.
    if (crt_host_strlen(path) + crt_host_strlen(name) >= PATH_SIZE) return false;
    g.eax = path;
    g.edx = name;
    if (call_direct(f, s.append, crt_strcat)) return true;
    if (request(f, g, s.open, REQUEST_MOVIE_OPEN, local(g, L_PATH), MOVIE_MODE)) return true;
    opened = g.eax != 0;
    return false;
}

struct ConditionSites {
    ReturnVa rule, opponents, ctrl, item, attacker;
};

// The entry's conditions in their order; `met` is false at the first that
// fails. The Ctrl test only where a site is given for it.
[[nodiscard]] bool conditions(LiftedFrame& f, GuestContext& g, const ConditionSites& s, bool with_ctrl, bool& met) {
    // Two results are kept apart: the return value tells of an unwound frame, while met tells
    // whether the entry may go on. A condition whose flag is clear, or whose item name is empty,
    // is skipped and counts as met.
    met = false;
    if (read_u32(entry(g) + ENTRY_FLAGS) & ENTRY_RULE) {
        if (call_direct(f, s.rule, get_rule_state)) return true;
        if (g.eax == 0) return false;
    }
    if (read_u32(entry(g) + ENTRY_FLAGS) & ENTRY_OPPONENTS) {
        g.eax = object(g);
        if (call_direct(f, s.opponents, opponents_defeated)) return true;
        if (g.eax == 0) return false;
    }
    if (with_ctrl && (read_u32(entry(g) + ENTRY_FLAGS) & ENTRY_CTRL)) {
        if (call_direct(f, s.ctrl, ctrl_pressed_this_frame)) return true;
        if (g.eax == 0) return false;
    }
    if (read_u8(entry(g) + ENTRY_ITEM) != 0) {
        g.eax = object(g);
        g.edx = entry(g) + ENTRY_ITEM;
        // ebx passes the flag bit itself, 0x08 or 0, not a 0/1 value.
        g.ebx = read_u32(entry(g) + ENTRY_FLAGS) & ENTRY_ITEM_ABSENT;
        if (call_direct(f, s.item, item_condition_met)) return true;
        if (g.eax == 0) return false;
    }
    if (read_u32(entry(g) + ENTRY_FLAGS) & ENTRY_ATTACKER) {
        g.eax = object(g);
        if (call_direct(f, s.attacker, last_attacker_flagged)) return true;
        if (g.eax == 0) return false;
    }
    met = true;
    return false;
}

[[nodiscard]] bool select_destination(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.eax = entry(g) + ENTRY_DESTINATION;
    if (call_direct(f, site, select_project_by_name)) return true;
    // Saved in the frame because later calls overwrite eax; 0 here means there is no destination,
    // which the stages test for.
    write_u32(local(g, L_DESTINATION), g.eax);
    return false;
}

// Clears movie_wait_deferred first; a stage sets it to 1 only after its movie has been asked to
// start, so this must run before the movie steps.
void start_fade(GuestContext& g) {
    fade_level.set(TRANSITION_FADE);
    next_project.set(read_u32(local(g, L_DESTINATION)));
    movie_wait_deferred.set(0);
}

bool has_movie(uint32_t project) {
    // An empty name means no movie, and a non-zero alternate_player_model suppresses movies for
    // all the paths here.
    return read_u8(project + PROJECT_MOVIE_NAME) != 0 && alternate_player_model.get() == 0;
}

// The immediate stage of an entry without box x bounds.
[[nodiscard]] bool immediate_stage(LiftedFrame& f, GuestContext& g, bool& passed) {
    bool met;
    // with_ctrl is false, so an entry's Ctrl flag does not hold it back at this stage, and the
    // third site only fills the field.
    if (conditions(f, g, {ReturnVa::at(0x420DF8), ReturnVa::at(0x420E12), ReturnVa::at(0x420E12),
                          ReturnVa::at(0x420E3B), ReturnVa::at(0x420E55)},
                   false, met))
        return true;
    // Set before the destination is examined, so an entry whose destination is 0 or the current
    // project still goes on to the box stage.
    passed = met;
    if (!met) return false;
    if (select_destination(f, g, ReturnVa::at(0x420E69))) return true;
    const uint32_t p = read_u32(local(g, L_DESTINATION));
    if (p == 0 || p == current_project.get()) return false;
    start_fade(g);
    if (!has_movie(p)) return false;
    bool opened;
    if (open_movie(f, g, p, {ReturnVa::at(0x420EC0), ReturnVa::at(0x420ECE), ReturnVa::at(0x420EE0)}, opened))
        return true;
    if (!opened) return false;
    if (sound_13(f, g, L_SOUND_IMMEDIATE, ReturnVa::at(0x420EFB))) return true;
    g.eax = read_u32(local(g, L_DESTINATION));
    // Asked after the movie is opened and the sound played, so a non-zero answer leaves out only
    // the start request and the deferred wait. box_stage asks before opening.
    if (call_direct(f, 0x420F03, has_place_snapshot)) return true;
    if (g.eax != 0) return false;
    if (request(f, g, 0x420F15, REQUEST_MOVIE_START, 0, 0)) return true;
    movie_wait_deferred.set(1);
    return false;
}

// Call sites for one variant of the box test; two tables let box_stage serve both variants with
// one body while each call keeps its own return address and sound slot.
struct BoxSites {
    ReturnVa chop_x, chop_y, chop_z, event;
    ConditionSites conditions;
    ReturnVa select, sound, snapshot;
    MovieSites movie;
    ReturnVa start;
    uint32_t sound_slot;
};
inline constexpr BoxSites INSIDE{ReturnVa::at(0x420F3C), ReturnVa::at(0x420F6E), ReturnVa::at(0x420FA0),
                                 ReturnVa::at(0x420FDB),
                                 {ReturnVa::at(0x420FE9), ReturnVa::at(0x421003), ReturnVa::at(0x42101A),
                                  ReturnVa::at(0x421043), ReturnVa::at(0x42105D)},
                                 ReturnVa::at(0x421071), ReturnVa::at(0x4210A7), ReturnVa::at(0x4210DF),
                                 {ReturnVa::at(0x4210F3), ReturnVa::at(0x421101), ReturnVa::at(0x421113)},
                                 ReturnVa::at(0x421125), L_SOUND_INSIDE};
inline constexpr BoxSites OUTSIDE{ReturnVa::at(0x421144), ReturnVa::at(0x421158), ReturnVa::at(0x42116C),
                                  ReturnVa::at(0x4211D7),
                                  {ReturnVa::at(0x4211E5), ReturnVa::at(0x4211FF), ReturnVa::at(0x421216),
                                   ReturnVa::at(0x42123F), ReturnVa::at(0x421259)},
                                  ReturnVa::at(0x42126D), ReturnVa::at(0x4212A9), ReturnVa::at(0x4212E1),
                                  {ReturnVa::at(0x4212F5), ReturnVa::at(0x421303), ReturnVa::at(0x421315)},
                                  ReturnVa::at(0x421327), L_SOUND_OUTSIDE};

// One relative coordinate: trunc(object - object 2) on an axis.
[[nodiscard]] bool relative(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t axis, uint32_t slot) {
    // Subtracts in double and chops toward zero, so a difference of 9.7 is stored as 9 and one of
    // -0.6 as 0; the box bounds are compared with these whole numbers.
    const double d = read_f64(object(g) + axis) - read_f64(OBJECT_2 + axis);
    return x87::store_chopped(f, site, unit, d, local(g, slot));
}

int32_t rel(GuestContext& g, uint32_t slot) { return read_i32(local(g, slot)); }
int32_t box(GuestContext& g, uint32_t field, uint32_t axis) { return read_i32(entry(g) + field + 4 * axis); }

// The box stage: fires inside the box, or outside it with flag 0x40.
[[nodiscard]] bool box_stage(LiftedFrame& f, GuestContext& g) {
    const bool outside = (read_u32(entry(g) + ENTRY_FLAGS) & ENTRY_OUTSIDE) != 0;
    const BoxSites& s = outside ? OUTSIDE : INSIDE;
    const uint32_t slots[3] = {L_REL_X, L_REL_Y, L_REL_Z};
    const uint32_t axes[3] = {OBJ_POSITION_X, OBJ_POSITION_Y, OBJ_POSITION_Z};
    const ReturnVa chops[3] = {s.chop_x, s.chop_y, s.chop_z};
    bool fires;
    // The outside variant stores all three coordinates before comparing any; the inside one
    // converts an axis only when the axes before it passed, so later slots may be left unwritten.
    if (outside) {
        for (uint32_t a = 0; a < 3; ++a)
            if (relative(f, g, chops[a], axes[a], slots[a])) return true;
        fires = false;
        // One axis beyond its bounds is enough. With bounds -5 and 5, a coordinate of 6 fires and
        // 5 does not.
        for (uint32_t a = 0; a < 3; ++a)
            fires = fires || rel(g, slots[a]) < box(g, ENTRY_BOX_MIN, a) || rel(g, slots[a]) > box(g, ENTRY_BOX_MAX, a);
    } else {
        fires = true;
        for (uint32_t a = 0; a < 3 && fires; ++a) {
            if (relative(f, g, chops[a], axes[a], slots[a])) return true;
            // Both bounds are exclusive: with -5 and 5, the values -4 to 4 pass. A coordinate
            // exactly on a bound therefore satisfies neither variant on that axis.
            fires = box(g, ENTRY_BOX_MIN, a) < rel(g, slots[a]) && rel(g, slots[a]) < box(g, ENTRY_BOX_MAX, a);
        }
    }
    if (!fires) return false;
    // Posted as soon as the box test holds, before the conditions, so the event goes out even when
    // the entry is then refused.
    g.eax = game_event_queue.get();
    g.edx = EVENT_TRANSITION_BOX;
    g.ebx = object(g) + OBJ_NAME;
    g.ecx = 0;
    if (call_direct(f, s.event, post_event)) return true;
    bool met;
    if (conditions(f, g, s.conditions, true, met)) return true;
    if (!met) return false;
    if (select_destination(f, g, s.select)) return true;
    const uint32_t p = read_u32(local(g, L_DESTINATION));
    if (p == 0 || p == current_project.get()) return false;
    // Played for each transition started here, with or without a movie; the immediate stage plays
    // it only once a movie has opened.
    if (sound_13(f, g, s.sound_slot, s.sound)) return true;
    start_fade(g);
    if (!has_movie(read_u32(local(g, L_DESTINATION)))) return false;
    g.eax = read_u32(local(g, L_DESTINATION));
    if (call_direct(f, s.snapshot, has_place_snapshot)) return true;
    // A non-zero snapshot answer skips the movie altogether, before the CD is stopped; the fade is
    // already under way.
    if (g.eax != 0) return false;
    bool opened;
    if (open_movie(f, g, read_u32(local(g, L_DESTINATION)), s.movie, opened)) return true;
    if (!opened) return false;
    if (request(f, g, s.start, REQUEST_MOVIE_START, 0, 0)) return true;
    movie_wait_deferred.set(1);
    return false;
}

// The restart after death: health, energy, the fade, the restart location,
// the resets, the save menu and the location's movie.
[[nodiscard]] bool restart(LiftedFrame& f, GuestContext& g) {
    write_f32(PLAYER_OBJECT + OBJECT_HEALTH, RESTART_HEALTH);
    // Comparing float bits as signed integers gives the right order here, since negative floats
    // have the top bit set. Energy 25.0 (0x41C80000) is raised to 40.0; 60.0 (0x42700000) is kept.
    if (read_i32(PLAYER_OBJECT + OBJECT_ENERGY) <= RESTART_ENERGY_BITS)
        write_f32(PLAYER_OBJECT + OBJECT_ENERGY, 40.0f);
    fade_level.set(RESTART_FADE);
    g.eax = RESTART_LOCATION_LITERAL;
    if (call_direct(f, 0x420C9F, select_project_by_name)) return true;
    // Stored at once, because the calls that follow overwrite eax; the movie step reads it back
    // from here.
    next_project.set(g.eax);
    if (call_direct(f, 0x420CA9, inventory_reset)) return true;
    if (call_direct(f, 0x420CAE, clear_place_snapshots)) return true;
    skip_next_place_snapshot.set(1);
    for (uint32_t i = 0; i < 3; ++i) write_u32(EQUIPPED_SLOT_BANKS + 4 * i, 0xFFFFFFFFu);
    special_movie_pending.set(1);
    if (call_direct(f, 0x420CE5, open_save_menu)) return true;
    movie_wait_deferred.set(0);
    // No restart and no previous location: no record to read a movie from.
    const uint32_t p = next_project.get();
    if (p == 0 || !has_movie(p)) return false;
    bool opened;
    if (open_movie(f, g, p, {ReturnVa::at(0x420D13), ReturnVa::at(0x420D23), ReturnVa::at(0x420D35)}, opened))
        return true;
    if (!opened) return false;
    // The sound and the start request depend on the movie having opened; unlike the transitions,
    // no snapshot is asked about, as they were cleared above.
    if (sound_13(f, g, L_SOUND_RESTART, ReturnVa::at(0x420D50))) return true;
    if (request(f, g, 0x420D5E, REQUEST_MOVIE_START, 0, 0)) return true;
    movie_wait_deferred.set(1);
    return false;
}

bool dying_request(uint32_t action) { return action == 4 || action == 0x2C || action == 0x2D; }
bool jump_request(uint32_t action) { return action == 9 || action == 0xA || action == 0xB; }

[[nodiscard]] bool request_dying(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    const uint32_t o = object(g);
    // The flag bit is cleared before the action is applied, so object_apply_action already sees it
    // clear.
    write_u8(o + OBJ_FLAGS_AA, read_u8(o + OBJ_FLAGS_AA) & static_cast<uint8_t>(~OBJ_AA_CLEARED_AT_DEATH));
    g.eax = o;
    g.edx = ACTION_DYING;
    return call_direct(f, site, object_apply_action);
}

// The body under the frame; answers true when a callee unwound it.
[[nodiscard]] bool body(LiftedFrame& f, GuestContext& g) {
    for (uint32_t i = 0; i < PATH_SIZE; i += 4) write_u32(local(g, L_PATH) + i, read_u32(MOVIE_PATH_PREFIX + i));
    if (fade_running()) return false;
    write_u32(local(g, L_RESTART), 0);
    // A bit test for zero health of either sign; a negative health does not match.
    if ((read_u32(PLAYER_OBJECT + OBJECT_HEALTH) & 0x7FFFFFFFu) == 0) {
        const uint32_t a = read_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION);
        if (a == ACTION_DYING || a == ACTION_DYING_B) {
            const uint32_t n = read_u32(PLAYER_OBJECT + OBJ_CURRENT_FRAME_COUNT);
            // Seven eighths of the frame count, the eighth rounded down: 40 frames give 40 - 5 =
            // 35 and 20 give 20 - 2 = 18. The restart needs a frame position strictly above that.
            write_u32(local(g, L_THRESHOLD), n - static_cast<uint32_t>(static_cast<int32_t>(n) >> 3));
            if (x87::int_at(local(g, L_THRESHOLD)) < static_cast<double>(read_f32(PLAYER_OBJECT + OBJ_FRAME_POSITION)))
                write_u32(local(g, L_RESTART), 1);
        } else {
            if (dying_request(a) && request_dying(f, g, ReturnVa::at(0x420C1F))) return true;
            // The action is read again because the request just above may have changed it.
            if (jump_request(read_u32(PLAYER_OBJECT + OBJ_CURRENT_ACTION)) &&
                request_dying(f, g, ReturnVa::at(0x420C4E)))
                return true;
        }
    }
    // Comes before the editor test, so the editor blocks the transitions but not the restart.
    if (read_u32(local(g, L_RESTART)) != 0) return restart(f, g);
    if (editor_active.get() != 0) return false;
    for (uint32_t i = 0; i < TRANSITION_COUNT; ++i) {
        write_u32(local(g, L_INDEX), i);
        // Tested again for each entry: once one has started its fade, the entries after it are not
        // looked at.
        if (fade_running()) return false;
        const uint32_t e = current_project.get() + TRANSITION_ENTRIES + TRANSITION_ENTRY_SIZE * i;
        write_u32(local(g, L_ENTRY), e);
        const uint32_t flags = read_u32(e + ENTRY_FLAGS);
        // An object other than the player may use only entries carrying flag 0x80.
        if (object(g) != PLAYER_OBJECT && !(flags & ENTRY_ANY_OBJECT)) continue;
        if (!(flags & ENTRY_IN_USE)) continue;
        // Only the x bounds decide this; y and z may hold anything.
        if ((read_u32(e + ENTRY_BOX_MIN) | read_u32(e + ENTRY_BOX_MAX)) == 0) {
            bool passed = false;
            if (immediate_stage(f, g, passed)) return true;
            // An entry that passed still goes through the box stage. With both x bounds 0 an
            // inside box cannot fire, as no whole number lies strictly between 0 and 0, but one
            // with flag 0x40 can.
            if (!passed) continue;
        }
        if (box_stage(f, g)) return true;
    }
    return false;
}
}  // namespace

// 0x420B60 change_location: eax = the controlled object. Restarts at the
// restart location once the player's dying clip has run past seven eighths,
// else starts the first transition whose stage and conditions the object
// meets. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00420B60() {
    LiftedFrame f = lifted_enter(0x420B60);
    GuestContext& g = guest();
    // 0xB4 covers the 0x98 bytes of locals and the 0x18 bytes of the six saves, with 4 to spare.
    if (stack_check(f, 0xB4)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= LOCALS;
    // Must precede body(), whose calls overwrite eax; object() reads the slot from then on.
    write_u32(local(g, L_OBJECT), g.eax);
    // On an unwound frame esp and the saved registers are no longer ours to restore, so the
    // epilogue is skipped.
    if (body(f, g)) return;
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x420B60, sub_00420B60);
