// The hit resolution of an effect slot of the update kind, and the line of
// sight that a player's cone asks for before it hits.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/crt/x87.h"
#include "game/draw2d/draw2d.h"
#include "game/draw2d/palette/palette_inputs.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/accessories/accessories.h"
#include "game/loading/items/items.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t EFFECT_LIFE_STEP = 0x4C59F4;  // f32
inline constexpr uint32_t CONE_BEARING_MAX = 0x4C59AC, CONE_BEARING_MIN = 0x4C59B4;  // f64
inline constexpr uint32_t BIG_TARGET_BEARING_FACTOR = 0x4C59BC, BIG_OWNER_BEARING_FACTOR = 0x4C59C4;
inline constexpr uint32_t VERTICAL_REACH_LIMIT = 0x4C59CC;
inline constexpr uint32_t NEAR_BEARING_FACTOR = 0x4C59D4, CLOSE_BEARING_FACTOR = 0x4C59DC;
inline constexpr uint32_t STRIKE_BEARING_MAX = 0x4C59E4, STRIKE_BEARING_MIN = 0x4C59EC;
inline constexpr int32_t NEAR_DISTANCE_BITS = 0x430C0000;   // 140.0
inline constexpr int32_t CLOSE_DISTANCE_BITS = 0x42C80000;  // 100.0
inline constexpr uint32_t CLASS_ALLY = 0x10000, CLASS_SPECIAL = 0x100000, CLASS_SELF = 0x1000000;
inline constexpr uint32_t CLOAK_BLOCK_VALUE = 0xFFFFFFFD, PLAIN_BLOCK_VALUE = 2;
inline constexpr uint32_t HIT_LIGHT_KIND = 1, HIT_LIGHT_VALUE = 1000;

// The frame: bearing f64, reach f32, hit flag, cone index.
inline constexpr uint32_t LOCAL_BEARING = 0x0, LOCAL_REACH = 0x8, LOCAL_HIT = 0xC, LOCAL_INDEX = 0x10;
inline constexpr uint32_t FRAME = 0x14;
inline constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI | SAVE_EDI;

int32_t size_of(uint32_t object) { return read_i32(object + GO_SIZE); }
double distance_of(uint32_t object) { return static_cast<double>(read_f32(object + OBJ_NEIGHBOUR_DISTANCE)); }

// (a + b) / 2 toward zero, as cdq; sub; sar does it.
int32_t half_sum(int32_t a, int32_t b) {
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    return static_cast<int32_t>(sum + (sum >> 31)) >> 1;
}

void set_reach(GuestContext& g, double v) { write_f32(g.esp + LOCAL_REACH, static_cast<float>(v)); }
double reach(GuestContext& g) { return static_cast<double>(read_f32(g.esp + LOCAL_REACH)); }
void grow_reach(GuestContext& g, int32_t limit, int32_t size) {
    if (size < limit) set_reach(g, reach(g) + static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(limit) - static_cast<uint32_t>(size))));
}
double bearing(GuestContext& g) { return read_f64(g.esp + LOCAL_BEARING); }
void set_bearing(GuestContext& g, double v) { write_f64(g.esp + LOCAL_BEARING, v); }

// The owner's bearing to an object into the frame; edi = owner.
[[nodiscard]] bool take_bearing(LiftedFrame& f, GuestContext& g, uint32_t target, ReturnVa site) {
    const uint32_t result = g.esp + LOCAL_BEARING;
    g.esp -= 20;
    write_f64(g.esp, read_f64(target + GO_X));
    write_f64(g.esp + 8, read_f64(target + GO_Z));
    write_u32(g.esp + 16, result);
    g.eax = g.edi;
    return call_direct(f, site, object_bearing_to_point);
}

[[nodiscard]] bool hit(LiftedFrame& f, GuestContext& g, uint32_t target, ReturnVa site) {
    g.eax = g.esi;
    g.edx = target;
    return call_direct(f, site, apply_effect_hit);
}

// The nearest ally after a missed or absent foe, within half the two sizes
// plus the reach; an ally that forgives loses its provoker either way.
[[nodiscard]] bool friendly_fire(LiftedFrame& f, GuestContext& g, ReturnVa site) {
    g.ebx = read_u32(g.esi + OBJ_SAME_SIDE_LIST);
    const double allowed = static_cast<double>(half_sum(size_of(g.edi), size_of(g.ebx))) + reach(g);
    if (allowed > distance_of(g.ebx)) {
        if (hit(f, g, g.ebx, site)) return true;
        write_u32(g.esp + LOCAL_HIT, 0);
    }
    if (read_u32(g.ebx + OBJ_FLAGS_AC) & OBJ_FORGIVES_ALLIES) write_u32(g.ebx + OBJ_PROVOKER, 0);
    return false;
}

