// The scene draw at three sizes, with and without translucent faces: a grid
// of textured quads over a 640 x 480 target, every seventh quad translucent
// in the blended scenes. Each scene's picture is checked against pixels
// worked out on the host before any timing. A frame is the draw, the
// layer's frame end and its submission; printed are the main thread's CPU
// time and the wall time until the GPU is done, at frame 10 and frame 1,000
// (--frames=N for another last frame, at least 10: the test suite's run
// takes 10), with the draws and submits a frame takes. (The software
// renderer draws the game's own scene lists, not these inputs, so there is
// no ratio here.) It takes the flags its users pass to the other
// benchmarks: --benchmark_filter=REGEX picks scenes by name (a scene left
// out says so), --benchmark_list_tests lists them, --benchmark_repetitions=N
// runs each scene's frames N times and prints each figure's median, and the
// aggregates-only flags change nothing, since every line is one already.
#include <SDL3/SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "gpu/layer/gpu_layer.h"
#include "gpu/scene/projection.h"

namespace {

constexpr int W = 640, H = 480;
int FRAMES = 1000;
constexpr uint32_t TEXEL = 0xFFFF00FFu;          // magenta, opaque
constexpr uint32_t BLENDED = 0x80800080u;        // the same at 128/255 over black
constexpr uint32_t CLEAR = 0xFF000000u;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wall_seconds() { return double(SDL_GetTicksNS()) * 1e-9; }

struct Scene {
    std::vector<float> vertices;
    std::vector<SceneFace> faces;
    std::vector<uint32_t> expected;
};

// columns x rows quads of cw x ch pixels from the top-left corner.
Scene make_scene(int columns, int rows, int cw, int ch, bool blended, GpuHandle material) {
    Scene s;
    s.expected.assign(size_t(W) * H, CLEAR);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const uint32_t base = uint32_t(s.vertices.size() / 3);
            const float x0 = float(c * cw), y0 = float(r * ch), x1 = x0 + float(cw), y1 = y0 + float(ch);
            for (float v : {x0, y0, 0.5f, x1, y0, 0.5f, x0, y1, 0.5f, x1, y1, 0.5f}) s.vertices.push_back(v);
            const bool translucent = blended && (r * columns + c) % 7 == 6;
            SceneFace f{};
            f.material = material;
            f.colour = 0xFFFFFFFFu;
            f.mode = translucent ? 2 : 0;
            f.cull_back = 1;
            const uint32_t corners[2][3] = {{base, base + 2, base + 1}, {base + 1, base + 2, base + 3}};
            for (const auto& tri : corners) {
                for (int k = 0; k < 3; ++k) f.corners[k] = {0, tri[k], 0.5f, 0.5f};
                s.faces.push_back(f);
            }
            for (int y = r * ch; y < (r + 1) * ch; ++y)
                for (int x = c * cw; x < (c + 1) * cw; ++x) s.expected[size_t(y) * W + x] = translucent ? BLENDED : TEXEL;
        }
    return s;
}

// The value of "--name=value" or "--name" (an empty value), else null.
const char* flag_value(const char* arg, const char* name) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return nullptr;
    return arg[n] == '=' ? arg + n + 1 : arg[n] == '\0' ? arg + n : nullptr;
}

bool whole_number(const char* text, long least, long most, long& n) {
    char* end = nullptr;
    n = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && n >= least && n <= most;
}

// Google Benchmark's spelling of a boolean flag: bare, or true/false and their kin.
bool yes_or_no(const char* text, bool& value) {
    for (const char* yes : {"", "true", "1", "yes", "t", "y"})
        if (std::strcmp(text, yes) == 0) {
            value = true;
            return true;
        }
    for (const char* no : {"false", "0", "no", "f", "n"})
        if (std::strcmp(text, no) == 0) {
            value = false;
            return true;
        }
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// For the test suite only: MORVANE_BENCH_FRAME_TIMES ("1,27,125": milliseconds,
// one a repetition, taken in turn) stands in for the measured frame times,
// so that a test knows the figures the medians must make of them. A frame's
// CPU time is its repetition's value plus microseconds that set the frames
// of each window of ten apart, out of order (10 a window further on); its
// wall time is twice that. Without the variable nothing changes.
std::vector<double> frame_times_for_test() {
    std::vector<double> ms;
    const char* text = std::getenv("MORVANE_BENCH_FRAME_TIMES");
    for (char* end = nullptr; text && *text; text = *end == ',' ? end + 1 : end) {
        ms.push_back(std::strtod(text, &end));
        if (end == text) return {};
    }
    return ms;
}

double frame_time_for_test(const std::vector<double>& ms, int repetition, int frame) {
    static constexpr int order[10] = {3, 6, 0, 8, 2, 7, 1, 5, 4, 9};
    const int window = (frame - 1) / 10, place = (frame - 1) % 10;
    return (ms[size_t(repetition) % ms.size()] + (10 * window + order[place]) * 1e-3) * 1e-3;
}

}  // namespace

