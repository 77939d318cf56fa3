/*
 * Checks that levels above 1 print nothing, that levels 1 and 0 end the program with the full
 * text, and that item numbers past the table get a fallback name.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "gpu/front/graphics_log.h"
#include "gpu/front/tests/fatal_folder.h"

TEST(GraphicsLog, WarningsAreSilentAndErrorsFatal) {
    ::testing::internal::CaptureStderr();
    graphics_log("gpu", 2, GPU_LOG_SHADER_CREATION_FAILED, "ignored", 12, "x.cpp", nullptr);
    graphics_log("gpu", 3, GPU_LOG_SUBMISSION_FAILED, nullptr, 12, "x.cpp", nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SDL_setenv_unsafe("TS_QUIET", "1", 1);
    FatalFolder folder;
    // With SDL's error cleared there is no detail to add, so the line must end right after the
    // bracket.
    EXPECT_DEATH(
        {
            SDL_ClearError();
            graphics_log("gpu", 1, GPU_LOG_SHADER_CREATION_FAILED, nullptr, 12, "x.cpp", nullptr);
        },
        "\\[direct\\] FATAL: SDL_GPU SHADER_CREATION_FAILED \\(x\\.cpp:12\\)\n");
    EXPECT_DEATH(
        {
            SDL_SetError("no memory");
            graphics_log("gpu", 0, GPU_LOG_FENCE_WAIT_FAILED, nullptr, 7, "y.cpp", nullptr);
        },
        "FATAL: SDL_GPU FENCE_WAIT_FAILED \\(y\\.cpp:7\\): no memory\n");
    // The last item and the first number after it pin the bound of the table.
    EXPECT_STREQ(gpu_log_item_name(GPU_LOG_ITEM_COUNT - 1), "FENCE_WAIT_FAILED");
    EXPECT_STREQ(gpu_log_item_name(GPU_LOG_ITEM_COUNT), "unknown item");
    EXPECT_STREQ(gpu_log_item_name(0xFFFFFFFFu), "unknown item");
}
