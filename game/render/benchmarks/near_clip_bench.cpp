// The cost of a face that crosses the near plane in the face stage of the
// scene pass: select_visible_faces over a block of faces that each have one
// corner behind the plane (two clip vertices, two textured faces, four
// edges through the edge cache), beside the same block wholly in front of
// the plane, and beside a host loop of the same clipped face stage on host
// records. The draw lists, and the host's faces against the lifted ones,
// are checked before the per-face ratios are reported.
#include <benchmark/benchmark.h>

#include <bit>
#include <climits>
#include <cmath>
#include <ctime>
#include <vector>

#include "game/render/render.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/crash/phys_diagnostics.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_vm.h"
#include "runtime/startup/image_loader.h"
#include "tests/bench_times.h"

namespace {

constexpr uint32_t FACES = 200;
// The planted records grow up from DATA and must end below FRAME: 0x880000 - 0x800000 leaves them
// 0x80000 bytes. DATA_SIZE reaches to 0x900000, so this one commit covers the frame arena as well.
constexpr uint32_t DATA = 0x800000, DATA_SIZE = 0x100000;
constexpr uint32_t FRAME = 0x880000, FRAME_END = 0x900000;
constexpr uint32_t ONE_BEHIND_BLOCK = 0x479ED2;  // 100-byte edges, textured

// Nanoseconds of this thread's own CPU time, so waiting while other threads run is not charged to
// a face. Only differences of two readings mean anything.
double cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Enters a lifted routine the way a guest call would: the return address has to be on the guest
// stack before fn starts, and eax carries the one argument.
void run(LiftedFn fn, uint32_t eax) {
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = eax;
    fn();
}

uint32_t next_free = DATA;
// Bump allocation in guest memory, rounded up to 16 bytes: take(8) advances next_free by 16,
// take(0x40) by 64. The block is cleared word by word, so links and flags that build does not
// write start as zero.
uint32_t take(uint32_t n) {
    const uint32_t at = next_free;
    next_free += (n + 15) & ~15u;
    for (uint32_t i = 0; i < n; i += 4) write_u32(at + i, 0);
    return at;
}

// Guest addresses of the planted records. behind[i] is the first corner of face i and edges[i] its
// three edges, in order of creation; the face list runs the other way.
struct Scene {
    uint32_t node, block, edge_block;
    uint32_t behind[FACES], edges[FACES][3];
};

// A node with one block of FACES faces, each with its own corners, pairs
// and edges; the first corner of each at depth z0, the others at 160.
Scene build() {
    // The benchmark library may call BM_ClippedFace several times with growing iteration counts,
    // so build has to be repeatable: the address range is reserved once, everything after it is
    // set up afresh.
    static bool reserved;
    if (!reserved) arena_reserve(ARENA_SIZE), reserved = true;
    arena_reset_for_tests();
    guest() = GUEST_CONTEXT_TEMPLATE;
    lifted_table_finalize();
    init_main_thread();
    vm_reset_for_tests();
    phys_reset_for_tests();
    // Both ranges are committed before the first write_u32 below, which stores into guest memory.
    arena_commit(0x400000, 0x280000);
    arena_commit(DATA, DATA_SIZE);
    for (const BridgeRow& row : bridge_table) write_u32(row.slot, row.slot);
    // All 46 entries get the same block, so whichever of them a face selects, it takes the same
    // clipping path.
    for (uint32_t i = 0; i < 46; ++i) write_u32(CLIP_ONE_BEHIND_TABLE + 4 * i, ONE_BEHIND_BLOCK);
    view_focal_x.set(256.0f), view_focal_y.set(256.0f), view_centre_x.set(160), view_centre_y.set(100);
    // The near plane at 128 lies halfway between the depths 160 and 96 that the benchmark gives
    // the first corner, so the clipped edges are cut at their middle.
    view_near.set(128), view_width.set(320), view_height.set(200);
    clip_inverse_depth_scale.set(65536.0f);
    arena_end.set(FRAME_END);
    draw_pointer_b.set(DRAW_LIST_B_VA);
    // Rewound so that a repeated build plants its records at the same addresses instead of further
    // up towards FRAME.
    next_free = DATA;
    Scene s{};
    s.node = take(0x100);
    s.block = take(0x40);
    s.edge_block = take(0x20);
    write_u32(s.node + NODE_FACE_BLOCKS, s.block);
    write_u32(s.block + BLOCK_EDGE_BLOCK, s.edge_block);
    const uint32_t normal = take(16);
    uint32_t prev = 0;
    for (uint32_t i = 0; i < FACES; ++i) {
        const uint32_t fc = take(FACE_SIZE_TEXTURED);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t v = take(VERTEX_SIZE);
            // The remainders shift the faces by a few units against each other. Face 0 has its
            // corners at (0, 0), (10, 0) and (20, 10).
            write_f32(v + RV_VIEW_X, static_cast<float>(10 * k + i % 7));
            write_f32(v + RV_VIEW_Y, static_cast<float>(10 * (k == 2) + i % 5));
            // The first corner starts at 160 like the others; BM_ClippedFace moves it to 96
            // afterwards through Scene::behind.
            write_f32(v + RV_VIEW_Z, 160.0f);
            write_u32(fc + FACE_CORNER_A + FACE_CORNER_SIZE * k, v);
            const uint32_t pair = take(8);
            // The pairs are (0, 0), (1000, 500) and (2000, 1000), so a cut at the middle of an
            // edge gives distinct values, such as (500, 250) between the first two.
            write_i32(pair, static_cast<int32_t>(1000 * k)), write_i32(pair + 4, static_cast<int32_t>(500 * k));
            write_u32(fc + FACE_UV_0 + 4 * k, pair);
            s.edges[i][k] = take(0x40);
            write_u32(fc + FACE_EDGE_01 + FACE_CORNER_SIZE * k, s.edges[i][k]);
            if (k == 0) s.behind[i] = v;
        }
        write_u32(fc + FACE_NORMAL_PTR, normal);  // facing value 0, offset 0: facing
        // Each face goes in front of the one before, so the list starts with face FACES - 1 and
        // ends with face 0, whose link is zero.
        write_u32(fc + FACE_NEXT, prev);
        prev = fc;
    }
    write_u32(s.block + BLOCK_FACES, prev);
    return s;
}

