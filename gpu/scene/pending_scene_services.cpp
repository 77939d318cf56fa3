#include "gpu/scene/pending_scene_services.h"

#include <cmath>
#include <vector>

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
