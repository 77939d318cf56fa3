// Removing a proximity object, the active-pair list and switching single
// pairs off and on.
#include "game/crt/crt.h"
#include "game/proximity/proximity.h"

namespace {
uint32_t record(uint32_t i) { return prox_objects.get() + PROX_OBJECT_SIZE * i; }
uint32_t status_byte(uint32_t i, uint32_t j) { return prox_pair_status.get() + prox_pair_offset(i, j); }

// A node about to be freed leaves the cursor of prox_next_pair empty, so a
// step never reads a freed node.
void release_cursor(uint32_t node) {
    if (node != prox_pair_cursor.get()) return;
    prox_pair_cursor.set(0);
    prox_pair_cursor_index.set(PROX_CURSOR_EMPTY_INDEX);
}

// The two keys' records, larger index in esi and smaller in edi; not found
// (eax = -1) when either key is not registered. unwound: a callee
// discarded our frame.
struct PairKeys {
    bool unwound;
    bool found;
};
PairKeys find_pair(LiftedFrame& f, GuestContext& g, ReturnVa first, ReturnVa second) {
    if (call_direct(f, first, prox_find_object)) return {true, false};
    if (g.eax == PROX_NONE) return {false, false};
    g.esi = g.eax;
    g.eax = g.ebx;
    g.edx = g.ecx;
    if (call_direct(f, second, prox_find_object)) return {true, false};
    if (g.eax == PROX_NONE) return {false, false};
    g.edi = g.eax;
    if (static_cast<int32_t>(g.edi) > static_cast<int32_t>(g.esi)) std::swap(g.esi, g.edi);
    return {false, true};
}
}  // namespace

// 0x46483C prox_pair_node_add: eax = i, edx = j (i > j). A new node of
// features 0 at the front of the list, the pair marked listed. When the heap
// has no room the pair stays unlisted. Keeps ebx, ecx, esi, edi and ebp.
void sub_0046483C() {
    LiftedFrame f = lifted_enter(0x46483C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX);
    g.ebx = g.eax;
    g.eax = PROX_NODE_SIZE;
    if (call_direct(f, 0x464849, crt_malloc)) return;
    if (g.eax != 0) {
        write_u32(g.eax + PROX_NODE_INDEX_A, g.ebx);
        write_u32(g.eax + PROX_NODE_INDEX_B, g.edx);
        write_u32(g.eax + PROX_NODE_NEXT, prox_pair_list.get());
        write_u32(g.eax + PROX_NODE_FEATURE_A, 0);
        write_u32(g.eax + PROX_NODE_FEATURE_B, 0);
        prox_pair_list.set(g.eax);
        const uint32_t b = status_byte(g.ebx, g.edx);
        write_u8(b, read_u8(b) | PROX_PAIR_LISTED);
        prox_pair_count.set(f.inc(prox_pair_count.get()));
    }
    guest_pop_registers(SAVE_EBX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46483C, sub_0046483C);

// 0x464890 prox_pair_node_remove: eax = i, edx = j (i > j). Unlinks and frees
// the pair's node and clears its listed bit. Keeps ebx, ecx, esi, edi and ebp.
void sub_00464890() {
    LiftedFrame f = lifted_enter(0x464890);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX);
    g.ebx = g.eax;
    uint32_t previous = 0, node = prox_pair_list.get();
    while (node != 0 && !(read_u32(node + PROX_NODE_INDEX_A) == g.ebx && read_u32(node + PROX_NODE_INDEX_B) == g.edx)) {
        previous = node;
        node = read_u32(node + PROX_NODE_NEXT);
    }
    // Only listed pairs come here, so the node is there; a list without it
    // is left alone.
    if (node != 0) {
        if (previous == 0)
            prox_pair_list.set(read_u32(node + PROX_NODE_NEXT));
        else
            write_u32(previous + PROX_NODE_NEXT, read_u32(node + PROX_NODE_NEXT));
        release_cursor(node);
        g.eax = node;
        if (call_direct(f, 0x4648D8, crt_free)) return;
        const uint32_t b = status_byte(g.ebx, g.edx);
        write_u8(b, read_u8(b) & static_cast<uint8_t>(~PROX_PAIR_LISTED));
        prox_pair_count.set(f.dec(prox_pair_count.get()));
    }
    guest_pop_registers(SAVE_EBX | SAVE_ECX);
    lifted_return(f);
}
LIFTED_FUNCTION(0x464890, sub_00464890);

