// Action codes applied to an object: the turn and pitch codes step its
// rates (and bank it), every other code becomes its requested action.
#include <cstring>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/world/world.h"

namespace {

static UnitState unit;

inline constexpr uint32_t ACTION_TURN_UP = 0x3C;
inline constexpr uint32_t ACTION_TURN_DOWN = 0x3D;
inline constexpr uint32_t ACTION_PITCH_UP = 0x24;
inline constexpr uint32_t ACTION_PITCH_DOWN = 0x26;
inline constexpr uint32_t ACTION_DEATH = 0x32;

inline constexpr GuestGlobal<double> locked_step_factor{0x4C3328};
inline constexpr GuestGlobal<float> turn_up_lift{0x4C3338};    // y velocity, banking 0x3c
inline constexpr GuestGlobal<float> turn_down_lift{0x4C3370};  // y velocity, banking 0x3d

// The frame: the steering step and the scaled time step (f32).
inline constexpr uint32_t LOCAL_STEP = 0;
inline constexpr uint32_t LOCAL_TIME_STEP = 4;
inline constexpr uint32_t ACTION_FRAME = 8;
inline constexpr uint32_t ACTION_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI;

struct BankRow {
    int32_t n;
    uint32_t factor;  // f32
    uint32_t divisor;
    ReturnVa chop;
};
inline constexpr BankRow BANK_A{60, 0x4C3330, 8, 0x405269};
inline constexpr BankRow BANK_B{-60, 0x4C3334, 8, 0x4052C9};
inline constexpr BankRow BANK_C{150, 0x4C333C, 16, 0x405370};
inline constexpr BankRow BANK_D{-150, 0x4C3374, 16, 0x4055DA};

struct RateRow {
    uint32_t field;
    uint32_t m;
    uint32_t limit, value;  // f64, per unit of frame_delta
    bool upward;
    ReturnVa at_limit, stepped;
};
inline constexpr RateRow RATE_1{OBJ_YAW_RATE, 12, 0x4C3340, 0x4C3348, true, 0x4053B9, 0x4053F0};
inline constexpr RateRow RATE_2{OBJ_ROLL_RATE, 6, 0x4C3350, 0x4C3358, true, 0x405440, 0x405477};
inline constexpr RateRow RATE_3{OBJ_ROLL_RATE, 1, 0x4C3360, 0x4C3368, true, 0x4054C0, 0x4054F7};
inline constexpr RateRow RATE_4{OBJ_YAW_RATE, 12, 0x4C3378, 0x4C3380, false, 0x405623, 0x40565A};
inline constexpr RateRow RATE_5{OBJ_ROLL_RATE, 6, 0x4C3388, 0x4C3390, false, 0x4056AA, 0x4056E1};
inline constexpr RateRow RATE_6{OBJ_ROLL_RATE, 1, 0x4C3398, 0x4C33A0, false, 0x40572A, 0x405761};
inline constexpr RateRow RATE_7{OBJ_PITCH_RATE, 6, 0x4C33A8, 0x4C33B0, true, 0x4057A8, 0x4057DF};
inline constexpr RateRow RATE_8{OBJ_PITCH_RATE, 6, 0x4C33B8, 0x4C33C0, false, 0x405833, 0x40586A};

bool has_bits(uint32_t va, uint8_t bits) { return (read_u8(va) & bits) != 0; }

// Rounds v toward zero through float_to_int_chop and the fistp after it.
[[nodiscard]] bool chop(LiftedFrame& f, ReturnVa site, double v, int32_t& out) {
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    out = fistp32(unit, site.va);
    return false;
}

int32_t sar5(uint32_t v) { return static_cast<int32_t>(v) >> 5; }

int32_t divide(int32_t a, int32_t d) {
    const uint32_t a32 = static_cast<uint32_t>(a);
    const uint32_t high = a < 0 ? 0xFFFFFFFFu : 0;
    return static_cast<int32_t>(divide_i64_by_i32(high, a32, static_cast<uint32_t>(d)).quotient);
}

// Eases the roll toward the row's bank angle for the steering step.
[[nodiscard]] bool ease_roll(LiftedFrame& f, GuestContext& g, uint32_t object, const BankRow& row) {
    if (read_i32(object + OBJ_ROLL) > 0x7FF) write_u32(object + OBJ_ROLL, read_u32(object + OBJ_ROLL) - 0x1000);
    const uint32_t scaled = read_u32(g.esp + LOCAL_STEP) * static_cast<uint32_t>(row.n);
    int32_t target;
    if (chop(f, row.chop, static_cast<double>(sar5(scaled)) * static_cast<double>(read_f32(row.factor)), target))
        return true;
    const uint32_t roll = read_u32(object + OBJ_ROLL);
    const int32_t moved = divide(static_cast<int32_t>(static_cast<uint32_t>(target) - roll), static_cast<int32_t>(row.divisor));
    write_u32(object + OBJ_ROLL, (roll + static_cast<uint32_t>(moved)) & 0xFFF);
    return false;
}

// Steps one rate by the steering step, or sets it to its limit's value.
[[nodiscard]] bool step_rate(LiftedFrame& f, GuestContext& g, uint32_t object, const RateRow& row) {
    const int32_t inc = sar5(read_u32(g.esp + LOCAL_STEP) * row.m);
    const int32_t r = read_i32(object + row.field);
    const double delta = frame_delta.get();
    const double limit = delta * read_f64(row.limit);
    const bool at_limit = row.upward ? limit <= static_cast<double>(r) : limit >= static_cast<double>(r);
    int32_t out;
    if (at_limit) {
        if (chop(f, row.at_limit, delta * read_f64(row.value), out)) return true;
    } else {
        const double step = static_cast<double>(inc) * static_cast<double>(read_f32(g.esp + LOCAL_TIME_STEP));
        const double from = static_cast<double>(static_cast<float>(r));
        const float next = static_cast<float>(row.upward ? from + step : from - step);
        if (chop(f, row.stepped, next, out)) return true;
    }
    write_i32(object + row.field, out);
    return false;
}

// Whether a turn code goes on to become the request.
bool turn_gate(uint32_t object) {
    const bool any_mode = has_bits(object + OBJ_FLAGS_B0, TURN_CLIP_ANY_MODE);
    if (!any_mode && !has_bits(object + OBJ_FLAGS_AF, SPLINE_ANIMATION)) return false;
    if (!any_mode && read_u32(object + OBJ_MOTION_MODE) != 1) return false;
    const uint32_t current = read_u32(object + OBJ_CURRENT_ACTION);
    return current == 0 || (current & 0xFFFE) == ACTION_TURN_UP;
}

// A turn code: the lift and bank of a banking object, then the rates.
// True: unwound.
[[nodiscard]] bool turn(LiftedFrame& f, GuestContext& g, uint32_t object, bool up) {
    if (has_bits(object + OBJ_FLAGS_AD, BANKS_WHEN_TURNING)) {
        if (!has_bits(object + OBJ_FLAGS_278, VERTICAL_HOLD)) {
            const double lift = static_cast<double>((up ? turn_up_lift : turn_down_lift).get());
            write_f32(object + OBJ_VELOCITY_Y, static_cast<float>(static_cast<double>(read_f32(object + OBJ_VELOCITY_Y)) + lift));
        }
        if (ease_roll(f, g, object, up ? BANK_C : BANK_D)) return true;
    }
    if (step_rate(f, g, object, up ? RATE_1 : RATE_4)) return true;
    const uint32_t mode = read_u32(object + OBJ_MOTION_MODE);
    if (mode == 3 && step_rate(f, g, object, up ? RATE_2 : RATE_5)) return true;
    if (mode == 2 && step_rate(f, g, object, up ? RATE_3 : RATE_6)) return true;
    return false;
}

// A pitch code, and the pitch window of motion mode 2.
[[nodiscard]] bool pitch(LiftedFrame& f, GuestContext& g, uint32_t object, bool up) {
    if (step_rate(f, g, object, up ? RATE_7 : RATE_8)) return true;
    if (read_u32(object + OBJ_MOTION_MODE) != 2) return false;
    const int64_t s = static_cast<int64_t>(read_i32(object + OBJ_PITCH)) + read_i32(object + OBJ_PITCH_RATE);
    const bool inside = up ? (s > 0x3E8 && s < 0x7E8) : (s > 0x818 && s < 0xC18);
    if (inside) write_u32(object + OBJ_PITCH_RATE, 0);
    return false;
}

}  // namespace

