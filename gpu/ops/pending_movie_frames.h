// What the front uses of the movie frame path that is not built yet.
#pragma once

void free_movie_codec_buffer();
