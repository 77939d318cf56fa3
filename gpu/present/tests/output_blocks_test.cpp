// The output over window-sized targets: each window pixel shows the mean of
// the target's texels under it, which from the game's screen size up is the
// one texel the output always showed.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gpu/layer/gpu_layer.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/tests/direct_fixture.h"
#include "gpu/present/frame_present.h"
#include "gpu/present/presenter.h"
#include "gpu/present/tests/point_output_frag.h"
#include "gpu/scene/letterbox_palette.h"
#include "gpu/surface_registry.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr int GW = 640, GH = 480;

// An image read back: 4 bytes a pixel, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    int at(int x, int y, int channel) const { return bytes[(size_t(y) * width + x) * 4 + channel]; }
};

// The output pipeline of the one-texel fragment stage, in the swap chain's format.
struct PointOutput {
    explicit PointOutput(GpuLayer* layer) : device(layer->device) {
        SDL_GPUShaderCreateInfo stage{};
        stage.code_size = sizeof(point_output_frag_spirv);
        stage.code = reinterpret_cast<const Uint8*>(point_output_frag_spirv);
        stage.entrypoint = "main";
        stage.format = SDL_GPU_SHADERFORMAT_SPIRV;
        stage.stage = SDL_GPU_SHADERSTAGE_FRAGMENT;
        stage.num_samplers = 1;
        stage.num_uniform_buffers = 1;
        fragment = SDL_CreateGPUShader(device, &stage);
        SDL_GPUColorTargetDescription colour{};
        colour.format = layer->output_format;
        SDL_GPUGraphicsPipelineCreateInfo info{};
        info.vertex_shader = layer->output_shader[0];
        info.fragment_shader = fragment;
        info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
        info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
        info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
        info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
        info.rasterizer_state.enable_depth_clip = true;
        info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
        info.target_info.color_target_descriptions = &colour;
        info.target_info.num_color_targets = 1;
        if (fragment) pipeline = SDL_CreateGPUGraphicsPipeline(device, &info);
    }
    ~PointOutput() {
        if (pipeline) SDL_ReleaseGPUGraphicsPipeline(device, pipeline);
        if (fragment) SDL_ReleaseGPUShader(device, fragment);
    }
    SDL_GPUDevice* device;
    SDL_GPUShader* fragment = nullptr;
    SDL_GPUGraphicsPipeline* pipeline = nullptr;
};

class OutputBlocks : public DirectTest {
  protected:
    void SetUp() override {
        DirectTest::SetUp();
        if (IsSkipped()) return;
        commit(PLAIN, GW * GH * 2);
    }
    // The renderer on a window of that size, with the screen surface.
    void open(int width, int height) {
        start(width, height);
        make_dib(DIB_A);
    }
    void close() {
        stop_direct_renderer(window);
        window = nullptr;
        clear_surface_registry();
    }
    // The picture put into the screen surface and presented: the frame drawn.
    Image show(const std::vector<uint16_t>& picture) {
        std::memcpy(guest_ptr(PLAIN), picture.data(), picture.size() * 2);
        EXPECT_EQ(gpu_copy(0x401000, PLAIN, DIB_A, GW * GH / 2, 4, 1), 1);
        capture_stderr_begin();
        present_direct_frame(DIB_A);
        present_swapchain();
        capture_stderr_end();
        const Presenter* p = renderer_front().presenter;
        Image shown{p->width, p->height, {}};
        EXPECT_TRUE(gpu_download_texture(renderer_front().gpu_layer, p->output, 0, 0, uint32_t(p->width),
                                         uint32_t(p->height), shown.bytes));
        return shown;
    }
    // The screen surface's target as made, its current picture.
    Image target() {
        enter_renderer_operation();
        const GpuHandle handle = require_gpu_surface(DIB_A).target;
        leave_renderer_operation();
        GpuResource* row = gpu_lookup_handle(renderer_front().gpu_layer, handle);
        Image image{row->width, row->height, {}};
        EXPECT_TRUE(gpu_download_texture(renderer_front().gpu_layer, row->images[row->current].image, 0, 0,
                                         uint32_t(row->width), uint32_t(row->height), image.bytes));
        return image;
    }
};

// From the screen size up every target is its window's size: each present,
// bars and all, is byte for byte what the output of one texel at the pixel's
// centre showed (and so mirrored, where that rule's own rounding keeps to
// the texel).
TEST_F(OutputBlocks, FromTheScreenSizeUpEveryPresentIsTheTexelUnderEachPixel) {
    std::mt19937 random(143);
    std::vector<uint16_t> picture(GW * GH);
    for (uint16_t& p : picture) p = uint16_t(random());
    const struct {
        int width, height;
        bool mirrored;
    } windows[] = {{640, 480, false}, {800, 600, false}, {1280, 960, false}, {1920, 1080, false},
                   {1001, 777, false}, {640, 480, true}};
    for (const auto& w : windows) {
        const std::string name =
            std::to_string(w.width) + "x" + std::to_string(w.height) + (w.mirrored ? " mirrored" : "");
        open(w.width, w.height);
        GpuLayer* layer = renderer_front().gpu_layer;
        layer->flip_vertical = w.mirrored;
        const Image blocks = show(picture);
        Image texels;
        {
            PointOutput point(layer);
            ASSERT_NE(point.pipeline, nullptr) << SDL_GetError();
            SDL_GPUGraphicsPipeline* own = layer->output_pipeline;
            layer->output_pipeline = point.pipeline;
            texels = show(picture);
            layer->output_pipeline = own;
        }
        EXPECT_EQ(blocks.width, w.width) << name;
        ASSERT_EQ(blocks.bytes.size(), texels.bytes.size()) << name;
        size_t differ = 0;
        for (size_t i = 0; i < blocks.bytes.size(); ++i) differ += blocks.bytes[i] != texels.bytes[i];
        EXPECT_EQ(differ, 0u) << name;
        // Not a black frame equal to another.
        size_t lit = 0;
        for (size_t i = 0; i < blocks.bytes.size(); i += 4) lit += blocks.bytes[i + 1] != 0;
        EXPECT_GT(lit, size_t(GW * GH / 2)) << name;
        close();
    }
}

