/*
 * Carries one 3D view from guest memory to a GPU draw, or to a triangle list written back into
 * guest memory. Each entry point captures the scene; lighting then yields shades and the metadata
 * writes that go back to the guest. With a post-scene hook, prepare_callback_scene does this early
 * and pushes the result on the front's prepared_scenes stack, and draw_callback_scene must later
 * pop it with the same four arguments. Without a hook the draw captures and lights for itself. The
 * destination decides the route: shadows have their own submit, and thumbnails are read back after
 * drawing.
 */
#include "gpu/scene/scene_callbacks.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/engine3d/engine3d.h"
#include "game/loading/loading.h"
#include "game/render/render.h"
#include "gpu/front/renderer_front.h"
#include "gpu/ops/op_submit.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/present/render_profile.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/capture_file.h"
#include "gpu/scene/collector.h"
#include "gpu/scene/destinations.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/projection.h"
#include "gpu/scene/scene_draw.h"
#include "gpu/scene/scene_input_hooks.h"

namespace {

constexpr int32_t PROFILE_SCENE = 0, PROFILE_PREPARE = 5;
// A 683rd triangle would need 2049 slots.
constexpr uint64_t COLLECTOR_CAPACITY = 682;  // 2046 of the 2048 index slots
constexpr uint32_t ENVIRONMENT_UV_WRITER = 0x47E094;
constexpr uint32_t NODE_ENVIRONMENT_MAP = 0x800;

// The frame every callback runs in: opened in this order, closed in reverse.
struct CallbackFrame {
    RendererOperation operation;
    ProfileScope prepare{PROFILE_PREPARE};
    CommitCacheScope cache;
};

// An empty capture passes too; one lit or environment-mapped node is enough to fail.
bool no_shaded_nodes(const SceneCapture& capture) {
    return std::none_of(capture.nodes.begin(), capture.nodes.end(), [](const CapturedNode& n) {
        return n.light_count != 0 || (n.flags & NODE_ENVIRONMENT_MAP) != 0;
    });
}

void capture_scene(uint32_t root, SceneCapture& capture) {
    std::string message;
    renderer_require_string(capture_scene_inputs(make_scene_input_source(), root, capture, message), message);
}

// Holds for 1, 25, 50, 75 and so on; both callers raise their counter before asking.
bool at_cadence(uint64_t count) { return count == 1 || count % 25 == 0; }

// The first face of each type, and the first lit and environment-mapped node.
void log_source_modes(const SceneCapture& capture) {
    RendererFront& front = renderer_front();
    for (const CapturedFace& face : capture.faces) {
        // A bad owner is merely passed over here because this is logging; draw_scene rejects the
        // same face with an error.
        if (face.node_index >= capture.nodes.size()) continue;
        const CapturedNode& node = capture.nodes[face.node_index];
        if (!node.drawable && !node.lit) continue;
        // insert reports true just for a type not yet in the set, and the set lives in the front,
        // so a type logged in one scene stays quiet in later ones.
        if (front.logged_source_modes.insert(face.type).second)
            std::fprintf(stderr, "[direct] source_mode=%d node=%08x block=%08x\n", face.type, node.address,
                         face.block_address);
        if (node.light_count != 0 && !front.logged_source_lighting) {
            front.logged_source_lighting = true;
            std::fprintf(stderr, "[direct] source_lighting node=%08x count=%u\n", node.address, node.light_count);
        }
        if ((node.flags & NODE_ENVIRONMENT_MAP) != 0 && !front.logged_source_environment) {
            front.logged_source_environment = true;
            std::fprintf(stderr, "[direct] source_environment node=%08x\n", node.address);
        }
    }
}

void write_collector_bytes(uint32_t address, const uint8_t* bytes, uint64_t length) {
    write_guest_metadata(COLLECT_TRIANGLES_VA, address, bytes, length);
}

}  // namespace

