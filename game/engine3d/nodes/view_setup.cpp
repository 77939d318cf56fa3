// The view: surface size, view window, focal lengths, clip distances, the
// frustum's side planes and the row renderers' start and pitch. The scene
// pass, the renderers and the GPU path read what these calls leave in the
// CameraBlock and the frustum block.
#include <cmath>

#include "game/engine3d/engine3d.h"

namespace {

UnitState unit;

// a / 2 as the compiler's cdq; sub; sar does it: toward zero.
uint32_t half(uint32_t a) { return static_cast<uint32_t>(static_cast<int32_t>(a + (a >> 31)) >> 1); }
uint32_t sign_of(uint32_t a) { return static_cast<uint32_t>(static_cast<int32_t>(a) >> 31); }

// fld x; call float_to_int_chop; fistp [va]. True: return at once.
bool store_chopped(LiftedFrame& f, ReturnVa site, double x, uint32_t va) {
    GuestContext& g = guest();
    fpu_push(g.fpu_stack, &g.fpu_depth, x);
    if (call_direct(f, site, float_to_int_chop)) return true;
    write_i32(va, fpu_to_int32(unit, fpu_pop(g.fpu_stack, &g.fpu_depth), g.fpu_control, site.va));
    return false;
}

// The tail that both window calls share: origins, centre row, default clip
// distances, the planes twice around the far default, the screen quads and
// the row layout. The flipped row start goes to edx or ecx. True: return.
struct WindowCalls {
    ReturnVa first_frustum, second_frustum, quads;
    bool start_in_ecx;
};
bool finish_window(LiftedFrame& f, const WindowCalls& c, uint32_t h, uint32_t x0, uint32_t y0) {
    GuestContext& g = guest();
    view_origin_x.set(static_cast<int32_t>(x0));
    view_origin_y.set(static_cast<int32_t>(y0));
    view_origin_y_copy.set(static_cast<int32_t>(y0));
    view_origin_x_copy.set(static_cast<int32_t>(x0));
    g.ebx = DEFAULT_FAR;
    g.ecx = DEFAULT_NEAR;
    view_centre_y.set(static_cast<int32_t>(half(h) + y0));
    g.edx = sign_of(h);
    view_near.set(DEFAULT_NEAR);
    if (call_direct(f, c.first_frustum, recompute_frustum)) return true;
    view_far.set(DEFAULT_FAR);
    if (call_direct(f, c.second_frustum, recompute_frustum)) return true;
    if (call_direct(f, c.quads, layout_screen_quads)) return true;
    const uint32_t width = static_cast<uint32_t>(view_surface_width.get());
    const uint32_t r = static_cast<uint32_t>(view_origin_y.get()) * width;
    if (render_flip_rows.get() == 0) {
        view_top_row_offset.set(static_cast<int32_t>(r));
        view_row_pitch.set(static_cast<int32_t>(width));
    } else {
        const uint32_t start = width * static_cast<uint32_t>(view_surface_height.get()) - r;
        (c.start_in_ecx ? g.ecx : g.edx) = start;
        view_top_row_offset.set(static_cast<int32_t>(start));
        view_row_pitch.set(static_cast<int32_t>(0u - width));
    }
    return false;
}

void store_row_bytes_and_centre_x(uint32_t w, uint32_t x0) {
    const uint32_t bpp = static_cast<uint32_t>(view_bytes_per_pixel.get());
    view_row_bytes.set(static_cast<int32_t>(bpp * static_cast<uint32_t>(view_surface_width.get())));
    view_bytes_per_pixel_copy.set(static_cast<int32_t>(bpp));
    view_centre_x.set(static_cast<int32_t>(half(w) + x0));
}

}  // namespace

