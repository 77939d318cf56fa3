// The chase placement that turns and tilts with the followed object: the aim
// point ahead of it and the eye behind it on one line.
#include <cmath>
#include <cstring>

#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

using namespace camera_x87;

namespace {

// Places the aim point and the eye on opposite sides of the object's position, along a line set by
// its heading and pitch. The angles are settled first, with certain pitches replaced and the eye
// distance rescaled in a pitch band; their sines and cosines then go into frame slots that
// offset() reads for both points. Each result is eased into the follow record or, with snap set,
// written directly. The eye distance must be final before the eye is built, because it is read
// back from the record.
UnitState unit;

// Guest image constants (f64).
inline constexpr uint32_t HEADING_SCALE = 0x4C373C;
inline constexpr uint32_t ORBIT_RATE = 0x4C3744;
inline constexpr uint32_t ORBIT_SCALE = 0x4C374C;
inline constexpr uint32_t PITCH_SCALE = 0x4C3754;
// Each band takes 16 bytes, two f64 limits, so the table ends at 0x4C379C, where the next constant
// begins. Bands 1 and 3 store the upper limit first, bands 2 and 4 the lower.
inline constexpr uint32_t BANDS = 0x4C375C;  // four bands of two limits
inline constexpr uint32_t DISTANCE_BAND_LOW = 0x4C379C;
inline constexpr uint32_t DISTANCE_BAND_HIGH = 0x4C37A4;
inline constexpr uint32_t DISTANCE_BAND_OFFSET = 0x4C37AC;
inline constexpr uint32_t DISTANCE_BAND_DIVISOR = 0x4C37B4;
inline constexpr uint32_t DISTANCE_BAND_FACTOR = 0x4C37BC;
inline constexpr uint32_t DISTANCE_BAND_ADD = 0x4C37C4;
// The replacement pitches: 80, 100, 260 and 280 degrees.
inline constexpr uint32_t BAND_PITCH[4] = {0x3FB2B8C2, 0x3FDF66F3, 0x4091361E, 0x409C61AA};

inline constexpr uint32_t L_PIVOT = 0, L_OFFSET = 12, L_WANTED = 24;
inline constexpr uint32_t L_SA = 36, L_CA = 40, L_SP = 44, L_CP = 48, L_SNAP = 52, L_A = 56, L_P = 60;
inline constexpr uint32_t B_LOCALS = 64;
inline constexpr uint32_t B_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI;

float f32_bits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// One offset: (ca * h, sp * d, sa * h) with the sign given, each truncated.
[[nodiscard]] bool offset(LiftedFrame& f, GuestContext& g, uint32_t site, double sign, double d, double h) {
    uint32_t v;
    const double nh = sign * h, nd = sign * d;
    if (chop32(f, ReturnVa::at(site), unit, static_cast<double>(read_f32(g.esp + L_CA)) * nh, &v)) return true;
    write_u32(g.esp + L_OFFSET, v);
    if (chop32(f, ReturnVa::at(site + 0x10), unit, static_cast<double>(read_f32(g.esp + L_SP)) * nd, &v)) return true;
    write_u32(g.esp + L_OFFSET + 4, v);
    if (chop32(f, ReturnVa::at(site + 0x20), unit, static_cast<double>(read_f32(g.esp + L_SA)) * nh, &v)) return true;
    write_u32(g.esp + L_OFFSET + 8, v);
    return false;
}

}  // namespace

