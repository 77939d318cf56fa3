// The bearing and the pitch from an object toward a point, in radians
// against the object's own heading or pitch, and the routine that measures
// eight test bearings and drops them.
#include <cstring>

#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/world/world.h"

namespace {

// Frame of both measuring routines: the two differences and the object,
// kept across the atan call.
inline constexpr uint32_t LOCAL_RUN = 0x00;   // f64 dx
inline constexpr uint32_t LOCAL_RISE = 0x08;  // f64 dz, or dy
inline constexpr uint32_t LOCAL_OBJECT = 0x10;
inline constexpr uint32_t MEASURE_FRAME = 0x14;
inline constexpr uint32_t ARG_X = MEASURE_FRAME + 4, ARG_SECOND = MEASURE_FRAME + 0xC, ARG_OUT = MEASURE_FRAME + 0x14;
inline constexpr uint32_t MEASURE_ARGS = 20;

// One routine's constants, eleven (bearing) or seventeen (pitch) f64 slots.
struct AngleConstants {
    uint32_t quadrant, factor1, factor2;
    uint32_t folds[4][2];  // bound, addend: below, above, below, above
};
inline constexpr AngleConstants BEARING{0x4C3A54, 0x4C3A5C, 0x4C3A64,
                                        {{0x4C3A6C, 0x4C3A74}, {0x4C3A7C, 0x4C3A84}, {0x4C3A8C, 0x4C3A94}, {0x4C3A9C, 0x4C3AA4}}};
inline constexpr AngleConstants PITCH{0x4C3AAC, 0x4C3AB4, 0x4C3ABC,
                                      {{0x4C3AC4, 0x4C3ACC}, {0x4C3AD4, 0x4C3ADC}, {0x4C3AE4, 0x4C3AEC}, {0x4C3AF4, 0x4C3AFC}}};
inline constexpr uint32_t UPPER_REFLECT_LOW = 0x4C3B04, UPPER_REFLECT_HIGH = 0x4C3B0C, UPPER_REFLECT_ABOUT = 0x4C3B14;
inline constexpr uint32_t LOWER_REFLECT_HIGH = 0x4C3B1C, LOWER_REFLECT_LOW = 0x4C3B24, LOWER_REFLECT_ABOUT = 0x4C3B2C;

// ±0.0 (every bit but the sign clear) is replaced by 1.0 so that the
// quotient is always defined.
double nonzero(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return (bits & 0x7FFFFFFFFFFFFFFFull) == 0 ? 1.0 : v;
}

double fold(double b, const AngleConstants& k) {
    if (b < read_f64(k.folds[0][0])) b = b + read_f64(k.folds[0][1]);
    if (b > read_f64(k.folds[1][0])) b = b + read_f64(k.folds[1][1]);
    if (b < read_f64(k.folds[2][0])) b = b + read_f64(k.folds[2][1]);
    if (b > read_f64(k.folds[3][0])) b = b + read_f64(k.folds[3][1]);
    return b;
}

// The shared first half: differences, zero replacement, -atan(rise / run)
// and the quadrant correction. Leaves the angle in `a`. True: unwound.
[[nodiscard]] bool measure(LiftedFrame& f, GuestContext& g, ReturnVa atan_site, const AngleConstants& k, double& a) {
    const double rise = nonzero(read_f64(g.esp + LOCAL_RISE));
    const double run = nonzero(read_f64(g.esp + LOCAL_RUN));
    write_f64(g.esp + LOCAL_RUN, run);
    write_f64(g.esp + LOCAL_RISE, rise);
    g.esp -= 8;
    write_f64(g.esp, rise / run);
    if (call_direct(f, atan_site, crt_atan)) return true;
    a = -fpu_unload();
    if (read_f64(g.esp + LOCAL_RUN) < 0.0) a = a + read_f64(k.quadrant);
    return false;
}

void store_result(GuestContext& g, double b) {
    uint64_t bits;
    std::memcpy(&bits, &b, 8);
    const uint32_t out = read_u32(g.esp + ARG_OUT);
    write_u32(out, static_cast<uint32_t>(bits));
    g.eax = static_cast<uint32_t>(bits >> 32);
    write_u32(out + 4, g.eax);
}

}  // namespace

