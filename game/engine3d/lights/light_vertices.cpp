// light_vertices: a drawn node's shade bytes from the lights bound to it.
// The face blocks go through the image's own jump table to four handlers:
// two flat ones (one shade a face, each face over all lights) and two
// Gouraud ones (one shade a corner, each light over all faces; one of them
// adds a highlight towards the viewer for point lights).
//
// Every x87 integer store goes through float_to_int_chop and this unit's
// fistp at the guest store's own address, so the "[fpu]" warnings name it.
// The vector sums, differences and dot products are made in place (their
// results live only in the frame); vector_normalize is called as the guest
// calls it.
#include <cmath>

#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

// The handlers the image's table names.
enum BlockHandler : uint32_t {
    FLAT_B = 0x47B821,
    NEXT_BLOCK_STEP = 0x47B83F,
    FLAT_A = 0x47B860,
    GOURAUD_DIFFUSE = 0x47C158,
    GOURAUD_SPECULAR = 0x47CDB1,
};

// The working area, 596 bytes below the six saves.
constexpr uint32_t FRAME_SIZE = 596;
constexpr uint32_t FR_BLOCK = 0x00;    // the current face block
constexpr uint32_t FR_CARRIED = 0x04;  // the flat handlers' carried term
constexpr uint32_t FR_EYE = 0x08;      // Vec3
constexpr uint32_t FR_R = 0x14;        // Vec3, normalised in place
constexpr uint32_t FR_E = 0x20;        // Vec3, normalised in place

int32_t i32(uint32_t v) { return static_cast<int32_t>(v); }
double dbl(uint32_t v) { return static_cast<double>(static_cast<int32_t>(v)); }

struct Vec {
    uint32_t x, y, z;
};
Vec vec_at(uint32_t va) { return {read_u32(va), read_u32(va + 4), read_u32(va + 8)}; }
Vec vec_sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
void put_vec(uint32_t va, const Vec& v) {
    write_u32(va, v.x);
    write_u32(va + 4, v.y);
    write_u32(va + 8, v.z);
}
// vector_dot: the low 32 bits of each product, wrapping sums.
uint32_t vec_dot(const Vec& a, const Vec& b) { return a.z * b.z + (a.x * b.x + a.y * b.y); }

// fld v; call float_to_int_chop; fistp at the call's return address. True:
// the frame was unwound.
[[nodiscard]] bool chop(LiftedFrame& f, ReturnVa site, double v, uint32_t& out) {
    fpu_load(v);
    if (call_direct(f, site, float_to_int_chop)) return true;
    out = static_cast<uint32_t>(fistp32(unit, site.va));
    return false;
}

// ((v.x * n.x) + (v.y * n.y)) + (v.z * n.z), in doubles.
double dot_doubles(const Vec& v, const Vec& n) {
    const double xy = dbl(v.x) * dbl(n.x) + dbl(v.y) * dbl(n.y);
    return xy + dbl(v.z) * dbl(n.z);
}

// The distance of a vector, rounded to f32.
float length_f32(const Vec& v) {
    const double sum = (dbl(v.x) * dbl(v.x) + dbl(v.y) * dbl(v.y)) + dbl(v.z) * dbl(v.z);
    return static_cast<float>(std::sqrt(sum));
}

// fcomp; fnstsw; sahf; jae: both ordered and a >= b.
bool not_below(double a, double b) {
    const int32_t c = x87_order(a, b);
    return c == 0 || c == 1;
}

// q / 32768 toward zero, by shifts.
uint32_t div_32768(uint32_t q) {
    const uint32_t biased = i32(q) < 0 ? q + 32767u : q;
    return static_cast<uint32_t>(i32(biased) >> 15);
}

// Full strength up to near_distance; none at and beyond far_distance (the
// f32 of it); between them t x ((far - d) / far), chopped at `site`.
[[nodiscard]] bool attenuate(LiftedFrame& f, ReturnVa site, uint32_t light, float d, uint32_t& t) {
    const double dist = static_cast<double>(d);
    if (not_below(dbl(read_u32(light + LIGHT_NEAR_DISTANCE)), dist)) return false;
    const double far = dbl(read_u32(light + LIGHT_FAR_DISTANCE));
    if (not_below(dist, static_cast<double>(static_cast<float>(far)))) {
        t = 0;
        return false;
    }
    const double factor = (far - dist) / far;
    return chop(f, site, dbl(t) * factor, t);
}

