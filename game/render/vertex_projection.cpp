// Projection of a node's marked vertices with their window bits, and the
// diagnostic that reports window bits a screen position should carry.
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr ReturnVa X_CHOP = 0x47B27A, Y_CHOP = 0x47B29E;
inline constexpr ReturnVa REPORT_SITES[4] = {0x47B33C, 0x47B35E, 0x47B37E, 0x47B3A0};

// The count and array pointer are read from guest memory on every test, so a change made during
// the walk moves the bound. A count of zero or below ends the walk before the unsigned address
// comparison.
inline bool in_walk(uint32_t node, uint32_t v) {
    const int32_t count = read_i32(node + NODE_VERTEX_COUNT);
    return count > 0 && v < read_u32(node + NODE_VERTICES) + VERTEX_SIZE * static_cast<uint32_t>(count);
}

// Arguments go right to left, value then format, leaving the format on top for crt_printf. The 8
// bytes are dropped here because the callee leaves them. True means the call did not complete
// normally: the caller must return at once, with the stack untouched.
bool report(LiftedFrame& f, GuestContext& g, uint32_t index, uint32_t format, uint32_t value) {
    guest_push32(value);
    guest_push32(format);
    if (call_direct(f, REPORT_SITES[index], crt_printf)) return true;
    g.esp += 8;
    return false;
}

}  // namespace

// 0x47B228 project_marked_vertices: eax = node. Every vertex with 0x40: K/z,
// screen x and y, the window bits. The origin globals are stored back as
// read. Leaves through vertex_pass_epilogue; ebx..ebp kept.
void sub_0047B228() {
    LiftedFrame f = lifted_enter(0x47B228);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    // ebx and ebp hold the origin for the whole loop, while width and height are read again for
    // each vertex.
    g.ebx = static_cast<uint32_t>(view_origin_x.get());
    g.ebp = static_cast<uint32_t>(view_origin_y.get());
    for (g.edi = read_u32(g.esi + NODE_VERTICES); in_walk(g.esi, g.edi); g.edi += VERTEX_SIZE) {
        if (!(read_u8(g.edi + RV_FLAGS) & RV_PROJECT)) continue;
        const double z = static_cast<double>(read_f32(g.edi + RV_VIEW_Z));
        write_f32(g.edi + RV_INV_DEPTH, static_cast<float>(static_cast<double>(inverse_depth_scale.get()) / z));
        double sx = static_cast<double>(read_f32(g.edi + RV_VIEW_X)) * static_cast<double>(view_focal_x.get());
        sx = sx / z;
        sx = sx + static_cast<double>(view_centre_x.get());
        fpu_load(sx);
        // A true result leaves straight away, skipping the register pops and the origin store.
        if (call_direct(f, X_CHOP, float_to_int_chop)) return;
        write_i32(g.edi + RV_SCREEN_X, fistp32(unit, X_CHOP.va));
        double sy = static_cast<double>(read_f32(g.edi + RV_VIEW_Y)) * static_cast<double>(view_focal_y.get());
        sy = sy / static_cast<double>(read_f32(g.edi + RV_VIEW_Z));
        sy = sy + static_cast<double>(view_centre_y.get());
        fpu_load(sy);
        if (call_direct(f, Y_CHOP, float_to_int_chop)) return;
        write_i32(g.edi + RV_SCREEN_Y, fistp32(unit, Y_CHOP.va));
        // The window test uses the truncated integers just stored, not the doubles, so a fraction
        // past an edge does not count.
        const int32_t x = read_i32(g.edi + RV_SCREEN_X), y = read_i32(g.edi + RV_SCREEN_Y);
        const int32_t ox = static_cast<int32_t>(g.ebx), oy = static_cast<int32_t>(g.ebp);
        // The sum is formed unsigned so that it wraps instead of being signed overflow, then
        // compared as signed.
        const int32_t right = static_cast<int32_t>(g.ebx + static_cast<uint32_t>(view_width.get()));
        const int32_t bottom = static_cast<int32_t>(g.ebp + static_cast<uint32_t>(view_height.get()));
        uint8_t bits = 0;
        // Both x edges are inside, but y equal to the origin is already outside. With origin 0 and
        // height 200, y = 0 gets RV_TOP, y = 200 gets nothing and y = 201 gets RV_BOTTOM.
        if (x < ox)
            bits |= RV_LEFT;
        else if (right < x)
            bits |= RV_RIGHT;
        if (y <= oy)
            bits |= RV_TOP;
        else if (bottom < y)
            bits |= RV_BOTTOM;
        // The bits are ORed in, so clip bits set earlier by a transform survive.
        write_u8(g.edi + RV_FLAGS, static_cast<uint8_t>(read_u8(g.edi + RV_FLAGS) | bits));
    }
    view_origin_x.set(static_cast<int32_t>(g.ebx));
    view_origin_y.set(static_cast<int32_t>(g.ebp));
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47B228, sub_0047B228);

// 0x47B2FB vertex_pass_epilogue: pops ebp, edi, esi, edx, ecx, ebx; ret.
void sub_0047B2FB() {
    // Entered by a jump with the registers already pushed, so it pops without a push of its own.
    LiftedFrame f = lifted_enter_fragment(0x47B2FB);
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47B2FB, sub_0047B2FB);

// 0x47B304 check_screen_outcodes: eax = node. For each vertex with 0x40 or
// 0x80, prints each screen coordinate beyond a window side whose bit is
// missing. Leaves through vertex_pass_epilogue.
void sub_0047B304() {
    LiftedFrame f = lifted_enter(0x47B304);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = g.eax;
    for (g.edi = read_u32(g.esi + NODE_VERTICES); in_walk(g.esi, g.edi); g.edi += VERTEX_SIZE) {
        if (!(read_u8(g.edi + RV_FLAGS) & (RV_PROJECT | RV_SHARED))) continue;
        // These lambdas read guest memory at each use, so later tests see whatever a print call
        // left there.
        const auto missing = [&](uint8_t bit) { return !(read_u8(g.edi + RV_FLAGS) & bit); };
        const auto sx = [&] { return read_i32(g.edi + RV_SCREEN_X); };
        const auto sy = [&] { return read_i32(g.edi + RV_SCREEN_Y); };
        // The edge rules match sub_0047B228, strict except at the top. The four tests are
        // independent, so one vertex can print several lines.
        if (sx() < view_origin_x.get() && missing(RV_LEFT) &&
            report(f, g, 0, REPORT_LEFT_FORMAT, static_cast<uint32_t>(sx())))
            return;
        if (static_cast<int32_t>(static_cast<uint32_t>(view_origin_x.get()) + static_cast<uint32_t>(view_width.get())) <
                sx() &&
            missing(RV_RIGHT) && report(f, g, 1, REPORT_RIGHT_FORMAT, static_cast<uint32_t>(sx())))
            return;
        if (sy() <= view_origin_y.get() && missing(RV_TOP) &&
            report(f, g, 2, REPORT_TOP_FORMAT, static_cast<uint32_t>(sy())))
            return;
        if (static_cast<int32_t>(static_cast<uint32_t>(view_origin_y.get()) + static_cast<uint32_t>(view_height.get())) <
                sy() &&
            missing(RV_BOTTOM) && report(f, g, 3, REPORT_BOTTOM_FORMAT, static_cast<uint32_t>(sy())))
            return;
    }
    // The six registers are still pushed here, and the fragment pops them and returns for this
    // function.
    jump_fragment(f, 0x47B2FB);
}
LIFTED_FUNCTION(0x47B304, sub_0047B304);
