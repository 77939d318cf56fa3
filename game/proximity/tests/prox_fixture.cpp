#include "game/proximity/tests/prox_fixture.h"

#include <gtest/gtest.h>

#include <map>

#include "game/engine3d/engine3d.h"

std::vector<SeenCall> region_calls, crossing_calls, segment_calls;
namespace {
// Filled by ProxTest::node and read by node_stand_in; planting a handle again makes the later node
// its answer.
std::map<uint32_t, uint32_t> node_of_handle;

SeenCall seen() {
    const GuestContext& g = guest();
    return {g.eax, g.edx, g.ebx, g.ecx, read_u32(g.esp + 4), read_u32(g.esp + 8), read_u32(g.esp)};
}
double f(uint32_t va) { return static_cast<double>(read_f32(va)); }

// The two axes besides `axis`, lower first.
std::array<uint32_t, 2> others(uint32_t axis) {
    return axis == 0 ? std::array<uint32_t, 2>{1, 2} : axis == 1 ? std::array<uint32_t, 2>{0, 2} : std::array<uint32_t, 2>{0, 1};
}
uint32_t bit(uint32_t v, uint32_t axis) { return (v >> axis) & 1; }

void put_feature(uint32_t k, uint32_t type, uint32_t v0, uint32_t v1, std::array<uint32_t, 4> corners,
                 const std::vector<std::array<uint32_t, 4>>& planes) {
    const uint32_t r = prox_feature(k);
    // Plane slots past planes.size() stay zero because the whole record is cleared first.
    for (uint32_t i = 0; i < PROX_FEATURE_SIZE; i += 4) write_u32(r + i, 0);
    write_u32(r + PROX_FEATURE_TYPE, type);
    write_u32(r + PROX_FEATURE_VERTEX0, v0);
    write_u32(r + PROX_FEATURE_VERTEX1, v1);
    for (uint32_t i = 0; i < 4; ++i) write_u32(r + PROX_FEATURE_FACE_CORNERS + 4 * i, corners[i]);
    for (uint32_t p = 0; p < planes.size(); ++p)
        for (uint32_t w = 0; w < 4; ++w) write_u32(prox_plane(k, p) + 4 * w, planes[p][w]);
}
}  // namespace

uint32_t face_feature(uint32_t axis, uint32_t side) { return 20 + 2 * axis + side; }
// The corner's own bit on `axis` is ignored, so both ends of an edge give the same number: axis 1
// with corner 5 or 7 has bits 1 and 1 on x and z, which gives 8 + 4 + 3 = 15.
uint32_t edge_feature(uint32_t axis, uint32_t corner) {
    const auto o = others(axis);
    return 8 + 4 * axis + (bit(corner, o[0]) | bit(corner, o[1]) << 1);
}

void plant_feature_table() {
    for (uint32_t v = 0; v < 8; ++v) {
        std::vector<std::array<uint32_t, 4>> planes;
        // Row order is origin, normal head, normal tail, neighbour. Each normal runs from the
        // adjacent corner out to v, so a point on the negative side has slid back along that edge
        // and the edge is the next feature.
        for (uint32_t o = 0; o < 3; ++o) planes.push_back({v, v, v ^ (1u << o), edge_feature(o, v)});
        put_feature(v, PROX_FEATURE_VERTEX, v, 0, {0, 0, 0, 0}, planes);
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const auto o = others(axis);
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t v0 = (c & 1) << o[0] | (c >> 1) << o[1], v1 = v0 | 1u << axis;
            // The two end planes face inward along the edge; a point behind one of them belongs to
            // the corner at that end.
            std::vector<std::array<uint32_t, 4>> planes{{v0, v1, v0, v0}, {v1, v0, v1, v1}};
            // Beyond the plane across one face lies the other face's region.
            for (const uint32_t side : o) {
                const uint32_t other = side == o[0] ? o[1] : o[0];
                // For axis 0 and c = 1 the edge runs from corner 2 to 3. Its plane for side 1
                // points toward +y, and a point behind it lies over the low z face, 24.
                planes.push_back({v0, v0, v0 ^ (1u << side), face_feature(other, bit(v0, other))});
            }
            put_feature(8 + 4 * axis + c, PROX_FEATURE_EDGE, v0, v1, {0, 0, 0, 0}, planes);
        }
        for (uint32_t s = 0; s < 2; ++s) {
            std::array<uint32_t, 4> corners{};
            uint32_t n = 0;
            for (uint32_t v = 0; v < 8; ++v)
                if (bit(v, axis) == s) corners[n++] = v;
            const uint32_t v0 = corners[0], v1 = v0 ^ (1u << axis);
            std::vector<std::array<uint32_t, 4>> planes;
            for (const uint32_t side : o)
                for (uint32_t t = 0; t < 2; ++t) {
                    // The corner a lies on the border edge and the normal runs from it into the
                    // face. For axis 0, s = 1, side 1, t = 1: a = 3, the head is corner 1, and the
                    // edge runs along axis 2, so the neighbour is 8 + 8 + 3 = 19.
                    const uint32_t a = (v0 & ~(1u << side)) | t << side;
                    // The three axis numbers add up to 3, so this is the axis that is neither the
                    // face's normal nor `side`.
                    const uint32_t along = 3 - axis - side;
                    planes.push_back({a, a ^ (1u << side), a, edge_feature(along, a)});
                }
            // The outward plane of the face itself: a point behind it is inside the box as far as
            // this face can tell.
            planes.push_back({v0, v0, v1, SOLID});
            put_feature(face_feature(axis, s), PROX_FEATURE_FACE, v0, v1, corners, planes);
        }
    }
    std::vector<std::array<uint32_t, 4>> planes;
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t face = 20 + k;
        // Reads back the vertices of the faces, which must therefore be planted already. The
        // normal runs from the face inward, so a point behind it has left the solid through that
        // face.
        const uint32_t v0 = read_u32(prox_feature(face) + PROX_FEATURE_VERTEX0), v1 = read_u32(prox_feature(face) + PROX_FEATURE_VERTEX1);
        planes.push_back({v0, v1, v0, face});
    }
    put_feature(SOLID, PROX_FEATURE_SOLID, 0, 0, {0, 0, 0, 0}, planes);
}

