// The edge blocks that the first list's set-ups run for each face they
// keep: six vertex-order cases of three blocks, each block one row of a
// constant table. A block sets its edge up once per frame (while its dword
// +4 is 0) and then marks it for this face. Inline, so that each routine's
// fistp warnings stay its own unit's.
#pragma once

#include <cstdint>
#include <utility>

#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/raster/setups/setups.h"
#include "game/render/render.h"

namespace setup_edges {

enum class Role : uint8_t { left, right, lower_right };
// The clip-code pair an edge's set-up stores, the first corner shifted left
// by 2: edge0 takes (oc1, oc0), edge1 (oc2, oc1) but (oc1, oc2) in case 1,
// edge2 (oc2, oc0).
enum class Code : uint8_t { oc1_oc0, oc2_oc1, oc1_oc2, oc2_oc0 };

struct Block {
    uint8_t edge;      // 0: vertex0-vertex1, 1: vertex1-vertex2, 2: vertex2-vertex0
    uint8_t top;       // the corner at the edge's upper end
    Role role;
    uint8_t partner;   // the edge a left block names at +40, a lower right one at +36
    bool zero_test;    // passed over whole when its rise is 0
    Code code;
    bool code_late;    // the code stored after the start x rather than before the quotient
    ReturnVa x_step_return, x_return;  // float_to_int_chop's returns, at the fistp
    uint8_t recip_slot;  // left blocks: the frame slot of f32(1 / rise); 0 divides
    bool rise_f32 = false;  // a quotient of edge0 by the f32 copy of its rise (A3)
};
using Case = Block[3];

// One routine's places: frame offsets from esp after its prologue, and the
// registers that hold the face and oc2.
struct Frame {
    uint32_t GuestContext::*face;
    uint32_t GuestContext::*oc2;
    uint32_t grad_x, grad_y;
    uint32_t dx[3];  // dx01, dx12, dx02
    uint32_t dy02;
    uint32_t x[3];
    uint32_t x0_fixed, x1_fixed;
    uint32_t oc0, oc1;
    uint32_t code01;       // 0: in ebp
    uint32_t colour;       // 0: the low half of edx
    uint32_t shade;        // 0: none
    uint32_t dx_slot, dy_slot, start_slot, recip_dy_slot;  // the fild operand slots
    GuestGlobal<float> slope_scale;
    GuestGlobal<double> start_row_offset;
    // The registers of the rises of edges 0 and 1, and the f32 slot of
    // the first (0: none).
    uint32_t GuestContext::*dy01 = &GuestContext::esi;
    uint32_t GuestContext::*dy12 = &GuestContext::edi;
    uint32_t dy01_f = 0;
};

inline constexpr uint32_t FACE_EDGES[3] = {FACE_EDGE_01, FACE_EDGE_12, FACE_EDGE_20};
inline constexpr uint32_t FACE_VERTICES[3] = {FACE_CORNER_A, FACE_CORNER_B, FACE_CORNER_C};

inline uint32_t rise_of(const GuestContext& g, const Frame& k, uint8_t edge) {
    if (edge == 0) return g.*k.dy01;
    if (edge == 1) return g.*k.dy12;
    return read_u32(g.esp + k.dy02);
}

inline uint32_t setup_code(const GuestContext& g, const Frame& k, Code code) {
    const uint32_t oc0 = read_u32(g.esp + k.oc0), oc1 = read_u32(g.esp + k.oc1), oc2 = g.*k.oc2;
    switch (code) {
        case Code::oc1_oc0: return k.code01 ? read_u32(g.esp + k.code01) : g.ebp;
        case Code::oc2_oc1: return (oc2 << 2) | oc1;
        case Code::oc1_oc2: return (oc1 << 2) | oc2;
        case Code::oc2_oc0: return (oc2 << 2) | oc0;
    }
    return 0;
}

// The set-up of the edge in eax (dword +4 found 0), in the x87 order that
// fixes every rounding: q = run / rise (or run * recip), x_step = chop(q K),
// x = chop(X - C x_step), attr_step = f32(q grad_x + grad_y), attr = f32(A -
// C attr_step), each step read back as stored. q and C wait on the x87 stack
// below the chopped value; the edge stays in eax across the calls.
[[nodiscard]] inline bool set_up_on_stack(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k,
                                          const Block& b) {
    if (!b.code_late) write_u32(g.eax + EDGE_SETUP_FLAGS, setup_code(g, k, b.code));
    const uint32_t run = read_u32(g.esp + k.dx[b.edge]);
    if (b.recip_slot != 0) {
        write_u32(g.esp + k.recip_dy_slot, run);
        fpu_load(x87::int_at(g.esp + k.recip_dy_slot));
        fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(g.esp + b.recip_slot));
    } else {
        write_u32(g.esp + k.dx_slot, run);
        fpu_load(x87::int_at(g.esp + k.dx_slot));
        if (b.rise_f32) {
            fpu_load(static_cast<double>(read_f32(g.esp + k.dy01_f)));
        } else {
            write_u32(g.esp + k.dy_slot, rise_of(g, k, b.edge));
            fpu_load(x87::int_at(g.esp + k.dy_slot));
        }
        const double rise = fpu_unload();
        fpu_st(0) = fpu_st(0) / rise;
    }
    fpu_load(fpu_st(0));
    fpu_st(0) = fpu_st(0) * static_cast<double>(k.slope_scale.get());
    if (x87::store_chopped(f, b.x_step_return, unit, fpu_unload(), g.eax + EDGE_X_STEP)) return true;
    // q below; C, then C times the stored step.
    fpu_load(k.start_row_offset.get());
    fpu_load(x87::int_at(g.eax + EDGE_X_STEP));
    fpu_st(0) = fpu_st(0) * fpu_st(1);
    const uint32_t start = b.edge == 0 ? read_u32(g.esp + (b.top == 0 ? k.x0_fixed : k.x1_fixed))
                                       : read_u32(g.esp + k.x[b.top]) << 12;
    write_u32(g.esp + k.start_slot, start);
    fpu_load(x87::int_at(g.esp + k.start_slot));
    {
        const double x = fpu_unload();
        fpu_st(0) = x - fpu_st(0);
    }
    if (x87::store_chopped(f, b.x_return, unit, fpu_unload(), g.eax + EDGE_X)) return true;
    if (b.code_late) write_u32(g.eax + EDGE_SETUP_FLAGS, setup_code(g, k, b.code));
    // fxch: q on top, C below.
    std::swap(fpu_st(0), fpu_st(1));
    fpu_st(0) = fpu_st(0) * static_cast<double>(read_f32(g.esp + k.grad_x));
    fpu_st(0) = fpu_st(0) + static_cast<double>(read_f32(g.esp + k.grad_y));
    write_f32(g.eax + EDGE_VALUE_STEP, static_cast<float>(fpu_unload()));
    const uint32_t top = read_u32(g.*k.face + FACE_VERTICES[b.top]);
    fpu_load(static_cast<double>(read_f32(top + RV_INV_DEPTH)));
    fpu_load(static_cast<double>(read_f32(g.eax + EDGE_VALUE_STEP)));
    {
        const double t = fpu_unload();
        fpu_st(1) = fpu_st(1) * t;
    }
    {
        const double a = fpu_unload();
        fpu_st(0) = a - fpu_st(0);
    }
    write_f32(g.eax + EDGE_VALUE, static_cast<float>(fpu_unload()));
    return false;
}

