/*
 * Builds a GpuLayer for a device in one go: shader pairs first, then the pipelines that link them,
 * then three samplers and two 1x1 images. The order matters because a pipeline description only
 * points at the layer's shader pair, which has to be filled before the pipeline is made from it.
 * Failed shaders, pipelines and samplers go to the error log, while a failed 1x1 image tears the
 * layer down and gives null. A process-wide counter goes up with each shader and pipeline creation
 * call.
 */
#include <new>

#include "gpu/front/graphics_log.h"
#include "gpu/layer/gpu_layer.h"
#include "gpu/shaders/shader_programs.h"

namespace {

// Every shader and pipeline the layer has made in this process.
uint64_t compiles = 0;

// Fills a pair that the pipelines read by position: stages[0] goes to out[0], the vertex stage,
// and stages[1] to out[1], the fragment stage.
bool make_shader(GpuLayer* layer, SDL_GPUShader* out[2], const SDL_GPUShaderCreateInfo* stages) {
    for (int i = 0; i < 2; ++i) {
        out[i] = SDL_CreateGPUShader(layer->device, &stages[i]);
        // Counted before the result is looked at, so a failed creation counts too.
        compiles += 1;
        if (!out[i]) GPU_LOG_ERROR(GPU_LOG_SHADER_CREATION_FAILED);
    }
    return true;
}

// What differs between the layer's pipelines. The defaults describe a plain overwrite of an RGBA8
// target: no depth, blending, culling or vertex buffer.
struct PipelineDesc {
    // Points at a pair held in the layer, not a copy, so it sees the handles present when
    // make_pipeline runs.
    SDL_GPUShader* const* shader;
    SDL_GPUTextureFormat colour_format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    bool depth = false;
    bool blend = false;
    bool cull = false;
    // Null means the vertex stage gets no vertex input, and attributes and attribute_count are
    // then ignored.
    const SDL_GPUVertexBufferDescription* buffer = nullptr;
    const SDL_GPUVertexAttribute* attributes = nullptr;
    uint32_t attribute_count = 0;
};

// Turns a description into a pipeline with one colour target and triangle lists. The create info
// points at the local colour description and at the caller's vertex arrays, so these must stay
// alive until the SDL call returns.
SDL_GPUGraphicsPipeline* make_pipeline(GpuLayer* layer, const PipelineDesc& d) {
    SDL_GPUColorTargetDescription colour{};
    colour.format = d.colour_format;
    // Colour is mixed by source alpha, but the alpha written is the source's own. With alpha
    // 128/255, colour becomes about 0.502 of the source plus 0.498 of the target, and the target's
    // alpha becomes 128/255 whatever it was.
    if (d.blend) {
        colour.blend_state.enable_blend = true;
        colour.blend_state.src_color_blendfactor = SDL_GPU_BLENDFACTOR_SRC_ALPHA;
        colour.blend_state.dst_color_blendfactor = SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
        colour.blend_state.color_blend_op = SDL_GPU_BLENDOP_ADD;
        colour.blend_state.src_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ONE;
        colour.blend_state.dst_alpha_blendfactor = SDL_GPU_BLENDFACTOR_ZERO;
        colour.blend_state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
    }
    SDL_GPUGraphicsPipelineCreateInfo info{};
    info.vertex_shader = d.shader[0];
    info.fragment_shader = d.shader[1];
    if (d.buffer) {
        info.vertex_input_state.vertex_buffer_descriptions = d.buffer;
        info.vertex_input_state.num_vertex_buffers = 1;
        info.vertex_input_state.vertex_attributes = d.attributes;
        info.vertex_input_state.num_vertex_attributes = d.attribute_count;
    }
    info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    info.rasterizer_state.cull_mode = d.cull ? SDL_GPU_CULLMODE_BACK : SDL_GPU_CULLMODE_NONE;
    // With culling on, triangles that wind clockwise are the ones dropped.
    info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
    info.rasterizer_state.enable_depth_clip = true;
    info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
    if (d.depth) {
        // Greater depth wins, so the depth image has to start from a low value for anything to
        // pass. Equal depth fails: of two faces at the same depth, the one drawn first stays.
        info.depth_stencil_state.compare_op = SDL_GPU_COMPAREOP_GREATER;
        info.depth_stencil_state.enable_depth_test = true;
        // Holds for blended pipelines too: a translucent face hides whatever is drawn later at a
        // lower depth, so draw order matters.
        info.depth_stencil_state.enable_depth_write = true;
        info.target_info.depth_stencil_format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;
        info.target_info.has_depth_stencil_target = true;
    }
    info.target_info.color_target_descriptions = &colour;
    info.target_info.num_color_targets = 1;
    SDL_GPUGraphicsPipeline* pipeline = SDL_CreateGPUGraphicsPipeline(layer->device, &info);
    compiles += 1;
    if (!pipeline) GPU_LOG_ERROR(GPU_LOG_PIPELINE_CREATION_FAILED);
    return pipeline;
}

SDL_GPUSampler* make_sampler(GpuLayer* layer, SDL_GPUFilter filter, SDL_GPUSamplerAddressMode wrap) {
    SDL_GPUSamplerCreateInfo info{};
    info.min_filter = filter;
    info.mag_filter = filter;
    info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
    info.address_mode_u = wrap;
    info.address_mode_v = wrap;
    info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    info.max_lod = 1000.0f;
    SDL_GPUSampler* sampler = SDL_CreateGPUSampler(layer->device, &info);
    if (!sampler) GPU_LOG_ERROR(GPU_LOG_SAMPLER_CREATION_FAILED);
    return sampler;
}

}  // namespace

