// The feature-pair steps of an edge against an edge and against a face. The
// edge pair takes the closest points of the two segments; the edge-face pair
// measures both ends' heights over the face's plane and takes the one-side,
// crossing or parallel course.
#include <cmath>

#include "game/crt/x87.h"
#include "game/proximity/proximity.h"

namespace {

void copy_point(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 12; i += 4) write_u32(to + i, read_u32(from + i));
}

// |a - b|^2 of two points, (dy^2 + dx^2) + dz^2 in double.
double squared_distance(uint32_t a, uint32_t b) {
    const auto d = [&](uint32_t i) { return static_cast<double>(read_f32(a + i)) - read_f32(b + i); };
    const double dx = d(0), dy = d(4), dz = d(8);
    return (dy * dy + dx * dx) + dz * dz;
}

// prox_pair_edge_face's frame above esp.
enum : uint32_t {
    EF_NORMAL = 0x00,
    EF_KEPT_FACE = 0x0C,
    EF_KEPT_EDGE = 0x18,
    EF_A1 = 0x24,           // a1, then the address of A1
    EF_FACE_CORNERS = 0x28, // F + 0xA0
    EF_EDGE_CORNERS = 0x2C, // E + 0xA0
    EF_FACE_CORNERS2 = 0x30,
    EF_Z0 = 0x34,
    EF_Z1 = 0x38,
    EF_KEPT_EDGE_INDEX = 0x3C,
    EF_EDGE_PART = 0x40,
    EF_SEARCH_A0 = 0x44,    // the address of A0 for the searches
    EF_SEARCH_C0 = 0x48,
    EF_CROSS_BEST = 0x4C,
    EF_SEARCH_C1 = 0x50,
    EF_PARALLEL_BEST = 0x54,
    EF_SEARCH_CORNERS = 0x58,
    EF_EDGE_INDEX_VA = 0x5C,
    EF_PARALLEL_S = 0x60,
    EF_CROSS_S = 0x64,
    EF_FRAME = 0x68,
    EF_FACE_OUT = 0x78,     // stack arguments
    EF_FACE_INDEX_VA = 0x7C,
};

inline constexpr float SEARCH_START = 2147483648.0f;

}  // namespace

// 0x462C64 prox_pair_edge_edge: the closest points of the two edges become
// the out points; within the tolerance (or NaN) the pair is final at once,
// else out point 2 against edge 1's four planes, then out point 1 against
// edge 2's. ret 8.
void sub_00462C64() {
    LiftedFrame f = lifted_enter(0x462C64);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 8;
    constexpr uint32_t FIRST_PART = 0, SECOND_PART = 4, OUT2 = 24, INDEX2 = 28;
    write_u32(g.esp + FIRST_PART, g.eax);
    write_u32(g.esp + SECOND_PART, g.ecx);
    g.esi = g.edx;  // out point 1
    g.edi = g.ebx;  // index 1 address
    const uint32_t second = prox_feature(read_u32(read_u32(g.esp + INDEX2)));
    const uint32_t first = prox_feature(read_u32(g.edi));
    const uint32_t part2 = read_u32(g.esp + SECOND_PART), part1 = read_u32(g.esp + FIRST_PART);
    guest_push32(prox_corner(part2, read_u32(second + PROX_FEATURE_VERTEX1)));
    guest_push32(prox_corner(part2, read_u32(second + PROX_FEATURE_VERTEX0)));
    g.eax = g.esi;
    g.edx = prox_corner(part1, read_u32(first + PROX_FEATURE_VERTEX0));
    g.ebx = prox_corner(part1, read_u32(first + PROX_FEATURE_VERTEX1));
    g.ecx = read_u32(g.esp + 8 + OUT2);
    if (call_direct(f, 0x462D02, prox_geom_segment_pair)) return;

    uint32_t result = 1;
    const double d = squared_distance(g.esi, read_u32(g.esp + OUT2));
    const double tolerance = prox_edge_edge_tolerance.get();
    fnstsw_ax(x87_order(d, tolerance));
    if (!below_or_unordered(d, tolerance)) {
        g.eax = read_u32(g.esp + OUT2);
        g.edx = read_u32(g.esp + FIRST_PART);
        g.ebx = g.edi;
        g.ecx = 4;
        if (call_direct(f, 0x462D46, prox_feature_neighbour_test)) return;
        f.test(g.eax, g.eax);
        result = 0;
        if (!f.cond(COND_E)) {
            g.eax = g.esi;
            g.edx = read_u32(g.esp + SECOND_PART);
            g.ebx = read_u32(g.esp + INDEX2);
            g.ecx = 4;
            if (call_direct(f, 0x462D69, prox_feature_neighbour_test)) return;
            f.test(g.eax, g.eax);
            result = f.cond(COND_E) ? 0 : 1;
        }
    }
    g.eax = result;
    g.esp += 8;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x462C64, sub_00462C64);