uint32_t light_of(uint32_t node, uint32_t ordinal) { return light_record(read_u8(node + NODE_LIGHTS + ordinal)); }

// The normal light term of v for the NormalRecord n, stored as its term.
[[nodiscard]] bool normal_term(LiftedFrame& f, ReturnVa site, const Vec& v, uint32_t n) {
    uint32_t term;
    if (chop(f, site, dot_doubles(v, vec_at(n)) * light_term_scale.get(), term)) return true;
    write_u32(n + NORMAL_LIGHT_TERM, term);
    return false;
}

// --- the flat handlers -------------------------------------------------------------------

struct FlatSites {
    ReturnVa normal_directional, attenuated_directional, normal_point, point, attenuated_point;
    uint32_t shade;
};
constexpr FlatSites FLAT_A_SITES{0x47B956, 0x47BAE7, 0x47BB25, 0x47BC3B, 0x47BCC7, FACE_SHADE_A};
constexpr FlatSites FLAT_B_SITES{0x47BDBC, 0x47BF4F, 0x47BF8D, 0x47C0A4, 0x47C130, FACE_SHADE_B};

// The face centre's distance from the light: the corner sum divided by 3
// toward zero, less local_position.
float centre_distance(uint32_t face, uint32_t light) {
    Vec sum{0, 0, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        const Vec p = vec_at(read_u32(face + FACE_CORNER_VERTEX + FACE_CORNER_STRIDE * k) + VERTEX_MODEL_POSITION);
        sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    }
    auto third = [](uint32_t v) { return divide_i64_by_i32(i32(v) < 0 ? 0xFFFFFFFFu : 0, v, 3).quotient; };
    const Vec centre{third(sum.x), third(sum.y), third(sum.z)};
    return length_f32(vec_sub(centre, vec_at(light + LIGHT_LOCAL_POSITION)));
}

// One face's shade from every bound light. The carried term lives in the
// frame: a light of another kind adds the last computed one again.
[[nodiscard]] bool flat_face(LiftedFrame& f, const FlatSites& s, uint32_t node, uint32_t face, uint32_t frame) {
    const uint32_t n = read_u32(face + FACE_NORMAL);
    uint32_t sum = 0;
    for (uint32_t i = 0; i32(i) < read_i32(node + NODE_LIGHT_COUNT); ++i) {
        const uint32_t light = light_of(node, i);
        const uint32_t kind = read_u32(light + LIGHT_KIND);
        uint32_t t = read_u32(frame + FR_CARRIED);
        if (kind == LIGHT_POINT) {
            if (normal_term(f, s.normal_point, vec_at(light + LIGHT_LOCAL_POSITION), n)) return true;
            const float d = centre_distance(face, light);
            const uint32_t p = read_u32(face + FACE_PLANE_DISTANCE) - read_u32(n + NORMAL_LIGHT_TERM);
            const uint32_t q = p * read_u32(light + LIGHT_ROW);
            if (chop(f, s.point, dbl(q) / static_cast<double>(d), t)) return true;
            if (attenuate(f, s.attenuated_point, light, d, t)) return true;
        } else if (kind == LIGHT_DIRECTIONAL) {
            if (normal_term(f, s.normal_directional, vec_at(light + LIGHT_LOCAL_DIRECTION), n)) return true;
            const float d = centre_distance(face, light);
            t = div_32768(read_u32(n + NORMAL_LIGHT_TERM) * read_u32(light + LIGHT_ROW));
            if (attenuate(f, s.attenuated_directional, light, d, t)) return true;
        }
        if (i32(t) >= 0) t = 0;
        write_u32(frame + FR_CARRIED, t);
        sum += t;
    }
    if (i32(sum) < -31) sum = static_cast<uint32_t>(-31);
    write_u8(face + s.shade, static_cast<uint8_t>(sum));
    write_u8(face + s.shade, static_cast<uint8_t>(0u - sum));
    return false;
}

[[nodiscard]] bool flat_block(LiftedFrame& f, const FlatSites& s, uint32_t node, uint32_t frame) {
    for (uint32_t face = read_u32(read_u32(frame + FR_BLOCK) + BLOCK_FRAME_FACES); face != 0;
         face = read_u32(face + FACE_NEXT)) {
        if ((read_u8(face + FACE_FLAGS) & FACE_CULLED) == 0 && flat_face(f, s, node, face, frame)) return true;
    }
    return false;
}

// --- the Gouraud handlers --------------------------------------------------------------

