/*
 * Poses a shadow packet into camera space and turns its faces into screen triangles.
 * pose_shadow_vertices chains the node transforms from the root down, then transforms and projects
 * each vertex; the export function copies those results out. pose_shadow_packet starts from the
 * same poses, drops faces by side and far distance, clips the rest at the near plane and projects
 * them again. Integer steps wrap at 32 bits, and the order and width of the float steps affect the
 * rounding, so neither can be rearranged freely.
 */
#include "gpu/scene/shadow_pose.h"

#include <cmath>
#include <cstring>

#include "gpu/scene/lighting.h"

namespace {

// Sums and products go through unsigned because signed overflow is undefined in C++, while
// unsigned wraps modulo 2^32.
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
int32_t s(uint32_t v) { return static_cast<int32_t>(v); }

struct CameraPoint {
    float x, y, z;
};

bool fail(std::string& error_text, const char* text) {
    error_text = text;
    return false;
}

}  // namespace

// Fills 12 integers per node (translation, then a row-major Q15 orientation), 3 floats and 2
// integers per vertex. Node 0 must be the root. On false the vectors may be partly filled.
bool pose_shadow_vertices(const ShadowPacket& p, std::vector<int32_t>& poses, std::vector<float>& camera,
                          std::vector<int32_t>& projected) {
    if (!p.nodes || p.node_count < 1 || p.node_count > 10000 || p.vertex_count > 1000000 ||
        (p.vertex_count != 0 && !p.vertices) || p.near <= 0 || p.far <= p.near || !std::isfinite(p.focal_x) ||
        !(p.focal_x > 0) || !std::isfinite(p.focal_y) || !(p.focal_y > 0) || p.nodes[0].parent != -1)
        return false;
    poses.assign(12 * p.node_count, 0);
    // Root: the camera's view transform.
    {
        // The root's own orientation and position are not read. The camera matrix is transposed,
        // which inverts a rotation, and the rotated position is negated after the shift: a sum of
        // -1 shifts to -1 and gives 1, while a sum of 1 gives 0.
        int32_t* t = &poses[0];
        int32_t* o = t + 3;
        for (int i = 0; i < 3; ++i) {
            uint32_t sum = 0;
            for (int j = 0; j < 3; ++j) {
                o[3 * i + j] = p.camera_orientation[3 * j + i];
                sum += u(o[3 * i + j]) * u(p.camera_position[j]);
            }
            t[i] = s(0u - u(s(sum) >> 15));
        }
    }
    for (uint64_t i = 1; i < p.node_count; ++i) {
        const ShadowNode& n = p.nodes[i];
        // A parent must come before its child, so its pose is already final and one forward pass
        // is enough.
        if (n.parent < 0 || static_cast<uint64_t>(n.parent) >= i) return false;
        const int32_t* pt = &poses[12 * static_cast<uint32_t>(n.parent)];
        const int32_t* po = pt + 3;
        int32_t* t = &poses[12 * i];
        int32_t* o = t + 3;
        for (int j = 0; j < 3; ++j) {
            // The translation is summed in double, whereas the orientation product below wraps in
            // 32 bits and shifts. There 16384 * 16384 = 2^28, shifted by 15, gives 8192: a half
            // times a half is a quarter in Q15.
            double e = 0;
            for (int k = 0; k < 3; ++k) e += static_cast<double>(po[3 * j + k]) * n.position[k];
            t[j] = s(u(pt[j]) + u(trunc_to_i32(e / 32768.0)));
            for (int k = 0; k < 3; ++k) {
                uint32_t sum = 0;
                for (int l = 0; l < 3; ++l) sum += u(po[3 * j + l]) * u(n.orientation[3 * l + k]);
                o[3 * j + k] = s(sum) >> 15;
            }
        }
    }
    camera.assign(3 * p.vertex_count, 0.0f);
    projected.assign(2 * p.vertex_count, 0);
    for (uint64_t i = 0; i < p.vertex_count; ++i) {
        const ShadowVertex& v = p.vertices[i];
        if (v.owner >= p.node_count) return false;
        const int32_t* t = &poses[12 * v.owner];
        const int32_t* o = t + 3;
        const float x = static_cast<float>(v.x), y = static_cast<float>(v.y), z = static_cast<float>(v.z);
        float c[3];
        for (int j = 0; j < 3; ++j) {
            const float r0 = static_cast<float>(o[3 * j] / 32768.0), r1 = static_cast<float>(o[3 * j + 1] / 32768.0),
                        r2 = static_cast<float>(o[3 * j + 2] / 32768.0);
            // The terms are added as translation, z, x, y, with the factors narrowed to float
            // first; another order could change the last bits and so a pixel.
            double sum = static_cast<float>(t[j]);
            sum += static_cast<double>(z) * r2;
            sum += static_cast<double>(x) * r0;
            sum += static_cast<double>(y) * r1;
            c[j] = static_cast<float>(sum);
        }
        for (int j = 0; j < 3; ++j) camera[3 * i + j] = c[j];
        // Projects without near clipping. pose_shadow_packet ignores these values and projects its
        // clipped corners itself.
        projected[2 * i] =
            trunc_to_i32(static_cast<double>(c[0]) * p.focal_x / static_cast<double>(c[2]) + p.centre_x);
        projected[2 * i + 1] =
            trunc_to_i32(static_cast<double>(c[1]) * p.focal_y / static_cast<double>(c[2]) + p.centre_y);
    }
    return true;
}

