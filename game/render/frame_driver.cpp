// One frame of the 3D view: the scene pass, the post-scene hook, the overlay
// pass and, on the scanline branch, the end-of-frame row renderer. The
// collector branch (the 3D-card path) points the draw pointers at the
// triangle collector for the scene pass and puts the scanline pair back.
//
// The GPU path's replacement reproduces these steps with the same return
// addresses and globals, so neither may move.
#include "game/render/render.h"

namespace {

// The return addresses of one branch's scene pass, hook and overlay pass.
struct FrameSites {
    ReturnVa scene_pass, hook, overlay;
};

inline constexpr FrameSites FRAME_COLLECTOR{0x45934C, 0x45935B, 0x459360};
inline constexpr FrameSites FRAME_SCANLINE{0x459384, 0x459393, 0x459398};
inline constexpr ReturnVa FRAME_END_OF_FRAME = 0x4593A0;
inline constexpr FrameSites FROM_COLLECTOR{0x4593CD, 0x4593DC, 0x4593E1};
inline constexpr FrameSites FROM_SCANLINE{0x4593FF, 0x45940E, 0x459413};
inline constexpr ReturnVa FROM_END_OF_FRAME = 0x45941B;

// The hook and the overlay pass, after the scene pass. True: return at once.
bool after_scene_pass(LiftedFrame& f, const FrameSites& at) {
    const uint32_t hook = post_scene_hook.get();
    f.cmp(hook, 0);
    if (f.cond(COND_NE) && call_indirect(f, at.hook, post_scene_hook.get())) return true;
    return call_direct(f, at.overlay, overlay_pass);
}

// The collector branch from the pass's root in eax; esi and ebx are pushed.
// True: return at once.
bool collector_frame(LiftedFrame& f, const FrameSites& at, bool walk) {
    GuestContext& g = guest();
    guest_push32(g.esi);
    guest_push32(g.ebx);
    g.ebx = 0;
    g.esi = COLLECT_TRIANGLES_VA;
    draw_pointer_b.set(g.ebx);
    draw_pointer_a.set(g.esi);
    if (walk && call_direct(f, at.scene_pass, render_objects_pass)) return true;
    if (after_scene_pass(f, at)) return true;
    g.ebp = DRAW_LIST_A_VA;
    g.eax = DRAW_LIST_B_VA;
    draw_pointer_a.set(g.ebp);
    draw_pointer_b.set(g.eax);
    g.ebx = guest_pop32(&g.esp);
    g.esi = guest_pop32(&g.esp);
    return false;
}

// The scanline branch from the pass's root in eax, edx = the target.
// True: return at once.
bool scanline_frame(LiftedFrame& f, const FrameSites& at, ReturnVa end_of_frame, bool walk) {
    GuestContext& g = guest();
    if (walk && call_direct(f, at.scene_pass, render_objects_pass)) return true;
    if (after_scene_pass(f, at)) return true;
    g.eax = g.edx;
    return call_indirect(f, end_of_frame, end_of_frame_routine.get());
}

bool collector_branch(LiftedFrame& f) {
    const uint8_t mode = collector_mode.get();
    f.cmp(mode, 0);
    return f.cond(COND_NE);
}

}  // namespace

// 0x459320 render_frame: eax = target. Keeps ebx..ebp; eax = 0x4731B8 after
// a collector frame, else what the end-of-frame routine left.
void sub_00459320_body() {
    LiftedFrame f = lifted_enter(RENDER_FRAME_VA);
    GuestContext& g = guest();
    guest_push32(g.edx);
    guest_push32(g.ebp);
    g.edx = g.eax;
    if (collector_branch(f)) {
        g.eax = scene_root.get();
        if (collector_frame(f, FRAME_COLLECTOR, true)) return;
    } else {
        g.eax = scene_root.get();
        if (scanline_frame(f, FRAME_SCANLINE, FRAME_END_OF_FRAME, true)) return;
    }
    g.ebp = guest_pop32(&g.esp);
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_REPLACEABLE(RENDER_FRAME_VA, sub_00459320_body);

// 0x4593A4 render_frame_from: eax = NodeHandle of the scene pass's root,
// edx = target; as render_frame. The overlay pass still covers the whole
// tree under scene_root. A handle that names no node skips the scene pass
// (the pass would read a node at guest address 0); the rest of the frame
// runs as usual.
void sub_004593A4_body() {
    LiftedFrame f = lifted_enter(RENDER_FRAME_FROM_VA);
    GuestContext& g = guest();
    guest_push32(g.ebp);
    if (call_direct(f, 0x4593AA, node_from_handle)) return;
    const bool walk = g.eax != 0;
    if (collector_branch(f)) {
        if (collector_frame(f, FROM_COLLECTOR, walk)) return;
    } else {
        if (scanline_frame(f, FROM_SCANLINE, FROM_END_OF_FRAME, walk)) return;
    }
    g.ebp = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_REPLACEABLE(RENDER_FRAME_FROM_VA, sub_004593A4_body);

// 0x4592E0 select_end_of_frame: eax = 0 selects the direct row renderer,
// anything else the buffered one. All registers kept.
void sub_004592E0() {
    LiftedFrame f = lifted_enter(0x4592E0);
    GuestContext& g = guest();
    f.test(g.eax, g.eax);
    end_of_frame_routine.set(f.cond(COND_E) ? RENDER_ROWS_DIRECT_VA : RENDER_ROWS_BUFFERED_VA);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4592E0, sub_004592E0);

// 0x4592FC set_clamped_level: eax = level, stored clamped to 0..8. All
// registers kept (edx is saved).
void sub_004592FC() {
    LiftedFrame f = lifted_enter(0x4592FC);
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.edx = g.eax;
    f.test(g.eax, g.eax);
    if (f.cond(COND_L)) {
        g.edx = 0;
    } else {
        f.cmp(g.eax, CLAMPED_LEVEL_MAX);
        if (f.cond(COND_G)) g.edx = CLAMPED_LEVEL_MAX;
    }
    clamped_level.set(static_cast<int32_t>(g.edx));
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4592FC, sub_004592FC);