// One face stage: a fresh frame arena, edge list and corner flags.
void frame(const Scene& s, bool clipped) {
    // Rewinding the arena makes each frame build its records over those of the last one, so memory
    // use does not grow with the iteration count.
    frame_alloc_next.set(FRAME);
    write_u32(s.edge_block + EDGE_BLOCK_FRAME_EDGES, 0);
    for (uint32_t i = 0; i < FACES; ++i) {
        // The near flag is planted by hand, since no vertex transform runs here. It has to agree
        // with the depth the caller has stored: 96 for a clipped frame, 160 for a plain one.
        write_u32(s.behind[i] + RV_FLAGS, clipped ? RV_NEAR : 0);
        // An edge's cache refers to an edge made in the frame arena. Left from the last frame, it
        // would point into memory that is being reused.
        for (uint32_t k = 0; k < 3; ++k) write_u32(s.edges[i][k] + EDGE_CACHE, 0);
    }
    run(select_visible_faces, s.node);
}

// --- the host loop ---------------------------------------------------------
// The same face stage on host records: the facing and outcode tests, and for
// a face with one corner behind the plane its two clip vertices, two faces,
// six pairs and four edges, by the formulas of the lifted routines. Its
// inputs are read from the planted scene at run time.
struct HostVertex {
    uint32_t flags = 0;
    int32_t model[3] = {};
    float x = 0, y = 0, z = 0;
    int32_t sx = 0, sy = 0;
    float inv = 0;
};
// Vertices, next and cache are indices into the host vectors. None is -1 rather than the guest's
// 0, because 0 is a valid index.
struct HostEdge {
    int v0 = 0, v1 = 0, next = -1;
    uint32_t setup = 0, pred = 0, succ = 0, link = 0;
    int cache = -1;
};
// A corner, edge or next is an index into its vector, normal an index into facing. A uv index
// counts pairs, so pair k is the words 2k and 2k + 1.
struct HostFace {
    uint32_t flags = 0;
    int corner[3] = {}, edge[3] = {}, uv[3] = {}, next = -1;
    uint32_t normal = 0, normal_of[3] = {};
    int32_t plane = 0;
};
// The four counts mark where the scene's records end and the frame's begin. host_frame restarts
// its allocation there, and host_agrees tells new faces and clip vertices from old ones by them.
struct HostScene {
    std::vector<HostVertex> v;    // the scene's corners, then the frame's clip vertices
    std::vector<int32_t> pair;    // two words a pair
    std::vector<HostEdge> e;      // the scene's edges, then the frame's
    std::vector<HostFace> f;      // the scene's faces, then the frame's
    std::vector<int32_t> facing;  // by normal record
    size_t vertices = 0, pairs = 0, edges = 0, faces = 0;
    int head = -1, frame_head = -1, edge_head = -1;
    float near = 0, inv_scale = 0, focal_x = 0, focal_y = 0;
    int32_t centre_x = 0, centre_y = 0, left = 0, top = 0, width = 0, height = 0;
};

