/*
 * Turns a captured scene and its lighting into one flat face list and submits it as a single GPU
 * request. draw_scene groups faces into blocks by block address, orders the blocks, and sends each
 * to diagnostic_block or material_block, which append to the shared DrawLists. The material cache
 * carries the current palette row, the counters and the once-only log flags from one call to the
 * next. A failure adds its text to errors and returns false; nothing is submitted unless every
 * block succeeded.
 */
#include "gpu/scene/scene_draw.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <unordered_map>

#include "gpu/scene/projection.h"

namespace {

// The 3D-card path keeps at most this many translucent blocks for last.
constexpr size_t GLIDE_DEFERRED_LIMIT = 256;
constexpr uint32_t DIAGNOSTIC_COLOUR_STEP = 0x24BF9;

// Decides only where a block stands in the order. Which list its faces join depends on the pass in
// material_block.
bool is_deferred_type(int32_t type) { return type == -7 || type == -4 || type == -3; }
bool is_gouraud_type(int32_t type) { return type == 22 || type == 23 || type == 24; }

SceneCorner scene_corner(const CapturedCorner& c) { return {c.node_index, c.vertex_index, c.u, c.v}; }

// The two lists are joined, main first, just before the submit. The lit count and shade sum feed
// only the log line.
struct DrawLists {
    std::vector<SceneFace> main;
    std::vector<SceneFace> translucent;
    uint64_t lit_faces = 0;
    uint64_t shade_sum = 0;
};

// Untextured faces in a colour that steps per drawn face, so neighbouring
// faces of a block tell apart.
bool diagnostic_block(const SceneCapture& capture, const std::vector<uint32_t>& faces, const float vp[16],
                      std::vector<float>& world, bool& posed, DrawLists& lists, std::string& errors) {
    // world and posed belong to draw_scene, so the first diagnostic block composes the hierarchy
    // and later ones in the same scene reuse it.
    if (!posed) {
        world.resize(capture.node_transforms.size() * 12);
        if (!compose_posed_hierarchy(capture.node_transforms.data(), capture.node_transforms.size(),
                                     world.data())) {
            errors += "invalid diagnostic hierarchy";
            return false;
        }
        posed = true;
    }
    uint32_t step = 0;
    for (uint32_t index : faces) {
        const CapturedFace& face = capture.faces[index];
        if (face.flags & 0x01) continue;
        float clip[12];
        for (int j = 0; j < 3; ++j) {
            const CapturedCorner& corner = face.corners[j];
            // Corners index the transform array, which is separate from the node array that
            // draw_scene checks face owners against, so they need their own test.
            if (corner.node_index >= capture.node_transforms.size() ||
                corner.vertex_index >= capture.vertices.size()) {
                errors += "invalid diagnostic corner";
                return false;
            }
            const float* m = &world[size_t(corner.node_index) * 12];
            const std::array<float, 3>& v = capture.vertices[corner.vertex_index];
            float p[4];
            // The grouping sets the order of rounding; adding in another order can change the last
            // bits and with them the visibility result.
            for (int k = 0; k < 3; ++k)
                p[k] = ((m[k * 4] * v[0] + m[k * 4 + 1] * v[1]) + m[k * 4 + 2] * v[2]) + m[k * 4 + 3];
            p[3] = 1.0f;
            for (int l = 0; l < 4; ++l) {
                float sum = vp[l] * p[0];
                for (int r = 1; r < 4; ++r) sum = sum + vp[r * 4 + l] * p[r];
                clip[j * 4 + l] = sum;
            }
        }
        // Three outcomes: negative is an error that ends the draw, 0 drops the face, and a
        // positive value keeps it.
        const int32_t visible = triangle_visibility(clip, true);
        if (visible < 0) {
            errors += "invalid diagnostic geometry";
            return false;
        }
        if (visible == 0) continue;
        SceneFace record{};
        for (int j = 0; j < 3; ++j) record.corners[j] = scene_corner(face.corners[j]);
        // The step's low byte becomes red and its third byte blue. The first kept face is
        // 0xFF000000; the second, at step 0x24BF9, is 0xFFF94B02. Skipped faces do not advance the
        // step.
        record.colour = 0xFF000000u | (step & 0xFFu) << 16 | (step & 0xFF00u) | ((step >> 16) & 0xFFu);
        record.cull_back = 1;
        lists.main.push_back(record);
        step += DIAGNOSTIC_COLOUR_STEP;
    }
    return true;
}

// The first face speaks for the whole block: its material, node and type are used for all of them.
// The list must not be empty, and draw_scene has already checked the node index.
bool material_block(MaterialCache& cache, GpuLayer* layer, const SceneCapture& capture,
                    const LightingResult& lighting, const std::vector<uint32_t>& faces, uint32_t pass,
                    uint32_t wrap, DrawLists& lists, std::string& errors) {
    const CapturedFace& first = capture.faces[faces.front()];
    // As an unsigned number a negative index becomes very large, so the one bound below catches
    // both ends.
    const uint32_t material_index = uint32_t(first.material_index);
    if (material_index >= capture.materials.size()) {
        errors += "unbound scene material";
        return false;
    }
    const CapturedMaterial& m = capture.materials[material_index];
    const CapturedNode& node = capture.nodes[first.node_index];
    // Pass 2 stays on row 15. Otherwise a lit node uses the first face's flat shade, which is
    // rejected above 31, while an unlit node's row is capped at 31.
    uint32_t block_row = 15;
    if (pass != 2) block_row = node.light_count ? lighting.flat_shades[faces.front()] : std::min(node.shade_row, 31u);
    if (block_row > 31) {
        errors += "lit palette row lies outside the captured bank";
        return false;
    }
    // A lit node whose material lacks the full lit palette takes the unlit path, though its row
    // still comes from the lighting.
    const bool lit = pass != 2 && node.light_count != 0 && m.lit_palette.size() == MATERIAL_PALETTE_ENTRIES;
    // A page keeps the row it was copied with while blocks of the same page
    // follow one another, whatever their own rows.
    if (!lit && m.page_address != cache.last_page_address) {
        cache.last_page_address = m.page_address;
        // Without the palette hook the rows are counted from the other end: row 15 reads row 16,
        // which starts at entry 4096, and row 31 reads row 0.
        const uint32_t k = capture.palette_hooked ? block_row : 31 - block_row;
        std::copy_n(m.palette.begin() + k * 256, 256, cache.palette_row.begin());
    }
    // Flat lit faces may each need a different row. Gouraud faces share the block's row and get
    // their shading from corner brightness instead.
    const bool per_face_rows = lit && !is_gouraud_type(first.type);
    // One slot for each row 0 to 31, kept for this block alone because the rows belong to its
    // material.
    GpuHandle memo[32] = {};
    const GpuHandle block_image = lit ? material_cache_row(memo, m, cache, layer, errors, block_row)
                                      : expand_material(cache, layer, m, cache.palette_row.data(), errors);
    if (!block_image) return false;
    for (uint32_t index : faces) {
        const CapturedFace& face = capture.faces[index];
        if (face.flags & 0x01) continue;
        SceneFace record{};
        // Texture coordinates come from the lighting result rather than the face, so coordinates
        // that lighting has replaced reach the draw.
        for (int j = 0; j < 3; ++j) record.corners[j] = scene_corner(lighting.corner_uvs[index][j]);
        const uint32_t shade = lighting.flat_shades[index];
        record.material = per_face_rows ? material_cache_row(memo, m, cache, layer, errors, shade) : block_image;
        if (!record.material) return false;
        if (lit) {
            lists.lit_faces += 1;
            lists.shade_sum += std::min(31u, per_face_rows ? shade : block_row);
        }
        record.colour = 0xFFFFFFFFu;
        record.mode = int32_t(pass);
        record.repeat = wrap;
        record.cull_back = 1;
        if (is_gouraud_type(face.type)) {
            record.use_brightness = 1;
            // Shade 10 gives 80 and 31 gives 248; from 32 upward the product would pass a byte's
            // range, so it stops at 255.
            for (int c = 0; c < 3; ++c)
                record.brightness[c] = uint8_t(std::min(255u, 8u * lighting.corner_shades[index][c]));
        }
        (pass == 2 ? lists.translucent : lists.main).push_back(record);
    }
    return true;
}

}  // namespace