[[nodiscard]] bool start_reach(LiftedFrame& f, GuestContext& g, float plain, ReturnVa site) {
    g.eax = g.edi;
    if (call_direct(f, site, accessory_a_is_active)) return true;
    write_f32(g.esp + LOCAL_REACH, g.eax != 0 ? 300.0f : plain);
    return false;
}

enum class Step { done, unwound };

// The owner's foes in the cone's bearing window, in list order, while the
// ones hit die.
Step cone(LiftedFrame& f, GuestContext& g) {
    g.eax = g.edi;
    if (call_direct(f, 0x444C5E, show_accessory_c_part)) return Step::unwound;
    for (write_u32(g.esp + LOCAL_INDEX, 0);
         static_cast<int32_t>(read_u32(g.esp + LOCAL_INDEX)) < read_i32(g.edi + OBJ_OTHER_SIDE_COUNT);
         write_u32(g.esp + LOCAL_INDEX, read_u32(g.esp + LOCAL_INDEX) + 1)) {
        g.ebx = read_u32(g.edi + OBJ_OTHER_SIDE_LIST + 4 * read_u32(g.esp + LOCAL_INDEX));
        if (take_bearing(f, g, g.ebx, 0x444C9A)) return Step::unwound;
        const double b = bearing(g);
        if (!(b > read_f64(CONE_BEARING_MIN) && b < read_f64(CONE_BEARING_MAX))) continue;
        if (read_u32(g.edi + OBJ_FLAGS_A8) & OBJ_PLAYER) {
            g.eax = g.edi;
            g.edx = g.ebx;
            if (call_direct(f, 0x444CD8, object_has_line_of_sight)) return Step::unwound;
            if (g.eax == 1 && hit(f, g, g.ebx, 0x444CE7)) return Step::unwound;
        } else if (hit(f, g, g.ebx, 0x444CF4)) {
            return Step::unwound;
        }
        if (object_alive(g.ebx)) break;
    }
    return Step::done;
}

// The nearest foe within reach and bearing, else the nearest ally.
Step nearest_foe(LiftedFrame& f, GuestContext& g, uint32_t type) {
    if (start_reach(f, g, 30.0f, 0x444D2C)) return Step::unwound;
    g.eax = g.esi;
    if (call_direct(f, 0x444D38, gather_nearest_other_side)) return Step::unwound;
    if (read_u32(g.esi + OBJ_OTHER_SIDE_COUNT) == 0) {
        if (start_reach(f, g, 100.0f, 0x444E8C)) return Step::unwound;
        g.eax = g.esi;
        if (call_direct(f, 0x444EA4, gather_nearest_same_side)) return Step::unwound;
        if (read_u32(g.esi + OBJ_SAME_SIDE_COUNT) == 0) return Step::done;
        grow_reach(g, 140, size_of(read_u32(g.esi + OBJ_SAME_SIDE_LIST)));
        grow_reach(g, 140, size_of(g.edi));
        return friendly_fire(f, g, 0x444F20) ? Step::unwound : Step::done;
    }
    g.ebx = read_u32(g.esi + OBJ_OTHER_SIDE_LIST);
    if (take_bearing(f, g, g.ebx, 0x444D6A)) return Step::unwound;
    if (size_of(g.ebx) > 120) set_bearing(g, bearing(g) * read_f64(BIG_TARGET_BEARING_FACTOR));
    if (size_of(g.edi) > 120) set_bearing(g, bearing(g) * read_f64(BIG_OWNER_BEARING_FACTOR));
    double term = read_f64(g.ebx + GO_Y) - read_f64(g.edi + GO_Y);
    if (term < 0.0) term = -term;
    if (term > read_f64(VERTICAL_REACH_LIMIT)) term = 80.0;
    set_reach(g, reach(g) + term);
    grow_reach(g, 120, size_of(g.ebx));
    grow_reach(g, 120, size_of(g.edi));
    if (type != EFFECT_DATA_STRIKE && type != EFFECT_CLOSE_RANGE) set_bearing(g, 0.0);
    const int32_t distance_bits = read_i32(g.ebx + OBJ_NEIGHBOUR_DISTANCE);
    if (distance_bits < NEAR_DISTANCE_BITS) set_bearing(g, bearing(g) * read_f64(NEAR_BEARING_FACTOR));
    if (distance_bits < CLOSE_DISTANCE_BITS) set_bearing(g, bearing(g) * read_f64(CLOSE_BEARING_FACTOR));
    const double b = bearing(g);
    if (static_cast<double>(size_of(g.ebx)) + reach(g) > distance_of(g.ebx) && b > read_f64(STRIKE_BEARING_MIN) &&
        b < read_f64(STRIKE_BEARING_MAX)) {
        if (hit(f, g, g.ebx, 0x444E40)) return Step::unwound;
        write_u32(g.esp + LOCAL_HIT, 0);
        return Step::done;
    }
    g.eax = g.esi;
    if (call_direct(f, 0x444E58, gather_nearest_same_side)) return Step::unwound;
    if (read_u32(g.esi + OBJ_SAME_SIDE_COUNT) == 0) return Step::done;
    return friendly_fire(f, g, 0x444E7A) ? Step::unwound : Step::done;
}

