// The game's 3D library: the guest globals, record layouts and routines that
// its units share, and the routines that other groups call.
//
// Everything here runs on the guest thread that runs the game's start-up,
// scene set-up and frames; nothing is locked (the maths scratch
// `quat_products` and the tables included).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/lifted.h"

// ============================================================================
// Fixed-point maths: Q15 vectors, 3x3 matrices, trig tables, quaternions
// ============================================================================
//
// Vec3: three i32 at +0, +4, +8. Mat3: nine i32, Q15 (0x8000 = 1.0), row by
// row, element [r][c] at 12r + 4c; matrices act on column vectors. Quat: four
// i32 Q15, x, y, z, w. Angle: 4096ths of a turn. Integer work wraps in 32 bits.

inline constexpr uint32_t VEC3_SIZE = 12;
inline constexpr uint32_t MAT3_SIZE = 36;
inline constexpr uint32_t MAT3_ROW = 12;
inline constexpr uint32_t QUAT_SIZE = 16;
inline constexpr uint32_t QUAT_W = 12;
inline constexpr int32_t Q15_ONE = 0x8000;

// --- trig tables: 4096 i32 each, back to back -------------------------------
inline constexpr uint32_t TRIG_ENTRIES = 4096;
inline constexpr uint32_t ANGLE_MASK = 0xFFF;
inline constexpr uint32_t ACOS_TABLE = 0x661FF0;  // Angle of the cosine (i - 2048) x acos_step
inline constexpr uint32_t COS_TABLE = 0x665FF0;   // Q15 by Angle
inline constexpr uint32_t SIN_TABLE = 0x669FF0;   // Q15 by Angle
// The nine raw products of the last quaternion_to_matrix, behind sin_table.
inline constexpr uint32_t QUAT_PRODUCTS = 0x66DFF0;
inline constexpr uint32_t QP_XX = 0x00, QP_YY = 0x04, QP_ZZ = 0x08, QP_XY = 0x0C, QP_XZ = 0x10;
inline constexpr uint32_t QP_WX = 0x14, QP_YZ = 0x18, QP_WY = 0x1C, QP_WZ = 0x20;

// --- the view, written by the view set-up ------------------------------------
inline constexpr GuestGlobal<float> view_focal_y{0x661E90};
inline constexpr GuestGlobal<float> view_focal_x{0x661E94};
inline constexpr GuestGlobal<int32_t> view_centre_y{0x661E98};
inline constexpr GuestGlobal<int32_t> view_centre_x{0x661E9C};
inline constexpr GuestGlobal<int32_t> view_surface_width{0x661EBC};   // pixels a row, and the pitch
inline constexpr GuestGlobal<int32_t> view_surface_height{0x661EC8};
inline constexpr GuestGlobal<int32_t> view_near{0x661ECC};

// --- constants of the image, read where they are used ------------------------
inline constexpr GuestGlobal<double> trig_scale{0x4C6074};
inline constexpr GuestGlobal<float> acos_step{0x4C607C};
inline constexpr GuestGlobal<double> acos_scale_a{0x4C6084};
inline constexpr GuestGlobal<double> acos_scale_b{0x4C608C};
inline constexpr GuestGlobal<double> trig_step{0x4C6094};
inline constexpr GuestGlobal<float> direction_in_scale{0x4C609C};
inline constexpr GuestGlobal<float> direction_out_scale{0x4C60A0};
inline constexpr GuestGlobal<float> direction_b_in_scale{0x4C60A4};
inline constexpr GuestGlobal<float> direction_b_out_scale{0x4C60A8};
inline constexpr GuestGlobal<float> guarded_in_scale{0x4C60AC};
inline constexpr GuestGlobal<double> guarded_y_limit{0x4C60B4};
inline constexpr GuestGlobal<float> guarded_out_scale{0x4C60BC};
inline constexpr GuestGlobal<double> normalize_exponent{0x4C60C4};
inline constexpr uint32_t MATRIX_ROW_FORMAT = 0x4C60CC;   // printf, three i32
inline constexpr uint32_t VECTOR_ELEMENT_FORMAT = 0x4C60DC;  // printf, one i32
inline constexpr GuestGlobal<double> quat_radicand_scale{0x4C60E4};  // K1
inline constexpr GuestGlobal<double> quat_root_scale{0x4C60EC};      // K2
inline constexpr GuestGlobal<double> quat_main_scale{0x4C60F4};      // K3
inline constexpr GuestGlobal<float> slerp_dot_scale{0x4C60FC};
inline constexpr GuestGlobal<float> slerp_index_scale{0x4C6100};
// The next axis of x, y, z: three i32.
inline constexpr uint32_t QUAT_NEXT_AXIS = 0x4AA750;

