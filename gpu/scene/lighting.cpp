/*
 * Computes flat shades, corner shades and environment UVs for a captured scene, along with the
 * guest memory writes that go with them. light_scene starts from the captured values, then visits
 * the shown nodes in order: it groups their faces by block, tests visibility, applies the bound
 * lights and derives environment UVs. Two maps keyed by guest address carry normal intensities and
 * UVs from one node to the next, so the order of nodes and faces affects the result.
 */
#include <unordered_map>
#include <utility>

#include "gpu/scene/lighting.h"
#include "gpu/scene/projection.h"

namespace {

constexpr uint32_t VERTEX_LIGHTING_VA = 0x47B7E0;
constexpr uint32_t ENVIRONMENT_MAP_VA = 0x47E094;
constexpr uint32_t NODE_VERTEX_NORMALS = 0x800;

// Nodes that are neither drawable nor lit keep their captured shades.
bool shown(const CapturedNode& n) { return n.drawable || n.lit; }
bool is_gouraud(int32_t type) { return type == 22 || type == 23; }
// Raw UVs have 24 fraction bits: 8388608 / 16777216 = 0.5.
float uv_of(int32_t raw) { return static_cast<float>(raw / 16777216.0); }

bool fail(std::string& errors, const char* text) {
    errors += text;
    return false;
}

}  // namespace

// Either output may be null, which makes this a plain test for drawable types. An unknown type
// returns false and leaves the outputs unset.
bool face_draw_class(int32_t type, uint32_t* pass, uint32_t* wrap) {
    uint32_t p, w;
    switch (type) {
        case 2: case 3: case 24: case 22: case 23: p = 0, w = 0; break;
        case 9: p = 0, w = 1; break;
        case -6: case -5: p = 1, w = 1; break;
        case -7: case -4: case -3: p = 2, w = 1; break;
        default: return false;
    }
    if (pass) *pass = p;
    if (wrap) *wrap = w;
    return true;
}

// The set is wider than face_draw_class: each type drawable there is also accepted here, but 6 or
// -15, for example, is accepted only here.
bool is_environment_face_type(int32_t type) {
    if (type >= -15 && type <= -3) return true;
    switch (type) {
        case 2: case 3: case 6: case 9: case 11: case 12: case 18: return true;
        default: return (type >= 20 && type <= 26) || (type >= 28 && type <= 30);
    }
}

bool any_environment_node(const std::vector<CapturedNode>& nodes) {
    for (const CapturedNode& n : nodes)
        if (shown(n) && (n.flags & NODE_VERTEX_NORMALS)) return true;
    return false;
}

// Decides whether light_scene has to track normal intensities at all. Faces with a bad node index
// are passed over, not refused.
bool any_lit_gouraud_face(const std::vector<CapturedFace>& faces, const SceneCapture& capture) {
    for (const CapturedFace& f : faces) {
        if (!is_gouraud(f.type) || f.node_index >= capture.nodes.size()) continue;
        const CapturedNode& n = capture.nodes[f.node_index];
        if (n.light_count != 0 && shown(n)) return true;
    }
    return false;
}

bool any_drawable_face(const std::vector<uint32_t>& face_indices, const SceneCapture& capture) {
    for (uint32_t f : face_indices)
        if (f < capture.faces.size() && face_draw_class(capture.faces[f].type, nullptr, nullptr)) return true;
    return false;
}

