/*
 * Produces the two matrix stages of a scene vertex: node space to world in
 * compose_posed_hierarchy, then world to clip space in build_view_projection, which keeps the
 * depth and w terms of perspective_matrix and puts in the camera's own scale and centre. No state
 * survives a call. When a call returns false after its first checks, the output may be partly
 * written.
 */
#include "gpu/scene/projection.h"

#include <cmath>
#include <vector>

// Depth runs backwards: after the divide by w, distance c lands on 1 and d on 0. With c = 1 and d
// = 3, out[10] is -0.5 and out[14] is 1.5, so z = 1 gives 1 / 1 and z = 3 gives 0 / 3.
bool perspective_matrix(float a, float b, float c, float d, float out[16]) {
    if (!out || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !(a > 0) ||
        !(b > 0) || !(c > 0) || !(c < d))
        return false;
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
    out[0] = a / b;
    out[5] = a;
    out[10] = (-c) / (d - c);
    out[11] = 1.0f;
    out[14] = (c * d) / (d - c);
    return true;
}

bool build_view_projection(const CapturedCamera& camera, int32_t width, int32_t height, bool aspect_fix,
                           float out[16]) {
    if (!out || width <= 0 || height <= 0 || camera.surface_width == 0 || camera.surface_height == 0) return false;
    const float sw = static_cast<float>(camera.surface_width);
    const float sh = static_cast<float>(camera.surface_height);
    float sx = (camera.focal_x + camera.focal_x) / sw;
    const float sy = (camera.focal_y + camera.focal_y) / sh;
    // A 640 x 480 surface on a 1920 x 1080 target scales sx by (4/3) / (16/9) = 0.75, so shapes
    // keep their proportions and the wider target shows more at the sides.
    if (aspect_fix) sx = ((sw / sh) / (static_cast<float>(width) / static_cast<float>(height))) * sx;
    if (!std::isfinite(sx) || !(sx > 0)) return false;
    const int32_t far = camera.far > 0xFFFFF ? camera.far : 0xFFFFF;
    float p[16];
    if (!perspective_matrix(sy, 1.0f, static_cast<float>(camera.near), static_cast<float>(far), p)) return false;
    p[0] = sx;
    p[5] = -sy;
    const float cx = static_cast<float>(camera.centre_x);
    const float cy = static_cast<float>(camera.centre_y);
    // View z multiplies these terms and later divides them out, so they shift the image by a
    // constant: centre_x 400 on a surface 640 wide gives 0.25.
    p[8] = (cx + cx) / sw + (-1.0f);
    p[9] = 1.0f - (cy + cy) / sh;
    const float* v = camera.view;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float s = r == 3 ? p[12 + c] : 0.0f;
            // V[r], V[4 + r], V[8 + r]: column r of the view; column 3 is its translation.
            s += p[c] * v[r];
            s += p[4 + c] * v[4 + r];
            s += p[8 + c] * v[8 + r];
            if (!std::isfinite(s)) return false;
            out[r * 4 + c] = s;
        }
    }
    return true;
}

// With parents {1, 2, -1}, the start at node 0 stacks 0, 1, 2 and composes 2, 1, 0, so each
// parent's world is ready for its child.
bool compose_posed_hierarchy(const CapturedTransform* transforms, uint64_t count, float* out) {
    if (count > 1000000) return false;
    if (count == 0) return true;
    if (!transforms || !out) return false;
    std::vector<uint8_t> state(count);
    std::vector<uint32_t> stack;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = i;
        while (state[at] != 2) {
            // The stack is empty between starts, so state 1 here means the parent chain has come
            // back to itself.
            if (state[at] == 1) return false;
            state[at] = 1;
            stack.push_back(static_cast<uint32_t>(at));
            const int32_t parent = transforms[at].parent_index;
            if (parent == -1) break;
            if (parent < 0 || static_cast<uint64_t>(parent) >= count) return false;
            at = static_cast<uint64_t>(parent);
        }
        while (!stack.empty()) {
            const uint32_t n = stack.back();
            stack.pop_back();
            const float* l = transforms[n].local;
            for (int k = 0; k < 12; ++k)
                if (!std::isfinite(l[k])) return false;
            float* o = out + 12ull * n;
            const int32_t parent = transforms[n].parent_index;
            if (parent == -1) {
                for (int k = 0; k < 12; ++k) o[k] = l[k];
            } else {
                const float* w = out + 12ull * static_cast<uint32_t>(parent);
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 4; ++c) {
                        float s = c == 3 ? w[r * 4 + 3] : 0.0f;
                        s += w[r * 4] * l[c];
                        s += w[r * 4 + 1] * l[4 + c];
                        s += w[r * 4 + 2] * l[8 + c];
                        if (!std::isfinite(s)) return false;
                        o[r * 4 + c] = s;
                    }
                }
            }
            state[n] = 2;
        }
    }
    return true;
}
