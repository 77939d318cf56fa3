/*
 * Lays out a synthetic scene in guest memory for the tests, taking space from one bump-allocated
 * area and keeping lights, light count and camera block at fixed addresses. Calls return guest
 * addresses that the caller feeds into later calls: a node address into its arrays and blocks,
 * vertex and normal addresses into faces. Beside guest memory the builder keeps a host-side table
 * of world poses, which also remembers the tail of each node's child and block lists. The camera
 * root therefore comes first, parents before children, and a block before its faces. Two planters
 * drive these calls, one for a small fixed scene and one for a scene of requested size.
 */
#include "gpu/scene/tests/scene_builder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gpu/scene/guest_access.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

// Writes n consecutive little records of four bytes, so v must hold at least n values. A position
// at +0x1c ends at +0x28, exactly where the nine orientation words begin, and those end at +0x4c.
void put_i32s(uint32_t va, const int32_t* v, int n) {
    for (int i = 0; i < n; ++i) write_i32(va + 4 * i, v[i]);
}

// Adds no check of its own: the outcome of the read is whatever read_guest_memory reports.
bool guarded_read(uint64_t user, uint32_t address, uint8_t* destination, uint64_t size) {
    return read_guest_memory(user, address, destination, size);
}

}  // namespace

// Derives all its values from loop indices, so equal counts plant equal scenes. If blocks is
// nonzero, nodes and materials must be nonzero too, because both are used as divisors when blocks
// are dealt out.
GeneratedScene plant_scene_of(SceneBuilder& b, const SceneCounts& n) {
    // Q15 cosine and sine pairs for 22.5 degrees (C, S) and 11.25 degrees (C2, S2), with 32768
    // standing for 1.0.
    constexpr int32_t C = 30274, S = 12540, C2 = 32138, S2 = 6393;
    constexpr uint32_t VERTICES = 64, POOL = 16, FACE_NORMALS = 16;
    GeneratedScene g;
    b.camera_block(400.3f, 380.7f, 320, 240, 640, 480, 10, 200000);
    const Vec3i eye{200, -100, -3000};
    g.root = b.camera_root(eye, n.turned ? Mat3i{C, 0, S, 0, 32768, 0, -S, 0, C} : Q15_IDENTITY);
    std::vector<uint32_t> materials;
    for (uint32_t m = 0; m < n.materials; ++m) materials.push_back(b.material(m * 13 + 1));
    struct Owned {
        std::vector<uint32_t> vertices, pool, face_normals;
    };
    // Runs parallel to g.nodes, so a block on node i can take its corners and normals from the
    // arrays of that same node.
    std::vector<Owned> owned;
    for (uint32_t i = 0; i < n.nodes; ++i) {
        const int32_t k = static_cast<int32_t>(i);
        const bool child = i % 3 == 1;
        // Node 0 is not a child, so g.nodes is filled before back() is used. With i = 4 the parent
        // is node 3, itself under the root, so chains stay two nodes deep below the root.
        const uint32_t parent = child ? g.nodes.back() : g.root;
        // A child's offset is small because it is relative to its parent, while nodes under the
        // root get world positions. Node 3, for example, lands at {-549, 70, 2499}.
        const Vec3i at = child ? Vec3i{57 + 13 * k, -31 - 7 * k, 120 + 3 * k}
                               : Vec3i{-1500 + 317 * k, -203 + 91 * (k % 4), 1800 + 233 * k};
        const Mat3i turn = !n.turned ? Q15_IDENTITY
                           : i % 2 ? Mat3i{32768, 0, 0, 0, C2, -S2, 0, S2, C2}
                                   : Mat3i{C2, 0, S2, 0, 32768, 0, -S2, 0, C2};
        g.nodes.push_back(b.node(parent, i % 3 == 2 ? 0x800 : 0, at, turn));
        Owned o;
        std::vector<Vec3i> positions;
        // An 8 by 8 grid with uneven depth, shifted by the node index. For node 0, vertex 11 is
        // column 3, row 1: x = 123 - 143 = -20, y = 37 - 131 = -94, z = 26 - 27 = -1.
        for (int32_t v = 0; v < static_cast<int32_t>(VERTICES); ++v)
            positions.push_back({(v % 8) * 41 - 143 + k, (v / 8) * 37 - 131, ((v * 7) % 5) * 13 - 27 - k});
        o.vertices = b.vertices(g.nodes.back(), positions);
        std::vector<std::array<int32_t, 4>> normals;
        for (int32_t v = 0; v < static_cast<int32_t>(POOL); ++v)
            normals.push_back({(v * 3271 + k * 101) % 20000 - 10000, (v * 1723) % 14000 - 7000, -29000 + v * 211, v - 5});
        o.pool = b.normal_pool(g.nodes.back(), normals);
        // The pool is already copied to guest memory, so the vector can be reworked into face
        // normals. The remainder of a negative z is negative: -28789 leaves -789 and gives -31789,
        // which keeps z between -31999 and -31000.
        for (auto& e : normals) e[2] = -31000 + e[2] % 1000, e[3] = 3 - e[3];
        o.face_normals = b.face_normals(g.nodes.back(), normals);
        owned.push_back(std::move(o));
    }
    // Integer division drops the remainder: 10 faces over 4 blocks plants 2 in each, 8 in total.
    // Fewer faces than blocks leaves the blocks empty.
    const uint32_t per_block = n.blocks ? n.faces / n.blocks : 0;
    for (uint32_t k = 0; k < n.blocks; ++k) {
        const uint32_t node = k % n.nodes;
        const bool environment = node % 3 == 2;
        static constexpr int32_t TYPES[] = {2, 22, 9, 24, -5, 2};
        // The table advances once per full round over the nodes. With 3 nodes, block 2 falls on
        // environment node 2 with even k and gets -3, while block 5 falls on the same node with
        // odd k and takes TYPES[1], 22.
        const int32_t type = environment && k % 2 == 0 ? -3 : TYPES[(k / n.nodes) % 6];
        const uint32_t block = b.block(g.nodes[node], type, 68, materials[k % n.materials], per_block);
        const Owned& o = owned[node];
        for (uint32_t j = 0; j < per_block; ++j) {
            const uint32_t a = (j * 5 + k) % VERTICES;
            // Offsets of 1 to 3 and of 9 modulo 64 keep the three corners distinct, so no face
            // collapses onto a repeated vertex.
            const uint32_t c1 = (a + 1 + j % 3) % VERTICES, c2 = (a + 9) % VERTICES;
            // One face in four has its last two corners swapped, which reverses its winding. For j
            // = 3 and k = 0 the corners are 15, 24, 16 instead of 15, 16, 24.
            const uint32_t corners[3] = {a, j % 4 == 3 ? c2 : c1, j % 4 == 3 ? c1 : c2};
            // The pool has 16 records for 64 vertices, so corner normals wrap: vertices 8 and 24
            // share record 8.
            FaceSpec f{.vertex = {o.vertices[corners[0]], o.vertices[corners[1]], o.vertices[corners[2]]},
                       .corner_normal = {o.pool[corners[0] % POOL], o.pool[corners[1] % POOL], o.pool[corners[2] % POOL]},
                       .normal = o.face_normals[j % FACE_NORMALS],
                       .plane = -1500 + 37 * static_cast<int32_t>(j) - 11 * static_cast<int32_t>(k),
                       .flags = j % 7 == 0 ? 0x08u : 0u,
                       .uv = {{{0x100000 + 0x1000 * static_cast<int32_t>(j), 0x200000},
                               {0x7F0000, 0x210000 + 0x333 * static_cast<int32_t>(k)},
                               {0x300000, 0xA00000}}},
                       .shade = static_cast<uint8_t>(j % 32),
                       .corner_shades = {static_cast<uint8_t>(j), static_cast<uint8_t>(k), 3}};
            b.face(block, f);
        }
    }
    for (uint32_t t = 0; t < n.lights; ++t) {
        const int32_t k = static_cast<int32_t>(t);
        const Vec3i at{-900 + 431 * k, 700 - 157 * k, 1100 + 263 * k};
        const Mat3i axis = t % 2 ? Mat3i{32768, 0, 0, 0, C2, S2, 0, -S2, C2} : Q15_IDENTITY;
        // The view position is the offset from the eye without a rotation, which is the full
        // camera-relative position when the camera is unturned. Light 0 gets {-1100, 800, 4100}.
        b.light(t, {.kind = t % 2 ? 2u : 1u,
                    .position = at,
                    .orientation = axis,
                    .falloff_start = 150 + 50 * t,
                    .falloff_end = 6000 + 700 * t,
                    .intensity = 7 + 3 * t,
                    .view_position = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]},
                    .view_orientation = axis});
    }
    // Testing n.lights in the loop condition keeps the modulo from dividing by zero. With 8 lights
    // node 6 is bound to slots 6, 1 and 3; with fewer lights a slot can repeat, as in 0, 0, 2 for
    // node 0 with 3 lights.
    for (uint32_t i = 0; i < n.nodes && n.lights; ++i)
        b.bind_lights(g.nodes[i], {static_cast<uint8_t>(i % n.lights), static_cast<uint8_t>((i + 3) % n.lights),
                                   static_cast<uint8_t>((i + 5) % n.lights)});
    // Eight lights give a count of 11 when turned, taking in three zeroed records, and 5 when
    // unturned, leaving slots 5 to 7 past the count although nodes may still be bound to them. The
    // test for fewer than 3 lights stops the unsigned subtraction from wrapping.
    b.light_count(n.turned || n.lights < 3 ? n.lights + 3 : n.lights - 3);
    return g;
}