// Copies the guest scene into host vectors. The first corners must already be at their clipped
// depth, because z is copied here and host_frame only resets the flags.
HostScene host_scene(const Scene& s) {
    HostScene h;
    h.near = static_cast<float>(view_near.get());
    h.inv_scale = clip_inverse_depth_scale.get();
    h.focal_x = view_focal_x.get(), h.focal_y = view_focal_y.get();
    h.centre_x = view_centre_x.get(), h.centre_y = view_centre_y.get();
    h.left = view_origin_x.get(), h.top = view_origin_y.get(), h.width = view_width.get(), h.height = view_height.get();
    std::vector<uint32_t> order;
    // Faces are copied in list order, so host face 0 is the guest's list head and both sides
    // prepend their new faces in the same order.
    for (uint32_t fc = read_u32(s.block + BLOCK_FACES); fc != 0; fc = read_u32(fc + FACE_NEXT)) order.push_back(fc);
    for (const uint32_t fc : order) {
        HostFace hf;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t va = read_u32(fc + FACE_CORNER_A + FACE_CORNER_SIZE * k);
            HostVertex hv;
            hv.flags = read_u32(va + RV_FLAGS);
            for (uint32_t i = 0; i < 3; ++i) hv.model[i] = read_i32(va + RV_MODEL + 4 * i);
            hv.x = read_f32(va + RV_VIEW_X), hv.y = read_f32(va + RV_VIEW_Y), hv.z = read_f32(va + RV_VIEW_Z);
            hf.corner[k] = static_cast<int>(h.v.size());
            h.v.push_back(hv);
            const uint32_t pair = read_u32(fc + FACE_UV_0 + 4 * k);
            hf.uv[k] = static_cast<int>(h.pair.size() / 2);
            h.pair.push_back(read_i32(pair)), h.pair.push_back(read_i32(pair + 4));
            hf.edge[k] = static_cast<int>(h.e.size());
            h.e.emplace_back();
            hf.normal_of[k] = read_u32(fc + FACE_CORNER_NORMAL + FACE_CORNER_STRIDE * k);
        }
        hf.flags = read_u32(fc + FACE_FLAGS);
        hf.normal = static_cast<uint32_t>(h.facing.size());
        h.facing.push_back(read_i32(read_u32(fc + FACE_NORMAL_PTR) + FACING_VALUE));
        hf.plane = read_i32(fc + FACE_PLANE_OFFSET);
        // The index the next face will get: face 0 links to 1, and so on. The last face's link is
        // cut to -1 after the loop.
        hf.next = static_cast<int>(h.f.size()) + 1;
        h.f.push_back(hf);
    }
    h.f.back().next = -1;
    h.head = 0;
    h.vertices = h.v.size(), h.pairs = h.pair.size() / 2, h.edges = h.e.size(), h.faces = h.f.size();
    // Room for a whole frame is made in advance: 600 corners grow to 1000, 600 pairs to 1800, 600
    // edges to 1400 and 200 faces to 600. host_frame holds references into these vectors, which a
    // reallocation would leave dangling.
    h.v.resize(h.vertices + 2 * FACES), h.pair.resize(2 * (h.pairs + 6 * FACES));
    h.e.resize(h.edges + 4 * FACES), h.f.resize(h.faces + 2 * FACES);
    return h;
}

