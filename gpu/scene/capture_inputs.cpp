/*
 * Copies a posed scene out of guest memory, checking counts, address ranges and links before later
 * steps rely on them. The camera comes first, then a node walk that gathers transforms, vertices,
 * normals and light indices. Faces wait until the walk is over, since a corner may point at a
 * vertex of another node. Materials, lit palettes and light records come last, because the nodes
 * and faces decide which are fetched. Guest reads go through read_scene_input, whose false result
 * carries its message up. The results build up in a local SceneCapture, so an early return leaves
 * the caller's value alone.
 */
#include "gpu/scene/capture_inputs.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr uint32_t LIGHT_COUNT_VA = 0x4AC758;
constexpr uint32_t CAMERA_BLOCK_VA = 0x661E90;
constexpr uint32_t CAMERA_BLOCK_BYTES = 76;
constexpr uint32_t LIGHT_RECORDS_VA = 0x672700;
constexpr uint32_t LIGHT_RECORD_BYTES = 148;
// Reaches just past the last node field read below, the word at +0xd0: 0xd0 + 4 = 212. Reading a
// field further on means raising this first.
constexpr uint32_t NODE_BYTES = 212;
constexpr uint32_t VERTEX_STRIDE = 40;
constexpr uint32_t FACE_BLOCK_HEADER_BYTES = 52;
constexpr uint32_t MAX_CHAIN_BLOCKS = 10000;
// One past the last guest address, in 64 bits so that the end of a range can be compared without
// wrapping. A range may end exactly here.
constexpr uint64_t ADDRESS_SPACE = uint64_t{1} << 32;

constexpr uint32_t NODE_HIDDEN = 0x01, NODE_NOT_SHOWN = 0x04, NODE_KEEP_BEYOND_FAR = 0x10,
                   NODE_NEVER_CULLED = 0x80, NODE_CAMERA = 0x400, NODE_VERTEX_NORMALS = 0x800,
                   NODE_NOT_DRAWN = 0x1000;
// None of these bits is tested in the capture; they are only masked out of the flags stored with a
// node.
constexpr uint32_t NODE_FLAGS_DROPPED = 0x02 | 0x08 | 0x20 | 0x40;

// A pending step of the node walk. The visible member is the parent's accumulated visibility,
// before the node's own hidden flag is applied.
struct NodeWork {
    uint32_t address;
    uint32_t parent;
    bool visible;
};

// The vertex member indexes the capture-wide vertex list, not the node's own array.
struct VertexOwner {
    uint32_t node;
    uint32_t vertex;
};

// The camera-space depth the game composed for a node-space point: the row
// at +0x70 and the depth at +0x54, in doubles, x then y then z.
int64_t composed_depth(const uint8_t* node, const int32_t p[3]) {
    double s = static_cast<double>(p[0]) * load_i32_le(node + 0x70);
    s += static_cast<double>(p[1]) * load_i32_le(node + 0x74);
    s += static_cast<double>(p[2]) * load_i32_le(node + 0x78);
    // The row is Q15, hence the division. For p = (0, 0, 100), 32768 at +0x78 and 500 at +0x54 the
    // depth is 100 + 500 = 600. The cast drops the fraction towards zero.
    return static_cast<int64_t>(s / 32768.0 + static_cast<double>(load_i32_le(node + 0x54)));
}

void load_i32s(const uint8_t* p, int32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = load_i32_le(p + 4 * i);
}

}  // namespace

