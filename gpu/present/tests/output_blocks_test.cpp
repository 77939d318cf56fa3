// The output over window-sized targets: from the game's screen size up each
// window pixel shows the one texel the output always showed; elsewhere the
// picture box-filtered into the window's letterbox.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gpu/gpu_path.h"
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

// A probe, run by hand (--gtest_also_run_disabled_tests) on two builds: one
// digest a window size of the presented frames from the screen size up, of
// a picture drawn there, and of one held through a smaller window and back.
// The two builds' lines must be the same.
TEST_F(OutputBlocks, DISABLED_PresentDigests) {
    std::mt19937 random(147);
    std::vector<uint16_t> picture(GW * GH);
    for (uint16_t& p : picture) p = uint16_t(random());
    const auto digest = [](const Image& image) {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : image.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    };
    const std::pair<int, int> windows[] = {{640, 480}, {800, 600}, {1366, 768}, {1920, 1080},
                                           {1280, 960}, {1001, 777}, {16384, 600}};
    for (const auto& [w, h] : windows) {
        open(w, h);
        const Image drawn = show(picture);
        EXPECT_EQ(gpu_draw_line(renderer_front().gpu_layer, [] {
                      RendererOperation scope;
                      return require_gpu_surface(DIB_A).target;
                  }(), 3, 7, 600, 401, 0xF81F, 0), 1);
        capture_stderr_begin();
        present_direct_frame(DIB_A);
        present_swapchain();
        capture_stderr_end();
        const Presenter* p = renderer_front().presenter;
        Image lined{p->width, p->height, {}};
        EXPECT_TRUE(gpu_download_texture(renderer_front().gpu_layer, p->output, 0, 0, uint32_t(p->width),
                                         uint32_t(p->height), lined.bytes));
        std::printf("digest %dx%d drawn %016llx lined %016llx\n", w, h, (unsigned long long)digest(drawn),
                    (unsigned long long)digest(lined));
        for (const auto& [sw, sh] : {std::pair{400, 300}, {2560, 64}}) {
            SDL_SetWindowSize(window, sw, sh);
            SDL_SyncWindow(window);
            capture_stderr_begin();
            present_direct_frame(DIB_A);
            present_swapchain();
            capture_stderr_end();
            SDL_SetWindowSize(window, w, h);
            SDL_SyncWindow(window);
            capture_stderr_begin();
            present_direct_frame(DIB_A);
            present_swapchain();
            capture_stderr_end();
            Image held{p->width, p->height, {}};
            EXPECT_TRUE(gpu_download_texture(renderer_front().gpu_layer, p->output, 0, 0, uint32_t(p->width),
                                             uint32_t(p->height), held.bytes));
            std::printf("digest %dx%d held through %dx%d %016llx\n", w, h, sw, sh,
                        (unsigned long long)digest(held));
        }
        close();
    }
}

// The mean of a channel through the output's gamma (0.8), and back.
int shown_value(double mean) { return int(std::lround(255.0 * std::pow(mean / 255.0, 1.25))); }
double linear(int shown) { return std::pow(shown / 255.0, 0.8); }

// A pipeline of the output's vertex stage and a fragment stage of the layer's
// or the test's own, drawing into a colour format of the test's choosing.
SDL_GPUGraphicsPipeline* output_like_pipeline(SDL_GPUDevice* device, SDL_GPUShader* vertex, SDL_GPUShader* fragment,
                                              SDL_GPUTextureFormat format) {
    SDL_GPUColorTargetDescription colour{};
    colour.format = format;
    SDL_GPUGraphicsPipelineCreateInfo info{};
    info.vertex_shader = vertex;
    info.fragment_shader = fragment;
    info.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;
    info.rasterizer_state.fill_mode = SDL_GPU_FILLMODE_FILL;
    info.rasterizer_state.cull_mode = SDL_GPU_CULLMODE_NONE;
    info.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
    info.rasterizer_state.enable_depth_clip = true;
    info.multisample_state.sample_count = SDL_GPU_SAMPLECOUNT_1;
    info.target_info.color_target_descriptions = &colour;
    info.target_info.num_color_targets = 1;
    return SDL_CreateGPUGraphicsPipeline(device, &info);
}

