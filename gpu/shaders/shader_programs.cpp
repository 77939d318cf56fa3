#include "gpu/shaders/shader_programs.h"

#include <cstdint>

#include "gpu/shaders/direct_draw_shader_frag.h"
#include "gpu/shaders/direct_draw_shader_vert.h"
#include "gpu/shaders/direct_mask_shader_frag.h"
#include "gpu/shaders/direct_mask_shader_vert.h"
#include "gpu/shaders/direct_output_shader_frag.h"
#include "gpu/shaders/direct_output_shader_vert.h"
#include "gpu/shaders/direct_scene_shader_frag.h"
#include "gpu/shaders/direct_scene_shader_vert.h"
#include "gpu/shaders/direct_shadow_shader_frag.h"
#include "gpu/shaders/direct_shadow_shader_vert.h"

namespace {

SDL_GPUShaderCreateInfo stage(const uint32_t* code, size_t size, SDL_GPUShaderStage which,
                                        uint32_t samplers, uint32_t uniforms) {
    SDL_GPUShaderCreateInfo info{};
    info.code_size = size;
    info.code = reinterpret_cast<const Uint8*>(code);
    info.entrypoint = "main";
    info.format = SDL_GPU_SHADERFORMAT_SPIRV;
    info.stage = which;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    return info;
}

#define STAGES(name, vs_samplers, vs_uniforms, fs_samplers, fs_uniforms)                                       \
    const SDL_GPUShaderCreateInfo name##_stages[2] = {                                                         \
        stage(name##_vert_spirv, sizeof(name##_vert_spirv), SDL_GPU_SHADERSTAGE_VERTEX, vs_samplers,           \
              vs_uniforms),                                                                                    \
        stage(name##_frag_spirv, sizeof(name##_frag_spirv), SDL_GPU_SHADERSTAGE_FRAGMENT, fs_samplers,         \
              fs_uniforms),                                                                                    \
    }

STAGES(direct_draw_shader, 0, 0, 4, 1);
STAGES(direct_output_shader, 0, 0, 1, 1);
STAGES(direct_scene_shader, 0, 1, 1, 1);
STAGES(direct_shadow_shader, 0, 0, 1, 1);
STAGES(direct_mask_shader, 0, 1, 0, 0);

}  // namespace

const SDL_GPUShaderCreateInfo* direct_draw_shader_desc() { return direct_draw_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_output_shader_desc() { return direct_output_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_scene_shader_desc() { return direct_scene_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_shadow_shader_desc() { return direct_shadow_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_mask_shader_desc() { return direct_mask_shader_stages; }
