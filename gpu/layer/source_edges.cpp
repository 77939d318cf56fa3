/*
 * Closes narrow gaps in a triangle mesh by snapping the border edges of different faces together,
 * in place. build_source_edges resolves a group for each node with check_edge_hierarchy, turns the
 * corners into shared vertices, collects the edges of faces that are not slivers and pairs the
 * borders through a spatial grid. Welder keeps the vertices as a union-find forest, so corners
 * welded through several edges end at one common point. Corner positions are written only in the
 * last loop, so a call that fails leaves them as they were.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/scene.h"

namespace {

constexpr uint32_t UNRESOLVED = 0xFFFFFFFFu;
constexpr uint64_t MAX_ARRAY = 1000000;
// Bounds the search: an edge looks into 27 cells, so it tries at most 27 * 32 = 864 others.
constexpr size_t CELL_CAPACITY = 32;

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length2(Vec3 a) { return dot(a, a); }

// position is the point as read and never changes. parent indexes the same vector and equals the
// vertex's own index at a root. Only a root's snapped, moved and bounds are current; its bounds
// enclose the original positions of the whole set.
struct SourceVertex {
    Vec3 position;
    Vec3 snapped;
    Vec3 bounds_min;
    Vec3 bounds_max;
    uint64_t parent;
    bool moved;
};

struct SourceEdge {
    uint64_t start;
    uint64_t end;
    uint64_t face;
    uint32_t group;
    Vec3 normal;
};

struct PositionKey {
    uint32_t x, y, z, group;
    bool operator==(const PositionKey&) const = default;
};
struct CellKey {
    int64_t x, y, z;
    uint32_t group;
    bool operator==(const CellKey&) const = default;
};
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}
struct PositionHash {
    size_t operator()(const PositionKey& k) const { return mix(mix(mix(mix(0, k.x), k.y), k.z), k.group); }
};
struct CellHash {
    size_t operator()(const CellKey& k) const {
        return mix(mix(mix(mix(0, uint64_t(k.x)), uint64_t(k.y)), uint64_t(k.z)), k.group);
    }
};

// Nonfinite values are refused before this is called, so once the two zeros agree, equal bits mean
// equal floats.
uint32_t position_bits(float f) {
    if (f == 0.0f) f = 0.0f;  // negative zero is zero
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

int32_t parent_of(const SceneDrawInput& input, uint64_t node) {
    return static_cast<const PosedNode*>(input.nodes)[node].parent_index;
}

class Welder {
  public:
    std::vector<SourceVertex> vertices;

    // Finds the set's root, then points each vertex on the path straight at it to shorten later
    // lookups. The vector is never resized here, so references into it survive the call.
    uint64_t root(uint64_t v) {
        uint64_t r = v;
        while (vertices[r].parent != r) r = vertices[r].parent;
        while (vertices[v].parent != r) {
            const uint64_t next = vertices[v].parent;
            vertices[v].parent = r;
            v = next;
        }
        return r;
    }

    // The point nearest to the pair's midpoint on both planes.
    static Vec3 target(Vec3 pa, Vec3 pb, Vec3 ne, Vec3 nw) {
        const Vec3 d = (pa + pb) * 0.5;
        // With x = d + ne*s + nw*t and unit normals, the two planes ask for s + c*t = d1 and c*s +
        // t = d2. try_weld refuses |c| above 0.95, which keeps the divisor at about 0.0975 or
        // more. For ne (1,0,0), nw (0,1,0), pa (0,0,0) and pb (0.2,0.4,0), d is (0.1,0.2,0), s is
        // -0.1 and t is 0.2, giving (0,0.4,0).
        const double d1 = dot(ne, pa - d);
        const double d2 = dot(nw, pb - d);
        const double c = dot(ne, nw);
        const double s = (d1 - c * d2) / (1.0 - c * c);
        const double t = (d2 - c * d1) / (1.0 - c * c);
        return d + ne * s + nw * t;
    }

    bool check(uint64_t first, uint64_t second, Vec3& x, double tol2) {
        for (uint64_t h : {first, second}) {
            const SourceVertex& r = vertices[root(h)];
            // A set that has moved already is as good as fixed: x must agree with it to 1e-4 of
            // the tolerance (1e-8 on squares) and then takes its exact value. The caller has to
            // join with this changed x.
            if (r.moved) {
                if (length2(x - r.snapped) > 1e-8 * tol2) return false;
                x = r.snapped;
            }
            if (length2(x - vertices[h].position) > tol2) return false;
        }
        const SourceVertex& a = vertices[root(first)];
        const SourceVertex& b = vertices[root(second)];
        const Vec3 lo{std::min(a.bounds_min.x, b.bounds_min.x), std::min(a.bounds_min.y, b.bounds_min.y),
                      std::min(a.bounds_min.z, b.bounds_min.z)};
        const Vec3 hi{std::max(a.bounds_max.x, b.bounds_max.x), std::max(a.bounds_max.y, b.bounds_max.y),
                      std::max(a.bounds_max.z, b.bounds_max.z)};
        // The farthest corner of the joint bounds must lie within tolerance of x. That covers each
        // original position in both sets without listing them, though it can refuse a pair whose
        // members would just fit.
        const double fx = std::max(std::fabs(x.x - lo.x), std::fabs(x.x - hi.x));
        const double fy = std::max(std::fabs(x.y - lo.y), std::fabs(x.y - hi.y));
        const double fz = std::max(std::fabs(x.z - lo.z), std::fabs(x.z - hi.z));
        return fx * fx + fy * fy + fz * fz <= tol2;
    }

    // The first vertex's root survives and takes in the other's bounds. If both share a root
    // already, its parent link stays on itself and only the point is set again.
    void join(uint64_t first, uint64_t second, Vec3 x) {
        const uint64_t a = root(first);
        const uint64_t b = root(second);
        vertices[b].parent = a;
        SourceVertex& ra = vertices[a];
        const SourceVertex& rb = vertices[b];
        ra.snapped = x;
        ra.moved = true;
        ra.bounds_min = {std::min(ra.bounds_min.x, rb.bounds_min.x), std::min(ra.bounds_min.y, rb.bounds_min.y),
                         std::min(ra.bounds_min.z, rb.bounds_min.z)};
        ra.bounds_max = {std::max(ra.bounds_max.x, rb.bounds_max.x), std::max(ra.bounds_max.y, rb.bounds_max.y),
                         std::max(ra.bounds_max.z, rb.bounds_max.z)};
    }

    bool try_weld(const SourceEdge& e, const SourceEdge& w, double tol2) {
        // Planes within about 18 degrees of parallel have no well-defined common line to snap to.
        if (w.face == e.face || std::fabs(dot(e.normal, w.normal)) > 0.95) return false;
        // Neighbouring faces with the same winding run along their common border in opposite
        // directions, so a start is matched with an end. Original positions are compared, not
        // snapped ones.
        if (length2(vertices[e.start].position - vertices[w.end].position) > tol2 ||
            length2(vertices[e.end].position - vertices[w.start].position) > tol2)
            return false;
        const uint64_t pairs[2][2] = {{e.start, w.end}, {e.end, w.start}};
        Vec3 x[2];
        for (int p = 0; p < 2; ++p)
            x[p] = target(vertices[pairs[p][0]].position, vertices[pairs[p][1]].position, e.normal, w.normal);
        // Both ends must pass before either is joined, so a refused pair leaves the sets and
        // points unchanged.
        for (int p = 0; p < 2; ++p)
            if (!check(pairs[p][0], pairs[p][1], x[p], tol2)) return false;
        for (int p = 0; p < 2; ++p) join(pairs[p][0], pairs[p][1], x[p]);
        return true;
    }
};

}  // namespace

// Gives each node the index of its ancestor just below the root, while a root gets its own index.
// Parents {-1, 0, 1, 0} yield groups {0, 1, 1, 3}: node 2 steps to node 1, whose group is known by
// then. After a false return the groups are incomplete.
bool check_edge_hierarchy(const SceneDrawInput& input, std::vector<uint32_t>& groups, std::string& error) {
    const uint64_t count = input.node_count;
    groups.assign(count, UNRESOLVED);
    std::vector<uint64_t> walk;
    for (uint64_t i = 0; i < count; ++i) {
        walk.clear();
        uint64_t current = i;
        while (groups[current] == UNRESOLVED) {
            // A walk without repeats holds at most count nodes, so needing one more proves a
            // cycle.
            if (walk.size() == count) {
                error = "cyclic source edge hierarchy";
                return false;
            }
            walk.push_back(current);
            const int32_t p = parent_of(input, current);
            if (p < -1 || p >= int64_t(count)) {
                error = "invalid source edge parent";
                return false;
            }
            if (p == -1 || parent_of(input, uint64_t(p)) == -1) {
                groups[current] = uint32_t(current);
                break;
            }
            current = uint64_t(p);
        }
        for (uint64_t n : walk) groups[n] = groups[current];
    }
    return true;
}

bool build_source_edges(const SceneDrawInput& input, float* corners, uint32_t stride, uint64_t* weld_count,
                        std::string& error, std::map<uint32_t, uint64_t>* group_counts) {
    uint64_t welds = 0;
    if (weld_count) *weld_count = 0;
    const double q = double(input.weld_quantum);
    if (!std::isfinite(q) || q < 0.0) {
        error = "invalid source edge quantum";
        return false;
    }
    if (q == 0.0 || input.face_count == 0) return true;
    // stride counts floats. The cap on faces limits the vertices to 3,000,000, so two indices fit
    // into the one 64-bit key built by pair_key.
    if (!corners || stride < 3 || input.node_count > MAX_ARRAY || input.face_count > MAX_ARRAY || !input.nodes ||
        !input.faces) {
        error = "invalid source edge arrays";
        return false;
    }
    std::vector<uint32_t> groups;
    if (!check_edge_hierarchy(input, groups, error)) return false;

    Welder welder;
    std::vector<SourceVertex>& vertices = welder.vertices;
    const uint64_t corner_count = input.face_count * 3;
    std::vector<uint64_t> corner_vertex(corner_count);
    std::unordered_map<uint64_t, uint64_t> by_corner;
    std::unordered_map<PositionKey, uint64_t, PositionHash> by_position;
    for (uint64_t c = 0; c < corner_count; ++c) {
        const SceneCorner& corner = input.faces[c / 3].corners[c % 3];
        if (corner.node >= input.node_count) {
            error = "invalid source edge corner";
            return false;
        }
        const uint64_t corner_key = uint64_t(corner.node) << 32 | corner.vertex;
        auto seen = by_corner.find(corner_key);
        if (seen != by_corner.end()) {
            corner_vertex[c] = seen->second;
            continue;
        }
        const float* p = corners + c * stride;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            error = "nonfinite source edge position";
            return false;
        }
        // Equal positions merge only inside one group, so parts in different groups keep separate
        // vertices even where they touch.
        const PositionKey key{position_bits(p[0]), position_bits(p[1]), position_bits(p[2]), groups[corner.node]};
        auto found = by_position.find(key);
        uint64_t v;
        if (found != by_position.end()) {
            v = found->second;
        } else {
            v = vertices.size();
            const Vec3 at{p[0], p[1], p[2]};
            vertices.push_back({at, at, at, at, v, false});
            by_position.emplace(key, v);
        }
        by_corner.emplace(corner_key, v);
        corner_vertex[c] = v;
    }

    std::vector<SourceEdge> edges;
    std::unordered_map<uint64_t, uint32_t> use_counts;
    std::vector<bool> excluded(vertices.size(), false);
    auto pair_key = [](uint64_t a, uint64_t b) { return std::min(a, b) << 32 | std::max(a, b); };
    for (uint64_t j = 0; j < input.face_count; ++j) {
        const SceneFace& face = input.faces[j];
        const uint64_t* v = &corner_vertex[j * 3];
        // An excluded vertex bars each edge that touches it, including edges of other faces
        // sharing that vertex.
        if (face.mode != 0) {
            for (int k = 0; k < 3; ++k) excluded[v[k]] = true;
            continue;
        }
        const Vec3 p0 = vertices[v[0]].position, p1 = vertices[v[1]].position, p2 = vertices[v[2]].position;
        Vec3 n = cross(p1 - p0, p2 - p0);
        const double longest =
            std::max({std::sqrt(length2(p1 - p0)), std::sqrt(length2(p2 - p1)), std::sqrt(length2(p0 - p2))});
        const double magnitude = std::sqrt(length2(n));
        // The cross product's length is the longest side times the height above it, so this
        // demands a height over 4q. With q 0.5, a longest side of 10 and a height of 1, 10 is not
        // above 20 and the face is left out. A collapsed face gives 0 and fails too, so the
        // division never sees a zero.
        if (magnitude > 4.0 * q * longest) {
            n = {n.x / magnitude, n.y / magnitude, n.z / magnitude};
            for (int k = 0; k < 3; ++k) {
                const uint32_t ga = groups[face.corners[k].node];
                const uint32_t gb = groups[face.corners[(k + 1) % 3].node];
                if (ga != gb) continue;
                edges.push_back({v[k], v[(k + 1) % 3], j, ga, n});
                // Counted without direction: an edge shared by two faces reaches 2, and only a
                // border stays at 1.
                use_counts[pair_key(v[k], v[(k + 1) % 3])] += 1;
            }
        } else {
            for (int k = 0; k < 3; ++k) excluded[v[k]] = true;
        }
    }

    // Slightly above q squared, so that rounding does not refuse points just q apart.
    const double tol2 = q * q * 1.000001;
    std::unordered_map<CellKey, std::vector<uint64_t>, CellHash> grid;
    for (uint64_t i = 0; i < edges.size(); ++i) {
        const SourceEdge& e = edges[i];
        if (excluded[e.start] || excluded[e.end] || use_counts[pair_key(e.start, e.end)] != 1) continue;
        // The sum is twice the midpoint, so dividing by 2q makes cells of side q. With q 0.5 and
        // ends at x 3 and 4.2, 7.2 / 1 falls in cell 7. Edges whose ends match within q have
        // midpoints no more than about q apart, hence the search of adjacent cells.
        const Vec3 mid = vertices[e.start].position + vertices[e.end].position;
        const double cx = std::floor(mid.x / (2.0 * q)), cy = std::floor(mid.y / (2.0 * q)),
                     cz = std::floor(mid.z / (2.0 * q));
        const double limit = 4611686018427387904.0;  // 2^62
        // The negated form makes NaN fail as well. The limit keeps both the conversion to int64_t
        // and the step to a neighbouring cell in range.
        if (!(std::fabs(cx) <= limit && std::fabs(cy) <= limit && std::fabs(cz) <= limit)) {
            error = "source edge coordinates exceed grid range";
            return false;
        }
        const CellKey cell{int64_t(cx), int64_t(cy), int64_t(cz), e.group};
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto listed = grid.find({cell.x + dx, cell.y + dy, cell.z + dz, e.group});
                    if (listed == grid.end()) continue;
                    for (uint64_t w : listed->second)
                        if (welder.try_weld(e, edges[w], tol2)) {
                            welds += 1;
                            if (weld_count) *weld_count = welds;
                            if (group_counts) (*group_counts)[e.group] += 1;
                        }
                }
        // Listed only after its own search, so an edge never meets itself and no pair is tried
        // twice. An edge that finds the cell full has still searched, but later edges will not
        // find it.
        std::vector<uint64_t>& own = grid[cell];
        if (own.size() < CELL_CAPACITY) own.push_back(i);
    }

    for (uint64_t c = 0; c < corner_count; ++c) {
        const uint64_t r = welder.root(corner_vertex[c]);
        // Corners outside any weld keep their exact floats.
        if (!vertices[r].moved) continue;
        float* p = corners + c * stride;
        p[0] = float(vertices[r].snapped.x);
        p[1] = float(vertices[r].snapped.y);
        p[2] = float(vertices[r].snapped.z);
    }
    return true;
}