SceneInputSource guarded_source() {
    SceneInputSource s;
    s.read = guarded_read;
    return s;
}

// Commits the pages before clearing them, and restarts allocation at the base of the area.
// Building a second SceneBuilder thus wipes the scene planted by an earlier one, and its old
// addresses no longer describe anything.
SceneBuilder::SceneBuilder() : next_(SCENE_AREA) {
    arena_commit(SCENE_LIGHT_COUNT & ~0xFFFu, 0x1000);
    arena_commit(SCENE_CAMERA_BLOCK & ~0xFFFu, 0x1000);
    // The start is rounded down to a page, so the size must cover the lead-in as well: 100 records
    // of 148 bytes from 0x672700 end at 0x6760D0, just past four pages.
    arena_commit(SCENE_LIGHTS & ~0xFFFu, 0x5000);
    arena_commit(SCENE_AREA, SCENE_AREA_SIZE);
    std::memset(guest_ptr(SCENE_AREA), 0, SCENE_AREA_SIZE);
    std::memset(guest_ptr(SCENE_LIGHTS), 0, 148 * 100);
    write_u32(SCENE_LIGHT_COUNT, 0);
}

// Space is handed out once and not reused, so the constructor's clearing is what makes it zeroed.
// Sizes round up to 16: a 212-byte node takes 224 bytes, and a request for 0 returns the address
// the next request will also get.
uint32_t SceneBuilder::alloc(uint32_t bytes) {
    const uint32_t at = next_;
    next_ += (bytes + 15) & ~15u;
    // A non-fatal expectation: the test is marked as failed, but the address is still returned and
    // the caller carries on.
    EXPECT_LE(next_, SCENE_AREA + SCENE_AREA_SIZE) << "scene area full";
    return at;
}