// A null output is skipped. The others need room for 12 integers per node, 3 floats per vertex and
// 2 integers per vertex; nothing is written on false.
bool export_posed_shadow_vertices(const ShadowPacket* packet, int32_t* poses, float* camera, int32_t* projected) {
    if (!packet) return false;
    std::vector<int32_t> pose_values, projected_values;
    std::vector<float> camera_values;
    if (!pose_shadow_vertices(*packet, pose_values, camera_values, projected_values)) return false;
    if (poses) std::memcpy(poses, pose_values.data(), pose_values.size() * sizeof(int32_t));
    if (camera) std::memcpy(camera, camera_values.data(), camera_values.size() * sizeof(float));
    if (projected) std::memcpy(projected, projected_values.data(), projected_values.size() * sizeof(int32_t));
    return true;
}

// Appends to triangles without clearing it; when a later face is invalid, those of earlier faces
// remain.
bool pose_shadow_packet(const ShadowPacket* packet, std::vector<ShadowTriangle>& triangles, std::string& error_text) {
    if (!packet) return fail(error_text, "invalid source shadow packet");
    const ShadowPacket& p = *packet;
    std::vector<int32_t> poses, projected;
    std::vector<float> camera;
    if (!pose_shadow_vertices(p, poses, camera, projected) || p.face_count > 1000000 ||
        (!p.faces && p.face_count != 0))
        return fail(error_text, "invalid source shadow packet");
    const float near = static_cast<float>(p.near);
    std::vector<CameraPoint> poly, next;
    // One plane cuts a triangle into at most four corners.
    poly.reserve(4), next.reserve(4);
    for (uint64_t fi = 0; fi < p.face_count; ++fi) {
        const ShadowFace& f = p.faces[fi];
        if (f.owner >= p.node_count || f.vertex[0] >= p.vertex_count || f.vertex[1] >= p.vertex_count ||
            f.vertex[2] >= p.vertex_count)
            return fail(error_text, "invalid shadow corner/owner");
        const int32_t* t = &poses[12 * f.owner];
        const int32_t* o = t + 3;
        CameraPoint c[3];
        for (int k = 0; k < 3; ++k) {
            const float* at = &camera[3 * f.vertex[k]];
            c[k] = {at[0], at[1], at[2]};
        }
        // Winding test: the sign of (e1 x e2) . c0 in camera space. Corners (0,0,1), (1,0,1),
        // (0,1,1) give 1 and are dropped; swapping the last two gives -1 and keeps the face.
        // Edge-on faces, at 0, are dropped.
        if (f.flags & 0x08) {
            const float e1x = c[0].x - c[1].x, e1y = c[0].y - c[1].y, e1z = c[0].z - c[1].z;
            const float e2x = c[1].x - c[2].x, e2y = c[1].y - c[2].y, e2z = c[1].z - c[2].z;
            double i = (static_cast<double>(e1y) * e2z - static_cast<double>(e1z) * e2y) * c[0].x;
            i += (static_cast<double>(e1z) * e2x - static_cast<double>(e1x) * e2z) * c[0].y;
            i += (static_cast<double>(e1x) * e2y - static_cast<double>(e1y) * e2x) * c[0].z;
            if (i >= 0) continue;
        } else {
            int32_t side = f.normal_w;
            // Takes the camera's position into the owner's space and dots it with the normal,
            // dividing each term before adding. With an identity orientation, translation
            // (0,0,100) and normal (0,0,-32768), d is -100 for z and side is 100; a plane offset
            // of 40 keeps the face, 150 drops it.
            if (!f.use_normal_w) {
                uint32_t sum = 0;
                for (int k = 0; k < 3; ++k) {
                    double e = 0;
                    for (int q = 0; q < 3; ++q) e += static_cast<double>(o[3 * q + k]) * t[q];
                    const int32_t d = trunc_to_i32(-e / 32768.0);
                    sum += u(s(u(d) * u(f.normal[k])) / 32768);
                }
                side = s(sum);
            }
            if (s(u(side) - u(f.plane_offset)) < 0) continue;
        }
        // One corner at or past far drops the whole face; only the near plane clips.
        bool far_corner = false;
        for (const CameraPoint& k : c) far_corner |= trunc_to_i32(k.z) >= p.far;
        if (far_corner) continue;
        poly.clear();
        // Starting from the last corner makes the closing edge the first one clipped.
        CameraPoint prev = c[2];
        for (const CameraPoint& cur : c) {
            const bool prev_in = prev.z >= near, cur_in = cur.z >= near;
            if (prev_in != cur_in) {
                // The two depths lie on different sides of near, so the divisor is not zero. With
                // near 10, depths 5 and 20 give tt = 1/3, so x from 0 to 30 crosses at 10. Depth
                // is set to near itself, which keeps the later division positive.
                const double tt = (static_cast<double>(near) - prev.z) / (static_cast<double>(cur.z) - prev.z);
                poly.push_back({static_cast<float>(prev.x + tt * (static_cast<double>(cur.x) - prev.x)),
                                static_cast<float>(prev.y + tt * (static_cast<double>(cur.y) - prev.y)), near});
            }
            if (cur_in) poly.push_back(cur);
            prev = cur;
        }
        if (poly.size() < 3) continue;
        struct Point {
            int32_t x, y;
        };
        std::vector<Point> points;
        points.reserve(poly.size());
        for (const CameraPoint& v : poly)
            points.push_back({trunc_to_i32(static_cast<double>(v.x) * p.focal_x / v.z + p.centre_x),
                              trunc_to_i32(static_cast<double>(v.y) * p.focal_y / v.z + p.centre_y)});
        // Fans out from point 0, so four corners give (0,1,2) and (0,2,3). Winding is tested again
        // on whole pixels, which drops triangles that collapsed to zero area.
        for (size_t k = 1; k + 1 < points.size(); ++k) {
            const Point a = points[0], b = points[k], cc = points[k + 1];
            const int32_t cross = s(u(s(u(b.x) - u(a.x))) * u(s(u(cc.y) - u(b.y))) -
                                    u(s(u(cc.x) - u(b.x))) * u(s(u(b.y) - u(a.y))));
            if (cross < 0) triangles.push_back({{{a.x, a.y}, {b.x, b.y}, {cc.x, cc.y}}});
        }
    }
    return true;
}
