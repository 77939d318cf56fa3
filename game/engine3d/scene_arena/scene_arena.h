// The 3D library, scene arena.
// Thread-safety: the game's guest thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"
#include "game/engine3d/maths/maths.h"

// Every loaded 3D file lies in one block, the scene arena: the file-slot
// table, the material table, the screen quads, file 0 with the root camera,
// then the loaded files end to end in a chain. A NodeHandle is slot << 16 |
// node index. Files store their addresses as offsets; linking and moving add
// a delta to each. Above the last file the renderers take per-frame scratch.

// --- the arena's globals -------------------------------------------------------
inline constexpr GuestGlobal<uint32_t> arena_end{0x661E2C};
inline constexpr GuestGlobal<uint32_t> last_loaded_file{0x661E3C};
inline constexpr GuestGlobal<uint32_t> first_loaded_file{0x661E44};
inline constexpr GuestGlobal<uint32_t> arena_size{0x661E4C};
inline constexpr GuestGlobal<uint32_t> file_slot_table{0x661EDC};  // = arena_base
// The guest's arena_base; the host's arena_base is the guest arena itself.
inline constexpr GuestGlobal<uint32_t> scene_arena_base{0x661EE0};
inline constexpr GuestGlobal<uint32_t> arena_next{0x661EE4};
inline constexpr GuestGlobal<uint32_t> scene_root{0x661EE8};  // the scene capture reads it
inline constexpr GuestGlobal<uint32_t> file_slot_capacity{0x4AA5F4};    // i32: 1024
inline constexpr GuestGlobal<uint32_t> material_capacity{0x4AA5F8};     // i32: 256
inline constexpr GuestGlobal<uint32_t> material_entry_count{0x4AA6FC};  // i32; survives scene_init
inline constexpr GuestGlobal<uint32_t> frame_alloc_next{0x4AA70C};
inline constexpr uint32_t ENGINE_DATA_PATH = 0x4AA5FC;  // char[256]
inline constexpr uint32_t ENGINE_DATA_PATH_SIZE = 256;
// A model's material file paths are built here: 258 bytes up to the acos table.
inline constexpr uint32_t MATERIAL_PATH_BUFFER = 0x661EEE;
inline constexpr uint32_t MATERIAL_PATH_SIZE = 258;
inline constexpr uint32_t LOAD_MATERIAL_PATH_A = 0x66E490;  // char[256]
inline constexpr uint32_t LOAD_MATERIAL_PATH_B = 0x66E590;  // char[256]
inline constexpr uint32_t LOAD_MATERIAL_PATH_SIZE = 256;
// Texts of the image.
inline constexpr uint32_t FRAME_OVERFLOW_TEXT = 0x4C5F94;
inline constexpr uint32_t MODEL_MATERIAL_SUFFIX = 0x4C5FCC;
inline constexpr uint32_t RELEASED_MATERIAL_FORMAT = 0x4C5FD4;
inline constexpr uint32_t ROOT_NAME_FORMAT = 0x4C5FD8;
inline constexpr uint32_t LOAD_MATERIAL_SUFFIX = 0x4C6170;

inline constexpr uint32_t SLOT_FREE = 0xFFFFFFFF;
inline constexpr uint32_t NO_NODE = 0xFFFFFFFF;  // the NodeHandle of nothing
inline constexpr uint32_t FAILED = 0xFFFFFFFF;
inline constexpr uint32_t SLOT_SHIFT = 16;

