// The network's commands and the routines that send a node's links out and
// back: deployment with a clone and a laid-out path, and the retract and
// return rates.
#include "game/app/app_globals.h"
#include "game/engine3d/engine3d.h"
#include "game/world/world.h"

namespace {

inline constexpr uint32_t RETRACT_RATE = 0x3BA3D70A;  // f32 0.005
inline constexpr uint32_t RETURN_RATE = 0xBCF5C28F;   // f32 -0.03

inline constexpr uint32_t RING_STEP_1 = 0x4C4EE4, RING_STEP_2 = 0x4C4EEC;  // f64 factors of the slot angle
inline constexpr uint32_t ARC_STEP = 0x4C4EF4;    // f64, both angles of the arc layout
inline constexpr uint32_t ARC_ANGLE = 0x4C4EFC;   // f64
inline constexpr uint32_t ARC_HEADING = 0x4C4F04;  // f64

// The locals, from ebp: the node, the slot, an integer temporary.
inline constexpr uint32_t LOCAL_NODE = 4, LOCAL_SLOT = 8, LOCAL_TEMP = 12;

uint32_t command_node(const GuestContext& g) { return read_u32(g.ebp - LOCAL_NODE); }

uint32_t subtree_depth = 0;  // retract_subtree's recursion, as the walks'
struct Deeper {
    Deeper() { ++subtree_depth; }
    ~Deeper() { --subtree_depth; }
};

[[nodiscard]] bool on(LiftedFrame& f, GuestContext& g, ReturnVa site, LiftedFn routine, uint32_t node) {
    g.eax = node;
    return call_direct(f, site, routine);
}

// The enter action of a three-way node for `selected`: the entered link
// becomes current and deploys its links; the other two links' subtrees and
// the node's own links fly back. True: unwound.
[[nodiscard]] bool enter(LiftedFrame& f, GuestContext& g) {
    const uint32_t selected = read_u32(command_node(g) + NET_SELECTED);
    if (selected > 2 || network_link(command_node(g), selected) == 0) return false;
    const uint32_t site = 0x42A740 + 0x48 * selected;
    if (selected == 0)
        if (on(f, g, ReturnVa::at(site - 0x0C), retract_subtree, command_node(g))) return true;
    if (on(f, g, ReturnVa::at(site), open_node_links, network_link(command_node(g), selected))) return true;
    network_clear_flags(command_node(g), NET_CURRENT);
    network_set_flags(network_link(command_node(g), selected), NET_CURRENT);
    uint32_t n = 1;
    for (uint32_t other = 0; other < 3; ++other) {
        if (other == selected) continue;
        const uint32_t link = network_link(command_node(g), other);
        if (link != 0)
            if (on(f, g, ReturnVa::at(site + 0x10 * n), retract_subtree, link)) return true;
        ++n;
    }
    return on(f, g, ReturnVa::at(site + 0x30), retract_links, command_node(g));
}

// The back action of a six-way node: its parent becomes current, the
// parent's first three links lose the selection and their links fly back,
// and all the parent's links return. Without a parent nothing happens.
[[nodiscard]] bool back(LiftedFrame& f, GuestContext& g) {
    const uint32_t parent = read_u32(command_node(g) + NET_PARENT);
    if (parent == 0) return false;
    network_set_flags(parent, NET_CURRENT);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t q = network_link(read_u32(command_node(g) + NET_PARENT), k);
        if (q == 0) continue;
        network_clear_flags(q, NET_CURRENT);
        if (on(f, g, ReturnVa::at(0x42A8D8 + 0x0C * k), retract_links, q)) return true;
    }
    return on(f, g, 0x42A900, extend_links, read_u32(command_node(g) + NET_PARENT));
}

void step_selection(uint32_t node, uint32_t command, int32_t top) {
    const int32_t selected = read_i32(node + NET_SELECTED);
    if (command == NETWORK_PREVIOUS) {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(selected) - 1);
        write_i32(node + NET_SELECTED, v < 0 ? top : v);
    } else if (command == NETWORK_NEXT) {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(selected) + 1);
        write_i32(node + NET_SELECTED, v > top ? 0 : v);
    }
}

