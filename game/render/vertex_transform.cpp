// The two view-space transforms of a node's render vertices: the node's own,
// with an f32 working matrix, clip bits and projection marks, and the
// shared-vertex transform, which also projects. Their arithmetic differs on
// purpose; both classify by the truncated double depth, not the stored f32.
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr ReturnVa NODE_DEPTH_CHOP = 0x478CF6;
inline constexpr ReturnVa SHARED_DEPTH_CHOP = 0x478E6A;
inline constexpr ReturnVa SHARED_X_CHOP = 0x478F2E;
inline constexpr ReturnVa SHARED_Y_CHOP = 0x478F4E;

// The working matrix and the depth on the guest stack of transform_node_vertices.
inline constexpr uint32_t WORK_MATRIX = 0, WORK_DEPTH = 36, WORK_TEMP = 40, WORK_SIZE = 44;

// The next vertex of the walk, or 0 when it is done: count and array are
// read again each time, the bound compared unsigned.
inline bool vertex_in_node(uint32_t node, uint32_t v) {
    const int32_t count = read_i32(node + NODE_VERTEX_COUNT);
    return count > 0 && v < read_u32(node + NODE_VERTICES) + VERTEX_SIZE * static_cast<uint32_t>(count);
}

inline uint32_t vertex_walk_end(uint32_t node) {
    return read_u32(node + NODE_VERTICES) + VERTEX_SIZE * read_u32(node + NODE_VERTEX_COUNT);
}

// The side bits of a view-space x and y at the truncated depth z.
inline uint32_t side_bits(float x, float y, uint32_t z) {
    const int32_t lx = static_cast<int32_t>(z * static_cast<uint32_t>(frustum_slope_x.get())) >> 15;
    const int32_t ly = static_cast<int32_t>(z * static_cast<uint32_t>(frustum_slope_y.get())) >> 15;
    const double minus_lx = static_cast<double>(static_cast<int32_t>(0u - static_cast<uint32_t>(lx)));
    const double minus_ly = static_cast<double>(static_cast<int32_t>(0u - static_cast<uint32_t>(ly)));
    uint32_t bits = 0;
    if (static_cast<double>(x) < static_cast<double>(lx))
        bits |= RV_LEFT;
    else if (static_cast<double>(x) > minus_lx)
        bits |= RV_RIGHT;
    if (static_cast<double>(y) <= static_cast<double>(ly))
        bits |= RV_TOP;
    else if (static_cast<double>(y) > minus_ly)
        bits |= RV_BOTTOM;
    return bits;
}

}  // namespace

// 0x478C2C transform_node_vertices: eax = node. Every vertex: view-space
// position, clip bits, and the projection mark on shared vertices that are
// not behind the near plane. eax = past the vertex array; ebx..ebp kept.
void sub_00478C2C() {
    LiftedFrame f = lifted_enter(0x478C2C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= WORK_SIZE;
    g.esi = g.eax;
    for (uint32_t k = 0; k < 9; ++k) {
        const double m = static_cast<double>(read_i32(g.esi + NODE_WORLD_ORIENTATION + 4 * k));
        write_f32(g.esp + WORK_MATRIX + 4 * k, static_cast<float>(m * vertex_matrix_scale.get()));
    }
    for (g.edi = read_u32(g.esi + NODE_VERTICES); vertex_in_node(g.esi, g.edi); g.edi += VERTEX_SIZE) {
        const uint32_t v = g.edi;
        write_u32(v + RV_FLAGS, read_u32(v + RV_FLAGS) & RV_SHARED);
        const double vx = static_cast<double>(read_i32(v + RV_MODEL + 0));
        const double vy = static_cast<double>(read_i32(v + RV_MODEL + 4));
        const double vz = static_cast<double>(read_i32(v + RV_MODEL + 8));
        double c[3];
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t row = g.esp + WORK_MATRIX + MAT3_ROW * i;
            double s = vy * static_cast<double>(read_f32(row + 4));
            s = s + vx * static_cast<double>(read_f32(row + 0));
            s = s + vz * static_cast<double>(read_f32(row + 8));
            c[i] = s + static_cast<double>(read_i32(g.esi + NODE_WORLD_POSITION + 4 * i));
        }
        write_f32(v + RV_VIEW_X, static_cast<float>(c[0]));
        write_f32(v + RV_VIEW_Y, static_cast<float>(c[1]));
        write_f32(v + RV_VIEW_Z, static_cast<float>(c[2]));
        fpu_load(c[2]);
        if (call_direct(f, NODE_DEPTH_CHOP, float_to_int_chop)) return;
        write_i32(g.esp + WORK_DEPTH, fistp32(unit, NODE_DEPTH_CHOP.va));
        const uint32_t z = read_u32(g.esp + WORK_DEPTH);
        uint32_t bits = 0;
        if (static_cast<int32_t>(z) < view_near.get()) {
            bits = RV_NEAR;
        } else {
            if (read_u32(g.edi + RV_FLAGS) & RV_SHARED) bits |= RV_PROJECT;
            if (static_cast<int32_t>(z) >= view_far.get() && !(read_u32(g.esi + NODE_FLAGS) & NF_NO_FAR))
                bits |= RV_FAR;
        }
        bits |= side_bits(read_f32(g.edi + RV_VIEW_X), read_f32(g.edi + RV_VIEW_Y), z);
        write_u32(g.edi + RV_FLAGS, read_u32(g.edi + RV_FLAGS) | bits);
    }
    g.eax = vertex_walk_end(g.esi);
    g.esp += WORK_SIZE;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x478C2C, sub_00478C2C);

