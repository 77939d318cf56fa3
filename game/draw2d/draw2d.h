// The game's 2D drawing group: the routines that other groups call, one header per topic.
//
// Everything here runs on the guest main thread; nothing is locked.
#pragma once

#include "game/draw2d/background/background.h"
#include "game/draw2d/banks/sprite_banks.h"
#include "game/draw2d/palette/palette.h"
#include "game/draw2d/pixels/pixels.h"