// result is replaced only on success, so a refused scene leaves the caller's earlier one intact.
// errors is cleared first and holds the reason afterwards.
bool light_scene(const SceneCapture& capture, const float vp[16], LightingResult& result, std::string& errors,
                 bool require_normal_addresses) {
    errors.clear();
    LightingResult r;
    const size_t node_count = capture.nodes.size();
    const size_t face_count = capture.faces.size();
    // Faces keep their capture order within a node, and grouping and the flat-light carry depend
    // on that order. The owner check here lets later code index nodes by a face's node_index.
    std::vector<std::vector<uint32_t>> faces_of(node_count);
    for (uint32_t f = 0; f < face_count; ++f) {
        const uint32_t n = capture.faces[f].node_index;
        if (n >= node_count) return fail(errors, "invalid scene face owner");
        faces_of[n].push_back(f);
    }
    const bool environment_scene = any_environment_node(capture.nodes);
    const bool gouraud_scene = any_lit_gouraud_face(capture.faces, capture);

    // Both maps mimic guest memory: nodes that share a normal or UV address see the value last
    // stored there.
    std::unordered_map<uint32_t, int32_t> intensity;
    std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> uv_map;
    // Pool values go in first; the corner normals read in the face loop below replace them where
    // an address occurs in both.
    if (gouraud_scene)
        for (const CapturedNode& n : capture.nodes)
            for (const CapturedNormal& e : n.normal_pool) intensity[e.address] = e.w;

    r.flat_shades.reserve(face_count);
    r.corner_shades.reserve(face_count);
    r.corner_uvs.reserve(face_count);
    // Captured values are the defaults, so hidden or unlit faces come out with the shades they
    // were captured with.
    for (const CapturedFace& f : capture.faces) {
        r.flat_shades.push_back(f.shade);
        r.corner_shades.push_back({f.corner_shades[0], f.corner_shades[1], f.corner_shades[2]});
        r.corner_uvs.push_back({f.corners[0], f.corners[1], f.corners[2]});
        if (environment_scene) {
            const CapturedNode& n = capture.nodes[f.node_index];
            // Only UVs that an environment node may rewrite enter the map. Other addresses stay
            // out, and take_map_uvs leaves those corners alone.
            if ((n.flags & NODE_VERTEX_NORMALS) && shown(n) && is_environment_face_type(f.type))
                for (int c = 0; c < 3; ++c)
                    if (f.uv_addresses[c] != 0) uv_map[f.uv_addresses[c]] = {f.raw_uvs[c][0], f.raw_uvs[c][1]};
        }
        if (gouraud_scene)
            for (const CapturedNormal& e : f.corner_normals)
                if (e.address != 0) intensity[e.address] = e.w;
    }

    // Looks corners up by address, not by face type or node, so an ordinary face sharing a UV
    // address with an environment face follows it. Address 0 means the corner has none.
    const auto take_map_uvs = [&](uint32_t f) {
        const CapturedFace& face = capture.faces[f];
        for (int c = 0; c < 3; ++c) {
            if (face.uv_addresses[c] == 0) continue;
            const auto it = uv_map.find(face.uv_addresses[c]);
            if (it == uv_map.end()) continue;
            r.corner_uvs[f][c].u = uv_of(it->second.first);
            r.corner_uvs[f][c].v = uv_of(it->second.second);
        }
    };

    std::vector<float> posed;
    bool posed_made = false;
    std::vector<int32_t> environment;
    bool environment_made = false;
    // Faces start hidden; those filtered out by type or by flag bit 0 are never tested and stay
    // so.
    std::vector<uint8_t> visible(face_count);
    for (uint32_t n = 0; n < node_count; ++n) {
        const CapturedNode& node = capture.nodes[n];
        if (!shown(node)) continue;
        const std::vector<uint32_t>& faces = faces_of[n];
        // This runs before the node's own environment UVs are computed. Its faces therefore get
        // the captured values or those left by earlier nodes, except for pass 2 faces, which look
        // again at the end.
        if (environment_scene)
            for (uint32_t f : faces) take_map_uvs(f);
        const bool to_light = any_drawable_face(faces, capture) && node.light_count != 0;
        const bool environment_node = node.flags & NODE_VERTEX_NORMALS;
        if (!to_light && !environment_node) continue;
        // Exact vertices are needed only for lighting, but the transforms are needed for
        // environment mapping too. The limit of 8 matches the lights array below.
        if (node.light_count > 8 || (to_light && capture.exact_vertices.size() != capture.vertices.size()) ||
            capture.node_transforms.size() != node_count)
            return fail(errors, "lit scene lacks exact vertices or valid light bindings");
        // The posed matrices cover the whole tree, so they are made once, when the first node
        // needs them. Scenes with nothing to light or map never compose them.
        if (!posed_made) {
            posed.resize(12 * node_count);
            if (!compose_posed_hierarchy(capture.node_transforms.data(), node_count, posed.data()))
                return fail(errors, "invalid lighting hierarchy");
            posed_made = true;
        }
        // Kind 0 marks an unused entry, which the light loops below skip.
        LightEntry lights[8] = {};
        if (to_light && !build_node_lights(capture, n, posed.data(), lights, r.metadata_writes, errors)) return false;

        // Groups by face block, in order of first appearance, and visibility.
        std::vector<std::vector<uint32_t>> groups;
        std::unordered_map<uint32_t, size_t> group_of;
        for (uint32_t f : faces) {
            const CapturedFace& face = capture.faces[f];
            if (!face_draw_class(face.type, nullptr, nullptr) &&
                !(environment_node && is_environment_face_type(face.type)))
                continue;
            // The current group count serves as the index of a new group. Faces in blocks A, B, A
            // give the groups {0, 2} and {1}.
            const auto [it, added] = group_of.emplace(face.block_address, groups.size());
            if (added) groups.emplace_back();
            groups[it->second].push_back(f);
            // The face has already joined its group, so a hidden first face still supplies the
            // group's type.
            if (face.flags & 1) continue;
            float clip[12];
            for (int c = 0; c < 3; ++c) {
                const CapturedCorner& k = face.corners[c];
                // Passing this check is what lets visible faces index the vertices later without
                // another test. exact_vertices has the same size whenever the node is lit.
                if (k.node_index >= capture.node_transforms.size() || k.vertex_index >= capture.vertices.size())
                    return fail(errors, "invalid lighting corner");
                const float* m = &posed[12 * k.node_index];
                const auto& v = capture.vertices[k.vertex_index];
                float world[4];
                // Float addition is not associative, so regrouping these terms could change the
                // last bits and with them a borderline visibility result.
                for (int row = 0; row < 3; ++row)
                    world[row] = ((m[4 * row] * v[0] + m[4 * row + 1] * v[1]) + m[4 * row + 2] * v[2]) + m[4 * row + 3];
                world[3] = 1.0f;
                // The position is a row vector multiplied from the left: component q sums world[p]
                // * vp[4 * p + q].
                for (int q = 0; q < 4; ++q) {
                    float s = 0.0f;
                    for (int p = 0; p < 4; ++p) s += world[p] * vp[4 * p + q];
                    clip[4 * c + q] = s;
                }
            }
            const int32_t vis = triangle_visibility(clip, true);
            // A negative result rejects the whole scene; 1 means visible, and other values leave
            // the face hidden.
            if (vis < 0) return fail(errors, "invalid lit geometry");
            if (vis == 1) visible[f] = 1;
        }

        if (to_light) {
            // flat_face_light receives the same carry for all flat faces of the node, in group
            // order, so that order must be kept. It starts again at 0 for each node.
            int32_t carry = 0;
            for (const std::vector<uint32_t>& group : groups) {
                // The first face's type decides how the whole block is lit.
                const int32_t type = capture.faces[group[0]].type;
                if (!face_draw_class(type, nullptr, nullptr)) continue;
                if (!is_gouraud(type)) {
                    for (uint32_t f : group) {
                        if (!visible[f]) continue;
                        const CapturedFace& face = capture.faces[f];
                        // Without the strict option the face is still lit, but its intensities are
                        // not recorded because there is no address to put them at.
                        if (require_normal_addresses && face.normal_address == 0)
                            return fail(errors, "lit face lacks captured normal address");
                        int32_t points[9];
                        for (int c = 0; c < 3; ++c)
                            for (int a = 0; a < 3; ++a) points[3 * c + a] = capture.exact_vertices[face.corners[c].vertex_index][a];
                        if (!flat_face_light(points, face.normal, face.plane_offset, lights, node.light_count, &carry,
                                             &r.flat_shades[f]))
                            return fail(errors, "flat lighting failed");
                        // With several lights, each one's value goes to the same address in turn,
                        // so the last light's value remains.
                        for (uint32_t k = 0; k < node.light_count; ++k) {
                            if (lights[k].kind == 0 || face.normal_address == 0) continue;
                            const int32_t value = light_dot(face.normal, &lights[k]);
                            if (gouraud_scene) intensity[face.normal_address] = value;
                            r.metadata_writes.push_back(
                                {face.normal_address + 12, static_cast<uint32_t>(value), 4, VERTEX_LIGHTING_VA});
                        }
                        // Byte 64 of the face holds the flat shade, and the corner shades follow
                        // at 65 to 67.
                        r.metadata_writes.push_back({face.address + 64, r.flat_shades[f], 1, VERTEX_LIGHTING_VA});
                    }
                    continue;
                }
                // Corner shades add up over the lights, so visible faces start at 0. Hidden faces
                // are skipped and keep their captured shades.
                for (uint32_t f : group) {
                    if (!visible[f]) continue;
                    r.corner_shades[f] = {0, 0, 0};
                    for (uint32_t c = 0; c < 3; ++c)
                        r.metadata_writes.push_back({capture.faces[f].address + 65 + c, 0, 1, VERTEX_LIGHTING_VA});
                }
                // For each light, the node's normal pool is updated before any face reads it.
                // Swapping the two loops would shade corners with the previous light's
                // intensities.
                for (uint32_t k = 0; k < node.light_count; ++k) {
                    if (lights[k].kind == 0) continue;
                    for (const CapturedNormal& e : node.normal_pool) {
                        const int32_t value = light_dot(e.vector, &lights[k]);
                        intensity[e.address] = value;
                        r.metadata_writes.push_back({e.address + 12, static_cast<uint32_t>(value), 4, VERTEX_LIGHTING_VA});
                    }
                    for (uint32_t f : group) {
                        if (!visible[f]) continue;
                        const CapturedFace& face = capture.faces[f];
                        for (uint32_t c = 0; c < 3; ++c) {
                            const CapturedNormal& normal = face.corner_normals[c];
                            if (normal.address == 0) return fail(errors, "lit Gouraud lacks captured corner normals");
                            // The intensity comes from the map, not from the captured normal. A
                            // corner normal outside this node's pool thus uses the value last
                            // stored at its address, and the captured one if nothing replaced it.
                            const int32_t add = gouraud_corner_light(
                                capture.exact_vertices[face.corners[c].vertex_index].data(), normal.vector,
                                intensity[normal.address], &lights[k]);
                            // The sum keeps its low 8 bits, so 200 + 100 would store 44. The
                            // running value is listed after each light, and the last entry holds
                            // the total.
                            r.corner_shades[f][c] = static_cast<uint8_t>(r.corner_shades[f][c] + add);
                            r.metadata_writes.push_back({face.address + 65 + c, r.corner_shades[f][c], 1, VERTEX_LIGHTING_VA});
                        }
                    }
                }
            }
        }

        if (environment_node) {
            if (!environment_made) {
                // Composed on first need and kept for the remaining environment nodes.
                if (!compose_environment_hierarchy(capture, environment))
                    return fail(errors, "invalid environment feedback hierarchy");
                environment_made = true;
            }
            // Mapping uses the orientation of the node's parent, not its own, so an environment
            // node without a parent is refused.
            const int32_t parent = capture.node_transforms[n].parent_index;
            if (parent < 0) return fail(errors, "environment owner lacks its retail parent");
            const int32_t* orientation = &environment[9 * static_cast<uint32_t>(parent)];
            for (const std::vector<uint32_t>& group : groups)
                for (uint32_t f : group) {
                    const CapturedFace& face = capture.faces[f];
                    if (!visible[f] || !is_environment_face_type(face.type)) continue;
                    for (uint32_t c = 0; c < 3; ++c) {
                        if (face.uv_addresses[c] == 0 || face.corner_normals[c].address == 0)
                            return fail(errors, "environment face lacks UV or normal identity");
                        // Corners that share a UV address overwrite one another here, and the last
                        // one computed is what later lookups find.
                        auto& pair = uv_map[face.uv_addresses[c]];
                        int32_t uv[2];
                        if (!environment_uv(orientation, face.corner_normals[c].vector, c, uv))
                            return fail(errors, "environment UV calculation failed");
                        pair = {uv[0], uv[1]};
                        // The write list takes the raw integers, u at the address and v 4 bytes
                        // after it; uv_of turns them into floats only when a corner takes them
                        // from the map.
                        r.metadata_writes.push_back({face.uv_addresses[c], static_cast<uint32_t>(uv[0]), 4, ENVIRONMENT_MAP_VA});
                        r.metadata_writes.push_back(
                            {face.uv_addresses[c] + 4, static_cast<uint32_t>(uv[1]), 4, ENVIRONMENT_MAP_VA});
                    }
                }
        }
    }

    // Pass 2 faces look up their UVs once more now that all nodes are done, so they also pick up
    // values computed by their own node or by later ones. Faces of passes 0 and 1 keep what they
    // took when their node was visited.
    if (environment_scene)
        for (uint32_t f = 0; f < face_count; ++f) {
            uint32_t pass = 0;
            if (face_draw_class(capture.faces[f].type, &pass, nullptr) && pass == 2) take_map_uvs(f);
        }
    result = std::move(r);
    return true;
}
