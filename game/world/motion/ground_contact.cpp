// The ground under or over an object: the wall contacts of its collider
// measured at the collider's x and z, one triangle chosen, and from it the
// vertical correction, the support bits, the contact record and the slope
// along the heading.
//
// The frame's layout and the return addresses are not known from the
// routine's code: both are chosen, the addresses in call order.
#include "game/collision/collision.h"
#include "game/crt/x87.h"
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

// Measures the triangles in an object's collider column and keeps the nearest height on each side
// of P's y, with the greater side winning over the lesser. The chosen height becomes the
// correction W, checked against the step limit, and the triangle's normal combined with the
// heading becomes the slope. Working values live in guest memory below ebp, and the outcome goes
// to W, the object's contact fields and al. The collider has to be swept before its triangles are
// walked.
static UnitState unit;
using x87::store_chopped;

// The frame below ebp.
inline constexpr uint32_t G_OBJECT = 0x4, G_P = 0x8, G_W = 0xC, G_GREATER = 0x10, G_GREATER_H = 0x14,
                          G_LESSER = 0x18, G_LESSER_H = 0x1C, G_Q = 0x28, G_B = 0x34, G_D = 0x40, G_N = 0x4C,
                          G_CORNER = 0x58, G_T = 0x5C, G_H = 0x60, G_LESSER_SIDE = 0x64, G_RESULT = 0x68,
                          G_CANDIDATE = 0x6C, G_ANGLE = 0x70;
// Covers the deepest slot, G_ANGLE. A point's constant names its lowest word, so G_Q at 0x28 runs
// up to G_LESSER_H at 0x1C and its y is at ebp - G_Q + 4.
inline constexpr uint32_t GROUND_LOCALS = 0x70;
inline constexpr uint32_t GROUND_SAVES = SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
inline constexpr int32_t FAR_BELOW = 500;
inline constexpr uint32_t CLEARANCE = 5;

// One of the slope direction's components: trunc(trig(a) * scale + offset).
[[nodiscard]] bool direction_component(LiftedFrame& f, GuestContext& g, ReturnVa trig_site, LiftedFn trig,
                                       ReturnVa chop_site, uint32_t dest) {
    // The argument goes to the trig routine as a double on the guest stack, and the result comes
    // back on the FPU stack, where fpu_unload takes it off before the chop.
    g.esp -= 8;
    write_f64(g.esp, static_cast<double>(read_f32(g.ebp - G_ANGLE)));
    if (call_direct(f, trig_site, trig)) return true;
    const double v = (fpu_unload() * slope_direction_scale.get()) + slope_direction_offset.get();
    return store_chopped(f, chop_site, unit, v, dest);
}

}  // namespace