namespace {

// One of the two searches over the face's four edges: prox_geom_segment_pair
// of the edge A0A1 with each face edge, into both out points. Keeps the
// nearest as an edge index (crossing) or as copies of both points
// (parallel). The first face edge is always taken: a start of 2^31 alone
// would keep nothing for parts more than 46340 units apart. True: return.
bool search_face_edges(LiftedFrame& f, GuestContext& g, bool crossing) {
    const uint32_t s_slot = crossing ? EF_CROSS_S : EF_PARALLEL_S;
    const uint32_t best_slot = crossing ? EF_CROSS_BEST : EF_PARALLEL_BEST;
    write_f32(g.esp + best_slot, SEARCH_START);
    for (g.ebp = 0; g.ebp < 4; ++g.ebp) {
        const uint32_t face_index = read_u32(read_u32(g.esp + EF_FACE_INDEX_VA));
        const uint32_t c = read_u32(prox_plane(face_index, g.ebp) + PROX_PLANE_NEIGHBOUR);
        write_u32(g.esp + EF_SEARCH_CORNERS, read_u32(g.esp + EF_FACE_CORNERS));
        write_u32(g.esp + EF_SEARCH_C0, read_u32(g.esp + EF_SEARCH_CORNERS) + 12u * read_u32(prox_feature(c) + PROX_FEATURE_VERTEX0));
        write_u32(g.esp + EF_SEARCH_C1, read_u32(g.esp + EF_SEARCH_CORNERS) + 12u * read_u32(prox_feature(c) + PROX_FEATURE_VERTEX1));
        guest_push32(read_u32(g.esp + EF_SEARCH_C1));
        guest_push32(read_u32(g.esp + 4 + EF_SEARCH_C0));
        g.eax = g.esi;
        g.edx = read_u32(g.esp + 8 + EF_SEARCH_A0);
        g.ebx = read_u32(g.esp + 8 + EF_A1);
        g.ecx = read_u32(g.esp + 8 + EF_FACE_OUT);
        if (call_direct(f, crossing ? ReturnVa(0x4631C3) : ReturnVa(0x4633E8), prox_geom_segment_pair)) return true;

        const double s = squared_distance(g.esi, read_u32(g.esp + EF_FACE_OUT));
        write_f32(g.esp + s_slot, static_cast<float>(s));
        const double best = read_f32(g.esp + best_slot);
        fnstsw_ax(x87_order(s, best));
        if (g.ebp == 0 || below_or_unordered(s, best)) {
            write_f32(g.esp + best_slot, static_cast<float>(s));
            if (crossing) {
                const uint32_t kept = read_u32(prox_plane(read_u32(read_u32(g.esp + EF_FACE_INDEX_VA)), g.ebp) +
                                               PROX_PLANE_NEIGHBOUR);
                write_u32(g.esp + EF_KEPT_EDGE_INDEX, kept);
            } else {
                copy_point(g.esp + EF_KEPT_EDGE, g.esi);
                copy_point(g.esp + EF_KEPT_FACE, read_u32(g.esp + EF_FACE_OUT));
            }
        }
    }
    return false;
}

// The last step of the one-side and parallel courses: the face out point
// against the edge's four planes; eax = its answer.
bool test_face_point(LiftedFrame& f, GuestContext& g, uint32_t point, ReturnVa site) {
    g.eax = point;
    g.edx = read_u32(g.esp + EF_EDGE_PART);
    g.ebx = read_u32(g.esp + EF_EDGE_INDEX_VA);
    g.ecx = 4;
    return call_direct(f, site, prox_feature_neighbour_test);
}

// The edge out point (holding an end) against the face's four side planes.
bool end_over_face(LiftedFrame& f, GuestContext& g, ReturnVa site, bool& over) {
    g.eax = g.esi;
    g.edx = g.edi;
    g.ebx = read_u32(g.esp + EF_FACE_INDEX_VA);
    g.ecx = 4;
    if (call_direct(f, site, prox_feature_neighbour_check)) return true;
    f.test(g.eax, g.eax);
    over = !f.cond(COND_E);
    return false;
}

void foot_on_face(GuestContext& g) {
    g.eax = g.esi;
    g.edx = read_u32(g.esp + EF_FACE_CORNERS2) +
            12u * read_u32(prox_feature(read_u32(read_u32(g.esp + EF_FACE_INDEX_VA))) + PROX_FEATURE_VERTEX0);
    g.ebx = g.esp + EF_NORMAL;
    g.ecx = read_u32(g.esp + EF_FACE_OUT);
}

enum class Course { one_side, crossing, parallel };

// The course's answer in eax. True: return at once.
bool run_course(LiftedFrame& f, GuestContext& g, Course course) {
    const uint32_t a0 = read_u32(g.esp + EF_SEARCH_A0), a1 = read_u32(g.esp + EF_A1);
    if (course == Course::one_side) {
        const double z0 = read_f32(g.esp + EF_Z0), z1 = read_f32(g.esp + EF_Z1);
        fnstsw_ax(x87_order(std::fabs(z1), std::fabs(z0)));
        copy_point(g.esi, at_most_or_unordered(std::fabs(z1), std::fabs(z0)) ? a1 : a0);
        foot_on_face(g);
        if (call_direct(f, 0x46303E, prox_geom_nearest_on_plane)) return true;
        g.eax = g.esi;
        g.edx = g.edi;
        g.ebx = read_u32(g.esp + EF_FACE_INDEX_VA);
        g.ecx = 5;
        if (call_direct(f, 0x463050, prox_feature_neighbour_test)) return true;
        f.test(g.eax, g.eax);
        if (f.cond(COND_E)) return g.eax = 0, false;
        if (test_face_point(f, g, read_u32(g.esp + EF_FACE_OUT), 0x46306C)) return true;
        f.test(g.eax, g.eax);
        g.eax = f.cond(COND_E) ? 0 : 1;
        return false;
    }

    if (course == Course::crossing) {
        const double z0 = read_f32(g.esp + EF_Z0), z1 = read_f32(g.esp + EF_Z1);
        if (z0 == 0.0 && z1 == 0.0) {
            // The edge lies in the face's plane, where the crossing has a zero
            // denominator: A0 is a point of the plane and stands for it.
            copy_point(g.esi, a0);
        } else {
            guest_push32(g.esi);
            g.eax = a0;
            g.edx = a1;
            g.ebx = read_u32(g.esp + 4 + EF_FACE_CORNERS2) +
                    12u * read_u32(prox_feature(read_u32(read_u32(g.esp + 4 + EF_FACE_INDEX_VA))) + PROX_FEATURE_VERTEX0);
            g.ecx = g.esp + 4 + EF_NORMAL;
            if (call_direct(f, 0x46312D, prox_geom_line_plane_point)) return true;
        }
        copy_point(read_u32(g.esp + EF_FACE_OUT), g.esi);
        bool inside = false;
        if (end_over_face(f, g, 0x46314F, inside)) return true;
        if (inside) return g.eax = 1, false;
        if (search_face_edges(f, g, true)) return true;
        write_u32(read_u32(g.esp + EF_FACE_INDEX_VA), read_u32(g.esp + EF_KEPT_EDGE_INDEX));
        g.eax = 0;
        return false;
    }

    bool over = false;
    copy_point(g.esi, a0);
    if (end_over_face(f, g, 0x4632C1, over)) return true;
    if (!over) {
        copy_point(g.esi, read_u32(g.esp + EF_A1));
        if (end_over_face(f, g, 0x46336F, over)) return true;
    }
    if (over) {
        foot_on_face(g);
        if (call_direct(f, 0x4634C5, prox_geom_nearest_on_plane)) return true;
        return test_face_point(f, g, read_u32(g.esp + EF_FACE_OUT), 0x4634D9);
    }
    if (search_face_edges(f, g, false)) return true;
    copy_point(g.esi, g.esp + EF_KEPT_EDGE);
    copy_point(read_u32(g.esp + EF_FACE_OUT), g.esp + EF_KEPT_FACE);
    return test_face_point(f, g, g.esp + EF_KEPT_FACE, 0x463489);
}

}  // namespace