// Truncates towards zero, so -2.7 gives -2. A NaN fails both comparisons and, like a value out of
// range, gives INT32_MIN, the result of the x86 conversion in those cases.
int32_t chop(double v) {
    const double t = std::trunc(v);
    return t >= -2147483648.0 && t < 2147483648.0 ? static_cast<int32_t>(t) : INT32_MIN;
}

// Cuts the line from a, in front, to b, behind, at the near plane. For face 0, a = (10, 0, 160)
// and b = (0, 0, 96) give t = -32 / -64 = 0.5 and the point (5, 0, 128), which projects to x = 5 *
// 256 / 128 + 160 = 170 and y = 100.
int host_clip_vertex(HostScene& h, size_t& next_vertex, int a_index, int b_index) {
    const HostVertex &a = h.v[static_cast<size_t>(a_index)], &b = h.v[static_cast<size_t>(b_index)];
    const int index = static_cast<int>(next_vertex++);
    HostVertex& p = h.v[static_cast<size_t>(index)];
    // The sums run in double and are rounded to float only when stored. host_agrees compares bit
    // patterns, so the order of operations and the places of rounding matter.
    const double az = a.z, dz = static_cast<double>(b.z) - az, n = h.near;
    const double t = dz == 0.0 ? 0.0 : (n - az) / dz;
    p.x = static_cast<float>((static_cast<double>(b.x) - a.x) * t + a.x);
    p.y = static_cast<float>((static_cast<double>(b.y) - a.y) * t + a.y);
    // Stored as the plane's depth itself, not interpolated, so the divisions below use exactly the
    // near distance.
    p.z = h.near;
    for (int i = 0; i < 3; ++i) p.model[i] = chop((static_cast<double>(b.model[i]) - a.model[i]) * t + a.model[i]);
    p.inv = static_cast<float>(static_cast<double>(h.inv_scale) / p.z);
    p.sx = chop(static_cast<double>(p.x) * h.focal_x / p.z + h.centre_x);
    p.sy = chop(static_cast<double>(p.y) * h.focal_y / p.z + h.centre_y);
    uint32_t bits = RV_PROJECT;
    // The limits are not symmetric: a point on the left, right or bottom limit stays inside, while
    // one on the top limit already counts as above.
    if (p.sx < h.left) bits |= RV_LEFT;
    else if (p.sx > h.left + h.width) bits |= RV_RIGHT;
    if (p.sy <= h.top) bits |= RV_TOP;
    else if (p.sy > h.top + h.height) bits |= RV_BOTTOM;
    p.flags = bits;
    return index;
}

// Both words of a clip point's pair from the corner in front (n, pair un) and behind (b, pair ub).
void host_interpolate(HostScene& h, int to, int n, int un, int b, int ub) {
    const double nz = h.v[static_cast<size_t>(n)].z, bz = h.v[static_cast<size_t>(b)].z;
    for (size_t w = 0; w < 2; ++w) {
        const int32_t front = h.pair[2 * static_cast<size_t>(un) + w];
        // The difference is taken on unsigned words so that it wraps at 32 bits, where signed
        // overflow would be undefined. With front 1000 and behind 0, d = -1000, p = 32000 and
        // divisor = -64, giving -500 + 1000 = 500.
        const double d = static_cast<int32_t>(static_cast<uint32_t>(h.pair[2 * static_cast<size_t>(ub) + w]) -
                                              static_cast<uint32_t>(front));
        const double p = d * (static_cast<double>(h.near) - nz), divisor = bz - nz;
        // The front value is added before chop, so the sum is truncated, not the offset.
        h.pair[2 * static_cast<size_t>(to) + w] = chop((divisor == 0.0 ? 0.0 : p / divisor) + front);
    }
}

