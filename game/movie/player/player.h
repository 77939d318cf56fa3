// The movie player: open, pacing, the family players, sound and subtitles,
// and the MVX6 frame entry with its table set-up.
#pragma once

#include "runtime/cpu/lifted.h"

GUEST_FUNCTION(sub_004088FD, movie_init_mvx4);  // -> al
GUEST_FUNCTION(sub_00408B0D, movie_init_mvx5);  // -> al
GUEST_FUNCTION(sub_00408D99, movie_init_mvx6);  // -> al
GUEST_FUNCTION(sub_00408AE7, movie_close_mvx4);
GUEST_FUNCTION(sub_00408D73, movie_close_mvx5);
GUEST_FUNCTION(sub_00408FF4, movie_close_mvx6);
GUEST_FUNCTION(sub_00408939, movie_step_mvx4);
GUEST_FUNCTION(sub_00408B4E, movie_step_mvx5);
GUEST_FUNCTION(sub_00408DF2, movie_step_mvx6);
GUEST_FUNCTION(sub_004091B8, movie_store_subtitle);  // eax body
GUEST_FUNCTION(sub_004091F3, movie_draw_subtitle);
GUEST_FUNCTION(sub_0040901A, movie_sound_chunk);   // eax body
GUEST_FUNCTION(sub_0040103A, decode_dpcm_stereo);  // eax sums, edx table, esi codes, edi out, ecx codes
GUEST_FUNCTION(sub_00401010, decode_dpcm_mono);
GUEST_FUNCTION(sub_0045C2C0, mvx6_decode_frame);  // stack: header, reference, destination, copy
GUEST_FUNCTION(sub_0045C2A0, mvx6_init_rgb565);
GUEST_FUNCTION(sub_0045C2B0, mvx6_init_rgb555);

inline constexpr uint32_t MOVIE_TYPE_MVX4 = 1, MOVIE_TYPE_MVX5 = 2, MOVIE_TYPE_MVX6 = 4;
inline constexpr uint32_t MOVIE_TYPE_SOUND = 0x08;
inline constexpr uint32_t MOVIE_FRAME_TICKS = 13;

// MovieHeader, 64 bytes.
inline constexpr uint32_t MOVIE_HEADER_SIZE = 64;
inline constexpr uint32_t MH_MAGIC = 0, MH_WIDTH = 8, MH_HEIGHT = 10, MH_FRAME_COUNT = 16;
// MovieChunk, 8 bytes: u32 size with the header, u16 tag.
inline constexpr uint32_t MOVIE_CHUNK_SIZE = 8;
inline constexpr uint32_t MC_SIZE = 0, MC_TAG = 4;
inline constexpr uint16_t TAG_SD = 0x4453, TAG_PL = 0x4C50, TAG_ST = 0x5453, TAG_IV = 0x5649, TAG_IX = 0x5849;

inline constexpr GuestGlobal<uint32_t> movie_type{0x49D1C0};
inline constexpr GuestGlobal<uint32_t> mvx6_tables_pending{0x49D1C4};
inline constexpr uint32_t MOVIE_HEADER = 0x52C4BC;
inline constexpr GuestGlobal<uint32_t> movie_frame_count{0x52C4CC};
inline constexpr uint32_t MOVIE_CHUNK = 0x52C4FC;
inline constexpr GuestGlobal<uint32_t> movie_chunk_size{0x52C4FC};
inline constexpr GuestGlobal<uint16_t> movie_chunk_tag{0x52C500};
inline constexpr GuestGlobal<uint32_t> movie_frames_left{0x52C504};
inline constexpr GuestGlobal<uint32_t> movie_sound_slot{0x52C508};
inline constexpr GuestGlobal<uint32_t> dpcm_sums{0x52C50C};
inline constexpr GuestGlobal<uint32_t> movie_subtitle_ready{0x52C510};
// The player's own stream word (movie_stream of the player's data); the
// application's stream word keeps the name movie_stream.
inline constexpr GuestGlobal<uint32_t> player_stream{0x52C514};
inline constexpr GuestGlobal<uint32_t> movie_block_header{0x52C518};
inline constexpr uint32_t MOVIE_SUBTITLE_TEXT = 0x52C51C;  // char[256]
inline constexpr uint32_t MOVIE_SUBTITLE_ROOM = 256;

// Mvx6DecoderState and the words of the frame loops.
inline constexpr GuestGlobal<uint32_t> mvx6_bit_stream{0x4AA770};
inline constexpr GuestGlobal<uint32_t> mvx6_code_stream{0x4AA774};
inline constexpr GuestGlobal<uint32_t> mvx6_motion_stream{0x4AA778};
inline constexpr GuestGlobal<uint32_t> mvx6_nibble_stream{0x4AA77C};
inline constexpr GuestGlobal<uint32_t> mvx6_motion_count{0x4AA780};
inline constexpr GuestGlobal<uint32_t> mvx6_spare_word{0x4AA784};
inline constexpr GuestGlobal<uint32_t> mvx6_ref_frame{0x4AA788};
inline constexpr GuestGlobal<uint32_t> mvx6_destination_frame{0x4AA78C};
inline constexpr GuestGlobal<uint32_t> mvx6_ref_block_ptr{0x4AA790};
inline constexpr GuestGlobal<uint32_t> mvx6_destination_block{0x4AA794};
inline constexpr GuestGlobal<uint32_t> mvx6_extra_frame{0x4AA798};
inline constexpr GuestGlobal<uint32_t> mvx6_extra_frame_delta{0x4AA79C};
inline constexpr GuestGlobal<uint32_t> mvx6_blocks_done{0x4AA7A0};
inline constexpr GuestGlobal<uint32_t> mvx6_motion_next{0x4AA7A4};
inline constexpr GuestGlobal<uint32_t> mvx6_nibble_stream_end{0x4AA7A8};
// Mvx6ChunkHeader, 24 bytes: mode, then the stream offsets from the header.
inline constexpr uint32_t MX_MODE = 0, MX_BIT_STREAM = 4, MX_CODE_STREAM = 8, MX_MOTION_STREAM = 12,
                          MX_NIBBLE_STREAM = 16, MX_NIBBLE_END = 20, MVX6_CHUNK_HEADER_SIZE = 24;
