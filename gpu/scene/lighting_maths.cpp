/*
 * Works out in the game's integer formats how strongly lights reach a face or corner, where an
 * environment map is sampled, and whether a projected triangle can be seen. The two to_local
 * functions bring a light into a node's frame. flat_face_light and gouraud_corner_light form a
 * signed term there, and light_effect scales it by distance and fall-off. A negative effect means
 * light, and both callers flip the sign at the end. The caller's optional carry is the one thing
 * that passes from call to call.
 */
#include <climits>
#include <cmath>
#include <cstring>

#include "gpu/scene/lighting.h"

namespace {

// Wrapping i32 arithmetic in unsigned types.
int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

bool is_light(int32_t kind) { return kind == 1 || kind == 2; }

// Offsets wrap as i32 but are squared in double, so the squares cannot overflow. The root is
// narrowed to float, and light_effect works from that rounded value.
float light_distance(const int32_t* at, const LightEntry& light) {
    double d2 = 0;
    for (int a = 0; a < 3; ++a) {
        const double d = wrap_sub(at[a], light.position[a]);
        d2 += d * d;
    }
    return static_cast<float>(std::sqrt(d2));
}

// e for one light from c and the distance, with the fall-off.
int32_t light_effect(int32_t c, float dist, const LightEntry& light) {
    // A zero distance divides to infinity or NaN, which trunc_to_i32 turns into INT32_MIN.
    int32_t e = light.kind == 2 ? c / 32768 : trunc_to_i32(static_cast<double>(c) / static_cast<double>(dist));
    // The start compares exactly, as the game's vertex lighting does; only the end is narrowed.
    if (static_cast<double>(dist) > static_cast<double>(light.falloff_start)) {
        // Testing the end first keeps a falloff_end of zero or less from becoming a divisor. The
        // factor is measured from zero, not from the start: with start 100, end 400 and distance
        // 300 it is 100/400, so an e of -20 becomes -5.
        if (dist >= static_cast<float>(light.falloff_end))
            e = 0;
        else
            e = trunc_to_i32((static_cast<double>(light.falloff_end) - static_cast<double>(dist)) /
                             static_cast<double>(light.falloff_end) * static_cast<double>(e));
    }
    return e;
}

}  // namespace

int32_t trunc_to_i32(double x) {
    // The range test must come before the cast, since converting an out-of-range double to int32_t
    // is undefined.
    if (!std::isfinite(x) || x >= 2147483648.0 || x < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int32_t fixed_dot_q15(const int32_t* a, const int32_t* b) {
    if (!a || !b) return INT32_MIN;
    double s = static_cast<double>(a[0]) * b[0];
    s += static_cast<double>(a[1]) * b[1];
    s += static_cast<double>(a[2]) * b[2];
    return trunc_to_i32(s / 32768.0);
}

int32_t light_dot(const int32_t* normal, const LightEntry* light) {
    if (!light) return INT32_MIN;
    return fixed_dot_q15(normal, light->kind == 2 ? light->direction : light->position);
}

// Subtracts the translation m[3], m[7], m[11], then multiplies by the transposed 3 x 3 part, which
// inverts the pose only if that part is a pure rotation. out is written last, so a failure leaves
// it untouched and p may alias it.
bool light_point_to_local(const float* m, const int32_t* p, int32_t* out) {
    if (!m || !p || !out) return false;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(m[i])) return false;
    int32_t r[3];
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int k = 0; k < 3; ++k)
            s += static_cast<double>(m[4 * k + i]) * (static_cast<double>(p[k]) - static_cast<double>(m[4 * k + 3]));
        if (!std::isfinite(s) || s >= 2147483648.0 || s < -2147483648.0) return false;
        r[i] = static_cast<int32_t>(s);
    }
    std::memcpy(out, r, sizeof r);
    return true;
}

bool light_direction_to_local(const float* m, const int32_t* orientation, int32_t* out) {
    if (!m || !orientation || !out) return false;
    float rotation[12];
    std::memcpy(rotation, m, sizeof rotation);
    // A direction has no origin, so only the rotation may act on it.
    rotation[3] = rotation[7] = rotation[11] = 0.0f;
    const int32_t axis[3] = {orientation[2], orientation[5], orientation[8]};
    return light_point_to_local(rotation, axis, out);
}

bool flat_face_light(const int32_t* corners, const int32_t* normal, int32_t plane, const LightEntry* lights,
                     uint32_t count, int32_t* carry, uint8_t* shade) {
    if (!corners || !normal || !shade || (count != 0 && !lights) || count > 8) return false;
    int32_t centre[3];
    for (int a = 0; a < 3; ++a) centre[a] = wrap_add(wrap_add(corners[a], corners[3 + a]), corners[6 + a]) / 3;
    int32_t last = carry ? *carry : 0;
    int32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const LightEntry& l = lights[i];
        // An entry that is no light adds the previous contribution again, which for the first
        // entry is the carry from the face before. Skipping such entries would change the shade.
        if (!is_light(l.kind)) {
            total = wrap_add(total, last);
            continue;
        }
        const float dist = light_distance(centre, l);
        const int32_t d = light_dot(normal, &l);
        // For a unit normal along z, plane 0, and a point light 100 above the centre with
        // intensity 5, d is 100 and b is -100. The product -500 over distance 100 gives e = -5, a
        // shade of 5.
        const int32_t b = l.kind == 2 ? d : wrap_sub(plane, d);
        const int32_t e = light_effect(wrap_mul(b, l.intensity), dist, l);
        last = e < 0 ? e : 0;
        total = wrap_add(total, last);
    }
    if (carry) *carry = last;
    // Contributions are zero or negative, so this caps the brightness: -12 becomes shade 12, -40
    // becomes 31.
    if (total < -31) total = -31;
    *shade = static_cast<uint8_t>(0u - static_cast<uint32_t>(total));
    return true;
}

