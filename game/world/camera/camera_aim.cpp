// Turning the camera node from a record's eye toward its aim point, with
// the follow camera's roll: the followed object's own bank, or a sway.
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

using namespace camera_x87;

namespace {

// Handed to every fistp32 in this unit, directly or through chop32.
UnitState unit;

// Guest image constants (f64 unless marked).
inline constexpr uint32_t SWAY_RATE_A = 0x4C37CC;
inline constexpr uint32_t SWAY_RATE_B = 0x4C37D4;
inline constexpr uint32_t SWAY_LIMIT_A = 0x4C37DC;
inline constexpr uint32_t SWAY_LIMIT_B = 0x4C37E4;
inline constexpr uint32_t SWAY_SINE_AMPLITUDE = 0x4C37EC;
inline constexpr uint32_t SWAY_COSINE_FACTOR = 0x4C37F4;  // f32
inline constexpr uint32_t SWAY_COSINE_AMPLITUDE = 0x4C37FC;
inline constexpr uint32_t SWAY_ROLL_SCALE = 0x4C3804;
inline constexpr uint32_t EYE_SWAY_AMPLITUDE = 0x4C380C;
inline constexpr uint32_t OBJECT_ROLL_SCALE = 0x4C3814;
inline constexpr uint32_t MINUS_PI = 0xC0490FDB;  // f32 bits

// The frame: the direction, then the matrix, then w, k and the roll's t.
inline constexpr uint32_t L_DIRECTION = 0;
// Nine 32-bit words, 12 up to 48, so the next local starts right after the matrix.
inline constexpr uint32_t L_MATRIX = 12;
inline constexpr uint32_t L_WANTED = 48;
inline constexpr uint32_t L_SCALE = 52;
inline constexpr uint32_t L_HAS_DIRECTION = 56;
inline constexpr uint32_t AIM_LOCALS = 60;
// eax is left out because it carries the result back to the caller.
inline constexpr uint32_t AIM_SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

// Maps 0..4095 to -2048..2047, so 4000 becomes -96. Values already negative pass through
// unchanged.
int32_t signed_angle(uint32_t a) { return static_cast<int32_t>(a) > 2047 ? static_cast<int32_t>(a - 4096) : static_cast<int32_t>(a); }

// The roll scale k into L_SCALE, halved for objects with +0xAD bit 0x20.
[[nodiscard]] bool roll_scale(LiftedFrame& f, GuestContext& g, ReturnVa site, uint32_t numerator, uint32_t object) {
    // Below a frame_delta of 1.0 the scale stays at 256, which also keeps the division away from
    // zero.
    uint32_t k = 256;
    if (1.0 <= frame_delta.get()) {
        if (chop32(f, site, unit, read_f64(numerator) / frame_delta.get(), &k)) return true;
    }
    // Shifting up 7 and down 8 halves k, for example 256 to 128.
    if (read_u8(object + OBJ_FLAGS_AD) & BANKS_WHEN_TURNING) k = static_cast<uint32_t>(static_cast<int32_t>(k << 7) >> 8);
    // esp must still be the caller's frame here, since the result goes into the caller's local.
    write_u32(g.esp + L_SCALE, k);
    return false;
}

// camera_roll eased a quarter of the way toward (w * k) / 280.
void ease_roll(uint32_t w, uint32_t k) {
    // Both w and the current roll must be signed on entry. With w = 100, k = 256 and roll 0, t is
    // 25600 / 280 = 91 and the new roll is 91 >> 2 = 22. With w = -100, t is -91, the shift rounds
    // down to -23, and the mask stores 4073.
    const uint32_t product = w * k;
    const uint32_t t = divide_i64_by_i32(static_cast<int32_t>(product) < 0 ? 0xFFFFFFFFu : 0u, product, 280).quotient;
    const uint32_t roll = camera_roll.get();
    camera_roll.set((roll + static_cast<uint32_t>(static_cast<int32_t>(t - roll) >> 2)) & 4095);
}

}  // namespace