// set_up with the runtime's own chop: the same guest reads and writes in
// the same order, the x87 values in host doubles. The sequence is balanced
// and at most four deep, and every pop leaves its slot 0.0, so the stack
// ends as it began with the four slots below its top 0.0; nothing between
// sees it (the chop in place reads only the value handed to it).
[[nodiscard]] inline bool set_up(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k, const Block& b) {
    if (!lifted_detail::chop_is_in_place()) return set_up_on_stack(f, g, unit, k, b);
    if (!b.code_late) write_u32(g.eax + EDGE_SETUP_FLAGS, setup_code(g, k, b.code));
    const uint32_t run = read_u32(g.esp + k.dx[b.edge]);
    double q;
    if (b.recip_slot != 0) {
        write_u32(g.esp + k.recip_dy_slot, run);
        q = x87::int_at(g.esp + k.recip_dy_slot) * static_cast<double>(read_f32(g.esp + b.recip_slot));
    } else {
        write_u32(g.esp + k.dx_slot, run);
        const double dx = x87::int_at(g.esp + k.dx_slot);
        double rise;
        if (b.rise_f32) {
            rise = static_cast<double>(read_f32(g.esp + k.dy01_f));
        } else {
            write_u32(g.esp + k.dy_slot, rise_of(g, k, b.edge));
            rise = x87::int_at(g.esp + k.dy_slot);
        }
        q = dx / rise;
    }
    const double scaled = q * static_cast<double>(k.slope_scale.get());
    lifted_detail::chop_effects(f, b.x_step_return);
    write_i32(g.eax + EDGE_X_STEP, fpu_whole_to_int32(unit, std::trunc(scaled), b.x_step_return.va));
    const double c = k.start_row_offset.get();
    const double c_step = x87::int_at(g.eax + EDGE_X_STEP) * c;
    const uint32_t start = b.edge == 0 ? read_u32(g.esp + (b.top == 0 ? k.x0_fixed : k.x1_fixed))
                                       : read_u32(g.esp + k.x[b.top]) << 12;
    write_u32(g.esp + k.start_slot, start);
    const double x = x87::int_at(g.esp + k.start_slot) - c_step;
    lifted_detail::chop_effects(f, b.x_return);
    write_i32(g.eax + EDGE_X, fpu_whole_to_int32(unit, std::trunc(x), b.x_return.va));
    if (b.code_late) write_u32(g.eax + EDGE_SETUP_FLAGS, setup_code(g, k, b.code));
    const double step = q * static_cast<double>(read_f32(g.esp + k.grad_x)) + static_cast<double>(read_f32(g.esp + k.grad_y));
    write_f32(g.eax + EDGE_VALUE_STEP, static_cast<float>(step));
    const uint32_t top = read_u32(g.*k.face + FACE_VERTICES[b.top]);
    const double a = static_cast<double>(read_f32(top + RV_INV_DEPTH));
    const double t = static_cast<double>(read_f32(g.eax + EDGE_VALUE_STEP));
    write_f32(g.eax + EDGE_VALUE, static_cast<float>(a - c * t));
    FpuStack& st = g.fpu_stack;
    for (uint32_t i = 1; i <= 4; ++i) st.slot[(st.top - i) & 7u] = 0.0;
    return false;
}

