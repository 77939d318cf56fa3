// The walk's edge against solid step: an end of the edge inside the other
// box, or the edge crossing one of its faces inside the face, settles the
// pair; otherwise the solid moves to a face.
#include "game/crt/x87.h"
#include "game/proximity/walk_steps.h"

namespace {
constexpr uint32_t SAVES = SAVE_ESI | SAVE_EDI | SAVE_EBP;
// The frame: the face axis, the two heights, the crossing point, the face
// under test, the candidate face, the face counter and the edge's feature
// index address. Box A lives in edi, box B in esi, the first point in ebp.
constexpr uint32_t ES_AXIS = 0, ES_HEIGHT0 = 12, ES_HEIGHT1 = 16, ES_CROSSING = 20, ES_FACE = 32,
                   ES_CANDIDATE = 36, ES_K = 40, ES_FEATURE_E = 44, ES_FRAME = 48;
constexpr uint32_t ES_POINT_B = ES_FRAME + 12 + 4, ES_FEATURE_S = ES_POINT_B + 4;
constexpr uint32_t SOLID_PLANES = 6, FACE_SIDES = 4;

void leave(LiftedFrame& f, GuestContext& g, uint32_t result) {
    g.eax = result;
    g.esp += ES_FRAME;
    guest_pop_registers(SAVES);
    lifted_return(f, 8);
}

// The region test of the point in ebp (or another) against the solid.
bool point_in_solid(LiftedFrame& f, GuestContext& g, ReturnVa at) {
    g.eax = g.ebp;
    g.edx = g.esi;
    g.ebx = read_u32(g.esp + ES_FEATURE_S);
    g.ecx = SOLID_PLANES;
    return call_direct(f, at, prox_feature_neighbour_check);
}

// The signed height of a point over the face plane through q across d,
// scaled by |d|: rnd(s - t), s = (p.y d.y + p.x d.x) + p.z d.z.
float height(uint32_t p, uint32_t d, double t) {
    const double s = (prox_f32(p + 4) * prox_f32(d + 4) + prox_f32(p) * prox_f32(d)) + prox_f32(p + 8) * prox_f32(d + 8);
    return static_cast<float>(s - t);
}
}  // namespace

// 0x46355C prox_pair_edge_solid: eax box A (the edge's), edx first point, ebx
// the edge's feature index, ecx box B, [esp+4] second point, [esp+8] the
// solid's feature index. eax = 1 when the edge enters B (both points the
// entry), 0 with the solid moved to the last candidate face. Keeps esi, edi
// and ebp; ret 8.
void sub_0046355C() {
    LiftedFrame f = lifted_enter(0x46355C);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= ES_FRAME;
    g.edi = g.eax;
    g.esi = g.ecx;
    g.ebp = g.edx;
    write_u32(g.esp + ES_FEATURE_E, g.ebx);
    // The two ends, each the vertex feature across one of the edge's end planes.
    static constexpr uint32_t END_SITES[2] = {0x4635A4, 0x4635F0};
    for (uint32_t end = 0; end < 2; ++end) {
        const uint32_t w = plane_neighbour(read_u32(read_u32(g.esp + ES_FEATURE_E)), end);
        prox_copy_point(g.ebp, prox_corner(g.edi, feature_word(w, PROX_FEATURE_VERTEX0)));
        if (point_in_solid(f, g, ReturnVa::at(END_SITES[end]))) return;
        if (g.eax != 0) {
            prox_copy_point(read_u32(g.esp + ES_POINT_B), g.ebp);
            write_u32(read_u32(g.esp + ES_FEATURE_E), w);
            return leave(f, g, 1);
        }
    }
    // A scan that finds no candidate keeps the solid: the walk then reads a
    // valid index.
    write_u32(g.esp + ES_CANDIDATE, read_u32(read_u32(g.esp + ES_FEATURE_S)));
    for (write_u32(g.esp + ES_K, 0); read_u32(g.esp + ES_K) < SOLID_PLANES;
         write_u32(g.esp + ES_K, read_u32(g.esp + ES_K) + 1)) {
        const uint32_t edge = read_u32(read_u32(g.esp + ES_FEATURE_E));
        const uint32_t p0 = prox_corner(g.edi, feature_word(edge, PROX_FEATURE_VERTEX0));
        const uint32_t p1 = prox_corner(g.edi, feature_word(edge, PROX_FEATURE_VERTEX1));
        const uint32_t face = plane_neighbour(read_u32(read_u32(g.esp + ES_FEATURE_S)), read_u32(g.esp + ES_K));
        const uint32_t q = prox_corner(g.esi, feature_word(face, PROX_FEATURE_VERTEX0));
        const uint32_t b = prox_corner(g.esi, feature_word(face, PROX_FEATURE_VERTEX1));
        const uint32_t d = g.esp + ES_AXIS;
        for (uint32_t c = 0; c < 12; c += 4) write_f32(d + c, static_cast<float>(prox_f32(q + c) - prox_f32(b + c)));
        const double t = (prox_f32(d + 4) * prox_f32(q + 4) + prox_f32(d) * prox_f32(q)) + prox_f32(d + 8) * prox_f32(q + 8);
        write_f32(g.esp + ES_HEIGHT0, height(p0, d, t));
        write_f32(g.esp + ES_HEIGHT1, height(p1, d, t));
        const double h0 = prox_f32(g.esp + ES_HEIGHT0), h1 = prox_f32(g.esp + ES_HEIGHT1);
        if (above_or_unordered(h0, 0.0) && above_or_unordered(h1, 0.0)) {
            write_u32(g.esp + ES_CANDIDATE, face);
            continue;
        }
        if (!below_ordered(h0 * h1, 0.0)) continue;
        write_u32(g.esp + ES_CANDIDATE, face);
        write_u32(g.esp + ES_FACE, face);
        guest_push32(g.esp + ES_CROSSING);
        g.eax = p0, g.edx = p1, g.ebx = q, g.ecx = d;
        if (call_direct(f, 0x46395C, prox_geom_line_plane_point)) return;
        g.eax = g.esp + ES_CROSSING;
        g.edx = g.esi;
        g.ebx = g.esp + ES_FACE;
        g.ecx = FACE_SIDES;
        if (call_direct(f, 0x463978, prox_feature_neighbour_check)) return;
        if (g.eax != 0) {
            prox_copy_point(g.ebp, g.esp + ES_CROSSING);
            prox_copy_point(read_u32(g.esp + ES_POINT_B), g.esp + ES_CROSSING);
            return leave(f, g, 1);
        }
    }
    write_u32(read_u32(g.esp + ES_FEATURE_S), read_u32(g.esp + ES_CANDIDATE));
    leave(f, g, 0);
}
LIFTED_FUNCTION(0x46355C, sub_0046355C);