// 0x40CFC5 object_ground_contact: eax = object, edx = P (its integer
// position; only y read), ebx = W (the correction out); al = 1 when the
// caller is to apply W. Keeps ecx, esi, edi, ebp.
void sub_0040CFC5() {
    LiftedFrame f = lifted_enter(0x40CFC5);
    GuestContext& g = guest();
    if (stack_check(f, 140)) return;
    guest_push_registers(GROUND_SAVES);
    g.ebp = g.esp;
    g.esp -= GROUND_LOCALS;
    write_u32(g.ebp - G_OBJECT, g.eax);
    write_u32(g.ebp - G_P, g.edx);
    write_u32(g.ebp - G_W, g.ebx);
    const auto object = [&] { return read_u32(g.ebp - G_OBJECT); };
    const auto collider = [&] { return read_u32(object() + OBJ_COLLIDER); };
    const auto leave = [&] {
        // Only al carries the result; the upper three bytes are the object's address. Restoring
        // esp from ebp also drops whatever is still pushed.
        g.eax = (object() & 0xFFFFFF00u) | read_u8(g.ebp - G_RESULT);
        g.esp = g.ebp;
        guest_pop_registers(GROUND_SAVES);
        lifted_return(f);
    };
    write_u32(g.ebp - G_RESULT, 0);
    // This exit answers 0 and leaves W unwritten, so the caller must not read W unless al is 1.
    if ((read_u8(object() + OBJ_FLAGS_AF) & NO_GROUND_CONTACT) != 0) return leave();

    // The sweep is skipped while the mark is set, and the contacts of the earlier sweep are walked
    // again.
    if (read_u32(object() + OBJ_COLLIDER_SWEPT) == 0) {
        g.eax = collider();
        if (call_direct(f, 0x40D004, sweep_collider)) return;
        write_u32(object() + OBJ_COLLIDER_SWEPT, 1);
    }
    // Zero means no triangle on that side yet. The height slots are not initialised, so each is
    // read only after its triangle slot tests nonzero.
    write_u32(g.ebp - G_GREATER, 0);
    write_u32(g.ebp - G_LESSER, 0);
    for (;;) {
        g.eax = collider();
        if (call_direct(f, 0x40D016, next_column_triangle)) return;
        write_u32(g.ebp - G_CANDIDATE, g.eax);
        if (g.eax == 0) break;
        g.eax = collider();
        g.edx = read_u32(g.ebp - G_CANDIDATE);
        g.ebx = g.ebp - G_Q;
        if (call_direct(f, 0x40D02F, collider_query_b)) return;
        if (g.eax == 0) continue;
        const int32_t h = read_i32(g.ebp - G_Q + 4), py = read_i32(read_u32(g.ebp - G_P) + 4);
        const uint32_t t = read_u32(g.ebp - G_CANDIDATE);
        // With P's y at 100 and heights 130, 160, 100 and 40, the greater side keeps 130 and the
        // lesser side 100, since an equal height counts as lesser. On a tie the first triangle
        // stays.
        if (h > py) {
            if (read_u32(g.ebp - G_GREATER) == 0 || h < read_i32(g.ebp - G_GREATER_H)) {
                write_u32(g.ebp - G_GREATER, t);
                write_i32(g.ebp - G_GREATER_H, h);
            }
        } else if (read_u32(g.ebp - G_LESSER) == 0 || h > read_i32(g.ebp - G_LESSER_H)) {
            write_u32(g.ebp - G_LESSER, t);
            write_i32(g.ebp - G_LESSER_H, h);
        }
    }
    const uint32_t flags = object() + OBJ_FLAGS_278;
    if (read_u32(g.ebp - G_GREATER) != 0) {
        write_u32(g.ebp - G_T, read_u32(g.ebp - G_GREATER));
        write_u32(g.ebp - G_H, read_u32(g.ebp - G_GREATER_H));
        write_u32(g.ebp - G_LESSER_SIDE, 0);
    } else if (read_u32(g.ebp - G_LESSER) != 0) {
        write_u32(g.ebp - G_T, read_u32(g.ebp - G_LESSER));
        write_u32(g.ebp - G_H, read_u32(g.ebp - G_LESSER_H));
        write_u32(g.ebp - G_LESSER_SIDE, 1);
    } else {
        // Without a triangle the caller still gets 1, with a W of 0. The recorded ground triangle
        // and height keep their former values.
        write_u8(flags, (read_u8(flags) & ~CONTACT_UNSUPPORTED) | CONTACT_NO_TRIANGLE);
        write_u32(read_u32(g.ebp - G_W), 0);
        write_u32(object() + OBJ_GROUND_SLOPE, 0);
        write_u32(g.ebp - G_RESULT, 1);
        return leave();
    }

    uint32_t offset;
    if (read_u32(object() + OBJ_NAMED_PART) != 0) {
        // A part that names no node writes nothing: it then stands at the
        // object's own height.
        for (uint32_t k = 0; k < 3; ++k) write_u32(g.ebp - G_B + 4 * k, 0);
        g.eax = read_u32(object() + OBJ_NAMED_PART);
        g.edx = g.ebp - G_B;
        if (call_direct(f, 0x40D0AE, node_get_position)) return;
        offset = read_u32(g.ebp - G_B + 4);
    } else {
        offset = read_u32(object() + OBJ_HEIGHT_OFFSET);
    }
    const uint32_t w_at = read_u32(g.ebp - G_W);
    // Unsigned wraparound gives the right signed difference: height 130, P's y 100 and offset 20
    // give 10, while height 60 gives -60.
    write_u32(w_at, read_u32(g.ebp - G_H) - read_u32(read_u32(g.ebp - G_P) + 4) - offset);
    if (read_u32(g.ebp - G_LESSER_SIDE) != 0) {
        g.eax = read_u32(read_u32(g.ebp - G_W));
        if (call_direct(f, 0x40D0D6, crt_abs)) return;
        // A lesser-side correction beyond 500 either way is dropped to 0 here, but the clearance
        // below can still make it -5.
        if (static_cast<int32_t>(g.eax) > FAR_BELOW) write_u32(read_u32(g.ebp - G_W), 0);
    }
    write_u32(object() + OBJ_GROUND_TRIANGLE, read_u32(g.ebp - G_T));
    write_u32(object() + OBJ_GROUND_HEIGHT, read_u32(g.ebp - G_H));

    // W is cleared but 1 is still answered, and the unsupported bit stays as it was.
    if ((read_u8(object() + OBJ_FLAGS_278) & CONTACT_NO_CORRECTION) != 0) {
        write_u32(read_u32(g.ebp - G_W), 0);
        write_u32(g.ebp - G_RESULT, 1);
    } else {
        g.eax = read_u32(read_u32(g.ebp - G_W));
        if (call_direct(f, 0x40D10A, crt_abs)) return;
        const uint32_t f278 = object() + OBJ_FLAGS_278;
        // Only the greater side is held to the limit. At a limit of 100, a W of 110 is refused: W
        // becomes 0, al is 0, and the object is marked unsupported unless it is in a zone. A W of
        // 10 passes and leaves as 5.
        if (static_cast<int32_t>(g.eax) >= step_height_limit.get() && read_u32(g.ebp - G_LESSER_SIDE) == 0) {
            if ((read_u8(f278) & CONTACT_IN_ZONE) == 0) write_u8(f278, read_u8(f278) | CONTACT_UNSUPPORTED);
            write_u32(read_u32(g.ebp - G_W), 0);
            write_u32(g.ebp - G_RESULT, 0);
        } else {
            write_u8(f278, read_u8(f278) & ~CONTACT_UNSUPPORTED);
            write_u32(read_u32(g.ebp - G_W), read_u32(read_u32(g.ebp - G_W)) - CLEARANCE);
            write_u32(g.ebp - G_RESULT, 1);
        }
    }
    write_u8(object() + OBJ_FLAGS_278, read_u8(object() + OBJ_FLAGS_278) & ~CONTACT_NO_TRIANGLE);

    // Headings above 4096 wrap, and the signed cast below makes them negative: 5120 gives -1024.
    const uint32_t turn = 4096u - read_u32(object() + OBJ_HEADING);
    write_f32(g.ebp - G_ANGLE,
              static_cast<float>(static_cast<double>(static_cast<int32_t>(turn)) * heading_to_radians.get()));
    if (direction_component(f, g, 0x40D18A, crt_cos, 0x40D19B, g.ebp - G_D)) return;
    write_u32(g.ebp - G_D + 4, 0);
    if (direction_component(f, g, 0x40D1BC, crt_sin, 0x40D1CD, g.ebp - G_D + 8)) return;
    g.eax = g.edx = g.ebp - G_D;
    if (call_direct(f, 0x40D1E4, vector_normalize)) return;
    // The normal's address is the stack argument. The three corners are not needed, so they share
    // one scratch point.
    guest_push32(g.ebp - G_N);
    g.eax = read_u32(g.ebp - G_T);
    g.edx = g.ebx = g.ecx = g.ebp - G_CORNER;
    if (call_direct(f, 0x40D1FF, triangle_get_corners)) return;
    g.eax = g.ebp - G_D;
    g.edx = g.ebp - G_N;
    if (call_direct(f, 0x40D20D, vector_dot)) return;
    const uint32_t slope = object() + OBJ_GROUND_SLOPE;
    // The signed shift rounds down before the negation: a dot product of 3145728 gives 3 and a
    // slope of -3, while -1572864 gives -2 and a slope of 2.
    write_u32(slope, static_cast<uint32_t>(static_cast<int32_t>(g.eax) >> 20));
    write_u32(slope, 0u - read_u32(slope));
    leave();
}
LIFTED_FUNCTION(0x40CFC5, sub_0040CFC5);
