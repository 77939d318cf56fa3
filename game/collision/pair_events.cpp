// The begin and end events of the sweep: a collider's pair node for a
// triangle gains or loses an axis bit, and the node's floor and wall links
// follow its bits.
#include "game/collision/collision.h"
#include "runtime/crash/phys_diagnostics.h"

namespace {
// The frame both events keep: the four saved registers below the return
// address, then one dword holding the incoming edx (the axis).
inline constexpr uint32_t SAVED_REGISTERS = SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP;

void enter_event_frame() {
    GuestContext& g = guest();
    guest_push_registers(SAVED_REGISTERS);
    guest_push32(g.edx);
}

void leave_event_frame(LiftedFrame& f) {
    GuestContext& g = guest();
    g.esp += 4;
    guest_pop_registers(SAVED_REGISTERS);
    lifted_return(f);
}

uint8_t axis_bit() { return static_cast<uint8_t>(1u << (read_u8(guest().esp) & 31u)); }

// Walks the collider's pair tree for the triangle: the node (0 when there is
// none) and the last node left on the way (0 at the root).
struct Search {
    uint32_t node, parent;
};
Search find_pair(uint32_t collider, uint32_t triangle) {
    Search s{read_u32(collider + COLL_PAIRS), 0};
    while (s.node != 0) {
        const uint32_t key = read_u32(s.node + PAIR_KEY);
        if (triangle == key) break;
        s.parent = s.node;
        s.node = read_u32(s.node + (triangle > key ? PAIR_GREATER : PAIR_LESSER));
    }
    return s;
}

bool floor_row(uint32_t collider, uint8_t bits) {
    return (read_u8(collider + COLL_KIND) & KIND_KEEPS_FLOOR) && (bits & 7) == 7;
}
bool wall_row(uint32_t collider, uint8_t bit, uint8_t bits) {
    return (read_u8(collider + COLL_KIND) & KIND_KEEPS_WALL) && bit != 2 && (bits & 5) == 5;
}

// Takes the link in node+link_field out of the list whose head is at
// collider+head and frees it (counter first). A field of 0 holds nothing
// to release.
bool release_link(LiftedFrame& f, ReturnVa free_site, uint32_t link_field, uint32_t head) {
    GuestContext& g = guest();
    const uint32_t link = read_u32(g.edx + link_field);
    if (link == 0) return false;
    const uint32_t next = read_u32(link + LINK_NEXT), previous = read_u32(link + LINK_PREVIOUS);
    if (next != 0) write_u32(next + LINK_PREVIOUS, previous);
    if (previous != 0) write_u32(previous + LINK_NEXT, next);
    if (read_u32(g.esi + head) == link) write_u32(g.esi + head, next);
    collision_link_bytes.set(f.sub(collision_link_bytes.get(), LINK_SIZE));
    g.eax = link;
    if (call_direct(f, free_site, crt_free)) return true;
    write_u32(g.edx + link_field, 0);
    return false;
}

// A new link for the node in edx at the head of the list at collider+head.
// When the heap has no room the pair goes without one.
bool push_link(LiftedFrame& f, ReturnVa alloc_site, uint32_t link_field, uint32_t head) {
    GuestContext& g = guest();
    if (call_direct(f, alloc_site, coll_link_alloc)) return true;
    const uint32_t link = g.eax;
    if (link == 0) return false;
    write_u32(link + LINK_PAIR, g.edx);
    write_u32(g.edx + link_field, link);
    const uint32_t first = read_u32(g.edi + head);
    write_u32(link + LINK_PREVIOUS, 0);
    write_u32(link + LINK_NEXT, first);
    if (first != 0) write_u32(first + LINK_PREVIOUS, link);
    write_u32(g.edi + head, link);
    return false;
}
}  // namespace

