// The GPU path's logger for SDL_GPU failures that have no handling of their
// own: errors end the program, warnings and information are dropped.
// Thread-safety: main thread only (it may end the program from any thread).
#pragma once

#include <cstdint>

enum GpuLogItem : uint32_t {
    GPU_LOG_OK,
    GPU_LOG_SHADER_CREATION_FAILED,
    GPU_LOG_PIPELINE_CREATION_FAILED,
    GPU_LOG_SAMPLER_CREATION_FAILED,
    GPU_LOG_COMMAND_BUFFER_ACQUISITION_FAILED,
    GPU_LOG_TRANSFER_BUFFER_CREATION_FAILED,
    GPU_LOG_TRANSFER_BUFFER_MAP_FAILED,
    GPU_LOG_COPY_PASS_FAILED,
    GPU_LOG_RENDER_PASS_FAILED,
    GPU_LOG_SUBMISSION_FAILED,
    GPU_LOG_FENCE_WAIT_FAILED,
    GPU_LOG_ITEM_COUNT,
};

// Levels 0 (panic) and 1 (error) are fatal, 2 and 3 are ignored. The text is
// "SDL_GPU <item> (<file>:<line>)" and ": <SDL's error>" when SDL has one.
void graphics_log(const char* tag, uint32_t level, uint32_t item, const char* message, uint32_t line,
                  const char* file, void* user_data);
const char* gpu_log_item_name(uint32_t item);

// An SDL_GPU error at the call site.
#define GPU_LOG_ERROR(item) graphics_log("gpu", 1, (item), nullptr, __LINE__, __FILE_NAME__, nullptr)