void plant_walk_tables() {
    const uint32_t tables[5][4] = {
        {0x463EFB, 0x463FD7, 0x464068, 0x4640FB},
        {0x463F14, 0x463F86, 0x463F9F, 0x463FBB},
        {0x463FF4, 0x464012, 0x464030, 0x46404C},
        {0x464085, 0x4640A3, 0x4640C1, 0x4640DF},
        {0x464118, 0x464136, 0x464154, 0x464172},
    };
    // The rows lie back to back, 16 bytes each, which fills 0x463E74 up to but not including
    // 0x463EC4.
    for (uint32_t t = 0; t < 5; ++t)
        for (uint32_t i = 0; i < 4; ++i) write_u32(0x463E74 + 16 * t + 4 * i, tables[t][i]);
}

void region_stand_in() {
    region_calls.push_back(seen());
    GuestContext& g = guest();
    // The operands are read before eax is overwritten, since eax carries the point in and the
    // answer out.
    const uint32_t k = read_u32(g.ebx), corners = g.edx + BOX_PLACED, pt = g.eax;
    g.eax = 1;
    // The count is taken as signed, so zero or a negative number tests no plane and leaves the
    // answer 1.
    for (int32_t j = 0; j < static_cast<int32_t>(g.ecx); ++j) {
        const uint32_t plane = prox_plane(k, static_cast<uint32_t>(j));
        const uint32_t a = corners + 12 * read_u32(plane + PROX_PLANE_ORIGIN), b = corners + 12 * read_u32(plane + PROX_PLANE_NORMAL_HEAD),
                       c = corners + 12 * read_u32(plane + PROX_PLANE_NORMAL_TAIL);
        const double s = ((f(b + 4) - f(c + 4)) * (f(pt + 4) - f(a + 4)) + (f(b) - f(c)) * (f(pt) - f(a))) +
                         (f(b + 8) - f(c + 8)) * (f(pt + 8) - f(a + 8));
        // Strictly less: a point exactly on a plane still counts as inside the region.
        if (s < 0) {
            g.eax = 0;
            break;
        }
    }
    stand_in_return(0);
}

// With P0 = (0,0,0), P1 = (2,0,0), C = (1,0,0) and D = (1,0,0): u = -2 in x, dc = 1 and du = -2,
// so x is 0 + -2 * 1 / -2 = 1.
void crossing_stand_in() {
    crossing_calls.push_back(seen());
    const SeenCall c = crossing_calls.back();
    double u[3], dc = 0, du = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        u[k] = f(c.eax + 4 * k) - f(c.edx + 4 * k);
        dc += f(c.ecx + 4 * k) * (f(c.ebx + 4 * k) - f(c.eax + 4 * k));
        du += f(c.ecx + 4 * k) * u[k];
    }
    for (uint32_t k = 0; k < 3; ++k) write_f32(c.stack1 + 4 * k, static_cast<float>(f(c.eax + 4 * k) + u[k] * dc / du));
    // The argument is the size of the stack arguments in bytes, which the callee pops: one pointer
    // here, two in segment_stand_in.
    stand_in_return(4);
}

// The first segment runs from edx to ebx and its point goes to eax; the second lies between the
// two stack pointers and its point goes to ecx.
void segment_stand_in() {
    segment_calls.push_back(seen());
    const SeenCall c = segment_calls.back();
    for (uint32_t k = 0; k < 3; ++k) {
        write_f32(c.eax + 4 * k, static_cast<float>((f(c.edx + 4 * k) + f(c.ebx + 4 * k)) / 2));
        write_f32(c.ecx + 4 * k, static_cast<float>((f(c.stack1 + 4 * k) + f(c.stack2 + 4 * k)) / 2));
    }
    stand_in_return(8);
}