uint32_t load_u32_le(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t load_i32_le(const uint8_t* p) { return static_cast<int32_t>(load_u32_le(p)); }
float load_f32_le(const uint8_t* p) {
    const uint32_t bits = load_u32_le(p);
    float f;
    // Copying the bits reinterprets them without breaking the aliasing rules a pointer cast would
    // violate.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Shares no value with is_textured_face_type. A type in neither set is still captured as a face
// but gets no material index.
bool is_colour_face_type(int32_t type) {
    return type == -2 || type == 1 || type == 4 || type == 17 || type == 27;
}

bool is_textured_face_type(int32_t type) {
    switch (type) {
        case -7: case -6: case -5: case -4: case -3: case 2: case 3: case 9: case 22: case 23: case 24:
            return true;
        default:
            return false;
    }
}

// Returns false so that a caller can report and leave in one return statement.
bool append_error(std::string& message, const char* text) {
    message += text;
    return false;
}

bool read_scene_input(SceneReadContext& context, uint32_t address, void* destination, size_t size) {
    // The sum is made in 64 bits: 0xfffffff8 + 16 exceeds the limit and is refused without calling
    // the reader, where 32-bit arithmetic would wrap to 8.
    const bool fits = uint64_t{address} + size <= ADDRESS_SPACE;
    if (fits && context.source.read &&
        context.source.read(context.source.user, address, static_cast<uint8_t*>(destination), size))
        return true;
    char text[100];
    std::snprintf(text, sizeof text, "unmapped scene input %08x + %zu", address, size);
    return append_error(*context.message, text);
}

// A null address is a valid answer meaning no normal: it succeeds with every field zero. Only a
// failed read of a non-null address returns false.
bool read_normal_ref(SceneReadContext& context, uint32_t address, CapturedNormal& normal) {
    normal = CapturedNormal{};
    normal.address = address;
    if (address == 0) return true;
    uint8_t b[16];
    if (!read_scene_input(context, address, b, sizeof b)) return false;
    load_i32s(b, normal.vector, 3);
    normal.w = load_i32_le(b + 12);
    return true;
}

bool capture_scene_inputs(const SceneInputSource& source, uint32_t root, SceneCapture& out, std::string& message) {
    message.clear();
    SceneReadContext ctx{source, &message};
    auto fail = [&](const char* text) { return append_error(message, text); };
    if (root == 0) return fail("render root is null");

    SceneCapture cap;
    uint8_t word[4];
    if (!read_scene_input(ctx, LIGHT_COUNT_VA, word, 4)) return false;
    cap.light_count = load_u32_le(word);
    // Only the global count is bounded here. The slot numbers in each node's own list are checked
    // separately during the walk.
    if (cap.light_count > CAPTURE_LIGHT_SLOTS) return fail("invalid light transform count");

    uint8_t node[NODE_BYTES];
    uint8_t block[CAMERA_BLOCK_BYTES];
    if (!read_scene_input(ctx, root, node, NODE_BYTES)) return false;
    if (!read_scene_input(ctx, CAMERA_BLOCK_VA, block, CAMERA_BLOCK_BYTES)) return false;
    // The camera is decoded from the root's own record, so a root without the camera bit is
    // refused before any of its fields are used.
    if (!(load_u32_le(node + 0x0c) & NODE_CAMERA)) return fail("render root is not a verified camera node");

    CapturedCamera& cam = cap.camera;
    cam.root = root;
    load_i32s(node + 0x1c, cam.position, 3);
    load_i32s(node + 0x28, cam.orientation, 9);
    for (int k = 0; k < 3; ++k) {
        // The view rotation is the transpose of the camera's orientation, which inverts a pure
        // rotation: row k of the view is column k of the Q15 matrix.
        for (int l = 0; l < 3; ++l) cam.view[4 * k + l] = static_cast<float>(cam.orientation[3 * l + k] / 32768.0);
        float s = cam.view[4 * k] * static_cast<float>(cam.position[0]);
        s += cam.view[4 * k + 1] * static_cast<float>(cam.position[1]);
        s += cam.view[4 * k + 2] * static_cast<float>(cam.position[2]);
        // The translation is minus the rotated position. With an identity orientation and the
        // camera at (10, 0, 0), view[3] is -10, so the camera's own position maps to the origin.
        cam.view[4 * k + 3] = -s;
    }
    cam.focal_y = load_f32_le(block + 0x00);
    cam.focal_x = load_f32_le(block + 0x04);
    cam.centre_y = load_i32_le(block + 0x08);
    cam.centre_x = load_i32_le(block + 0x0c);
    cam.origin_y = load_u32_le(block + 0x18);
    cam.origin_x = load_u32_le(block + 0x1c);
    cam.far = load_i32_le(block + 0x20);
    cam.surface_width = load_u32_le(block + 0x2c);
    cam.view_height = load_u32_le(block + 0x30);
    cam.surface_height = load_u32_le(block + 0x38);
    cam.near = load_i32_le(block + 0x3c);
    cam.view_width = load_u32_le(block + 0x48);
    // Zero is refused along with oversized values. Only the surface size is tested; the view size
    // and origin are stored as read.
    const auto in_surface_range = [](uint32_t v) { return v >= 1 && v <= 16384; };
    const auto good_focal = [](float f) { return std::isfinite(f) && f > 0.0f; };
    if (!in_surface_range(cam.surface_width) || !in_surface_range(cam.surface_height) || !good_focal(cam.focal_x) ||
        !good_focal(cam.focal_y) || cam.near <= 0 || cam.far <= cam.near)
        return fail("invalid retail camera projection");

    // Node walk, pre-order with an explicit stack.
    std::vector<NodeWork> stack{{root, 0, true}};
    std::unordered_map<uint32_t, uint32_t> node_index;
    // Both run parallel to the captured lists, node_beyond to the nodes and vertex_beyond to the
    // vertices, so each entry must be pushed in step with its list.
    std::vector<uint8_t> node_beyond, vertex_beyond;
    std::vector<uint32_t> block_heads;
    uint64_t pool_total = 0;
    bool used_lights[CAPTURE_LIGHT_SLOTS] = {};
    while (!stack.empty()) {
        const NodeWork item = stack.back();
        stack.pop_back();
        if (item.address == 0) continue;
        // A node met twice is refused whether it comes from a cycle or from two links to the same
        // child. This check is what makes the walk end.
        if (cap.nodes.size() >= CAPTURE_MAX_NODES || node_index.count(item.address))
            return fail("cyclic, duplicate or oversized node tree");
        if (!read_scene_input(ctx, item.address, node, NODE_BYTES)) return false;
        const bool is_root = cap.nodes.empty();
        const uint32_t flags = load_u32_le(node + 0x0c);
        // The address in the node's own parent field must be the node whose child chain led here.
        // The root is exempt, as the walk does not start from its parent.
        if (!is_root && load_u32_le(node + 0x10) != item.parent)
            return fail("hierarchy parent does not match child/sibling ownership");
        // The root counts as visible whatever its flags say. For other nodes a hidden ancestor
        // hides the whole subtree.
        const bool visible = is_root || (item.visible && !(flags & NODE_HIDDEN));
        const uint32_t index = static_cast<uint32_t>(cap.nodes.size());
        node_index.emplace(item.address, index);

        CapturedNode n;
        CapturedTransform t{};
        load_i32s(node + 0x28, n.orientation, 9);
        load_i32s(node + 0x1c, n.position, 3);
        uint32_t parent = 0;
        if (is_root) {
            t.parent_index = -1;
            // The root keeps an identity transform because its position and orientation already
            // went into the view matrix; applying them here too would count them twice.
            t.local[0] = t.local[5] = t.local[10] = 1.0f;
        } else {
            // In pre-order a parent is captured before its children, so its index and its
            // node_beyond entry already exist.
            const auto p = node_index.find(item.parent);
            if (p == node_index.end()) return fail("unresolved parent node");
            parent = p->second;
            t.parent_index = static_cast<int32_t>(parent);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) t.local[4 * r + c] = static_cast<float>(n.orientation[3 * r + c] / 32768.0);
                t.local[4 * r + 3] = static_cast<float>(n.position[r]);
            }
        }

        const uint32_t vertex_count = load_u32_le(node + 0x7c);
        const uint32_t vertex_array = load_u32_le(node + 0x80);
        // Subtracting from the limit avoids overflow, as the list never exceeds it. With 999,990
        // vertices held, a count of 11 is refused. A node without vertices may have any stride.
        if (vertex_count > CAPTURE_MAX_VERTICES - cap.vertices.size() ||
            (vertex_count != 0 && load_u32_le(node + 0xc0) != VERTEX_STRIDE))
            return fail("invalid original vertex count/stride");

        n.address = item.address;
        n.flags = flags & ~NODE_FLAGS_DROPPED;
        n.first_vertex = static_cast<uint32_t>(cap.vertices.size());
        n.vertex_count = vertex_count;
        n.drawable = !is_root && visible && !(flags & (NODE_NOT_SHOWN | NODE_NOT_DRAWN));
        // Differs from drawable in ignoring NODE_NOT_DRAWN: such a node is not drawn, yet the
        // light records it names are still captured.
        n.lit = !is_root && visible && !(flags & NODE_NOT_SHOWN);

        bool beyond = false;
        if (!is_root) {
            const int32_t centre[3] = {load_i32_le(node + 0xb4), load_i32_le(node + 0xb8), load_i32_le(node + 0xbc)};
            const int64_t depth = composed_depth(node, centre);
            // The word at +0xb0 acts as a radius around the centre. With far at 1000 and a radius
            // of 100, depth 1050 stays because 950 is nearer than far, while depth 1200 is beyond.
            beyond = !(flags & NODE_NEVER_CULLED) && depth >= cam.far && depth - load_i32_le(node + 0xb0) >= cam.far;
            // The keep flag rescues a node only while its parent is not beyond. The node is still
            // recorded as beyond, so the flag does not rescue its children in turn.
            if (beyond && !((flags & NODE_KEEP_BEYOND_FAR) && !node_beyond[parent])) n.drawable = n.lit = 0;
        }
        node_beyond.push_back(beyond);

        n.face_normal_count = load_u32_le(node + 0x94);
        n.face_normal_base = load_u32_le(node + 0x98);

        uint32_t light_count = load_u32_le(node + 0xc4);
        if (light_count > NODE_MAX_LIGHTS) return fail("invalid node light count");
        std::memcpy(n.lights, node + 0xc8, 8);
        if (source.node_lights_hook && light_count != 0) {
            const uint32_t kept = source.node_lights_hook(source.user, item.address, n.lights, light_count);
            // The hook can only shorten the list; a larger return value is ignored, so the count
            // stays within the eight entries.
            if (kept < light_count) light_count = kept;
        }
        n.light_count = light_count;
        for (uint32_t k = 0; k < light_count; ++k) {
            // Checked after the hook has run, because it may rewrite the indices and they
            // subscript used_lights next.
            if (n.lights[k] >= CAPTURE_LIGHT_SLOTS) return fail("invalid node light index");
            if (n.lit) used_lights[n.lights[k]] = true;
        }
        n.shade_row = load_u32_le(node + 0xd0);

        const uint32_t pool_count = load_u32_le(node + 0x8c);
        const uint32_t pool_address = load_u32_le(node + 0x90);
        // The limit covers the pools of all nodes together, not each one alone. A null pool
        // address is accepted only when the count is zero.
        if (pool_count > CAPTURE_MAX_POOL - pool_total || (pool_count != 0 && pool_address == 0))
            return fail("invalid original vertex normal pool");
        pool_total += pool_count;
        n.normal_pool.resize(pool_count);
        for (uint32_t i = 0; i < pool_count; ++i) {
            // Records are 16 bytes apart. The address is formed in 64 bits so that a pool running
            // off the top of guest memory is caught instead of wrapping to low addresses.
            const uint64_t at = uint64_t{pool_address} + 16ull * i;
            if (at + 16 > ADDRESS_SPACE) return fail("vertex normal range overflow");
            if (!read_normal_ref(ctx, static_cast<uint32_t>(at), n.normal_pool[i])) return false;
        }

        cap.nodes.push_back(std::move(n));
        cap.node_transforms.push_back(t);
        // Face chains are only noted here, one head per node, and followed once all vertex owners
        // are known.
        block_heads.push_back(load_u32_le(node + 0xa4));

        const bool vertices_cull = !is_root && !(flags & NODE_NEVER_CULLED);
        for (uint32_t i = 0; i < vertex_count; ++i) {
            const uint64_t at = uint64_t{vertex_array} + uint64_t{VERTEX_STRIDE} * i;
            if (at + VERTEX_STRIDE > ADDRESS_SPACE) return fail("vertex range overflow");
            uint8_t v[16];
            // Of the 40-byte vertex record only the first 16 bytes are read; the coordinates sit
            // at +4 to +15.
            if (!read_scene_input(ctx, static_cast<uint32_t>(at), v, sizeof v)) return false;
            std::array<int32_t, 3> p;
            load_i32s(v + 4, p.data(), 3);
            // Tested per vertex without a radius. It relies on the node buffer still holding this
            // node's record, so nothing may reuse that buffer before the links are read below.
            vertex_beyond.push_back(vertices_cull && composed_depth(node, p.data()) >= cam.far);
            cap.vertices.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
            cap.exact_vertices.push_back(p);
            // The guest address is kept because faces name their corners by vertex address; the
            // owner map turns it back into an index.
            cap.vertex_addresses.push_back(static_cast<uint32_t>(at));
        }

        const uint32_t sibling = load_u32_le(node + 0x18);
        const uint32_t child = load_u32_le(node + 0x14);
        // The sibling is pushed first so that the child is popped first, giving pre-order. A
        // sibling inherits the parent's visibility, not this node's, so hiding one node leaves its
        // siblings alone. The root's siblings are ignored.
        if (!is_root && sibling != 0) stack.push_back({sibling, item.parent, item.visible});
        if (child != 0) stack.push_back({child, item.address, visible});
    }

    // Maps a vertex address to its node and index. An address claimed twice is refused, since a
    // face corner naming it could not be given a single owner.
    std::unordered_map<uint32_t, VertexOwner> owners;
    owners.reserve(cap.vertex_addresses.size());
    for (uint32_t n = 0; n < cap.nodes.size(); ++n) {
        const CapturedNode& cn = cap.nodes[n];
        for (uint32_t v = cn.first_vertex; v < cn.first_vertex + cn.vertex_count; ++v)
            if (!owners.emplace(cap.vertex_addresses[v], VertexOwner{n, v}).second)
                return fail("ambiguous source vertex owner");
    }

    // Sized for the larger of the two face strides; a 56-byte face fills only the front of it.
    std::vector<uint8_t> face_bytes(68);
    for (uint32_t n = 0; n < cap.nodes.size(); ++n) {
        // Repeats are looked for within one node's chain only. The size limit also stops a very
        // long chain that never repeats.
        std::unordered_set<uint32_t> seen;
        const bool corner_normals_all = cap.nodes[n].flags & NODE_VERTEX_NORMALS;
        for (uint32_t at_block = block_heads[n]; at_block != 0;) {
            if (!seen.insert(at_block).second || seen.size() > MAX_CHAIN_BLOCKS) return fail("cyclic face blocks");
            uint8_t header[FACE_BLOCK_HEADER_BYTES];
            if (!read_scene_input(ctx, at_block, header, sizeof header)) return false;
            const int32_t type = load_i32_le(header + 0x04);
            const uint32_t material_word = load_u32_le(header + 0x08);
            const uint32_t count = load_u32_le(header + 0x1c);
            const uint32_t array = load_u32_le(header + 0x20);
            const uint32_t stride = load_u32_le(header + 0x2c);
            // The type decides whether the header's material word is a colour or the address of a
            // material.
            const bool colour = is_colour_face_type(type);
            // Colour types need stride 56 and others 68, while type 27 may use either. Type 2 with
            // stride 56 is refused, for example. An empty block may pair any type with either
            // stride.
            if ((stride != 56 && stride != 68) || count > CAPTURE_MAX_FACES - cap.faces.size() ||
                (count != 0 && type != 27 && colour != (stride == 56)))
                return fail("invalid face count/type/stride");
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t at = uint64_t{array} + uint64_t{stride} * i;
                if (at + stride > ADDRESS_SPACE) return fail("face range overflow");
                const uint8_t* f = face_bytes.data();
                if (!read_scene_input(ctx, static_cast<uint32_t>(at), face_bytes.data(), stride)) return false;
                CapturedFace face;
                // Sets the material index to -1 and zeroes the rest, so corner normals, UVs and
                // shades that are not read below hold zeros.
                captured_face_init(face);
                face.address = static_cast<uint32_t>(at);
                face.block_address = at_block;
                face.node_index = n;
                face.type = type;
                // Only bit 0x08 is taken from the guest, which leaves bit 0x01 free to carry the
                // far-distance mark set below.
                face.flags = load_u32_le(f) & 0x08;
                face.plane_offset = load_i32_le(f + 0x30);
                (colour ? face.colour : face.material_address) = material_word;
                if (stride == 68) {
                    // Only the longer record has these four bytes, at +0x40 to +0x43, the last of
                    // its 68.
                    face.shade = f[0x40];
                    for (int c = 0; c < 3; ++c) face.corner_shades[c] = f[0x41 + c];
                }
                // Types 22 and 23 carry a normal per corner on any node; for other types the
                // node's flag decides.
                const bool corner_normals = type == 22 || type == 23 || corner_normals_all;
                for (int c = 0; c < 3; ++c) {
                    // The three corner entries are 12 bytes apart, with the vertex address at
                    // +0x08 and the normal address at +0x0c of the first.
                    const auto owner = owners.find(load_u32_le(f + 0x08 + 12 * c));
                    if (owner == owners.end()) return fail("unresolved face corner owner");
                    face.corners[c].node_index = owner->second.node;
                    face.corners[c].vertex_index = owner->second.vertex;
                    // One corner beyond the far distance is enough to mark the whole face. The
                    // face stays in the capture; the collector skips it.
                    if (vertex_beyond[owner->second.vertex]) face.flags |= 0x01;
                    if (corner_normals && !read_normal_ref(ctx, load_u32_le(f + 0x0c + 12 * c), face.corner_normals[c]))
                        return false;
                    if (stride == 68) {
                        face.uv_addresses[c] = load_u32_le(f + 0x34 + 4 * c);
                        uint8_t uv[8];
                        if (!read_scene_input(ctx, face.uv_addresses[c], uv, sizeof uv)) return false;
                        face.raw_uvs[c][0] = load_i32_le(uv);
                        face.raw_uvs[c][1] = load_i32_le(uv + 4);
                        // The raw value has 24 fraction bits: 8388608 becomes 0.5. The raw
                        // integers are kept next to the floats.
                        face.corners[c].u = static_cast<float>(face.raw_uvs[c][0] / 16777216.0);
                        face.corners[c].v = static_cast<float>(face.raw_uvs[c][1] / 16777216.0);
                    }
                }
                face.normal_address = load_u32_le(f + 0x2c);
                if (face.normal_address != 0) {
                    uint8_t rec[16];
                    if (!read_scene_input(ctx, face.normal_address, rec, sizeof rec)) return false;
                    load_i32s(rec, face.normal, 3);
                    face.normal_w = load_i32_le(rec + 12);
                }
                cap.faces.push_back(face);
            }
            // The first word of a block links to the next one; zero ends the chain.
            at_block = load_u32_le(header);
        }
    }

    std::unordered_map<uint32_t, int32_t> material_index;
    for (CapturedFace& face : cap.faces) {
        // Faces passed over here keep material index -1, and a material used by them alone is not
        // read at all.
        if (!cap.nodes[face.node_index].drawable || !is_textured_face_type(face.type) || is_colour_face_type(face.type))
            continue;
        // Faces sharing a material address share one entry, so its page and palette are read once.
        const auto known = material_index.find(face.material_address);
        if (known != material_index.end()) {
            face.material_index = known->second;
            continue;
        }
        if (cap.materials.size() >= CAPTURE_MAX_MATERIALS) return fail("too many scene materials");
        if (!read_scene_input(ctx, face.material_address, word, 4)) return false;
        CapturedMaterial m;
        m.material_address = face.material_address;
        m.page_address = load_u32_le(word);
        // The palette block lies in the 0x8000 bytes below the page, so a lower address would wrap
        // in the subtraction further down.
        if (m.page_address < 0x8000) return fail("invalid material palette/page address");
        if (source.page_hook) m.page_image = source.page_hook(source.user, m.page_address, &m.page_generation);
        // Without an image from the page hook the pixels are copied out of guest memory; with one,
        // the page vector stays empty.
        if (!m.page_image) {
            m.page.resize(MATERIAL_PAGE_BYTES);
            if (!read_scene_input(ctx, m.page_address, m.page.data(), MATERIAL_PAGE_BYTES)) return false;
        }
        std::vector<uint8_t> palette_block(0x8000);
        if (!read_scene_input(ctx, m.page_address - 0x8000, palette_block.data(), palette_block.size())) return false;
        for (uint32_t i = 0; i < MATERIAL_PALETTE_ENTRIES; ++i)
            m.palette[i] = static_cast<uint16_t>(load_u32_le(&palette_block[4 * i]) >> 16);
        // Runs after the guest palette is decoded, so the hook sees those entries and its changes
        // are what the capture keeps.
        if (source.palette_hook) source.palette_hook(source.user, m.page_address, m.palette.data());
        face.material_index = static_cast<int32_t>(cap.materials.size());
        material_index.emplace(face.material_address, face.material_index);
        cap.materials.push_back(std::move(m));
    }

    if (source.lit_palette_hook) {
        std::vector<uint8_t> marked(cap.materials.size());
        // A lit palette is requested only for materials on a face whose node still has lights
        // after the light hook.
        for (const CapturedFace& face : cap.faces)
            if (face.material_index >= 0 && cap.nodes[face.node_index].light_count != 0) marked[face.material_index] = 1;
        for (size_t i = 0; i < cap.materials.size(); ++i) {
            if (!marked[i]) continue;
            CapturedMaterial& m = cap.materials[i];
            m.lit_palette.assign(MATERIAL_PALETTE_ENTRIES, 0);
            // Clearing after a refusal keeps an empty vector as the sign for no lit palette,
            // rather than 8192 zero entries.
            if (!source.lit_palette_hook(source.user, m.page_address, m.lit_palette.data())) m.lit_palette.clear();
        }
    }

    for (uint32_t i = 0; i < CAPTURE_LIGHT_SLOTS; ++i) {
        // Slots that no lit node names stay zeroed, so their kind reads 0. The record of slot 3
        // lies at 0x672700 + 444 = 0x6728bc.
        if (!used_lights[i]) continue;
        uint8_t r[LIGHT_RECORD_BYTES];
        if (!read_scene_input(ctx, LIGHT_RECORDS_VA + LIGHT_RECORD_BYTES * i, r, sizeof r)) return false;
        CapturedLightSlot& s = cap.lights[i];
        s.kind = load_u32_le(r);
        load_i32s(r + 0x04, s.position, 3);
        load_i32s(r + 0x10, s.orientation, 9);
        load_i32s(r + 0x34, s.view_position, 3);
        load_i32s(r + 0x40, s.view_orientation, 9);
        s.falloff_start = load_u32_le(r + 0x88);
        s.falloff_end = load_u32_le(r + 0x8c);
        s.intensity = load_u32_le(r + 0x90);
    }

    cap.has_light_view_transforms = 1;
    cap.palette_hooked = source.palette_hook != nullptr;
    out = cap;
    return true;
}
