// The captured camera's view projection for a target of any size, and the
// capture's parent-relative node transforms composed into world transforms.
// Single precision, one rounding per multiply and add, in fixed orders, so
// a GPU draw lands on the game's pixels. False is the only failure signal.
// Thread-safety: pure functions.
#pragma once

#include <cstdint>

#include "gpu/scene/capture_record.h"

// The GPU layer's name for the node records of a scene draw.
using PosedNode = CapturedTransform;

// Row vectors: clip[c] = sum over r of p[r] * out[r*4 + c].
bool perspective_matrix(float a, float b, float c, float d, float out[16]);
bool build_view_projection(const CapturedCamera& camera, int32_t width, int32_t height, bool aspect_fix,
                           float out[16]);
// out: count x 12 floats; parents first whatever the order of the array.
bool compose_posed_hierarchy(const CapturedTransform* transforms, uint64_t count, float* out);
