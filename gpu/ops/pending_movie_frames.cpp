#include "gpu/ops/pending_movie_frames.h"

// PLACEHOLDER: the movie frame path arrives with the GPU surfaces; no codec
// buffer exists before it, so there is nothing to free.
void free_movie_codec_buffer() {}