// The block stores y before x for both focal length and centre, the reverse of the parameter
// order. Width and height each go to two places, and the near and far distances are not adjacent.
void SceneBuilder::camera_block(float focal_x, float focal_y, int32_t centre_x, int32_t centre_y, uint32_t width,
                                uint32_t height, int32_t near, int32_t far) {
    const uint32_t c = SCENE_CAMERA_BLOCK;
    std::memset(guest_ptr(c), 0, 76);
    write_f32(c + 0x00, focal_y);
    write_f32(c + 0x04, focal_x);
    write_i32(c + 0x08, centre_y);
    write_i32(c + 0x0c, centre_x);
    write_u32(c + 0x18, 0);
    write_u32(c + 0x1c, 0);
    write_i32(c + 0x20, far);
    write_u32(c + 0x2c, width);
    write_u32(c + 0x30, height);
    write_u32(c + 0x38, height);
    write_i32(c + 0x3c, near);
    write_u32(c + 0x48, width);
}

// Records the camera pose that later node() calls use for their depth rows. Nodes added before
// this call would not be updated, so the root has to be planted first.
uint32_t SceneBuilder::camera_root(const Vec3i& position, const Mat3i& orientation) {
    const uint32_t n = alloc(NODE_SIZE);
    write_u32(n + 0x0c, 0x400);
    put_i32s(n + 0x1c, position.data(), 3);
    put_i32s(n + 0x28, orientation.data(), 9);
    write_u32(n + 0xd0, 15);
    camera_position_ = position;
    camera_orientation_ = orientation;
    // The tracked pose of the root is the identity at the origin, not the camera's own pose.
    // Children of the root are therefore placed directly in world space, and the camera enters
    // only through the depth rows.
    Pose p{n, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    poses_.push_back(p);
    return n;
}

// Looks a node up by guest address. An unknown address fails the test and falls back to the first
// pose, so the table must not be empty. The pointer is valid until the next pose is appended,
// since growth can move the vector.
SceneBuilder::Pose* SceneBuilder::pose(uint32_t node) {
    for (Pose& p : poses_)
        if (p.address == node) return &p;
    ADD_FAILURE() << "unknown node";
    return &poses_[0];
}
// The lookup changes nothing in the builder, so the const form can share it.
const SceneBuilder::Pose* SceneBuilder::pose(uint32_t node) const { return const_cast<SceneBuilder*>(this)->pose(node); }

// Uses the world pose, so it runs after the parent chain has been composed. For node A of the
// posed scene the offset from the camera is {100, 150, 4000}; with a row of about (0.3827, 0,
// 0.9239) the depth is 38.27 + 3695.56, stored as 3733.
void SceneBuilder::update_depth_rows(const Pose& p) {
    // Third row of the camera-space transform: column 2 of the camera orientation.
    double r[3];
    for (int j = 0; j < 3; ++j) r[j] = camera_orientation_[3 * j + 2] / 32768.0;
    for (int k = 0; k < 3; ++k) {
        double s = 0;
        for (int j = 0; j < 3; ++j) s += r[j] * p.orientation[3 * j + k];
        write_i32(p.address + 0x70 + 4 * k, static_cast<int32_t>(s * 32768.0));
    }
    double d = 0;
    for (int j = 0; j < 3; ++j) d += r[j] * (p.position[j] - camera_position_[j]);
    write_i32(p.address + 0x54, static_cast<int32_t>(d));
}

uint32_t SceneBuilder::node(uint32_t parent, uint32_t flags, const Vec3i& position, const Mat3i& orientation) {
    const uint32_t n = alloc(NODE_SIZE);
    write_u32(n + 0x0c, flags);
    write_u32(n + 0x10, parent);
    put_i32s(n + 0x1c, position.data(), 3);
    put_i32s(n + 0x28, orientation.data(), 9);
    write_u32(n + 0xc0, 40);
    write_u32(n + 0xd0, 12);
    Pose* up = pose(parent);
    // The first child is linked from the parent at +0x14, later ones from the previous sibling at
    // +0x18, so the list keeps the order of the calls.
    if (up->last_child == 0)
        write_u32(parent + 0x14, n);
    else
        write_u32(up->last_child + 0x18, n);
    up->last_child = n;
    // World pose = parent pose times local pose. Only the local matrix is divided by 32768,
    // because the parent's is already in units of 1.0. Node B, at {50, -20, 40} under A, comes out
    // near {350, 22.58, 1035.33}.
    Pose p{n, {}, {}};
    for (int r = 0; r < 3; ++r) {
        double t = up->position[r];
        for (int k = 0; k < 3; ++k) {
            double s = 0;
            for (int j = 0; j < 3; ++j) s += up->orientation[3 * r + j] * (orientation[3 * j + k] / 32768.0);
            p.orientation[3 * r + k] = s;
            t += up->orientation[3 * r + k] * position[k];
        }
        p.position[r] = t;
    }
    // Appending may move the table and leave up dangling, so the parent's pose and child link are
    // finished with before this point.
    poses_.push_back(p);
    update_depth_rows(poses_.back());
    return n;
}

// Fills only the three coordinates at +4 of each 40-byte record; the rest stays zero. A second
// call for the same node points it at the new array and leaves the old one unused.
std::vector<uint32_t> SceneBuilder::vertices(uint32_t node, const std::vector<Vec3i>& positions) {
    const uint32_t a = alloc(40 * static_cast<uint32_t>(positions.size()));
    std::vector<uint32_t> at;
    int32_t radius = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        const uint32_t v = a + 40 * static_cast<uint32_t>(i);
        put_i32s(v + 4, positions[i].data(), 3);
        // Twice the largest coordinate bounds the distance of any vertex from the node origin,
        // since that distance is at most about 1.74 times it. The fixture's node A has a largest
        // coordinate of 150 and so a radius of 300.
        for (int32_t c : positions[i]) radius = std::max(radius, std::abs(c) * 2);
        at.push_back(v);
    }
    write_u32(node + 0x7c, static_cast<uint32_t>(positions.size()));
    write_u32(node + 0x80, a);
    write_i32(node + 0xb0, radius);
    return at;
}

