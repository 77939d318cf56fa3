// The background buffer behind the modal menu: one whole-screen copy from
// the application pool, redirected to, saved into, restored from and drawn
// darkened. All eight entries are replaceable; the GPU path takes over the
// dimming and the release and reads background_buffer and
// background_allocation, so each save is one memcpy of the whole screen.
#include "game/crt/crt.h"
#include "game/draw2d/draw2d.h"
#include "game/platform/platform.h"
#include "game/system/system_globals.h"

namespace {

// screen_width x screen_height x 2, the multiply signed, low bits kept.
uint32_t screen_bytes() {
    const uint32_t n = screen_width.get() * screen_height.get();
    return n + n;
}

// The three copies: lock, note the screen surface, one block move of the
// whole screen, background_buffer back from the allocation, unlock.
// background_buffer is read (and so set) before the copy.
void copy_screen(LiftedFrame& f, uint32_t va, bool into_buffer, uint32_t screen) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_EDX);
    if (call_direct(f, ReturnVa::at(va + 0x8), lock_draw_target)) return;
    const uint32_t surface = screen == 0 ? current_draw_target.get() : last_finished_target.get();
    background_cursor.set(surface);
    g.ebx = screen_bytes();
    g.eax = into_buffer ? background_buffer.get() : surface;
    g.edx = into_buffer ? surface : background_buffer.get();
    if (call_direct(f, ReturnVa::at(va + 0x38), crt_memcpy)) return;
    background_buffer.set(background_allocation.get());
    if (call_direct(f, ReturnVa::at(va + 0x47), unlock_draw_target)) return;
    guest_pop_registers(SAVE_EBX | SAVE_EDX);
    lifted_return(f);
}

}  // namespace

// 0x417E18 alloc_background_buffer: eax = 1 when the pool gave the whole
// screen's bytes, else 0; both pointers take the pool's answer, 0 included.
void sub_00417E18_body() {
    LiftedFrame f = lifted_enter(0x417E18);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    g.edx = screen_bytes();
    g.eax = application_pool.get();
    if (call_direct(f, ReturnVa::at(0x417E3C), pool_alloc)) return;
    background_buffer.set(g.eax);
    background_allocation.set(background_buffer.get());
    g.eax = background_buffer.get() != 0 ? 1u : 0u;
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x417E18, sub_00417E18_body);

// 0x417E7E free_background_buffer: the buffer back to the pool, unchecked;
// the pointers keep their values.
void sub_00417E7E_body() {
    LiftedFrame f = lifted_enter(0x417E7E);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    background_buffer.set(background_allocation.get());
    g.edx = background_buffer.get();
    g.eax = application_pool.get();
    if (call_direct(f, ReturnVa::at(0x417EAF), pool_release)) return;
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x417E7E, sub_00417E7E_body);

// 0x417EB9 redirect_to_background: drawing goes into the buffer.
void sub_00417EB9_body() {
    LiftedFrame f = lifted_enter(0x417EB9);
    saved_draw_target.set(current_draw_target.get());
    current_draw_target.set(background_buffer.get());
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x417EB9, sub_00417EB9_body);

// 0x417EEE restore_draw_target: drawing goes back to the saved target.
void sub_00417EEE_body() {
    LiftedFrame f = lifted_enter(0x417EEE);
    current_draw_target.set(saved_draw_target.get());
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x417EEE, sub_00417EEE_body);

// 0x417F19 save_last_frame_to_background: the last finished page into the
// buffer.
void sub_00417F19_body() {
    LiftedFrame f = lifted_enter(0x417F19);
    copy_screen(f, 0x417F19, true, 1);
}
LIFTED_REPLACEABLE(0x417F19, sub_00417F19_body);

// 0x417F80 save_target_to_background: the draw target into the buffer.
void sub_00417F80_body() {
    LiftedFrame f = lifted_enter(0x417F80);
    copy_screen(f, 0x417F80, true, 0);
}
LIFTED_REPLACEABLE(0x417F80, sub_00417F80_body);

// 0x417FE7 restore_background: the buffer into the draw target.
void sub_00417FE7_body() {
    LiftedFrame f = lifted_enter(0x417FE7);
    copy_screen(f, 0x417FE7, false, 0);
}
LIFTED_REPLACEABLE(0x417FE7, sub_00417FE7_body);