// 0x405118 object_apply_action: eax = object, edx = action code. Nothing
// happens while the current or requested action is 0x32 or the current one
// 0x3e/0x3f. Turn codes (0x3c, 0x3d) step the yaw and roll rates and bank,
// pitch codes (0x24, 0x26) step the pitch rate, each by the steering step
// and the time step; every other code, and a turn code that passes the turn
// gate, becomes requested_action (only 0x32 while the animation is
// locked). Preserves ebx, ecx, esi, edi, ebp.
void sub_00405118() {
    LiftedFrame f = lifted_enter(0x405118);
    GuestContext& g = guest();
    if (stack_check(f, 16)) return;
    guest_push_registers(ACTION_SAVES);
    g.esp -= ACTION_FRAME;
    g.esi = g.eax;
    g.ecx = g.edx;
    const uint32_t o = g.esi;
    write_u32(g.esp + LOCAL_STEP, 48);
    write_f32(g.esp + LOCAL_TIME_STEP, static_cast<float>(frame_delta.get()));
    if ((read_u32(o + OBJ_MODIFIER_TIME) & 0x7FFFFFFF) != 0 && !has_bits(o + OBJ_FLAGS_A8, MODIFIER_EXEMPT)) {
        const double scaled = static_cast<double>(read_f32(o + OBJ_MODIFIER_FACTOR)) * frame_delta.get();
        write_f32(g.esp + LOCAL_TIME_STEP, static_cast<float>(scaled));
    }
    const uint32_t current = read_u32(o + OBJ_CURRENT_ACTION);
    const bool stopped = (current & 0xFFFE) == 0x3E || current == ACTION_DEATH ||
                         read_u32(o + OBJ_REQUESTED_ACTION) == ACTION_DEATH;
    bool request = !stopped;
    if (!stopped) {
        if (has_bits(o + OBJ_FLAGS_AA, OWN_STEERING_STEP)) write_u32(g.esp + LOCAL_STEP, read_u32(o + OBJ_STEERING_STEP));
        if (!has_bits(o + OBJ_FLAGS_AC, FULL_STEERING_STEP))
            write_i32(g.esp + LOCAL_STEP, divide(static_cast<int32_t>(3u * read_u32(g.esp + LOCAL_STEP)), 4));
        if (has_bits(o + OBJ_FLAGS_B1, STEERING_DISABLED)) write_u32(g.esp + LOCAL_STEP, 0);
        if (g.ecx != ACTION_DEATH && has_bits(o + OBJ_FLAGS_AA, ANIMATION_LOCKED)) {
            int32_t step;
            if (chop(f, 0x405219, static_cast<double>(read_i32(g.esp + LOCAL_STEP)) * locked_step_factor.get(), step))
                return;
            write_i32(g.esp + LOCAL_STEP, step);
        }
        const bool turning = g.ecx == ACTION_TURN_UP || g.ecx == ACTION_TURN_DOWN;
        if ((read_u32(o + OBJ_CURRENT_ACTION) & 0xFFFE) == 4 && turning)
            if (ease_roll(f, g, o, g.ecx == ACTION_TURN_UP ? BANK_A : BANK_B)) return;
        if (turning) {
            if (turn(f, g, o, g.ecx == ACTION_TURN_UP)) return;
            request = turn_gate(o);
        } else if (g.ecx == ACTION_PITCH_UP || g.ecx == ACTION_PITCH_DOWN) {
            if (pitch(f, g, o, g.ecx == ACTION_PITCH_UP)) return;
            request = false;
        }
    }
    if (request && (g.ecx == ACTION_DEATH || !has_bits(o + OBJ_FLAGS_AA, ANIMATION_LOCKED)))
        write_u32(o + OBJ_REQUESTED_ACTION, g.ecx);
    g.eax = o;
    g.edx = g.ecx;
    g.esp += ACTION_FRAME;
    guest_pop_registers(ACTION_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x405118, sub_00405118);
