// Region activation: free points of the location's type-7 region entries
// near the player are filled with hidden, spent or distant pool objects,
// and points whose occupant died are switched off.
#include "game/app/app_globals.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/objects/objects.h"
#include "game/world/animation/animation.h"
#include "game/world/groups/groups.h"

namespace {

// Walks the points of the usable region entries around a reference object and moves at most one
// listed object onto a point per visit. sub_0041E5AF first sets both activation radii, then keeps
// the entry index in the guest frame and the point index in ebp, where visit reads them. visit
// rejects a point outside the ring between the two boxes or already held, takes the first listed
// object that candidate_kind accepts, and put_on_point records the new occupancy in that object.
// Occupancy lives only in the object's entry and point fields, so moving an object releases the
// point it held before.
constexpr uint32_t ALL_SAVES = SAVE_EBX_TO_EBP;
// The frame: the entry index and the chosen object.
constexpr uint32_t LOCAL_ENTRY = 0, LOCAL_OBJECT = 4, LOCALS = 8;
// Half sides of boxes, not radii of circles. With the plain pair, a point whose largest axis
// offset is 1999 is too near, 2000 to 4000 qualifies, and 4001 is too far.
constexpr int32_t WIDE_OUTER = 8000, WIDE_INNER = 4000, OUTER = 4000, INNER = 2000;
constexpr int32_t SIZE_ON_GROUND = 130;

enum Kind { NONE, HIDDEN, SPENT, DISTANT };

uint32_t listed(uint32_t k) { return read_u32(ACTIVE_OBJECT_LIST + 4 * k); }
uint32_t listed_count() { return active_object_count.get(); }

uint32_t entry_at(uint32_t i) { return current_project.get() + PJ_REGIONS + PJ_REGION_SIZE * i; }
uint32_t point_at(uint32_t i, uint32_t j) { return entry_at(i) + RG_POINTS + RG_POINT_SIZE * j; }

// The point's count, held to the 16 points an entry has.
int32_t point_count(uint32_t entry) {
    // Only the upper end is held: a count of 20 becomes 16, while 0 or a negative count passes
    // through and the caller's signed loop makes no visit.
    const int32_t n = read_i32(entry + RG_POINT_COUNT);
    return n > static_cast<int32_t>(RG_MAX_POINTS) ? static_cast<int32_t>(RG_MAX_POINTS) : n;
}

bool occupies(uint32_t o, uint32_t i, uint32_t j) {
    return read_u32(o + OB_REGION_ENTRY) == i && read_u32(o + OB_REGION_POINT) == j;
}

// The coordinates as the guest's f32 slots hold them. Kept as floats: GCC
// 12 has been seen to drop a (double)(float) round trip when it pairs the
// lanes of such a loop.
void narrow_three(float out[3], double x, double y, double z) {
    out[0] = static_cast<float>(x);
    out[1] = static_cast<float>(y);
    out[2] = static_cast<float>(z);
}

// q within c - half ..= c + half on every axis (c the box centre), the
// bounds in double.
bool within(const float c[3], const float q[3], int32_t half, bool inclusive) {
    for (int k = 0; k < 3; ++k) {
        const double lo = static_cast<double>(c[k]) - static_cast<double>(half),
                     hi = static_cast<double>(c[k]) + static_cast<double>(half), v = static_cast<double>(q[k]);
        if (inclusive ? !(lo <= v && v <= hi) : !(lo < v && v < hi)) return false;
    }
    return true;
}

void reference_position(uint32_t reference, float q[3]) {
    narrow_three(q, read_f64(reference + OB_X), read_f64(reference + OB_Y), read_f64(reference + OB_Z));
}

Kind candidate_kind(uint32_t o, uint32_t reference, const float q[3]) {
    // The reference is itself in question here, so it is excluded by address; otherwise it could
    // be moved onto a point.
    if (!(read_u32(o + OB_FLAGS) & OB_ANIMATED) || !(read_u32(o + OB_FLAGS2) & OB2_REGION_POINTS) || o == reference)
        return NONE;
    if (read_u32(o + OB_FLAGS) & OB_HIDDEN) return HIDDEN;
    // A dead object qualifies only once its frame has passed the scaled frame count, and then at
    // any distance, even in view of the reference.
    if (read_i32(o + OB_ACTION) == ACTION_DEAD &&
        static_cast<double>(read_f32(o + OB_FRAME)) >
            static_cast<double>(read_i32(o + OB_FRAME_COUNT)) * read_f64(SPENT_FRAME_FACTOR))
        return SPENT;
    float c[3];
    narrow_three(c, read_f64(o + OB_X), read_f64(o + OB_Y), read_f64(o + OB_Z));
    // The box edge counts as inside, so with a half side of 4000 an object 4000 away stays where
    // it is and one 4001 away may be taken.
    return within(c, q, activation_outer_radius.get(), true) ? NONE : DISTANT;
}

// The common steps of a placement: health, position, size, point.
void put_on_point(uint32_t o, uint32_t i, uint32_t j) {
    const int32_t health = read_i32(read_u32(o + OB_ACTOR_ENTRY) + AE_HEALTH);
    write_f32(o + OB_HEALTH, health != 0 ? static_cast<float>(health) : 100.0f);
    const uint32_t p = point_at(i, j);
    write_f64(o + OB_X, static_cast<double>(read_i32(p)));
    write_f64(o + OB_Y, static_cast<double>(read_i32(p + 4)));
    write_f64(o + OB_Z, static_cast<double>(read_i32(p + 8)));
    const int32_t size = read_i32(o + OB_SIZE);
    // Larger objects are lowered by their excess over 130: size 200 puts Y 70 below the point's,
    // size 130 or less leaves it alone.
    if (size > SIZE_ON_GROUND)
        write_f64(o + OB_Y, read_f64(o + OB_Y) - static_cast<double>(size - SIZE_ON_GROUND));
    // These two fields claim the point; occupies compares exactly this pair on later visits.
    write_u32(o + OB_REGION_ENTRY, i);
    write_u32(o + OB_REGION_POINT, j);
}

void clear_bits(uint32_t va, uint32_t bits) { write_u32(va, read_u32(va) & ~bits); }

// One visit of point ebp of the entry in the frame. True: unwound.
[[nodiscard]] bool visit(LiftedFrame& f, GuestContext& g) {
    const uint32_t i = read_u32(g.esp + LOCAL_ENTRY), j = g.ebp;
    const uint32_t p = point_at(i, j);
    // This runs before the distance tests, so a dead occupant switches its point off however far
    // away it lies. The off value goes into the project's region data and outlasts the occupant's
    // reuse elsewhere.
    for (uint32_t k = 0; k < listed_count(); ++k) {
        const uint32_t o = listed(k);
        if (occupies(o, i, j) && read_i32(o + OB_ACTION) == ACTION_DEAD) {
            for (uint32_t a = 0; a < 3; ++a) write_i32(p + 4 * a, RG_POINT_OFF);
            break;
        }
    }
    float c[3], q[3];
    for (int k = 0; k < 3; ++k) c[k] = static_cast<float>(read_i32(p + 4 * k));
    reference_position(g.esi, q);
    if (!within(c, q, activation_outer_radius.get(), true)) return false;
    if (within(c, q, activation_inner_radius.get(), false)) return false;
    for (uint32_t k = 0; k < listed_count(); ++k)
        if (occupies(listed(k), i, j)) return false;
    Kind kind = NONE;
    // List order decides, not kind: a distant object listed earlier is taken before a hidden one
    // listed later.
    for (uint32_t k = 0; k < listed_count() && kind == NONE; ++k) {
        kind = candidate_kind(listed(k), g.esi, q);
        if (kind != NONE) write_u32(g.esp + LOCAL_OBJECT, listed(k));
    }
    const uint32_t o = read_u32(g.esp + LOCAL_OBJECT);
    switch (kind) {
    case NONE:
        return false;
    case HIDDEN:
        g.eax = read_u32(o + OB_MODEL);
        if (call_direct(f, 0x41E9B7, node_show)) return true;
        // The object is read back from the guest frame after the call. Its hidden bit must go, or
        // the next visit could choose it again.
        clear_bits(read_u32(g.esp + LOCAL_OBJECT) + OB_FLAGS, OB_HIDDEN);
        put_on_point(read_u32(g.esp + LOCAL_OBJECT), read_u32(g.esp + LOCAL_ENTRY), g.ebp);
        if (call_direct(f, 0x41EA8E, rebuild_update_lists)) return true;
        write_u32(read_u32(g.esp + LOCAL_OBJECT) + OB_THREAT, g.esi);
        return false;
    case SPENT:
        // The flags and the action are reset before the animation update, which receives nothing
        // but the object and so must find them in its fields.
        write_u32(o + OB_FLAGS, (read_u32(o + OB_FLAGS) | OB_CLIP_ENDED) & ~OB_ANIMATION_LOCKED);
        write_u32(o + OB_ACTION, 0);
        g.eax = o;
        if (call_direct(f, 0x41EAE6, object_update_animation)) return true;
        break;
    case DISTANT:
        break;
    }
    {
        const uint32_t chosen = read_u32(g.esp + LOCAL_OBJECT);
        put_on_point(chosen, read_u32(g.esp + LOCAL_ENTRY), g.ebp);
        // Here the reference becomes the threat only for objects that react; the hidden case above
        // sets it unconditionally.
        if (read_u32(chosen + OB_FLAGS2) & OB2_REACTS) write_u32(chosen + OB_THREAT, g.esi);
    }
    return false;
}

}  // namespace