// Adds -t, when positive, to corner k's byte, wrapping.
void add_corner_shade(uint32_t face, uint32_t k, uint32_t t) {
    uint32_t c = 0u - t;
    if (i32(c) < 0) c = 0;
    const uint32_t va = face + FACE_CORNER_SHADES + k;
    write_u8(va, static_cast<uint8_t>(read_u8(va) + c));
}

uint32_t corner_vertex(uint32_t face, uint32_t k) {
    return read_u32(face + FACE_CORNER_VERTEX + FACE_CORNER_STRIDE * k);
}
uint32_t corner_normal(uint32_t face, uint32_t k) {
    return read_u32(face + FACE_CORNER_NORMAL + FACE_CORNER_STRIDE * k);
}
float corner_distance(uint32_t vertex, uint32_t light) {
    return length_f32(vec_sub(vec_at(vertex + VERTEX_MODEL_POSITION), vec_at(light + LIGHT_LOCAL_POSITION)));
}
// (b - light_term) x row, b = N . P >> 15 (toward minus infinity).
uint32_t point_numerator(uint32_t vertex, uint32_t normal, uint32_t light) {
    const uint32_t b = static_cast<uint32_t>(
        i32(vec_dot(vec_at(normal), vec_at(vertex + VERTEX_MODEL_POSITION))) >> 15);
    return (b - read_u32(normal + NORMAL_LIGHT_TERM)) * read_u32(light + LIGHT_ROW);
}

struct CornerSites {
    ReturnVa quotient, attenuated;
};
constexpr CornerSites DIFFUSE_POINT_SITES[3] = {{0x47C471, 0x47C511}, {0x47C604, 0x47C6A4}, {0x47C796, 0x47C836}};
constexpr ReturnVa DIFFUSE_DIRECTIONAL_SITES[3] = {0x47CA4F, 0x47CB85, 0x47CCC9};
constexpr ReturnVa SPECULAR_DIRECTIONAL_SITES[3] = {0x47DC80, 0x47DDC3, 0x47DEF9};

struct SpecularSites {
    ReturnVa vx, vy, vz, normalize_r, normalize_e, quotient, times_h, attenuated;
};
// The two vector_normalize calls of each corner return between its V.z
// store and its quotient.
constexpr SpecularSites SPECULAR_POINT_SITES[3] = {
    {0x47D130, 0x47D14C, 0x47D176, 0x47D1B2, 0x47D1E4, 0x47D2EB, 0x47D317, 0x47D3AE},
    {0x47D466, 0x47D482, 0x47D4A6, 0x47D4E2, 0x47D514, 0x47D627, 0x47D653, 0x47D6EA},
    {0x47D7B2, 0x47D7CB, 0x47D7E7, 0x47D823, 0x47D855, 0x47D965, 0x47D991, 0x47DA28},
};

[[nodiscard]] bool diffuse_point_corner(LiftedFrame& f, const CornerSites& s, uint32_t vertex, uint32_t normal,
                                        uint32_t light, uint32_t& t) {
    const float d = corner_distance(vertex, light);
    if (chop(f, s.quotient, dbl(point_numerator(vertex, normal, light)) / static_cast<double>(d), t)) return true;
    return attenuate(f, s.attenuated, light, d, t);
}

[[nodiscard]] bool directional_corner(LiftedFrame& f, ReturnVa site, uint32_t vertex, uint32_t normal, uint32_t light,
                                      uint32_t& t) {
    const float d = corner_distance(vertex, light);
    t = div_32768(read_u32(normal + NORMAL_LIGHT_TERM) * read_u32(light + LIGHT_ROW));
    return attenuate(f, site, light, d, t);
}

