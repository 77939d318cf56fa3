// The edit buffers' init, load and save routines, and the slot searches:
// the first free slot and the first slot bearing a name.
#include "game/crt/crt.h"
#include "game/frontend/editor/entry_kinds.h"

namespace {

ReturnVa at(uint32_t va) { return ReturnVa::at(va); }

void close_frame(LiftedFrame& f) {
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

// Init: the buffer cleared, the default name text at +0x00 (and +0x0C for
// actors and zones), the in-use bit set in the word's lowest byte.
void init_entry(uint32_t va, WideFrame frame, const EntryKind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = k.edit_buffer;
    g.edx = 0;
    g.ebx = k.stride;
    if (call_direct(f, at(va + 0x1D), crt_memset)) return;
    g.eax = k.edit_buffer;
    g.edx = DEFAULT_RECORD_NAME;
    if (call_direct(f, at(va + 0x27), crt_strcpy)) return;
    if (k.default_second_name) {
        g.eax = k.edit_buffer + 0x0C;
        g.edx = DEFAULT_RECORD_NAME;
        if (call_direct(f, at(va + 0x31), crt_strcpy)) return;
    }
    const uint32_t in_use = k.edit_buffer + k.in_use;
    write_u8(in_use, read_u8(in_use) | 1);
    if (k.edit_buffer == ENTRY64_EDIT_BUFFER) {
        for (const uint32_t field : {ENTRY64_ACTOR_A, ENTRY64_ACTOR_B, ENTRY64_REGION_A, ENTRY64_REGION_B})
            write_u32(k.edit_buffer + field, 0xFFFFFFFFu);
    } else if (k.edit_buffer == ENTRY256_EDIT_BUFFER) {
        write_u32(k.edit_buffer + ENTRY256_LAST_POINT, 0xFFFFFFFFu);
    }
    close_frame(f);
}

// Load (slot -> buffer) and save (buffer -> slot): one memcpy of the slot size.
void copy_entry(uint32_t va, WideFrame frame, const EntryKind& k, bool to_slot) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    const uint32_t slot = g.eax;
    g.eax = to_slot ? slot : k.edit_buffer;
    g.edx = to_slot ? k.edit_buffer : slot;
    g.ebx = k.stride;
    if (call_direct(f, at(va + 0x22), crt_memcpy)) return;
    close_frame(f);
}

// The first slot whose in-use bit is clear: its index into the slot index,
// eax = its address; eax = 0 with the index kept when every slot is used.
void find_free_entry(uint32_t va, WideFrame frame, const EntryKind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.eax = k.table;
    for (g.edx = 0; static_cast<int32_t>(g.edx) < static_cast<int32_t>(k.slots); ++g.edx, g.eax += k.stride) {
        if ((read_u8(g.eax + k.in_use) & 1) == 0) {
            k.slot_index.set(g.edx);
            close_frame(f);
            return;
        }
    }
    g.eax = 0;
    close_frame(f);
}

// eax = name: the first slot in table order whose name equals it (strcmp),
// used or not; eax = 0 when none does.
void find_entry(uint32_t va, WideFrame frame, const EntryKind& k) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ecx = g.eax;  // the name
    g.esi = k.table;
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(k.slots); ++g.edi, g.esi += k.stride) {
        g.eax = g.esi;
        g.edx = g.ecx;
        if (call_direct(f, at(va + 0x2A), crt_strcmp)) return;
        if (g.eax == 0) {
            g.eax = g.esi;
            close_frame(f);
            return;
        }
    }
    g.eax = 0;
    close_frame(f);
}

}  // namespace

