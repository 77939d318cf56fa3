/*
 * Runs the game's own lighting routines and the host's lighting over a scene in guest memory, so
 * that their results can be compared. The tables and scales are planted first, then the frame's
 * transforms and cull flags are prepared. The game side goes node by node, with arguments in guest
 * registers; the host side captures the scene, lights it in one call and writes the values back.
 * Both write to the same guest memory, so a snapshot taken after the preparation has to be
 * restored between the two runs for them to start alike.
 */
#include "gpu/scene/tests/game_lighting.h"

#include <cstring>
#include <vector>

#include "game/render/render.h"
#include "gpu/scene/capture_inputs.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/projection.h"
#include "gpu/scene/tests/scene_builder.h"
#include "runtime/cpu/dispatch.h"
#include "runtime/memory/arena.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t FLAT_B = 0x47B821, LIGHT_NEXT_BLOCK = 0x47B83F, GOURAUD_DIFFUSE = 0x47C158;
constexpr uint32_t ENV_FACE_WALK = 0x47E0BF, ENV_NEXT_BLOCK = 0x47E0D2;
constexpr uint32_t NODE_FLAG_ENVIRONMENT = 0x800;

// The pushed word stands where a call instruction would leave its return address. Registers not
// set here keep what the previous call left in them.
void run(LiftedFn fn, uint32_t eax, uint32_t edx = 0, uint32_t ebx = 0) {
    GuestContext& g = guest();
    guest_push32(DUMMY_RETURN_ADDRESS);
    g.eax = eax, g.edx = edx, g.ebx = ebx;
    fn();
}

// Depth first, with each child ahead of its own children; the starting node itself is not added.
void walk(uint32_t node, std::vector<uint32_t>& out) {
    for (uint32_t c = read_u32(node + NODE_FIRST_CHILD); c != 0; c = read_u32(c + NODE_NEXT_SIBLING)) {
        out.push_back(c);
        walk(c, out);
    }
}

}  // namespace

void plant_lighting_image() {
    arena_commit(0x47B000, 0x1000);
    arena_commit(0x47D000, 0x2000);
    arena_commit(0x4C6000, 0x1000);
    arena_commit(0x4AC000, 0x1000);
    arena_commit(0x661000, 0x1000);
    // 32768 is 1.0 in this fixed point. A dot product of two such vectors carries the factor
    // twice, hence 1 / 32768^2 = 1 / 1073741824 for dot_scale.
    light_local_scale.set(1.0 / 32768.0);
    light_term_scale.set(1.0 / 32768.0);
    dot_scale.set(1.0 / 1073741824.0);
    environment_uv_scale.set(1.0 / 32768.0);
    transform_position_scale.set(1.0 / 32768.0);
    draw_position_scale.set(1.0 / 32768.0);
    // The lowest kind is -15, so kind -15 is entry 0 and kind 22 is entry 37. The environment
    // table is one entry shorter and ends at kind 30.
    for (int32_t kind = -15; kind <= 31; ++kind) {
        uint32_t target = LIGHT_NEXT_BLOCK;
        if (face_draw_class(kind, nullptr, nullptr)) target = (kind == 22 || kind == 23) ? GOURAUD_DIFFUSE : FLAT_B;
        write_u32(BLOCK_HANDLER_TABLE + 4 * static_cast<uint32_t>(kind + 15), target);
        if (kind <= 30)
            write_u32(ENVIRONMENT_KIND_TABLE + 4 * static_cast<uint32_t>(kind + 15),
                      is_environment_face_type(kind) ? ENV_FACE_WALK : ENV_NEXT_BLOCK);
    }
}

std::vector<uint32_t> drawn_nodes(uint32_t root) {
    std::vector<uint32_t> out;
    walk(root, out);
    return out;
}

void link_draw_face_lists(uint32_t root) {
    std::vector<uint32_t> nodes = drawn_nodes(root);
    // drawn_nodes leaves out the root, whose face blocks are linked as well.
    nodes.insert(nodes.begin(), root);
    for (uint32_t n : nodes)
        for (uint32_t b = read_u32(n + NODE_FACE_BLOCKS); b != 0; b = read_u32(b + BLOCK_NEXT)) {
            const uint32_t count = read_u32(b + 0x1c), first = read_u32(b + 0x20), stride = read_u32(b + 0x2c);
            write_u32(b + BLOCK_FRAME_FACES, count ? first : 0);
            // Chains the faces in storage order and ends with 0: three faces give first, first +
            // stride, first + 2 * stride, 0.
            for (uint32_t i = 0; i < count; ++i)
                write_u32(first + stride * i + FACE_NEXT, i + 1 < count ? first + stride * (i + 1) : 0);
        }
}

