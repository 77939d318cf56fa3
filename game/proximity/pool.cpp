// The proximity pool: its blocks, the records' free and in-use lists, and
// registering a part of a scene node by its key (handle, part).
#include "game/crt/crt.h"
#include "game/engine3d/engine3d.h"
#include "game/proximity/proximity.h"

namespace {
uint32_t record(uint32_t i) { return prox_objects.get() + PROX_OBJECT_SIZE * i; }
bool is_none(uint32_t i) { return i == PROX_NONE; }
}  // namespace

// 0x464188 prox_init: eax = capacity. Takes the object array, three axis
// arrays and the zeroed pair-status bytes; eax = 0, or -1 at the first
// request that fails (the blocks obtained stay allocated). Keeps every
// register but eax.
void sub_00464188() {
    LiftedFrame f = lifted_enter(0x464188);
    GuestContext& g = guest();
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI;
    guest_push_registers(SAVES);
    g.esi = g.eax;
    const auto fail = [&] {
        g.eax = PROX_NONE;
        guest_pop_registers(SAVES);
        lifted_return(f);
    };
    prox_capacity.set(g.esi);
    // An index above 32767 would not fit an axis entry.
    if (static_cast<int32_t>(g.esi) > static_cast<int32_t>(PROX_CAPACITY_MAX)) return fail();
    prox_objects.set(crt_call(f, 0x46419A, crt_malloc, PROX_OBJECT_SIZE * g.esi));
    if (prox_objects.get() == 0) return fail();
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(g.esi); ++i) {
        write_u32(record(i) + PROX_OBJ_SHAPE, 0);
        write_u32(record(i) + PROX_OBJ_PREV, PROX_NONE);
        write_u32(record(i) + PROX_OBJ_NEXT, i + 1);
    }
    prox_used_head.set(PROX_NONE);
    prox_used_tail.set(PROX_NONE);
    prox_free_head.set(0);
    prox_object_count.set(0);
    static constexpr GuestGlobal<uint32_t> AXES[3] = {prox_axis_x, prox_axis_y, prox_axis_z};
    static constexpr uint32_t AXIS_SITES[3] = {0x464200, 0x464218, 0x464230};
    for (uint32_t a = 0; a < 3; ++a) {
        AXES[a].set(crt_call(f, ReturnVa::at(AXIS_SITES[a]), crt_malloc, 4 * g.esi));
        if (AXES[a].get() == 0) return fail();
    }
    const uint32_t bytes = static_cast<uint32_t>(static_cast<int32_t>(g.esi * (g.esi - 1)) / 2);
    prox_pair_status.set(crt_call(f, 0x464260, crt_malloc, bytes));
    if (prox_pair_status.get() == 0) return fail();
    crt_call(f, 0x464278, crt_memset, prox_pair_status.get(), 0, bytes);
    prox_pair_list.set(0);
    prox_pair_count.set(0);
    g.eax = 0;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x464188, sub_00464188);

