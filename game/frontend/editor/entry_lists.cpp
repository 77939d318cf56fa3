// The entry name lists: the names of a kind's used slots, in slot order,
// gathered into the kind's list in the editor's storage block.
#include "game/crt/crt.h"
#include "game/frontend/editor/entry_kinds.h"

namespace {

// A slot field copied into a list entry of the same width: through strcpy
// when its terminator lies inside the field, else cut to width - 1
// characters and a terminator (only a damaged record has such a field).
[[nodiscard]] bool copy_field(LiftedFrame& f, ReturnVa site, uint32_t dest, uint32_t src, uint32_t width) {
    GuestContext& g = guest();
    uint32_t n = 0;
    while (n < width && read_u8(src + n) != 0) ++n;
    if (n < width) {
        g.eax = dest;
        g.edx = src;
        return call_direct(f, site, crt_strcpy);
    }
    for (uint32_t i = 0; i + 1 < width; ++i) write_u8(dest + i, read_u8(src + i));
    write_u8(dest + width - 1, 0);
    g.eax = dest;
    return false;
}

struct BuilderSites {
    uint32_t name, model;  // offsets of the copies' return addresses
};

void list_entries(uint32_t va, WideFrame frame, const EntryKind& k, BuilderSites s) {
    LiftedFrame f = lifted_enter(va);
    if (stack_check_frame_wide(f, frame)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.esi = k.table;
    k.name_count.set(0);
    for (g.edi = 0; static_cast<int32_t>(g.edi) < static_cast<int32_t>(k.slots); ++g.edi, g.esi += k.stride) {
        if ((read_u8(g.esi + k.in_use) & 1) == 0) continue;
        g.ebx = entry_list_entry(k, k.name_count.get());
        if (copy_field(f, ReturnVa::at(va + s.name), g.ebx, g.esi + ENTRY_NAME, ENTRY_NAME_SIZE)) return;
        if (k.model_column) {
            if (copy_field(f, ReturnVa::at(va + s.model), g.ebx + ENTRY192_LIST_MODEL, g.esi + ENTRY192_MODEL,
                           ENTRY192_MODEL_SIZE))
                return;
        }
        k.name_count.set(k.name_count.get() + 1);
    }
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}

}  // namespace

void sub_0044A14A() { list_entries(0x44A14A, LIFTED_FRAME_WIDE(40), ACTOR, {0x52, 0x68}); }
LIFTED_FUNCTION(0x44A14A, sub_0044A14A);
void sub_0044AD7D() { list_entries(0x44AD7D, LIFTED_FRAME_WIDE(40), RULE, {0x52, 0}); }
LIFTED_FUNCTION(0x44AD7D, sub_0044AD7D);
void sub_0044B3DF() { list_entries(0x44B3DF, LIFTED_FRAME_WIDE(40), ZONE, {0x52, 0}); }
LIFTED_FUNCTION(0x44B3DF, sub_0044B3DF);
void sub_0044BB5A() { list_entries(0x44BB5A, LIFTED_FRAME_WIDE(40), REGION, {0x55, 0}); }
LIFTED_FUNCTION(0x44BB5A, sub_0044BB5A);
