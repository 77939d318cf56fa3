// The five shader programs as SPIR-V compiled at build time: each descriptor
// function returns its program's vertex and fragment stage, in that order.
// Resource sets follow SDL_CreateGPUShader: vertex textures 0 and uniforms
// 1, fragment textures 2 and uniforms 3.
#pragma once

#include <SDL3/SDL_gpu.h>

const SDL_GPUShaderCreateInfo* direct_draw_shader_desc();
const SDL_GPUShaderCreateInfo* direct_output_shader_desc();
const SDL_GPUShaderCreateInfo* direct_scene_shader_desc();
const SDL_GPUShaderCreateInfo* direct_shadow_shader_desc();
const SDL_GPUShaderCreateInfo* direct_mask_shader_desc();
