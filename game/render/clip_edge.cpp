// The clip vertex of a face edge that crosses the near plane: placed on the
// plane, projected and given its window bits at once, since the projection
// pass walks only a node's own vertex array.
#include "game/crt/x87.h"
#include "game/engine3d/scene_arena/frame_alloc_call.h"
#include "game/render/render.h"

namespace {

UnitState unit;

inline constexpr ReturnVa ALLOC_SITE = 0x47908B;
inline constexpr ReturnVa MODEL_CHOPS[3] = {0x479104, 0x479118, 0x47912C};
inline constexpr ReturnVa SCREEN_X_CHOP = 0x479154, SCREEN_Y_CHOP = 0x479174;

inline double f32_at(uint32_t va) { return static_cast<double>(read_f32(va)); }

}  // namespace

// 0x47907C clip_edge_at_near_plane: eax = corner A in front of the plane,
// edx = corner B behind it. Returns eax = edx = a new 40-byte vertex of the
// frame arena where the edge meets the plane: model, view and screen
// positions, K / z and the flags 0x40 plus window bits. ebx..ebp kept.
void sub_0047907C() {
    LiftedFrame f = lifted_enter(0x47907C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    g.ebx = g.eax;
    g.ecx = g.edx;
    g.eax = VERTEX_SIZE;
    if (call_frame_alloc(f, g, ALLOC_SITE)) return;
    g.esi = g.eax;
    write_u32(g.esi + RV_FLAGS, RV_PROJECT);
    const double az = f32_at(g.ebx + RV_VIEW_Z);
    const double dz = f32_at(g.ecx + RV_VIEW_Z) - az;
    const double n = static_cast<double>(view_near.get());
    // Both depths equal only when the behind corner's depth rounded up to
    // the plane: 0 / 0 would give a vertex of NaNs, so take the front corner.
    const double t = dz == 0.0 ? 0.0 : (n - az) / dz;
    for (const uint32_t at : {RV_VIEW_X, RV_VIEW_Y}) {
        const double a = f32_at(g.ebx + at);
        write_f32(g.esi + at, static_cast<float>((f32_at(g.ecx + at) - a) * t + a));
    }
    write_f32(g.esi + RV_VIEW_Z, static_cast<float>(n));
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t at = RV_MODEL + 4 * i;
        const double a = static_cast<double>(read_i32(g.ebx + at));
        if (x87::store_chopped(f, MODEL_CHOPS[i], unit, (static_cast<double>(read_i32(g.ecx + at)) - a) * t + a, g.esi + at))
            return;
    }
    const double z = f32_at(g.esi + RV_VIEW_Z);
    write_f32(g.esi + RV_INV_DEPTH, static_cast<float>(static_cast<double>(clip_inverse_depth_scale.get()) / z));
    double sx = f32_at(g.esi + RV_VIEW_X) * static_cast<double>(view_focal_x.get());
    sx = sx / f32_at(g.esi + RV_VIEW_Z);
    if (x87::store_chopped(f, SCREEN_X_CHOP, unit, sx + static_cast<double>(view_centre_x.get()), g.esi + RV_SCREEN_X))
        return;
    double sy = f32_at(g.esi + RV_VIEW_Y) * static_cast<double>(view_focal_y.get());
    sy = sy / f32_at(g.esi + RV_VIEW_Z);
    if (x87::store_chopped(f, SCREEN_Y_CHOP, unit, sy + static_cast<double>(view_centre_y.get()), g.esi + RV_SCREEN_Y))
        return;
    const int32_t x = read_i32(g.esi + RV_SCREEN_X), y = read_i32(g.esi + RV_SCREEN_Y);
    const uint32_t left = static_cast<uint32_t>(view_origin_x.get()), top = static_cast<uint32_t>(view_origin_y.get());
    uint8_t bits = 0;
    if (x < static_cast<int32_t>(left))
        bits |= RV_LEFT;
    else if (x > static_cast<int32_t>(left + static_cast<uint32_t>(view_width.get())))
        bits |= RV_RIGHT;
    if (y <= static_cast<int32_t>(top))
        bits |= RV_TOP;
    else if (y > static_cast<int32_t>(top + static_cast<uint32_t>(view_height.get())))
        bits |= RV_BOTTOM;
    write_u8(g.esi + RV_FLAGS, static_cast<uint8_t>(read_u8(g.esi + RV_FLAGS) | bits));
    g.eax = g.esi;
    g.edx = g.esi;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x47907C, sub_0047907C);