void node_stand_in() {
    GuestContext& g = guest();
    const auto it = node_of_handle.find(g.eax);
    // A handle no test has planted answers 0.
    g.eax = it == node_of_handle.end() ? 0 : it->second;
    stand_in_return(0);
}

void ProxTest::SetUp() {
    SystemTest::SetUp();
    commit(0x660000, 0x10000);  // the pool globals
    commit(AREA, 0x100000);
    commit(POINTS, 0x10000);
    plant_feature_table();
    plant_walk_tables();
    region_calls.clear();
    crossing_calls.clear();
    segment_calls.clear();
    node_of_handle.clear();
    next_node = AREA;
}

void ProxTest::put_point(uint32_t va, Vec p) {
    for (uint32_t k = 0; k < 3; ++k) write_f32(va + 4 * k, p[k]);
}
Vec ProxTest::point_at(uint32_t va) { return {read_f32(va), read_f32(va + 4), read_f32(va + 8)}; }

// Takes the corners in any position, so a turned box works too; the extents are the smallest and
// largest value per axis.
void ProxTest::put_corners(uint32_t va, const std::array<Vec, 8>& corners) {
    Vec lo = corners[0], hi = corners[0];
    for (uint32_t v = 0; v < 8; ++v) {
        put_point(va + BOX_PLACED + 12 * v, corners[v]);
        for (uint32_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], corners[v][k]);
            hi[k] = std::max(hi[k], corners[v][k]);
        }
    }
    put_point(va + BOX_MIN, lo);
    put_point(va + BOX_MAX, hi);
}

// Stores lo and hi as given, without sorting them, so lo must not exceed hi on any axis.
void ProxTest::put_box(uint32_t va, Vec lo, Vec hi) {
    for (uint32_t v = 0; v < 8; ++v)
        put_point(va + BOX_PLACED + 12 * v, {bit(v, 0) ? hi[0] : lo[0], bit(v, 1) ? hi[1] : lo[1], bit(v, 2) ? hi[2] : lo[2]});
    put_point(va + BOX_MIN, lo);
    put_point(va + BOX_MAX, hi);
}

uint32_t ProxTest::node(uint32_t handle, uint32_t boxes) {
    const uint32_t n = next_node;
    // The boxes start 0x100 past the node and the next node follows the last box. After a first
    // node with two boxes of 280 bytes, the second one starts at 0x800330.
    next_node += 0x100 + NODE_BOX_SIZE * boxes;
    write_u32(n + NODE_ATTACHMENT_COUNT, boxes);
    write_u32(n + NODE_ATTACHMENTS, n + 0x100);
    node_of_handle[handle] = n;
    return n;
}
uint32_t ProxTest::box_of(uint32_t node, uint32_t part) { return read_u32(node + NODE_ATTACHMENTS) + NODE_BOX_SIZE * part; }

uint32_t ProxTest::call(uint32_t va, uint32_t eax, uint32_t edx, uint32_t ebx, uint32_t ecx) {
    return call_lifted(va, {.eax = eax, .edx = edx, .ebx = ebx, .ecx = ecx}).eax;
}

// A failed ASSERT leaves only this helper; the code that called it goes on.
void ProxTest::pool(uint32_t capacity) { ASSERT_EQ(call(0x464188, capacity), 0u); }

uint32_t ProxTest::add(uint32_t handle, uint32_t part, Vec lo, Vec hi) {
    // Gives the node part + 1 boxes so that index `part` exists; the boxes below it get no
    // corners. The box is written before the registering call, which may then read its extents.
    const uint32_t n = node(handle, part + 1);
    put_box(box_of(n, part), lo, hi);
    return call(0x46437C, handle, part);
}
uint32_t ProxTest::find(uint32_t handle, uint32_t part) { return call(0x464334, handle, part); }

uint8_t ProxTest::status(uint32_t i, uint32_t j) {
    // The offset is asked for with the larger index first, so (i, j) and (j, i) reach the same
    // byte.
    return read_u8(prox_pair_status.get() + (i > j ? prox_pair_offset(i, j) : prox_pair_offset(j, i)));
}

std::vector<std::pair<uint32_t, uint32_t>> ProxTest::pairs() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // The limit of 1000 ends the loop even when a damaged list runs in a circle.
    for (uint32_t n = prox_pair_list.get(); n != 0 && out.size() < 1000; n = read_u32(n + PROX_NODE_NEXT))
        out.push_back({read_u32(n + PROX_NODE_INDEX_A), read_u32(n + PROX_NODE_INDEX_B)});
    return out;
}

std::vector<uint16_t> ProxTest::axis(GuestGlobal<uint32_t> array) {
    std::vector<uint16_t> out;
    // An axis array has two 16-bit entries for each object.
    for (uint32_t i = 0; i < 2 * prox_object_count.get(); ++i) out.push_back(read_u16(array.get() + 2 * i));
    return out;
}
