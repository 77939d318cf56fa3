/*
 * Draws a GPU target into a colour attachment with gamma applied, as one full-screen triangle
 * whose fragment stage does the sampling. gpu_output checks its input and picks one of two draws:
 * gpu_draw_output spreads the whole target over the attachment, gpu_draw_picture fits only the
 * picture into the attachment's letterbox. Both pass their parameters to draw_full_screen, which
 * records into a pass that is already open. gpu_output_to_target goes from one layer target to
 * another and opens its own pass.
 */
#include <cmath>
#include <numeric>

#include "gpu/front/graphics_log.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/letterbox_palette.h"

namespace {

// One full-screen triangle of `pipeline` over the row's current image.
int draw_full_screen(GpuLayer* layer, SDL_GPURenderPass* pass, const GpuResource* row,
                     SDL_GPUGraphicsPipeline* pipeline, const void* params, uint32_t size) {
    SDL_BindGPUGraphicsPipeline(pass, pipeline);
    SDL_GPUTextureSamplerBinding binding{row->images[row->current].image, layer->point_sampler};
    SDL_BindGPUFragmentSamplers(pass, 0, &binding, 1);
    // Uniforms are pushed to the command buffer, not to the pass, so the pass must have been begun
    // on the layer's own command buffer.
    SDL_PushGPUFragmentUniformData(gpu_layer_commands(layer), 0, params, size);
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    layer->counters.draws += 1;
    return 1;
}

}  // namespace

int gpu_draw_output(GpuLayer* layer, SDL_GPURenderPass* pass, const GpuResource* row, float gamma,
                    SDL_GPUGraphicsPipeline* pipeline, int32_t width, int32_t height) {
    // The fragment stage finds each pixel's texels from the attachment's
    // size; a side whose texels are a whole multiple of it takes blocks of
    // that many without dividing (every window-sized target below the limit).
    struct {
        float mode[4];
        // Texels per pixel on each side, or 0 when the division leaves a rest: a 1600x1200 target
        // gives 2 and 2 on an 800x600 attachment, 0 and 2 on a 1000x600 one. Width and height are
        // divisors here and must not be zero.
        int32_t blocks[4];
    } params = {{1.0f / gamma, layer->flip_vertical ? 1.0f : 0.0f, float(width), float(height)},
                {row->width % width == 0 ? row->width / width : 0, row->height % height == 0 ? row->height / height : 0,
                 0, 0}};
    // The struct is pushed as raw bytes, so a changed field has to be changed in the shader's
    // uniform block too.
    static_assert(sizeof(params) == 32);
    return draw_full_screen(layer, pass, row, pipeline, &params, sizeof(params));
}

int gpu_draw_picture(GpuLayer* layer, SDL_GPURenderPass* pass, const GpuResource* row, float gamma, int32_t width,
                     int32_t height) {
    // Both rectangles are fitted from the same logical size, one in the attachment and one in the
    // target, so a pixel's place in the first gives its texels in the second.
    const LetterboxRect into = fit_letterbox_rect(width, height, row->logical_width, row->logical_height);
    const LetterboxRect from = fit_letterbox_rect(row->width, row->height, row->logical_width, row->logical_height);
    struct {
        float mode[4];
        int32_t picture[4];
        int32_t canvas[4];
        // The greatest common divisor reduces the scale to whole numbers: 1600 texels shown on
        // 1200 pixels give 400, so 4 texels cover 3 pixels.
        int32_t unit[4];
    } params = {{1.0f / gamma, layer->flip_vertical ? 1.0f : 0.0f, 0.0f, 0.0f},
                {into.x, into.y, into.width, into.height},
                {from.x, from.y, from.width, from.height},
                {std::gcd(from.width, into.width), std::gcd(from.height, into.height), 0, 0}};
    static_assert(sizeof(params) == 64);
    return draw_full_screen(layer, pass, row, layer->picture_pipeline, &params, sizeof(params));
}

int gpu_output(GpuLayer* layer, SDL_GPURenderPass* pass, GpuHandle target, float gamma, int32_t width,
               int32_t height, bool picture) {
    if (!layer) return 0;
    GpuResource* row = gpu_lookup_handle(layer, target);
    if (!row || !row->is_target) return gpu_layer_fail(layer, "output target is stale");
    // The draws push 1 / gamma, so a zero must be turned away before it becomes an infinity.
    if (!std::isfinite(gamma) || !(gamma > 0.0f)) return gpu_layer_fail(layer, "invalid output gamma");
    if (!gpu_check_limits(layer, width, height)) return gpu_layer_fail(layer, "invalid output size");
    // A target of the attachment's size holds the picture where it is shown.
    if (picture && (row->width != width || row->height != height))
        return gpu_draw_picture(layer, pass, row, gamma, width, height);
    return gpu_draw_output(layer, pass, row, gamma, layer->output_pipeline, width, height);
}

int gpu_output_to_target(GpuLayer* layer, GpuHandle source, GpuHandle destination, float gamma) {
    if (!layer) return 0;
    GpuResource* from = gpu_lookup_handle(layer, source);
    GpuResource* to = gpu_lookup_handle(layer, destination);
    if (!from || !from->is_target || !to || !to->is_target || source == destination)
        return gpu_layer_fail(layer, "invalid output targets");
    if (!std::isfinite(gamma) || !(gamma > 0.0f)) return gpu_layer_fail(layer, "invalid output gamma");
    SDL_GPUColorTargetInfo colour{};
    // The draw goes to the destination's other image; the flip of current after the pass makes it
    // the one that later draws sample.
    colour.texture = to->images[1 - to->current].image;
    colour.load_op = SDL_GPU_LOADOP_DONT_CARE;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(gpu_layer_commands(layer), &colour, 1, nullptr);
    if (!pass) GPU_LOG_ERROR(GPU_LOG_RENDER_PASS_FAILED);
    gpu_draw_output(layer, pass, from, gamma, layer->output_target_pipeline, to->width, to->height);
    SDL_EndGPURenderPass(pass);
    to->current = 1 - to->current;
    gpu_target_differs(to, nullptr);
    return 1;
}