// The spent slot ends: the owner's accessory part hidden, lights released,
// the special object's hook, a cloak undone, the 3D object hidden, the slot
// freed.
Step end_slot(LiftedFrame& f, GuestContext& g, uint32_t type) {
    g.eax = g.edi;
    if (call_direct(f, 0x444BBA, hide_accessory_c_part)) return Step::unwound;
    g.eax = g.esi;
    if (call_direct(f, 0x444BC1, release_effect_lights)) return Step::unwound;
    if ((type == EFFECT_ANCHORED_1 || type == EFFECT_ANCHORED_2) && call_direct(f, 0x444BDC, special_object_on_hit))
        return Step::unwound;
    if (type == EFFECT_CONCEALMENT && (read_u32(g.edi + OBJ_FLAGS_B0) & OBJ_CONCEALED)) {
        write_u32(g.edi + OBJ_FLAGS_B0, read_u32(g.edi + OBJ_FLAGS_B0) & ~OBJ_CONCEALED);
        g.eax = read_u32(g.edi + OBJ_MODEL_NODE);
        g.edx = CLOAK_BLOCK_VALUE;
        g.ebx = PLAIN_BLOCK_VALUE;
        if (call_direct(f, 0x444C0E, file_replace_block_value)) return Step::unwound;
        write_u32(g.edi + OBJ_FLAGS_AC, read_u32(g.edi + OBJ_FLAGS_AC) & ~OBJ_UNLISTED);
    }
    if (!(read_u32(g.esi + OBJ_FLAGS_AC) & EFFECT_NODE_HIDDEN)) {
        g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
        if (call_direct(f, 0x444C2E, node_hide)) return Step::unwound;
        write_u32(g.esi + OBJ_FLAGS_AC, read_u32(g.esi + OBJ_FLAGS_AC) | EFFECT_NODE_HIDDEN);
    }
    write_u32(g.esi + OBJ_FLAGS_A8, 0);
    return Step::done;
}

// The first listed candidate of a list within (its size >> 1) + margin, or
// with the owner's size, (owner + candidate) / 2 + margin.
[[nodiscard]] bool nearest_within(LiftedFrame& f, GuestContext& g, bool foes, bool with_owner, double margin,
                                  ReturnVa gather_site, ReturnVa hit_site) {
    g.eax = g.esi;
    if (call_direct(f, gather_site, foes ? gather_nearest_other_side : gather_nearest_same_side)) return true;
    if (read_u32(g.esi + (foes ? OBJ_OTHER_SIDE_COUNT : OBJ_SAME_SIDE_COUNT)) == 0) return false;
    g.ebx = read_u32(g.esi + (foes ? OBJ_OTHER_SIDE_LIST : OBJ_SAME_SIDE_LIST));
    const int32_t half = with_owner ? half_sum(size_of(g.edi), size_of(g.ebx)) : size_of(g.ebx) >> 1;
    if (static_cast<double>(half) + margin > distance_of(g.ebx)) return hit(f, g, g.ebx, hit_site);
    return false;
}

}  // namespace