// --- routines ----------------------------------------------------------------
// Register call: eax, edx, ebx, ecx; plain ret; no stack check.
GUEST_FUNCTION(sub_0045B040, build_trig_tables);      // -> eax last acos entry
GUEST_FUNCTION(sub_0045B0FC, table_sin);              // eax angle -> eax
GUEST_FUNCTION(sub_0045B124, table_cos);              // eax angle -> eax
GUEST_FUNCTION(sub_0045B14C, table_acos);             // eax index -> eax
GUEST_FUNCTION(sub_0045B154, matrix_identity);        // eax Mat3
GUEST_FUNCTION(sub_0045B194, euler_to_matrix);        // eax a, edx b, ebx c, ecx out
GUEST_FUNCTION(sub_0045B2D0, matrix_from_direction);  // eax dir, edx roll, ebx out
GUEST_FUNCTION(sub_0045B3EC, matrix_from_direction_b);
GUEST_FUNCTION(sub_0045B508, matrix_from_direction_guarded);
GUEST_FUNCTION(sub_0045B6C8, matrix_from_axis_angle);  // eax axis, edx angle, ebx out
GUEST_FUNCTION(sub_0045B86C, matrix_product);          // eax A, edx B, ebx out = A x B
GUEST_FUNCTION(sub_0045B8E0, matrix_transpose);        // eax source, edx destination
GUEST_FUNCTION(sub_0045B928, matrix_transform_vector);  // eax M, edx V, ebx out = M x V
GUEST_FUNCTION(sub_0045B968, vector_add);              // eax a, edx b, ebx out
GUEST_FUNCTION(sub_0045B98C, vector_sub);              // eax a, edx b, ebx out
GUEST_FUNCTION(sub_0045B9B0, vector_negate);           // eax a, edx out
GUEST_FUNCTION(sub_0045B9CC, vector_cross);            // eax a, edx b, ebx out
GUEST_FUNCTION(sub_0045BA10, vector_dot);              // eax a, edx b -> eax
GUEST_FUNCTION(sub_0045BA38, vector_length);           // eax v -> eax
GUEST_FUNCTION(sub_0045BA70, vector_normalize);        // eax v, edx out
GUEST_FUNCTION(sub_0045BAF8, vector_lerp);             // eax out, edx a, ebx b, ecx t
GUEST_FUNCTION(sub_0045BB48, project_point);           // eax Vec3, edx &x, ebx &y
GUEST_FUNCTION(sub_0045BB84, vector_copy);             // eax destination, edx source
GUEST_FUNCTION(sub_0045BB98, matrix_copy);             // eax destination, edx source
GUEST_FUNCTION(sub_0045BBB8, quat_copy);               // eax destination, edx source
GUEST_FUNCTION(sub_0045BBD4, print_matrix);            // eax Mat3
GUEST_FUNCTION(sub_0045BC04, print_vector);            // eax Vec3
GUEST_FUNCTION(sub_0045BC28, quaternion_to_matrix);    // eax Quat, edx out
GUEST_FUNCTION(sub_0045BD30, quaternion_from_matrix);  // eax Mat3, edx out
GUEST_FUNCTION(sub_0045BF68, quaternion_slerp);        // eax A, edx B, ebx t, ecx out
GUEST_FUNCTION(sub_0045C150, unproject_point);         // eax dx, edx dy, ebx y, ecx out

// ============================================================================
// scene arena
// ============================================================================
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

// ============================================================================
// view set-up and the scene node API
// ============================================================================

// --- the CameraBlock: 76 bytes that the GPU path and the scene capture copy
// whole, comparing the surface size with their targets ---------------------
inline constexpr uint32_t CAMERA_BLOCK = 0x661E90;
inline constexpr uint32_t CAMERA_BLOCK_SIZE = 76;
inline constexpr GuestGlobal<float> view_aspect{0x661EA0};
inline constexpr GuestGlobal<int32_t> view_bytes_per_pixel_copy{0x661EA4};
inline constexpr GuestGlobal<int32_t> view_origin_y{0x661EA8};
inline constexpr GuestGlobal<int32_t> view_origin_x{0x661EAC};
inline constexpr GuestGlobal<int32_t> view_far{0x661EB0};
inline constexpr GuestGlobal<int32_t> view_last_column{0x661EB4};
inline constexpr GuestGlobal<int32_t> view_last_row{0x661EB8};
inline constexpr GuestGlobal<int32_t> view_height{0x661EC0};
inline constexpr GuestGlobal<int32_t> view_bytes_per_pixel{0x661EC4};
inline constexpr GuestGlobal<int32_t> view_origin_y_copy{0x661ED0};
inline constexpr GuestGlobal<int32_t> view_origin_x_copy{0x661ED4};
inline constexpr GuestGlobal<int32_t> view_width{0x661ED8};
static_assert(0x661ED8 + 4 == CAMERA_BLOCK + CAMERA_BLOCK_SIZE);

// --- the frustum block: four Q15 side normals and two extent factors ---------
inline constexpr uint32_t FRUSTUM_PLANES = 0x661E54;  // 60 bytes
inline constexpr uint32_t FRUSTUM_PLANE_POS_X = 0x661E54;
inline constexpr GuestGlobal<int32_t> frustum_slope_y{0x661E60};
inline constexpr GuestGlobal<int32_t> frustum_slope_x{0x661E64};
inline constexpr uint32_t FRUSTUM_PLANE_NEG_X = 0x661E68;
inline constexpr uint32_t FRUSTUM_PLANE_POS_Y = 0x661E74;
inline constexpr GuestGlobal<int32_t> view_row_bytes{0x661E80};
inline constexpr uint32_t FRUSTUM_PLANE_NEG_Y = 0x661E84;

// --- whether the surface's rows are stored bottom-up (the row renderers'
// start and step, view_top_row_offset and view_row_pitch, are below) --------
inline constexpr GuestGlobal<int32_t> render_flip_rows{0x4AC748};

