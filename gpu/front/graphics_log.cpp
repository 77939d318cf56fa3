/*
 * Builds one line of text from a failed SDL_GPU step, its call site and SDL's error, and ends the
 * program with it.
 */
#include "gpu/front/graphics_log.h"

#include <SDL3/SDL.h>

#include <string>

#include "gpu/renderer_mode.h"

namespace {

// Indexed by GpuLogItem, so the order must follow the enum.
constexpr const char* ITEM_NAMES[GPU_LOG_ITEM_COUNT] = {
    "OK",
    "SHADER_CREATION_FAILED",
    "PIPELINE_CREATION_FAILED",
    "SAMPLER_CREATION_FAILED",
    "COMMAND_BUFFER_ACQUISITION_FAILED",
    "TRANSFER_BUFFER_CREATION_FAILED",
    "TRANSFER_BUFFER_MAP_FAILED",
    "COPY_PASS_FAILED",
    "RENDER_PASS_FAILED",
    "SUBMISSION_FAILED",
    "FENCE_WAIT_FAILED",
};

}  // namespace

const char* gpu_log_item_name(uint32_t item) { return item < GPU_LOG_ITEM_COUNT ? ITEM_NAMES[item] : "unknown item"; }

void graphics_log(const char*, uint32_t level, uint32_t item, const char* message, uint32_t line, const char* file,
                  void*) {
    if (level > 1) return;
    std::string text = "SDL_GPU ";
    text += gpu_log_item_name(item);
    text += " (";
    text += file ? file : "?";
    text += ":" + std::to_string(line) + ")";
    // A null or empty message falls back to SDL's last error; if that is empty too, the text ends
    // at the closing bracket.
    const char* detail = message && *message ? message : SDL_GetError();
    if (detail && *detail) {
        text += ": ";
        text += detail;
    }
    fatal_with_string(text);
}
