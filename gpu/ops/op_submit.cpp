#include "gpu/ops/op_submit.h"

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

void upload_op_pixels(GpuSurface& surface, const TransferRect& rect, const uint32_t* pixels, int32_t kind,
                      uint32_t parameter, const uint32_t* lookup) {
    if (rect.width <= 0 || rect.height <= 0) return;
    RendererFront& front = renderer_front();
    GpuLayer* layer = front.gpu_layer;
    ProfileScope region(PROFILE_UPLOAD);
    const GpuHandle image = gpu_upload_image_alt(layer, rect.width, rect.height, pixels, uint64_t(rect.width) * 4);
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
    op.x = rect.x;
    op.y = rect.y;
    op.width = rect.width;
    op.height = rect.height;
    op.format = surface.format;
    op.value = parameter;
    op.lookup = lookup_image;
    op.submit();
    if (lookup_image) gpu_release_handle(layer, lookup_image);
    gpu_release_handle(layer, image);
    front.uploads += lookup_image ? 2 : 1;
}

void commit_cache_scope_enter() { begin_commit_cache(); }
void commit_cache_scope_leave() { end_commit_cache(); }
