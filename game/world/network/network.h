// The linked node network: a static tree of 22 node records (a root, three
// groups, up to six choices each) that flies out around the player as clones
// of one model, lists the current node's links and feeds each group's choice
// into an attack slot.
#pragma once

#include "runtime/cpu/lifted.h"

// NetworkNode, 164 bytes.
inline constexpr uint32_t NET_SIZE = 0xA4;
inline constexpr uint32_t NET_FLAGS = 0x00, NET_LAYOUT = 0x01, NET_MODE = 0x02;  // bytes
inline constexpr uint32_t NET_VALUE = 0x04;   // u32, an attack-slot effect type
inline constexpr uint32_t NET_LABEL = 0x08;   // char[32]
inline constexpr uint32_t NET_PARENT = 0x28;  // u32 node
inline constexpr uint32_t NET_LINKS = 0x2C;   // u32[6], 0 empty
inline constexpr uint32_t NET_LINK_COUNT = 6;
inline constexpr uint32_t NET_SELECTED = 0x4C;  // i32 slot
inline constexpr uint32_t NET_MODEL = 0x50;     // NodeHandle of the clone
inline constexpr uint32_t NET_POSITION = 0x54;  // f32 x3
inline constexpr uint32_t NET_PATH = 0x60;      // four f32 x3 control points, 0 the rest point
inline constexpr uint32_t NET_HEADING = 0x90;   // f32 radians
inline constexpr uint32_t NET_PATH_T = 0x94;    // f32 0..1
inline constexpr uint32_t NET_PATH_RATE = 0x98;  // f32 per unit of frame_delta

inline constexpr uint8_t NET_DEPLOYED = 0x01, NET_SETTLED = 0x04, NET_CURRENT = 0x10, NET_BUSY = 0x20,
                         NET_RETURNED = 0x40;
inline constexpr uint8_t LAYOUT_AT_PLAYER = 0x01, LAYOUT_RING = 0x02;
inline constexpr uint8_t MODE_THREE = 0x01, MODE_SIX = 0x02;

inline constexpr uint32_t NETWORK_NODE_COUNT = 22;
inline constexpr uint32_t NETWORK_DEPTH_LIMIT = 22;  // deeper links are not followed

inline constexpr GuestGlobal<uint32_t> path_radius_x{0x4A013C};
inline constexpr GuestGlobal<uint32_t> path_drop{0x4A0140};
inline constexpr GuestGlobal<uint32_t> path_radius_z{0x4A0144};
inline constexpr GuestGlobal<uint32_t> path_growth{0x4A0148};  // 24.8
inline constexpr uint32_t NETWORK_ROOT = 0x4A014C;             // network_nodes[0]
inline constexpr GuestGlobal<uint32_t> labels_drawn{0x6155E8};
inline constexpr GuestGlobal<uint32_t> node_model{0x6155EC};
inline constexpr GuestGlobal<uint32_t> network_command{0x6155F0};
inline constexpr uint32_t NETWORK_PREVIOUS = 1, NETWORK_NEXT = 2, NETWORK_BACK = 0x10, NETWORK_ENTER = 0x20;

// Register calls with eax = a node unless stated.
GUEST_FUNCTION(sub_0042B9B4, network_frame);        // eax object -> eax object
GUEST_FUNCTION(sub_0042B92B, apply_network_choices);  // eax object
GUEST_FUNCTION(sub_0042B744, set_network_command);  // eax command
GUEST_FUNCTION(sub_0042B770, clear_network_command);
GUEST_FUNCTION(sub_0042B4B6, walk_network);         // -> eax 1 while something below is out
GUEST_FUNCTION(sub_0042B5FD, walk_network_links);   // as walk_network
GUEST_FUNCTION(sub_0042A5BF, apply_network_command);  // -> eax 0
GUEST_FUNCTION(sub_0042AF08, open_node_links);
GUEST_FUNCTION(sub_0042B2DC, retract_subtree);
GUEST_FUNCTION(sub_0042B26D, retract_links);
GUEST_FUNCTION(sub_0042B382, extend_links);
GUEST_FUNCTION(sub_0042A912, lay_out_spiral_path);      // eax link, edx node, [esp+4] f32 angle; ret 4
GUEST_FUNCTION(sub_0042AC1E, lay_out_arc_spiral_path);  // eax link, edx node, angle, arc, drop; ret 12
GUEST_FUNCTION(sub_0042B3E0, draw_link_labels);
GUEST_FUNCTION(sub_0042B79B, draw_value_panel);  // eax record
GUEST_FUNCTION(sub_0042B086, step_node_flight);

// The routines' prologue after the stack check: the six registers pushed in
// guest order, ebp = esp, `locals` bytes below it; and its epilogue.
inline void network_enter_frame(GuestContext& g, uint32_t locals) {
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= locals;
}
inline void network_leave_frame(GuestContext& g) {
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
}
inline uint32_t network_link(uint32_t node, uint32_t slot) { return read_u32(node + NET_LINKS + 4 * slot); }
inline void network_set_flags(uint32_t node, uint8_t bits) {
    write_u8(node + NET_FLAGS, static_cast<uint8_t>(read_u8(node + NET_FLAGS) | bits));
}
inline void network_clear_flags(uint32_t node, uint8_t bits) {
    write_u8(node + NET_FLAGS, static_cast<uint8_t>(read_u8(node + NET_FLAGS) & ~bits));
}
