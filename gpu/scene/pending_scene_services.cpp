#include "gpu/scene/pending_scene_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/renderer_mode.h"
#include "gpu/surface_registry.h"
#include "runtime/arena.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

// PLACEHOLDER: the letterbox maths arrives with the scene path; this is its
// whole contract.
LetterboxRect fit_letterbox_rect(int32_t area_width, int32_t area_height, int32_t content_width,
                                 int32_t content_height) {
    if (area_width <= 0 || area_height <= 0 || content_width <= 0 || content_height <= 0) return {0, 0, 0, 0};
    const double scale = std::min(double(area_width) / content_width, double(area_height) / content_height);
    const int32_t width = std::max(1, int32_t(std::floor(content_width * scale)));
    const int32_t height = std::max(1, int32_t(std::floor(content_height * scale)));
    return {(area_width - width) / 2, (area_height - height) / 2, width, height};
}

// PLACEHOLDER: the posed hierarchy arrives with the scene path; this is its
// contract: parents before children, each world = parent world x local.
bool compose_posed_hierarchy(const void* records, uint64_t count, float* world) {
    if (count > 1000000) return false;
    if (count == 0) return true;
    if (!records || !world) return false;
    const PosedNode* nodes = static_cast<const PosedNode*>(records);
    for (uint64_t i = 0; i < count; ++i) {
        if (nodes[i].parent < -1 || nodes[i].parent >= int64_t(count)) return false;
        for (float f : nodes[i].local)
            if (!std::isfinite(f)) return false;
    }
    std::vector<uint8_t> state(count, 0);  // 0 open, 1 on the walk, 2 composed
    std::vector<uint64_t> walk;
    for (uint64_t start = 0; start < count; ++start) {
        walk.clear();
        for (int64_t n = int64_t(start); n >= 0 && state[n] != 2; n = nodes[n].parent) {
            if (state[n] == 1) return false;
            state[n] = 1;
            walk.push_back(uint64_t(n));
        }
        for (size_t w = walk.size(); w-- > 0;) {
            const uint64_t n = walk[w];
            const float* L = nodes[n].local;
            float* out = world + n * 12;
            if (nodes[n].parent < 0) {
                for (int k = 0; k < 12; ++k) out[k] = L[k];
            } else {
                const float* W = world + uint64_t(nodes[n].parent) * 12;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c) {
                        float s = c == 3 ? W[r * 4 + 3] : 0.0f;
                        s += W[r * 4] * L[c];
                        s += W[r * 4 + 1] * L[4 + c];
                        s += W[r * 4 + 2] * L[8 + c];
                        out[r * 4 + c] = s;
                    }
            }
            for (int k = 0; k < 12; ++k)
                if (!std::isfinite(out[k])) return false;
            state[n] = 2;
        }
    }
    return true;
}

// PLACEHOLDER: shadow posing arrives with the scene path; until then a packet
// poses to no triangles.
bool pose_shadow_packet(const ShadowPacket*, std::vector<ShadowTriangle>&, std::string&) { return true; }

// PLACEHOLDER: the scene path's mouse mapping; this is its whole contract.
bool window_to_guest_coords(const LetterboxRect& rect, int32_t guest_width, int32_t guest_height, float x, float y,
                            float* gx, float* gy) {
    if (!gx || !gy || rect.width <= 0 || rect.height <= 0 || guest_width <= 0 || guest_height <= 0 ||
        !std::isfinite(x) || !std::isfinite(y))
        return false;
    *gx = std::clamp((x - float(rect.x)) * float(guest_width) / float(rect.width), 0.0f, float(guest_width - 1));
    *gy = std::clamp((y - float(rect.y)) * float(guest_height) / float(rect.height), 0.0f, float(guest_height - 1));
    return x >= float(rect.x) && y >= float(rect.y) && x < float(rect.x) + float(rect.width) &&
           y < float(rect.y) + float(rect.height);
}

// PLACEHOLDER: the scene path's commit cache; reads check page by page.
void begin_commit_cache() {
    GuestContext& g = guest();
    g.commit_cache_start = g.commit_cache_end = 0;
    g.commit_cache_enabled = 1;
}
void end_commit_cache() {
    GuestContext& g = guest();
    g.commit_cache_start = g.commit_cache_end = 0;
    g.commit_cache_enabled = 0;
}

// PLACEHOLDER: the scene path's guarded guest read, by its contract.
bool read_guest_memory(uint64_t caller, uint32_t address, void* destination, uint64_t count) {
    if (uint64_t(address) + count > ARENA_SIZE) return false;
    surface_check_cpu_access(caller ? uint32_t(caller) : 0x459320u, address, uint32_t(count), false);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < count) {
        const uint32_t at = uint32_t(address + done);
        const uint64_t page_left = GUEST_PAGE - (at % GUEST_PAGE);
        const uint64_t n = std::min(page_left, count - done);
        if (!arena_range_committed(at, n)) return false;
        std::memcpy(out + done, guest_ptr(at), size_t(n));
        done += n;
    }
    return true;
}

// PLACEHOLDER: the scene path's metadata write, by its contract.
void write_guest_metadata(uint32_t caller, uint32_t address, const void* source, uint64_t count) {
    if (uint64_t(address) + count > ARENA_SIZE) fatal_format("metadata write at %08x leaves the guest arena", address);
    surface_check_cpu_access(caller, address, uint32_t(count), true);
    std::memcpy(guest_ptr(address), source, size_t(count));
}
void write_ui_metadata(uint32_t address, const void* source, uint64_t count) {
    write_guest_metadata(0x401935, address, source, count);
}

// PLACEHOLDER: the scene path's lit palette rows; until it comes the page
// keeps the colours it was read with.
uint32_t build_lit_palette(const LitPaletteParams&, const uint8_t*, uint16_t*) { return 0; }
