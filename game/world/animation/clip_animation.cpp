// An object's clips: the start pose, the commit of a switch, the end of a
// clip, and the update that turns a requested action into a switch or falls
// back to a default action.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr GuestGlobal<double> walk_speed_threshold{0x4C33C8};  // 42 at or above
inline constexpr GuestGlobal<double> run_speed_threshold{0x4C33D0};   // 25 at or above

inline constexpr uint32_t POSE_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI;
inline constexpr uint32_t UPDATE_SAVES = SAVE_EBX | SAVE_EDX | SAVE_ESI;

inline constexpr uint32_t ACTION_WALK = 41;
inline constexpr uint32_t ACTION_TROT = 25;
inline constexpr uint32_t ACTION_RUN = 42;

float f32_at(uint32_t va) { return read_f32(va); }

void set_bits(uint32_t va, uint8_t bits) { write_u8(va, read_u8(va) | bits); }
void clear_bits(uint32_t va, uint8_t bits) { write_u8(va, read_u8(va) & static_cast<uint8_t>(~bits)); }
bool has_bits(uint32_t va, uint8_t bits) { return (read_u8(va) & bits) != 0; }

// The table row and column of an object lie inside the table.
bool valid_set(uint32_t set) { return set < MODEL_SET_COUNT; }
bool valid_action(uint32_t action) { return action < MODEL_SET_ACTIONS; }

uint32_t clip_of(uint32_t set, uint32_t action) { return read_u32(model_entry(set, action) + ENTRY_CLIP); }
uint8_t flags_of(uint32_t set, uint32_t action) { return read_u8(model_entry(set, action) + ENTRY_FLAGS); }

// trunc(frame_position) through float_to_int_chop and the fistp after it.
[[nodiscard]] bool chop_position(LiftedFrame& f, ReturnVa site, uint32_t object, int32_t& out) {
    fpu_load(f32_at(object + OBJ_FRAME_POSITION));
    if (call_direct(f, site, float_to_int_chop)) return true;
    out = fistp32(unit, site.va);
    return false;
}

// The default action of an object whose clip has ended or is paused.
uint32_t default_action(uint32_t object) {
    if (!has_bits(object + OBJ_FLAGS_A9, DYNAMIC_ACTOR)) return 0;
    if (read_u32(object + OBJ_MOTION_MODE) != 1) return 1;
    if (!has_bits(object + OBJ_FLAGS_278, VERTICAL_HOLD) || !has_bits(object + OBJ_FLAGS_A8, MODIFIER_EXEMPT)) return 0;
    const double v = read_f64(object + OBJ_MOTION_SPEED) / frame_delta.get();
    // x87 compares: an unordered v counts as below.
    if (below_or_unordered(v, 1.0)) return 0;
    if (v >= walk_speed_threshold.get()) return ACTION_RUN;
    if (v >= run_speed_threshold.get()) return ACTION_TROT;
    return ACTION_WALK;
}

}  // namespace

// 0x4067A2 object_pose_frame: eax = object. Shows frame 1 of the current
// clip (frame_position 1.0), reads the model node's position into
// pose_offset, steps frame_position by frame_rate x frame_delta and clears
// clip_restart. eax = the object; preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004067A2() {
    LiftedFrame f = lifted_enter(0x4067A2);
    GuestContext& g = guest();
    if (stack_check(f, 8)) return;
    guest_push_registers(POSE_SAVES);
    g.esi = g.eax;
    write_u32(g.esi + OBJ_FRAME_POSITION, F32_ONE);
    int32_t frame;
    if (chop_position(f, 0x4067C6, g.esi, frame)) return;
    g.edx = read_u32(g.esi + OBJ_CURRENT_CLIP) + static_cast<uint32_t>(frame);
    if (chop_position(f, 0x4067DA, g.esi, frame)) return;
    g.ebx = read_u32(g.esi + OBJ_CURRENT_CLIP) + static_cast<uint32_t>(frame);
    g.ecx = 0;
    guest_push32(0);
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    if (has_bits(g.esi + OBJ_FLAGS_AF, SPLINE_ANIMATION)) {
        if (call_direct(f, 0x4067F8, animate_model_b)) return;
    } else {
        if (call_direct(f, 0x406804, animate_model_a)) return;
    }
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    g.edx = g.esi + OBJ_POSE_OFFSET;
    if (call_direct(f, 0x406815, node_get_position)) return;
    const double step = static_cast<double>(f32_at(g.esi + OBJ_FRAME_RATE)) * frame_delta.get();
    const double sum = step + static_cast<double>(f32_at(g.esi + OBJ_FRAME_POSITION));
    write_f32(g.esi + OBJ_FRAME_POSITION, static_cast<float>(sum));
    clear_bits(g.esi + OBJ_FLAGS_A8, CLIP_RESTART);
    g.eax = g.esi;
    guest_pop_registers(POSE_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4067A2, sub_004067A2);