// 0x4569CC set_viewport_size: eax = surface width, edx = height. The aspect
// and the whole surface as the rows to draw; the window stays. eax = 0, edx
// = 0 or the flipped row start; ebx, ecx kept.
void sub_004569CC() {
    LiftedFrame f = lifted_enter(0x4569CC);
    GuestContext& g = guest();
    g.esp -= 8;  // the two integers, for the x87 loads
    const uint32_t w = g.eax, h = g.edx;
    const double a = static_cast<double>(static_cast<int32_t>(h)) * viewport_height_factor.get();
    const double b = static_cast<double>(static_cast<int32_t>(w)) * viewport_width_factor.get();
    const double q = a / b;
    view_surface_width.set(static_cast<int32_t>(w));
    view_surface_height.set(static_cast<int32_t>(h));
    view_bytes_per_pixel.set(2);
    view_aspect.set(static_cast<float>(q));
    if (render_flip_rows.get() == 0) {
        view_row_pitch.set(static_cast<int32_t>(w));
        view_top_row_offset.set(0);
        g.edx = 0;
    } else {
        view_row_pitch.set(static_cast<int32_t>(0u - w));
        g.edx = w * h;
        view_top_row_offset.set(static_cast<int32_t>(g.edx));
    }
    g.eax = 0;
    g.esp = f.add(g.esp, 8);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4569CC, sub_004569CC);

// 0x456A48 set_view_aspect: [esp+4] = the aspect's f32 bits, stored as they
// are for the next set_field_of_view. eax = 0; ret 4.
void sub_00456A48() {
    LiftedFrame f = lifted_enter(0x456A48);
    GuestContext& g = guest();
    write_u32(view_aspect.va, read_u32(g.esp + 4));
    g.eax = f.logic(0);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x456A48, sub_00456A48);

// 0x456A58 set_view_window: eax = w, edx = h, ebx = x0, ecx = y0, [esp+4] =
// the focal length of a 640-pixel-wide view. eax = 0, ebx = 65000, ecx =
// 128, edx = h >> 31 or the flipped row start; ret 4.
void sub_00456A58() {
    LiftedFrame f = lifted_enter(0x456A58);
    GuestContext& g = guest();
    const uint32_t w = g.eax, h = g.edx, x0 = g.ebx, y0 = g.ecx;
    const uint32_t focal = read_u32(g.esp + 4);
    g.esp -= 8;
    view_height.set(static_cast<int32_t>(h));
    view_width.set(static_cast<int32_t>(w));
    const uint32_t product = focal * w;
    // Always by 640: the division cannot fault.
    const int32_t fi = static_cast<int32_t>(divide_i64_by_i32(sign_of(product), product, 640).quotient);
    const double q = (static_cast<double>(static_cast<int32_t>(h)) * window_height_factor.get()) /
                     (static_cast<double>(static_cast<int32_t>(w)) * window_width_factor.get());
    store_row_bytes_and_centre_x(w, x0);
    view_aspect.set(static_cast<float>(q));
    view_focal_x.set(static_cast<float>(static_cast<double>(fi)));
    view_focal_y.set(static_cast<float>(static_cast<double>(fi) * static_cast<double>(view_aspect.get())));
    if (finish_window(f, {0x456B43, 0x456B52, 0x456B57, false}, h, x0, y0)) return;
    g.eax = 0;
    g.esp = f.add(g.esp, 8);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x456A58, sub_00456A58);

// 0x456B94 set_field_of_view: eax = w, edx = h, ebx = x0, ecx = y0, [esp+4]
// = the angle (f32). The focal lengths from the angle and the aspect already
// stored. eax = 0, ebx = 65000, ecx = 128 or the flipped row start, edx = h
// >> 31; ret 4.
void sub_00456B94() {
    LiftedFrame f = lifted_enter(0x456B94);
    GuestContext& g = guest();
    const uint32_t w = g.eax, h = g.edx, x0 = g.ebx, y0 = g.ecx;
    const double angle = static_cast<double>(read_f32(g.esp + 4));
    g.esp -= 8;
    const double t = std::tan((angle * fov_angle_factor_a.get()) * fov_angle_factor_b.get());
    view_width.set(static_cast<int32_t>(w));
    const double k = fov_focal_factor.get();
    const double fx = (static_cast<double>(static_cast<int32_t>(w)) * k) / t + k;
    view_height.set(static_cast<int32_t>(h));
    view_focal_x.set(static_cast<float>(fx));
    store_row_bytes_and_centre_x(w, x0);
    const double aspect = static_cast<double>(view_aspect.get());
    view_focal_y.set(static_cast<float>(aspect * static_cast<double>(view_focal_x.get())));
    if (finish_window(f, {0x456C7D, 0x456C8C, 0x456C91, true}, h, x0, y0)) return;
    g.eax = 0;
    g.esp = f.add(g.esp, 8);
    lifted_return(f, 4);
}
LIFTED_FUNCTION(0x456B94, sub_00456B94);

