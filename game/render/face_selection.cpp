// Back-face culling and the face stage of a node: the facing values of its
// normals (the eye carried into the node's frame), then for every face of
// its first face-block list the facing test, the common outcode, the far
// and the near tests, in that order.
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr ReturnVa EYE_CHOPS[3] = {0x478FB6, 0x478FE4, 0x479012};
inline constexpr ReturnVa CLIP_SITE = 0x47B1A1;

// A product divided by 32768, rounded toward zero.
inline uint32_t q15_toward_zero(uint32_t product) {
    const uint32_t biased = static_cast<int32_t>(product) < 0 ? product + 0x7FFFu : product;
    return static_cast<uint32_t>(static_cast<int32_t>(biased) >> 15);
}

// The view-space facing test of a face with flag 0x08: f32 edges and cross
// product, each factor scaled before the products; facing when s < 0.
bool faces_viewer_in_view_space(uint32_t a, uint32_t b, uint32_t c) {
    const auto coord = [](uint32_t v, uint32_t at) { return static_cast<double>(read_f32(v + at)); };
    const float e1x = static_cast<float>(coord(a, RV_VIEW_X) - coord(b, RV_VIEW_X));
    const float e1y = static_cast<float>(coord(a, RV_VIEW_Y) - coord(b, RV_VIEW_Y));
    const float e1z = static_cast<float>(coord(a, RV_VIEW_Z) - coord(b, RV_VIEW_Z));
    const float e2x = static_cast<float>(coord(b, RV_VIEW_X) - coord(c, RV_VIEW_X));
    const float e2y = static_cast<float>(coord(b, RV_VIEW_Y) - coord(c, RV_VIEW_Y));
    const float e2z = static_cast<float>(coord(b, RV_VIEW_Z) - coord(c, RV_VIEW_Z));
    const auto d = [](float v) { return static_cast<double>(v); };
    const float nx = static_cast<float>(d(e1y) * d(e2z) - d(e1z) * d(e2y));
    const float ny = static_cast<float>(d(e1z) * d(e2x) - d(e1x) * d(e2z));
    const float nz = static_cast<float>(d(e1x) * d(e2y) - d(e1y) * d(e2x));
    const double k = static_cast<double>(facing_test_scale.get());
    double s = (coord(a, RV_VIEW_Y) * k) * (d(ny) * k) + (coord(a, RV_VIEW_X) * k) * (d(nx) * k);
    s = (coord(a, RV_VIEW_Z) * k) * (d(nz) * k) + s;
    return 0.0 > s;
}

}  // namespace

// 0x478F80 compute_facing_values: eax = node. E = trunc(-(M^T P) x scale),
// the eye in the node's frame; each FaceNormal's +0x0c = the sum of the
// three products with E, each divided by 32768 toward zero. eax = past the
// normals; ebx..ebp kept.
void sub_00478F80() {
    LiftedFrame f = lifted_enter(0x478F80);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 16;  // E, then a spare word
    g.esi = g.eax;
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t m = g.esi + NODE_WORLD_ORIENTATION + 4 * j;
        const uint32_t p = g.esi + NODE_WORLD_POSITION;
        double t = static_cast<double>(read_i32(m + 0)) * static_cast<double>(read_i32(p + 0));
        t = t + static_cast<double>(read_i32(m + 12)) * static_cast<double>(read_i32(p + 4));
        t = t + static_cast<double>(read_i32(m + 24)) * static_cast<double>(read_i32(p + 8));
        fpu_load(-t * eye_position_scale.get());
        if (call_direct(f, EYE_CHOPS[j], float_to_int_chop)) return;
        write_i32(g.esp + 4 * j, fistp32(unit, EYE_CHOPS[j].va));
    }
    const uint32_t ex = read_u32(g.esp + 0), ey = read_u32(g.esp + 4), ez = read_u32(g.esp + 8);
    uint32_t r = read_u32(g.esi + NODE_PLANES);
    for (;; r += FACE_NORMAL_SIZE) {
        const int32_t count = read_i32(g.esi + NODE_FACE_NORMAL_COUNT);
        if (count <= 0 || r >= read_u32(g.esi + NODE_PLANES) + FACE_NORMAL_SIZE * static_cast<uint32_t>(count)) break;
        const uint32_t qx = q15_toward_zero(ex * read_u32(r + 0));
        const uint32_t qy = q15_toward_zero(ey * read_u32(r + 4));
        const uint32_t qz = q15_toward_zero(ez * read_u32(r + 8));
        write_u32(r + FACING_VALUE, qy + qx + qz);
    }
    g.eax = read_u32(g.esi + NODE_PLANES) + FACE_NORMAL_SIZE * read_u32(g.esi + NODE_FACE_NORMAL_COUNT);
    g.esp += 16;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x478F80, sub_00478F80);

// 0x47B0BC select_visible_faces: eax = node. Each block's draw list starts
// as its stored faces; a face that does not face the viewer, lies wholly
// beyond one boundary or reaches beyond the far distance is hidden; one
// that crosses the near plane goes to clip_face_at_near_plane; the corners
// of the rest are marked for projection. ebx..ebp kept.
void sub_0047B0BC() {
    LiftedFrame f = lifted_enter(0x47B0BC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 40;
    g.edi = g.eax;
    for (g.esi = read_u32(g.edi + NODE_FACE_BLOCKS); g.esi != 0; g.esi = read_u32(g.esi + BLOCK_NEXT)) {
        write_u32(g.esi + BLOCK_FRAME_FACES, read_u32(g.esi + BLOCK_FACES));
        for (g.ecx = read_u32(g.esi + BLOCK_FACES); g.ecx != 0; g.ecx = read_u32(g.ecx + FACE_NEXT)) {
            const uint32_t face = g.ecx;
            const uint32_t a = read_u32(face + FACE_CORNER_A);
            const uint32_t b = read_u32(face + FACE_CORNER_B);
            const uint32_t c = read_u32(face + FACE_CORNER_C);
            const uint32_t flags = read_u32(face + FACE_FLAGS);
            bool facing;
            if (flags & FACE_VIEW_TEST) {
                facing = faces_viewer_in_view_space(a, b, c);
            } else {
                const uint32_t value = read_u32(read_u32(face + FACE_NORMAL_PTR) + FACING_VALUE);
                facing = static_cast<int32_t>(value - read_u32(face + FACE_PLANE_OFFSET)) >= 0;
            }
            if (!facing) {
                write_u32(face + FACE_FLAGS, flags | FACE_HIDDEN);
                continue;
            }
            write_u32(face + FACE_FLAGS, flags & FACE_VIEW_TEST);
            const uint32_t fa = read_u32(a), fb = read_u32(b), fc = read_u32(c);
            const uint32_t any = fa | fb | fc;
            if (((fa & fb & fc) & 0x3F) != 0 || (any & RV_FAR)) {
                write_u32(face + FACE_FLAGS, read_u32(face + FACE_FLAGS) | FACE_HIDDEN);
                continue;
            }
            if (any & RV_NEAR) {
                g.eax = g.esi;
                g.edx = g.edi;
                g.ebx = g.ecx;
                if (call_direct(f, CLIP_SITE, clip_face_at_near_plane)) return;
                continue;
            }
            write_u8(a, static_cast<uint8_t>(read_u8(a) | RV_PROJECT));
            write_u8(b, static_cast<uint8_t>(read_u8(b) | RV_PROJECT));
            write_u8(c, static_cast<uint8_t>(read_u8(c) | RV_PROJECT));
        }
    }
    g.esp += 40;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47B0BC, sub_0047B0BC);