// The highlight: the reflected ray and the view ray as Q15 unit vectors,
// their dot product scaled and raised to the fourth power; 1.0 unless the
// light ray meets the normal from in front (s < 0, ordered).
[[nodiscard]] bool highlight_factor(LiftedFrame& f, GuestContext& g, const SpecularSites& s, uint32_t vertex,
                                    uint32_t normal, uint32_t light, uint32_t frame, float& h) {
    const Vec n = vec_at(normal);
    const Vec p = vec_at(vertex + VERTEX_MODEL_POSITION);
    const Vec d = vec_sub(p, vec_at(light + LIGHT_LOCAL_POSITION));
    const float sf = static_cast<float>(dbl(vec_dot(d, n)) * dot_scale.get());
    h = 1.0f;
    if (!(0.0 > static_cast<double>(sf))) return false;
    Vec v;
    if (chop(f, s.vx, dbl(n.x) * static_cast<double>(sf), v.x)) return true;
    if (chop(f, s.vy, dbl(n.y) * static_cast<double>(sf), v.y)) return true;
    if (chop(f, s.vz, dbl(n.z) * static_cast<double>(sf), v.z)) return true;
    put_vec(frame + FR_R, vec_sub(vec_sub(d, v), v));
    g.eax = frame + FR_R;
    g.edx = frame + FR_R;
    g.ebx = frame + FR_E;
    if (call_direct(f, s.normalize_r, vector_normalize)) return true;
    put_vec(g.ebx, vec_sub(vec_at(frame + FR_EYE), p));
    g.eax = frame + FR_E;
    g.edx = frame + FR_E;
    if (call_direct(f, s.normalize_e, vector_normalize)) return true;
    const double x = dbl(vec_dot(vec_at(frame + FR_R), vec_at(frame + FR_E))) * dot_scale.get();
    const double xf = static_cast<double>(static_cast<float>(x));
    h = static_cast<float>(((x * xf) * xf) * xf);
    return false;
}

[[nodiscard]] bool specular_point_corner(LiftedFrame& f, GuestContext& g, const SpecularSites& s, uint32_t vertex,
                                         uint32_t normal, uint32_t light, uint32_t frame, uint32_t& t) {
    float h;
    if (highlight_factor(f, g, s, vertex, normal, light, frame, h)) return true;
    const float d = corner_distance(vertex, light);
    if (chop(f, s.quotient, dbl(point_numerator(vertex, normal, light)) / static_cast<double>(d), t)) return true;
    if (chop(f, s.times_h, dbl(t) * static_cast<double>(h), t)) return true;
    return attenuate(f, s.attenuated, light, d, t);
}

struct GouraudSites {
    ReturnVa normal_point, normal_directional;
    bool specular;
};
constexpr GouraudSites DIFFUSE_SITES{0x47C252, 0x47C31F, false};
constexpr GouraudSites SPECULAR_SITES{0x47CEAB, 0x47D014, true};
constexpr ReturnVa EYE_SITES[3] = {0x47CEEB, 0x47CF17, 0x47CF4A};

// The eye in the node's model space: -(M^T t), scaled, chopped.
[[nodiscard]] bool eye_point(LiftedFrame& f, uint32_t node, uint32_t frame) {
    const Vec t = vec_at(node + NODE_WORLD_POSITION);
    const double scale = light_term_scale.get();
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t m = node + NODE_WORLD_ORIENTATION + 4 * j;
        const Vec column{read_u32(m), read_u32(m + MAT3_ROW), read_u32(m + 2 * MAT3_ROW)};
        uint32_t e;
        if (chop(f, EYE_SITES[j], -dot_doubles(t, column) * scale, e)) return true;
        write_u32(frame + FR_EYE + 4 * j, e);
    }
    return false;
}

// Every vertex normal of the node gets the light's term.
[[nodiscard]] bool compute_light_terms(LiftedFrame& f, ReturnVa site, uint32_t node, uint32_t ordinal,
                                       uint32_t vector_offset) {
    if (read_i32(node + NODE_NORMAL_COUNT) <= 0) return false;
    const double scale = light_term_scale.get();
    for (uint32_t i = 0; i32(i) < read_i32(node + NODE_NORMAL_COUNT); ++i) {
        const uint32_t rec = read_u32(node + NODE_NORMALS) + NORMAL_SIZE * i;
        const Vec v = vec_at(light_of(node, ordinal) + vector_offset);
        uint32_t term;
        if (chop(f, site, dot_doubles(v, vec_at(rec)) * scale, term)) return true;
        write_u32(rec + NORMAL_LIGHT_TERM, term);
    }
    return false;
}

[[nodiscard]] bool gouraud_face(LiftedFrame& f, GuestContext& g, const GouraudSites& s, uint32_t kind, uint32_t light,
                                uint32_t face, uint32_t frame) {
    uint32_t t[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t vertex = corner_vertex(face, k);
        const uint32_t normal = corner_normal(face, k);
        bool unwound;
        if (kind == LIGHT_DIRECTIONAL) {
            unwound = directional_corner(f, s.specular ? SPECULAR_DIRECTIONAL_SITES[k] : DIFFUSE_DIRECTIONAL_SITES[k],
                                         vertex, normal, light, t[k]);
        } else if (s.specular) {
            unwound = specular_point_corner(f, g, SPECULAR_POINT_SITES[k], vertex, normal, light, frame, t[k]);
        } else {
            unwound = diffuse_point_corner(f, DIFFUSE_POINT_SITES[k], vertex, normal, light, t[k]);
        }
        if (unwound) return true;
    }
    for (uint32_t k = 0; k < 3; ++k) add_corner_shade(face, k, t[k]);
    return false;
}

