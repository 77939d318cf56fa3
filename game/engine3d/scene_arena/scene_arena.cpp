// The scene arena's two bump pointers and its file slots. Loaded files are
// placed at arena_next one after another; the frame's scratch blocks are
// taken above them with frame_alloc and given up at the next scene pass.
#include "game/engine3d/engine3d.h"

// 0x455210 set_frame_alloc_pointer: eax = where this frame's scratch begins.
// Keeps every register.
void sub_00455210() {
    LiftedFrame f = lifted_enter(0x455210);
    frame_alloc_next.set(guest().eax);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455210, sub_00455210);

namespace {
// frame_alloc's report and exit, to its return, on a frame made again from
// the bump's (entered at esp, the flags of its compare of top with end).
// Kept out of line, so that the bump's frame stays in host registers.
[[gnu::cold, gnu::noinline]] void frame_alloc_overflow(uint32_t esp, uint32_t top, uint32_t end, uint32_t old) {
    LiftedFrame f{0x455218, esp, 0, FLAGS_NONE, 0, 0, 0, +1};
    f.cmp(top, end);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    g.edx = old;
    guest_push32(FRAME_OVERFLOW_TEXT);
    if (call_direct(f, 0x455241, crt_printf)) return;
    g.esp += 4;
    g.eax = 0xFFFFFFFFu;
    if (call_direct(f, 0x45524C, crt_exit)) return;
    g.eax = g.edx;
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
}  // namespace

// 0x455218 frame_alloc: eax = n; returns eax = the block, the old top. The
// renderers call it per polygon, so it is one bump and one test. The test
// also fails a sum that wraps, which a plain comparison with arena_end would
// pass; running out ends the game with the image's message and status -1.
// Keeps all but eax.
void sub_00455218() {
    LiftedFrame f = lifted_enter(0x455218);
    GuestContext& g = guest();
    const uint32_t old = frame_alloc_next.get();
    const uint32_t top = f.add(old, g.eax);
    frame_alloc_next.set(top);
    bool out_of_room = f.cond(COND_B);
    const uint32_t end = arena_end.get();
    f.cmp(top, end);
    out_of_room = out_of_room || f.cond(COND_A);
    if (out_of_room) return frame_alloc_overflow(f.entry_esp, top, end, old);
    g.eax = old;
    lifted_return(f);
}
LIFTED_FUNCTION(0x455218, sub_00455218);

// 0x455254 arena_top: returns eax = arena_next.
void sub_00455254() {
    LiftedFrame f = lifted_enter(0x455254);
    guest().eax = arena_next.get();
    lifted_return(f);
}
LIFTED_FUNCTION(0x455254, sub_00455254);

// 0x45525C arena_advance: eax = n; returns eax = the old arena_next and moves
// it by n. No bound test: only the screen quads take space this way, while
// the library starts.
void sub_0045525C() {
    LiftedFrame f = lifted_enter(0x45525C);
    GuestContext& g = guest();
    guest_push32(g.edx);
    g.edx = arena_next.get();
    arena_next.set(f.add(g.edx, g.eax));
    g.eax = g.edx;
    g.edx = guest_pop32(&g.esp);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45525C, sub_0045525C);

// 0x455274 file_size_of: eax = a LoadedFile; returns eax = its size.
void sub_00455274() {
    LiftedFrame f = lifted_enter(0x455274);
    GuestContext& g = guest();
    g.eax = read_u32(g.eax + FILE_SIZE);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455274, sub_00455274);

// 0x455304 alloc_file_slot: takes the lowest free slot for a file that will
// be placed at arena_next, and returns eax = slot << 16, the file's base
// handle; -1 with nothing changed when every slot is taken. Keeps all but eax.
void sub_00455304() {
    LiftedFrame f = lifted_enter(0x455304);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EDX);
    g.edx = 0;
    for (;;) {
        f.cmp(g.edx, file_slot_capacity.get());
        if (!f.cond(COND_L)) {
            g.eax = FAILED;
            break;
        }
        const uint32_t entry = file_slot_table.get() + 4 * g.edx;
        f.cmp(read_u32(entry), SLOT_FREE);
        if (f.cond(COND_E)) {
            write_u32(entry, arena_next.get());
            g.eax = g.edx << SLOT_SHIFT;
            break;
        }
        g.edx = f.inc(g.edx);
    }
    guest_pop_registers(SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x455304, sub_00455304);