int main(int argc, char** argv) {
    std::string filter;
    bool list = false;
    int repetitions = 1;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        long n = 0;
        bool ok = true;
        if ((value = flag_value(arg, "--frames"))) {
            ok = whole_number(value, 10, 1000000, n);
            FRAMES = int(n);
        } else if ((value = flag_value(arg, "--benchmark_repetitions"))) {
            ok = whole_number(value, 1, 1000, n);
            repetitions = int(n);
        } else if ((value = flag_value(arg, "--benchmark_filter"))) filter = value;
        else if ((value = flag_value(arg, "--benchmark_list_tests"))) ok = yes_or_no(value, list);
        else if ((value = flag_value(arg, "--benchmark_report_aggregates_only")) ||
                 (value = flag_value(arg, "--benchmark_display_aggregates_only"))) {
            bool unused = false;
            ok = yes_or_no(value, unused);
        } else ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "unknown argument %s (--frames=N: at least 10; --benchmark_filter=REGEX, "
                         "--benchmark_list_tests, --benchmark_repetitions=N, --benchmark_*_aggregates_only)\n",
                         arg);
            return 1;
        }
    }
    std::regex picked;
    try {
        picked = std::regex(filter.empty() || filter == "all" ? "." : filter);
    } catch (const std::regex_error&) {
        std::fprintf(stderr, "--benchmark_filter=%s is no regular expression\n", filter.c_str());
        return 1;
    }
    struct Size {
        const char* name;
        int columns, rows, cw, ch;
    } sizes[] = {{"200", 10, 10, 64, 48}, {"2048", 32, 32, 20, 15}, {"20000", 125, 80, 5, 6}};
    const auto scene_name = [](const Size& size, bool blended) {
        return std::string("scene_") + size.name + (blended ? "_blended" : "_opaque");
    };
    int matched = 0;
    for (const Size& size : sizes)
        for (bool blended : {false, true})
            if (std::regex_search(scene_name(size, blended), picked)) {
                ++matched;
                if (list) std::printf("%s\n", scene_name(size, blended).c_str());
            }
    if (list) return 0;
    if (matched == 0) std::printf("no scene matches --benchmark_filter=%s\n", filter.c_str());
    for (const Size& size : sizes)
        for (bool blended : {false, true})
            if (!std::regex_search(scene_name(size, blended), picked))
                std::printf("%s not run\n", scene_name(size, blended).c_str());
    if (matched == 0) return 0;
    SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "offscreen", 1);
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (std::filesystem::exists(icd)) SDL_setenv_unsafe("VK_ICD_FILENAMES", icd, 1);
    // SDL would turn SIGTERM into a quit event, and nothing here reads events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return 1;
    SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
    if (!device) {
        std::fprintf(stderr, "no Vulkan device: nothing to measure\n");
        return 0;
    }
    GpuLayer* layer = create_direct_pipelines(device, SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM);
    if (!layer) return 1;
    const GpuHandle target = gpu_create_target(layer, W, H, W, H);
    std::vector<uint32_t> texels(64 * 64, TEXEL);
    const GpuHandle material = gpu_upload_image_default(layer, 64, 64, texels.data(), 64 * 4);
    const PosedNode node{-1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

    SceneDrawInput input{};
    input.target = target;
    input.nodes = &node;
    input.node_count = 1;
    // Pixels to clip space: x / 320 - 1, 1 - y / 240, z as given, w 1.
    input.view_projection[0] = 2.0f / W;
    input.view_projection[5] = -2.0f / H;
    input.view_projection[10] = 1.0f;
    input.view_projection[12] = -1.0f;
    input.view_projection[13] = 1.0f;
    input.view_projection[15] = 1.0f;
    input.clear_colour[3] = 1.0f;
    input.clear = 1;

    const std::vector<double> given = frame_times_for_test();
    int failures = 0;
    for (const Size& size : sizes)
        for (bool blended : {false, true}) {
            if (!std::regex_search(scene_name(size, blended), picked)) continue;
            Scene scene = make_scene(size.columns, size.rows, size.cw, size.ch, blended, material);
            input.vertices = scene.vertices.data();
            input.vertex_count = scene.vertices.size() / 3;
            input.faces = scene.faces.data();
            input.face_count = scene.faces.size();
            // The picture of a frame drawn before the timed ones.
            if (!gpu_draw_scene(layer, &input)) {
                std::fprintf(stderr, "scene refused: %s\n", gpu_layer_error_text(layer));
                return 1;
            }
            gpu_layer_submit(layer);
            gpu_layer_end_frame(layer);
            SDL_WaitForGPUIdle(device);
            GpuResource* row = gpu_lookup_handle(layer, target);
            std::vector<uint8_t> bytes;
            gpu_download_texture(layer, row->images[row->current].image, 0, 0, W, H, bytes);
            std::vector<uint32_t> got(bytes.size() / 4);
            std::memcpy(got.data(), bytes.data(), bytes.size());
            if (got != scene.expected) {
                size_t i = 0;
                while (got[i] == scene.expected[i]) ++i;
                std::fprintf(stderr, "%s triangles%s: pixel %zu,%zu is %08x, expected %08x\n", size.name,
                             blended ? " blended" : "", i % W, i / W, got[i], scene.expected[i]);
                ++failures;
                continue;
            }
            // Each repetition's figures from its own frames; the line shows the median of each.
            std::vector<double> cpu10s, wall10s, cpus, walls;
            GpuLayerCounters before{}, after{};
            for (int repetition = 0; repetition < repetitions; ++repetition) {
                std::vector<double> cpu, wall;
                for (int frame = 1; frame <= FRAMES; ++frame) {
                    if (frame == FRAMES) before = gpu_layer_counters(layer);
                    const double w0 = wall_seconds(), c0 = thread_seconds();
                    if (!gpu_draw_scene(layer, &input)) {
                        std::fprintf(stderr, "scene refused: %s\n", gpu_layer_error_text(layer));
                        return 1;
                    }
                    gpu_layer_submit(layer);
                    gpu_layer_end_frame(layer);
                    cpu.push_back(thread_seconds() - c0);
                    SDL_WaitForGPUIdle(device);
                    wall.push_back(wall_seconds() - w0);
                    if (!given.empty()) {
                        cpu.back() = frame_time_for_test(given, repetition, frame);
                        wall.back() = 2 * cpu.back();
                    }
                    if (frame == FRAMES) after = gpu_layer_counters(layer);
                }
                const auto window = [](const std::vector<double>& v, int last) {
                    return median(std::vector<double>(v.begin() + (last - 10), v.begin() + last)) * 1000.0;
                };
                cpu10s.push_back(window(cpu, 10));
                wall10s.push_back(window(wall, 10));
                cpus.push_back(window(cpu, FRAMES));
                walls.push_back(window(wall, FRAMES));
            }
            const double cpu10 = median(cpu10s), wall10 = median(wall10s), cpu_last = median(cpus),
                         wall_last = median(walls);
            const bool goal = blended && size.columns == 32;
            std::printf("scene %5s triangles %-8s cpu %.3f ms  wall %.3f ms (frame 10)   cpu %.3f ms  wall %.3f ms "
                        "(frame %d)   draws %llu  submits %llu per frame%s%s\n",
                        size.name, blended ? "blended" : "opaque", cpu10, wall10, cpu_last, wall_last, FRAMES,
                        (unsigned long long)(after.total_batches - before.total_batches),
                        (unsigned long long)(after.submits - before.submits),
                        goal ? "   wall goal 20 ms: " : "",
                        !goal ? "" : std::max(wall10, wall_last) <= 20.0 ? "within" : "over");
            std::fflush(stdout);
        }
    gpu_release_handle(layer, material);
    gpu_release_handle(layer, target);
    gpu_layer_shutdown(layer);
    SDL_DestroyGPUDevice(device);
    return failures ? 1 : 0;
}
