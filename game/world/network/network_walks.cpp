// The network's frame: opening at the player, closing, the walks that fly the
// deployed nodes and keep their state bits, and the choices handed to an
// object's attack slots.
#include "game/app/app_globals.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t HEADING_BASE = 0x4C4F2C;     // f64 C1
inline constexpr uint32_t HEADING_SCALE = 0x4C4F34;    // f64 C2
inline constexpr uint32_t HEADING_RADIANS = 0x4C4F3C;  // f64 C3
inline constexpr uint32_t QUARTER_TURN = 0x400, TURN_MASK = 0xFFF;

// network_frame's frame, from ebp: the object, the wrapped yaw, the walk's
// result.
inline constexpr uint32_t FRAME_OBJECT = 4, FRAME_YAW = 8, FRAME_WALK = 12;

// A walk's frame: the node, the slot, the result, the recursion's result.
inline constexpr uint32_t WALK_NODE = 4, WALK_SLOT = 8, WALK_RESULT = 12, WALK_BELOW = 16;

// The attack slot fed by the group in root slot k.
inline constexpr uint32_t CHOICE_TARGET[3] = {OBJ_ATTACK_1_TYPE, OBJ_ATTACK_2_TYPE, OBJ_ATTACK_3_TYPE};

// How deep the walks are: links further down than the table has nodes are a
// cycle in the static data and are not followed.
uint32_t walk_depth = 0;
struct Deeper {
    Deeper() { ++walk_depth; }
    ~Deeper() { --walk_depth; }
};

// The two walks' shared steps; `base` is the routine's entry, whose call
// sites lie at the same offsets. True: unwound.
[[nodiscard]] bool walk(LiftedFrame& f, GuestContext& g, uint32_t base) {
    const Deeper deeper;
    write_u32(g.ebp - WALK_NODE, g.eax);
    write_u32(g.ebp - WALK_RESULT, 0);
    if (walk_depth > NETWORK_DEPTH_LIMIT) {
        g.eax = 0;
        return false;
    }
    for (write_u32(g.ebp - WALK_SLOT, 0); read_i32(g.ebp - WALK_SLOT) < 6;
         write_u32(g.ebp - WALK_SLOT, read_u32(g.ebp - WALK_SLOT) + 1)) {
        const uint32_t link = network_link(read_u32(g.ebp - WALK_NODE), read_u32(g.ebp - WALK_SLOT));
        if (link == 0 || (read_u8(link + NET_FLAGS) & (NET_DEPLOYED | NET_RETURNED)) != NET_DEPLOYED) continue;
        g.eax = link;
        if (call_direct(f, ReturnVa::at(base + 0x3A), step_node_flight)) return true;
    }
    for (write_u32(g.ebp - WALK_SLOT, 0); read_i32(g.ebp - WALK_SLOT) < 6;
         write_u32(g.ebp - WALK_SLOT, read_u32(g.ebp - WALK_SLOT) + 1)) {
        if (network_link(read_u32(g.ebp - WALK_NODE), read_u32(g.ebp - WALK_SLOT)) == 0) continue;
        g.eax = network_link(read_u32(g.ebp - WALK_NODE), read_u32(g.ebp - WALK_SLOT));
        if (call_direct(f, ReturnVa::at(base + 0x7E), walk_network_links)) return true;
        write_u32(g.ebp - WALK_BELOW, g.eax);
        const uint32_t link = network_link(read_u32(g.ebp - WALK_NODE), read_u32(g.ebp - WALK_SLOT));
        if (read_u32(g.ebp - WALK_BELOW) != 0) {
            network_set_flags(link, NET_BUSY);
        } else {
            network_clear_flags(link, NET_BUSY);
            if (read_u8(link + NET_FLAGS) & NET_RETURNED) network_clear_flags(link, NET_RETURNED | NET_DEPLOYED);
        }
        if (read_u8(link + NET_FLAGS) & (NET_DEPLOYED | NET_BUSY)) write_u32(g.ebp - WALK_RESULT, 1);
    }
    if (read_u8(read_u32(g.ebp - WALK_NODE) + NET_FLAGS) & NET_CURRENT) {
        g.eax = read_u32(g.ebp - WALK_NODE);
        if (call_direct(f, ReturnVa::at(base + 0x10D), draw_link_labels)) return true;
        g.eax = read_u32(g.ebp - WALK_NODE);
        if (call_direct(f, ReturnVa::at(base + 0x11A), apply_network_command)) return true;
        write_u32(g.ebp - WALK_RESULT, read_u32(g.ebp - WALK_RESULT) | g.eax);
    }
    g.eax = read_u32(g.ebp - WALK_RESULT);
    return false;
}

}  // namespace