// The picture's box filter drawn unrounded: red in a one-channel float image
// of the window's size, at gamma 1, so each pixel is its weights' sum.
struct FloatPicture {
    FloatPicture(GpuLayer* layer, int width, int height) : layer(layer), width(width), height(height) {
        pipeline = output_like_pipeline(layer->device, layer->picture_shader[0], layer->picture_shader[1],
                                        SDL_GPU_TEXTUREFORMAT_R32_FLOAT);
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_R32_FLOAT;
        info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET | SDL_GPU_TEXTUREUSAGE_SAMPLER;
        info.width = uint32_t(width);
        info.height = uint32_t(height);
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        image = SDL_CreateGPUTexture(layer->device, &info);
    }
    ~FloatPicture() {
        if (pipeline) SDL_ReleaseGPUGraphicsPipeline(layer->device, pipeline);
        if (image) SDL_ReleaseGPUTexture(layer->device, image);
    }
    std::vector<float> draw(GpuHandle target) {
        SDL_GPUColorTargetInfo colour{};
        colour.texture = image;
        colour.load_op = SDL_GPU_LOADOP_CLEAR;
        colour.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(gpu_layer_commands(layer), &colour, 1, nullptr);
        SDL_GPUGraphicsPipeline* own = layer->picture_pipeline;
        layer->picture_pipeline = pipeline;
        gpu_draw_picture(layer, pass, gpu_lookup_handle(layer, target), 1.0f, width, height);
        layer->picture_pipeline = own;
        SDL_EndGPURenderPass(pass);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(gpu_download_texture(layer, image, 0, 0, uint32_t(width), uint32_t(height), bytes));
        std::vector<float> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    GpuLayer* layer;
    int width, height;
    SDL_GPUGraphicsPipeline* pipeline = nullptr;
    SDL_GPUTexture* image = nullptr;
};

// The box filter of a guest picture of 0 and 1 at one window pixel: the part
// of the pixel each guest pixel covers, in the letterbox rectangle r.
double box_mean(const std::vector<uint8_t>& white, const LetterboxRect& r, int x, int y) {
    const double sx = double(GW) / r.width, sy = double(GH) / r.height;
    const double x0 = (x - r.x) * sx, x1 = x0 + sx, y0 = (y - r.y) * sy, y1 = y0 + sy;
    double sum = 0;
    for (int gy = int(std::floor(y0)); gy < int(std::ceil(y1)); ++gy)
        for (int gx = int(std::floor(x0)); gx < int(std::ceil(x1)); ++gx) {
            if (gx < 0 || gy < 0 || gx >= GW || gy >= GH || !white[size_t(gy) * GW + gx]) continue;
            sum += (std::min(x1, gx + 1.0) - std::max(x0, double(gx))) * (std::min(y1, gy + 1.0) - std::max(y0, double(gy)));
        }
    return sum / (sx * sy);
}

struct SmallWindow {
    int width, height;
    bool exact;  // a whole number of guest pixels a window pixel
    // The window the target was made for, when another (its canvas
    // letterboxed inside it): the window has changed since.
    int made_width = 0, made_height = 0;
};
constexpr SmallWindow SMALL_WINDOWS[] = {{400, 300, false}, {639, 479, false}, {100, 75, false},
                                         {800, 200, false}, {320, 240, true},  {160, 120, true},
                                         // The target's width, then its height, the window's own.
                                         {640, 300, false}, {500, 480, false}};

// Below the screen size each guest column and row reaches the window with the
// box filter's weight: its width (height) in window pixels over the picture's
// rows (columns). One-pixel lines sixteen apart, at each of the sixteen
// offsets, each line's pixels summed unrounded; a whole scale gives the
// weight exactly. Rows once more under the layer's vertical mirror, and a
// target still of a wider window's size.
TEST_F(OutputBlocks, BelowTheScreenSizeEachGuestLineHasTheBoxFiltersWeight) {
    std::vector<SmallWindow> windows(std::begin(SMALL_WINDOWS), std::end(SMALL_WINDOWS));
    windows.push_back({400, 300, false, 1000, 480});
    for (const SmallWindow& w : windows) {
        open(w.made_width ? w.made_width : w.width, w.made_width ? w.made_height : w.height);
        GpuLayer* layer = renderer_front().gpu_layer;
        // Released before the renderer's device.
        auto floats_made = std::make_unique<FloatPicture>(layer, w.width, w.height);
        FloatPicture& floats = *floats_made;
        ASSERT_NE(floats.pipeline, nullptr) << SDL_GetError();
        const LetterboxRect r = fit_letterbox_rect(w.width, w.height, GW, GH);
        for (const int pass : {0, 1, 2}) {
            const bool columns = pass == 0, mirrored = pass == 2;
            if (mirrored && w.width != 400) continue;
            if (mirrored && w.made_width) continue;
            const std::string name = std::to_string(w.width) + "x" + std::to_string(w.height) +
                                     (w.made_width ? " from " + std::to_string(w.made_width) : std::string()) +
                                     (columns ? " columns" : " rows") + (mirrored ? " mirrored" : "");
            const double scale = columns ? double(r.width) / GW : double(r.height) / GH;
            const int across = columns ? r.height : r.width;
            int wrong = 0;
            for (int offset = 0; offset < 16; ++offset) {
                std::vector<uint16_t> picture(GW * GH, 0);
                for (int y = 0; y < GH; ++y)
                    for (int x = 0; x < GW; ++x)
                        if ((columns ? x : y) % 16 == offset) picture[size_t(y) * GW + x] = 0xFFFF;
                show(picture);
                layer->flip_vertical = mirrored;
                const std::vector<float> shown = floats.draw([] {
                    RendererOperation scope;
                    return require_gpu_surface(DIB_A).target;
                }());
                layer->flip_vertical = 0;
                double all = 0;
                for (float v : shown) all += v;
                for (int line = offset; line < (columns ? GW : GH); line += 16) {
                    // The window pixels along the axis that the line covers.
                    const int at = columns ? r.x : r.y;
                    const int shown_line = mirrored ? GH - 1 - line : line;
                    const int first = at + int(std::floor(shown_line * scale));
                    const int end = at + int(std::ceil((shown_line + 1) * scale));
                    double weight = 0;
                    for (int a = first; a < end; ++a)
                        for (int b = 0; b < (columns ? w.height : w.width); ++b)
                            weight += columns ? shown[size_t(b) * w.width + a] : shown[size_t(a) * w.width + b];
                    all -= weight;
                    const double want = scale * across;
                    const bool fits = w.exact ? weight == want : std::abs(weight - want) <= 0.02 * want;
                    if (!fits && wrong++ < 6)
                        ADD_FAILURE() << name << ": guest line " << line << " weighs " << weight << ", the box filter's "
                                      << want;
                }
                // Nothing anywhere else, the bars included.
                EXPECT_NEAR(all, 0.0, 1e-3) << name << " offset " << offset;
            }
            EXPECT_EQ(wrong, 0) << name;
        }
        floats_made.reset();
        close();
    }
}

// And the presented frame of a picture of one-pixel detail is the box
// filter's through the output's gamma, within a level or two (exactly at a
// whole scale), with black bars.
TEST_F(OutputBlocks, BelowTheScreenSizeThePresentIsTheBoxFilterOfThePicture) {
    std::mt19937 random(147);
    std::vector<uint8_t> white(GW * GH);
    std::vector<uint16_t> picture(GW * GH);
    for (size_t i = 0; i < picture.size(); ++i) {
        white[i] = uint8_t(random() & 1);
        picture[i] = white[i] ? 0xFFFF : 0;
    }
    for (const SmallWindow& w : SMALL_WINDOWS) {
        const std::string name = std::to_string(w.width) + "x" + std::to_string(w.height);
        open(w.width, w.height);
        const Image shown = show(picture);
        ASSERT_EQ(shown.width, w.width) << name;
        ASSERT_EQ(shown.height, w.height) << name;
        const LetterboxRect r = fit_letterbox_rect(w.width, w.height, GW, GH);
        int wrong = 0, most = 0;
        for (int y = 0; y < w.height; ++y)
            for (int x = 0; x < w.width; ++x) {
                const bool inside = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
                const int want = inside ? shown_value(255.0 * box_mean(white, r, x, y)) : 0;
                for (int c = 0; c < 3; ++c) {
                    const int off = std::abs(shown.at(x, y, c) - want);
                    most = std::max(most, off);
                    if (off > (w.exact || !inside ? 0 : 2) && wrong++ < 4)
                        ADD_FAILURE() << name << ": pixel " << x << "," << y << " shows " << shown.at(x, y, c)
                                      << ", the box filter " << want;
                }
            }
        EXPECT_EQ(wrong, 0) << name << " (at most " << most << " levels off)";
        close();
    }
}

// A surface of a fixed size is shown as it always was, stretched over the
// whole window whatever its shape, no bars: the left half of the picture
// (white) on the window's left half, the right half (green) on its right.
TEST_F(OutputBlocks, AFixedSizeSurfaceIsStretchedOverTheWholeWindow) {
    std::vector<uint16_t> picture(GW * GH);
    for (int y = 0; y < GH; ++y)
        for (int x = 0; x < GW; ++x) picture[size_t(y) * GW + x] = x < GW / 2 ? 0xFFFF : 0x07E0;
    for (const auto& [w, h] : {std::pair{1000, 480}, {800, 700}}) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        start(w, h);
        commit(DIB_A, GW * GH * 2);
        register_gpu_surface(DIB_A, GW * GH * 2, GW, GH, GW * 2, 0, 0);
        const Image shown = show(picture);
        ASSERT_EQ(shown.width, w) << name;
        ASSERT_EQ(shown.height, h) << name;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int red = x < w / 2 ? 255 : 0;
                if ((shown.at(x, y, 1) != 255 || shown.at(x, y, 2) != red) && wrong++ < 4)
                    ADD_FAILURE() << name << ": pixel " << x << "," << y << " shows " << shown.at(x, y, 2) << ","
                                  << shown.at(x, y, 1);
            }
        EXPECT_EQ(wrong, 0) << name;
        close();
    }
}

