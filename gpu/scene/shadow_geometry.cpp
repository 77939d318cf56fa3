/*
 * Flattens a captured shadow scene into the node, vertex and face arrays of a ShadowPacket and
 * passes that packet to the GPU layer. build_shadow copies nodes and vertices first, checking that
 * each vertex belongs to exactly one node, then the faces of drawable nodes, and points the packet
 * at the vectors last. Values are copied as they are; no posing or culling happens here.
 * submit_shadow runs the build and the draw on a geometry that lives for one call.
 */
#include "gpu/scene/shadow_geometry.h"

#include <cstring>

#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/capture_inputs.h"

namespace {

constexpr int32_t MASK_FACE_TYPE = 27;
constexpr uint64_t FACE_NORMAL_RECORD = 16;

// 0 when the face's normal record is one of its own node's 16-byte
// face-normal records (the side is then computed from the pose), else 1.
uint32_t uses_normal_w(const CapturedNode& node, uint32_t normal_address) {
    // The sums are 64-bit so that a table near the top of the 32-bit range cannot wrap. With base
    // 0x1000 and count 3, address 0x1010 gives 0, while 0x1008 (inside a record) and 0x1030 (the
    // end) give 1.
    const uint64_t base = node.face_normal_base;
    const uint64_t end = base + FACE_NORMAL_RECORD * node.face_normal_count;
    const uint64_t address = normal_address;
    const bool own_record = address >= base && address < end && (address - base) % FACE_NORMAL_RECORD == 0;
    return own_record ? 0 : 1;
}

}  // namespace

bool build_shadow(const SceneCapture& capture, uint64_t target, ShadowGeometry& geometry, std::string& message) {
    // The loops below index these lists in parallel, by node and by vertex, so their sizes must
    // agree first.
    if (capture.exact_vertices.size() != capture.vertices.size() ||
        capture.node_transforms.size() != capture.nodes.size())
        return append_error(message, "shadow lacks original integer vertices");
    const size_t vertex_total = capture.vertices.size();
    geometry.nodes.resize(capture.nodes.size());
    geometry.vertices.resize(vertex_total);
    geometry.faces.clear();
    std::vector<uint8_t> owned(vertex_total, 0);

    for (size_t n = 0; n < capture.nodes.size(); ++n) {
        const CapturedNode& node = capture.nodes[n];
        ShadowNode& out = geometry.nodes[n];
        out.parent = capture.node_transforms[n].parent_index;
        std::memcpy(out.orientation, node.orientation, sizeof out.orientation);
        std::memcpy(out.position, node.position, sizeof out.position);
        const uint64_t end = uint64_t{node.first_vertex} + node.vertex_count;
        if (end > vertex_total) return append_error(message, "invalid shadow vertex range");
        for (uint64_t v = node.first_vertex; v < end; ++v) {
            // A ShadowVertex holds one owner, so a vertex in two nodes' ranges would have no
            // single pose.
            if (owned[v]) return append_error(message, "ambiguous shadow vertex owner");
            owned[v] = 1;
            const std::array<int32_t, 3>& exact = capture.exact_vertices[v];
            geometry.vertices[v] = ShadowVertex{static_cast<uint32_t>(n), exact[0], exact[1], exact[2]};
        }
    }
    // A reused geometry keeps old entries through resize, so an unclaimed vertex would otherwise
    // go out stale or zeroed.
    for (uint8_t flag : owned)
        if (!flag) return append_error(message, "unowned shadow source vertex");

    for (const CapturedFace& face : capture.faces) {
        if (face.node_index >= capture.nodes.size()) return append_error(message, "invalid shadow face owner");
        const CapturedNode& node = capture.nodes[face.node_index];
        // Comes before the type test, so a node that is not drawable may hold faces of other
        // types; its vertices were still checked and copied above.
        if (!node.drawable) continue;
        if (face.type != MASK_FACE_TYPE) return append_error(message, "shadow contains a non-mask material mode");
        ShadowFace out{};
        // Corner indices are not range-checked here; pose_shadow_packet rejects those past
        // vertex_count.
        for (int c = 0; c < 3; ++c) out.vertex[c] = face.corners[c].vertex_index;
        out.owner = face.node_index;
        out.flags = face.flags;
        std::memcpy(out.normal, face.normal, sizeof out.normal);
        out.plane_offset = face.plane_offset;
        out.normal_w = face.normal_w;
        out.use_normal_w = uses_normal_w(node, face.normal_address);
        geometry.faces.push_back(out);
    }

    // The pointers are taken only after the last push_back, which may move the faces' storage.
    ShadowPacket& packet = geometry.packet;
    packet = ShadowPacket{};
    packet.target = target;
    packet.nodes = geometry.nodes.data();
    packet.node_count = geometry.nodes.size();
    packet.vertices = geometry.vertices.data();
    packet.vertex_count = geometry.vertices.size();
    packet.faces = geometry.faces.data();
    packet.face_count = geometry.faces.size();
    const CapturedCamera& camera = capture.camera;
    // Goes in untransposed: pose_shadow_vertices does the transposing for the root pose.
    std::memcpy(packet.camera_orientation, camera.orientation, sizeof packet.camera_orientation);
    std::memcpy(packet.camera_position, camera.position, sizeof packet.camera_position);
    packet.centre_x = camera.centre_x;
    packet.centre_y = camera.centre_y;
    packet.near = camera.near;
    packet.far = camera.far;
    packet.focal_x = camera.focal_x;
    packet.focal_y = camera.focal_y;
    return true;
}

bool submit_shadow(GpuLayer* layer, const SceneCapture& capture, uint64_t target, std::string& message) {
    ShadowGeometry geometry;
    if (!build_shadow(capture, target, geometry, message)) return false;
    if (!gpu_paired_p8_shadow(layer, &geometry.packet)) {
        message += gpu_layer_error_text(layer);
        return false;
    }
    return true;
}