// --- constants of the image --------------------------------------------------
inline constexpr GuestGlobal<double> viewport_height_factor{0x4C5FE0};
inline constexpr GuestGlobal<double> viewport_width_factor{0x4C5FE8};
inline constexpr GuestGlobal<float> frustum_focal_factor{0x4C5FF0};
inline constexpr GuestGlobal<double> window_height_factor{0x4C5FF8};
inline constexpr GuestGlobal<double> window_width_factor{0x4C6000};
inline constexpr GuestGlobal<double> fov_angle_factor_a{0x4C6008};
inline constexpr GuestGlobal<double> fov_angle_factor_b{0x4C6010};
inline constexpr GuestGlobal<double> fov_focal_factor{0x4C6018};
inline constexpr GuestGlobal<double> mirror_point_scale{0x4C6020};
inline constexpr GuestGlobal<double> mirror_orientation_scale{0x4C6028};
inline constexpr uint32_t LOADED_FILE_FORMAT = 0x4C6030;  // printf, five u32
inline constexpr uint32_t UNLOAD_TYPE_TABLE = 0x456F50;   // six code addresses, types 1..6
inline constexpr uint32_t SCALE_TYPE_TABLE = 0x457068;    // six code addresses, types 1..6
inline constexpr GuestGlobal<uint32_t> default_node{0x4AA5F0};

inline constexpr int32_t DEFAULT_NEAR = 128;
inline constexpr int32_t DEFAULT_FAR = 65000;
inline constexpr uint32_t MODEL_SIGNATURE = 0x43443346;  // "F3DC"
inline constexpr uint32_t MODEL_VERSION = 450;

// --- more of SceneNode ----------------------------------------------------------
inline constexpr uint32_t NODE_NAME_SIZE = 12;
inline constexpr uint32_t NODE_BOUND_RADIUS = 0xB0;
inline constexpr uint32_t NODE_BOUND_CENTRE = 0xB4;
inline constexpr uint32_t NODE_LIGHT_COUNT = 0xC4;
inline constexpr uint32_t NODE_LIGHTS = 0xC8;  // eight light indices
inline constexpr uint32_t NODE_LIGHT_LEVELS = 0xD0;
inline constexpr uint32_t LIGHT_LEVELS_MASK = 0x1F1F;  // two 5-bit levels
inline constexpr uint32_t VERTEX_POSITION = 4;  // three i32 in a 40-byte vertex
// The flag bits, as the node calls test them: a byte of the word each.
inline constexpr uint32_t NODE_FLAGS_LOW = NODE_FLAGS;       // bits 0..7
inline constexpr uint32_t NODE_FLAGS_HIGH = NODE_FLAGS + 1;  // bits 8..15
inline constexpr uint8_t FLAG_HIDDEN = 0x01;
inline constexpr uint8_t FLAG_NOT_DRAWN = 0x04;
inline constexpr uint8_t FLAG_NO_FAR_CLIP = 0x80;
inline constexpr uint8_t HIGH_FLAG_CAMERA = 0x04;
inline constexpr uint8_t HIGH_FLAG_ENVIRONMENT_MAPPED = 0x08;
inline constexpr uint8_t HIGH_FLAG_FACE_BLOCKS_A_NOT_DRAWN = 0x10;
// Animation tracks: position keys of 16 or 48 bytes.
inline constexpr uint32_t KEY_X = 4, KEY_Y = 8, KEY_Z = 12;

