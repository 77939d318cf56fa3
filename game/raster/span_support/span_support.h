// The span library's support routines: the cycle counter and the retrace
// wait, frame timing, the profile records and their bar graphs, the blend
// tables, the depth image's camera and readers, the whole-file loader and
// the ramp-image unpacker.
#pragma once

#include <cstdint>

#include "runtime/cpu/lifted.h"
#include "runtime/memory/guest_memory.h"

// The last time-stamp reading, low half then high half.
inline constexpr GuestGlobal<uint64_t> raster_cycle_count{0x4C2B00};
// Cycles of one refresh period times raster_cycle_rate_scale.
inline constexpr GuestGlobal<float> raster_cycle_rate{0x681200};
inline constexpr GuestGlobal<float> raster_cycle_rate_scale{0x4C6B18};  // guest image data

// Eight RasterProfileRecords, record i at RASTER_PROFILE_RECORDS + 16i; the
// index of the current one follows them.
inline constexpr uint32_t RASTER_PROFILE_RECORDS = 0x68117C;
inline constexpr uint32_t RASTER_PROFILE_COUNT = 8;
inline constexpr uint32_t PROFILE_RECORD_SIZE = 16;
inline constexpr uint32_t PROFILE_TOTAL_CYCLES = 0;  // f32
inline constexpr uint32_t PROFILE_RUN_CYCLES = 4;    // f32: the start count while running, then the run
inline constexpr uint32_t PROFILE_START_COUNT = 8;   // f32
inline constexpr uint32_t PROFILE_RUNNING = 12;      // u16, 1 while running
inline constexpr uint32_t PROFILE_COLOUR = 14;       // u16 pixel
inline constexpr GuestGlobal<uint32_t> raster_profile_current{0x6811FC};
// The rate text's format (guest image data).
inline constexpr uint32_t RASTER_PROFILE_RATE_FORMAT = 0x4C6B1C;
// The bar graph's buffer pitch in bytes.
inline constexpr uint32_t PROFILE_BAR_PITCH = 1280;

// RasterShadingTables: six 32-level tables of 256 u32 entries, table k at
// RASTER_SHADING_TABLES + k x 0x8000, entry (L, b) at ((L << 8) | b) x 4.
inline constexpr uint32_t RASTER_SHADING_TABLES = 0x681204;
inline constexpr uint32_t SHADING_TABLE_SIZE = 0x8000;
enum ShadingTable : uint32_t {
    SHADE_SRC_GREEN = 0,
    SHADE_SRC_BLUE = 1,
    SHADE_DST_GREEN = 2,
    SHADE_SRC_RED = 3,
    SHADE_DST_RED = 4,
    SHADE_DST_BLUE = 5,
};
inline constexpr uint32_t shading_entry(ShadingTable table, uint32_t level, uint32_t b) {
    return RASTER_SHADING_TABLES + table * SHADING_TABLE_SIZE + ((level << 8) | b) * 4;
}

// DepthImage (and the unpacked RampImage): a 44-byte header, then u16 samples.
inline constexpr uint32_t DEPTH_WIDTH = 0;
inline constexpr uint32_t DEPTH_HEIGHT = 4;
inline constexpr uint32_t DEPTH_RAMP_SHIFT = 8;  // byte, taken modulo 32
inline constexpr uint32_t DEPTH_LENS = 16;       // i32
inline constexpr uint32_t DEPTH_POSITION = 20;   // f32 x 3
inline constexpr uint32_t DEPTH_LOOK_AT = 32;    // f32 x 3
inline constexpr uint32_t DEPTH_HEADER_SIZE = 44;
inline constexpr uint32_t DEPTH_SAMPLES = 44;
// The field-of-view constants K1..K3 and the inverse-depth scale (guest image data).
inline constexpr GuestGlobal<double> depth_lens_offset{0x4C64B0};
inline constexpr GuestGlobal<double> depth_lens_scale{0x4C64B8};
inline constexpr GuestGlobal<double> depth_angle_scale{0x4C64C0};
inline constexpr GuestGlobal<float> depth_sample_scale{0x4C64EC};
// The loader's "cannot open" format (guest image data).
inline constexpr uint32_t LOAD_FILE_FAILED_FORMAT = 0x4C64C8;

// Timing: no arguments; the counter read pushes one x87 value, the retrace
// wait keeps every register.
GUEST_FUNCTION(sub_0048A617, raster_read_cycle_counter);
GUEST_FUNCTION(sub_0048A62F, wait_vertical_retrace);
GUEST_FUNCTION(sub_004995E4, measure_frame_cycles);  // ST0 = cycles of one refresh
GUEST_FUNCTION(sub_00499620, calibrate_cycle_rate);

// Profile records: eax = index, dx = colour.
GUEST_FUNCTION(sub_0049960C, raster_profile_set);
GUEST_FUNCTION(sub_00499618, raster_profile_select);
GUEST_FUNCTION(sub_00499634, raster_profile_reset);
GUEST_FUNCTION(sub_0049966C, raster_profile_start);
GUEST_FUNCTION(sub_004996B4, raster_profile_stop);
GUEST_FUNCTION(sub_004996E4, raster_profile_next);
// eax = reference record, edx = buffer, ebx = row.
GUEST_FUNCTION(sub_00499708, raster_profile_draw_bar);
// eax = destination.
GUEST_FUNCTION(sub_004997F8, raster_profile_draw_segments);
// eax = destination, edx = record, one unread stack argument; ret 4.
GUEST_FUNCTION(sub_00499874, raster_profile_print_rate);

GUEST_FUNCTION(sub_004998E0, raster_build_shading_tables);      // 5-5-5
GUEST_FUNCTION(sub_004999E8, raster_build_shading_tables_565);  // 5-6-5

// eax = DepthImage; answers node_set_position's eax.
GUEST_FUNCTION(sub_00486654, set_camera_from_depth_image);
// eax = file name; answers the buffer.
GUEST_FUNCTION(sub_00486740, load_entire_file);
// eax = x, edx = y, ebx = output vector.
GUEST_FUNCTION(sub_004867A0, depth_pixel_to_world);
// eax = output vector.
GUEST_FUNCTION(sub_00486874, depth_image_camera_position);
GUEST_FUNCTION(sub_004868A0, depth_image_look_at_point);
// eax = destination, edx = RampImage.
GUEST_FUNCTION(sub_004868CC, unpack_ramp_image);