// 0x40AB4B aim_camera: eax = a CameraMotionRecord. eax = node_set_orientation's
// result; the rest kept.
void sub_0040AB4B() {
    LiftedFrame f = lifted_enter(0x40AB4B);
    GuestContext& g = guest();
    if (stack_check(f, AIM_LOCALS)) return;
    guest_push_registers(AIM_SAVES);
    g.esp -= AIM_LOCALS;
    g.esi = g.eax;
    g.eax = g.esi + CAM_AIM;
    g.edx = g.esi + CAM_EYE;
    g.ebx = g.esp + L_DIRECTION;
    if (call_direct(f, 0x40AB6D, vector_sub)) return;
    // An eye on the aim point has no direction: normalising it would give
    // the integer indefinite, so the camera keeps its orientation.
    write_u32(g.esp + L_HAS_DIRECTION, read_u32(g.esp + L_DIRECTION) != 0 || read_u32(g.esp + L_DIRECTION + 4) != 0 ||
                                                 read_u32(g.esp + L_DIRECTION + 8) != 0);
    if (read_u32(g.esp + L_HAS_DIRECTION)) {
        g.eax = g.esp + L_DIRECTION;
        g.edx = g.esp + L_DIRECTION;
        if (call_direct(f, 0x40AB79, vector_normalize)) return;
    }
    // Loaded for every record but dereferenced only in mode 0, where start_follow_camera has
    // stored the object.
    g.edi = read_u32(g.esi + CAM_OBJECT);
    bool rolls = false;
    if (camera_mode.get() == 0 && camera_roll_enabled.get() == 1) {
        rolls = (read_u8(g.edi + OBJ_FLAGS_AD) & BANKS_WHEN_TURNING) || read_u32(g.edi + OBJ_MOTION_MODE) == 3 ||
                read_u32(g.edi + OBJ_MOTION_MODE) == 2;
    }
    uint32_t roll_argument = 0;
    if (!rolls) {
        // The roll drops to zero at once instead of easing out.
        camera_roll.set(0);
    } else if (read_u32(g.edi + OBJ_MOTION_MODE) == 2) {
        // The phases advance only in motion mode 2, so a later sway resumes where the last one
        // stopped.
        sway_phase_a.set(static_cast<float>(frame_delta.get() * read_f64(SWAY_RATE_A) + sway_phase_a.get()));
        sway_phase_b.set(static_cast<float>(frame_delta.get() * read_f64(SWAY_RATE_B) + sway_phase_b.get()));
        // Past its limit a phase restarts at minus pi; the constant holds float bits, hence the
        // raw word store.
        if (static_cast<double>(sway_phase_a.get()) > read_f64(SWAY_LIMIT_A)) write_u32(sway_phase_a.va, MINUS_PI);
        if (static_cast<double>(sway_phase_b.get()) > read_f64(SWAY_LIMIT_B)) write_u32(sway_phase_b.va, MINUS_PI);
        if (call_math(f, g, 0x40AC06, crt_sin, sway_phase_a.get())) return;
        fpu_st() = fpu_st() * read_f64(SWAY_SINE_AMPLITUDE);  // held on the x87 stack across cos
        if (call_math(f, g, 0x40AC24, crt_cos, static_cast<double>(sway_phase_b.get()) * read_f32(SWAY_COSINE_FACTOR)))
            return;
        fpu_st() = fpu_st() * read_f64(SWAY_COSINE_AMPLITUDE);
        // Popping the cosine term brings the sine term back to the top, ready for the sum.
        const double cosine_term = fpu_unload();
        fpu_st() = fpu_st() + cosine_term;
        if (call_direct(f, 0x40AC3A, float_to_int_chop)) return;
        uint32_t w = static_cast<uint32_t>(fistp32(unit, 0x40AC3A));
        if (static_cast<int32_t>(w) > 2047) w -= 4096;
        write_u32(g.esp + L_WANTED, w);
        // The stored roll is masked to 0..4095. Made signed, 4073 is -23 again, so easing takes
        // the short way round instead of nearly a full turn.
        camera_roll.set(static_cast<uint32_t>(signed_angle(camera_roll.get())));
        if (roll_scale(f, g, 0x40AC8E, SWAY_ROLL_SCALE, g.edi)) return;
        if (call_math(f, g, 0x40ACC0, crt_sin, sway_phase_b.get())) return;
        fpu_st() = fpu_st() * read_f64(EYE_SWAY_AMPLITUDE);
        if (call_direct(f, 0x40ACCB, float_to_int_chop)) return;
        const uint32_t e = static_cast<uint32_t>(fistp32(unit, 0x40ACCB));
        // The same offset goes to all three eye coordinates, and a negative one works through
        // unsigned wraparound. The direction is already computed, and step_follow_camera has
        // already positioned the node, so neither sees this shift in the current step.
        for (uint32_t i = 0; i < 12; i += 4) write_u32(g.esi + CAM_EYE + i, read_u32(g.esi + CAM_EYE + i) + e);
        ease_roll(read_u32(g.esp + L_WANTED), read_u32(g.esp + L_SCALE));
        // Reverses the sense of the roll while staying within 0..4095: 22 gives 4073.
        roll_argument = 4095 - camera_roll.get();
    } else {
        const uint32_t bank = read_u32(g.edi + OBJ_ROLL);
        // Rewrites the object's own field, not a copy: 3996 becomes -100. ease_roll needs the
        // signed value, because it multiplies before dividing.
        if (static_cast<int32_t>(bank) > 2047) write_u32(g.edi + OBJ_ROLL, bank - 4096);
        camera_roll.set(static_cast<uint32_t>(signed_angle(camera_roll.get())));
        if (roll_scale(f, g, 0x40AD6B, OBJECT_ROLL_SCALE, g.edi)) return;
        ease_roll(read_u32(g.edi + OBJ_ROLL), read_u32(g.esp + L_SCALE));
        roll_argument = 4095 - camera_roll.get();
    }
    // This is the result when there is no direction; camera_roll has been updated even then.
    g.eax = 0;
    if (read_u32(g.esp + L_HAS_DIRECTION)) {
        g.eax = g.esp + L_DIRECTION;
        g.edx = roll_argument;
        g.ebx = g.esp + L_MATRIX;
        if (call_direct(f, 0x40AE70, matrix_from_direction)) return;
        // Node 0 is the one step_follow_camera moves to the eye.
        g.eax = 0;
        g.edx = g.esp + L_MATRIX;
        if (call_direct(f, 0x40AE80, node_set_orientation)) return;
    }
    g.esp += AIM_LOCALS;
    guest_pop_registers(AIM_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x40AB4B, sub_0040AB4B);