// --- the routines ----------------------------------------------------------------
// View set-up: eax, edx, ebx, ecx, then stack; no stack check.
GUEST_FUNCTION(sub_004569CC, set_viewport_size);    // eax width, edx height -> eax 0
GUEST_FUNCTION(sub_00456A48, set_view_aspect);      // [esp+4] f32; ret 4
GUEST_FUNCTION(sub_00456A58, set_view_window);      // eax w, edx h, ebx x0, ecx y0, [esp+4] focal; ret 4
GUEST_FUNCTION(sub_00456B94, set_field_of_view);    // eax w, edx h, ebx x0, ecx y0, [esp+4] f32 angle; ret 4
GUEST_FUNCTION(sub_00456CC4, set_near_distance);    // eax -> eax view_height << 15
GUEST_FUNCTION(sub_00456CCC, set_far_distance);     // eax -> eax view_height << 15
GUEST_FUNCTION(sub_00456CD4, recompute_frustum);    // -> eax view_height << 15
GUEST_FUNCTION(sub_00456E0C, check_model_signature);  // eax signature, edx version -> eax 0 / -1
// Node calls: eax = NodeHandle; -1 for a handle that names no node.
GUEST_FUNCTION(sub_00456E88, clone_model);          // -> eax new base handle / -1
GUEST_FUNCTION(sub_00456F68, unload_model);         // -> eax 0 / -1
GUEST_FUNCTION(sub_00457080, scale_model);          // [esp+4..] sx, sy, sz f32; ret 12
GUEST_FUNCTION(sub_00457328, node_attach);          // eax child, edx parent -> edx child node
GUEST_FUNCTION(sub_00457358, node_detach);
GUEST_FUNCTION(sub_004573D4, file_set_light_levels);  // edx levels
GUEST_FUNCTION(sub_0045741C, node_hide);
GUEST_FUNCTION(sub_00457434, node_show);
GUEST_FUNCTION(sub_0045744C, node_disable_draw);
GUEST_FUNCTION(sub_00457468, node_enable_draw);
GUEST_FUNCTION(sub_00457484, node_disable_far_clip);
GUEST_FUNCTION(sub_0045749C, node_enable_far_clip);
GUEST_FUNCTION(sub_004574A5, handle_fail);          // tail-jump target: eax = -1, ret
GUEST_FUNCTION(sub_004574B4, node_set_environment_mapped);       // edx on
GUEST_FUNCTION(sub_004574D0, node_set_face_blocks_a_not_drawn);  // edx on
GUEST_FUNCTION(sub_004574EC, tree_rename_material);      // edx old name, ebx new name
GUEST_FUNCTION(sub_004575D4, tree_replace_block_value);  // edx old kind, ebx new kind
GUEST_FUNCTION(sub_00457688, tree_set_block_value);      // edx kind
GUEST_FUNCTION(sub_0045774C, file_rename_material);      // edx old name, ebx new name
GUEST_FUNCTION(sub_004577CC, file_replace_block_value);  // edx old kind, ebx new kind
GUEST_FUNCTION(sub_00457844, node_or_default);      // -> eax node or default_node
GUEST_FUNCTION(sub_00457854, file_node_count);      // -> eax count / -1
GUEST_FUNCTION(sub_00457884, file_base_handle);     // -> eax slot << 16
GUEST_FUNCTION(sub_00457898, node_parent_handle);   // -> eax handle / -1
GUEST_FUNCTION(sub_00457900, node_first_child_handle);
GUEST_FUNCTION(sub_00457968, node_next_sibling_handle);
GUEST_FUNCTION(sub_004579D0, node_get_orientation);  // edx Mat3
GUEST_FUNCTION(sub_00457A04, node_get_position);     // edx Vec3
GUEST_FUNCTION(sub_00457A38, node_set_orientation);  // edx Mat3
GUEST_FUNCTION(sub_00457AA0, node_set_position);     // edx Vec3
GUEST_FUNCTION(sub_00457AFC, node_get_world_orientation);  // edx Mat3
GUEST_FUNCTION(sub_00457B20, node_get_world_position);     // edx Vec3
GUEST_FUNCTION(sub_00457B44, node_set_world_orientation);  // edx Mat3, camera frame
GUEST_FUNCTION(sub_00457B94, node_set_world_position);     // edx Vec3, camera frame
GUEST_FUNCTION(sub_00457BF8, node_orientation_via_root);   // edx Mat3 out
GUEST_FUNCTION(sub_00457C3C, node_position_via_root);      // edx Vec3 out
GUEST_FUNCTION(sub_00457C90, node_orientation_via);  // eax reference, edx node, ebx Mat3 out
GUEST_FUNCTION(sub_00457CD0, node_position_via);     // eax reference, edx node, ebx Vec3 out
GUEST_FUNCTION(sub_00457D24, node_mirror_point);        // edx Vec3, ebx Vec3 out
GUEST_FUNCTION(sub_00457E10, node_mirror_orientation);  // edx Mat3, ebx Mat3 out
GUEST_FUNCTION(sub_004580D8, node_set_vertex);     // edx index, ebx Vec3
GUEST_FUNCTION(sub_00458110, node_get_vertex);     // edx index, ebx Vec3 out
GUEST_FUNCTION(sub_00458148, node_vertex_count);   // -> eax count / -1
GUEST_FUNCTION(sub_0045815C, node_set_vertices);   // edx Vec3 array
GUEST_FUNCTION(sub_004581AC, node_get_vertices);   // edx Vec3 array out
GUEST_FUNCTION(sub_004581FC, node_get_bounds);     // edx Vec3 out, ebx i32 out
GUEST_FUNCTION(sub_00458230, node_copy_from);      // eax destination, edx source, ebx flags
GUEST_FUNCTION(sub_00458384, print_loaded_files);

// ============================================================================
// Model animation: vertex poses, keyframe tracks, the two pose drivers
// ============================================================================
//
// A model (a loaded node tree) is posed from an animation file: one NodeTrack
// per node, in node order, each with rotation keys and position keys that
// ascend in time. A FrameHandle is slot << 16 | time, split by a signed
// division by 0x10000. The pose flags' bit 0 leaves orientations alone, bit 1
// positions. Weights are 256ths. All of it runs on the game's thread only:
// quaternion_to_matrix's `quat_products` scratch is shared.

// --- NodeTrack and its keys -------------------------------------------------------
inline constexpr uint32_t TRACK_ROTATION_COUNT = 0x04;  // i32
inline constexpr uint32_t TRACK_POSITION_COUNT = 0x08;  // i32
inline constexpr uint32_t KEY_TIME = 0x00;              // i32, every key
inline constexpr uint32_t KEY_VALUE = 0x04;             // Quat or Vec3, every key
// The compact keys of animate_model_a's files.
inline constexpr uint32_t COMPACT_ROTATION_KEY_SIZE = 20;
inline constexpr uint32_t COMPACT_POSITION_KEY_SIZE = 16;
// RotationKey, 60 bytes.
inline constexpr uint32_t ROTATION_KEY_SIZE = 60;
inline constexpr uint32_t RKEY_EASE_TO_NEXT = 0x14;    // f32, read of the lower key
inline constexpr uint32_t RKEY_EASE_FROM_PREV = 0x18;  // f32, read of the upper key
inline constexpr uint32_t RKEY_OUT_CONTROL = 0x1C;     // Quat, lower key
inline constexpr uint32_t RKEY_IN_CONTROL = 0x2C;      // Quat, upper key
// PositionKey, 48 bytes.
inline constexpr uint32_t POSITION_KEY_SIZE = 48;
inline constexpr uint32_t PKEY_EASE_TO_NEXT = 0x10;
inline constexpr uint32_t PKEY_EASE_FROM_PREV = 0x14;
inline constexpr uint32_t PKEY_IN_TANGENT = 0x18;   // Vec3, upper key
inline constexpr uint32_t PKEY_OUT_TANGENT = 0x24;  // Vec3, lower key

