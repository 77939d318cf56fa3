// The depth image's camera: the view and the root camera node from a
// DepthImage, its pixels as world points, its camera position and look-at
// point.
#include <cmath>

#include "game/crt/crt.h"
#include "game/crt/x87.h"
#include "game/engine3d/engine3d.h"
#include "game/raster/span_support/span_support.h"
#include "game/raster/span_walk/span_walk.h"

namespace {

UnitState unit;

constexpr uint32_t ROOT_CAMERA = 0;

// Chops ST0 through float_to_int_chop and pops it into dest as an int32.
[[nodiscard]] bool chop_top(LiftedFrame& f, ReturnVa site, uint32_t dest) {
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(dest, fistp32(unit, site.va));
    return false;
}

}  // namespace

// 0x486654 set_camera_from_depth_image: eax = DepthImage. The view takes the
// record's size and an angle from its lens value (against the view width
// before the call); the root camera sits at the truncated position, turned
// toward the look-at point. eax = node_set_position's answer.
void sub_00486654() {
    LiftedFrame f = lifted_enter(0x486654);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esp -= 64;
    g.esi = g.eax;
    guest_push32(0x3F800000u);  // 1.0f
    if (call_direct(f, 0x486667, set_view_aspect)) return;
    const double lens = (static_cast<double>(read_i32(g.esi + DEPTH_LENS)) + depth_lens_offset.get()) *
                        depth_lens_scale.get();
    const double q = static_cast<double>(view_width.get()) / lens;
    const double angle = std::atan2(q, 1.0) * depth_angle_scale.get();
    g.esp -= 4;
    g.ecx = 0;
    g.ebx = 0;
    write_f32(g.esp, static_cast<float>(angle));
    g.edx = read_u32(g.esi + DEPTH_HEIGHT);
    g.eax = read_u32(g.esi + DEPTH_WIDTH);
    if (call_direct(f, 0x48669A, set_field_of_view)) return;
    g.ebx = g.esp;
    g.edx = g.esp + 48;
    // The position, truncated.
    static constexpr ReturnVa POSITION_SITES[3] = {ReturnVa(0x4866A8), ReturnVa(0x4866B4), ReturnVa(0x4866C0)};
    for (uint32_t k = 0; k < 3; ++k) {
        fpu_load(static_cast<double>(read_f32(g.esi + DEPTH_POSITION + 4 * k)));
        if (chop_top(f, POSITION_SITES[k], g.esp + 36 + 4 * k)) return;
    }
    // The direction, from the truncated position.
    static constexpr ReturnVa DIRECTION_SITES[3] = {ReturnVa(0x4866D8), ReturnVa(0x4866EC), ReturnVa(0x486700)};
    for (uint32_t k = 0; k < 3; ++k) {
        write_u32(g.esp + 60, read_u32(g.esp + 36 + 4 * k));
        fpu_load(static_cast<double>(read_f32(g.esi + DEPTH_LOOK_AT + 4 * k)) -
                 static_cast<double>(read_i32(g.esp + 60)));
        if (chop_top(f, DIRECTION_SITES[k], g.esp + 48 + 4 * k)) return;
    }
    g.eax = g.esp + 48;
    g.edx = g.esp + 48;
    if (call_direct(f, 0x48670C, vector_normalize)) return;
    g.eax = g.esp + 48;
    g.edx = 0;
    g.ebx = g.esp;
    if (call_direct(f, 0x486718, matrix_from_direction)) return;
    g.edx = g.esp;
    g.eax = ROOT_CAMERA;
    if (call_direct(f, 0x486724, node_set_orientation)) return;
    g.edx = g.esp + 36;
    g.eax = ROOT_CAMERA;
    if (call_direct(f, 0x486730, node_set_position)) return;
    g.esp += 64;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x486654, sub_00486654);