// Records are 16 bytes, four words each. Faces refer to them by address, so the returned list is
// what links corners to normals.
std::vector<uint32_t> SceneBuilder::normal_pool(uint32_t node, const std::vector<std::array<int32_t, 4>>& normals) {
    const uint32_t a = alloc(16 * static_cast<uint32_t>(normals.size()));
    std::vector<uint32_t> at;
    for (size_t i = 0; i < normals.size(); ++i) {
        put_i32s(a + 16 * static_cast<uint32_t>(i), normals[i].data(), 4);
        at.push_back(a + 16 * static_cast<uint32_t>(i));
    }
    write_u32(node + 0x8c, static_cast<uint32_t>(normals.size()));
    write_u32(node + 0x90, a);
    return at;
}

// Same record layout as the vertex-normal pool, but with its own count and address words in the
// node, so the two arrays can differ in length.
std::vector<uint32_t> SceneBuilder::face_normals(uint32_t node, const std::vector<std::array<int32_t, 4>>& normals) {
    const uint32_t a = alloc(16 * static_cast<uint32_t>(normals.size()));
    std::vector<uint32_t> at;
    for (size_t i = 0; i < normals.size(); ++i) {
        put_i32s(a + 16 * static_cast<uint32_t>(i), normals[i].data(), 4);
        at.push_back(a + 16 * static_cast<uint32_t>(i));
    }
    write_u32(node + 0x94, static_cast<uint32_t>(normals.size()));
    write_u32(node + 0x98, a);
    return at;
}