namespace {

// The dim's frame: the level, the format, the destination and the counter.
inline constexpr uint32_t DIM_FRAME = 0x38;
inline constexpr uint32_t DIM_LEVEL = 0, DIM_FORMAT = 4, DIM_DEST = 8, DIM_WORD = 12, DIM_COUNTER = 16;
inline constexpr uint32_t DIM_TABLE_565 = 0x418050, DIM_TABLE_555 = 0x4182DC;

// The eight loops, by the guest address the level tables hold.
enum DimLoop : uint32_t {
    DIM_565_0 = 0x4180F8, DIM_565_1 = 0x41815C, DIM_565_2 = 0x4181D0, DIM_565_3 = 0x418244,
    DIM_555_0 = 0x418302, DIM_555_1 = 0x418366, DIM_555_2 = 0x4183DA, DIM_555_3 = 0x41844B,
};

uint32_t dim_word(uint32_t loop, uint32_t s) {
    switch (loop) {
    case DIM_565_0: return (s & 0x001E001Eu) | (s & 0x07C007C0u) | (s & 0xF000F000u);
    case DIM_565_1: return ((s & 0x001E001Eu) >> 1) | (((s & 0x07C007C0u) >> 6) << 5) | (((s & 0xF000F000u) >> 12) << 11);
    case DIM_565_2: return ((s & 0x001C001Cu) >> 1) | (((s & 0x07800780u) >> 6) << 5) | (((s & 0xE000E000u) >> 12) << 11);
    case DIM_565_3: return ((s & 0x001C001Cu) >> 2) | (((s & 0x07800780u) >> 7) << 5) | (((s & 0xE000E000u) >> 13) << 11);
    case DIM_555_0: return (s & 0x001E001Eu) | (s & 0x03C003C0u) | (s & 0x78007800u);
    case DIM_555_1: return ((s & 0x001E001Eu) >> 1) | (((s & 0x03C003C0u) >> 6) << 5) | (((s & 0x78007800u) >> 11) << 10);
    case DIM_555_2: return ((s & 0x001C001Cu) >> 1) | (((s & 0x03800380u) >> 6) << 5) | (((s & 0x70007000u) >> 11) << 10);
    default: return ((s & 0x001C001Cu) >> 2) | (((s & 0x03800380u) >> 7) << 5) | (((s & 0x70007000u) >> 12) << 10);
    }
}

// Words of the whole screen: (w x h) >> 1, signed.
int32_t screen_words() {
    return static_cast<int32_t>(screen_width.get() * screen_height.get()) >> 1;
}

// Level 3 in 5-6-5 counts the menu layout's words; a layout larger than the
// screen would run past both surfaces, so the smaller count holds.
int32_t layout_words() {
    const int32_t sx = static_cast<int32_t>(ui_scale_x.get()), sy = static_cast<int32_t>(ui_scale_y.get());
    const int32_t w = static_cast<int32_t>(layout_width.get()), h = static_cast<int32_t>(layout_height.get());
    const int32_t qw = sx == 0 || (w == INT32_MIN && sx == -1) ? 0 : w / sx;
    const int32_t qh = sy == 0 || (h == INT32_MIN && sy == -1) ? 0 : h / sy;
    const int32_t layout = static_cast<int32_t>(static_cast<uint32_t>(qw) * static_cast<uint32_t>(qh)) >> 1;
    const int32_t screen = screen_words();
    return layout < screen ? layout : screen;
}

}  // namespace

// 0x418060 dim_background_buffer: eax = level 0..3. The buffer drawn into
// the draw target darkened by the level, two pixels per word, in the pixel
// format's masks; another level or format writes nothing.
void sub_00418060_body() {
    LiftedFrame f = lifted_enter(0x418060);
    GuestContext& g = guest();
    if (stack_check(f, DIM_FRAME)) return;
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esp -= DIM_FRAME;
    write_u32(g.esp + DIM_LEVEL, g.eax);
    if (call_direct(f, ReturnVa::at(0x418080), lock_draw_target)) return;
    write_u32(g.esp + DIM_DEST, current_draw_target.get());
    background_cursor.set(background_buffer.get());
    write_u32(g.esp + DIM_FORMAT, pixel_format_flag.get());
    const uint32_t format = read_u32(g.esp + DIM_FORMAT);
    const uint32_t level = read_u32(g.esp + DIM_LEVEL);
    if ((format == 0 || format == 1) && level <= 3) {
        const uint32_t jump_target = read_u32((format == 0 ? DIM_TABLE_565 : DIM_TABLE_555) + 4 * level);
        switch (jump_target) {
        case DIM_565_0: case DIM_565_1: case DIM_565_2: case DIM_565_3:
        case DIM_555_0: case DIM_555_1: case DIM_555_2: case DIM_555_3:
            break;
        default:
            tail_jump(f, jump_target);
            return;
        }
        write_u32(g.esp + DIM_COUNTER, 0);
        for (;;) {
            const int32_t count = jump_target == DIM_565_3 ? layout_words() : screen_words();
            if (!(count > static_cast<int32_t>(read_u32(g.esp + DIM_COUNTER)))) break;
            write_u32(g.esp + DIM_WORD, read_u32(background_cursor.get()));
            const uint32_t dest = read_u32(g.esp + DIM_DEST);
            write_u32(dest, dim_word(jump_target, read_u32(g.esp + DIM_WORD)));
            background_cursor.set(background_cursor.get() + 4);
            write_u32(g.esp + DIM_DEST, dest + 4);
            write_u32(g.esp + DIM_COUNTER, read_u32(g.esp + DIM_COUNTER) + 1);
        }
    }
    background_buffer.set(background_allocation.get());
    if (call_direct(f, ReturnVa::at(0x4184BC), unlock_draw_target)) return;
    g.esp += DIM_FRAME;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_REPLACEABLE(0x418060, sub_00418060_body);
