/*
 * Routes a fixed set of guest functions to host code that draws on the GPU. Each replacement takes
 * its arguments from the guest registers and stack, does its GPU work and leaves registers and esp
 * as the guest caller expects them. Some replace the function whole and pop the return address
 * themselves; others add a GPU step around the game's own body, which then does the popping.
 * install_replacements connects the table and the block copy and fill hooks, and does nothing in
 * software mode. Shared state lives in the guest context and in guest memory.
 */
#include "gpu/replacements/replacement_table.h"

#include <algorithm>
#include <cstdlib>

#include "game/render/render.h"
#include "gpu/gpu_path.h"
#include "gpu/ops/block_moves.h"
#include "gpu/ops/fog_palette.h"
#include "gpu/ops/movie_frames.h"
#include "gpu/ops/resize_lines.h"
#include "gpu/ops/screen_ops.h"
#include "gpu/ops/ui_operation.h"
#include "gpu/renderer_mode.h"
#include "gpu/scene/scene_callbacks.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/cpu/lifted.h"
#include "runtime/cpu/x86_routines.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/startup/replacements.h"

namespace {

constexpr uint32_t NODE_FROM_HANDLE_VA = 0x455358;
constexpr uint32_t RENDER_OBJECTS_PASS_VA = 0x47E700;
constexpr uint32_t OVERLAY_PASS_VA = 0x4610E8;
constexpr uint32_t TRANSFORM_OBJECT_LIST_VA = 0x47E634;
constexpr uint32_t LOCK_DRAW_TARGET_VA = 0x445BF2;
constexpr uint32_t UNLOCK_DRAW_TARGET_VA = 0x445C3F;
constexpr uint32_t DRAW_LINE_CORE_VA = 0x46569C;
constexpr uint32_t FIND_MATERIAL_VALUE_VA = 0x466040;
constexpr uint32_t APPLY_PART_VALUE_TABLE_VA = 0x41CE67;
// From here on the addresses are guest variables that get read, not functions that get called.
constexpr uint32_t BACKGROUND_ALLOCATED_VA = 0x5E1094;
constexpr uint32_t VIEW_WIDTH_VA = 0x661EBC;
constexpr uint32_t VIEW_HEIGHT_VA = 0x661EC8;
constexpr uint32_t SCENE_ROOT_VA = 0x661EE8;

// The return addresses of render_frame and render_frame_from, as
// game/render/frame_driver.cpp keeps them.
struct FrameCalls {
    uint32_t scene_pass, hook, overlay;
};
// Indexed by variant, then by collector mode. Guest code called from a replaced frame finds on its
// stack the return address it would have had in the game's own routine.
constexpr FrameCalls FRAME_CALLS[2][2] = {
    {{0x459384, 0x459393, 0x459398}, {0x45934C, 0x45935B, 0x459360}},
    {{0x4593FF, 0x45940E, 0x459413}, {0x4593CD, 0x4593DC, 0x4593E1}},
};
constexpr uint32_t NODE_FROM_HANDLE_RETURN = 0x4593AA;

// Gives the game's body of a replaced function, never null, since fatal does not return. Call it
// directly and not through call_guest: no return address is pushed, so the body returns to the
// replacement's caller and pops that frame itself. A pop_return after it would pop twice.
LiftedFn own_body(uint32_t va) {
    const LiftedFn body = original_body_for(va);
    if (!body) fatal_format("missing reference function %08x", va);
    return body;
}

// Does the work of a guest ret: drops the return address, plus extra bytes of stack arguments
// where the callee removes them.
void pop_return(uint32_t extra = 0) { guest().esp += 4 + extra; }

}  // namespace

// Rows are installed in this order. The array size is fixed by GPU_REPLACEMENT_COUNT, so a row
// removed without lowering the count would leave a zero row with a null function.
const GpuReplacementRow gpu_replacement_table[GPU_REPLACEMENT_COUNT] = {
    {0x401935, replace_sprite_blit},       {0x403BCD, replace_sprite_blit_variant},
    {0x40368B, replace_second_blit},       {0x47E498, replace_object_list_draw},
    {0x459320, replace_scene_render_a},    {0x4593A4, replace_scene_render_b},
    {0x418060, replace_background_dim},    {0x4018E4, replace_screen_op8},
    {0x4368A1, replace_caption_band},      {0x417E7E, replace_surface_release},
    {0x41F9DB, replace_scene_reset},       {0x436AB6, replace_caption_scope},
    {0x45FD36, replace_fill},              {0x427B8C, replace_masked_blit},
    {0x41F9BA, replace_fog_update},        {0x465C80, replace_line_draw},
    {0x41D2CF, replace_tag_special_nodes}, {0x42E8B1, replace_palette_update},
    {0x42665A, replace_movie_frame},
};

void install_replacements() {
    if (renderer_mode() == 0) return;
    // A refused row stops the program, so the game does not run with half the table in place.
    for (const GpuReplacementRow& row : gpu_replacement_table)
        if (!replacement_install(row.va, row.replacement)) fatal_format("cannot install the replacement of %08x", row.va);
    set_block_copy_hook(gpu_copy);
    set_block_fill_hook(gpu_fill);
}