inline constexpr uint8_t POSE_KEEP_ORIENTATION = 0x01;
inline constexpr uint8_t POSE_KEEP_POSITION = 0x02;
inline constexpr uint8_t POSE_LINEAR = 0x40;   // animate_model_b, with 0x80 clear
inline constexpr uint8_t POSE_STEPPED = 0x80;  // with 0x40

// --- constants of the image ---------------------------------------------------------
inline constexpr GuestGlobal<float> key_fraction_scale{0x4C6054};  // 256ths of a key interval
inline constexpr GuestGlobal<float> frame_blend_scale{0x4C6058};   // animate_model_a's blended time
inline constexpr GuestGlobal<double> ease_share_total{0x4C605C};   // ease_fraction's K
inline constexpr GuestGlobal<float> ease_middle_scale{0x4C6064};   // ease_fraction's C
inline constexpr GuestGlobal<float> spline_weight_scale{0x4C6068};
inline constexpr GuestGlobal<float> linear_weight_scale{0x4C606C};
inline constexpr GuestGlobal<float> frame_time_scale{0x4C6070};  // animate_model_b's blended time
inline constexpr uint32_t CURVE_BASIS = 0x4AA710;  // 4 x 4 f32, row-major

// --- the routines ---------------------------------------------------------------------
GUEST_FUNCTION(sub_00459460, node_blend_poses);       // eax node, edx pose A, ebx pose B, ecx t, [4] flags
GUEST_FUNCTION(sub_00459670, node_blend_toward);      // eax node, edx pose, ebx t, ecx flags
GUEST_FUNCTION(sub_00459800, anim_first_value);       // eax handle -> eax
GUEST_FUNCTION(sub_00459808, sample_node_track);      // eax node, edx track, [4] f32 time, [8] flags
GUEST_FUNCTION(sub_004599EC, sample_two_node_tracks);  // eax node, edx A, ebx B, ecx frame A, [4] [8] [12]
GUEST_FUNCTION(sub_00459D60, animate_model_a);        // eax model, edx frame A, ebx frame B, ecx t, [4] flags
GUEST_FUNCTION(sub_00459EC0, ease_fraction);          // [4] u, [8] end share, [12] start share -> ST0
GUEST_FUNCTION(sub_00459FBC, vector4f_dot);           // eax a, edx b -> ST0
GUEST_FUNCTION(sub_00459FDC, matrix4f_transform_vector);  // eax M, edx v, ebx out
GUEST_FUNCTION(sub_0045A03C, pose_node_spline);       // eax node, edx track, [4] f32 time, [8] flags
GUEST_FUNCTION(sub_0045A36C, pose_node_linear);       // the same
GUEST_FUNCTION(sub_0045A570, pose_node_two_files_b);  // the same as pose_node_two_files
GUEST_FUNCTION(sub_0045A928, pose_node_stepped);      // eax node, edx track, [4] f32 time, [8] flags
GUEST_FUNCTION(sub_0045AA00, pose_node_two_files);    // eax node, edx A, ebx B, ecx time A, [4] [8] [12]
GUEST_FUNCTION(sub_0045ADB8, animate_model_b);        // eax model, edx handle A, ebx handle B, ecx t, [4] flags
GUEST_FUNCTION(sub_0045AFA0, track_transform_keys);   // eax track handle, edx Mat3

// The key search of every sampler: lo = 0, hi = count - 1; while lo + 1 <
// hi, mid = (lo + hi) / 2 moves hi down when key[mid]'s time is at or
// after the time. Answers hi. The f32 form compares the i32 key time with
// the time on the x87 (fild, fcomp, fnstsw ax, sahf: an unordered compare
// moves lo); the i32 form compares signed.
uint32_t search_keys_f32(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, float time);
uint32_t search_keys_i32(LiftedFrame& f, uint32_t keys, uint32_t stride, uint32_t count, uint32_t time);
// fild key time; fcomp time; fnstsw ax; sahf: ja is taken when the key lies
// after the time and both are ordered.
bool key_after_f32(LiftedFrame& f, uint32_t key, float time);

// A channel runs when its pose flag is clear and its key count, read only
// then, is above 1 (signed).
inline bool channel_runs(LiftedFrame& f, uint8_t flags, uint8_t keep_bit, uint32_t count_va) {
    if (flags & keep_bit) return false;
    f.cmp(read_u32(count_va), 1);
    return f.cond(COND_G);
}

// The file-slot table's entry of a slot that holds a file, or 0 for a slot
// outside the table or a free one.
uint32_t loaded_file_of_slot(uint32_t slot);
// (a * (256 - t) + b * t) >> 8 with 32-bit products and sum.
inline uint32_t blend256(uint32_t a, uint32_t b, uint32_t t) {
    return static_cast<uint32_t>(static_cast<int32_t>(a * (256u - t) + b * t) >> 8);
}

