// The world simulation, one header per topic.
#pragma once

#include "game/world/animation/animation.h"
#include "game/world/player/player.h"
#include "game/world/location/location.h"
#include "game/world/motion/motion.h"
#include "game/world/camera/camera.h"
#include "game/world/particles/particles.h"
#include "game/world/effects/effects.h"
#include "game/world/groups/groups.h"
#include "game/world/network/network.h"
#include "game/world/hits/hits.h"
#include "game/world/think/think.h"
#include "game/world/groups/group_behaviour.h"
