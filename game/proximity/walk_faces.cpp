// The walk's face steps: two faces go on as their closest pair of edges
// (or settle when perpendicular), and a face against a solid settles at the
// first of its corners inside the other box.
#include "game/crt/x87.h"
#include "game/proximity/walk_steps.h"

namespace {
constexpr uint32_t SAVES = SAVE_ESI | SAVE_EDI | SAVE_EBP;
constexpr uint32_t FACE_EDGES = 4, SOLID_PLANES = 6;
constexpr uint32_t NO_PAIRING_BITS = 0x4F000000;  // 2147483648.0f, the best to beat

// face_face's frame: the two face directions, the best distance and its
// pair of edges, the loop counters and the first feature index address. The
// first box lives in edi, the second in esi, the first point in ebp.
constexpr uint32_t FF_D1 = 0, FF_D2 = 12, FF_BEST = 24, FF_BEST_E1 = 28, FF_BEST_E2 = 32, FF_I = 36, FF_J = 40,
                   FF_FEATURE_1 = 44, FF_FRAME = 48;
constexpr uint32_t FF_POINT_2 = FF_FRAME + 12 + 4, FF_FEATURE_2 = FF_POINT_2 + 4;

// face_solid's frame: the corner counter and the face's feature index address.
constexpr uint32_t FS_K = 0, FS_FEATURE_F = 4, FS_FRAME = 8;
constexpr uint32_t FS_POINT_2 = FS_FRAME + 12 + 4, FS_FEATURE_S = FS_POINT_2 + 4;

void leave(LiftedFrame& f, GuestContext& g, uint32_t frame, uint32_t result, bool edx_too) {
    g.eax = result;
    if (edx_too) g.edx = result;
    g.esp += frame;
    guest_pop_registers(SAVES);
    lifted_return(f, 8);
}

// rnd(C[face.vertex1] - C[face.vertex0]) into the frame slot.
void face_direction(uint32_t box, uint32_t face, uint32_t to) {
    const uint32_t head = prox_corner(box, feature_word(face, PROX_FEATURE_VERTEX1));
    const uint32_t tail = prox_corner(box, feature_word(face, PROX_FEATURE_VERTEX0));
    for (uint32_t c = 0; c < 12; c += 4) write_f32(to + c, static_cast<float>(prox_f32(head + c) - prox_f32(tail + c)));
}
}  // namespace

