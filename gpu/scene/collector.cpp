/*
 * Turns captured faces into screen-space triangles on the CPU. Corners go from node space through
 * the composed world transforms to clip space, are clipped against six planes, then fanned, culled
 * by winding and scaled to pixels. The caller's result is written only at the end, so a failure
 * leaves it as it was.
 */
#include "gpu/scene/collector.h"

#include <cmath>
#include <utility>

#include "gpu/scene/projection.h"

namespace {

int32_t to_pixel(double v, int32_t size) {
    // Clamping absorbs rounding at the clip edges. The upper bound is size itself, so a point on
    // the right edge of a 640-pixel width yields 640, not 639.
    if (v < 0) v = 0;
    if (v > size) v = size;
    return static_cast<int32_t>(v);
}

}  // namespace

// Zero or more means inside: x and y lie within -w to w, and z within 0 to w.
double clip_plane_distance(const CollectorVertex& v, uint32_t plane) {
    switch (plane) {
        case 0: return v.w + v.x;
        case 1: return v.w - v.x;
        case 2: return v.w + v.y;
        case 3: return v.w - v.y;
        case 4: return v.z;
        default: return v.w - v.z;
    }
}

bool convert_collector_triangles(const SceneCapture& capture, int32_t width, int32_t height, bool aspect_fix,
                                 CollectorResult& result, std::string& errors, uint64_t capacity) {
    errors.clear();
    const size_t node_count = capture.nodes.size();
    float vp[16];
    std::vector<float> world(12 * capture.node_transforms.size());
    if (node_count != capture.node_transforms.size() ||
        !build_view_projection(capture.camera, width, height, aspect_fix, vp) ||
        !compose_posed_hierarchy(capture.node_transforms.data(), capture.node_transforms.size(), world.data())) {
        errors += "invalid collector hierarchy/camera";
        return false;
    }
    CollectorResult out;
    std::vector<CollectorVertex> poly, next;
    // A convex polygon gains at most one vertex per plane, so 3 + 6 = 9 fit in the space reserved.
    poly.reserve(16), next.reserve(16);
    for (const CapturedFace& face : capture.faces) {
        if (face.node_index >= node_count) {
            errors += "invalid collector face owner";
            return false;
        }
        // Skipped faces do not have their corners checked.
        if (!capture.nodes[face.node_index].drawable || (face.flags & 1)) continue;
        poly.assign(3, CollectorVertex{});
        for (int k = 0; k < 3; ++k) {
            const CapturedCorner& corner = face.corners[k];
            if (corner.node_index >= capture.node_transforms.size() || corner.vertex_index >= capture.vertices.size()) {
                errors += "invalid collector corner owner";
                return false;
            }
            // The corner's own node supplies the matrix, which may differ from the face's node.
            const float* m = &world[12 * corner.node_index];
            const auto& v = capture.vertices[corner.vertex_index];
            double p[4];
            for (int r = 0; r < 3; ++r)
                p[r] = static_cast<double>(m[4 * r]) * v[0] + static_cast<double>(m[4 * r + 1]) * v[1] +
                       static_cast<double>(m[4 * r + 2]) * v[2] + static_cast<double>(m[4 * r + 3]);
            p[3] = 1;
            double clip[4];
            for (int c = 0; c < 4; ++c) {
                double s = 0;
                // Here the second index picks the output component, the reverse of the world
                // matrix above.
                for (int q = 0; q < 4; ++q) s += static_cast<double>(vp[4 * q + c]) * p[q];
                if (!std::isfinite(s)) {
                    errors += "nonfinite collector geometry";
                    return false;
                }
                clip[c] = s;
            }
            poly[k] = {clip[0], clip[1], clip[2], clip[3], 0};
        }
        for (uint32_t plane = 0; plane < 6 && !poly.empty(); ++plane) {
            next.clear();
            CollectorVertex prev = poly.back();
            double dp = clip_plane_distance(prev, plane);
            for (const CollectorVertex& v : poly) {
                const double dv = clip_plane_distance(v, plane);
                if ((dp < 0) != (dv < 0)) {
                    // The signs differ, so the divisor is not zero. Distances -1 and 3 give t =
                    // 0.25. When the previous vertex lies exactly on the plane, t is 0 and a copy
                    // of it is emitted; triangles without area are dropped later.
                    const double t = dp / (dp - dv);
                    next.push_back({prev.x + t * (v.x - prev.x), prev.y + t * (v.y - prev.y),
                                    prev.z + t * (v.z - prev.z), prev.w + t * (v.w - prev.w), 1});
                }
                if (dv >= 0) next.push_back(v);
                prev = v, dp = dv;
            }
            poly.swap(next);
        }
        for (size_t i = 1; i + 1 < poly.size(); ++i) {
            const CollectorVertex* t[3] = {&poly[0], &poly[i], &poly[i + 1]};
            // Guards the divisions by w that follow.
            if (!(t[0]->w > 0 && t[1]->w > 0 && t[2]->w > 0)) continue;
            double area = 0;
            for (int m = 0; m < 3; ++m) {
                const CollectorVertex& a = *t[m];
                const CollectorVertex& b = *t[(m + 1) % 3];
                // Sums to twice the signed area after the divide: (0,0), (1,0), (0,1) give 1, and
                // the reverse order gives -1 and is culled.
                area += (a.x * b.y - b.x * a.y) / (a.w * b.w);
            }
            if (!(area > 0)) continue;
            ++out.front_facing;
            // Counting goes on past the capacity: with room for 100 and 130 front-facing
            // triangles, 100 are stored and front_facing is 130.
            if (out.triangles.size() >= capacity) continue;
            CollectorTriangle tri{};
            tri.face_flag = (face.flags & 0x08) ? 1 : 0;
            int32_t* xy[3][2] = {{&tri.x0, &tri.y0}, {&tri.x1, &tri.y1}, {&tri.x2, &tri.y2}};
            for (int k = 0; k < 3; ++k) {
                *xy[k][0] = to_pixel((t[k]->x / t[k]->w + 1) * 0.5 * width, width);
                *xy[k][1] = to_pixel((1 - t[k]->y / t[k]->w) * 0.5 * height, height);
                // Is 1 for a vertex made by clipping and 0 for an original corner.
                tri.generated[k] = t[k]->generated;
            }
            out.triangles.push_back(tri);
        }
    }
    result.triangles = std::move(out.triangles);
    result.front_facing = out.front_facing;
    return true;
}
