// MVX5 movie frames on a GPU draw target: the game's own decoder draws into
// a private codec buffer whose visible rectangle is uploaded.
// Thread-safety: main thread only.
#pragma once

#include <cstdint>

void replace_movie_frame();
void upload_movie_frame(uint32_t source, uint32_t target, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t pitch);
void free_movie_codec_buffer();
// The codec buffer's guest address, 0 before the first handled frame.
uint32_t movie_codec_buffer();