void set_rates(uint32_t node, uint8_t need, uint32_t rate) {
    for (uint32_t i = 0; i < NET_LINK_COUNT; ++i) {
        const uint32_t link = network_link(node, i);
        if (link != 0 && (read_u8(link + NET_FLAGS) & need) == need) write_u32(link + NET_PATH_RATE, rate);
    }
}

}  // namespace

// 0x42A5BF apply_network_command: eax = the current node. A three-way node
// steps its selection through 0..2, closes the network (0x10) or enters the
// selected link (0x20); then a six-way node steps through 0..5 or goes back
// to its parent (0x10, 0x20). 0x10 and 0x20 are consumed; a node with
// neither mode takes nothing. Returns eax = 0. Keeps every other register.
void sub_0042A5BF() {
    LiftedFrame f = lifted_enter(0x42A5BF);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    network_enter_frame(g, 0x1C);
    write_u32(g.ebp - LOCAL_NODE, g.eax);
    const uint8_t mode = read_u8(g.eax + NET_MODE);
    if ((mode & (MODE_THREE | MODE_SIX)) != 0 && network_command.get() != 0) {
        if (mode & MODE_THREE) {
            const uint32_t command = network_command.get();
            step_selection(command_node(g), command, 2);
            if (command == NETWORK_BACK) {
                network_command.set(0);
                menu_open_pending.set(0);
            } else if (command == NETWORK_ENTER) {
                network_command.set(0);
                if (enter(f, g)) return;
            }
        }
        if (read_u8(command_node(g) + NET_MODE) & MODE_SIX) {
            const uint32_t command = network_command.get();
            step_selection(command_node(g), command, 5);
            if (command == NETWORK_BACK || command == NETWORK_ENTER) {
                network_command.set(0);
                if (back(f, g)) return;
            }
        }
    }
    g.eax = 0;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42A5BF, sub_0042A5BF);

// 0x42AF08 open_node_links: eax = a node. Each closed link gets a clone of
// the shared model and a path: around the node's rest point for the ring
// layout, then, for the layout at the player, around the player's position
// (the node's rest point moves there). A link laid out both ways gives its
// first clone back before the second is made. Returns eax = 5. Keeps every
// other register.
void sub_0042AF08() {
    LiftedFrame f = lifted_enter(0x42AF08);
    GuestContext& g = guest();
    if (stack_check(f, 0x38)) return;
    network_enter_frame(g, 0x10);
    write_u32(g.ebp - LOCAL_NODE, g.eax);
    for (write_u32(g.ebp - LOCAL_SLOT, 0); read_i32(g.ebp - LOCAL_SLOT) < 6;
         write_u32(g.ebp - LOCAL_SLOT, read_u32(g.ebp - LOCAL_SLOT) + 1)) {
        const uint32_t i = read_u32(g.ebp - LOCAL_SLOT);
        if (network_link(command_node(g), i) == 0) continue;
        if (read_u8(network_link(command_node(g), i) + NET_FLAGS) & NET_DEPLOYED) continue;
        bool ringed = false;
        if (read_u8(command_node(g) + NET_LAYOUT) & LAYOUT_RING) {
            if (on(f, g, 0x42AF60, attach_shared_model, network_link(command_node(g), i))) return;
            const double slot = static_cast<double>(static_cast<int32_t>(read_u32(g.ebp - LOCAL_SLOT)));
            const float angle = static_cast<float>((slot * read_f64(RING_STEP_1)) * read_f64(RING_STEP_2) +
                                                   static_cast<double>(read_f32(command_node(g) + NET_HEADING)));
            g.esp -= 4;
            write_f32(g.esp, angle);
            g.eax = network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT));
            g.edx = command_node(g);
            if (call_direct(f, 0x42AF9A, lay_out_spiral_path)) return;
            network_set_flags(network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT)), NET_DEPLOYED);
            ringed = true;
        }
        if (read_u8(command_node(g) + NET_LAYOUT) & LAYOUT_AT_PLAYER) {
            if (ringed) {
                g.eax = read_u32(network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT)) + NET_MODEL);
                if (call_direct(f, 0x42AFB8, unload_model)) return;
            }
            if (on(f, g, 0x42AFC6, attach_shared_model, network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT))))
                return;
            for (uint32_t k = 0; k < 3; ++k)
                write_f32(command_node(g) + NET_PATH + 4 * k, static_cast<float>(read_f64(PLAYER_OBJECT + 8 * k)));
            const uint32_t product = read_u32(g.ebp - LOCAL_SLOT) * path_drop.get();
            write_u32(g.ebp - LOCAL_TEMP, static_cast<uint32_t>(static_cast<int32_t>(product + (product >> 31)) >> 1));
            const double slot = static_cast<double>(static_cast<int32_t>(read_u32(g.ebp - LOCAL_SLOT)));
            const float arc = static_cast<float>((slot * read_f64(ARC_STEP)) * read_f64(ARC_ANGLE));
            const float angle = static_cast<float>((slot * read_f64(ARC_STEP)) * read_f64(ARC_HEADING) +
                                                   static_cast<double>(read_f32(command_node(g) + NET_HEADING)));
            g.esp -= 12;
            write_f32(g.esp + 8, static_cast<float>(read_i32(g.ebp - LOCAL_TEMP)));
            write_f32(g.esp + 4, arc);
            write_f32(g.esp, angle);
            g.eax = network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT));
            g.edx = command_node(g);
            if (call_direct(f, 0x42B04A, lay_out_arc_spiral_path)) return;
            network_set_flags(network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT)), NET_DEPLOYED);
        }
    }
    g.eax = 5;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42AF08, sub_0042AF08);