// 0x405DB4 object_commit_animation: eax = object. The next clip becomes
// current with its frame count and start position; clip_switch_pending is
// cleared and clip_restart set. Preserves every register.
void sub_00405DB4() {
    LiftedFrame f = lifted_enter(0x405DB4);
    GuestContext& g = guest();
    if (stack_check(f, 36)) return;
    const uint32_t o = g.eax;
    write_u32(o + OBJ_FRAME_POSITION, read_u32(o + OBJ_NEXT_START_POSITION));
    write_u32(o + OBJ_CURRENT_FRAME_COUNT, read_u32(o + OBJ_NEXT_FRAME_COUNT));
    write_u32(o + OBJ_CURRENT_CLIP, read_u32(o + OBJ_NEXT_CLIP));
    clear_bits(o + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
    set_bits(o + OBJ_FLAGS_A8, CLIP_RESTART);
    lifted_return(f);
}
LIFTED_FUNCTION(0x405DB4, sub_00405DB4);

// 0x405E22 object_check_animation_end: eax = object. When trunc(frame_position)
// reaches the frame count the clip has ended: the position goes to the last
// frame (to 1.0 for actions 0 and 1), clip_ended is set, and the clip either
// holds its last frame (hold_last_frame: frame_rate 0, clip_ended cleared
// again, the lock kept) or is unlocked. A model_set or action outside the
// table reads as no class. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_00405E22() {
    LiftedFrame f = lifted_enter(0x405E22);
    GuestContext& g = guest();
    if (stack_check(f, 40)) return;
    const uint32_t o = g.eax;
    int32_t frame;
    if (chop_position(f, 0x405E36, o, frame)) return;
    const int32_t count = read_i32(o + OBJ_CURRENT_FRAME_COUNT);
    g.eax = static_cast<uint32_t>(frame);
    f.cmp(g.eax, static_cast<uint32_t>(count));
    if (f.cond(COND_L)) {
        lifted_return(f);
        return;
    }
    write_f32(o + OBJ_FRAME_POSITION, static_cast<float>(count));
    const uint32_t action = read_u32(o + OBJ_CURRENT_ACTION);
    if ((action & 0xFFFE) == 0) {
        const double back = static_cast<double>(count) - static_cast<double>(f32_at(o + OBJ_FRAME_POSITION));
        write_f32(o + OBJ_FRAME_POSITION, static_cast<float>(back));
        if (read_i32(o + OBJ_FRAME_POSITION) < static_cast<int32_t>(F32_ONE)) write_u32(o + OBJ_FRAME_POSITION, F32_ONE);
    }
    set_bits(o + OBJ_FLAGS_A8, CLIP_ENDED);
    const uint32_t set = read_u32(o + OBJ_MODEL_SET);
    const uint8_t classes = valid_set(set) && valid_action(action) ? flags_of(set, action) : 0;
    if (classes & HOLD_LAST_FRAME) {
        write_u32(o + OBJ_FRAME_RATE, 0);
        clear_bits(o + OBJ_FLAGS_A8, CLIP_ENDED);
        write_f32(o + OBJ_FRAME_POSITION, static_cast<float>(count));
    } else {
        clear_bits(o + OBJ_FLAGS_AA, ANIMATION_LOCKED);
    }
    g.eax = o;
    lifted_return(f);
}
LIFTED_FUNCTION(0x405E22, sub_00405E22);