// 0x464904 prox_enable_pair: eax/edx key 1, ebx/ecx key 2. Clears the pair's
// switched-off bit and lists it when it overlaps on all three axes; eax = 0,
// or -1 when a key is not registered. Keeps esi, edi and ebp.
void sub_00464904() {
    LiftedFrame f = lifted_enter(0x464904);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    const PairKeys k = find_pair(f, g, 0x464913, 0x464923);
    if (k.unwound) return;
    if (k.found) {
        g.eax = 0;
        if (g.esi != g.edi) {
            const uint32_t b = status_byte(g.esi, g.edi);
            write_u8(b, read_u8(b) & static_cast<uint8_t>(~PROX_PAIR_DISABLED));
            if (read_u8(b) == PROX_PAIR_OVERLAPS) {
                g.eax = g.esi;
                g.edx = g.edi;
                if (call_direct(f, 0x464960, prox_pair_node_add)) return;
            }
            g.eax = 0;
        }
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x464904, sub_00464904);

// 0x46496C prox_disable_pair: eax/edx key 1, ebx/ecx key 2. Takes a listed
// pair out and switches it off; eax = 0, or -1 when a key is not
// registered. Keeps esi, edi and ebp.
void sub_0046496C() {
    LiftedFrame f = lifted_enter(0x46496C);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI);
    const PairKeys k = find_pair(f, g, 0x46497B, 0x46498B);
    if (k.unwound) return;
    if (k.found) {
        if (g.esi != g.edi) {
            if (read_u8(status_byte(g.esi, g.edi)) & PROX_PAIR_LISTED) {
                g.eax = g.esi;
                g.edx = g.edi;
                if (call_direct(f, 0x4649C8, prox_pair_node_remove)) return;
            }
            const uint32_t b = status_byte(g.esi, g.edi);
            write_u8(b, read_u8(b) | PROX_PAIR_DISABLED);
        }
        g.eax = 0;
    }
    guest_pop_registers(SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x46496C, sub_0046496C);

// 0x464540 prox_remove_object: eax = handle, edx = part. Frees the record,
// deletes its entries from the three axes and drops every active pair that
// names it; its status bytes stay until the index is reused. eax = 0, also
// for a key not registered. Keeps ebx, ecx, esi, edi and ebp.
void sub_00464540() {
    LiftedFrame f = lifted_enter(0x464540);
    GuestContext& g = guest();
    constexpr uint32_t SAVES = SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;
    guest_push_registers(SAVES);
    if (call_direct(f, 0x46454B, prox_find_object)) return;
    if (g.eax != PROX_NONE) {
        g.ecx = g.eax;  // k
        const uint32_t o = record(g.ecx);
        write_u32(o + PROX_OBJ_HANDLE, PROX_NONE);
        write_u16(o + PROX_OBJ_PART, 0xFFFF);
        write_u32(o + PROX_OBJ_SHAPE, 0);
        const uint32_t next = read_u32(o + PROX_OBJ_NEXT), prev = read_u32(o + PROX_OBJ_PREV);
        if (g.ecx == prox_used_tail.get()) {
            prox_used_tail.set(prev);
            if (prev == PROX_NONE)
                prox_used_head.set(next);
            else
                write_u32(record(prev) + PROX_OBJ_NEXT, next);
        } else if (g.ecx == prox_used_head.get()) {
            write_u32(record(next) + PROX_OBJ_PREV, prev);
            prox_used_head.set(next);
        } else {
            write_u32(record(next) + PROX_OBJ_PREV, prev);
            write_u32(record(prev) + PROX_OBJ_NEXT, next);
        }
        write_u32(o + PROX_OBJ_PREV, PROX_NONE);
        write_u32(o + PROX_OBJ_NEXT, prox_free_head.get());
        prox_free_head.set(g.ecx);
        // Each axis: the begin entry goes and the scan looks at its place
        // again; the end entry goes and the scan stops.
        static constexpr GuestGlobal<uint32_t> AXES[3] = {prox_axis_x, prox_axis_y, prox_axis_z};
        static constexpr uint32_t MOVE_SITES[3][2] = {{0x464620, 0x464648}, {0x464690, 0x4646B8}, {0x464700, 0x464728}};
        for (uint32_t a = 0; a < 3; ++a) {
            g.edi = AXES[a].get();
            g.ebp = 2 * prox_object_count.get();
            for (g.esi = 0; static_cast<int32_t>(g.esi) < static_cast<int32_t>(g.ebp);) {
                const uint16_t e = read_u16(g.edi + 2 * g.esi);
                if (e == (g.ecx | PROX_ENTRY_BEGIN)) {
                    g.eax = g.edi + 2 * g.esi, g.edx = g.eax + 2, g.ebx = 2 * (g.ebp - g.esi - 1);
                    if (call_direct(f, ReturnVa::at(MOVE_SITES[a][0]), crt_memmove)) return;
                } else if (e == g.ecx) {
                    g.eax = g.edi + 2 * g.esi, g.edx = g.eax + 2, g.ebx = 2 * (g.ebp - g.esi - 2);
                    if (call_direct(f, ReturnVa::at(MOVE_SITES[a][1]), crt_memmove)) return;
                    break;
                } else {
                    ++g.esi;
                }
            }
        }
        // Every node that names k goes; the others keep their order.
        g.edi = 0;  // the last node kept
        g.esi = prox_pair_list.get();
        while (g.esi != 0) {
            g.eax = g.esi;
            g.esi = read_u32(g.eax + PROX_NODE_NEXT);
            if (read_u32(g.eax + PROX_NODE_INDEX_A) != g.ecx && read_u32(g.eax + PROX_NODE_INDEX_B) != g.ecx) {
                g.edi = g.eax;
                continue;
            }
            prox_pair_count.set(prox_pair_count.get() - 1);
            if (g.edi == 0)
                prox_pair_list.set(g.esi);
            else
                write_u32(g.edi + PROX_NODE_NEXT, g.esi);
            release_cursor(g.eax);
            if (call_direct(f, 0x4647E0, crt_free)) return;
        }
        prox_object_count.set(prox_object_count.get() - 1);
    }
    g.eax = 0;
    guest_pop_registers(SAVES);
    lifted_return(f);
}
LIFTED_FUNCTION(0x464540, sub_00464540);