// 0x42B2DC retract_subtree: eax = a node. Every deployed node below it gets
// the retract rate, each before its own links; the descent passes busy
// links and stops at idle ones (and at the table's depth). Returns eax = 5.
// Keeps every other register.
void sub_0042B2DC() {
    LiftedFrame f = lifted_enter(0x42B2DC);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    network_enter_frame(g, 0xC);
    const Deeper deeper;
    write_u32(g.ebp - LOCAL_NODE, g.eax);
    for (write_u32(g.ebp - LOCAL_SLOT, 0); read_i32(g.ebp - LOCAL_SLOT) < 6;
         write_u32(g.ebp - LOCAL_SLOT, read_u32(g.ebp - LOCAL_SLOT) + 1)) {
        const uint32_t link = network_link(command_node(g), read_u32(g.ebp - LOCAL_SLOT));
        if (link == 0) continue;
        if (read_u8(link + NET_FLAGS) & NET_DEPLOYED) write_u32(link + NET_PATH_RATE, RETRACT_RATE);
        if ((read_u8(link + NET_FLAGS) & (NET_BUSY | NET_DEPLOYED)) && subtree_depth < NETWORK_DEPTH_LIMIT)
            if (on(f, g, 0x42B35E, retract_subtree, link)) return;
    }
    g.eax = 5;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B2DC, sub_0042B2DC);

// 0x42B26D retract_links: eax = a node; its deployed links get the retract
// rate. Returns eax = 5. Keeps every other register.
void sub_0042B26D() {
    LiftedFrame f = lifted_enter(0x42B26D);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    network_enter_frame(g, 0xC);
    set_rates(g.eax, NET_DEPLOYED, RETRACT_RATE);
    g.eax = 5;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B26D, sub_0042B26D);

// 0x42B382 extend_links: eax = a node; every link gets the return rate,
// which sends one flying back out again. Returns eax = 5. Keeps every other
// register.
void sub_0042B382() {
    LiftedFrame f = lifted_enter(0x42B382);
    GuestContext& g = guest();
    if (stack_check(f, 0x28)) return;
    network_enter_frame(g, 0xC);
    set_rates(g.eax, 0, RETURN_RATE);
    g.eax = 5;
    network_leave_frame(g);
    lifted_return(f);
}
LIFTED_FUNCTION(0x42B382, sub_0042B382);