LiftedFn find_guest_function(uint32_t va) {
    const LiftedFn fn = lookup_lifted_function(va);
    if (!fn) fatal_format("missing guest function %08x", va);
    return fn;
}

// The callee must pop exactly the return address. From esp 0x200000 the address is written at
// 0x1FFFFC, and esp must be 0x200000 again afterwards; a callee that also removes stack arguments
// ends in the fatal.
void call_guest(uint32_t target, uint32_t return_address) {
    GuestContext& g = guest();
    const uint32_t esp = g.esp;
    const uint32_t running = g.current_va;
    const LiftedFn fn = find_guest_function(target);
    g.esp -= 4;
    write_u32(g.esp, return_address);
    fn();
    // The callee may have changed current_va, so it is set back to the function that is still
    // running.
    g.current_va = running;
    if (g.esp != esp) fatal_format("guest call %08x unbalanced stack", target);
}

void replace_ui_blit(uint32_t va) {
    const GuestContext& g = guest();
    // Taken before the operation runs, with esp still at the return address, so stack arguments
    // begin at esp + 4.
    const UiRegisterSnapshot snapshot{g.eax, g.edx, g.ebx, g.ecx, g.esi, g.edi, g.esp, g.ebp};
    run_ui_operation(snapshot, va);
    pop_return();
}

void replace_sprite_blit() { replace_ui_blit(0x401935); }
void replace_sprite_blit_variant() { replace_ui_blit(0x403BCD); }
void replace_second_blit() { replace_ui_blit(0x40368B); }
void replace_masked_blit() { replace_ui_blit(0x427B8C); }

// Runs in the replaced function's frame: its return goes to our caller.
void replace_object_list_draw() { find_guest_function(TRANSFORM_OBJECT_LIST_VA)(); }

// Variant 0 draws from the scene root variable and takes its argument in eax; variant 1 takes a
// node handle in eax and the argument in edx. The order is scene pass, collector, hook, overlay
// pass, and outside collector mode the GPU scene is drawn last.
void replace_scene_render(int variant) {
    GuestContext& g = guest();
    // Must be read before the pushes below, while esp still points at the return address.
    const uint32_t caller = read_u32(g.esp);
    const uint32_t scene_argument = variant == 1 ? g.edx : g.eax;
    const uint32_t saved_b = draw_pointer_b.get();
    const bool collector = collector_mode.get() != 0;
    const FrameCalls& at = FRAME_CALLS[variant][collector ? 1 : 0];
    if (variant == 0) guest_push32(g.edx);
    guest_push32(g.ebp);
    if (variant == 1) {
        // The handle is still in eax, and the node found comes back in eax.
        call_guest(NODE_FROM_HANDLE_VA, NODE_FROM_HANDLE_RETURN);
    } else {
        g.edx = scene_argument;
        g.eax = read_u32(SCENE_ROOT_VA);
    }
    const uint32_t root = g.eax;
    // A handle that names no node has no scene: no pass and no callbacks.
    const bool scene = variant == 0 || root != 0;
    if (collector) {
        // Saved on the guest stack and popped in reverse order at the end; an uneven push or pop
        // would make pop_return drop the wrong word.
        guest_push32(g.esi);
        guest_push32(g.ebx);
        g.ebx = 0;
        g.esi = COLLECT_TRIANGLES_VA;
        draw_pointer_a.set(COLLECT_TRIANGLES_VA);
    }
    draw_pointer_b.set(0);
    if (scene) call_guest(RENDER_OBJECTS_PASS_VA, at.scene_pass);
    // Read after the scene pass, so a hook changed during that pass is the one that counts.
    const uint32_t hook = post_scene_hook.get();
    const bool full_view = variant == 0 && read_u32(VIEW_WIDTH_VA) >= 320;
    if (collector && scene) run_collector(root);
    if (hook != 0) {
        // Prepared before the hook runs and drawn after the overlay pass, both times with the same
        // root, argument, view and caller.
        if (!collector && scene) prepare_callback_scene(root, scene_argument, full_view, caller);
        call_guest(hook, at.hook);
    }
    call_guest(OVERLAY_PASS_VA, at.overlay);
    if (collector) {
        // Collector frames end with the two fixed list routines in place, whatever was there
        // before; other frames put back the saved second pointer.
        draw_pointer_a.set(DRAW_LIST_A_VA);
        draw_pointer_b.set(DRAW_LIST_B_VA);
        g.ebx = guest_pop32(&g.esp);
        g.esi = guest_pop32(&g.esp);
    } else {
        draw_pointer_b.set(saved_b);
        if (scene) draw_callback_scene(root, scene_argument, full_view, caller, hook);
    }
    g.eax = collector ? DRAW_LIST_B_VA : scene_argument;
    g.ebp = guest_pop32(&g.esp);
    if (variant == 0) g.edx = guest_pop32(&g.esp);
    pop_return();
}

