/*
 * Prepares what the lighting pass needs from the node tree and the light slots.
 * compose_environment_hierarchy multiplies fixed-point orientations from the camera down to each
 * node, for environment mapping. build_node_lights brings the lights bound to one node into that
 * node's own space, using the float matrices the caller has already posed. It also lists the guest
 * memory values that follow from this, without writing them itself.
 */
#include <vector>

#include "gpu/scene/lighting.h"

namespace {
constexpr uint32_t LIGHT_TRANSFORM_VA = 0x47B3D0;
constexpr uint32_t LIGHT_LOCAL_POSITION = 0x672764;   // + 148 x light
constexpr uint32_t LIGHT_LOCAL_DIRECTION = 0x672770;  // + 148 x light
}  // namespace

// Produces nine integers per node, row by row. False means mismatched arrays, a bad parent index
// or a cycle, and out may then be partly filled.
bool compose_environment_hierarchy(const SceneCapture& capture, std::vector<int32_t>& out) {
    const size_t n = capture.nodes.size();
    if (n != capture.node_transforms.size()) return false;
    int32_t c[9];
    // The camera orientation is transposed here; it stands in as the parent of nodes that have
    // none.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[3 * i + j] = capture.camera.orientation[3 * j + i];
    out.assign(9 * n, 0);
    std::vector<uint8_t> state(n);
    std::vector<uint32_t> stack;
    // Each climb stacks nodes until it meets a finished ancestor or a root, then unwinds so that
    // parents are composed before children. For node 5 under node 2 under no parent, the stack is
    // 5, 2 and node 2 is done first. Captured nodes may thus come in any order, and deep trees
    // need no recursion.
    for (size_t i = 0; i < n; ++i) {
        size_t at = i;
        while (state[at] != 2) {
            // Unwinding turns all stacked nodes to 2, so meeting a 1 means this same climb has
            // come back on itself: a cycle.
            if (state[at] == 1) return false;
            state[at] = 1;
            stack.push_back(static_cast<uint32_t>(at));
            const int32_t parent = capture.node_transforms[at].parent_index;
            if (parent == -1) break;
            if (parent < 0 || static_cast<size_t>(parent) >= n) return false;
            at = static_cast<size_t>(parent);
        }
        while (!stack.empty()) {
            const uint32_t k = stack.back();
            stack.pop_back();
            const int32_t parent = capture.node_transforms[k].parent_index;
            int32_t* m = &out[9 * k];
            // The camera's root node takes the camera matrix as it is, and its own orientation is
            // ignored. Other nodes without a parent are multiplied by it.
            if (parent == -1 && capture.nodes[k].address == capture.camera.root) {
                for (int e = 0; e < 9; ++e) m[e] = c[e];
            } else {
                const int32_t* p = parent == -1 ? c : &out[9 * static_cast<uint32_t>(parent)];
                const int32_t* l = capture.nodes[k].orientation;
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 3; ++col) {
                        // Values carry 15 fraction bits, so 32768 is one: 32768 * 16384 >> 15 =
                        // 16384. The unsigned sum wraps modulo 2^32 before the signed shift.
                        const uint32_t s = static_cast<uint32_t>(p[3 * r]) * static_cast<uint32_t>(l[col]) +
                                           static_cast<uint32_t>(p[3 * r + 1]) * static_cast<uint32_t>(l[3 + col]) +
                                           static_cast<uint32_t>(p[3 * r + 2]) * static_cast<uint32_t>(l[6 + col]);
                        m[3 * r + col] = static_cast<int32_t>(s) >> 15;
                    }
            }
            state[k] = 2;
        }
    }
    return true;
}

// lights[k] matches the node's k-th binding, and the caller must pass the array zeroed. On
// failure, writes may already hold entries from earlier lights.
bool build_node_lights(const SceneCapture& capture, uint32_t node, const float* posed, LightEntry lights[8],
                       std::vector<MetadataWrite>& writes, std::string& errors) {
    const CapturedNode& n = capture.nodes[node];
    const float* own = posed + 12ull * node;
    for (uint32_t k = 0; k < n.light_count && k < 8; ++k) {
        const uint32_t t = n.lights[k];
        if (t >= CAPTURE_LIGHT_SLOTS) {
            errors += "invalid bound light index";
            return false;
        }
        const CapturedLightSlot& slot = capture.lights[t];
        // A skipped slot keeps the kind of 0 it came in with, and light_scene passes over such
        // entries.
        if (slot.kind != 1 && slot.kind != 2) continue;
        const float* m = own;
        const int32_t* p = slot.position;
        const int32_t* o = slot.orientation;
        float camera_relative[12];
        // Slots at or past light_count are described by their view-space position and orientation,
        // so the node's matrix must be taken into view space as well before the two can be
        // combined.
        if (t >= capture.light_count) {
            if (!capture.has_light_view_transforms) {
                errors += "bound light beyond the refreshed prefix lacks its view transform";
                return false;
            }
            const float* v = capture.camera.view;
            for (int r = 0; r < 3; ++r)
                for (int w = 0; w < 4; ++w) {
                    // This is the 3 x 4 product of view and node matrix, with an implied last row
                    // of 0 0 0 1, so the view's translation enters only the fourth column. The sum
                    // is kept in double and narrowed once.
                    double s = w == 3 ? static_cast<double>(v[4 * r + 3]) : 0.0;
                    s += static_cast<double>(v[4 * r]) * own[w];
                    s += static_cast<double>(v[4 * r + 1]) * own[4 + w];
                    s += static_cast<double>(v[4 * r + 2]) * own[8 + w];
                    camera_relative[4 * r + w] = static_cast<float>(s);
                }
            m = camera_relative;
            p = slot.view_position;
            o = slot.view_orientation;
        }
        LightEntry& e = lights[k];
        e.kind = static_cast<int32_t>(slot.kind);
        if (!light_point_to_local(m, p, e.position)) {
            errors += "invalid local light transform";
            return false;
        }
        e.falloff_start = static_cast<int32_t>(slot.falloff_start);
        e.falloff_end = static_cast<int32_t>(slot.falloff_end);
        e.intensity = static_cast<int32_t>(slot.intensity);
        if (slot.kind == 2) {
            if (!light_direction_to_local(m, o, e.direction)) {
                errors += "invalid local light orientation";
                return false;
            }
            // Only kind 2 has a direction. A light bound to several nodes is listed once for each,
            // at the same addresses.
            for (uint32_t i = 0; i < 3; ++i)
                writes.push_back({LIGHT_LOCAL_DIRECTION + 148 * t + 4 * i, static_cast<uint32_t>(e.direction[i]), 4,
                                  LIGHT_TRANSFORM_VA});
        }
        for (uint32_t i = 0; i < 3; ++i)
            writes.push_back(
                {LIGHT_LOCAL_POSITION + 148 * t + 4 * i, static_cast<uint32_t>(e.position[i]), 4, LIGHT_TRANSFORM_VA});
    }
    return true;
}