// ============================================================================
// software row renderer: span list, row tables, row passes, end of frame
// ============================================================================
// The second draw list is drawn row by row. Each row keeps a span list: a
// doubly linked list of SpanListNodes sorted by x_start, framed by four fixed
// nodes (head = the background, left and right borders, tail). The row
// passes turn it into SpanRecords front to back by value and hand them to
// raster_draw_row. x is 20.12 fixed point; values are f32, larger in front.

// --- the row renderer's globals ----------------------------------------------------
inline constexpr GuestGlobal<int32_t> view_top_row_offset{0x6726BC};  // pixels
inline constexpr GuestGlobal<uint32_t> span_head_node{0x6726C4};
inline constexpr GuestGlobal<uint32_t> span_buffer{0x6726CC};  // 32768 bytes, or 0
inline constexpr GuestGlobal<int32_t> view_row_pitch{0x6726D4};  // pixels, < 0 bottom-up
inline constexpr GuestGlobal<uint32_t> span_cursor{0x6726DC};
inline constexpr GuestGlobal<uint32_t> span_tail_node{0x6726E0};
inline constexpr GuestGlobal<uint32_t> row_pixel_buffer{0x6726E8};  // 4096 bytes, or 0
inline constexpr GuestGlobal<int32_t> current_row{0x6726EC};  // the span routines read it
inline constexpr GuestGlobal<uint32_t> span_node_free_list{0x6726F0};
inline constexpr GuestGlobal<uint32_t> span_right_node{0x6726F4};
inline constexpr GuestGlobal<uint32_t> span_left_node{0x6726F8};
inline constexpr GuestGlobal<int32_t> background_kind{0x4AC740};
// Tie-band widths of the three depth comparisons: constants of the image.
inline constexpr GuestGlobal<float> cover_tolerance{0x4C62EC};
inline constexpr GuestGlobal<float> layered_cover_tolerance{0x4C62F0};
inline constexpr GuestGlobal<float> front_test_tolerance{0x4C62F4};
inline constexpr uint32_t NODE_ORDER_FORMAT = 0x4C62F8;         // printf, no arguments
inline constexpr uint32_t EDGE_ORDER_FORMAT = 0x4C6318;         // printf, four i32
inline constexpr uint32_t REPAIR_NODE_ORDER_FORMAT = 0x4C634C;  // printf, no arguments

// --- the row tables: 1024 rows each, back to back ------------------------------
inline constexpr uint32_t HALF_POWER_SCALES = 0x66E690;  // 10 x f32, 2^-i
inline constexpr uint32_t HALF_POWER_COUNT = 10;
inline constexpr uint32_t ROW_END_HEADS = 0x66E6B8;
inline constexpr uint32_t ROW_START_HEADS = 0x66F6B8;
inline constexpr uint32_t ROW_JOIN_HEADS = 0x6706B8;
inline constexpr uint32_t ROW_TABLE_ROWS = 1024;
inline constexpr uint32_t ROW_TABLE_BYTES = 4 * ROW_TABLE_ROWS;
// The wave effect's 600 i16 steps, right after the row tables.
inline constexpr uint32_t ROW_WARP_TABLE = 0x6716B8;
inline constexpr uint32_t ROW_WARP_ENTRIES = 600;
// The step passes' switches on a node's kind: kinds -15..30, index kind + 15.
inline constexpr uint32_t SPAN_KIND_JUMP_TABLE_A = 0x476814;
inline constexpr uint32_t SPAN_KIND_JUMP_TABLE_B = 0x476D34;
inline constexpr uint32_t SPAN_KIND_BIAS = 15;
inline constexpr uint32_t SPAN_KIND_LAST_INDEX = 45;

// --- SpanListNode (36 bytes) ----------------------------------------------------
inline constexpr uint32_t SPAN_KIND = 0x00;
inline constexpr uint32_t SPAN_NEXT = 0x04;
inline constexpr uint32_t SPAN_PREV = 0x08;
inline constexpr uint32_t SPAN_X_START = 0x0C;
inline constexpr uint32_t SPAN_X_END = 0x10;
inline constexpr uint32_t SPAN_FIRST_EDGE = 0x14;
inline constexpr uint32_t SPAN_CURSOR_EDGE = 0x18;
inline constexpr uint32_t SPAN_COVERED = 0x1C;
inline constexpr uint32_t SPAN_NODE_SIZE = 36;
inline constexpr int32_t SPAN_KIND_BORDER = 4;
inline constexpr int32_t SPAN_KIND_TAIL = 16;
inline constexpr int32_t SPAN_KIND_TERMINATOR = -1;
inline constexpr int32_t SPAN_KIND_SEE_THROUGH = -2;  // and below

