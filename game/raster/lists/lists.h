// The scanline renderer's entry: the two draw lists that the scene pass
// calls through the draw pointers, and the five edge set-ups that file the
// second list's edges into the per-row tables for the end-of-frame row pass.
// Register calls without a stack check, on the thread that renders the frame.
#pragma once

#include <cstdint>

#include "game/engine3d/engine3d.h"
#include "runtime/cpu/lifted.h"

// --- the kind switches ---------------------------------------------------------------
// 46 code addresses each, index kind + 15, read from the image at each dispatch;
// each ends where its routine begins.
inline constexpr uint32_t DRAW_LIST_A_TABLE = 0x472F5C;
inline constexpr uint32_t DRAW_LIST_B_TABLE = 0x473100;
inline constexpr uint32_t DRAW_LIST_KIND_BIAS = 15;
inline constexpr uint32_t DRAW_LIST_LAST_INDEX = 45;
// The kind that the lights test gives a block of a node without bound lights.
inline constexpr uint32_t UNLIT_BLOCK_KIND = 24;

// --- an edge's link code (EDGE_SETUP_FLAGS) -------------------------------------------
// Class bits: predecessor, successor, late member; clip bits: one 2-bit code
// per end, above (low bit) or below (high bit) the view.
inline constexpr uint32_t LINK_HAS_PREDECESSOR = 0x01;
inline constexpr uint32_t LINK_HAS_SUCCESSOR = 0x02;
inline constexpr uint32_t LINK_LATE = 0x40;
inline constexpr uint32_t LINK_CLASS_BITS = 0x43;
inline constexpr uint32_t LINK_CLIP_BITS = 0x3C;
inline constexpr uint32_t LINK_ABOVE_BITS = 0x14;
inline constexpr uint32_t LINK_BELOW_BITS = 0x28;
inline constexpr uint32_t LINK_CLASS_HEAD = 0x02;
inline constexpr uint32_t LINK_CLASS_TAIL = 0x01;
inline constexpr uint32_t LINK_CLASS_INNER = 0x03;
inline constexpr uint32_t LINK_CLASS_LATE_TAIL = 0x41;
inline constexpr uint32_t LINK_CLASS_LATE_INNER = 0x43;
inline constexpr uint32_t EDGE_START_NODE_SIZE = 16;
// The vertex row that an edge's ends are ordered by (ProjectedVertex +0x20).
inline constexpr uint32_t EDGE_VERTEX_ROW = 0x20;

// What an edge set-up does with one link code (the letters of its tables).
struct LinkOutcome {
    char letter;            // 'A'..'K', 'Z'; 0 for code 0 (no write at all)
    bool advance;           // brought down to view_origin_y
    bool clear_predecessor; // heads
    bool clear_successor;   // tails
    bool start;             // a start node, and for end_link the end list
    bool end_link;
    bool join;
};
LinkOutcome link_outcome(uint32_t code);

// --- the routines ----------------------------------------------------------------------
GUEST_FUNCTION(sub_00473014, draw_list_a);    // eax node; keeps ebx, ecx, edx
GUEST_FUNCTION(sub_004731B8, draw_list_b);    // eax node; keeps all but eax
GUEST_FUNCTION(sub_00466658, edge_setup_b1);  // eax second-list block; keeps all but eax
GUEST_FUNCTION(sub_00467944, edge_setup_b2);
GUEST_FUNCTION(sub_00467FFC, edge_setup_b3);
GUEST_FUNCTION(sub_0046868C, edge_setup_b4);
GUEST_FUNCTION(sub_00472924, edge_setup_b5);
