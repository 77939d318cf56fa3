// The 3D library, lights.
// Thread-safety: the game's guest thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"
#include "game/engine3d/row_renderer/row_renderer.h"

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