// 0x42B9B4 network_frame: eax = an object. With menu_open_pending 1 the labels
// may print again and a closed network opens: the root becomes busy and
// current, takes the player's position as its rest point and a heading a
// quarter turn on from the player's yaw, and deploys its links. Otherwise a
// busy network is sent back. A busy root is walked and is idle again once
// nothing below it is out. Then the choices go to the object's attack slots
// and the command word is cleared. Returns eax = the object. Keeps every
// other register.
void sub_0042B9B4() {
    LiftedFrame f = lifted_enter(0x42B9B4);
    GuestContext& g = guest();
    if (stack_check(f, 0x2C)) return;
    network_enter_frame(g, 0x10);
    write_u32(g.ebp - FRAME_OBJECT, g.eax);
    if (menu_open_pending.get() == 1) {
        labels_drawn.set(0);
        if ((read_u8(NETWORK_ROOT + NET_FLAGS) & NET_BUSY) == 0) {
            network_set_flags(NETWORK_ROOT, NET_BUSY | NET_CURRENT);
            for (uint32_t k = 0; k < 3; ++k)
                write_f32(NETWORK_ROOT + NET_PATH + 4 * k, static_cast<float>(read_f64(PLAYER_OBJECT + 8 * k)));
            write_u32(g.ebp - FRAME_YAW, (read_u32(PLAYER_OBJECT + OBJECT_YAW) + QUARTER_TURN) & TURN_MASK);
            const double a = static_cast<double>(read_i32(g.ebp - FRAME_YAW));
            const double heading = ((read_f64(HEADING_BASE) - a) * read_f64(HEADING_SCALE)) * read_f64(HEADING_RADIANS);
            write_f32(NETWORK_ROOT + NET_HEADING, static_cast<float>(heading));
            g.eax = NETWORK_ROOT;
            if (call_direct(f, 0x42BA3C, open_node_links)) return;
        }
    } else if (read_u8(NETWORK_ROOT + NET_FLAGS) & NET_BUSY) {
        g.eax = NETWORK_ROOT;
        if (call_direct(f, 0x42BA5A, retract_subtree)) return;
    }
    if (read_u8(NETWORK_ROOT + NET_FLAGS) & NET_BUSY) {
        g.eax = NETWORK_ROOT;
        if (call_direct(f, 0x42BA70, walk_network_links)) return;
        write_u32(g.ebp - FRAME_WALK, g.eax);
        if (read_u32(g.ebp - FRAME_WALK) == 0) network_clear_flags(NETWORK_ROOT, NET_BUSY);
    }
    g.eax = read_u32(g.ebp - FRAME_OBJECT);
    if (call_direct(f, 0x42BA92, apply_network_choices)) return;
    if (call_direct(f, 0x42BA97, clear_network_command)) return;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B9B4, sub_0042B9B4);

// 0x42B92B apply_network_choices: eax = an object. The value of the choice
// selected in the groups of root slots 0, 1, 2 goes to the effect types at
// +0xE4, +0xDC, +0xEC. A group that is missing, whose selection is outside
// its six slots or rests on an empty one leaves its slot alone: the table
// holds fewer choices than slots. Returns eax = the object. Keeps every other
// register.
void sub_0042B92B() {
    LiftedFrame f = lifted_enter(0x42B92B);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    network_enter_frame(g, 8);
    write_u32(g.ebp - 4, g.eax);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t group = network_link(NETWORK_ROOT, k);
        if (group == 0) continue;
        const uint32_t selected = read_u32(group + NET_SELECTED);
        if (selected >= NET_LINK_COUNT) continue;  // unsigned: negatives too
        const uint32_t choice = network_link(group, selected);
        if (choice == 0) continue;
        write_u32(read_u32(g.ebp - 4) + CHOICE_TARGET[k], read_u32(choice + NET_VALUE));
    }
    g.eax = read_u32(g.ebp - 4);
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B92B, sub_0042B92B);

// 0x42B744 set_network_command: eax = the command, kept for the next frame.
// Keeps every register.
void sub_0042B744() {
    LiftedFrame f = lifted_enter(0x42B744);
    GuestContext& g = guest();
    if (stack_check(f, 0x24)) return;
    network_enter_frame(g, 8);
    write_u32(g.ebp - 4, g.eax);
    network_command.set(read_u32(g.ebp - 4));
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B744, sub_0042B744);

// 0x42B770 clear_network_command. Keeps every register.
void sub_0042B770() {
    LiftedFrame f = lifted_enter(0x42B770);
    GuestContext& g = guest();
    if (stack_check(f, 0x20)) return;
    network_enter_frame(g, 4);
    network_command.set(0);
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B770, sub_0042B770);

// 0x42B4B6 walk_network: eax = a node. Its deployed, not returned links take
// a flight step; each link is walked, busy while something below it is out,
// and a returned one with nothing below it is closed again; a current node
// then lists its links and takes the command. Returns eax = 1 while a link
// is deployed or busy, else 0. Keeps every other register.
void sub_0042B4B6() {
    LiftedFrame f = lifted_enter(0x42B4B6);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    network_enter_frame(g, 0x14);
    if (walk(f, g, 0x42B4B6)) return;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B4B6, sub_0042B4B6);

// 0x42B5FD walk_network_links: walk_network's twin, the one that recurses.
void sub_0042B5FD() {
    LiftedFrame f = lifted_enter(0x42B5FD);
    GuestContext& g = guest();
    if (stack_check(f, 0x30)) return;
    network_enter_frame(g, 0x14);
    if (walk(f, g, 0x42B5FD)) return;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B5FD, sub_0042B5FD);