// Lists the types that are skipped with a log line; a type found neither here nor by
// face_draw_class makes the whole draw fail. The range -15 to 31 also fits the 64-bit log mask in
// draw_scene.
bool is_glide_no_draw_type(int32_t type) {
    return (type >= -15 && type <= -8) || type == -2 || (type >= 4 && type <= 8) || (type >= 10 && type <= 12) ||
           type == 17 || type == 18 || type == 20 || type == 21 || (type >= 25 && type <= 31);
}

bool draw_scene(MaterialCache& cache, GpuLayer* layer, const SceneCapture& capture, GpuHandle target,
                int32_t width, int32_t height, bool aspect_fix, std::string& errors,
                std::vector<MetadataWrite>* metadata_sink, const LightingResult* lighting,
                float source_edge_quantum) {
    errors.clear();
    float vp[16];
    if (!build_view_projection(capture.camera, width, height, aspect_fix, vp)) {
        errors += "invalid scene camera";
        return false;
    }
    LightingResult local;
    if (!lighting) {
        if (!light_scene(capture, vp, local, errors, metadata_sink != nullptr)) return false;
        lighting = &local;
    }
    const size_t face_count = capture.faces.size();
    // material_block indexes these three arrays by face number without further checks, so lighting
    // from a different capture has to be stopped here.
    if (lighting->flat_shades.size() != face_count || lighting->corner_shades.size() != face_count ||
        lighting->corner_uvs.size() != face_count) {
        errors += "prepared lighting does not match scene face count";
        return false;
    }

    // Blocks in the order of their first face; translucent ones go last.
    cache.deferred_blocks = 0;
    // The map only finds a block's faces; its iteration order is unspecified, so the two address
    // lists hold the order.
    std::unordered_map<uint32_t, std::vector<uint32_t>> blocks;
    std::vector<uint32_t> main_blocks, deferred_blocks;
    for (uint32_t i = 0; i < face_count; ++i) {
        const CapturedFace& face = capture.faces[i];
        if (face.node_index >= capture.nodes.size()) {
            errors += "invalid face owner";
            return false;
        }
        if (!capture.nodes[face.node_index].drawable) continue;
        if (face.block_address == 0) {
            errors += "material draw requires a TSS2 capture";
            return false;
        }
        std::vector<uint32_t>& list = blocks[face.block_address];
        // The block's first drawable face decides its class. Faces from blocks A, B, A, C with B
        // deferred give the order A, C, B.
        if (list.empty()) (is_deferred_type(face.type) ? deferred_blocks : main_blocks).push_back(face.block_address);
        list.push_back(i);
    }
    cache.deferred_blocks = deferred_blocks.size();
    if (deferred_blocks.size() > GLIDE_DEFERRED_LIMIT && !cache.deferred_warned) {
        std::fprintf(stderr,
                     "[direct] deferred translucent blocks=%zu exceed the Glide list of 256 (DOS exits with -11); "
                     "drawing all\n",
                     deferred_blocks.size());
        cache.deferred_warned = 1;
    }

    main_blocks.insert(main_blocks.end(), deferred_blocks.begin(), deferred_blocks.end());
    DrawLists lists;
    std::vector<float> world;
    bool posed = false;
    for (uint32_t address : main_blocks) {
        const std::vector<uint32_t>& faces = blocks[address];
        const int32_t type = capture.faces[faces.front()].type;
        uint32_t pass = 0, wrap = 0;
        if (type == 1) {
            if (!diagnostic_block(capture, faces, vp, world, posed, lists, errors)) return false;
        } else if (face_draw_class(type, &pass, &wrap)) {
            if (!material_block(cache, layer, capture, *lighting, faces, pass, wrap, lists, errors)) return false;
        } else if (!is_glide_no_draw_type(type)) {
            errors += "unimplemented scene face type " + std::to_string(type);
            return false;
        } else {
            // Type -15 uses bit 0 and type 31 bit 46. The mask is in the cache, so a type is
            // logged once and not once per scene.
            const uint64_t bit = uint64_t(1) << (uint32_t(type + 15) & 63);
            if (!(cache.no_draw_types & bit)) {
                std::fprintf(stderr, "[direct] glide_no_draw type=%d block=%08x\n", type, address);
                cache.no_draw_types |= bit;
            }
        }
    }

    if (lists.lit_faces > 0) {
        const uint64_t n = cache.submits;
        cache.submits = n + 1;
        // Logs the first lit scene and every 50th after it. Scenes without lit faces do not count.
        if (n % 50 == 0)
            std::fprintf(stderr, "[direct] attack_light lit_faces=%zu mean_shade=%.2f submits=%llu\n",
                         size_t(lists.lit_faces), double(lists.shade_sum) / double(lists.lit_faces),
                         static_cast<unsigned long long>(cache.submits));
    }
    // Pass 2 faces therefore follow all others, even when their block was not deferred.
    lists.main.insert(lists.main.end(), lists.translucent.begin(), lists.translucent.end());

    // The request borrows pointers into the capture and the joined list, so both must stay
    // unchanged until gpu_draw_scene returns.
    SceneDrawInput request{};
    request.target = target;
    request.nodes = capture.node_transforms.data();
    request.node_count = capture.node_transforms.size();
    // front() on an empty vector is undefined, hence the null. Otherwise the pointer runs over all
    // vertices as consecutive groups of three floats.
    request.vertices = capture.vertices.empty() ? nullptr : capture.vertices.front().data();
    request.vertex_count = capture.vertices.size();
    request.faces = lists.main.data();
    request.face_count = lists.main.size();
    std::copy_n(vp, 16, request.view_projection);
    // The other channels are zero from the initialiser, so the target is cleared to opaque black.
    request.clear_colour[3] = 1.0f;
    request.clear = 1;
    request.fog_enabled = capture.fog_enabled;
    request.fog_colour = capture.fog_colour;
    std::copy_n(capture.fog_table, 64, request.fog_table);
    request.fog_depth_scale = 0.0f;
    request.weld_quantum = source_edge_quantum;
    if (!gpu_draw_scene(layer, &request)) {
        errors += gpu_layer_error_text(layer);
        return false;
    }
    // Comes last so that a failed draw leaves the caller's list as it was; on success its old
    // contents are replaced.
    if (metadata_sink) *metadata_sink = lighting->metadata_writes;
    return true;
}