// The frames: init 0x20, load and save 0x24, free searches 40, lookups 44.
void sub_0044A01D() { init_entry(0x44A01D, LIFTED_FRAME_WIDE(0x20), ACTOR); }
LIFTED_FUNCTION(0x44A01D, sub_0044A01D);
void sub_0044AC3A() { init_entry(0x44AC3A, LIFTED_FRAME_WIDE(0x20), RULE); }
LIFTED_FUNCTION(0x44AC3A, sub_0044AC3A);
void sub_0044B2B2() { init_entry(0x44B2B2, LIFTED_FRAME_WIDE(0x20), ZONE); }
LIFTED_FUNCTION(0x44B2B2, sub_0044B2B2);
void sub_0044BA2F() { init_entry(0x44BA2F, LIFTED_FRAME_WIDE(0x20), REGION); }
LIFTED_FUNCTION(0x44BA2F, sub_0044BA2F);

void sub_0044A074() { copy_entry(0x44A074, LIFTED_FRAME_WIDE(0x24), ACTOR, false); }
LIFTED_FUNCTION(0x44A074, sub_0044A074);
void sub_0044A0AA() { copy_entry(0x44A0AA, LIFTED_FRAME_WIDE(0x24), ACTOR, true); }
LIFTED_FUNCTION(0x44A0AA, sub_0044A0AA);
void sub_0044ACAA() { copy_entry(0x44ACAA, LIFTED_FRAME_WIDE(0x24), RULE, false); }
LIFTED_FUNCTION(0x44ACAA, sub_0044ACAA);
void sub_0044ACE0() { copy_entry(0x44ACE0, LIFTED_FRAME_WIDE(0x24), RULE, true); }
LIFTED_FUNCTION(0x44ACE0, sub_0044ACE0);
void sub_0044B309() { copy_entry(0x44B309, LIFTED_FRAME_WIDE(0x24), ZONE, false); }
LIFTED_FUNCTION(0x44B309, sub_0044B309);
void sub_0044B33F() { copy_entry(0x44B33F, LIFTED_FRAME_WIDE(0x24), ZONE, true); }
LIFTED_FUNCTION(0x44B33F, sub_0044B33F);
void sub_0044BA81() { copy_entry(0x44BA81, LIFTED_FRAME_WIDE(0x24), REGION, false); }
LIFTED_FUNCTION(0x44BA81, sub_0044BA81);
void sub_0044BAB7() { copy_entry(0x44BAB7, LIFTED_FRAME_WIDE(0x24), REGION, true); }
LIFTED_FUNCTION(0x44BAB7, sub_0044BAB7);

void sub_0044A0E0() { find_free_entry(0x44A0E0, LIFTED_FRAME_WIDE(40), ACTOR); }
LIFTED_FUNCTION(0x44A0E0, sub_0044A0E0);
void sub_0044AD16() { find_free_entry(0x44AD16, LIFTED_FRAME_WIDE(40), RULE); }
LIFTED_FUNCTION(0x44AD16, sub_0044AD16);
void sub_0044B375() { find_free_entry(0x44B375, LIFTED_FRAME_WIDE(40), ZONE); }
LIFTED_FUNCTION(0x44B375, sub_0044B375);
void sub_0044BAED() { find_free_entry(0x44BAED, LIFTED_FRAME_WIDE(40), REGION); }
LIFTED_FUNCTION(0x44BAED, sub_0044BAED);

void sub_0044A4A9() { find_entry(0x44A4A9, LIFTED_FRAME_WIDE(44), ACTOR); }
LIFTED_FUNCTION(0x44A4A9, sub_0044A4A9);
void sub_0044B07A() { find_entry(0x44B07A, LIFTED_FRAME_WIDE(44), RULE); }
LIFTED_FUNCTION(0x44B07A, sub_0044B07A);
void sub_0044B6DF() { find_entry(0x44B6DF, LIFTED_FRAME_WIDE(44), ZONE); }
LIFTED_FUNCTION(0x44B6DF, sub_0044B6DF);
void sub_0044BE5D() { find_entry(0x44BE5D, LIFTED_FRAME_WIDE(44), REGION); }
LIFTED_FUNCTION(0x44BE5D, sub_0044BE5D);
