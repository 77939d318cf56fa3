// The six shader programs as SPIR-V compiled at build time: each descriptor
// function returns its program's vertex and fragment stage, in that order.
// Resource sets follow SDL_CreateGPUShader: vertex textures 0 and uniforms
// 1, fragment textures 2 and uniforms 3.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

// The 2D operations' program for one operation code (0..12) and pixel format
// (0, 1), numbered code * 2 + format (null outside): each pair has a fragment
// stage of its own, the vertex stage is shared.
constexpr int32_t DIRECT_DRAW_PROGRAMS = 26;
constexpr int32_t direct_draw_program(int32_t code, int32_t format) { return code * 2 + format; }
const SDL_GPUShaderCreateInfo* direct_draw_shader_desc(int32_t program);
// The same programs for many operations in one draw (BatchVertex corners).
const SDL_GPUShaderCreateInfo* direct_batch_shader_desc(int32_t program);
const SDL_GPUShaderCreateInfo* direct_output_shader_desc();
// The output's vertex stage and the box-filtered picture's fragment stage.
const SDL_GPUShaderCreateInfo* direct_picture_shader_desc();
const SDL_GPUShaderCreateInfo* direct_scene_shader_desc();
const SDL_GPUShaderCreateInfo* direct_shadow_shader_desc();
const SDL_GPUShaderCreateInfo* direct_mask_shader_desc();