// The mean of a channel through the output's gamma (0.8), and back.
int shown_value(double mean) { return int(std::lround(255.0 * std::pow(mean / 255.0, 1.25))); }
double linear(int shown) { return std::pow(shown / 255.0, 0.8); }

// Below the screen size the target is k times the window. Pictures of
// one-pixel white columns (then rows) eight apart, at each of the eight
// offsets: each window pixel is the mean of the k x k texels under it; each
// guest line reaches the window with the weight of its texels, which the
// target's scale gives (between floor and ceiling of it, over k); and a line
// stays straight, every pixel along it the same.
TEST_F(OutputBlocks, BelowTheScreenSizeEveryGuestLineReachesTheWindowEvenly) {
    for (const auto& [ww, wh] : {std::pair{639, 479}, {400, 300}, {320, 240}, {160, 120}}) {
        const std::string size = std::to_string(ww) + "x" + std::to_string(wh);
        open(ww, wh);
        for (const bool columns : {true, false})
            for (int offset = 0; offset < 8; ++offset) {
                const std::string name = size + (columns ? " columns " : " rows ") + std::to_string(offset);
                std::vector<uint16_t> picture(GW * GH, 0);
                for (int y = 0; y < GH; ++y)
                    for (int x = 0; x < GW; ++x)
                        if ((columns ? x : y) % 8 == offset) picture[size_t(y) * GW + x] = 0xFFFF;
                const Image shown = show(picture);
                const Image t = target();
                ASSERT_EQ(shown.width, ww);
                ASSERT_EQ(shown.height, wh);
                const int k = t.width / ww;
                ASSERT_EQ(t.width, k * ww) << name;
                ASSERT_EQ(t.height, k * wh) << name;
                int wrong = 0;
                for (int y = 0; y < wh; ++y)
                    for (int x = 0; x < ww; ++x) {
                        double sum = 0;
                        for (int ty = k * y; ty < k * y + k; ++ty)
                            for (int tx = k * x; tx < k * x + k; ++tx) sum += t.at(tx, ty, 0);
                        const int want = shown_value(sum / (k * k));
                        for (int c = 0; c < 3; ++c)
                            if (std::abs(shown.at(x, y, c) - want) > 1 && wrong++ < 4)
                                ADD_FAILURE() << name << ": pixel " << x << "," << y << " shows " << shown.at(x, y, c)
                                              << ", its block's mean " << want;
                    }
                EXPECT_EQ(wrong, 0) << name;
                // Along the lines: the window pixels whose blocks lie inside
                // the picture.
                const LetterboxRect r = fit_letterbox_rect(t.width, t.height, GW, GH);
                const int along_first = ((columns ? r.y : r.x) + k - 1) / k;
                const int along_end = ((columns ? r.y + r.height : r.x + r.width)) / k;
                const int across = columns ? ww : wh;
                const auto pixel = [&](int a, int b) { return columns ? shown.at(a, b, 1) : shown.at(b, a, 1); };
                const auto texel = [&](int a, int b) { return columns ? t.at(a, b, 1) : t.at(b, a, 1); };
                for (int a = 0; a < across; ++a)
                    for (int b = along_first; b < along_end; ++b)
                        if (pixel(a, b) != pixel(a, along_first) && wrong++ < 8)
                            ADD_FAILURE() << name << ": line pixel " << a << " at " << b << " shows " << pixel(a, b)
                                          << ", at " << along_first << " " << pixel(a, along_first);
                // Each guest line's texels across the target, in the middle
                // of the picture, and its weight in the window there.
                const int middle_texel = (columns ? r.y + r.height / 2 : r.x + r.width / 2);
                const int middle = middle_texel / k;
                const double scale = double(columns ? r.width : r.height) / (columns ? GW : GH);
                const int start = columns ? r.x : r.y, end = start + (columns ? r.width : r.height);
                int lines = 0;
                for (int tx = start; tx < end;) {
                    if (texel(tx, middle_texel) == 0) {
                        ++tx;
                        continue;
                    }
                    int last = tx;
                    while (last + 1 < end && texel(last + 1, middle_texel) != 0) ++last;
                    const int count = last - tx + 1;
                    EXPECT_GE(count, int(std::floor(scale))) << name << " line at texel " << tx;
                    EXPECT_LE(count, int(std::ceil(scale))) << name << " line at texel " << tx;
                    double weight = 0;
                    for (int a = tx / k; a <= last / k; ++a) weight += linear(pixel(a, middle));
                    EXPECT_NEAR(weight, double(count) / k, 0.02) << name << " line at texel " << tx;
                    ++lines;
                    tx = last + 1;
                }
                // Every line of the picture at this offset.
                EXPECT_EQ(lines, ((columns ? GW : GH) - offset + 7) / 8) << name;
            }
        close();
    }
}

}  // namespace