// Has a side effect: a match registers the surface, so both callers run this before they look the
// destination up. The shadow test comes first and needs the ground view target at the shadow
// view's size; the thumbnail test also needs the call site to match.
SceneDestination classify_destination(uint32_t destination, uint32_t main_view, uint32_t call_site) {
    // In this order, so a later guest read is not made once a test fails.
    if (main_view == 0 && destination == read_renderer_control(ground_view_target.va) &&
        read_renderer_control(view_surface_width.va) == uint32_t(SHADOW_VIEW_WIDTH) &&
        read_renderer_control(view_surface_height.va) == uint32_t(SHADOW_VIEW_HEIGHT)) {
        register_shadow_surface(destination);
        return SceneDestination::shadow;
    }
    if (main_view == 0 && destination == THUMBNAIL_RENDER_BUFFER &&
        read_renderer_control(view_surface_width.va) == THUMBNAIL_SIZE &&
        read_renderer_control(view_surface_height.va) == THUMBNAIL_SIZE && call_site == THUMBNAIL_RENDER_RETURN) {
        register_thumbnail_surface();
        return SceneDestination::thumbnail;
    }
    return SceneDestination::other;
}

void copy_fog_state(SceneCapture& capture) {
    const FogState& fog = renderer_front().fog;
    capture.fog_enabled = fog.on != 0 ? 1 : 0;
    // Swaps the outer bytes and drops the top one: 0x112233 becomes 0x332211.
    capture.fog_colour = (fog.colour & 0xFF) << 16 | (fog.colour & 0xFF00) | ((fog.colour >> 16) & 0xFF);
    std::memcpy(capture.fog_table, fog.table, sizeof capture.fog_table);
}

// Values go out low byte first and cut to their width: 0x12345678 with width 2 writes 78 56.
// Widths above 4 count as 4. List order is kept, so of two writes to one address the later entry
// is made last.
void apply_metadata_writes(const std::vector<MetadataWrite>& writes) {
    for (const MetadataWrite& w : writes) {
        const uint8_t bytes[4] = {uint8_t(w.value), uint8_t(w.value >> 8), uint8_t(w.value >> 16),
                                  uint8_t(w.value >> 24)};
        write_guest_metadata(w.writer, w.address, bytes, std::min<uint32_t>(w.width, 4));
    }
}

// Fog is copied into the capture here, so a hooked scene is drawn with the fog that held at
// prepare time, even if the front's fog changes before the draw.
void prepare_callback_scene(uint32_t root, uint32_t destination, uint32_t main_view, uint32_t call_site) {
    CallbackFrame frame;
    RendererFront& front = renderer_front();
    PreparedScene scene;
    scene.root = root;
    scene.destination = destination;
    scene.call_site = call_site;
    scene.main_view = main_view;
    const SceneDestination kind = classify_destination(destination, main_view, call_site);
    capture_scene(root, scene.capture);
    copy_fog_state(scene.capture);
    GpuSurface& surface = require_gpu_surface(destination);
    // Must come before the camera matrix, which is built from the surface's target width and
    // height.
    resize_output_target(surface);
    if (kind == SceneDestination::shadow) {
        // The shadow draw poses integers only; lit nodes would need writes.
        renderer_require(no_shaded_nodes(scene.capture), "shaded shadow callback metadata is not validated");
    } else {
        float view_projection[16];
        renderer_require(build_view_projection(scene.capture.camera, surface.target_width, surface.target_height,
                                               main_view != 0, view_projection),
                         "invalid callback camera");
        std::string message;
        // The closing true asks for the metadata writes; the draw of a hooked scene does not
        // produce them again.
        renderer_require_string(light_scene(scene.capture, view_projection, scene.lighting, message, true), message);
        // The game's hook reads these before the scene is drawn.
        apply_metadata_writes(scene.lighting.metadata_writes);
    }
    std::fprintf(stderr, "[direct] callback_prepare root=%08x writes=%zu\n", root,
                 scene.lighting.metadata_writes.size());
    // The log line above has to read the scene before this move. Nested scenes work as a stack:
    // the one prepared last is drawn first.
    front.prepared_scenes.push_back(std::move(scene));
}

