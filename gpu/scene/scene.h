// The scene path's host side in one include: the capture record, capture and
// file, guarded guest access, projection, lighting, the triangle collector,
// shadow posing, the letterbox and palette maths, the material cache and
// the scene draw.
#pragma once

#include "gpu/scene/capture_file.h"
#include "gpu/scene/capture_inputs.h"
#include "gpu/scene/capture_record.h"
#include "gpu/scene/collector.h"
#include "gpu/scene/guest_access.h"
#include "gpu/scene/letterbox_palette.h"
#include "gpu/scene/lighting.h"
#include "gpu/scene/material_cache.h"
#include "gpu/scene/projection.h"
#include "gpu/scene/scene_draw.h"
#include "gpu/scene/scene_input_hooks.h"
#include "gpu/scene/shadow_geometry.h"
#include "gpu/scene/shadow_pose.h"