void replace_scene_render_a() { replace_scene_render(0); }
void replace_scene_render_b() { replace_scene_render(1); }

void replace_background_dim() {
    // Read before the lock call, which may leave something else in eax.
    const uint32_t level = guest().eax;
    call_guest(LOCK_DRAW_TARGET_VA, 0x418074);
    dim_background(level);
    call_guest(UNLOCK_DRAW_TARGET_VA, 0x4184B0);
    pop_return();
}

void replace_screen_op8() {
    halve_band(int32_t(read_u32(guest().esp + 4)));
    pop_return();
}

void replace_caption_band() {
    darken_caption_band();
    pop_return();
}

void replace_surface_release() {
    // Unregistered first, while the variable still holds the address that the body is about to
    // release.
    unregister_gpu_surface(read_u32(BACKGROUND_ALLOCATED_VA));
    own_body(0x417E7E)();
}

void replace_scene_reset() {
    reset_scene_gpu_state();
    own_body(0x41F9DB)();
}

void replace_caption_scope() {
    begin_caption_scope();
    own_body(0x436AB6)();
    end_caption_scope();
}

void replace_fill() {
    GuestContext& g = guest();
    const uint32_t destination = g.eax, byte = g.edx & 0xFF, count = g.ebx;
    // When the GPU side declines the fill, the game's body does it and also pops the frame.
    if (!gpu_fill(0x45FD36, destination, byte, count, 1, 1)) {
        own_body(0x45FD36)();
        return;
    }
    g.edx = byte * 0x01010101u;
    // Bytes up to the next four byte boundary, capped at count so that count - head cannot wrap.
    // With destination % 4 = 2 and count 6, head is 2 and 4 bytes remain; 4 % 4 is 0, so flags_a
    // becomes 0x46. Only a remainder of 3 gives 0x02.
    const uint32_t head = std::min(count, (4 - destination % 4) % 4);
    g.flags_kind = FLAGS_WORD;
    g.flags_a = (count - head) % 4 == 3 ? 0x02 : 0x46;
    g.flags_b = 0;
    g.flags_carry = 0;
    pop_return();
}

void replace_fog_update() {
    update_gpu_fog();
    own_body(0x41F9BA)();
}

void replace_line_draw() {
    GuestContext& g = guest();
    if (!is_gpu_surface(g.eax)) {
        own_body(0x465C80)();
        return;
    }
    const uint32_t target = g.eax;
    const uint32_t E = g.esp;
    const uint16_t colour = uint16_t(read_u32(E + 8));
    // Makes room for the three register arguments as stack slots, so the clipper can change all
    // four coordinates in place. y1 already has its slot at E + 4. esp has to move first, or the
    // return address pushed by the call would overwrite the slot at E - 4.
    g.esp = E - 12;
    write_u32(E - 12, g.edx);
    write_u32(E - 8, g.ebx);
    write_u32(E - 4, g.ecx);
    g.eax = E - 12;
    g.edx = E - 8;
    g.ebx = E - 4;
    g.ecx = E + 4;
    call_guest(DRAW_LINE_CORE_VA, 0x465CAA);
    // Zero means the clipper left nothing to draw.
    if (g.eax != 0) {
        const int32_t x0 = read_i32(E - 12), y0 = read_i32(E - 8), x1 = read_i32(E - 4), y1 = read_i32(E + 4);
        const int32_t width = read_i32(VIEW_WIDTH_VA), height = read_i32(VIEW_HEIGHT_VA);
        if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 <= width && x1 <= width && y0 <= height &&
            y1 <= height) {
            draw_guest_line(target, x0, y0, x1, y1, colour);
            const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
            // A line drawn from its far end leaves y0 in the caller's y1 slot. For 30,10 to 20,12,
            // dx is 10 and dy is 2, so x decides: 20 < 30, and 10 is written. Equal lengths also
            // go by x.
            if (dx < dy ? y1 < y0 : x1 < x0) write_i32(E + 4, y0);
        }
    }
    // Pops the return address and the two stack arguments, 12 bytes, on both the drawn and the
    // clipped path.
    g.esp = E + 12;
}

void replace_tag_special_nodes() {
    GuestContext& g = guest();
    const uint32_t eax = g.eax;
    call_guest(APPLY_PART_VALUE_TABLE_VA, 0x41D2CF);
    // call_guest leaves the callee's registers in place, so the body's own argument has to be put
    // back.
    g.eax = eax;
    own_body(0x41D2CF)();
}

void replace_palette_update() {
    GuestContext& g = guest();
    const uint32_t actor = g.eax;
    g.eax = actor + 8;
    call_guest(FIND_MATERIAL_VALUE_VA, 0x42E8DD);
    const uint32_t key = g.eax;
    // The lookup took actor + 8 in eax and answered there too; the body needs the actor itself.
    g.eax = actor;
    update_dos_palette(actor, key, g.edx, g.ebx, g.ecx);
    own_body(0x42E8B1)();
}
