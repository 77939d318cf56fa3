// The game's 3D library: the guest globals, record layouts and routines that
// its units share, and the routines that other groups call, one header per
// topic.
//
// Everything here runs on the guest thread that runs the game's start-up,
// scene set-up and frames; nothing is locked (the maths scratch
// `quat_products` and the tables included).
#pragma once

#include "game/engine3d/maths/maths.h"
#include "game/engine3d/scene_arena/scene_arena.h"
#include "game/engine3d/nodes/nodes.h"
#include "game/engine3d/poses/poses.h"
#include "game/engine3d/row_renderer/row_renderer.h"
#include "game/engine3d/lights/lights.h"
