// PLACEHOLDER: the active-disc query of the file roots, declared here until
// the file-roots module lands; it then comes from platform/files/guest_files.h
// and this header and its .cpp go.
#pragma once

#include "platform/files/disc_image.h"

using DiscChangeCallback = void (*)();

// The image of the active disc, or null in no-disc mode; the active number
// (0 in no-disc mode) goes to `number` when given. A non-null callback
// replaces the one called after every disc change.
const DiscImage* active_disc_image(int* number, DiscChangeCallback callback);