// 0x478DAC transform_shared_vertices: eax = node. Every shared vertex:
// view-space position, clip bits (never the projection mark) and, unless it
// is behind the near plane, its projection. eax = past the vertex array;
// ebx..ebp kept.
void sub_00478DAC() {
    LiftedFrame f = lifted_enter(0x478DAC);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= 8;  // the truncated depth and a screen value
    g.esi = g.eax;
    g.ebx = static_cast<uint32_t>(view_near.get());
    g.ebp = static_cast<uint32_t>(view_far.get());
    for (g.edi = read_u32(g.esi + NODE_VERTICES); vertex_in_node(g.esi, g.edi); g.edi += VERTEX_SIZE) {
        if (!(read_u32(g.edi + RV_FLAGS) & RV_SHARED)) continue;
        const uint32_t v = g.edi;
        write_u32(v + RV_FLAGS, read_u32(v + RV_FLAGS) & RV_SHARED);
        const double vx = static_cast<double>(read_i32(v + RV_MODEL + 0));
        const double vy = static_cast<double>(read_i32(v + RV_MODEL + 4));
        const double vz = static_cast<double>(read_i32(v + RV_MODEL + 8));
        const double k = shared_vertex_scale.get();
        double c[3];
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t row = g.esi + NODE_WORLD_ORIENTATION + MAT3_ROW * i;
            double s = static_cast<double>(read_i32(row + 4)) * vy;
            s = s + static_cast<double>(read_i32(row + 0)) * vx;
            s = s + static_cast<double>(read_i32(row + 8)) * vz;
            s = s * k;
            c[i] = s + static_cast<double>(read_i32(g.esi + NODE_WORLD_POSITION + 4 * i));
        }
        write_f32(v + RV_VIEW_X, static_cast<float>(c[0]));
        write_f32(v + RV_VIEW_Y, static_cast<float>(c[1]));
        write_f32(v + RV_VIEW_Z, static_cast<float>(c[2]));
        fpu_load(c[2]);
        if (call_direct(f, SHARED_DEPTH_CHOP, float_to_int_chop)) return;
        write_i32(g.esp + 0, fistp32(unit, SHARED_DEPTH_CHOP.va));
        const uint32_t z = read_u32(g.esp + 0);
        uint32_t bits = 0;
        if (static_cast<int32_t>(z) < static_cast<int32_t>(g.ebx))
            bits = RV_NEAR;
        else if (static_cast<int32_t>(z) > static_cast<int32_t>(g.ebp))
            bits = RV_FAR;
        bits |= side_bits(read_f32(g.edi + RV_VIEW_X), read_f32(g.edi + RV_VIEW_Y), z);
        write_u32(g.edi + RV_FLAGS, read_u32(g.edi + RV_FLAGS) | bits);
        if (bits & RV_NEAR) continue;
        const double x = static_cast<double>(read_f32(g.edi + RV_VIEW_X));
        const double vzf = static_cast<double>(read_f32(g.edi + RV_VIEW_Z));
        write_f32(g.edi + RV_INV_DEPTH, static_cast<float>(static_cast<double>(shared_inverse_depth_scale.get()) / vzf));
        double sx = x * static_cast<double>(view_focal_x.get());
        sx = sx / vzf;
        sx = sx + static_cast<double>(view_centre_x.get());
        fpu_load(sx);
        if (call_direct(f, SHARED_X_CHOP, float_to_int_chop)) return;
        write_i32(g.edi + RV_SCREEN_X, fistp32(unit, SHARED_X_CHOP.va));
        double sy = static_cast<double>(read_f32(g.edi + RV_VIEW_Y)) * static_cast<double>(view_focal_y.get());
        sy = sy / static_cast<double>(read_f32(g.edi + RV_VIEW_Z));
        sy = sy + static_cast<double>(view_centre_y.get());
        fpu_load(sy);
        if (call_direct(f, SHARED_Y_CHOP, float_to_int_chop)) return;
        write_i32(g.edi + RV_SCREEN_Y, fistp32(unit, SHARED_Y_CHOP.va));
    }
    g.eax = vertex_walk_end(g.esi);
    g.esp += 8;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x478DAC, sub_00478DAC);