bool flat_face_light_points(const int32_t* corners, const int32_t* normal, int32_t plane, const int32_t* lights,
                            uint32_t count, uint8_t* shade) {
    // The count is checked here as well because the loop fills entries[8] before flat_face_light
    // can reject it.
    if (count > 8 || (count != 0 && !lights)) return false;
    LightEntry entries[8] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t* l = lights + 6 * i;
        entries[i].position[0] = l[0], entries[i].position[1] = l[1], entries[i].position[2] = l[2];
        entries[i].falloff_start = l[3], entries[i].falloff_end = l[4], entries[i].intensity = l[5];
        entries[i].kind = 1;
    }
    return flat_face_light(corners, normal, plane, entries, count, nullptr, shade);
}

int32_t gouraud_corner_light(const int32_t* vertex, const int32_t* normal, int32_t w, const LightEntry* light) {
    if (!vertex || !normal || !light || !is_light(light->kind)) return 0;
    const float dist = light_distance(vertex, *light);
    const int32_t dot =
        wrap_add(wrap_add(wrap_mul(normal[0], vertex[0]), wrap_mul(normal[1], vertex[1])), wrap_mul(normal[2], vertex[2]));
    // w takes the place light_dot's result has in flat_face_light. The shift rounds down, unlike
    // the truncation used elsewhere: -1 >> 15 stays -1.
    const int32_t a = light->kind == 2 ? w : wrap_sub(dot >> 15, w);
    const int32_t e = light_effect(wrap_mul(a, light->intensity), dist, *light);
    const int32_t negated = wrap_sub(0, e);
    return negated > 0 ? negated : 0;
}

bool environment_uv(const int32_t* o, const int32_t* n, uint32_t corner, int32_t* uv) {
    if (!o || !n || !uv || corner > 2) return false;
    int32_t r[2];
    for (int j = 0; j < 2; ++j) {
        double x = static_cast<double>(o[3 * j]) * n[0];
        x += static_cast<double>(o[3 * j + 1]) * n[1];
        x += static_cast<double>(o[3 * j + 2]) * n[2];
        // Maps a Q15 dot onto 0 to 0x1000000: -32768 gives 0, 0 gives 0x800000, and 32768 gives
        // 0x1000000.
        r[j] = wrap_add(wrap_mul(trunc_to_i32(x / 32768.0), 256), 0x800000);
    }
    uv[0] = r[0], uv[1] = r[1];
    return true;
}

// Zero or more means inside. The volume is -w to w in x and y but 0 to w in z.
double clip_plane_distance_b(const ClipVertex& v, uint32_t plane) {
    switch (plane) {
        case 0: return v.w + v.x;
        case 1: return v.w - v.x;
        case 2: return v.w + v.y;
        case 3: return v.w - v.y;
        case 4: return v.z;
        default: return v.w - v.z;
    }
}

int32_t triangle_visibility(const float* clip, bool front_facing_only) {
    if (!clip) return -1;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(clip[i])) return -1;
    // Clips the triangle against one plane at a time. Each plane adds at most one vertex to a
    // convex polygon, so nine is the most and the reserve of 12 holds.
    std::vector<ClipVertex> poly, next;
    poly.reserve(12), next.reserve(12);
    for (int i = 0; i < 3; ++i) poly.push_back({clip[4 * i], clip[4 * i + 1], clip[4 * i + 2], clip[4 * i + 3]});
    for (uint32_t plane = 0; plane < 6 && !poly.empty(); ++plane) {
        next.clear();
        ClipVertex prev = poly.back();
        double dp = clip_plane_distance_b(prev, plane);
        for (const ClipVertex& v : poly) {
            const double dv = clip_plane_distance_b(v, plane);
            if ((dp < 0) != (dv < 0)) {
                // The signs differ, so the divisor cannot be zero. With dp = -1 and dv = 3, t is
                // 0.25.
                const double t = dp / (dp - dv);
                next.push_back({prev.x + t * (v.x - prev.x), prev.y + t * (v.y - prev.y), prev.z + t * (v.z - prev.z),
                                prev.w + t * (v.w - prev.w)});
            }
            if (dv >= 0) next.push_back(v);
            prev = v, dp = dv;
        }
        poly.swap(next);
    }
    const size_t n = poly.size();
    if (n < 3) return 0;
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const ClipVertex& p = poly[i];
        const ClipVertex& q = poly[(i + 1) % n];
        // Clipping can still leave w at zero, which must not reach the division below.
        if (p.w <= 0 || q.w <= 0) return 0;
        area += (p.x * q.y - q.x * p.y) / (p.w * q.w);
    }
    // The sum is twice the signed area after the perspective divide. A degenerate triangle sums to
    // zero and fails both tests.
    return front_facing_only ? area > 0 : area != 0;
}