// --- LoadedFile: the header of every file image -----------------------------------
inline constexpr uint32_t FILE_HANDLE_BASE = 0x00;
inline constexpr uint32_t FILE_SIZE = 0x04;
inline constexpr uint32_t FILE_TYPE = 0x08;
inline constexpr uint32_t FILE_PREV = 0x0C;
inline constexpr uint32_t FILE_NEXT = 0x10;
inline constexpr uint32_t FILE_BODY = 0x14;   // a model's node count, a table's count
inline constexpr uint32_t FILE_TABLE = 0x18;  // node, record or track pointers
inline constexpr uint32_t FILE_HEADER_SIZE = 0x14;
inline constexpr uint32_t FILE_MODEL = 1;
inline constexpr uint32_t FILE_RECORDS = 2;
inline constexpr uint32_t FILE_MATERIALS = 3;
inline constexpr uint32_t FILE_TRACKS_A = 4;
inline constexpr uint32_t FILE_COLLISION = 5;
inline constexpr uint32_t FILE_TRACKS_B = 6;
inline constexpr uint32_t FILE0_SIZE = 252;
inline constexpr uint32_t FILE0_ROOT = 0x20;
// A material file: its colour table at +0x14, its texture page (the entry's
// value) at +0x8014.
inline constexpr uint32_t MATERIAL_PAGE = 0x8014;
inline constexpr uint32_t MATERIAL_PALETTE_SIZE = 0x8000;
// A collision mesh: body words relocated as offset plus one.
inline constexpr uint32_t MESH_TRIANGLE_COUNT = 0x1C;
inline constexpr uint32_t MESH_TRIANGLES = 0x20;
inline constexpr uint32_t MESH_OWNER_HANDLE = 0x2C;
inline constexpr uint32_t TRIANGLE_SIZE = 96;
inline constexpr uint32_t TRIANGLE_OWNER = 0x44;
inline constexpr uint32_t TRIANGLE_BOUNDS_MIN = 0x48;  // the physics diagnostics read the bounds
inline constexpr uint32_t TRIANGLE_BOUNDS_MAX = 0x54;
// TrackRecord
inline constexpr uint32_t TRACK_ROTATION_KEYS = 0x0C;
inline constexpr uint32_t TRACK_POSITION_KEYS = 0x10;

// --- SceneNode ----------------------------------------------------------------------
inline constexpr uint32_t NODE_NAME = 0x00;  // char[12]
inline constexpr uint32_t NODE_FLAGS = 0x0C;
inline constexpr uint32_t NODE_PARENT = 0x10;
inline constexpr uint32_t NODE_FIRST_CHILD = 0x14;
inline constexpr uint32_t NODE_NEXT_SIBLING = 0x18;
inline constexpr uint32_t NODE_POSITION = 0x1C;
inline constexpr uint32_t NODE_ORIENTATION = 0x28;  // Q15 3 x 3
inline constexpr uint32_t NODE_WORLD_POSITION = 0x4C;
inline constexpr uint32_t NODE_WORLD_ORIENTATION = 0x58;
inline constexpr uint32_t NODE_VERTEX_COUNT = 0x7C;
inline constexpr uint32_t NODE_VERTICES = 0x80;
inline constexpr uint32_t NODE_UV_COUNT = 0x84;
inline constexpr uint32_t NODE_UVS = 0x88;
inline constexpr uint32_t NODE_NORMALS = 0x90;
inline constexpr uint32_t NODE_PLANES = 0x98;
inline constexpr uint32_t NODE_ATTACHMENTS = 0xA0;
inline constexpr uint32_t NODE_FACE_BLOCKS = 0xA4;
inline constexpr uint32_t NODE_EDGE_BLOCKS = 0xA8;
inline constexpr uint32_t NODE_VERTEX_SIZE = 0xC0;
inline constexpr uint32_t NODE_CAPTURED_SIZE = 212;  // what the scene capture reads of a node
inline constexpr uint32_t ROOT_NODE_SIZE = 220;
inline constexpr uint32_t NODE_CAMERA = 0x400;
inline constexpr uint32_t VERTEX_SIZE = 40;
inline constexpr uint32_t UV_PAIR_SIZE = 8;

