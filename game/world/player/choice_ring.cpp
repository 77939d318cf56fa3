// The choice ring's record: finding an object's ring, opening the one record
// between a character and its target, and closing it again with its entry
// models released.
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

// 0x43F0A4 object_in_ring: eax = object -> eax 1 when its ring index is not
// -1, else 0. Keeps every other register.
void sub_0043F0A4() {
    LiftedFrame f = lifted_enter(0x43F0A4);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    f.cmp(read_u32(g.eax + OBJ_RING_INDEX), 0xFFFFFFFFu);
    g.eax = f.cond(COND_NE) ? 1u : 0u;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F0A4, sub_0043F0A4);

// 0x43F0E7 object_ring_enabled: eax = object -> eax 1 when bit 0x10 of its
// byte +0xa9 is set (its data file is loaded), else 0.
void sub_0043F0E7() {
    LiftedFrame f = lifted_enter(0x43F0E7);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    f.test(read_u8(g.eax + OBJ_FLAGS_A9), RING_ENABLED);
    g.eax = f.cond(COND_NE) ? 1u : 0u;
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F0E7, sub_0043F0E7);

// 0x43F12A disable_object_ring: eax = object; clears its ring-enabled bit and
// nothing else. eax is kept.
void sub_0043F12A() {
    LiftedFrame f = lifted_enter(0x43F12A);
    GuestContext& g = guest();
    if (stack_check(f, 4)) return;
    write_u8(g.eax + OBJ_FLAGS_A9, read_u8(g.eax + OBJ_FLAGS_A9) & static_cast<uint8_t>(~RING_ENABLED));
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F12A, sub_0043F12A);

// 0x43F158 open_ring: eax = object_a, edx = object_b -> eax 1 when the free
// record now joins them (phase, menu, history and curve_t 0), 0 when
// object_a's ring is not enabled or the record is taken; nothing is written
// then. object_b's flag is not looked at. edx ends as the record index tried
// last (object_b when none was).
void sub_0043F158() {
    LiftedFrame f = lifted_enter(0x43F158);
    GuestContext& g = guest();
    if (stack_check(f, 0x10)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax;
    g.ecx = g.edx;
    if (call_direct(f, 0x43F16D, object_ring_enabled)) return;
    uint32_t opened = 0;
    if (g.eax != 0) {
        for (g.edx = 0; static_cast<int32_t>(g.edx) < static_cast<int32_t>(CHOICE_RING_COUNT); ++g.edx) {
            const uint32_t ring = CHOICE_RING + g.edx * CHOICE_RING_SIZE;
            if (read_u32(ring + RING_OBJECT_A) != 0) continue;
            write_u32(ring + RING_OBJECT_A, g.ebx);
            write_u32(ring + RING_OBJECT_B, g.ecx);
            write_u32(g.ebx + OBJ_RING_INDEX, g.edx);
            write_u32(g.ecx + OBJ_RING_INDEX, g.edx);
            write_u32(ring + RING_PHASE, 0);
            write_u32(ring + RING_MENU_RECORD, 0);
            write_u32(ring + RING_MENU_DEPTH, 0);
            write_f32(ring + RING_CURVE_T, 0.0f);
            opened = 1;
            break;
        }
    }
    g.eax = opened;
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F158, sub_0043F158);

// 0x43F254 close_ring: eax = an object of the ring (either). Disables that
// object's ring, releases the entry models, frees the record and takes both
// objects out of it. An object whose ring index names no record is refused
// with no effect, and an other object of 0 (a record already free) is not
// written through. eax changes.
void sub_0043F254() {
    LiftedFrame f = lifted_enter(0x43F254);
    GuestContext& g = guest();
    if (stack_check(f, 0x14)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.ebx = g.eax;
    const uint32_t index = read_u32(g.ebx + OBJ_RING_INDEX);
    if (index < CHOICE_RING_COUNT) {
        g.esi = CHOICE_RING + index * CHOICE_RING_SIZE;
        g.eax = g.ebx;
        if (call_direct(f, 0x43F28B, disable_object_ring)) return;
        g.ecx = read_u8(g.esi + RING_ENTRY_COUNT);
        for (g.edx = 0; static_cast<int32_t>(g.edx) < static_cast<int32_t>(g.ecx); ++g.edx) {
            g.eax = read_u32(g.esi + RING_ENTRY_NODES + 4 * g.edx);
            if (call_direct(f, 0x43F2B2, unload_model)) return;
        }
        write_u8(g.esi + RING_ENTRY_COUNT, 0);
        g.eax = read_u32(g.esi + RING_OBJECT_A);
        if (g.eax == g.ebx) g.eax = read_u32(g.esi + RING_OBJECT_B);
        write_u32(g.esi + RING_OBJECT_A, 0);
        write_u32(g.ebx + OBJ_RING_INDEX, 0xFFFFFFFFu);
        if (g.eax != 0) write_u32(g.eax + OBJ_RING_INDEX, 0xFFFFFFFFu);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43F254, sub_0043F254);