// 0x444B8F resolve_effect_hits: eax = slot. A spent slot (life not above
// 0.0, NaN included) ends; otherwise the hits of its class are applied, a
// foe-class hit other than a projectile's or a cone's attaches one light,
// and the life takes one step.
void sub_00444B8F() {
    LiftedFrame f = lifted_enter(0x444B8F);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    guest_push_registers(SAVES);
    g.esp -= FRAME;
    g.esi = g.eax;
    g.edi = read_u32(g.esi + EFFECT_OWNER);
    write_u32(g.esp + LOCAL_HIT, 1);
    // The type is read again for each class test, as a hit may follow.
    const auto type = [&g] { return read_u32(g.esi + EFFECT_TYPE); };
    const auto in_class = [&type](uint32_t low, uint32_t high) {
        const int32_t t = static_cast<int32_t>(type());
        return t >= static_cast<int32_t>(low) && t <= static_cast<int32_t>(high);
    };
    if (at_most_or_unordered(read_f32(g.esi + EFFECT_LIFE), 0.0)) {
        if (end_slot(f, g, type()) == Step::unwound) return;
        g.esp += FRAME;
        guest_pop_registers(SAVES);
        lifted_return(f);
        return;
    }
    if (in_class(0, CLASS_ALLY - 1)) {
        if (type() == EFFECT_DEFAULT) {
            if (cone(f, g) == Step::unwound) return;
        } else if (nearest_foe(f, g, type()) == Step::unwound) {
            return;
        }
        if (read_u32(g.esp + LOCAL_HIT) == 0 && type() != EFFECT_PROJECTILE && type() != EFFECT_DEFAULT) {
            g.eax = g.esi;
            g.edx = HIT_LIGHT_KIND;
            g.ebx = HIT_LIGHT_VALUE;
            if (call_direct(f, 0x444F46, attach_effect_light)) return;
        }
    }
    if (in_class(CLASS_ALLY, CLASS_SPECIAL - 1) && nearest_within(f, g, false, false, 100.0, 0x444F6A, 0x444F9C))
        return;
    if (in_class(CLASS_SPECIAL, CLASS_SELF - 1)) {
        if (nearest_within(f, g, false, false, 300.0, 0x444FC0, 0x444FF2)) return;
        if (nearest_within(f, g, true, true, 300.0, 0x445000, 0x44503C)) return;
    }
    if (in_class(CLASS_SELF + 1, 0x7FFFFFFF) && hit(f, g, g.edi, 0x445058)) return;
    const double life = static_cast<double>(read_f32(g.esi + EFFECT_LIFE));
    write_f32(g.esi + EFFECT_LIFE, static_cast<float>(life + static_cast<double>(read_f32(EFFECT_LIFE_STEP))));
    g.esp += FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x444B8F, sub_00444B8F);

// 0x444B04 object_has_line_of_sight: eax = looking object, edx = object
// looked at -> eax 1 when no collision triangle crosses the segment between
// their nodes, both 50 lower; else 0. The walk always runs to its end (its
// state is shared). An object without a node has no end point: answer 0
// and walk nothing.
void sub_00444B04() {
    LiftedFrame f = lifted_enter(0x444B04);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    constexpr uint32_t SIGHT_SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI;
    constexpr uint32_t LOCAL_A = 0x00, LOCAL_B = 0x0C, LOCAL_CROSSING = 0x18, LOCAL_CLEAR = 0x24, LOCAL_NO_NODE = 0x28;
    constexpr uint32_t SIGHT_FRAME = 0x2C;
    constexpr uint32_t EYE_DROP = 50;
    guest_push_registers(SIGHT_SAVES);
    g.esp -= SIGHT_FRAME;
    g.esi = g.edx;
    write_u32(g.esp + LOCAL_CLEAR, 1);
    write_u32(g.esp + LOCAL_NO_NODE, 0);
    g.edx = g.esp + LOCAL_A;
    g.eax = read_u32(g.eax + OBJ_MODEL_NODE);
    if (call_direct(f, 0x444B29, node_position_via_root)) return;
    if (g.eax != 0) write_u32(g.esp + LOCAL_NO_NODE, 1);
    g.edx = g.esp + LOCAL_B;
    g.eax = read_u32(g.esi + OBJ_MODEL_NODE);
    if (call_direct(f, 0x444B38, node_position_via_root)) return;
    if (g.eax != 0 || read_u32(g.esp + LOCAL_NO_NODE) != 0) {
        write_u32(g.esp + LOCAL_CLEAR, 0);
    } else {
        write_u32(g.esp + LOCAL_A + 4, read_u32(g.esp + LOCAL_A + 4) - EYE_DROP);
        write_u32(g.esp + LOCAL_B + 4, read_u32(g.esp + LOCAL_B + 4) - EYE_DROP);
        for (;;) {
            g.eax = g.esp + LOCAL_A;
            g.edx = g.esp + LOCAL_B;
            if (call_direct(f, 0x444B5A, segment_next_triangle)) return;
            if (g.eax == 0) break;
            g.ebx = g.eax;
            g.eax = g.esp + LOCAL_A;
            g.edx = g.esp + LOCAL_B;
            g.ecx = g.esp + LOCAL_CROSSING;
            if (call_direct(f, 0x444B76, segment_triangle_point)) return;
            if (g.eax != 0) write_u32(g.esp + LOCAL_CLEAR, 0);
        }
    }
    g.eax = read_u32(g.esp + LOCAL_CLEAR);
    g.esp += SIGHT_FRAME;
    guest_pop_registers(SIGHT_SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x444B04, sub_00444B04);