// --- FaceBlock of the first list and its 56- or 68-byte faces ----------------------
inline constexpr uint32_t BLOCK_NEXT = 0;
inline constexpr uint32_t BLOCK_TYPE = 4;
inline constexpr uint32_t BLOCK_MATERIAL = 8;
inline constexpr uint32_t BLOCK_MATERIAL_NAME = 12;  // char[16]
inline constexpr uint32_t BLOCK_FACE_COUNT = 28;
inline constexpr uint32_t BLOCK_FACES = 32;
inline constexpr uint32_t BLOCK_FRAME_FACES = 36;
inline constexpr uint32_t BLOCK_STRIDE = 44;
inline constexpr uint32_t BLOCK_EDGE_BLOCK = 48;
inline constexpr uint32_t FACE_FLAGS = 0;
inline constexpr uint32_t FACE_NEXT = 4;
inline constexpr uint32_t FACE_CORNERS = 8;  // vertex, normal, edge for each corner, then plane
inline constexpr uint32_t FACE_CORNER_WORDS = 10;
inline constexpr uint32_t FACE_PLANE_DISTANCE = 48;
inline constexpr uint32_t FACE_UVS = 52;  // 68-byte faces only: three words
inline constexpr uint32_t FACE_SIZE_FLAT = 56;
inline constexpr uint32_t FACE_SIZE_TEXTURED = 68;
// Second list: edge blocks and their edge records.
inline constexpr uint32_t EDGE_BLOCK_COUNT = 8;
inline constexpr uint32_t EDGE_BLOCK_EDGES = 12;
inline constexpr uint32_t EDGE_BLOCK_CLEARED = 16;
inline constexpr uint32_t EDGE_BLOCK_FRAME_EDGES = 20;
inline constexpr uint32_t EDGE_NEXT = 0;
inline constexpr uint32_t EDGE_VERTEX_0 = 28;
inline constexpr uint32_t EDGE_VERTEX_1 = 32;
// The switches on a face block's type: types -15..30, index type + 15.
inline constexpr uint32_t FACE_TYPE_BIAS = 15;
inline constexpr uint32_t FACE_TYPE_LAST_INDEX = 45;

// --- MaterialEntry (60 bytes) and a model's 44-byte MaterialRecord ------------------
inline constexpr uint32_t MAT_USE_COUNT = 0x00;
inline constexpr uint32_t MAT_FILE_HANDLE = 0x04;
inline constexpr uint32_t MAT_VALUE = 0x08;
inline constexpr uint32_t MAT_NAME = 0x0C;       // char[16]
inline constexpr uint32_t MAT_FILE_NAME = 0x1C;  // char[16]
inline constexpr uint32_t MAT_FACE_VALUE = 0x2C;
inline constexpr uint32_t MAT_PALETTE_FLAGS = 0x38;
inline constexpr uint32_t MATERIAL_ENTRY_SIZE = 60;
inline constexpr uint32_t MATERIAL_NAME_SIZE = 16;
inline constexpr uint32_t MATERIAL_RECORD_SIZE = 44;  // lands at MAT_NAME
inline constexpr uint32_t RECORD_FILE_NAME = 16;
inline constexpr uint8_t PALETTE_555 = 0x01;

// A handle's slot and index: the quotient of a signed division by 65536,
// truncated toward zero, and its remainder, which has the handle's sign.
inline uint32_t node_handle_slot(uint32_t h) {
    const uint32_t biased = static_cast<int32_t>(h) < 0 ? h + 0xFFFFu : h;
    return static_cast<uint32_t>(static_cast<int32_t>(biased) >> SLOT_SHIFT);
}
inline uint32_t node_handle_index(uint32_t h) { return h - (node_handle_slot(h) << SLOT_SHIFT); }
// The LoadedFile of a slot, as the slot table holds it.
inline uint32_t slot_file(uint32_t slot) { return read_u32(scene_arena_base.get() + 4 * slot); }

// The material table lies right after the file-slot table.
inline uint32_t material_table() { return scene_arena_base.get() + 4 * file_slot_capacity.get(); }

// Material file paths are joined from guest texts that must fit
// their buffer with the terminator: the length of the text at va, or limit
// when no terminator comes within limit bytes.
uint32_t bounded_text_length(uint32_t va, uint32_t limit);
// Joins the texts (each one bounded by its field) into dest; false, with
// nothing written, when they do not fit dest_size bytes with the terminator.
struct GuestText {
    uint32_t va;
    uint32_t field_size;
};
bool join_guest_texts(uint32_t dest, uint32_t dest_size, std::initializer_list<GuestText> parts);