// 0x41E5AF update_region_activation: eax = the reference object (the
// player).
void sub_0041E5AF() {
    LiftedFrame f = lifted_enter(0x41E5AF);
    GuestContext& g = guest();
    if (stack_check(f, LOCALS + 24)) return;
    guest_push_registers(ALL_SAVES);
    g.esp -= LOCALS;
    g.esi = g.eax;
    const bool wide = read_u32(g.esi + OB_FLAGS2) & OB2_WIDE;
    // Both radii must be set before the first visit, since visit and candidate_kind read them from
    // these globals.
    activation_outer_radius.set(wide ? WIDE_OUTER : OUTER);
    activation_inner_radius.set(wide ? WIDE_INNER : INNER);
    for (write_u32(g.esp + LOCAL_ENTRY, 0); read_u32(g.esp + LOCAL_ENTRY) < PJ_REGION_COUNT;
         write_u32(g.esp + LOCAL_ENTRY, read_u32(g.esp + LOCAL_ENTRY) + 1)) {
        const uint32_t e = entry_at(read_u32(g.esp + LOCAL_ENTRY));
        if (!(read_u32(e + RG_IN_USE) & 1) || read_i32(e + RG_TYPE) != RG_POOL_POINTS) continue;
        // The calls made by visit must preserve ebp and esi, which carry the point index and the
        // reference. A true result means the frame is already unwound, so nothing is popped here.
        for (g.ebp = 0; static_cast<int32_t>(g.ebp) < point_count(entry_at(read_u32(g.esp + LOCAL_ENTRY))); ++g.ebp)
            if (visit(f, g)) return;
    }
    g.esp += LOCALS;
    guest_pop_registers(ALL_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41E5AF, sub_0041E5AF);