// 0x456CC4 set_near_distance: eax = the near distance; the planes again.
void sub_00456CC4() {
    LiftedFrame f = lifted_enter(0x456CC4);
    view_near.set(static_cast<int32_t>(guest().eax));
    tail_jump(f, 0x456CD4);
}
LIFTED_FUNCTION(0x456CC4, sub_00456CC4);

// 0x456CCC set_far_distance: eax = the far distance; the planes again.
void sub_00456CCC() {
    LiftedFrame f = lifted_enter(0x456CCC);
    view_far.set(static_cast<int32_t>(guest().eax));
    tail_jump(f, 0x456CD4);
}
LIFTED_FUNCTION(0x456CCC, sub_00456CCC);

// 0x456CD4 recompute_frustum: the four side normals from the window and
// focal lengths, then the two extent factors. eax = view_height << 15; all
// others kept.
void sub_00456CD4() {
    LiftedFrame f = lifted_enter(0x456CD4);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_EDX);
    g.esp -= 16;  // the Vec3 to normalise and a spare slot
    struct Plane {
        uint32_t axis;  // the component the focal length goes to
        bool negative;
        uint32_t plane;
        ReturnVa chop, normalize;
    };
    static constexpr Plane planes[4] = {
        {0, true, FRUSTUM_PLANE_NEG_X, 0x456CF6, 0x456D0E},
        {0, false, FRUSTUM_PLANE_POS_X, 0x456D24, 0x456D3C},
        {4, true, FRUSTUM_PLANE_NEG_Y, 0x456D54, 0x456D6C},
        {4, false, FRUSTUM_PLANE_POS_Y, 0x456D82, 0x456D9A},
    };
    for (const Plane& p : planes) {
        const bool x = p.axis == 0;
        const double focal = static_cast<double>(x ? view_focal_x.get() : view_focal_y.get());
        const uint32_t extent = static_cast<uint32_t>(x ? view_width.get() : view_height.get());
        write_u32(g.esp + (x ? 4 : 0), 0);
        write_u32(g.esp + 8, half(0u - extent));
        if (store_chopped(f, p.chop, p.negative ? -focal : focal, g.esp + p.axis)) return;
        g.eax = g.esp;
        g.edx = p.plane;
        if (call_direct(f, p.normalize, vector_normalize)) return;
    }
    const double c = static_cast<double>(frustum_focal_factor.get());
    const uint32_t w = static_cast<uint32_t>(view_width.get());
    const double width = static_cast<double>(static_cast<int32_t>(w << 15));
    const double slope_x = width / (-static_cast<double>(view_focal_x.get()) * c);
    if (store_chopped(f, 0x456DCA, slope_x, frustum_slope_x.va)) return;
    const uint32_t h = static_cast<uint32_t>(view_height.get());
    const double height = static_cast<double>(static_cast<int32_t>(h << 15));
    const double slope_y = height / (-static_cast<double>(view_focal_y.get()) * c);
    if (store_chopped(f, 0x456DF4, slope_y, frustum_slope_y.va)) return;
    g.eax = static_cast<uint32_t>(view_height.get()) << 15;
    g.esp = f.add(g.esp, 16);
    guest_pop_registers(SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456CD4, sub_00456CD4);