// --- the routines ----------------------------------------------------------------------
// Register calls: arguments eax, edx, ebx, ecx; result eax.
GUEST_FUNCTION(sub_00455210, set_frame_alloc_pointer);  // eax address
GUEST_FUNCTION(sub_00455218, frame_alloc);              // eax n -> eax block
GUEST_FUNCTION(sub_00455254, arena_top);                // -> eax arena_next
GUEST_FUNCTION(sub_0045525C, arena_advance);            // eax n -> eax block
GUEST_FUNCTION(sub_00455274, file_size_of);             // eax file -> eax size
GUEST_FUNCTION(sub_00455278, file_node_at);             // eax slot, edx index -> eax node
GUEST_FUNCTION(sub_00455288, file_slot_entry);          // eax handle -> eax slot entry address
GUEST_FUNCTION(sub_004552A4, handle_from_node);         // eax node -> eax handle or -1
GUEST_FUNCTION(sub_00455304, alloc_file_slot);          // -> eax slot << 16 or -1
GUEST_FUNCTION(sub_00455358, node_from_handle);         // eax handle -> eax node or 0
GUEST_FUNCTION(sub_004553AC, file_node_table);          // eax handle -> eax file + 0x14
GUEST_FUNCTION(sub_004553C8, node_at_handle);           // eax handle -> eax node
GUEST_FUNCTION(sub_004553F8, node_at_handle_b);         // eax handle -> eax node
GUEST_FUNCTION(sub_004554E0, resolve_face_materials);   // eax table, edx first block
GUEST_FUNCTION(sub_00455700, relocate_face_blocks_a);   // eax first block, edx delta
GUEST_FUNCTION(sub_00455BBC, relocate_face_blocks_b);   // eax first block, edx delta -> eax 0
GUEST_FUNCTION(sub_00455D6C, relocate_node);            // eax node, edx delta -> eax 0
GUEST_FUNCTION(sub_00455E48, relocate_node_tree);       // eax start node, edx delta -> eax 0
GUEST_FUNCTION(sub_00455EAC, tree_walk_exit);           // fragment: eax 0, pops the five saves
GUEST_FUNCTION(sub_00455EB4, relocate_pointer_table);   // eax body, edx old body
GUEST_FUNCTION(sub_00455ED8, resolve_tree_materials);   // eax table, edx start node -> eax 0
GUEST_FUNCTION(sub_00455F44, relocate_track_records_a); // eax body, edx old body
GUEST_FUNCTION(sub_00455F7C, relocate_track_records_b); // eax body, edx old body
GUEST_FUNCTION(sub_00455FB4, relocate_collision_mesh);  // eax body, edx old body
GUEST_FUNCTION(sub_00456038, register_file_materials);  // eax file + 0x14 -> eax 0 or -1
GUEST_FUNCTION(sub_00456244, unload_file_materials);    // eax file
GUEST_FUNCTION(sub_00456368, link_loaded_file);         // eax image, edx handle, ebx size -> eax 0 or -1
GUEST_FUNCTION(sub_00456414, link_cloned_file);         // ... ecx distance -> eax 0 or -1
GUEST_FUNCTION(sub_004564E4, move_loaded_file);         // eax file before the gap, edx delta -> eax 0
GUEST_FUNCTION(sub_0045682C, compact_loaded_files);     // -> eax 0
GUEST_FUNCTION(sub_0045687C, file_type_of);             // eax handle -> eax type or -1
GUEST_FUNCTION(sub_004568A4, scene_init);               // eax block, edx size -> eax 0
GUEST_FUNCTION(sub_00456E24, load_file_by_name);        // eax name -> eax handle base or -1
GUEST_FUNCTION(sub_00466040, find_material_value);      // eax name -> eax value or 0
GUEST_FUNCTION(sub_0046609C, find_material_slot);       // eax name -> eax entry + 8 or 0
GUEST_FUNCTION(sub_00466104, find_material_palette);    // eax name -> eax palette or 0
GUEST_FUNCTION(sub_00466174, load_material_file_a);     // eax name, edx file name -> eax 0 or -1
GUEST_FUNCTION(sub_00466304, load_material_file_b);     // eax name, edx file name -> eax 0 or -1
GUEST_FUNCTION(sub_00466494, material_count);           // -> eax
GUEST_FUNCTION(sub_0046649C, material_name_at);         // eax index -> eax name
GUEST_FUNCTION(sub_004664C4, node_for_each_item);       // eax handle, edx routine
GUEST_FUNCTION(sub_00466500, convert_material_palettes_555);