// A picture held in the screen surface, and a background in another surface
// restored into a third each frame, through windows whose long side once
// capped the target and windows past the image limit, then back: every
// guest pixel of each comes back.
TEST_F(OutputBlocks, HeldPicturesComeBackWholeFromEveryWindow) {
    constexpr uint32_t DIB_C = 0x8300000;
    std::mt19937 random(1470);
    std::vector<uint16_t> picture(GW * GH), background(GW * GH);
    for (uint16_t& p : picture) p = uint16_t(random());
    for (uint16_t& p : background) p = uint16_t(random());
    open(1280, 960);
    make_dib(DIB_B);
    make_dib(DIB_C);
    std::memcpy(guest_ptr(PLAIN), background.data(), background.size() * 2);
    ASSERT_EQ(gpu_copy(0x401000, PLAIN, DIB_B, GW * GH / 2, 4, 1), 1);
    show(picture);
    const auto frame = [&] {
        EXPECT_EQ(gpu_copy(0x401000, DIB_B, DIB_C, GW * GH / 2, 4, 1), 1);
        capture_stderr_begin();
        present_direct_frame(DIB_C);
        present_direct_frame(DIB_A);
        present_swapchain();
        capture_stderr_end();
    };
    const std::pair<int, int> windows[] = {{2560, 64}, {3840, 64}, {16384, 64}, {64, 2560},
                                           {16385, 100}, {100, 16385}, {1280, 960}};
    for (const auto& [w, h] : windows) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        SDL_SetWindowSize(window, w, h);
        SDL_SyncWindow(window);
        int pw = 0, ph = 0;
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        if (pw != w || ph != h) GTEST_SKIP() << "the video driver kept the window size " << name;
        frame();
        size_t wrong_held = 0, wrong_restored = 0;
        const std::vector<uint16_t> held = read_guest_pixels(DIB_A), restored = read_guest_pixels(DIB_C);
        for (size_t i = 0; i < picture.size(); ++i) {
            wrong_held += held[i] != picture[i];
            wrong_restored += restored[i] != background[i];
        }
        EXPECT_EQ(wrong_held, 0u) << name << ": guest pixels of the held picture wrong";
        EXPECT_EQ(wrong_restored, 0u) << name << ": guest pixels of the restored background wrong";
    }
}