// --- EdgeRecord of the second list --------------------------------------------------
inline constexpr uint32_t EDGE_SETUP_FLAGS = 0x04;
inline constexpr uint32_t EDGE_X = 0x08;
inline constexpr uint32_t EDGE_X_STEP = 0x0C;
inline constexpr uint32_t EDGE_VALUE = 0x10;
inline constexpr uint32_t EDGE_VALUE_STEP = 0x14;
inline constexpr uint32_t EDGE_PIXEL_STEP = 0x18;
inline constexpr uint32_t EDGE_PREDECESSOR = 0x24;
inline constexpr uint32_t EDGE_SUCCESSOR = 0x28;
inline constexpr uint32_t EDGE_BUCKET_LINK = 0x30;
// A left edge's face data: its 5:6:5 colour and its shade byte.
inline constexpr uint32_t EDGE_COLOUR = 0x2C;
inline constexpr uint32_t EDGE_SHADE = 0x2E;
inline constexpr uint32_t EDGE_NODE = 0x38;
inline constexpr uint32_t EDGE_EXTRA_A = 0x3C;
inline constexpr uint32_t EDGE_EXTRA_B = 0x40;
inline constexpr uint32_t EDGE_EXTRA_A_STEP = 0x44;
inline constexpr uint32_t EDGE_EXTRA_B_STEP = 0x48;
inline constexpr uint32_t EDGE_EXTRA_C = 0x58;
inline constexpr uint32_t EDGE_EXTRA_C_STEP = 0x5C;
inline constexpr uint32_t EDGE_EXTRA_D = 0x64;
inline constexpr uint32_t EDGE_EXTRA_D_STEP = 0x68;
// The textured left edges' span fields: the texture level beside the
// shade byte, the per-pixel steps of A, B, C and D, and the material word.
inline constexpr uint32_t EDGE_TEXTURE_LEVEL = 0x2F;
inline constexpr uint32_t EDGE_EXTRA_A_PIXEL_STEP = 0x4C;
inline constexpr uint32_t EDGE_EXTRA_B_PIXEL_STEP = 0x50;
inline constexpr uint32_t EDGE_MATERIAL = 0x54;
inline constexpr uint32_t EDGE_EXTRA_C_PIXEL_STEP = 0x60;
inline constexpr uint32_t EDGE_EXTRA_D_PIXEL_STEP = 0x6C;
inline constexpr uint32_t FIXED_EDGE_SIZE = 60;

// --- RowStartNode (16 bytes) and SpanRecord (16 bytes) --------------------------------
inline constexpr uint32_t ROW_START_NEXT = 0;
inline constexpr uint32_t ROW_START_EDGE = 4;
inline constexpr uint32_t ROW_START_KIND = 8;
inline constexpr uint32_t RECORD_X_END = 0;
inline constexpr uint32_t RECORD_X_START = 4;
inline constexpr uint32_t RECORD_KIND = 8;
inline constexpr uint32_t RECORD_EDGE = 12;
inline constexpr uint32_t SPAN_RECORD_SIZE = 16;
inline constexpr uint32_t SPAN_BUFFER_BYTES = 32768;  // 2048 records, the terminator first
inline constexpr uint32_t SPAN_RECORDS_PER_ROW = SPAN_BUFFER_BYTES / SPAN_RECORD_SIZE - 1;
inline constexpr uint32_t ROW_PIXEL_BUFFER_BYTES = 4096;  // 2048 16-bit pixels
inline constexpr uint32_t ROW_PIXEL_LIMIT = ROW_PIXEL_BUFFER_BYTES / 2;

// The fixed nodes' keys and the borders' value 2^31 (f32 bits 0x4F000000).
inline constexpr uint32_t SPAN_X_LEFTMOST = 0x80000001u;  // -2147483647
inline constexpr uint32_t SPAN_X_TAIL = 0x7FFFFFFEu;
inline constexpr uint32_t SPAN_X_RIGHTMOST = 0x7FFFFFFFu;
inline constexpr uint32_t BORDER_VALUE_BITS = 0x4F000000u;

// --- the routines --------------------------------------------------------------------
// Register calls, no stack check.
GUEST_FUNCTION(sub_004665C0, set_render_flip_rows);      // eax flag
GUEST_FUNCTION(sub_004665C8, build_half_power_scales);   // -> eax 10
GUEST_FUNCTION(sub_004665FC, reset_row_buckets);         // -> eax 10
GUEST_FUNCTION(sub_00473270, span_list_reset);           // -> eax span_right_node
GUEST_FUNCTION(sub_00476030, insert_cover_node);         // eax top, edx node, ebx x -> eax top
GUEST_FUNCTION(sub_00476168, insert_cover_node_layered); // eax top, edx node, ebx x -> eax top
GUEST_FUNCTION(sub_004762CC, node_stays_in_front);       // eax shown, edx node, ebx x -> eax 1 or 0
GUEST_FUNCTION(sub_00476340, resolve_row_spans);         // eax row
GUEST_FUNCTION(sub_00476490, resolve_row_spans_layered); // eax row
GUEST_FUNCTION(sub_0047673C, check_span_list_order);
GUEST_FUNCTION(sub_004767B4, repair_span_list_order);
GUEST_FUNCTION(sub_004768CC, render_span_rows);          // eax draw target; end_of_frame_routine
GUEST_FUNCTION(sub_00476DEC, render_span_rows_warped);   // eax draw target; end_of_frame_routine
GUEST_FUNCTION(sub_00477330, create_screen_quads);       // -> eax row_pixel_buffer
GUEST_FUNCTION(sub_00477448, set_background_kind);       // eax kind
GUEST_FUNCTION(sub_00477458, layout_screen_quads);