// 0x4867A0 depth_pixel_to_world: eax = x, edx = y, ebx = output. The sample's
// inverse depth gives Z, the view's focal lengths X and Y; the root camera
// turns and moves that point into the world. Without a current depth image
// the output is the zero vector.
void sub_004867A0() {
    LiftedFrame f = lifted_enter(0x4867A0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= 88;
    g.edi = g.eax;
    g.ebp = g.edx;
    g.esi = g.ebx;
    const uint32_t image = current_depth_image.get();
    if (image == 0) {
        for (uint32_t k = 0; k < 3; ++k) write_u32(g.esi + 4 * k, 0);
        g.eax = g.esp + 72;
        g.edx = 0;
        g.ebx = g.esi + 12;
    } else {
        const uint32_t index = read_u32(image + DEPTH_WIDTH) * g.ebp + g.edi;
        const uint32_t sample = read_u16(image + DEPTH_SAMPLES + 2 * index);
        write_u32(g.esp + 84, sample << (read_u8(image + DEPTH_RAMP_SHIFT) & 31));
        const double z = 1.0 / (x87::int_at(g.esp + 84) * static_cast<double>(depth_sample_scale.get()));
        const int32_t hw = view_width.get() / 2;
        const int32_t hh = view_height.get() / 2;
        write_u32(g.esp + 84, g.edi - static_cast<uint32_t>(hw));
        const double x = (x87::int_at(g.esp + 84) * z) / static_cast<double>(view_focal_x.get());
        write_u32(g.esp + 84, g.ebp - static_cast<uint32_t>(hh));
        const double y = (x87::int_at(g.esp + 84) * z) / static_cast<double>(view_focal_y.get());
        fpu_load(z);
        fpu_load(x);
        fpu_load(y);
        g.edx = g.esp;
        g.eax = ROOT_CAMERA;
        std::swap(fpu_st(0), fpu_st(1));
        if (chop_top(f, 0x48681D, g.esp + 48)) return;
        if (chop_top(f, 0x486826, g.esp + 52)) return;
        if (chop_top(f, 0x48682F, g.esp + 56)) return;
        if (call_direct(f, 0x486838, node_get_orientation)) return;
        g.edx = g.esp + 60;
        g.eax = ROOT_CAMERA;
        g.ebx = g.esp + 36;
        if (call_direct(f, 0x486847, node_get_position)) return;
        g.edx = g.esp + 48;
        g.eax = g.esp;
        if (call_direct(f, 0x486852, matrix_transform_vector)) return;
        g.edx = g.esp + 36;
        g.eax = g.esp + 60;
        g.ebx = g.esi;
        if (call_direct(f, 0x486861, vector_add)) return;
    }
    g.esp += 88;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4867A0, sub_004867A0);

namespace {

// The camera readers: the three f32 at the record's offset, truncated into
// eax's vector; the zero vector without a current depth image.
void read_camera_point(LiftedFrame& f, uint32_t offset, const ReturnVa (&sites)[3]) {
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.edx = current_depth_image.get();
    for (uint32_t k = 0; k < 3; ++k) {
        if (g.edx == 0) {
            write_u32(g.eax + 4 * k, 0);
            continue;
        }
        fpu_load(static_cast<double>(read_f32(g.edx + offset + 4 * k)));
        if (chop_top(f, sites[k], g.eax + 4 * k)) return;
    }
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}

}  // namespace

// 0x486874 depth_image_camera_position: eax = output.
void sub_00486874() {
    LiftedFrame f = lifted_enter(0x486874);
    static constexpr ReturnVa SITES[3] = {ReturnVa(0x486883), ReturnVa(0x48688D), ReturnVa(0x486898)};
    read_camera_point(f, DEPTH_POSITION, SITES);
}
LIFTED_FUNCTION(0x486874, sub_00486874);

// 0x4868A0 depth_image_look_at_point: eax = output.
void sub_004868A0() {
    LiftedFrame f = lifted_enter(0x4868A0);
    static constexpr ReturnVa SITES[3] = {ReturnVa(0x4868AF), ReturnVa(0x4868B9), ReturnVa(0x4868C4)};
    read_camera_point(f, DEPTH_LOOK_AT, SITES);
}
LIFTED_FUNCTION(0x4868A0, sub_004868A0);