// 0x462D78 prox_pair_edge_face: eax = the edge's part E, edx = its out
// point, ebx = address of its index; ecx = the face's part F, [esp+4] = its
// out point, [esp+8] = address of its index. One step by the heights z0, z1
// of the edge's ends over the face's plane: one side (the nearer end and its
// foot), crossing (the crossing point, final inside the face, else the
// nearest face edge becomes F's feature) or parallel (an end over the face,
// else the nearest pair of the face's edges; only E's index can move).
// ret 8.
void sub_00462D78() {
    LiftedFrame f = lifted_enter(0x462D78);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp = f.sub(g.esp, EF_FRAME);
    write_u32(g.esp + EF_EDGE_PART, g.eax);
    write_u32(g.esp + EF_EDGE_INDEX_VA, g.ebx);
    g.esi = g.edx;  // edge out point
    g.edi = g.ecx;  // face part

    const uint32_t face = prox_feature(read_u32(read_u32(g.esp + EF_FACE_INDEX_VA)));
    write_u32(g.esp + EF_FACE_CORNERS, g.edi + PROX_PART_CORNERS);
    write_u32(g.esp + EF_FACE_CORNERS2, g.edi + PROX_PART_CORNERS);
    const uint32_t b0 = read_u32(g.esp + EF_FACE_CORNERS) + 12u * read_u32(face + PROX_FEATURE_VERTEX0);
    const uint32_t b1 = read_u32(g.esp + EF_FACE_CORNERS) + 12u * read_u32(face + PROX_FEATURE_VERTEX1);
    for (uint32_t i = 0; i < 12; i += 4)
        write_f32(g.esp + EF_NORMAL + i, static_cast<float>(static_cast<double>(read_f32(b0 + i)) - read_f32(b1 + i)));

    const uint32_t edge = prox_feature(read_u32(read_u32(g.esp + EF_EDGE_INDEX_VA)));
    write_u32(g.esp + EF_EDGE_CORNERS, read_u32(g.esp + EF_EDGE_PART) + PROX_PART_CORNERS);
    write_u32(g.esp + EF_A1, read_u32(edge + PROX_FEATURE_VERTEX1));
    write_u32(g.esp + EF_SEARCH_A0, read_u32(g.esp + EF_EDGE_CORNERS) + 12u * read_u32(edge + PROX_FEATURE_VERTEX0));
    write_u32(g.esp + EF_A1, read_u32(g.esp + EF_EDGE_CORNERS) + 12u * read_u32(g.esp + EF_A1));
    const auto dot = [&](uint32_t p) {
        const auto n = [&](uint32_t i) { return static_cast<double>(read_f32(g.esp + EF_NORMAL + i)); };
        const auto v = [&](uint32_t i) { return static_cast<double>(read_f32(p + i)); };
        return (n(4) * v(4) + n(0) * v(0)) + n(8) * v(8);
    };
    const double h = dot(b0);
    const double z0 = (write_f32(g.esp + EF_Z0, static_cast<float>(dot(read_u32(g.esp + EF_SEARCH_A0)) - h)),
                       read_f32(g.esp + EF_Z0));
    const double z1 = (write_f32(g.esp + EF_Z1, static_cast<float>(dot(read_u32(g.esp + EF_A1)) - h)),
                       read_f32(g.esp + EF_Z1));

    // A NaN height counts as above the plane.
    const bool below = below_ordered(z0, 0.0) && below_ordered(z1, 0.0);
    const bool above = above_or_unordered(z0, 0.0) && above_or_unordered(z1, 0.0);
    Course course = Course::crossing;
    if (below || above) {
        const double d = std::fabs(z0 - z1), tolerance = prox_edge_face_tolerance.get();
        fnstsw_ax(x87_order(d, tolerance));
        course = below_or_unordered(d, tolerance) ? Course::parallel : Course::one_side;
    }
    if (run_course(f, g, course)) return;

    g.esp = f.add(g.esp, EF_FRAME);
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f, 8);
}
LIFTED_FUNCTION(0x462D78, sub_00462D78);