// 0x4639B8 prox_pair_face_face: eax first box, edx first point, ebx its face
// index, ecx second box, [esp+4] second point, [esp+8] its face index.
// Perpendicular faces settle (eax = 1, the second point a copy of the
// first); otherwise both faces become the closest pair of their edges
// (eax = 0), the points holding the plane-3 edges' closest points. edx = eax;
// keeps esi, edi and ebp; ret 8.
void sub_004639B8() {
    LiftedFrame f = lifted_enter(0x4639B8);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= FF_FRAME;
    g.edi = g.eax;
    g.esi = g.ecx;
    g.ebp = g.edx;
    write_u32(g.esp + FF_FEATURE_1, g.ebx);
    face_direction(g.edi, read_u32(g.ebx), g.esp + FF_D1);
    face_direction(g.esi, read_u32(read_u32(g.esp + FF_FEATURE_2)), g.esp + FF_D2);
    const uint32_t d1 = g.esp + FF_D1, d2 = g.esp + FF_D2;
    const double dot = (prox_f32(d1 + 4) * prox_f32(d2 + 4) + prox_f32(d1) * prox_f32(d2)) + prox_f32(d1 + 8) * prox_f32(d2 + 8);
    if (equal_or_unordered(dot, 0.0)) {
        prox_copy_point(read_u32(g.esp + FF_POINT_2), g.ebp);
        return leave(f, g, FF_FRAME, 1, true);
    }
    write_u32(g.esp + FF_BEST, NO_PAIRING_BITS);
    // With every pairing 2^31 or more apart the first one stands: the walk
    // then goes on with two edges of the table.
    write_u32(g.esp + FF_BEST_E1, plane_neighbour(read_u32(read_u32(g.esp + FF_FEATURE_1)), 0));
    write_u32(g.esp + FF_BEST_E2, plane_neighbour(read_u32(read_u32(g.esp + FF_FEATURE_2)), 0));
    for (write_u32(g.esp + FF_I, 0); read_u32(g.esp + FF_I) < FACE_EDGES; write_u32(g.esp + FF_I, read_u32(g.esp + FF_I) + 1)) {
        for (write_u32(g.esp + FF_J, 0); read_u32(g.esp + FF_J) < FACE_EDGES;
             write_u32(g.esp + FF_J, read_u32(g.esp + FF_J) + 1)) {
            const uint32_t e1 = plane_neighbour(read_u32(read_u32(g.esp + FF_FEATURE_1)), read_u32(g.esp + FF_I));
            const uint32_t e2 = plane_neighbour(read_u32(read_u32(g.esp + FF_FEATURE_2)), read_u32(g.esp + FF_J));
            const uint32_t point_2 = read_u32(g.esp + FF_POINT_2);
            guest_push32(prox_corner(g.esi, feature_word(e2, PROX_FEATURE_VERTEX1)));
            guest_push32(prox_corner(g.esi, feature_word(e2, PROX_FEATURE_VERTEX0)));
            g.eax = g.ebp;
            g.edx = prox_corner(g.edi, feature_word(e1, PROX_FEATURE_VERTEX0));
            g.ebx = prox_corner(g.edi, feature_word(e1, PROX_FEATURE_VERTEX1));
            g.ecx = point_2;
            if (call_direct(f, 0x463AB4, prox_geom_segment_pair)) return;
            const uint32_t p1 = g.ebp, p2 = read_u32(g.esp + FF_POINT_2);
            const double dy = prox_f32(p1 + 4) - prox_f32(p2 + 4), dx = prox_f32(p1) - prox_f32(p2),
                         dz = prox_f32(p1 + 8) - prox_f32(p2 + 8);
            const double d2sq = (dy * dy + dx * dx) + dz * dz;
            if (below_or_unordered(d2sq, prox_f32(g.esp + FF_BEST))) {
                write_f32(g.esp + FF_BEST, static_cast<float>(d2sq));
                write_u32(g.esp + FF_BEST_E1, e1);
                write_u32(g.esp + FF_BEST_E2, e2);
            }
        }
    }
    write_u32(read_u32(g.esp + FF_FEATURE_1), read_u32(g.esp + FF_BEST_E1));
    write_u32(read_u32(g.esp + FF_FEATURE_2), read_u32(g.esp + FF_BEST_E2));
    leave(f, g, FF_FRAME, 0, true);
}
LIFTED_FUNCTION(0x4639B8, sub_004639B8);

// 0x463C08 prox_pair_face_solid: eax the face's box, edx first point, ebx the
// face index, ecx the solid's box, [esp+4] second point, [esp+8] the solid's
// index. eax = 1 at the first face corner inside the other box (both points
// that corner), else 0 with neither feature moved. Keeps esi, edi and ebp;
// ret 8.
void sub_00463C08() {
    LiftedFrame f = lifted_enter(0x463C08);
    GuestContext& g = guest();
    guest_push_registers(SAVES);
    g.esp -= FS_FRAME;
    g.edi = g.eax;
    g.esi = g.ecx;
    g.ebp = g.edx;
    write_u32(g.esp + FS_FEATURE_F, g.ebx);
    for (write_u32(g.esp + FS_K, 0); read_u32(g.esp + FS_K) < FACE_EDGES; write_u32(g.esp + FS_K, read_u32(g.esp + FS_K) + 1)) {
        const uint32_t face = read_u32(read_u32(g.esp + FS_FEATURE_F));
        const uint32_t v = read_u32(prox_feature(face) + PROX_FEATURE_FACE_CORNERS + 4 * read_u32(g.esp + FS_K));
        prox_copy_point(g.ebp, prox_corner(g.edi, v));
        g.eax = g.ebp;
        g.edx = g.esi;
        g.ebx = read_u32(g.esp + FS_FEATURE_S);
        g.ecx = SOLID_PLANES;
        if (call_direct(f, 0x463C64, prox_feature_neighbour_check)) return;
        if (g.eax != 0) {
            prox_copy_point(read_u32(g.esp + FS_POINT_2), g.ebp);
            return leave(f, g, FS_FRAME, 1, false);
        }
    }
    leave(f, g, FS_FRAME, 0, false);
}
LIFTED_FUNCTION(0x463C08, sub_00463C08);