// 0x45D10C sweep_readd: eax = collider, dl = axis, ebx = triangle; a begin
// event. Sets the axis bit in the collider's pair for the triangle (making
// the pair on its first axis) and links the pair into the floor list when
// its bits become 7, into the wall list when an x or z event completes x and
// z. A pair that already holds the bit (the sweep repeats begins at the top
// of an array) keeps its bits and links. Keeps ecx, esi, edi, ebp.
void sub_0045D10C() {
    GuestContext& g = guest();
    phys_readd_hook(g.eax, g.edx, g.ebx, read_u32(g.esp));
    LiftedFrame f = lifted_enter(0x45D10C);
    enter_event_frame();
    sweep_add_count.set(sweep_add_count.get() + 1);
    sweep_balance.set(f.add(sweep_balance.get(), 1));
    g.edi = g.eax;  // collider
    g.esi = g.ebx;  // triangle
    const uint8_t bit = axis_bit();
    const Search s = find_pair(g.edi, g.esi);
    g.edx = s.node;
    g.ebx = s.parent;
    uint8_t bits;
    if (g.edx != 0) {
        bits = read_u8(g.edx + PAIR_AXES);
        if (bits & bit) return leave_event_frame(f);
        bits = static_cast<uint8_t>(bits | bit);
        write_u8(g.edx + PAIR_AXES, bits);
    } else {
        if (call_direct(f, 0x45D15D, coll_pair_alloc)) return;
        g.edx = g.eax;
        if (g.edx == 0) return leave_event_frame(f);  // no room: no pair, no link
        write_u32(g.edx + PAIR_FLOOR_LINK, 0);
        write_u32(g.edx + PAIR_WALL_LINK, 0);
        write_u32(g.edx + PAIR_GREATER, 0);
        write_u32(g.edx + PAIR_LESSER, 0);
        write_u32(g.edx + PAIR_KEY, g.esi);
        bits = bit;
        write_u8(g.edx + PAIR_AXES, bits);
        if (g.ebx == 0)
            write_u32(g.edi + COLL_PAIRS, g.edx);
        else
            write_u32(g.ebx + (g.esi > read_u32(g.ebx + PAIR_KEY) ? PAIR_GREATER : PAIR_LESSER), g.edx);
    }
    if (floor_row(g.edi, bits) && push_link(f, 0x45D1AC, PAIR_FLOOR_LINK, COLL_FLOOR)) return;
    if (wall_row(g.edi, bit, bits) && push_link(f, 0x45D224, PAIR_WALL_LINK, COLL_WALL)) return;
    leave_event_frame(f);
}
LIFTED_FUNCTION(0x45D10C, sub_0045D10C);

// 0x45D25C sweep_update_pair: eax = collider, dl = axis, ebx = triangle; an
// end event. Takes the pair out of the floor list when its bits were 7 and
// out of the wall list when they held x and z and the event is on x or z,
// clears the axis bit and deletes the node when no bit is left. A triangle
// without a pair changes nothing but the counters. Keeps ecx, esi, edi, ebp.
void sub_0045D25C() {
    GuestContext& g = guest();
    phys_step_hook(g.eax, g.edx, g.ebx, read_u32(g.esp));
    LiftedFrame f = lifted_enter(0x45D25C);
    enter_event_frame();
    sweep_remove_count.set(sweep_remove_count.get() + 1);
    sweep_balance.set(f.sub(sweep_balance.get(), 1));
    g.esi = g.eax;  // collider
    g.edi = g.ebx;  // triangle
    const uint8_t bit = axis_bit();
    const Search s = find_pair(g.esi, g.edi);
    g.edx = s.node;
    g.ebx = s.parent;
    if (g.edx == 0) return leave_event_frame(f);
    {
        const uint8_t bits = read_u8(g.edx + PAIR_AXES);
        if (floor_row(g.esi, bits) && release_link(f, 0x45D2FF, PAIR_FLOOR_LINK, COLL_FLOOR)) return;
        if (wall_row(g.esi, bit, bits) && release_link(f, 0x45D36C, PAIR_WALL_LINK, COLL_WALL)) return;
        const uint8_t left = static_cast<uint8_t>(bits & ~bit);
        write_u8(g.edx + PAIR_AXES, left);
        if (left != 0) return leave_event_frame(f);
    }
    // Delete the node: its lesser subtree goes below the smallest node of its
    // greater subtree, which then takes its place.
    {
        const uint32_t node = g.edx, greater = read_u32(node + PAIR_GREATER);
        uint32_t replacement;
        if (greater != 0) {
            uint32_t smallest = greater;
            while (read_u32(smallest + PAIR_LESSER) != 0) smallest = read_u32(smallest + PAIR_LESSER);
            write_u32(smallest + PAIR_LESSER, read_u32(node + PAIR_LESSER));
            replacement = greater;
        } else {
            replacement = read_u32(node + PAIR_LESSER);
        }
        if (g.ebx == 0)
            write_u32(g.esi + COLL_PAIRS, replacement);
        else if (read_u32(g.ebx + PAIR_GREATER) == node)
            write_u32(g.ebx + PAIR_GREATER, replacement);
        else
            write_u32(g.ebx + PAIR_LESSER, replacement);
        collision_pair_bytes.set(f.sub(collision_pair_bytes.get(), PAIR_SIZE));
        g.eax = node;
        if (call_direct(f, 0x45D3D5, crt_free)) return;
    }
    leave_event_frame(f);
}
LIFTED_FUNCTION(0x45D25C, sub_0045D25C);