// Runs the same capture and lighting as a draw but submits nothing to the GPU. The matrix uses the
// guest's own view size without aspect correction, because the corners are stored as coordinates
// of that view.
void run_collector(uint32_t root) {
    CallbackFrame frame;
    RendererFront& front = renderer_front();
    SceneCapture capture;
    LightingResult lighting;
    CollectorResult result;
    capture_scene(root, capture);
    const int32_t width = int32_t(read_renderer_control(view_surface_width.va));
    const int32_t height = int32_t(read_renderer_control(view_surface_height.va));
    float view_projection[16];
    renderer_require(build_view_projection(capture.camera, width, height, false, view_projection),
                     "invalid collector camera");
    std::string message;
    renderer_require_string(light_scene(capture, view_projection, lighting, message, true), message);
    renderer_require_string(
        convert_collector_triangles(capture, width, height, false, result, message, COLLECTOR_CAPACITY), message);
    // Held back until lighting and conversion have both succeeded, so a failure in either stops
    // before guest memory is changed.
    apply_metadata_writes(lighting.metadata_writes);
    uint32_t n = 0;
    for (const CollectorTriangle& t : result.triangles) {
        const int32_t corners[3][2] = {{t.x0, t.y0}, {t.x1, t.y1}, {t.x2, t.y2}};
        for (uint32_t i = 0; i < 3; ++i) {
            // Triangles share no vertices: each takes three new ones, and each index is simply its
            // vertex's own number. The second triangle (n = 3) fills vertices 3, 4 and 5, whose
            // coordinates start at byte offsets 24, 32 and 40.
            const uint32_t v = n + i;
            uint8_t xy[8];
            for (int k = 0; k < 2; ++k)
                for (int b = 0; b < 4; ++b) xy[4 * k + b] = uint8_t(uint32_t(corners[i][k]) >> (8 * b));
            write_collector_bytes(COLLECTOR_VERTICES + 8 * v, xy, 8);
            write_collector_bytes(COLLECTOR_VERTEX_FLAGS + v, &t.generated[i], 1);
            // Indices are 16 bits, low byte first; with 682 triangles the highest is 2045.
            const uint8_t index[2] = {uint8_t(v), uint8_t(v >> 8)};
            write_collector_bytes(COLLECTOR_INDICES + 2 * v, index, 2);
        }
        // The flag sits at the number of the triangle's first vertex, so entries are three bytes
        // apart: 0, 3, 6.
        write_collector_bytes(COLLECTOR_TRIANGLE_FLAGS + n, &t.face_flag, 1);
        n += 3;
    }
    // Both counts are equal because no vertex is shared. They are written even when the list is
    // empty, so the guest then reads 0 instead of the previous run's count.
    write_ui_metadata_u32(collector_vertex_count.va, n);
    write_ui_metadata_u32(collector_index_count.va, n);
    front.collector_calls += 1;
    if (at_cadence(front.collector_calls))
        std::fprintf(stderr, "[direct] collector=%llu triangles=%zu stored=%zu no_draw=1\n",
                     static_cast<unsigned long long>(front.collector_calls), size_t(result.front_facing),
                     result.triangles.size());
}