// 0x40A4A5 place_camera_mode_b: eax = the follow record, dl = snap. Preserves
// ebx, ecx, esi, edi, ebp.
void sub_0040A4A5() {
    LiftedFrame f = lifted_enter(0x40A4A5);
    GuestContext& g = guest();
    if (stack_check(f, 76)) return;
    guest_push_registers(B_SAVES);
    g.esp -= B_LOCALS;
    g.esi = g.eax;
    write_u32(g.esp + L_SNAP, g.edx & 0xFF);
    g.edi = read_u32(g.esi + CAM_OBJECT);
    g.eax = read_u32(g.edi + OBJ_MODEL_NODE);
    g.edx = g.esp + L_PIVOT;
    if (call_direct(f, 0x40A4C8, node_get_position)) return;
    if (g.eax != 0) {  // no pivot: the points stay for this call
        // Leaving here, before any write to the record, keeps its eye distance unchanged as well
        // as its points.
        g.esp += B_LOCALS;
        guest_pop_registers(B_SAVES);
        lifted_return(f);
        return;
    }
    write_f32(g.esp + L_A, static_cast<float>(as_signed(4096 - read_u32(g.edi + OBJ_HEADING)) * read_f64(HEADING_SCALE)));
    // Bit 0x20 exempts an object from the fixed heading. The pause orbit below applies regardless
    // of that bit and replaces either result.
    if (!(read_u8(g.edi + OBJ_FLAGS_AC) & 0x20) && camera_fixed_heading.get() == 1) write_f32(g.esp + L_A, 0.0f);
    if (game_paused.get() == 1) {
        uint32_t orbit;
        if (chop32(f, 0x40A538, unit, frame_delta.get() * read_f64(ORBIT_RATE) + as_signed(pause_orbit_angle.get()),
                   &orbit))
            return;
        pause_orbit_angle.set(orbit & 4095);
        write_f32(g.esp + L_A, static_cast<float>(as_signed(4096 - pause_orbit_angle.get()) * read_f64(ORBIT_SCALE)));
    }
    double p = narrow(as_signed(read_u32(g.edi + OBJ_PITCH)) * read_f64(PITCH_SCALE));
    for (uint32_t band = 0; band < 4; ++band) {
        const double first = read_f64(BANDS + 16 * band), second = read_f64(BANDS + 16 * band + 8);
        // Bands 1 and 3 include their upper limit; 2 and 4 are open.
        const bool inside = band % 2 == 0 ? p <= first && p > second : p > first && p < second;
        // The loop does not stop at a match, so a replaced pitch is tested against the remaining
        // bands too. Reordering the bands could therefore change the result.
        if (inside) p = f32_bits(BAND_PITCH[band]);
    }
    write_f32(g.esp + L_P, static_cast<float>(p));
    // Both limits are exclusive, and the pitch tested is the one left by the bands above. The new
    // distance goes into the record itself, so it outlasts this call; the aim distance is not
    // scaled.
    if (p > read_f64(DISTANCE_BAND_LOW) && p < read_f64(DISTANCE_BAND_HIGH)) {
        const double divisor = read_f64(DISTANCE_BAND_DIVISOR);
        const double k = narrow((divisor - std::fabs(p + read_f64(DISTANCE_BAND_OFFSET)) / divisor) *
                                read_f64(DISTANCE_BAND_FACTOR));
        fpu_load(as_unsigned(read_u32(g.esi + CAM_EYE_DISTANCE)) * k + read_f64(DISTANCE_BAND_ADD));
        if (call_direct(f, 0x40A6A0, float_to_int_chop)) return;
        write_u32(g.esi + CAM_EYE_DISTANCE, static_cast<uint32_t>(fistp64(unit, 0x40A6A0)));
    }
    // The four values are computed once and shared by both points, which is what keeps the aim,
    // the pivot and the eye in line, apart from truncation and easing.
    if (call_math(f, g, 0x40A6C0, crt_sin, read_f32(g.esp + L_A))) return;
    write_f32(g.esp + L_SA, static_cast<float>(fpu_unload()));
    if (call_math(f, g, 0x40A6D0, crt_cos, read_f32(g.esp + L_A))) return;
    write_f32(g.esp + L_CA, static_cast<float>(fpu_unload()));
    if (call_math(f, g, 0x40A6E0, crt_sin, read_f32(g.esp + L_P))) return;
    write_f32(g.esp + L_SP, static_cast<float>(fpu_unload()));
    if (call_math(f, g, 0x40A6F0, crt_cos, read_f32(g.esp + L_P))) return;
    write_f32(g.esp + L_CP, static_cast<float>(fpu_unload()));

    // The aim point ahead.
    double d = narrow(as_unsigned(read_u32(g.esi + CAM_AIM_DISTANCE)));
    // Past 90 degrees the cosine turns negative, and the absolute value stops that from flipping
    // the heading. At 100 degrees and distance 1000, the horizontal reach is about 173 and the
    // vertical offset about 984.
    double h = narrow(std::fabs(d * static_cast<double>(read_f32(g.esp + L_CP))));
    if (offset(f, g, 0x40A720, 1.0, d, h)) return;
    g.eax = g.esp + L_PIVOT;
    g.edx = g.esp + L_OFFSET;
    if (read_u32(g.esp + L_SNAP) == 0) {
        // The eased gap is added to the stored aim, so the aim approaches its target over several
        // calls instead of jumping there.
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A770, vector_add)) return;
        g.eax = g.esp + L_WANTED;
        g.edx = g.esi + CAM_AIM;
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A780, vector_sub)) return;
        for (uint32_t i = 0; i < 12; i += 4)
            write_u32(g.esp + L_WANTED + i, ease(read_u32(g.esp + L_WANTED + i), aim_smoothing.get()));
        g.eax = g.esi + CAM_AIM;
        g.edx = g.esp + L_WANTED;
        g.ebx = g.esi + CAM_AIM;
        if (call_direct(f, 0x40A7A0, vector_add)) return;
    } else {
        g.ebx = g.esi + CAM_AIM;
        if (call_direct(f, 0x40A7B0, vector_add)) return;
    }

    // The eye behind: the same construction with the sign flipped first.
    d = narrow(as_unsigned(read_u32(g.esi + CAM_EYE_DISTANCE)));
    h = narrow(std::fabs(d * static_cast<double>(read_f32(g.esp + L_CP))));
    if (offset(f, g, 0x40A7C0, -1.0, d, h)) return;
    g.eax = g.esp + L_PIVOT;
    g.edx = g.esp + L_OFFSET;
    if (read_u32(g.esp + L_SNAP) == 0) {
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A810, vector_add)) return;
        if (camera_collision_enabled.get() != 0) {
            // The target is passed to collision before the gap to the current eye is taken, so
            // easing heads for the adjusted point.
            g.eax = g.esp + L_WANTED;
            if (call_direct(f, 0x40A820, resolve_camera_collision)) return;
        }
        g.eax = g.esp + L_WANTED;
        g.edx = g.esi + CAM_EYE;
        g.ebx = g.esp + L_WANTED;
        if (call_direct(f, 0x40A830, vector_sub)) return;
        // All three axes share one smoothing value, so an eased eye moves nearly straight toward
        // its target.
        for (uint32_t i = 0; i < 12; i += 4)
            write_u32(g.esp + L_WANTED + i, ease(read_u32(g.esp + L_WANTED + i), eye_smoothing.get()));
        g.eax = g.esi + CAM_EYE;
        g.edx = g.esp + L_WANTED;
        g.ebx = g.esi + CAM_EYE;
        if (call_direct(f, 0x40A850, vector_add)) return;
    } else {
        // With snap set, the sum goes straight into the record, bypassing both collision and
        // easing.
        g.ebx = g.esi + CAM_EYE;
        if (call_direct(f, 0x40A860, vector_add)) return;
    }
    g.esp += B_LOCALS;
    guest_pop_registers(B_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40A4A5, sub_0040A4A5);