// ============================================================================
// lights
// ============================================================================
// A fixed table of 100 LightRecords; a light is named by its slot 0..99 (-1:
// none). A node lists up to eight slots that light it. Every software frame
// brings the visited lights into camera space, each drawn node's lights into
// its model space, and light_vertices turns them into the faces' shade bytes.
// The GPU path reads the count, the records and the node lists at these
// offsets and writes local_position and local_direction itself.

inline constexpr uint32_t LIGHT_RECORDS = 0x672700;
inline constexpr uint32_t LIGHT_SLOTS = 100;
inline constexpr GuestGlobal<int32_t> light_count{0x4AC758};
inline constexpr uint32_t NO_LIGHT = 0xFFFFFFFF;

// --- LightRecord, 148 bytes --------------------------------------------------------
inline constexpr uint32_t LIGHT_RECORD_SIZE = 148;
inline constexpr uint32_t LIGHT_KIND = 0x00;  // u32: 0 free, 1 point, 2 with a direction
inline constexpr uint32_t LIGHT_POSITION = 0x04;             // Vec3, world
inline constexpr uint32_t LIGHT_ORIENTATION = 0x10;          // Mat3; column 2 is the axis
inline constexpr uint32_t LIGHT_CAMERA_POSITION = 0x34;      // Vec3
inline constexpr uint32_t LIGHT_CAMERA_ORIENTATION = 0x40;   // Mat3
inline constexpr uint32_t LIGHT_LOCAL_POSITION = 0x64;       // Vec3, the lit node's model space
inline constexpr uint32_t LIGHT_LOCAL_DIRECTION = 0x70;      // Vec3 Q15, kind 2
inline constexpr uint32_t LIGHT_NEAR_DISTANCE = 0x88;        // i32
inline constexpr uint32_t LIGHT_FAR_DISTANCE = 0x8C;         // i32
inline constexpr uint32_t LIGHT_ROW = 0x90;                  // i32, -31..31
inline constexpr uint32_t LIGHT_POINT = 1;
inline constexpr uint32_t LIGHT_DIRECTIONAL = 2;
inline constexpr uint32_t light_record(uint32_t slot) { return LIGHT_RECORDS + LIGHT_RECORD_SIZE * slot; }

// --- the node's light list and the fields the lighting reads ------------------------
inline constexpr uint32_t NODE_NORMAL_COUNT = 0x8C;  // i32; the vertex normals at NODE_NORMALS
inline constexpr uint32_t NODE_LIGHT_CAPACITY = 8;
// Faces: the corner k's vertex and normal, the face normal, the shade bytes.
inline constexpr uint32_t FACE_CORNER_VERTEX = 0x08;  // + 12k
inline constexpr uint32_t FACE_CORNER_NORMAL = 0x0C;  // + 12k
inline constexpr uint32_t FACE_CORNER_STRIDE = 12;
inline constexpr uint32_t FACE_NORMAL = 0x2C;
inline constexpr uint32_t FACE_SHADE_A = 0x34;        // 56-byte faces
inline constexpr uint32_t FACE_SHADE_B = 0x40;        // 68-byte faces
inline constexpr uint32_t FACE_CORNER_SHADES = 0x41;  // three bytes, 68-byte faces
inline constexpr uint8_t FACE_CULLED = 0x01;
inline constexpr uint32_t VERTEX_MODEL_POSITION = 0x04;  // Vec3
inline constexpr uint32_t NORMAL_SIZE = 16;
inline constexpr uint32_t NORMAL_LIGHT_TERM = 0x0C;  // i32
// Constants of the image.
inline constexpr GuestGlobal<double> light_term_scale{0x4C6400};
inline constexpr GuestGlobal<double> dot_scale{0x4C6408};
// The lighting's dispatch: 47 guest addresses, by block type + 15.
inline constexpr uint32_t BLOCK_HANDLER_TABLE = 0x47B724;
inline constexpr uint32_t BLOCK_HANDLER_LAST_INDEX = 46;

// --- the routines ----------------------------------------------------------------------
GUEST_FUNCTION(sub_00477CB0, add_light);  // eax &pos, edx &orientation, ebx kind, ecx near, [4] far, [8] row -> eax slot or -1; ret 8
GUEST_FUNCTION(sub_00477D78, remove_light);             // eax slot
GUEST_FUNCTION(sub_00477DA0, set_light_position);       // eax slot, edx &Vec3
GUEST_FUNCTION(sub_00477DC4, set_light_orientation);    // eax slot, edx &Mat3
GUEST_FUNCTION(sub_00477DE8, set_light_row);            // eax slot, edx row
GUEST_FUNCTION(sub_00477E14, bind_light_to_node);       // eax slot, edx NodeHandle
GUEST_FUNCTION(sub_00477E3C, unbind_light_from_node);   // eax slot, edx NodeHandle
GUEST_FUNCTION(sub_00477E98, get_light_position);       // eax slot, edx &Vec3 out
GUEST_FUNCTION(sub_00477EBC, get_light_orientation);    // eax slot, edx &Mat3 out
GUEST_FUNCTION(sub_00477EE0, transform_lights_to_camera);
GUEST_FUNCTION(sub_0047B7E0, light_vertices);           // eax node

// The stored row: the signed remainder by 32 (-1 stays -1, 32 gives 0).
inline uint32_t light_row_of(uint32_t row) {
    const int32_t r = static_cast<int32_t>(row);
    return static_cast<uint32_t>(r % 32);  // INT_MIN % 32 is 0: no overflow
}
