// The pair queries: the active pairs by position, newest first, and any two
// registered parts, each with both closest points as truncated integers.
#include "game/crt/x87.h"
#include "game/proximity/proximity.h"

static UnitState unit;

namespace {
constexpr uint32_t SAVES = SAVE_ESI | SAVE_EDI | SAVE_EBP;
uint32_t record(uint32_t i) { return prox_objects.get() + PROX_OBJECT_SIZE * i; }
uint32_t sign_extended_part(uint32_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(read_i16(record(i) + PROX_OBJ_PART)));
}
void empty_cursor() {
    prox_pair_cursor_index.set(PROX_CURSOR_EMPTY_INDEX);
    prox_pair_cursor.set(0);
}

// The walk on two boxes with the scratch points A and B in the frame. A walk
// that writes no point (two solids, an unsettled last pass) leaves them 0.
bool closest(LiftedFrame& f, GuestContext& g, ReturnVa at, uint32_t box_a, uint32_t point_a, uint32_t feature_a,
             uint32_t box_b, uint32_t point_b, uint32_t feature_b) {
    for (uint32_t k = 0; k < 12; k += 4) {
        write_f32(point_a + k, 0.0f);
        write_f32(point_b + k, 0.0f);
    }
    guest_push32(feature_b);
    guest_push32(point_b);
    g.eax = box_a, g.edx = point_a, g.ebx = feature_a, g.ecx = box_b;
    return call_direct(f, at, prox_closest_features);
}

// The six coordinates, x, y, z of A then of B, each chopped and stored.
// The point buffers' addresses are read from their slots after each call.
bool store_points(LiftedFrame& f, const uint32_t sites[6], uint32_t point_a, uint32_t point_b, uint32_t out_a_slot,
                  uint32_t out_b_slot) {
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t from = (k < 3 ? point_a : point_b) + 4 * (k % 3);
        const uint32_t to = read_u32(k < 3 ? out_a_slot : out_b_slot) + 4 * (k % 3);
        if (x87::store_chopped(f, ReturnVa::at(sites[k]), unit, static_cast<double>(read_f32(from)), to)) return true;
    }
    return false;
}

// prox_next_pair's frame: the scratch points, then the first point buffer.
constexpr uint32_t NP_A = 0, NP_B = 12, NP_OUT_A = 24, NP_FRAME = 28;
constexpr uint32_t NP_PART_2 = NP_FRAME + 12 + 4, NP_OUT_B = NP_PART_2 + 4, NP_POSITION = NP_OUT_B + 4;
constexpr uint32_t NP_CHOPS[6] = {0x465373, 0x465381, 0x46538F, 0x46539D, 0x4653AB, 0x4653B9};

// prox_closest_points' frame: the scratch points, the two feature indices,
// the first point buffer.
constexpr uint32_t CP_A = 0, CP_B = 12, CP_FEATURE_A = 24, CP_FEATURE_B = 28, CP_OUT_A = 32, CP_FRAME = 36;
constexpr uint32_t CP_PART_2 = CP_FRAME + 12 + 4, CP_OUT_B = CP_PART_2 + 4;
constexpr uint32_t CP_CHOPS[6] = {0x465487, 0x465495, 0x4654A3, 0x4654B1, 0x4654BF, 0x4654CD};
}  // namespace

