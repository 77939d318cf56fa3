// The ring of eight place snapshots: where the 32 objects of a left location
// stood, under the location's name. Save files carry the ring's memory image
// and its index unchanged.
#include "game/app/app_globals.h"
#include "game/crt/crt.h"
#include "game/draw2d/background/snapshot_support.h"
#include "game/draw2d/draw2d.h"

uint32_t snapshot_record(uint32_t i) { return PLACE_SNAPSHOTS + (i & 7u) * SNAPSHOT_SIZE; }

// The record whose name is exactly the string at `name`, searched from the
// ring index backwards; -1 when none. The index is taken AND 7 (a save file
// may hold any value). Keeps esi and edi; eax, ebx, ecx, edx are changed.
int32_t find_place_snapshot(LiftedFrame& f, uint32_t call_base, uint32_t name) {
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    g.edi = name;
    int32_t found = -1;
    for (g.esi = 0; g.esi < 8; ++g.esi) {
        const uint32_t record = snapshot_record(place_snapshot_index.get() - g.esi);
        // The name's length lives in a stack word across the calls.
        guest_push32(crt_call(f, ReturnVa::at(call_base), crt_strlen, g.edi));
        const bool head = crt_call(f, ReturnVa::at(call_base + 0x14), crt_strncmp, record + SNAPSHOT_NAME, g.edi,
                                   read_u32(g.esp)) == 0;
        const bool same = head && crt_call(f, ReturnVa::at(call_base + 0x24), crt_strlen, record + SNAPSHOT_NAME) ==
                                      read_u32(g.esp);
        g.esp += 4;
        if (same) {
            found = static_cast<int32_t>((place_snapshot_index.get() - g.esi) & 7u);
            break;
        }
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    return found;
}

// 0x41AE72 clear_place_snapshots: every name emptied (first byte only), the
// index 0. Keeps every register but eax.
void sub_0041AE72() {
    LiftedFrame f = lifted_enter(0x41AE72);
    if (stack_check(f, 36)) return;
    for (uint32_t i = 0; i < 8; ++i) write_u8(snapshot_record(i) + SNAPSHOT_NAME, 0);
    place_snapshot_index.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AE72, sub_0041AE72);

namespace {

void store_objects(uint32_t record) {
    for (uint32_t j = 0; j < 32; ++j) {
        const uint32_t o = GAME_OBJECTS + j * GAME_OBJECT_SIZE, e = record + j * SNAPSHOT_ENTRY_SIZE;
        guest_write<uint64_t>(e + ENTRY_X, guest_read<uint64_t>(o + GO_X));
        guest_write<uint64_t>(e + ENTRY_Y, guest_read<uint64_t>(o + GO_Y));
        guest_write<uint64_t>(e + ENTRY_Z, guest_read<uint64_t>(o + GO_Z));
        write_u32(e + ENTRY_HEALTH, read_u32(o + OBJECT_HEALTH));
        write_u32(e + ENTRY_ENERGY, read_u32(o + OBJECT_ENERGY));
        write_u32(e + ENTRY_YAW, read_u32(o + OBJECT_YAW));
    }
}

}  // namespace

// 0x41AEC0 save_place_snapshot: the 32 objects under the current location's
// name, in its own record or in the one at the index (which then advances).
// Once after skip_next_place_snapshot = 1, only the flag is cleared. Keeps
// every register but eax.
void sub_0041AEC0() {
    LiftedFrame f = lifted_enter(0x41AEC0);
    if (stack_check(f, 52)) return;
    if (skip_next_place_snapshot.get() == 1) {
        skip_next_place_snapshot.set(0);
        lifted_return(f);
        return;
    }
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    const int32_t found = find_place_snapshot(f, 0x41AEF0, current_project.get());
    if (found >= 0) {
        store_objects(snapshot_record(static_cast<uint32_t>(found)));
    } else {
        // At most 15 characters and the terminator: a longer name would run
        // into the next record (or past the ring).
        const uint32_t record = snapshot_record(place_snapshot_index.get());
        copy_snapshot_name(record + SNAPSHOT_NAME, current_project.get());
        store_objects(record);
        place_snapshot_index.set((place_snapshot_index.get() + 1) & 7u);
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41AEC0, sub_0041AEC0);

// 0x41B159 has_place_snapshot: eax = name; eax = 1 when a record has exactly
// that name, else 0. Keeps every other register.
void sub_0041B159() {
    LiftedFrame f = lifted_enter(0x41B159);
    GuestContext& g = guest();
    if (stack_check(f, 48)) return;
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    const int32_t found = find_place_snapshot(f, 0x41B180, g.eax);
    g.eax = found >= 0 ? 1u : 0u;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41B159, sub_0041B159);