// Takes its input from the prepared stack or captures it now, then draws by destination kind.
// Failed checks do not return to the caller, so the steps below rely on the ones before them.
void draw_callback_scene(uint32_t root, uint32_t destination, uint32_t main_view, uint32_t call_site,
                         uint32_t post_scene_hook) {
    CallbackFrame frame;
    RendererFront& front = renderer_front();
    const uint64_t start = SDL_GetTicksNS();
    SceneCapture capture;
    LightingResult lighting;
    std::string message;
    const SceneDestination kind = classify_destination(destination, main_view, call_site);
    if (post_scene_hook != 0) {
        renderer_require(!front.prepared_scenes.empty(), "callback scene was not prepared");
        PreparedScene top = std::move(front.prepared_scenes.back());
        front.prepared_scenes.pop_back();
        // The top entry has to be this very scene. A mismatch means prepares and draws were not
        // properly nested, and drawing on would pair one view's capture with another's target.
        renderer_require(top.root == root && top.destination == destination && top.call_site == call_site &&
                             top.main_view == main_view,
                         "callback scene nesting mismatch");
        capture = std::move(top.capture);
        lighting = std::move(top.lighting);
    } else {
        capture_scene(root, capture);
        copy_fog_state(capture);
    }
    const uint64_t captured = SDL_GetTicksNS();
    frame.prepare.end();  // profile regions do not nest
    log_source_modes(capture);
    GpuSurface* surface = find_gpu_surface(destination, 1);
    if (!surface) fatal_with_string("unregistered 3D destination " + std::to_string(destination));
    if (kind == SceneDestination::shadow) {
        // Shadow scenes leave here, before the resize, so they neither raise the scene count nor
        // return metadata. A prepared entry has already been popped by this point.
        submit_shadow_scene(capture, *surface);
        return;
    }
    resize_output_target(*surface);
    // At most one capture file is written while the flag stays set. It is raised only after a
    // successful write, so an unset or empty variable leaves the check active for the next main
    // view.
    if (!front.scene_inputs_captured && main_view == 1) {
        const char* path = SDL_getenv("TS_SCENE_CAPTURE");
        if (path && *path) {
            renderer_require_string(write_scene_capture(capture, path, message), message);
            front.scene_inputs_captured = true;
            std::fprintf(stderr, "[render-capture] captured original scene inputs to %s\n", path);
        }
    }
    std::vector<MetadataWrite> writes;
    {
        ProfileScope region(PROFILE_SCENE);
        const bool hooked = post_scene_hook != 0;
        // A hooked scene hands over its prepared lighting and no sink, since prepare already
        // applied those writes and a second round would overwrite what the hook may have changed.
        // An unhooked scene passes null lighting, so draw_scene lights it and fills writes.
        renderer_require_string(draw_scene(front.material_cache, front.gpu_layer, capture, surface->target,
                                           surface->target_width, surface->target_height, main_view != 0, message,
                                           hooked ? nullptr : &writes, hooked ? &lighting : nullptr, 0.0f),
                                message);
    }
    apply_metadata_writes(writes);
    // The count is read before it is raised, so this logs at 0, 25, 50, provided that scene has
    // writes.
    if (!writes.empty() && (front.scenes == 0 || front.scenes % 25 == 0)) {
        const size_t environment = size_t(std::count_if(writes.begin(), writes.end(), [](const MetadataWrite& w) {
            return w.writer == ENVIRONMENT_UV_WRITER;
        }));
        std::fprintf(stderr, "[direct] scene_metadata writes=%zu environment_uv_writes=%zu\n", writes.size(),
                     environment);
    }
    // Has to follow the draw, whose pixels it reads.
    if (kind == SceneDestination::thumbnail) read_back_thumbnail(*surface, destination, call_site);
    front.scenes += 1;
    if (at_cadence(front.scenes)) {
        const GpuLayerCounters counters = gpu_layer_counters(front.gpu_layer);
        // Times are nanoseconds divided down to milliseconds. The submit figure covers everything
        // since the capture, including metadata writes and a thumbnail's read-back.
        std::fprintf(stderr,
                     "[direct] scene=%llu capture=%.3fms submit=%.3fms triangles=%zu total_batches=%llu "
                     "resources=%u\n",
                     static_cast<unsigned long long>(front.scenes), double(captured - start) / 1000000.0,
                     double(SDL_GetTicksNS() - captured) / 1000000.0, capture.faces.size(),
                     static_cast<unsigned long long>(counters.total_batches), uint32_t(counters.resources));
    }
}