// One host frame, with the same resets as frame(). The walk follows the scene's own list from
// head; new faces are put in front of it through frame_head and so are never visited themselves.
void host_frame(HostScene& h, bool clipped) {
    size_t nv = h.vertices, np = h.pairs, ne = h.edges, nf = h.faces;
    for (size_t i = 0; i < h.faces; ++i) {
        h.v[static_cast<size_t>(h.f[i].corner[0])].flags = clipped ? RV_NEAR : 0;
        for (const int e : h.f[i].edge) h.e[static_cast<size_t>(e)].cache = -1;
    }
    h.frame_head = h.head;
    h.edge_head = -1;
    for (int fi = h.head; fi >= 0; fi = h.f[static_cast<size_t>(fi)].next) {
        HostFace& face = h.f[static_cast<size_t>(fi)];
        HostVertex* c[3] = {&h.v[static_cast<size_t>(face.corner[0])], &h.v[static_cast<size_t>(face.corner[1])],
                            &h.v[static_cast<size_t>(face.corner[2])]};
        if (h.facing[face.normal] - face.plane < 0) {
            face.flags |= FACE_HIDDEN;
            continue;
        }
        // Drops the hidden and replaced marks of the previous frame, which would otherwise stay on
        // the face.
        face.flags &= FACE_VIEW_TEST;
        const uint32_t any = c[0]->flags | c[1]->flags | c[2]->flags;
        // An outcode bit shared by all three corners puts the face wholly outside one limit. A far
        // bit hides the face even if only one corner has it.
        if ((c[0]->flags & c[1]->flags & c[2]->flags & 0x3F) != 0 || (any & RV_FAR)) {
            face.flags |= FACE_HIDDEN;
            continue;
        }
        if (!(any & RV_NEAR)) {
            for (HostVertex* v : c) v->flags |= RV_PROJECT;
            continue;
        }
        // One corner behind, the first: V, then N1 and N2 after it.
        const int vb = face.corner[0], n1 = face.corner[1], n2 = face.corner[2];
        // Only the first corner may be behind, as the reset above arranges. P1 lies on the edge
        // N1-V and P2 on N2-V, each cut from the front corner towards V.
        const int p1 = host_clip_vertex(h, nv, n1, vb), p2 = host_clip_vertex(h, nv, n2, vb);
        c[1]->flags |= RV_PROJECT, c[2]->flags |= RV_PROJECT;
        // The original face stays in the list, hidden, with its two replacements in front of it;
        // that is why a clipped frame lists three faces for each one.
        face.flags |= FACE_HIDDEN | FACE_REPLACED;
        const int e[4] = {static_cast<int>(ne), static_cast<int>(ne + 1), static_cast<int>(ne + 2), static_cast<int>(ne + 3)};
        ne += 4;
        const int q[2] = {static_cast<int>(nf), static_cast<int>(nf + 1)};
        nf += 2;
        HostFace &q1 = h.f[static_cast<size_t>(q[0])], &q2 = h.f[static_cast<size_t>(q[1])];
        for (int k = 0; k < 3; ++k) {
            // Pairs are handed out alternately: q1 gets np, np + 2 and np + 4, q2 the ones
            // between.
            q1.uv[k] = static_cast<int>(np++);
            q2.uv[k] = static_cast<int>(np++);
        }
        for (HostFace* qf : {&q1, &q2})
            for (int k = 0; k < 3; ++k) qf->normal_of[k] = face.normal_of[k];
        const auto copy = [&](int to, int from) {
            h.pair[2 * static_cast<size_t>(to)] = h.pair[2 * static_cast<size_t>(from)];
            h.pair[2 * static_cast<size_t>(to) + 1] = h.pair[2 * static_cast<size_t>(from) + 1];
        };
        host_interpolate(h, q1.uv[0], n1, face.uv[1], vb, face.uv[0]);
        copy(q1.uv[1], face.uv[1]);
        copy(q1.uv[2], face.uv[2]);
        // P1's pair is worked out a second time because each new face owns its three pairs.
        host_interpolate(h, q2.uv[0], n1, face.uv[1], vb, face.uv[0]);
        copy(q2.uv[1], face.uv[2]);
        host_interpolate(h, q2.uv[2], n2, face.uv[2], vb, face.uv[0]);
        q1.next = h.frame_head, q2.next = q[0], h.frame_head = q[1];
        q1.flags = q2.flags = 0;
        q1.normal = q2.normal = face.normal, q1.plane = q2.plane = face.plane;
        // The part in front is the quad P1, N1, N2, P2, split along P1-N2 into two triangles that
        // keep the original's winding.
        q1.corner[0] = p1, q1.corner[1] = n1, q1.corner[2] = n2;
        q2.corner[0] = p1, q2.corner[1] = n2, q2.corner[2] = p2;
        const HostVertex &v1 = h.v[static_cast<size_t>(p1)], &v2 = h.v[static_cast<size_t>(p2)];
        // When both clip points land on the same pixel, the second triangle has no width on screen
        // and is hidden; the first still covers the area.
        if (v1.sx == v2.sx && v1.sy == v2.sy) q2.flags |= FACE_HIDDEN | FACE_REPLACED;
        const int ends[4][2] = {{p1, p2}, {p1, n1}, {p1, n2}, {p2, n2}};
        for (int i = 0; i < 4; ++i) {
            HostEdge& r = h.e[static_cast<size_t>(e[i])];
            // The four edges are chained in order, and the last one links to the edges of the
            // faces before.
            r = HostEdge{ends[i][0], ends[i][1], i < 3 ? e[i + 1] : h.edge_head};
        }
        h.edge_head = e[0];
        // Lets faces on both sides of a cut edge use one new edge: the first stores its own in the
        // cache, a later one takes that. In this scene no two faces share an edge, so each lookup
        // stores.
        const auto share = [&](HostFace& qf, int field, int own, int cut) {
            HostEdge& c = h.e[static_cast<size_t>(face.edge[cut])];
            if (c.cache >= 0) {
                qf.edge[field] = c.cache;
            } else {
                qf.edge[field] = own;
                c.cache = own;
            }
        };
        share(q1, 0, e[1], 0);
        q1.edge[1] = face.edge[1];
        q1.edge[2] = e[2];
        q2.edge[0] = e[2];
        share(q2, 1, e[3], 2);
        q2.edge[2] = e[0];
    }
}