inline void mark(GuestContext& g, const Frame& k, const Block& b, uint32_t face, uint32_t edge) {
    const uint32_t partner = read_u32(face + FACE_EDGES[b.partner]);
    switch (b.role) {
        case Role::left:
            if (k.shade) write_u8(edge + EDGE_SHADE, read_u8(g.esp + k.shade));
            write_u16(edge + EDGE_COLOUR, static_cast<uint16_t>(k.colour ? read_u32(g.esp + k.colour) : g.edx));
            write_u8(edge + EDGE_SETUP_FLAGS, read_u8(edge + EDGE_SETUP_FLAGS) | EDGE_MARK_LEFT);
            write_u32(edge + EDGE_PIXEL_STEP, read_u32(g.esp + k.grad_x));
            write_u32(edge + EDGE_SUCCESSOR, partner);
            break;
        case Role::right:
            write_u8(edge + EDGE_SETUP_FLAGS, read_u8(edge + EDGE_SETUP_FLAGS) | EDGE_MARK_RIGHT);
            break;
        case Role::lower_right:
            write_u8(edge + EDGE_SETUP_FLAGS, read_u8(edge + EDGE_SETUP_FLAGS) | EDGE_MARK_LOWER_RIGHT);
            write_u32(edge + EDGE_PREDECESSOR, partner);
            break;
    }
}

// One block: a left block first forms its reciprocal, whatever the edge's
// state and before the zero-height test; eax is the edge from then on, also
// when the block is passed over. A left block's face data is `left`'s
// (true: a callee discarded the frame).
template <class Left>
[[nodiscard]] inline bool run_block_with(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k, const Block& b,
                                         Left&& left) {
    const uint32_t rise = rise_of(g, k, b.edge);
    if (b.recip_slot != 0) {
        write_u32(g.esp + k.recip_dy_slot, rise);
        fpu_load(x87::int_at(g.esp + k.recip_dy_slot));
        fpu_load(1.0);
        const double one = fpu_unload();
        fpu_st(0) = one / fpu_st(0);
        write_f32(g.esp + b.recip_slot, static_cast<float>(fpu_unload()));
    }
    g.eax = read_u32(g.*k.face + FACE_EDGES[b.edge]);
    if (b.zero_test && rise == 0) return false;
    if (read_u32(g.eax + EDGE_SETUP_FLAGS) == 0 && set_up(f, g, unit, k, b)) return true;
    if (b.role == Role::left) return left(b);
    mark(g, k, b, g.*k.face, g.eax);
    return false;
}

[[nodiscard]] inline bool run_block(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k, const Block& b) {
    return run_block_with(f, g, unit, k, b, [&](const Block& l) {
        mark(g, k, l, g.*k.face, g.eax);
        return false;
    });
}

[[nodiscard]] inline bool run_case(LiftedFrame& f, GuestContext& g, UnitState& unit, const Frame& k, const Case& c) {
    for (const Block& b : c)
        if (run_block(f, g, unit, k, b)) return true;
    return false;
}

// The texture level of a measure m down the tree of six f64 thresholds at
// `thresholds` (root, 0|12, 1|2, 34|56, 3|4, 5|6): a test passes to the
// higher side only when m lies strictly above, NaN to the lower.
inline uint32_t texture_level_of(double m, uint32_t thresholds) {
    const auto above = [&](int i) { return above_ordered(m, read_f64(thresholds + 8 * static_cast<uint32_t>(i))); };
    if (!above(0)) return !above(1) ? 0 : !above(2) ? 1 : 2;
    if (!above(3)) return !above(4) ? 3 : 4;
    return !above(5) ? 5 : 6;
}

// The vertex-order case of a face by its rows, every test signed and strict:
// cases 1 to 3 when y0 < y1, else 4 to 6 (index 0 to 5).
inline int case_of(int32_t y0, int32_t y1, int32_t y2) {
    if (y0 < y1) return y2 < y0 ? 0 : y1 < y2 ? 1 : 2;
    return y2 < y1 ? 3 : y0 < y2 ? 4 : 5;
}

}  // namespace setup_edges
