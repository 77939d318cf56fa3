/*
 * Wraps the SPIR-V arrays of the generated headers in constant tables of SDL shader descriptions
 * and hands out pointers to them. The macros paste array names together and call stage() for each
 * entry, which fills in the code, its size and the resource counts. The 2D programs sit in two
 * tables indexed by program number, and the other programs have a vertex and fragment pair each.
 * The tables are filled during static initialisation, so static initialisers in other source files
 * must not rely on their contents. No GPU object is made here; the caller creates shaders from the
 * descriptions.
 */
#include "gpu/shaders/shader_programs.h"

#include <cstdint>

#include "gpu/shaders/direct_batch_shader_frag_0_0.h"
#include "gpu/shaders/direct_batch_shader_frag_0_1.h"
#include "gpu/shaders/direct_batch_shader_frag_1_0.h"
#include "gpu/shaders/direct_batch_shader_frag_1_1.h"
#include "gpu/shaders/direct_batch_shader_frag_2_0.h"
#include "gpu/shaders/direct_batch_shader_frag_2_1.h"
#include "gpu/shaders/direct_batch_shader_frag_3_0.h"
#include "gpu/shaders/direct_batch_shader_frag_3_1.h"
#include "gpu/shaders/direct_batch_shader_frag_4_0.h"
#include "gpu/shaders/direct_batch_shader_frag_4_1.h"
#include "gpu/shaders/direct_batch_shader_frag_5_0.h"
#include "gpu/shaders/direct_batch_shader_frag_5_1.h"
#include "gpu/shaders/direct_batch_shader_frag_6_0.h"
#include "gpu/shaders/direct_batch_shader_frag_6_1.h"
#include "gpu/shaders/direct_batch_shader_frag_7_0.h"
#include "gpu/shaders/direct_batch_shader_frag_7_1.h"
#include "gpu/shaders/direct_batch_shader_frag_8_0.h"
#include "gpu/shaders/direct_batch_shader_frag_8_1.h"
#include "gpu/shaders/direct_batch_shader_frag_9_0.h"
#include "gpu/shaders/direct_batch_shader_frag_9_1.h"
#include "gpu/shaders/direct_batch_shader_frag_10_0.h"
#include "gpu/shaders/direct_batch_shader_frag_10_1.h"
#include "gpu/shaders/direct_batch_shader_frag_11_0.h"
#include "gpu/shaders/direct_batch_shader_frag_11_1.h"
#include "gpu/shaders/direct_batch_shader_frag_12_0.h"
#include "gpu/shaders/direct_batch_shader_frag_12_1.h"
#include "gpu/shaders/direct_draw_shader_frag_0_0.h"
#include "gpu/shaders/direct_draw_shader_frag_0_1.h"
#include "gpu/shaders/direct_draw_shader_frag_1_0.h"
#include "gpu/shaders/direct_draw_shader_frag_1_1.h"
#include "gpu/shaders/direct_draw_shader_frag_2_0.h"
#include "gpu/shaders/direct_draw_shader_frag_2_1.h"
#include "gpu/shaders/direct_draw_shader_frag_3_0.h"
#include "gpu/shaders/direct_draw_shader_frag_3_1.h"
#include "gpu/shaders/direct_draw_shader_frag_4_0.h"
#include "gpu/shaders/direct_draw_shader_frag_4_1.h"
#include "gpu/shaders/direct_draw_shader_frag_5_0.h"
#include "gpu/shaders/direct_draw_shader_frag_5_1.h"
#include "gpu/shaders/direct_draw_shader_frag_6_0.h"
#include "gpu/shaders/direct_draw_shader_frag_6_1.h"
#include "gpu/shaders/direct_draw_shader_frag_7_0.h"
#include "gpu/shaders/direct_draw_shader_frag_7_1.h"
#include "gpu/shaders/direct_draw_shader_frag_8_0.h"
#include "gpu/shaders/direct_draw_shader_frag_8_1.h"
#include "gpu/shaders/direct_draw_shader_frag_9_0.h"
#include "gpu/shaders/direct_draw_shader_frag_9_1.h"
#include "gpu/shaders/direct_draw_shader_frag_10_0.h"
#include "gpu/shaders/direct_draw_shader_frag_10_1.h"
#include "gpu/shaders/direct_draw_shader_frag_11_0.h"
#include "gpu/shaders/direct_draw_shader_frag_11_1.h"
#include "gpu/shaders/direct_draw_shader_frag_12_0.h"
#include "gpu/shaders/direct_draw_shader_frag_12_1.h"
#include "gpu/shaders/direct_batch_shader_vert.h"
#include "gpu/shaders/direct_draw_shader_vert.h"
#include "gpu/shaders/direct_mask_shader_frag.h"
#include "gpu/shaders/direct_mask_shader_vert.h"
#include "gpu/shaders/direct_output_shader_frag.h"
#include "gpu/shaders/direct_output_shader_vert.h"
#include "gpu/shaders/direct_picture_shader_frag.h"
#include "gpu/shaders/direct_scene_shader_frag.h"
#include "gpu/shaders/direct_scene_shader_vert.h"
#include "gpu/shaders/direct_shadow_shader_frag.h"
#include "gpu/shaders/direct_shadow_shader_vert.h"