// 0x4642E0 prox_shutdown: frees the active-pair nodes, then the five blocks;
// eax = 0. The pool globals keep their values; only a cursor holding a node
// is emptied. Keeps every register but eax.
void sub_004642E0() {
    LiftedFrame f = lifted_enter(0x4642E0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = prox_pair_list.get();
    while (g.ebx != 0) {
        g.eax = g.ebx;
        g.ebx = read_u32(g.ebx + PROX_NODE_NEXT);
        if (g.eax == prox_pair_cursor.get()) {
            prox_pair_cursor.set(0);
            prox_pair_cursor_index.set(PROX_CURSOR_EMPTY_INDEX);
        }
        if (call_direct(f, 0x4642F0, crt_free)) return;
    }
    static constexpr GuestGlobal<uint32_t> BLOCKS[5] = {prox_axis_x, prox_axis_y, prox_axis_z, prox_objects,
                                                        prox_pair_status};
    static constexpr uint32_t FREE_SITES[5] = {0x464304, 0x46430E, 0x464318, 0x464322, 0x46432C};
    for (uint32_t b = 0; b < 5; ++b) {
        g.eax = BLOCKS[b].get();
        if (call_direct(f, ReturnVa::at(FREE_SITES[b]), crt_free)) return;
    }
    g.eax = 0;
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x4642E0, sub_004642E0);

// 0x464334 prox_find_object: eax = handle, edx = part; eax = the record's
// index, or -1. The in-use list is walked from its oldest record. Keeps
// every register but eax.
void sub_00464334() {
    LiftedFrame f = lifted_enter(0x464334);
    GuestContext& g = guest();
    uint32_t i = prox_used_head.get();
    while (!is_none(i)) {
        const uint32_t o = record(i);
        if (read_u32(o + PROX_OBJ_HANDLE) == g.eax &&
            static_cast<uint32_t>(static_cast<int32_t>(read_i16(o + PROX_OBJ_PART))) == g.edx)
            break;
        i = read_u32(o + PROX_OBJ_NEXT);
    }
    f.cmp(i, PROX_NONE);
    g.eax = i;
    lifted_return(f);
}
LIFTED_FUNCTION(0x464334, sub_00464334);

// 0x46437C prox_add_object: eax = handle, edx = part. Registers the part's
// NodeBox at the tail of the in-use list, appends its begin and end entries
// to the three axes and clears its pair-status bytes; eax = 0, or -1 for a
// key already there, a full pool, or a key that names no box of a node.
// Keeps every register but eax and edx.
void sub_0046437C() {
    LiftedFrame f = lifted_enter(0x46437C);
    GuestContext& g = guest();
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI;
    guest_push_registers(SAVES);
    const auto leave = [&](uint32_t result) {
        g.eax = result;
        guest_pop_registers(SAVES);
        lifted_return(f);
    };
    g.ebx = g.eax;  // handle
    g.ecx = g.edx;  // part
    if (call_direct(f, 0x464387, prox_find_object)) return;
    if (!is_none(g.eax)) return leave(PROX_NONE);
    g.esi = prox_free_head.get();
    if (g.esi == prox_capacity.get()) return leave(PROX_NONE);
    // A key that names no box of a node would give a shape the sweep and the
    // walk read anywhere: it is refused before anything changes.
    g.eax = g.ebx;
    if (call_direct(f, 0x4643A4, node_from_handle)) return;
    g.edi = g.eax;  // node
    g.edx = g.ecx;
    if (g.edi == 0 || g.edx > PROX_PART_MAX || g.edx >= read_u32(g.edi + NODE_ATTACHMENT_COUNT))
        return leave(PROX_NONE);
    const uint32_t idx = g.esi, o = record(idx);
    write_u32(o + PROX_OBJ_HANDLE, g.ebx);
    write_u16(o + PROX_OBJ_PART, static_cast<uint16_t>(g.edx));
    write_u32(o + PROX_OBJ_SHAPE, read_u32(g.edi + NODE_ATTACHMENTS) + g.edx * NODE_BOX_SIZE);
    const uint32_t next_free = read_u32(o + PROX_OBJ_NEXT);
    const uint32_t tail = prox_used_tail.get();
    if (is_none(tail)) {
        write_u32(o + PROX_OBJ_PREV, PROX_NONE);
        prox_used_head.set(idx);
        write_u32(o + PROX_OBJ_NEXT, PROX_NONE);
    } else {
        write_u32(o + PROX_OBJ_PREV, tail);
        write_u32(o + PROX_OBJ_NEXT, PROX_NONE);
        write_u32(record(tail) + PROX_OBJ_NEXT, idx);
    }
    prox_used_tail.set(idx);
    prox_free_head.set(next_free);
    const uint32_t n = prox_object_count.get();
    for (const uint32_t axis : {prox_axis_x.get(), prox_axis_y.get(), prox_axis_z.get()}) {
        write_u16(axis + 4 * n, static_cast<uint16_t>(idx | PROX_ENTRY_BEGIN));
        write_u16(axis + 4 * n + 2, static_cast<uint16_t>(idx));
    }
    prox_object_count.set(n + 1);
    // The whole column up to the capacity: a reused index keeps no stale
    // byte with a partner registered since.
    const uint32_t status = prox_pair_status.get();
    for (uint32_t k = 0; k < idx; ++k) write_u8(status + prox_pair_offset(idx, k), 0);
    for (uint32_t j = idx + 1; static_cast<int32_t>(j) < static_cast<int32_t>(prox_capacity.get()); ++j)
        write_u8(status + prox_pair_offset(j, idx), 0);
    leave(0);
}
LIFTED_FUNCTION(0x46437C, sub_0046437C);