// 0x4058D5 object_update_animation: eax = object. eax = 0 at once while
// animation_locked is set. Otherwise the requested action becomes current
// and, when its clip is new, a switch to it starts (a pair switch out of an
// ended clip poses the current clip's start first); a request for the clip
// that plays restarts or resumes it; an ended or paused clip then falls
// back to the default action of the object's motion. requested_action
// becomes -1; eax = 1. A model_set or action outside the table, or an entry
// without a clip, starts nothing. Preserves ebx, ecx, edx, esi, edi, ebp.
void sub_004058D5() {
    LiftedFrame f = lifted_enter(0x4058D5);
    GuestContext& g = guest();
    if (stack_check(f, 12)) return;
    if (has_bits(g.eax + OBJ_FLAGS_AA, ANIMATION_LOCKED)) {
        g.eax = 0;
        lifted_return(f);
        return;
    }
    guest_push_registers(UPDATE_SAVES);
    g.esi = g.eax;
    clear_bits(g.esi + OBJ_FLAGS_B0, COMMIT_AT_ONCE);
    // The action being left, kept in the frame across the calls.
    g.esp -= 4;
    write_u32(g.esp, read_u32(g.esi + OBJ_CURRENT_ACTION));
    const auto set = [&] { return read_u32(g.esi + OBJ_MODEL_SET); };
    const auto requested = [&] { return read_u32(g.esi + OBJ_REQUESTED_ACTION); };
    const uint32_t leaving = read_u32(g.esp);
    const bool usable =
        valid_set(set()) && (requested() == NO_ACTION || (valid_action(requested()) && valid_action(leaving)));
    if (usable && requested() != NO_ACTION) {
        if (flags_of(set(), leaving) & LEAVE_AT_ONCE) set_bits(g.esi + OBJ_FLAGS_B0, COMMIT_AT_ONCE);
        write_u32(g.esi + OBJ_CURRENT_ACTION, requested());
        if (clip_of(set(), requested()) != NO_CLIP && read_u32(g.esi + OBJ_NEXT_CLIP) != clip_of(set(), requested())) {
            write_u32(g.esi + OBJ_NEXT_CLIP, clip_of(set(), requested()));
            g.eax = read_u32(g.esi + OBJ_NEXT_CLIP);
            if (call_direct(f, 0x405961, anim_first_value)) return;
            write_u32(g.esi + OBJ_NEXT_FRAME_COUNT, g.eax + 1);
            if (read_u32(g.esi + OBJ_CURRENT_CLIP) != read_u32(g.esi + OBJ_NEXT_CLIP)) {
                const uint32_t r = read_u32(g.esi + OBJ_CURRENT_ACTION), c = read_u32(g.esp);
                if (!has_bits(g.esi + OBJ_FLAGS_AD, BANKS_WHEN_TURNING) && c != r && (c & 0xFFFE) == (r & 0xFFFE)) {
                    set_bits(g.esi + OBJ_FLAGS_AA, PAIR_SWITCH);
                    if (has_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED)) {
                        write_u32(g.esi + OBJ_CLIP_EVENTS_ARMED, 8);
                        set_bits(g.esi + OBJ_FLAGS_A8, CLIP_RESTART);
                        clear_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED);
                        g.eax = g.esi;
                        if (call_direct(f, 0x4059F3, object_pose_frame)) return;
                    }
                }
                write_u32(g.esi + OBJ_CLIP_EVENTS_ARMED, 8);
                write_u32(g.esi + OBJ_BLEND_WEIGHT, 0);
                set_bits(g.esi + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
                clear_bits(g.esi + OBJ_FLAGS_A9, ANIMATION_PAUSED);
                clear_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED);
                if (flags_of(set(), read_u32(g.esi + OBJ_CURRENT_ACTION)) & UNINTERRUPTIBLE)
                    set_bits(g.esi + OBJ_FLAGS_AA, ANIMATION_LOCKED);
                write_u32(g.esi + OBJ_NEXT_START_POSITION, F32_ONE);
                g.eax = read_u32(g.esi + OBJ_NEXT_CLIP);
                if (call_direct(f, 0x405A6C, anim_first_value)) return;
                write_u32(g.esi + OBJ_NEXT_FRAME_COUNT, g.eax);
                write_u32(g.esi + OBJ_FRAME_RATE, F32_ONE);
            }
        }
        const uint32_t clip = clip_of(set(), requested());
        if (clip != NO_CLIP && clip == read_u32(g.esi + OBJ_CURRENT_CLIP)) {
            if (has_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED)) {
                write_u32(g.esi + OBJ_CLIP_EVENTS_ARMED, 8);
                set_bits(g.esi + OBJ_FLAGS_A8, CLIP_RESTART);
                clear_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED);
            }
            if (has_bits(g.esi + OBJ_FLAGS_A9, ANIMATION_PAUSED)) {
                clear_bits(g.esi + OBJ_FLAGS_A9, ANIMATION_PAUSED);
                write_u32(g.esi + OBJ_FRAME_RATE, F32_ONE);
            }
        }
    }
    if (usable && (has_bits(g.esi + OBJ_FLAGS_A9, ANIMATION_PAUSED) || has_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED))) {
        const uint32_t fallback = default_action(g.esi);
        write_u32(g.esi + OBJ_CURRENT_ACTION, fallback);
        const uint32_t clip = clip_of(set(), fallback);
        if (clip != NO_CLIP && read_u32(g.esi + OBJ_NEXT_CLIP) != clip) {
            write_u32(g.esi + OBJ_NEXT_CLIP, clip);
            g.eax = clip;
            if (call_direct(f, 0x405B8E, anim_first_value)) return;
            write_u32(g.esi + OBJ_NEXT_FRAME_COUNT, g.eax);
            if (read_u32(g.esi + OBJ_CURRENT_CLIP) != read_u32(g.esi + OBJ_NEXT_CLIP)) {
                write_u32(g.esi + OBJ_CLIP_EVENTS_ARMED, 8);
                write_u32(g.esi + OBJ_BLEND_WEIGHT, 0);
                set_bits(g.esi + OBJ_FLAGS_A8, CLIP_SWITCH_PENDING);
                write_u32(g.esi + OBJ_NEXT_START_POSITION, F32_ONE);
                if (has_bits(g.esi + OBJ_FLAGS_A8, CLIP_ENDED)) write_u32(g.esi + OBJ_FRAME_POSITION, F32_ONE);
                g.eax = read_u32(g.esi + OBJ_NEXT_CLIP);
                if (call_direct(f, 0x405C0B, anim_first_value)) return;
                write_u32(g.esi + OBJ_NEXT_FRAME_COUNT, g.eax);
                write_u32(g.esi + OBJ_FRAME_RATE, F32_ONE);
            }
        }
    }
    write_u32(g.esi + OBJ_REQUESTED_ACTION, NO_ACTION);
    g.eax = 1;
    g.esp += 4;
    guest_pop_registers(UPDATE_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4058D5, sub_004058D5);
