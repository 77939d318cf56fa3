// The 3D library, fixed-point maths: Q15 vectors, 3x3 matrices, trig tables, quaternions.
// Thread-safety: the game's guest thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "game/crt/crt.h"
#include "runtime/cpu/lifted.h"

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