namespace {

// The size is in bytes, although the code comes as 32-bit words. Only the pointer is stored, so
// the array must live as long as the description, which the namespace-scope arrays do.
SDL_GPUShaderCreateInfo stage(const uint32_t* code, size_t size, SDL_GPUShaderStage which,
                                        uint32_t samplers, uint32_t uniforms) {
    // Zeroing the whole struct sets the counts not passed in, those of storage textures and
    // storage buffers, to 0.
    SDL_GPUShaderCreateInfo info{};
    info.code_size = size;
    info.code = reinterpret_cast<const Uint8*>(code);
    info.entrypoint = "main";
    info.format = SDL_GPU_SHADERFORMAT_SPIRV;
    info.stage = which;
    // These counts must agree with what the SPIR-V declares, because SDL lays out the stage's
    // bindings from them. A shader that gains a texture or a uniform block needs its count changed
    // in the tables below.
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    return info;
}

// Expands to a two-entry array, vertex stage first. STAGES(direct_mask_shader, ...) reads
// direct_mask_shader_vert_spirv and direct_mask_shader_frag_spirv and defines
// direct_mask_shader_stages. The sizeof has to stay in the macro, where the name is still an
// array; inside stage() it would measure a pointer.
#define STAGES(name, vs_samplers, vs_uniforms, fs_samplers, fs_uniforms)                                       \
    const SDL_GPUShaderCreateInfo name##_stages[2] = {                                                         \
        stage(name##_vert_spirv, sizeof(name##_vert_spirv), SDL_GPU_SHADERSTAGE_VERTEX, vs_samplers,           \
              vs_uniforms),                                                                                    \
        stage(name##_frag_spirv, sizeof(name##_frag_spirv), SDL_GPU_SHADERSTAGE_FRAGMENT, fs_samplers,         \
              fs_uniforms),                                                                                    \
    }

// One row of a 2D table: the kind's shared vertex stage without resources, then the fragment stage
// for this code and format with four samplers and one uniform buffer. The name is built by
// pasting, so kind draw, code 3 and format 1 read direct_draw_shader_frag_3_1_spirv, and the
// arguments must be plain tokens, not expressions.
#define DRAW_STAGE(kind, code, format)                                                                 \
    {stage(direct_##kind##_shader_vert_spirv, sizeof(direct_##kind##_shader_vert_spirv),                       \
           SDL_GPU_SHADERSTAGE_VERTEX, 0, 0),                                                                  \
     stage(direct_##kind##_shader_frag_##code##_##format##_spirv,                                              \
           sizeof(direct_##kind##_shader_frag_##code##_##format##_spirv), SDL_GPU_SHADERSTAGE_FRAGMENT, 4, 1)}
// Format 0 comes before format 1 to match direct_draw_program(): code 3 with format 1 is 3 * 2 + 1
// = 7, the eighth row.
#define DRAW_STAGES(kind, code) DRAW_STAGE(kind, code, 0), DRAW_STAGE(kind, code, 1)
// Thirteen codes in two formats give the 26 rows of DIRECT_DRAW_PROGRAMS. The codes must stay in
// ascending order, since a row's position is its program number. An extra row would not compile,
// but a missing one would leave a zeroed description with a null code pointer at the end.
#define ALL_STAGES(kind)                                                                                       \
    DRAW_STAGES(kind, 0), DRAW_STAGES(kind, 1), DRAW_STAGES(kind, 2), DRAW_STAGES(kind, 3),                    \
        DRAW_STAGES(kind, 4), DRAW_STAGES(kind, 5), DRAW_STAGES(kind, 6), DRAW_STAGES(kind, 7),                \
        DRAW_STAGES(kind, 8), DRAW_STAGES(kind, 9), DRAW_STAGES(kind, 10), DRAW_STAGES(kind, 11),              \
        DRAW_STAGES(kind, 12)

const SDL_GPUShaderCreateInfo direct_draw_shader_stages[DIRECT_DRAW_PROGRAMS][2] = {ALL_STAGES(draw)};
// Built from the same list as the draw table, so one program number means the same code and format
// in both.
const SDL_GPUShaderCreateInfo direct_batch_shader_stages[DIRECT_DRAW_PROGRAMS][2] = {ALL_STAGES(batch)};
STAGES(direct_output_shader, 0, 0, 1, 1);
// The first entry is copied from the output program's table, so this definition has to stay below
// that one; entries in one source file are initialised from top to bottom.
const SDL_GPUShaderCreateInfo direct_picture_shader_stages[2] = {
    direct_output_shader_stages[0],
    stage(direct_picture_shader_frag_spirv, sizeof(direct_picture_shader_frag_spirv), SDL_GPU_SHADERSTAGE_FRAGMENT,
          1, 1),
};
// The scene program has a uniform buffer in both stages, so a draw has to supply vertex and
// fragment uniforms separately.
STAGES(direct_scene_shader, 0, 1, 1, 1);
STAGES(direct_shadow_shader, 0, 0, 1, 1);
// The mask program samples nothing, and its only input besides vertices is the vertex uniform
// buffer.
STAGES(direct_mask_shader, 0, 1, 0, 0);

}  // namespace

// The result points at the two stages of one row and stays valid for the whole run. Code 13 would
// give program 26, which is refused with null, as are negative numbers.
const SDL_GPUShaderCreateInfo* direct_draw_shader_desc(int32_t program) {
    return program >= 0 && program < DIRECT_DRAW_PROGRAMS ? direct_draw_shader_stages[program] : nullptr;
}
const SDL_GPUShaderCreateInfo* direct_batch_shader_desc(int32_t program) {
    return program >= 0 && program < DIRECT_DRAW_PROGRAMS ? direct_batch_shader_stages[program] : nullptr;
}
const SDL_GPUShaderCreateInfo* direct_output_shader_desc() { return direct_output_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_picture_shader_desc() { return direct_picture_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_scene_shader_desc() { return direct_scene_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_shadow_shader_desc() { return direct_shadow_shader_stages; }
const SDL_GPUShaderCreateInfo* direct_mask_shader_desc() { return direct_mask_shader_stages; }