// One allocation holds the palette in its first 0x8000 bytes and the page right behind it, so the
// palette is found 0x8000 below the page address. At 16 + 0x18000 bytes per material, the scene
// area has room for at most 85, before counting anything else.
uint32_t SceneBuilder::material(uint32_t seed) {
    const uint32_t word = alloc(16);
    const uint32_t block = alloc(0x18000);
    const uint32_t page = block + 0x8000;
    write_u32(word, page);
    for (uint32_t i = 0; i < 0x10000; ++i) write_u8(page + i, static_cast<uint8_t>(i * 7 + seed));
    // The index in the low half makes all entries distinct whatever the seed. With seed 3, entry 1
    // is (37 + 3003) << 16 | 1, or 0x0BE00001.
    for (uint32_t i = 0; i < 8192; ++i) write_u32(block + 4 * i, (i * 37 + seed * 1001) << 16 | (i & 0xFFFF));
    return word;
}

// The material word is stored as given and not followed. The face count at +0x1c starts at zero
// from the cleared area, and a capacity of 0 leaves the face pointer null.
uint32_t SceneBuilder::block(uint32_t node, int32_t type, uint32_t stride, uint32_t material_word, uint32_t capacity) {
    const uint32_t b = alloc(52);
    write_i32(b + 0x04, type);
    write_u32(b + 0x08, material_word);
    write_u32(b + 0x20, capacity ? alloc(stride * capacity) : 0);
    write_u32(b + 0x2c, stride);
    Pose* p = pose(node);
    // The link to the next block is the first word of a block, so later blocks are chained at
    // offset 0 of the previous one, while the first hangs from the node.
    if (p->last_block == 0)
        write_u32(node + 0xa4, b);
    else
        write_u32(p->last_block, b);
    p->last_block = b;
    return b;
}