// 0x411DA4 object_bearing_to_point: eax = object; [esp+4] f64 x, [esp+0xc]
// f64 z, [esp+0x14] out. The bearing in the x-z plane against yaw + mount
// yaw, folded by the guest bounds; stored low dword first, eax = the high
// dword. Keeps every other register; removes 20 bytes.
void sub_00411DA4() {
    LiftedFrame f = lifted_enter(0x411DA4);
    GuestContext& g = guest();
    if (stack_check(f, 0x60)) return;
    g.esp -= MEASURE_FRAME;
    write_u32(g.esp + LOCAL_OBJECT, g.eax);
    write_f64(g.esp + LOCAL_RUN, read_f64(g.esp + ARG_X) - read_f64(g.eax + GO_X));
    write_f64(g.esp + LOCAL_RISE, read_f64(g.esp + ARG_SECOND) - read_f64(g.eax + GO_Z));
    double a;
    if (measure(f, g, 0x411E1B, BEARING, a)) return;
    const uint32_t object = read_u32(g.esp + LOCAL_OBJECT);
    const uint32_t h = (read_u32(object + OBJECT_YAW) + read_u32(object + OBJ_MOUNT_YAW)) & 0xFFF;
    const double heading = static_cast<double>(h) * read_f64(BEARING.factor1) * read_f64(BEARING.factor2);
    store_result(g, fold(a - heading, BEARING));
    g.esp += MEASURE_FRAME;
    lifted_return(f, MEASURE_ARGS);
}
LIFTED_FUNCTION(0x411DA4, sub_00411DA4);

// 0x411EF2 object_pitch_to_point: eax = object; [esp+4] f64 x, [esp+0xc]
// f64 y, [esp+0x14] out. The pitch in the x-y plane (dy = O.y - y) plus the
// object's pitch, folded, then the two reflections; stored as the bearing.
void sub_00411EF2() {
    LiftedFrame f = lifted_enter(0x411EF2);
    GuestContext& g = guest();
    if (stack_check(f, 0x60)) return;
    g.esp -= MEASURE_FRAME;
    write_u32(g.esp + LOCAL_OBJECT, g.eax);
    write_f64(g.esp + LOCAL_RUN, read_f64(g.esp + ARG_X) - read_f64(g.eax + GO_X));
    write_f64(g.esp + LOCAL_RISE, -(read_f64(g.esp + ARG_SECOND) - read_f64(g.eax + GO_Y)));
    double a;
    if (measure(f, g, 0x411F69, PITCH, a)) return;
    const uint32_t object = read_u32(g.esp + LOCAL_OBJECT);
    const uint32_t p = read_u32(object + OBJ_PITCH) & 0xFFF;
    double b = fold(a + static_cast<double>(p) * read_f64(PITCH.factor1) * read_f64(PITCH.factor2), PITCH);
    if (b > read_f64(UPPER_REFLECT_LOW) && b < read_f64(UPPER_REFLECT_HIGH)) b = read_f64(UPPER_REFLECT_ABOUT) - b;
    if (b < read_f64(LOWER_REFLECT_HIGH) && b > read_f64(LOWER_REFLECT_LOW)) b = -(b + read_f64(LOWER_REFLECT_ABOUT));
    store_result(g, b);
    g.esp += MEASURE_FRAME;
    lifted_return(f, MEASURE_ARGS);
}
LIFTED_FUNCTION(0x411EF2, sub_00411EF2);

// 0x411C5F bearing_self_test: eight bearings of a local object at the
// origin (yaw 0, then 0xc00) toward the four diagonal points; the results
// are dropped. The mount yaw is whatever the stack held.
void sub_00411C5F() {
    LiftedFrame f = lifted_enter(0x411C5F);
    GuestContext& g = guest();
    if (stack_check(f, 0x30C)) return;
    constexpr uint32_t LOCAL_RESULT = 0x00, LOCAL_RECORD = 0x08, FRAME = 0x08 + 0x2D0;
    g.esp -= FRAME;
    write_f64(g.esp + LOCAL_RECORD + GO_X, 0.0);
    write_f64(g.esp + LOCAL_RECORD + GO_Z, 0.0);
    constexpr double POINTS[4][2] = {{150.0, 150.0}, {-150.0, 150.0}, {-150.0, -150.0}, {150.0, -150.0}};
    constexpr ReturnVa SITES[8] = {0x411C9D, 0x411CBE, 0x411CDF, 0x411D00, 0x411D2B, 0x411D4C, 0x411D6D, 0x411D8E};
    for (uint32_t turn = 0; turn < 2; ++turn) {
        write_u32(g.esp + LOCAL_RECORD + OBJECT_YAW, turn == 0 ? 0u : 0xC00u);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t result = g.esp + LOCAL_RESULT;
            g.esp -= MEASURE_ARGS;
            write_f64(g.esp, POINTS[i][0]);
            write_f64(g.esp + 8, POINTS[i][1]);
            write_u32(g.esp + 0x10, result);
            g.eax = result + LOCAL_RECORD;
            if (call_direct(f, SITES[4 * turn + i], object_bearing_to_point)) return;
        }
    }
    g.esp += FRAME;
    lifted_return(f);
}
LIFTED_FUNCTION(0x411C5F, sub_00411C5F);