[[nodiscard]] bool gouraud_block(LiftedFrame& f, GuestContext& g, const GouraudSites& s, uint32_t node,
                                 uint32_t frame) {
    const uint32_t block = read_u32(frame + FR_BLOCK);
    for (uint32_t face = read_u32(block + BLOCK_FRAME_FACES); face != 0; face = read_u32(face + FACE_NEXT)) {
        if (read_u8(face + FACE_FLAGS) & FACE_CULLED) continue;
        for (uint32_t k = 0; k < 3; ++k) write_u8(face + FACE_CORNER_SHADES + k, 0);
    }
    if (read_i32(node + NODE_LIGHT_COUNT) <= 0) return false;
    for (uint32_t ordinal = 0;;) {
        const uint32_t kind = read_u32(light_of(node, ordinal) + LIGHT_KIND);
        if (kind == LIGHT_POINT || kind == LIGHT_DIRECTIONAL) {
            const bool point = kind == LIGHT_POINT;
            if (compute_light_terms(f, point ? s.normal_point : s.normal_directional, node, ordinal,
                                    point ? LIGHT_LOCAL_POSITION : LIGHT_LOCAL_DIRECTION))
                return true;
            if (point && s.specular && eye_point(f, node, frame)) return true;
            for (uint32_t face = read_u32(block + BLOCK_FRAME_FACES); face != 0; face = read_u32(face + FACE_NEXT)) {
                if (read_u8(face + FACE_FLAGS) & FACE_CULLED) continue;
                if (gouraud_face(f, g, s, kind, light_of(node, ordinal), face, frame)) return true;
            }
        }
        ++ordinal;
        if (i32(ordinal) >= read_i32(node + NODE_LIGHT_COUNT)) return false;
    }
}

}  // namespace

// 0x47B7E0 light_vertices: eax = the SceneNode. Lights every face block
// whose type the table maps to a handler. The carried term of the flat
// handlers starts at 0 each call (the GPU path's start), so a light of
// another kind before the first point or directional light adds nothing.
// Keeps ebx, ecx, edx, esi, edi, ebp; returns eax = the node when no light
// is bound, else 0.
void sub_0047B7E0() {
    LiftedFrame f = lifted_enter(0x47B7E0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= FRAME_SIZE;
    const uint32_t frame = g.esp;
    g.esi = g.eax;
    const uint32_t node = g.esi;
    write_u32(frame + FR_CARRIED, 0);
    f.cmp(read_u32(node + NODE_LIGHT_COUNT), 0);
    if (!f.cond(COND_E)) {
        g.eax = read_u32(node + NODE_FACE_BLOCKS);
        write_u32(frame + FR_BLOCK, g.eax);
        while (g.eax != 0) {
            const uint32_t index = read_u32(g.eax + BLOCK_TYPE) + FACE_TYPE_BIAS;
            f.cmp(index, BLOCK_HANDLER_LAST_INDEX);
            if (!f.cond(COND_A)) {
                const uint32_t jump_target = read_u32(BLOCK_HANDLER_TABLE + 4 * index);
                bool unwound = false;
                switch (jump_target) {
                    case FLAT_B: unwound = flat_block(f, FLAT_B_SITES, node, frame); break;
                    case FLAT_A: unwound = flat_block(f, FLAT_A_SITES, node, frame); break;
                    case GOURAUD_DIFFUSE: unwound = gouraud_block(f, g, DIFFUSE_SITES, node, frame); break;
                    case GOURAUD_SPECULAR: unwound = gouraud_block(f, g, SPECULAR_SITES, node, frame); break;
                    case NEXT_BLOCK_STEP: break;
                    default: tail_jump(f, jump_target); return;
                }
                if (unwound) return;
            }
            // next_block_step
            g.eax = read_u32(read_u32(frame + FR_BLOCK) + BLOCK_NEXT);
            write_u32(frame + FR_BLOCK, g.eax);
        }
    }
    g.esp = f.add(g.esp, FRAME_SIZE);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47B7E0, sub_0047B7E0);