// One pixel past the image limit either way the window shows the output
// from its top-left corner, unscaled, black beyond it; the picture is
// letterboxed in the output, box-filtered, and the mouse maps to it there.
TEST_F(OutputBlocks, PastTheImageLimitThePictureIsShownAndMapped) {
    std::vector<uint8_t> white(GW * GH);
    std::vector<uint16_t> picture(GW * GH);
    for (int y = 0; y < GH; ++y)
        for (int x = 0; x < GW; ++x) {
            white[size_t(y) * GW + x] = (x / 5 + y / 7) % 2;
            picture[size_t(y) * GW + x] = white[size_t(y) * GW + x] ? 0xFFFF : 0;
        }
    const int past = GPU_MAX_IMAGE_SIZE + 1;
    for (const auto& [w, h] : {std::pair{past, 100}, {100, past}}) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        open(w, h);
        int pw = 0, ph = 0;
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
        if (pw != w || ph != h) GTEST_SKIP() << "the video driver kept the window size " << name;
        const Image shown = show(picture);
        ASSERT_EQ(shown.width, std::min(w, GPU_MAX_IMAGE_SIZE)) << name;
        ASSERT_EQ(shown.height, std::min(h, GPU_MAX_IMAGE_SIZE)) << name;
        const LetterboxRect r = fit_letterbox_rect(shown.width, shown.height, GW, GH);
        int wrong = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                const bool inside = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
                const int want = inside ? shown_value(255.0 * box_mean(white, r, x, y)) : 0;
                if (std::abs(shown.at(x, y, 1) - want) > (inside ? 2 : 0) && wrong++ < 4)
                    ADD_FAILURE() << name << ": pixel " << x << "," << y << " shows " << shown.at(x, y, 1)
                                  << ", the box filter " << want;
            }
        EXPECT_EQ(wrong, 0) << name;
        // The window shows the output at one window pixel an output pixel.
        EXPECT_EQ(show_blit(shown.width, shown.height, uint32_t(w), uint32_t(h)),
                  (ShowBlit{uint32_t(shown.width), uint32_t(shown.height), uint32_t(shown.width),
                            uint32_t(shown.height), true}))
            << name;
        // Clicks one output pixel inside the picture's corners.
        for (const auto& [ax, ay] : {std::pair{1, 1}, {r.width - 1, r.height - 1}}) {
            SDL_Event click{};
            click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
            click.button.x = float(r.x + ax);
            click.button.y = float(r.y + ay);
            map_mouse_event(&click);
            EXPECT_NEAR(click.button.x, double(ax) * GW / r.width, 1e-2) << name;
            EXPECT_NEAR(click.button.y, double(ay) * GH / r.height, 1e-2) << name;
        }
        close();
    }
}

// Onto the swap chain the output is stretched as before, whatever the two
// sizes; only a swap chain past the image limit on a side takes it unscaled.
TEST(ShowBlit, StretchesUnlessTheSwapChainIsPastTheImageLimit) {
    const int L = GPU_MAX_IMAGE_SIZE;
    const struct {
        int32_t output_width, output_height;
        uint32_t swap_width, swap_height;
        ShowBlit want;
    } cases[] = {
        {640, 480, 640, 480, {640, 480, 640, 480, false}},
        {800, 600, 801, 599, {800, 600, 801, 599, false}},
        {L, 64, uint32_t(L), 64, {uint32_t(L), 64, uint32_t(L), 64, false}},
        {L, 64, uint32_t(L) + 1, 64, {uint32_t(L), 64, uint32_t(L), 64, true}},
        {64, L, 64, uint32_t(L) + 1, {64, uint32_t(L), 64, uint32_t(L), true}},
        {L, 100, 20000, 90, {uint32_t(L), 90, uint32_t(L), 90, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show_blit(c.output_width, c.output_height, c.swap_width, c.swap_height), c.want)
            << c.swap_width << "x" << c.swap_height;
}

}  // namespace