// The host's new faces against the lifted ones, in list order: corners,
// their screen positions, model words and K / z, and the pairs.
bool host_agrees(const Scene& s, const HostScene& h) {
    uint32_t fc = read_u32(s.block + BLOCK_FRAME_FACES);
    // Scene faces have indices below h.faces, so the walk ends at the first of them, or at -1.
    for (int fi = h.frame_head; fi >= static_cast<int>(h.faces); fi = h.f[static_cast<size_t>(fi)].next) {
        if (fc == 0) return false;
        const HostFace& hf = h.f[static_cast<size_t>(fi)];
        if (read_u32(fc + FACE_FLAGS) != hf.flags) return false;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t va = read_u32(fc + FACE_CORNER_A + FACE_CORNER_SIZE * k);
            const HostVertex& hv = h.v[static_cast<size_t>(hf.corner[k])];
            // Floats are compared as bit patterns: there is no tolerance, and 0 differs from -0.
            if (read_u32(va + RV_FLAGS) != hv.flags || std::bit_cast<uint32_t>(read_f32(va + RV_VIEW_X)) != std::bit_cast<uint32_t>(hv.x) ||
                std::bit_cast<uint32_t>(read_f32(va + RV_VIEW_Y)) != std::bit_cast<uint32_t>(hv.y))
                return false;
            // Only clip vertices have their screen position worked out in this stage; the scene's
            // corners are merely marked for projection.
            if (hf.corner[k] >= static_cast<int>(h.vertices)) {
                if (read_i32(va + RV_SCREEN_X) != hv.sx || read_i32(va + RV_SCREEN_Y) != hv.sy) return false;
                if (std::bit_cast<uint32_t>(read_f32(va + RV_INV_DEPTH)) != std::bit_cast<uint32_t>(hv.inv)) return false;
                for (uint32_t i = 0; i < 3; ++i)
                    if (read_i32(va + RV_MODEL + 4 * i) != hv.model[i]) return false;
            }
            const uint32_t pair = read_u32(fc + FACE_UV_0 + 4 * k);
            if (read_i32(pair) != h.pair[2 * static_cast<size_t>(hf.uv[k])] ||
                read_i32(pair + 4) != h.pair[2 * static_cast<size_t>(hf.uv[k]) + 1])
                return false;
        }
        fc = read_u32(fc + FACE_NEXT);
    }
    return true;
}