// Spans all layers of the process; two equal readings mean nothing was compiled between them.
uint64_t gpu_layer_compiles() { return compiles; }

// The caller keeps ownership of the device and gets a layer to end with gpu_layer_shutdown.
GpuLayer* create_direct_pipelines(SDL_GPUDevice* device, SDL_GPUTextureFormat output_format) {
    if (!device) return nullptr;
    GpuLayer* layer = new (std::nothrow) GpuLayer;
    if (!layer) return nullptr;
    gpu_layer_context_init(layer);
    // Set after gpu_layer_context_init, so nothing that call writes can replace them.
    layer->device = device;
    layer->output_format = output_format;
    layer->flip_vertical = 0;

    // One vertex stage serves every operation's fragment stage.
    make_shader(layer, layer->draw_shader[0], direct_draw_shader_desc(0));
    // Starts at 1 because program 0 got both stages above. Each row holds the same vertex shader
    // handle, so it must be released once, not once per row.
    for (int32_t program = 1; program < DIRECT_DRAW_PROGRAMS; ++program) {
        layer->draw_shader[program][0] = layer->draw_shader[0][0];
        // Only entry [1], the fragment stage, is taken from the program's description.
        layer->draw_shader[program][1] = SDL_CreateGPUShader(device, &direct_draw_shader_desc(program)[1]);
        compiles += 1;
        if (!layer->draw_shader[program][1]) GPU_LOG_ERROR(GPU_LOG_SHADER_CREATION_FAILED);
    }
    make_shader(layer, layer->output_shader, direct_output_shader_desc());
    make_shader(layer, layer->picture_shader, direct_picture_shader_desc());
    make_shader(layer, layer->scene_shader, direct_scene_shader_desc());
    make_shader(layer, layer->shadow_shader, direct_shadow_shader_desc());
    make_shader(layer, layer->mask_shader, direct_mask_shader_desc());
    // Batches read their quads from a vertex buffer, so they have a vertex stage of their own,
    // shared between programs in the same way.
    make_shader(layer, layer->batch_shader[0], direct_batch_shader_desc(0));
    for (int32_t program = 1; program < DIRECT_DRAW_PROGRAMS; ++program) {
        layer->batch_shader[program][0] = layer->batch_shader[0][0];
        layer->batch_shader[program][1] = SDL_CreateGPUShader(device, &direct_batch_shader_desc(program)[1]);
        compiles += 1;
        if (!layer->batch_shader[program][1]) GPU_LOG_ERROR(GPU_LOG_SHADER_CREATION_FAILED);
    }

    // Matches MaskVertex: 8 bytes of position, then three edges of four 32-bit integers at 8, 24
    // and 40, ending at 56. Changing the struct means changing these numbers and the shader inputs
    // together.
    const SDL_GPUVertexBufferDescription mask_buffer{0, 56, SDL_GPU_VERTEXINPUTRATE_VERTEX, 0};
    const SDL_GPUVertexAttribute mask_attributes[4] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 0},
        {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_INT4, 8},
        {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_INT4, 24},
        {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_INT4, 40},
    };
    // Matches SceneVertex: position at 0, texcoord at 12, brightness at 20, colour at 24 and mode
    // at 40, ending at 48.
    const SDL_GPUVertexBufferDescription scene_buffer{0, 48, SDL_GPU_VERTEXINPUTRATE_VERTEX, 0};
    const SDL_GPUVertexAttribute scene_attributes[5] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3, 0},
        {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 12},
        {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT, 20},
        {3, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 24},
        {4, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 40},
    };

    const SDL_GPUVertexBufferDescription batch_buffer{0, sizeof(BatchVertex), SDL_GPU_VERTEXINPUTRATE_VERTEX, 0};
    const SDL_GPUVertexAttribute batch_attributes[3] = {
        {0, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2, 0},
        {1, 0, SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4, 8},
        {2, 0, SDL_GPU_VERTEXELEMENTFORMAT_INT4, 24},
    };
    // Each program gets two pipelines: one without vertex input for a single operation, one fed
    // with BatchVertex corners for many.
    for (int32_t program = 0; program < DIRECT_DRAW_PROGRAMS; ++program) {
        PipelineDesc draw{layer->draw_shader[program]};
        layer->draw_pipeline[program] = make_pipeline(layer, draw);
        PipelineDesc batch{layer->batch_shader[program]};
        batch.buffer = &batch_buffer;
        batch.attributes = batch_attributes;
        batch.attribute_count = 3;
        layer->batch_pipeline[program] = make_pipeline(layer, batch);
    }
    PipelineDesc shadow{layer->shadow_shader};
    layer->shadow_pipeline = make_pipeline(layer, shadow);
    PipelineDesc mask{layer->mask_shader};
    mask.buffer = &mask_buffer;
    mask.attributes = mask_attributes;
    mask.attribute_count = 4;
    layer->mask_pipeline = make_pipeline(layer, mask);
    PipelineDesc output{layer->output_shader};
    output.colour_format = output_format;
    layer->output_pipeline = make_pipeline(layer, output);
    PipelineDesc picture{layer->picture_shader};
    picture.colour_format = output_format;
    layer->picture_pipeline = make_pipeline(layer, picture);
    // The output shaders again, in the default RGBA8 of the layer's own targets: a pipeline's
    // colour format must match its attachment, and the swap chain's may differ.
    PipelineDesc output_target{layer->output_shader};
    layer->output_target_pipeline = make_pipeline(layer, output_target);
    // One description is altered step by step for four pipelines, so each assignment also holds
    // for those after it: opaque, blended, blended with culling, then opaque with culling.
    PipelineDesc scene{layer->scene_shader};
    scene.depth = true;
    scene.buffer = &scene_buffer;
    scene.attributes = scene_attributes;
    scene.attribute_count = 5;
    layer->scene_opaque_pipeline = make_pipeline(layer, scene);
    scene.blend = true;
    layer->scene_blend_pipeline = make_pipeline(layer, scene);
    scene.cull = true;
    layer->scene_blend_cull_pipeline = make_pipeline(layer, scene);
    scene.blend = false;
    layer->scene_opaque_cull_pipeline = make_pipeline(layer, scene);

    layer->point_sampler = make_sampler(layer, SDL_GPU_FILTER_NEAREST, SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE);
    layer->linear_sampler = make_sampler(layer, SDL_GPU_FILTER_LINEAR, SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE);
    layer->repeat_sampler = make_sampler(layer, SDL_GPU_FILTER_LINEAR, SDL_GPU_SAMPLERADDRESSMODE_REPEAT);

    const uint32_t zero = 0;
    const uint32_t white = 0xFFFFFFFFu;
    bool ok = gpu_make_image(layer, &layer->placeholder_packed, 1, 1, SDL_GPU_TEXTUREFORMAT_R32_UINT, false, &zero);
    // Skipped when the first image failed, so ok is true only if both were made.
    if (ok)
        ok = gpu_make_image(layer, &layer->placeholder_colour, 1, 1, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, false,
                            &white);
    if (!ok) {
        // The layer may reach shutdown here with one or both images still null and no frame begun.
        gpu_layer_shutdown(layer);
        return nullptr;
    }
    return layer;
}