// The root's world fields get the inverse of its placement: the transposed orientation, then the
// position turned by it and negated, so each call needs the one before. A result of 0 can also
// mean that the capture or the projection failed.
uint32_t prepare_lighting_frame(uint32_t root) {
    scene_root.set(root);
    run(matrix_transpose, root + NODE_ORIENTATION, root + NODE_WORLD_ORIENTATION);
    run(matrix_transform_vector, root + NODE_WORLD_ORIENTATION, root + NODE_POSITION, root + NODE_WORLD_POSITION);
    run(vector_negate, root + NODE_WORLD_POSITION, root + NODE_WORLD_POSITION);
    run(transform_lights_to_camera, 0);
    // The list has parents ahead of their children, so a parent is done by the time a child is
    // reached.
    for (uint32_t n : drawn_nodes(root)) run(transform_object_list, n);

    // The face pass's verdict, taken from the host's visibility rule: which
    // faces are drawn is not what this pair of runs compares.
    SceneCapture c;
    std::string message;
    if (!capture_frame(root, c, message)) return 0;
    float vp[16];
    std::vector<float> posed_all(12 * c.nodes.size());
    if (!build_view_projection(c.camera, 640, 480, false, vp) ||
        !compose_posed_hierarchy(c.node_transforms.data(), c.node_transforms.size(), posed_all.data()))
        return 0;
    uint32_t culled = 0;
    for (const CapturedFace& f : c.faces) {
        bool visible = !(f.flags & 1);
        if (visible) {
            float clip[12];
            for (int k = 0; k < 3; ++k) {
                const float* m = &posed_all[12 * f.corners[k].node_index];
                const auto& v = c.vertices[f.corners[k].vertex_index];
                float world[4];
                // Float sums depend on their order; adding these terms in another one could round
                // differently and tip a borderline face.
                for (int r = 0; r < 3; ++r) world[r] = ((m[4 * r] * v[0] + m[4 * r + 1] * v[1]) + m[4 * r + 2] * v[2]) + m[4 * r + 3];
                world[3] = 1.0f;
                for (int q = 0; q < 4; ++q) {
                    float s = 0.0f;
                    for (int p = 0; p < 4; ++p) s += world[p] * vp[4 * p + q];
                    clip[4 * k + q] = s;
                }
            }
            visible = triangle_visibility(clip, true) == 1;
        }
        const uint8_t flags = read_u8(f.address + FACE_FLAGS);
        // Just the cull bit changes; the face's other flag bits stay.
        write_u8(f.address + FACE_FLAGS, visible ? flags & ~FACE_CULLED : flags | FACE_CULLED);
        culled += !visible;
    }
    return culled;
}

bool capture_frame(uint32_t root, SceneCapture& capture, std::string& message) {
    return capture_scene_inputs(guarded_source(), root, capture, message);
}

// Without a capture this is the game's lighting alone. With one, the host's light values replace
// the game's before light_vertices runs, so a difference in transforming the lights is noted in
// deltas and does not spread to the vertices.
void run_game_lighting(uint32_t root, const SceneCapture* capture, std::vector<LightTransformDelta>* deltas) {
    std::vector<float> posed;
    if (capture) {
        posed.resize(12 * capture->nodes.size());
        compose_posed_hierarchy(capture->node_transforms.data(), capture->node_transforms.size(), posed.data());
    }
    for (uint32_t n : drawn_nodes(root)) {
        run(transform_lights, n);
        for (uint32_t i = 0; capture && i < capture->nodes.size(); ++i) {
            if (capture->nodes[i].address != n || capture->nodes[i].light_count == 0) continue;
            LightEntry lights[8] = {};
            std::vector<MetadataWrite> writes;
            std::string errors;
            build_node_lights(*capture, i, posed.data(), lights, writes, errors);
            for (const MetadataWrite& w : writes) {
                // Read ahead of the write below, or the comparison would see the host's own value.
                const int32_t game = read_i32(w.address);
                if (deltas && game != static_cast<int32_t>(w.value))
                    deltas->push_back({w.address, game, static_cast<int32_t>(w.value)});
                write_u32(w.address, w.value);
            }
        }
        run(light_vertices, n);
        if (read_u32(n + 0x0c) & NODE_FLAG_ENVIRONMENT) run(compute_environment_uv, n);
    }
}

bool run_host_lighting(uint32_t root, LightingResult& result, std::string& message) {
    SceneCapture c;
    if (!capture_frame(root, c, message)) return false;
    float vp[16];
    if (!build_view_projection(c.camera, 640, 480, false, vp)) {
        message = "view projection refused";
        return false;
    }
    if (!light_scene(c, vp, result, message, true)) return false;
    for (const MetadataWrite& w : result.metadata_writes) {
        // Lowest byte first, so a width under 4 takes the low part: 0x12345678 with width 2 gives
        // 78 56.
        const uint8_t bytes[4] = {static_cast<uint8_t>(w.value), static_cast<uint8_t>(w.value >> 8),
                                  static_cast<uint8_t>(w.value >> 16), static_cast<uint8_t>(w.value >> 24)};
        write_guest_metadata(w.writer, w.address, bytes, w.width);
    }
    return true;
}

// Snapshot and restore both walk this array, so its order fixes the layout of the saved bytes.
const LightingRegion LIGHTING_REGIONS[2] = {{SCENE_AREA, SCENE_AREA_SIZE}, {SCENE_LIGHTS, 148 * 100}};

std::vector<uint8_t> snapshot_lighting_memory() {
    std::vector<uint8_t> out;
    for (const LightingRegion& r : LIGHTING_REGIONS) {
        const uint8_t* p = static_cast<const uint8_t*>(guest_ptr(r.start));
        out.insert(out.end(), p, p + r.size);
    }
    return out;
}

// bytes has to be a whole snapshot, since each copy takes its region's full size.
void restore_lighting_memory(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    for (const LightingRegion& r : LIGHTING_REGIONS) {
        std::memcpy(guest_ptr(r.start), bytes.data() + at, r.size);
        at += r.size;
    }
}