// 0x465274 prox_next_pair: eax, edx, ebx = the first object's handle, part
// and point buffer; ecx, [esp+4], [esp+8] the second's; [esp+12] the
// position. Delivers the active pair there (0 the newest): eax = edx = 0,
// or -1 with nothing written when there is none. The next position steps
// from the held node; any other scans. Keeps esi, edi and ebp; ret 12.
void sub_00465274() {
    LiftedFrame f = lifted_enter(0x465274);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= NP_FRAME;
    write_u32(g.esp + NP_OUT_A, g.ebx);
    const auto leave = [&](uint32_t result) {
        g.eax = g.edx = result;
        g.esp += NP_FRAME;
        guest_pop_registers(SAVES);
        lifted_return(f, 12);
    };
    const uint32_t position = read_u32(g.esp + NP_POSITION);
    // A step needs a held node: from an empty cursor the request scans.
    if (position == prox_pair_cursor_index.get() + 1 && prox_pair_cursor.get() != 0) {
        g.esi = read_u32(prox_pair_cursor.get() + PROX_NODE_NEXT);
        if (g.esi == 0) {
            empty_cursor();
            return leave(PROX_NONE);
        }
        prox_pair_cursor_index.set(position);
        prox_pair_cursor.set(g.esi);
    } else {
        g.esi = prox_pair_list.get();
        for (uint32_t k = 0; g.esi != 0 && static_cast<int32_t>(k) < static_cast<int32_t>(position); ++k)
            g.esi = read_u32(g.esi + PROX_NODE_NEXT);
        if (g.esi == 0) {
            empty_cursor();
            return leave(PROX_NONE);
        }
        if (read_u32(g.esi + PROX_NODE_NEXT) != 0) {
            prox_pair_cursor_index.set(position);
            prox_pair_cursor.set(g.esi);
        } else {
            empty_cursor();
        }
    }
    const uint32_t a = read_u32(g.esi + PROX_NODE_INDEX_A), b = read_u32(g.esi + PROX_NODE_INDEX_B);
    write_u32(g.eax, read_u32(record(a) + PROX_OBJ_HANDLE));
    write_u32(g.ecx, read_u32(record(b) + PROX_OBJ_HANDLE));
    write_u32(g.edx, sign_extended_part(a));
    write_u32(read_u32(g.esp + NP_PART_2), sign_extended_part(b));
    if (closest(f, g, 0x465368, read_u32(record(a) + PROX_OBJ_SHAPE), g.esp + NP_A, g.esi + PROX_NODE_FEATURE_A,
                read_u32(record(b) + PROX_OBJ_SHAPE), g.esp + NP_B, g.esi + PROX_NODE_FEATURE_B))
        return;
    if (store_points(f, NP_CHOPS, g.esp + NP_A, g.esp + NP_B, g.esp + NP_OUT_A, g.esp + NP_OUT_B)) return;
    leave(0);
}
LIFTED_FUNCTION(0x465274, sub_00465274);

// 0x465414 prox_closest_points: eax, edx = the first key, ebx its point
// buffer; ecx, [esp+4] = the second key, [esp+8] its point buffer. The walk
// from features 0 and 0 on the two registered parts; eax = 0, or -1 with
// nothing written when a key is not registered. Keeps esi, edi and ebp;
// ret 8.
void sub_00465414() {
    LiftedFrame f = lifted_enter(0x465414);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= CP_FRAME;
    write_u32(g.esp + CP_OUT_A, g.ebx);
    const auto leave = [&](uint32_t result) {
        g.eax = result;
        g.esp += CP_FRAME;
        guest_pop_registers(SAVES);
        lifted_return(f, 8);
    };
    if (call_direct(f, 0x465424, prox_find_object)) return;
    if (g.eax == PROX_NONE) return leave(PROX_NONE);
    g.esi = g.eax;
    g.eax = g.ecx;
    g.edx = read_u32(g.esp + CP_PART_2);
    if (call_direct(f, 0x465438, prox_find_object)) return;
    if (g.eax == PROX_NONE) return leave(PROX_NONE);
    g.edi = g.eax;
    write_u32(g.esp + CP_FEATURE_A, 0);
    write_u32(g.esp + CP_FEATURE_B, 0);
    if (closest(f, g, 0x46547A, read_u32(record(g.esi) + PROX_OBJ_SHAPE), g.esp + CP_A, g.esp + CP_FEATURE_A,
                read_u32(record(g.edi) + PROX_OBJ_SHAPE), g.esp + CP_B, g.esp + CP_FEATURE_B))
        return;
    if (store_points(f, CP_CHOPS, g.esp + CP_A, g.esp + CP_B, g.esp + CP_OUT_A, g.esp + CP_OUT_B)) return;
    leave(0);
}
LIFTED_FUNCTION(0x465414, sub_00465414);