uint32_t listed(const Scene& s) {
    uint32_t n = 0;
    for (uint32_t fc = read_u32(s.block + BLOCK_FRAME_FACES); fc != 0; fc = read_u32(fc + FACE_NEXT)) ++n;
    return n;
}

void BM_ClippedFace(benchmark::State& state) {
    const Scene s = build();
    // Done before host_scene, which copies the depths.
    for (uint32_t i = 0; i < FACES; ++i) write_f32(s.behind[i] + RV_VIEW_Z, 96.0f);
    HostScene h = host_scene(s);
    int64_t frames = 0;
    const double clipped_start = cpu_ns();
    for (auto _ : state) {
        frame(s, true);
        ++frames;
    }
    const double clipped_ns = (cpu_ns() - clipped_start) / static_cast<double>(frames * FACES);
    // Read before the plain frames below, which rewind the arena and rebuild the list.
    const uint32_t clipped_list = listed(s);
    const uint32_t arena_use = frame_alloc_next.get() - FRAME;
    for (uint32_t i = 0; i < FACES; ++i) write_f32(s.behind[i] + RV_VIEW_Z, 160.0f);
    const double plain_start = cpu_ns();
    // The plain and host loops repeat the library's iteration count, but only cpu_ns times them,
    // since they run outside the state loop.
    for (int64_t i = 0; i < frames; ++i) frame(s, false);
    const double plain_ns = (cpu_ns() - plain_start) / static_cast<double>(frames * FACES);
    const double host_start = cpu_ns();
    for (int64_t i = 0; i < frames; ++i) {
        host_frame(h, true);
        // With the barrier after it, this keeps the host loop's stores from being optimised away.
        benchmark::DoNotOptimize(h.f.data());
        benchmark::ClobberMemory();
    }
    const double host_ns = (cpu_ns() - host_start) / static_cast<double>(frames * FACES);
    // For 200 faces: 600 listed when clipped, 200 * 664 = 132800 bytes of frame arena, and 200
    // listed when plain.
    if (clipped_list != 3 * FACES || arena_use != FACES * (80 + 584) || listed(s) != FACES) {
        state.SkipWithError("the draw lists are not what the faces make");
        return;
    }
    // The plain frames have replaced the lifted list, so one more clipped frame is built, untimed,
    // to compare with the host's last one.
    for (uint32_t i = 0; i < FACES; ++i) write_f32(s.behind[i] + RV_VIEW_Z, 96.0f);
    frame(s, true);
    if (!host_agrees(s, h)) {
        state.SkipWithError("the host loop's faces differ from the lifted ones");
        return;
    }
    // Times are per scene face, not per face drawn, so the two ratios compare equal amounts of
    // input.
    state.counters["clipped_face_ns"] = clipped_ns;
    state.counters["plain_face_ns"] = plain_ns;
    state.counters["ratio"] = clipped_ns / plain_ns;
    state.counters["host_clipped_face_ns"] = host_ns;
    state.counters["lifted_host_ratio"] = clipped_ns / host_ns;
}
BENCHMARK(BM_ClippedFace);

}  // namespace

int main(int argc, char** argv) { return checked_benchmark_main(argc, argv); }
