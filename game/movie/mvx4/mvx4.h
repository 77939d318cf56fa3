// The MVX4 decoder: state block, set-up, frame entry, LZ unpacker, block
// decoder (register routines).
#pragma once

#include "runtime/cpu/lifted.h"

GUEST_FUNCTION(sub_0044D8E8, mvx4_setup);           // eax buffer A, ebx buffer B, edi header
GUEST_FUNCTION(sub_0044D920, mvx4_teardown);
GUEST_FUNCTION(sub_0044D944, mvx4_select_buffers);  // -> edi decode target
GUEST_FUNCTION(sub_0044D9C1, mvx4_unpack);          // esi stream, edi output -> ecx bytes

// The decoder state block, 0x4A4B08..0x4A4B66; no alignment.
inline constexpr GuestGlobal<uint16_t> mvx4_width{0x4A4B08};
inline constexpr GuestGlobal<uint16_t> mvx4_height{0x4A4B0A};
inline constexpr GuestGlobal<uint32_t> mvx4_param{0x4A4B0C};
inline constexpr GuestGlobal<uint32_t> mvx4_param_copy{0x4A4B10};
inline constexpr GuestGlobal<uint16_t> mvx4_frame_counter{0x4A4B14};
inline constexpr GuestGlobal<uint32_t> mvx4_buffer_a{0x4A4B16};
inline constexpr GuestGlobal<uint32_t> mvx4_buffer_b{0x4A4B1A};
inline constexpr uint32_t MVX4_COPY_HANDLERS = 0x4A4B1E;  // u32[16], guest-image data
inline constexpr GuestGlobal<uint8_t> mvx4_write_out_flag{0x4A4B5E};
inline constexpr GuestGlobal<uint32_t> mvx4_previous_frame{0x4A4B5F};
inline constexpr GuestGlobal<uint32_t> mvx4_current_frame{0x4A4B63};

// The two static frame buffers and their pointers (set by mvx4_decoder_init).
inline constexpr uint32_t MVX4_FRAME_BUFFER_A = 0x5ECE08;
inline constexpr uint32_t MVX4_FRAME_BUFFER_B = 0x5FCE08;
inline constexpr uint32_t MVX4_FRAME_BUFFER_SIZE = 0x10000;
inline constexpr GuestGlobal<uint32_t> mvx4_frame_ptr_b{0x60CE08};
inline constexpr GuestGlobal<uint32_t> mvx4_frame_ptr_a{0x60CE0C};

// MovieHeader fields read by the set-up.
inline constexpr uint32_t MOVIE_HEADER_WIDTH = 8;    // u16
inline constexpr uint32_t MOVIE_HEADER_HEIGHT = 10;  // u16
inline constexpr uint32_t MOVIE_HEADER_PARAM = 28;   // u32
GUEST_FUNCTION(sub_0044D921, mvx4_decode_frame);       // al write-out, bl 'Z'/'U', esi payload
GUEST_FUNCTION(sub_0044DA42, mvx4_decode_frame_alt);   // the write-out tail: esi frame
GUEST_FUNCTION(sub_0044E676, mvx4_decode_blocks);      // esi codes, edi frame, edx width
