#include "gpu/ops/op_submit.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "gpu/front/renderer_front.h"
#include "gpu/present/render_profile.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/scene.h"

namespace {
constexpr int32_t PROFILE_UPLOAD = 1;
constexpr int32_t PROFILE_COPY = 2;
constexpr int32_t PROFILE_UI = 3;
}  // namespace

void ScreenOp::submit() const {
    ProfileScope region(kind == 4 || kind == 5 ? PROFILE_COPY : PROFILE_UI);
    GpuLayer* layer = renderer_front().gpu_layer;
    const int ok = gpu_run_screen_op(layer, this);
    renderer_require(ok != 0, gpu_layer_error_text(layer));
}

namespace {

// One rectangle of packed words (rows pitch texels apart) as one operation.
void submit_packed(GpuSurface& surface, const TransferRect& used, const uint32_t* first, int32_t pitch, int32_t kind,
                   uint32_t parameter, const uint32_t* lookup) {
    RendererFront& front = renderer_front();
    GpuLayer* layer = front.gpu_layer;
    const GpuHandle image = gpu_upload_op_image(layer, used.width, used.height, first, uint64_t(pitch) * 4);
    renderer_require(image != 0, gpu_layer_error_text(layer));
    GpuHandle lookup_image = 0;
    if (lookup) {
        lookup_image = gpu_upload_image_alt(layer, 256, 28, lookup, 1024);
        renderer_require(lookup_image != 0, gpu_layer_error_text(layer));
    }
    ScreenOp op;
    op.kind = kind;
    op.target = surface.target;
    op.source = image;
    op.x = used.x;
    op.y = used.y;
    op.width = used.width;
    op.height = used.height;
    op.format = surface.format;
    op.value = parameter;
    op.lookup = lookup_image;
    op.submit();
    if (lookup_image) gpu_release_handle(layer, lookup_image);
    gpu_release_handle(layer, image);
    front.uploads += lookup_image ? 2 : 1;
}

}  // namespace

void upload_op_pixels(GpuSurface& surface, const TransferRect& rect, const uint32_t* pixels, int32_t kind,
                      uint32_t parameter, const uint32_t* lookup) {
    if (rect.width <= 0 || rect.height <= 0) return;
    ProfileScope region(PROFILE_UPLOAD);
    // A texel of level 0 leaves its pixel as it was in every kind but 6, so
    // the operation is the rectangle around the others: its neighbours that
    // touch only its clear edges can then share its pass.
    TransferRect used = rect;
    const uint32_t* first = pixels;
    if (kind != 6) {
        int32_t x0 = rect.width, y0 = rect.height, x1 = 0, y1 = 0;
        for (int32_t y = 0; y < rect.height; ++y) {
            const uint32_t* row = pixels + size_t(y) * size_t(rect.width);
            // The row's first such texel, and from the right only what
            // widens the rectangle.
            int32_t left = 0;
            while (left < rect.width && (row[left] >> 16) == 0) ++left;
            if (left == rect.width) continue;
            x0 = std::min(x0, left);
            int32_t right = rect.width;
            while (right > x1 && (row[right - 1] >> 16) == 0) --right;
            x1 = std::max(x1, right);
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
        if (x0 < x1) {
            used = {rect.x + x0, rect.y + y0, x1 - x0, y1 - y0};
            first = pixels + size_t(y0) * size_t(rect.width) + size_t(x0);
        }
        // Each pixel's result depends on its texel and its own old value
        // alone, so columns far apart (a sprite that wraps at the target's
        // right edge into the next row) go as operations of their own on
        // apart pixels, not as one of the whole width between them.
        constexpr int32_t GAP = 64;
        if (x0 < x1 && used.width > 2 * GAP) {
            // Words, not bytes, and apart from the texels: the column loop
            // then runs as vector code.
            std::vector<uint32_t> drawn(size_t(used.width), 0);
            uint32_t* __restrict marks = drawn.data();
            for (int32_t y = 0; y < used.height; ++y) {
                const uint32_t* __restrict row = first + size_t(y) * size_t(rect.width);
                for (int32_t x = 0; x < used.width; ++x) marks[x] |= row[x] >> 16;
            }
            std::vector<std::pair<int32_t, int32_t>> runs;
            for (int32_t x = 0; x < used.width; ++x) {
                if (!drawn[size_t(x)]) continue;
                if (!runs.empty() && x - runs.back().second < GAP)
                    runs.back().second = x + 1;
                else
                    runs.push_back({x, x + 1});
            }
            if (runs.size() > 1) {
                for (const auto& [c0, c1] : runs) {
                    int32_t r0 = used.height, r1 = 0;
                    for (int32_t y = 0; y < used.height; ++y) {
                        const uint32_t* row = first + size_t(y) * size_t(rect.width);
                        if (std::any_of(row + c0, row + c1, [](uint32_t w) { return (w >> 16) != 0; })) {
                            r0 = std::min(r0, y);
                            r1 = y + 1;
                        }
                    }
                    submit_packed(surface, {used.x + c0, used.y + r0, c1 - c0, r1 - r0},
                                  first + size_t(r0) * size_t(rect.width) + size_t(c0), rect.width, kind, parameter,
                                  lookup);
                }
                return;
            }
        }
    }
    submit_packed(surface, used, first, rect.width, kind, parameter, lookup);
}

void commit_cache_scope_enter() { begin_commit_cache(); }
void commit_cache_scope_leave() { end_commit_cache(); }