// Appends at the position given by the count in guest memory: the second face of a 68-byte block
// lies 68 bytes after the first. The caller must stay within the capacity passed to block(),
// because the position comes from the count alone.
uint32_t SceneBuilder::face(uint32_t block, const FaceSpec& s) {
    const uint32_t count = read_u32(block + 0x1c);
    const uint32_t stride = read_u32(block + 0x2c);
    const uint32_t f = read_u32(block + 0x20) + stride * count;
    write_u32(block + 0x1c, count + 1);
    write_u32(f, s.flags);
    for (int c = 0; c < 3; ++c) {
        write_u32(f + 0x08 + 12 * c, s.vertex[c]);
        write_u32(f + 0x0c + 12 * c, s.corner_normal[c]);
    }
    write_u32(f + 0x2c, s.normal);
    write_i32(f + 0x30, s.plane);
    // The common part ends at +0x34, inside a 56-byte face. The UV pointers and shade bytes fill
    // +0x34 to +0x43, exactly up to 68, and would run into the next face at the shorter stride, so
    // there those fields of the spec are ignored.
    if (stride == 68) {
        const uint32_t uv = alloc(24);
        for (int c = 0; c < 3; ++c) {
            write_i32(uv + 8 * c, s.uv[c][0]);
            write_i32(uv + 8 * c + 4, s.uv[c][1]);
            write_u32(f + 0x34 + 4 * c, uv + 8 * c);
        }
        write_u8(f + 0x40, s.shade);
        for (int c = 0; c < 3; ++c) write_u8(f + 0x41 + c, s.corner_shades[c]);
    }
    return f;
}

// Slots must be below 100, the number of records the constructor clears. World and view transforms
// are stored as given, with neither derived from the other, and the light count is left alone.
void SceneBuilder::light(uint32_t slot, const LightSpec& s) {
    const uint32_t r = SCENE_LIGHTS + 148 * slot;
    write_u32(r, s.kind);
    put_i32s(r + 0x04, s.position.data(), 3);
    put_i32s(r + 0x10, s.orientation.data(), 9);
    put_i32s(r + 0x34, s.view_position.data(), 3);
    put_i32s(r + 0x40, s.view_orientation.data(), 9);
    write_u32(r + 0x88, s.falloff_start);
    write_u32(r + 0x8c, s.falloff_end);
    write_u32(r + 0x90, s.intensity);
}

// The slot bytes start at +0xc8 and the node has another word at +0xd0, so at most 8 lights fit.
void SceneBuilder::bind_lights(uint32_t node, const std::vector<uint8_t>& slots) {
    write_u32(node + 0xc4, static_cast<uint32_t>(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) write_u8(node + 0xc8 + static_cast<uint32_t>(i), slots[i]);
}

// Independent of light(), so a test can leave planted records outside the count or include empty
// ones.
void SceneBuilder::light_count(uint32_t count) { write_u32(SCENE_LIGHT_COUNT, count); }

// Converts back to Q15 by truncating toward zero. For the root it gives the identity, not the
// camera's orientation.
Mat3i SceneBuilder::world_orientation(uint32_t node) const {
    Mat3i m;
    for (int i = 0; i < 9; ++i) m[i] = static_cast<int32_t>(pose(node)->orientation[i] * 32768.0);
    return m;
}

// Truncates toward zero as well, so a y of 22.58 reads back as 22.
Vec3i SceneBuilder::world_position(uint32_t node) const {
    const Pose* p = pose(node);
    return {static_cast<int32_t>(p->position[0]), static_cast<int32_t>(p->position[1]),
            static_cast<int32_t>(p->position[2])};
}

// Plants B after A because B's world pose is composed from A's. Faces come after the arrays whose
// addresses they hold.
PlantedScene plant_posed_scene(SceneBuilder& b) {
    PlantedScene s{};
    constexpr int32_t C = 30274, S = 12540, C2 = 32138, S2 = 6393;
    b.camera_block(400.3f, 380.7f, 320, 240, 640, 480, 10, 200000);
    s.root = b.camera_root({200, -100, -3000}, {C, 0, S, 0, 32768, 0, -S, 0, C});
    s.node_a = b.node(s.root, 0, {300, 50, 1000}, {32768, 0, 0, 0, C2, -S2, 0, S2, C2});
    s.node_b = b.node(s.node_a, 0x800, {50, -20, 40});
    s.node_c = b.node(s.root, 0, {-400, 0, 1500});

    s.vertices_a = b.vertices(s.node_a, {{-100, -80, 0}, {120, -60, 10}, {0, 110, -5}, {-150, 40, 30}, {90, 100, -20},
                                         {10, -130, 15}});
    s.pool_a = b.normal_pool(s.node_a, {{{0, 0, -32767, 5}}, {{18918, -18918, -18918, 7}},
                                        {{-9000, 12000, -29000, -3}}, {{100, 32000, -7000, 11}}});
    s.face_normals_a = b.face_normals(s.node_a, {{{0, 0, -32767, 3}}, {{1200, -500, -32700, -9}},
                                                 {{-800, 900, -32740, 2}}});
    s.vertices_b = b.vertices(s.node_b, {{-60, -60, -1}, {70, -50, 2}, {-5, 80, 3}, {40, 60, -4}});
    s.pool_b = b.normal_pool(s.node_b, {{{0, 0, -32767, 1}}, {{23170, 0, -23170, 2}}, {{0, 23170, -23170, 3}},
                                        {{-23170, 0, -23170, 4}}});

    s.material_a = b.material(3);
    s.material_b = b.material(90);
    const auto& va = s.vertices_a;
    const auto& vb = s.vertices_b;
    // Room for four faces with two planted leaves space for two more to be appended.
    s.block_flat = b.block(s.node_a, 2, 68, s.material_a, 4);
    s.flat_faces.push_back(b.face(s.block_flat, {.vertex = {va[0], va[1], va[2]},
                                                 .normal = s.face_normals_a[0],
                                                 .plane = -1500,
                                                 .uv = {{{0x100000, 0x200000}, {0x7F0000, 0x210000}, {0x300000, 0xA00000}}},
                                                 .shade = 9,
                                                 .corner_shades = {1, 2, 3}}));
    s.flat_faces.push_back(b.face(s.block_flat, {.vertex = {va[3], va[4], va[5]},
                                                 .normal = s.face_normals_a[1],
                                                 .plane = 2500,
                                                 .flags = 0x08,
                                                 .uv = {{{0x10000, 0x20000}, {0x30000, 0x40000}, {0x50000, 0x60000}}},
                                                 .shade = 4}));
    s.block_gouraud = b.block(s.node_a, 22, 68, s.material_a, 4);
    s.gouraud_faces.push_back(b.face(s.block_gouraud, {.vertex = {va[0], va[2], va[4]},
                                                       .corner_normal = {s.pool_a[0], s.pool_a[1], s.pool_a[2]},
                                                       .normal = s.face_normals_a[2],
                                                       .uv = {{{1, 2}, {3, 4}, {5, 6}}},
                                                       .corner_shades = {7, 8, 9}}));
    // Leaves out the face normal and plane, so both are stored as 0.
    s.gouraud_faces.push_back(b.face(s.block_gouraud, {.vertex = {va[1], va[3], va[5]},
                                                       .corner_normal = {s.pool_a[3], s.pool_a[1], s.pool_a[0]},
                                                       .uv = {{{11, 12}, {13, 14}, {15, 16}}}}));
    // The material word here is a plain value rather than an address from material(), which works
    // because block() merely stores it.
    s.block_colour = b.block(s.node_a, 1, 56, 0x1234, 2);
    b.face(s.block_colour, {.vertex = {va[5], va[4], va[3]}, .plane = 77});

    s.block_env = b.block(s.node_b, -3, 68, s.material_b, 4);
    s.env_faces.push_back(b.face(s.block_env, {.vertex = {vb[0], vb[1], vb[2]},
                                               .corner_normal = {s.pool_b[0], s.pool_b[1], s.pool_b[2]},
                                               .uv = {{{0x400000, 0x400000}, {0x500000, 0x400000}, {0x400000, 0x500000}}},
                                               .shade = 20}));
    s.env_faces.push_back(b.face(s.block_env, {.vertex = {vb[1], vb[3], vb[2]},
                                               .corner_normal = {s.pool_b[1], s.pool_b[3], s.pool_b[2]},
                                               .uv = {{{0x600000, 0x600000}, {0x700000, 0x600000}, {0x600000, 0x700000}}}}));
    s.block_mask = b.block(s.node_b, 27, 68, 0x55, 2);
    b.face(s.block_mask, {.vertex = {vb[0], vb[3], vb[1]}, .uv = {{{0, 0}, {0, 0}, {0, 0}}}});
    s.block_mask56 = b.block(s.node_c, 27, 56, 0x66, 2);
    // Node C has no vertices of its own. Corners are guest addresses rather than indices, so this
    // face can borrow two from A and one from B.
    b.face(s.block_mask56, {.vertex = {va[0], va[1], vb[2]}});

    b.light(s.point_slot, {.kind = 1,
                           .position = {400, 0, 900},
                           .falloff_start = 100,
                           .falloff_end = 5000,
                           .intensity = 20,
                           .view_position = {-150, 80, 3700}});
    b.light(s.directional_slot, {.kind = 2,
                                 .position = {0, 5000, 0},
                                 .orientation = {32768, 0, 0, 0, C2, S2, 0, -S2, C2},
                                 .falloff_start = 100000,
                                 .falloff_end = 200000,
                                 .intensity = 12,
                                 .view_position = {10, 20, 30},
                                 .view_orientation = {C, 0, -S, 0, 32768, 0, S, 0, C}});
    b.bind_lights(s.node_a, {static_cast<uint8_t>(s.point_slot), static_cast<uint8_t>(s.directional_slot)});
    b.bind_lights(s.node_b, {static_cast<uint8_t>(s.point_slot)});
    // The highest slot used is 7, so 8 is the smallest count that covers it; the unused slots
    // below it remain zeroed records.
    b.light_count(8);
    return s;
}
